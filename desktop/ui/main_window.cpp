#include "main_window.h"

#include "inventory/startup_checks.h"
#include "ui/messages.h"
#include "ui/password_dialog.h"
#include "ui/placeholder.h"
#include "ui/start_inventory_dialog.h"
#include "ui/tracked_list_dialog.h"

#include "db/error.h"

#include "ui_main_window.h"

#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QStatusBar>
#include <QStyledItemDelegate>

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

// The administration grid paints the open count's column (clMoneyGreen).
class OpenCountDelegate : public QStyledItemDelegate {
public:
    OpenCountDelegate(TfmPrincipal &window, QObject *parent) : QStyledItemDelegate(parent), m_window(window) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QColor colour = m_window.dbPrincipalCalcCellColors(m_window.countModel().columnName(index.column()));
        if (colour.isValid())
            option->backgroundBrush = colour;
    }

private:
    TfmPrincipal &m_window;
};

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

    m_ui->gridPrincipal->setModel(&m_countModel);
    m_ui->gridInexistentes->setModel(&m_unknownModel);
    m_ui->gridComparativo->setModel(&m_comparisonModel);
    m_ui->gridResultado->setModel(&m_resultModel);
    m_ui->gridLineas->setModel(&m_linesModel);
    m_ui->gridPrincipal->setItemDelegate(new OpenCountDelegate(*this, m_ui->gridPrincipal));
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
    m_tracked->setAfterDelete([this] { ShowResultTab(); });

    wireEntries();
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
    connect(f.actSoloLectura, &QAction::triggered, this, &TfmPrincipal::Slolectura1Click);
    connect(f.btnActualizar, &QPushButton::clicked, this, [this] {
        try {
            RefreshCountGrid();
        } catch (const db::Error &e) {
            reportError(e);
        }
    });
    for (int n = 1; n <= 3; ++n)
        connect(closeBox(n), &QCheckBox::clicked, this, [this, n] { dbConteoCerradoClick(n); });

    // Entries whose windows and work come with later versions.
    for (QAction *a : {f.actImportarInventario, f.actImportarSeries, f.actImportarLotes,
                       f.actExportarInventario, f.actGenerarArticulos, f.actImportarAndroid,
                       f.actExportarArticulosAlmacen, f.actExportarAlmacenes, f.actAgregarPocketPC,
                       f.actVerificarClavesXml, f.actGenerarXmlCatalogo, f.actAgregarDataTxt,
                       f.actGenerarTxtCatalogo, f.actIndicadores, f.actArticulosNoContados,
                       f.actListaArticulos, f.actEventosInventario, f.actReporteador, f.actAcercaDe,
                       f.actEditar})
        wirePlaceholder(a);
    connect(f.actModoReporteador, &QAction::triggered, this, [this](bool) {
        m_ui->actModoReporteador->setChecked(false);
        notYetAvailable(m_ui->actModoReporteador->text());
    });
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
             f.btnCambiarAlmacen, f.btnCambiarLineas, f.btnAgregar, f.btnModificarConteo, f.btnEliminar,
             f.btnEliminarMostrados, f.BitBtn7, f.btnModificarDiscretos, f.btnImportarPocketPC,
             f.btnDescargarUnitech, f.btnAsignarInexistente, f.btnEliminarInexistente, f.BitBtn11,
             f.btnComparar, f.btnIndicadoresComp, f.btnExportarDiferencias, f.BitBtn10, f.btnCalcular,
             f.btnCuadrarSeries, f.BitBtn6, f.btnCrearDocumento})
        wirePlaceholder(b);
}

