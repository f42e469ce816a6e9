#pragma once
// The lots or the serial numbers of one count row, edited for the count that is open: the
// rows of QDARVELO_INVENTARIO_DISC (TIPO "L" or "S") of the row and that count, with the
// quantities of the lots in QDARVELO_INVENT_DISC_EXIST. Every change is made in one
// transaction of the editor's own, committed only when the list matches the count
// (accept) and rolled back by cancel or when the editor goes.
#include "inventory/scope.h"

#include "db/attachment.h"
#include "db/row.h"
#include "db/transaction.h"
#include "text/decimal.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace inventory {

enum class TrackedKind { Lots, Serials };

struct TrackedEntry {
    int id = 0;                     // ARVELO_DIS_ID; 0 for a row not posted yet
    QString code;                   // SERIE: the lot code or the serial number
    QDate date;                     // FECHA (lots)
    std::optional<double> quantity; // EXISTENCIA (lots)
};

namespace trackedTexts {
inline const QString lotWithoutCode = QStringLiteral("Indique el lote correspondiente.");
inline const QString lotWithoutDate = QStringLiteral("Indique la fecha correspondiente.");
inline const QString lotWithoutQuantity = QStringLiteral("Indique la existencia del lote.");
inline const QString lotRepeated = QStringLiteral("Este lote ya se encuentra registrado.");
inline const QString serialWithoutNumber = QStringLiteral("Indique el número de serie correspondiente.");
inline const QString serialRepeated = QStringLiteral("Este número de serie ya se encuentra registrado.");
inline const QString lotsDoNotMatch = QStringLiteral("No coinciden los lotes y las unidades.");
inline const QString serialsDoNotMatch = QStringLiteral("No coinciden las series y las unidades.");
inline const QString countClosed = QStringLiteral("Este Conteo ya fue cerrado. No es posible cambiar el valor.");
} // namespace trackedTexts

class TrackedCountEditor {
public:
    // `countRow` carries the grid row's ARVELO_ID, ARTICULO_ID and CLAVE. Reads the open
    // count from the scope's parameters row and starts the editor's transaction.
    TrackedCountEditor(db::Attachment company, Scope scope, TrackedKind kind, const db::Row &countRow);
    ~TrackedCountEditor();

    TrackedKind kind() const { return m_kind; }
    // The count the rows belong to: 1 to 3; 0 when every count is closed (nothing may change).
    int activeCount() const { return m_active; }
    // The count row's quantity of the active count, as stored now (null counts 0).
    text::Decimal countToMatch();

    std::vector<TrackedEntry> entries();
    // Inserts (id 0) or updates a row; gives back the refusal's text, empty when posted (the
    // entry then carries its id).
    QString post(TrackedEntry &entry);
    void remove(int id);
    // Commits when the list matches the count; otherwise gives back the refusal's text and
    // keeps the transaction open.
    QString accept();
    void cancel();
    bool isOpen() const { return m_tr.isActive(); }

private:
    QString postLot(TrackedEntry &entry);
    QString postSerial(TrackedEntry &entry);
    bool repeated(const TrackedEntry &entry);
    int newId();

    Scope m_scope;
    TrackedKind m_kind;
    int m_rowId = 0;
    int m_articleId = 0;
    QString m_key;
    QString m_name;
    int m_active = 0;
    db::Transaction m_tr;
};

} // namespace inventory
