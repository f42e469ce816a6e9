// conexion_modulo: prepares the inventory module's copy of Conexion in a folder (by default
// the folder of this program, where Conexion is built): KwIni, Metadatos.txt and
// kwMetadatos3.fdb, made by the embedded engine.
//
//   conexion_modulo [--carpeta <folder>] [--reemplazar] [--registro-local]
//
// --registro-local also writes Conexion.conf with the registry file beside the program
// (for a demonstration by a user who cannot write the machine-wide one).
#include "module_files.h"
#include "platform/file_write.h"
#include "tool_settings.h"

#include "db/error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <exception>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prepara los archivos del módulo de inventario para Conexion."));
    parser.addHelpOption();
    const QCommandLineOption folderOption(QStringLiteral("carpeta"), QStringLiteral("Carpeta de Conexion."),
                                          QStringLiteral("carpeta"), QCoreApplication::applicationDirPath());
    const QCommandLineOption replace(QStringLiteral("reemplazar"),
                                     QStringLiteral("Volver a crear kwMetadatos3.fdb si ya existe."));
    const QCommandLineOption localRegistry(QStringLiteral("registro-local"),
                                           QStringLiteral("Guardar el registro junto al programa (Conexion.conf)."));
    parser.addOptions({folderOption, replace, localRegistry});
    parser.process(app);

    const QString folder = QDir(parser.value(folderOption)).absolutePath();
    const conexion::ToolSettings settings = conexion::readToolSettings(folder);
    conexion::ModuleFilesOptions options;
    options.folder = folder;
    options.keyText = settings.keyText;
    options.replaceMetadata = parser.isSet(replace);
    options.connect = db::embeddedSysdba;
    try {
        const QString metadata = conexion::writeInventoryModuleFiles(options);
        if (parser.isSet(localRegistry)) {
            const QString conf = QDir(folder).filePath(QString::fromLatin1(conexion::toolSettingsFileName));
            if (!QFile::exists(conf)) {
                const QByteArray text = "[Conexion]\nArchivoRegistro=registry.json\n";
                QString error;
                if (!platform::writeFileWhole(conf, text, platform::kSharedFileMode, &error))
                    throw std::runtime_error(error.toStdString());
            }
        }
        out << "Archivos del módulo en " << folder << "\nMetadatos: " << metadata << '\n';
        return 0;
    } catch (const db::Error &e) {
        err << "No se pudieron preparar los archivos: " << e.text() << '\n';
    } catch (const std::exception &e) {
        err << "No se pudieron preparar los archivos: " << QString::fromLocal8Bit(e.what()) << '\n';
    }
    return 1;
}
