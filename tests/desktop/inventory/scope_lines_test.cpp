// The lines of a by-line inventory and the deletion of an unmatched key on the embedded
// engine: listing, footer, insert, change and delete of lines with their refusals, and both
// rules while a second workstation writes the same rows, committed before the write or still
// open while it waits.
#include "desktop/inventory/scope_lines.h"
#include "desktop/inventory/unknown_keys.h"

#include "company_fixture.h"
#include "life_fixture.h"
#include "second_connection.h"

#include "db/db.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>

using namespace inventory;
using namespace testenv;

namespace {

class ScopeLinesTest : public ::testing::Test {
public:
    int rowOf(int line)
    {
        return erp.count(QStringLiteral("SELECT COALESCE(MAX(QDARVELO_LINEA_ID), 0) FROM QDARVELO_LINEAS "
                                        "WHERE LINEA_ID = :L AND ALMACEN_ID = :A AND SUCURSAL_ID = :S"),
                         {{QStringLiteral("L"), line}, {QStringLiteral("A"), scope.warehouseId},
                          {QStringLiteral("S"), scope.branchId}});
    }
    QStringList names(const ScopeLines &lines)
    {
        QStringList out;
        for (const db::Row &r : lines.lines())
            out << r["NOMBRE"].toString().trimmed() + u'=' + r["NO_ARTICULOS"].toString();
        return out;
    }

