// Installing the inventory module through its versioned script rows, as the connection tool
// does: order, version rows, resumption after a failure, the metadata database, the drop list
// and the rights of the ERP role.
#include "erp_fixture.h"
#include "erp_test_support.h"
#include "firebird_env.h"

#include "db/db.h"
#include "erp/erp.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using testenv::ErpFixture;
using testenv::makeErpFixture;

// Counts the installed version rows in a new transaction, so it sees what the install calls
// committed before it was called.
int versionRows(const db::Attachment &company)
{
    db::Transaction tx = company.startTransaction();
    return tx.queryOne(QStringLiteral("SELECT COUNT(*) AS N FROM QDARVELO_VERSION_DB"))["N"].toInt();
}

// Checks the built-in script list without any database: it is non-empty, its versions rise
// strictly (so none repeats), and every statement is non-empty, has no trailing ';' and contains
// the module prefix.
TEST(ModuleScripts, AreOneStatementPerVersionReachingTheRequiredVersion)
{
    const std::vector<erp::ScriptRow> rows = erp::moduleScripts();
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(erp::moduleCurrentVersion(), erp::kRequiredModuleVersion);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(rows[i - 1].version, rows[i].version);
    for (const erp::ScriptRow &r : rows) {
        EXPECT_FALSE(r.statement.isEmpty()) << r.version;
        // Each row holds exactly one statement with no terminator.
        EXPECT_FALSE(r.statement.endsWith(u';')) << r.version;
        // Every object a statement creates carries the module's prefix.
        EXPECT_TRUE(r.statement.contains(QLatin1String(erp::kObjectPrefix))) << r.version;
    }
}

// Version 0 means the module is absent. A full install must report every script as applied, with
// lastApplied equal to the current version.
TEST(ModuleInstall, FreshCompanyGetsEveryVersionInOrder)
{
    ErpFixture f = makeErpFixture({.moduleVersion = 0});
    EXPECT_EQ(erp::installedModuleVersion(f.company), 0);
    const erp::InstallResult r = erp::installModule(f.company);
    EXPECT_EQ(r.previousVersion, 0);
    EXPECT_EQ(r.lastApplied, erp::moduleCurrentVersion());
    EXPECT_EQ(r.appliedCount, int(erp::moduleScripts().size()));
    EXPECT_EQ(erp::installedModuleVersion(f.company), erp::moduleCurrentVersion());

    db::Transaction tx = f.company.startTransaction();
    const std::vector<db::Row> rows =
        tx.query(QStringLiteral("SELECT VERSION_ID, VERSION FROM QDARVELO_VERSION_DB ORDER BY VERSION_ID"));
    ASSERT_EQ(rows.size(), erp::moduleScripts().size());
    // The version ids must be distinct, and in VERSION_ID order the VERSION values must rise
    // strictly from above 0.
    std::set<int> ids;
    int previous = 0;
    for (const db::Row &row : rows) {
        ids.insert(row["VERSION_ID"].toInt());
        EXPECT_GT(row["VERSION"].toInt(), previous) << "versions are applied in ascending order";
        previous = row["VERSION"].toInt();
    }
    EXPECT_EQ(ids.size(), rows.size());
    // The version table is the connection tool's own.
    EXPECT_EQ(erptest::columnsOf(tx, QStringLiteral("QDARVELO_VERSION_DB")),
              (QSet<QString>{QStringLiteral("VERSION_ID"), QStringLiteral("VERSION")}));
    // The version table must carry exactly this primary key name.
    EXPECT_TRUE(tx.queryOne(QStringLiteral("SELECT 1 AS X FROM RDB$RELATION_CONSTRAINTS WHERE "
                                           "RDB$CONSTRAINT_NAME = 'PK_QDARVELO_VERSION_DB'"))
                    .isValid());
}

// The default fixture is already at the current version. lastApplied is 0 when nothing runs, and
// the row count proves that no version row was written twice.
TEST(ModuleInstall, UpToDateCompanyAppliesNothing)
{
    ErpFixture f = makeErpFixture();
    const erp::InstallResult r = erp::installModule(f.company);
    EXPECT_EQ(r.previousVersion, erp::moduleCurrentVersion());
    EXPECT_EQ(r.appliedCount, 0);
    EXPECT_EQ(r.lastApplied, 0);
    EXPECT_EQ(versionRows(f.company), int(erp::moduleScripts().size()));
}

