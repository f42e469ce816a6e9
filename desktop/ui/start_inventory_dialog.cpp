/*
 * Runs the inventory-start dialog against an InventoryLife held only while start() runs. showEvent
 * reads the scope's start time into the status label. Button1Click asks for confirmation, then
 * starts the inventory with the door-mode flag. It emits startApplied whether the start is new or
 * the scope was already started. A database error is reported, and the dialog stays open after a
 * failed start.
 */
#include "desktop/ui/start_inventory_dialog.h"
#include "desktop/inventory/connection_errors.h"

#include "messages/messages.h"

#include "db/error.h"

#include "ui_start_inventory_dialog.h"
#include "text/flags.h"

namespace desktopui {

namespace {
ui::Messages &messages()
{
    return ui::Messages::current();
}
} // namespace

TfmIniciaInv::TfmIniciaInv(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfmIniciaInv>())
{
    m_ui->setupUi(this);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TfmIniciaInv::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TfmIniciaInv::~TfmIniciaInv() = default;

QCheckBox *TfmIniciaInv::chPuertaAbie() const
{
    return m_ui->chPuertaAbie;
}

void TfmIniciaInv::start(const inventory::InventoryLife &life)
{
    // m_life is set only for the length of exec(), so showEvent and Button1Click see no scope
    // outside a start() call; the reset afterwards drops the stored copy.
    m_life = life;
    exec();
    m_life.reset();
}

void TfmIniciaInv::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_ui->lEstado->clear();
    // Without a life, or with warehouse 0, there is no scope to read, so the label shows the
    // not-started text.
    if (!m_life || m_life->scope().warehouseId == 0) {
        m_ui->lEstado->setText(inventory::life_texts::notStarted);
        return;
    }
    try {
        const std::optional<QDateTime> at = m_life->startTime();
        m_ui->lEstado->setText(at ? inventory::life_texts::startStatus(*at) : inventory::life_texts::notStarted);
    } catch (const db::Error &e) {
        inventory::reportDatabaseError(e, messages(), QStringLiteral("No se pudo leer el estado del inventario."));
    }
}

void TfmIniciaInv::Button1Click()
{
    // The same mode string goes into the question and into startInventory, so what the user
    // confirms is what is written.
    const QString mode = text::flag(m_ui->chPuertaAbie->isChecked());
    if (!messages().confirmYesNo(inventory::life_texts::startQuestion(mode)))
        return;
    // The box is disabled as soon as the user confirms, even when no warehouse is set or the start
    // then fails.
    m_ui->chPuertaAbie->setEnabled(false);
    if (!m_life || m_life->scope().warehouseId == 0) {
        messages().info(inventory::life_texts::startWithoutWarehouse);
        return;
    }
    inventory::StartResult result;
    try {
        result = m_life->startInventory(mode);
    } catch (const db::Error &e) {
        inventory::reportDatabaseError(e, messages(), QStringLiteral("No se pudo iniciar el inventario."));
        return;
    }
    if (!result.started)
        messages().info(inventory::life_texts::alreadyStarted(result.at));
    // Emitted in both outcomes, after the already-started notice and before the success message.
    emit startApplied();
    if (result.started)
        messages().info(inventory::life_texts::startedMessage(mode));
    accept();
}

} // namespace desktopui
