#pragma once
// Our stand-in for the Windows service framework on Linux. The program runs in the
// foreground under the service manager (systemd), which stops it with SIGTERM; SIGINT (a
// console's Ctrl+C) stops it the same way. The install and uninstall switches write and
// remove the systemd unit of the service.
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// The framework's switches: "INSTALL", "UNINSTALL" and "SILENT", each with a leading "/" or
// "-", in any letter case; "--unit-dir=<folder>" names the folder of the unit file (default
// defaultUnitFolder()). Anything else is left in `others`.
struct ServiceSwitches {
    bool install = false;
    bool uninstall = false;
    bool silent = false;
    QString unitFolder;
    QStringList others;
};

// `arguments` without the program itself.
ServiceSwitches parseServiceSwitches(const QStringList &arguments);

class ServiceHost {
public:
    ServiceHost(QString name, QString displayName);

    const QString &name() const { return m_name; }
    const QString &displayName() const { return m_displayName; }

    static QString defaultUnitFolder();   // "/etc/systemd/system"
    // <folder>/<name>.service
    QString unitFilePath(const QString &unitFolder) const;
    // The unit that starts `executable` in its own folder; empty when a path holds a line break.
    QString unitText(const QString &executable) const;

    // Writes the unit file whole (temporary file, then rename). False with a Spanish reason.
    bool install(const QString &unitFolder, const QString &executable, QString *error) const;
    // Removes the unit file. False with a Spanish reason when there is none or it stays.
    bool uninstall(const QString &unitFolder, QString *error) const;

    // Runs the service on the calling thread (a QCoreApplication must exist): `onStart`,
    // then the thread's event loop (timers fire) until SIGTERM, SIGINT or requestStop(),
    // then `onStop`. Returns the exit code given to requestStop(), 0 for a signal.
    // The previous handlers of both signals are restored on return.
    int run(const std::function<void()> &onStart, const std::function<void()> &onStop);

    // Ends a run() in progress from any thread; a stop asked before run() ends it at once.
    static void requestStop(int exitCode = 0);
    // From now on SIGTERM and SIGINT ask for a stop (as requestStop(0)) instead of ending
    // the process: a program calls it first, so that a stop during its start-up ends the
    // run() that follows at once, cleanly.
    static void catchStopSignals();
    // For a program with windows: SIGTERM and SIGINT end the application's event loop (and
    // a modal dialog's), so that the program ends through its own way out, as on a stop.
    static void quitOnStopSignals();

private:
    QString m_name;
    QString m_displayName;
};

} // namespace platform