// Starting at 1154, ALERTA_APP is missing before the upgrade and present after it, so a script
// above 1154 adds it. The row inserted beforehand must still be there afterwards.
TEST(ModuleInstall, OlderCompanyIsUpgradedFromWhereItStands)
{
    ErpFixture f = makeErpFixture({.moduleVersion = 1154});
    EXPECT_EQ(erp::installedModuleVersion(f.company), 1154);
    {
        db::Transaction tx = f.company.startTransaction();
        EXPECT_FALSE(erptest::columnsOf(tx, QStringLiteral("QDARVELO_PARAMETROS")).contains(QStringLiteral("ALERTA_APP")));
        // Rows written at the older version survive the upgrade.
        tx.execute(QStringLiteral("INSERT INTO QDARVELO_PARAMETROS (PARAMETRO_ID, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 5, 1)"));
        // Committed so that the installer, which works through its own transactions, sees the row.
        tx.commit();
    }
    const erp::InstallResult r = erp::installModule(f.company);
    EXPECT_EQ(r.previousVersion, 1154);
    EXPECT_EQ(r.lastApplied, erp::moduleCurrentVersion());
    db::Transaction tx = f.company.startTransaction();
    EXPECT_TRUE(erptest::columnsOf(tx, QStringLiteral("QDARVELO_PARAMETROS")).contains(QStringLiteral("ALERTA_APP")));
    EXPECT_EQ(tx.queryOne(QStringLiteral("SELECT COUNT(*) AS N FROM QDARVELO_PARAMETROS"))["N"].toInt(), 1);
}

// Version 5 recreates QDARVELO_PRUEBA_A and so fails. Versions 3 and 4 must stay recorded: the
// installed version is 4 and there are two version rows. The rerun must then apply only version 5.
TEST(ModuleInstall, FailingStatementKeepsTheVersionsBeforeItAndResumesThere)
{
    ErpFixture f = makeErpFixture({.moduleVersion = 0});
    std::vector<erp::ScriptRow> rows{
        {3, QStringLiteral("a"), QStringLiteral("CREATE TABLE QDARVELO_PRUEBA_A (ID INTEGER)")},
        {4, QStringLiteral("b"), QStringLiteral("CREATE TABLE QDARVELO_PRUEBA_B (ID INTEGER)")},
        {5, QStringLiteral("c"), QStringLiteral("CREATE TABLE QDARVELO_PRUEBA_A (ID INTEGER)")},
    };
    try {
        erp::applyScriptRows(f.company, rows);
        // Reached only if applyScriptRows returns without throwing.
        FAIL() << "version 5 must fail";
    } catch (const erp::InstallError &e) {
        EXPECT_EQ(e.version(), 5);
        EXPECT_FALSE(e.cause().isEmpty());
    }
    EXPECT_EQ(erp::installedModuleVersion(f.company), 4);
    EXPECT_EQ(versionRows(f.company), 2);

    // Only version 5's statement changes. Versions 3 and 4 are skipped on the rerun because the
    // company already stands at 4.
    rows[2].statement = QStringLiteral("CREATE TABLE QDARVELO_PRUEBA_C (ID INTEGER)");
    const erp::InstallResult r = erp::applyScriptRows(f.company, rows);
    EXPECT_EQ(r.previousVersion, 4);
    EXPECT_EQ(r.appliedCount, 1);
    EXPECT_EQ(r.lastApplied, 5);
}

// The metadata database file is created in the fixture's folder. Its stored rows must match the
// built-in scripts version by version, and so must its drop list in size and first name.
TEST(ModuleInstall, MetadataDatabaseCarriesTheSameRows)
{
    ErpFixture f = makeErpFixture({.moduleVersion = 0});
    const db::Attachment metadata = erp::buildModuleMetadataDatabase(
        testenv::embedded(f.folder + QLatin1String(erp::kMetadataFileName)));
    const std::vector<erp::ScriptRow> stored = erp::readScriptRows(metadata);
    const std::vector<erp::ScriptRow> own = erp::moduleScripts();
    ASSERT_EQ(stored.size(), own.size());
    for (size_t i = 0; i < own.size(); ++i) {
        EXPECT_EQ(stored[i].version, own[i].version);
        EXPECT_EQ(stored[i].statement, own[i].statement) << own[i].version;
    }
    // Rows read after version 1154 must start at 1155, so the built-in scripts must contain a
    // version 1155 following 1154.
    EXPECT_EQ(erp::readScriptRows(metadata, 1154).front().version, 1155);
    const std::vector<erp::DropRow> drops = erp::readDropList(metadata);
    ASSERT_EQ(drops.size(), erp::moduleDropList().size());
    EXPECT_EQ(drops.front().name, erp::moduleDropList().front().name);

    // Installing from the metadata database instead of the built-in list must reach the same
    // current version.
    const erp::InstallResult r = erp::installModule(f.company, metadata);
    EXPECT_EQ(r.lastApplied, erp::moduleCurrentVersion());
    EXPECT_EQ(erp::installedModuleVersion(f.company), erp::moduleCurrentVersion());
}

