// The count registration rule on a real company database with the module installed.
#include "inventory/count_registration.h"

#include "db/db.h"
#include "erp/erp_schema.h"
#include "erp/module_metadata.h"
#include "company_fixture.h"
#include "firebird_env.h"

#include <gtest/gtest.h>

#include <ctime>

using inventory::Capture;
using inventory::CountRegistrar;
using inventory::Outcome;
using inventory::RegistrationPolicy;
using inventory::Scope;
using text::Decimal;

namespace {

// Warehouse used by every registrar scope; the event insert writes the same value as the literal
// 10, so the two must change together.
constexpr int kWarehouse = 10;
// Branch used by every registrar scope; the event insert writes the same value as the literal 1.
constexpr int kBranch = 1;

// One company, made once for the suite; every test works in a transaction it rolls back.
class CountRule : public ::testing::Test {
protected:
    // Opens the company once for the whole suite, so every test shares one attachment and isolates
    // its work only through its own transaction.
    static void SetUpTestSuite()
    {
        // The attachment is owned through the static pointer until TearDownTestSuite deletes it.
        s_company = new db::Attachment(testenv::inventoryCompany());
    }
    static void TearDownTestSuite()
    {
        delete s_company;
        // Reset so a later suite start does not see a dangling pointer.
        s_company = nullptr;
    }

    // Each test starts in a fresh transaction; helpers and registrars all write through tr.
    void SetUp() override { tr = s_company->startTransaction(); }
    // rollbackIfActive rather than rollback, because some tests commit tr themselves and leave it
    // inactive.
    void TearDown() override { tr.rollbackIfActive(); }

    // The desk's policy with the numbers of the capture files written here ("." decimals).
    RegistrationPolicy desk() const
    {
        // Starts from the desk policy and replaces only the number format, so the test's
        // quantities like "2.5" read with a dot decimal.
        RegistrationPolicy p = inventory::deskPolicy();
        p.numbers = text::NumberFormat::invariant();
        return p;
    }
    // The phone policy carries a user name; the phone test later expects "CONTADOR" in the
    // USUARIO_CONTEO columns.
    RegistrationPolicy phone() const { return inventory::phonePolicy(QStringLiteral("CONTADOR")); }
    // Every registrar is bound to tr, so what it writes is rolled back with the test unless tr is
    // committed.
    CountRegistrar registrar(RegistrationPolicy p) { return CountRegistrar(tr, Scope{kWarehouse, kBranch}, p); }
    CountRegistrar registrar() { return registrar(desk()); }

    // Inserts one row in the event table; the registrar reads these rows to decide whether
    // counting is open-door and which count is current.
    void event(const QString &name, const QDateTime &when, const QString &door = QString())
    {
        // GEN_ID draws the event id from a generator; an empty door is stored as NULL, not as an
        // empty string.
        tr.execute(QStringLiteral("INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, FECHA_HORA, ES_PUERTA_ABIERTA, "
                                  "ALMACEN_ID, SUCURSAL_ID) VALUES (GEN_ID(ID_DOCTOS, 1), :E, :T, :P, 10, 1)"),
                   {{"E", name}, {"T", when}, {"P", door.isEmpty() ? db::Value() : db::Value(door)}});
    }

    // Builds a capture the way a capture file would deliver it: every field is text, including
    // quantity, count and time.
    static Capture capture(const QString &key, const QString &qty, const QString &count,
                           const QString &when = QStringLiteral("16/12/2026 10:00:00"),
                           const QString &loc = QStringLiteral("A1"), const QString &resp = QStringLiteral("R1"))
    {
        // Aggregate order is key, quantity, count, location, responsible, three empty text fields,
        // then the capture time.
        return Capture{key, qty, count, loc, resp, QString(), QString(), QString(), when};
    }

    // Reads the single count row for an article at a location; the registrar keeps one row per
    // such pair.
    db::Row countRow(int articleId, const QString &loc = QStringLiteral("A1"))
    {
        return tr.queryOne(QStringLiteral("SELECT * FROM QDARVELO_INVENTARIO WHERE ARTICULO_ID = :A AND LOCALIZACION = :L"),
                           {{"A", articleId}, {"L", loc}});
    }
    // Counts rows of a table in the current transaction, so uncommitted inserts are included.
    int rows(const QString &table)
    {
        // Table names here are the test's own literals.
        return tr.queryOne(QStringLiteral("SELECT COUNT(*) FROM ") + table)[0].toInt();
    }

