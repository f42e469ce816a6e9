// The methods of `Metodo` as the REST dispatcher reaches them: name, parameter names in
// path order, and error form. Parameter types come from the members' signatures.
#include "metodo.h"

#include <QJsonArray>

namespace server {
namespace {

using F = ErrorForm;

const QStringList kLogin = {"NombreBD", "Usuario", "Clave"};

QStringList login(const QStringList &more)
{
    return kLogin + more;
}

// The string routines answer in the framework's JSON result form: the return value, then
// the out values.
void addStringRoutines(MethodTable &t)
{
    auto routine = [&](const char *name, QStringList params, MethodInvoker invoke) {
        MethodEntry e;
        e.name = QString::fromLatin1(name);
        e.parameters = std::move(params);
        e.types.assign(size_t(e.parameters.size()), ParamType::Text);
        e.errorForm = F::Framework;
        e.invoke = std::move(invoke);
        t.add(std::move(e));
    };
    routine("CadenaValida", {"Cadena"}, [](Metodo &m, const Arguments &a) {
        bool correcta = false;
        MethodResult r;
        r.result = {m.CadenaValida(a.text(0), correcta), correcta};
        return r;
    });
    routine("CadenaValida2", {"Cadena"}, [](Metodo &m, const Arguments &a) {
        bool correcta = false;
        MethodResult r;
        r.result = {m.CadenaValida2(a.text(0), correcta), correcta};
        return r;
    });
    routine("EscaparCaracter", {"Cadena"}, [](Metodo &m, const Arguments &a) {
        MethodResult r;
        r.result = {m.EscaparCaracter(a.text(0))};
        return r;
    });
    routine("NumCaracteres", {"Cadena", "Caracter"}, [](Metodo &m, const Arguments &a) {
        MethodResult r;
        r.result = {m.NumCaracteres(a.text(0), a.text(1))};
        return r;
    });
    routine("Explode", {"Separador", "texto"}, [](Metodo &m, const Arguments &a) {
        MethodResult r;
        r.result.append(QJsonArray::fromStringList(m.Explode(a.text(0), a.text(1))));
        return r;
    });
}

MethodTable buildTable()
{
    MethodTable t;
    auto add = [&](MethodEntry e) { t.add(std::move(e)); };

    add(restMethod("updateVerificaRed", {"VersionApp", "Aplicacion"}, F::MessageOnly,
                   &Metodo::updateVerificaRed));
    add(restMethod("updateValidaUsuario", kLogin, F::GeneralError, &Metodo::updateValidaUsuario));

    add(restMethod("updateValidaUsuarioEtiq", kLogin, F::GeneralError,
                   &Metodo::updateValidaUsuarioEtiq));
    add(restMethod("updateGetPermisosUsuario", kLogin, F::GeneralError,
                   &Metodo::updateGetPermisosUsuario));
    add(restMethod("updateEtiqGetArticulos", login({"ClaveArt", "Sucursal"}), F::XmlGeneralError,
                   &Metodo::updateEtiqGetArticulos));
    add(restMethod("updateEtiqGetArticulosPrecios", login({"ClaveArt", "Precios", "Sucursal"}),
                   F::MessageOnly, &Metodo::updateEtiqGetArticulosPrecios));
    add(restMethod("updateEtiqGetTicket", login({"ClaveArt", "IdForma"}), F::Ticket,
                   &Metodo::updateEtiqGetTicket));
    add(restMethod("updateEtiqGetFormasFR3", kLogin, F::GeneralError,
                   &Metodo::updateEtiqGetFormasFR3));
    add(restMethod("updateSetExterna",
                   login({"ClaveArt", "Registro", "Observaciones", "Uniades"}), F::GeneralError,
                   &Metodo::updateSetExterna));

    add(restMethod("updateTInvGetConfig", kLogin, F::XmlGeneralError, &Metodo::updateTInvGetConfig));
    add(restMethod("updateTInvGetAlmacenes", kLogin, F::XmlGeneralError,
                   &Metodo::updateTInvGetAlmacenes));
    add(restMethod("updateTInvGetArticulos", login({"Cantidad", "Pagina", "STotal", "almaId"}),
                   F::XmlGeneralError, &Metodo::updateTInvGetArticulos));
    add(restMethod("updateTInvSetRegistrar",
                   login({"Token", "Localizacion", "Responsable", "Seguimiento", "Conteo",
                          "ClaveArt", "Unidades", "SerieLote", "Fecha_Hora_Captura",
                          "AlmacenID", "RegistroAppID", "ArticuloID", "EsPuertaAbiertaApp",
                          "xmlLotes"}),
                   F::GeneralError, &Metodo::updateTInvSetRegistrar));
    add(restMethod("updateTInvGetExisteRegistro",
                   login({"Token", "Localizacion", "Responsable", "Seguimiento", "Conteo",
                          "ClaveArt", "Unidades", "SerieLote", "Fecha_Caducidad", "AlmacenID",
                          "RegistroAppID", "ArticuloID", "EsPuertaAbiertaApp", "xmlLotes"}),
                   F::GeneralError, &Metodo::updateTInvGetExisteRegistro));
    add(restMethod("updateVerificaReinicioApp", login({"Token", "AlmacenID"}), F::GeneralError,
                   &Metodo::updateVerificaReinicioApp));
    add(restMethod("updateValidaTipoInventario", login({"EsPuertaAbiertaApp", "AlmacenID"}),
                   F::MessageOnly, &Metodo::updateValidaTipoInventario));
    add(restMethod("updateValidaInventarioIniciado", login({"AlmacenID"}), F::MessageOnly,
                   &Metodo::updateValidaInventarioIniciado));
    add(restMethod("updateValidaPrefer", login({"AlmacenID"}), F::ESemicolon,
                   &Metodo::updateValidaPrefer));

    add(restMethod("updateMesVerGetDoctoVerif", login({"Folio", "SToken"}), F::EDoubleSemicolon,
                   &Metodo::updateMesVerGetDoctoVerif));
    add(restMethod("updateMesVerSetDoctoVerif",
                   login({"ClaveArt", "ArticuloId", "CantidadVerif", "ProcesoId", "SToken",
                          "idApp", "idArtsVerif"}),
                   F::ErrorColon, &Metodo::updateMesVerSetDoctoVerif));
    add(restMethod("updateMesVerSetDoctoVerifLotes",
                   login({"TipoDocto", "ArtId", "Lote", "Seguimiento", "idArtsVerif", "fecha",
                          "CantVerif", "AppId", "ProcesoId", "SToken"}),
                   F::ErrorColon, &Metodo::updateMesVerSetDoctoVerifLotes));
    add(restMethod("updateLiberaDocto", login({"SToken"}), F::EDoubleSemicolon,
                   &Metodo::updateLiberaDocto));
    add(restMethod("updateMesaVerGetConfig", login({"SToken"}), F::EDoubleSemicolon,
                   &Metodo::updateMesaVerGetConfig));
    add(restMethod("updateMesaVerGetEstacion", login({"SToken", "aplicacion"}), F::ESemicolon,
                   &Metodo::updateMesaVerGetEstacion));
    add(restMethod("updateMesaVerGetClaves", login({"SToken", "Cantidad", "Pagina", "STotal"}),
                   F::EColonSemicolon, &Metodo::updateMesaVerGetClaves));
    add(restMethod("updateMesaVerGetArticulos",
                   login({"SToken", "Cantidad", "Pagina", "STotal"}), F::EColonSemicolon,
                   &Metodo::updateMesaVerGetArticulos));

    add(restMethod("updateMesaVerGetSurtidor", {"NombreBD", "surtidor"}, F::ESemicolon,
                   &Metodo::updateMesaVerGetSurtidor));
    add(restMethod("updateMesaVerGetListaSurtido", {"NombreBD", "surtidor"}, F::EColonSemicolon,
                   &Metodo::updateMesaVerGetListaSurtido));
    add(restMethod("updateMesVerSetDoctoVerifT",
                   {"NombreBD", "Usuario", "idArtsVerif", "cantidad", "pedidoSurtidoId", "folio",
                    "fechaI", "fechaF"},
                   F::ErrorColon, &Metodo::updateMesVerSetDoctoVerifT));
    add(restMethod("updateMesVerGetEstatusListSurt", {"NombreBD", "surtidor"},
                   F::EColonSemicolon, &Metodo::updateMesVerGetEstatusListSurt));

    addStringRoutines(t);
    return t;
}

} // namespace

const MethodTable &Metodo::methods()
{
    static const MethodTable table = buildTable();
    return table;
}

} // namespace server
