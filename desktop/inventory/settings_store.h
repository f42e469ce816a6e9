#pragma once
// The program's settings file Arvelo_Params.xml: the list of ERP connections and named
// parameter values, addressed with registry-shaped key paths and value names. No state is
// kept between calls: every read opens the file, every write saves it whole (temporary file,
// then rename), so a failed write leaves the file on disk as it was.
#include "desktop/inventory/secret_protection.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace inventory {

// Key paths as the callers pass them.
namespace keys {
inline const QString ConnectionsWrite = QStringLiteral("\\Software\\Ventrago\\Conexiones\\");
inline const QString ConnectionsRead = QStringLiteral("\\SOFTWARE\\Ventrago\\Conexiones\\");
inline const QString ProgramWrite = QStringLiteral("\\Software\\Brindlex\\ARVELO");
inline const QString ProgramRead = QStringLiteral("\\SOFTWARE\\Brindlex\\ARVELO\\");
} // namespace keys

// Value names of a connection and of the program's parameters.
namespace names {
inline const QString AccessKind = QStringLiteral("Tipo de acceso");
inline const QString ServerName = QStringLiteral("Nombre del servidor");
inline const QString Protocol = QStringLiteral("Protocolo");
inline const QString DataFolder = QStringLiteral("Directorio de datos");
// The server's port (empty: the client's default); also used for "local" connections, which
// go to the Firebird server of this machine.
inline const QString Port = QStringLiteral("Puerto");
inline const QString PocketPcFolder = QStringLiteral("RUTA");
inline const QString TerminalPort = QStringLiteral("PORT");
inline const QString TerminalSpeed = QStringLiteral("SPEED");
inline const QString Warehouse = QStringLiteral("ALMACEN_ID");
inline const QString AndroidMenu = QStringLiteral("ARCHIVO");
inline const QString ReportUser = QStringLiteral("USUARIO");
inline const QString ReportPassword = QStringLiteral("PASSWD");
} // namespace names

class SettingsStore {
public:
    static inline const QString FileName = QStringLiteral("Arvelo_Params.xml");

    // `folder`: where Arvelo_Params.xml lives; `keyFolder`: the user's key for PASSWD.
    explicit SettingsStore(QString folder,
                           QString keyFolder = SecretProtector::defaultKeyFolder());

    QString folder() const { return m_folder; }
    QString filePath() const;

    // The stored text, or the defaults of a missing or unreadable file ("0" for the
    // connection kind and protocol, else empty text). Never reports a failure.
    QString ReadSetting(const QString &keyPath, const QString &valueName) const;
    // Stores `value` as text. On failure shows "Error:" and the reason, returns false and
    // leaves the file as it was.
    bool WriteSetting(const QString &keyPath, const QString &value, const QString &valueName);
    bool WriteSetting(const QString &keyPath, int value, const QString &valueName);
    // Removes the connection named by the key path (every entry of that name, any case).
    bool DeleteSettingKey(const QString &keyPath);
    // A new file with an empty DatosAplicacion element.
    bool CreateSettingsFile();
    // Connection names in file order; shows "No existen Conexiones!" when there is none.
    QStringList LoadConnectionList() const;

    // Value name to element name: "Tipo de acceso" -> Tipo, "Directorio de datos" ->
    // CarpetaDatos, "Nombre del servidor" -> Servidor (trimmed, any case); else unchanged.
    static QString MapSettingName(const QString &valueName);
    // Connection name of a key path: every "\SOFTWARE\Ventrago\Conexiones\" removed (any case).
    static QString connectionNameOf(const QString &keyPath);

private:
    bool fail(const QString &reason) const;
    QString m_folder;
    SecretProtector m_secrets;
};

// A setting read where a whole number is meant: the number, or std::nullopt for empty or
// non-numeric text.
std::optional<int> settingAsInt(const QString &text);

// The folder for the settings files of the program: its own folder when it can be written,
// else the per-user folder, which starts from the copies beside the program when it has none.
QString desktopSettingsFolder();

} // namespace inventory
