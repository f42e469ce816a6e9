// The methods that belong to no app function: the version check and the login test, and
// the string routines as members.
#include "metodo.h"

#include "data_module.h"
#include "server_context.h"

namespace server {
namespace {

const QString kApiTooOld = QStringLiteral(
    "La API en su servidor no es compatible con la versión de su App, actualicé su API en el "
    "servidor Ventrago para solucionar este problema. Cod: 1001");
const QString kAppTooOld = QStringLiteral(
    "La versión de su App no es compatible con la versión del servidor. Actualice su "
    "aplicación desde Google Play. Cod: 1002");

constexpr int kLabelsAppVersion = 1003;
constexpr int kCountingAppVersion = 1002;

} // namespace

Metodo::Metodo(const ServerContext &context) : m_context(context) {}

QString Metodo::CadenaValida(const QString &Cadena, bool &Correcta) const
{
    return server::CadenaValida(Cadena, Correcta);
}

QString Metodo::CadenaValida2(const QString &Cadena, bool &Correcta) const
{
    return server::CadenaValida2(Cadena, Correcta);
}

QString Metodo::EscaparCaracter(const QString &Cadena) const
{
    return server::EscaparCaracter(Cadena);
}

int Metodo::NumCaracteres(const QString &Cadena, const QString &Caracter) const
{
    return server::NumCaracteres(Cadena, Caracter);
}

TStringArray Metodo::Explode(const QString &Separador, const QString &texto) const
{
    return server::Explode(Separador, texto);
}

QString Metodo::updateVerificaRed(int VersionApp, QString Aplicacion)
{
    const QString app = Aplicacion.trimmed();
    int expected = 0;
    if (app == QLatin1String("Etiquetas"))
        expected = kLabelsAppVersion;
    else if (app == QLatin1String("Arvelo"))
        expected = kCountingAppVersion;
    if (expected == 0 || VersionApp == expected)
        return QStringLiteral("Ok");
    return VersionApp > expected ? kApiTooOld : kAppTooOld;
}

QString Metodo::updateValidaUsuario(QString NombreBD, QString Usuario, QString Clave)
{
    const QString password = QuitarBuscar(Clave);
    // A login test logs in: a connection kept from an earlier call would not check the
    // password again.
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get(), true);
    dm.conectar(NombreBD, Usuario, password);
    dm.iniciarTransaccion();
    return QStringLiteral("Conectado");
}

} // namespace server
