#pragma once
// The maintenance of one add-on module's database objects in a company database, working as
// SYSDBA: the script Metadatos.txt, the versioned statements of the metadata database with
// their version rows, the drop list and the grants to the ERP's role USUARIO_VENTRAGO. Every
// action runs only while the company database has no attachment but this tool's own.
#include "kw_ini.h"

#include "db/attachment.h"

#include <QString>

namespace conexion {

// What an action works on: the module and the connection fields of the window.
struct MaintenanceTarget {
    QString programFolder;   // holds Metadatos.txt and the metadata databases
    ModuleValues module;
    QString firebirdChoice;  // "Firebird 3.0" or "Firebird 5.0" where the module offers it
    QString server;
    QString port;
    QString dataFolder;
    QString companyFile;
};

enum class MaintenanceAction { Script, Drop, Upgrade, Permissions };

// Done: the action ran to its end; Refused: it did not run (a message said why);
// Failed: it ran and stopped at an error (a message said which).
enum class ActionResult { Done, Refused, Failed };

inline constexpr const char *metadataScriptFileName = "Metadatos.txt";
inline constexpr const char *ventragoRole = "USUARIO_VENTRAGO";

// kwMetadatos3.fdb / kwMetadatos5.fdb for the modules with a Firebird version choice,
// kwMetadatos.fdb for the others.
QString metadataDatabaseFileName(const QString &moduleName, const QString &firebirdChoice);

// The statement that creates a module's version table.
QString versionTableStatement(const QString &versionTable);

class MetadataMaintenance {
public:
    MetadataMaintenance() = default;
    ~MetadataMaintenance();
    MetadataMaintenance(const MetadataMaintenance &) = delete;
    MetadataMaintenance &operator=(const MetadataMaintenance &) = delete;

    // Connects the company database and the metadata database as SYSDBA; false (after its
    // message) when either cannot be connected.
    bool ConnectAsSysdba(const MaintenanceTarget &target, const QString &password);

    // The single-attachment gate, then the action.
    ActionResult RunMaintenance(MaintenanceAction action);

    bool companyConnected() const { return m_company.isAttached(); }
    bool metadataConnected() const { return m_metadata.isAttached(); }
    void disconnectCompany();
    void disconnectMetadata();
    // The metadata database, then the company database.
    void disconnectAll();

private:
    ActionResult RunScriptFile();
    ActionResult UpgradeVersions();
    ActionResult DropMetadata();
    ActionResult ApplyPermissions();
    // Runs one statement in a transaction of its own; the engine's text on failure.
    bool ExecuteStatement(const QString &statement, QString *failure);
    bool checkTableName(const QString &name);

    MaintenanceTarget m_target;
    db::Attachment m_company;
    db::Attachment m_metadata;
};

} // namespace conexion
