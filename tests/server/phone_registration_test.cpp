// updateTInvSetRegistrar over real HTTP against a company on the private Firebird server:
// the journal that makes a call repeatable, copies of one call at once, door modes and count
// numbers, unmatched keys, serials and lots from the lots list.
#include "concurrent_calls.h"
#include "count_app_fixture.h"

#include "firebird_env.h"
#include "lots/lots_list.h"
#include "text/base64.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <thread>

using namespace servertest;

namespace {

const QString kRegistered = QStringLiteral("Registrado");
const QString kOpenDoor = QStringLiteral(
    "Error general: El almacén esta se encuentra a puerta abierta, inicialice sus tablas para "
    "enviar el registro correcto. ");
const QString kCountRefused = QStringLiteral(
    "Error general: Registro: El archivo posee Conteos mayores a 3, el sistema no soporta mas "
    "del tercer conteo.");
const QString kIncomplete = QStringLiteral(
    "Error general: Registro: El registro está incompleto: la clave, la cantidad, el conteo, la "
    "localización y el responsable son obligatorios.");

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

class PhoneRegistration : public CountAppTest {
protected:
    db::Row countRow(int articleId, const QString &location = QStringLiteral("A1")) const
    {
        return company->one(QStringLiteral("SELECT * FROM QDARVELO_INVENTARIO WHERE ARTICULO_ID = :A "
                                           "AND LOCALIZACION = :L"),
                            {{"A", articleId}, {"L", location}});
    }
    double sumOf(const QString &table, const QString &column) const
    {
        // The test's own table and column names.
        return company->one(QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM %2").arg(column, table))[0]
            .toDouble();
    }

    // Each target POSTed by a client of its own, all released at once; the bodies in order.
    std::vector<std::string> sendAtOnce(const std::vector<std::string> &targets) const
    {
        const int n = int(targets.size());
        std::vector<std::string> answers(targets.size());
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i) {
            threads.emplace_back([&, i] {
                auto client = company->server->client();
                ++ready;
                while (ready < n)
                    std::this_thread::yield();
                answers[size_t(i)] = send(*client, "POST", targets[size_t(i)]).body;
            });
        }
        for (auto &t : threads)
            t.join();
        return answers;
    }
};

TEST_F(PhoneRegistration, ARepeatedCallRegistersNothingTwice)
{
    Registration r;
    r.Unidades = QStringLiteral("2.5");
    ASSERT_EQ(company->registrar(r), kRegistered);

    const db::Row row = countRow(1001);
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(row["CONTEO1"].toDouble(), 2.5);
    EXPECT_EQ(row["USUARIO_CONTEO1"].toString(), company->user);
    EXPECT_EQ(row["RESPONSABLE"].toString(), QStringLiteral("R1"));
    EXPECT_EQ(row["LOCAL_VTG"].toString(), QStringLiteral("PASILLO-1"));
    EXPECT_EQ(row["FECHA_HORA_CAPTURA"].toDateTime(), at("16/12/2026 10:00:00"));
    EXPECT_EQ(row["SUCURSAL_ID"].toInt(), kHeadBranch);

    const auto journal = company->rows(QStringLiteral("SELECT * FROM QDARVELO_INVENTARIO_APP"));
    ASSERT_EQ(journal.size(), 1u);
    const db::Row &j = journal[0];
    EXPECT_EQ(j["TOKEN_APP"].toString(), QStringLiteral("TOKEN-1"));
    EXPECT_EQ(j["REGISTRO_APP_ID"].toInt(), 1);
    EXPECT_EQ(j["ARTICULO_ID"].toInt(), 1001);
    EXPECT_EQ(j["CLAVE"].toString(), QStringLiteral("T100"));
    EXPECT_EQ(j["CONTEO1"].toDouble(), 2.5);
    EXPECT_EQ(j["CONTEO2"].toDouble(), 0.0);
    EXPECT_EQ(j["RESULTADO"].toDouble(), 0.0);
    EXPECT_EQ(j["EXISTE_ARTICULO"].toString(), QStringLiteral("S"));
    EXPECT_EQ(j["USUARIO_CONTEO1"].toString(), company->user);
    EXPECT_TRUE(j["USUARIO_CONTEO2"].isNull());
    EXPECT_EQ(j["FECHA_CAPTURA"].toDate(), QDate(2026, 12, 16));
    EXPECT_EQ(j["HORA_CAPTURA"].toTime(), QTime(10, 0));
    EXPECT_EQ(j["ALMACEN_ID"].toInt(), kWarehouse);
    EXPECT_EQ(j["SUCURSAL_ID"].toInt(), kHeadBranch);

    // The same journal key with another count, quantity or key: nothing more is written.
    Registration other = r;
    other.Conteo = QStringLiteral("2");
    other.Unidades = QStringLiteral("7");
    Registration otherKey = r;
    otherKey.ClaveArt = QStringLiteral("CAJA12");
    Registration badCount = r;
    badCount.Conteo = QStringLiteral("4");
    for (const Registration &again : {r, other, otherKey, badCount})
        EXPECT_EQ(company->registrar(again), kRegistered);
    EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO")), 1);
    EXPECT_EQ(sumOf(QStringLiteral("QDARVELO_INVENTARIO"), QStringLiteral("CONTEO1")), 2.5);
    EXPECT_EQ(sumOf(QStringLiteral("QDARVELO_INVENTARIO"), QStringLiteral("CONTEO2")), 0.0);
    EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO_APP")), 1);

    // Another registration id, or another responsible, is another call: it adds to the row.
    Registration next = r;
    next.RegistroAppID = 2;
    next.Unidades = QStringLiteral("1");
    Registration byOther = r;
    byOther.Responsable = QStringLiteral("R2");
    byOther.Unidades = QStringLiteral("0.5");
    EXPECT_EQ(company->registrar(next), kRegistered);
    EXPECT_EQ(company->registrar(byOther), kRegistered);
    EXPECT_EQ(countRow(1001)["CONTEO1"].toDouble(), 4.0);
    EXPECT_EQ(countRow(1001)["RESPONSABLE"].toString(), QStringLiteral("R1"));
    EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO_APP")), 3);
}

TEST_F(PhoneRegistration, TheJournalKeepsWhatThePhoneSent)
{
    // A presentation factor of 12: the count row gets 24, the journal the 2 that was sent.
    Registration box;
    box.ClaveArt = QStringLiteral("CAJA12");
    box.ArticuloID = 1003;
    box.Unidades = QStringLiteral("2");
    ASSERT_EQ(company->registrar(box), kRegistered);
    EXPECT_EQ(countRow(1003)["CONTEO1"].toDouble(), 24.0);
    EXPECT_EQ(company->one(QStringLiteral("SELECT CONTEO1 FROM QDARVELO_INVENTARIO_APP "
                                          "WHERE ARTICULO_ID = 1003"))[0].toDouble(),
              2.0);

    // The key's escapes: "Buscar-" goes, "-|-" is "/", four backslashes and "u0025" are "%".
    // The journal keeps the key before the "%" and cuts it to 20 characters.
    struct Case {
        QString sent;
        QString registered;
        QString journalled;
    } cases[] = {
        {QStringLiteral("Buscar-AB-|-12"), QStringLiteral("AB/12"), QStringLiteral("AB/12")},
        {QStringLiteral("bUSCAR-CD-|-3"), QStringLiteral("CD/3"), QStringLiteral("CD/3")},
        {QStringLiteral("PORCIENTO123\\\\\\\\u0025"), QStringLiteral("PORCIENTO123%"),
         QStringLiteral("PORCIENTO123\\\\\\\\u002")},
        {QStringLiteral("Q\\\\\\\\U0025X"), QStringLiteral("Q%X"), QStringLiteral("Q\\\\\\\\U0025X")},
    };
    int id = 10;
    for (const Case &c : cases) {
        Registration r;
        r.ClaveArt = c.sent;
        r.ArticuloID = 0;
        r.RegistroAppID = ++id;
        ASSERT_EQ(company->registrar(r), kRegistered) << c.sent.toStdString();
        const db::Row unmatched = company->one(
            QStringLiteral("SELECT DESCR, CONTEO1 FROM QDARVELO_INEXISTENTES WHERE CLAVE = :C"),
            {{"C", c.registered}});
        ASSERT_TRUE(unmatched.isValid()) << c.sent.toStdString();
        EXPECT_EQ(unmatched["DESCR"].toString(), QStringLiteral("Artículo no registrado."));
        const db::Row j = company->one(
            QStringLiteral("SELECT CLAVE, EXISTE_ARTICULO FROM QDARVELO_INVENTARIO_APP "
                           "WHERE REGISTRO_APP_ID = :R"),
            {{"R", id}});
        EXPECT_EQ(j["CLAVE"].toString(), c.journalled) << c.sent.toStdString();
        EXPECT_EQ(j["EXISTE_ARTICULO"].toString(), QStringLiteral("N"));
    }
}

TEST_F(PhoneRegistration, CopiesOfOneCallAtOnceRegisterOneCount)
{
    Registration r;
    r.Unidades = QStringLiteral("3");
    const std::vector<std::string> targets(8, company->registrarTarget(r));
    for (const std::string &a : sendAtOnce(targets))
        EXPECT_EQ(a, kRegistered.toStdString());
    EXPECT_EQ(countRow(1001)["CONTEO1"].toDouble(), 3.0);
    EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO")), 1);
    EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO_APP")), 1);
}

TEST_F(PhoneRegistration, CopiesWithOtherKeysAtOnceRegisterOneCountWithoutTheUniqueJournalKey)
{
    // Before module version 1160 the database does not make the journal key unique: the
    // server itself lets copies of one call through one at a time.
    company = std::make_unique<CountAppCompany>(1159);
    // Keys of two articles: only the journal key makes them one call.
    const QString keys[] = {QStringLiteral("T100"), QStringLiteral("CAJA12")};
    std::vector<std::string> targets;
    for (int i = 0; i < 6; ++i) {
        Registration r;
        r.ClaveArt = keys[i % 2];
        targets.push_back(company->registrarTarget(r));
    }
    for (const std::string &a : sendAtOnce(targets))
        EXPECT_EQ(a, kRegistered.toStdString());
    EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO")), 1);
    EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO_APP")), 1);
}

TEST_F(PhoneRegistration, ACopyThatMeetsTheOtherAtTheJournalIsUndone)
{
    // Another copy of the call holds the journal key, not yet committed: this one registers,
    // waits at its journal row, and then answers by what the other copy did.
    for (const bool otherCommits : {true, false}) {
        SCOPED_TRACE(otherCommits ? "the other copy commits" : "the other copy rolls back");
        company->execute(QStringLiteral("DELETE FROM QDARVELO_INVENTARIO"));
        company->execute(QStringLiteral("DELETE FROM QDARVELO_INVENTARIO_APP"));
        db::Transaction other = company->erp.company.startTransaction();
        other.execute(QStringLiteral(
            "INSERT INTO QDARVELO_INVENTARIO_APP (ARVELO_ID, TOKEN_APP, REGISTRO_APP_ID, ARTICULO_ID, "
            "CLAVE, LOCALIZACION, RESPONSABLE, CONTEO1, ALMACEN_ID, SUCURSAL_ID, EXISTE_ARTICULO) "
            "VALUES (-1, 'TOKEN-1', 1, 1001, 'T100', 'A1', 'R1', 5, 10, 1, 'S')"));
        Registration r;
        r.ClaveArt = QStringLiteral("T100-CB");   // another key of the article
        std::string answer;
        std::atomic<bool> done{false};
        std::thread call([&] {
            auto client = company->server->client();
            answer = send(*client, "POST", company->registrarTarget(r)).body;
            done = true;
        });
        // The call's copy waits for the other one's row, held by its lock.
        EXPECT_TRUE(servertest::waitForRunningStatements(*company, QStringLiteral("INSERT INTO QDARVELO_INVENTARIO_APP"), 1));
        EXPECT_FALSE(done) << "the call did not wait for the other copy";
        if (otherCommits)
            other.commit();
        else
            other.rollback();
        call.join();
        EXPECT_EQ(answer, kRegistered.toStdString());
        EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO_APP")), 1);
        EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO")), otherCommits ? 0 : 1);
    }
}

TEST_F(PhoneRegistration, CountNumbersAndRequiredValues)
{
    struct Case {
        const char *what;
        Registration r;
        QString answer;
    };
    auto with = [](auto change) {
        Registration r;
        change(r);
        return r;
    };
    const Case cases[] = {
        {"count 3", with([](Registration &r) { r.Conteo = QStringLiteral("3"); }), kRegistered},
        {"a blank before the count", with([](Registration &r) { r.Conteo = QStringLiteral(" 1"); }),
         kCountRefused},
        {"count 4", with([](Registration &r) { r.Conteo = QStringLiteral("4"); }), kCountRefused},
        {"no count", with([](Registration &r) { r.Conteo.clear(); }), kCountRefused},
        {"no location", with([](Registration &r) { r.Localizacion.clear(); }), kIncomplete},
        {"no responsible", with([](Registration &r) { r.Responsable.clear(); }), kIncomplete},
        {"no quantity", with([](Registration &r) { r.Unidades.clear(); }), kIncomplete},
        {"no key", with([](Registration &r) { r.ClaveArt.clear(); }), kIncomplete},
        {"the end-of-file character as key",
         with([](Registration &r) { r.ClaveArt = QString(QChar(26)); }), kIncomplete},
        {"a comma as decimal separator", with([](Registration &r) { r.Unidades = QStringLiteral("1,5"); }),
         QStringLiteral("Error general: \"1,5\" no es una cantidad válida.")},
        {"a date without time",
         with([](Registration &r) { r.Fecha_Hora_Captura = QStringLiteral("16-12-2026"); }),
         QStringLiteral("Error general: \"16/12/2026\" no es una fecha y hora válida.")},
        {"a location too long", with([](Registration &r) { r.Localizacion = QStringLiteral("A123"); }),
         QStringLiteral("Error general: El parámetro Localizacion admite hasta 3 caracteres: \"A123\".")},
        {"a key too long", with([](Registration &r) { r.ClaveArt = QString(21, u'K'); }),
         QStringLiteral("Error general: El parámetro ClaveArt admite hasta 20 caracteres: \"") +
             QString(21, u'K') + QStringLiteral("\".")},
        // Windows-1252 cannot hold these: stored as "?", two phones' tokens would be one.
        {"a token beyond Windows-1252", with([](Registration &r) { r.Token = QStringLiteral("中"); }),
         QStringLiteral("Error general: El parámetro Token tiene caracteres que no se pueden guardar: \"中\".")},
        {"a key beyond Windows-1252", with([](Registration &r) { r.ClaveArt = QStringLiteral("Buscar-T1中"); }),
         QStringLiteral("Error general: El parámetro ClaveArt tiene caracteres que no se pueden guardar: \"T1中\".")},
        {"a location beyond Windows-1252", with([](Registration &r) { r.Localizacion = QStringLiteral("Ā1"); }),
         QStringLiteral("Error general: El parámetro Localizacion tiene caracteres que no se pueden guardar: \"Ā1\".")},
        {"a location in Windows-1252", with([](Registration &r) { r.Localizacion = QStringLiteral("Ñ€"); }),
         kRegistered},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        company->execute(QStringLiteral("DELETE FROM QDARVELO_INVENTARIO"));
        company->execute(QStringLiteral("DELETE FROM QDARVELO_INEXISTENTES"));
        company->execute(QStringLiteral("DELETE FROM QDARVELO_INVENTARIO_APP"));
        EXPECT_EQ(company->registrar(c.r), c.answer);
        const bool registered = c.answer == kRegistered;
        EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO_APP")), registered ? 1 : 0);
        EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO")) +
                      company->count(QStringLiteral("QDARVELO_INEXISTENTES")),
                  registered ? 1 : 0);
    }
    // A refused call leaves no journal row: the corrected call registers.
    company->execute(QStringLiteral("DELETE FROM QDARVELO_INVENTARIO"));
    Registration r;
    r.Localizacion.clear();
    ASSERT_EQ(company->registrar(r), kIncomplete);
    r.Localizacion = QStringLiteral("A1");
    EXPECT_EQ(company->registrar(r), kRegistered);
    EXPECT_EQ(countRow(1001)["CONTEO1"].toDouble(), 1.0);
}

