#include "module_files.h"

#include "platform/file_write.h"
#include "metadata_maintenance.h"

#include "erp/module_metadata.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace conexion {

ModuleValues inventoryModuleValues()
{
    ModuleValues v;
    v.moduleName = QString::fromLatin1(erp::kModuleName);
    v.titleText = QStringLiteral("Inventario Físico");
    v.captionSuffix = QStringLiteral("Ventrago");
    v.scriptsTable = QString::fromLatin1(erp::kScriptsTable);
    v.dropListTable = QString::fromLatin1(erp::kDropListTable);
    v.versionTable = QString::fromLatin1(erp::kVersionTable);
    v.modeFlag = QStringLiteral("S");
    v.registryKey = QStringLiteral("InventarioFisico");
    v.objectPrefix = objectPrefixOf(v.scriptsTable);
    return v;
}

QString writeInventoryModuleFiles(const ModuleFilesOptions &options)
{
    const QDir folder(options.folder);
    if (!QDir().mkpath(options.folder))
        throw std::runtime_error(("no se pudo crear la carpeta " + options.folder).toStdString());
    writeKwIni(folder.filePath(QString::fromLatin1(kwIniFileName)), inventoryModuleValues(), options.keyText);

    const QString script = folder.filePath(QString::fromLatin1(metadataScriptFileName));
    if (!QFile::exists(script)) {
        const QByteArray text = "/* Los objetos del módulo de inventario vienen en sus versiones "
                                "(kwMetadatos3.fdb). */\n";
        QString error;
        if (!platform::writeFileWhole(script, text, platform::kSharedFileMode, &error))
            throw std::runtime_error(error.toStdString());
    }

    const QString metadata = folder.filePath(QString::fromLatin1(erp::kMetadataFileName));
    if (QFile::exists(metadata)) {
        if (!options.replaceMetadata)
            return metadata;
        QFile::remove(metadata);
    }
    erp::buildModuleMetadataDatabase(options.connect(metadata)).detach();
    return metadata;
}

} // namespace conexion
