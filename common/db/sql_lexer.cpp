/*
 * Cuts SQL text into tokens. pieceAt tells which piece starts at a position and where it ends.
 * next() returns that piece, or for plain text runs on to the first position where pieceAt sees
 * another kind.
 */
#include "db/sql_lexer.h"

namespace db {

namespace {

// A parameter name must start with a letter or '_', so ":1" stays text.
bool identStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool identPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

SqlLexer::Kind SqlLexer::pieceAt(qsizetype i, qsizetype *end) const
{
    const QStringView s = m_sql;
    const qsizetype n = s.size();
    const QChar c = s[i];
    // A doubled quote stays inside, so 'it''s' is one String token. An unclosed one ends at the
    // end of the text, through the std::min.
    if (c == u'\'' || c == u'"') {
        qsizetype j = i + 1;
        while (j < n) {
            if (s[j] == c) {
                if (j + 1 < n && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        *end = std::min(j + 1, n);
        return c == u'\'' ? Kind::String : Kind::QuotedName;
    }
    // The comment stops before its '\n', so the newline lands in the following text, where line
    // counting still sees it.
    if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
        const qsizetype j = s.indexOf(u'\n', i);
        *end = j < 0 ? n : j;
        return Kind::LineComment;
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
        const qsizetype j = s.indexOf(u"*/", i + 2);
        *end = j < 0 ? n : j + 2;
        return Kind::BlockComment;
    }
    if (m_parameters && c == u':' && i + 1 < n && identStart(s[i + 1])) {
        qsizetype j = i + 1;
        while (j < n && identPart(s[j]))
            ++j;
        *end = j;
        return Kind::Parameter;
    }
    if (m_parameters && c == u'?') {
        *end = i + 1;
        return Kind::Positional;
    }
    // Checked last, so a terminator inside a string or comment never ends a statement. A
    // terminator of several characters is compared as a prefix.
    if (!m_terminator.isEmpty() && s.mid(i).startsWith(m_terminator)) {
        *end = i + m_terminator.size();
        return Kind::Terminator;
    }
    return Kind::Text;
}

SqlLexer::Token SqlLexer::next()
{
    const qsizetype start = m_pos;
    if (start >= m_sql.size())
        return {Kind::End, start, 0};
    qsizetype end = 0;
    const Kind kind = pieceAt(start, &end);
    if (kind != Kind::Text) {
        m_pos = end;
        return {kind, start, end - start};
    }
    // Text runs up to where another piece starts.
    qsizetype i = start + 1;
    // Each position is tried with pieceAt, so "a--b" gives Text "a", then a LineComment.
    while (i < m_sql.size() && pieceAt(i, &end) == Kind::Text)
        ++i;
    m_pos = i;
    return {Kind::Text, start, i - start};
}

} // namespace db