TEST_F(PhoneRegistration, DoorModes)
{
    // No start event: registered as in a closed-door inventory, an open-door app too.
    Registration r;
    r.EsPuertaAbiertaApp = QStringLiteral("S");
    ASSERT_EQ(company->registrar(r), kRegistered);

    // Closed door: any count, the stamps without suffix, set by the capture that made the row.
    company->event(QStringLiteral("Inicializa"), at("16/12/2026 08:00:00"), QStringLiteral("N"));
    Registration c2;
    c2.Conteo = QStringLiteral("2");
    c2.RegistroAppID = 2;
    c2.Fecha_Hora_Captura = QStringLiteral("16-12-2026 12:00:00");
    ASSERT_EQ(company->registrar(c2), kRegistered);
    EXPECT_EQ(countRow(1001)["CONTEO2"].toDouble(), 1.0);
    EXPECT_EQ(countRow(1001)["USUARIO_CONTEO2"].toString(), company->user);
    EXPECT_EQ(countRow(1001)["FECHA_HORA_CAPTURA"].toDateTime(), at("16/12/2026 10:00:00"));
    EXPECT_TRUE(countRow(1001)["FECHA_HORA_CAPTURA2"].isNull());

    // Open door: an app in closed-door mode is refused, even for a call the journal holds.
    company->execute(QStringLiteral("UPDATE QDARVELO_EVENTOS SET ES_PUERTA_ABIERTA = 'S', "
                                    "FECHA_HORA = :T"),
                     {{"T", at("17/12/2026 09:00:00")}});
    Registration held = r;
    held.EsPuertaAbiertaApp = QStringLiteral("N");
    EXPECT_EQ(company->registrar(held), kOpenDoor);

    auto open = [](int id, const char *count, const char *when) {
        Registration o;
        o.EsPuertaAbiertaApp = QStringLiteral("S");
        o.Localizacion = QStringLiteral("B2");
        o.RegistroAppID = id;
        o.Conteo = QString::fromLatin1(count);
        o.Fecha_Hora_Captura = QString::fromLatin1(when);
        return o;
    };
    const QString before = QStringLiteral(
        "Error general: Registro: El archivo contiene Conteos con una fecha de captura anterior "
        "al inicio del inventario a puerta abierta.");
    const QString other = QStringLiteral(
        "Error general: Registro: El artículo pertenece a un conteo distinto al conteo actual.");
    EXPECT_EQ(company->registrar(open(10, "1", "17-12-2026 08:59:59")), before);
    EXPECT_EQ(company->registrar(open(11, "2", "17-12-2026 10:00:00")), other);
    EXPECT_EQ(company->registrar(open(12, "1", "17-12-2026 09:00:00")), kRegistered);

    // Count 2 opened at 11:00: its stamps take suffix 2, and the earliest capture keeps them.
    company->event(QStringLiteral("CerrarC1"), at("17/12/2026 11:00:00"));
    EXPECT_EQ(company->registrar(open(13, "1", "17-12-2026 11:30:00")), other);
    EXPECT_EQ(company->registrar(open(14, "2", "17-12-2026 10:59:59")), before);
    EXPECT_EQ(company->registrar(open(15, "2", "17-12-2026 11:20:00")), kRegistered);
    EXPECT_EQ(company->registrar(open(16, "2", "17-12-2026 11:00:00")), kRegistered);
    EXPECT_EQ(company->registrar(open(17, "2", "17-12-2026 11:40:00")), kRegistered);
    const db::Row b2 = countRow(1001, QStringLiteral("B2"));
    EXPECT_EQ(b2["CONTEO1"].toDouble(), 1.0);
    EXPECT_EQ(b2["CONTEO2"].toDouble(), 3.0);
    EXPECT_EQ(b2["FECHA_HORA_CAPTURA"].toDateTime(), at("17/12/2026 09:00:00"));
    EXPECT_EQ(b2["FECHA_HORA_CAPTURA2"].toDateTime(), at("17/12/2026 11:00:00"));
    EXPECT_EQ(b2["HORA_CAPTURA2"].toTime(), QTime(11, 0));

    company->event(QStringLiteral("CerrarC2"), at("17/12/2026 12:00:00"));
    company->event(QStringLiteral("CerrarC3"), at("17/12/2026 13:00:00"));
    EXPECT_EQ(company->registrar(open(18, "3", "17-12-2026 13:30:00")),
              QStringLiteral("Error general: Registro: Se han cerrado todos los conteos permitidos "
                             "a puerta abierta."));
}

