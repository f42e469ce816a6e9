// The inventory's life on the embedded engine: the event writer, the start, the close boxes'
// rule, the supervisor check, the lots and serials check before a close, the reset, and the
// elapsed-time label.
#include "desktop/inventory/inventory_life.h"

#include "life_fixture.h"
#include "second_connection.h"

#include "db/db.h"


#include <gtest/gtest.h>

#include <optional>
#include <map>
#include <thread>

using namespace inventory;
using namespace testenv;

namespace {

// Fixture that gives each test a fresh company with one scope named Central. The helpers bind an
// InventoryLife to that company, a scope, the user "SUPERVISOR" and user id 7; the start test
// reads those two values back from the stored event row.
class LifeTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for every TEST_F, so rows written by one test do not reach
    // another.
    LifeCompany erp;
    // Declared after erp so it is initialised after it: addScope needs the company already
    // constructed, and member order is what guarantees that.
    Scope scope = erp.addScope(QStringLiteral("Central"));
    // Returned by value on each call, so every life() is a fresh object. Whatever a test checks
    // across calls has to live in the database, not in the object.
    InventoryLife life(const Scope &s) { return InventoryLife(erp.company(), s, QStringLiteral("SUPERVISOR"), 7); }
    // The no-argument form works on the fixture's own scope.
    InventoryLife life() { return life(scope); }
};

// ---- the event writer -------------------------------------------------------------------

TEST_F(LifeTest, RecordEventKeepsTheFirstOccurrence)
{
    // Two distinct moments, so the stored timestamp shows which of the two calls won.
    const QDateTime first(QDate(2024, 3, 5), QTime(9, 5, 7));
    const QDateTime later(QDate(2024, 3, 6), QTime(10, 0, 0));
    // The first write of an event name in a scope is expected to return Written.
    EXPECT_EQ(RecordEvent(erp.company(), scope, QStringLiteral("ANA"), events::calculated,
                          events::calculatedDescription, first),
              EventWrite::Written);
    // A second write of the same event in the same scope, by another user and at a later time,
    // must report AlreadyRecorded and leave the first row as it was.
    EXPECT_EQ(RecordEvent(erp.company(), scope, QStringLiteral("LUIS"), events::calculated,
                          events::calculatedDescription, later),
              EventWrite::AlreadyRecorded);
    // MIN over each column keeps this to one row. With COUNT(*) equal to 1, each minimum is simply
    // that single row's value.
    const db::Row r = erp.one(QStringLiteral(
        "SELECT COUNT(*), MIN(FECHA_HORA), MIN(USUARIO), MIN(USUARIO_ID), MIN(DESCRIPCION), MIN(ES_PUERTA_ABIERTA) "
        "FROM QDARVELO_EVENTOS WHERE EVENTO = 'CalcInv'"));
    EXPECT_EQ(r[0].toInt(), 1);
    EXPECT_EQ(r[1].toDateTime(), first);
    EXPECT_EQ(r[2].toString(), u"ANA");
    // This RecordEvent call passes no user id, and the test expects 0 to be stored.
    EXPECT_EQ(r[3].toInt(), 0);
    EXPECT_EQ(r[4].toString(), u"Se realizó el cálculo del inventario físico.");
    // A plain event leaves the door column null; only the start event fills it.
    EXPECT_TRUE(r[5].isNull());

    // The same warehouse of another branch is another scope.
    const Scope otherBranch{scope.warehouseId, 2};
    // A scope is the pair of warehouse and branch, so the same event in branch 2 is still a first
    // occurrence there.
    EXPECT_EQ(RecordEvent(erp.company(), otherBranch, QStringLiteral("ANA"), events::calculated,
                          events::calculatedDescription, later),
              EventWrite::Written);
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_EVENTOS"), otherBranch), 1);
}

// RecordEvent reports errors through its return value. A throw would escape EXPECT_EQ and fail the
// test, so these checks also prove it does not throw.
TEST_F(LifeTest, RecordEventNeverThrowsAndWritesNothingOnAnError)
{
    // A name longer than the column: the engine refuses it.
    EXPECT_EQ(RecordEvent(erp.company(), scope, QStringLiteral("SUPERVISOR"), QStringLiteral("UnNombreDemasiadoLargo"),
                          QStringLiteral("x")),
              EventWrite::Failed);
    // A default-constructed Attachment, which has no connection, must also give Failed.
    EXPECT_EQ(RecordEvent(db::Attachment(), scope, QStringLiteral("SUPERVISOR"), events::calculated,
                          events::calculatedDescription),
              EventWrite::Failed);
    // Neither failed call may leave a partial row in the scope.
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_EVENTOS"), scope), 0);
}

// ---- the start --------------------------------------------------------------------------

