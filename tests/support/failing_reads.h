#pragma once
// Reads that fail on demand, on a real database: a trigger on transaction start refuses the
// next read-only transactions of one attachment, the way a read refused by the server or cut
// by the network fails, while that attachment's other work goes on.
#include "db/attachment.h"

namespace testenv {

// Adds the trigger to the database of `attachment` (once per database).
void installFailingReads(const db::Attachment &attachment);

// The next `count` read-only transactions that `attachment` starts fail with the engine's
// exception; the ones after them start as usual.
void failNextReads(const db::Attachment &attachment, int count = 1);

} // namespace testenv
