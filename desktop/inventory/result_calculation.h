#pragma once
// The result of an inventory: for every count row of the working scope, RESULTADO (what the
// ERP document will carry) and CALCULADO "S". Closed door: the last count of the row. Open
// door: that count corrected by the ERP's entries, incoming transfers and exits of the article
// in the row's window (from the capture of its last count to the next capture of the article
// in that count, or now), and for serial-tracked articles the serial rows follow the same
// movements. Also the result tab's data, the count of rows not yet calculated, the clearing
// of the line selection and the inventory events these rules record.
#include "inventory/count_registration.h"
#include "inventory/last_count.h"
#include "inventory/scope_parameters.h"

#include "db/attachment.h"
#include "db/row.h"
#include "db/transaction.h"
#include "db/value.h"
#include "text/decimal.h"
#include "text/numbers.h"
#include "messages/messages.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace inventory {

// What the result rules take from the main window.
struct ResultContext {
    db::Attachment company;
    Scope scope;
    QString userName;                    // the login's user: events, the document's creator
    ui::Messages *messages = nullptr;    // every message of the rules (the process-wide one when null)
    std::function<QDateTime()> clock;    // the workstation's clock (current time when empty)
    // Numbers shown in the list dialog (the workstation's separator).
    text::NumberFormat numbers = text::NumberFormat::system();

    QDateTime now() const;               // to the second
    ui::Messages &show() const;
};

namespace result_texts {
inline const QString recalculate = QStringLiteral(
    "El resultado del inventario ya fue calculado, al recalcular se perderán las modificaciones realizadas "
    "manualmente de los artículos con seguimiento de series. \r¿Desea continuar?");
inline const QString mayTakeMinutes = QStringLiteral(
    "Este proceso puede tardar unos minutos, depende de la cantidad de artículos que haya capturado.\r¿Desea Continuar?");
inline const QString serialEntryError = QStringLiteral("Error al ajustar la entrada de la serie (%1): %2");
inline const QString serialExitError = QStringLiteral("Error al ajustar la salida de la serie (%1): %2");
inline const QString changedMeanwhile = QStringLiteral(
    "%1 renglones cambiaron mientras se calculaba el resultado y quedaron sin calcular. "
    "Ejecute nuevamente el cálculo.");
inline const QString calcInvEvent = QStringLiteral("CalcInv");
inline const QString calcInvDescription = QStringLiteral("Se realizó el cálculo del inventario físico.");
} // namespace result_texts

// Writes the scope's event `name` through the program's event writer (inventory::RecordEvent:
// unless the scope already has one, on a transaction of its own, with the login's user) at
// the context's clock. Never reports an error: a failure is rolled back silently.
void recordInventoryEvent(const ResultContext &context, const QString &name, const QString &description);

// ReadInventoryMode(tr, scope), the door mode, is in inventory/scope_parameters.h.
// Count rows of the scope with an article whose CALCULADO is not "S" (null included).
int CountUncalculatedRows(const db::Transaction &tr, const Scope &scope);
// Count rows of the scope with an article whose CALCULADO is "S".
int countCalculatedRows(const db::Transaction &tr, const Scope &scope);
// SELECCIONADO "N" on every line of the scope.
void ClearLineSelection(const db::Transaction &tr, const Scope &scope);
// The settings of the scope's parameters row that the result and the document read, each
// when it is needed, trimmed ("" without a row or for null).
struct ScopeParameters {
    QString discretos;     // DISCRETOS: lots and serial numbers are recorded
    QString byLine;        // POR_LINEA: the inventory covers the scope's lines only
    QString sendToZero;    // ENVIAR_A_CERO: the document sends what was not counted as zero
};
ScopeParameters readScopeParameters(const db::Transaction &tr, const Scope &scope);

// dsResultado: the rows of QDARVELO_RESULTADO_INVENTARIO for the scope, by line ("S") when
// the scope's POR_LINEA is "S".
std::vector<db::Row> ResultRows(const db::Transaction &tr, const Scope &scope);

// What the result tab reads when it opens (TabSheet2Show): the lots-and-serials setting
// for the grid's colours, the door mode, and the result rows.
struct ResultTabData {
    QString discretos;
    QString mode;
    std::vector<db::Row> rows;
};
ResultTabData TabSheet2Show(const db::Transaction &tr, const Scope &scope);

// Adds serial `serial` to count row `rowId` (article `articleId`) for count `count` unless
// the row already has it in that count. The new row carries the article's name, its key of
// role 17 and the count number.
void AdjustSerialEntry(const db::Transaction &tr, const Scope &scope, int rowId, int articleId,
                       const QString &serial, int count);

// The calculation (CalculateResult): asks whether to go on, calculates every count row of the
// scope in one transaction and commits. False when the user declined or it stopped on an
// error (rolled back, reported through the messages).
bool CalculateResult(const ResultContext &context);

// The button "Calcular": the recalculation question when rows are already calculated, the
// calculation, and the "CalcInv" event once it completed. True when it calculated.
bool RunCalculation(const ResultContext &context);

} // namespace inventory
