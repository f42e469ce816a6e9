// The ERP stand-in's schema: every table, column and procedure that the programs read, write or
// call exists, and the ERP's Windows-1252 text survives the connections the programs use.
#include "erp_fixture.h"
#include "erp_test_support.h"

#include "db/db.h"
#include "erp/erp.h"
#include "firebird_env.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One table expected in a database and the columns checked on it; other columns may exist.
struct TableColumns {
    const char *table;
    std::vector<const char *> columns;
};

// Reads each table's column names through columnsOf. An empty set is reported as a missing table,
// and each absent column is reported as table.column. All checks are EXPECTs, so one run lists
// every gap. The names are plain ASCII converted from Latin-1.
void expectColumns(const db::Attachment &att, const std::vector<TableColumns> &expected)
{
    // One transaction for the whole list; it is never committed, because it only reads.
    db::Transaction tx = att.startTransaction();
    for (const TableColumns &t : expected) {
        const QSet<QString> have = erptest::columnsOf(tx, QString::fromLatin1(t.table));
        EXPECT_FALSE(have.isEmpty()) << "missing table " << t.table;
        for (const char *c : t.columns)
            EXPECT_TRUE(have.contains(QString::fromLatin1(c))) << t.table << "." << c;
    }
}

// These schema tests only read, so the fixture is built once for the suite and shared, and no
// per-test transaction is kept.
class ErpSchema : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_fixture = new testenv::ErpFixture(testenv::makeErpFixture()); }
    static void TearDownTestSuite()
    {
        delete s_fixture;
        s_fixture = nullptr;
    }
    static testenv::ErpFixture *s_fixture;
};
testenv::ErpFixture *ErpSchema::s_fixture = nullptr;

// The configuration database, separate from the company database checked next, must hold the user,
// company and user-company tables with the columns listed.
TEST_F(ErpSchema, ConfigurationDatabaseHasWhatTheLoginReads)
{
    expectColumns(s_fixture->config, {
        {"USUARIOS", {"USUARIO_ID", "NOMBRE", "ACCESO_EMPRESAS"}},
        {"EMPRESAS", {"EMPRESA_ID", "NOMBRE_CORTO"}},
        {"EMPRESAS_USUARIOS", {"EMPRESA_ID", "USUARIO_ID"}},
    });
}

