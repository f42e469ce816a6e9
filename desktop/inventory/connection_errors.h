#pragma once
// The login's messages for a failed connection, recognised by the error's codes first and by
// the engine's wording (Firebird 3 and older) where no code tells.
#include "db/error.h"

#include "messages/messages.h"

#include <QString>
#include <QStringList>
#include <functional>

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

// Reports the failure of a database action: the action's own message (`action`; the general
// text when empty), then "Error: " and the engine's text. A lost server is told as such and,
// when the desk has a connection to bring back (setReconnect), the user is offered to
// reconnect: Yes attaches again at once and says whether it worked; the user repeats the
// action. `kind` is the message's kind for any other error.
void reportDatabaseError(const db::Error &error, ui::Messages &messages, const QString &action = {},
                         ui::MessageKind kind = ui::MessageKind::Error);
// The same for any failure of an action: a database error as above, anything else with the
// general text.
void reportActionError(const std::exception &error, ui::Messages &messages);
// The way back of the desk's company connection (empty: none, the lost server is only told).
void setReconnect(std::function<void()> reconnect);

namespace connection_texts {
inline const QString lostAsk = QStringLiteral(
    "Se perdió la conexión con el servidor de la base de datos.\r¿Desea reconectarse ahora?");
inline const QString reconnected = QStringLiteral(
    "Se restableció la conexión con la base de datos. Repita la operación.");
inline const QString notReconnected = QStringLiteral(
    "No se pudo restablecer la conexión con el servidor de la base de datos. Verifique la red y el "
    "servidor, e intente de nuevo.\r");
inline const QString lost = QStringLiteral(
    "Se perdió la conexión con el servidor de la base de datos.\rVerifique la red y el servidor, "
    "y vuelva a iniciar sesión para reconectarse.");
inline const QString general = QStringLiteral("Ha ocurrido un error con la base de datos:\r");
} // namespace connection_texts

} // namespace inventory
