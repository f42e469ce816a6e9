#include "desktop/ui/result_tab.h"
#include "desktop/inventory/connection_errors.h"

#include "desktop/inventory/serial_reconciliation.h"

#include "db/error.h"
#include "text/dates.h"

#include "ui_result_tab.h"
#include "text/flags.h"

#include <QApplication>
#include <QColor>
#include <QDate>
#include <QHeaderView>
#include <QRegularExpressionValidator>

namespace desktopui {
namespace {

struct Column {
    const char *name;
    const char *title;
    int width;             // in characters
    bool openDoorOnly;
};

const Column kColumns[] = {
    {"CLAVE", "Clave artículo", 20, false},     {"NOMBRE", "Nombre", 40, false},
    {"UNIDAD_VENTA", "Unid. Venta", 5, false},  {"LINEA", "Línea", 30, false},
    {"LOCALIZACION_VTG", "Loc. Vtg", 15, false}, {"FECHA_CAPTURA", "Fecha captura", 8, true},
    {"HORA_CAPTURA", "Hora captura", 8, true},  {"SALIDAS", "Salidas", 10, true},
    {"ENTRADAS", "Entradas", 10, true},         {"RESULTADO", "Resultado", 10, false},
};

const QColor kSkyBlue(0xA6, 0xCA, 0xF0);         // clSkyBlue
const QColor kUnreconciled(248, 108, 121);      // the legend's colour

bool isNumberColumn(const QString &column)
{
    return column == u"RESULTADO" || column == u"ENTRADAS" || column == u"SALIDAS";
}

} // namespace

ResultModel::ResultModel(QObject *parent) : db::RowsModel(parent) {}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const QString column = columnName(index.column());
    if (role == Qt::TextAlignmentRole)
        return isNumberColumn(column) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role == Qt::BackgroundRole) {
        if (m_unreconciled.contains(rowAt(index.row())["ARVELO_ID"].toInt()))
            return kUnreconciled;
        return column == u"RESULTADO" ? QVariant(kSkyBlue) : QVariant();
    }
    if (role == Qt::ForegroundRole && m_unreconciled.contains(rowAt(index.row())["ARVELO_ID"].toInt()))
        return QColor(Qt::black);
    return db::RowsModel::data(index, role);
}

ResultTab::ResultTab(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::ResultTab>())
{
    m_ui->setupUi(this);
    QStringList names, titles;
    for (const Column &c : kColumns) {
        names << QString::fromLatin1(c.name);
        titles << QString::fromUtf8(c.title);
    }
    m_result.setColumns(names, titles);
    m_result.setFormatter([this](const QString &column, const db::Value &value) { return shown(column, value); });
    m_ui->dbResultado->setModel(&m_result);
    const int charWidth = fontMetrics().averageCharWidth();
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        m_ui->dbResultado->setColumnWidth(i, kColumns[i].width * charWidth + 12);
    m_ui->dbResultado->horizontalHeader()->setSectionsClickable(true);
    // Rows as high as their text: the grid shows as many as the window allows.
    m_ui->dbResultado->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(m_ui->dbResultado->horizontalHeader(), &QHeaderView::sectionClicked, this, &ResultTab::titleClicked);

    m_lines.setColumns({QStringLiteral("NOMBRE")}, {QStringLiteral("Línea")});
    m_ui->dbgLineasSel->setModel(&m_lines);
    m_ui->EDIT1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this));

    connect(m_ui->BitBtn13, &QPushButton::clicked, this, &ResultTab::BitBtn13Click);
    connect(m_ui->Button31, &QPushButton::clicked, this, &ResultTab::Button31Click);
    connect(m_ui->BitBtn6, &QPushButton::clicked, this, &ResultTab::printRequested);
    connect(m_ui->btnCuadrarSeries, &QPushButton::clicked, this, &ResultTab::BitBtn20Click);
}

ResultTab::~ResultTab() = default;

void ResultTab::setContext(const inventory::ResultContext &context, bool usesBranches)
{
    m_context = context;
    m_usesBranches = usesBranches;
}

QString ResultTab::shown(const QString &column, const db::Value &value) const
{
    if (value.isNull())
        return {};
    if (isNumberColumn(column))
        return value.toDecimal(2).toString().replace(u'.', m_context.numbers.decimal);
    if (column == u"FECHA_CAPTURA")
        return text::formatDate(value.toDate());
    if (column == u"HORA_CAPTURA")
        return text::formatTime(value.toTime());
    return value.toString();
}

void ResultTab::sizeResultColumns()
{
    // Columns as wide as their content (and title), never narrower than their usual width.
    QTableView *grid = m_ui->dbResultado;
    const int charWidth = fontMetrics().averageCharWidth();
    for (int i = 0; i < int(std::size(kColumns)); ++i) {
        grid->resizeColumnToContents(i);
        grid->setColumnWidth(i, std::max(grid->columnWidth(i), std::min(kColumns[i].width, 12) * charWidth + 12));
    }
}

void ResultTab::titleClicked(int section)
{
    const QString field = m_result.columnName(section);
    if (field.isEmpty())
        return;
    std::vector<db::Row> rows = m_result.rows();
    inventory::sortRowsByField(rows, field, m_sortFlag->next());
    m_result.setRows(std::move(rows));
}

void ResultTab::applyMode()
{
    const bool openDoor = text::isYes(m_mode);
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        m_ui->dbResultado->setColumnHidden(i, kColumns[i].openDoorOnly && !openDoor);
}

