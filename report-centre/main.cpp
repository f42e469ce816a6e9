// Reporteador: the report centre.
#include "program_start.h"
#include "reports_window.h"
#include "start_parameters.h"

#include "platform/service_host.h"
#include "widgets/dialog_messages.h"
#include "widgets/spanish_locale.h"

#include <QApplication>
#include <unistd.h>

int main(int argc, char **argv)
{
    reportcentre::startVirtualisation();
    int rc = 0;
    {
        QApplication app(argc, argv);
        ui::useSpanish(app);
        ui::Messages::install(std::make_shared<ui::DialogMessages>());
        QApplication::setApplicationName(QStringLiteral("Reporteador Norva"));
        // SIGTERM and SIGINT end the event loops (a modal window's too) instead of the
        // process, so that the program ends as when its window is closed.
        platform::ServiceHost::quitOnStopSignals();
        reportcentre::StartParameters params = reportcentre::parseArguments(QApplication::arguments());
        const reportcentre::Passwords passwords = reportcentre::readPasswords(STDIN_FILENO);
        params.firebirdPassword = passwords.firebird;
        params.sqlServerPassword = passwords.sqlServer;
        reportcentre::TfmReportes window(params, reportcentre::defaultEnvironment());
        if (window.FormShow()) {
            window.show();
            rc = app.exec();
        } else {
            rc = 1;
        }
    }
    reportcentre::stopVirtualisation();
    return rc;
}
