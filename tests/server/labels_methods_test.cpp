// The labels-and-prices app's methods over HTTP against a company on the private Firebird
// server: login with branches, rights, the article of a label (prices, discount, stock,
// picture and its cache), price changes against the minimum price, formats, external
// registrations, and the rules of a price change as plain functions.
#include "count_app_fixture.h"

#include "firebird_env.h"
#include "image_cache.h"
#include "label_prices.h"

#include "db/script.h"
#include "text/base64.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <thread>

namespace servertest {
namespace {

using server::PriceCheck;
using server::PriceDecision;
using text::Decimal;

const QString kEmptyAnswer = QStringLiteral("{\"result\":[\"\"]}");
const QString kKeyNotFound = QStringLiteral("<Error>No se encontró la clave solicitada.</Error>");
const QString kBelowMinimum =
    QStringLiteral("No tiene permisos para modificar un precio por debajo del precio mínimo.  ");

Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// ------------------------------------------------------------------ the rules, as functions

struct DecisionCase {
    const char *what;
    bool minimumList, hasRight, grantable;
    const char *price, *minimumBefore, *currentMinimum;   // currentMinimum "": no row
    PriceDecision expected;
};

TEST(LabelPriceRule, DecisionTable)
{
    const DecisionCase cases[] = {
        {"minimum list, no right, equal", true, false, true, "100", "100", "", PriceDecision::Write},
        {"minimum list, no right, 0.0001 below", true, false, true, "99.9999", "100", "", PriceDecision::BelowMinimum},
        {"minimum list, no right, 0.0001 above", true, false, true, "100.0001", "100", "", PriceDecision::Write},
        {"minimum list, with right, below", true, true, true, "50", "100", "", PriceDecision::Write},
        {"minimum list, not grantable, below", true, false, false, "99.9999", "100", "", PriceDecision::BelowMinimum},
        {"minimum list, below within 1/10000", true, false, true, "99.99996", "100", "", PriceDecision::Write},
        {"grantable, no right, equal to the old minimum", false, false, true, "100", "100", "120", PriceDecision::Write},
        {"grantable, no right, 0.0001 below", false, false, true, "99.9999", "100", "50", PriceDecision::BelowMinimum},
        {"grantable, no right, 0.0001 above", false, false, true, "100.0001", "100", "", PriceDecision::Write},
        {"grantable, with right, below", false, true, true, "1", "100", "100", PriceDecision::Write},
        {"not grantable, equal to the current minimum", false, false, false, "100", "50", "100", PriceDecision::Leave},
        {"not grantable, 0.0001 above the current minimum", false, false, false, "100.0001", "500", "100", PriceDecision::Write},
        {"not grantable, 0.0001 below the current minimum", false, false, false, "99.9999", "0", "100", PriceDecision::Leave},
        {"not grantable, current minimum with its decimals", false, false, false, "100.00001", "0", "100.000005", PriceDecision::Write},
        {"not grantable, no minimum row", false, false, false, "100", "0", "", PriceDecision::Leave},
        {"not grantable, with right, equal to the current minimum", false, true, false, "100", "0", "100", PriceDecision::Leave},
    };
    for (const DecisionCase &c : cases) {
        PriceCheck check;
        check.minimumList = c.minimumList;
        check.hasRight = c.hasRight;
        check.grantable = c.grantable;
        check.price = dec(c.price);
        check.minimumBefore = dec(c.minimumBefore);
        if (*c.currentMinimum)
            check.currentMinimum = dec(c.currentMinimum);
        EXPECT_EQ(server::decidePrice(check), c.expected) << c.what;
    }
}

TEST(LabelPriceRule, PricesText)
{
    const auto lists = server::splitPriceChange(
        QStringLiteral(" Precio de lista,\"Mayoreo, caja\" | 10.5,\"7\" "));
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->names, (QStringList{"Precio de lista", "Mayoreo, caja"}));
    EXPECT_EQ(lists->prices, (QStringList{"10.5", "7"}));
    // Items are kept as written inside each part: the method trims them when it uses them.
    EXPECT_EQ(server::splitPriceChange(QStringLiteral("a, b|1, 2"))->names, (QStringList{"a", " b"}));
    EXPECT_FALSE(server::splitPriceChange(QStringLiteral("Precio de lista,10")));
    const auto empty = server::splitPriceChange(QStringLiteral("|"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->names.isEmpty());
    EXPECT_EQ(server::tenThousandths(dec("99.99995")), 999999 + 1);
    EXPECT_EQ(server::tenThousandths(dec("99.99994")), 999999);
}

// ------------------------------------------------------------------ over HTTP

// Labels are painted with Qt's fonts: the test process needs a GUI application.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "labels_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QGuiApplication> m_app;
};
const auto *const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

QByteArray jpegPicture(QColor color)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// The company of the counting tests with the labels module's rows: price lists 42 "Precio de
// lista", 43 "Precio mínimo" and 44 "Mayoreo" shown by the app; article 1001 ("T100", unit
// PZA) at 120.50 and minimum 100, a discount of 12.5 % for the walk-in customer; the rights
// "101", "102" and "104", grantable; the app's user holds "101".
class LabelsTest : public CountAppTest {
protected:
    void SetUp() override
    {
        CountAppTest::SetUp();
        if (IsSkipped())
            return;
        db::runScript(company->erp.company, QString::fromUtf8(R"(
            UPDATE ARTICULOS SET UNIDAD_VENTA = 'PZA' WHERE ARTICULO_ID = 1001;
            INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE) VALUES (44, 'Mayoreo');
            INSERT INTO QDETIQ_PRECIOS_EMPRESA (PRECIO_EMPRESA_ID) VALUES (42);
            INSERT INTO QDETIQ_PRECIOS_EMPRESA (PRECIO_EMPRESA_ID) VALUES (43);
            INSERT INTO QDETIQ_PRECIOS_EMPRESA (PRECIO_EMPRESA_ID) VALUES (44);
            INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, MONEDA_ID) VALUES (-1, 1001, 42, 120.5, 1);
            INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, MONEDA_ID) VALUES (-1, 1001, 43, 100, 1);
            INSERT INTO POLITICAS_DSCTOS (POLITICA_DSCTO_ID, CLIENTE_ID, ARTICULO_ID, DESCUENTO) VALUES (1, 1, 1001, 12.5);
            INSERT INTO QDETIQ_PREFER (NOMBRE, VALOR) VALUES ('PrecioConImpto', 'N');
            INSERT INTO QDETIQ_PERMISOS_USUARIOS (CLAVE_OBJETO, NOMBRE, AUTORIZABLE) VALUES ('101', 'Consultar', 'S');
            INSERT INTO QDETIQ_PERMISOS_USUARIOS (CLAVE_OBJETO, NOMBRE, AUTORIZABLE) VALUES ('102', 'Precios', 'S');
            INSERT INTO QDETIQ_PERMISOS_USUARIOS (CLAVE_OBJETO, NOMBRE, AUTORIZABLE) VALUES ('104', 'Bajo el mínimo', 'S');
            COMMIT;)"));
        db::Transaction tr = company->erp.config.startTransaction();
        userId = tr.queryOne(QStringLiteral("SELECT USUARIO_ID FROM USUARIOS WHERE NOMBRE = :N"),
                             {{QStringLiteral("N"), company->user}})[0]
                     .toInt();
        tr.commit();
        grant("101");
    }

    void grant(const char *key) const
    {
        company->execute(QStringLiteral("INSERT INTO QDETIQ_DERECHOS_USUARIOS (DERECHO_USUARIO_ID, "
                                        "USUARIO_ID, CLAVE_OBJETO) VALUES (-1, :U, :C)"),
                         {{QStringLiteral("U"), userId}, {QStringLiteral("C"), key}});
    }
    void revoke(const char *key) const
    {
        company->execute(QStringLiteral("DELETE FROM QDETIQ_DERECHOS_USUARIOS "
                                        "WHERE USUARIO_ID = :U AND CLAVE_OBJETO = :C"),
                         {{QStringLiteral("U"), userId}, {QStringLiteral("C"), key}});
    }
    QString call(const char *method, const QStringList &arguments) const
    {
        return company->callAs(QString::fromLatin1(method), arguments);
    }
    QString asSysdba(const char *method, const QStringList &arguments) const
    {
        return company->call(QString::fromLatin1(method),
                             QStringList{company->databaseName, QStringLiteral("SYSDBA"),
                                         testenv::PrivateServer::sysdbaPassword()} +
                                 arguments);
    }
    QString price(int list) const
    {
        const db::Row r = company->one(
            QStringLiteral("SELECT PRECIO FROM PRECIOS_ARTICULOS WHERE ARTICULO_ID = 1001 "
                           "AND PRECIO_EMPRESA_ID = :L"),
            {{QStringLiteral("L"), list}});
        return r.isValid() ? r[0].toDecimal(2).toString() : QStringLiteral("none");
    }
    QString cacheFile(int article) const
    {
        return company->server->folder + QStringLiteral("/EMPRESA/") + QString::number(article) +
               QStringLiteral(".jpg");
    }

    int userId = 0;
};

