#include "desktop/ui/inventory_life_actions.h"

#include "desktop/inventory/connection_errors.h"
#include "desktop/inventory/count_grid.h"
#include "desktop/ui/administration_tab.h"
#include "desktop/ui/error_report.h"
#include "desktop/ui/password_dialog.h"
#include "desktop/ui/start_inventory_dialog.h"
#include "desktop/ui/tracked_list_dialog.h"
#include "messages/messages.h"

#include "db/error.h"
#include "text/flags.h"

#include <QCheckBox>

namespace desktopui {

namespace {

ui::Messages &messages()
{
    return ui::Messages::current();
}

bool isStarted(const QString &mode)
{
    return text::isYes(mode) || text::isNo(mode);
}

} // namespace

InventoryLifeActions::InventoryLifeActions(inventory::WarehouseContext &context, inventory::Login &login,
                                           AdministrationTab &admin, QWidget *dialogParent, QObject *parent)
    : QObject(parent), m_context(context), m_login(login), m_admin(admin),
      m_startDialog(std::make_unique<TfmIniciaInv>(dialogParent)),
      m_password(std::make_unique<TfrmPassword>(dialogParent)),
      m_tracked(std::make_unique<TfmSeguimiento>(dialogParent))
{
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(500);
    connect(&m_timer1, &QTimer::timeout, this, &InventoryLifeActions::Timer1Timer);
    connect(m_startDialog.get(), &TfmIniciaInv::startApplied, this, [this] {
        ApplyInventoryModeUI();
        ShowElapsedTime();
    });
    connect(m_tracked.get(), &TfmSeguimiento::rowsDeleted, this, &InventoryLifeActions::trackedRowsDeleted);
}

InventoryLifeActions::~InventoryLifeActions() = default;

inventory::Scope InventoryLifeActions::workingScope() const
{
    return {m_context.WorkingWarehouseId, m_context.WorkingBranchId};
}

inventory::InventoryLife InventoryLifeActions::life() const
{
    const inventory::LoginResults &login = m_context.login();
    return inventory::InventoryLife(m_context.company().IBDatabase1, workingScope(), login.user, login.UserId);
}

inventory::ResultContext InventoryLifeActions::resultContext() const
{
    inventory::ResultContext c;
    c.company = m_context.company().IBDatabase1;
    c.scope = workingScope();
    c.userName = m_context.login().user;
    return c;
}

void InventoryLifeActions::startUp()
{
    m_timer1.setInterval(500);
    m_context.InventoryMode.clear();
}

void InventoryLifeActions::ApplyInventoryModeUI()
{
    m_context.InventoryMode = m_context.WorkingWarehouseId != 0 ? life().ReadInventoryMode() : QString();
    const QString mode = m_context.InventoryMode;
    const bool openDoor = text::isYes(mode);
    const bool started = isStarted(mode);
    if (started) {
        if (!m_timer1.isActive())
            m_timer1.start();
    } else {
        m_timer1.stop();
    }
    QCheckBox *door = m_startDialog->chPuertaAbie();
    door->setChecked(openDoor);
    door->setEnabled(!started);
    m_admin.applyInventoryMode(mode);
    emit inventoryModeApplied(mode);
}

void InventoryLifeActions::ShowElapsedTime()
{
    const QString mode = m_context.InventoryMode;
    if (!isStarted(mode))
        return;
    try {
        const inventory::InventoryLife l = life();
        const std::optional<QDateTime> start = l.startTime();
        if (!start)
            return;
        if (const std::optional<QString> text = inventory::elapsedText(mode, *start, l.serverTime()))
            emit elapsedTextChanged(*text);
    } catch (const db::Error &) {
        // The label keeps its last text; the timer tries again in a minute.
    }
}

void InventoryLifeActions::Timer1Timer()
{
    if (m_timer1.interval() == 500)
        m_timer1.setInterval(60000);
    ShowElapsedTime();
}

inventory::EventWrite InventoryLifeActions::RecordEvent(const QString &name, const QString &description)
{
    return inventory::RecordEvent(m_context.company().IBDatabase1, workingScope(), m_context.login().user, name,
                                  description);
}

bool InventoryLifeActions::askPassword(const inventory::InventoryLife &life)
{
    m_passwordAccepted = false;
    m_passwordAccepted = m_password->ask(life);
    return m_passwordAccepted;
}

bool InventoryLifeActions::supervisorCheckFor(const inventory::Scope &scope, const QString &requestFlag)
{
    const inventory::LoginResults &login = m_context.login();
    const inventory::InventoryLife l(m_context.company().IBDatabase1, scope, login.user, login.UserId);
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

bool InventoryLifeActions::supervisorCheck(const QString &requestFlag)
{
    return supervisorCheckFor(workingScope(), requestFlag);
}

bool InventoryLifeActions::CheckTrackedCounts(int count)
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
        inventory::reportDatabaseError(e, messages(),
                                       QStringLiteral("No se pudieron revisar los artículos con seguimiento."),
                                       ui::MessageKind::Information);
        return false;
    }
}

void InventoryLifeActions::showDocumentCheck(const inventory::DocumentCheck &check)
{
    m_tracked->setLines(check.memo);
    if (check.rowsToDelete.isEmpty())
        m_tracked->clearRowsToDelete();
    else
        m_tracked->setRowsToDelete(m_context.company().IBDatabase1, workingScope(), check.rowsToDelete);
    m_tracked->exec();
}

void InventoryLifeActions::BitBtn19Click()
{
    m_startDialog->start(life());
}

void InventoryLifeActions::dbConteoCerradoClick(int count)
{
    QCheckBox *box = m_admin.closeBox(count);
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
    m_admin.RefreshCountGrid();
    if (!d.message.isEmpty())
        messages().info(d.message);
}

bool InventoryLifeActions::Inicializartabla1Click()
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
    emit elapsedTextChanged(QString());
    try {
        life().resetScope();
    } catch (const db::Error &e) {
        reportError(e);
        return false;
    }
    try {
        m_admin.RefreshCountGrid();
        ApplyInventoryModeUI();
        m_startDialog->chPuertaAbie()->setEnabled(true);
        reloadParams();
    } catch (const db::Error &e) {
        reportError(e);
    }
    emit scopeReset();
    return true;
}

void InventoryLifeActions::Slolectura1Click()
{
    m_admin.readOnlyClicked();
}

QColor InventoryLifeActions::dbPrincipalCalcCellColors(const QString &column) const
{
    // The boxes' states, not the stored flags.
    const inventory::ClosedCounts boxes{m_admin.closeBox(1)->isChecked(), m_admin.closeBox(2)->isChecked(),
                                        m_admin.closeBox(3)->isChecked()};
    const int open = boxes.openCount();
    if (open == 0 || column.compare(QStringLiteral("CONTEO%1").arg(open), Qt::CaseInsensitive) != 0)
        return {};
    return QColor(0xC0, 0xDC, 0xC0);   // clMoneyGreen
}

void InventoryLifeActions::reloadParams()
{
    m_admin.reloadParameters();
    m_admin.enableCloseBoxes();
}

QString InventoryLifeActions::assignBranch()
{
    m_login.ChooseBranch();
    const inventory::LoginResults &login = m_context.login();
    if (!text::isYes(login.UsesBranches))
        return QString();
    m_context.WorkingBranchId = m_context.branchIdByName(login.BranchName);
    return login.BranchName + QStringLiteral(" - ");
}

} // namespace desktopui
