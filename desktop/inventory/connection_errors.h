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

// The message of a database action that failed after the login: a lost or unreachable server
// is told in the program's words, with the way back (the engine's text follows for support);
// any other error gives the general text with the engine's error.
QString databaseErrorMessage(const db::Error &error);

namespace connection_texts {
inline const QString lost = QStringLiteral(
    "Se perdió la conexión con el servidor de la base de datos.\rVerifique la red y el servidor, "
    "y vuelva a iniciar sesión para reconectarse.");
inline const QString general = QStringLiteral("Ha ocurrido un error con la base de datos:\r");
} // namespace connection_texts

} // namespace inventory
