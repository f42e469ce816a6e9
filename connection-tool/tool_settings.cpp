#include "tool_settings.h"

#include "platform/registry_store.h"
#include "settings_cipher.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace conexion {

ToolSettings defaultToolSettings()
{
    return {QString::fromLatin1(defaultKeyText), platform::RegistryStore::defaultLocation()};
}

ToolSettings readToolSettings(const QString &programFolder)
{
    ToolSettings settings = defaultToolSettings();
    const QString path = QDir(programFolder).filePath(QString::fromLatin1(toolSettingsFileName));
    if (!QFileInfo::exists(path))
        return settings;
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Conexion"));
    const QString key = file.value(QStringLiteral("ClaveCifrado")).toString();
    if (!key.isEmpty())
        settings.keyText = key;
    const QString registry = file.value(QStringLiteral("ArchivoRegistro")).toString();
    if (!registry.isEmpty())
        settings.registryFile = QDir(programFolder).absoluteFilePath(registry);
    return settings;
}

} // namespace conexion
