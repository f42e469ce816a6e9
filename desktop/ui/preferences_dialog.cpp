#include "desktop/ui/preferences_dialog.h"
#include "desktop/inventory/connection_errors.h"

#include "desktop/inventory/inventory_life.h"
#include "messages/messages.h"
#include "desktop/ui/qr_sample_window.h"

#include "db/error.h"
#include "platform/program_folder.h"

#include "ui_preferences_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace desktopui {

namespace {

ui::Messages &messages()
{
    return ui::Messages::current();
}

namespace texts = inventory::preferences_texts;

} // namespace

TfmPreferencias::TfmPreferencias(PreferencesHost &host, QWidget *parent)
    : QDialog(parent), m_host(host), m_ui(std::make_unique<Ui::TfmPreferencias>())
{
    m_ui->setupUi(this);
    Ui::TfmPreferencias &f = *m_ui;
    m_flagBoxes = {{f.dbHabilitaPass, QStringLiteral("PASSHABILITADO")},
                   {f.dbConteo1, QStringLiteral("SCONTEO1")},
                   {f.dbConteo2, QStringLiteral("SCONTEO2")},
                   {f.dbConteo3, QStringLiteral("SCONTEO3")},
                   {f.dbGenInv, QStringLiteral("SGENINV")},
                   {f.dbModoRep, QStringLiteral("MODOREPORTEADOR")},
                   {f.dbInicializar, QStringLiteral("INICIALIZAR")},
                   {f.dbEditarConteos, QStringLiteral("EDITARCONTEOS")},
                   {f.dbPorLinea, QStringLiteral("POR_LINEA")},
                   {f.dbACero, QStringLiteral("ENVIAR_A_CERO")},
                   {f.wwCheckBox3, QStringLiteral("DISCRETOS")},
                   {f.wwCheckBox1, QStringLiteral("CONTEO_QR")},
                   {f.cbTiempoAlerta, QStringLiteral("ALERTA_APP")},
                   {f.cbActivarSonidoAlerta, QStringLiteral("SONIDO_ALERTA_APP")}};

    for (int n = 1; n <= 15; ++n)
        f.dbPort->addItem(QStringLiteral("COM%1").arg(n));
    f.dbSpeed->addItems({QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400")});
    f.dbPort->setCurrentIndex(0);
    f.dbSpeed->setCurrentIndex(0);

    // At most three digits; the key filter below refuses everything else as it is typed.
    f.eSegundosAlerta->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), f.eSegundosAlerta));
    f.eSegundosAlerta->installEventFilter(this);

    m_linesModel.setColumns({QStringLiteral("NOMBRE"), QStringLiteral("NO_ARTICULOS")},
                            {QStringLiteral("Línea"), QStringLiteral("Artículos")});
    m_presentationsModel.setColumns({QStringLiteral("NOMBRE"), QStringLiteral("DP_CANTIDAD"), QStringLiteral("ROL")},
                                    {QStringLiteral("Nombre"), QStringLiteral("Dato particular"), QStringLiteral("Rol")});
    f.dbgLineas->setModel(&m_linesModel);
    f.dbgPresentaciones->setModel(&m_presentationsModel);
    f.dbgLineas->horizontalHeader()->setStretchLastSection(true);
    f.dbgPresentaciones->horizontalHeader()->setStretchLastSection(true);

    connect(f.cbSucursales, &QComboBox::activated, this, &TfmPreferencias::cbSucursalesCloseUp);
    connect(f.wwDBLookupCombo1, &QComboBox::activated, this, &TfmPreferencias::wwDBLookupCombo1CloseUp);
    connect(f.Button1, &QPushButton::clicked, this, &TfmPreferencias::Button1Click);
    connect(f.btnCerrar, &QPushButton::clicked, this, &TfmPreferencias::reject);
    connect(f.Button2, &QPushButton::clicked, this, &TfmPreferencias::Button2Click);
    connect(f.btnTokenAcceso, &QToolButton::clicked, this, &TfmPreferencias::btnTokenAccesoClick);
    connect(f.dbHabilitaPass, &QCheckBox::clicked, this, &TfmPreferencias::UpdatePasswordControls);
    connect(f.wwCheckBox3, &QCheckBox::clicked, this, &TfmPreferencias::updateQrBox);
    connect(f.cbActivarSonidoAlerta, &QCheckBox::clicked, this, &TfmPreferencias::updateQrBox);
    connect(f.cbTiempoAlerta, &QCheckBox::clicked, this, &TfmPreferencias::updateSecondsEdit);
    connect(f.dbPorLinea, &QCheckBox::clicked, this, [this](bool checked) {
        updateLinesEnabled();
        if (checked)
            reloadLines();
    });
    connect(f.btnAgregarLinea, &QPushButton::clicked, this, &TfmPreferencias::addLine);
    connect(f.btnEliminarLinea, &QPushButton::clicked, this, &TfmPreferencias::deleteLine);
    connect(f.btnAgregarPresentacion, &QPushButton::clicked, this, &TfmPreferencias::addPresentation);
    connect(f.btnEliminarPresentacion, &QPushButton::clicked, this, &TfmPreferencias::deletePresentation);
}

