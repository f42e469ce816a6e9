// The count rule on two connections at once, as a second workstation, a phone's call or
// another server process would run it: the second one finds no row, the first one's row
// arrives before the second one writes, and the second capture must end in that row.
#include "desktop/inventory/capture_import.h"
#include "inventory/count_registration.h"

#include "company_fixture.h"
#include "firebird_env.h"
#include "second_connection.h"
#include "scripted_messages.h"

#include "db/db.h"

#include <gtest/gtest.h>

#include <QFile>

#include <future>

using inventory::Capture;
using inventory::CountRegistrar;
using inventory::RegistrationPolicy;
using inventory::Scope;

namespace {

const Scope kScope{10, 1};

RegistrationPolicy deskPolicy()
{
    RegistrationPolicy p;
    p.numbers = text::NumberFormat::invariant();
    return p;
}

Capture capture(const QString &key, const QString &quantity, const QString &responsible = QStringLiteral("R1"))
{
    return Capture{key, quantity, QStringLiteral("1"), QStringLiteral("A1"), responsible,
                   QString(), QString(), QString(), QStringLiteral("16/12/2026 10:00:00")};
}

TEST(ConcurrentRegistration, SecondWriterOfOneArticleOrKeyAddsToTheFirstWritersRow)
{
    struct Case {
        const char *what;
        QString key;
        QString table;           // where the capture goes
        QString insertStart;     // the statement the second writer waits in
        bool firstCommits;
        const char *expected;    // the one row's CONTEO1
    };
    const Case cases[] = {
        {"article, first commits", QStringLiteral("T100"), QStringLiteral("QDARVELO_INVENTARIO"),
         QStringLiteral("INSERT INTO QDARVELO_INVENTARIO "), true, "5.00"},
        {"article, first rolls back", QStringLiteral("T100"), QStringLiteral("QDARVELO_INVENTARIO"),
         QStringLiteral("INSERT INTO QDARVELO_INVENTARIO "), false, "3.00"},
        {"unmatched key, first commits", QStringLiteral("NOEXISTE"), QStringLiteral("QDARVELO_INEXISTENTES"),
         QStringLiteral("INSERT INTO QDARVELO_INEXISTENTES"), true, "5.00"},
        {"unmatched key, first rolls back", QStringLiteral("NOEXISTE"), QStringLiteral("QDARVELO_INEXISTENTES"),
         QStringLiteral("INSERT INTO QDARVELO_INEXISTENTES"), false, "3.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db::Attachment first = testenv::inventoryCompany();
        db::Attachment second = db::Attachment::attach(first.params());
        const int secondId = testenv::connectionId(second);

        db::Transaction one = first.startTransaction();
        ASSERT_TRUE(CountRegistrar(one, kScope, deskPolicy()).registerCount(capture(c.key, QStringLiteral("2"))).registered());

        auto other = std::async(std::launch::async, [&] {
            db::Transaction two = second.startTransaction();
            const auto r = CountRegistrar(two, kScope, deskPolicy()).registerCount(capture(c.key, QStringLiteral("3")));
            two.commit();
            return r;
        });
        const testenv::ReleaseOnExit release(one);
        ASSERT_TRUE(testenv::waitForStatement(first, secondId, c.insertStart));
        if (c.firstCommits)
            one.commit();
        else
            one.rollback();
        const inventory::RegistrationResult r = other.get();
        EXPECT_TRUE(r.registered()) << r.message.toStdString();

        db::Transaction look = first.startTransaction();
        // The table names are the cases' own literals.
        const auto rows = look.query(QStringLiteral("SELECT CONTEO1 FROM ") + c.table);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0].toDecimal(2).toString(), QString::fromLatin1(c.expected));
        look.commit();
    }
}

TEST(ConcurrentRegistration, ACaptureFileAndAPhoneOfOneArticleNeverMakeTwoRows)
{
    // Many captures of one article from two connections, one transaction each, interleaved
    // as the engine lets them: one row, and its count is the exact sum.
    db::Attachment first = testenv::inventoryCompany();
    db::Attachment second = db::Attachment::attach(first.params());
    auto writer = [&](const db::Attachment &company, int captures) {
        for (int i = 0; i < captures; ++i) {
            for (int attempt = 0;; ++attempt) {
                db::Transaction tr = company.startTransaction();
                try {
                    CountRegistrar(tr, kScope, deskPolicy()).registerCount(capture(QStringLiteral("T100"), QStringLiteral("1")));
                    tr.commit();
                    break;
                } catch (const db::Error &e) {
                    tr.rollbackIfActive();
                    // Two updates of one row meet in a conflict; the caller sends again.
                    if (!db::isUpdateConflict(e) || attempt > 50)
                        throw;
                }
            }
        }
    };
    auto a = std::async(std::launch::async, writer, first, 40);
    auto b = std::async(std::launch::async, writer, second, 40);
    a.get();
    b.get();
    db::Transaction look = first.startTransaction();
    const auto rows = look.query(QStringLiteral("SELECT CONTEO1 FROM QDARVELO_INVENTARIO"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toDecimal(2).toString(), QStringLiteral("80.00"));
    look.commit();
}

TEST(ConcurrentRegistration, ACaptureFileMeetingAPhonesChangeRunsAgainWholeFromACleanTransaction)
{
    db::Attachment desk = testenv::inventoryCompany();
    db::Attachment phone = db::Attachment::attach(desk.params());
    {
        db::Transaction tr = desk.startTransaction();
        CountRegistrar(tr, kScope, deskPolicy()).registerCount(capture(QStringLiteral("T100"), QStringLiteral("1")));
        tr.commit();
    }
    // The phone adds 4 to the row and has not committed when the file reaches it.
    db::Transaction call = phone.startTransaction();
    call.execute(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO1 = CONTEO1 + 4 WHERE ARTICULO_ID = 1001"));

    const QString path = testenv::scratchFolder() + QStringLiteral("/captura.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("NOEXISTE,3,1,A1,R1,16/12/2026 10:00:00\r\nT100,2,1,A1,R1,16/12/2026 10:01:00\r\n");
    }
    ui::ScriptedMessages messages;
    const int deskId = testenv::connectionId(desk);
    auto import = std::async(std::launch::async, [&] {
        return inventory::CaptureImporter(desk, kScope, deskPolicy(), messages).importCaptureText(path);
    });
    const testenv::ReleaseOnExit release(call);
    ASSERT_TRUE(testenv::waitForStatement(phone, deskId, QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO1")));
    call.commit();
    const inventory::ImportResult r = import.get();
    EXPECT_TRUE(r.committed);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Se agregaron los nuevos artículos. Renglones registrados: 2"));

    db::Transaction look = desk.startTransaction();
    EXPECT_EQ(look.queryOne(QStringLiteral("SELECT CONTEO1 FROM QDARVELO_INVENTARIO"))[0].toDecimal(2).toString(),
              QStringLiteral("7.00"));
    // The line before the conflict was registered once, by the run that committed.
    EXPECT_EQ(look.queryOne(QStringLiteral("SELECT CONTEO1 FROM QDARVELO_INEXISTENTES"))[0].toDecimal(2).toString(),
              QStringLiteral("3.00"));
    look.commit();
}

} // namespace