// Entries are built as "type name", the same form as objectsWithPrefix's "T ", "P " and "G "
// entries. The drop list must therefore name exactly the QDARVELO_ tables, procedures and
// triggers.
TEST(ModuleInstall, DropListNamesEveryModuleObjectAndRemovesThem)
{
    ErpFixture f = makeErpFixture();
    const std::vector<erp::DropRow> drops = erp::moduleDropList();
    QSet<QString> listed;
    for (const erp::DropRow &d : drops)
        listed.insert(QString(d.type) + u' ' + d.name);
    {
        db::Transaction tx = f.company.startTransaction();
        EXPECT_EQ(erptest::objectsWithPrefix(tx, QStringLiteral("QDARVELO_")), listed);
    }
    // dropModule returns how many objects it removed; the first drop must remove every listed
    // object.
    EXPECT_EQ(erp::dropModule(f.company, drops), int(drops.size()));
    {
        db::Transaction tx = f.company.startTransaction();
        EXPECT_TRUE(erptest::objectsWithPrefix(tx, QStringLiteral("QDARVELO_")).isEmpty());
    }
    // A second drop skips what is gone; a new installation starts from nothing.
    EXPECT_EQ(erp::dropModule(f.company, drops), 0);
    // The version table carries the prefix too and is gone after the drop, so the reinstall
    // applies every script.
    EXPECT_EQ(erp::installModule(f.company).appliedCount, int(erp::moduleScripts().size()));
}

// CAPTURISTA is added through the fixture and must attach with the ERP role. With it, the user can
// insert with -1, select from the module's procedures and draw a document id. INTRUSO, with its
// role cleared, must be refused as NoPrivilege.
TEST(ModuleRights, ErpRoleMayUseTheModuleAndOthersMayNot)
{
    ErpFixture f = makeErpFixture();
    f.addUser(QStringLiteral("CAPTURISTA"));
    db::Attachment user = db::Attachment::attach(f.userParams(f.companyPath, QStringLiteral("CAPTURISTA")));
    db::Transaction tx = user.startTransaction();
    EXPECT_EQ(tx.queryOne(QStringLiteral("SELECT CURRENT_ROLE AS R FROM RDB$DATABASE"))["R"].toString(),
              QLatin1String(erp::kUserRole));
    EXPECT_EQ(tx.queryOne(QStringLiteral("SELECT MAX(VERSION) AS V FROM QDARVELO_VERSION_DB"))["V"].toInt(),
              erp::moduleCurrentVersion());
    db::Statement ins = tx.prepare(QStringLiteral("INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, "
                                                  "ALMACEN_ID, SUCURSAL_ID) VALUES (-1, NULL, 'X', 1, 1) RETURNING ARVELO_ID"));
    EXPECT_GT(ins.execute()["ARVELO_ID"].toInt(), 0);
    EXPECT_NO_THROW(tx.query(QStringLiteral("SELECT * FROM QDARVELO_RESULTADO_INVENTARIO(1, 'N', 1)")));
    EXPECT_NO_THROW(tx.query(QStringLiteral("SELECT * FROM QDARVELO_ALMACEN_PARAM(1)")));
    EXPECT_NO_THROW(tx.query(QStringLiteral("SELECT * FROM QDARVELO_CONTEOS_VS_TEORICOS_T('1', NULL, 'E', 'D', 'T', "
                                            "'N', 'S', NULL, NULL, 1, 'N', 0, 'N', 1)")));
    EXPECT_GT(tx.prepare(QStringLiteral("EXECUTE PROCEDURE GEN_DOCTO_ID")).execute()["DOCTO_ID"].toInt(), 0);
    // Rolled back so that the inserted count row does not stay in the company database.
    tx.rollback();

    // A database user without the ERP role is refused.
    db::ConnectParams stranger = f.userParams(f.companyPath, QStringLiteral("INTRUSO"));
    // Clearing the role makes INTRUSO attach without the ERP role.
    stranger.role.clear();
    db::Attachment other = db::Attachment::attach(stranger);
    db::Transaction tx2 = other.startTransaction();
    try {
        tx2.query(QStringLiteral("SELECT * FROM QDARVELO_INVENTARIO"));
        // Reached only if the select succeeds without the role.
        FAIL() << "a user without the role must be refused";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.kind(), db::ErrorKind::NoPrivilege) << e.text().toStdString();
    }
}

} // namespace