TfmPreferencias::~TfmPreferencias() = default;

inventory::ScopePreferences TfmPreferencias::rules() const
{
    return inventory::ScopePreferences(m_host.context().company().IBDatabase1);
}

QString TfmPreferencias::folder() const
{
    return m_ui->Edit1->text();
}

void TfmPreferencias::setFolder(const QString &folder)
{
    m_ui->Edit1->setText(folder);
}

void TfmPreferencias::setPortIndex(int index)
{
    if (index >= 0 && index < m_ui->dbPort->count())
        m_ui->dbPort->setCurrentIndex(index);
}

void TfmPreferencias::setSpeedIndex(int index)
{
    if (index >= 0 && index < m_ui->dbSpeed->count())
        m_ui->dbSpeed->setCurrentIndex(index);
}

void TfmPreferencias::showError(const db::Error &error)
{
    inventory::reportDatabaseError(error, messages());
}

void TfmPreferencias::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmPreferencias::FormShow()
{
    Ui::TfmPreferencias &f = *m_ui;
    inventory::WarehouseContext &ctx = m_host.context();
    const bool branches = ctx.usesBranches();
    try {
        const inventory::ScopePreferences r = rules();
        f.cbSucursales->clear();
        if (!branches) {
            // One branch: the head office, shown as "Matriz".
            m_dialogBranch = r.headOfficeBranchId();
            f.cbSucursales->addItem(QStringLiteral("Matriz"), m_dialogBranch);
            f.cbSucursales->setEnabled(false);
        } else {
            for (const inventory::BranchEntry &b : r.branches(ctx.login().user, true))
                f.cbSucursales->addItem(b.name, b.id);
            f.cbSucursales->setEnabled(true);
            m_dialogBranch = ctx.WorkingBranchId;
            f.cbSucursales->setCurrentIndex(f.cbSucursales->findData(m_dialogBranch));
        }
        fillWarehouses(r.warehouses(branches, branches ? ctx.WorkingBranchId : m_dialogBranch),
                       ctx.WorkingWarehouseId);

        f.dbLinea->clear();
        for (const db::Row &line : r.lineCatalogue())
            f.dbLinea->addItem(line[1].toString().trimmed(), line[0].toInt());
        f.dblRoles_Claves_Art->clear();
        for (const db::Row &role : r.keyRoles())
            f.dblRoles_Claves_Art->addItem(role[1].toString().trimmed(), role[0].toInt());
        f.dblRoles_Claves_Art->setCurrentIndex(-1);
        f.cbDatoParticular->clear();
        f.cbDatoParticular->addItems(r.quantityColumns());
        f.cbDatoParticular->setCurrentIndex(-1);
        f.edNombrePres->clear();

        m_scope = {ctx.WorkingWarehouseId, m_dialogBranch};
        loadRow(r.readOrNew(m_scope));
        reloadLines();
        reloadPresentations();
    } catch (const db::Error &e) {
        showError(e);
    }
    if (f.wwDBLookupCombo1->isEnabled())
        f.wwDBLookupCombo1->setFocus();
}

