#include "desktop/ui/main_window.h"

#include "desktop/inventory/startup_checks.h"
#include "desktop/ui/error_report.h"
#include "desktop/inventory/unknown_keys.h"
#include "desktop/ui/about_window.h"
#include "desktop/ui/administration_tab.h"
#include "desktop/ui/comparison_tab.h"
#include "desktop/ui/movements_dialog.h"
#include "desktop/ui/device_export_actions.h"
#include "desktop/ui/count_record_form.h"
#include "desktop/ui/lines_dialog.h"
#include "desktop/ui/tracked_count_dialog.h"
#include "desktop/ui/unknown_key_dialog.h"
#include "desktop/ui/report_actions.h"
#include "messages/messages.h"
#include "desktop/ui/result_tab.h"
#include "desktop/ui/serial_reconciliation_dialog.h"
#include "desktop/ui/terminal_dialogs.h"
#include "desktop/ui/warehouse_switch_dialog.h"
#include "desktop/ui/indicators_dialog.h"

#include "db/error.h"
#include "text/flags.h"

#include "ui_main_window.h"

#include <QCheckBox>
#include <algorithm>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

namespace desktopui {

namespace {

ui::Messages &messages()
{
    return ui::Messages::current();
}

QString flagOf(const db::Row &row, const char *column)
{
    return row.isValid() && row.has(QString::fromLatin1(column))
               ? row[column].toString().trimmed()
               : QString();
}

} // namespace

TfmPrincipal::TfmPrincipal(inventory::CompanyDatabase &company, inventory::SettingsStore &settings,
                           inventory::LoginResults &results, inventory::Login &login, QWidget *parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TfmPrincipal>()), m_company(company),
      m_settings(settings), m_results(results),
      m_context(company, settings, results)
{
    m_ui->setupUi(this);
    m_panel0 = new QLabel(this);
    m_panel1 = new QLabel(this);
    m_panel0->setObjectName(QStringLiteral("panel0"));
    m_panel1->setObjectName(QStringLiteral("panel1"));
    statusBar()->addWidget(m_panel0, 1);
    statusBar()->addWidget(m_panel1);

    m_ui->gridInexistentes->setModel(&m_unknownModel);
    m_unknownModel.setColumns(
        {QStringLiteral("CLAVE"), QStringLiteral("DESCR"), QStringLiteral("LOCALIZACION"), QStringLiteral("RESPONSABLE"),
         QStringLiteral("CONTEO1"), QStringLiteral("CONTEO2"), QStringLiteral("CONTEO3"), QStringLiteral("FECHA_CAPTURA"),
         QStringLiteral("HORA_CAPTURA")},
        {QStringLiteral("Clave"), QStringLiteral("Descripción"), QStringLiteral("Loc."), QStringLiteral("Resp."),
         QStringLiteral("Conteo1"), QStringLiteral("Conteo2"), QStringLiteral("Conteo3"), QStringLiteral("Fecha captura"),
         QStringLiteral("Hora captura")});

    // The first tab: the administration grid; the fourth: the result and the ERP document.
    m_admin = new AdministrationTab(m_context, this);
    m_admin->setObjectName(QStringLiteral("tabAdministracion"));
    m_ui->tabs->insertTab(0, m_admin, QStringLiteral("Administración del Inventario"));
    m_devices = new DeviceExportActions(m_context, this, this);
    m_result = new ResultTab(this);
    m_result->setObjectName(QStringLiteral("tabResultado"));
    m_comparison = new ComparisonTab(m_context, this);
    m_comparison->setObjectName(QStringLiteral("tabComparativo"));
    m_ui->tabs->insertTab(2, m_comparison, QStringLiteral("Conteos Contra Teórico"));
    m_ui->tabs->insertTab(3, m_result, QStringLiteral("Resultado del Inventario Físico y Generar en Ventrago"));
    m_ui->tabs->setCurrentIndex(0);
    m_ui->lTTrans->setVisible(false);
    m_life = std::make_unique<InventoryLifeActions>(m_context, login, *m_admin, this);

    m_preferences = std::make_unique<TfmPreferencias>(*this, this);
    m_movements = std::make_unique<TfmMovimientos>(this);
    m_indicators = std::make_unique<TfmIndicadores>(this);
    m_switch = std::make_unique<TformCambiarAlmacen>(m_context, this);
    m_lines = std::make_unique<TfmLineas>(m_context, this);
    m_about = std::make_unique<TfmInformacion>(this);
    m_reports = new ReportActions(this);

    m_ficha = std::make_unique<TfmFicha>(m_context, this);
    m_lots = std::make_unique<TfmLotes>(m_context, this);
    m_serials = std::make_unique<TfmNumerosSerie>(m_context, this);
    m_seriesCuadre = std::make_unique<TfmSeriesCuadre>(this);
    m_assign = std::make_unique<TfmAsignaInexist>(m_context, this);

    wireEntries();
    connect(m_ui->tabs, &QTabWidget::currentChanged, this, &TfmPrincipal::tabChanged);
}

TfmPrincipal::~TfmPrincipal()
{
    m_company.CloseCompanyDatabase();
}

void TfmPrincipal::wireEntries()
{
    Ui::TfmPrincipal &f = *m_ui;
    connect(f.actSalir, &QAction::triggered, this, &QWidget::close);
    connect(f.actPreferencias, &QAction::triggered, this, &TfmPrincipal::preferencesClicked);
    connect(f.actAsignarSucursal, &QAction::triggered, this, &TfmPrincipal::assignBranchClicked);
    // The inventory's life: "Inicio", "Inicializar tablas", the door mode and elapsed time.
    InventoryLifeActions &life = *m_life;
    connect(f.actInicializarTablas, &QAction::triggered, &life, [&life] { life.Inicializartabla1Click(); });
    connect(f.BitBtn19, &QPushButton::clicked, &life, &InventoryLifeActions::BitBtn19Click);
    connect(&life, &InventoryLifeActions::inventoryModeApplied, this, &TfmPrincipal::showInventoryMode);
    connect(&life, &InventoryLifeActions::elapsedTextChanged, f.lTTrans, &QLabel::setText);
    connect(&life, &InventoryLifeActions::scopeReset, this, &TfmPrincipal::reloadUnknownKeys);
    connect(&life, &InventoryLifeActions::trackedRowsDeleted, this, &TfmPrincipal::ShowResultTab);
    connect(f.actIndicadores, &QAction::triggered, this, &TfmPrincipal::IndicadoresClick);
    connect(f.btnCambiarAlmacen, &QPushButton::clicked, this, &TfmPrincipal::openWarehouseSwitch);
    connect(m_switch.get(), &TformCambiarAlmacen::warehouseSwitched, this, &TfmPrincipal::OpenWarehouseContext);
    connect(f.btnCambiarLineas, &QPushButton::clicked, this, &TfmPrincipal::BitBtn18Click);

    // The administration tab: its grid, close boxes, supervisor check and capture imports.
    AdministrationTab &admin = *m_admin;
    admin.setTitleSortFlag(&m_sortFlag);
    admin.model().cellColour = [&life](const QString &field) { return life.dbPrincipalCalcCellColors(field); };
    connect(&admin, &AdministrationTab::closeBoxClicked, &life, &InventoryLifeActions::dbConteoCerradoClick);
    admin.supervisorCheck = [&life](const QString &flag) { return life.supervisorCheck(flag); };
    connect(&admin.imports(), &CaptureImportActions::startInventoryRequested, &life,
            &InventoryLifeActions::BitBtn19Click);
    connect(&admin.imports(), &CaptureImportActions::importFinished, this, &TfmPrincipal::reloadUnknownKeys);
    // The count record form, the lots and the serials of a row.
    connect(&admin, &AdministrationTab::countRecordForNewRequested, m_ficha.get(), &TfmFicha::openNew);
    connect(&admin, &AdministrationTab::countRecordForEditRequested, m_ficha.get(), &TfmFicha::openEdit);
    connect(&admin, &AdministrationTab::lotsRequested, m_lots.get(), &TfmLotes::open);
    connect(&admin, &AdministrationTab::serialsRequested, m_serials.get(), &TfmNumerosSerie::open);
    // The unmatched keys: the assignment dialog and the sort by column title.
    connect(f.btnAsignarInexistente, &QPushButton::clicked, this, &TfmPrincipal::assignUnknownClicked);
    connect(f.btnEliminarInexistente, &QPushButton::clicked, this, &TfmPrincipal::deleteUnknownClicked);
    connect(f.gridInexistentes, &QAbstractItemView::doubleClicked, this, &TfmPrincipal::assignUnknownClicked);
    connect(f.gridInexistentes->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TfmPrincipal::unknownTitleClicked);
    connect(m_assign.get(), &TfmAsignaInexist::assigned, this, [this] {
        RefreshUnknownKeys();
        m_admin->RefreshCountGrid();
        m_ui->tabs->setCurrentWidget(m_ui->tabInexistentes);
    });
    connect(&admin, &AdministrationTab::statusTextChanged, m_panel0, &QLabel::setText);
    connect(&admin, &AdministrationTab::changeLinesEnabledChanged, f.btnCambiarLineas, &QWidget::setEnabled);
    CaptureImportActions *imports = &admin.imports();
    connect(f.actImportarInventario, &QAction::triggered, imports, &CaptureImportActions::importInventoryFromFile);
    connect(f.actImportarAndroid, &QAction::triggered, imports, &CaptureImportActions::importInventoryFromFile);
    connect(f.actImportarSeries, &QAction::triggered, imports, &CaptureImportActions::importSerialsFromFile);
    connect(f.actImportarLotes, &QAction::triggered, imports, &CaptureImportActions::importLotsFromFile);
    connect(f.actAgregarDataTxt, &QAction::triggered, imports, &CaptureImportActions::addArticlesFromDataTxt);
    connect(f.actAgregarPocketPC, &QAction::triggered, imports, &CaptureImportActions::importDataProdXml);

    // The result tab: "Calcular" and the ERP document with its checks and list.
    ResultTab &result = *m_result;
    result.setTitleSortFlag(&m_sortFlag);
    result.setSupervisorCheck([&life] { return life.supervisorCheck(inventory::request_flags::erpDocument); });
    connect(&result, &ResultTab::listDialogRequested, &life, &InventoryLifeActions::showDocumentCheck);
    connect(&result, &ResultTab::showRequested, this, [this] { m_ui->tabs->setCurrentWidget(m_result); });
    // A created document: the reset is offered (with its own check and question).
    connect(&result, &ResultTab::documentCreated, &life, [&life] { life.Inicializartabla1Click(); });
    connect(&result, &ResultTab::printRequested, this, &TfmPrincipal::BitBtn6Click);
    // "Cuadrar resultado contra series": the serials of a tracked article against its result.
    connect(m_seriesCuadre.get(), &TfmSeriesCuadre::committed, this, [this](int rowId) {
        m_result->ShowResultTab();
        m_result->selectResultRow(rowId);
    });
    connect(&result, &ResultTab::reconcileRequested, this, [this](const db::Row &row) {
        m_seriesCuadre->company = m_company.IBDatabase1;
        m_seriesCuadre->scope = m_life->workingScope();
        m_seriesCuadre->open(row);
    });

    // The comparison tab: the shared sort flag, the by-line box, the movements of an article.
    ComparisonTab &comparison = *m_comparison;
    comparison.setTitleSortFlag(&m_sortFlag);
    comparison.setByLine([this] { return m_result->byLine(); });
    connect(&comparison, &ComparisonTab::movementsRequested, this,
            [this](int article, int warehouse, const QDateTime &start, const QDateTime &end, const QString &name) {
                m_movements->company = m_company.IBDatabase1;
                m_movements->articleId = article;
                m_movements->warehouseId = warehouse;
                m_movements->start = start;
                m_movements->end = end;
                m_movements->articleName = name;
                m_movements->exec();
            });
    connect(&comparison, &ComparisonTab::printRequested, this, &TfmPrincipal::BitBtn10Click);
    connect(&comparison, &ComparisonTab::exportRequested, this, [this] {
        m_devices->exportDifferences(inventory::comparisonExportRows(m_comparison->model().rows()));
    });


    // The terminal link and the device exports.
    connect(&admin.imports(), &CaptureImportActions::terminalDownloadRequested, this,
            &TfmPrincipal::openTerminalDownload);
    DeviceExportActions &devices = *m_devices;
    devices.gridRows = [this] { return m_admin->model().rows(); };
    devices.linesToSend = [this] { return m_result->byLine(); };
    connect(&devices, &DeviceExportActions::seeded, this, [this] {
        m_admin->RefreshCountGrid();
        OpenWarehouseContext();
    });
    connect(f.actExportarInventario, &QAction::triggered, &devices, &DeviceExportActions::exportInventory);
    connect(f.actGenerarArticulos, &QAction::triggered, &devices, &DeviceExportActions::seedCountRows);
    connect(f.actExportarArticulosAlmacen, &QAction::triggered, &devices, &DeviceExportActions::exportAndroidArticles);
    connect(f.actExportarAlmacenes, &QAction::triggered, &devices, &DeviceExportActions::exportAndroidWarehouses);
    connect(f.actVerificarClavesXml, &QAction::triggered, &devices, &DeviceExportActions::checkXmlCompatibility);
    connect(f.actGenerarXmlCatalogo, &QAction::triggered, &devices, &DeviceExportActions::generateCatalogueXml);
    connect(f.actGenerarTxtCatalogo, &QAction::triggered, &devices, &DeviceExportActions::generateUnitechKeys);

    // Prints, the report design mode, the report centre and the about window.
    connect(&admin, &AdministrationTab::printRequested, this, &TfmPrincipal::BitBtn7Click);
    connect(f.BitBtn11, &QPushButton::clicked, this, &TfmPrincipal::BitBtn11Click);
    connect(f.actArticulosNoContados, &QAction::triggered, this, &TfmPrincipal::Artculosnoacero1Click);
    connect(f.actListaArticulos, &QAction::triggered, this, &TfmPrincipal::Generarhojasdetrabajo1Click);
    connect(f.actEventosInventario, &QAction::triggered, this, &TfmPrincipal::Procesotomadeinventario1Click);
    connect(f.actModoReporteador, &QAction::triggered, this, &TfmPrincipal::MododeReporteador1Click);
    connect(f.actReporteador, &QAction::triggered, this, &TfmPrincipal::Reporteador1Click);
    connect(f.actAcercaDe, &QAction::triggered, this, [this] { m_about->exec(); });
}

void TfmPrincipal::openTerminalDownload()
{
    CaptureImportActions *imports = &m_admin->imports();
    TfmDescargaUnitech dialog(m_devices->terminalLink(), imports->programFolder(), this);
    connect(&dialog, &TfmDescargaUnitech::downloaded, imports, &CaptureImportActions::importTerminalDownload);
    dialog.exec();
}

QCheckBox *TfmPrincipal::closeBox(int count) const
{
    return m_admin->closeBox(count);
}

CountGridModel &TfmPrincipal::countModel()
{
    return m_admin->model();
}

db::RowsModel &TfmPrincipal::resultModel()
{
    return m_result->resultModel();
}

db::RowsModel &TfmPrincipal::linesModel()
{
    return m_result->linesModel();
}

void TfmPrincipal::tabChanged(int index)
{
    if (!m_started)
        return;
    QWidget *page = m_ui->tabs->widget(index);
    if (page == m_admin) {
        m_admin->TabSheet1Show();
    } else if (page == m_comparison) {
        m_comparison->TabSheet4Show();
    } else if (page == m_ui->tabInexistentes) {
        reloadUnknownKeys();
    } else if (page == m_result) {
        m_result->setContext(m_life->resultContext(), m_context.usesBranches());
        m_result->TabSheet2Show();
    }
}

QLabel *TfmPrincipal::statusPanel(int index) const
{
    return index == 0 ? m_panel0 : m_panel1;
}

void TfmPrincipal::setConnectionStatus(const inventory::ConnectionStatus &status)
{
    m_panel0->setText(status.connection);
    m_panel1->setText(status.user);
    statusBar()->setToolTip(status.hint);
}

void TfmPrincipal::setBranchLabel(const QString &text)
{
    m_ui->lsucursal->setText(text);
}

void TfmPrincipal::showAndStart()
{
    show();
    if (!m_started) {
        m_started = true;
        startUp();
    }
}

bool TfmPrincipal::startUp()
{
    m_started = true;
    m_life->startUp();
    if (!inventory::runStartupChecks(m_company)) {
        // Ends as soon as control returns to the message loop.
        QTimer::singleShot(0, this, [this] { emit endRequested(); });
        return false;
    }
    try {
        m_context.settleWorkingBranch();
        m_ui->actAsignarSucursal->setVisible(m_context.usesBranches());

        m_result->clearDocument();

        m_context.settleWorkingWarehouse();
        OpenWarehouseContext();

        const QString android = m_settings.ReadSetting(inventory::keys::ProgramRead,
                                                       inventory::names::AndroidMenu);
        m_ui->menuAndroid->menuAction()->setVisible(text::isYes(android));

        m_preferences->setFolder(m_settings.ReadSetting(inventory::keys::ProgramRead,
                                                        inventory::names::PocketPcFolder));
        LoadTerminalPortSettings();

        const QString name = m_context.warehouseName(m_context.WorkingWarehouseId);
        if (name.isEmpty() && m_context.WorkingWarehouseId > 0)
            messages().info(QStringLiteral(
                "El almacén configurado no se encuentra registrado en la empresa seleccionada.\r"
                "Seleccione un almacén a utilizar."));
        m_ui->lbAplicacion->setText(QStringLiteral("Toma de Inventario Físico de: ") + name);

        const db::Row params = m_context.parametersRow();
        if (!params.isValid()) {
            if (m_results.isSysdba())
                openPreferences();
            else
                messages().info(QStringLiteral("No se ha configurado las preferencias de la empresa, "
                                               "es necesario que ingrese con el usuario Sysdba"));
        } else {
            const bool byLine = text::isYes(flagOf(params, "POR_LINEA"));
            if (!byLine)
                m_ui->lLinea->clear();
            m_result->showPreferences(text::isYes(flagOf(params, "ENVIAR_A_CERO")), byLine);
            m_ui->btnCambiarLineas->setEnabled(byLine);
        }

        m_comparison->setCostingMethods(m_context.costingMethods());

        // The unmatched keys and the count grid were opened with the warehouse's context.
        m_life->ApplyInventoryModeUI();
    } catch (const db::Error &e) {
        reportError(e);
    }
    return true;
}

void TfmPrincipal::OpenWarehouseContext()
{
    RefreshUnknownKeys();
    m_life->reloadParams();
    m_admin->reloadLineFilter();
    // The result tab works on the new scope; shown, it reopens its rows and document panel.
    m_result->setContext(m_life->resultContext(), m_context.usesBranches());
    if (m_ui->tabs->currentWidget() == m_result)
        m_result->TabSheet2Show();

    m_ui->lbAplicacion->setText(QStringLiteral("Toma de Inventario Físico: ") +
                                m_context.warehouseName(m_context.WorkingWarehouseId));

    m_life->ApplyInventoryModeUI();
    m_life->ShowElapsedTime();
    // The count grid is reopened for the scope (dsPrincipal).
    RefreshCountGrid();
}

QString TfmPrincipal::ReadWarehouseParameter(const QString &column)
{
    return m_context.ReadWarehouseParameter(column);
}

bool TfmPrincipal::WarehouseBelongsToBranch(int warehouseId, int branchId)
{
    return m_context.WarehouseBelongsToBranch(warehouseId, branchId);
}

int TfmPrincipal::HeadOfficeBranchId()
{
    return m_context.HeadOfficeBranchId();
}

void TfmPrincipal::LoadTerminalPortSettings()
{
    m_context.LoadTerminalPortSettings();
    applyTerminalIndexes();
}

void TfmPrincipal::applyTerminalIndexes()
{
    m_preferences->setPortIndex(m_context.terminal.portIndex);
    m_preferences->setSpeedIndex(m_context.terminal.speedIndex);
}

QString TfmPrincipal::pocketPcFolder() const
{
    return m_preferences->folder();
}

// ---- the inventory's life --------------------------------------------------------------

bool TfmPrincipal::supervisorCheckFor(const inventory::Scope &scope, const QString &requestFlag)
{
    return m_life->supervisorCheckFor(scope, requestFlag);
}

void TfmPrincipal::showInventoryMode(const QString &mode)
{
    Ui::TfmPrincipal &f = *m_ui;
    const bool openDoor = text::isYes(mode);
    const bool started = openDoor || text::isNo(mode);
    f.lInvPuertaAbie->setVisible(true);
    if (openDoor)
        f.lInvPuertaAbie->setText(QStringLiteral("Inventario a puerta abierta"));
    else if (started)
        f.lInvPuertaAbie->setText(QStringLiteral("Inventario a puerta Cerrada"));
    else
        f.lInvPuertaAbie->setText(QStringLiteral("No se ha iniciado el Inventario"));
    f.lTTrans->setVisible(started);
    f.actGenerarArticulos->setEnabled(!openDoor);
    f.menuPocketPC->setEnabled(true);
    f.menuUnitech->setEnabled(!openDoor);
}

void TfmPrincipal::ShowResultTab()
{
    m_result->setContext(m_life->resultContext(), m_context.usesBranches());
    // Brought to the front, the tab opens its rows itself (TabSheet2Show).
    if (m_ui->tabs->currentWidget() != m_result)
        m_ui->tabs->setCurrentWidget(m_result);
    else
        m_result->ShowResultTab();
}

void TfmPrincipal::RefreshCountGrid()
{
    m_admin->RefreshCountGrid();
}

void TfmPrincipal::RefreshUnknownKeys()
{
    m_unknownModel.setRows(m_context.dsInexistentes());
    m_ui->gridInexistentes->resizeColumnsToContents();
    m_panel0->setText(QStringLiteral("Inexistentes."));
}

void TfmPrincipal::reloadUnknownKeys()
{
    try {
        RefreshUnknownKeys();
    } catch (const db::Error &e) {
        reportError(e);
    }
}

void TfmPrincipal::assignUnknownClicked()
{
    const QModelIndex current = m_ui->gridInexistentes->currentIndex();
    if (!current.isValid() || current.row() >= m_unknownModel.rowCount())
        return;
    m_assign->open(m_unknownModel.rowAt(current.row()));
}

void TfmPrincipal::deleteUnknownClicked()
{
    const QModelIndex current = m_ui->gridInexistentes->currentIndex();
    if (!current.isValid() || current.row() >= m_unknownModel.rowCount())
        return;
    const int row = current.row();
    if (messages().show({ui::MessageKind::Warning, ui::MessageButtons::YesNo, inventory::unknownTexts::confirmDelete,
                         {}}) != ui::MessageAnswer::Yes)
        return;
    try {
        const QString refusal = inventory::deleteUnknownKey(m_company.IBDatabase1, m_life->workingScope(),
                                                            m_unknownModel.rowAt(row)["INEX_ID"].toInt());
        if (!refusal.isEmpty())
            messages().info(refusal);
        RefreshUnknownKeys();
    } catch (const db::Error &e) {
        reportError(e);
        return;
    }
    const int rows = m_unknownModel.rowCount();
    if (rows > 0)
        m_ui->gridInexistentes->setCurrentIndex(m_unknownModel.index(std::min(row, rows - 1), 0));
}

void TfmPrincipal::unknownTitleClicked(int section)
{
    const QString field = m_unknownModel.columnName(section);
    if (field.isEmpty())
        return;
    std::vector<db::Row> rows = m_unknownModel.rows();
    inventory::sortRowsByField(rows, field, m_sortFlag.next());
    m_unknownModel.setRows(std::move(rows));
}

// ---- preferences and branch -------------------------------------------------------------

void TfmPrincipal::openPreferences()
{
    applyTerminalIndexes();
    m_preferences->exec();
}

void TfmPrincipal::preferencesSaved(const inventory::PreferencesRow &row)
{
    Ui::TfmPrincipal &f = *m_ui;
    if (m_ui->tabs->currentWidget() == m_result)
        m_result->TabSheet2Show();
    const bool byLine = row.isOn(QStringLiteral("POR_LINEA"));
    if (byLine) {
        f.Edit4->setText(row.lineId ? QString::number(*row.lineId) : QString());
    } else {
        f.Label2->clear();
        f.Edit4->clear();
    }
    m_result->showPreferences(row.isOn(QStringLiteral("ENVIAR_A_CERO")), byLine);
    f.btnCambiarLineas->setEnabled(byLine);
}

void TfmPrincipal::IndicadoresClick()
{
    m_indicators->company = m_company.IBDatabase1;
    m_indicators->warehouseId = m_context.WorkingWarehouseId;
    m_indicators->branchId = m_context.WorkingBranchId;
    m_indicators->exec();
}

void TfmPrincipal::openWarehouseSwitch()
{
    m_switch->exec();
}

void TfmPrincipal::BitBtn18Click()
{
    m_lines->warehouseId = m_context.WorkingWarehouseId;
    m_lines->exec();
    // The lists of chosen lines follow.
    if (m_ui->tabs->currentWidget() == m_result)
        m_result->TabSheet2Show();
}

void TfmPrincipal::preferencesClicked()
{
    try {
        if (!m_life->supervisorCheck(inventory::request_flags::reset))
            return;
        openPreferences();
        LoadTerminalPortSettings();
        // The lots and serials button follows the scope's DISCRETOS.
        RefreshCountGrid();
    } catch (const db::Error &e) {
        reportError(e);
    }
}

void TfmPrincipal::assignBranchClicked()
{
    try {
        setBranchLabel(m_life->assignBranch());
        m_result->setContext(m_life->resultContext(), m_context.usesBranches());
        openWarehouseSwitch();
        RefreshCountGrid();
        m_life->reloadParams();
    } catch (const db::Error &e) {
        reportError(e);
    }
}

// ---- prints and the report centre -------------------------------------------------------

void TfmPrincipal::printRequest(const std::function<inventory::ReportRequest()> &request)
{
    inventory::ReportRequest r;
    try {
        r = request();
        // Every template may head its pages with the working warehouse.
        auto has = [&r](const QString &name) {
            return std::any_of(r.variables.begin(), r.variables.end(),
                               [&name](const auto &v) { return v.first == name; });
        };
        if (!has(QStringLiteral("ALMACEN_ID")))
            r.variables.emplace_back(QStringLiteral("ALMACEN_ID"), m_context.WorkingWarehouseId);
        if (!has(QStringLiteral("NOMBRE_ALM")))
            r.variables.emplace_back(QStringLiteral("NOMBRE_ALM"),
                                     inventory::ReportQueries(m_company.IBDatabase1, m_life->workingScope()).warehouseName());
    } catch (const db::Error &e) {
        reportError(e);
        return;
    }
    m_reports->setCompany(m_company.IBDatabase1);
    m_reports->print(r);
}

void TfmPrincipal::BitBtn7Click()
{
    printRequest([this] {
        return inventory::ReportRequest{inventory::report_templates::administration, m_admin->model().rows(), {},
                                        inventory::report_columns::administration()};
    });
    m_admin->selectRowId(m_admin->model().rows().empty() ? 0 : m_admin->model().rows().front()["ARVELO_ID"].toInt());
}

void TfmPrincipal::BitBtn11Click()
{
    printRequest([this] {
        return inventory::ReportRequest{inventory::report_templates::unknownKeys, m_unknownModel.rows(), {},
                                        inventory::report_columns::unknownKeys()};
    });
    if (m_unknownModel.rowCount() > 0)
        m_ui->gridInexistentes->setCurrentIndex(m_unknownModel.index(0, 0));
}

void TfmPrincipal::BitBtn6Click()
{
    printRequest([this] {
        const QString mode = m_context.WorkingWarehouseId != 0 ? m_life->life().ReadInventoryMode() : QString();
        return inventory::ReportRequest{inventory::resultTemplateFor(mode), resultModel().rows(), {},
                                        inventory::report_columns::result()};
    });
    m_result->selectFirstRow();
}

void TfmPrincipal::BitBtn10Click()
{
    // The comparison as the tab last ran it; before any, the inputs set from outside.
    const db::Params params = m_comparison->last().params;
    printRequest([this, params] {
        const inventory::ReportQueries queries(m_company.IBDatabase1, m_life->workingScope());
        return params.empty() ? queries.comparison(m_lastComparison) : queries.comparison(params);
    });
}

void TfmPrincipal::Artculosnoacero1Click()
{
    const bool byLine = m_result->byLine();
    printRequest([this, byLine] {
        return inventory::ReportQueries(m_company.IBDatabase1, m_life->workingScope()).notCounted(byLine);
    });
}

void TfmPrincipal::Generarhojasdetrabajo1Click()
{
    printRequest([this] { return inventory::ReportQueries(m_company.IBDatabase1, m_life->workingScope()).articlesConsidered(); });
}

void TfmPrincipal::Procesotomadeinventario1Click()
{
    printRequest([this] { return inventory::ReportQueries(m_company.IBDatabase1, m_life->workingScope()).inventoryEvents(); });
}

void TfmPrincipal::setPrintCaptions(const QString &caption)
{
    m_admin->setPrintCaption(caption);
    m_ui->BitBtn11->setText(caption);
    m_comparison->setPrintCaption(caption);
    m_result->setPrintCaption(caption);
}

void TfmPrincipal::MododeReporteador1Click()
{
    QAction *item = m_ui->actModoReporteador;
    // The click has already inverted the item; the mode it asks for is the item's new state.
    const bool on = item->isChecked();
    item->setChecked(!on);
    if (on && !m_life->supervisorCheck(inventory::request_flags::reportMode))
        return;
    item->setChecked(on);
    m_reports->setDesignMode(on);
    if (on) {
        messages().info(inventory::report_texts::designModeOn);
        setPrintCaptions(inventory::report_texts::designCaption);
    } else {
        setPrintCaptions(inventory::report_texts::printCaption);
    }
}

void TfmPrincipal::Reporteador1Click()
{
    const std::optional<inventory::ReportCentreStart> start = inventory::reportCentreStart(
        m_reports->programFolder(), m_company.sessionUser(), m_company.sessionPassword(), m_company.databaseName());
    if (!start) {
        messages().info(inventory::report_texts::reportCentreMissing);
        return;
    }
    if (!inventory::startReportCentre(*start))
        messages().error(QStringLiteral("No fue posible iniciar el Reporteador:\r") + start->program);
}

void TfmPrincipal::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit endRequested();
}

} // namespace desktopui