TEST_F(LifeTest, AStartWritesInicializaOnceWithTheDoorMode)
{
    // Before any start, the mode and the start time are both empty. This is the "not started"
    // state that the close-box table writes as mode "".
    EXPECT_EQ(life().ReadInventoryMode(), QString());
    EXPECT_FALSE(life().startTime());
    // started says whether this call wrote the row; at is the start time that is stored.
    const StartResult started = life().startInventory(QStringLiteral("N"));
    EXPECT_TRUE(started.started);
    EXPECT_EQ(life().ReadInventoryMode(), u"N");
    // The DATEDIFF against CURRENT_TIMESTAMP shows the stamp comes from the server clock. The
    // 5-second window allows for the test's own run time but rejects a fixed or far-off time.
    const db::Row r = erp.one(QStringLiteral(
        "SELECT FECHA_HORA, USUARIO, USUARIO_ID, ES_PUERTA_ABIERTA, DESCRIPCION, "
        "DATEDIFF(SECOND FROM FECHA_HORA TO CURRENT_TIMESTAMP) FROM QDARVELO_EVENTOS WHERE EVENTO = 'Inicializa'"));
    EXPECT_EQ(r[0].toDateTime(), started.at);
    EXPECT_EQ(r[1].toString(), u"SUPERVISOR");
    EXPECT_EQ(r[2].toInt(), 7);
    EXPECT_EQ(r[3].toString(), u"N");
    EXPECT_EQ(r[4].toString(), u"Inicializa tablas para iniciar con el inventario.");
    EXPECT_LE(std::abs(r[5].toInt()), 5);   // the server's clock

    // Starting again, in the other mode, writes nothing and gives the stored start.
    const StartResult again = life().startInventory(QStringLiteral("S"));
    // Only one start is allowed per scope. A second call, even with another mode, returns started
    // false and the original time, and the stored mode stays "N".
    EXPECT_FALSE(again.started);
    EXPECT_EQ(again.at, started.at);
    EXPECT_EQ(life().ReadInventoryMode(), u"N");
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_EVENTOS"), scope), 1);

    // Open door in the same warehouse of another branch.
    const Scope otherBranch{scope.warehouseId, 2};
    // Branch 2 has no start yet, so it starts on its own, with the door open.
    EXPECT_TRUE(life(otherBranch).startInventory(QStringLiteral("S")).started);
    EXPECT_EQ(life(otherBranch).ReadInventoryMode(), u"S");
}

// The other connection holds an uncommitted Inicializa row for the same scope, so our insert must
// wait for their transaction to end.
TEST_F(LifeTest, TwoWorkstationsStartingAtOnceLeaveOneStart)
{
    // The other workstation has inserted its start and not yet committed it.
    db::Attachment other = db::Attachment::attach(erp.fixture.companyParams);
    db::Transaction theirs = other.startTransaction();
    // Their row has EVENTO_ID -1 and a fixed timestamp, so the test can recognise their start when
    // it comes back in our result.
    theirs.execute(QStringLiteral(
        "INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, DESCRIPCION, FECHA_HORA, USUARIO, USUARIO_ID, "
        "ES_PUERTA_ABIERTA, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 'Inicializa', 'x', TIMESTAMP '2024-01-02 08:00:00', "
        "'OTRA', 3, 'S', :A, :S)"),
        {{QStringLiteral("A"), scope.warehouseId}, {QStringLiteral("S"), scope.branchId}});
    // They commit once our insert waits for their row.
    const int oursId = testenv::connectionId(erp.company());
    // The commit has to run on another thread, because startInventory blocks this one. Committing
    // only once our INSERT is seen waiting proves the blocking path is taken, not a plain read of
    // an already committed row.
    std::thread commitLater([&] {
        testenv::waitForStatement(other, oursId, QStringLiteral("INSERT INTO QDARVELO_EVENTOS"));
        theirs.commit();
    });
    // Ours waits for their row, meets the unique rule and answers with their start.
    const StartResult ours = life().startInventory(QStringLiteral("N"));
    // Joined before the checks, so the commit has finished and the lambda's references to locals
    // are no longer in use.
    commitLater.join();
    EXPECT_FALSE(ours.started);
    EXPECT_EQ(ours.at, QDateTime(QDate(2024, 1, 2), QTime(8, 0)));
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_EVENTOS"), scope), 1);
    // The mode read back is theirs, "S", which shows our "N" was never stored.
    EXPECT_EQ(life().ReadInventoryMode(), u"S");
}

// Text helpers only, no database. In the start time the hour and minute are not padded while the
// seconds are, so 9:05:07 is shown as "9:5:07" after the day/month/year part.
TEST(LifeTexts, StartTimesAndQuestions)
{
    const QDateTime at(QDate(2024, 3, 5), QTime(9, 5, 7));
    EXPECT_EQ(startTimeText(at), u"05/03/2024 9:5:07");
    EXPECT_EQ(life_texts::alreadyStarted(at),
              u"El inventario se inició a las 05/03/2024 9:5:07. \rSi quiere iniciar un nuevo inventario debe "
              "inicializar las tablas.");
    EXPECT_EQ(life_texts::startStatus(at), u"Fecha y hora de inicio 05/03/2024 9:5:07");
    EXPECT_EQ(life_texts::startQuestion(QStringLiteral("S")), u"¿Desea iniciar el inventario físico a puerta abierta?");
    EXPECT_EQ(life_texts::startQuestion(QStringLiteral("N")), u"¿Desea iniciar el inventario físico a puerta cerrada?");
    // nextCountOpened takes the count just closed, so passing 2 yields text about count 3.
    EXPECT_EQ(life_texts::nextCountOpened(2),
              u"Se ha iniciado el conteo 3 a puerta abierta.\rAhora ya puede iniciar la captura del conteo 3 desde la "
              "app de toma de inventario.");
}

