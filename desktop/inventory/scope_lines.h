#pragma once
// The article lines of a by-line inventory: the QDARVELO_LINEAS rows of one scope (warehouse
// and branch), the ERP's line catalogue they are chosen from, the number of articles they
// cover, and their insert, change and delete. Every write runs and commits on its own; the
// unique key of the table (line, warehouse, branch) refuses a line twice in one scope, also
// when another workstation added it a moment before.
#include "inventory/scope.h"

#include "db/attachment.h"
#include "db/row.h"

#include <QString>
#include <optional>
#include <vector>

namespace inventory {

namespace lines_texts {
inline const QString lineRegistered = QStringLiteral("Ya está registrada esa línea de artículos.");
inline const QString noLines = QStringLiteral("Debe registar al menos una línea de artículos.");
inline const QString noLine = QStringLiteral("Debe indicar la línea de artículos.");
inline const QString lineChanged = QStringLiteral(
    "La línea fue cambiada o eliminada en otra estación. Se muestran las líneas actuales.");
} // namespace lines_texts

// The outcome of a write: "" when done, else the message to show (nothing was written).
struct LineWrite {
    QString refusal;
    int qdarveloLineId = 0;   // the row written (a new row's id)
    bool done() const { return refusal.isEmpty(); }
};

class ScopeLines {
public:
    ScopeLines(db::Attachment company, Scope scope);

    // The ERP's lines: LINEA_ARTICULO_ID, NOMBRE, in order of name.
    std::vector<db::Row> catalogue() const;
    // The scope's rows: QDARVELO_LINEA_ID, LINEA_ID, ALMACEN_ID, NOMBRE and NO_ARTICULOS (the
    // articles of the line, 0 when it has none), in order of name.
    std::vector<db::Row> lines() const;
    // The articles over all the scope's lines.
    int footer() const;

    // A new row with `lineId` (GEN_CATALOGO_ID gives its id). Without a line: noLines while
    // the scope has none, else noLine.
    LineWrite add(std::optional<int> lineId) const;
    // The row `qdarveloLineId`, shown with `shownLineId`, takes `lineId`. Refused with
    // lineChanged when the row is gone or holds another line by now.
    LineWrite change(int qdarveloLineId, int shownLineId, std::optional<int> lineId) const;
    // Deletes the row `qdarveloLineId` shown with `shownLineId`; false when another
    // workstation changed its line meanwhile (it stays). A row already gone is no refusal.
    bool remove(int qdarveloLineId, int shownLineId) const;

private:
    db::Attachment m_company;
    Scope m_scope;
};

} // namespace inventory
