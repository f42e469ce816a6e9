// Values through the layer on a real engine: parameters, exact NUMERIC, dates, blobs and
// the Windows-1252 bytes the ERP's clients store.
#include "db/db.h"
#include "db/rows_model.h"
#include "firebird_env.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

#include <ibase.h>

using db::Decimal;
using db::Value;

namespace {

class DbValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = testenv::scratchFolder() + QStringLiteral("/values.fdb");
        att = db::Attachment::create(testenv::embedded(path));
        db::runScript(att, QStringLiteral(R"(
            CREATE TABLE T (
              ID INTEGER NOT NULL PRIMARY KEY,
              N NUMERIC(15,2),
              D DOUBLE PRECISION,
              TXT_NONE VARCHAR(20) CHARACTER SET NONE,
              TXT_LATIN VARCHAR(20) CHARACTER SET ISO8859_1,
              FIXED CHAR(5),
              WHEN_DATE DATE,
              WHEN_TIME TIME,
              WHEN_TS TIMESTAMP,
              FLAG BOOLEAN,
              PIC BLOB SUB_TYPE 0,
              NOTES BLOB SUB_TYPE 1);
            COMMIT;)"));
    }

    // Another attachment to the same file with the connection character set `charset`.
    db::Attachment attachWith(const QString &charset) const
    {
        db::ConnectParams p = testenv::embedded(path);
        p.charset = charset;
        return db::Attachment::attach(p);
    }

    QString path;
    db::Attachment att;
};

TEST_F(DbValues, NamedParametersRepeatAndSkipQuotesAndComments)
{
    QStringList names;
    QString sql = db::mapNamedParameters(
        QStringLiteral("SELECT ':NO' FROM T /* :NOR */ WHERE A = :A -- :NEITHER\n AND B = :a OR \"x:y\" = ?"), &names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("A"), QStringLiteral("A"), QString()}));
    EXPECT_EQ(sql, QStringLiteral("SELECT ':NO' FROM T /* :NOR */ WHERE A = ? -- :NEITHER\n AND B = ? OR \"x:y\" = ?"));

    db::Transaction tr = att.startTransaction();
    tr.execute(QStringLiteral("INSERT INTO T (ID, N) VALUES (:ID, :N)"), {{"ID", 1}, {"N", Decimal(250, 2)}});
    db::Row r = tr.queryOne(QStringLiteral("SELECT COUNT(*) FROM T WHERE ID = :X OR ID = :X + 100"), {{"X", 1}});
    EXPECT_EQ(r[0].toInt(), 1);
    db::Statement st = tr.prepare(QStringLiteral("SELECT ID FROM T WHERE ID = :ID"));
    EXPECT_THROW(st.set(QStringLiteral("OTHER"), 1), db::Error);
}

TEST_F(DbValues, NumericStaysExactThroughSums)
{
    db::Transaction tr = att.startTransaction();
    db::Statement ins = tr.prepare(QStringLiteral("INSERT INTO T (ID, N, D) VALUES (:ID, :N, :D)"));
    for (int i = 1; i <= 1000; ++i) {
        ins.set("ID", i);
        ins.set("N", Decimal(10, 2));        // 0.10
        ins.set("D", 0.1);
        ins.execute();
    }
    // Text and double parameters into a NUMERIC column are converted by the engine.
    tr.execute(QStringLiteral("INSERT INTO T (ID, N) VALUES (2001, :N)"), {{"N", QStringLiteral("2.5")}});
    db::Row r = tr.queryOne(QStringLiteral("SELECT CAST(SUM(N) AS NUMERIC(18,2)) S, SUM(D) F FROM T WHERE ID <= 1000"));
    ASSERT_TRUE(std::holds_alternative<Decimal>(r["S"].storage()));
    EXPECT_EQ(r["S"].toDecimal(), Decimal(10000, 2));
    EXPECT_EQ(r["S"].toString(), QStringLiteral("100.00"));
    EXPECT_NE(r["F"].toDouble(), 100.0); // the double sum drifts; the NUMERIC one does not
    EXPECT_EQ(tr.queryOne(QStringLiteral("SELECT N FROM T WHERE ID = 2001"))[0].toDecimal(), Decimal(250, 2));
}

