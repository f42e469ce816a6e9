/*
 * Builds a fresh ERP data folder for each test by copying template databases into it, then
 * registers the company in the configuration copy and optionally fills the company with demo data.
 * Each template is built once and cached in the temporary folder under a digest of the scripts
 * that made it. makeErpFixture picks the embedded engine or the private server through
 * sysdbaParams, and the copies and every later attachment use that choice. ErpFixture's methods
 * then work on the attached pair: addUser writes to config and grants the role in both, userParams
 * builds login parameters, and demoArticles reads the company.
 */
#include "erp_fixture.h"

#include "db/error.h"
#include "db/row.h"
#include "db/transaction.h"
#include "erp/config_data.h"
#include "erp/erp_schema.h"
#include "erp/module_metadata.h"
#include "firebird_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace testenv {
namespace {

// Only the attachments to the copies take this choice; the templates themselves are always built
// on the embedded engine.
db::ConnectParams sysdbaParams(bool onServer, const QString &path)
{
    return onServer ? PrivateServer::sysdba(path) : embedded(path);
}

// Making a company database runs a few hundred DDL statements, each module version in a
// transaction of its own; a test takes a copy of a database made once by the same functions and
// kept under the temporary folder, named by a digest of the scripts that made it.
QString templateDatabase(const QString &kind, int moduleVersion)
{
    // Computed once per process. It covers both schema scripts and every module row with its
    // version, so a change to any statement gives new file names and the old templates are no
    // longer used; it is cut to 16 hex characters.
    static const QByteArray digest = [] {
        QCryptographicHash h(QCryptographicHash::Sha1);
        h.addData(erp::configSchemaScript().toUtf8());
        h.addData(erp::companySchemaScript().toUtf8());
        for (const erp::ScriptRow &row : erp::moduleScripts()) {
            h.addData(QByteArray::number(row.version));
            h.addData(row.statement.toUtf8());
        }
        return h.result().toHex().left(16);
    }();
    const QString folder = QDir::tempPath() + QStringLiteral("/vi-erp-templates");
    QDir().mkpath(folder);
    // For example, moduleVersion 3 gives "company-<digest>-3.fdb", while the configuration
    // template carries no version, so company templates at several versions can sit side by side.
    const QString path = folder + u'/' + kind + u'-' + QString::fromLatin1(digest) +
                         (kind == QLatin1String("company") ? QStringLiteral("-%1").arg(moduleVersion) : QString()) +
                         QStringLiteral(".fdb");
    // A file already at this name is taken as finished, because only complete files are renamed
    // onto it.
    if (QFile::exists(path))
        return path;
    // Built under a name of its own and renamed whole, so concurrent tests never see half a file.
    const QString building = path + u'.' + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    {
        // A moduleVersion of 0 leaves the company without the module, because installModule runs
        // only for positive versions.
        db::Attachment att = kind == QLatin1String("config") ? erp::createConfigDatabase(embedded(building))
                                                             : erp::createCompanyDatabase(embedded(building));
        if (kind == QLatin1String("company") && moduleVersion > 0)
            erp::installModule(att, moduleVersion);
        // Detached so the engine closes the file before it is renamed and later copied.
        att.detach();
    }
    // QFile::rename does not overwrite, so losing the race fails here; the other test's complete
    // file is returned instead.
    if (!QFile::rename(building, path))
        QFile::remove(building);   // another test got there first with the same file
    return path;
}

db::Attachment copyOf(const QString &templatePath, const QString &path, const db::ConnectParams &params)
{
    // QFile::copy refuses an existing destination, so each path must be new, which the fresh
    // scratch folder gives.
    if (!QFile::copy(templatePath, path))
        throw std::runtime_error("cannot copy the template database to " + path.toStdString());
    // Gives the copy read and write for owner and group whatever mode the template had, so the
    // attaching engine can write to it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    return db::Attachment::attach(params);
}

} // namespace

