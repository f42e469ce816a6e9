#pragma once
// The inventory module's database objects as versioned statements, in the form the connection
// tool installs them: a metadata database whose scripts table holds one statement per VERSION,
// and a drop list. The statements are the files erp/module/<VERSION>_<name>.sql (one statement
// each, no terminator), embedded in the library. Installation follows the connection tool's
// "Convertir Versiones": every statement above the company's current version, in ascending
// order, each committed together with its row in the version table, so tests, the demo and
// the tool all install through the same rows.
#include "db/attachment.h"
#include "db/connect_params.h"

#include <QChar>
#include <QString>

#include <climits>
#include <stdexcept>
#include <vector>

namespace erp {

// Values of the module's KwIni: module name, scripts table and drop-list table of the metadata
// database, version table of the company database; the object prefix follows from the scripts
// table (up to and including its first "_").
inline constexpr const char *kModuleName = "Inventario Fisico";
inline constexpr const char *kScriptsTable = "QDARVELO_METADATOS";
inline constexpr const char *kDropListTable = "QDARVELO_NOMBRES_MD";
inline constexpr const char *kVersionTable = "QDARVELO_VERSION_DB";
inline constexpr const char *kObjectPrefix = "QDARVELO_";
// The metadata database of this module for the "Firebird 3.0" choice.
inline constexpr const char *kMetadataFileName = "kwMetadatos3.fdb";
// The lowest module version the desktop program runs with.
inline constexpr int kRequiredModuleVersion = 1159;
inline constexpr int kAllVersions = INT_MAX;

struct ScriptRow {
    int version = 0;
    QString name;        // the file's name after the version, for messages ("tabla_inventario")
    QString statement;   // one statement, executed as it stands
};

struct DropRow {
    int order = 0;
    QChar type;          // 'P' procedure, 'G' trigger, 'T' table
    QString name;
};

// The module's statements in ascending version order, and its drop list in drop order.
std::vector<ScriptRow> moduleScripts();
std::vector<DropRow> moduleDropList();
// The highest version of moduleScripts().
int moduleCurrentVersion();

// The text of the module's Metadatos.txt, the script the connection tool runs before the
// versions (the module has no statements of its own there), and its file name.
inline constexpr const char *kMetadataScriptFileName = "Metadatos.txt";
QString moduleMetadataScript();

// The statement by which a missing version table is created (the connection tool's own).
QString versionTableStatement();

// Creates the metadata database named by `params` (e.g. <folder>/kwMetadatos3.fdb) holding the
// scripts table (METADATOS, VERSION) and the drop-list table (TIPO, NOMBRE, ORDEN), filled
// from moduleScripts() and moduleDropList().
db::Attachment buildModuleMetadataDatabase(const db::ConnectParams &params);
// Rows of a metadata database: scripts above a version, ascending; the drop list by ORDEN.
std::vector<ScriptRow> readScriptRows(const db::Attachment &metadata, int aboveVersion = 0);
std::vector<DropRow> readDropList(const db::Attachment &metadata);

// The module version recorded in a company database: the highest VERSION of the version
// table, 0 when the table is empty or missing.
int installedModuleVersion(const db::Attachment &company);

struct InstallResult {
    int previousVersion = 0;   // version found before the installation
    int lastApplied = 0;       // 0 when nothing was applied
    int appliedCount = 0;
};

// A statement that failed: the versions before it stay applied and recorded.
class InstallError : public std::runtime_error {
public:
    InstallError(int version, const QString &name, const QString &cause);
    int version() const { return m_version; }
    const QString &name() const { return m_name; }
    const QString &cause() const { return m_cause; }

private:
    int m_version;
    QString m_name;
    QString m_cause;
};

// Applies, as SYSDBA's connection tool would, the rows above the company's current version up
// to `upToVersion`: each statement and its version row (id from GEN_CATALOGO_ID) in one
// transaction. Creates the version table when it is missing. Throws InstallError.
InstallResult applyScriptRows(const db::Attachment &company, const std::vector<ScriptRow> &rows,
                              int upToVersion = kAllVersions);
// The module's own rows (moduleScripts()), or the rows of a metadata database.
InstallResult installModule(const db::Attachment &company, int upToVersion = kAllVersions);
InstallResult installModule(const db::Attachment &company, const db::Attachment &metadata,
                            int upToVersion = kAllVersions);

// Drops the objects of the drop list in order, each in its own transaction; objects that do
// not exist are skipped. Returns how many were dropped.
int dropModule(const db::Attachment &company, const std::vector<DropRow> &dropList);

} // namespace erp
