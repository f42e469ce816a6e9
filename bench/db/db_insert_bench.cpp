// Writes N rows through the Firebird layer (prepared statement, named parameters, one
// transaction), the same rows through the client's object API directly (the floor) and as
// one EXECUTE BLOCK (the engine's limit), on the embedded engine, each side on a fresh
// database at the same path, in rounds whose order rotates (bench/support/paired_runs.h).
//   bench_db_insert [rows] [folder] [rounds]
#include "db/db.h"
#include "db/fb_internal.h"
#include "paired_runs.h"
#include "text/cp1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <firebird/Interface.h>
#include <ibase.h>

#include <cstdio>
#include <cstring>

namespace {

const char *kTable = "CREATE TABLE ROWS_T (ID INTEGER NOT NULL, CLAVE VARCHAR(20) CHARACTER SET NONE, "
                     "CONTEO NUMERIC(15,2), STAMP TIMESTAMP)";

db::Attachment fresh(const QString &path)
{
    QFile::remove(path);
    db::Attachment a = db::Attachment::create(db::embeddedSysdba(path));
    db::runScript(a, QString::fromLatin1(kTable) + QStringLiteral(";\nCOMMIT;\n"));
    return a;
}

double throughLayer(const QString &path, int n)
{
    db::Attachment a = fresh(path);
    QElapsedTimer t;
    t.start();
    db::Transaction tr = a.startTransaction();
    db::Statement st = tr.prepare(
        QStringLiteral("INSERT INTO ROWS_T (ID, CLAVE, CONTEO, STAMP) VALUES (:ID, :CLAVE, :CONTEO, :STAMP)"));
    const QDateTime stamp(QDate(2026, 12, 16), QTime(10, 0, 0));
    for (int i = 0; i < n; ++i) {
        st.set(0, i);
        st.set(1, QStringLiteral("CLAVE%1").arg(i));
        st.set(2, db::Decimal(i % 1000 * 25, 2));
        st.set(3, stamp);
        st.execute();
    }
    tr.commit();
    return double(t.nsecsElapsed()) / 1e9;
}

double throughClientApi(const QString &path, int n)
{
    fresh(path).detach();
    using namespace Firebird;
    IMaster *master = fb_get_master_interface();
    IStatus *raw = master->getStatus();
    ThrowStatusWrapper st(raw);
    IProvider *prov = master->getDispatcher();
    IUtil *util = master->getUtilInterface();
    QByteArray p = path.toLocal8Bit();
    IXpbBuilder *dpb = util->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    IAttachment *att = prov->attachDatabase(&st, p.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    dpb->dispose();

    QElapsedTimer t;
    t.start();
    ITransaction *tra = att->startTransaction(&st, 0, nullptr);
    const char *sql = "INSERT INTO ROWS_T (ID, CLAVE, CONTEO, STAMP) VALUES (?, ?, ?, ?)";
    IStatement *stmt = att->prepare(&st, tra, 0, sql, 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata *meta = stmt->getInputMetadata(&st);
    unsigned len = meta->getMessageLength(&st);
    std::vector<unsigned char> buf(len, 0);
    unsigned off[4], nul[4];
    for (unsigned i = 0; i < 4; ++i) {
        off[i] = meta->getOffset(&st, i);
        nul[i] = meta->getNullOffset(&st, i);
        *reinterpret_cast<short *>(&buf[nul[i]]) = 0;
    }
    ISC_TIMESTAMP ts;
    ts.timestamp_date = util->encodeDate(2026, 12, 16);
    ts.timestamp_time = util->encodeTime(10, 0, 0, 0);
    for (int i = 0; i < n; ++i) {
        std::int32_t id = i;
        std::memcpy(&buf[off[0]], &id, 4);
        // the same text work the program does: a QString turned into Windows-1252 bytes
        QByteArray key = text::toCp1252(QStringLiteral("CLAVE%1").arg(i));
        unsigned short kl = static_cast<unsigned short>(key.size());
        std::memcpy(&buf[off[1]], &kl, 2);
        std::memcpy(&buf[off[1] + 2], key.constData(), kl);
        std::int64_t q = i % 1000 * 25; // NUMERIC(15,2) is an INT64 scaled by 2
        std::memcpy(&buf[off[2]], &q, 8);
        std::memcpy(&buf[off[3]], &ts, 8);
        stmt->execute(&st, tra, meta, buf.data(), nullptr, nullptr);
    }
    tra->commit(&st);
    double secs = double(t.nsecsElapsed()) / 1e9;
    meta->release();
    stmt->free(&st);
    att->detach(&st);
    raw->dispose();
    return secs;
}

// The engine's limit: the same rows made inside the engine, no call per row.
double inOneBlock(const QString &path, int n)
{
    db::Attachment a = fresh(path);
    QElapsedTimer t;
    t.start();
    db::Transaction tr = a.startTransaction();
    db::Statement st = tr.prepare(
        QStringLiteral(
            "EXECUTE BLOCK (N INTEGER = ?, STAMP TIMESTAMP = ?) AS DECLARE I INTEGER = 0; BEGIN "
            "WHILE (I < N) DO BEGIN INSERT INTO ROWS_T (ID, CLAVE, CONTEO, STAMP) VALUES (:I, 'CLAVE' || :I, "
            "MOD(:I, 1000) * 0.25, :STAMP); I = I + 1; END END"),
        true);
    st.set(0, n);
    st.set(1, QDateTime(QDate(2026, 12, 16), QTime(10, 0, 0)));
    st.execute();
    tr.commit();
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir tmp;
    QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    QDir().mkpath(folder);
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const QString path = folder + QStringLiteral("/rows.fdb");
    // Warm-up of the engine, then the sides in turn, each on a fresh database at `path`.
    throughClientApi(path, 1000);
    const bench::PairedRuns runs(rounds,
                                 {{"through the layer", [&](int) { return n / throughLayer(path, n); }},
                                  {"floor: client API directly", [&](int) { return n / throughClientApi(path, n); }},
                                  {"limit: one EXECUTE BLOCK", [&](int) { return n / inOneBlock(path, n); }}});
    std::printf("rows per run: %d\n", n);
    runs.print("rows/s");
    QFile::remove(path);
    return 0;
}
