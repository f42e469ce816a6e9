#pragma once
// Protected form of the secrets kept in the settings file: enciphered (AES-256-GCM) with a
// key of the user's own, made at first use and kept in the user's profile readable by that
// user alone, so that neither the program nor the settings file carries the key.
#include <QString>
#include <optional>

namespace inventory {

class SecretProtector {
public:
    // `keyFolder`: where the user's key lives (defaultKeyFolder() in the program).
    explicit SecretProtector(QString keyFolder);
    static QString defaultKeyFolder();

    // The protected text; std::nullopt when the key cannot be made or read.
    std::optional<QString> protect(const QString &clear) const;
    // The clear text of a protected value; std::nullopt when it is not one of ours or the
    // key does not open it (another user's key, a damaged value).
    std::optional<QString> unprotect(const QString &stored) const;
    static bool isProtected(const QString &stored);

private:
    std::optional<QByteArray> key(bool create) const;
    QString m_keyFolder;
};

} // namespace inventory
