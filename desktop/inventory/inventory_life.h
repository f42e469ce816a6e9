#pragma once
// The life of one inventory of one scope (warehouse of a branch): its start with the door
// mode, the events that record what happened, the closing and reopening of counts 1 to 3 in
// order, the lots and serials check that guards each close, the supervisor password rule of
// the guarded actions, and the reset that clears the scope for a new inventory. The state
// lives in the database only (events and the closed-count flags of the parameters row), so
// every decision reads it fresh.
#include "inventory/events.h"
#include "inventory/scope.h"

#include "db/attachment.h"
#include "db/transaction.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace inventory {

// Texts of the inventory's life shown to the user.
namespace life_texts {
inline const QString invalidPassword = QStringLiteral("La contraseña es inválida.");
inline const QString trackedProblem = QStringLiteral(
    "Existen artículos con seguimiento de número de serie o lote. Verifique sus unidades antes de cerrar "
    "el conteo. No es posible continuar.");
inline const QString tracked = QStringLiteral("Con Seguimiento: ");
inline const QString serialNotWhole = QStringLiteral(
    "El artículo con número de serie deberá tener un número entero en su existencia: ");
inline const QString serialMismatch = QStringLiteral("No concuerda la existencia con los números de serie: ");
inline const QString lotMismatch = QStringLiteral("No concuerda la existencia con las unidades del lote: ");
inline const QString notStorable = QStringLiteral("No Almacenable: ");
inline const QString resetQuestion = QStringLiteral("¿Desea eliminar permanentemente toda la información?");
inline const QString resetWithoutWarehouse = QStringLiteral(
    "Debe configurar un almacén para el proceso de toma de inventario, en cambiar almacén.");
inline const QString startWithoutWarehouse = QStringLiteral(
    "No se ha configurado un almacén para realizar el inventario, seleccione el almacén en el botón "
    "Cambiar almacén.");
inline const QString notStarted = QStringLiteral("No se ha iniciado un inventario.");
inline const QString noParameters = QStringLiteral(
    "Configure las preferencias de la empresa en el menu herramientas.");
QString startQuestion(const QString &mode);          // "¿Desea iniciar el inventario físico a puerta ...?"
QString startedMessage(const QString &mode);         // "Se ha iniciado el conteo 1 a puerta ..."
QString alreadyStarted(const QDateTime &at);         // "El inventario se inició a las ..."
QString startStatus(const QDateTime &at);            // "Fecha y hora de inicio ..."
QString closeQuestion(int count);                    // open door, counts 1 and 2
QString nextCountOpened(int count);                  // "Se ha iniciado el conteo n+1 a puerta abierta..."
inline const QString cannotReopenCount2 = QStringLiteral(
    "Mientras el inventario a puerta abierta esta activo,\rno es posible regresar el conteo 2 una vez esté "
    "cerrado.");
} // namespace life_texts

// The start time as the start dialog shows it: "DD/MM/YYYY H:M:SS" (hour and minutes without
// leading zeros, seconds with two digits).
QString startTimeText(const QDateTime &at);

// The scope's closed-count flags as stored ("S" closed; "N", null or blank open).
struct ClosedFlags {
    QString flag[3];
    // Count 1..3; the count before 1 counts as closed and the count after 3 as open.
    bool closed(int count) const;
};

// One line of the lots and serials check.
struct TrackedCheck {
    QStringList lines;     // the list dialog's lines, in the order of the count rows
    bool problem = false;  // true: the count may not be closed
};

// The start of an inventory.
struct StartResult {
    bool started = false;   // false: the scope had an inventory started already
    QDateTime at;           // its start (the database server's time)
};

class InventoryLife {
public:
    InventoryLife(db::Attachment company, Scope scope, QString userName, int userId = 0);

    const Scope &scope() const { return m_scope; }

    // ES_PUERTA_ABIERTA of the scope's "Inicializa" event ("S", "N"), "" when not started.
    QString ReadInventoryMode() const;
    // FECHA_HORA of the scope's "Inicializa" event.
    std::optional<QDateTime> startTime() const;
    QDateTime serverTime() const;
    // Writes "Inicializa" with the door mode ("S"/"N") and the server's time unless the scope
    // was started (also by another workstation at the same moment).
    StartResult startInventory(const QString &mode) const;

    EventWrite RecordEvent(const QString &name, const QString &description, const QDateTime &at = {}) const;
    bool hasEvent(const QString &name) const;