TEST_F(ErpSchema, CompanyDatabaseHasEveryErpTableAndColumnTheProgramsUse)
{
    expectColumns(s_fixture->company, {
        {"ARTICULOS", {"ARTICULO_ID", "NOMBRE", "UNIDAD_VENTA", "UNIDAD_COMPRA", "CONTENIDO_UNIDAD_COMPRA",
                       "ESTATUS", "ES_ALMACENABLE", "ES_JUEGO", "SEGUIMIENTO", "LINEA_ARTICULO_ID"}},
        {"CLAVES_ARTICULOS", {"CLAVE_ARTICULO_ID", "CLAVE_ARTICULO", "ARTICULO_ID", "ROL_CLAVE_ART_ID",
                              "CONTENIDO_EMPAQUE"}},
        {"ROLES_CLAVES_ARTICULOS", {"ROL_CLAVE_ART_ID", "NOMBRE"}},
        {"LIBRES_ARTICULOS", {"ARTICULO_ID", "ABC", "PIEZAS_CAJA", "PIEZAS_PAQUETE", "MARCA"}},
        {"LINEAS_ARTICULOS", {"LINEA_ARTICULO_ID", "NOMBRE", "GRUPO_LINEA_ID"}},
        {"GRUPOS_LINEAS", {"GRUPO_LINEA_ID", "NOMBRE"}},
        {"NIVELES_ARTICULOS", {"NIVEL_ART_ID", "ARTICULO_ID", "ALMACEN_ID", "LOCALIZACION", "INVENTARIO_MAXIMO",
                               "PUNTO_REORDEN", "INVENTARIO_MINIMO"}},
        {"IMAGENES_ARTICULOS", {"IMAGEN_ARTICULO_ID", "ARTICULO_ID", "IMAGEN"}},
        {"ARTICULOS_DISCRETOS", {"ART_DISCRETO_ID", "CLAVE", "ARTICULO_ID", "TIPO", "FECHA"}},
        {"DESGLOSE_EN_DISCRETOS", {"DOCTO_IN_DET_ID", "ART_DISCRETO_ID"}},
        {"EXIS_DISCRETOS", {"ART_DISCRETO_ID", "ALMACEN_ID", "EXISTENCIA"}},
        {"ALMACENES", {"ALMACEN_ID", "NOMBRE", "OCULTO"}},
        {"SUCURSALES", {"SUCURSAL_ID", "NOMBRE", "TIPO_ELEMENTO", "ES_MATRIZ", "ACTIVA", "ID_INTERNO"}},
        {"SUCURSALES_CATALOGOS", {"SUCURSAL_CATALOGO_ID", "SUCURSAL_ID", "NOM_TABLA", "TIPO_SEL_ELEMS"}},
        {"SUCURSALES_CATALOGOS_DET", {"SUCURSAL_CATALOGO_ID", "ELEMENTO_ID"}},
        {"USUARIOS_SUCURSALES", {"USUARIO_SUCURSAL_ID", "USUARIO", "TIPO_SEL_ELEMS"}},
        {"USUARIOS_SUCURSALES_DET", {"USUARIO_SUCURSAL_ID", "SUCURSAL_ID"}},
        {"PRECIOS_EMPRESA", {"PRECIO_EMPRESA_ID", "NOMBRE"}},
        {"PRECIOS_ARTICULOS", {"PRECIO_ARTICULO_ID", "ARTICULO_ID", "PRECIO_EMPRESA_ID", "PRECIO", "MONEDA_ID",
                               "MARGEN", "FECHA_HORA_ULT_MODIF"}},
        {"MONEDAS", {"MONEDA_ID", "ES_PREDET"}},
        {"REGISTRY", {"NOMBRE", "VALOR"}},
        {"VERSIONES_DB", {"VERSION_DB"}},
        {"DOCTOS_IN", {"DOCTO_IN_ID", "FOLIO", "ALMACEN_ID", "ALMACEN_DESTINO_ID", "SUCURSAL_ID",
                       "NATURALEZA_CONCEPTO", "CANCELADO", "FECHA_HORA_CREACION", "FECHA_HORA_ULT_MODIF"}},
        {"DOCTOS_IN_DET", {"DOCTO_IN_DET_ID", "DOCTO_IN_ID", "ARTICULO_ID", "UNIDADES", "TIPO_MOVTO"}},
        {"DOCTOS_ARVELO", {"DOCTO_ARVELO_ID", "ALMACEN_ID", "SUCURSAL_ID", "FOLIO", "FECHA", "CANCELADO", "APLICADO",
                           "DESCRIPCION", "USUARIO_CREADOR", "FECHA_HORA_CREACION", "USUARIO_ULT_MODIF",
                           "FECHA_HORA_ULT_MODIF"}},
        {"DOCTOS_ARVELO_DET", {"DOCTO_ARVELO_DET_ID", "DOCTO_ARVELO_ID", "CLAVE_ARTICULO", "ARTICULO_ID", "UNIDADES"}},
        {"DESGLOSE_EN_DISCRETOS_ARVELO", {"DESGL_DISCRETO_ARVELO_ID", "DOCTO_ARVELO_DET_ID", "ART_DISCRETO_ID",
                                          "UNIDADES"}},
        {"FOLIOS_VENTAS", {"FOLIO_VENTAS_ID", "SERIE", "SISTEMA", "TIPO_DOCTO", "SUCURSAL_ID"}},
        {"DOCTOS_VE", {"FOLIO", "ESTATUS", "TIPO_DOCTO", "ALMACEN_ID"}},
        {"VIAS_EMBARQUE", {"VIA_EMBARQUE_ID", "NOMBRE"}},
        {"CLIENTES", {"CLIENTE_ID", "NOMBRE"}},
        // Labels module.
        {"QDETIQ_PREFER", {"NOMBRE", "VALOR"}},
        {"QDETIQ_PRECIOS_EMPRESA", {"PRECIO_EMPRESA_ID"}},
        {"QDETIQ_PERMISOS_USUARIOS", {"CLAVE_OBJETO", "AUTORIZABLE"}},
        {"QDETIQ_DERECHOS_USUARIOS", {"USUARIO_ID", "CLAVE_OBJETO"}},
        {"QDETIQ_FORMA_NO_ALPASO", {"FORMA_NO_ALPASO_ID", "FORMA", "NO_ALPASO", "ES_APP", "FEED", "TIPO"}},
        {"QDETIQ_ART_CON_PRECIO_MODIF", {"PRECIO_MODIF_ID", "ARTICULO_ID", "COSTO", "COSTOULTCOMP", "VARIACION",
                                         "FECHA", "DOCTO_CM_DET_ID", "FECHA_CREACION", "UNIDADES", "CLAVE_REGISTRO",
                                         "OBSERVACIONES"}},
        // Verification desk.
        {"QDADUANA_TOKENS_ACCESO", {"TOKEN_ACCESO_ID", "TOKEN_ACCESO", "PROCESO_ID", "ORIENTACION", "APP_ACTIVO",
                                    "NOMBRE_ACCESO"}},
        {"QDADUANA_ARTS_VERIF", {"QDADUANA_ART_VERIF_ID", "DOCTO_DET_ID", "PROCESO_ID", "FOLIO_DOCTO_FTE",
                                 "NOMBRE_ALMACEN", "NOMBRE_CLIENTE", "ARTICULO_ID", "CLAVE_ARTICULO",
                                 "NOMBRE_ARTICULO", "UNIDAD_MED", "CANTIDAD_SOLICITADA", "CANTIDAD_POR_VERIFICAR",
                                 "CANTIDAD_VERIFICADA", "DIFERENCIA", "DISPONIBLE", "CLAVE_SIS_FTE",
                                 "TIPO_DOCTO_FTE", "TIPO_DOCTO_DEST"}},
        {"QDADUANA_ARTS_VERIF_APP", {"QDADUANA_ART_VERIF_APP_ID", "CLAVE_ARTICULO", "ARTICULO_ID",
                                     "CANTIDAD_VERIFICADA", "PROCESO_ID", "APP_ID", "COPIADO", "QDADUANA_ART_VERIF_ID"}},
        {"QDADUANA_ARTS_VERIF_LOTES_APP", {"ART_VERIF_LOTE_APP_ID", "QDADUANA_ART_VERIF_ID", "CLAVE_LOTE", "UNIDADES",
                                           "FECHA", "ARTICULO_ID", "TIPO_DOCTO", "APP_ID", "COPIADO", "PROCESO_ID",
                                           "SEGUIMIENTO"}},
        {"QDADUANA_PREFER_MOD", {"ELEMENTO_ID", "NOMBRE", "TIPO", "VALOR"}},
        {"QD_TOKENS_ACCESO", {"TOKEN_ACCESO", "NOMBRE_ACCESO"}},
        // Picking lists.
        {"QD_SURTIDORES", {"SURTIDOR_ID", "CLAVE"}},
        {"QD_PEDIDOS_SURTIDOS", {"QD_PEDIDO_SURTIDO_ID", "FOLIO", "NO_LISTA_SURTIDO", "FECHA_HORA_LISTA_SURTIDO",
                                 "CLIENTE_ID", "RUTA_ID", "TARA", "ZONA_ENTREGA_ID", "FECHA_HORA_INI_VERIFICACION",
                                 "FECHA_HORA_FIN_VERIFICACION", "CANCELADO"}},
        {"QD_PEDIDOS_SURTIDOS_DET", {"QD_PEDIDO_SURTIDO_DET_ID", "QD_PEDIDO_SURTIDO_ID", "SURTIDOR_ID", "ARTICULO_ID",
                                     "CANT_COMPROM_ACT", "SINCRONIZADO_APP", "CANTIDAD_VERIFICADA_APP"}},
        {"QD_LISTAS_SURTIDO_SURTIDORES", {"LISTA_SURTIDO_SURTIDOR", "QD_PEDIDO_SURTIDO_ID", "SURTIDOR_ID",
                                          "FECHA_HORA_INI_VERIFICACION_APP", "FECHA_HORA_FIN_VERIFICACION_APP"}},
        {"QD_ZONAS_ENTREGA", {"ZONA_ENTREGA_ID", "NOMBRE"}},
    });
}

