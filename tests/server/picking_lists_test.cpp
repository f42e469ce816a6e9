// The picking-list app's methods over HTTP against a company on the private Firebird
// server: the picker's id, the rows of his pending lists, the verification of a row (the
// quantity added in the database, also by two calls at once) and the cancelled lists.
#include "concurrent_calls.h"

#include "db/script.h"
#include "db/transaction.h"

#include <gtest/gtest.h>

#include <thread>

using namespace servertest;

namespace {

const QString kUnknownPicker = QStringLiteral(
    "El surtidor no se encuentra registrado en el módulo de Halcor Ventas.");

// Pickers 1 "S01" and 2 "S02" (3 "S03" has no list). Lists, all of orders of warehouse 10:
//   100 (number 1): rows 1000 (1001, picker 1), 1001 (1005, picker 1), 1002 (1003, picker 2);
//   101 (number 2): row 1010 (1004, picker 1), cancelled by its flag;
//   102 (number 3): row 1020 (1006, picker 1), its sales order cancelled; an invoice of the
//                   same folio is not;
//   103 (number 4): row 1030 (1001, picker 1), verified by the sales module;
//   104 (number 5): row 1040 (1003, picker 1), finished by picker 1 in the app.
class PickingListsTest : public CountAppTest {
protected:
    void SetUp() override
    {
        CountAppTest::SetUp();
        if (IsSkipped())
            return;
        db::runScript(company->erp.company, QString::fromUtf8(R"(
            INSERT INTO QD_SURTIDORES (SURTIDOR_ID, CLAVE, NOMBRE) VALUES (1, 'S01', 'Juan');
            INSERT INTO QD_SURTIDORES (SURTIDOR_ID, CLAVE, NOMBRE) VALUES (2, 'S02', 'María');
            INSERT INTO QD_SURTIDORES (SURTIDOR_ID, CLAVE, NOMBRE) VALUES (3, 'S03', 'José');
            INSERT INTO QD_ZONAS_ENTREGA (ZONA_ENTREGA_ID, NOMBRE) VALUES (1, 'Andén O''Neil');
            INSERT INTO VIAS_EMBARQUE (VIA_EMBARQUE_ID, NOMBRE) VALUES (1, 'Ruta Norte');
            INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE) VALUES (5, 'Ferretería O’Hara');
            INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID, ALMACEN_ID, ESTATUS) VALUES (1, 'P', 'P00000001', 5, 10, 'N');
            INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID, ALMACEN_ID, ESTATUS) VALUES (2, 'P', 'P00000002', 5, 10, 'N');
            INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID, ALMACEN_ID, ESTATUS) VALUES (3, 'P', 'P00000003', 5, 10, 'C');
            INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID, ALMACEN_ID, ESTATUS) VALUES (4, 'F', 'P00000001', 5, 10, 'C');
            INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID, ALMACEN_ID, ESTATUS) VALUES (5, 'P', 'P00000004', 5, 10, 'N');
            INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID, ALMACEN_ID, ESTATUS) VALUES (6, 'P', 'P00000005', 5, 10, 'N');
            INSERT INTO QD_PEDIDOS_SURTIDOS (QD_PEDIDO_SURTIDO_ID, FOLIO, NO_LISTA_SURTIDO, FECHA_HORA_LISTA_SURTIDO, CLIENTE_ID, RUTA_ID, TARA, ZONA_ENTREGA_ID, CANCELADO)
              VALUES (100, 'P00000001', 1, '2026-12-15 09:30:00', 5, 1, 12.5, 1, NULL);
            INSERT INTO QD_PEDIDOS_SURTIDOS (QD_PEDIDO_SURTIDO_ID, FOLIO, NO_LISTA_SURTIDO, FECHA_HORA_LISTA_SURTIDO, CLIENTE_ID, RUTA_ID, TARA, ZONA_ENTREGA_ID, CANCELADO)
              VALUES (101, 'P00000002', 2, '2026-12-15 10:00:00', 5, 1, 0, 1, 'S');
            INSERT INTO QD_PEDIDOS_SURTIDOS (QD_PEDIDO_SURTIDO_ID, FOLIO, NO_LISTA_SURTIDO, FECHA_HORA_LISTA_SURTIDO, CLIENTE_ID, RUTA_ID, TARA, ZONA_ENTREGA_ID, CANCELADO)
              VALUES (102, 'P00000003', 3, '2026-12-15 10:00:00', 5, 1, 0, 1, 'N');
            INSERT INTO QD_PEDIDOS_SURTIDOS (QD_PEDIDO_SURTIDO_ID, FOLIO, NO_LISTA_SURTIDO, FECHA_HORA_LISTA_SURTIDO, CLIENTE_ID, RUTA_ID, TARA, ZONA_ENTREGA_ID, CANCELADO, FECHA_HORA_INI_VERIFICACION, FECHA_HORA_FIN_VERIFICACION)
              VALUES (103, 'P00000004', 4, '2026-12-15 10:00:00', 5, 1, 0, 1, NULL, '2026-12-15 11:00:00', '2026-12-15 11:10:00');
            INSERT INTO QD_PEDIDOS_SURTIDOS (QD_PEDIDO_SURTIDO_ID, FOLIO, NO_LISTA_SURTIDO, FECHA_HORA_LISTA_SURTIDO, CLIENTE_ID, RUTA_ID, TARA, ZONA_ENTREGA_ID, CANCELADO)
              VALUES (104, 'P00000005', 5, '2026-12-15 10:00:00', 5, 1, 0, 1, NULL);
            INSERT INTO QD_PEDIDOS_SURTIDOS_DET (QD_PEDIDO_SURTIDO_DET_ID, QD_PEDIDO_SURTIDO_ID, SURTIDOR_ID, ARTICULO_ID, CANT_COMPROM_ACT) VALUES (1000, 100, 1, 1001, 3);
            INSERT INTO QD_PEDIDOS_SURTIDOS_DET (QD_PEDIDO_SURTIDO_DET_ID, QD_PEDIDO_SURTIDO_ID, SURTIDOR_ID, ARTICULO_ID, CANT_COMPROM_ACT) VALUES (1001, 100, 1, 1003, 1.25);
            INSERT INTO QD_PEDIDOS_SURTIDOS_DET (QD_PEDIDO_SURTIDO_DET_ID, QD_PEDIDO_SURTIDO_ID, SURTIDOR_ID, ARTICULO_ID, CANT_COMPROM_ACT) VALUES (1002, 100, 2, 1003, 2);
            INSERT INTO QD_PEDIDOS_SURTIDOS_DET (QD_PEDIDO_SURTIDO_DET_ID, QD_PEDIDO_SURTIDO_ID, SURTIDOR_ID, ARTICULO_ID, CANT_COMPROM_ACT) VALUES (1010, 101, 1, 1004, 1);
            INSERT INTO QD_PEDIDOS_SURTIDOS_DET (QD_PEDIDO_SURTIDO_DET_ID, QD_PEDIDO_SURTIDO_ID, SURTIDOR_ID, ARTICULO_ID, CANT_COMPROM_ACT) VALUES (1020, 102, 1, 1006, 1);
            INSERT INTO QD_PEDIDOS_SURTIDOS_DET (QD_PEDIDO_SURTIDO_DET_ID, QD_PEDIDO_SURTIDO_ID, SURTIDOR_ID, ARTICULO_ID, CANT_COMPROM_ACT) VALUES (1030, 103, 1, 1001, 1);
            INSERT INTO QD_PEDIDOS_SURTIDOS_DET (QD_PEDIDO_SURTIDO_DET_ID, QD_PEDIDO_SURTIDO_ID, SURTIDOR_ID, ARTICULO_ID, CANT_COMPROM_ACT) VALUES (1040, 104, 1, 1003, 1);
            INSERT INTO QD_LISTAS_SURTIDO_SURTIDORES (LISTA_SURTIDO_SURTIDOR, QD_PEDIDO_SURTIDO_ID, SURTIDOR_ID, FECHA_HORA_INI_VERIFICACION_APP) VALUES (1, 100, 1, '2026-12-15 12:00:00');
            INSERT INTO QD_LISTAS_SURTIDO_SURTIDORES (LISTA_SURTIDO_SURTIDOR, QD_PEDIDO_SURTIDO_ID, SURTIDOR_ID) VALUES (2, 100, 2);
            INSERT INTO QD_LISTAS_SURTIDO_SURTIDORES (LISTA_SURTIDO_SURTIDOR, QD_PEDIDO_SURTIDO_ID, SURTIDOR_ID, FECHA_HORA_INI_VERIFICACION_APP, FECHA_HORA_FIN_VERIFICACION_APP) VALUES (5, 104, 1, '2026-12-15 12:00:00', '2026-12-15 12:05:00');
            COMMIT;)"));
    }

    QString call(const QString &method, const QStringList &arguments) const
    {
        return company->call(method, QStringList{company->databaseName} + arguments);
    }

    // The arguments of `MesVerSetDoctoVerifT` after the database.
    static QStringList verification(const QString &picker, const QString &row, const QString &quantity,
                                    const QString &list = QStringLiteral("100"),
                                    const QString &start = QStringLiteral("16-12-2026 08:00:00"),
                                    const QString &end = QStringLiteral("16-12-2026 08:15:30"))
    {
        return {picker, row, quantity, list, QStringLiteral("P00000001"), start, end};
    }

    db::Value verifiedQuantity(int row) const
    {
        return company->one("SELECT CANTIDAD_VERIFICADA_APP FROM QD_PEDIDOS_SURTIDOS_DET "
                            "WHERE QD_PEDIDO_SURTIDO_DET_ID = :R", {{"R", row}})[0];
    }
};

