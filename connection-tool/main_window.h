#pragma once
// TfmPrincipal: the tool's only window. It shows the module named by KwIni, keeps the
// module's connection values in the registry under "\Software\Brindlex\<sub-key>", tests the
// connection and starts the maintenance actions of MetadataMaintenance.
#include "kw_ini.h"
#include "metadata_maintenance.h"

#include "platform/registry_store.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <optional>

namespace Ui {
class TfmPrincipal;
}

namespace conexion {

class TfmContrasena;

struct ToolEnvironment {
    QString programFolder;   // KwIni, Metadatos.txt and the metadata databases are here
    QString keyText;         // of the encrypted values
    QString registryFile;    // the registry stand-in
};

class TfmPrincipal : public QWidget {
    Q_OBJECT

public:
    explicit TfmPrincipal(const ToolEnvironment &environment, QWidget *parent = nullptr);
    ~TfmPrincipal() override;

    // The start of the program: KwIni, title and caption, the stored values. False when the
    // program has to end (its message has been shown).
    bool startUp();

    // Writes one value under the key (created when missing). With no type given, the type
    // of the value already stored is used. Throws platform::RegistryError.
    void SetRegistryData(platform::RegistryStore &root, const QString &keyPath, const QVariant &value,
                         std::optional<platform::RegistryType> type, const QString &valueName);
    // Text, number or bytes of a stored value. Throws platform::RegistryError when the key or
    // the value does not exist.
    QVariant GetRegistryData(const platform::RegistryStore &root, const QString &keyPath,
                             const QString &valueName);

    const ModuleValues &moduleValues() const { return m_module; }
    TfmContrasena *passwordDialog() const { return m_passwordDialog; }
    MetadataMaintenance &maintenance() { return m_maintenance; }
    QString registryKeyPath() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Guardar y Conectar, Convertir Versiones, Eliminar Metadatos, Aplicar permisos.
    void btnGuardaryConectarClick();
    void btnConvertirVersionesClick();
    void btnEliminarMClick();
    void Button1Click();

    // False when the program has to end.
    bool ReadIniFile();
    // Reads each value on its own; a value that is missing, or that cannot be read or
    // decrypted, keeps its field's initial text. Returns the names of the missing values.
    // Throws platform::RegistryError when the store itself cannot be read.
    QStringList LoadSettings();
    // All nine values, or only those named. Throws (platform::RegistryError, UserError).
    void SaveSettings(const QStringList &only = {});
    void ApplyConnectionKind();
    void TestConnection();

    MaintenanceTarget maintenanceTarget() const;
    void runMaintenance(const QList<MaintenanceAction> &actions);

    std::unique_ptr<Ui::TfmPrincipal> m_ui;
    ToolEnvironment m_environment;
    platform::RegistryStore m_registry;
    ModuleValues m_module;
    TfmContrasena *m_passwordDialog = nullptr;
    MetadataMaintenance m_maintenance;
};

} // namespace conexion