TEST_F(ErpSchema, InventoryModuleTablesHaveTheirColumns)
{
    // Columns common to the desktop count table and the two app count tables, which add their own
    // columns through the helper below.
    const std::vector<const char *> countRow{
        "ARTICULO_ID", "CLAVE", "CONTEO1", "CONTEO2", "CONTEO3", "RESULTADO", "DESCR", "CALCULADO", "LOCALIZACION",
        "RESPONSABLE", "ALMACEN_ID", "SUCURSAL_ID", "FECHA_CAPTURA", "HORA_CAPTURA", "FECHA_HORA_CAPTURA",
        "FECHA_CAPTURA2", "HORA_CAPTURA2", "FECHA_HORA_CAPTURA2", "FECHA_CAPTURA3", "HORA_CAPTURA3",
        "FECHA_HORA_CAPTURA3", "LOCAL_VTG", "UNIDADES_SERIES"};
    // Takes the base by value, so countRow stays the same for every use and each table gets its
    // own list with the extra columns appended.
    auto with = [](std::vector<const char *> base, std::initializer_list<const char *> more) {
        base.insert(base.end(), more);
        return base;
    };
    expectColumns(s_fixture->company, {
        {"QDARVELO_INVENTARIO", with(countRow, {"ARVELO_ID", "USUARIO_CONTEO1", "USUARIO_CONTEO2", "USUARIO_CONTEO3"})},
        {"QDARVELO_INEXISTENTES", {"INEX_ID", "CLAVE", "LOCALIZACION", "RESPONSABLE", "DESCR", "CONTEO1", "CONTEO2",
                                   "CONTEO3", "USUARIO_CONTEO1", "USUARIO_CONTEO2", "USUARIO_CONTEO3",
                                   "FECHA_CAPTURA", "HORA_CAPTURA", "FECHA_HORA_CAPTURA", "FECHA_CAPTURA2",
                                   "HORA_CAPTURA2", "FECHA_HORA_CAPTURA2", "FECHA_CAPTURA3", "HORA_CAPTURA3",
                                   "FECHA_HORA_CAPTURA3", "ALMACEN_ID", "SUCURSAL_ID"}},
        {"QDARVELO_INVENTARIO_DISC", {"ARVELO_DIS_ID", "ARTICULO_ID", "CLAVE", "SERIE", "DESCR", "ESTATUS", "TIPO",
                                      "FECHA", "ARVELO_ID", "CONTEO", "ALMACEN_ID", "SUCURSAL_ID"}},
        {"QDARVELO_INVENT_DISC_EXIST", {"DISC_EXIS_ID", "ARVELO_DIS_ID", "EXISTENCIA", "ALMACEN_ID", "SUCURSAL_ID"}},
        {"QDARVELO_EVENTOS", {"EVENTO_ID", "EVENTO", "DESCRIPCION", "FECHA_HORA", "USUARIO", "USUARIO_ID",
                              "ES_PUERTA_ABIERTA", "ALMACEN_ID", "SUCURSAL_ID"}},
        {"QDARVELO_PARAMETROS", {"PARAMETRO_ID", "POR_LINEA", "LINEA_ARTICULO_ID", "ENVIAR_A_CERO", "PASS",
                                 "CONTEO1_CERRADO", "CONTEO2_CERRADO", "SCONTEO1", "SCONTEO2", "SINICIALIZAR",
                                 "SGENINV", "PASSHABILITADO", "MODOREPORTEADOR", "DISCRETOS", "INICIALIZAR",
                                 "TOLERANCIA_A", "TOLERANCIA_B", "TOLERANCIA_C", "ALMACEN_ID", "EDITARCONTEOS",
                                 "CONTEO3_CERRADO", "SCONTEO3", "CONTEO_QR", "ALERTA_APP", "TIEMPO_ALERTA_APP",
                                 "SONIDO_ALERTA_APP", "SUCURSAL_ID"}},
        {"QDARVELO_LINEAS", {"QDARVELO_LINEA_ID", "LINEA_ID", "SELECCIONADO", "ALMACEN_ID", "SUCURSAL_ID"}},
        {"QDARVELO_PRESENTACIONES", {"PRESENTACION_ID", "NOMBRE", "ROL_CLAVE_ART_ID", "DP_CANTIDAD", "ALMACEN_ID",
                                     "SUCURSAL_ID"}},
        {"QDARVELO_INVENTARIO_APP", with(countRow, {"ARVELO_ID", "TOKEN_APP", "REGISTRO_APP_ID", "EXISTE_ARTICULO",
                                                    "USUARIO_CONTEO1", "USUARIO_CONTEO2", "USUARIO_CONTEO3"})},
        {"QDARVELO_INVENTARIO_DISC_APP", with(countRow, {"ARVELO_DISC_ID", "TOKEN_APP", "REGISTRO_APP_ID", "SERIE",
                                                         "EXISTE_ARTICULO", "NO_CONTEO"})},
        {"QDARVELO_VERSION_DB", {"VERSION_ID", "VERSION"}},
    });
}

