#include "desktop/ui/comparison_tab.h"
#include "desktop/inventory/connection_errors.h"

#include "messages/messages.h"

#include "db/error.h"
#include "text/dates.h"
#include "text/numbers.h"

#include "ui_comparison_tab.h"
#include "text/flags.h"

#include <QColor>
#include <QHeaderView>
#include <algorithm>

namespace desktopui {

namespace {

struct Column {
    const char *name;
    const char *title;
    int width;             // in characters
    bool openDoorOnly;
    bool number;
};

const Column kColumns[] = {
    {"CLAVE_ARTICULO", "Clave artículo", 20, false, false},
    {"NOMBRE", "Nombre ", 35, false, false},
    {"UNIDAD_VENTA", "Unid.", 15, false, false},
    {"LOCAL_VTG", "Loc. Vtg", 15, false, false},
    {"EXISTENCIA", "Teórico", 10, false, true},
    {"CONTEO", "Conteo", 10, false, true},
    {"SALIDAS", "Salidas", 10, true, true},
    {"ENTRADAS", "Entradas", 10, true, true},
    {"RESULTADO1", "Resultado", 10, true, true},
    {"DIF", "Dif.", 10, false, true},
    {"COSTO_DIFERENCIA", "Importe Dif.", 10, false, true},
    {"LINEA", "Línea", 50, false, false},
};

bool isNumberColumn(const QString &name)
{
    for (const Column &c : kColumns)
        if (name == QLatin1String(c.name))
            return c.number;
    return false;
}

ui::Messages &messages()
{
    return ui::Messages::current();
}

const QColor kSkyBlue(0xA6, 0xCA, 0xF0);   // clSkyBlue


} // namespace

// ---- the grid's model ---------------------------------------------------------------------

ComparisonModel::ComparisonModel(QObject *parent) : db::RowsModel(parent) {}

QVariant ComparisonModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const QString column = columnName(index.column());
    if (role == Qt::TextAlignmentRole)
        return isNumberColumn(column) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role == Qt::BackgroundRole || role == Qt::ForegroundRole) {
        const db::Row &row = rowAt(index.row());
        const bool outside = byLine && byLine() && text::isNo(row["ES_LINEA_SEL"].toString());
        if (outside)
            return role == Qt::BackgroundRole ? QColor(Qt::red) : QColor(Qt::black);
        if (role == Qt::BackgroundRole && column == u"DIF")
            return kSkyBlue;
        return {};
    }
    return db::RowsModel::data(index, role);
}

// ---- the tab ------------------------------------------------------------------------------

ComparisonTab::ComparisonTab(inventory::WarehouseContext &context, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::ComparisonTab>()), m_context(context),
      m_numbers(text::NumberFormat::system())
{
    m_ui->setupUi(this);
    m_model.setFormatter([this](const QString &column, const db::Value &value) { return shown(column, value); });
    m_ui->dbComparativo->setModel(&m_model);
    m_lines.setColumns({QStringLiteral("NOMBRE")}, {QStringLiteral("Línea")});
    m_ui->dbgLineasSel->setModel(&m_lines);
    m_ui->dbgLineasSel->horizontalHeader()->setStretchLastSection(true);
    LayoutComparisonColumns();

    Ui::ComparisonTab &f = *m_ui;
    connect(f.btnMostrar, &QPushButton::clicked, this, &ComparisonTab::BitBtn8Click);
    connect(f.chFiltro, &QCheckBox::clicked, this, &ComparisonTab::CheckBox2Click);
    connect(f.chImpuesto, &QCheckBox::clicked, this, &ComparisonTab::CheckBox2Click);
    for (QRadioButton *b : {f.rbLinea, f.rbGrupo, f.rbLineasSel, f.rbLocalizacion})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                filterChoiceChanged();
        });
    connect(f.chAlmacen, &QCheckBox::toggled, f.cbAlmacen, &QWidget::setEnabled);
    connect(f.rbDisponibles, &QRadioButton::toggled, this, [this](bool on) { m_ui->dtFechaCorte->setEnabled(!on); });
    connect(f.cbMetodoCosteo, &QComboBox::currentIndexChanged, this, &ComparisonTab::ApplyCostingChoice);
    connect(f.dbComparativo, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { dbComparativoDblClick(index.row()); });
    connect(f.dbComparativo->horizontalHeader(), &QHeaderView::sectionClicked, this, &ComparisonTab::titleClicked);
    connect(f.btnExportarDiferencias, &QPushButton::clicked, this, &ComparisonTab::exportRequested);
    connect(f.BitBtn10, &QPushButton::clicked, this, &ComparisonTab::printRequested);
}