void ResultTab::TabSheet2Show()
{
    try {
        db::Transaction tr = m_context.company.startTransaction();
        inventory::ResultTabData data = inventory::TabSheet2Show(tr, m_context.scope);
        m_discretos = data.discretos;
        m_mode = data.mode;
        setResultRows(tr, std::move(data.rows));
        const inventory::DocumentPanelData panel =
            inventory::PrepareDocumentPanel(tr, m_context.scope, m_usesBranches);
        tr.commit();

        m_automaticFolio = panel.automaticFolio;
        m_ui->EDIT1->clear();
        m_ui->EDIT1->setReadOnly(m_automaticFolio);
        QPalette palette = m_ui->EDIT1->palette();
        palette.setColor(QPalette::Base, m_automaticFolio ? palette.color(QPalette::Button)
                                                          : QApplication::palette().color(QPalette::Base));
        m_ui->EDIT1->setPalette(palette);
        m_ui->DateTimePicker1->setDate(m_context.now().date());
        m_ui->ComboBox1->clear();
        for (const auto &[id, name] : panel.warehouses)
            m_ui->ComboBox1->addItem(name, id);
        int current = m_ui->ComboBox1->findData(m_context.scope.warehouseId);
        if (current < 0) {
            m_ui->ComboBox1->addItem(panel.warehouseName, m_context.scope.warehouseId);
            current = m_ui->ComboBox1->count() - 1;
        }
        m_ui->ComboBox1->setCurrentIndex(current);
        m_ui->dbACero->setChecked(panel.sendToZero);
        m_ui->dbPorLinea->setChecked(panel.byLine);
        m_lines.setRows(panel.lines);
        m_ui->dbgLineasSel->setEnabled(panel.byLine);
        applyMode();
    } catch (const db::Error &e) {
        clearResultRows();
        inventory::reportDatabaseError(e, m_context.show(), QStringLiteral("No se pudo mostrar el resultado del inventario."));
    }
}

void ResultTab::clearResultRows()
{
    m_result.setUnreconciled({});
    m_result.setRows({});
}

void ResultTab::setResultRows(const db::Transaction &tr, std::vector<db::Row> rows)
{
    QSet<int> unreconciled = inventory::unreconciledResultRows(tr, m_context.scope, m_discretos);
    m_result.setUnreconciled(std::move(unreconciled));
    m_result.setRows(std::move(rows));
    sizeResultColumns();
}

void ResultTab::ShowResultTab()
{
    emit showRequested();
    try {
        db::Transaction tr = m_context.company.startTransaction();
        setResultRows(tr, inventory::ResultRows(tr, m_context.scope));
        tr.commit();
    } catch (const db::Error &e) {
        clearResultRows();
        inventory::reportDatabaseError(e, m_context.show(), QStringLiteral("No se pudo mostrar el resultado del inventario."));
    }
    applyMode();
}

void ResultTab::BitBtn20Click()
{
    const QModelIndex current = m_ui->dbResultado->currentIndex();
    if (!current.isValid())
        return;
    const db::Row &row = m_result.rowAt(current.row());
    const QString tracking = row["SEGUIMIENTO"].toString().trimmed();
    if (tracking == u"N")
        m_context.show().info(inventory::reconciliation_texts::untracked);
    else if (tracking == u"S")
        emit reconcileRequested(row);
}

void ResultTab::selectResultRow(int rowId)
{
    for (int r = 0; r < m_result.rowCount(); ++r)
        if (m_result.rowAt(r)["ARVELO_ID"].toInt() == rowId) {
            m_ui->dbResultado->setCurrentIndex(m_result.index(r, 0));
            m_ui->dbResultado->scrollTo(m_result.index(r, 0));
            return;
        }
}

void ResultTab::reopenLines()
{
    try {
        db::Transaction tr = m_context.company.startTransaction();
        m_lines.setRows(inventory::documentLines(tr, m_context.scope));
        tr.commit();
    } catch (const db::Error &e) {
        inventory::reportDatabaseError(e, m_context.show(), QStringLiteral("No se pudieron leer las líneas del documento."));
    }
    m_ui->dbgLineasSel->setEnabled(m_ui->dbPorLinea->isChecked());
}

void ResultTab::BitBtn13Click()
{
    if (inventory::RunCalculation(m_context))
        ShowResultTab();
    reopenLines();
}

void ResultTab::clearDocument()
{
    m_ui->EDIT1->clear();
    m_ui->Edit2->clear();
    m_ui->DateTimePicker1->setDate(QDate::currentDate());
}

void ResultTab::showPreferences(bool sendToZero, bool byLine)
{
    m_ui->dbACero->setChecked(sendToZero);
    m_ui->dbPorLinea->setChecked(byLine);
}

bool ResultTab::byLine() const
{
    return m_ui->dbPorLinea->isChecked();
}

void ResultTab::selectFirstRow()
{
    if (m_result.rowCount() > 0)
        m_ui->dbResultado->setCurrentIndex(m_result.index(0, 0));
}

void ResultTab::setPrintCaption(const QString &caption)
{
    m_ui->BitBtn6->setText(caption);
}

void ResultTab::Button31Click()
{
    if (m_supervisor && !m_supervisor())
        return;
    inventory::DocumentRequest request;
    request.automaticFolio = m_automaticFolio;
    request.folio = m_ui->EDIT1->text();
    request.date = m_ui->DateTimePicker1->date();
    request.description = m_ui->Edit2->text();
    inventory::DocumentResult made;
    const bool created = inventory::CreateErpDocument(
        m_context, request,
        [&](const inventory::DocumentCheck &check) {
            if (check.passed && m_automaticFolio)
                m_ui->EDIT1->setText(check.folio);
            if (check.showList)
                emit listDialogRequested(check);
        },
        &made);
    if (!created)
        return;
    m_ui->EDIT1->setText(made.folio);
    reopenLines();
    emit documentCreated();
}

} // namespace desktopui