TEST_F(PhoneRegistration, UnmatchedAndNotStorableKeys)
{
    Registration unknown;
    unknown.ClaveArt = QStringLiteral("NOEXISTE");
    unknown.ArticuloID = 77;
    Registration again = unknown;
    again.RegistroAppID = 2;
    again.Unidades = QStringLiteral("2");
    Registration service;
    service.ClaveArt = QStringLiteral("SERV");
    service.ArticuloID = 1002;
    service.RegistroAppID = 3;
    for (const Registration &r : {unknown, again, service})
        ASSERT_EQ(company->registrar(r), kRegistered);

    const auto unmatched = company->rows(QStringLiteral(
        "SELECT CLAVE, DESCR, CONTEO1, USUARIO_CONTEO1 FROM QDARVELO_INEXISTENTES ORDER BY CLAVE"));
    ASSERT_EQ(unmatched.size(), 2u);
    EXPECT_EQ(unmatched[0]["CLAVE"].toString(), QStringLiteral("NOEXISTE"));
    EXPECT_EQ(unmatched[0]["DESCR"].toString(), QStringLiteral("Artículo no registrado."));
    EXPECT_EQ(unmatched[0]["CONTEO1"].toDouble(), 3.0);
    EXPECT_EQ(unmatched[0]["USUARIO_CONTEO1"].toString(), company->user);
    EXPECT_EQ(unmatched[1]["DESCR"].toString(), QStringLiteral("Artículo no almacenable."));
    EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO")), 0);
    const auto journal = company->rows(QStringLiteral(
        "SELECT ARTICULO_ID, EXISTE_ARTICULO FROM QDARVELO_INVENTARIO_APP ORDER BY REGISTRO_APP_ID"));
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0]["ARTICULO_ID"].toInt(), 77);   // as the app sent it
    for (const db::Row &j : journal)
        EXPECT_EQ(j["EXISTE_ARTICULO"].toString(), QStringLiteral("N"));
}