TEST_F(PickingListsTest, PickerIdByKeyInAnyCase)
{
    EXPECT_EQ(call("MesaVerGetSurtidor", {"S02"}), "2");
    EXPECT_EQ(call("MesaVerGetSurtidor", {"BUSCAR-s01"}), "1");
    EXPECT_EQ(call("MesaVerGetSurtidor", {"S99"}), "0");
    EXPECT_EQ(call("MesaVerGetSurtidor", {""}), "0");
}

TEST_F(PickingListsTest, ListRowsOfThePendingListsAreSentAndMarked)
{
    // Article 1003 has no key of role 17 (its first key is sent) and no location in the
    // warehouse; the texts' apostrophes are doubled, typographic ones as well.
    EXPECT_EQ(call("MesaVerGetListaSurtido", {"Buscar-S01"}),
              QString::fromUtf8(
                  "ok;:;VALUES"
                  "('1000','1','ST','P00000001','Ferretería O''Hara','T100','Tornillo 3/8','PASILLO-1','N',"
                  "'3','3','0','3','0','1000','100','1001','N','ST','Andén O''Neil','2026-12-15','Ruta Norte','12.5'),"
                  "('1001','1','ST','P00000001','Ferretería O''Hara','CAJA12','Caja de tornillos','','N',"
                  "'1.25','1.25','0','1.25','0','1001','100','1003','N','ST','Andén O''Neil','2026-12-15','Ruta Norte','12.5')"));
    const std::vector<db::Row> flags = company->rows(
        "SELECT QD_PEDIDO_SURTIDO_DET_ID, SINCRONIZADO_APP FROM QD_PEDIDOS_SURTIDOS_DET ORDER BY 1");
    for (const db::Row &r : flags)
        EXPECT_EQ(r[1].toString(), r[0].toInt() == 1000 || r[0].toInt() == 1001 ? "S" : "N") << r[0].toInt();
    // Sent again on the next call.
    EXPECT_TRUE(call("MesaVerGetListaSurtido", {"S01"}).startsWith("ok;:;VALUES('1000'"));
    EXPECT_TRUE(call("MesaVerGetListaSurtido", {"S02"}).startsWith("ok;:;VALUES('1002','1','ST'"));
}