void TfmPreferencias::fillWarehouses(const std::vector<inventory::WarehouseEntry> &warehouses, int selected)
{
    QComboBox *combo = m_ui->wwDBLookupCombo1;
    combo->clear();
    for (const inventory::WarehouseEntry &w : warehouses)
        combo->addItem(w.name, w.id);
    combo->setCurrentIndex(selected != 0 ? combo->findData(selected) : -1);
}

void TfmPreferencias::loadRow(const inventory::PreferencesRow &row)
{
    Ui::TfmPreferencias &f = *m_ui;
    m_parameterId = row.parameterId;
    m_lineId = row.lineId;
    m_lineName = row.lineName;
    for (const auto &[box, column] : m_flagBoxes)
        box->setChecked(row.isOn(column));
    f.dbPass->setText(row.password);
    f.dbTolA->setValue(row.toleranceA);
    f.dbTolB->setValue(row.toleranceB);
    f.dbTolC->setValue(row.toleranceC);
    f.eSegundosAlerta->setText(row.alertSeconds ? QString::number(*row.alertSeconds) : QString());
    UpdatePasswordControls();
    updateQrBox();
    updateSecondsEdit();
    updateLinesEnabled();
}

inventory::PreferencesRow TfmPreferencias::rowFromControls() const
{
    const Ui::TfmPreferencias &f = *m_ui;
    inventory::PreferencesRow row = inventory::newPreferencesRow(m_scope);
    row.parameterId = m_parameterId;
    row.lineId = m_lineId;
    row.lineName = m_lineName;
    for (const auto &[box, column] : m_flagBoxes)
        row.set(column, box->isChecked());
    row.password = f.dbPass->text();
    row.toleranceA = f.dbTolA->value();
    row.toleranceB = f.dbTolB->value();
    row.toleranceC = f.dbTolC->value();
    bool ok = false;
    const int seconds = f.eSegundosAlerta->text().trimmed().toInt(&ok);
    if (ok)
        row.alertSeconds = seconds;
    return row;
}

void TfmPreferencias::UpdatePasswordControls()
{
    Ui::TfmPreferencias &f = *m_ui;
    const bool on = f.dbHabilitaPass->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{f.dbPass, f.dbConteo1, f.dbConteo2, f.dbConteo3, f.dbGenInv,
                                                       f.dbModoRep, f.dbInicializar, f.dbEditarConteos})
        w->setEnabled(on);
}

void TfmPreferencias::updateQrBox()
{
    m_ui->wwCheckBox1->setEnabled(m_ui->wwCheckBox3->isChecked());
}

void TfmPreferencias::updateSecondsEdit()
{
    m_ui->eSegundosAlerta->setEnabled(m_ui->cbTiempoAlerta->isChecked());
}

void TfmPreferencias::updateLinesEnabled()
{
    Ui::TfmPreferencias &f = *m_ui;
    const bool on = f.dbPorLinea->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{f.dbgLineas, f.dbLinea, f.btnAgregarLinea, f.btnEliminarLinea})
        w->setEnabled(on);
}

void TfmPreferencias::reloadLines()
{
    try {
        const inventory::ScopePreferences r = rules();
        m_linesModel.setRows(r.lines(m_scope));
        m_ui->lFooter->setText(QStringLiteral("Artículos: %1").arg(r.linesFooter(m_scope)));
    } catch (const db::Error &e) {
        showError(e);
    }
}

void TfmPreferencias::reloadPresentations()
{
    try {
        m_presentationsModel.setRows(rules().presentations(m_scope));
    } catch (const db::Error &e) {
        showError(e);
    }
}