struct ProcedureSignature {
    const char *name;
    std::vector<const char *> inputs;    // names, in order
    std::vector<const char *> outputs;   // the columns the programs read (in order when `ordered`)
    // When false, the output order is not checked and extra outputs pass; each listed output only
    // has to be present.
    bool ordered = false;
};

TEST_F(ErpSchema, ProceduresHaveTheSignaturesTheirCallersUse)
{
    // The 14 inputs that both comparison procedures take, in order. The module tests bind :C, :F,
    // :E, :A, :ABC, :D, :R, :L, :G, :W, :U, :P, :I, :S in this same order.
    const std::vector<const char *> comparisonInputs{
        "V_CONTEO", "V_FECHA_CORTE", "V_EXIS_DIS_ED", "V_ARTICULOS", "V_ABC", "V_CON_DIF_SN", "V_SOLO_REG_SN",
        "V_LINEA_ID", "V_GRUPO_ID", "V_ALMACEN_ID", "V_ES_ULTIMO_COSTO", "V_PRECIO_EMPRESA_ID", "V_IMPTO_INCL",
        "V_SUCURSAL_ID"};
    // An empty inputs list requires the procedure to take no input at all, because the input
    // comparison is exact.
    const std::vector<ProcedureSignature> expected{
        {"GEN_DOCTO_ID", {}, {"DOCTO_ID"}},
        {"GEN_CATALOGO_ID", {}, {"CATALOGO_ID"}},
        {"GET_CLAVE_ART", {"V_ARTICULO_ID"}, {"ARTICULO_ID", "CLAVE_ARTICULO"}},
        {"EXIVAL_ART", {"V_ARTICULO_ID", "V_ALMACEN_ID", "V_FECHA", "V_VALUAR"}, {"ARTICULO_ID", "EXISTENCIA"}},
        {"AUXILIAR_ARTALM", {"V_ARTICULO_ID", "V_ALMACEN_ID", "V_FECHA_INI", "V_FECHA_FIN", "V_CONCEPTO_IN_ID",
                             "V_INCLUYE_CANCELADOS"},
         {"FOLIO", "NOMBRE_CONCEP", "TIPO_MOVTO", "UNIDADES", "DOCTO_IN_ID"}},
        {"GET_SIGFOL_VE", {"V_SISTEMA", "V_TIPO_DOCTO", "V_SERIE", "V_NUEVO_CONSEC"}, {"CONSEC"}},
        {"FECHA_SERVIDOR", {}, {"FECHA"}},
        {"PRECIOS_ART", {"V_ARTICULO_ID", "V_CON_IMPTO", "V_PRECIO_EMPRESA_ID1", "V_PRECIO_EMPRESA_ID2",
                         "V_PRECIO_EMPRESA_ID3", "V_PRECIO_EMPRESA_ID4", "V_PRECIO_EMPRESA_ID5", "V_SUCURSAL_ID"},
         {"PRECIO1", "PRECIO2", "PRECIO3", "PRECIO4", "PRECIO5"}, true},
        {"GET_POLS_DSCTO_ARTCLI", {"V_CLIENTE_ID", "V_ARTICULO_ID", "V_FECHA"}, {"DESCUENTO"}},
        {"GET_EXIS_ART_SUCURSAL", {"V_ALMACEN_ID", "V_ARTICULO_ID", "V_SUCURSAL_ID"}, {"EXISTENCIA"}},
        {"ORSP_VE_PRECIOS_ART", {"V_ARTICULO_ID", "V_TODAS", "V_SUCURSAL_ID"},
         {"PRECIO_EMPRESA_ID", "NOMBRE_PRECIO", "PRECIO", "PRECIO_CON_IMPTO"}},
        {"PRECIO_CON_IMPTO", {"V_ARTICULO_ID", "V_PRECIO", "V_PRECIO_CON_IMPTO", "V_OPERACION", "V_REDONDEAR"},
         {"PRECIO"}},
        {"QDETIQ_GET_DSCTO", {"V_ARTICULO_ID"}, {"DESCUENTO"}},
        {"QDARVELO_RESULTADO_INVENTARIO", {"V_ALMACEN_ID", "V_POR_LINEA", "V_SUCURSAL_ID"},
         {"CLAVE", "NOMBRE", "CONTEO1", "CONTEO2", "CONTEO3", "RESULTADO", "LINEA", "UNIDAD_VENTA", "FECHA_CAPTURA",
          "HORA_CAPTURA", "SALIDAS", "ENTRADAS", "ARVELO_ID", "ARTICULO_ID", "SEGUIMIENTO", "UNIDADES_SERIES",
          "LOCALIZACION_VTG"},
         true},
        {"QDARVELO_CONTEOS_VS_TEORICOS", comparisonInputs,
         {"ARTICULO_ID", "NOMBRE", "CLAVE_ARTICULO", "UNIDAD_VENTA", "LOCAL_VTG", "EXISTENCIA", "CONTEO", "DIF",
          "COSTO_DIFERENCIA", "ENTRADAS", "SALIDAS", "MOSTRAR_SN", "ES_LINEA_SEL", "LINEA", "RESULTADO1"},
         true},
        {"QDARVELO_CONTEOS_VS_TEORICOS_T", comparisonInputs,
         {"TOTAL_SOBRANTES", "TOTAL_FALTANTES", "TOTAL_DIFERENCIAS", "MTOTAL_SOBRANTES", "MTOTAL_FALTANTES",
          "MTOTAL_DIFERENCIAS"},
         true},
        {"QDARVELO_ALMACEN_PARAM", {"V_SUCURSAL_ID"}, {"NOMBRE", "ALMACEN_ID", "PARAMETRO_ID"}, true},
    };
    // One read-only transaction for every procedure checked.
    db::Transaction tx = s_fixture->company.startTransaction();
    for (const ProcedureSignature &p : expected) {
        const QString name = QString::fromLatin1(p.name);
        // A missing procedure ends the test here, since its parameters cannot be compared
        // meaningfully.
        ASSERT_TRUE(erptest::procedureExists(tx, name)) << p.name;
        QStringList inputs;
        for (const char *i : p.inputs)
            inputs << QString::fromLatin1(i);
        // Inputs must match exactly, names and order, with nothing extra.
        EXPECT_EQ(erptest::parametersOf(tx, name, 0), inputs) << p.name;
        const QStringList outputs = erptest::parametersOf(tx, name, 1);
        QStringList wanted;
        for (const char *o : p.outputs)
            wanted << QString::fromLatin1(o);
        // Ordered procedures must return exactly the listed outputs in that order; the others only
        // need to contain each listed output.
        if (p.ordered)
            EXPECT_EQ(outputs, wanted) << p.name;
        else
            for (const QString &o : wanted)
                EXPECT_TRUE(outputs.contains(o)) << p.name << " lacks " << o.toStdString();
    }
}

