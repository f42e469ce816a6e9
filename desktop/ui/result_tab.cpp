#include "desktop/ui/result_tab.h"

#include "db/error.h"
#include "text/dates.h"

#include "ui_result_tab.h"
#include "text/flags.h"

#include <QApplication>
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

} // namespace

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

    m_lines.setColumns({QStringLiteral("NOMBRE")}, {QStringLiteral("Línea")});
    m_ui->dbgLineasSel->setModel(&m_lines);
    m_ui->EDIT1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this));

    connect(m_ui->BitBtn13, &QPushButton::clicked, this, &ResultTab::BitBtn13Click);
    connect(m_ui->Button31, &QPushButton::clicked, this, &ResultTab::Button31Click);
    connect(m_ui->BitBtn6, &QPushButton::clicked, this, &ResultTab::printRequested);
    connect(m_ui->btnCuadrarSeries, &QPushButton::clicked, this, &ResultTab::reconcileRequested);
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
    if (column == u"RESULTADO" || column == u"ENTRADAS" || column == u"SALIDAS")
        return value.toDecimal(2).toString().replace(u'.', m_context.numbers.decimal);
    if (column == u"FECHA_CAPTURA")
        return text::formatDate(value.toDate());
    if (column == u"HORA_CAPTURA")
        return text::formatTime(value.toTime());
    return value.toString();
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
        m_result.setRows(std::move(data.rows));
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
        m_context.show().error(e.text());
    }
}

void ResultTab::ShowResultTab()
{
    emit showRequested();
    try {
        db::Transaction tr = m_context.company.startTransaction();
        m_result.setRows(inventory::ResultRows(tr, m_context.scope));
        tr.commit();
    } catch (const db::Error &e) {
        m_context.show().error(e.text());
    }
    applyMode();
}

void ResultTab::reopenLines()
{
    try {
        db::Transaction tr = m_context.company.startTransaction();
        m_lines.setRows(inventory::documentLines(tr, m_context.scope));
        tr.commit();
    } catch (const db::Error &e) {
        m_context.show().error(e.text());
    }
    m_ui->dbgLineasSel->setEnabled(m_ui->dbPorLinea->isChecked());
}

void ResultTab::BitBtn13Click()
{
    if (inventory::RunCalculation(m_context))
        ShowResultTab();
    reopenLines();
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
            if (check.showList && m_listDialog)
                m_listDialog(check);
        },
        &made);
    if (!created)
        return;
    m_ui->EDIT1->setText(made.folio);
    reopenLines();
    emit documentCreated();
}

} // namespace desktopui
