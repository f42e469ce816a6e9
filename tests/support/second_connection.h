#pragma once
// What a test needs to play a second workstation, phone or server process on the same
// database: the id of a connection, and a wait until another connection's statement is
// running (it holds, or waits for, the rows the test means it to), read from the engine's
// monitoring tables instead of a clock.
#include "db/attachment.h"

#include <QString>

namespace testenv {

// CURRENT_CONNECTION of an attachment.
int connectionId(const db::Attachment &attachment);

// Returns once connection `connection` runs a statement whose text begins with `sqlStart`
// (compared upper-cased, blanks at the start ignored), as `observer` sees it; fails the test
// (and returns false) when that never happens within a generous bound.
bool waitForStatement(const db::Attachment &observer, int connection, const QString &sqlStart);

} // namespace testenv
