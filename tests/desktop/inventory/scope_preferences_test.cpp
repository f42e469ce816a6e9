// The scope preferences on the embedded engine: the parameters row with its defaults and id
// rule, saves that leave the closed counts alone, lines and presentations with their checks,
// and the branch and warehouse lists.
#include "desktop/inventory/scope_preferences.h"

#include "company_fixture.h"
#include "erp_folder.h"
#include "life_fixture.h"
#include "second_connection.h"

#include "db/db.h"

#include <gtest/gtest.h>

#include <thread>

using namespace inventory;
using namespace desktoptest;
using namespace testenv;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    LifeCompany erp;
    ScopePreferences prefs{erp.company()};
    int warehouse = addWarehouse(erp.company(), QStringLiteral("Central"));
    Scope scope{warehouse, 1};
};

TEST_F(PreferencesTest, ANewRowTakesTheDefaultsAndTheNextId)
{
    EXPECT_FALSE(prefs.read(scope));
    const PreferencesRow fresh = prefs.readOrNew(scope);
    EXPECT_EQ(fresh.parameterId, 0);
    EXPECT_EQ(fresh.flags.value(QStringLiteral("POR_LINEA")), u"N");
    EXPECT_EQ(fresh.flags.value(QStringLiteral("ENVIAR_A_CERO")), u"N");
    EXPECT_EQ(fresh.flags.value(QStringLiteral("PASSHABILITADO")), QString());
    EXPECT_EQ(fresh.toleranceA, 0.0);

    // An empty table: id 1.
    ASSERT_EQ(erp.count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_PARAMETROS")), 0);
    EXPECT_EQ(prefs.save(fresh), 1);
    const db::Row r = erp.one(QStringLiteral(
        "SELECT POR_LINEA, ENVIAR_A_CERO, CONTEO1_CERRADO, CONTEO2_CERRADO, CONTEO3_CERRADO, TOLERANCIA_A, PASS, "
        "TIEMPO_ALERTA_APP, PASSHABILITADO, LINEA_ARTICULO_ID FROM QDARVELO_PARAMETROS WHERE PARAMETRO_ID = 1"));
    EXPECT_EQ(r[0].toString(), u"N");
    EXPECT_EQ(r[1].toString(), u"N");
    for (int i = 2; i <= 4; ++i)
        EXPECT_EQ(r[i].toString(), u"N");
    EXPECT_EQ(r[5].toDouble(), 0.0);
    EXPECT_TRUE(r[6].isNull());   // empty texts are stored as null
    EXPECT_TRUE(r[7].isNull());
    EXPECT_TRUE(r[9].isNull());

    // The highest id of the whole table plus 1.
    erp.addParametersRow({addWarehouse(erp.company(), QStringLiteral("Norte")), 1});
    testenv::exec(erp.company(), QStringLiteral("UPDATE QDARVELO_PARAMETROS SET PARAMETRO_ID = 40 WHERE PARAMETRO_ID <> 1"));
    const Scope other{addWarehouse(erp.company(), QStringLiteral("Sur")), 1};
    EXPECT_EQ(prefs.save(prefs.readOrNew(other)), 41);
    // A scope that has a row keeps its id.
    PreferencesRow again = prefs.readOrNew(scope);
    EXPECT_EQ(again.parameterId, 1);
    again.set(QStringLiteral("DISCRETOS"), true);
    EXPECT_EQ(prefs.save(again), 1);
    EXPECT_EQ(erp.count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_PARAMETROS WHERE ALMACEN_ID = :A"),
                        {{QStringLiteral("A"), warehouse}}),
              1);
}

TEST_F(PreferencesTest, ASaveWritesWhatTheDialogEditsAndNothingElse)
{
    PreferencesRow row = prefs.readOrNew(scope);
    for (const QString &c : editedFlagColumns())
        row.set(c, true);
    row.set(QStringLiteral("SCONTEO2"), false);
    row.password = QStringLiteral("Clave ñ 1");
    row.toleranceA = 1.5;
    row.toleranceB = 2.25;
    row.toleranceC = 10;
    row.alertSeconds = 120;
    prefs.save(row);

    // Meanwhile another workstation closes count 1, and the line and SINICIALIZAR change.
    const int line = erp.addLine(QStringLiteral("Ferretería"));
    erp.setParameter(scope, QStringLiteral("CONTEO1_CERRADO"), QStringLiteral("S"));
    erp.setParameter(scope, QStringLiteral("SINICIALIZAR"), QStringLiteral("S"));
    erp.setParameter(scope, QStringLiteral("LINEA_ARTICULO_ID"), line);

    const PreferencesRow read = prefs.read(scope).value();
    for (const QString &c : editedFlagColumns())
        EXPECT_EQ(read.flags.value(c), c == u"SCONTEO2" ? u"N" : u"S") << c.toStdString();
    EXPECT_EQ(read.password, u"Clave ñ 1");
    EXPECT_DOUBLE_EQ(read.toleranceB, 2.25);
    EXPECT_EQ(read.alertSeconds, 120);
    EXPECT_EQ(read.lineId, line);
    EXPECT_EQ(read.lineName, u"Ferretería");

    // Saved again from the dialog's copy read before the close.
    row.set(QStringLiteral("DISCRETOS"), false);
    row.alertSeconds.reset();
    prefs.save(row);
    EXPECT_EQ(erp.parameter(scope, QStringLiteral("CONTEO1_CERRADO")), u"S");
    EXPECT_EQ(erp.parameter(scope, QStringLiteral("SINICIALIZAR")), u"S");
    EXPECT_EQ(erp.parameter(scope, QStringLiteral("LINEA_ARTICULO_ID")), QString::number(line));
    EXPECT_EQ(erp.parameter(scope, QStringLiteral("DISCRETOS")), u"N");
    EXPECT_EQ(erp.parameter(scope, QStringLiteral("TIEMPO_ALERTA_APP")), QString());

    row.alertSeconds = 1000;
    EXPECT_THROW(prefs.save(row), db::Error);
}

