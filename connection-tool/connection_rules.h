#pragma once
// Rules of the tool's connections that need no window: registry key, database paths, file
// names and the Spanish messages for failed connections.
#include <QString>
#include <stdexcept>

namespace db {
class Error;
}

namespace conexion {

// A refusal whose text is meant for the user as it stands.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// "\Software\Brindlex\" + the module's sub-key.
QString brindlexKeyPath(const QString &registryKey);

// The name with ".fdb" appended unless its last three characters are "fdb" in any case.
QString withFdbExtension(const QString &name);

// The Firebird connection string of a file on the server: the server is always named, with
// "/" and the port after it when a port is given; nothing is put between folder and file.
// Throws UserError for a port that is not a number from 1 to 65535.
QString databasePath(const QString &server, const QString &port, const QString &folder,
                     const QString &file);

enum class ConnectionFailure { Login, Network, MissingFile, OldFormat, Other };

// Decided by the engine's codes and, case-insensitively, by what Firebird says, in the
// order login, network, missing file, old on-disk structure.
ConnectionFailure classifyConnectionFailure(const db::Error &error);

// The message of a failed connection to the company database.
QString companyConnectionMessage(const db::Error &error, const QString &companyFile,
                                 const QString &server, const QString &dataFolder);
// The same for the metadata database, whose I/O message names its whole path.
QString metadataConnectionMessage(const db::Error &error, const QString &metadataPath);

// A folder on a network file system, or a path of the "\\server\share" or "//server" kind.
bool isNetworkFolder(const QString &folder);

// A Firebird regular identifier (letter, then letters, digits, "_" or "$"; at most 31).
bool isIdentifier(const QString &name);

} // namespace conexion
