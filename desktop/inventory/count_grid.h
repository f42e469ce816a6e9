#pragma once
// The administration grid without its widgets: the count rows of the working scope with
// their article data, the viewer's filters, what the grid shows and enables for the scope's
// closed counts, the deletions, the in-place edit of a count and the sort by column title.
// The windows read their controls, call these rules and show what comes back.
#include "desktop/inventory/warehouse_context.h"

#include "db/row.h"
#include "db/transaction.h"
#include "text/numbers.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace inventory {

// The grid's columns, in the order shown.
enum class CountColumn {
    Abc,
    Key,
    Name,
    Tracking,
    SaleUnit,
    Line,
    Location,
    ErpLocation,
    Responsible,
    Count1,
    Count2,
    Count3,
    DiffC1C2,
    DiffC2C3,
};
inline constexpr int kCountColumnCount = 14;

struct CountGridColumn {
    CountColumn column;
    QString field;   // column of the grid query's result
    QString title;   // caption of the column title
};

// The fixed column list: every column the grid shows or sorts on comes from here.
const std::vector<CountGridColumn> &countGridColumns();
const CountGridColumn &countGridColumn(CountColumn column);
// The column shown at `index` (0-based), or nothing outside the list.
std::optional<CountColumn> countColumnAt(int index);

// Format of the counts on screen and in the editor.
inline const QString kCountFormat = QStringLiteral("0000#0.00");

// Texts of the group "Filtros del Visor". An empty filter shows every row.
struct CountGridFilters {
    QString location;      // dbLoca, LOCALIZACION equal
    QString responsible;   // dbResp, RESPONSABLE equal
    QString abc;           // dbABC, ABC equal
    QString key;           // dbClave, CLAVE equal
    QString line;          // dbLineasFiltro, the line's NOMBRE equal
    QString erpLocation;   // wwDBEditVTG, LOCAL_VTG begins with it (trimmed, any case)

    // The first status panel: "Filtros del visor:     " and the four text filters.
    QString statusText() const;
};

// The ABC filter passes its mask "[ABC]": empty, or one of "A", "B", "C".
bool abcFilterPasses(const QString &text);

// The scope's closed counts, as its parameters row holds them.
struct ClosedCounts {
    bool count1 = false;
    bool count2 = false;
    bool count3 = false;

    // From a row with CONTEO1_CERRADO, CONTEO2_CERRADO, CONTEO3_CERRADO ("S" closed); an
    // invalid row (no parameters) leaves every count open.
    static ClosedCounts fromParameters(const db::Row &row);
    // The count that takes captures: 1 while count 1 is open, 2 once count 1 is closed and
    // count 2 open, 3 once counts 1 and 2 are closed and count 3 open; 0 when all are closed.
    int openCount() const;
};

// Which count and difference columns the grid shows.
struct CountColumnsShown {
    bool count1 = true;
    bool count2 = false;
    bool count3 = false;
    bool diffC1C2 = false;
    bool diffC2C3 = false;
    bool shown(CountColumn column) const;
};
CountColumnsShown countColumnsShown(const ClosedCounts &closed);

// Which of the three close-count boxes may be clicked.
struct CloseBoxesEnabled {
    bool count1 = false;
    bool count2 = false;
    bool count3 = false;
};
CloseBoxesEnabled closeBoxesEnabled(const ClosedCounts &closed);

// The column the in-place edit makes editable (the open count's), or nothing when every
// count is closed. Every other column stays read-only.
std::optional<CountColumn> editableCountColumn(const ClosedCounts &closed);

// What one refresh of the grid gives the window.
struct CountGridView {
    std::vector<db::Row> rows;
    ClosedCounts closed;
    CountColumnsShown columns;
    CloseBoxesEnabled closeBoxes;
    QString statusText;
    bool changeLinesEnabled = false;   // "Cambiar líneas": the scope's POR_LINEA is "S"
    bool lotsSerialsEnabled = false;   // lots/serials "Modificar": DISCRETOS is "S"
};

// The grid query for `filters`, with its parameters (filter texts, their 0/1 switches and
// the scope). Exposed for the tests of the query's shape.
struct CountGridQuery {
    QString sql;
    db::Params params;
};
CountGridQuery countGridQuery(const CountGridFilters &filters, int warehouseId, int branchId,
                              std::optional<int> onlyRowId = std::nullopt);

// The outcome of an in-place edit: the refusal's text when it was refused.
struct CountEditResult {
    bool written = false;
    QString refusal;
};

// Sort direction of the column titles: one flag for every grid of the main window, false at
// start, inverted after each sort, so the first sort is descending and the next ascending.
class TitleSortFlag {
public:
    // The direction of the sort about to be made (true: ascending); inverts the flag.
    bool next()
    {
        const bool ascending = m_flag;
        m_flag = !m_flag;
        return ascending;
    }
    bool flag() const { return m_flag; }

private:
    bool m_flag = false;
};

// Sorts rows of the grid on one of its columns (stable; empty values first when ascending).
void sortCountRows(std::vector<db::Row> &rows, CountColumn column, bool ascending);
// The same for the rows of any grid of the main window, on a column of their result.
void sortRowsByField(std::vector<db::Row> &rows, const QString &field, bool ascending);

class CountGrid {
public:
    explicit CountGrid(WarehouseContext &context);

    // The workstation's number format for the counts typed in place (system by default).
    void setNumberFormat(const text::NumberFormat &format) { m_numbers = format; }
    const text::NumberFormat &numberFormat() const { return m_numbers; }

    // RefreshCountGrid's data: rows under the filters, closed counts, columns shown, close
    // boxes, status text and the two buttons.
    CountGridView refresh(const CountGridFilters &filters);
    // One row of the grid by its ARVELO_ID (an invalid Row when it is gone).
    db::Row readRow(int rowId);
    // The names of LINEAS_ARTICULOS, in order of name (the line filter's list).
    QStringList lineNames();
    // The scope's closed counts, read now.
    ClosedCounts closedCounts();

    // Deletes the count row and its lots and serials rows in one transaction; false when the
    // row was already gone. A database error rolls back and throws.
    bool deleteCountRow(int rowId);
    // Deletes exactly the rows given (the ids the grid shows) with their lots and serials
    // rows, in one transaction. Returns the count rows deleted.
    int deleteCountRows(const std::vector<int> &rowIds);

    // The in-place edit of one count of a row: `typed` is read in the workstation's number
    // format; only the open count may change, never below zero; only that column and
    // CALCULADO ("N") are written, and the change is committed at once. `shown` is the count
    // the grid showed: the edit is written only while the stored count is still that one
    // (another workstation or a phone may have added to it since).
    CountEditResult editCount(int rowId, CountColumn column, const QString &typed, const db::Value &shown);

private:
    db::Transaction &grid();
    db::Transaction newTransaction();

    WarehouseContext &m_context;
    text::NumberFormat m_numbers = text::NumberFormat::system();
};

// Refusals of the in-place edit.
namespace editRefusals {
QString notANumber(const QString &typed);
inline const QString negative = QStringLiteral("El conteo no puede ser negativo.");
inline const QString empty = QStringLiteral("Indique la cantidad del conteo.");
QString closedCount(int count);
inline const QString notACount = QStringLiteral("Sólo se pueden editar los conteos en el visor.");
inline const QString rowGone = QStringLiteral(
    "El registro ya no existe en el inventario. Actualice el visor.");
inline const QString changedMeanwhile = QStringLiteral(
    "El conteo cambió en otra estación o dispositivo desde que se mostró; no se modificó. "
    "Se muestra el valor actual.");
} // namespace editRefusals

} // namespace inventory
