#include "desktop/ui/main_window.h"

#include "desktop/inventory/connection_errors.h"
#include "desktop/inventory/startup_checks.h"
#include "desktop/ui/administration_tab.h"
#include "messages/messages.h"
#include "desktop/ui/password_dialog.h"
#include "desktop/ui/placeholder.h"
#include "desktop/ui/result_tab.h"
#include "desktop/ui/start_inventory_dialog.h"
#include "desktop/ui/tracked_list_dialog.h"

#include "db/error.h"

#include "ui_administration_tab.h"
#include "ui_main_window.h"
#include "ui_result_tab.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QStatusBar>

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
      m_settings(settings), m_results(results), m_login(login),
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
    m_ui->gridComparativo->setModel(&m_comparisonModel);

    // The first tab: the administration grid; the fourth: the result and the ERP document.
    m_admin = new AdministrationTab(m_context, this);
    m_admin->setObjectName(QStringLiteral("tabAdministracion"));
    m_ui->tabs->insertTab(0, m_admin, QStringLiteral("Administración del Inventario"));
    m_result = new ResultTab(this);
    m_result->setObjectName(QStringLiteral("tabResultado"));
    m_ui->tabs->insertTab(3, m_result, QStringLiteral("Resultado del Inventario Físico y Generar en Ventrago"));
    m_ui->tabs->setCurrentIndex(0);
    m_ui->lTTrans->setVisible(false);
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(500);
    connect(&m_timer1, &QTimer::timeout, this, &TfmPrincipal::Timer1Timer);

    m_preferences = std::make_unique<TfmPreferencias>(*this, this);
    m_startDialog = std::make_unique<TfmIniciaInv>(this);
    m_startDialog->setAfterStart([this] {
        ApplyInventoryModeUI();
        if (m_context.InventoryMode == u"S" || m_context.InventoryMode == u"N")
            ShowElapsedTime();
    });
    m_password = std::make_unique<TfrmPassword>(this);
    m_tracked = std::make_unique<TfmSeguimiento>(this);
    connect(m_tracked.get(), &TfmSeguimiento::rowsDeleted, this, &TfmPrincipal::ShowResultTab);

    wireEntries();
    connect(m_ui->tabs, &QTabWidget::currentChanged, this, &TfmPrincipal::tabChanged);
}

TfmPrincipal::~TfmPrincipal()
{
    m_company.CloseCompanyDatabase();
}

void TfmPrincipal::wirePlaceholder(QAction *action)
{
    connect(action, &QAction::triggered, this, [text = action->text()] { notYetAvailable(text); });
}

void TfmPrincipal::wirePlaceholder(QAbstractButton *button)
{
    connect(button, &QAbstractButton::clicked, this, [text = button->text()] { notYetAvailable(text); });
}

void TfmPrincipal::wireEntries()
{
    Ui::TfmPrincipal &f = *m_ui;
    connect(f.actSalir, &QAction::triggered, this, &QWidget::close);
    connect(f.actPreferencias, &QAction::triggered, this, &TfmPrincipal::preferencesClicked);
    connect(f.actAsignarSucursal, &QAction::triggered, this, &TfmPrincipal::assignBranchClicked);
    connect(f.actInicializarTablas, &QAction::triggered, this, [this] { Inicializartabla1Click(); });
    connect(f.BitBtn19, &QPushButton::clicked, this, &TfmPrincipal::BitBtn19Click);

    // The administration tab: its grid, close boxes, supervisor check and capture imports.
    AdministrationTab &admin = *m_admin;
    admin.setTitleSortFlag(&m_sortFlag);
    admin.model().cellColour = [this](const QString &field) { return dbPrincipalCalcCellColors(field); };
    admin.closeBoxClicked = [this](int count) { dbConteoCerradoClick(count); };
    admin.supervisorCheck = [this](const QString &flag) { return supervisorCheck(flag); };
    admin.imports().startInventory = [this] { BitBtn19Click(); };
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
    result.setSupervisorCheck([this] { return supervisorCheck(inventory::request_flags::erpDocument); });
    result.setListDialog([this](const inventory::DocumentCheck &check) {
        m_tracked->setLines(check.memo);
        if (check.rowsToDelete.isEmpty())
            m_tracked->clearRowsToDelete();
        else
            m_tracked->setRowsToDelete(m_company.IBDatabase1, workingScope(), check.rowsToDelete);
        m_tracked->exec();
    });
    connect(&result, &ResultTab::showRequested, this, [this] { m_ui->tabs->setCurrentWidget(m_result); });
    // A created document: the reset is offered (with its own check and question).
    connect(&result, &ResultTab::documentCreated, this, [this] { Inicializartabla1Click(); });
    connect(&result, &ResultTab::printRequested, this, [] { notYetAvailable(QStringLiteral("Imprimir Visor")); });
    connect(&result, &ResultTab::reconcileRequested, this,
            [] { notYetAvailable(QStringLiteral("Cuadrar resultado contra series")); });

    // Entries whose windows and work come with later versions.
    for (QAction *a : {f.actExportarInventario, f.actGenerarArticulos, f.actExportarArticulosAlmacen,
                       f.actExportarAlmacenes, f.actVerificarClavesXml, f.actGenerarXmlCatalogo,
                       f.actGenerarTxtCatalogo, f.actIndicadores, f.actArticulosNoContados,
                       f.actListaArticulos, f.actEventosInventario, f.actReporteador, f.actAcercaDe})
        wirePlaceholder(a);
    connect(f.actModoReporteador, &QAction::triggered, this, [this](bool) {
        m_ui->actModoReporteador->setChecked(false);
        notYetAvailable(m_ui->actModoReporteador->text());
    });
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
             f.btnCambiarAlmacen, f.btnCambiarLineas, f.btnAsignarInexistente, f.btnEliminarInexistente,
             f.BitBtn11, f.btnComparar, f.btnIndicadoresComp, f.btnExportarDiferencias, f.BitBtn10})
        wirePlaceholder(b);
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

