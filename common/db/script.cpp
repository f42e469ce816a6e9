#include "script.h"

#include "db/error.h"
#include "db/transaction.h"

#include <QRegularExpression>

namespace db {
namespace {

enum class Kind { Sql, SetTerm, Ignored, Commit, Rollback, Empty };

// Text without comments, for recognising the statement's kind.
QString stripComments(const QString &s)
{
    QString out;
    for (qsizetype i = 0; i < s.size();) {
        if (s[i] == u'-' && i + 1 < s.size() && s[i + 1] == u'-') {
            qsizetype j = s.indexOf(u'\n', i);
            i = j < 0 ? s.size() : j;
        } else if (s[i] == u'/' && i + 1 < s.size() && s[i + 1] == u'*') {
            qsizetype j = s.indexOf(QStringLiteral("*/"), i + 2);
            i = j < 0 ? s.size() : j + 2;
            out += u' ';
        } else {
            out += s[i++];
        }
    }
    return out.trimmed();
}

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
    int line = 1, startLine = 1;
    bool started = false;
    const qsizetype n = script.size();

    auto finish = [&]() {
        QString newTerm;
        const QString bare = stripComments(current);
        switch (kindOf(bare, &newTerm)) {
        case Kind::SetTerm:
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
        started = false;
    };

    for (qsizetype i = 0; i < n;) {
        QChar c = script[i];
        if (!started && !c.isSpace()) {
            started = true;
            startLine = line;
        }
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (script[j] == c) {
                    if (j + 1 < n && script[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            QString piece = script.mid(i, j - i + 1);
            line += int(piece.count(u'\n'));
            current += piece;
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            qsizetype j = script.indexOf(u'\n', i);
            if (j < 0)
                j = n;
            current += script.mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            qsizetype j = script.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            QString piece = script.mid(i, j - i);
            line += int(piece.count(u'\n'));
            current += piece;
            i = j;
        } else if (script.mid(i, term.size()) == term) {
            i += term.size();
            finish();
        } else {
            if (c == u'\n')
                ++line;
            current += c;
            ++i;
        }
    }
    if (!stripComments(current).isEmpty())
        finish();
    return result;
}

void runScript(const Attachment &attachment, const QString &script,
               const std::function<void(const ScriptStatement &)> &progress)
{
    const QList<ScriptStatement> statements = splitScript(script);
    Transaction tr = attachment.startTransaction();
    for (const ScriptStatement &s : statements) {
        if (progress)
            progress(s);
        if (s.text == u"COMMIT") {
            tr.commit();
            tr = attachment.startTransaction();
            continue;
        }
        if (s.text == u"ROLLBACK") {
            tr.rollback();
            tr = attachment.startTransaction();
            continue;
        }
        try {
            tr.executeRaw(s.text);
        } catch (const Error &e) {
            tr.rollbackIfActive();
            QString head = QStringLiteral("Línea %1: %2\n").arg(s.line).arg(s.text);
            if (e.gdsCodes().empty())
                throw Error(head + e.text(), e.kind());
            throw Error(head + e.text(), e.gdsCodes(), e.sqlState());
        }
    }
    tr.commit();
}

} // namespace db
