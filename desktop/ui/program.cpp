#include "desktop/ui/program.h"

#include "desktop/ui/branch_chooser.h"
#include "desktop/ui/company_chooser.h"
#include "desktop/ui/connection_editor.h"
#include "desktop/ui/login_window.h"
#include "desktop/ui/main_window.h"

#include "platform/virtual_ui.h"
#include "desktop/terminal/online_dll.h"

#include <QApplication>
#include <QEventLoop>

namespace desktopui {

namespace virtualui = platform::virtualui;
using terminal::OnlineHandle;

QString DialogLoginChoices::chooseCompany(const QStringList &companies)
{
    return m_companies.choose(companies);
}

std::optional<QString> DialogLoginChoices::chooseBranch(const QStringList &branches)
{
    return m_branches.choose(branches);
}

ArveloProgram::ArveloProgram(QString settingsFolder)
    : m_settings(settingsFolder), m_lastLogin(settingsFolder)
{
}

ArveloProgram::~ArveloProgram()
{
    finish();
    // Windows before the rules and the database they use.
    m_login.reset();
    m_conexion.reset();
    m_main.reset();
    m_loginRules.reset();
}

bool ArveloProgram::start()
{
    if (m_login)
        return true;
    OnlineHandle::handle = 0;
    OnlineHandle::connected = false;

    virtualui::Init();
    if (virtualui::VirtualizadoActivo() != 0) {
        virtualui::DescargaAutomaticaSaveDialog(-1);
        virtualui::PermitirEjecutarOtrasApps();
    }

    OnlineHandle::connected = false;
    OnlineHandle::handle = terminal::Online_Create();
    if (OnlineHandle::handle == 0)
        return false;

    // Each window shows its own caption: no program name is appended to the titles.
    m_empresas = std::make_unique<TfmEmpresas>();
    m_sucursales = std::make_unique<TfmSucursales>();
    m_choices = std::make_unique<DialogLoginChoices>(*m_empresas, *m_sucursales);
    m_loginRules = std::make_unique<inventory::Login>(m_settings, m_company, m_results, *m_choices);
    m_main = std::make_unique<TfmPrincipal>(m_company, m_settings, m_results, *m_loginRules);
    m_conexion = std::make_unique<TfmConexion>(m_settings);
    m_login = std::make_unique<TfmConfigConexion>(m_settings, m_lastLogin, *m_loginRules, m_results,
                                                  *m_main, *m_conexion);

    // The loop ends once control returns to it.
    QObject::connect(m_login.get(), &TfmConfigConexion::endRequested, &m_loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    QObject::connect(m_main.get(), &TfmPrincipal::endRequested, &m_loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    m_login->show();
    return true;
}

void ArveloProgram::run()
{
    m_loop.exec();
}

void ArveloProgram::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (OnlineHandle::handle != 0) {
        terminal::Online_Destroy(OnlineHandle::handle);
        OnlineHandle::handle = 0;
    }
    virtualui::Shutdown();
}

int runArvelo(QApplication &app, const QString &settingsFolder)
{
    app.setQuitOnLastWindowClosed(false);
    ArveloProgram program(settingsFolder);
    if (program.start())
        program.run();
    program.finish();
    return 0;
}

} // namespace desktopui