ComparisonTab::~ComparisonTab() = default;

db::Transaction &ComparisonTab::grid()
{
    return m_context.company().gridTransaction();
}

void ComparisonTab::setByLine(std::function<bool()> byLine)
{
    m_byLine = byLine;
    m_model.byLine = std::move(byLine);
}

void ComparisonTab::setCostingMethods(const QStringList &methods)
{
    m_ui->cbMetodoCosteo->clear();
    m_ui->cbMetodoCosteo->addItems(methods);
    m_ui->cbMetodoCosteo->setCurrentIndex(0);
    ApplyCostingChoice();
}

QString ComparisonTab::shown(const QString &column, const db::Value &value) const
{
    if (value.isNull())
        return {};
    if (isNumberColumn(column))
        return text::formatFloat(value.toDecimal(2), u"#,#0.00", m_numbers);
    return value.toString();
}

inventory::ComparisonChoices ComparisonTab::choices() const
{
    const Ui::ComparisonTab &f = *m_ui;
    inventory::ComparisonChoices c;
    c.countText = f.cbConteo->currentText();
    c.available = f.rbDisponibles->isChecked();
    c.cutOff = f.dtFechaCorte->dateTime();
    c.filterOn = f.chFiltro->isChecked();
    if (f.rbGrupo->isChecked())
        c.filter = inventory::ArticleFilter::Group;
    else if (f.rbLineasSel->isChecked())
        c.filter = inventory::ArticleFilter::SelectedLines;
    else if (f.rbLocalizacion->isChecked())
        c.filter = inventory::ArticleFilter::Location;
    else
        c.filter = inventory::ArticleFilter::Line;
    if (f.cbLinea->currentIndex() >= 0)
        c.lineId = f.cbLinea->currentData().toInt();
    if (f.cbGrupo->currentIndex() >= 0)
        c.groupId = f.cbGrupo->currentData().toInt();
    c.location = f.edLocalizacion->text();
    c.abcText = f.cbABC->currentText();
    c.onlyDifferences = f.chConDif->isChecked();
    c.onlyRegistered = f.chSoloReg->isChecked();
    c.costing = f.cbMetodoCosteo->currentText();
    // The list named by the price list's text (0 when none has that name).
    const int list = f.cbListaPrecios->findText(f.cbListaPrecios->currentText());
    c.priceListId = list >= 0 ? f.cbListaPrecios->itemData(list).toInt() : 0;
    c.taxIncluded = f.chImpuesto->isChecked();
    c.orderByName = f.cbOrden->currentIndex() != 1;
    return c;
}

void ComparisonTab::LayoutComparisonColumns()
{
    const bool openDoor = text::isYes(m_context.InventoryMode);
    QStringList names, titles;
    std::vector<int> widths;
    for (const Column &c : kColumns) {
        if (c.openDoorOnly && !openDoor)
            continue;
        names << QString::fromLatin1(c.name);
        titles << QString::fromUtf8(c.title);
        widths.push_back(c.width);
    }
    m_model.setColumns(names, titles);
    // Each column as wide as its characters, and never narrower than its title.
    const int charWidth = fontMetrics().averageCharWidth();
    const QHeaderView *header = m_ui->dbComparativo->horizontalHeader();
    for (int i = 0; i < int(widths.size()); ++i)
        m_ui->dbComparativo->setColumnWidth(
            i, std::max(widths[size_t(i)] * charWidth + 12, header->fontMetrics().horizontalAdvance(titles[i]) + 16));
}

void ComparisonTab::setPrintCaption(const QString &caption)
{
    m_ui->BitBtn10->setText(caption);
}