QCheckBox *TfmPrincipal::closeBox(int count) const
{
    switch (count) {
    case 1:
        return m_ui->dbConteo1Cerrado;
    case 2:
        return m_ui->dbConteo2Cerrado;
    default:
        return m_ui->dbConteo3Cerrado;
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
    messages().error(QStringLiteral("Ha ocurrido un error con la base de datos:\r") + error.text());
}

bool TfmPrincipal::startUp()
{
    m_timer1.setInterval(500);
    if (!inventory::runStartupChecks(m_company)) {
        // Ends as soon as control returns to the message loop.
        QTimer::singleShot(0, this, [this] { emit endRequested(); });
        return false;
    }
    try {
        m_context.settleWorkingBranch();
        m_ui->actAsignarSucursal->setVisible(m_context.usesBranches());

        m_ui->edFolio->clear();
        m_ui->edDescripcion->clear();
        m_ui->deFecha->setDate(QDate::currentDate());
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
        m_ui->edLinea->clear();

        const db::Row params = m_context.parametersRow();
        if (!params.isValid()) {
            if (m_results.isSysdba())
                openPreferences();
            else
                messages().info(QStringLiteral("No se ha configurado las preferencias de la empresa, "
                                               "es necesario que ingrese con el usuario Sysdba"));
        } else {
            m_ui->chEnviarCero->setChecked(flagOf(params, "ENVIAR_A_CERO") == u"S");
            const bool byLine = flagOf(params, "POR_LINEA") == u"S";
            if (!byLine) {
                m_ui->lLinea->clear();
                m_ui->edLinea->clear();
            }
            m_ui->chLineasEnviar->setChecked(byLine);
            m_ui->btnCambiarLineas->setEnabled(byLine);
        }

        m_ui->cbMetodoCosteo->clear();
        m_ui->cbMetodoCosteo->addItems(m_context.costingMethods());
        m_ui->cbMetodoCosteo->setCurrentIndex(0);
        m_comparisonModel.setRows({});
        m_ui->cbListaPrecios->clear();
        for (const db::Row &r : m_context.priceLists())
            m_ui->cbListaPrecios->addItem(r[1].toString().trimmed(), r[0].toInt());

        RefreshUnknownKeys();
        updateDiscreteButton();
        ApplyInventoryModeUI();
        RefreshCountGrid();
    } catch (const db::Error &e) {
        reportError(e);
    }
    return true;
}

void TfmPrincipal::OpenWarehouseContext()
{
    RefreshUnknownKeys();
    reloadParams();
    m_linesModel.setRows(m_context.dsLineasSelComp());
    m_resultModel.setRows(m_context.dsResultado());

    m_ui->lbAplicacion->setText(QStringLiteral("Toma de Inventario Físico: ") +
                                m_context.warehouseName(m_context.WorkingWarehouseId));

    m_ui->ComboBox1->clear();
    for (const db::Row &r : m_context.dsAlmacenes2())
        m_ui->ComboBox1->addItem(r[1].toString().trimmed(), r[0].toInt());
    m_ui->ComboBox1->setCurrentIndex(m_ui->ComboBox1->findData(m_context.WorkingWarehouseId));

    ApplyInventoryModeUI();
    if (m_context.InventoryMode == u"S" || m_context.InventoryMode == u"N")
        ShowElapsedTime();
    // The count grid is reopened for the scope (dsPrincipal).
    RefreshCountGrid();
}

void TfmPrincipal::reloadParams()
{
    m_params = m_context.dsParams();
    applyParamsRow();
}

void TfmPrincipal::applyParamsRow()
{
    const db::Row row = m_params.empty() ? db::Row() : m_params.front();
    m_ui->dbConteo1Cerrado->setChecked(flagOf(row, "CONTEO1_CERRADO") == u"S");
    m_ui->dbConteo2Cerrado->setChecked(flagOf(row, "CONTEO2_CERRADO") == u"S");
    m_ui->dbConteo3Cerrado->setChecked(flagOf(row, "CONTEO3_CERRADO") == u"S");
    const inventory::CloseBoxEnabling e = inventory::closeBoxEnabling(
        m_ui->dbConteo1Cerrado->isChecked(), m_ui->dbConteo2Cerrado->isChecked(), m_ui->dbConteo3Cerrado->isChecked());
    m_ui->dbConteo1Cerrado->setEnabled(e.box1);
    m_ui->dbConteo2Cerrado->setEnabled(e.box2);
    m_ui->dbConteo3Cerrado->setEnabled(e.box3);
    m_ui->gridPrincipal->viewport()->update();
}

void TfmPrincipal::updateDiscreteButton()
{
    m_ui->btnModificarDiscretos->setEnabled(ReadWarehouseParameter(QStringLiteral("DISCRETOS")) == u"S");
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
    f.actEditar->setEnabled(!openDoor);
    f.lEditarGrid->setVisible(!openDoor);
    f.btnImportarPocketPC->setVisible(true);
    f.btnDescargarUnitech->setVisible(!openDoor);
    f.actGenerarArticulos->setEnabled(!openDoor);
    f.menuPocketPC->setEnabled(true);
    f.menuUnitech->setEnabled(!openDoor);
    // The result grid shows the capture stamp and the movements only in an open-door inventory.
    for (const char *column : {"FECHA_CAPTURA", "HORA_CAPTURA", "SALIDAS", "ENTRADAS"}) {
        const int c = m_resultModel.columnOf(QString::fromLatin1(column));
        if (c >= 0)
            f.gridResultado->setColumnHidden(c, !openDoor);
    }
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
        const inventory::CloseBoxDecision d =
            inventory::decideCloseBox({count, l.ReadInventoryMode(), *stored, ticked}, hooks);
        if (d.store)
            l.storeClosedFlag(count, *d.store, d.event, d.eventDescription);
        // The boxes show what the database holds now.
        reloadParams();
        if (d.readOnlyGrid)
            Slolectura1Click();
        RefreshCountGrid();
        if (!d.message.isEmpty())
            messages().info(d.message);
    } catch (const db::Error &e) {
        // Nothing was stored (the flag and its event go together): the box shows the database.
        reportError(e);
        try {
            reloadParams();
        } catch (const db::Error &) {
            box->setChecked(!ticked);
        }
    }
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
    m_ui->gridPrincipal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ui->gridPrincipal->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui->actEditar->setVisible(true);
    m_ui->actSoloLectura->setVisible(false);
}

QColor TfmPrincipal::dbPrincipalCalcCellColors(const QString &column) const
{
    const QString open = inventory::openCountColumn(m_ui->dbConteo1Cerrado->isChecked(),
                                                    m_ui->dbConteo2Cerrado->isChecked(),
                                                    m_ui->dbConteo3Cerrado->isChecked());
    if (open.isEmpty() || column.compare(open, Qt::CaseInsensitive) != 0)
        return {};
    return QColor(0xC0, 0xDC, 0xC0);   // clMoneyGreen
}

void TfmPrincipal::ShowResultTab()
{
    m_ui->tabs->setCurrentIndex(3);
}

void TfmPrincipal::RefreshCountGrid()
{
    m_countModel.setRows(m_context.dsPrincipal());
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
    try {
        m_linesModel.setRows(m_context.dsLineasSelComp());
    } catch (const db::Error &e) {
        reportError(e);
    }
    const bool byLine = row.isOn(QStringLiteral("POR_LINEA"));
    if (byLine) {
        f.Edit4->setText(row.lineId ? QString::number(*row.lineId) : QString());
    } else {
        f.Label2->clear();
        f.Edit4->clear();
    }
    f.chEnviarCero->setChecked(row.isOn(QStringLiteral("ENVIAR_A_CERO")));
    f.chLineasEnviar->setChecked(byLine);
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
        updateDiscreteButton();
        LoadTerminalPortSettings();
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