// ---- the close boxes --------------------------------------------------------------------

struct BoxCase {
    // Shown by SCOPED_TRACE when a row fails.
    const char *name;
    // The count, 1 to 3, whose box was clicked.
    int count;
    // The door mode from the start: "S" open, "N" closed, "" not started.
    const char *mode;
    const char *flags[3];     // stored CONTEO1..3_CERRADO ("" = null)
    bool ticked;              // after the click
    bool confirmYes;          // answer to the open-door question
    bool trackedOk;           // CheckTrackedCounts
    // The answer the supervisor hook gives. NotAsked stands for a check that required no password,
    // and the rows expect it to let the close go ahead like Accepted.
    SupervisorOutcome password;
    // expected
    bool boxTicked;
    // The value to write to CONTEOn_CERRADO; nullopt means nothing is written.
    std::optional<bool> store;
    bool event;               // "CerrarCn" written with the flag
    // Whether the open-door question hook ran.
    bool askedQuestion;
    // Whether the lots and serials hook ran.
    bool checkedTracked;
    // Whether the supervisor hook ran.
    bool askedPassword;
    const char *message;      // "" none; "pass", "next", "reopen2"
};

// Short aliases so each table row fits on one line.
constexpr auto NA = SupervisorOutcome::NotAsked;
constexpr auto OK = SupervisorOutcome::Accepted;
constexpr auto NO = SupervisorOutcome::Refused;

// Each row is one click traced through decideCloseBox. A close asks, in order, the open-door
// question (counts 1 and 2 only), then the lots and serials check, then the supervisor; the first
// failure unticks the box. A refused password still stores false and shows the password text. A
// failed check or a No stores nothing. A close while the previous count is open does nothing. A
// reopen stores false without asking, unless a later count is closed or the door is open on count
// 1 or 2; then the box stays ticked.
const BoxCase kBoxCases[] = {
    // closed door (and not started): no question
    {"cerrada: cerrar 1", 1, "N", {"N", "N", "N"}, true, true, true, NA, true, true, true, false, true, true, ""},
    {"cerrada: cerrar 1 con bandera nula", 1, "N", {"", "", ""}, true, true, true, OK, true, true, true, false, true, true, ""},
    {"sin iniciar: cerrar 1", 1, "", {"N", "N", "N"}, true, true, true, NA, true, true, true, false, true, true, ""},
    {"cerrada: contraseña rechazada", 1, "N", {"N", "N", "N"}, true, true, true, NO, false, false, false, false, true, true, "pass"},
    {"cerrada: rechazada con bandera nula", 3, "N", {"S", "S", ""}, true, true, true, NO, false, false, false, false, true, true, "pass"},
    {"cerrada: series no cuadran", 2, "N", {"S", "N", "N"}, true, true, false, OK, false, std::nullopt, false, false, true, false, ""},
    {"cerrada: conteo anterior abierto", 2, "N", {"N", "N", "N"}, true, true, true, OK, false, std::nullopt, false, false, false, false, ""},
    {"cerrada: reabrir 1", 1, "N", {"S", "N", "N"}, false, true, true, OK, false, false, false, false, false, false, ""},
    {"cerrada: reabrir 1 con 2 cerrado", 1, "N", {"S", "S", "N"}, false, true, true, OK, true, std::nullopt, false, false, false, false, ""},
    {"cerrada: reabrir 2", 2, "N", {"S", "S", "N"}, false, true, true, OK, false, false, false, false, false, false, ""},
    {"cerrada: volver a marcar uno cerrado", 1, "N", {"S", "N", "N"}, true, true, true, OK, true, std::nullopt, false, false, false, false, ""},
    {"cerrada: desmarcar uno abierto", 2, "N", {"S", "N", "N"}, false, true, true, OK, false, std::nullopt, false, false, false, false, ""},
    // open door: counts 1 and 2 ask first and cannot be reopened
    {"abierta: cerrar 1", 1, "S", {"N", "N", "N"}, true, true, true, OK, true, true, true, true, true, true, "next"},
    {"abierta: cerrar 1, No", 1, "S", {"N", "N", "N"}, true, false, true, OK, false, std::nullopt, false, true, false, false, ""},
    {"abierta: cerrar 2", 2, "S", {"S", "N", "N"}, true, true, true, NA, true, true, true, true, true, true, "next"},
    {"abierta: cerrar 2, rechazada", 2, "S", {"S", "N", "N"}, true, true, true, NO, false, false, false, true, true, true, "pass"},
    {"abierta: cerrar 3 sin pregunta", 3, "S", {"S", "S", "N"}, true, true, true, OK, true, true, true, false, true, true, ""},
    {"abierta: reabrir 1", 1, "S", {"S", "N", "N"}, false, true, true, OK, true, std::nullopt, false, false, false, false, ""},
    {"abierta: reabrir 2", 2, "S", {"S", "S", "N"}, false, true, true, OK, true, std::nullopt, false, false, false, false, "reopen2"},
    {"abierta: reabrir 3", 3, "S", {"S", "S", "S"}, false, true, true, OK, false, false, false, false, false, false, ""},
    {"abierta: series no cuadran en 3", 3, "S", {"S", "S", "N"}, true, true, false, OK, false, std::nullopt, false, false, true, false, ""},
};

