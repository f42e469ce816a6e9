#include "desktop/ui/connection_editor.h"

#include "desktop/inventory/settings_store.h"
#include "messages/messages.h"

#include "ui_connection_editor.h"

#include <QKeyEvent>

namespace desktopui {

using inventory::SettingsStore;
namespace keys = inventory::keys;
namespace names = inventory::names;

TfmConexion::TfmConexion(SettingsStore &settings, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfmConexion>()), m_settings(settings)
{
    m_ui->setupUi(this);
    connect(m_ui->cbTipo, &QComboBox::currentIndexChanged, this, &TfmConexion::kindChanged);
    connect(m_ui->btnAceptar, &QPushButton::clicked, this, &TfmConexion::accept);
    connect(m_ui->btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->btnEliminar, &QPushButton::clicked, this, &TfmConexion::deleteConnection);
    for (QWidget *w : {static_cast<QWidget *>(m_ui->cbTipo), static_cast<QWidget *>(m_ui->edNombre),
                       static_cast<QWidget *>(m_ui->edServidor),
                       static_cast<QWidget *>(m_ui->cbProtocolo),
                       static_cast<QWidget *>(m_ui->edCarpeta)})
        w->installEventFilter(this);
}

TfmConexion::~TfmConexion() = default;

bool TfmConexion::remote() const
{
    return m_ui->cbTipo->currentIndex() == 1;
}

void TfmConexion::kindChanged()
{
    m_ui->edServidor->setEnabled(remote());
}

void TfmConexion::prepare(Mode mode, const QString &connectionName)
{
    m_mode = mode;
    m_openedName = connectionName;
    setWindowTitle(mode == Mode::Open ? QStringLiteral("Abrir conexión")
                                      : QStringLiteral("Nueva conexión"));
    if (mode == Mode::New) {
        m_ui->cbTipo->setCurrentIndex(0);
        m_ui->edNombre->setText(QStringLiteral("Local"));
        m_ui->edNombre->setEnabled(true);
        m_ui->edServidor->clear();
        m_ui->edServidor->setEnabled(false);
        m_ui->cbProtocolo->setCurrentIndex(0);
        m_ui->cbProtocolo->setEnabled(true);
        m_ui->edCarpeta->setText(QStringLiteral("C:\\Ventrago datos\\"));
        return;
    }
    const QString key = keys::ConnectionsRead + connectionName;
    m_ui->edNombre->setText(connectionName);
    m_ui->edNombre->setEnabled(false);
    const auto kind = inventory::settingAsInt(m_settings.ReadSetting(key, names::AccessKind));
    if (kind != 0 && kind != 1)
        return;
    if (kind == 1) {
        m_ui->cbTipo->setCurrentIndex(0);
        m_ui->edServidor->clear();
        m_ui->edServidor->setEnabled(false);
    } else {
        m_ui->cbTipo->setCurrentIndex(1);
        m_ui->edServidor->setText(m_settings.ReadSetting(key, names::ServerName));
        m_ui->edServidor->setEnabled(true);
    }
    const int protocol =
        inventory::settingAsInt(m_settings.ReadSetting(key, names::Protocol)).value_or(0);
    m_ui->cbProtocolo->setCurrentIndex(protocol >= 0 && protocol < m_ui->cbProtocolo->count() ? protocol : 0);
    m_ui->edCarpeta->setText(m_settings.ReadSetting(key, names::DataFolder));
}

int TfmConexion::edit(Mode mode, const QString &connectionName)
{
    prepare(mode, connectionName);
    m_ui->cbTipo->setFocus();
    return exec();
}

void TfmConexion::accept()
{
    const QString name = m_mode == Mode::New ? m_ui->edNombre->text().trimmed() : m_openedName;
    if (name.isEmpty()) {
        ui::Messages::current().info(QStringLiteral("Escriba el nombre de la conexión."));
        m_ui->edNombre->setFocus();
        return;
    }
    const QString key = keys::ConnectionsWrite + name;
    const bool ok = m_settings.WriteSetting(key, remote() ? 0 : 1, names::AccessKind) &&
                    m_settings.WriteSetting(key, m_ui->cbProtocolo->currentIndex(), names::Protocol) &&
                    m_settings.WriteSetting(key, m_ui->edCarpeta->text(), names::DataFolder) &&
                    m_settings.WriteSetting(key, m_ui->edServidor->text(), names::ServerName);
    if (!ok)
        return;
    if (m_mode == Mode::New)
        emit connectionsChanged();
    QDialog::accept();
}

void TfmConexion::deleteConnection()
{
    if (!m_settings.DeleteSettingKey(keys::ConnectionsWrite + m_ui->edNombre->text()))
        return;
    emit connectionsChanged();
    QDialog::accept();
}

bool TfmConexion::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    QWidget *next = nullptr;
    if (watched == m_ui->cbTipo)
        next = m_mode == Mode::New ? static_cast<QWidget *>(m_ui->edNombre)
               : remote()          ? static_cast<QWidget *>(m_ui->edServidor)
                                   : static_cast<QWidget *>(m_ui->cbProtocolo);
    else if (watched == m_ui->edNombre)
        next = remote() ? static_cast<QWidget *>(m_ui->edServidor) : static_cast<QWidget *>(m_ui->cbProtocolo);
    else if (watched == m_ui->edServidor)
        next = m_ui->cbProtocolo;
    else if (watched == m_ui->cbProtocolo)
        next = m_ui->edCarpeta;
    else if (watched == m_ui->edCarpeta)
        next = m_ui->btnAceptar;
    if (!next)
        return false;
    next->setFocus();
    return true;
}

} // namespace desktopui
