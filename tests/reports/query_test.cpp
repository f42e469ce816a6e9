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

TEST_F(TemplateQueries, QueriesRunOnAnAttachmentOfTheirOwn)
{
    Report r;
    r.load(reports_test::templatePath(QStringLiteral("etiqueta.fr3")));
    Node *q = r.definition().root().findByName(QStringLiteral("qArticulo"));
    // Reading only, yet it leaves a context variable on the attachment it runs on.
    q->setAttr(QStringLiteral("SQL.Text"),
               QStringLiteral("select CLAVE, NOMBRE, PRECIO, rdb$set_context('USER_SESSION', 'DE_PLANTILLA', 'si') as MARCA, "
                              "current_connection as CONEXION from ARTICULOS where ARTICULO_ID = :ARTICULO_ID"));
    auto runner = std::make_shared<FirebirdQueryRunner>(*s_db);
    r.setQueryRunner(QueryConnection::Firebird, runner);
    r.setVariable(QStringLiteral("ARTICULO_ID"), 1);
    r.prepare();
    ASSERT_TRUE(runner->attachment().isAttached());
    db::Transaction mine = s_db->startTransaction({db::Isolation::ReadCommitted, true});
    EXPECT_TRUE(mine.queryOne(QStringLiteral("select rdb$get_context('USER_SESSION', 'DE_PLANTILLA') from rdb$database"))[0].isNull());
    const long long programConnection = mine.queryOne(QStringLiteral("select current_connection from rdb$database"))[0].toInt64();
    mine.commit();
    db::Transaction theirs = runner->attachment().startTransaction({db::Isolation::ReadCommitted, true});
    EXPECT_EQ(theirs.queryOne(QStringLiteral("select rdb$get_context('USER_SESSION', 'DE_PLANTILLA') from rdb$database"))[0].toString(),
              QStringLiteral("si"));
    EXPECT_NE(theirs.queryOne(QStringLiteral("select current_connection from rdb$database"))[0].toInt64(), programConnection);
    theirs.commit();
}

TEST_F(TemplateQueries, DetailQueryRunsForEachMasterRow)
{
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"5.0\">\n"
        "<TfrxDataPage Name=\"Data\">"
        "<TfrxFIBQuery Name=\"qArticulos\" UserName=\"qArticulos\" SQL.Text=\"select ARTICULO_ID, CLAVE from ARTICULOS order by ARTICULO_ID\"/>"
        "<TfrxFIBQuery Name=\"qPrecio\" UserName=\"qPrecio\" SQL.Text=\"select NOMBRE, PRECIO * 2 as DOBLE from ARTICULOS where ARTICULO_ID = :ID\">"
        "<Parameters><item Name=\"ID\" Expression=\"&#60;qArticulos.&#34;ARTICULO_ID&#34;&#62;\"/></Parameters></TfrxFIBQuery>"
        "</TfrxDataPage>\n"
        "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\">\n"
        "<TfrxMasterData Name=\"MasterData1\" Top=\"20\" Height=\"20\" Width=\"718\" DataSet=\"qArticulos\">"
        "<TfrxMemoView Name=\"MemoClave\" Width=\"300\" Height=\"18\" Text=\"[qArticulos.&#34;CLAVE&#34;]\"/></TfrxMasterData>\n"
        "<TfrxDetailData Name=\"DetailData1\" Top=\"60\" Height=\"18\" Width=\"718\" DataSet=\"qPrecio\">"
        "<TfrxMemoView Name=\"MemoNombre\" Width=\"300\" Height=\"18\" Text=\"[qPrecio.&#34;NOMBRE&#34;] [qPrecio.&#34;DOBLE&#34;]\"/></TfrxDetailData>\n"
        "</TfrxReportPage>\n</TfrxReport>\n";
    Report r;
    r.loadFromXml(xml, QStringLiteral("precios.fr3"));
    r.setQueryRunner(QueryConnection::Firebird, std::make_shared<FirebirdQueryRunner>(*s_db));
    r.prepare();
    EXPECT_EQ(texts(r), (QStringList{QStringLiteral("ART-001"), QStringLiteral("Tornillo de acero 25"),
                                     QStringLiteral("ART-002"), QStringLiteral("Tuerca mariposa ñ 7.5")}));
}

TEST_F(TemplateQueries, QueryReadingItselfIsRefused)
{
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"5.0\">\n"
        "<TfrxDataPage Name=\"Data\">"
        "<TfrxFIBQuery Name=\"qCirculo\" UserName=\"qCirculo\" SQL.Text=\"select CLAVE from ARTICULOS where ARTICULO_ID = :ID\">"
        "<Parameters><item Name=\"ID\" Expression=\"&#60;qCirculo.&#34;CLAVE&#34;&#62;\"/></Parameters></TfrxFIBQuery>"
        "</TfrxDataPage>\n"
        "<TfrxReportPage Name=\"Page1\">\n"
        "<TfrxMasterData Name=\"MasterData1\" Top=\"20\" Height=\"20\" Width=\"718\" DataSet=\"qCirculo\"/>\n"
        "</TfrxReportPage>\n</TfrxReport>\n";
    Report r;
    r.loadFromXml(xml, QStringLiteral("circulo.fr3"));
    r.setQueryRunner(QueryConnection::Firebird, std::make_shared<FirebirdQueryRunner>(*s_db));
    try {
        r.prepare();
        ADD_FAILURE() << "prepared";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("la consulta \"qCirculo\" depende de sí misma"))) << e.text().toStdString();
    }
}