    // Shared by all tests; set in SetUpTestSuite and cleared in TearDownTestSuite.
    static db::Attachment *s_company;
    // Replaced per test in SetUp and, in loops, per case.
    db::Transaction tr;
};
db::Attachment *CountRule::s_company = nullptr;

// Count texts: "1" and "3" register; "4", " 1" and "0" convert but are refused with the count
// message; empty, "x" and the eof character throw CaptureError instead of returning a result.
TEST_F(CountRule, CountNumbersAreCheckedBeforeAnythingIsWritten)
{
    // One row per count text, with what the desk policy should do with it.
    struct Case {
        QString count;
        bool error;       // a conversion error for the caller
        bool refused;     // the count message
    } cases[] = {
        {QStringLiteral("1"), false, false}, {QStringLiteral("3"), false, false},
        {QStringLiteral("4"), false, true},  {QStringLiteral(" 1"), false, true},
        {QStringLiteral("0"), false, true},  {QString(), true, false},
        {QStringLiteral("x"), true, false},  {QString(QChar(26)), true, false},
    };
    // Each case runs in the same transaction; refused and throwing cases write nothing, so only
    // the accepted ones add to the T100 row.
    for (const Case &c : cases) {
        // Names the failing count text in the test output.
        SCOPED_TRACE(c.count.toStdString());
        // A new registrar per case, so no state kept inside a registrar carries from one case to
        // the next.
        CountRegistrar r = registrar();
        // Conversion errors surface as exceptions, not as a Refused result.
        if (c.error) {
            EXPECT_THROW(r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("1"), c.count)),
                         inventory::CaptureError);
            continue;
        }
        auto res = r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("1"), c.count));
        // Registered cases add to the same T100 row; only the outcome is checked here, not the
        // quantities.
        EXPECT_EQ(res.outcome, c.refused ? Outcome::Refused : Outcome::Registered);
        if (c.refused) {
            EXPECT_EQ(res.message, inventory::refusals::countAboveThree);
        }
    }
    // The phone's policy never converts: any other text is the count message.
    EXPECT_EQ(registrar(phone()).registerCount(capture(QStringLiteral("T100"), QStringLiteral("1"), QString())).message,
              inventory::refusals::countAboveThree);
}

// Keys T100 and T100-CB both resolve to article 1001, so their captures share one row at location
// A1 whatever the responsible.
TEST_F(CountRule, CapturesAddToOneRowPerArticleAndLocationWhateverTheResponsible)
{
    // Desk policy: dot decimals, so "2.5" is two and a half.
    CountRegistrar r = registrar();
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("2.5"), QStringLiteral("1"))).registered());
    // another key of the same article, another responsible, same location
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("T100-CB"), QStringLiteral("3"), QStringLiteral("1"),
                                        QStringLiteral("16/12/2026 11:00:00"), QStringLiteral("A1"), QStringLiteral("R2")))
                    .registered());
    // Count 2 goes to its own column of the same row.
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("4"), QStringLiteral("2"))).registered());
    db::Row row = countRow(1001);
    // Count 1 sums 2.5 + 3 = 5.5, stored with two decimals as 550/100.
    EXPECT_EQ(row["CONTEO1"].toDecimal(), Decimal(550, 2));
    // Count 2 holds only the single 4.
    EXPECT_EQ(row["CONTEO2"].toDecimal(), Decimal(400, 2));
    EXPECT_TRUE(row["CONTEO3"].isNull());
    // Responsible, key and description come from the capture that created the row; the later R2
    // and T100-CB capture does not overwrite them.
    EXPECT_EQ(row["RESPONSABLE"].toString(), QStringLiteral("R1"));
    EXPECT_EQ(row["CLAVE"].toString(), QStringLiteral("T100"));
    // The description is taken from the article record in the fixture company.
    EXPECT_EQ(row["DESCR"].toString(), QStringLiteral("Tornillo ’3/8’"));
    // LOCAL_VTG is the article's location in the ERP level table, not the capture location A1.
    EXPECT_EQ(row["LOCAL_VTG"].toString(), QStringLiteral("PASILLO-1"));
    // New rows start with CALCULADO set to "N".
    EXPECT_EQ(row["CALCULADO"].toString(), QStringLiteral("N"));
    // closed door: only the capture that made the row stamps it, without suffix
    EXPECT_EQ(row["FECHA_HORA_CAPTURA"].toDateTime(), QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    EXPECT_TRUE(row["FECHA_HORA_CAPTURA2"].isNull());
    // another location is another row
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("1"), QStringLiteral("1"),
                                        QStringLiteral("16/12/2026 10:00:00"), QStringLiteral("B2"))).registered());
    // T100 at A1 and T100 at B2 give two rows.
    EXPECT_EQ(rows(QStringLiteral("QDARVELO_INVENTARIO")), 2);
}

// With the workstation format set to comma decimal and dot grouping, the same text means a
// different number.
TEST_F(CountRule, QuantitiesAreReadInTheWorkstationFormat)
{
    RegistrationPolicy comma = desk();
    // Decimal separator first, grouping separator second.
    comma.numbers = text::NumberFormat{u',', u'.'};
    CountRegistrar r = registrar(comma);
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("2,5"), QStringLiteral("1"))).registered());
    // "2,5" reads as 2.50; reading the comma as grouping would give 25.
    EXPECT_EQ(countRow(1001)["CONTEO1"].toDecimal(), Decimal(250, 2));  // never 25
    // Under this format "2.5" is not a valid quantity and throws rather than registering anything.
    EXPECT_THROW(r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("2.5"), QStringLiteral("1"))),
                 inventory::CaptureError);
    // "nan" is not accepted as a quantity either.
    EXPECT_THROW(r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("nan"), QStringLiteral("1"))),
                 inventory::CaptureError);
}