    LifeCompany erp;
    Scope scope = erp.addScope(QStringLiteral("Central"));
    ScopeLines lines{erp.company(), scope};
    int tools = erp.addLineWithArticles(QStringLiteral("Herramientas"), 3);
    int paint = erp.addLineWithArticles(QStringLiteral("Pinturas"), 1);
    int empty = erp.addLineWithArticles(QStringLiteral("Sin artículos"), 0);
};

TEST_F(ScopeLinesTest, LinesWithTheirArticlesAndTheFooter)
{
    EXPECT_EQ(lines.footer(), 0);
    EXPECT_TRUE(lines.add(paint).done());
    EXPECT_TRUE(lines.add(tools).done());
    // A line without articles stays listed, with 0, and adds nothing to the footer.
    EXPECT_TRUE(lines.add(empty).done());
    // Another branch of the warehouse and another warehouse are scopes of their own.
    erp.addParametersRow({scope.warehouseId, 2});
    EXPECT_TRUE(ScopeLines(erp.company(), {scope.warehouseId, 2}).add(tools).done());
    const Scope other = erp.addScope(QStringLiteral("Norte"));
    EXPECT_TRUE(ScopeLines(erp.company(), other).add(paint).done());

    EXPECT_EQ(names(lines), (QStringList{u"Herramientas=3"_qs, u"Pinturas=1"_qs, u"Sin artículos=0"_qs}));
    EXPECT_EQ(lines.footer(), 4);
    const db::Row first = lines.lines().front();
    EXPECT_EQ(first["LINEA_ID"].toInt(), tools);
    EXPECT_EQ(first["ALMACEN_ID"].toInt(), scope.warehouseId);
    EXPECT_EQ(erp.one(QStringLiteral("SELECT SELECCIONADO, SUCURSAL_ID FROM QDARVELO_LINEAS WHERE QDARVELO_LINEA_ID = :I"),
                      {{QStringLiteral("I"), first["QDARVELO_LINEA_ID"]}})[0]
                  .toString(),
              u"N");

    QStringList catalogue;
    for (const db::Row &r : lines.catalogue())
        catalogue << r[1].toString().trimmed();
    EXPECT_LT(catalogue.indexOf(u"Herramientas"_qs), catalogue.indexOf(u"Pinturas"_qs));
    EXPECT_LT(catalogue.indexOf(u"Pinturas"_qs), catalogue.indexOf(u"Sin artículos"_qs));
}

TEST_F(ScopeLinesTest, AChangeKeepsTheRowAndItsSelection)
{
    erp.addScopeLine(scope, tools, QStringLiteral("S"));
    const int row = rowOf(tools);
    const LineWrite w = lines.change(row, tools, paint);
    ASSERT_TRUE(w.done()) << w.refusal.toStdString();
    EXPECT_EQ(w.qdarveloLineId, row);
    const db::Row stored = erp.one(QStringLiteral("SELECT LINEA_ID, SELECCIONADO, ALMACEN_ID, SUCURSAL_ID "
                                                  "FROM QDARVELO_LINEAS WHERE QDARVELO_LINEA_ID = :I"),
                                   {{QStringLiteral("I"), row}});
    EXPECT_EQ(stored[0].toInt(), paint);
    EXPECT_EQ(stored[1].toString(), u"S");
    EXPECT_EQ(stored[2].toInt(), scope.warehouseId);
    EXPECT_EQ(stored[3].toInt(), scope.branchId);
    EXPECT_EQ(lines.footer(), 1);

    EXPECT_TRUE(lines.remove(row, paint));
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_LINEAS"), scope), 0);
    EXPECT_EQ(lines.footer(), 0);
}

TEST_F(ScopeLinesTest, RefusalsWriteNothing)
{
    struct Case {
        const char *what;
        bool withLines;
        std::function<LineWrite(ScopeLinesTest &)> write;
        QString refusal;
    };
    const std::vector<Case> cases{
        {"the same line twice", true, [](ScopeLinesTest &t) { return t.lines.add(t.tools); },
         u"Ya está registrada esa línea de artículos."_qs},
        {"a row changed to a line already there", true,
         [](ScopeLinesTest &t) { return t.lines.change(t.rowOf(t.paint), t.paint, t.tools); },
         u"Ya está registrada esa línea de artículos."_qs},
        {"a row without a line", true, [](ScopeLinesTest &t) { return t.lines.add(std::nullopt); },
         u"Debe indicar la línea de artículos."_qs},
        {"a row without a line in a scope without lines", false,
         [](ScopeLinesTest &t) { return t.lines.add(std::nullopt); },
         u"Debe registar al menos una línea de artículos."_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        exec(erp.company(), QStringLiteral("DELETE FROM QDARVELO_LINEAS"));
        if (c.withLines) {
            erp.addScopeLine(scope, tools);
            erp.addScopeLine(scope, paint);
        }
        const QStringList before = names(lines);
        const LineWrite w = c.write(*this);
        EXPECT_EQ(w.refusal, c.refusal);
        EXPECT_EQ(names(lines), before);
    }
}

// The desk shows the lines; another workstation commits a change before the desk writes.
TEST_F(ScopeLinesTest, AWriteAfterAnotherWorkstationCommitted)
{
    struct Case {
        const char *what;
        const char *other;   // the other workstation's statement (:R the row, :L another line)
        std::function<bool(ScopeLinesTest &, int row)> write;   // true: as expected
        const char *left;   // the scope's lines afterwards
    };
    const std::vector<Case> cases{
        {"deleted there, changed here", "DELETE FROM QDARVELO_LINEAS WHERE QDARVELO_LINEA_ID = :R AND :L > 0",
         [](ScopeLinesTest &t, int row) {
             return t.lines.change(row, t.tools, t.empty).refusal ==
                    u"La línea fue cambiada o eliminada en otra estación. Se muestran las líneas actuales.";
         },
         ""},
        {"changed there, changed here", "UPDATE QDARVELO_LINEAS SET LINEA_ID = :L WHERE QDARVELO_LINEA_ID = :R",
         [](ScopeLinesTest &t, int row) { return t.lines.change(row, t.tools, t.empty).refusal == lines_texts::lineChanged; },
         "Pinturas=1"},
        {"changed there, deleted here", "UPDATE QDARVELO_LINEAS SET LINEA_ID = :L WHERE QDARVELO_LINEA_ID = :R",
         [](ScopeLinesTest &t, int row) { return !t.lines.remove(row, t.tools); }, "Pinturas=1"},
        {"deleted there, deleted here", "DELETE FROM QDARVELO_LINEAS WHERE QDARVELO_LINEA_ID = :R AND :L > 0",
         [](ScopeLinesTest &t, int row) { return t.lines.remove(row, t.tools); }, ""},
        {"added there, added here",
         "INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, ALMACEN_ID, SUCURSAL_ID) "
         "SELECT -1, :L, ALMACEN_ID, SUCURSAL_ID FROM QDARVELO_LINEAS WHERE QDARVELO_LINEA_ID = :R",
         [](ScopeLinesTest &t, int) { return t.lines.add(t.paint).refusal == lines_texts::lineRegistered; },
         "Herramientas=3|Pinturas=1"},
    };
    db::Attachment other = db::Attachment::attach(erp.fixture.companyParams);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        exec(erp.company(), QStringLiteral("DELETE FROM QDARVELO_LINEAS"));
        erp.addScopeLine(scope, tools);
        const int row = rowOf(tools);
        exec(other, QString::fromUtf8(c.other), {{QStringLiteral("R"), row}, {QStringLiteral("L"), paint}});
        EXPECT_TRUE(c.write(*this, row));
        EXPECT_EQ(names(lines).join(u'|'), QString::fromUtf8(c.left));
    }
}

// The other workstation's write is still open when the desk writes the same row: the desk
// waits for it, and once it commits the desk's write is refused (or made again) on what it
// committed; rolled back, the desk's write goes through.
TEST_F(ScopeLinesTest, AWriteWaitsForAnotherWorkstationsOpenWrite)
{
    struct Case {
        const char *what;
        const char *other;
        const char *waitsOn;
        bool commit;
        std::function<QString(ScopeLines &, ScopeLinesTest &, int row)> write;
        QString refusal;
        const char *left;
    };
    const std::vector<Case> cases{
        {"the same line added", "INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, ALMACEN_ID, SUCURSAL_ID) "
                                "SELECT -1, :L, ALMACEN_ID, SUCURSAL_ID FROM QDARVELO_LINEAS WHERE QDARVELO_LINEA_ID = :R",
         "INSERT INTO QDARVELO_LINEAS", true,
         [](ScopeLines &l, ScopeLinesTest &t, int) { return l.add(t.paint).refusal; }, lines_texts::lineRegistered,
         "Herramientas=3|Pinturas=1"},
        {"the same line added, then rolled back",
         "INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, ALMACEN_ID, SUCURSAL_ID) "
         "SELECT -1, :L, ALMACEN_ID, SUCURSAL_ID FROM QDARVELO_LINEAS WHERE QDARVELO_LINEA_ID = :R",
         "INSERT INTO QDARVELO_LINEAS", false,
         [](ScopeLines &l, ScopeLinesTest &t, int) { return l.add(t.paint).refusal; }, QString(),
         "Herramientas=3|Pinturas=1"},
        {"the row changed", "UPDATE QDARVELO_LINEAS SET LINEA_ID = :L WHERE QDARVELO_LINEA_ID = :R",
         "UPDATE QDARVELO_LINEAS", true,
         [](ScopeLines &l, ScopeLinesTest &t, int row) { return l.change(row, t.tools, t.empty).refusal; },
         lines_texts::lineChanged, "Pinturas=1"},
        {"the row changed, then rolled back", "UPDATE QDARVELO_LINEAS SET LINEA_ID = :L WHERE QDARVELO_LINEA_ID = :R",
         "UPDATE QDARVELO_LINEAS", false,
         [](ScopeLines &l, ScopeLinesTest &t, int row) { return l.change(row, t.tools, t.empty).refusal; }, QString(),
         "Sin artículos=0"},
        {"the row deleted", "DELETE FROM QDARVELO_LINEAS WHERE QDARVELO_LINEA_ID = :R AND :L > 0",
         "UPDATE QDARVELO_LINEAS", true,
         [](ScopeLines &l, ScopeLinesTest &t, int row) { return l.change(row, t.tools, t.empty).refusal; },
         lines_texts::lineChanged, ""},
    };
    db::Attachment other = db::Attachment::attach(erp.fixture.companyParams);
    db::Attachment desk = db::Attachment::attach(erp.fixture.companyParams);
    ScopeLines deskLines(desk, scope);
    // Asked before the desk's write holds its connection.
    const int deskConnection = connectionId(desk);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        exec(erp.company(), QStringLiteral("DELETE FROM QDARVELO_LINEAS"));
        erp.addScopeLine(scope, tools);
        const int row = rowOf(tools);
        db::Transaction open = other.startTransaction();
        open.execute(QString::fromUtf8(c.other), {{QStringLiteral("R"), row}, {QStringLiteral("L"), paint}});
        auto write = std::async(std::launch::async, [&] { return c.write(deskLines, *this, row); });
        ASSERT_TRUE(waitForStatement(other, deskConnection, QString::fromUtf8(c.waitsOn)));

        if (c.commit)
            open.commit();
        else
            open.rollback();
        EXPECT_EQ(write.get(), c.refusal);
        EXPECT_EQ(names(lines).join(u'|'), QString::fromUtf8(c.left));
    }
}