// Free test with no database. Each hook records whether its step was reached, and which steps ran
// is part of the expected result.
TEST(CloseBoxes, TheRuleOfEachClick)
{
    for (const BoxCase &c : kBoxCases) {
        // SCOPED_TRACE attaches the row's name to every failure in this iteration.
        SCOPED_TRACE(c.name);
        CloseBoxInput in;
        in.count = c.count;
        in.mode = QString::fromLatin1(c.mode);
        // An empty table string becomes an empty flag. Rows with a null flag behave like their "N"
        // twins.
        for (int i = 0; i < 3; ++i)
            in.stored.flag[i] = QString::fromLatin1(c.flags[i]);
        in.ticked = c.ticked;
        bool asked = false, checked = false, password = false;
        QString passwordFlag;
        CloseBoxHooks hooks;
        // Each hook checks it was given this row's count, so a step reached with the wrong count
        // fails.
        hooks.confirm = [&](const QString &q) {
            asked = true;
            EXPECT_EQ(q, life_texts::closeQuestion(c.count));
            return c.confirmYes;
        };
        hooks.checkTracked = [&](int n) {
            checked = true;
            EXPECT_EQ(n, c.count);
            return c.trackedOk;
        };
        // The flag handed to the supervisor hook is SCONTEOn, for example SCONTEO2 when count 2 is
        // clicked.
        hooks.supervisor = [&](const QString &flag) {
            password = true;
            passwordFlag = flag;
            return c.password;
        };
        const CloseBoxDecision d = decideCloseBox(in, hooks);
        EXPECT_EQ(d.ticked, c.boxTicked);
        EXPECT_EQ(d.store, c.store);
        // Only a stored close comes with the CerrarCn event. A refused password stores false with
        // no event.
        EXPECT_EQ(d.event, c.event ? events::closeCount(c.count) : QString());
        if (c.event) {
            EXPECT_EQ(d.eventDescription, QStringLiteral("Se cerró el conteo %1.").arg(c.count));
        }
        EXPECT_EQ(asked, c.askedQuestion);
        EXPECT_EQ(checked, c.checkedTracked);
        EXPECT_EQ(password, c.askedPassword);
        if (password) {
            EXPECT_EQ(passwordFlag, QStringLiteral("SCONTEO%1").arg(c.count));
        }
        const QString msg = QString::fromLatin1(c.message);
        // Turns the table's short message keys into the real texts; "" expects no message.
        const QString expected = msg == u"pass"    ? life_texts::invalidPassword
                                 : msg == u"next"  ? life_texts::nextCountOpened(c.count)
                                 : msg == u"reopen2" ? life_texts::cannotReopenCount2
                                                   : QString();
        EXPECT_EQ(d.message, expected);
    }
}

