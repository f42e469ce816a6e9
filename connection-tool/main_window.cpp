#include "main_window.h"

#include "connection_rules.h"
#include "password_dialog.h"
#include "settings_cipher.h"
#include "ui_main_window.h"

#include "db/attachment.h"
#include "db/error.h"
#include "db/transaction.h"
#include "messages/messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QSignalBlocker>

namespace conexion {
namespace {

ui::Messages &messages()
{
    return ui::Messages::current();
}

// The stored values in the order they are read and written, with the initial texts of
// their fields.
struct StoredValue {
    const char *name;
    const char *initial;
};
const StoredValue storedValues[] = {
    {"Passwd", ""},           {"Usuario", ""},         {"Servidor", ""},
    {"Datos", "C:\\VENTRAGO DATOS\\"}, {"TipoConexion", "TCP"}, {"Empresa", "EMPRESA"},
    {"Empresa2", "EMPRESA"},  {"LR", "L (LOCAL)"},     {"Puerto", ""},
};

const char *const localKind = "L (LOCAL)";
const char *const remoteKind = "R (REMOTA)";

QVariant variantOf(const platform::RegistryValue &value)
{
    switch (value.type) {
    case platform::RegistryType::String:
    case platform::RegistryType::ExpandString:
        return value.text;
    case platform::RegistryType::DWord:
        return QVariant::fromValue(value.number);
    case platform::RegistryType::Binary:
        return QString::fromLatin1(value.bytes);
    }
    return {};
}

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

TfmPrincipal::TfmPrincipal(const ToolEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TfmPrincipal>()), m_environment(environment),
      m_registry(environment.registryFile)
{
    m_ui->setupUi(this);
    m_passwordDialog = new TfmContrasena(this);
    m_ui->lblPuerto->hide();
    m_ui->ePuerto->hide();
    m_ui->lblEmpresa2->hide();
    m_ui->eEmpresa2->hide();
    m_ui->lblConexion->hide();
    m_ui->ComboBox2->hide();

    connect(m_ui->ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ApplyConnectionKind(); });
    connect(m_ui->btnGuardaryConectar, &QPushButton::clicked, this,
            &TfmPrincipal::btnGuardaryConectarClick);
    connect(m_ui->btnConvertirVersiones, &QPushButton::clicked, this,
            &TfmPrincipal::btnConvertirVersionesClick);
    connect(m_ui->btnEliminarM, &QPushButton::clicked, this, &TfmPrincipal::btnEliminarMClick);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TfmPrincipal::Button1Click);
    connect(m_ui->btnCerrar, &QPushButton::clicked, this, &QWidget::close);
}

TfmPrincipal::~TfmPrincipal() = default;

QString TfmPrincipal::registryKeyPath() const
{
    return brindlexKeyPath(m_module.registryKey);
}

bool TfmPrincipal::startUp()
{
    if (!ReadIniFile())
        return false;
    m_ui->lblTitulo->setText(m_module.titleText);
    setWindowTitle(QStringLiteral("Conexión ") + m_module.moduleName + u' ' + m_module.captionSuffix);
    ApplyConnectionKind();
    return true;
}

bool TfmPrincipal::ReadIniFile()
{
    const QString path = QDir(m_environment.programFolder).filePath(QString::fromLatin1(kwIniFileName));
    const KwIniResult read = readKwIni(path, m_environment.keyText);
    switch (read.status) {
    case KwIniStatus::Missing:
        messages().info(QStringLiteral("No se encontró el archivo (KwIni).\nEl programa se cerrará"));
        return false;
    case KwIniStatus::Unreadable:
        messages().warning(QStringLiteral("Error al accesar al archivo, ") + path);
        // Without the module nothing can be stored or maintained.
        for (QPushButton *button : {m_ui->btnGuardaryConectar, m_ui->btnEliminarM,
                                    m_ui->btnConvertirVersiones, m_ui->Button1})
            button->setEnabled(false);
        return true;
    case KwIniStatus::Invalid:
        messages().info(QStringLiteral("El archivo KwIni tiene un error. Reinstale el programa\n"
                                       "para solucionar el problema"));
        return false;
    case KwIniStatus::Ok:
        break;
    }
    m_module = read.values;
    const bool choice = offersFirebirdVersionChoice(m_module.moduleName);
    m_ui->lblConexion->setVisible(choice);
    m_ui->ComboBox2->setVisible(choice);
    m_ui->btnGuardaryConectar->setText(QStringLiteral("Guardar y Conectar"));

    try {
        const QStringList missing = LoadSettings();
        // The port alone may be absent: it is set only where a server needs one.
        const bool onlyPort = missing == QStringList{QStringLiteral("Puerto")};
        if (!missing.isEmpty() && !onlyPort) {
            // Only what is missing is written; the values that were read stay as stored.
            SaveSettings(missing);
            messages().show({ui::MessageKind::Information, ui::MessageButtons::OkCancel,
                             QStringLiteral("Configure una conexión."), {}});
        }
    } catch (const platform::RegistryError &e) {
        messages().error(e.text());
        return false;
    } catch (const UserError &e) {
        messages().error(e.text());
        return false;
    }
    return true;
}

