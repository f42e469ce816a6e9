#pragma once
// ConfigQD.ini: the user name and the position of the connection of the last login.
#include <QString>

namespace inventory {

struct LastLogin {
    QString user = QStringLiteral("SYSDBA");   // USUARIO
    int connection = 0;                        // CONEXION
};

class LastLoginFile {
public:
    static inline const QString FileName = QStringLiteral("ConfigQD.ini");

    explicit LastLoginFile(QString folder);
    QString filePath() const;
    bool exists() const;
    // The stored values; defaults for missing keys or a missing file.
    LastLogin read() const;
    // Writes the file whole (temporary file, then rename); false when it cannot be written.
    bool SaveLastLogin(const LastLogin &values) const;

private:
    QString m_folder;
};

} // namespace inventory