ErpFixture makeErpFixture(const ErpFixtureOptions &options)
{
    if (options.privateServer && !PrivateServer::available())
        throw std::runtime_error("the test run has no private Firebird server");
    ErpFixture f;
    f.onServer = options.privateServer;
    f.folder = scratchFolder() + u'/';
    // The System subfolder must exist before the configuration copy is written into it.
    QDir().mkpath(f.folder + QStringLiteral("System"));
    f.companyName = options.companyName;
    f.configPath = f.folder + QStringLiteral("System/Config.fdb");
    f.companyPath = f.folder + f.companyName + QStringLiteral(".fdb");
    f.configParams = sysdbaParams(f.onServer, f.configPath);
    f.companyParams = sysdbaParams(f.onServer, f.companyPath);

    // The configuration template takes no module version, so 0 is passed only to fill the
    // argument.
    f.config = copyOf(templateDatabase(QStringLiteral("config"), 0), f.configPath, f.configParams);
    {
        db::Transaction tx = f.config.startTransaction();
        f.companyId = erp::addCompany(tx, f.companyName, QStringLiteral("Empresa de prueba"));
        tx.commit();
    }
    // The requested version is capped at the current one and then floored at 0. The default
    // kAllVersions becomes moduleCurrentVersion(), so all such tests share one template name, and
    // a negative value builds a company without the module.
    const int version = std::min(options.moduleVersion, erp::moduleCurrentVersion());
    f.company = copyOf(templateDatabase(QStringLiteral("company"), std::max(version, 0)), f.companyPath,
                       f.companyParams);
    if (options.demoData)
        f.demo = erp::DemoGenerator(options.demo).fill(f.company);
    return f;
}

// The USUARIOS row and the optional company link are committed together before the role is granted
// in each database and, on the server only, the login is created.
int ErpFixture::addUser(const QString &name, const QString &password, bool allCompanies) const
{
    db::Transaction tx = config.startTransaction();
    const int id = erp::addUser(tx, name, name, allCompanies);
    if (!allCompanies)
        erp::linkUserToCompany(tx, id, companyId);
    tx.commit();
    // Each database gets its own transaction, because a transaction belongs to a single
    // attachment.
    for (const db::Attachment &att : {config, company}) {
        db::Transaction grant = att.startTransaction();
        erp::grantUserRole(grant, name);
        grant.commit();
    }
    if (onServer)
        PrivateServer::addUser(name, password);
    return id;
}

db::ConnectParams ErpFixture::userParams(const QString &path, const QString &user,
                                         const QString &password) const
{
    // Starts from the SYSDBA parameters only to get the same database string for this engine, then
    // swaps in the user's credentials and the ERP role.
    db::ConnectParams p = onServer ? PrivateServer::sysdba(path) : embedded(path);
    p.user = user;
    p.password = password;
    p.role = QString::fromLatin1(erp::kUserRole);
    return p;
}

// The inner join drops any article without a key of role 17. FIRST (:N) caps the list at count,
// and ordering by id returns the same articles on every call.
std::vector<ErpFixture::DemoArticle> ErpFixture::demoArticles(const QString &tracking, int count) const
{
    db::Transaction tr = company.startTransaction();
    std::vector<DemoArticle> out;
    for (const db::Row &r : tr.query(QStringLiteral(
             "SELECT FIRST (:N) A.ARTICULO_ID, C.CLAVE_ARTICULO FROM ARTICULOS A JOIN CLAVES_ARTICULOS C "
             "ON C.ARTICULO_ID = A.ARTICULO_ID AND C.ROL_CLAVE_ART_ID = 17 WHERE A.ES_ALMACENABLE = 'S' "
             "AND A.SEGUIMIENTO = :T AND A.ESTATUS = 'A' ORDER BY A.ARTICULO_ID"),
             {{QStringLiteral("N"), count}, {QStringLiteral("T"), tracking}}))
        out.push_back({r[0].toInt(), r[1].toString()});
    tr.commit();
    return out;
}

} // namespace testenv
