#pragma once
// The one reading of SQL text that the layer shares: strings ('...', a doubled quote inside),
// quoted names ("..."), comments (-- to the end of the line, /* ... */), parameters (":NAME"
// and '?') and the statement terminator of a script, which count only outside the others.
// What runs unclosed to the end of the text (a string, a quoted name, a comment) ends there.
#include <QString>
#include <QStringView>

namespace db {

class SqlLexer {
public:
    enum class Kind {
        Text,           // anything else, up to the next piece of another kind
        String,         // '...'
        QuotedName,     // "..."
        LineComment,    // -- up to, not including, the line's end
        BlockComment,   // /* ... */
        Parameter,      // :NAME (with parameters on)
        Positional,     // ? (with parameters on)
        Terminator,     // the terminator set (with one set)
        End,
    };
    struct Token {
        Kind kind = Kind::End;
        qsizetype start = 0;
        qsizetype size = 0;
    };

    // With `parameters`, ":NAME" and '?' are pieces of their own; otherwise they are text.
    explicit SqlLexer(QStringView sql, bool parameters = false) : m_sql(sql), m_parameters(parameters) {}

    // The text that ends a statement from here on (empty: none).
    void setTerminator(const QString &terminator) { m_terminator = terminator; }

    Token next();
    QStringView text(const Token &t) const { return m_sql.mid(t.start, t.size); }
    // A parameter's name without its ':', upper case.
    QString parameterName(const Token &t) const { return m_sql.mid(t.start + 1, t.size - 1).toString().toUpper(); }

private:
    // The kind of piece that starts at `i` (Text: none does) and where it ends.
    Kind pieceAt(qsizetype i, qsizetype *end) const;

    QStringView m_sql;
    bool m_parameters;
    QString m_terminator;
    qsizetype m_pos = 0;
};

} // namespace db
