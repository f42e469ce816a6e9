// The start-up checks on company databases with an old version, a missing table or field,
// and the working scope's services, on the embedded engine.
#include "desktop/inventory/company_database.h"
#include "desktop/inventory/startup_checks.h"
#include "desktop/inventory/warehouse_context.h"

#include "company_fixture.h"
#include "desktop_test_support.h"
#include "failing_reads.h"
#include "firebird_env.h"

#include "db/db.h"
#include "scripted_messages.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace inventory;
using namespace desktoptest;
using namespace testenv;

namespace {

const QString kOldErp = QStringLiteral(
    "La aplicación no es compatible con la versión de Ventrago. Actualice su Sistema Ventrago a la "
    "Versión 2026 o superior. ");
const QString kNoErpVersion = QStringLiteral("La aplicación no es compatible con la versión de Ventrago.");
const QString kNoAbc = QStringLiteral(
    "Falta por definir el Campo Particular en Articulos \"ABC\" como Texto de Longitud 1. Puede "
    "clasificar sus artículos por A,B ó C según su importancia. La aplicación se cerrará.");
const QString kOldModule = QStringLiteral(
    "La aplicación no es compatible con la versión del Metadatos.\rEjecute Conexión.exe -> "
    "\"Convertir versiones\" para actualizar su base de datos.");
const QString kNoTables = QStringLiteral(
    "Falta crear el metadatos. Ejecute el programa Conexión.exe. La aplicación se cerrará.");

struct Checked {
    bool passed;
    QStringList messages;
};

Checked check(const QString &path)
{
    ScriptedMessagesScope scripted;
    CompanyDatabase company;
    company.connect(testenv::embedded(path));
    const bool passed = runStartupChecks(company);
    return {passed, scripted.texts()};
}

TEST(StartupChecks, ErpVersion)
{
    const QString path = testenv::scratchFolder() + u"/empresa.fdb"_qs;
    db::Attachment company = createEmbeddedCompany(path);
    struct Case {
        int version;
        bool passes;
    };
    for (const Case &c : {Case{1256, false}, Case{1257, true}, Case{1300, true}}) {
        SCOPED_TRACE(c.version);
        exec(company, QStringLiteral("DELETE FROM VERSIONES_DB"));
        exec(company, QStringLiteral("INSERT INTO VERSIONES_DB (VERSION_DB) VALUES (:V)"),
             {{QStringLiteral("V"), c.version}});
        const Checked r = check(path);
        EXPECT_EQ(r.passed, c.passes);
        EXPECT_EQ(r.messages, c.passes ? QStringList() : QStringList{kOldErp});
    }
    // No row counts as version 0; no table gives the other message.
    exec(company, QStringLiteral("DELETE FROM VERSIONES_DB"));
    EXPECT_EQ(check(path).messages, QStringList{kOldErp});
    {
        db::Transaction tr = company.startTransaction();
        tr.executeRaw(QStringLiteral("DROP TABLE VERSIONES_DB"));
        tr.commit();
    }
    EXPECT_EQ(check(path).messages, QStringList{kNoErpVersion});
}

TEST(StartupChecks, TheAbcFieldMustExist)
{
    const QString path = testenv::scratchFolder() + u"/empresa.fdb"_qs;
    db::Attachment company = createEmbeddedCompany(path);
    dropDependentProcedures(company, QStringLiteral("LIBRES_ARTICULOS"), QStringLiteral("ABC"));
    {
        db::Transaction tr = company.startTransaction();
        tr.executeRaw(QStringLiteral("ALTER TABLE LIBRES_ARTICULOS DROP ABC"));
        tr.commit();
    }
    const Checked r = check(path);
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.messages, QStringList{kNoAbc});
}

TEST(StartupChecks, ModuleVersion)
{
    struct Case {
        int installedUpTo;   // 0: not installed, no version table
        bool passes;
    };
    for (const Case &c : {Case{0, false}, Case{1158, false}, Case{1159, true}}) {
        SCOPED_TRACE(c.installedUpTo);
        const QString path = testenv::scratchFolder() + u"/empresa.fdb"_qs;
        createEmbeddedCompany(path, c.installedUpTo);
        const Checked r = check(path);
        EXPECT_EQ(r.passed, c.passes);
        EXPECT_EQ(r.messages, c.passes ? QStringList() : QStringList{kOldModule});
    }
}

TEST(StartupChecks, AMissingAddOnTable)
{
    const QString path = testenv::scratchFolder() + u"/empresa.fdb"_qs;
    db::Attachment company = createEmbeddedCompany(path);
    dropDependentProcedures(company, QStringLiteral("QDARVELO_INVENTARIO_DISC"));
    {
        db::Transaction tr = company.startTransaction();
        tr.executeRaw(QStringLiteral("DROP TABLE QDARVELO_INVENTARIO_DISC"));
        tr.commit();
    }
    const Checked r = check(path);
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.messages, QStringList{kNoTables});
}