bool TfmPreferencias::switchScope(const inventory::Scope &scope)
{
    inventory::WarehouseContext &ctx = m_host.context();
    const bool sameScope = scope.warehouseId == ctx.WorkingWarehouseId && scope.branchId == ctx.WorkingBranchId;
    // Another scope is opened only after its own supervisor password, where its row asks.
    if (!sameScope && !m_host.supervisorCheckFor(scope, inventory::request_flags::reset))
        return false;
    m_scope = scope;
    try {
        loadRow(rules().readOrNew(scope));
    } catch (const db::Error &e) {
        showError(e);
    }
    reloadLines();
    reloadPresentations();
    if (sameScope)
        return true;
    ctx.WorkingWarehouseId = scope.warehouseId;
    ctx.WorkingBranchId = scope.branchId;
    ctx.storeWorkingWarehouse();
    try {
        m_host.OpenWarehouseContext();
    } catch (const db::Error &e) {
        showError(e);
    }
    return true;
}

void TfmPreferencias::cbSucursalesCloseUp(int index)
{
    Ui::TfmPreferencias &f = *m_ui;
    const int branch = f.cbSucursales->itemData(index).toInt();
    const auto restore = [&] { f.cbSucursales->setCurrentIndex(f.cbSucursales->findData(m_dialogBranch)); };
    if (index < 0 || branch == m_dialogBranch)
        return;
    std::vector<inventory::WarehouseEntry> warehouses;
    try {
        warehouses = rules().warehouses(m_host.context().usesBranches(), branch);
    } catch (const db::Error &e) {
        showError(e);
        restore();
        return;
    }
    if (warehouses.empty()) {
        // Nothing to switch to: the scope stays as it was.
        messages().info(texts::emptyCatalogue);
        restore();
        return;
    }
    if (!switchScope({warehouses.front().id, branch})) {
        restore();
        return;
    }
    m_dialogBranch = branch;
    fillWarehouses(warehouses, warehouses.front().id);
    m_host.setBranchLabel(f.cbSucursales->itemText(index) + QStringLiteral(" - "));
}

void TfmPreferencias::wwDBLookupCombo1CloseUp(int index)
{
    Ui::TfmPreferencias &f = *m_ui;
    if (index < 0)
        return;
    const int warehouse = f.wwDBLookupCombo1->itemData(index).toInt();
    if (!switchScope({warehouse, m_dialogBranch}))
        f.wwDBLookupCombo1->setCurrentIndex(
            m_scope.warehouseId != 0 ? f.wwDBLookupCombo1->findData(m_scope.warehouseId) : -1);
}

void TfmPreferencias::Button1Click()
{
    Ui::TfmPreferencias &f = *m_ui;
    inventory::WarehouseContext &ctx = m_host.context();
    inventory::SettingsStore &settings = ctx.settings();
    namespace names = inventory::names;
    const QString &key = inventory::keys::ProgramWrite;
    settings.WriteSetting(key, f.Edit1->text(), names::PocketPcFolder);
    settings.WriteSetting(key, f.dbPort->currentText(), names::TerminalPort);
    settings.WriteSetting(key, f.dbSpeed->currentText(), names::TerminalSpeed);
    settings.WriteSetting(key, ctx.WorkingWarehouseId, names::Warehouse);

    if (ctx.WorkingWarehouseId == 0) {
        messages().info(texts::noWarehouse);
        return;
    }
    if (f.cbTiempoAlerta->isChecked() && f.eSegundosAlerta->text().trimmed().isEmpty()) {
        messages().info(texts::noAlertSeconds);
        return;
    }
    inventory::PreferencesRow row = rowFromControls();
    row.scope = {ctx.WorkingWarehouseId, m_dialogBranch};
    try {
        row.parameterId = rules().save(row);
    } catch (const db::Error &e) {
        showError(e);
        return;
    }
    m_parameterId = row.parameterId;
    m_host.preferencesSaved(row);
    QDialog::accept();
}