// ---- unmatched keys ------------------------------------------------------------------------

class UnknownKeyDeletionTest : public ::testing::Test {
protected:
    int unknownId(const QString &key)
    {
        return erp.count(QStringLiteral("SELECT COALESCE(MAX(INEX_ID), 0) FROM QDARVELO_INEXISTENTES WHERE CLAVE = :K"),
                         {{QStringLiteral("K"), key}});
    }
    QStringList keys()
    {
        QStringList out;
        for (const db::Row &r : erp.fixture.company.startTransaction().query(
                 QStringLiteral("SELECT CLAVE, ALMACEN_ID FROM QDARVELO_INEXISTENTES ORDER BY CLAVE")))
            out << r[0].toString().trimmed() + u'@' + QString::number(r[1].toInt() == scope.warehouseId ? 1 : 2);
        return out;
    }

    LifeCompany erp;
    Scope scope = erp.addScope(QStringLiteral("Central"));
    Scope other = erp.addScope(QStringLiteral("Norte"));
};

TEST_F(UnknownKeyDeletionTest, OnlyTheRowOfTheScopeGoes)
{
    erp.addUnknownKey(scope, QStringLiteral("X-1"));
    erp.addUnknownKey(scope, QStringLiteral("X-2"));
    erp.addUnknownKey(other, QStringLiteral("X-3"));
    EXPECT_EQ(deleteUnknownKey(erp.company(), scope, unknownId(QStringLiteral("X-1"))), QString());
    EXPECT_EQ(keys(), (QStringList{u"X-2@1"_qs, u"X-3@2"_qs}));
    // Gone already, or of another scope: told, nothing deleted.
    EXPECT_EQ(deleteUnknownKey(erp.company(), scope, unknownId(QStringLiteral("X-1"))), unknownTexts::rowGone);
    EXPECT_EQ(deleteUnknownKey(erp.company(), scope, unknownId(QStringLiteral("X-3"))),
              u"La clave ya fue asignada o eliminada en otra estación. Actualice la lista de artículos inexistentes.");
    EXPECT_EQ(keys(), (QStringList{u"X-2@1"_qs, u"X-3@2"_qs}));
}