TEST_F(DbValues, DatesTimesTimestampsBooleansAndBlobsRoundTrip)
{
    db::Transaction tr = att.startTransaction();
    QDate date(2024, 3, 5);   // typed, never the text '05/03/2024' the engine reads as May
    QTime time(23, 59, 58, 123);
    QDateTime ts(QDate(2024, 2, 29), QTime(7, 8, 9));
    QByteArray picture;
    for (int i = 0; i < 100000; ++i)
        picture.append(char(i % 251));
    tr.execute(QStringLiteral("INSERT INTO T (ID, WHEN_DATE, WHEN_TIME, WHEN_TS, FLAG, PIC, NOTES) "
                              "VALUES (1, :D, :T, :TS, :F, :P, :NOTES)"),
               {{"D", date}, {"T", time}, {"TS", ts}, {"F", true}, {"P", db::Blob{picture}},
                {"NOTES", QStringLiteral("Línea uno\r\nSegunda ’")}});
    db::Row r = tr.queryOne(QStringLiteral("SELECT * FROM T WHERE ID = 1"));
    EXPECT_EQ(r["WHEN_DATE"].toDate(), date);
    EXPECT_EQ(r["WHEN_DATE"].toString(), QStringLiteral("05/03/2024"));
    EXPECT_EQ(r["WHEN_TIME"].toTime(), time);
    EXPECT_EQ(r["WHEN_TS"].toDateTime(), ts);
    EXPECT_TRUE(r["FLAG"].toBool());
    EXPECT_EQ(r["PIC"].toBytes(), picture);
    EXPECT_EQ(r["NOTES"].toString(), QStringLiteral("Línea uno\r\nSegunda ’"));
    EXPECT_TRUE(r["N"].isNull());
    // A null parameter in a slot that held a value before.
    db::Statement upd = tr.prepare(QStringLiteral("UPDATE T SET WHEN_DATE = :D WHERE ID = 1"));
    upd.set("D", Value());
    upd.execute();
    EXPECT_EQ(upd.affectedRows(), 1);
    EXPECT_TRUE(tr.queryOne(QStringLiteral("SELECT WHEN_DATE FROM T"))[0].isNull());
}

TEST_F(DbValues, TextTravelsAsWindows1252BytesOnNoneAndLatinColumns)
{
    const QString name = QStringLiteral("O’Hara Ñandú €");
    const QByteArray bytes("O\x92Hara \xD1" "and\xFA \x80");
    for (QString charset : {QString(), QStringLiteral("ISO8859_1")}) {
        SCOPED_TRACE(charset.toStdString());
        db::Attachment a = attachWith(charset);
        db::Transaction tr = a.startTransaction();
        tr.execute(QStringLiteral("DELETE FROM T"));
        tr.execute(QStringLiteral("INSERT INTO T (ID, TXT_NONE, TXT_LATIN, FIXED) VALUES (1, :A, :A, 'ab')"),
                   {{"A", name}});
        db::Row r = tr.queryOne(QStringLiteral(
            "SELECT TXT_NONE, TXT_LATIN, FIXED, CAST(TXT_NONE AS VARCHAR(20) CHARACTER SET OCTETS) RAW_NONE, "
            "CAST(TXT_LATIN AS VARCHAR(20) CHARACTER SET OCTETS) RAW_LATIN FROM T"));
        EXPECT_EQ(r["TXT_NONE"].toString(), name);
        EXPECT_EQ(r["TXT_LATIN"].toString(), name);
        EXPECT_EQ(r["RAW_NONE"].toBytes(), bytes);
        EXPECT_EQ(r["RAW_LATIN"].toBytes(), bytes);
        EXPECT_EQ(r["FIXED"].toString(), QStringLiteral("ab"));
        db::Statement keep = tr.prepare(QStringLiteral("SELECT FIXED FROM T"));
        keep.keepCharBlanks(true);
        keep.open();
        ASSERT_TRUE(keep.fetch());
        EXPECT_EQ(keep.row()[0].toString(), QStringLiteral("ab   "));
        keep.close();
        // A value too long for its column is refused, never cut.
        EXPECT_THROW(tr.execute(QStringLiteral("UPDATE T SET TXT_NONE = :A"), {{"A", QString(21, u'x')}}), db::Error);
        tr.rollback();
    }
}

TEST_F(DbValues, TextLongerThanItsColumnOrTheMessageIsRefusedWithTheEnginesTruncation)
{
    const QString huge(70000, u'x');
    for (QString charset : {QString(), QStringLiteral("ISO8859_1")}) {
        SCOPED_TRACE(charset.toStdString());
        db::Attachment a = attachWith(charset);
        db::Transaction tr = a.startTransaction();
        const struct {
            const char *column;
            QString value;
            int expected;
        } cases[] = {
            {"TXT_NONE", huge, 20},
            {"TXT_LATIN", huge, 20},
            {"TXT_NONE", QString(21, u'y'), 20},
            {"TXT_LATIN", QStringLiteral("Ñandú") + QString(16, u'z'), 20},
            {"TXT_NONE", QString(20, u'w') + QString(40000, u' '), 20},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.column);
            try {
                tr.execute(QStringLiteral("INSERT INTO T (ID, %1, N) VALUES (1, :A, :N)").arg(QLatin1String(c.column)),
                           {{"A", c.value}, {"N", Decimal(1234, 2)}});
                ADD_FAILURE() << "a text of " << c.value.size() << " characters was taken";
            } catch (const db::Error &e) {
                EXPECT_EQ(e.kind(), db::ErrorKind::Other);
                EXPECT_TRUE(e.hasCode(isc_string_truncation)) << e.text().toStdString();
                EXPECT_TRUE(e.text().contains(QStringLiteral("string right truncation"))) << e.text().toStdString();
                EXPECT_TRUE(e.text().contains(QStringLiteral("expected length %1, actual %2").arg(c.expected).arg(c.value.size())))
                    << e.text().toStdString();
                EXPECT_EQ(e.sqlState(), QStringLiteral("22001"));
            }
        }
        // Blanks past the column are dropped as the engine drops them; the statement takes the
        // next values whole, and the parameters after a text keep their values.
        tr.execute(QStringLiteral("INSERT INTO T (ID, TXT_NONE, TXT_LATIN, N, NOTES) VALUES (:ID, :A, :B, :N, :M)"),
                   {{"ID", 2}, {"A", QString(20, u'a') + QStringLiteral("   ")}, {"B", QString(20, u'b')},
                    {"N", Decimal(1234, 2)}, {"M", huge}});
        db::Row r = tr.queryOne(QStringLiteral("SELECT TXT_NONE, TXT_LATIN, N, NOTES FROM T WHERE ID = 2"));
        EXPECT_EQ(r["TXT_NONE"].toString(), QString(20, u'a'));
        EXPECT_EQ(r["TXT_LATIN"].toString(), QString(20, u'b'));
        EXPECT_EQ(r["N"].toDecimal(), Decimal(1234, 2));
        EXPECT_EQ(r["NOTES"].toString(), huge);
        tr.rollback();
    }
}

