#include "desktop/ui/login_window.h"

#include "desktop/ui/connection_editor.h"
#include "desktop/ui/main_window.h"
#include "messages/messages.h"
#include "platform/virtual_ui.h"

#include "ui_login_window.h"
#include "text/flags.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>

namespace desktopui {

namespace virtualui = platform::virtualui;

TfmConfigConexion::TfmConfigConexion(inventory::SettingsStore &settings,
                                     inventory::LastLoginFile &lastLogin, inventory::Login &login,
                                     inventory::LoginResults &results, TfmPrincipal &mainWindow,
                                     TfmConexion &connectionEditor, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TfmConfigConexion>()), m_settings(settings),
      m_lastLogin(lastLogin), m_login(login), m_results(results), m_main(mainWindow),
      m_editor(connectionEditor)
{
    m_ui->setupUi(this);
    m_tVirtual.setInterval(1);
    m_tVirtual.setSingleShot(true);
    connect(&m_tVirtual, &QTimer::timeout, this, [this] {
        m_tVirtual.stop();
        hide();
    });

    connect(m_ui->btnAceptar, &QPushButton::clicked, this, &TfmConfigConexion::acceptLogin);
    connect(m_ui->btnCancelar, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->EditUsuario, &QLineEdit::returnPressed, this,
            [this] { m_ui->ComBoxConexion->setFocus(); });
    connect(m_ui->EditContrasenia, &QLineEdit::returnPressed, this,
            [this] { m_ui->btnAceptar->setFocus(); });
    m_ui->ComBoxConexion->installEventFilter(this);
    connect(m_ui->ComBoxConexion, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Abrir conexión"), this, &TfmConfigConexion::openConnection);
        menu.addAction(QStringLiteral("Nueva conexión"), this, &TfmConfigConexion::newConnection);
        menu.exec(m_ui->ComBoxConexion->mapToGlobal(at));
    });
    connect(&m_editor, &TfmConexion::connectionsChanged, this, &TfmConfigConexion::reloadConnections);

    reloadConnections();
    loadLastLogin();
}

TfmConfigConexion::~TfmConfigConexion() = default;

void TfmConfigConexion::reloadConnections()
{
    m_ui->ComBoxConexion->clear();
    m_ui->ComBoxConexion->addItems(m_settings.LoadConnectionList());
    m_ui->ComBoxConexion->setCurrentIndex(m_ui->ComBoxConexion->count() > 0 ? 0 : -1);
}

void TfmConfigConexion::loadLastLogin()
{
    if (!m_lastLogin.exists()) {
        m_lastLogin.SaveLastLogin(inventory::LastLogin{});
        return;
    }
    const inventory::LastLogin last = m_lastLogin.read();
    m_ui->EditUsuario->setText(last.user);
    if (last.connection < 0)
        m_ui->ComBoxConexion->setCurrentIndex(-1);
    else if (last.connection < m_ui->ComBoxConexion->count())
        m_ui->ComBoxConexion->setCurrentIndex(last.connection);
}

void TfmConfigConexion::SaveLastLogin()
{
    inventory::LastLogin values;
    values.user = m_ui->EditUsuario->text();
    values.connection = m_ui->ComBoxConexion->currentIndex();
    m_lastLogin.SaveLastLogin(values);
}

void TfmConfigConexion::acceptLogin()
{
    const inventory::LoginOutcome outcome =
        m_login.manualLogin(m_ui->EditUsuario->text(), m_ui->EditContrasenia->text(),
                            m_ui->ComBoxConexion->currentText());
    if (outcome == inventory::LoginOutcome::ConnectionFailed) {
        m_ui->EditUsuario->setFocus();
        return;
    }
    if (outcome != inventory::LoginOutcome::Accepted)
        return;
    m_main.setConnectionStatus(m_login.status());
    m_main.setBranchLabel(text::isYes(m_results.UsesBranches) ? m_results.BranchName + QStringLiteral(" - ")
                                                         : QString());
    hide();
    SaveLastLogin();
    enterMainWindow();
}

void TfmConfigConexion::enterMainWindow()
{
    m_loggedIn = true;
    m_main.showAndStart();
}

void TfmConfigConexion::virtualLogin()
{
    m_tVirtual.stop();
    if (m_loggedIn || virtualui::VirtualizadoActivo() == 0)
        return;
    QString user;
    QString password;
    QString folder;
    virtualui::UsuarioVirtual(&user);
    virtualui::ClaveVirtual(&password);
    virtualui::RutaBaseDatos(&folder);
    m_ui->EditUsuario->setText(user);
    const inventory::LoginOutcome outcome = m_login.virtualLogin(user, password, folder);
    if (outcome != inventory::LoginOutcome::Accepted) {
        if (outcome == inventory::LoginOutcome::ConnectionFailed)
            m_ui->EditUsuario->setFocus();
        return;
    }
    m_main.setConnectionStatus(m_login.status());
    m_main.setBranchLabel(QString());
    SaveLastLogin();
    enterMainWindow();
    m_tVirtual.start();
}

void TfmConfigConexion::openConnection()
{
    m_editor.edit(TfmConexion::Mode::Open, m_ui->ComBoxConexion->currentText());
}

void TfmConfigConexion::newConnection()
{
    m_editor.edit(TfmConexion::Mode::New);
}

void TfmConfigConexion::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // After the window is on screen, so that the company chooser opens above it.
    QTimer::singleShot(0, this, &TfmConfigConexion::virtualLogin);
}

void TfmConfigConexion::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit endRequested();
}

bool TfmConfigConexion::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->ComBoxConexion && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_ui->EditContrasenia->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace desktopui