QString stockOf(const QStringList &warehouses)
{
    QString s;
    for (const QString &w : warehouses)
        s += QStringLiteral("<ExistenciasDet><Almacen>") + w +
             QStringLiteral("</Almacen><Existencia>0.00</Existencia></ExistenciasDet>");
    return s;
}

TEST_F(LabelsTest, ArticleOfACompanyWithoutBranches)
{
    EXPECT_EQ(call("EtiqGetArticulos", {"Buscar-t100 ", ""}),
              QStringLiteral("<Articulos><Articulo><Nombre>Tornillo 3/8</Nombre><Clave>t100</Clave>"
                             "<Umed>PZA</Umed><Descuento>12.50</Descuento><Imagen></Imagen>"
                             "<TieneImpuesto>N</TieneImpuesto><Precios>"
                             "<Precio><Nombre>Mayoreo</Nombre><Importe>0.00</Importe></Precio>"
                             "<Precio><Nombre>Precio de lista</Nombre><Importe>120.50</Importe></Precio>"
                             "<Precio><Nombre>Precio mínimo</Nombre><Importe>100.00</Importe></Precio>"
                             "</Precios><Existencias>") +
                  stockOf({QStringLiteral("Bodega"), QStringLiteral("En tránsito"),
                           QStringLiteral("General")}) +
                  QStringLiteral("</Existencias></Articulo></Articulos>"));

    // Prices with tax: 16 % on 120.50; thousands grouped.
    company->execute(QStringLiteral("UPDATE QDETIQ_PREFER SET VALOR = ' S ' WHERE NOMBRE = 'PrecioConImpto'"));
    company->execute(QStringLiteral("INSERT INTO IMPUESTOS_ARTICULOS (IMPUESTO_ART_ID, ARTICULO_ID, IMPUESTO_ID) VALUES (1, 1001, 1)"));
    company->execute(QStringLiteral("UPDATE PRECIOS_ARTICULOS SET PRECIO = 1200.5 WHERE PRECIO_EMPRESA_ID = 42"));
    const QString taxed = call("EtiqGetArticulos", {"T100", ""});
    EXPECT_TRUE(taxed.contains(QStringLiteral("<TieneImpuesto>S</TieneImpuesto>"))) << taxed.toStdString();
    EXPECT_TRUE(taxed.contains(QStringLiteral("<Nombre>Precio de lista</Nombre><Importe>1,392.58</Importe>")))
        << taxed.toStdString();

    // An unknown key answers an empty text; the walk-in customer missing gives customer 0.
    EXPECT_EQ(call("EtiqGetArticulos", {"NOEXISTE", ""}), kEmptyAnswer);
    company->execute(QStringLiteral("DELETE FROM REGISTRY WHERE NOMBRE = 'CLIENTE_EVENTUAL_ID'"));
    EXPECT_TRUE(call("EtiqGetArticulos", {"T100", ""}).contains(QStringLiteral("<Descuento>0.00</Descuento>")));
}

