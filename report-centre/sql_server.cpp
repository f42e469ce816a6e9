#include "sql_server.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace reportcentre {

QString odbcValue(const QString &value)
{
    const bool needs = value.contains(u';') || value.contains(u'{') || value.contains(u'}')
                       || value.contains(u'=') || (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!needs)
        return value;
    QString v = value;
    v.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + v + u'}';
}

QString odbcConnectionString(const QString &user, const QString &password, const QString &server,
                             const QString &catalog)
{
    QString host = server;
    QString port;
    const int comma = server.lastIndexOf(u',');
    if (comma > 0) {
        bool ok = false;
        server.mid(comma + 1).trimmed().toInt(&ok);
        if (ok) {
            host = server.left(comma).trimmed();
            port = server.mid(comma + 1).trimmed();
        }
    }
    QString s = QStringLiteral("DRIVER={%1};SERVER=%2;").arg(kOdbcDriver, odbcValue(host));
    if (!port.isEmpty())
        s += QStringLiteral("PORT=%1;").arg(port);
    s += QStringLiteral("DATABASE=%1;UID=%2;PWD=%3;TDS_Version=7.4;ClientCharset=UTF-8")
             .arg(odbcValue(catalog), odbcValue(user), odbcValue(password));
    return s;
}

bool openSqlServer(const QString &user, const QString &password, const QString &server,
                   const QString &catalog, QString *error)
{
    closeSqlServer();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), kSqlServerConnection);
    if (!db.isValid()) {
        if (error) *error = QStringLiteral("no está instalado el controlador ODBC de Qt");
        return false;
    }
    db.setDatabaseName(odbcConnectionString(user, password, server, catalog));
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10;SQL_ATTR_CONNECTION_TIMEOUT=10;SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY"));
    if (!db.open()) {
        if (error) *error = db.lastError().text();
        return false;
    }
    return true;
}

void closeSqlServer()
{
    if (!QSqlDatabase::contains(kSqlServerConnection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(kSqlServerConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(kSqlServerConnection);
}

} // namespace reportcentre