// storeClosedFlag writes CONTEOn_CERRADO together with the optional event, and the test expects
// both or neither.
TEST_F(LifeTest, AClosedFlagIsStoredWithItsEventOrNotAtAll)
{
    // Closing count 1 stores "S" and writes CerrarC1.
    life().storeClosedFlag(1, true, events::closeCount(1), events::closeCountDescription(1));
    EXPECT_EQ(erp.parameter(scope, QStringLiteral("CONTEO1_CERRADO")), u"S");
    EXPECT_TRUE(life().hasEvent(QStringLiteral("CerrarC1")));

    // Reopened and closed again: the flag follows, the first event stays the only one.
    life().storeClosedFlag(1, false);
    EXPECT_EQ(erp.parameter(scope, QStringLiteral("CONTEO1_CERRADO")), u"N");
    // The second close passes the event again, yet only one CerrarC1 row may exist. The first
    // occurrence is kept.
    life().storeClosedFlag(1, true, events::closeCount(1), events::closeCountDescription(1));
    EXPECT_EQ(erp.count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_EVENTOS WHERE EVENTO = 'CerrarC1'")), 1);

    // An event that cannot be written leaves the flag as it was.
    const InventoryLife longName(erp.company(), scope, QString(40, u'X'), 0);
    // Unlike RecordEvent, storeClosedFlag lets db::Error escape, and the flag write is undone
    // along with the event.
    EXPECT_THROW(longName.storeClosedFlag(2, true, events::closeCount(2), events::closeCountDescription(2)), db::Error);
    EXPECT_EQ(erp.parameter(scope, QStringLiteral("CONTEO2_CERRADO")), u"N");
    EXPECT_FALSE(life().hasEvent(QStringLiteral("CerrarC2")));

    // A scope without a parameters row has nowhere to store it.
    const Scope bare{scope.warehouseId, 2};
    EXPECT_FALSE(life(bare).readClosedFlags());
    EXPECT_THROW(life(bare).storeClosedFlag(1, true), db::Error);
}

// ---- the supervisor check ---------------------------------------------------------------

TEST_F(LifeTest, TheSupervisorCheck)
{
    struct Case {
        const char *enabled;   // PASSHABILITADO ("" null)
        const char *flag;      // SCONTEO3
        bool dialogAccepts;
        bool asked;
        SupervisorOutcome outcome;
    };
    // The password is asked only when both PASSHABILITADO and the requested flag are "S". Any
    // other value in either one, null included, gives NotAsked without opening the dialog.
    const Case cases[] = {
        {"S", "S", true, true, SupervisorOutcome::Accepted},
        {"S", "S", false, true, SupervisorOutcome::Refused},
        {"S", "N", false, false, SupervisorOutcome::NotAsked},
        {"S", "", false, false, SupervisorOutcome::NotAsked},
        {"N", "S", false, false, SupervisorOutcome::NotAsked},
        {"", "S", false, false, SupervisorOutcome::NotAsked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << "/" << c.flag << "/" << c.dialogAccepts);
        // Empty table strings become a null db::Value, so the null rows really store NULL.
        const auto value = [](const char *v) { return *v ? db::Value(QString::fromLatin1(v)) : db::Value(); };
        erp.setParameter(scope, QStringLiteral("PASSHABILITADO"), value(c.enabled));
        erp.setParameter(scope, QStringLiteral("SCONTEO3"), value(c.flag));
        bool asked = false;
        // The third argument is the dialog; its answer decides between Accepted and Refused.
        EXPECT_EQ(SupervisorCheck(life(), request_flags::closeCount3,
                                  [&] {
                                      asked = true;
                                      return c.dialogAccepts;
                                  }),
                  c.outcome);
        EXPECT_EQ(asked, c.asked);
    }
    // The flags of the same warehouse in another branch do not count for this scope.
    erp.setParameter(scope, QStringLiteral("PASSHABILITADO"), QStringLiteral("N"));
    const Scope otherBranch{scope.warehouseId, 2};
    // Branch 2 needs its own parameters row before setParameter can change it.
    erp.addParametersRow(otherBranch);
    erp.setParameter(otherBranch, QStringLiteral("PASSHABILITADO"), QStringLiteral("S"));
    erp.setParameter(otherBranch, QStringLiteral("INICIALIZAR"), QStringLiteral("S"));
    // Both flags are "S" only on branch 2. Our scope answers NotAsked, while branch 2 asks and is
    // Refused by a dialog that returns false.
    EXPECT_EQ(SupervisorCheck(life(), request_flags::reset, [] { return false; }), SupervisorOutcome::NotAsked);
    EXPECT_EQ(SupervisorCheck(life(otherBranch), request_flags::reset, [] { return false; }),
              SupervisorOutcome::Refused);
    // A scope without a row asks for nothing; a column that is no request flag is refused.
    EXPECT_EQ(SupervisorCheck(life({scope.warehouseId, 9}), request_flags::reset, [] { return false; }),
              SupervisorOutcome::NotAsked);
    // The flag names a parameters column. A name that is not a request flag, even a real column
    // such as PASS or text carrying SQL, throws db::Error.
    EXPECT_THROW(SupervisorCheck(life(), QStringLiteral("PASS"), [] { return true; }), db::Error);
    EXPECT_THROW(SupervisorCheck(life(), QStringLiteral("1=1; --"), [] { return true; }), db::Error);
}

TEST_F(LifeTest, ThePasswordIsComparedWholeAndCaseSensitively)
{
    // A null PASS accepts an empty entry.
    EXPECT_TRUE(life().passwordMatches(QString()));
    // With PASS null, only an empty entry matches; anything typed fails.
    EXPECT_FALSE(life().passwordMatches(QStringLiteral("x")));
    erp.setParameter(scope, QStringLiteral("PASS"), QStringLiteral("Clave 1"));
    EXPECT_TRUE(life().passwordMatches(QStringLiteral("Clave 1")));
    // No trimming and no case folding: a change of case, a prefix, an extra space on either side
    // or an empty entry all fail once PASS is set.
    for (const char *typed : {"clave 1", "Clave", "Clave 1 ", " Clave 1", ""})
        EXPECT_FALSE(life().passwordMatches(QString::fromLatin1(typed))) << typed;
    // Another branch's PASS is its own.
    const Scope otherBranch{scope.warehouseId, 2};
    erp.addParametersRow(otherBranch);
    erp.setParameter(otherBranch, QStringLiteral("PASS"), QStringLiteral("otra"));
    // Each branch is checked against the PASS in its own parameters row.
    EXPECT_FALSE(life(otherBranch).passwordMatches(QStringLiteral("Clave 1")));
    EXPECT_TRUE(life(otherBranch).passwordMatches(QStringLiteral("otra")));
}

// ---- the lots and serials check ---------------------------------------------------------

struct TrackedCase {
    const char *name;
    // The scope's DISCRETOS parameter.
    const char *discretos;
    const char *tracking;      // SEGUIMIENTO of the article
    const char *storable;      // ES_ALMACENABLE
    const char *quantity;      // CONTEO2 of the row ("" null)
    int serials;               // serial rows of count 2, ESTATUS "N"
    std::vector<double> lots;  // lot quantities of count 2
    // Whether the check must report a problem.
    bool problem;
    std::vector<const char *> lines;   // the list's prefixes, in order
};

TEST_F(LifeTest, CheckTrackedCountsCases)
{
    // A tracked article ("S" for serials, "L" for lots) in a scope with DISCRETOS "N" is listed
    // under Con Seguimiento. Serial quantities must be whole and equal the serial count: 2.5 is
    // matched against 2 serials and 3.5 against 4, each giving only the whole-number line, while
    // 2.5 with none gives both lines. Lots must sum to the count within a thousandth: 4 + 6.0005
    // and 9.999 pass against 10, 4 + 5.998 fails, and no lots fails. A non-storable line alone is
    // no problem.
    const TrackedCase cases[] = {
        {"sin seguimiento", "S", "N", "S", "5", 0, {}, false, {}},
        {"seguimiento sin discretos", "N", "S", "S", "1", 1, {}, true, {"Con Seguimiento: "}},
        {"lote sin discretos", "N", "L", "S", "1", 0, {1.0}, true, {"Con Seguimiento: "}},
        {"series cuadran", "S", "S", "S", "3", 3, {}, false, {}},
        {"series no cuadran", "S", "S", "S", "3", 2, {}, true, {"No concuerda la existencia con los números de serie: "}},
        {"no entero, redondeado a 2", "S", "S", "S", "2.5", 2, {}, true,
         {"El artículo con número de serie deberá tener un número entero en su existencia: "}},
        {"no entero, redondeado a 4", "S", "S", "S", "3.5", 4, {}, true,
         {"El artículo con número de serie deberá tener un número entero en su existencia: "}},
        {"no entero y sin series", "S", "S", "S", "2.5", 0, {}, true,
         {"El artículo con número de serie deberá tener un número entero en su existencia: ",
          "No concuerda la existencia con los números de serie: "}},
        {"conteo nulo sin series", "S", "S", "S", "", 0, {}, false, {}},
        {"lotes dentro de la milésima", "S", "L", "S", "10", 0, {4, 6.0005}, false, {}},
        {"lotes en la milésima justa", "S", "L", "S", "10", 0, {9.999}, false, {}},
        {"lotes fuera de la milésima", "S", "L", "S", "10", 0, {4, 5.998}, true,
         {"No concuerda la existencia con las unidades del lote: "}},
        {"sin lotes", "S", "L", "S", "1", 0, {}, true, {"No concuerda la existencia con las unidades del lote: "}},
        {"no almacenable solo", "S", "N", "N", "1", 0, {}, false, {"No Almacenable: "}},
        {"no almacenable con seguimiento", "N", "S", "N", "1", 0, {}, true, {"Con Seguimiento: ", "No Almacenable: "}},
    };
    // Numbers each case's warehouse, article and key, so lines can be matched case by case.
    int n = 0;
    for (const TrackedCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own warehouse with its own DISCRETOS value, so earlier cases' rows
        // never reach the check.
        const Scope s = erp.addScope(QStringLiteral("Almacén %1").arg(++n), 1, QString::fromLatin1(c.discretos));
        const QString name = QStringLiteral("Artículo %1").arg(n);
        const int article = erp.addArticle(name, QString::fromLatin1(c.tracking), QString::fromLatin1(c.storable));
        const int row = erp.addCountRow(s, article, QStringLiteral("K%1").arg(n), QStringLiteral("1"),
                                       QString::fromLatin1(c.quantity));
        for (int i = 0; i < c.serials; ++i)
            erp.addSerial(s, row, article, QStringLiteral("S%1-%2").arg(n).arg(i), 2);
        int lot = 0;
        for (double q : c.lots)
            erp.addLot(s, row, article, QStringLiteral("L%1").arg(++lot), 2, q);
        // What must not count: serials of another count, of another status, of the same
        // warehouse in another branch.
        erp.addSerial(s, row, article, QStringLiteral("X%1-1").arg(n), 1);
        erp.addSerial(s, row, article, QStringLiteral("X%1-A").arg(n), 2, QStringLiteral("A"));
        erp.addSerial({s.warehouseId, 2}, row, article, QStringLiteral("X%1-B").arg(n), 2);

        // Checks count 2, the count the serials and lots above were added for.
        const TrackedCheck check = life(s).CheckTrackedCounts(2);
        EXPECT_EQ(check.problem, c.problem);
        QStringList expected;
        for (const char *prefix : c.lines)
            expected << QString::fromUtf8(prefix) + QStringLiteral("K%1  ").arg(n) + name;
        EXPECT_EQ(check.lines, expected);
    }
}

TEST_F(LifeTest, CheckTrackedCountsReadsTheScopeOnly)
{
    // A tracked article counted in the same warehouse of another branch does not block.
    erp.setParameter(scope, QStringLiteral("DISCRETOS"), QStringLiteral("N"));
    const int article = erp.addArticle(QStringLiteral("Taladro"), QStringLiteral("S"));
    erp.addCountRow({scope.warehouseId, 2}, article, QStringLiteral("TAL"), QStringLiteral("1"));
    const int plain = erp.addArticle(QStringLiteral("Clavo"));
    erp.addCountRow(scope, plain, QStringLiteral("CLA"), QStringLiteral("4"));
    const TrackedCheck check = life().CheckTrackedCounts(1);
    EXPECT_FALSE(check.problem);
    EXPECT_TRUE(check.lines.isEmpty());
    // Only counts 1 to 3 exist; asking for 4 throws db::Error.
    EXPECT_THROW(life().CheckTrackedCounts(4), db::Error);
}

// ---- the reset --------------------------------------------------------------------------

class ResetTest : public LifeTest {
protected:
    // The same warehouse in branch 2, filled exactly like the fixture's scope, to show the reset
    // stays within one scope.
    Scope other{scope.warehouseId, 2};
    // One line row is created and shared; both scopes select it.
    int line = 0;

    // Gives every table in deleted and kept at least one row per scope, and sets the flags and
    // passwords the reset must clear or leave alone.
    void SetUp() override
    {
        // The base fixture made a parameters row only for its own scope.
        erp.addParametersRow(other);
        for (const Scope &s : {scope, other}) {
            const int article = erp.addArticle(QStringLiteral("Serie %1").arg(s.branchId), QStringLiteral("S"));
            const int row = erp.addCountRow(s, article, QStringLiteral("SER"), QStringLiteral("2"));
            erp.addSerial(s, row, article, QStringLiteral("A1"), 1);
            erp.addLot(s, row, article, QStringLiteral("L1"), 1, 2.0);
            erp.addUnknownKey(s, QStringLiteral("NOEXISTE"));
            erp.addEvent(s, QStringLiteral("Inicializa"), QStringLiteral("S"));
            erp.addEvent(s, QStringLiteral("CerrarC1"));
            erp.addAppRegistration(s, 1);
            erp.addAppLotEntry(s, 1);
            for (const char *flag : {"CONTEO1_CERRADO", "CONTEO2_CERRADO", "CONTEO3_CERRADO"})
                erp.setParameter(s, QString::fromLatin1(flag), QStringLiteral("S"));
            erp.setParameter(s, QStringLiteral("PASS"), QStringLiteral("secreto"));
            erp.setParameter(s, QStringLiteral("PASSHABILITADO"), QStringLiteral("S"));
            // Created on the first pass only; the second scope reuses the same id.
            if (!line)
                line = erp.addLine(QStringLiteral("Herramientas"));
            erp.addScopeLine(s, line, QStringLiteral("S"));
            erp.addPresentation(s, QStringLiteral("Caja"), 19, QStringLiteral("PIEZAS_CAJA"));
        }
    }

    // Tables the reset must empty for the scope.
    const QStringList deleted{QStringLiteral("QDARVELO_INVENTARIO"), QStringLiteral("QDARVELO_INVENTARIO_DISC"),
                              QStringLiteral("QDARVELO_INVENT_DISC_EXIST"), QStringLiteral("QDARVELO_INEXISTENTES"),
                              QStringLiteral("QDARVELO_EVENTOS"), QStringLiteral("QDARVELO_INVENTARIO_APP")};
    // Tables the reset must leave as they were. The parameters row is kept, but its closed flags
    // are rewritten.
    const QStringList kept{QStringLiteral("QDARVELO_LINEAS"), QStringLiteral("QDARVELO_PRESENTACIONES"),
                           QStringLiteral("QDARVELO_INVENTARIO_DISC_APP"), QStringLiteral("QDARVELO_PARAMETROS")};

    // Row count per table for one scope; std::map equality compares two snapshots table by table.
    std::map<QString, int> snapshot(const Scope &s)
    {
        std::map<QString, int> out;
        for (const QString &t : deleted + kept)
            out[t] = erp.rows(t, s);
        return out;
    }
};

TEST_F(ResetTest, DeletesExactlyTheScopesRows)
{
    const std::map<QString, int> otherBefore = snapshot(other);
    const std::map<QString, int> before = snapshot(scope);
    // ASSERT stops the test if SetUp left a table empty, because a zero before the reset would
    // make a zero after it prove nothing.
    for (const QString &t : deleted)
        ASSERT_GT(before.at(t), 0) << t.toStdString();

    life().resetScope();

    for (const QString &t : deleted)
        EXPECT_EQ(erp.rows(t, scope), 0) << t.toStdString();
    for (const QString &t : kept)
        EXPECT_EQ(erp.rows(t, scope), before.at(t)) << t.toStdString();
    // The closed flags go back to "N", while the password, its switch and DISCRETOS keep their
    // values.
    for (const char *flag : {"CONTEO1_CERRADO", "CONTEO2_CERRADO", "CONTEO3_CERRADO"})
        EXPECT_EQ(erp.parameter(scope, QString::fromLatin1(flag)), u"N");
    EXPECT_EQ(erp.parameter(scope, QStringLiteral("PASS")), u"secreto");
    EXPECT_EQ(erp.parameter(scope, QStringLiteral("PASSHABILITADO")), u"S");
    EXPECT_EQ(erp.parameter(scope, QStringLiteral("DISCRETOS")), u"S");
    // The line selection of the fixture's scope survives the reset.
    EXPECT_EQ(erp.count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_LINEAS WHERE ALMACEN_ID = :A AND SUCURSAL_ID = 1 "
                                      "AND SELECCIONADO = 'S'"),
                       {{QStringLiteral("A"), scope.warehouseId}}),
              1);
    // With Inicializa deleted, the mode reads empty again, meaning not started.
    EXPECT_EQ(life().ReadInventoryMode(), QString());
    // The same warehouse of another branch is left alone.
    EXPECT_EQ(snapshot(other), otherBefore);
    EXPECT_EQ(erp.parameter(other, QStringLiteral("CONTEO1_CERRADO")), u"S");
}

