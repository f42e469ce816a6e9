// The one SQL reading shared by named parameters and the script runner: strings, quoted
// names, comments, parameters and terminators, with their edge cases.
#include "db/script.h"
#include "db/sql_lexer.h"
#include "db/statement.h"

#include <gtest/gtest.h>

namespace {

struct ParameterCase {
    const char *sql;
    const char *mapped;
    QStringList names;
};

TEST(DbSqlLexer, NamedParametersOnlyOutsideStringsNamesAndComments)
{
    const ParameterCase cases[] = {
        {"SELECT ':A' FROM T WHERE X = :B", "SELECT ':A' FROM T WHERE X = ?", {"B"}},
        {"SELECT \"A:B\", :c FROM T", "SELECT \"A:B\", ? FROM T", {"C"}},
        {"SELECT \"a\"\"b:x\" FROM T", "SELECT \"a\"\"b:x\" FROM T", {}},
        {"-- :X\nSELECT :Y", "-- :X\nSELECT ?", {"Y"}},
        {"SELECT /* :X ; */ :Y", "SELECT /* :X ; */ ?", {"Y"}},
        {"'it''s :x' || :y", "'it''s :x' || ?", {"Y"}},
        {"'a;b' = :P;", "'a;b' = ?;", {"P"}},
        {":a1$_ = ?", "? = ?", {"A1$_", ""}},
        {"X = :1 OR Y = :", "X = :1 OR Y = :", {}},
        {"'unclosed :x", "'unclosed :x", {}},
        {"\"unclosed :x", "\"unclosed :x", {}},
        {"/* unclosed :x", "/* unclosed :x", {}},
        {"A - :B / :C", "A - ? / ?", {"B", "C"}},
    };
    for (const ParameterCase &c : cases) {
        QStringList names;
        EXPECT_EQ(db::mapNamedParameters(QString::fromUtf8(c.sql), &names), QString::fromUtf8(c.mapped)) << c.sql;
        EXPECT_EQ(names, c.names) << c.sql;
    }
}

struct ScriptCase {
    const char *script;
    QStringList texts;
    std::vector<int> lines;
};

TEST(DbSqlLexer, ScriptStatementsEndOnlyAtTerminatorsOutsideQuotesAndComments)
{
    const ScriptCase cases[] = {
        {"A ';' ; B", {"A ';'", "B"}, {1, 1}},
        {"A \"x;y\"; B;", {"A \"x;y\"", "B"}, {1, 1}},
        {"A 'it''s; x';", {"A 'it''s; x'"}, {1}},
        {"A -- ;\n; B", {"A -- ;", "B"}, {1, 2}},
        {"A /* ; */; B", {"A /* ; */", "B"}, {1, 1}},
        {"A :P; B", {"A :P", "B"}, {1, 1}},
        {"SET TERM ^ ;\nA; B^\nSET TERM ; ^\nC;", {"A; B", "C"}, {2, 4}},
        {"A 'x; B", {"A 'x; B"}, {1}},
        {"\n\n  A;\n/* c\n */ B;", {"A", "/* c\n */ B"}, {3, 4}},
        {"-- only a comment; still one\n", {}, {}},
    };
    for (const ScriptCase &c : cases) {
        const QList<db::ScriptStatement> st = db::splitScript(QString::fromUtf8(c.script));
        QStringList texts;
        std::vector<int> lines;
        for (const db::ScriptStatement &s : st) {
            texts << s.text;
            lines.push_back(s.line);
        }
        EXPECT_EQ(texts, c.texts) << c.script;
        EXPECT_EQ(lines, c.lines) << c.script;
    }
}

TEST(DbSqlLexer, TokensCoverTheTextWithTheirKinds)
{
    using K = db::SqlLexer::Kind;
    const QString sql = QStringLiteral("X='a;b' \"N\" :P ? -- c\n/*d*/;Y");
    db::SqlLexer lexer(sql, /*parameters=*/true);
    lexer.setTerminator(QStringLiteral(";"));
    std::vector<std::pair<K, QString>> got;
    for (db::SqlLexer::Token t = lexer.next(); t.kind != K::End; t = lexer.next())
        got.emplace_back(t.kind, lexer.text(t).toString());
    const std::vector<std::pair<K, QString>> want = {
        {K::Text, "X="}, {K::String, "'a;b'"}, {K::Text, " "}, {K::QuotedName, "\"N\""}, {K::Text, " "},
        {K::Parameter, ":P"}, {K::Text, " "}, {K::Positional, "?"}, {K::Text, " "},
        {K::LineComment, "-- c"}, {K::Text, "\n"}, {K::BlockComment, "/*d*/"}, {K::Terminator, ";"},
        {K::Text, "Y"},
    };
    EXPECT_EQ(got, want);
}

} // namespace