// A key or quantity that is empty or the eof character is skipped with no message, never refused
// or thrown.
TEST_F(CountRule, EmptyAndEndOfFileTextsAreSkippedSilently)
{
    CountRegistrar r = registrar();
    const QString eof(QChar(26));
    // Four captures: eof key, eof quantity, empty key, empty quantity; none reaches the database.
    for (auto c : {capture(eof, QStringLiteral("1"), QStringLiteral("1")), capture(QStringLiteral("T100"), eof, QStringLiteral("1")),
                   capture(QString(), QStringLiteral("1"), QStringLiteral("1")), capture(QStringLiteral("T100"), QString(), QStringLiteral("1"))}) {
        auto res = r.registerCount(c);
        EXPECT_EQ(res.outcome, Outcome::Skipped);
        EXPECT_TRUE(res.message.isEmpty());
    }
    // Under the phone policy an empty location is skipped too.
    EXPECT_EQ(registrar(phone()).registerCount(capture(QStringLiteral("T100"), QStringLiteral("1"), QStringLiteral("1"),
                                                     QStringLiteral("16/12/2026 10:00:00"), QString())).outcome,
              Outcome::Skipped);
    // Nothing was written by any of the skipped captures.
    EXPECT_EQ(rows(QStringLiteral("QDARVELO_INVENTARIO")), 0);
}

// A key with no article, and a key whose article is not storable, go to QDARVELO_INEXISTENTES
// instead of the count table.
TEST_F(CountRule, UnmatchedAndNotStorableKeysGoToTheUnmatchedTable)
{
    CountRegistrar r = registrar();
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("NOEXISTE"), QStringLiteral("2"), QStringLiteral("1"))).registered());
    // Second capture of the same unknown key adds to its existing row rather than making a new
    // one.
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("NOEXISTE"), QStringLiteral("3"), QStringLiteral("1"))).registered());
    // SERV resolves to an article that is not storable; count 2 with quantity 1.
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("SERV"), QStringLiteral("1"), QStringLiteral("2"))).registered());
    auto inex = tr.query(QStringLiteral("SELECT CLAVE, DESCR, CONTEO1, CONTEO2, INEX_ID FROM QDARVELO_INEXISTENTES ORDER BY CLAVE"));
    // NOEXISTE's two captures share one row, so two rows in all; ordered by key, NOEXISTE comes
    // before SERV.
    ASSERT_EQ(inex.size(), 2u);
    EXPECT_EQ(inex[0]["CLAVE"].toString(), QStringLiteral("NOEXISTE"));
    EXPECT_EQ(inex[0]["DESCR"].toString(), inventory::kNotRegistered);
    // 2 + 3 = 5.00 in count 1.
    EXPECT_EQ(inex[0]["CONTEO1"].toDecimal(), Decimal(500, 2));
    // The unmatched row gets a positive id of its own.
    EXPECT_GT(inex[0]["INEX_ID"].toInt(), 0);
    EXPECT_EQ(inex[1]["DESCR"].toString(), inventory::kNotStorable);
    EXPECT_EQ(inex[1]["CONTEO2"].toDecimal(), Decimal(100, 2));
    // Neither kind of key creates a count row.
    EXPECT_EQ(rows(QStringLiteral("QDARVELO_INVENTARIO")), 0);
}

// A key that is a presentation turns captured units into article units by the presentation's
// factor.
TEST_F(CountRule, PresentationsMultiplyTheQuantity)
{
    CountRegistrar r = registrar();
    auto res = r.registerCount(capture(QStringLiteral("CAJA12"), QStringLiteral("2"), QStringLiteral("1")));
    ASSERT_TRUE(res.registered());
    // Two CAJA12 units register as 24.00 on article 1003, so the fixture's factor is 12.
    EXPECT_EQ(countRow(1003)["CONTEO1"].toDecimal(), Decimal(2400, 2));
    // rescaledCaptures counts captures whose quantity was multiplied.
    EXPECT_EQ(r.rescaledCaptures(), 1);
    // factor 0 leaves the quantity as captured and is not counted as rescaled
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("PAQ"), QStringLiteral("2"), QStringLiteral("1"))).registered());
    // PAQ has factor 0, so article 1006 keeps 2.00 and the rescale counter stays at 1.
    EXPECT_EQ(countRow(1006)["CONTEO1"].toDecimal(), Decimal(200, 2));
    EXPECT_EQ(r.rescaledCaptures(), 1);
    // a presentation naming something that is no numeric column gives factor 1, never SQL
    tr.execute(QStringLiteral("UPDATE QDARVELO_PRESENTACIONES SET DP_CANTIDAD = 'ABC\" FROM RDB$DATABASE --' WHERE PRESENTACION_ID = 1"));
    // A new registrar, so the presentation is read again after the update.
    CountRegistrar r2 = registrar();
    ASSERT_TRUE(r2.registerCount(capture(QStringLiteral("CAJA12"), QStringLiteral("1"), QStringLiteral("1"))).registered());
    // With factor 1 the capture adds 1 to the existing 24.00, giving 25.00.
    EXPECT_EQ(countRow(1003)["CONTEO1"].toDecimal(), Decimal(2500, 2));
}