void ComparisonTab::TabSheet4Show()
{
    Ui::ComparisonTab &f = *m_ui;
    const inventory::Scope scope{m_context.WorkingWarehouseId, m_context.WorkingBranchId};
    try {
        m_model.setRows(inventory::openEmptyComparison(grid(), m_last.params, scope));
        f.cbGrupo->clear();
        for (const db::Row &r : inventory::groupCatalogue(grid()))
            f.cbGrupo->addItem(r[1].toString().trimmed(), r[0].toInt());
        const QString priceList = f.cbListaPrecios->currentText();
        f.cbListaPrecios->clear();
        const int branch = m_context.WorkingBranchId != 0 ? m_context.WorkingBranchId : m_context.HeadOfficeBranchId();
        for (const db::Row &r : inventory::comparisonPriceLists(grid(), branch, m_context.login().isSysdba()))
            f.cbListaPrecios->addItem(r[1].toString().trimmed(), r[0].toInt());
        f.cbListaPrecios->setCurrentIndex(f.cbListaPrecios->findText(priceList));
        f.cbLinea->clear();
        for (const db::Row &r : inventory::lineCatalogue(grid()))
            f.cbLinea->addItem(r[1].toString().trimmed(), r[0].toInt());
        f.cbAlmacen->clear();
        for (const db::Row &r : m_context.dsAlmacenes2())
            f.cbAlmacen->addItem(r[1].toString().trimmed(), r[0].toInt());
        f.cbAlmacen->setCurrentIndex(f.cbAlmacen->findData(m_context.WorkingWarehouseId));
    } catch (const db::Error &e) {
        inventory::reportDatabaseError(e, messages(), QStringLiteral("No se pudieron leer los catálogos del comparativo."), ui::MessageKind::Information);
    }
    try {
        f.dtFechaCorte->setDateTime(QDateTime::currentDateTime());
        f.cbConteo->setFocus();
        f.lTolerancias->clear();
        f.lComentario->clear();
        m_lines.setRows(m_context.dsLineasSelComp());
        const std::optional<QDateTime> start = inventory::eventTime(grid(), scope, QStringLiteral("Inicializa"));
        f.lInicio->setText(start ? QStringLiteral("Fecha y hora de inicio: ") + text::formatDateTime(*start)
                                 : QStringLiteral("No se ha registrado el inicio del inventario."));
        const std::optional<QDateTime> end = inventory::eventTime(grid(), scope, QStringLiteral("CalcInv"));
        f.lTermino->setText(end ? QStringLiteral("Fecha y hora de término: ") +
                                      end->toString(QStringLiteral("dd/MM/yyyy H:m:s"))
                                : QStringLiteral("No se ha realizado el cálculo del inventario."));
        ApplyCostingChoice();
        LayoutComparisonColumns();
    } catch (const db::Error &e) {
        messages().show({ui::MessageKind::Confirmation, ui::MessageButtons::YesNo,
                         QStringLiteral("Error al mostrar el tab4\r") + e.text(), {}});
    }
}

void ComparisonTab::clearIndicators()
{
    Ui::ComparisonTab &f = *m_ui;
    m_rating = {};
    for (QLabel *l : {f.lPositivos, f.lNegativos, f.lAbsolutos})
        l->setText(QStringLiteral("0"));
    f.lPrecision->setText(text::formatFloat(0.0, u"#,#0.00", m_numbers));
    f.lComentario->clear();
}

void ComparisonTab::showRating()
{
    Ui::ComparisonTab &f = *m_ui;
    f.lPositivos->setText(QString::number(m_rating.positives));
    f.lNegativos->setText(QString::number(m_rating.negatives));
    f.lAbsolutos->setText(QString::number(m_rating.absolutes));
    f.lPrecision->setText(text::formatFloat(m_rating.precision, u"#,#0.00", m_numbers));
    f.lComentario->setText(m_rating.comment);
}

void ComparisonTab::BitBtn8Click()
{
    Ui::ComparisonTab &f = *m_ui;
    const inventory::ComparisonChoices c = choices();
    const QString refusal = inventory::comparisonRefusal(c);
    if (!refusal.isEmpty()) {
        messages().info(refusal);
        if (refusal == inventory::comparison_texts::noLocation)
            f.edLocalizacion->setFocus();
        else
            f.cbListaPrecios->setFocus();
        return;
    }
    const inventory::Scope scope{m_context.WorkingWarehouseId, m_context.WorkingBranchId};
    try {
        inventory::ComparisonResult result = inventory::runComparison(grid(), c, scope);
        const inventory::Tolerances t = inventory::readTolerances(grid(), scope);
        m_rating = inventory::rateComparison(inventory::ratedRows(result.rows), t);
        m_last = std::move(result);
        m_model.setRows(m_last.rows);
        f.lTolerancias->setText(inventory::tolerancesText(t));
    } catch (const db::Error &e) {
        // No figures of an earlier comparison stay beside a failed one.
        m_last = {};
        m_model.setRows({});
        clearIndicators();
        f.lTolerancias->clear();
        if (e.text().contains(u"Multiple rows"))
            messages().info(inventory::comparison_texts::multipleLocations);
        else
            inventory::reportDatabaseError(e, messages(), QStringLiteral("No se pudo comparar los conteos con el teórico."), ui::MessageKind::Information);
        return;
    }
    showRating();

    f.lsConteo->setText(f.cbConteo->currentText());
    f.lsFechaCorte->setText(text::formatDate(f.dtFechaCorte->date()));
    f.lsAlmacen->setText(f.cbAlmacen->currentText());
    if (c.filterOn) {
        switch (c.filter) {
        case inventory::ArticleFilter::Line:
            f.lsFiltro->setText(QStringLiteral("Por Linea: ") + f.cbLinea->currentText());
            break;
        case inventory::ArticleFilter::Group:
            f.lsFiltro->setText(QStringLiteral("Por Grupo: ") + f.cbGrupo->currentText());
            break;
        case inventory::ArticleFilter::SelectedLines:
            f.lsFiltro->setText(QStringLiteral("Por Lineas Seleccionadas "));
            break;
        case inventory::ArticleFilter::Location:
            f.lsFiltro->setText(QStringLiteral("Por Localización Vtg ") + f.edLocalizacion->text());
            break;
        }
    }
    f.lsConDif->setText(c.onlyDifferences ? QStringLiteral("Sí") : QStringLiteral("No"));
    f.lsABC->setText(f.cbABC->currentText());
    if (m_model.rowCount() > 0)
        f.dbComparativo->setCurrentIndex(m_model.index(0, 0));
}