TEST_F(ResetTest, AFailureRollsTheWholeResetBack)
{
    {
        // The exception is committed first so that the trigger naming it can be created.
        db::Transaction tr = erp.company().startTransaction();
        tr.executeRaw(QStringLiteral("CREATE EXCEPTION E_PRUEBA_BORRADO 'borrado impedido'"));
        tr.commit();
    }
    {
        db::Transaction tr = erp.company().startTransaction();
        // Every delete from QDARVELO_EVENTOS raises the exception, so the reset fails partway
        // through.
        tr.executeRaw(QStringLiteral("CREATE TRIGGER T_PRUEBA_BORRADO FOR QDARVELO_EVENTOS BEFORE DELETE AS "
                                     "BEGIN EXCEPTION E_PRUEBA_BORRADO; END"));
        tr.commit();
    }
    const std::map<QString, int> before = snapshot(scope);
    try {
        life().resetScope();
        // Reached only if resetScope returned normally.
        ADD_FAILURE() << "the reset did not fail";
    } catch (const db::Error &e) {
        // The engine's exception message is expected in the db::Error text.
        EXPECT_TRUE(e.text().contains(u"borrado impedido"_qs)) << e.text().toStdString();
    }
    // Unchanged counts in every table, and the closed flag still "S", show the whole reset was
    // rolled back, including deletes made before the failure.
    EXPECT_EQ(snapshot(scope), before);
    EXPECT_EQ(erp.parameter(scope, QStringLiteral("CONTEO1_CERRADO")), u"S");
}