TEST_F(LabelsTest, ArticleQueryNeedsTheRightOnEveryCall)
{
    EXPECT_TRUE(call("EtiqGetArticulos", {"T100", ""}).startsWith(QStringLiteral("<Articulos>")));
    revoke("101");
    EXPECT_EQ(call("EtiqGetArticulos", {"T100", ""}), kKeyNotFound);
    // SYSDBA holds every right, in any letter case.
    EXPECT_TRUE(company->call(QStringLiteral("EtiqGetArticulos"),
                              {company->databaseName, QStringLiteral("sysdba"),
                               testenv::PrivateServer::sysdbaPassword(), QStringLiteral("T100"),
                               QString()})
                    .startsWith(QStringLiteral("<Articulos>")));
}

TEST_F(LabelsTest, RightsDocument)
{
    company->execute(QStringLiteral("UPDATE QDETIQ_PERMISOS_USUARIOS SET AUTORIZABLE = 'N' WHERE CLAVE_OBJETO = '102'"));
    EXPECT_EQ(call("GetPermisosUsuario", {}),
              QStringLiteral("<Permisos><ClavesObjetos>101,104</ClavesObjetos>"
                             "<ObjetoPermiso>S,N</ObjetoPermiso></Permisos>"));
    EXPECT_EQ(asSysdba("GetPermisosUsuario", {}),
              QStringLiteral("<Permisos><ClavesObjetos>101,104</ClavesObjetos>"
                             "<ObjetoPermiso>S,S</ObjetoPermiso></Permisos>"));
}

