#include "desktop/inventory/count_grid.h"

#include "messages/progress.h"

#include "inventory/count_rows.h"
#include "inventory/scope_parameters.h"
#include "db/error.h"
#include "db/sql_text.h"
#include "db/statement.h"
#include "text/flags.h"

#include <algorithm>

namespace inventory {
namespace {

const QString kName = QStringLiteral("NOMBRE");

// The columns, joins and scope of the grid; the filters follow.
const QString kGridSelect = QStringLiteral(
    "SELECT L.ABC, A.CLAVE, AR.NOMBRE, AR.SEGUIMIENTO, AR.UNIDAD_VENTA, LA.NOMBRE AS LINEA, "
    "A.LOCALIZACION, A.LOCAL_VTG AS LOCALIZACION_VTG, A.RESPONSABLE, "
    "A.CONTEO1, A.CONTEO2, A.CONTEO3, "
    "A.CONTEO1 - A.CONTEO2 AS DIFC1C2, A.CONTEO2 - A.CONTEO3 AS DIFC2C3, "
    "A.ARVELO_ID, A.ARTICULO_ID, A.DESCR, A.CALCULADO, A.RESULTADO, A.ALMACEN_ID, "
    "A.FECHA_CAPTURA, A.HORA_CAPTURA, A.FECHA_HORA_CAPTURA, "
    "A.FECHA_CAPTURA2, A.HORA_CAPTURA2, A.FECHA_HORA_CAPTURA2, "
    "A.FECHA_CAPTURA3, A.HORA_CAPTURA3, A.FECHA_HORA_CAPTURA3 "
    "FROM QDARVELO_INVENTARIO A "
    "INNER JOIN ARTICULOS AR ON (AR.ARTICULO_ID = A.ARTICULO_ID) "
    "LEFT JOIN LIBRES_ARTICULOS L ON (L.ARTICULO_ID = A.ARTICULO_ID) "
    "LEFT OUTER JOIN LINEAS_ARTICULOS LA ON (LA.LINEA_ARTICULO_ID = AR.LINEA_ARTICULO_ID) "
    "WHERE A.ARTICULO_ID IS NOT NULL "
    "AND A.ALMACEN_ID = :ALMACEN_ID AND A.SUCURSAL_ID = :SUCURSAL_ID ");

// The five switched filters: the column test, or the switch parameter at 0.
struct SwitchedFilter {
    const char *test;
    const char *parameter;
    const char *switchParameter;
    QString CountGridFilters::*text;
};
const SwitchedFilter kSwitchedFilters[] = {
    {"A.LOCALIZACION = :LOCALIZACION", "LOCALIZACION", "F_LOCALIZACION", &CountGridFilters::location},
    {"A.RESPONSABLE = :RESPONSABLE", "RESPONSABLE", "F_RESPONSABLE", &CountGridFilters::responsible},
    {"L.ABC = :ABC", "ABC", "F_ABC", &CountGridFilters::abc},
    {"A.CLAVE = :CLAVE", "CLAVE", "F_CLAVE", &CountGridFilters::key},
    {"LA.NOMBRE = :LINEA", "LINEA", "F_LINEA", &CountGridFilters::line},
};

const QString kCountColumnNames[] = {QStringLiteral("CONTEO1"), QStringLiteral("CONTEO2"),
                                     QStringLiteral("CONTEO3")};

int countOf(CountColumn column)
{
    switch (column) {
    case CountColumn::Count1:
        return 1;
    case CountColumn::Count2:
        return 2;
    case CountColumn::Count3:
        return 3;
    default:
        return 0;
    }
}

QString flag(const db::Row &row, const char *column)
{
    return row.isValid() && row.has(QString::fromLatin1(column)) ? row[column].toString().trimmed() : QString();
}

// Ordering of two values of one column: nulls first, numbers by value, text ignoring case
// first, then by case.
int compareValues(const db::Value &a, const db::Value &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    const auto &sa = a.storage();
    const auto &sb = b.storage();
    auto isNumber = [](const db::Value::Storage &s) {
        return std::holds_alternative<std::int64_t>(s) || std::holds_alternative<text::Decimal>(s) ||
               std::holds_alternative<double>(s);
    };
    if (isNumber(sa) && isNumber(sb)) {
        if (std::holds_alternative<double>(sa) || std::holds_alternative<double>(sb)) {
            const double x = a.toDouble(), y = b.toDouble();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        auto dec = [](const db::Value &v) {
            return std::holds_alternative<std::int64_t>(v.storage())
                       ? text::Decimal::fromInt(std::get<std::int64_t>(v.storage()))
                       : std::get<text::Decimal>(v.storage());
        };
        const auto order = dec(a) <=> dec(b);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    const QString x = a.toString(), y = b.toString();
    if (const int c = x.compare(y, Qt::CaseInsensitive))
        return c;
    return x.compare(y);
}

} // namespace

const std::vector<CountGridColumn> &countGridColumns()
{
    static const std::vector<CountGridColumn> columns = {
        {CountColumn::Abc, QStringLiteral("ABC"), QStringLiteral("ABC")},
        {CountColumn::Key, QStringLiteral("CLAVE"), QStringLiteral("Clave artículo")},
        {CountColumn::Name, kName, QStringLiteral("Nombre")},
        {CountColumn::Tracking, QStringLiteral("SEGUIMIENTO"), QStringLiteral("Seg")},
        {CountColumn::SaleUnit, QStringLiteral("UNIDAD_VENTA"), QStringLiteral("Unid.")},
        {CountColumn::Line, QStringLiteral("LINEA"), QStringLiteral("Linea")},
        {CountColumn::Location, QStringLiteral("LOCALIZACION"), QStringLiteral("Loc.")},
        {CountColumn::ErpLocation, QStringLiteral("LOCALIZACION_VTG"), QStringLiteral("Loc. Vtg")},
        {CountColumn::Responsible, QStringLiteral("RESPONSABLE"), QStringLiteral("Resp.")},
        {CountColumn::Count1, kCountColumnNames[0], QStringLiteral("Conteo1")},
        {CountColumn::Count2, kCountColumnNames[1], QStringLiteral("Conteo2")},
        {CountColumn::Count3, kCountColumnNames[2], QStringLiteral("Conteo3")},
        {CountColumn::DiffC1C2, QStringLiteral("DIFC1C2"), QStringLiteral("Dif. C1-C2")},
        {CountColumn::DiffC2C3, QStringLiteral("DIFC2C3"), QStringLiteral("Dif. C2-C3")},
    };
    return columns;
}

const CountGridColumn &countGridColumn(CountColumn column)
{
    return countGridColumns().at(size_t(column));
}

std::optional<CountColumn> countColumnAt(int index)
{
    if (index < 0 || index >= kCountColumnCount)
        return std::nullopt;
    return countGridColumns()[size_t(index)].column;
}

QString CountGridFilters::statusText() const
{
    auto part = [](const char *label, const QString &text) {
        return QStringLiteral("    -  ") + QLatin1String(label) + QStringLiteral(": ") +
               (text.isEmpty() ? QStringLiteral("Todos") : text);
    };
    return QStringLiteral("Filtros del visor:     ") + part("Localizacion", location) +
           part("Responsable", responsible) + part("ABC", abc) + part("Clave", key);
}

bool abcFilterPasses(const QString &text)
{
    return text.isEmpty() || text == u"A" || text == u"B" || text == u"C";
}

ClosedCounts ClosedCounts::fromParameters(const db::Row &row)
{
    return {text::isYes(flag(row, "CONTEO1_CERRADO")), text::isYes(flag(row, "CONTEO2_CERRADO")),
            text::isYes(flag(row, "CONTEO3_CERRADO"))};
}

int ClosedCounts::openCount() const
{
    if (!count1)
        return 1;
    if (!count2)
        return 2;
    if (!count3)
        return 3;
    return 0;
}

bool CountColumnsShown::shown(CountColumn column) const
{
    switch (column) {
    case CountColumn::Count1:
        return count1;
    case CountColumn::Count2:
        return count2;
    case CountColumn::Count3:
        return count3;
    case CountColumn::DiffC1C2:
        return diffC1C2;
    case CountColumn::DiffC2C3:
        return diffC2C3;
    default:
        return true;
    }
}

CountColumnsShown countColumnsShown(const ClosedCounts &closed)
{
    if (closed.count2)
        return {true, true, true, false, true};
    if (closed.count1)
        return {true, true, false, true, false};
    return {true, false, false, false, false};
}

CloseBoxesEnabled closeBoxesEnabled(const ClosedCounts &closed)
{
    switch (closed.openCount()) {
    case 1:
        return {true, false, false};
    case 2:
        return {true, true, false};
    case 3:
        return {false, true, true};
    default:
        return {false, false, true};
    }
}

std::optional<CountColumn> editableCountColumn(const ClosedCounts &closed)
{
    switch (closed.openCount()) {
    case 1:
        return CountColumn::Count1;
    case 2:
        return CountColumn::Count2;
    case 3:
        return CountColumn::Count3;
    default:
        return std::nullopt;
    }
}

CountGridQuery countGridQuery(const CountGridFilters &filters, int warehouseId, int branchId,
                              std::optional<int> onlyRowId)
{
    CountGridQuery q;
    q.sql = kGridSelect;
    q.params = {{QStringLiteral("ALMACEN_ID"), warehouseId}, {QStringLiteral("SUCURSAL_ID"), branchId}};
    for (const SwitchedFilter &f : kSwitchedFilters) {
        const QString &text = filters.*(f.text);
        q.sql += QStringLiteral("AND (%1 OR :%2 = 0) ").arg(QLatin1String(f.test), QLatin1String(f.switchParameter));
        q.params.emplace_back(QString::fromLatin1(f.parameter), text);
        q.params.emplace_back(QString::fromLatin1(f.switchParameter), text.isEmpty() ? 0 : 1);
    }
    // The ERP location is a prefix, compared in upper case by the engine on both sides,
    // accented letters included; STARTING WITH takes the text literally ("%" and "_" are
    // not wildcards).
    const QString erpLocation = filters.erpLocation.trimmed();
    if (!erpLocation.isEmpty()) {
        q.sql += QStringLiteral("AND ") + db::upperWin1252(QStringLiteral("A.LOCAL_VTG"), 200) +
                 QStringLiteral(" STARTING WITH ") + db::upperWin1252(QStringLiteral(":LOCAL_VTG"), 200) +
                 u' ';
        q.params.emplace_back(QStringLiteral("LOCAL_VTG"), erpLocation.left(200));
    }
    if (onlyRowId) {
        q.sql += QStringLiteral("AND A.ARVELO_ID = :ARVELO_ID ");
        q.params.emplace_back(QStringLiteral("ARVELO_ID"), *onlyRowId);
    }
    q.sql += QStringLiteral("ORDER BY A.CLAVE, A.LOCALIZACION, A.ARVELO_ID");
    return q;
}

void sortCountRows(std::vector<db::Row> &rows, CountColumn column, bool ascending)
{
    sortRowsByField(rows, countGridColumn(column).field, ascending);
}

void sortRowsByField(std::vector<db::Row> &rows, const QString &field, bool ascending)
{
    std::stable_sort(rows.begin(), rows.end(), [&](const db::Row &a, const db::Row &b) {
        const int c = compareValues(a[field], b[field]);
        return ascending ? c < 0 : c > 0;
    });
}

QString editRefusals::notANumber(const QString &typed)
{
    return QStringLiteral("\"%1\" no es una cantidad válida.").arg(typed);
}

QString editRefusals::closedCount(int count)
{
    return QStringLiteral("El conteo %1 no está abierto; sólo se puede editar el conteo abierto.").arg(count);
}

CountGrid::CountGrid(WarehouseContext &context) : m_context(context) {}

db::Transaction &CountGrid::grid()
{
    return m_context.company().gridTransaction();
}

db::Transaction CountGrid::newTransaction()
{
    if (!m_context.company().isConnected())
        throw db::Error(QStringLiteral("No hay conexión con la base de datos de la empresa."));
    return m_context.company().attachment().startTransaction();
}

CountGridView CountGrid::refresh(const CountGridFilters &filters)
{
    CountGridView view;
    const CountGridQuery q = countGridQuery(filters, m_context.WorkingWarehouseId, m_context.WorkingBranchId);
    {
        // Thousands of rows take a while on a slow network: a busy indicator, the windows kept
        // painted every few hundred rows.
        ui::ProgressWork work(ui::progress_texts::reading);
        db::Statement st = grid().prepare(q.sql);
        st.setParams(q.params);
        st.open();
        while (st.fetch()) {
            view.rows.push_back(st.row());
            if (view.rows.size() % 256 == 0)
                work.step(int(view.rows.size()));
        }
        st.close();
    }
    const std::vector<db::Row> params = m_context.dsParams();
    const db::Row row = params.empty() ? db::Row() : params.front();
    view.closed = ClosedCounts::fromParameters(row);
    view.columns = countColumnsShown(view.closed);
    view.closeBoxes = closeBoxesEnabled(view.closed);
    view.statusText = filters.statusText();
    view.changeLinesEnabled = text::isYes(flag(row, "POR_LINEA"));
    view.lotsSerialsEnabled = text::isYes(m_context.ReadWarehouseParameter(QStringLiteral("DISCRETOS")));
    return view;
}

db::Row CountGrid::readRow(int rowId)
{
    const CountGridQuery q = countGridQuery({}, m_context.WorkingWarehouseId, m_context.WorkingBranchId, rowId);
    return grid().queryOne(q.sql, q.params);
}

QStringList CountGrid::lineNames()
{
    QStringList names;
    for (const db::Row &r : grid().query(QStringLiteral("SELECT NOMBRE FROM LINEAS_ARTICULOS ORDER BY NOMBRE")))
        names << r[0].toString();
    return names;
}

ClosedCounts CountGrid::closedCounts()
{
    const std::vector<db::Row> params = m_context.dsParams();
    return ClosedCounts::fromParameters(params.empty() ? db::Row() : params.front());
}

bool CountGrid::deleteCountRow(int rowId)
{
    return deleteCountRows({rowId}) > 0;
}

int CountGrid::deleteCountRows(const std::vector<int> &rowIds)
{
    db::Transaction tr = newTransaction();
    int deleted = 0;
    try {
        CountRowDeleter deleter(tr, {m_context.WorkingWarehouseId, m_context.WorkingBranchId});
        for (int id : rowIds)
            deleted += deleter.deleteRow(id) ? 1 : 0;
        tr.commit();
    } catch (...) {
        tr.rollbackIfActive();
        throw;
    }
    return deleted;
}

CountEditResult CountGrid::editCount(int rowId, CountColumn column, const QString &typed, const db::Value &shown)
{
    const int count = countOf(column);
    if (count == 0)
        return {false, editRefusals::notACount};
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {false, editRefusals::empty};
    const std::optional<text::Decimal> value = text::parseDecimal(text, m_numbers);
    if (!value)
        return {false, editRefusals::notANumber(typed)};
    if (*value < text::Decimal(0, 0))
        return {false, editRefusals::negative};
    const text::Decimal stored = value->rescaled(2);

    db::Transaction tr = newTransaction();
    try {
        const db::Row params =
            ScopeParametersRow::read(tr, {m_context.WorkingWarehouseId, m_context.WorkingBranchId}).row();
        if (ClosedCounts::fromParameters(params).openCount() != count) {
            tr.rollback();
            return {false, editRefusals::closedCount(count)};
        }
        // Only the edited count and the calculated flag, and only while the count is the one
        // shown: a capture added to the same row meanwhile keeps its other columns, and one
        // added to this count is never overwritten unseen.
        const db::Params row = {{QStringLiteral("ARVELO_ID"), rowId},
                                {QStringLiteral("ALMACEN_ID"), m_context.WorkingWarehouseId},
                                {QStringLiteral("SUCURSAL_ID"), m_context.WorkingBranchId}};
        db::Params edit = row;
        edit.push_back({QStringLiteral("VALOR"), stored});
        edit.push_back({QStringLiteral("MOSTRADO"), shown.isNull() ? shown : db::Value(shown.toDecimal(2))});
        const QString where = QStringLiteral(
            " WHERE ARVELO_ID = :ARVELO_ID AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID");
        const int updated = tr.execute(
            QStringLiteral("UPDATE QDARVELO_INVENTARIO SET %1 = :VALOR, CALCULADO = 'N'").arg(kCountColumnNames[count - 1]) +
                where + QStringLiteral(" AND %1 IS NOT DISTINCT FROM :MOSTRADO").arg(kCountColumnNames[count - 1]),
            edit);
        if (updated == 0) {
            const bool exists = tr.queryOne(QStringLiteral("SELECT 1 FROM QDARVELO_INVENTARIO") + where, row).isValid();
            tr.rollback();
            return {false, exists ? editRefusals::changedMeanwhile : editRefusals::rowGone};
        }
        tr.commit();
    } catch (...) {
        tr.rollbackIfActive();
        throw;
    }
    return {true, {}};
}

} // namespace inventory