void TfmPreferencias::reject()
{
    // No closing without a working warehouse, unless there is none to choose.
    if (m_host.context().WorkingWarehouseId == 0 && m_ui->wwDBLookupCombo1->count() > 0) {
        messages().info(texts::noWarehouse);
        return;
    }
    QDialog::reject();
}

void TfmPreferencias::Button2Click()
{
    const QString start = m_ui->Edit1->text().isEmpty() ? platform::programFolder() : m_ui->Edit1->text();
    const QString chosen =
        m_folderChooser ? m_folderChooser(start)
                        : QFileDialog::getExistingDirectory(this, QStringLiteral("Carpeta de sincronización"), start);
    if (chosen.isEmpty())
        return;
    QString folder = QDir::toNativeSeparators(QDir::cleanPath(chosen));
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    m_ui->Edit1->setText(folder);
}

TForm21 &TfmPreferencias::qrSample()
{
    if (!m_qr)
        m_qr = std::make_unique<TForm21>(this);
    return *m_qr;
}

void TfmPreferencias::btnTokenAccesoClick()
{
    TForm21 &qr = qrSample();
    qr.setText(texts::qrSample);
    qr.exec();
}

bool TfmPreferencias::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->eSegundosAlerta && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
            return false;
        const QString typed = key->text();
        if (typed.isEmpty() || !typed.at(0).isPrint())
            return false;   // movement and editing keys
        if (!inventory::secondsKeyAccepted(typed.at(0), int(m_ui->eSegundosAlerta->text().size())))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfmPreferencias::addLine()
{
    Ui::TfmPreferencias &f = *m_ui;
    std::optional<int> line;
    if (f.dbLinea->currentIndex() >= 0)
        line = f.dbLinea->currentData().toInt();
    try {
        const QString refusal = rules().addLine(m_scope, line);
        if (!refusal.isEmpty()) {
            messages().info(refusal);
            return;
        }
    } catch (const db::Error &e) {
        showError(e);
        return;
    }
    reloadLines();
}

void TfmPreferencias::deleteLine()
{
    const QModelIndex current = m_ui->dbgLineas->currentIndex();
    if (!current.isValid())
        return;
    if (!messages().confirmOkCancel(QStringLiteral("¿Desea eliminar el registro?")))
        return;
    try {
        rules().deleteLine(m_scope, m_linesModel.rowAt(current.row())["QDARVELO_LINEA_ID"].toInt());
    } catch (const db::Error &e) {
        showError(e);
    }
    reloadLines();
}

void TfmPreferencias::addPresentation()
{
    Ui::TfmPreferencias &f = *m_ui;
    std::optional<int> role;
    if (f.dblRoles_Claves_Art->currentIndex() >= 0)
        role = f.dblRoles_Claves_Art->currentData().toInt();
    try {
        const QString refusal =
            rules().addPresentation(m_scope, f.edNombrePres->text(), f.cbDatoParticular->currentText(), role);
        if (!refusal.isEmpty()) {
            messages().info(refusal);
            f.dbgPresentaciones->setFocus();
            return;
        }
    } catch (const db::Error &e) {
        showError(e);
        return;
    }
    f.edNombrePres->clear();
    f.cbDatoParticular->setCurrentIndex(-1);
    f.cbDatoParticular->setEditText(QString());
    f.dblRoles_Claves_Art->setCurrentIndex(-1);
    reloadPresentations();
}

void TfmPreferencias::deletePresentation()
{
    const QModelIndex current = m_ui->dbgPresentaciones->currentIndex();
    if (!current.isValid())
        return;
    if (!messages().confirmOkCancel(QStringLiteral("¿Desea eliminar el registro?")))
        return;
    try {
        rules().deletePresentation(m_scope, m_presentationsModel.rowAt(current.row())["PRESENTACION_ID"].toInt());
    } catch (const db::Error &e) {
        showError(e);
    }
    reloadPresentations();
}

} // namespace desktopui