// In open-door counting a capture is accepted only for the current count and only at or after the
// moment that count opened.
TEST_F(CountRule, OpenDoorTakesOnlyTheCurrentCountFromItsOpening)
{
    // The start event opens count 1 at 08:00.
    const QDateTime start(QDate(2026, 12, 16), QTime(8, 0, 0));
    // Count 1 closes at 12:00:00.400; count 2 opens then, count 3 opens when count 2 closes an
    // hour later.
    const QDateTime close1(QDate(2026, 12, 16), QTime(12, 0, 0, 400));
    struct Case {
        QString events;     // which events exist: "" none, "I", "I1", "I12", "I123"
        QString count;
        QString when;
        Outcome outcome;
        QString message;
    } cases[] = {
        {QString(), QStringLiteral("1"), QStringLiteral("16/12/2026 09:00:00"), Outcome::Refused, inventory::refusals::notStarted},
        {QStringLiteral("I"), QStringLiteral("1"), QStringLiteral("16/12/2026 09:00:00"), Outcome::Registered, {}},
        {QStringLiteral("I"), QStringLiteral("1"), QStringLiteral("16/12/2026 08:00:00"), Outcome::Registered, {}},
        {QStringLiteral("I"), QStringLiteral("1"), QStringLiteral("16/12/2026 07:59:59"), Outcome::Refused, inventory::refusals::beforeStart},
        {QStringLiteral("I"), QStringLiteral("2"), QStringLiteral("16/12/2026 09:00:00"), Outcome::Refused, inventory::refusals::otherCount},
        {QStringLiteral("I1"), QStringLiteral("1"), QStringLiteral("16/12/2026 13:00:00"), Outcome::Refused, inventory::refusals::otherCount},
        // the closing event carries milliseconds; a capture in the same second passes
        {QStringLiteral("I1"), QStringLiteral("2"), QStringLiteral("16/12/2026 12:00:00"), Outcome::Registered, {}},
        {QStringLiteral("I1"), QStringLiteral("2"), QStringLiteral("16/12/2026 11:59:59"), Outcome::Refused, inventory::refusals::beforeStart},
        // counts 1 and 2 closed: the third is the current one, opened by the second's close
        {QStringLiteral("I12"), QStringLiteral("3"), QStringLiteral("16/12/2026 13:00:00"), Outcome::Registered, {}},
        {QStringLiteral("I12"), QStringLiteral("3"), QStringLiteral("16/12/2026 12:30:00"), Outcome::Refused, inventory::refusals::beforeStart},
        {QStringLiteral("I12"), QStringLiteral("2"), QStringLiteral("16/12/2026 13:00:00"), Outcome::Refused, inventory::refusals::otherCount},
        {QStringLiteral("I123"), QStringLiteral("3"), QStringLiteral("17/12/2026 09:00:00"), Outcome::Refused, inventory::refusals::allClosed},
    };
    // Each case builds its own event history and checks one capture against it.
    for (const Case &c : cases) {
        SCOPED_TRACE((c.events + u' ' + c.count + u' ' + c.when).toStdString());
        // A fresh transaction per case drops the events and rows of the previous case.
        tr.rollbackIfActive();
        tr = s_company->startTransaction();
        // The start event is written with door "S", which marks the scope as open-door.
        if (c.events.contains(u'I'))
            event(QStringLiteral("Inicializa"), start, QStringLiteral("S"));
        else
            event(QStringLiteral("CalcInv"), start); // an event that opens nothing
        if (c.events.contains(u'1'))
            event(QStringLiteral("CerrarC1"), close1);
        // Count 2 closes at 13:00:00.400.
        if (c.events.contains(u'2'))
            event(QStringLiteral("CerrarC2"), close1.addSecs(3600));
        // Count 3 closes at 14:00:00.400, leaving no open count.
        if (c.events.contains(u'3'))
            event(QStringLiteral("CerrarC3"), close1.addSecs(7200));
        // This branch asserts only Registered; the case's outcome and message fields are not
        // compared here.
        if (c.events.isEmpty()) {
            // open door is only known from the start event; without it the scope is closed door
            auto res = registrar().registerCount(capture(QStringLiteral("T100"), QStringLiteral("1"), c.count, c.when));
            EXPECT_EQ(res.outcome, Outcome::Registered);
            continue;
        }
        // For "I12" and count 3: the current count opened at 13:00:00.400, so 13:00:00 passes and
        // 12:30:00 is before its start.
        auto res = registrar().registerCount(capture(QStringLiteral("T100"), QStringLiteral("1"), c.count, c.when));
        EXPECT_EQ(res.outcome, c.outcome);
        EXPECT_EQ(res.message, c.message);
        // A refused capture must leave the count table untouched.
        if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(rows(QStringLiteral("QDARVELO_INVENTARIO")), 0);
        }
    }
}

