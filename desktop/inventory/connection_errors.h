#pragma once
// The login's messages for a failed connection, recognised by the error's codes first and by
// the engine's wording (Firebird 3 and older) where no code tells.
#include "db/error.h"

#include <QString>
#include <QStringList>

namespace inventory {

enum class ConnectionFailureTable {
    // The configuration database (both logins) and the company database of the virtualised
    // login: the first match gives one message; no match gives the general text with the
    // engine's error.
    FirstMatch,
    // The company database of the manual login: every match gives its message, in order; no
    // match gives none.
    EveryMatch,
};

QStringList connectionFailureMessages(const db::Error &error, ConnectionFailureTable table);

} // namespace inventory
