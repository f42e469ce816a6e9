#pragma once
// `Metodo`: the REST method class of the server. One object per REST session; it keeps
// nothing of a call: every call makes its own data module, connection, transaction and
// formats, so two calls of one session may run at once.
//
// A method is reached by the path "/Norva/VTS/Metodo/<name>/<arguments...>" with the verb
// of its prefix (POST "update", PUT "accept", DELETE "cancel", GET none); methods() lists
// every method with its parameters and its error form. The methods of the apps' functions
// live in one source file per app (metodo_*.cpp); a method whose function is not built yet
// answers its error form.
#include "rest_method.h"
#include "string_routines.h"

#include <QString>

namespace server {

struct ServerContext;

class Metodo {
public:
    explicit Metodo(const ServerContext &context);

    // The methods, their parameters and error forms, as the dispatcher reaches them.
    static const MethodTable &methods();

    // String routines (see string_routines.h); reachable as methods too.
    QString CadenaValida(const QString &Cadena, bool &Correcta) const;
    QString CadenaValida2(const QString &Cadena, bool &Correcta) const;
    QString EscaparCaracter(const QString &Cadena) const;
    int NumCaracteres(const QString &Cadena, const QString &Caracter) const;
    TStringArray Explode(const QString &Separador, const QString &texto) const;

    // Version check of the apps and login test (metodo_common.cpp).
    QString updateVerificaRed(int VersionApp, QString Aplicacion);
    QString updateValidaUsuario(QString NombreBD, QString Usuario, QString Clave);

    // Labels and prices.
    QString updateValidaUsuarioEtiq(QString NombreBD, QString Usuario, QString Clave);
    QString updateGetPermisosUsuario(QString NombreBD, QString Usuario, QString Clave);
    QString updateEtiqGetArticulos(QString NombreBD, QString Usuario, QString Clave,
                                   QString ClaveArt, QString Sucursal);
    QString updateEtiqGetArticulosPrecios(QString NombreBD, QString Usuario, QString Clave,
                                          QString ClaveArt, QString Precios, QString Sucursal);
    QString updateEtiqGetTicket(QString NombreBD, QString Usuario, QString Clave,
                                QString ClaveArt, int IdForma);
    QString updateEtiqGetFormasFR3(QString NombreBD, QString Usuario, QString Clave);
    QString updateSetExterna(QString NombreBD, QString Usuario, QString Clave, QString ClaveArt,
                             QString Registro, QString Observaciones, double Uniades);

    // Inventory counting app.
    QString updateTInvGetConfig(QString NombreBD, QString Usuario, QString Clave);
    QString updateTInvGetAlmacenes(QString NombreBD, QString Usuario, QString Clave);
    QString updateTInvGetArticulos(QString NombreBD, QString Usuario, QString Clave,
                                   int Cantidad, int Pagina, QString STotal, int almaId);
    QString updateTInvSetRegistrar(QString NombreBD, QString Usuario, QString Clave,
                                   QString Token, QString Localizacion, QString Responsable,
                                   QString Seguimiento, QString Conteo, QString ClaveArt,
                                   QString Unidades, QString SerieLote,
                                   QString Fecha_Hora_Captura, int AlmacenID, int RegistroAppID,
                                   int ArticuloID, QString EsPuertaAbiertaApp, QString xmlLotes);
    QString updateTInvGetExisteRegistro(QString NombreBD, QString Usuario, QString Clave,
                                        QString Token, QString Localizacion,
                                        QString Responsable, QString Seguimiento,
                                        QString Conteo, QString ClaveArt, QString Unidades,
                                        QString SerieLote, QString Fecha_Caducidad,
                                        int AlmacenID, int RegistroAppID, int ArticuloID,
                                        QString EsPuertaAbiertaApp, QString xmlLotes);
    QString updateVerificaReinicioApp(QString NombreBD, QString Usuario, QString Clave,
                                      QString Token, int AlmacenID);
    QString updateValidaTipoInventario(QString NombreBD, QString Usuario, QString Clave,
                                       QString EsPuertaAbiertaApp, int AlmacenID);
    QString updateValidaInventarioIniciado(QString NombreBD, QString Usuario, QString Clave,
                                           int AlmacenID);
    QString updateValidaPrefer(QString NombreBD, QString Usuario, QString Clave, int AlmacenID);

    // Verification desk.
    QString updateMesVerGetDoctoVerif(QString NombreBD, QString Usuario, QString Clave,
                                      QString Folio, QString SToken);
    QString updateMesVerSetDoctoVerif(QString NombreBD, QString Usuario, QString Clave,
                                      QString ClaveArt, QString ArticuloId,
                                      QString CantidadVerif, QString ProcesoId, QString SToken,
                                      QString idApp, QString idArtsVerif);
    QString updateMesVerSetDoctoVerifLotes(QString NombreBD, QString Usuario, QString Clave,
                                           QString TipoDocto, QString ArtId, QString Lote,
                                           QString Seguimiento, QString idArtsVerif,
                                           QString fecha, QString CantVerif, QString AppId,
                                           QString ProcesoId, QString SToken);
    QString updateLiberaDocto(QString NombreBD, QString Usuario, QString Clave, QString SToken);
    QString updateMesaVerGetConfig(QString NombreBD, QString Usuario, QString Clave,
                                   QString SToken);
    QString updateMesaVerGetEstacion(QString NombreBD, QString Usuario, QString Clave,
                                     QString SToken, QString aplicacion);
    QString updateMesaVerGetClaves(QString NombreBD, QString Usuario, QString Clave,
                                   QString SToken, int Cantidad, int Pagina, QString STotal);
    QString updateMesaVerGetArticulos(QString NombreBD, QString Usuario, QString Clave,
                                      QString SToken, int Cantidad, int Pagina, QString STotal);

    // Picking lists.
    QString updateMesaVerGetSurtidor(QString NombreBD, QString surtidor);
    QString updateMesaVerGetListaSurtido(QString NombreBD, QString surtidor);
    QString updateMesVerSetDoctoVerifT(QString NombreBD, QString Usuario, QString idArtsVerif,
                                       QString cantidad, QString pedidoSurtidoId, QString folio,
                                       QString fechaI, QString fechaF);
    QString updateMesVerGetEstatusListSurt(QString NombreBD, QString surtidor);

    const ServerContext &context() const { return m_context; }

private:
    const ServerContext &m_context;
};

} // namespace server
