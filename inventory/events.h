#pragma once
// The events of an inventory (QDARVELO_EVENTOS): what happened to a scope and when, the
// first occurrence of each name kept. The start, the count closes, the calculation and the
// ERP document write them; the door mode and the open-door counts are read from them.
#include "inventory/scope.h"

#include "db/attachment.h"
#include "db/transaction.h"

#include <QDateTime>
#include <QString>

namespace inventory {

// Event names and their fixed descriptions.
namespace events {
inline const QString start = QStringLiteral("Inicializa");
inline const QString startDescription = QStringLiteral("Inicializa tablas para iniciar con el inventario.");
inline const QString calculated = QStringLiteral("CalcInv");
inline const QString calculatedDescription = QStringLiteral("Se realizó el cálculo del inventario físico.");
inline const QString document = QStringLiteral("GenDocto");
inline const QString documentDescription = QStringLiteral("Se generó el documento  en Ventrago.");
// "CerrarC1" .. "CerrarC3".
QString closeCount(int count);
// "Se cerró el conteo 1." .. 3.
QString closeCountDescription(int count);
} // namespace events

// What an event write did.
enum class EventWrite {
    Written,           // the row was inserted
    AlreadyRecorded,   // the scope already had an event of that name (the first one stays)
    Failed,            // a database error; nothing was written
};

// The event writer of the program: writes event `name` for the scope unless the scope
// already has one (the first occurrence and its time stay), on a transaction of its own,
// with `at` (the workstation's clock when invalid), the login's user name and USUARIO_ID 0.
// Never throws: an error is rolled back and answered as Failed. Another workstation writing
// the same event at the same moment meets the unique rule on scope and name and is answered
// as AlreadyRecorded.
EventWrite RecordEvent(const db::Attachment &company, const Scope &scope, const QString &userName,
                       const QString &name, const QString &description, const QDateTime &at = {});

// The same inside the caller's transaction (throws db::Error for anything but the event
// being there already).
EventWrite recordEventIn(const db::Transaction &tr, const Scope &scope, const QString &userName,
                         const QString &name, const QString &description, const QDateTime &at = {});

} // namespace inventory