TEST_F(PhoneRegistration, SerialsAndLotsFromTheList)
{
    auto serial = [](const char *app, const char *code, const char *article = "1004") {
        LotEntry e;
        e.AppId = QString::fromLatin1(app);
        e.ArticuloId = QString::fromLatin1(article);
        e.LoteSerie = QString::fromLatin1(code);
        return e;
    };
    auto call = [&](int id, const QString &key, const QString &tracking, const QString &list) {
        Registration r;
        r.RegistroAppID = id;
        r.ClaveArt = key;
        r.ArticuloID = key == u"TAL" ? 1004 : key == u"PIN" ? 1005 : 0;
        r.Seguimiento = tracking;
        r.xmlLotes = list;
        return company->registrar(r);
    };
    const QString S = QStringLiteral("S"), L = QStringLiteral("L"), TAL = QStringLiteral("TAL");

    // Serials: one row each, of the count row; an entry the journal holds is skipped, and a
    // serial sent again under a new entry id is stored once for its count row and count.
    ASSERT_EQ(call(1, TAL, S, lotsList({serial("1", "SN-1"), serial("2", "SN-2")})), kRegistered);
    ASSERT_EQ(call(2, TAL, S, lotsList({serial("1", "SN-1"), serial("3", "SN-3")})), kRegistered);
    ASSERT_EQ(call(3, TAL, S, lotsList({serial("9", "SN-1")})), kRegistered);
    const int rowId = countRow(1004)["ARVELO_ID"].toInt();
    const auto serials = company->rows(QStringLiteral(
        "SELECT SERIE, ARVELO_ID, CONTEO, TIPO, ESTATUS FROM QDARVELO_INVENTARIO_DISC ORDER BY SERIE"));
    ASSERT_EQ(serials.size(), 3u);
    for (const db::Row &s : serials) {
        EXPECT_EQ(s["ARVELO_ID"].toInt(), rowId);
        EXPECT_EQ(s["CONTEO"].toInt(), 1);
        EXPECT_EQ(s["TIPO"].toString(), S);
        EXPECT_EQ(s["ESTATUS"].toString(), QStringLiteral("N"));
    }
    EXPECT_EQ(countRow(1004)["CONTEO1"].toDouble(), 3.0);   // the count itself, once per call
    const auto journal = company->rows(QStringLiteral(
        "SELECT REGISTRO_APP_ID, CLAVE, SERIE, CONTEO1, NO_CONTEO, EXISTE_ARTICULO "
        "FROM QDARVELO_INVENTARIO_DISC_APP ORDER BY REGISTRO_APP_ID"));
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[0]["CLAVE"].toString(), TAL);
    EXPECT_EQ(journal[0]["CONTEO1"].toDouble(), 1.0);
    EXPECT_EQ(journal[0]["NO_CONTEO"].toString(), QStringLiteral("1"));
    EXPECT_EQ(journal[0]["EXISTE_ARTICULO"].toString(), S);
    EXPECT_EQ(journal[3]["REGISTRO_APP_ID"].toInt(), 9);

    // Lots: the entry's units; a lot sent again under a new entry id adds them, the same
    // entry again is skipped.
    auto lot = [&](const char *app, const char *code, const char *units, const char *expiry = "31/01/2027") {
        LotEntry e = serial(app, code, "1005");
        e.UnidadesPorLote = QString::fromLatin1(units);
        e.FechaCaducidad = QString::fromLatin1(expiry);
        return e;
    };
    const QString PIN = QStringLiteral("PIN");
    // An entry that could not be recorded (a lot without its expiry date, an entry without
    // its code) refuses the whole call before anything is written.
    EXPECT_EQ(call(9, PIN, L, lotsList({lot("20", "L-1", "1.5"), lot("21", "L-2", "1", "")})),
              QStringLiteral("Error general: El lote 2 de la lista no tiene FechaCaducidad: un lote se registra "
                             "con su fecha de caducidad."));
    EXPECT_EQ(call(9, PIN, L, lotsList({lot("20", "", "1.5")})),
              QStringLiteral("Error general: El lote 1 de la lista no tiene LoteSerie."));
    EXPECT_EQ(call(9, TAL, S, lotsList({serial("19", "")})),
              QStringLiteral("Error general: El lote 1 de la lista no tiene LoteSerie."));
    EXPECT_FALSE(countRow(1005).isValid());
    EXPECT_EQ(company->one(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_APP WHERE REGISTRO_APP_ID = 9"))[0]
                  .toInt(),
              0);
    EXPECT_EQ(company->one(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC_APP WHERE ARTICULO_ID = 1005"))[0]
                  .toInt(),
              0);
    ASSERT_EQ(call(10, PIN, L, lotsList({lot("20", "L-1", "1.5")})), kRegistered);
    ASSERT_EQ(call(11, PIN, L, lotsList({lot("22", "L-1", "2")})), kRegistered);
    ASSERT_EQ(call(12, PIN, L, lotsList({lot("22", "L-1", "2")})), kRegistered);
    const auto lots = company->rows(QStringLiteral(
        "SELECT D.SERIE, D.FECHA, D.ARVELO_ID, E.EXISTENCIA FROM QDARVELO_INVENTARIO_DISC D "
        "JOIN QDARVELO_INVENT_DISC_EXIST E ON E.ARVELO_DIS_ID = D.ARVELO_DIS_ID WHERE D.TIPO = 'L'"));
    ASSERT_EQ(lots.size(), 1u);
    EXPECT_EQ(lots[0]["EXISTENCIA"].toDouble(), 3.5);
    EXPECT_EQ(lots[0]["FECHA"].toDate(), QDate(2027, 1, 31));
    EXPECT_EQ(lots[0]["ARVELO_ID"].toInt(), countRow(1005)["ARVELO_ID"].toInt());
    EXPECT_EQ(company->one(QStringLiteral("SELECT SUM(CONTEO1) FROM QDARVELO_INVENTARIO_DISC_APP "
                                          "WHERE ARTICULO_ID = 1005"))[0].toDouble(),
              3.5);

    // A key that matches no article: its serial has no count row and is matched by IS NULL
    // and by its key, so it is stored once, and another unmatched key keeps its own.
    ASSERT_EQ(call(20, QStringLiteral("NOEXISTE"), S, lotsList({serial("30", "SN-9", "0")})), kRegistered);
    ASSERT_EQ(call(21, QStringLiteral("NOEXISTE"), S, lotsList({serial("31", "SN-9", "0")})), kRegistered);
    ASSERT_EQ(call(22, QStringLiteral("NOEXISTE2"), S, lotsList({serial("32", "SN-9", "0")})), kRegistered);
    const auto orphans = company->rows(QStringLiteral(
        "SELECT CLAVE, ARTICULO_ID, ESTATUS, ARVELO_ID FROM QDARVELO_INVENTARIO_DISC "
        "WHERE SERIE = 'SN-9' ORDER BY CLAVE"));
    ASSERT_EQ(orphans.size(), 2u);
    EXPECT_EQ(orphans[0]["CLAVE"].toString(), QStringLiteral("NOEXISTE"));
    EXPECT_EQ(orphans[0]["ARTICULO_ID"].toInt(), 0);
    EXPECT_EQ(orphans[0]["ESTATUS"].toString(), QStringLiteral("I"));
    EXPECT_TRUE(orphans[0]["ARVELO_ID"].isNull());
    EXPECT_EQ(orphans[1]["CLAVE"].toString(), QStringLiteral("NOEXISTE2"));

    // Nothing of a list is recorded for "SIN_LOTE", nor for an article tracked by neither.
    const int before = company->count(QStringLiteral("QDARVELO_INVENTARIO_DISC_APP"));
    ASSERT_EQ(call(30, TAL, S, QStringLiteral("SIN_LOTE")), kRegistered);
    ASSERT_EQ(call(31, TAL, QStringLiteral("N"), lotsList({serial("40", "SN-40")})), kRegistered);
    EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO_DISC_APP")), before);
    EXPECT_EQ(company->count(QStringLiteral("QDARVELO_INVENTARIO_DISC")), 6);

    // Units that are not a number fail the whole call, for serials too.
    const double counted = countRow(1004)["CONTEO1"].toDouble();
    LotEntry bad = serial("50", "SN-50");
    bad.UnidadesPorLote = QStringLiteral("uno");
    EXPECT_EQ(call(40, TAL, S, lotsList({bad})),
              QStringLiteral("Error general: El valor \"uno\" de UnidadesPorLote en el lote 1 de la "
                             "lista no es un número (se escribe con \".\" como separador decimal)."));
    EXPECT_EQ(countRow(1004)["CONTEO1"].toDouble(), counted);
    EXPECT_FALSE(company->one(QStringLiteral("SELECT 1 FROM QDARVELO_INVENTARIO_APP "
                                             "WHERE REGISTRO_APP_ID = 40")).isValid());
}

TEST_F(PhoneRegistration, LotsListTokensAndBytes)
{
    // Each lot code as the app writes it, and as it is stored.
    struct Case {
        QByteArray written;   // the lot code's bytes in the document
        QString stored;
    } cases[] = {
        {"[N_ACNT]12", QStringLiteral("Ñ12")},               // group 1: the character
        {"[n_ACNT_ISO]12", QStringLiteral("ñ12")},           // groups 2-4: its UTF-8 bytes
        {"[E_ACENTO_GRAVE_ISO]", QStringLiteral("È")},
        {"A[SEPARADOR_ISO]B", QStringLiteral("A-B")},        // the soft hyphen is "-"
        {"[n_acnt]", QStringLiteral("[n_acnt]")},            // other letter case: as sent
        {"XXporcentajeXX5", QStringLiteral("%5")},           // symbol tokens in any case
        {"L\xE1", QStringLiteral("Lá")},                    // the byte E1 despite UTF-8
        {"L\xC3\xA9", QStringLiteral("Lé")},                // UTF-8 as it is
    };
    int id = 0;
    for (const Case &c : cases) {
        ++id;
        const QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><LotesArts><Lotes><Lote>"
                               "<AppId>" + QByteArray::number(id) + "</AppId><ArticuloId>1005</ArticuloId>"
                               "<Conteo>1</Conteo><Resp>R1</Resp><Loc>A1</Loc><LoteSerie>" +
                               c.written + "</LoteSerie><FechaCaducidad>31/01/2027</FechaCaducidad>"
                               "<UnidadesPorLote>1</UnidadesPorLote></Lote></Lotes></LotesArts>";
        Registration r;
        r.ClaveArt = QStringLiteral("PIN");
        r.ArticuloID = 1005;
        r.RegistroAppID = id;
        r.Seguimiento = QStringLiteral("L");
        r.xmlLotes = QString::fromLatin1(text::toBase64(doc));
        EXPECT_EQ(company->registrar(r), kRegistered) << c.written.toStdString();
        const db::Row stored = company->one(
            QStringLiteral("SELECT D.SERIE FROM QDARVELO_INVENTARIO_DISC_APP J "
                           "JOIN QDARVELO_INVENTARIO_DISC D ON D.SERIE = J.SERIE "
                           "WHERE J.REGISTRO_APP_ID = :ID"),
            {{"ID", id}});
        EXPECT_EQ(stored[0].toString(), c.stored) << c.written.toStdString();
    }

    // A DOCTYPE (and with it any entity) is refused; the call writes nothing.
    Registration r;
    r.ClaveArt = QStringLiteral("PIN");
    r.RegistroAppID = 99;
    r.Seguimiento = QStringLiteral("L");
    r.xmlLotes = QString::fromLatin1(text::toBase64(
        "<?xml version=\"1.0\"?><!DOCTYPE LotesArts [<!ENTITY e \"L-9\">]><LotesArts><Lotes><Lote>"
        "<LoteSerie>&e;</LoteSerie></Lote></Lotes></LotesArts>"));
    const double counted = countRow(1005)["CONTEO1"].toDouble();
    EXPECT_EQ(company->registrar(r),
              QStringLiteral("Error general: La lista de lotes no admite declaraciones DOCTYPE ni entidades."));
    EXPECT_EQ(countRow(1005)["CONTEO1"].toDouble(), counted);
    EXPECT_FALSE(company->one(QStringLiteral("SELECT 1 FROM QDARVELO_INVENTARIO_APP "
                                             "WHERE REGISTRO_APP_ID = 99")).isValid());
}

} // namespace
