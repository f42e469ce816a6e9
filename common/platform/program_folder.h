#pragma once
// Where a program keeps the files that stand beside it.
#include <QString>

namespace platform {

// The folder of the running executable (QCoreApplication must exist).
QString programFolder();

// The folder for settings files: the program folder when it can be written, else a
// per-user folder named after the program (created on demand).
QString settingsFolder(const QString &programName);

} // namespace platform
