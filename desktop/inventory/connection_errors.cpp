#include "desktop/inventory/connection_errors.h"

#include <functional>

namespace inventory {
namespace {

struct Case {
    std::function<bool(const db::Error &)> matches;
    QString message;
    bool inFirstMatch;
    bool inEveryMatch;
};

bool textHas(const db::Error &e, std::initializer_list<const char *> phrases)
{
    for (const char *p : phrases)
        if (e.text().contains(QString::fromLatin1(p), Qt::CaseInsensitive))
            return true;
    return false;
}

const std::vector<Case> &cases()
{
    static const std::vector<Case> table = {
        {[](const db::Error &e) {
             return e.kind() == db::ErrorKind::LoginRefused ||
                    textHas(e, {"Your user name and password are not defined"});
         },
         QStringLiteral("El usuario o la contraseña no son válidos."), true, true},
        {[](const db::Error &e) {
             return e.kind() == db::ErrorKind::Network ||
                    textHas(e, {"Unable to complete network request"});
         },
         QStringLiteral("No se puede hacer contacto con el servidor."), true, true},
        {[](const db::Error &e) {
             return e.kind() == db::ErrorKind::MissingFile ||
                    textHas(e, {"I/O error for file", "I/O error during"});
         },
         QStringLiteral("La carpeta de datos Ventrago no es válida."), true, true},
        {[](const db::Error &e) {
             return e.kind() == db::ErrorKind::ClientLibrary || textHas(e, {"load library fbclient"});
         },
         QStringLiteral("No es posible cargar la librería fbclient.dll. \rIntente copiarla a la "
                        "carpeta del programa e intente nuevamente."),
         true, false},
        {[](const db::Error &e) {
             return e.kind() == db::ErrorKind::NoPrivilege ||
                    textHas(e, {"This user does not have privilege"});
         },
         QStringLiteral("El usuario no cuenta con permisos."), false, true},
    };
    return table;
}

} // namespace

QStringList connectionFailureMessages(const db::Error &error, ConnectionFailureTable table)
{
    QStringList out;
    for (const Case &c : cases()) {
        const bool inTable = table == ConnectionFailureTable::FirstMatch ? c.inFirstMatch : c.inEveryMatch;
        if (!inTable || !c.matches(error))
            continue;
        out.append(c.message);
        if (table == ConnectionFailureTable::FirstMatch)
            return out;
    }
    if (out.isEmpty() && table == ConnectionFailureTable::FirstMatch)
        out.append(QStringLiteral("Ha ocurrido un error al intentarse conectar a la base de datos. "
                                  "\rError: ") +
                   error.text());
    return out;
}

namespace {

std::function<void()> &reconnectHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

void setReconnect(std::function<void()> reconnect)
{
    reconnectHandler() = std::move(reconnect);
}

void reportDatabaseError(const db::Error &error, ui::Messages &messages, const QString &action,
                         ui::MessageKind kind)
{
    if (!db::isNetworkError(error)) {
        messages.show({kind, ui::MessageButtons::Ok,
                       action.isEmpty() ? connection_texts::general + error.text()
                                        : action + QStringLiteral("\rError: ") + error.text(),
                       {}});
        return;
    }
    // Copied: reconnecting may set another handler.
    const std::function<void()> reconnect = reconnectHandler();
    if (!reconnect) {
        messages.error(databaseErrorMessage(error));
        return;
    }
    if (messages.show({ui::MessageKind::Error, ui::MessageButtons::YesNo,
                       connection_texts::lostAsk + QStringLiteral("\rError: ") + error.text(), {}})
        != ui::MessageAnswer::Yes)
        return;
    try {
        reconnect();
    } catch (const db::Error &again) {
        messages.error(connection_texts::notReconnected + QStringLiteral("Error: ") + again.text());
        return;
    }
    messages.info(connection_texts::reconnected);
}

void reportActionError(const std::exception &error, ui::Messages &messages)
{
    if (const auto *d = dynamic_cast<const db::Error *>(&error))
        reportDatabaseError(*d, messages);
    else
        messages.error(connection_texts::general + QString::fromUtf8(error.what()));
}

QString databaseErrorMessage(const db::Error &error)
{
    if (db::isNetworkError(error))
        return connection_texts::lost + u'\r' + error.text();
    return connection_texts::general + error.text();
}

} // namespace inventory