// Rows the ERP's own script puts into a new company, which the programs read without creating
// them.
TEST_F(ErpSchema, CompanyStartsWithTheErpsOwnRows)
{
    db::Transaction tx = s_fixture->company.startTransaction();
    // The highest VERSION_DB must equal the version constant the programs expect.
    EXPECT_EQ(tx.queryOne(QStringLiteral("SELECT MAX(VERSION_DB) AS V FROM VERSIONES_DB"))["V"].toInt(),
              erp::kErpDatabaseVersion);
    EXPECT_EQ(tx.queryOne(QStringLiteral("SELECT NOMBRE FROM ROLES_CLAVES_ARTICULOS WHERE ROL_CLAVE_ART_ID = 17"))["NOMBRE"]
                  .toString(),
              QStringLiteral("Clave principal"));
    // isValid is false when the query finds no row, so this only checks that the price list with
    // this id exists.
    EXPECT_TRUE(tx.queryOne(QStringLiteral("SELECT 1 AS X FROM PRECIOS_EMPRESA WHERE PRECIO_EMPRESA_ID = 43")).isValid());
    // The branch flagged ES_MATRIZ must have the id the code treats as the head office, and it
    // must be active.
    const db::Row head = tx.queryOne(QStringLiteral("SELECT SUCURSAL_ID, ES_MATRIZ, ACTIVA FROM SUCURSALES WHERE ES_MATRIZ"));
    EXPECT_EQ(head["SUCURSAL_ID"].toInt(), erp::kHeadOfficeBranchId);
    EXPECT_TRUE(head["ACTIVA"].toBool());
    // The goods-in-transit branch is no branch of the company for the desktop's count.
    EXPECT_EQ(tx.queryOne(QString::fromUtf8("SELECT COUNT(*) AS N FROM SUCURSALES WHERE TIPO_ELEMENTO = 'S' "
                                            "AND NOT ES_MATRIZ AND NOMBRE <> 'Mercancía en tránsito'"))["N"].toInt(),
              0);
    // The registry's METODO_COSTEO value must be 'C'.
    EXPECT_EQ(tx.queryOne(QStringLiteral("SELECT VALOR FROM REGISTRY WHERE NOMBRE = 'METODO_COSTEO'"))["VALOR"].toString(),
              QStringLiteral("C"));
}