void ComparisonTab::dbComparativoDblClick(int row)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    const db::Row &r = m_model.rowAt(row);
    // The row's own article (a name may be shared by several articles).
    const int article = r["ARTICULO_ID"].toInt();
    if (article == 0)
        return;
    const inventory::Scope scope{m_context.WorkingWarehouseId, m_context.WorkingBranchId};
    try {
        const inventory::MovementsInterval interval = inventory::movementsInterval(grid(), scope);
        emit movementsRequested(article, scope.warehouseId, interval.start, interval.end,
                                r["NOMBRE"].toString().trimmed());
    } catch (const db::Error &e) {
        inventory::reportDatabaseError(e, messages(), QStringLiteral("No se pudo leer el periodo de los movimientos del artículo."), ui::MessageKind::Information);
    }
}

void ComparisonTab::CheckBox2Click()
{
    Ui::ComparisonTab &f = *m_ui;
    const bool on = f.chFiltro->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{f.rbLinea, f.rbGrupo, f.cbLinea, f.rbLocalizacion})
        w->setEnabled(on);
    f.rbLineasSel->setEnabled(on && m_byLine && m_byLine());
    f.rbLinea->setChecked(true);
    filterChoiceChanged();
    if (!on) {
        f.edLocalizacion->clear();
        f.cbLinea->setEnabled(false);
        f.cbGrupo->setEnabled(false);
        f.edLocalizacion->setEnabled(false);
    }
}

void ComparisonTab::filterChoiceChanged()
{
    Ui::ComparisonTab &f = *m_ui;
    if (!f.chFiltro->isChecked())
        return;
    if (f.rbLinea->isChecked()) {
        f.cbLinea->setEnabled(true);
        f.cbGrupo->setEnabled(false);
        f.edLocalizacion->setEnabled(false);
        f.edLocalizacion->clear();
    } else if (f.rbGrupo->isChecked()) {
        f.cbGrupo->setEnabled(true);
        f.cbLinea->setEnabled(false);
        f.edLocalizacion->setEnabled(false);
        f.edLocalizacion->clear();
    } else if (f.rbLocalizacion->isChecked()) {
        f.edLocalizacion->setEnabled(true);
        f.cbLinea->setEnabled(false);
        f.cbGrupo->setEnabled(false);
    }
}

void ComparisonTab::ApplyCostingChoice()
{
    Ui::ComparisonTab &f = *m_ui;
    const bool list = f.cbMetodoCosteo->currentText() == inventory::comparison_texts::priceList;
    if (!list) {
        f.cbListaPrecios->setCurrentIndex(-1);
        f.chImpuesto->setChecked(false);
    }
    f.lbl10->setEnabled(list);
    f.cbListaPrecios->setEnabled(list);
    f.chImpuesto->setEnabled(list);
}

void ComparisonTab::titleClicked(int section)
{
    const QString column = m_model.columnName(section);
    if (column.isEmpty() || !m_sortFlag)
        return;
    const bool ascending = m_sortFlag->next();
    std::vector<db::Row> rows = m_model.rows();
    const bool number = isNumberColumn(column);
    std::stable_sort(rows.begin(), rows.end(), [&](const db::Row &a, const db::Row &b) {
        const bool less = number ? a[column].toDouble() < b[column].toDouble()
                                 : a[column].toString().compare(b[column].toString(), Qt::CaseInsensitive) < 0;
        const bool greater = number ? b[column].toDouble() < a[column].toDouble()
                                    : b[column].toString().compare(a[column].toString(), Qt::CaseInsensitive) < 0;
        return ascending ? less : greater;
    });
    m_model.setRows(std::move(rows));
}

} // namespace desktopui
