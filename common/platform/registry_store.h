#pragma once
// Stand-in for the machine-wide registry (HKEY_LOCAL_MACHINE) of the Windows programs: one
// file holding keys such as "\Software\Brindlex\Inventario", each with named values. Key and
// value names are compared without regard to letter case and keep the spelling they were
// created with; text values are kept exactly, line breaks included.
//
// Every call reads the file as it is on disk, so writes of other processes are seen. A write
// loads the file, changes it and writes it whole to a temporary file in the same folder,
// which then replaces the file; the file is readable and writable by its owner only.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

namespace platform {

// A failure of the store; the text is the system's reason (Spanish).
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString text() const { return QString::fromUtf8(what()); }
};

enum class RegistryType { String, ExpandString, DWord, Binary };

struct RegistryValue {
    RegistryType type = RegistryType::String;
    QString text;          // String, ExpandString
    std::uint32_t number = 0;   // DWord
    QByteArray bytes;      // Binary

    static RegistryValue string(const QString &text) { return {RegistryType::String, text, 0, {}}; }
    bool operator==(const RegistryValue &) const = default;
};

class RegistryStore {
public:
    // The machine-wide file of an installation.
    static QString defaultLocation();

    explicit RegistryStore(QString filePath = defaultLocation());
    const QString &filePath() const { return m_filePath; }

    bool keyExists(const QString &keyPath) const;
    // Throws RegistryError when the key does not exist.
    QStringList valueNames(const QString &keyPath) const;
    // std::nullopt when the key or the value does not exist.
    std::optional<RegistryValue> value(const QString &keyPath, const QString &name) const;
    // The text of a String or ExpandString value; throws RegistryError when the key or the
    // value does not exist or the value is of another type.
    QString readString(const QString &keyPath, const QString &name) const;

    // Creates the key (and its parents) when missing and writes the values, all or none.
    void setValues(const QString &keyPath, const QList<std::pair<QString, RegistryValue>> &values);
    void setValue(const QString &keyPath, const QString &name, const RegistryValue &value);
    void setString(const QString &keyPath, const QString &name, const QString &text)
    {
        setValue(keyPath, name, RegistryValue::string(text));
    }
    void createKey(const QString &keyPath);
    // Removing what does not exist is not an error.
    void deleteValue(const QString &keyPath, const QString &name);
    // Removes the key with its sub-keys.
    void deleteKey(const QString &keyPath);

    // "Software\Brindlex\X" for "\software\\Brindlex\X\" (no leading or trailing "\", no
    // empty parts); throws RegistryError for an empty path.
    static QString normalizedKeyPath(const QString &keyPath);

    struct Hive;

private:
    Hive load() const;
    void save(const Hive &hive) const;
    template <typename Change> void change(Change &&changeHive);

    QString m_filePath;
};

} // namespace platform