TEST_F(PreferencesTest, TwoWorkstationsSavingANewScopeLeaveOneRow)
{
    db::Attachment other = db::Attachment::attach(erp.fixture.companyParams);
    db::Transaction theirs = other.startTransaction();
    theirs.execute(QStringLiteral("INSERT INTO QDARVELO_PARAMETROS (PARAMETRO_ID, ALMACEN_ID, SUCURSAL_ID, DISCRETOS) "
                                  "VALUES (1, :A, 1, 'N')"),
                   {{QStringLiteral("A"), warehouse}});
    // They commit once our insert waits for their row.
    const int oursId = testenv::connectionId(erp.company());
    std::thread commitLater([&] {
        testenv::waitForStatement(other, oursId, QStringLiteral("INSERT INTO QDARVELO_PARAMETROS"));
        theirs.commit();
    });
    PreferencesRow ours = prefs.readOrNew(scope);
    ours.set(QStringLiteral("DISCRETOS"), true);
    const int id = prefs.save(ours);
    commitLater.join();
    EXPECT_EQ(id, 1);
    EXPECT_EQ(erp.count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_PARAMETROS")), 1);
    EXPECT_EQ(erp.parameter(scope, QStringLiteral("DISCRETOS")), u"S");
}

TEST_F(PreferencesTest, LinesOfAScope)
{
    const int tools = erp.addLine(QStringLiteral("Herramientas"));
    const int paint = erp.addLine(QStringLiteral("Pinturas"));
    for (int i = 0; i < 3; ++i)
        testenv::exec(erp.company(), QStringLiteral("UPDATE ARTICULOS SET LINEA_ARTICULO_ID = :L WHERE ARTICULO_ID = :A"),
                          {{QStringLiteral("L"), tools},
                           {QStringLiteral("A"), erp.addArticle(QStringLiteral("Martillo %1").arg(i))}});
    testenv::exec(erp.company(), QStringLiteral("UPDATE ARTICULOS SET LINEA_ARTICULO_ID = :L WHERE ARTICULO_ID = :A"),
                      {{QStringLiteral("L"), paint}, {QStringLiteral("A"), erp.addArticle(QStringLiteral("Esmalte"))}});

    EXPECT_EQ(prefs.addLine(scope, tools), QString());
    EXPECT_EQ(prefs.addLine(scope, paint), QString());
    EXPECT_EQ(prefs.addLine(scope, tools), u"Ya está registrada esa línea de artículos.");
    EXPECT_EQ(prefs.addLine(scope, std::nullopt), preferences_texts::noLine);
    // The same line in the same warehouse of another branch is that scope's own.
    const Scope otherBranch{warehouse, 2};
    EXPECT_EQ(prefs.addLine(otherBranch, tools), QString());

    const std::vector<db::Row> lines = prefs.lines(scope);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["NOMBRE"].toString(), u"Herramientas");
    EXPECT_EQ(lines[0]["NO_ARTICULOS"].toInt(), 3);
    EXPECT_EQ(lines[1]["NO_ARTICULOS"].toInt(), 1);
    EXPECT_EQ(prefs.linesFooter(scope), 4);
    EXPECT_EQ(prefs.linesFooter(otherBranch), 3);

    prefs.deleteLine(scope, lines[0]["QDARVELO_LINEA_ID"].toInt());
    EXPECT_EQ(prefs.lines(scope).size(), 1u);
    EXPECT_EQ(prefs.lines(otherBranch).size(), 1u);
    // An id of another scope deletes nothing.
    prefs.deleteLine(scope, prefs.lines(otherBranch)[0]["QDARVELO_LINEA_ID"].toInt());
    EXPECT_EQ(prefs.lines(otherBranch).size(), 1u);
}