TEST_F(LabelsTest, PictureThroughTheCache)
{
    const QByteArray red = jpegPicture(Qt::red);
    company->execute(QStringLiteral("INSERT INTO IMAGENES_ARTICULOS (IMAGEN_ARTICULO_ID, ARTICULO_ID, IMAGEN) VALUES (1, 1001, :I)"),
                     {{QStringLiteral("I"), db::Blob{red}}});
    const QString expected = QStringLiteral("<Imagen>") + QString::fromLatin1(text::toBase64(red)) +
                             QStringLiteral("</Imagen>");
    EXPECT_TRUE(call("EtiqGetArticulos", {"T100", ""}).contains(expected));
    EXPECT_EQ(readFile(cacheFile(1001)), red);

    // Served from the cache afterwards, also when the picture changed in the database.
    company->execute(QStringLiteral("UPDATE IMAGENES_ARTICULOS SET IMAGEN = :I WHERE IMAGEN_ARTICULO_ID = 1"),
                     {{QStringLiteral("I"), db::Blob{jpegPicture(Qt::blue)}}});
    EXPECT_TRUE(call("EtiqGetArticulos", {"T100", ""}).contains(expected));

    // Without a picture row the picture is empty, even with a cache file.
    company->execute(QStringLiteral("DELETE FROM IMAGENES_ARTICULOS"));
    EXPECT_TRUE(call("EtiqGetArticulos", {"T100", ""}).contains(QStringLiteral("<Imagen></Imagen>")));

    // An empty picture or one that is no JPEG is sent empty and not cached.
    company->execute(QStringLiteral("UPDATE CLAVES_ARTICULOS SET ROL_CLAVE_ART_ID = 17 WHERE ARTICULO_ID = 1003"));
    company->execute(QStringLiteral("INSERT INTO IMAGENES_ARTICULOS (IMAGEN_ARTICULO_ID, ARTICULO_ID, IMAGEN) VALUES (2, 1003, :I)"),
                     {{QStringLiteral("I"), db::Blob{QByteArray("\xFF\xD8\xFF not really a picture")}}});
    company->execute(QStringLiteral("INSERT INTO IMAGENES_ARTICULOS (IMAGEN_ARTICULO_ID, ARTICULO_ID, IMAGEN) VALUES (3, 1004, :I)"),
                     {{QStringLiteral("I"), db::Blob{QByteArray()}}});
    for (const char *key : {"CAJA12", "TAL"}) {
        const QString answer = call("EtiqGetArticulos", {QString::fromLatin1(key), ""});
        EXPECT_TRUE(answer.contains(QStringLiteral("<Imagen></Imagen>"))) << key << answer.toStdString();
    }
    EXPECT_FALSE(QFile::exists(cacheFile(1003)));
    EXPECT_FALSE(QFile::exists(cacheFile(1004)));
    // Nothing but the finished files in the company folder.
    EXPECT_EQ(QDir(company->server->folder + QStringLiteral("/EMPRESA")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("1001.jpg")});

    // The cache folder is named after the bare database file name only.
    EXPECT_EQ(server::imageCacheFolderName(QStringLiteral("EMPRESA.FDB")), QStringLiteral("EMPRESA"));
    EXPECT_EQ(server::imageCacheFolderName(QStringLiteral("C:\\Datos\\Mi.fdb.FDB")), QStringLiteral("Mi"));
    EXPECT_EQ(server::imageCacheFolderName(QStringLiteral("../..")), QString());
    EXPECT_EQ(server::imageCacheFolderName(QStringLiteral(".fdb")), QString());
}