TEST_F(PickingListsTest, UnknownPickerNoListAndCancelledLists)
{
    EXPECT_EQ(call("MesaVerGetListaSurtido", {"S99"}), "E;:;" + kUnknownPicker);
    EXPECT_EQ(call("MesVerGetEstatusListSurt", {"S99"}), "E;:;" + kUnknownPicker);
    EXPECT_EQ(call("MesaVerGetListaSurtido", {"S03"}), "ok;:;VALUES");
    EXPECT_EQ(call("MesVerGetEstatusListSurt", {"S03"}), "ok;:;");
    // Cancelled by the flag (2) and by the sales order (3); the invoice of folio 1 is not the order.
    EXPECT_EQ(call("MesVerGetEstatusListSurt", {"s01"}), "ok;:;2,3");
    EXPECT_EQ(call("MesVerGetEstatusListSurt", {"S02"}), "ok;:;");
}

TEST_F(PickingListsTest, AVerificationAddsTheQuantityAndSetsThePickersTimes)
{
    EXPECT_EQ(call("MesVerSetDoctoVerifT", verification("Buscar-S01", "1000", "2.5")), "ok");
    EXPECT_EQ(call("MesVerSetDoctoVerifT", verification("S01", "1000", "1",  "100",
                                                          "16-12-2026 09:00:00", "16-12-2026 09:20")), "ok");
    EXPECT_EQ(verifiedQuantity(1000).toDecimal(5), db::Decimal(35, 1));
    const db::Row times = company->one(
        "SELECT FECHA_HORA_INI_VERIFICACION_APP, FECHA_HORA_FIN_VERIFICACION_APP "
        "FROM QD_LISTAS_SURTIDO_SURTIDORES WHERE QD_PEDIDO_SURTIDO_ID = 100 AND SURTIDOR_ID = 1");
    EXPECT_EQ(times[0].toDateTime(), QDateTime(QDate(2026, 12, 16), QTime(9, 0, 0)));
    EXPECT_EQ(times[1].toDateTime(), QDateTime(QDate(2026, 12, 16), QTime(9, 20, 0)));
    // The other picker's times stay.
    EXPECT_TRUE(company->one("SELECT FECHA_HORA_FIN_VERIFICACION_APP FROM QD_LISTAS_SURTIDO_SURTIDORES "
                             "WHERE LISTA_SURTIDO_SURTIDOR = 2")[0].isNull());
    // Finished in the app: the list is no longer sent to him.
    EXPECT_EQ(call("MesaVerGetListaSurtido", {"S01"}), "ok;:;VALUES");
}

