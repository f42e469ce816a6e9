#pragma once
// The one writer of whole files for every program: the bytes go to a temporary file in the
// target's folder, are forced to disk, and the temporary file is renamed over the target (the
// folder is forced to disk too), so that a failure at any step leaves the old file as it was
// and a reader never sees half a file. A symbolic link is never written through: the target
// must be a file of its own or not exist yet.
#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

namespace platform {

// The modes callers choose from.
inline constexpr QFileDevice::Permissions kSharedFileMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
inline constexpr QFileDevice::Permissions kOwnerOnlyFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Writes `bytes` as the whole of `path` with the permissions `mode`. False, with the reason in
// `error` ("No se puede escribir el archivo <path>: <why>"), when it could not be written whole.
bool writeFileWhole(const QString &path, const QByteArray &bytes, QFileDevice::Permissions mode,
                    QString *error);

// For writers that need a file name of their own (libxlsxwriter): `write` fills the temporary
// path it is given and returns false (with its reason) on failure; the file then takes the
// place of `path` as writeFileWhole does.
bool writeFileWholeVia(const QString &path, const std::function<bool(const QString &tempPath, QString *why)> &write,
                       QFileDevice::Permissions mode, QString *error);

} // namespace platform
