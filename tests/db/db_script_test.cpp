// The metadata script runner: terminators, SET TERM, COMMIT and failures.
#include "db/db.h"
#include "firebird_env.h"

#include <gtest/gtest.h>

namespace {

TEST(DbScript, SplitsOnTerminatorsOutsideStringsAndComments)
{
    auto st = db::splitScript(QStringLiteral(
        "SET SQL DIALECT 3;\n"
        "CREATE TABLE A (X VARCHAR(5) DEFAULT ';');  -- a comment; with a semicolon\n"
        "/* block ; comment */ INSERT INTO A VALUES ('it''s;');\n"
        "COMMIT WORK;\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN EXIT; END^\n"
        "SET TERM ; ^\n"
        "rollback;\n"
        "-- trailing comment only\n"));
    ASSERT_EQ(st.size(), 5);
    EXPECT_EQ(st[0].text, QStringLiteral("CREATE TABLE A (X VARCHAR(5) DEFAULT ';')"));
    EXPECT_EQ(st[0].line, 2);
    EXPECT_TRUE(st[1].text.endsWith(QStringLiteral("INSERT INTO A VALUES ('it''s;')")));
    EXPECT_EQ(st[2].text, QStringLiteral("COMMIT"));
    EXPECT_EQ(st[3].text, QStringLiteral("CREATE PROCEDURE P AS BEGIN EXIT; END"));
    EXPECT_EQ(st[3].line, 6);
    EXPECT_EQ(st[4].text, QStringLiteral("ROLLBACK"));
}

TEST(DbScript, RunsWithCommitsAndRollsBackAFailure)
{
    QString path = testenv::scratchFolder() + QStringLiteral("/script.fdb");
    db::Attachment att = db::Attachment::create(testenv::embedded(path));
    db::runScript(att, QStringLiteral(
        "CREATE TABLE A (X INTEGER);\nCOMMIT;\n"
        "SET TERM ^ ;\n"
        "CREATE TRIGGER A_BI FOR A BEFORE INSERT AS DECLARE D INTEGER = 5; BEGIN IF (NEW.X = 0) THEN NEW.X = :D; END^\n"
        "SET TERM ; ^\n"));
    db::runScript(att, QStringLiteral("INSERT INTO A VALUES (0);\nCOMMIT;\nINSERT INTO A VALUES (2);\n"));
    try {
        db::runScript(att, QStringLiteral("INSERT INTO A VALUES (3);\nINSERT INTO NOPE VALUES (4);\n"));
        FAIL();
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Línea 2: INSERT INTO NOPE"))) << e.text().toStdString();
        EXPECT_FALSE(e.gdsCodes().empty());
    }
    auto rows = att.startTransaction().query(QStringLiteral("SELECT X FROM A ORDER BY X"));
    ASSERT_EQ(rows.size(), 2u);  // 3 was rolled back with the failure
    EXPECT_EQ(rows[0][0].toInt(), 2);
    EXPECT_EQ(rows[1][0].toInt(), 5);  // the trigger's own :D was left alone
}

} // namespace
