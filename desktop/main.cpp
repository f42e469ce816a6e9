// Arvelo: the desktop physical-inventory program.
//
//   Arvelo                                  the program
//   Arvelo --ajuste RUTA NOMBRE VALOR       stores one value in Arvelo_Params.xml and ends
//                                           (VALOR "-": the first line of standard input,
//                                           for secrets such as PASSWD)
#include "inventory/settings_store.h"
#include "ui/messages.h"
#include "ui/program.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

// Messages of the command-line mode go to standard error.
class ConsoleMessages : public ui::Messages {
public:
    ui::MessageAnswer show(const ui::Message &message) override
    {
        QString text = message.text;
        text.replace(u'\r', u'\n');
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return message.buttons == ui::MessageButtons::YesNo ? ui::MessageAnswer::No
                                                            : ui::MessageAnswer::Cancel;
    }
};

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
    ui::Messages::install(std::make_shared<ConsoleMessages>());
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
    return desktopui::runArvelo(app, inventory::desktopSettingsFolder());
}
