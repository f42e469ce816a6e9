#include "main_window.h"

#include "inventory/startup_checks.h"
#include "ui/messages.h"
#include "ui/placeholder.h"

#include "db/error.h"

#include "ui_main_window.h"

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

    m_ui->gridPrincipal->setModel(&m_countModel);
    m_ui->gridInexistentes->setModel(&m_unknownModel);
    m_ui->gridComparativo->setModel(&m_comparisonModel);
    m_ui->gridResultado->setModel(&m_resultModel);
    m_ui->gridLineas->setModel(&m_linesModel);
    m_ui->tabs->setCurrentIndex(0);
    m_ui->lTTrans->setVisible(false);
    m_timer1.setObjectName(QStringLiteral("Timer1"));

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
    connect(f.btnActualizar, &QPushButton::clicked, this, [this] {
        try {
            RefreshCountGrid();
        } catch (const db::Error &e) {
            reportError(e);
        }
    });

    // Entries whose windows and work come with later versions.
    for (QAction *a : {f.actImportarInventario, f.actImportarSeries, f.actImportarLotes,
                       f.actExportarInventario, f.actGenerarArticulos, f.actImportarAndroid,
                       f.actExportarArticulosAlmacen, f.actExportarAlmacenes, f.actAgregarPocketPC,
                       f.actVerificarClavesXml, f.actGenerarXmlCatalogo, f.actAgregarDataTxt,
                       f.actGenerarTxtCatalogo, f.actIndicadores, f.actInicializarTablas,
                       f.actArticulosNoContados, f.actListaArticulos, f.actEventosInventario,
                       f.actReporteador, f.actAcercaDe})
        wirePlaceholder(a);
    connect(f.actModoReporteador, &QAction::triggered, this, [this](bool) {
        m_ui->actModoReporteador->setChecked(false);
        notYetAvailable(m_ui->actModoReporteador->text());
    });
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
             f.btnCambiarAlmacen, f.btnCambiarLineas, f.BitBtn19, f.btnAgregar,
             f.btnModificarConteo, f.btnEliminar, f.btnEliminarMostrados, f.BitBtn7,
             f.btnModificarDiscretos, f.btnImportarPocketPC, f.btnDescargarUnitech,
             f.btnAsignarInexistente, f.btnEliminarInexistente, f.BitBtn11, f.btnComparar,
             f.btnIndicadoresComp, f.btnExportarDiferencias, f.BitBtn10, f.btnCalcular,
             f.btnCuadrarSeries, f.BitBtn6, f.btnCrearDocumento})
        wirePlaceholder(b);
    // The close boxes show the scope's flags; closing and reopening counts comes later.
    for (QCheckBox *box : {f.dbConteo1Cerrado, f.dbConteo2Cerrado, f.dbConteo3Cerrado}) {
        connect(box, &QCheckBox::clicked, this, [this, box] {
            notYetAvailable(QStringLiteral("Cierre de Conteos"));
            applyParamsRow();
            (void)box;
        });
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

        m_pocketPcFolder = m_settings.ReadSetting(inventory::keys::ProgramRead,
                                                  inventory::names::PocketPcFolder);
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
    m_params = m_context.dsParams();
    applyParamsRow();
    m_linesModel.setRows(m_context.dsLineasSelComp());
    m_resultModel.setRows(m_context.dsResultado());

    m_ui->lbAplicacion->setText(QStringLiteral("Toma de Inventario Físico: ") +
                                m_context.warehouseName(m_context.WorkingWarehouseId));

    m_ui->ComboBox1->clear();
    for (const db::Row &r : m_context.dsAlmacenes2())
        m_ui->ComboBox1->addItem(r[1].toString().trimmed(), r[0].toInt());
    m_ui->ComboBox1->setCurrentIndex(m_ui->ComboBox1->findData(m_context.WorkingWarehouseId));

    ApplyInventoryModeUI();
    // The count grid is reopened for the scope (dsPrincipal).
    RefreshCountGrid();
}

void TfmPrincipal::applyParamsRow()
{
    const db::Row row = m_params.empty() ? db::Row() : m_params.front();
    m_ui->dbConteo1Cerrado->setChecked(flagOf(row, "CONTEO1_CERRADO") == u"S");
    m_ui->dbConteo2Cerrado->setChecked(flagOf(row, "CONTEO2_CERRADO") == u"S");
    m_ui->dbConteo3Cerrado->setChecked(flagOf(row, "CONTEO3_CERRADO") == u"S");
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
}

void TfmPrincipal::ApplyInventoryModeUI()
{
    m_context.InventoryMode = m_context.ReadInventoryMode();
    const QString &mode = m_context.InventoryMode;
    m_ui->lInvPuertaAbie->setVisible(true);
    if (mode == u"S")
        m_ui->lInvPuertaAbie->setText(QStringLiteral("Inventario a puerta abierta"));
    else if (mode == u"N")
        m_ui->lInvPuertaAbie->setText(QStringLiteral("Inventario a puerta Cerrada"));
    else
        m_ui->lInvPuertaAbie->setText(QStringLiteral("No se ha iniciado el Inventario"));
    m_ui->lTTrans->setVisible(mode == u"S" || mode == u"N");
}

void TfmPrincipal::RefreshCountGrid()
{
    m_countModel.setRows(m_context.dsPrincipal());
}

void TfmPrincipal::RefreshUnknownKeys()
{
    m_unknownModel.setRows(m_context.dsInexistentes());
}

void TfmPrincipal::openPreferences()
{
    notYetAvailable(m_ui->actPreferencias->text());
}

void TfmPrincipal::openWarehouseSwitch()
{
    notYetAvailable(QStringLiteral("Cambiar almacén"));
}

void TfmPrincipal::preferencesClicked()
{
    try {
        if (ReadWarehouseParameter(QStringLiteral("PASSHABILITADO")) == u"S" &&
            ReadWarehouseParameter(QStringLiteral("INICIALIZAR")) == u"S") {
            // The supervisor password dialog comes with the inventory life.
            notYetAvailable(QStringLiteral("Contraseña de supervisor"));
            return;
        }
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
        m_params = m_context.dsParams();
        applyParamsRow();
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
