// The picture of a rendered label (`updateEtiqGetTicket`) over HTTP: the demo's own templates
// rendered for an article of a company on the private Firebird server, the JPEG decoded and
// its bar code or QR code read back with zbarimg; the failures; two renders at once.
#include "count_app_fixture.h"

#include "erp/label_templates.h"
#include "firebird_env.h"

#include "db/script.h"
#include "text/base64.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace servertest {
namespace {

const QString kOk = QStringLiteral("Ok_XSPX_");
const QString kFailed = QStringLiteral("Error_XSPX_");
const QString kRenderFailed = QStringLiteral("Error_XSPX_Ocurrió un error al generar la imagen. Error: ");

// Formats: 1 the shelf label, 2 the price tag, 3 a template file that is missing, 4 a file
// that is no template.
class LabelTicketTest : public CountAppTest {
protected:
    void SetUp() override
    {
        CountAppTest::SetUp();
        if (IsSkipped())
            return;
        folder = testenv::scratchFolder() + QStringLiteral("/Etiquetas");
        erp::writeLabelTemplates(folder);
        writeFile(folder + QStringLiteral("/Roto.fr3"), "<TfrxReport><sin cerrar");
        company->execute(QStringLiteral("INSERT INTO QDETIQ_PREFER (NOMBRE, VALOR) VALUES ('RutaFormasApp', :V)"),
                         {{QStringLiteral("V"), folder}});
        db::runScript(company->erp.company, QString::fromUtf8(R"(
            INSERT INTO QDETIQ_FORMA_NO_ALPASO (FORMA_NO_ALPASO_ID, FORMA, ES_APP) VALUES (1, 'Etiqueta anaquel.fr3', 'S');
            INSERT INTO QDETIQ_FORMA_NO_ALPASO (FORMA_NO_ALPASO_ID, FORMA, ES_APP) VALUES (2, 'Etiqueta chica.fr3', 'S');
            INSERT INTO QDETIQ_FORMA_NO_ALPASO (FORMA_NO_ALPASO_ID, FORMA, ES_APP) VALUES (3, 'Falta.fr3', 'S');
            INSERT INTO QDETIQ_FORMA_NO_ALPASO (FORMA_NO_ALPASO_ID, FORMA, ES_APP) VALUES (4, 'Roto.fr3', 'S');
            INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, MONEDA_ID) VALUES (-1, 1001, 42, 120.5, 1);
            COMMIT;)"));
    }

    QString ticket(const QString &key, int format, httplib::Client *client = nullptr) const
    {
        const QStringList args{company->databaseName, company->user, company->password, key,
                               QString::number(format)};
        if (!client)
            return company->call(QStringLiteral("EtiqGetTicket"), args);
        const Answer a = send(*client, "POST", company->target(QStringLiteral("EtiqGetTicket"), args));
        return a.status == 200 ? QString::fromStdString(a.body) : QStringLiteral("<HTTP %1>").arg(a.status);
    }

    // The JPEG of an "Ok" answer (empty when the answer is another).
    static QByteArray picture(const QString &answer)
    {
        if (!answer.startsWith(kOk))
            return QByteArray();
        return text::fromBase64(QStringView(answer).mid(kOk.size())).value_or(QByteArray());
    }

    // What zbarimg reads in the picture (the codes' data, one per line).
    QString codes(const QByteArray &jpeg, const QString &name) const
    {
        const QString path = testenv::scratchFolder() + u'/' + name + QStringLiteral(".jpg");
        writeFile(path, jpeg);
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
        if (!zbar.waitForFinished(30000))
            return QStringLiteral("<zbarimg did not finish>");
        return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    }

    QString folder;
};

TEST_F(LabelTicketTest, ShelfLabelAndPriceTagCarryTheKey)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        << "zbarimg (Debian package zbar-tools) is needed";
    const QString shelf = ticket(QStringLiteral("Buscar-t100"), 1);
    const QByteArray jpeg = picture(shelf);
    ASSERT_FALSE(jpeg.isEmpty()) << shelf.left(300).toStdString();
    QImage image;
    ASSERT_TRUE(image.loadFromData(jpeg, "JPEG"));
    // 65 x 55 mm.
    EXPECT_NEAR(double(image.width()) / image.height(), 65.0 / 55.0, 0.02);
    EXPECT_EQ(codes(jpeg, QStringLiteral("anaquel")), QStringLiteral("T100"));

    const QByteArray tag = picture(ticket(QStringLiteral("TAL"), 2));
    ASSERT_FALSE(tag.isEmpty());
    EXPECT_EQ(codes(tag, QStringLiteral("chica")), QStringLiteral("TAL"));
}

TEST_F(LabelTicketTest, Failures)
{
    EXPECT_EQ(ticket(QStringLiteral("NOEXISTE"), 1),
              kFailed + QStringLiteral("<Error>No se encontró la clave solicitada.</Error>"));
    EXPECT_EQ(ticket(QStringLiteral("T100"), 99),
              kRenderFailed + QStringLiteral("No se encontró el formato indicado: ") + folder + u'/');
    EXPECT_EQ(ticket(QStringLiteral("T100"), 3),
              kRenderFailed + QStringLiteral("No se encontró el formato indicado: ") + folder +
                  QStringLiteral("/Falta.fr3"));
    EXPECT_TRUE(ticket(QStringLiteral("T100"), 4).startsWith(kRenderFailed));
    EXPECT_EQ(company->call(QStringLiteral("EtiqGetTicket"),
                            {QString(), company->user, company->password, QStringLiteral("T100"),
                             QStringLiteral("1")}),
              kFailed + QStringLiteral("Conectando a la base de datos: El nombre de la base de datos es incorrecto."));
    company->execute(QStringLiteral("UPDATE QDETIQ_PREFER SET VALOR = '  ' WHERE NOMBRE = 'RutaFormasApp'"));
    EXPECT_EQ(ticket(QStringLiteral("T100"), 1),
              kFailed + QStringLiteral("Configure la ruta de formas a usar por la App desde el servidor."));
}

// Each call answers the label it rendered itself, while another call renders at the same time.
TEST_F(LabelTicketTest, TwoRendersAtOnceGetTheirOwnLabels)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty());
    const QString keys[2] = {QStringLiteral("T100"), QStringLiteral("TAL")};
    std::vector<QByteArray> pictures[2];
    std::atomic<int> ready{0};
    auto render = [&](int who) {
        auto client = company->server->client();
        ++ready;
        while (ready.load() < 2) {
        }
        for (int i = 0; i < 6; ++i)
            pictures[who].push_back(picture(ticket(keys[who], 1, client.get())));
    };
    std::thread a(render, 0), b(render, 1);
    a.join();
    b.join();
    for (int who = 0; who < 2; ++who) {
        ASSERT_EQ(pictures[who].size(), 6u);
        // The labels of one article are the same picture; each is read back once.
        for (const QByteArray &p : pictures[who])
            EXPECT_EQ(p, pictures[who].front()) << keys[who].toStdString();
        EXPECT_EQ(codes(pictures[who].front(), keys[who]), keys[who]);
    }
    EXPECT_NE(pictures[0].front(), pictures[1].front());
}

} // namespace
} // namespace servertest
