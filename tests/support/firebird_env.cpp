/*
 * Finds the Firebird databases of the test run. The private server's port and SYSDBA password come
 * from a key=value state file named by VI_TEST_STATE, read once per process; the embedded engine
 * is used otherwise. scratchFolder hands out temporary folders that last until the process exits.
 * PrivateServer::addUser serialises login changes across threads and processes and retries them.
 * OwnServer drives the same server script to start and stop a server of its own, reading its port
 * and password from the state.env file in its folder.
 */
#include "firebird_env.h"

#include "db/db.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace testenv {
namespace {

// A missing variable or an unreadable file gives an empty map, so available() is false. Lines
// without '=' or beginning with it are skipped, and a value keeps everything after the first '=':
// "FB_PASSWORD=a=b" gives "a=b".
std::map<QString, QString> readState()
{
    std::map<QString, QString> state;
    const char *path = std::getenv("VI_TEST_STATE");
    if (!path)
        return state;
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return state;
    while (!f.atEnd()) {
        QString line = QString::fromUtf8(f.readLine()).trimmed();
        int eq = line.indexOf(u'=');
        if (eq > 0)
            state[line.left(eq)] = line.mid(eq + 1);
    }
    return state;
}

const std::map<QString, QString> &state()
{
    // Read on the first call only; later changes to the file are not seen by this process.
    static const std::map<QString, QString> s = readState();
    return s;
}

QString stateValue(const char *key)
{
    auto it = state().find(QString::fromLatin1(key));
    return it == state().end() ? QString() : it->second;
}

} // namespace

QString scratchFolder()
{
    // Each call makes a new QTemporaryDir and keeps it in the static vector, so its auto-removal
    // happens only at static destruction. The mutex guards the vector against callers on several
    // threads.
    static std::mutex m;
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    std::lock_guard lock(m);
    // Under /tmp: the private server runs as the same user and must reach the files.
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vi-test-XXXXXX"));
    QString path = dir->path();
    dirs.push_back(std::move(dir));
    return path;
}

db::ConnectParams embedded(const QString &path)
{
    return db::embeddedSysdba(path);
}

bool PrivateServer::available()
{
    return !stateValue("FB_PORT").isEmpty();
}

int PrivateServer::port()
{
    return stateValue("FB_PORT").toInt();
}

QString PrivateServer::sysdbaPassword()
{
    return stateValue("FB_PASSWORD");
}

QString PrivateServer::connectionString(const QString &path)
{
    return db::connectionString(QStringLiteral("localhost"), path, port());
}

db::ConnectParams PrivateServer::sysdba(const QString &path)
{
    db::ConnectParams p;
    p.database = connectionString(path);
    p.user = QStringLiteral("SYSDBA");
    p.password = sysdbaPassword();
    return p;
}

void PrivateServer::addUser(const QString &user, const QString &password)
{
    // Users live in the server's security database; any attachment as SYSDBA may manage them.
    static std::mutex m;
    std::lock_guard lock(m);
    // Made on first use in a scratch folder of this process; later calls attach to the same file.
    static QString adminPath;
    if (adminPath.isEmpty())
        adminPath = scratchFolder() + QStringLiteral("/admin.fdb");
    // Every test process of the run shares the server's security database: one change at a
    // time across processes, and a retry when the engine still reports a concurrent change.
    QLockFile fileLock(QString::fromLocal8Bit(qgetenv("VI_TEST_STATE")) + QStringLiteral(".users.lock"));
    fileLock.setStaleLockTime(60000);
    fileLock.lock();
    QString quoted = password;
    // Quotes are doubled for the SQL string literal, while the user name goes into the statement
    // as it is.
    quoted.replace(u'\'', QStringLiteral("''"));
    for (int attempt = 1;; ++attempt) {
        try {
            db::Attachment att = QFile::exists(adminPath) ? db::Attachment::attach(sysdba(adminPath))
                                                          : db::Attachment::create(sysdba(adminPath));
            // User names in tests are plain identifiers chosen by the tests themselves.
            const QString sql = QStringLiteral("CREATE OR ALTER USER %1 PASSWORD '%2' USING PLUGIN Srp").arg(user, quoted);
            // An ASCII-only password goes through an ordinary attachment, and any other password
            // goes through isql with the UTF8 character set.
            bool ascii = true;
            for (const QChar c : password)
                ascii = ascii && c.unicode() < 0x80;
            if (ascii) {
                db::Transaction tr = att.startTransaction();
                tr.executeRaw(sql);
                tr.commit();
                return;
            }
            // A password beyond ASCII is set as an administrator sets it: isql in UTF8.
            att.detach();
            QProcess isql;
            isql.start(QStringLiteral("isql-fb"),
                       {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-user"),
                        QStringLiteral("SYSDBA"), QStringLiteral("-password"), sysdbaPassword(),
                        connectionString(adminPath)});
            isql.write((sql + QStringLiteral(";\nCOMMIT;\n")).toUtf8());
            isql.closeWriteChannel();
            // Any timeout, nonzero exit or text on standard error becomes a db::Error, so it is
            // retried like an engine failure.
            if (!isql.waitForFinished(60000) || isql.exitCode() != 0 || !isql.readAllStandardError().isEmpty())
                throw db::Error(QStringLiteral("isql could not set the user ") + user);
            return;
        } catch (const db::Error &) {
            // Up to five attempts, with waits of 200, 400, 600 and 800 ms between them; the fifth
            // failure is rethrown.
            if (attempt == 5)
                throw;
            QThread::msleep(200 * attempt);
        }
    }
}

} // namespace testenv

namespace testenv {

// If the script fails or state.env cannot be read, m_port stays 0, so available() is false and the
// destructor does not run stop().
OwnServer::OwnServer() : m_folder(scratchFolder() + QStringLiteral("/server"))
{
    if (!run({QStringLiteral("start"), m_folder}))
        return;
    QFile f(m_folder + QStringLiteral("/state.env"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    int port = 0;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        // "FB_PORT=" is 8 characters and "FB_PASSWORD=" is 12, so mid() keeps only the value.
        if (line.startsWith(u"FB_PORT="))
            port = line.mid(8).toInt();
        else if (line.startsWith(u"FB_PASSWORD="))
            m_password = line.mid(12);
    }
    m_port = port;
}

OwnServer::~OwnServer()
{
    if (available())
        stop();
}

bool OwnServer::stop()
{
    return run({QStringLiteral("stop"), m_folder});
}

bool OwnServer::start()
{
    // The first start passes only the folder; restarting also passes the port and password read at
    // construction.
    return run({QStringLiteral("start"), m_folder, QString::number(m_port), m_password});
}

db::ConnectParams OwnServer::sysdba(const QString &path) const
{
    db::ConnectParams p;
    p.database = db::connectionString(QStringLiteral("localhost"), path, m_port);
    p.user = QStringLiteral("SYSDBA");
    p.password = m_password;
    return p;
}

bool OwnServer::run(const QStringList &arguments)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(VI_PRIVATE_SERVER_SCRIPT), arguments);
    // True only when the script exits normally with code 0 within two minutes; its standard error
    // goes straight to the test output.
    return script.waitForFinished(120000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

} // namespace testenv
