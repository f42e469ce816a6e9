#pragma once
// The optional SQL Server connection of the report centre, through Qt's ODBC driver over
// FreeTDS. The ODBC connection string carries the user, catalog, server and password, each
// value escaped so that none can add attributes of its own.
#include <QString>

namespace reportcentre {

inline const QString kSqlServerConnection = QStringLiteral("ADOConnection1");
inline const QString kOdbcDriver = QStringLiteral("FreeTDS");

// A value as an ODBC attribute value: braced (with "}" doubled) when it holds ';', '{', '}',
// '=' or blanks at its ends; as it is otherwise.
QString odbcValue(const QString &value);

// "DRIVER={FreeTDS};SERVER=...;[PORT=...;]DATABASE=...;UID=...;PWD=...;TDS_Version=7.4;
// ClientCharset=UTF-8". A server written "host,port" gives SERVER and PORT apart;
// "host\instance" is passed as it is.
QString odbcConnectionString(const QString &user, const QString &password, const QString &server,
                             const QString &catalog);

// Opens the named connection; false (with the driver's text in `error`) when not connected.
bool openSqlServer(const QString &user, const QString &password, const QString &server,
                   const QString &catalog, QString *error);
void closeSqlServer();

} // namespace reportcentre
