/*
 * Splits a metadata script into statements and runs them in one transaction. splitScript passes
 * each lexer token into a growing text until a terminator token arrives. It then classifies that
 * text with its comments removed. SET TERM changes the terminator the lexer looks for from the
 * next token on. Listed SET commands and blank pieces are dropped, and COMMIT or ROLLBACK in any
 * form become the bare keyword. runScript depends on those bare keywords to end its transaction
 * and start another.
 */
#include "script.h"

#include "db/error.h"
#include "db/sql_lexer.h"
#include "db/transaction.h"

#include <QRegularExpression>

namespace db {
namespace {

// How finish() treats one piece of script between terminators.
enum class Kind { Sql, SetTerm, Ignored, Commit, Rollback, Empty };

// Text without comments, for recognising the statement's kind.
QString stripComments(const QString &s)
{
    QString out;
    SqlLexer lexer(s);
    for (SqlLexer::Token t = lexer.next(); t.kind != SqlLexer::Kind::End; t = lexer.next()) {
        if (t.kind == SqlLexer::Kind::BlockComment)
            out += u' ';
        else if (t.kind != SqlLexer::Kind::LineComment)
            out += lexer.text(t);
    }
    return out.trimmed();
}

// Matches the trimmed, comment-free text against anchored patterns, e.g. "set term ^" gives
// SetTerm with `newTerm` "^", and "commit work" gives Commit. Ignored settings match by their
// leading words only, so whatever follows them is dropped too.
Kind kindOf(const QString &bare, QString *newTerm)
{
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ignored(
        QStringLiteral("^SET\\s+(SQL\\s+DIALECT|NAMES|AUTODDL|AUTO|ECHO|LIST|STATS|PLAN|COUNT|HEADING|BAIL)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rollback(QStringLiteral("^ROLLBACK(\\s+WORK)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (bare.isEmpty())
        return Kind::Empty;
    if (auto m = setTerm.match(bare); m.hasMatch()) {
        *newTerm = m.captured(1);
        return Kind::SetTerm;
    }
    if (ignored.match(bare).hasMatch())
        return Kind::Ignored;
    if (commit.match(bare).hasMatch())
        return Kind::Commit;
    if (rollback.match(bare).hasMatch())
        return Kind::Rollback;
    return Kind::Sql;
}

} // namespace

QList<ScriptStatement> splitScript(const QString &script)
{
    QList<ScriptStatement> result;
    QString term = QStringLiteral(";");
    QString current;
    // `line` is the 1-based line the lexer has reached; `startLine` is where the statement being
    // gathered begins.
    int line = 1, startLine = 1;
    bool started = false;

    // Runs at each terminator and once at the end. Only classification uses the stripped text; an
    // SQL statement keeps its comments.
    auto finish = [&]() {
        QString newTerm;
        const QString bare = stripComments(current);
        switch (kindOf(bare, &newTerm)) {
        case Kind::SetTerm:
            // The new terminator reaches the lexer only after finish() returns (see below), since
            // the lexer has already read the one that ended SET TERM.
            term = newTerm;
            break;
        case Kind::Ignored:
        case Kind::Empty:
            break;
        case Kind::Commit:
            result.append({QStringLiteral("COMMIT"), startLine});
            break;
        case Kind::Rollback:
            result.append({QStringLiteral("ROLLBACK"), startLine});
            break;
        case Kind::Sql:
            result.append({current.trimmed(), startLine});
            break;
        }
        current.clear();
        // Cleared so the next statement's first non-blank character sets its start line afresh.
        started = false;
    };

    SqlLexer lexer(script);
    lexer.setTerminator(term);
    for (SqlLexer::Token t = lexer.next(); t.kind != SqlLexer::Kind::End; t = lexer.next()) {
        if (t.kind == SqlLexer::Kind::Terminator) {
            finish();
            // Reapplied after every terminator, so after "SET TERM ^ ;" each following '^' ends a
            // statement and ';' is plain text.
            lexer.setTerminator(term);
            continue;
        }
        const QStringView piece = lexer.text(t);
        if (!started) {
            // The statement starts on the line of its first character that is not blank.
            qsizetype k = 0;
            while (k < piece.size() && piece[k].isSpace())
                ++k;
            if (k < piece.size()) {
                started = true;
                startLine = line + int(piece.first(k).count(u'\n'));
            }
        }
        line += int(piece.count(u'\n'));
        current += piece;
    }
    // Text after the last terminator counts only when something besides blanks and comments is
    // left.
    if (!stripComments(current).isEmpty())
        finish();
    return result;
}

void runScript(const Attachment &attachment, const QString &script,
               const std::function<void(const ScriptStatement &)> &progress)
{
    // The whole script is split before any statement runs.
    const QList<ScriptStatement> statements = splitScript(script);
    Transaction tr = attachment.startTransaction();
    for (const ScriptStatement &s : statements) {
        if (progress)
            progress(s);
        // Matches only because finish() turns every COMMIT or COMMIT WORK into exactly "COMMIT".
        if (s.text == u"COMMIT") {
            tr.commit();
            // A fresh transaction, so later statements have one. The final commit below may close
            // one with no work.
            tr = attachment.startTransaction();
            continue;
        }
        if (s.text == u"ROLLBACK") {
            tr.rollback();
            tr = attachment.startTransaction();
            continue;
        }
        try {
            // Raw preparation leaves ':' and '?' as written, as in procedure bodies.
            tr.executeRaw(s.text);
        } catch (const Error &e) {
            // Only work since the last COMMIT is lost; earlier commits stay.
            tr.rollbackIfActive();
            // The message reads "Línea N: statement" and a newline, then the engine's text. The
            // engine's codes and SQLSTATE are kept when present, otherwise the error's kind.
            QString head = QStringLiteral("Línea %1: %2\n").arg(s.line).arg(s.text);
            if (e.gdsCodes().empty())
                throw Error(head + e.text(), e.kind());
            throw Error(head + e.text(), e.gdsCodes(), e.sqlState());
        }
    }
    tr.commit();
}

} // namespace db
