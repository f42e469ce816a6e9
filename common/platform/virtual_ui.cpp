#include "virtual_ui.h"

namespace platform::virtualui {
namespace {

struct State {
    bool active = false;
    QString user;
    QString password;
    QString dataFolder;
    QStringList calls;
};

State &state()
{
    static State s;
    return s;
}

void record(const char *name)
{
    state().calls.append(QString::fromLatin1(name));
}

} // namespace

void Init()
{
    record("Init");
}

void Shutdown()
{
    record("Shutdown");
}

int VirtualizadoActivo()
{
    record("VirtualizadoActivo");
    return state().active ? 1 : 0;
}

void DescargaAutomaticaSaveDialog(int flag)
{
    record("DescargaAutomaticaSaveDialog");
    (void)flag;
}

void PermitirEjecutarOtrasApps()
{
    record("PermitirEjecutarOtrasApps");
}

void UsuarioVirtual(QString *out)
{
    record("UsuarioVirtual");
    if (out)
        *out = state().active ? state().user : QString();
}

void ClaveVirtual(QString *out)
{
    record("ClaveVirtual");
    if (out)
        *out = state().active ? state().password : QString();
}

void RutaBaseDatos(QString *out)
{
    record("RutaBaseDatos");
    if (!out)
        return;
    QString folder = state().active ? state().dataFolder : QString();
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    *out = folder;
}

namespace testing {

void activate(const QString &user, const QString &password, const QString &dataFolder)
{
    State &s = state();
    s.active = true;
    s.user = user;
    s.password = password;
    s.dataFolder = dataFolder;
}

void reset()
{
    state() = State{};
}

QStringList calls()
{
    return state().calls;
}

} // namespace testing

} // namespace platform::virtualui
