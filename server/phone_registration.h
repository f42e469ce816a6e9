#pragma once
// The registration of one count sent by the counting app (`updateTInvSetRegistrar`): the
// count registration rule that the desk uses (inventory::CountRegistrar) with the phones'
// policy, then the serials or lots of the count's lots list, each one journalled in
// QDARVELO_INVENTARIO_DISC_APP so that an entry sent again is recorded once.
//
// Where the phones' registration differs from the desk's, the policy says it: numbers with
// ".", the count number refused unless it is exactly "1", "2" or "3", location and
// responsible required, the ERP user written into USUARIO_CONTEOn, serials and lots matched
// per count row (rows without one by IS NULL and by their key). Serials and lots come from
// the lots list, not from the capture; the call's `Seguimiento` says which they are.
//
// Everything runs in the caller's transaction; nothing here commits.
#include "inventory/count_registration.h"
#include "lots/lots_list.h"

#include "db/transaction.h"
#include "text/dates.h"
#include "text/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <vector>

namespace server {

// The capture stamps of a call: the date before the first blank of the capture date-time
// ("dd/mm/yyyy", after the "-" of the app became "/"), the time after it, and both.
using CaptureStamps = text::CaptureStamp;
// Throws MethodFailure when the text is not "dd/mm/yyyy hh:nn:ss".
CaptureStamps readCaptureStamps(const QString &capturedAt);

// Refusal of a call whose key, quantity, count number, location or responsible is empty (or
// the end-of-file character alone).
QString missingValuesMessage();

class PhoneRegistrar {
public:
    PhoneRegistrar(db::Transaction transaction, inventory::Scope scope, const QString &Usuario);

    // "S" open door, "N" closed door, empty when the scope's inventory was never started:
    // ES_PUERTA_ABIERTA of its "Inicializa" event, read when the registrar was made.
    const QString &doorMode() const { return m_rule.doorMode(); }

    // `Busca_ART_ID`: the article of a key (0 when none).
    int Busca_ART_ID(const QString &CLAVE) { return m_rule.findArticleByKey(CLAVE); }
    // The same, kept for the registration of `CLAVE` that follows (one look-up per call).
    int articleToLock(const QString &CLAVE) { return m_rule.lockedArticleOfKey(CLAVE); }

    // `Registra_Renglon_Arvelo2`: registers the count of `CLAVE` (the key after the call's
    // escapes) and the entries of its lots list (`varXmlLotes`, "SIN_LOTE" for none). True
    // when it was registered, with `ExisteArtSN` "S" for a storable article and "N" for an
    // unmatched or non-storable key. False when it was refused: `MsgError` says why (a
    // refusal of the rule, or a required value missing) and nothing was written.
    // A quantity, date, units value or lots list that cannot be read throws.
    bool Registra_Renglon_Arvelo2(const QString &CLAVE, const QString &EXISTENCIA,
                                  const QString &CONTEO, const QString &LOCA,
                                  const QString &RESP, const QString &SEGUIMIENTO,
                                  const QString &FECHAHORA, const QString &Token,
                                  const QString &varXmlLotes, QString &MsgError,
                                  QString &ExisteArtSN);

    // `Registra_Renglon_Arvelo_Series`: a serial of the count row `countRowId` (0: none),
    // recorded once per count row and count.
    void Registra_Renglon_Arvelo_Series(const QString &CLAVE, const QString &SERIE, int CONTEO,
                                        int countRowId);
    // `Registra_Renglon_Arvelo_Lotes`: a lot of the count row; a lot recorded before adds
    // its units.
    void Registra_Renglon_Arvelo_Lotes(const QString &CLAVE, const QString &LOTE,
                                       const QString &FECHA, const text::Decimal &EXISTENCIA,
                                       int CONTEO, int countRowId);

    // The lots list of the last registration, kept while the registrar lives.
    const TXMLLotesArtsType &lotesList() const { return xmlLotes; }

private:
    struct Entry;
    Entry readEntry(const TXMLLoteType &lote, bool lot) const;
    // Every entry of the lots list that a call of tracking `SEGUIMIENTO` records, each read
    // and checked (throws MethodFailure for one that cannot be recorded).
    std::vector<Entry> readEntries(const QString &SEGUIMIENTO) const;
    void recordEntries(const std::vector<Entry> &entries, const QString &CLAVE,
                       const QString &SEGUIMIENTO, int count,
                       const QString &Token, const CaptureStamps &stamps, int countRowId,
                       bool storable);

    db::Transaction m_tr;
    inventory::Scope m_scope;
    inventory::CountRegistrar m_rule;
    TXMLLotesArtsType xmlLotes;
};

} // namespace server
