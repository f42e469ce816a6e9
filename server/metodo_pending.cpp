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

QString Metodo::updateMesVerGetDoctoVerif(QString, QString, QString, QString, QString)
{
    pending("MesVerGetDoctoVerif");
}

QString Metodo::updateMesVerSetDoctoVerif(
    QString, QString, QString, QString, QString, QString, QString, QString, QString,
    QString)
{
    pending("MesVerSetDoctoVerif");
}

QString Metodo::updateMesVerSetDoctoVerifLotes(
    QString, QString, QString, QString, QString, QString, QString, QString, QString,
    QString, QString, QString, QString)
{
    pending("MesVerSetDoctoVerifLotes");
}

QString Metodo::updateLiberaDocto(QString, QString, QString, QString)
{
    pending("LiberaDocto");
}

QString Metodo::updateMesaVerGetConfig(QString, QString, QString, QString)
{
    pending("MesaVerGetConfig");
}

QString Metodo::updateMesaVerGetEstacion(QString, QString, QString, QString, QString)
{
    pending("MesaVerGetEstacion");
}

QString Metodo::updateMesaVerGetClaves(QString, QString, QString, QString, int, int, QString)
{
    pending("MesaVerGetClaves");
}

QString Metodo::updateMesaVerGetArticulos(QString, QString, QString, QString, int, int, QString)
{
    pending("MesaVerGetArticulos");
}

QString Metodo::updateMesaVerGetSurtidor(QString, QString)
{
    pending("MesaVerGetSurtidor");
}

QString Metodo::updateMesaVerGetListaSurtido(QString, QString)
{
    pending("MesaVerGetListaSurtido");
}

QString Metodo::updateMesVerSetDoctoVerifT(
    QString, QString, QString, QString, QString, QString, QString, QString)
{
    pending("MesVerSetDoctoVerifT");
}

QString Metodo::updateMesVerGetEstatusListSurt(QString, QString)
{
    pending("MesVerGetEstatusListSurt");
}

} // namespace server
