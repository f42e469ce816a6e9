#include "connection_rules.h"

#include "db/connect_params.h"
#include "db/error.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/vfs.h>

namespace conexion {

QString brindlexKeyPath(const QString &registryKey)
{
    return QStringLiteral("\\Software\\Brindlex\\") + registryKey;
}

QString withFdbExtension(const QString &name)
{
    if (name.size() >= 3 && name.right(3).toUpper() == QLatin1String("FDB"))
        return name;
    return name + QStringLiteral(".fdb");
}

QString databasePath(const QString &server, const QString &portText, const QString &folder,
                     const QString &file)
{
    int portNumber = 0;
    const QString port = portText.trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        portNumber = port.toInt(&ok);
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        if (!ok || !digits.match(port).hasMatch() || portNumber < 1 || portNumber > 65535)
            throw UserError(QStringLiteral("El puerto \"") + port + QStringLiteral("\" no es válido."));
    }
    return db::connectionString(server, folder + file, portNumber);
}

ConnectionFailure classifyConnectionFailure(const db::Error &error)
{
    const QString text = error.text();
    const auto says = [&](const char *words) {
        return text.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    if (error.kind() == db::ErrorKind::LoginRefused
        || says("Your user name and password are not defined"))
        return ConnectionFailure::Login;
    if (error.kind() == db::ErrorKind::Network || says("Unable to complete network request"))
        return ConnectionFailure::Network;
    if (error.kind() == db::ErrorKind::MissingFile || says("I/O error for file")
        || says("I/O error during"))
        return ConnectionFailure::MissingFile;
    if (error.kind() == db::ErrorKind::UnsupportedOds || says("Wrong or obsolete version")
        || says("Unsupported on-disk structure for"))
        return ConnectionFailure::OldFormat;
    return ConnectionFailure::Other;
}

namespace {

QString commonMessage(const db::Error &error, ConnectionFailure failure)
{
    switch (failure) {
    case ConnectionFailure::Login:
        return QStringLiteral("El usuario o la contraseña no son válidos.");
    case ConnectionFailure::Network:
        return QStringLiteral("No se puede hacer contacto con el servidor.");
    case ConnectionFailure::OldFormat:
        return QStringLiteral("La base de datos Ventrago no está convertida a Firebird 3.0.\r"
                              "Convierta base de datos e intente nuevamente.");
    case ConnectionFailure::MissingFile:
    case ConnectionFailure::Other:
        break;
    }
    return error.text();
}

QString ioMessage(const QString &database, const QString &folder)
{
    return QStringLiteral("No se puede accesar la base de datos \"") + database
           + QStringLiteral("\" de la carpeta \"") + folder + QStringLiteral("\".");
}

} // namespace

QString companyConnectionMessage(const db::Error &error, const QString &companyFile,
                                 const QString &server, const QString &dataFolder)
{
    const ConnectionFailure failure = classifyConnectionFailure(error);
    if (failure == ConnectionFailure::MissingFile)
        return ioMessage(companyFile, server + u':' + dataFolder);
    return commonMessage(error, failure);
}

QString metadataConnectionMessage(const db::Error &error, const QString &metadataPath)
{
    const ConnectionFailure failure = classifyConnectionFailure(error);
    if (failure == ConnectionFailure::MissingFile)
        return ioMessage(QStringLiteral("KwMetadatos.fdb"), metadataPath);
    return commonMessage(error, failure);
}

bool isNetworkFolder(const QString &folder)
{
    if (folder.startsWith(u'\\') || folder.startsWith(QLatin1String("//")))
        return true;
    struct statfs info {};
    if (::statfs(QFile::encodeName(QDir(folder).absolutePath()).constData(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:        // NFS
    case 0x517BUL:        // SMB
    case 0xFF534D42UL:    // CIFS
    case 0xFE534D42UL:    // SMB2
    case 0x564CUL:        // NCP
    case 0x73757245UL:    // Coda
    case 0x5346414FUL:    // AFS
    case 0x00C36400UL:    // Ceph
        return true;
    default:
        return false;
    }
}

bool isIdentifier(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    return pattern.match(name).hasMatch();
}

} // namespace conexion
