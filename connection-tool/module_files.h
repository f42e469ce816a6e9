#pragma once
// The files that come with the inventory module's copy of the tool, made from erp/: its
// KwIni, an empty Metadatos.txt and the metadata database kwMetadatos3.fdb (the module's
// versioned statements and drop list). The tool itself only reads them.
#include "kw_ini.h"

#include "db/connect_params.h"

#include <QString>
#include <functional>

namespace conexion {

// The inventory module's values; the tables are those of erp::buildModuleMetadataDatabase.
ModuleValues inventoryModuleValues();

struct ModuleFilesOptions {
    QString folder;        // the tool's folder
    QString keyText;       // of KwIni
    // Parameters for creating the metadata database file (embedded or through a server).
    std::function<db::ConnectParams(const QString &path)> connect;
    bool replaceMetadata = false;   // an existing kwMetadatos3.fdb is kept unless set
};

// Writes KwIni and Metadatos.txt (the latter only when missing) and creates the metadata
// database. Returns its path. Throws db::Error or std::runtime_error.
QString writeInventoryModuleFiles(const ModuleFilesOptions &options);

} // namespace conexion