inventory::ResultContext TfmPrincipal::resultContext() const
{
    inventory::ResultContext c;
    c.company = m_company.IBDatabase1;
    c.scope = workingScope();
    c.userName = m_results.user;
    return c;
}

void TfmPrincipal::tabChanged(int index)
{
    if (!m_started)
        return;
    QWidget *page = m_ui->tabs->widget(index);
    if (page == m_admin) {
        m_admin->TabSheet1Show();
    } else if (page == m_result) {
        m_result->setContext(resultContext(), m_context.usesBranches());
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

void TfmPrincipal::reportError(const db::Error &error)
{
    messages().error(inventory::databaseErrorMessage(error));
}

bool TfmPrincipal::startUp()
{
    m_started = true;
    m_timer1.setInterval(500);
    if (!inventory::runStartupChecks(m_company)) {
        // Ends as soon as control returns to the message loop.
        QTimer::singleShot(0, this, [this] { emit endRequested(); });
        return false;
    }
    try {
        m_context.settleWorkingBranch();
        m_ui->actAsignarSucursal->setVisible(m_context.usesBranches());

        Ui::ResultTab &document = m_result->form();
        document.EDIT1->clear();
        document.Edit2->clear();
        document.DateTimePicker1->setDate(QDate::currentDate());
        m_context.InventoryMode.clear();

        m_context.settleWorkingWarehouse();
        OpenWarehouseContext();

        const QString android = m_settings.ReadSetting(inventory::keys::ProgramRead,
                                                       inventory::names::AndroidMenu);
        m_ui->menuAndroid->menuAction()->setVisible(android.trimmed() == u"S");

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
            m_result->form().dbACero->setChecked(flagOf(params, "ENVIAR_A_CERO") == u"S");
            const bool byLine = flagOf(params, "POR_LINEA") == u"S";
            if (!byLine)
                m_ui->lLinea->clear();
            m_result->form().dbPorLinea->setChecked(byLine);
            m_ui->btnCambiarLineas->setEnabled(byLine);
        }

        m_ui->cbMetodoCosteo->clear();
        m_ui->cbMetodoCosteo->addItems(m_context.costingMethods());
        m_ui->cbMetodoCosteo->setCurrentIndex(0);
        m_comparisonModel.setRows({});
        m_ui->cbListaPrecios->clear();
        for (const db::Row &r : m_context.priceLists())
            m_ui->cbListaPrecios->addItem(r[1].toString().trimmed(), r[0].toInt());

        // The unmatched keys and the count grid were opened with the warehouse's context.
        ApplyInventoryModeUI();
    } catch (const db::Error &e) {
        reportError(e);
    }
    return true;
}

void TfmPrincipal::OpenWarehouseContext()
{
    RefreshUnknownKeys();
    reloadParams();
    m_admin->reloadLineFilter();
    // The result tab works on the new scope; shown, it reopens its rows and document panel.
    m_result->setContext(resultContext(), m_context.usesBranches());
    if (m_ui->tabs->currentWidget() == m_result)
        m_result->TabSheet2Show();

    m_ui->lbAplicacion->setText(QStringLiteral("Toma de Inventario Físico: ") +
                                m_context.warehouseName(m_context.WorkingWarehouseId));

    ApplyInventoryModeUI();
    if (m_context.InventoryMode == u"S" || m_context.InventoryMode == u"N")
        ShowElapsedTime();
    // The count grid is reopened for the scope (dsPrincipal).
    RefreshCountGrid();
}

void TfmPrincipal::reloadParams()
{
    m_admin->reloadParameters();
    m_admin->enableCloseBoxes();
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

// ---- the inventory's life ---------------------------------------------------------------

inventory::Scope TfmPrincipal::workingScope() const
{
    return {m_context.WorkingWarehouseId, m_context.WorkingBranchId};
}

inventory::InventoryLife TfmPrincipal::life() const
{
    return inventory::InventoryLife(m_company.IBDatabase1, workingScope(), m_results.user, m_results.UserId);
}

void TfmPrincipal::ApplyInventoryModeUI()
{
    Ui::TfmPrincipal &f = *m_ui;
    m_context.InventoryMode = m_context.WorkingWarehouseId != 0 ? life().ReadInventoryMode() : QString();
    const QString &mode = m_context.InventoryMode;
    const bool openDoor = mode == u"S";
    const bool started = openDoor || mode == u"N";
    f.lInvPuertaAbie->setVisible(true);
    if (openDoor)
        f.lInvPuertaAbie->setText(QStringLiteral("Inventario a puerta abierta"));
    else if (started)
        f.lInvPuertaAbie->setText(QStringLiteral("Inventario a puerta Cerrada"));
    else
        f.lInvPuertaAbie->setText(QStringLiteral("No se ha iniciado el Inventario"));
    f.lTTrans->setVisible(started);
    if (started) {
        if (!m_timer1.isActive())
            m_timer1.start();
    } else {
        m_timer1.stop();
    }
    QCheckBox *door = m_startDialog->chPuertaAbie();
    door->setChecked(openDoor);
    door->setEnabled(!started);
    m_admin->applyInventoryMode(mode);
    m_admin->form().btnImportarPocketPC->setVisible(true);
    m_admin->form().btnDescargarUnitech->setVisible(!openDoor);
    f.actGenerarArticulos->setEnabled(!openDoor);
    f.menuPocketPC->setEnabled(true);
    f.menuUnitech->setEnabled(!openDoor);
}

void TfmPrincipal::ShowElapsedTime()
{
    const QString mode = m_context.InventoryMode;
    if (mode != u"S" && mode != u"N")
        return;
    try {
        const inventory::InventoryLife l = life();
        const std::optional<QDateTime> start = l.startTime();
        if (!start)
            return;
        if (const std::optional<QString> text = inventory::elapsedText(mode, *start, l.serverTime()))
            m_ui->lTTrans->setText(*text);
    } catch (const db::Error &) {
        // The label keeps its last text; the timer tries again in a minute.
    }
}

void TfmPrincipal::Timer1Timer()
{
    if (m_timer1.interval() == 500)
        m_timer1.setInterval(60000);
    ShowElapsedTime();
}

inventory::EventWrite TfmPrincipal::RecordEvent(const QString &name, const QString &description)
{
    return inventory::RecordEvent(m_company.IBDatabase1, workingScope(), m_results.user, name, description);
}

bool TfmPrincipal::askPassword(const inventory::InventoryLife &life)
{
    m_passwordAccepted = false;
    m_passwordAccepted = m_password->ask(life);
    return m_passwordAccepted;
}

bool TfmPrincipal::supervisorCheckFor(const inventory::Scope &scope, const QString &requestFlag)
{
    const inventory::InventoryLife l(m_company.IBDatabase1, scope, m_results.user, m_results.UserId);
    try {
        if (inventory::SupervisorCheck(l, requestFlag, [&] { return askPassword(l); }) ==
            inventory::SupervisorOutcome::Refused) {
            messages().info(inventory::life_texts::invalidPassword);
            return false;
        }
    } catch (const db::Error &e) {
        reportError(e);
        return false;
    }
    return true;
}

bool TfmPrincipal::supervisorCheck(const QString &requestFlag)
{
    return supervisorCheckFor(workingScope(), requestFlag);
}

bool TfmPrincipal::CheckTrackedCounts(int count)
{
    try {
        const inventory::TrackedCheck check = life().CheckTrackedCounts(count);
        m_tracked->clearRowsToDelete();
        m_tracked->setLines(check.lines);
        if (check.problem) {
            messages().info(inventory::life_texts::trackedProblem);
            m_tracked->exec();
            return false;
        }
        return true;
    } catch (const db::Error &e) {
        messages().info(QStringLiteral("Error: ") + e.text());
        return false;
    }
}

void TfmPrincipal::BitBtn19Click()
{
    m_startDialog->start(life());
}

void TfmPrincipal::dbConteoCerradoClick(int count)
{
    QCheckBox *box = closeBox(count);
    const bool ticked = box->isChecked();
    inventory::CloseBoxDecision d;
    try {
        const inventory::InventoryLife l = life();
        const std::optional<inventory::ClosedFlags> stored = l.readClosedFlags();
        if (!stored) {
            // Nothing to store the flag in: the scope has no preferences yet.
            reloadParams();
            box->setChecked(false);
            messages().info(inventory::life_texts::noParameters);
            return;
        }
        inventory::CloseBoxHooks hooks;
        hooks.confirm = [](const QString &question) { return messages().confirmYesNo(question); };
        hooks.checkTracked = [this](int n) { return CheckTrackedCounts(n); };
        hooks.supervisor = [this, &l](const QString &flag) {
            return inventory::SupervisorCheck(l, flag, [&] { return askPassword(l); });
        };
        d = inventory::decideCloseBox({count, l.ReadInventoryMode(), *stored, ticked}, hooks);
        if (d.store)
            l.storeClosedFlag(count, *d.store, d.event, d.eventDescription);
    } catch (const db::Error &e) {
        // Nothing was stored (the flag and its event go together): the box shows the database.
        reportError(e);
        box->setChecked(!ticked);
        reloadParams();
        return;
    }
    // The boxes show what the database holds now.
    reloadParams();
    if (d.readOnlyGrid)
        Slolectura1Click();
    RefreshCountGrid();
    if (!d.message.isEmpty())
        messages().info(d.message);
}

bool TfmPrincipal::Inicializartabla1Click()
{
    if (m_context.WorkingWarehouseId == 0) {
        messages().info(inventory::life_texts::resetWithoutWarehouse);
        return false;
    }
    if (!supervisorCheck(inventory::request_flags::reset))
        return false;
    if (messages().show({ui::MessageKind::Warning, ui::MessageButtons::YesNo, inventory::life_texts::resetQuestion,
                         {}}) != ui::MessageAnswer::Yes)
        return false;
    m_timer1.setInterval(500);
    m_ui->lTTrans->clear();
    try {
        life().resetScope();
    } catch (const db::Error &e) {
        reportError(e);
        return false;
    }
    try {
        RefreshCountGrid();
        ApplyInventoryModeUI();
        m_startDialog->chPuertaAbie()->setEnabled(true);
        reloadParams();
        RefreshUnknownKeys();
    } catch (const db::Error &e) {
        reportError(e);
    }
    return true;
}

void TfmPrincipal::Slolectura1Click()
{
    m_admin->readOnlyClicked();
}

QColor TfmPrincipal::dbPrincipalCalcCellColors(const QString &column) const
{
    // The boxes' states, not the stored flags.
    const inventory::ClosedCounts boxes{closeBox(1)->isChecked(), closeBox(2)->isChecked(),
                                        closeBox(3)->isChecked()};
    const int open = boxes.openCount();
    if (open == 0 || column.compare(QStringLiteral("CONTEO%1").arg(open), Qt::CaseInsensitive) != 0)
        return {};
    return QColor(0xC0, 0xDC, 0xC0);   // clMoneyGreen
}

void TfmPrincipal::ShowResultTab()
{
    m_result->setContext(resultContext(), m_context.usesBranches());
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
    m_result->form().dbACero->setChecked(row.isOn(QStringLiteral("ENVIAR_A_CERO")));
    m_result->form().dbPorLinea->setChecked(byLine);
    f.btnCambiarLineas->setEnabled(byLine);
}

void TfmPrincipal::openWarehouseSwitch()
{
    notYetAvailable(QStringLiteral("Cambiar almacén"));
}

void TfmPrincipal::preferencesClicked()
{
    try {
        if (!supervisorCheck(inventory::request_flags::reset))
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
        m_login.ChooseBranch();
        if (m_results.UsesBranches == u"S") {
            setBranchLabel(m_results.BranchName + QStringLiteral(" - "));
            m_context.WorkingBranchId = m_context.branchIdByName(m_results.BranchName);
        } else {
            setBranchLabel(QString());
        }
        m_result->setContext(resultContext(), m_context.usesBranches());
        openWarehouseSwitch();
        RefreshCountGrid();
        reloadParams();
    } catch (const db::Error &e) {
        reportError(e);
    }
}

void TfmPrincipal::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit endRequested();
}

} // namespace desktopui
