// The demo company answers the verification desk and picking list apps: its stations,
// preferences, the document assigned to its first token (with an article of lots), its
// pickers with their lists and a cancelled one.
#include "concurrent_calls.h"

#include "firebird_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUrl>

using namespace servertest;

namespace {

class DemoCompany : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testenv::PrivateServer::available())
            GTEST_SKIP() << "no private Firebird server in this run";
        testenv::ErpFixtureOptions options;
        options.privateServer = true;
        options.demoData = true;
        options.demo.days = 1;
        erp = testenv::makeErpFixture(options);
        user = QStringLiteral("MESA_%1").arg(QCoreApplication::applicationPid());
        erp.addUser(user, password);
        const QString folder = testenv::scratchFolder();
        QString data = erp.folder;
        data.chop(1);
        writeFile(folder + "/Conexion.ini", conexionIniText(data, erp.companyName + ".fdb", "SYSDBA",
                                                            testenv::PrivateServer::sysdbaPassword()));
        server = std::make_unique<RunningServer>(folder);
        ASSERT_TRUE(server->form->started());
    }

    QString call(const QString &method, const QStringList &arguments) const
    {
        std::string target = "/Norva/VTS/Metodo/" + method.toStdString();
        for (const QString &a : QStringList{erp.companyName + ".fdb"} + arguments)
            target += '/' + QUrl::toPercentEncoding(a).toStdString();
        return postTo(server->port, target);
    }
    QString callAs(const QString &method, const QStringList &arguments) const
    {
        return call(method, QStringList{user, password} + arguments);
    }

    testenv::ErpFixture erp;
    QString user;
    QString password = QStringLiteral("Mesa.2026");
    std::unique_ptr<RunningServer> server;
};

TEST_F(DemoCompany, AnswersTheVerificationDeskAndThePickingLists)
{
    EXPECT_EQ(callAs("MesaVerGetEstacion", {"TKN-MESA-01", "25"}), "ok;Mesa 1");
    EXPECT_EQ(callAs("MesaVerGetEstacion", {"TKN-CAJA-01", "18"}), "ok;Caja 1");
    EXPECT_TRUE(callAs("MesaVerGetConfig", {"TKN-MESA-01"})
                    .startsWith("ok;Preferencias;VALUES('1','VerificarLotes','B','S'),"));
    const QString rows = callAs("MesVerGetDoctoVerif", {"", "TKN-MESA-01"});
    EXPECT_TRUE(rows.startsWith("ok;V;VALUES(")) << rows.toStdString();
    EXPECT_TRUE(rows.contains("','L','VE','P','R')")) << rows.toStdString();
    EXPECT_TRUE(callAs("MesaVerGetClaves", {"TKN-MESA-01", "20", "0", "N"}).startsWith("ok;:;VALUES("));
    EXPECT_TRUE(callAs("MesaVerGetArticulos", {"TKN-MESA-01", "20", "1", "N"}).startsWith("ok;:;VALUES("));

    EXPECT_NE(call("MesaVerGetSurtidor", {"S01"}), "0");
    EXPECT_TRUE(call("MesaVerGetListaSurtido", {"S01"}).startsWith("ok;:;VALUES('"));
    // The cancelled list is reported to a picker of its rows.
    db::Transaction tr = erp.company.startTransaction();
    const db::Row cancelled = tr.queryOne(
        "SELECT FIRST 1 P.NO_LISTA_SURTIDO, S.CLAVE FROM QD_PEDIDOS_SURTIDOS P "
        "JOIN QD_PEDIDOS_SURTIDOS_DET R ON R.QD_PEDIDO_SURTIDO_ID = P.QD_PEDIDO_SURTIDO_ID "
        "JOIN QD_SURTIDORES S ON S.SURTIDOR_ID = R.SURTIDOR_ID WHERE P.CANCELADO = 'S'");
    tr.commit();
    ASSERT_TRUE(cancelled.isValid());
    const QString status = call("MesVerGetEstatusListSurt", {cancelled[1].toString()});
    ASSERT_TRUE(status.startsWith("ok;:;")) << status.toStdString();
    EXPECT_TRUE(status.mid(5).split(u',').contains(cancelled[0].toString())) << status.toStdString();
}

} // namespace
