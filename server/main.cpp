// API_VTS_NORVA: the REST server of the Android apps, run as the service API_Norva_VTS.
//   API_VTS_NORVA                     serve until SIGTERM or SIGINT (under systemd)
//   API_VTS_NORVA /INSTALL [/SILENT] [--unit-dir=<folder>]    write the systemd unit
//   API_VTS_NORVA /UNINSTALL [/SILENT] [--unit-dir=<folder>]  remove it
#include "service_module.h"
#include "startup_form.h"

#include "platform/program_folder.h"
#include "platform/service_host.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <vector>

#include <csignal>
#include <cstdio>

namespace {

void say(bool silent, const QString &text, bool error)
{
    if (silent)
        return;
    std::fputs((text + u'\n').toLocal8Bit().constData(), error ? stderr : stdout);
}

int installOrRemove(server::TAPI_Norva_VTS &service, const platform::ServiceSwitches &sw)
{
    const QString folder =
        sw.unitFolder.isEmpty() ? platform::ServiceHost::defaultUnitFolder() : sw.unitFolder;
    QString error;
    platform::ServiceHost &host = service.host();
    if (sw.install) {
        if (!host.install(folder, QCoreApplication::applicationFilePath(), &error)) {
            say(sw.silent, error, true);
            return 1;
        }
        say(sw.silent,
            QStringLiteral("El servicio %1 (%2) se instaló en %3. Actívelo con: "
                           "systemctl daemon-reload && systemctl enable --now %2")
                .arg(host.displayName(), host.name(), host.unitFilePath(folder)),
            false);
        return 0;
    }
    if (!host.uninstall(folder, &error)) {
        say(sw.silent, error, true);
        return 1;
    }
    say(sw.silent,
        QStringLiteral("El servicio %1 (%2) se desinstaló. Ejecute: systemctl daemon-reload")
            .arg(host.displayName(), host.name()),
        false);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The labels are painted with Qt's fonts, which need a GUI application: on the offscreen
    // platform, so that the service needs no display.
    std::vector<char *> args(argv, argv + argc);
    char platformSwitch[] = "-platform";
    char offscreen[] = "offscreen";
    args.insert(args.begin() + (argc > 0 ? 1 : 0), {platformSwitch, offscreen});
    int count = int(args.size());
    args.push_back(nullptr);
    QGuiApplication app(count, args.data());
    // A client that goes away while it is answered must not end the service; a stop asked
    // while the server starts ends it once the start is over.
    std::signal(SIGPIPE, SIG_IGN);
    platform::ServiceHost::catchStopSignals();

    const platform::ServiceSwitches switches =
        platform::parseServiceSwitches(QCoreApplication::arguments().mid(1));
    const QString folder = platform::programFolder();

    server::TAPI_Norva_VTS service(folder);
    if (switches.install || switches.uninstall)
        return installOrRemove(service, switches);

    server::StartupOptions options;
    options.folder = folder;
    options.web.programFile = QCoreApplication::applicationFilePath();
    server::TfmPrincipal form(std::move(options));
    if (!form.started())
        return form.exitCode();
    return service.ServiceExecute();
}