// Another workstation assigns the key (its transaction deletes the row first) or a phone adds
// to its count while the desk deletes it: the desk waits, then tells or deletes.
TEST_F(UnknownKeyDeletionTest, ADeletionWaitsForAnotherWorkstation)
{
    struct Case {
        const char *what;
        const char *other;
        bool commit;
        QString refusal;
    };
    const std::vector<Case> cases{
        {"assigned there", "DELETE FROM QDARVELO_INEXISTENTES WHERE INEX_ID = :I", true, unknownTexts::rowGone},
        {"assignment rolled back", "DELETE FROM QDARVELO_INEXISTENTES WHERE INEX_ID = :I", false, QString()},
        {"counted again there", "UPDATE QDARVELO_INEXISTENTES SET CONTEO1 = CONTEO1 + 1 WHERE INEX_ID = :I", true,
         QString()},
    };
    db::Attachment station = db::Attachment::attach(erp.fixture.companyParams);
    db::Attachment desk = db::Attachment::attach(erp.fixture.companyParams);
    const int deskConnection = connectionId(desk);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        erp.addUnknownKey(scope, QStringLiteral("X-1"));
        const int id = unknownId(QStringLiteral("X-1"));
        db::Transaction open = station.startTransaction();
        open.execute(QString::fromUtf8(c.other), {{QStringLiteral("I"), id}});
        auto deletion = std::async(std::launch::async, [&] { return deleteUnknownKey(desk, scope, id); });
        ASSERT_TRUE(waitForStatement(station, deskConnection, QStringLiteral("DELETE FROM QDARVELO_INEXISTENTES")));
        if (c.commit)
            open.commit();
        else
            open.rollback();
        EXPECT_EQ(deletion.get(), c.refusal);
        EXPECT_EQ(keys(), QStringList());
    }
}

} // namespace
