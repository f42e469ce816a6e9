// Arvelo: the desktop physical-inventory program.
//
//   Arvelo                                  the program
//   Arvelo --ajuste RUTA NOMBRE VALOR       stores one value in Arvelo_Params.xml and ends
//                                           (VALOR "-": the first line of standard input,
//                                           for secrets such as PASSWD)
#include "desktop/inventory/settings_store.h"
#include "messages/messages.h"
#include "widgets/dialog_messages.h"
#include "widgets/progress_dialog.h"
#include "widgets/spanish_locale.h"
#include "desktop/ui/program.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

int storeSetting(const QStringList &args)
{
    if (args.size() != 5) {
        std::fprintf(stderr, "Uso: Arvelo --ajuste RUTA NOMBRE VALOR\n");
        return 2;
    }
    QString value = args.at(4);
    if (value == u"-") {
        QTextStream in(stdin);
        value = in.readLine();
    }
    ui::Messages::install(std::make_shared<ui::ConsoleMessages>());
    inventory::SettingsStore store(inventory::desktopSettingsFolder());
    return store.WriteSetting(args.at(2), value, args.at(3)) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--ajuste") == 0) {
        // No window: no display needed.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Arvelo"));
        return storeSetting(QCoreApplication::arguments());
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Arvelo"));
    ui::useSpanish(app);
    ui::Messages::install(std::make_shared<ui::DialogMessages>());
    ui::Progress::install(std::make_shared<ui::DialogProgress>());
    return desktopui::runArvelo(app, inventory::desktopSettingsFolder());
}