// ---- elapsed time -----------------------------------------------------------------------

TEST(ElapsedTime, TheLabelOfEachMode)
{
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 0, 0));
    struct Case {
        QDateTime now;
        int days, hours, minutes;
    };
    // 26.5 hours gives 1, 2, 30. Fifty-nine seconds gives 0 minutes, because seconds are dropped.
    // Twelve days plus 23:59:59 gives 12, 23, 59. A now before the start gives all zeros, never
    // negatives.
    for (const Case &c : {Case{start.addSecs(24 * 3600 + 2 * 3600 + 30 * 60), 1, 2, 30},
                          Case{start.addSecs(30 * 60), 0, 0, 30},
                          Case{start.addSecs(59), 0, 0, 0},
                          Case{start.addDays(12).addSecs(23 * 3600 + 59 * 60 + 59), 12, 23, 59},
                          Case{start.addSecs(-3600), 0, 0, 0}}) {
        SCOPED_TRACE(c.now.toString().toStdString());
        const ElapsedParts p = elapsedParts(start, c.now);
        EXPECT_EQ(p.days, c.days);
        EXPECT_EQ(p.hours, c.hours);
        EXPECT_EQ(p.minutes, c.minutes);
    }
    // With the door open, the label is the elapsed parts: 26 hours 30 minutes is 1 day, 2 hours,
    // 30 minutes.
    EXPECT_EQ(elapsedText(QStringLiteral("S"), start, start.addSecs(26 * 3600 + 30 * 60)),
              std::optional<QString>(QStringLiteral("1 Dias. 2 Hrs. 30 mins.")));
    // With the door closed, the label is the start time instead, with the hour padded to two
    // digits, unlike startTimeText.
    EXPECT_EQ(elapsedText(QStringLiteral("N"), QDateTime(QDate(2024, 3, 5), QTime(9, 5, 7)), start),
              std::optional<QString>(QStringLiteral("Fecha hora inicio: 05/03/2024 09:05:07")));
    // With no mode, the inventory is not started and there is no label.
    EXPECT_EQ(elapsedText(QString(), start, start), std::nullopt);
}

} // namespace