// Count 2 is current from 09:00; three captures at 11:00, 10:00 and 12:00 all add, and the stamp
// keeps the earliest.
TEST_F(CountRule, OpenDoorKeepsTheEarliestStampOfEachCount)
{
    event(QStringLiteral("Inicializa"), QDateTime(QDate(2026, 12, 16), QTime(8, 0)), QStringLiteral("S"));
    event(QStringLiteral("CerrarC1"), QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    CountRegistrar r = registrar();
    // Captures arrive out of time order on purpose: the second one is earlier than the first.
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("16/12/2026 11:00:00"))).registered());
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("16/12/2026 10:00:00"))).registered());
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("16/12/2026 12:00:00"))).registered());
    db::Row row = countRow(1001);
    // Three captures of 1 sum to 3.00 in count 2.
    EXPECT_EQ(row["CONTEO2"].toDecimal(), Decimal(300, 2));
    // The 10:00 capture wins over 11:00 already stored and over the later 12:00.
    EXPECT_EQ(row["FECHA_HORA_CAPTURA2"].toDateTime(), QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    // The time-only column follows the same earliest stamp.
    EXPECT_EQ(row["HORA_CAPTURA2"].toTime(), QTime(10, 0));
    // Count 1 got no captures, so its stamp stays empty.
    EXPECT_TRUE(row["FECHA_HORA_CAPTURA"].isNull());
    // the ERP location changed since the row was made: the capture still lands, LOCAL_VTG follows
    tr.execute(QStringLiteral("UPDATE NIVELES_ARTICULOS SET LOCALIZACION = 'PASILLO-9' WHERE ARTICULO_ID = 1001"));
    // Fourth capture after the ERP location moved: it still adds to the existing row.
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("16/12/2026 12:00:00"))).registered());
    row = countRow(1001);
    // 3 + 1 = 4.00.
    EXPECT_EQ(row["CONTEO2"].toDecimal(), Decimal(400, 2));
    // LOCAL_VTG is refreshed from the ERP on each capture, not fixed when the row was made.
    EXPECT_EQ(row["LOCAL_VTG"].toString(), QStringLiteral("PASILLO-9"));
}

TEST_F(CountRule, CaptureTimesAreTheWallClockTimesTheFileCarries)
{
    // In Madrid the clocks skip from 02:00 to 03:00 on 29/03/2026; a capture stamped 02:30
    // that day (a device on another zone's clock) is still a time of the file, compared with
    // the opening of the count and stored as it reads.
    struct ZoneForTheTest {
        // Saves the zone the process had so the destructor can put it back.
        QByteArray before = qgetenv("TZ");
        // Whether TZ existed matters: an unset TZ is restored by unsetting, not by setting an
        // empty value.
        bool had = qEnvironmentVariableIsSet("TZ");
        // tzset makes the C library read the changed TZ right away.
        ZoneForTheTest() { qputenv("TZ", "Europe/Madrid"); tzset(); }
        ~ZoneForTheTest()
        {
            if (had)
                qputenv("TZ", before);
            else
                qunsetenv("TZ");
            // Reapplies the restored zone so later tests see the process's own zone.
            tzset();
        }
    } zone;
    // Counting opens at 01:45 on the day of the change.
    event(QStringLiteral("Inicializa"), QDateTime(QDate(2026, 3, 29), QTime(1, 45)), QStringLiteral("S"));
    CountRegistrar r = registrar();
    // One second before the opening is refused.
    const auto early = r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("1"), QStringLiteral("1"),
                                               QStringLiteral("29/03/2026 01:44:59")));
    EXPECT_EQ(early.message, inventory::refusals::beforeStart);
    const auto skipped = r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("1"), QStringLiteral("1"),
                                                 QStringLiteral("29/03/2026 02:30:00")));
    // 02:30 is registered; on failure the refusal message is printed.
    EXPECT_TRUE(skipped.registered()) << skipped.message.toStdString();
    // EXTRACT reads the parts inside the database, so the check sees the fields as stored: day 29,
    // hour 2, minute 30, with no client-side date conversion.
    const db::Row stamp = tr.queryOne(QStringLiteral(
        "SELECT EXTRACT(DAY FROM FECHA_HORA_CAPTURA), EXTRACT(HOUR FROM FECHA_HORA_CAPTURA), "
        "EXTRACT(MINUTE FROM FECHA_HORA_CAPTURA), EXTRACT(HOUR FROM HORA_CAPTURA) FROM QDARVELO_INVENTARIO"));
    EXPECT_EQ(stamp[0].toInt(), 29);
    EXPECT_EQ(stamp[1].toInt(), 2);
    EXPECT_EQ(stamp[2].toInt(), 30);
    EXPECT_EQ(stamp[3].toInt(), 2);
}

