// erp_demo: creates a demo ERP data folder (System/Config.fdb and two companies with the
// inventory module installed) and prints the logins to use.
//
//   erp_demo --folder <data folder> [--articles N] [--seed N]
//            [--server host[/port] --sysdba-password P] [--user-password P]
//            [--create-logins] [--metadata <path of kwMetadatos3.fdb>] [--labels <folder>]
//
// Without --server the databases are made by the embedded engine (the run script does so
// before it starts the server); with it, through that server as SYSDBA.
#include "db/connect_params.h"
#include "db/error.h"
#include "erp/demo_folder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <exception>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("erp_demo"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Crea una carpeta de datos ERP de demostración."));
    parser.addHelpOption();
    const QCommandLineOption folder(QStringLiteral("folder"), QStringLiteral("Carpeta de datos ERP."),
                                    QStringLiteral("carpeta"));
    const QCommandLineOption articles(QStringLiteral("articles"),
                                      QStringLiteral("Artículos de la empresa con sucursales (300)."),
                                      QStringLiteral("n"), QStringLiteral("300"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Semilla de los datos (7)."),
                                  QStringLiteral("n"), QStringLiteral("7"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("Servidor Firebird (host o host/puerto); sin él, motor embebido."),
                                    QStringLiteral("servidor"));
    const QCommandLineOption sysdbaPassword(QStringLiteral("sysdba-password"),
                                            QStringLiteral("Contraseña de SYSDBA en el servidor."),
                                            QStringLiteral("contraseña"));
    const QCommandLineOption userPassword(QStringLiteral("user-password"),
                                          QStringLiteral("Contraseña de los dos usuarios ERP (demo)."),
                                          QStringLiteral("contraseña"), QStringLiteral("demo"));
    const QCommandLineOption createLogins(QStringLiteral("create-logins"),
                                          QStringLiteral("Crear los usuarios ERP en la base de seguridad del motor."));
    const QCommandLineOption metadata(QStringLiteral("metadata"),
                                      QStringLiteral("Crear también el metadatos del módulo en esta ruta."),
                                      QStringLiteral("ruta"));
    const QCommandLineOption labels(QStringLiteral("labels"),
                                    QStringLiteral("Carpeta de formatos de etiquetas (RutaFormasApp)."),
                                    QStringLiteral("carpeta"));
    parser.addOptions({folder, articles, seed, server, sysdbaPassword, userPassword, createLogins, metadata, labels});
    parser.process(app);

    if (!parser.isSet(folder)) {
        err << "Indique la carpeta de datos con --folder.\n";
        return 2;
    }
    bool ok = false;
    const int articleCount = parser.value(articles).toInt(&ok);
    if (!ok || articleCount < 1 || articleCount > 5000000) {
        err << "El número de artículos debe ser un entero entre 1 y 5000000.\n";
        return 2;
    }
    const uint seedValue = parser.value(seed).toUInt(&ok);
    if (!ok) {
        err << "La semilla debe ser un entero sin signo.\n";
        return 2;
    }

    erp::DemoFolderOptions options;
    options.folder = parser.value(folder);
    options.articles = articleCount;
    options.seed = seedValue;
    options.userPassword = parser.value(userPassword);
    options.sysdbaPassword = parser.value(sysdbaPassword);
    options.createLogins = parser.isSet(createLogins);
    options.metadataPath = parser.value(metadata);
    options.labelTemplatesFolder = parser.value(labels);
    const QString serverText = parser.value(server);
    if (serverText.isEmpty()) {
        options.connect = db::embeddedSysdba;
    } else {
        QString host = serverText;
        int port = 0;
        if (const qsizetype slash = serverText.indexOf(u'/'); slash >= 0) {
            host = serverText.left(slash);
            port = serverText.mid(slash + 1).toInt(&ok);
            if (!ok || port <= 0 || port > 65535) {
                err << "El puerto del servidor no es válido.\n";
                return 2;
            }
        }
        const QString password = options.sysdbaPassword;
        options.connect = [host, port, password](const QString &path) {
            db::ConnectParams p;
            p.database = db::connectionString(host, path, port);
            p.user = QStringLiteral("SYSDBA");
            p.password = password;
            return p;
        };
    }
    options.progress = [&out](const QString &text) {
        out << text << '\n';
        out.flush();
    };

    try {
        const erp::DemoFolderResult r = erp::createDemoFolder(options);
        out << "\nCarpeta de datos: " << options.folder << '\n';
        out << "Configuración: " << r.configPath << '\n';
        for (int i = 0; i < r.companyNames.size(); ++i)
            out << "Empresa " << r.companyNames[i] << ": " << r.companyPaths[i] << '\n';
        out << "Módulo de inventario instalado en la versión " << r.moduleVersion << '\n';
        out << "Artículos: " << r.withBranches.articles << " y " << r.withoutBranches.articles
            << "; documentos de inventario: " << r.withBranches.stockDocuments + r.withoutBranches.stockDocuments
            << "; filas: " << r.withBranches.rows + r.withoutBranches.rows << '\n';
        out << "Tiempo: " << QString::number(r.seconds, 'f', 1) << " s\n\nUsuarios:\n";
        for (const erp::DemoLogin &login : r.logins)
            out << "  " << login.user << " / " << (login.password.isEmpty() ? QStringLiteral("(la del servidor)") : login.password)
                << "  - " << login.access << '\n';
        return 0;
    } catch (const db::Error &e) {
        err << "No se pudo crear la demostración: " << e.text() << '\n';
    } catch (const std::exception &e) {
        err << "No se pudo crear la demostración: " << QString::fromLocal8Bit(e.what()) << '\n';
    }
    return 1;
}
