// Conexion: keeps the connection values of the add-on module named by KwIni and maintains
// the module's objects in the company database.
#include "main_window.h"
#include "tool_settings.h"

#include "platform/program_folder.h"
#include "widgets/dialog_messages.h"
#include "widgets/spanish_locale.h"
#include "platform/service_host.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::useSpanish(app);
    ui::Messages::install(std::make_shared<ui::DialogMessages>());
    platform::ServiceHost::quitOnStopSignals();
    const QString folder = platform::programFolder();
    const conexion::ToolSettings settings = conexion::readToolSettings(folder);
    conexion::TfmPrincipal window({folder, settings.keyText, settings.registryFile});
    if (!window.startUp())
        return 0;
    window.show();
    const int code = app.exec();
    window.close();   // a stop by signal still lets the window disconnect its databases
    return code;
}
