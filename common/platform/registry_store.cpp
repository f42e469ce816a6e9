#include "registry_store.h"

#include "platform/file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

struct RegistryStore::Hive {
    struct Key {
        QString path;
        QList<std::pair<QString, RegistryValue>> values;
    };
    QList<Key> keys;

    Key *find(const QString &path)
    {
        for (Key &k : keys)
            if (k.path.compare(path, Qt::CaseInsensitive) == 0)
                return &k;
        return nullptr;
    }
    const Key *find(const QString &path) const { return const_cast<Hive *>(this)->find(path); }

    Key &ensure(const QString &path)
    {
        const QStringList parts = path.split(u'\\');
        Key *key = nullptr;
        QString sofar;
        for (const QString &part : parts) {
            sofar = sofar.isEmpty() ? part : sofar + u'\\' + part;
            key = find(sofar);
            if (!key) {
                // A new sub-key keeps the spelling of its parents as stored.
                keys.append({sofar, {}});
                key = &keys.last();
            }
            sofar = key->path;
        }
        return *key;
    }
};

namespace {

const char *const formatName = "ventrago-registry 1";

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString &what, const QString &path, int error)
{
    throw RegistryError((what + QStringLiteral(" (") + path + QStringLiteral("): ")
                         + systemReason(error))
                            .toStdString());
}

QString typeName(RegistryType type)
{
    switch (type) {
    case RegistryType::String: return QStringLiteral("REG_SZ");
    case RegistryType::ExpandString: return QStringLiteral("REG_EXPAND_SZ");
    case RegistryType::DWord: return QStringLiteral("REG_DWORD");
    case RegistryType::Binary: return QStringLiteral("REG_BINARY");
    }
    return {};
}

std::optional<RegistryType> typeFromName(const QString &name)
{
    for (RegistryType t : {RegistryType::String, RegistryType::ExpandString, RegistryType::DWord,
                           RegistryType::Binary})
        if (typeName(t) == name)
            return t;
    return std::nullopt;
}

QJsonObject valueToJson(const QString &name, const RegistryValue &value)
{
    QJsonObject o;
    o[QStringLiteral("name")] = name;
    o[QStringLiteral("type")] = typeName(value.type);
    switch (value.type) {
    case RegistryType::String:
    case RegistryType::ExpandString:
        o[QStringLiteral("data")] = value.text;
        break;
    case RegistryType::DWord:
        o[QStringLiteral("data")] = qint64(value.number);
        break;
    case RegistryType::Binary:
        o[QStringLiteral("data")] = QString::fromLatin1(value.bytes.toBase64());
        break;
    }
    return o;
}

} // namespace

QString RegistryStore::defaultLocation()
{
    return QStringLiteral("/var/lib/ventrago/registry.json");
}

RegistryStore::RegistryStore(QString filePath) : m_filePath(std::move(filePath)) {}

QString RegistryStore::normalizedKeyPath(const QString &keyPath)
{
    QStringList parts = keyPath.split(u'\\', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        throw RegistryError("La clave del registro está vacía.");
    return parts.join(u'\\');
}

RegistryStore::Hive RegistryStore::load() const
{
    Hive hive;
    QFile file(m_filePath);
    if (!file.exists())
        return hive;
    if (!file.open(QIODevice::ReadOnly)) {
        const int error = errno ? errno : EACCES;
        fail(QStringLiteral("No se pudo leer el registro"), m_filePath, error);
    }
    const QByteArray data = file.readAll();
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    const auto damaged = [this] {
        throw RegistryError(
            (QStringLiteral("El archivo del registro está dañado: ") + m_filePath).toStdString());
    };
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        damaged();
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(formatName))
        damaged();
    for (const QJsonValue &k : root.value(QStringLiteral("keys")).toArray()) {
        const QJsonObject ko = k.toObject();
        Hive::Key key;
        key.path = ko.value(QStringLiteral("path")).toString();
        if (key.path.isEmpty())
            damaged();
        for (const QJsonValue &v : ko.value(QStringLiteral("values")).toArray()) {
            const QJsonObject vo = v.toObject();
            const auto type = typeFromName(vo.value(QStringLiteral("type")).toString());
            const QString name = vo.value(QStringLiteral("name")).toString();
            const QJsonValue data = vo.value(QStringLiteral("data"));
            if (!type)
                damaged();
            RegistryValue value;
            value.type = *type;
            switch (*type) {
            case RegistryType::String:
            case RegistryType::ExpandString:
                if (!data.isString())
                    damaged();
                value.text = data.toString();
                break;
            case RegistryType::DWord:
                if (!data.isDouble())
                    damaged();
                value.number = std::uint32_t(data.toInteger());
                break;
            case RegistryType::Binary:
                if (!data.isString())
                    damaged();
                value.bytes = QByteArray::fromBase64(data.toString().toLatin1());
                break;
            }
            key.values.append({name, value});
        }
        hive.keys.append(key);
    }
    return hive;
}

