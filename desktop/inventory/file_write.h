#pragma once
// Files of the program are written whole: into a temporary file beside the target, checked
// on disk, then renamed over it, so that a failure leaves the old file as it was. (QSaveFile
// alone is not enough: when the disk takes only part of the bytes it still commits the
// shortened file.)
#include <QByteArray>
#include <QString>

namespace inventory {

// False, with the reason in `error`, when the file could not be written whole. `ownerOnly`:
// readable by the file's owner alone (keys).
bool writeFileWhole(const QString &path, const QByteArray &bytes, QString *error,
                    bool ownerOnly = false);

} // namespace inventory
