// Writes N rows through the Firebird layer (prepared statement, named parameters, one
// transaction) and the same rows through the client's object API directly, on the embedded
// engine, and reports both times and their ratio.
//   bench_db_insert [rows] [folder]
#include "db/db.h"
#include "db/fb_internal.h"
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
    db::Statement st = tr.prepare(QStringLiteral(
        "INSERT INTO ROWS_T (ID, CLAVE, CONTEO, STAMP) VALUES (:ID, :CLAVE, :CONTEO, :STAMP)"));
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir tmp;
    QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    QDir().mkpath(folder);
    // Warm-up of the engine, then alternate the two so neither gets a warmer cache.
    throughClientApi(folder + QStringLiteral("/warm.fdb"), 1000);
    double layer = 0, api = 0;
    const int rounds = 3;
    for (int r = 0; r < rounds; ++r) {
        api += throughClientApi(folder + QStringLiteral("/api.fdb"), n);
        layer += throughLayer(folder + QStringLiteral("/layer.fdb"), n);
    }
    layer /= rounds;
    api /= rounds;
    std::printf("rows per run: %d (mean of %d runs)\n", n, rounds);
    std::printf("client API directly: %.3f s (%.0f rows/s)\n", api, n / api);
    std::printf("through the layer:   %.3f s (%.0f rows/s)\n", layer, n / layer);
    std::printf("ratio layer / client API: %.2fx\n", layer / api);
    return 0;
}