QStringList TfmPrincipal::LoadSettings()
{
    const QString key = registryKeyPath();
    QLineEdit *const fields[] = {m_ui->eContrasena, m_ui->eUsuario,  m_ui->eServidor,
                                 m_ui->eCarpetaDatos, m_ui->Edit5,   m_ui->eEmpresa1,
                                 m_ui->eEmpresa2,   nullptr,         m_ui->ePuerto};
    QStringList missing;
    int index = 0;
    for (const StoredValue &stored : storedValues) {
        QLineEdit *field = fields[index++];
        const QString name = QString::fromLatin1(stored.name);
        QString text = QString::fromUtf8(stored.initial);
        const std::optional<platform::RegistryValue> value = m_registry.value(key, name);
        if (!value) {
            missing << name;
        } else if (value->type == platform::RegistryType::String
                   || value->type == platform::RegistryType::ExpandString) {
            if (name == QLatin1String("Passwd")) {
                try {
                    text = DecryptText(value->text, m_environment.keyText);
                } catch (const CipherError &) {
                }
            } else {
                text = value->text;
            }
        }
        if (field) {
            field->setText(text);
        } else {
            const QSignalBlocker block(m_ui->ComboBox1);
            const bool remote = value && variantOf(*value).toString() == QLatin1String("R");
            m_ui->ComboBox1->setCurrentText(QLatin1String(remote ? remoteKind : localKind));
        }
    }
    return missing;
}

void TfmPrincipal::SaveSettings(const QStringList &only)
{
    QString password;
    try {
        password = EncryptText(m_ui->eContrasena->text(), m_environment.keyText);
    } catch (const CipherError &) {
        throw UserError(QStringLiteral("La contraseña tiene caracteres que no se pueden guardar."));
    }
    const QString kindText = m_ui->ComboBox1->currentText();
    const QString texts[] = {password,
                             m_ui->eUsuario->text(),
                             m_ui->eServidor->text(),
                             m_ui->eCarpetaDatos->text(),
                             m_ui->Edit5->text(),
                             m_ui->eEmpresa1->text(),
                             m_ui->eEmpresa2->text(),
                             kindText.isEmpty() ? QStringLiteral("L") : kindText.left(1),
                             m_ui->ePuerto->text()};
    QList<std::pair<QString, platform::RegistryValue>> values;
    int index = 0;
    for (const StoredValue &stored : storedValues) {
        const QString name = QString::fromLatin1(stored.name);
        const QString &text = texts[index++];
        if (only.isEmpty() || only.contains(name, Qt::CaseInsensitive))
            values.append({name, platform::RegistryValue::string(text)});
    }
    m_registry.setValues(registryKeyPath(), values);
    messages().show({ui::MessageKind::Information, ui::MessageButtons::OkCancel,
                     QStringLiteral("Los datos se han guardado correctamente."), {}});
}

void TfmPrincipal::SetRegistryData(platform::RegistryStore &root, const QString &keyPath,
                                   const QVariant &value, std::optional<platform::RegistryType> type,
                                   const QString &valueName)
{
    if (!type) {
        const std::optional<platform::RegistryValue> stored = root.value(keyPath, valueName);
        if (!stored)
            throw platform::RegistryError(
                ("No se pudo escribir el valor " + valueName + " en " + keyPath).toStdString());
        type = stored->type;
    }
    platform::RegistryValue data;
    data.type = *type;
    switch (*type) {
    case platform::RegistryType::String:
    case platform::RegistryType::ExpandString:
        data.text = value.toString();
        break;
    case platform::RegistryType::DWord:
        data.number = value.toUInt();
        break;
    case platform::RegistryType::Binary:
        data.bytes = value.toString().toLatin1();
        break;
    }
    root.setValue(keyPath, valueName, data);
}

