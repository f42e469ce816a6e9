#pragma once
// A whole demo ERP data folder: <folder>/System/Config.fdb with two ERP users (one with every
// company and branch and the labels rights, one limited to one company and one branch) and two
// companies (one with branches, one without), each filled by DemoGenerator and with the
// inventory module installed at its current version through the module's script rows.
#include "db/connect_params.h"
#include "erp/demo_generator.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace erp {

struct DemoLogin {
    QString user;
    QString password;
    QString access;     // what the user may open, in words
};

struct DemoFolderOptions {
    QString folder;     // the ERP data folder; created when missing
    // Connection parameters for a database file of the folder (embedded for tests, the private
    // server for a run); the user must be SYSDBA.
    std::function<db::ConnectParams(const QString &path)> connect;
    int articles = 300;                 // of the company with branches; the other gets a third
    std::uint32_t seed = 7;
    QString userPassword = QStringLiteral("demo");   // of the two ERP users
    QString sysdbaPassword;             // reported with the logins
    bool createLogins = false;          // CREATE OR ALTER USER in the engine's security database
    QString metadataPath;               // also write the module's metadata database here, and
                                        // Metadatos.txt beside it
    QString labelTemplatesFolder;       // 'RutaFormasApp' of the labels module
    std::function<void(const QString &)> progress;   // told each step, in Spanish
};

struct DemoFolderResult {
    QString configPath;
    QStringList companyNames;   // NOMBRE_CORTO, the file names without ".fdb"
    QStringList companyPaths;
    std::vector<DemoLogin> logins;
    DemoSummary withBranches;
    DemoSummary withoutBranches;
    int moduleVersion = 0;
    double seconds = 0;
};

inline constexpr const char *kDemoCompanyWithBranches = "DEMO_SUCURSALES";
inline constexpr const char *kDemoCompanyWithoutBranches = "DEMO_MATRIZ";
inline constexpr const char *kDemoSupervisor = "SUPERVISOR";
inline constexpr const char *kDemoClerk = "CAPTURISTA";

// Refuses (db::Error with a Spanish message) when a database of the demo already exists.
DemoFolderResult createDemoFolder(const DemoFolderOptions &options);

} // namespace erp