void RegistryStore::save(const Hive &hive) const
{
    QJsonArray keys;
    for (const Hive::Key &key : hive.keys) {
        QJsonArray values;
        for (const auto &[name, value] : key.values)
            values.append(valueToJson(name, value));
        QJsonObject ko;
        ko[QStringLiteral("path")] = key.path;
        ko[QStringLiteral("values")] = values;
        keys.append(ko);
    }
    QJsonObject root;
    root[QStringLiteral("format")] = QLatin1String(formatName);
    root[QStringLiteral("keys")] = keys;
    const QByteArray data = QJsonDocument(root).toJson(QJsonDocument::Indented);

    QString error;
    if (!writeFileWhole(m_filePath, data, kOwnerOnlyFileMode, &error))
        throw RegistryError((QStringLiteral("No se pudo escribir en el registro: ") + error).toStdString());
}

template <typename Change> void RegistryStore::change(Change &&changeHive)
{
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath()))
        fail(QStringLiteral("No se pudo crear la carpeta del registro"), info.absolutePath(),
             errno ? errno : EACCES);
    // One writer at a time across processes: load, change and replace under the lock.
    QLockFile lock(m_filePath + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(10000)) {
        const int error = lock.error() == QLockFile::PermissionError ? EACCES
                          : lock.error() == QLockFile::LockFailedError ? EBUSY
                                                                       : EIO;
        fail(QStringLiteral("No se pudo escribir en el registro"), m_filePath, error);
    }
    Hive hive = load();
    changeHive(hive);
    save(hive);
}

bool RegistryStore::keyExists(const QString &keyPath) const
{
    return load().find(normalizedKeyPath(keyPath)) != nullptr;
}

QStringList RegistryStore::valueNames(const QString &keyPath) const
{
    const Hive hive = load();
    const Hive::Key *key = hive.find(normalizedKeyPath(keyPath));
    if (!key)
        fail(QStringLiteral("No se pudo abrir la clave del registro"), keyPath, ENOENT);
    QStringList names;
    for (const auto &entry : key->values)
        names.append(entry.first);
    return names;
}

std::optional<RegistryValue> RegistryStore::value(const QString &keyPath, const QString &name) const
{
    const Hive hive = load();
    const Hive::Key *key = hive.find(normalizedKeyPath(keyPath));
    if (!key)
        return std::nullopt;
    for (const auto &entry : key->values)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    return std::nullopt;
}

QString RegistryStore::readString(const QString &keyPath, const QString &name) const
{
    const Hive hive = load();
    const Hive::Key *key = hive.find(normalizedKeyPath(keyPath));
    if (!key)
        fail(QStringLiteral("No se pudo abrir la clave del registro"), keyPath, ENOENT);
    for (const auto &[valueName, value] : key->values) {
        if (valueName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (value.type != RegistryType::String && value.type != RegistryType::ExpandString)
            throw RegistryError((QStringLiteral("El valor ") + name + QStringLiteral(" de ") + keyPath
                                 + QStringLiteral(" no es de texto."))
                                    .toStdString());
        return value.text;
    }
    fail(QStringLiteral("No se pudo leer el valor ") + name, keyPath, ENOENT);
}

void RegistryStore::setValues(const QString &keyPath,
                              const QList<std::pair<QString, RegistryValue>> &values)
{
    const QString path = normalizedKeyPath(keyPath);
    change([&](Hive &hive) {
        Hive::Key &key = hive.ensure(path);
        for (const auto &[name, value] : values) {
            bool replaced = false;
            for (auto &entry : key.values) {
                if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
                    entry.second = value;
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                key.values.append({name, value});
        }
    });
}

void RegistryStore::setValue(const QString &keyPath, const QString &name, const RegistryValue &value)
{
    setValues(keyPath, {{name, value}});
}

void RegistryStore::createKey(const QString &keyPath)
{
    setValues(keyPath, {});
}

void RegistryStore::deleteValue(const QString &keyPath, const QString &name)
{
    const QString path = normalizedKeyPath(keyPath);
    if (!value(path, name))
        return;
    change([&](Hive &hive) {
        if (Hive::Key *key = hive.find(path))
            key->values.removeIf([&](const auto &entry) {
                return entry.first.compare(name, Qt::CaseInsensitive) == 0;
            });
    });
}

void RegistryStore::deleteKey(const QString &keyPath)
{
    const QString path = normalizedKeyPath(keyPath);
    if (!keyExists(path))
        return;
    change([&](Hive &hive) {
        hive.keys.removeIf([&](const Hive::Key &key) {
            return key.path.compare(path, Qt::CaseInsensitive) == 0
                   || key.path.startsWith(path + u'\\', Qt::CaseInsensitive);
        });
    });
}

} // namespace platform