TEST_F(DbValues, TwoTransactionsOnOneAttachmentSeeOnlyCommittedWork)
{
    db::Transaction writer = att.startTransaction();
    db::Transaction reader = att.startTransaction();
    writer.execute(QStringLiteral("INSERT INTO T (ID) VALUES (7)"));
    EXPECT_EQ(reader.queryOne(QStringLiteral("SELECT COUNT(*) FROM T"))[0].toInt(), 0);
    writer.commit();
    EXPECT_FALSE(writer.isActive());
    EXPECT_EQ(reader.queryOne(QStringLiteral("SELECT COUNT(*) FROM T"))[0].toInt(), 1);
    reader.rollback();
    EXPECT_THROW(reader.execute(QStringLiteral("DELETE FROM T")), db::Error);
    db::Transaction t3 = att.startTransaction();
    t3.execute(QStringLiteral("DELETE FROM T"));
    // dropped without commit: rolled back
    t3 = db::Transaction();
    EXPECT_EQ(att.startTransaction().queryOne(QStringLiteral("SELECT COUNT(*) FROM T"))[0].toInt(), 1);
}

TEST_F(DbValues, ProceduresSelectableAndExecutable)
{
    db::runScript(att, QStringLiteral(R"(
        SET TERM ^ ;
        CREATE PROCEDURE DOUBLE_IT (X INTEGER) RETURNS (Y INTEGER) AS
        BEGIN
          Y = :X * 2;
          SUSPEND;
        END^
        CREATE PROCEDURE SERIES (N INTEGER) RETURNS (I INTEGER) AS
        BEGIN
          I = 1;
          WHILE (I <= :N) DO BEGIN SUSPEND; I = I + 1; END
        END^
        SET TERM ; ^
        COMMIT;)"));
    db::Transaction tr = att.startTransaction();
    db::Statement ex = tr.prepare(QStringLiteral("EXECUTE PROCEDURE DOUBLE_IT(:X)"));
    ex.set("X", 21);
    EXPECT_EQ(ex.execute()["Y"].toInt(), 42);
    auto rows = tr.query(QStringLiteral("SELECT I FROM SERIES(:N)"), {{"N", 4}});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3]["I"].toInt(), 4);
}

TEST(DbModel, RowsModelShowsChosenColumns)
{
    auto cols = std::make_shared<db::Columns>();
    cols->names = {QStringLiteral("A"), QStringLiteral("B")};
    std::vector<db::Row> rows{db::Row(cols, {Value(1), Value(QStringLiteral("x"))})};
    db::RowsModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setColumns({QStringLiteral("B")}, {QStringLiteral("Bee")});
    m.setRows(rows);
    EXPECT_EQ(m.columnCount(), 1);
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), QStringLiteral("x"));
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Bee"));
}

TEST(DbModel, RowsModelRightAlignsNumbersOnly)
{
    auto cols = std::make_shared<db::Columns>();
    cols->names = {QStringLiteral("ENTERO"), QStringLiteral("NUMERICO"), QStringLiteral("DOBLE"), QStringLiteral("CLAVE"),
                   QStringLiteral("FECHA"), QStringLiteral("NULO")};
    std::vector<db::Row> rows{db::Row(cols, {Value(7), Value(text::Decimal(1250, 2)), Value(2.5),
                                             Value(QStringLiteral("0012")), Value(QDate(2026, 12, 16)), Value()})};
    db::RowsModel m;
    m.setRows(rows);
    const QVariant right(int(Qt::AlignRight | Qt::AlignVCenter));
    const QVariant none;
    const QVariant expected[] = {right, right, right, none, none, none};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(m.data(m.index(0, c), Qt::TextAlignmentRole), expected[c]) << qPrintable(m.columnName(c));
}

} // namespace
