// Two server processes on one company database, as two instances of the service (or a
// second machine) would run: phones' registrations of one article, location and responsible
// sent to both at once end in one count row whose count is the exact sum.
#include "concurrent_calls.h"

#include "firebird_env.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace servertest;

namespace {

const QString kRegistered = QStringLiteral("Registrado");

} // namespace

class TwoServers : public CountAppTest {};

TEST_F(TwoServers, RegistrationsOfOneArticleSentToBothMakeOneCountRowWithTheExactSum)
{
    ServerProcess first(*company), second(*company);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(second.started());

    // Every call its own registration id; the phones send again what did not answer
    // "Registrado", as the app does.
    constexpr int kCalls = 30;
    auto phone = [&](int port, int firstId, const QString &key) {
        QStringList failures;
        for (int i = 0; i < kCalls; ++i) {
            Registration r;
            r.ClaveArt = key;
            r.ArticuloID = key == u"T100" ? 1001 : 0;
            r.RegistroAppID = firstId + i;
            r.Token = QStringLiteral("TOKEN-%1").arg(port);
            QString body;
            for (int attempt = 0; attempt < 20 && body != kRegistered; ++attempt)
                body = postTo(port, company->registrarTarget(r));
            if (body != kRegistered)
                failures << body;
        }
        return failures;
    };
    for (const QString &key : {QStringLiteral("T100"), QStringLiteral("NOEXISTE")}) {
        SCOPED_TRACE(key.toStdString());
        auto a = std::async(std::launch::async, phone, first.port(), 1, key);
        auto b = std::async(std::launch::async, phone, second.port(), 1001, key);
        EXPECT_EQ(a.get().join(u'|'), QString());
        EXPECT_EQ(b.get().join(u'|'), QString());
    }

    const auto counted = company->rows(QStringLiteral(
        "SELECT CONTEO1, RESPONSABLE FROM QDARVELO_INVENTARIO WHERE ARTICULO_ID = 1001"));
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0][0].toDecimal(2).toString(), QStringLiteral("%1.00").arg(2 * kCalls));
    const auto unmatched = company->rows(QStringLiteral(
        "SELECT CONTEO1 FROM QDARVELO_INEXISTENTES WHERE CLAVE = 'NOEXISTE'"));
    ASSERT_EQ(unmatched.size(), 1u);
    EXPECT_EQ(unmatched[0][0].toDecimal(2).toString(), QStringLiteral("%1.00").arg(2 * kCalls));
    EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO_APP")), 4 * kCalls);
}

TEST_F(TwoServers, APhoneWaitsForTheDesksChangeOnlyUpToItsLockTimeoutThenSendsAgain)
{
    Registration r;
    ASSERT_EQ(company->registrar(r), kRegistered);
    // The desk edits the count row and keeps it locked.
    db::Attachment desk = db::Attachment::attach(company->erp.companyParams);
    db::Transaction edit = desk.startTransaction();
    edit.execute(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO1 = 10 WHERE ARTICULO_ID = 1001"));

    r.RegistroAppID = 2;
    EXPECT_EQ(company->registrar(r),
              QStringLiteral("Error general: Los datos del conteo están en uso en otra estación. "
                             "Envíe el registro de nuevo."));
    EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO_APP")), 1);

    edit.commit();
    EXPECT_EQ(company->registrar(r), kRegistered);
    EXPECT_EQ(company->one(QStringLiteral("SELECT CONTEO1 FROM QDARVELO_INVENTARIO WHERE ARTICULO_ID = 1001"))[0]
                  .toDecimal(2).toString(),
              QStringLiteral("11.00"));
}
