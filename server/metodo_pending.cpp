// The methods whose app function is not built into this server yet: each answers its own
// error form. A function's own source file takes its methods out of here.
#include "metodo.h"

#include "method_failure.h"

namespace server {
namespace {

[[noreturn]] void pending(const char *name)
{
    throw MethodFailure(QStringLiteral("La función ") + QLatin1String(name) +
                        QStringLiteral(" no está disponible en este servidor."));
}

} // namespace

QString Metodo::updateValidaUsuarioEtiq(QString, QString, QString)
{
    pending("ValidaUsuarioEtiq");
}

QString Metodo::updateGetPermisosUsuario(QString, QString, QString)
{
    pending("GetPermisosUsuario");
}

QString Metodo::updateEtiqGetArticulos(QString, QString, QString, QString, QString)
{
    pending("EtiqGetArticulos");
}

QString Metodo::updateEtiqGetArticulosPrecios(QString, QString, QString, QString, QString, QString)
{
    pending("EtiqGetArticulosPrecios");
}

QString Metodo::updateEtiqGetTicket(QString, QString, QString, QString, int)
{
    pending("EtiqGetTicket");
}

QString Metodo::updateEtiqGetFormasFR3(QString, QString, QString)
{
    pending("EtiqGetFormasFR3");
}

QString Metodo::updateSetExterna(QString, QString, QString, QString, QString, QString, double)
{
    pending("SetExterna");
}

} // namespace server