// A company with branches: the head office (1) with warehouses A1 and A2, the branch Norte
// with N1. Parameters rows: (A2, head office) with lots and serials, (A2, Norte) without,
// (N1, Norte).
class WarehouseContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString path = testenv::scratchFolder() + u"/empresa.fdb"_qs;
        db::Attachment setup = createEmbeddedCompany(path);
        a1 = addWarehouse(setup, QStringLiteral("Almacén 1"));
        a2 = addWarehouse(setup, QStringLiteral("Almacén 2"));
        n1 = addWarehouse(setup, QStringLiteral("Norte 1"));
        norte = 10;
        exec(setup, QStringLiteral("INSERT INTO SUCURSALES (SUCURSAL_ID, NOMBRE, TIPO_ELEMENTO, ES_MATRIZ, "
                                   "ACTIVA) VALUES (10, 'Norte', 'S', FALSE, TRUE)"));
        addToWarehouseCatalogue(setup, 1, {a1, a2});
        addToWarehouseCatalogue(setup, norte, {n1});
        addParameters(setup, a2, 1, QStringLiteral("S"));
        addParameters(setup, a2, norte, QStringLiteral("N"));
        addParameters(setup, n1, norte);
        setup.detach();
        company.connect(testenv::embedded(path));
    }

    ScriptedMessagesScope scripted;
    QString settingsFolder = testenv::scratchFolder();
    SettingsStore settings{settingsFolder, testenv::scratchFolder()};
    CompanyDatabase company;
    LoginResults login;
    WarehouseContext context{company, settings, login};
    int a1 = 0, a2 = 0, n1 = 0, norte = 0;
};

TEST_F(WarehouseContextTest, AParameterIsReadFromTheScopeRow)
{
    context.WorkingWarehouseId = a2;
    context.WorkingBranchId = 1;
    EXPECT_EQ(context.ReadWarehouseParameter(QStringLiteral("DISCRETOS")), u"S");
    EXPECT_EQ(context.ReadWarehouseParameter(QStringLiteral("discretos")), u"S");
    context.WorkingBranchId = norte;
    EXPECT_EQ(context.ReadWarehouseParameter(QStringLiteral("DISCRETOS")), u"N");
    EXPECT_EQ(context.ReadWarehouseParameter(QStringLiteral("PASS")), QString());   // null
    context.WorkingWarehouseId = a1;
    EXPECT_EQ(context.ReadWarehouseParameter(QStringLiteral("DISCRETOS")), QString());   // no row
    for (const char *bad : {"NO_EXISTE", "DISCRETOS FROM RDB$DATABASE --", "1", "*", ""})
        EXPECT_THROW(context.ReadWarehouseParameter(QString::fromLatin1(bad)), db::Error) << bad;
}

TEST_F(WarehouseContextTest, AStoredWarehouseOfAnotherBranchIsReplacedAndStored)
{
    login.UsesBranches = QStringLiteral("S");
    struct Case {
        QString branch;
        int stored;
        int expected;
    };
    const Case cases[] = {
        {QStringLiteral("MATRIZ"), n1, a2},    // A2 is the head office's warehouse with parameters
        {QStringLiteral("matriz"), a1, a1},    // belongs: kept, even without parameters
        {QStringLiteral("Norte"), a1, n1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.branch.toStdString());
        login.BranchName = c.branch;
        settings.WriteSetting(keys::ProgramWrite, c.stored, names::Warehouse);
        context.settleWorkingBranch();
        EXPECT_TRUE(context.usesBranches());
        context.settleWorkingWarehouse();
        EXPECT_EQ(context.WorkingWarehouseId, c.expected);
        EXPECT_EQ(settings.ReadSetting(keys::ProgramRead, names::Warehouse), QString::number(c.expected));
    }
    EXPECT_EQ(context.WorkingBranchId, norte);

    // No warehouse of the branch has parameters: 0, stored.
    exec(company.attachment(), QStringLiteral("DELETE FROM QDARVELO_PARAMETROS WHERE SUCURSAL_ID = :S"),
         {{QStringLiteral("S"), norte}});
    settings.WriteSetting(keys::ProgramWrite, a1, names::Warehouse);
    context.settleWorkingWarehouse();
    EXPECT_EQ(context.WorkingWarehouseId, 0);
    EXPECT_EQ(settings.ReadSetting(keys::ProgramRead, names::Warehouse), u"0");
}

