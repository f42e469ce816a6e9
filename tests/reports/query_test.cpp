// The template's own queries on a real Firebird database (embedded engine).
#include "db/db.h"
#include "firebird_env.h"
#include "report_test_support.h"
#include "reports/db_query.h"
#include "reports/error.h"
#include "reports/exports.h"
#include "reports/report.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace reports;

namespace {

class TemplateQueries : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString path = testenv::scratchFolder() + QStringLiteral("/etiquetas.fdb");
        s_db = new db::Attachment(db::Attachment::create(testenv::embedded(path)));
        db::Transaction t = s_db->startTransaction();
        t.executeRaw(QStringLiteral("create table ARTICULOS (ARTICULO_ID integer not null primary key, "
                                    "CLAVE varchar(20), NOMBRE varchar(60), PRECIO numeric(15,2))"));
        t.commit();
        t = s_db->startTransaction();
        t.execute(QStringLiteral("insert into ARTICULOS values (1, 'ART-001', 'Tornillo de acero', 12.50)"));
        t.execute(QStringLiteral("insert into ARTICULOS values (2, 'ART-002', 'Tuerca mariposa ñ', 3.75)"));
        t.commit();
    }
    static void TearDownTestSuite()
    {
        s_db->dropDatabase();
        delete s_db;
        s_db = nullptr;
    }

    static QStringList texts(const Report &r)
    {
        QStringList out;
        for (const Item &item : r.prepared()->pages[0].items)
            if (const auto *t = std::get_if<TextItem>(&item))
                out << t->text;
        return out;
    }

    static db::Attachment *s_db;
};

db::Attachment *TemplateQueries::s_db = nullptr;

} // namespace

TEST_F(TemplateQueries, LabelReadsItsArticleThroughTheVariable)
{
    Report r;
    r.load(reports_test::templatePath(QStringLiteral("etiqueta.fr3")));
    r.setQueryRunner(QueryConnection::Firebird, std::make_shared<FirebirdQueryRunner>(*s_db));
    r.setVariable(QStringLiteral("ARTICULO_ID"), 2);
    r.prepare();
    ASSERT_EQ(r.pageCount(), 1);
    EXPECT_EQ(texts(r), (QStringList{QStringLiteral("Tuerca mariposa ñ"), QStringLiteral("$3.75")}));
    const auto &items = r.prepared()->pages[0].items;
    const auto it = std::find_if(items.begin(), items.end(), [](const Item &i) { return std::holds_alternative<BarcodeItem>(i); });
    ASSERT_NE(it, items.end());
    EXPECT_EQ(std::get<BarcodeItem>(*it).text, QStringLiteral("ART-002"));
    // The server's picture: the first page as "docto.1.jpg".
    const QString base = reports_test::scratchFolder() + QStringLiteral("/docto");
    exportJpeg(*r.prepared(), base, 96, 90, 1);
    const QImage img(base + QStringLiteral(".1.jpg"));
    EXPECT_EQ(img.size(), QSize(246, 208));   // 65 x 55 mm at 96 dpi

    // Another article, the same report object.
    r.setVariable(QStringLiteral("ARTICULO_ID"), 1);
    r.prepare();
    EXPECT_EQ(texts(r).value(0), QStringLiteral("Tornillo de acero"));
    // No such article: no rows, an empty label.
    r.setVariable(QStringLiteral("ARTICULO_ID"), 99);
    r.prepare();
    EXPECT_TRUE(texts(r).isEmpty());
}

TEST_F(TemplateQueries, QueriesRunReadOnly)
{
    Report r;
    r.load(reports_test::templatePath(QStringLiteral("etiqueta.fr3")));
    Node *q = r.definition().root().findByName(QStringLiteral("qArticulo"));
    q->setAttr(QStringLiteral("SQL.Text"),
               QStringLiteral("update ARTICULOS set PRECIO = 0 where ARTICULO_ID = :ARTICULO_ID returning CLAVE, NOMBRE, PRECIO"));
    r.setQueryRunner(QueryConnection::Firebird, std::make_shared<FirebirdQueryRunner>(*s_db));
    r.setVariable(QStringLiteral("ARTICULO_ID"), 1);
    try {
        r.prepare();
        ADD_FAILURE() << "a writing query ran";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("etiqueta.fr3"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("consulta qArticulo"))) << e.text().toStdString();
    }
    db::Transaction t = s_db->startTransaction();
    EXPECT_EQ(t.queryOne(QStringLiteral("select PRECIO from ARTICULOS where ARTICULO_ID = 1"))[0].toDouble(), 12.5);
    t.commit();
}

TEST_F(TemplateQueries, MissingConnectionOrParameterIsReported)
{
    Report r;
    r.load(reports_test::templatePath(QStringLiteral("etiqueta.fr3")));
    try {
        r.prepare();
        ADD_FAILURE();
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("necesita la conexión a Firebird"))) << e.text().toStdString();
    }
    Node *q = r.definition().root().findByName(QStringLiteral("qArticulo"));
    q->setAttr(QStringLiteral("SQL.Text"), QStringLiteral("select CLAVE, NOMBRE, PRECIO from ARTICULOS where CLAVE = :CLAVE_BUSCADA"));
    r.setQueryRunner(QueryConnection::Firebird, std::make_shared<FirebirdQueryRunner>(*s_db));
    try {
        r.prepare();
        ADD_FAILURE();
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("falta el valor del parámetro :CLAVE_BUSCADA"))) << e.text().toStdString();
    }
    // A variable of the parameter's name gives its value.
    r.setVariable(QStringLiteral("CLAVE_BUSCADA"), QStringLiteral("ART-001"));
    r.prepare();
    EXPECT_EQ(texts(r).value(0), QStringLiteral("Tornillo de acero"));
}

TEST_F(TemplateQueries, RowsOfTheLayerAsTheMainDataSet)
{
    db::Transaction t = s_db->startTransaction({db::Isolation::ReadCommitted, true});
    const auto rows = t.query(QStringLiteral("select CLAVE, NOMBRE, PRECIO as EXISTENCIA from ARTICULOS order by ARTICULO_ID"));
    t.commit();
    Report r;
    r.load(reports_test::templatePath(QStringLiteral("listado.fr3")));
    r.setDataSet(kMainDataSet, dataSetFromRows(rows));
    r.prepare();
    const QStringList shown = texts(r);
    EXPECT_TRUE(shown.contains(QStringLiteral("Tuerca mariposa ñ")));
    EXPECT_TRUE(shown.contains(QStringLiteral("12.50")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Total: 16.25")));
}
