#include "reports/select_check.h"

#include <QSet>
#include <QStringList>

namespace reports {
namespace {

enum class Kind { Word, Semicolon, Other };

struct Token {
    Kind kind;
    QString word;   // upper case, for words
};

// Splits T-SQL into words, ';' and other characters, leaving out blanks, comments ("--" to
// the end of the line, "/* */" nested), strings ('...' with '' inside) and quoted names
// ("..." and [...]). False when a string, name or comment is not closed.
bool tokens(const QString &sql, QList<Token> *out)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto closedBy = [&](QChar close) {
        // Past the opening character; a doubled closing character stands for itself.
        for (++i; i < n; ++i) {
            if (sql[i] != close)
                continue;
            if (i + 1 < n && sql[i + 1] == close) {
                ++i;
                continue;
            }
            ++i;
            return true;
        }
        return false;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            int depth = 0;
            while (i < n) {
                if (sql[i] == u'/' && i + 1 < n && sql[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else if (sql[i] == u'*' && i + 1 < n && sql[i + 1] == u'/') {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
            if (depth != 0)
                return false;
        } else if (c == u'\'' || c == u'"' || c == u'[') {
            if (!closedBy(c == u'[' ? QChar(u']') : c))
                return false;
            out->append({Kind::Other, {}});
        } else if (c.isLetter() || c == u'_' || c == u'@' || c == u'#') {
            const qsizetype start = i;
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == u'_' || sql[i] == u'@' || sql[i] == u'#' ||
                             sql[i] == u'$'))
                ++i;
            out->append({Kind::Word, sql.mid(start, i - start).toUpper()});
        } else {
            out->append({c == u';' ? Kind::Semicolon : Kind::Other, {}});
            ++i;
        }
    }
    return true;
}

// Words that write, run code, change the session or begin a statement of their own.
const QSet<QString> &refusedWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char *w : {"INSERT", "UPDATE", "DELETE", "MERGE", "INTO", "TRUNCATE", "CREATE", "ALTER",
                              "DROP", "GRANT", "REVOKE", "DENY", "EXEC", "EXECUTE", "DECLARE", "SET", "USE",
                              "BEGIN", "COMMIT", "ROLLBACK", "SAVE", "BACKUP", "RESTORE", "DBCC", "KILL",
                              "SHUTDOWN", "RECONFIGURE", "CHECKPOINT", "BULK", "OPENROWSET", "OPENDATASOURCE",
                              "OPENQUERY", "OPENXML", "WAITFOR", "GO", "PRINT", "RAISERROR", "THROW", "IF",
                              "WHILE", "GOTO", "RETURN", "ENABLE", "DISABLE", "READTEXT", "WRITETEXT",
                              "UPDATETEXT"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

} // namespace

bool isSingleSelect(const QString &sql)
{
    QList<Token> list;
    if (!tokens(sql, &list))
        return false;
    // One ';' may close the statement.
    if (!list.isEmpty() && list.back().kind == Kind::Semicolon)
        list.removeLast();
    if (list.isEmpty() || list.front().kind != Kind::Word ||
        (list.front().word != u"SELECT" && list.front().word != u"WITH"))
        return false;
    bool selects = false;
    for (const Token &t : std::as_const(list)) {
        if (t.kind == Kind::Semicolon)
            return false;
        if (t.kind != Kind::Word)
            continue;
        if (refusedWords().contains(t.word))
            return false;
        selects = selects || t.word == u"SELECT";
    }
    return selects;
}

} // namespace reports