QVariant TfmPrincipal::GetRegistryData(const platform::RegistryStore &root, const QString &keyPath,
                                       const QString &valueName)
{
    if (!root.keyExists(keyPath))
        throw platform::RegistryError(
            ("No se pudo abrir la clave del registro " + keyPath).toStdString());
    const std::optional<platform::RegistryValue> value = root.value(keyPath, valueName);
    if (!value)
        throw platform::RegistryError(
            ("No se pudo leer el valor " + valueName + " de " + keyPath).toStdString());
    return variantOf(*value);
}

void TfmPrincipal::ApplyConnectionKind()
{
    if (m_ui->ComboBox1->currentText() == QLatin1String(localKind)) {
        m_ui->eServidor->setText(QStringLiteral("LOCALHOST"));
        m_ui->eServidor->setEnabled(false);
    } else {
        m_ui->eServidor->setEnabled(true);
    }
}

void TfmPrincipal::btnGuardaryConectarClick()
{
    for (QLineEdit *field : {m_ui->eEmpresa1, m_ui->eEmpresa2})
        field->setText(withFdbExtension(field->text()));
    try {
        SaveSettings();
        LoadSettings();
    } catch (const platform::RegistryError &e) {
        messages().error(e.text());
        return;
    } catch (const UserError &e) {
        messages().error(e.text());
        return;
    }
    TestConnection();
}

void TfmPrincipal::TestConnection()
{
    m_maintenance.disconnectCompany();
    const QString server = m_ui->eServidor->text();
    const QString folder = m_ui->eCarpetaDatos->text();
    const QString company = m_ui->eEmpresa1->text();
    db::ConnectParams params;
    try {
        params.database = databasePath(server, m_ui->ePuerto->text(), folder, company);
    } catch (const UserError &e) {
        messages().error(e.text());
        return;
    }
    params.user = m_ui->eUsuario->text();
    params.password = m_ui->eContrasena->text();
    db::Attachment attachment;
    try {
        attachment = db::Attachment::attach(params);
        attachment.startTransaction().rollback();
    } catch (const db::Error &e) {
        messages().error(companyConnectionMessage(e, company, server, folder));
        return;
    }
    messages().info(QStringLiteral("Conexión exitosa."));
    try {
        attachment.detach();
    } catch (const db::Error &) {
    }
}

MaintenanceTarget TfmPrincipal::maintenanceTarget() const
{
    MaintenanceTarget target;
    target.programFolder = m_environment.programFolder;
    target.module = m_module;
    target.firebirdChoice = m_ui->ComboBox2->currentText();
    target.server = m_ui->eServidor->text();
    target.port = m_ui->ePuerto->text();
    target.dataFolder = m_ui->eCarpetaDatos->text();
    target.companyFile = m_ui->eEmpresa1->text();
    return target;
}

void TfmPrincipal::runMaintenance(const QList<MaintenanceAction> &actions)
{
    const QString password = m_passwordDialog->ask();
    if (password.isEmpty())
        return;
    const WaitCursor wait;
    if (m_maintenance.ConnectAsSysdba(maintenanceTarget(), password)) {
        for (MaintenanceAction action : actions)
            if (m_maintenance.RunMaintenance(action) == ActionResult::Failed)
                break;
        m_maintenance.disconnectAll();
    }
}

void TfmPrincipal::btnConvertirVersionesClick()
{
    runMaintenance({MaintenanceAction::Script, MaintenanceAction::Upgrade});
}

void TfmPrincipal::btnEliminarMClick()
{
    if (!messages().confirmYesNo(QStringLiteral(
            "Se borrará toda la configuración ya registrada del Sistema.  ¿Desea continuar?")))
        return;
    runMaintenance({MaintenanceAction::Drop});
}

void TfmPrincipal::Button1Click()
{
    if (!messages().confirmYesNo(
            QStringLiteral("Se aplicarán los permisos a los usuarios ventrago.  ¿Desea continuar?")))
        return;
    runMaintenance({MaintenanceAction::Permissions});
}

void TfmPrincipal::closeEvent(QCloseEvent *event)
{
    m_maintenance.disconnectAll();
    QWidget::closeEvent(event);
}

} // namespace conexion