TEST_F(LabelsTest, BranchesLoginPricesAndStock)
{
    EXPECT_EQ(call("ValidaUsuarioEtiq", {}),
              QStringLiteral("<UsoSucursales><Manejasucursales>N</Manejasucursales>"
                             "<Sucursales></Sucursales></UsoSucursales>"));
    // Branch "Norte" with the price list "Mayoreo" and the warehouse "Bodega"; the user may use it.
    db::runScript(company->erp.company, QStringLiteral(R"(
        INSERT INTO SUCURSALES (SUCURSAL_ID, NOMBRE, TIPO_ELEMENTO, ES_MATRIZ, ACTIVA) VALUES (3, 'Norte', 'S', FALSE, TRUE);
        INSERT INTO SUCURSALES_CATALOGOS (SUCURSAL_CATALOGO_ID, SUCURSAL_ID, NOM_TABLA, TIPO_SEL_ELEMS) VALUES (10, 3, 'PRECIOS_EMPRESA', 'S');
        INSERT INTO SUCURSALES_CATALOGOS_DET (SUCURSAL_CATALOGO_DET_ID, SUCURSAL_CATALOGO_ID, ELEMENTO_ID) VALUES (200, 10, 44);
        INSERT INTO SUCURSALES_CATALOGOS_DET (SUCURSAL_CATALOGO_DET_ID, SUCURSAL_CATALOGO_ID, ELEMENTO_ID) VALUES (201, 10, 42);
        INSERT INTO SUCURSALES_CATALOGOS (SUCURSAL_CATALOGO_ID, SUCURSAL_ID, NOM_TABLA, TIPO_SEL_ELEMS) VALUES (11, 3, 'ALMACENES', 'S');
        UPDATE SUCURSALES_CATALOGOS_DET SET SUCURSAL_CATALOGO_ID = 11 WHERE SUCURSAL_CATALOGO_DET_ID = 101;
        COMMIT;)"));
    company->execute(QStringLiteral("INSERT INTO USUARIOS_SUCURSALES (USUARIO_SUCURSAL_ID, USUARIO, TIPO_SEL_ELEMS) VALUES (1, :U, 'S')"),
                     {{QStringLiteral("U"), company->user.toUpper()}});
    company->execute(QStringLiteral("INSERT INTO USUARIOS_SUCURSALES_DET (USUARIO_SUCURSAL_DET_ID, USUARIO_SUCURSAL_ID, SUCURSAL_ID) VALUES (1, 1, 3)"));

    EXPECT_EQ(call("ValidaUsuarioEtiq", {}),
              QStringLiteral("<UsoSucursales><Manejasucursales>S</Manejasucursales>"
                             "<Sucursales><Sucursal>Norte</Sucursal></Sucursales></UsoSucursales>"));
    EXPECT_EQ(asSysdba("ValidaUsuarioEtiq", {}),
              QString::fromUtf8("<UsoSucursales><Manejasucursales>S</Manejasucursales><Sucursales>"
                                "<Sucursal>Matriz</Sucursal><Sucursal>Mercancía en tránsito</Sucursal>"
                                "<Sucursal>Norte</Sucursal></Sucursales></UsoSucursales>"));

    const QString head = QStringLiteral(
        "<Articulos><Articulo><Nombre>Tornillo 3/8</Nombre><Clave>T100</Clave><Umed>PZA</Umed>"
        "<Descuento>12.50</Descuento><Imagen></Imagen><TieneImpuesto>N</TieneImpuesto><Precios>");
    EXPECT_EQ(call("EtiqGetArticulos", {"T100", "Norte"}),
              head +
                  QStringLiteral("<Precio><Nombre>Mayoreo</Nombre><Importe>0.00</Importe></Precio>"
                                 "<Precio><Nombre>Precio de lista</Nombre><Importe>120.50</Importe></Precio>"
                                 "</Precios><Existencias>") +
                  stockOf({QStringLiteral("Bodega")}) +
                  QStringLiteral("</Existencias></Articulo></Articulos>"));
    // The head office lists every price list (its catalogue is of kind "T").
    const QString matriz = call("EtiqGetArticulos", {"T100", "Matriz"});
    EXPECT_TRUE(matriz.contains(QStringLiteral("<Precio><Nombre>Precio mínimo</Nombre><Importe>100.00</Importe></Precio></Precios>")))
        << matriz.toStdString();
    // A branch that does not exist: no prices, no stock.
    EXPECT_EQ(call("EtiqGetArticulos", {"T100", "Sur"}),
              head + QStringLiteral("</Precios><Existencias></Existencias></Articulo></Articulos>"));
}

TEST_F(LabelsTest, PriceChangeWritesEveryListOrNone)
{
    // With the right "104": every list written, a new row for "Mayoreo".
    grant("104");
    EXPECT_EQ(call("EtiqGetArticulosPrecios", {"T100", "Precio mínimo,mayoreo,Precio de lista|90,95.5,130", ""}),
              QStringLiteral("Ok"));
    EXPECT_EQ(price(43), QStringLiteral("90.00"));
    EXPECT_EQ(price(44), QStringLiteral("95.50"));
    EXPECT_EQ(price(42), QStringLiteral("130.00"));
    EXPECT_EQ(company->one(QStringLiteral("SELECT MONEDA_ID FROM PRECIOS_ARTICULOS WHERE PRECIO_EMPRESA_ID = 44"))[0].toInt(), 1);

    // Without it: a list below the minimum fails the call, and the new minimum written in the
    // first pass is rolled back too.
    revoke("104");
    EXPECT_EQ(call("EtiqGetArticulosPrecios", {"T100", "Precio mínimo,Mayoreo|80,89.9999", ""}), kBelowMinimum);
    EXPECT_EQ(price(43), QStringLiteral("90.00"));
    EXPECT_EQ(price(44), QStringLiteral("95.50"));
    EXPECT_EQ(call("EtiqGetArticulosPrecios", {"T100", "Precio mínimo|89.9999", ""}), kBelowMinimum);
    // Equal to the minimum before the change is allowed; an empty price leaves its list.
    EXPECT_EQ(call("EtiqGetArticulosPrecios", {"T100", "Precio de lista,Mayoreo|90,", ""}), QStringLiteral("Ok"));
    EXPECT_EQ(price(42), QStringLiteral("90.00"));
    EXPECT_EQ(price(44), QStringLiteral("95.50"));

    // A right that cannot be granted: only prices strictly above the current minimum.
    company->execute(QStringLiteral("UPDATE QDETIQ_PERMISOS_USUARIOS SET AUTORIZABLE = 'N' WHERE CLAVE_OBJETO = '104'"));
    EXPECT_EQ(call("EtiqGetArticulosPrecios", {"T100", "Mayoreo,Precio de lista|90,90.0001", ""}), QStringLiteral("Ok"));
    EXPECT_EQ(price(44), QStringLiteral("95.50"));
    EXPECT_EQ(company->one(QStringLiteral("SELECT PRECIO FROM PRECIOS_ARTICULOS WHERE PRECIO_EMPRESA_ID = 42"))[0].toDecimal(4).toString(),
              QStringLiteral("90.0001"));

    // Refusals: every one leaves the prices as they were.
    const QString before = price(42) + price(43) + price(44);
    const struct {
        const char *precios, *key, *answer;
    } refused[] = {
        {"Precio de lista,Otra|100,100", "T100", "Lista de precios no encontrada: Otra"},
        {"Precio de lista,Mayoreo|100", "T100", "Falta el precio de la lista de precios: Mayoreo"},
        {"Precio de lista,Mayoreo", "T100",
         "Los precios deben traer los nombres de las listas y los precios separados por \"|\"."},
        {"Precio de lista|1O0", "T100", "El precio \"1O0\" no es un número válido."},
        {"Precio de lista|100", "NOEXISTE", "No se encontró el artículo con clave: NOEXISTE"},
    };
    for (const auto &r : refused)
        EXPECT_EQ(call("EtiqGetArticulosPrecios", {QString::fromLatin1(r.key), QString::fromUtf8(r.precios), ""}),
                  QString::fromUtf8(r.answer))
            << r.precios;
    EXPECT_EQ(price(42) + price(43) + price(44), before);
}

TEST_F(LabelsTest, PriceChangeWithTaxAndAFailingTaxConversion)
{
    grant("104");
    company->execute(QStringLiteral("UPDATE QDETIQ_PREFER SET VALOR = 'S' WHERE NOMBRE = 'PrecioConImpto'"));
    company->execute(QStringLiteral("INSERT INTO IMPUESTOS_ARTICULOS (IMPUESTO_ART_ID, ARTICULO_ID, IMPUESTO_ID) VALUES (1, 1001, 1)"));
    EXPECT_EQ(call("EtiqGetArticulosPrecios", {"T100", "Precio de lista,Precio mínimo|174,116", ""}), QStringLiteral("Ok"));
    EXPECT_EQ(price(42), QStringLiteral("150.00"));
    EXPECT_EQ(price(43), QStringLiteral("100.00"));

    // A tax of -100 % makes the conversion divide by zero: the call fails, nothing is kept.
    company->execute(QStringLiteral("UPDATE IMPUESTOS SET PCTJE_IMPUESTO = -100 WHERE IMPUESTO_ID = 1"));
    const QString answer = call("EtiqGetArticulosPrecios", {"T100", "Precio mínimo,Mayoreo|50,60", ""});
    EXPECT_NE(answer, QStringLiteral("Ok"));
    EXPECT_TRUE(answer.contains(QStringLiteral("divide"), Qt::CaseInsensitive)) << answer.toStdString();
    EXPECT_EQ(price(43), QStringLiteral("100.00"));
    EXPECT_EQ(price(44), QStringLiteral("none"));
}

// Another connection changes the minimum price and has not committed yet: the price change
// waits for it and checks against the minimum it committed, not the one it would have read.
TEST_F(LabelsTest, PriceChangeWaitsForAConcurrentChangeOfTheMinimum)
{
    db::Transaction desk = company->erp.company.startTransaction();
    desk.execute(QStringLiteral("UPDATE PRECIOS_ARTICULOS SET PRECIO = 200 "
                                "WHERE ARTICULO_ID = 1001 AND PRECIO_EMPRESA_ID = 43"));
    QString answer;
    std::thread phone([&] { answer = call("EtiqGetArticulosPrecios", {"T100", "Mayoreo|150", ""}); });
    // Until the call waits on the minimum's row.
    QDeadlineTimer deadline(30000);
    bool waiting = false;
    while (!waiting && !deadline.hasExpired()) {
        waiting = company->one(QStringLiteral(
                      "SELECT COUNT(*) FROM MON$STATEMENTS S WHERE S.MON$STATE = 1 "
                      "AND S.MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                      "AND S.MON$SQL_TEXT CONTAINING 'WITH LOCK'"))[0]
                      .toInt() > 0;
        if (!waiting)
            std::this_thread::yield();
    }
    desk.commit();
    phone.join();
    ASSERT_TRUE(waiting) << answer.toStdString();
    EXPECT_EQ(answer, kBelowMinimum);
    EXPECT_EQ(price(44), QStringLiteral("none"));
}

TEST_F(LabelsTest, FormatsAndExternalRegistration)
{
    EXPECT_EQ(call("EtiqGetFormasFR3", {}), kEmptyAnswer);
    db::runScript(company->erp.company, QStringLiteral(R"(
        INSERT INTO QDETIQ_FORMA_NO_ALPASO (FORMA_NO_ALPASO_ID, FORMA, NO_ALPASO, ES_APP, FEED, TIPO) VALUES (7, 'Z.fr3', 1, 'S', '2', 'T');
        INSERT INTO QDETIQ_FORMA_NO_ALPASO (FORMA_NO_ALPASO_ID, FORMA, NO_ALPASO, ES_APP, FEED, TIPO) VALUES (8, 'A.fr3', 1, 'S', '0', NULL);
        INSERT INTO QDETIQ_FORMA_NO_ALPASO (FORMA_NO_ALPASO_ID, FORMA, NO_ALPASO, ES_APP, FEED, TIPO) VALUES (9, 'B.fr3', 1, 'N', '0', 'I');
        COMMIT;)"));
    EXPECT_EQ(call("EtiqGetFormasFR3", {}),
              QStringLiteral("8_SEP_INT_A.fr3_SEP_INT_0_SEP_INT_I_SEP_INT__SEP_PRI_"
                             "7_SEP_INT_Z.fr3_SEP_INT_2_SEP_INT_T_SEP_INT__SEP_PRI_"));

    EXPECT_EQ(call("SetExterna", {"NOEXISTE", "R-1", "nada", "3"}), QStringLiteral("Registrado"));
    EXPECT_EQ(company->count(QStringLiteral("QDETIQ_ART_CON_PRECIO_MODIF")), 0);
    EXPECT_EQ(call("SetExterna", {"Buscar-T100", "R-2", "Cambio en caja", "2.5"}), QStringLiteral("Registrado"));
    const db::Row r = company->one(QStringLiteral(
        "SELECT ARTICULO_ID, UNIDADES, CLAVE_REGISTRO, OBSERVACIONES, COSTO, FECHA FROM QDETIQ_ART_CON_PRECIO_MODIF"));
    ASSERT_TRUE(r.isValid());
    EXPECT_EQ(r[0].toInt(), 1001);
    EXPECT_DOUBLE_EQ(r[1].toDouble(), 2.5);
    EXPECT_EQ(r[2].toString(), QStringLiteral("R-2"));
    EXPECT_EQ(r[3].toString(), QStringLiteral("Cambio en caja"));
    EXPECT_FALSE(r[5].isNull());
}

} // namespace
} // namespace servertest