TEST_F(WarehouseContextTest, AMembershipThatCannotBeReadKeepsTheStoredWarehouse)
{
    // A1 belongs to the head office but has no parameters row: a membership taken as "does
    // not belong" would put A2 in its place.
    login.UsesBranches = QStringLiteral("S");
    login.BranchName = QStringLiteral("Matriz");
    context.settleWorkingBranch();
    settings.WriteSetting(keys::ProgramWrite, a1, names::Warehouse);
    installFailingReads(company.attachment());
    failNextReads(company.attachment());
    context.settleWorkingWarehouse();
    EXPECT_EQ(context.WorkingWarehouseId, a1);
    EXPECT_EQ(settings.ReadSetting(keys::ProgramRead, names::Warehouse), QString::number(a1));
    // Read again, the membership holds and the warehouse stays.
    context.settleWorkingWarehouse();
    EXPECT_EQ(context.WorkingWarehouseId, a1);
}

TEST_F(WarehouseContextTest, WithoutBranchesTheHeadOfficeWorksOnTheStoredWarehouse)
{
    login.UsesBranches = QString();   // a virtualised login chooses no branch
    context.settleWorkingBranch();
    EXPECT_FALSE(context.usesBranches());
    EXPECT_EQ(context.WorkingBranchId, 1);
    EXPECT_EQ(context.HeadOfficeBranchId(), 1);
    context.settleWorkingWarehouse();
    EXPECT_EQ(context.WorkingWarehouseId, 0);
    EXPECT_FALSE(QFile::exists(settings.filePath()));
    EXPECT_TRUE(context.WarehouseBelongsToBranch(n1, 1));

    // Every warehouse of the company is offered.
    QStringList names;
    for (const db::Row &r : context.dsAlmacenes2())
        names << r[1].toString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Almacén 1"), QStringLiteral("Almacén 2"),
                                  QStringLiteral("En tránsito"), QStringLiteral("Norte 1")}));
    EXPECT_TRUE(scripted.messages().shown.empty());
}

TEST_F(WarehouseContextTest, WithBranchesOnlyTheBranchCatalogueIsOffered)
{
    login.UsesBranches = QStringLiteral("S");
    login.BranchName = QStringLiteral("Norte");
    context.settleWorkingBranch();
    EXPECT_TRUE(context.WarehouseBelongsToBranch(n1, norte));
    EXPECT_FALSE(context.WarehouseBelongsToBranch(a1, norte));
    QStringList names;
    for (const db::Row &r : context.dsAlmacenes2())
        names << r[1].toString();
    EXPECT_EQ(names, QStringList{QStringLiteral("Norte 1")});
}

TEST_F(WarehouseContextTest, TerminalPortAndSpeed)
{
    struct Case {
        const char *port;
        const char *speed;
        int portNumber;
        int portIndex;
        int speedCode;
        int speedIndex;
    };
    // Each row starts from the values the previous row left.
    const Case cases[] = {
        {"", "", 0, -1, 0, -1},
        {"COM1", "9600", 1, 0, 55, 0},
        {"COM15", "38400", 15, 14, 57, 2},
        {"COM16", "115200", 15, 14, 57, 2},
        {"com3", "19200", 15, 14, 56, 1},
        {"COM3", "", 3, 2, 56, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.port) + "/" + c.speed);
        settings.WriteSetting(keys::ProgramWrite, QString::fromLatin1(c.port), names::TerminalPort);
        settings.WriteSetting(keys::ProgramWrite, QString::fromLatin1(c.speed), names::TerminalSpeed);
        context.LoadTerminalPortSettings();
        EXPECT_EQ(context.terminal.port, c.portNumber);
        EXPECT_EQ(context.terminal.portIndex, c.portIndex);
        EXPECT_EQ(context.terminal.speedCode, c.speedCode);
        EXPECT_EQ(context.terminal.speedIndex, c.speedIndex);
    }
}

TEST_F(WarehouseContextTest, CostingMethodsFollowTheErpSetting)
{
    struct Case {
        const char *value;   // nullptr: no REGISTRY row
        QStringList methods;
    };
    const QString last = QStringLiteral("Ultimo costo");
    const QString list = QStringLiteral("Lista de precios");
    const Case cases[] = {
        {"C", {QStringLiteral("Costo promedio"), last, list}},
        {"U", {QStringLiteral("UEPS"), last, list}},
        {"P", {QStringLiteral("PEPS"), last, list}},
        {"X", {last, list}},
        {nullptr, {last, list}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "none");
        exec(company.attachment(), QStringLiteral("DELETE FROM REGISTRY WHERE NOMBRE = 'METODO_COSTEO'"));
        if (c.value)
            exec(company.attachment(),
                 QStringLiteral("INSERT INTO REGISTRY (NOMBRE, VALOR) VALUES ('METODO_COSTEO', :V)"),
                 {{QStringLiteral("V"), QString::fromLatin1(c.value)}});
        EXPECT_EQ(context.costingMethods(), c.methods);
    }
}

} // namespace