TEST_F(PickingListsTest, AVerificationNeedsAKnownPickerAndARowOfHisListAndReadableValues)
{
    struct Case {
        QStringList arguments;
        QString answer;
    } cases[] = {
        {verification("S99", "1000", "1"), "Error: " + kUnknownPicker},
        {verification("S02", "1000", "1"), "Error: El renglón 1000 no pertenece a la lista de surtido 100 del surtidor."},
        {verification("S01", "1010", "1"), "Error: El renglón 1010 no pertenece a la lista de surtido 100 del surtidor."},
        {verification("S01", "1000", "1,5"), "Error: '1,5' no es un número válido."},
        {verification("S01", "uno", "1"), "Error: 'uno' no es un número entero válido."},
        {verification("S01", "1000", "1", "100", "32-12-2026 08:00:00"), "Error: '32/12/2026 08:00:00' no es una fecha y hora válida."},
        {verification("S01", "1000", "1", "100", "16-12-2026 08:00:00", ""), "Error: '' no es una fecha y hora válida."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(call("MesVerSetDoctoVerifT", c.arguments), c.answer) << c.arguments.join(' ').toStdString();
    EXPECT_TRUE(verifiedQuantity(1000).isNull());
    EXPECT_TRUE(company->one("SELECT FECHA_HORA_FIN_VERIFICACION_APP FROM QD_LISTAS_SURTIDO_SURTIDORES "
                             "WHERE LISTA_SURTIDO_SURTIDOR = 1")[0].isNull());
}

// Two verifications of one row at once: a transaction of the test holds the row changed
// until both calls wait on a lock, then commits its own addition; all three count.
TEST_F(PickingListsTest, TwoVerificationsOfOneRowAtOnceBothCount)
{
    db::Transaction blocker = company->erp.company.startTransaction();
    blocker.execute("UPDATE QD_PEDIDOS_SURTIDOS_DET SET CANTIDAD_VERIFICADA_APP = "
                    "COALESCE(CANTIDAD_VERIFICADA_APP, 0) + 1 WHERE QD_PEDIDO_SURTIDO_DET_ID = 1000");
    QString first, second;
    const auto target = [&](const QString &quantity) {
        return company->target("MesVerSetDoctoVerifT",
                               QStringList{company->databaseName} + verification("S01", "1000", quantity));
    };
    std::thread a([&] { first = postTo(company->server->port, target("2.5")); });
    std::thread b([&] { second = postTo(company->server->port, target("4")); });
    const bool met = waitForRunningStatements(*company, "UPDATE QD_", 2);
    blocker.commit();
    a.join();
    b.join();
    ASSERT_TRUE(met);
    EXPECT_EQ(first, "ok");
    EXPECT_EQ(second, "ok");
    EXPECT_EQ(verifiedQuantity(1000).toDecimal(5), db::Decimal(75, 1));
}

} // namespace