// lockedArticleOfKey resolves a key and holds that article for the key's next registration only.
TEST_F(CountRule, TheArticleACallerLockedServesTheNextRegistrationOfItsKeyOnce)
{
    CountRegistrar r = registrar();
    // T100 resolves to 1001 at the time of locking.
    ASSERT_EQ(r.lockedArticleOfKey(QStringLiteral("T100")), 1001);
    // The key names another article from here on; the locked one takes the next capture only.
    tr.execute(QStringLiteral("UPDATE CLAVES_ARTICULOS SET ARTICULO_ID = 1003 WHERE CLAVE_ARTICULO = 'T100'"));
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("2"), QStringLiteral("1"))).registered());
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("5"), QStringLiteral("1"))).registered());
    // The first capture, 2, went to the locked 1001.
    EXPECT_EQ(countRow(1001)["CONTEO1"].toDecimal(), Decimal(200, 2));
    // The second capture, 5, looked the key up again and went to 1003.
    EXPECT_EQ(countRow(1003)["CONTEO1"].toDecimal(), Decimal(500, 2));
}

// Serials are stored once per article and count; lots add their quantities into one quantity row.
TEST_F(CountRule, SerialsOncePerArticleAndCountLotsAddUp)
{
    CountRegistrar r = registrar();
    // Each serial capture is a TAL capture of quantity 1 with tracking "S".
    auto serial = [&](const QString &s, const QString &count) {
        Capture c = capture(QStringLiteral("TAL"), QStringLiteral("1"), count);
        c.tracking = QStringLiteral("S");
        c.serialOrLot = s;
        return r.registerCount(c);
    };
    ASSERT_TRUE(serial(QStringLiteral("SN-1"), QStringLiteral("1")).registered());
    // Same serial, same count: no second serial row.
    ASSERT_TRUE(serial(QStringLiteral("SN-1"), QStringLiteral("1")).registered());
    // Same serial in count 2 gives a second serial row, so two rows for SN-1.
    ASSERT_TRUE(serial(QStringLiteral("SN-1"), QStringLiteral("2")).registered());
    EXPECT_EQ(tr.queryOne(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE TIPO = 'S' AND SERIE = 'SN-1'"))[0].toInt(), 2);
    // Article 1004 got two count-1 captures of 1 each, 2.00, even though the second serial was not
    // stored again.
    EXPECT_EQ(countRow(1004)["CONTEO1"].toDecimal(), Decimal(200, 2)); // the serial captures still count

    // Lot captures are PIN captures with tracking "L", a lot code and an expiry date text.
    auto lot = [&](const QString &l, const QString &qty, const QString &expiry) {
        Capture c = capture(QStringLiteral("PIN"), qty, QStringLiteral("1"));
        c.tracking = QStringLiteral("L");
        c.serialOrLot = l;
        c.expiry = expiry;
        return r.registerCount(c);
    };
    ASSERT_TRUE(lot(QStringLiteral("L-7"), QStringLiteral("2.5"), QStringLiteral("31/01/2027")).registered());
    ASSERT_TRUE(lot(QStringLiteral("L-7"), QStringLiteral("1.5"), QStringLiteral("28/02/2027")).registered());
    // Without an expiry no lot row is made, though the quantity still counts.
    ASSERT_TRUE(lot(QStringLiteral("L-8"), QStringLiteral("1"), QString()).registered()); // no expiry: no lot
    // The inner join returns only lots that have a quantity row.
    auto lots = tr.query(QStringLiteral(
        "SELECT D.SERIE, D.FECHA, D.ARVELO_ID, D.CONTEO, D.ESTATUS, E.EXISTENCIA FROM QDARVELO_INVENTARIO_DISC D "
        "JOIN QDARVELO_INVENT_DISC_EXIST E ON E.ARVELO_DIS_ID = D.ARVELO_DIS_ID WHERE D.TIPO = 'L'"));
    // L-7 once; L-8 has no lot row.
    ASSERT_EQ(lots.size(), 1u);
    // 2.5 + 1.5 = 4.
    EXPECT_EQ(lots[0]["EXISTENCIA"].toDouble(), 4.0);
    // The second capture's later expiry does not replace the first.
    EXPECT_EQ(lots[0]["FECHA"].toDate(), QDate(2027, 1, 31));  // the first expiry stays
    // The lot is tied to the count row of article 1005 through ARVELO_ID.
    EXPECT_EQ(lots[0]["ARVELO_ID"].toInt(), countRow(1005)["ARVELO_ID"].toInt());
    EXPECT_EQ(lots[0]["CONTEO"].toInt(), 1);
    EXPECT_EQ(lots[0]["ESTATUS"].toString(), QStringLiteral("N"));
}

// Serial captures of keys with no article or a non-storable article are kept, marked by status.
TEST_F(CountRule, TrackedCapturesOfUnmatchedAndNotStorableKeys)
{
    // Phone policy; registerSerial is called directly, without a Capture.
    CountRegistrar r = registrar(phone());
    r.registerSerial(QStringLiteral("NOEXISTE"), QStringLiteral("SN-9"), 0, 1);
    r.registerSerial(QStringLiteral("NOEXISTE"), QStringLiteral("SN-9"), 0, 1); // matched by IS NULL: once
    r.registerSerial(QStringLiteral("SERV"), QStringLiteral("SN-10"), 0, 1);
    // Ordered by serial text, "SN-10" sorts before "SN-9", so row 0 is SERV and row 1 is NOEXISTE.
    auto s = tr.query(QStringLiteral("SELECT ARTICULO_ID, ESTATUS, DESCR, ARVELO_ID FROM QDARVELO_INVENTARIO_DISC ORDER BY SERIE"));
    // The repeated NOEXISTE serial made no second row.
    ASSERT_EQ(s.size(), 2u);
    // An unknown key stores article 0, status "I" and no count row link.
    EXPECT_EQ(s[1]["ARTICULO_ID"].toInt(), 0);
    EXPECT_EQ(s[1]["ESTATUS"].toString(), QStringLiteral("I"));
    EXPECT_TRUE(s[1]["ARVELO_ID"].isNull());
    // The non-storable key keeps article 1002 with status "A" and the not-storable description.
    EXPECT_EQ(s[0]["ARTICULO_ID"].toInt(), 1002);  // not storable keeps its article
    EXPECT_EQ(s[0]["ESTATUS"].toString(), QStringLiteral("A"));
    EXPECT_EQ(s[0]["DESCR"].toString(), inventory::kNotStorable);
}

// Runs the same calls under both policies, each in its own fresh transaction.
TEST_F(CountRule, WithoutACountRowTwoUnmatchedKeysKeepTheirOwnSerialsAndLots)
{
    // The desk and the phones match serials and lots alike: per count row and kind, and
    // without a count row also by key.
    for (const bool atTheDesk : {true, false}) {
        SCOPED_TRACE(atTheDesk ? "desk" : "phone");
        // Drops the rows of the previous policy's pass.
        tr.rollbackIfActive();
        tr = s_company->startTransaction();
        CountRegistrar r = registrar(atTheDesk ? desk() : phone());
        // Two keys that match no article (article 0, no count row), the same codes.
        r.registerSerial(QStringLiteral("NOEXISTE-1"), QStringLiteral("SN-1"), 0, 1);
        r.registerSerial(QStringLiteral("NOEXISTE-2"), QStringLiteral("SN-1"), 0, 1);
        // Repeats the NOEXISTE-2 serial; only one row must result.
        r.registerSerial(QStringLiteral("NOEXISTE-2"), QStringLiteral("SN-1"), 0, 1);
        r.registerLot(QStringLiteral("NOEXISTE-1"), QStringLiteral("L-1"), QStringLiteral("31/01/2027"),
                      Decimal(2, 0), 0, 1);
        r.registerLot(QStringLiteral("NOEXISTE-2"), QStringLiteral("L-1"), QStringLiteral("31/01/2027"),
                      Decimal(3, 0), 0, 1);
        // Adds 4 to NOEXISTE-2's lot already holding 3.
        r.registerLot(QStringLiteral("NOEXISTE-2"), QStringLiteral("L-1"), QStringLiteral("31/01/2027"),
                      Decimal(4, 0), 0, 1);
        // A serial and a lot of one code are two rows: the serial look-up minds TIPO too.
        r.registerLot(QStringLiteral("NOEXISTE-3"), QStringLiteral("X-1"), QStringLiteral("31/01/2027"),
                      Decimal(1, 0), 0, 1);
        // Same code X-1 as the lot just registered, different TIPO.
        r.registerSerial(QStringLiteral("NOEXISTE-3"), QStringLiteral("X-1"), 0, 1);
        // X-1 rows are excluded here and counted separately below; the left join keeps serials,
        // which have no quantity row.
        auto got = tr.query(QStringLiteral(
            "SELECT D.CLAVE, D.TIPO, E.EXISTENCIA FROM QDARVELO_INVENTARIO_DISC D "
            "LEFT JOIN QDARVELO_INVENT_DISC_EXIST E ON E.ARVELO_DIS_ID = D.ARVELO_DIS_ID "
            "WHERE D.SERIE <> 'X-1' ORDER BY D.TIPO, D.CLAVE"));
        // Ordered by TIPO then key: two lots ("L") before two serials ("S").
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(got[0]["CLAVE"].toString(), QStringLiteral("NOEXISTE-1"));
        // NOEXISTE-1's lot holds only its own 2, not NOEXISTE-2's quantities.
        EXPECT_EQ(got[0]["EXISTENCIA"].toDouble(), 2.0);
        EXPECT_EQ(got[1]["CLAVE"].toString(), QStringLiteral("NOEXISTE-2"));
        // NOEXISTE-2's lot sums 3 + 4 = 7.
        EXPECT_EQ(got[1]["EXISTENCIA"].toDouble(), 7.0);
        EXPECT_EQ(got[2]["TIPO"].toString(), QStringLiteral("S"));
        // Last row is the NOEXISTE-2 serial, one row for its two calls.
        EXPECT_EQ(got[3]["CLAVE"].toString(), QStringLiteral("NOEXISTE-2"));
        // The X-1 lot and the X-1 serial are two separate rows.
        EXPECT_EQ(tr.queryOne(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE SERIE = 'X-1'"))[0].toInt(), 2);
    }
}

// If a lot's quantity row is missing, the next registration creates one holding only that
// capture's units.
TEST_F(CountRule, ALotWhoseQuantityRowIsGoneGetsOneWithTheUnits)
{
    CountRegistrar r = registrar();
    r.registerLot(QStringLiteral("PIN"), QStringLiteral("L-1"), QStringLiteral("31/01/2027"), Decimal(2, 0), 0, 1);
    // Removes the quantity row while the lot row itself stays.
    tr.execute(QStringLiteral("DELETE FROM QDARVELO_INVENT_DISC_EXIST"));
    r.registerLot(QStringLiteral("PIN"), QStringLiteral("L-1"), QStringLiteral("31/01/2027"), Decimal(3, 0), 0, 1);
    const auto q = tr.query(QStringLiteral("SELECT EXISTENCIA FROM QDARVELO_INVENT_DISC_EXIST"));
    ASSERT_EQ(q.size(), 1u);
    // The new quantity row holds 3, not 2 + 3.
    EXPECT_EQ(q[0][0].toDouble(), 3.0);
}

// The phone policy writes its user into the column of the capture's count, in both the count and
// the unmatched table.
TEST_F(CountRule, PhonePolicyWritesTheUserAndAKeyTooLongFails)
{
    CountRegistrar r = registrar(phone());
    // Count 2 on T100, so USUARIO_CONTEO2 of row 1001 is set.
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("1"), QStringLiteral("2"))).registered());
    // NADA matches no article; count 3 sets USUARIO_CONTEO3 on its unmatched row.
    ASSERT_TRUE(r.registerCount(capture(QStringLiteral("NADA"), QStringLiteral("1"), QStringLiteral("3"))).registered());
    EXPECT_EQ(countRow(1001)["USUARIO_CONTEO2"].toString(), QStringLiteral("CONTADOR"));
    EXPECT_EQ(tr.queryOne(QStringLiteral("SELECT USUARIO_CONTEO3 FROM QDARVELO_INEXISTENTES"))[0].toString(),
              QStringLiteral("CONTADOR"));
    // A 21-character key is not caught by the registrar; the database rejects it and db::Error
    // reaches the caller.
    EXPECT_THROW(r.registerCount(capture(QString(21, u'K'), QStringLiteral("1"), QStringLiteral("1"))), db::Error);
}

// Two connections add to one row; each addition must survive the other.
TEST_F(CountRule, TwoConnectionsAddingToOneRowBothCount)
{
    {
        CountRegistrar r = registrar();
        ASSERT_TRUE(r.registerCount(capture(QStringLiteral("T100"), QStringLiteral("1"), QStringLiteral("1"))).registered());
        // Commits the row so both later transactions start from an existing row holding 1.
        tr.commit();
    }
    // A second attachment gives a truly separate connection.
    db::Attachment other = db::Attachment::attach(s_company->params());
    db::Transaction a = s_company->startTransaction();
    // b starts before a commits.
    db::Transaction b = other.startTransaction();
    CountRegistrar ra(a, Scope{kWarehouse, kBranch}, desk());
    CountRegistrar rb(b, Scope{kWarehouse, kBranch}, desk());
    ASSERT_TRUE(ra.registerCount(capture(QStringLiteral("T100"), QStringLiteral("2"), QStringLiteral("1"))).registered());
    a.commit();
    // b adds 3 after a's commit of 2.
    ASSERT_TRUE(rb.registerCount(capture(QStringLiteral("T100"), QStringLiteral("3"), QStringLiteral("1"))).registered());
    b.commit();
    // tr was committed above, so a new one is needed to read.
    tr = s_company->startTransaction();
    // 1 + 2 + 3 = 6.00; neither addition was lost.
    EXPECT_EQ(countRow(1001)["CONTEO1"].toDecimal(), Decimal(600, 2));
    // The rows were committed, so they are deleted and committed here, or they would stay in the
    // shared company for later tests.
    tr.execute(QStringLiteral("DELETE FROM QDARVELO_INVENTARIO"));
    tr.commit();
}

} // namespace
