#include "phone_registration.h"

#include "method_failure.h"

#include "db/row.h"
#include "db/statement.h"
#include "text/dates.h"
#include "text/numbers.h"
#include "text/flags.h"

namespace server {
namespace {

// Lengths of the columns that the journal and the tracked rows give these texts.
constexpr int kCodeLength = 20;      // SERIE, CLAVE
constexpr int kPlaceLength = 3;      // LOCALIZACION, RESPONSABLE

QString entryName(const TXMLLoteType &lote)
{
    return QStringLiteral("lote %1 de la lista").arg(lote.index() + 1);
}

void checkLength(const TXMLLoteType &lote, TXMLLoteType::Field field, const QString &value,
                 int length)
{
    bool ok = true;
    text::toCp1252(value, &ok);
    if (!ok)
        throw MethodFailure(QStringLiteral("El valor \"%1\" de %2 en el %3 tiene caracteres que no se pueden guardar.")
                                .arg(value, TXMLLoteType::fieldName(field), entryName(lote)));
    if (value.size() > length)
        throw MethodFailure(QStringLiteral("El valor \"%1\" de %2 en el %3 excede %4 caracteres.")
                                .arg(value, TXMLLoteType::fieldName(field), entryName(lote))
                                .arg(length));
}

} // namespace

CaptureStamps readCaptureStamps(const QString &capturedAt)
{
    const std::optional<text::CaptureStamp> stamp = text::parseCaptureStamp(capturedAt);
    if (!stamp)
        throw MethodFailure(QStringLiteral("\"%1\" no es una fecha y hora válida.").arg(capturedAt));
    return *stamp;
}

QString missingValuesMessage()
{
    return QStringLiteral("El registro está incompleto: la clave, la cantidad, el conteo, la "
                          "localización y el responsable son obligatorios.");
}

// One entry of the lots list as the registration reads it. Every value is read before
// anything of the entry is written, so that an entry that cannot be read writes nothing.
struct PhoneRegistrar::Entry {
    int appId = 0;
    int articleId = 0;
    QString countText;      // `Conteo` as sent: NO_CONTEO of the journal row
    int count = 0;          // the same, 1 to 3
    QString responsible;
    QString location;
    QString code;           // `LoteSerie`
    QString expiry;         // `FechaCaducidad`
    text::Decimal units;    // `UnidadesPorLote`
};

PhoneRegistrar::PhoneRegistrar(db::Transaction transaction, inventory::Scope scope,
                               const QString &Usuario)
    : m_tr(transaction), m_scope(scope), m_rule(transaction, scope, inventory::phonePolicy(Usuario))
{
}

bool PhoneRegistrar::Registra_Renglon_Arvelo2(const QString &CLAVE, const QString &EXISTENCIA,
                                              const QString &CONTEO, const QString &LOCA,
                                              const QString &RESP, const QString &SEGUIMIENTO,
                                              const QString &FECHAHORA, const QString &Token,
                                              const QString &varXmlLotes, QString &MsgError,
                                              QString &ExisteArtSN)
{
    MsgError.clear();
    ExisteArtSN.clear();
    // The lots list is read, and every entry checked, before anything is written: an entry
    // that could not be recorded refuses the whole call, so the app sends it again.
    const bool withList = !isSinLote(varXmlLotes);
    std::vector<Entry> entries;
    if (withList) {
        xmlLotes = decodeLotsList(varXmlLotes);
        entries = readEntries(SEGUIMIENTO);
    }
    // The serials and lots come from the list, so the capture itself carries no tracking.
    const inventory::Capture capture{CLAVE, EXISTENCIA, CONTEO, LOCA, RESP,
                                     QString(), QString(), QString(), FECHAHORA};
    const inventory::RegistrationResult result = m_rule.registerCount(capture);
    if (result.outcome == inventory::Outcome::Refused) {
        MsgError = result.message;
        return false;
    }
    if (result.outcome == inventory::Outcome::Skipped) {
        MsgError = missingValuesMessage();
        return false;
    }
    ExisteArtSN = text::flag(result.storable);
    if (withList)
        recordEntries(entries, CLAVE, SEGUIMIENTO, inventory::countNumber(CONTEO), Token,
                      readCaptureStamps(FECHAHORA), result.countRowId, result.storable);
    return true;
}

void PhoneRegistrar::Registra_Renglon_Arvelo_Series(const QString &CLAVE, const QString &SERIE,
                                                    int CONTEO, int countRowId)
{
    m_rule.registerSerial(CLAVE, SERIE, countRowId, CONTEO);
}

void PhoneRegistrar::Registra_Renglon_Arvelo_Lotes(const QString &CLAVE, const QString &LOTE,
                                                   const QString &FECHA,
                                                   const text::Decimal &EXISTENCIA, int CONTEO,
                                                   int countRowId)
{
    m_rule.registerLot(CLAVE, LOTE, FECHA, EXISTENCIA, countRowId, CONTEO);
}

PhoneRegistrar::Entry PhoneRegistrar::readEntry(const TXMLLoteType &lote, bool lot) const
{
    Entry e;
    e.appId = lote.appIdValue();
    e.articleId = lote.articuloIdValue();
    e.units = lote.unidadesPorLoteValue();
    e.countText = lote.Get_Conteo();
    e.count = inventory::countNumber(e.countText);
    if (e.count == 0)
        throw MethodFailure(QStringLiteral("El conteo \"%1\" del %2 no es 1, 2 ni 3.")
                                .arg(e.countText, entryName(lote)));
    e.responsible = lote.Get_Resp();
    e.location = lote.Get_Loc();
    e.code = lote.Get_LoteSerie();
    checkLength(lote, TXMLLoteType::Resp, e.responsible, kPlaceLength);
    checkLength(lote, TXMLLoteType::Loc, e.location, kPlaceLength);
    checkLength(lote, TXMLLoteType::LoteSerie, e.code, kCodeLength);
    if (e.code.isEmpty())
        throw MethodFailure(QStringLiteral("El %1 no tiene LoteSerie.").arg(entryName(lote)));
    e.expiry = lote.Get_FechaCaducidad();
    if (lot && !lote.fechaCaducidadValue())
        throw MethodFailure(QStringLiteral("El %1 no tiene FechaCaducidad: un lote se registra con su "
                                           "fecha de caducidad.")
                                .arg(entryName(lote)));
    return e;
}

std::vector<PhoneRegistrar::Entry> PhoneRegistrar::readEntries(const QString &SEGUIMIENTO) const
{
    std::vector<Entry> entries;
    const bool serials = SEGUIMIENTO == u"S";
    const bool lots = SEGUIMIENTO == u"L";
    if (!serials && !lots)
        return entries;   // an article tracked by neither: nothing of the list is recorded
    for (const TXMLLoteType &lote : xmlLotes.Get_Lotes())
        entries.push_back(readEntry(lote, lots));
    return entries;
}

void PhoneRegistrar::recordEntries(const std::vector<Entry> &entries, const QString &CLAVE,
                                   const QString &SEGUIMIENTO, int count,
                                   const QString &Token, const CaptureStamps &stamps,
                                   int countRowId, bool storable)
{
    const bool serials = SEGUIMIENTO == u"S";
    const bool lots = SEGUIMIENTO == u"L";
    if (!serials && !lots)
        return;   // an article tracked by neither: nothing of the list is recorded

    db::Statement find = m_tr.prepare(QStringLiteral(
        "SELECT FIRST 1 ARVELO_DISC_ID FROM QDARVELO_INVENTARIO_DISC_APP "
        "WHERE TOKEN_APP = :TOKEN AND REGISTRO_APP_ID = :APP_ID AND ALMACEN_ID = :ALMACEN_ID "
        "AND SUCURSAL_ID = :SUCURSAL_ID AND ARTICULO_ID = :ARTICULO_ID "
        "AND RESPONSABLE = :RESPONSABLE AND LOCALIZACION = :LOCALIZACION "
        "AND SERIE = :SERIE AND NO_CONTEO = :NO_CONTEO"));
    db::Statement journal = m_tr.prepare(QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO_DISC_APP (ARVELO_DISC_ID, TOKEN_APP, REGISTRO_APP_ID, "
        "ARTICULO_ID, CLAVE, SERIE, LOCALIZACION, RESPONSABLE, CONTEO1, CONTEO2, CONTEO3, "
        "RESULTADO, ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA, "
        "EXISTE_ARTICULO, NO_CONTEO) VALUES (-1, :TOKEN, :APP_ID, :ARTICULO_ID, :CLAVE, :SERIE, "
        ":LOCALIZACION, :RESPONSABLE, :CONTEO1, :CONTEO2, :CONTEO3, 0, :ALMACEN_ID, "
        ":SUCURSAL_ID, :FD, :HD, :TS, :EXISTE, :NO_CONTEO)"));
    for (db::Statement *st : {&find, &journal}) {
        st->set("TOKEN", Token);
        st->set("ALMACEN_ID", m_scope.warehouseId);
        st->set("SUCURSAL_ID", m_scope.branchId);
    }
    journal.set("CLAVE", CLAVE.left(kCodeLength));
    journal.set("FD", stamps.date);
    journal.set("HD", stamps.time);
    journal.set("TS", stamps.dateTime);
    journal.set("EXISTE", text::flag(storable));

    const text::Decimal zero(0, 0);
    for (const Entry &e : entries) {
        const QString code = e.code.left(kCodeLength);
        // An entry that the journal holds was recorded by an earlier call.
        find.set("APP_ID", e.appId);
        find.set("ARTICULO_ID", e.articleId);
        find.set("RESPONSABLE", e.responsible);
        find.set("LOCALIZACION", e.location);
        find.set("SERIE", code);
        find.set("NO_CONTEO", e.countText);
        find.open();
        const bool journalled = find.fetch();
        find.close();
        if (journalled)
            continue;

        if (serials)
            Registra_Renglon_Arvelo_Series(CLAVE, e.code, e.count, countRowId);
        else
            Registra_Renglon_Arvelo_Lotes(CLAVE, e.code, e.expiry, e.units, e.count, countRowId);

        journal.set("APP_ID", e.appId);
        journal.set("ARTICULO_ID", e.articleId);
        journal.set("SERIE", code);
        journal.set("LOCALIZACION", e.location);
        journal.set("RESPONSABLE", e.responsible);
        journal.set("CONTEO1", count == 1 ? e.units : zero);
        journal.set("CONTEO2", count == 2 ? e.units : zero);
        journal.set("CONTEO3", count == 3 ? e.units : zero);
        journal.set("NO_CONTEO", e.countText);
        journal.execute();
    }
}

} // namespace server
