#pragma once
// Runs metadata scripts as isql would: statements end with the current terminator
// (';' or what SET TERM chose), outside strings and comments; COMMIT and ROLLBACK end
// the current transaction; SET SQL DIALECT, SET NAMES and SET AUTODDL are accepted and ignored.
#include "db/attachment.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace db {

struct ScriptStatement {
    QString text;      // without its terminator
    int line = 0;      // 1-based line where it starts
};

// Splits a script into statements (SET TERM lines are consumed, COMMIT/ROLLBACK kept).
QList<ScriptStatement> splitScript(const QString &script);

// Runs each statement in one transaction, committed at each COMMIT and at the end. A
// failing statement rolls back the open transaction and throws db::Error whose text
// starts with the failing statement. `progress`, when given, is told each statement.
void runScript(const Attachment &attachment, const QString &script,
               const std::function<void(const ScriptStatement &)> &progress = {});

} // namespace db
