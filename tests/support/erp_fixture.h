#pragma once
// A fresh ERP data folder for a test: <folder>/System/Config.fdb and one company database made
// from erp/ (the ERP stand-in), with the inventory module installed through its script rows
// at the version asked for, optionally filled with demo data. On the embedded engine unless the
// test asks for the private loopback server (logins, roles, remote paths).
#include "db/attachment.h"
#include "db/connect_params.h"
#include "erp/demo_generator.h"
#include "erp/module_metadata.h"

#include <QString>
#include <vector>

namespace testenv {

struct ErpFixtureOptions {
    QString companyName = QStringLiteral("EMPRESA");   // NOMBRE_CORTO and file name
    int moduleVersion = erp::kAllVersions;             // 0: module not installed
    bool privateServer = false;   // through the test run's private server (skip when none)
    bool demoData = false;        // fill the company with erp::DemoGenerator(demo)
    erp::DemoOptions demo{};
};

struct ErpFixture {
    QString folder;          // the ERP data folder, ending in "/"
    QString configPath;      // folder + "System/Config.fdb"
    QString companyPath;     // folder + companyName + ".fdb"
    QString companyName;
    int companyId = 0;       // EMPRESA_ID in the configuration database
    bool onServer = false;
    db::ConnectParams configParams;    // SYSDBA
    db::ConnectParams companyParams;   // SYSDBA
    db::Attachment config;             // attached as SYSDBA
    db::Attachment company;            // attached as SYSDBA
    erp::DemoSummary demo;             // what demoData made

    // Adds an ERP user: its USUARIOS row (every company, or only this company), the role
    // USUARIO_VENTRAGO granted to it in both databases and, on the private server, its login.
    // Returns its USUARIO_ID.
    int addUser(const QString &name, const QString &password = QStringLiteral("clave"),
                bool allCompanies = true) const;
    // Parameters for a database file of this fixture as an ERP user (with the ERP role).
    db::ConnectParams userParams(const QString &path, const QString &user,
                                 const QString &password = QStringLiteral("clave")) const;

    // An article of the demo data and its main key (role 17).
    struct DemoArticle {
        int id = 0;
        QString key;
    };
    // The first `count` active storable articles with the tracking "N", "S" or "L", by id.
    std::vector<DemoArticle> demoArticles(const QString &tracking, int count) const;
};

// Throws when the private server was asked for and the run has none (check
// testenv::PrivateServer::available() first and skip).
ErpFixture makeErpFixture(const ErpFixtureOptions &options = {});

} // namespace testenv