    // The flags, or nothing when the scope has no parameters row.
    std::optional<ClosedFlags> readClosedFlags() const;
    // Stores CONTEOn_CERRADO and, when `eventName` is not empty, its event, in one transaction.
    // Throws db::Error (rolled back) on failure, or when the scope has no parameters row.
    void storeClosedFlag(int count, bool closed, const QString &eventName = {},
                         const QString &eventDescription = {}, const QDateTime &at = {}) const;

    // One column of the scope's parameters row as text ("" without a row or for null). The
    // column must be one of QDARVELO_PARAMETROS (checked against the table; db::Error else).
    QString parameter(const QString &column) const;
    // The typed text equals the scope's PASS (case-sensitive, whole text; a null PASS is "").
    bool passwordMatches(const QString &typed) const;

    // CheckTrackedCounts for count 1..3: the scope's count rows with an article against the
    // scope's DISCRETOS, their serials and lot quantities. Throws db::Error.
    TrackedCheck CheckTrackedCounts(int count) const;

    // Deletes, in one transaction, the scope's count rows, lots and serials and their
    // quantities, unmatched keys, events and app registrations, and sets the three flags to
    // "N". Throws db::Error after rolling everything back.
    void resetScope() const;

private:
    db::Params scopeParams() const;

    db::Attachment m_company;
    Scope m_scope;
    QString m_userName;
    int m_userId = 0;
};

// The request flags of the guarded actions.
namespace request_flags {
inline const QString closeCount1 = QStringLiteral("SCONTEO1");
inline const QString closeCount2 = QStringLiteral("SCONTEO2");
inline const QString closeCount3 = QStringLiteral("SCONTEO3");
inline const QString erpDocument = QStringLiteral("SGENINV");
inline const QString reset = QStringLiteral("INICIALIZAR");
inline const QString editCounts = QStringLiteral("EDITARCONTEOS");
inline const QString reportMode = QStringLiteral("MODOREPORTEADOR");
bool isRequestFlag(const QString &flag);
QString closeCount(int count);
} // namespace request_flags

enum class SupervisorOutcome { NotAsked, Accepted, Refused };

// The supervisor check of an action: when the scope's PASSHABILITADO and the action's request
// flag are both "S", `askPassword` is called (the password dialog) and its answer decides;
// otherwise the action proceeds without asking. A flag that is not one of the request flags
// throws db::Error.
SupervisorOutcome SupervisorCheck(const InventoryLife &life, const QString &requestFlag,
                                  const std::function<bool()> &askPassword);

// ---- the close boxes ------------------------------------------------------------------

// A click on the close box of count `count`, as the rule sees it.
struct CloseBoxInput {
    int count = 1;           // 1..3
    QString mode;            // door mode: "S" open door; "N" or "" (not started) closed door
    ClosedFlags stored;      // the flags in the database when the box was clicked
    bool ticked = false;     // the box's state after the click
};

// What the rule needs from the window while it decides.
struct CloseBoxHooks {
    std::function<bool(const QString &question)> confirm;   // Yes/No question
    std::function<bool(int count)> checkTracked;            // CheckTrackedCounts
    std::function<SupervisorOutcome(const QString &requestFlag)> supervisor;
};

struct CloseBoxDecision {
    bool ticked = false;                // the box's state afterwards
    std::optional<bool> store;          // flag to store: true "S", false "N"; nothing: no write
    QString event;                      // event to write with the flag ("CerrarCn"), or empty
    QString eventDescription;
    QString message;                    // information shown after the write, or empty
    bool readOnlyGrid = false;          // the administration grid goes back to read-only
};

// The rule of the close boxes. Closing count n (ticking an open count) requires count n-1
// closed; in open door counts 1 and 2 ask for confirmation first; then the lots and serials
// check and the supervisor check with SCONTEOn run (on every tick: a refused password leaves
// the count open and the next tick asks again). A closed count is reopened by unticking it
// while the next one is open, except counts 1 and 2 of an open-door inventory, which stay
// closed. A null flag counts as open.
CloseBoxDecision decideCloseBox(const CloseBoxInput &input, const CloseBoxHooks &hooks);

// Which boxes may be clicked and which count takes captures: count_grid.h (ClosedCounts).

// ---- elapsed time ---------------------------------------------------------------------

struct ElapsedParts {
    int days = 0, hours = 0, minutes = 0;   // each clamped at 0
};
ElapsedParts elapsedParts(const QDateTime &start, const QDateTime &now);
// The elapsed-time label: open door "1 Dias. 2 Hrs. 30 mins."; closed door "Fecha hora
// inicio: dd/mm/yyyy hh:mm:ss"; nothing for any other mode (the label stays as it is).
std::optional<QString> elapsedText(const QString &mode, const QDateTime &start, const QDateTime &now);

} // namespace inventory
