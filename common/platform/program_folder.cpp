#include "program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace platform {

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString settingsFolder(const QString &programName)
{
    const QString folder = programFolder();
    QTemporaryFile probe(folder + QStringLiteral("/.write-probe-XXXXXX"));
    if (probe.open())
        return folder;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QString own = base + u'/' + programName;
    QDir().mkpath(own);
    return own;
}

} // namespace platform