TEST_F(PreferencesTest, PresentationsAreCheckedInOrder)
{
    EXPECT_EQ(prefs.quantityColumns(), (QStringList{QStringLiteral("PIEZAS_CAJA"), QStringLiteral("PIEZAS_PAQUETE")}));
    struct Case {
        const char *name;
        const char *column;
        std::optional<int> role;
        QString message;
    };
    const Case cases[] = {
        {"", "", std::nullopt, preferences_texts::noName},
        {"  ", "PIEZAS_CAJA", 19, preferences_texts::noName},
        {"Caja", "", std::nullopt, preferences_texts::noQuantityColumn},
        {"Caja", "PIEZAS_CAJA", std::nullopt, preferences_texts::noRole},
        {"Caja", "MARCA", 19, preferences_texts::notAQuantityColumn(QStringLiteral("MARCA"))},
        {"Caja", "NO_EXISTE", 19, preferences_texts::notAQuantityColumn(QStringLiteral("NO_EXISTE"))},
        {"Caja", "PIEZAS_CAJA\" FROM RDB$DATABASE --", 19,
         preferences_texts::notAQuantityColumn(QStringLiteral("PIEZAS_CAJA\" FROM RDB$DATABASE --"))},
        {"Caja", "ARTICULO_ID", 19, preferences_texts::notAQuantityColumn(QStringLiteral("ARTICULO_ID"))},
        {"Caja", " piezas_caja ", 19, QString()},
        {"Otra caja", "PIEZAS_PAQUETE", 19, preferences_texts::presentationRegistered},
        {"Paquete", "PIEZAS_PAQUETE", 20, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(prefs.addPresentation(scope, QString::fromUtf8(c.name), QString::fromUtf8(c.column), c.role),
                  c.message);
    }
    const std::vector<db::Row> rows = prefs.presentations(scope);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["NOMBRE"].toString(), u"Caja");
    EXPECT_EQ(rows[0]["DP_CANTIDAD"].toString(), u"PIEZAS_CAJA");
    EXPECT_EQ(rows[0]["ROL"].toString(), u"Código de caja");
    // The same role in the same warehouse of another branch is allowed.
    EXPECT_EQ(prefs.addPresentation({warehouse, 2}, QStringLiteral("Caja"), QStringLiteral("PIEZAS_CAJA"), 19), QString());
    prefs.deletePresentation(scope, rows[0]["PRESENTACION_ID"].toInt());
    EXPECT_EQ(prefs.presentations(scope).size(), 1u);
    EXPECT_EQ(prefs.presentations({warehouse, 2}).size(), 1u);
}

TEST_F(PreferencesTest, BranchesAndWarehousesOffered)
{
    const int north = ErpFolder::addBranch(erp.company(), QStringLiteral("Norte"));
    ErpFolder::addBranch(erp.company(), QStringLiteral("Cerrada"), false);
    const int south = ErpFolder::addBranch(erp.company(), QStringLiteral("Sur"));
    const int w2 = addWarehouse(erp.company(), QStringLiteral("Bodega"));
    addToWarehouseCatalogue(erp.company(), north, {warehouse, w2});
    ErpFolder::setUserBranches(erp.company(), QStringLiteral("ANA"), false, {south});
    ErpFolder::setUserBranches(erp.company(), QStringLiteral("LUIS"), true);

    const auto names = [](const std::vector<BranchEntry> &v) {
        QStringList out;
        for (const BranchEntry &b : v)
            out << b.name;
        return out;
    };
    const QStringList active{QStringLiteral("Matriz"), QStringLiteral("Mercancía en tránsito"), QStringLiteral("Norte"),
                             QStringLiteral("Sur")};
    EXPECT_EQ(names(prefs.branches(QStringLiteral("sysdba"), true)), active);
    EXPECT_EQ(names(prefs.branches(QStringLiteral("ana"), true)), QStringList{QStringLiteral("Sur")});
    EXPECT_EQ(names(prefs.branches(QStringLiteral("Luis"), true)), active);
    EXPECT_EQ(names(prefs.branches(QStringLiteral("ana"), false)), active);

    const auto warehouses = [](const std::vector<WarehouseEntry> &v) {
        QStringList out;
        for (const WarehouseEntry &w : v)
            out << w.name;
        return out;
    };
    EXPECT_EQ(warehouses(prefs.warehouses(true, north)), (QStringList{QStringLiteral("Bodega"), QStringLiteral("Central")}));
    EXPECT_TRUE(prefs.warehouses(true, south).empty());
    EXPECT_EQ(warehouses(prefs.warehouses(false, south)),
              (QStringList{QStringLiteral("Bodega"), QStringLiteral("Central"), QStringLiteral("En tránsito")}));
    EXPECT_EQ(prefs.headOfficeBranchId(), 1);
}

TEST(SecondsFilter, AtMostThreeDigits)
{
    struct Case {
        QChar typed;
        int length;
        bool accepted;
    };
    for (const Case &c : {Case{u'7', 0, true}, Case{u'0', 2, true}, Case{u'9', 3, false}, Case{u'a', 0, false},
                          Case{u'-', 1, false}, Case{u' ', 0, false}, Case{QChar(8), 3, true},
                          Case{QChar(127), 3, true}}) {
        SCOPED_TRACE(int(c.typed.unicode()));
        EXPECT_EQ(secondsKeyAccepted(c.typed, c.length), c.accepted);
    }
}

} // namespace
