#pragma once
// Exports and templates are written whole by the programs' one writer (platform/file_write.h),
// readable by all; a failure is a reports::Error.
#include <QByteArray>
#include <QString>
#include <functional>

namespace reports {

// Writes `bytes` to `path`; throws reports::Error naming the file and the reason.
void writeWhole(const QString &path, const QByteArray &bytes);
// For writers that need a file name of their own (libxlsxwriter): `write` is given a
// temporary path in the target's folder, whose bytes are then written to `path` by
// writeWhole (so every file gets the same mode) when it returns without throwing; the
// temporary file is removed in any case.
void writeWholeVia(const QString &path, const std::function<void(const QString &tempPath)> &write);

} // namespace reports
