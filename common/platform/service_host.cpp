#include "service_host.h"

#include "platform/file_write.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace platform {
namespace {

// Self-pipe: the signal handler and requestStop() write one byte, run() waits for it.
int g_pipe[2] = {-1, -1};
std::once_flag g_pipeOnce;
std::atomic<int> g_exitCode{0};

void openPipe()
{
    std::call_once(g_pipeOnce, [] {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            g_pipe[0] = g_pipe[1] = -1;
        }
    });
}

void wake()
{
    if (g_pipe[1] < 0)
        return;
    const char byte = 1;
    // Async-signal-safe; a full pipe already holds a wake-up.
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
}

void onSignal(int)
{
    int saved = errno;
    wake();
    errno = saved;
}

void drainPipe()
{
    char buffer[64];
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

// systemd's quoting of one word of ExecStart: inside double quotes, '\' and '"' escaped;
// '%' (specifiers) doubled; '$' (variables) doubled.
QString quoteExecWord(const QString &word)
{
    QString out = QStringLiteral("\"");
    for (QChar c : word) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        if (c == u'%' || c == u'$')
            out += c;
        out += c;
    }
    out += u'"';
    return out;
}

QString escapeSpecifiers(const QString &value)
{
    QString out = value;
    out.replace(u'%', QStringLiteral("%%"));
    return out;
}

bool hasLineBreak(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20)
            return true;
    return false;
}

} // namespace

ServiceSwitches parseServiceSwitches(const QStringList &arguments)
{
    ServiceSwitches switches;
    static const QString unitDir = QStringLiteral("--unit-dir=");
    for (const QString &arg : arguments) {
        if (arg.startsWith(unitDir)) {
            switches.unitFolder = arg.mid(unitDir.size());
            continue;
        }
        if (arg.size() > 1 && (arg.front() == u'/' || arg.front() == u'-')) {
            const QString word = arg.mid(1).toUpper();
            if (word == QLatin1String("INSTALL")) {
                switches.install = true;
                continue;
            }
            if (word == QLatin1String("UNINSTALL")) {
                switches.uninstall = true;
                continue;
            }
            if (word == QLatin1String("SILENT")) {
                switches.silent = true;
                continue;
            }
        }
        switches.others << arg;
    }
    return switches;
}

ServiceHost::ServiceHost(QString name, QString displayName)
    : m_name(std::move(name)), m_displayName(std::move(displayName))
{
}

QString ServiceHost::defaultUnitFolder()
{
    return QStringLiteral("/etc/systemd/system");
}

QString ServiceHost::unitFilePath(const QString &unitFolder) const
{
    return QDir(unitFolder).filePath(m_name + QStringLiteral(".service"));
}

QString ServiceHost::unitText(const QString &executable) const
{
    const QFileInfo info(executable);
    const QString program = info.absoluteFilePath();
    const QString folder = info.absolutePath();
    if (hasLineBreak(program) || hasLineBreak(m_displayName))
        return {};
    QString text;
    text += QStringLiteral("[Unit]\n");
    text += QStringLiteral("Description=") + escapeSpecifiers(m_displayName) + u'\n';
    text += QStringLiteral("After=network-online.target\n");
    text += QStringLiteral("Wants=network-online.target\n");
    text += u'\n';
    text += QStringLiteral("[Service]\n");
    text += QStringLiteral("Type=simple\n");
    text += QStringLiteral("WorkingDirectory=") + escapeSpecifiers(folder) + u'\n';
    text += QStringLiteral("ExecStart=") + quoteExecWord(program) + u'\n';
    text += QStringLiteral("KillSignal=SIGTERM\n");
    text += QStringLiteral("TimeoutStopSec=30\n");
    text += QStringLiteral("Restart=on-failure\n");
    text += QStringLiteral("RestartSec=10\n");
    text += u'\n';
    text += QStringLiteral("[Install]\n");
    text += QStringLiteral("WantedBy=multi-user.target\n");
    return text;
}

bool ServiceHost::install(const QString &unitFolder, const QString &executable,
                          QString *error) const
{
    const QString text = unitText(executable);
    if (text.isEmpty()) {
        if (error)
            *error = QStringLiteral("La ruta del programa no es válida para el servicio: ") + executable;
        return false;
    }
    if (!QFileInfo(unitFolder).isDir()) {
        if (error)
            *error = QStringLiteral("No existe la carpeta de servicios: ") + unitFolder;
        return false;
    }
    const QString path = unitFilePath(unitFolder);
    return writeFileWhole(path, text.toUtf8(), kSharedFileMode, error);
}

bool ServiceHost::uninstall(const QString &unitFolder, QString *error) const
{
    const QString path = unitFilePath(unitFolder);
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("El servicio no está instalado: no existe ") + path;
        return false;
    }
    QFile file(path);
    if (!file.remove()) {
        if (error)
            *error = QStringLiteral("No se pudo eliminar el archivo del servicio ") + path +
                     QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

int ServiceHost::run(const std::function<void()> &onStart, const std::function<void()> &onStop)
{
    openPipe();
    if (g_pipe[0] < 0)
        return 1;

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction oldTerm = {}, oldInt = {};
    sigaction(SIGTERM, &action, &oldTerm);
    sigaction(SIGINT, &action, &oldInt);

    QEventLoop loop;
    QSocketNotifier notifier(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        drainPipe();
        loop.quit();
    });

    if (onStart)
        onStart();
    loop.exec();
    notifier.setEnabled(false);
    if (onStop)
        onStop();

    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
    drainPipe();
    return g_exitCode.exchange(0);
}

void ServiceHost::catchStopSignals()
{
    openPipe();
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void ServiceHost::requestStop(int exitCode)
{
    openPipe();
    g_exitCode = exitCode;
    wake();
}

void ServiceHost::quitOnStopSignals()
{
    catchStopSignals();
    QCoreApplication *app = QCoreApplication::instance();
    if (g_pipe[0] < 0 || !app || app->property("vi_quitsOnStopSignals").toBool())
        return;
    app->setProperty("vi_quitsOnStopSignals", true);
    // A stop whose application loop has not ended yet (it had not started when the stop came).
    static bool quitPending = false;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { quitPending = false; });
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        drainPipe();
        // Every event loop of the thread ends, a modal dialog's too; and the application's
        // loop when it had not started yet, once it starts.
        quitPending = true;
        QCoreApplication::exit(g_exitCode.exchange(0));
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
            if (quitPending)
                QCoreApplication::quit();
        }, Qt::QueuedConnection);
    });
}

} // namespace platform