// Builds its own fixture, passing moduleVersion 0, because it commits a row and the suite's shared
// fixture is left untouched.
TEST(ErpText, Windows1252BytesSurviveNoneAndIso8859Connections)
{
    testenv::ErpFixture f = testenv::makeErpFixture({.moduleVersion = 0});
    // Mixes a typographic apostrophe, which ISO 8859-1 lacks, with ñ, which it has, so both kinds
    // of character are checked.
    const QString name = QString::fromUtf8("Pinza D’Angelo Peñasco");
    {
        // Committed inside this block, so the row is visible to the separate attachments opened
        // below.
        db::Transaction tx = f.company.startTransaction();
        tx.execute(QStringLiteral("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (-1, :N)"),
                   {{QStringLiteral("N"), name}});
        tx.commit();
    }
    // A copy of the company connection that differs only in its character set.
    db::ConnectParams iso = f.companyParams;
    iso.charset = QStringLiteral("ISO8859_1");
    // The same checks run over both connections, each reported with its charset.
    for (const db::ConnectParams &p : {f.companyParams, iso}) {
        db::Attachment att = db::Attachment::attach(p);
        db::Transaction tx = att.startTransaction();
        // Reads the name three ways: as text, uppercased by the server, and cast to OCTETS for the
        // stored bytes.
        const db::Row r = tx.queryOne(
            QStringLiteral("SELECT NOMBRE, UPPER(NOMBRE) AS MAYUS, CAST(NOMBRE AS VARCHAR(200) CHARACTER SET OCTETS) AS B "
                           "FROM ARTICULOS WHERE NOMBRE LIKE 'Pinza%'"));
        // Stops before indexing an invalid row when the name was not found.
        ASSERT_TRUE(r.isValid()) << p.charset.toStdString();
        EXPECT_EQ(r["NOMBRE"].toString(), name) << p.charset.toStdString();
        // ISO8859_1 knows the accented letters: UPPER turns ñ into Ñ.
        EXPECT_EQ(r["MAYUS"].toString(), QString::fromUtf8("PINZA D’ANGELO PEÑASCO"));
        // The OCTETS cast returns the bytes as stored, not converted for the connection's charset.
        const QByteArray bytes = r["B"].toBytes();
        EXPECT_TRUE(bytes.contains('\x92')) << "the apostrophe is stored as the Windows-1252 byte";
        EXPECT_TRUE(bytes.contains('\xF1'));
    }
    // The script's own texts went in the same way.
    db::Transaction tx = f.company.startTransaction();
    // This name has accents too, and it matches only if the script stored it the same way as the
    // insert above.
    EXPECT_TRUE(tx.queryOne(QString::fromUtf8("SELECT 1 AS X FROM SUCURSALES WHERE NOMBRE = 'Mercancía en tránsito' "
                                              "AND ID_INTERNO = 'T'"))
                    .isValid());
}

} // namespace
