/*
 * Builds and runs the comparison of counts against theoretical stock for one scope. The window's
 * choices become the fourteen named inputs of the procedure QDARVELO_CONTEOS_VS_TEORICOS, which
 * the grid select and the totals select share. runComparison returns those inputs with the rows,
 * so comparisonTotals and openEmptyComparison can run again on the same ones. ratedRows turns grid
 * rows into RatedRow values, and rateComparison scores them against the ABC tolerances that
 * readTolerances loads. The other functions read catalogues, event times and one article's
 * movements for the same window.
 */
#include "desktop/inventory/comparison.h"

#include "db/sql_text.h"
#include "text/numbers.h"
#include "text/flags.h"

#include <cmath>

namespace inventory {

namespace {

// The grid procedure and the totals procedure take the same inputs, so this one list is used for
// both. Each name here must match an entry that comparisonParameters builds.
const QString kInputs = QStringLiteral(
    ":V_CONTEO, :V_FECHA_CORTE, :V_EXIS_DIS_ED, :V_ARTICULOS, :V_ABC, :V_CON_DIF_SN, :V_SOLO_REG_SN, "
    ":V_LINEA_ID, :V_GRUPO_ID, :V_ALMACEN_ID, :V_ES_ULTIMO_COSTO, :V_PRECIO_EMPRESA_ID, :V_IMPTO_INCL, "
    ":V_SUCURSAL_ID");

// The grid's columns and, as ABC, the class of each row's article found through the row's key:
// one indexed look-up per row in the engine instead of every classified key of the company
// read into the program.
const QString kGridSelect = QStringLiteral(
    "SELECT ARTICULO_ID, NOMBRE, CLAVE_ARTICULO, UNIDAD_VENTA, LOCAL_VTG, EXISTENCIA, CONTEO, DIF, "
    "COSTO_DIFERENCIA, ENTRADAS, SALIDAS, MOSTRAR_SN, ES_LINEA_SEL, LINEA, RESULTADO1, "
    "(SELECT LB.ABC FROM CLAVES_ARTICULOS K JOIN LIBRES_ARTICULOS LB ON LB.ARTICULO_ID = K.ARTICULO_ID "
    "WHERE K.CLAVE_ARTICULO = P.CLAVE_ARTICULO) AS ABC "
    "FROM QDARVELO_CONTEOS_VS_TEORICOS(") + kInputs + QStringLiteral(") P");

// Gives the text of text::flag for each _SN input of the procedure.
QString sn(bool on)
{
    return text::flag(on);
}

// A missing id is bound as a null value, not as zero.
db::Value optionalId(const std::optional<int> &id)
{
    return id ? db::Value(*id) : db::Value();
}

// Filter off gives "D". A Location filter also gives "D", because runComparison filters by
// location with its own WHERE on LOCAL_VTG and not through the procedure. The final return covers
// an enum value that no case matches.
QString articlesSelector(const ComparisonChoices &c)
{
    if (!c.filterOn)
        return QStringLiteral("D");
    switch (c.filter) {
    case ArticleFilter::Line: return QStringLiteral("L");
    case ArticleFilter::Group: return QStringLiteral("G");
    case ArticleFilter::SelectedLines: return QStringLiteral("S");
    case ArticleFilter::Location: return QStringLiteral("D");
    }
    return QStringLiteral("D");
}

// Only a trimmed "A", "B" or "C" passes through. Anything else, such as empty text or a lower-case
// "a", becomes "T".
QString abcSelector(const QString &text)
{
    const QString t = text.trimmed();
    if (t == u"A" || t == u"B" || t == u"C")
        return t;
    return QStringLiteral("T");
}

bool locationFilter(const ComparisonChoices &c)
{
    return c.filterOn && c.filter == ArticleFilter::Location;
}

} // namespace

QString comparison_texts::unclassified(int rows)
{
    return QStringLiteral("Existen %1 artículos sin clasificación, la precisión no será correcta.").arg(rows);
}

// Text the combo does not offer gives an empty string, and comparisonParameters binds that as a
// null V_CONTEO.
QString countSelector(const QString &countText)
{
    const QString t = countText.trimmed();
    if (t == u"Conteo 1")
        return QStringLiteral("1");
    if (t == u"Conteo 2")
        return QStringLiteral("2");
    if (t == u"Conteo 3")
        return QStringLiteral("3");
    if (t == u"Resultado")
        return QStringLiteral("R");
    return {};
}

// The line and group ids are sent only while their own filter is on, so a stale id of the other
// filter is never sent. The cut-off date is null when available stock is chosen or the date is
// invalid.
db::Params comparisonParameters(const ComparisonChoices &c, const Scope &scope)
{
    const QString count = countSelector(c.countText);
    const bool line = c.filterOn && c.filter == ArticleFilter::Line;
    const bool group = c.filterOn && c.filter == ArticleFilter::Group;
    return {
        {QStringLiteral("V_CONTEO"), count.isEmpty() ? db::Value() : db::Value(count)},
        {QStringLiteral("V_FECHA_CORTE"), c.available || !c.cutOff.isValid() ? db::Value() : db::Value(c.cutOff)},
        {QStringLiteral("V_EXIS_DIS_ED"), c.available ? QStringLiteral("D") : QStringLiteral("E")},
        {QStringLiteral("V_ARTICULOS"), articlesSelector(c)},
        {QStringLiteral("V_ABC"), abcSelector(c.abcText)},
        {QStringLiteral("V_CON_DIF_SN"), sn(c.onlyDifferences)},
        {QStringLiteral("V_SOLO_REG_SN"), sn(c.onlyRegistered)},
        {QStringLiteral("V_LINEA_ID"), line ? optionalId(c.lineId) : db::Value()},
        {QStringLiteral("V_GRUPO_ID"), group ? optionalId(c.groupId) : db::Value()},
        {QStringLiteral("V_ALMACEN_ID"), scope.warehouseId},
        {QStringLiteral("V_ES_ULTIMO_COSTO"), sn(c.costing == comparison_texts::lastCost)},
        {QStringLiteral("V_PRECIO_EMPRESA_ID"), c.priceListId},
        {QStringLiteral("V_IMPTO_INCL"), sn(c.taxIncluded)},
        {QStringLiteral("V_SUCURSAL_ID"), scope.branchId},
    };
}

// An empty result means the comparison may run. The location check comes first, so when both
// checks fail only noLocation is reported. A priceListId of 0 counts as no list chosen.
QString comparisonRefusal(const ComparisonChoices &c)
{
    if (locationFilter(c) && c.location.trimmed().isEmpty())
        return comparison_texts::noLocation;
    if (c.costing == comparison_texts::priceList && c.priceListId == 0)
        return comparison_texts::noPriceList;
    return {};
}

ComparisonResult runComparison(const db::Transaction &tr, const ComparisonChoices &c, const Scope &scope)
{
    ComparisonResult out;
    out.params = comparisonParameters(c, scope);
    // A copy, so that LOCALIZACION goes only to the grid query. out.params keeps exactly the
    // procedure's inputs, which comparisonTotals passes on unchanged.
    db::Params gridParams = out.params;
    QString sql = kGridSelect;
    if (locationFilter(c)) {
        // A prefix, compared in upper case, accented letters included; the typed text is a
        // value, never SQL.
        sql += QStringLiteral(" WHERE ") + db::upperWin1252(QStringLiteral("LOCAL_VTG"), 200) +
               QStringLiteral(" STARTING WITH ") + db::upperWin1252(QStringLiteral(":LOCALIZACION"), 200);
        // Trimmed and cut to 200 characters, the same width that both sides of the upperWin1252
        // comparison use.
        gridParams.emplace_back(QStringLiteral("LOCALIZACION"), c.location.trimmed().left(200));
    }
    sql += c.orderByName ? QStringLiteral(" ORDER BY LINEA, NOMBRE") : QStringLiteral(" ORDER BY LINEA, CLAVE_ARTICULO");
    out.rows = tr.query(sql, gridParams);
    return out;
}

db::Row comparisonTotals(const db::Transaction &tr, const db::Params &params)
{
    return tr.queryOne(QStringLiteral("SELECT * FROM QDARVELO_CONTEOS_VS_TEORICOS_T(") + kInputs + QStringLiteral(")"),
                       params);
}

// The list is taken by value, so the caller's saved parameters stay unchanged. With no earlier
// run, the default choices are used. V_ARTICULOS is forced to "X", and the scope ids are replaced,
// so inputs saved under another scope still read the current one.
std::vector<db::Row> openEmptyComparison(const db::Transaction &tr, db::Params last, const Scope &scope)
{
    if (last.empty())
        last = comparisonParameters({}, scope);
    for (auto &[name, value] : last) {
        if (name == u"V_ARTICULOS")
            value = QStringLiteral("X");
        else if (name == u"V_SUCURSAL_ID")
            value = scope.branchId;
        else if (name == u"V_ALMACEN_ID")
            value = scope.warehouseId;
    }
    return tr.query(kGridSelect, last);
}

Tolerances readTolerances(const db::Transaction &tr, const Scope &scope)
{
    // A missing parameters row gives default Tolerances. std::abs makes a negative stored
    // tolerance act as the same positive band.
    const db::Row r = tr.queryOne(QStringLiteral("SELECT TOLERANCIA_A, TOLERANCIA_B, TOLERANCIA_C FROM QDARVELO_PARAMETROS "
                                                 "WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                                  scopeParams(scope));
    if (!r.isValid())
        return {};
    return {std::abs(r[0].toDouble()), std::abs(r[1].toDouble()), std::abs(r[2].toDouble())};
}

QString tolerancesText(const Tolerances &t)
{
    const text::NumberFormat f = text::NumberFormat::system();
    return QStringLiteral("A: +/- ") + text::formatFloat(t.a, u"#,#0.00", f) + QStringLiteral("  B: +/- ") +
           text::formatFloat(t.b, u"#,#0.00", f) + QStringLiteral("  C: +/- ") +
           text::formatFloat(t.c, u"#,#0.00", f);
}

// The smaller of count and stock over the larger, as a percent. Count 8 and stock 10 give 80;
// count 12 and stock 10 give 83.33. When both are 0, stock >= count holds but stock > 0 does not,
// so the result is 0.
double agreement(double count, double stock)
{
    double r = 0;
    if (stock >= count)
        r = stock > 0 ? count / stock : 0;
    else
        r = count > 0 ? stock / count : 0;
    return 100 * r;
}

Rating rateComparison(const std::vector<RatedRow> &rows, const Tolerances &t)
{
    Rating out;
    for (const RatedRow &row : rows) {
        ++out.rows;
        const double p = agreement(row.count, row.stock);
        // The band is ±tolerance around 100. With a B tolerance of 5, agreement 96 lies inside and
        // 94 lies outside. A row with no ABC class is counted in rows but never as out of
        // tolerance.
        std::optional<double> tolerance;
        if (row.abc == u"A")
            tolerance = t.a;
        else if (row.abc == u"B")
            tolerance = t.b;
        else if (row.abc == u"C")
            tolerance = t.c;
        if (!tolerance)
            ++out.unclassified;
        else if (p < 100 - *tolerance || p > 100 + *tolerance)
            ++out.outOfTolerance;
        if (row.difference > 0)
            ++out.positives;
        if (row.difference < 0)
            ++out.negatives;
        if (row.difference != 0)
            ++out.absolutes;
    }
    // For example, 20 rows with 3 out of tolerance give (1 − 3/20) × 100 = 85. No rows give 0
    // rather than dividing by zero.
    out.precision = out.rows > 0 ? (1.0 - double(out.outOfTolerance) / out.rows) * 100.0 : 0.0;
    if (out.unclassified > 0)
        out.comment = comparison_texts::unclassified(out.unclassified);
    // This assignment comes after the unclassified one, so the zero-tolerance comment replaces it
    // when both apply.
    if (t.a == 0 || t.b == 0 || t.c == 0)
        out.comment = comparison_texts::zeroTolerance;
    return out;
}

std::vector<RatedRow> ratedRows(const std::vector<db::Row> &rows)
{
    std::vector<RatedRow> out;
    out.reserve(rows.size());
    for (const db::Row &r : rows) {
        RatedRow x;
        x.count = r["CONTEO"].toDouble();
        x.stock = r["EXISTENCIA"].toDouble();
        x.difference = r["DIF"].toDouble();
        // Trimmed and upper-cased so that it matches the exact "A", "B" and "C" tests of
        // rateComparison.
        x.abc = r["ABC"].toString().trimmed().toUpper();
        out.push_back(x);
    }
    return out;
}

std::vector<db::Row> lineCatalogue(const db::Transaction &tr)
{
    return tr.query(QStringLiteral("SELECT LINEA_ARTICULO_ID, NOMBRE FROM LINEAS_ARTICULOS ORDER BY NOMBRE"));
}

std::vector<db::Row> groupCatalogue(const db::Transaction &tr)
{
    return tr.query(QStringLiteral("SELECT GRUPO_LINEA_ID, NOMBRE FROM GRUPOS_LINEAS ORDER BY NOMBRE"));
}

std::vector<db::Row> comparisonPriceLists(const db::Transaction &tr, int branchId, bool sysdba)
{
    const db::Row catalogue = tr.queryOne(
        QStringLiteral("SELECT SUCURSAL_CATALOGO_ID, TIPO_SEL_ELEMS FROM SUCURSALES_CATALOGOS "
                       "WHERE SUCURSAL_ID = :SUCURSAL_ID AND NOM_TABLA = 'PRECIOS_EMPRESA'"),
        {{QStringLiteral("SUCURSAL_ID"), branchId}});
    // A user other than sysdba, in a branch whose price-list catalogue is not of type "T", sees
    // only the lists in that catalogue's detail. Everyone else, including a branch with no
    // catalogue row, gets every price list.
    if (!sysdba && catalogue.isValid() && catalogue[1].toString().trimmed() != u"T")
        return tr.query(QStringLiteral("SELECT P.PRECIO_EMPRESA_ID, P.NOMBRE FROM PRECIOS_EMPRESA P "
                                       "JOIN SUCURSALES_CATALOGOS_DET D ON D.ELEMENTO_ID = P.PRECIO_EMPRESA_ID "
                                       "WHERE D.SUCURSAL_CATALOGO_ID = :C ORDER BY P.NOMBRE"),
                        {{QStringLiteral("C"), catalogue[0]}});
    return tr.query(QStringLiteral("SELECT PRECIO_EMPRESA_ID, NOMBRE FROM PRECIOS_EMPRESA ORDER BY NOMBRE"));
}

std::optional<QDateTime> eventTime(const db::Transaction &tr, const Scope &scope, const QString &name)
{
    db::Params p = scopeParams(scope);
    p.emplace_back(QStringLiteral("EVENTO"), name);
    // The ascending ORDER BY with FIRST 1 picks the earliest time of the event. No row, or a null
    // time, gives nullopt.
    const db::Row r = tr.queryOne(QStringLiteral("SELECT FIRST 1 FECHA_HORA FROM QDARVELO_EVENTOS WHERE EVENTO = :EVENTO "
                                                 "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID "
                                                 "ORDER BY FECHA_HORA"),
                                  p);
    if (!r.isValid() || r[0].isNull())
        return std::nullopt;
    return r[0].toDateTime();
}

MovementsInterval movementsInterval(const db::Transaction &tr, const Scope &scope)
{
    // Both ends fall back to this fixed zero time: the start when no Inicializa event exists, the
    // end when no count was ever closed.
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    MovementsInterval out;
    out.start = eventTime(tr, scope, QStringLiteral("Inicializa")).value_or(zero);
    // The end is the latest close of any of the three counts for the scope.
    const db::Row end = tr.queryOne(QStringLiteral("SELECT MAX(FECHA_HORA) FROM QDARVELO_EVENTOS WHERE EVENTO IN "
                                                   "('CerrarC1', 'CerrarC2', 'CerrarC3') AND ALMACEN_ID = :ALMACEN_ID "
                                                   "AND SUCURSAL_ID = :SUCURSAL_ID"),
                                    scopeParams(scope));
    out.end = end.isValid() && !end[0].isNull() ? end[0].toDateTime() : zero;
    return out;
}

std::vector<db::Row> articleMovements(const db::Transaction &tr, int article, int warehouse, const QDateTime &start,
                                      const QDateTime &end)
{
    // Each movement puts its units in SALIDAS when its type is 'S' and in ENTRADAS when it is 'E',
    // with 0 in the other column. The join adds each document's creation time.
    return tr.query(QStringLiteral("SELECT M.FOLIO, M.NOMBRE_CONCEP, "
                                   "CASE WHEN M.TIPO_MOVTO = 'S' THEN M.UNIDADES ELSE 0 END AS SALIDAS, "
                                   "CASE WHEN M.TIPO_MOVTO = 'E' THEN M.UNIDADES ELSE 0 END AS ENTRADAS, "
                                   "D.FECHA_HORA_CREACION "
                                   "FROM AUXILIAR_ARTALM(:ARTICULO_ID, :ALMACEN_ID, :INICIO, :FIN, 0, 0) M "
                                   "JOIN DOCTOS_IN D ON D.DOCTO_IN_ID = M.DOCTO_IN_ID"),
                    {{QStringLiteral("ARTICULO_ID"), article},
                     {QStringLiteral("ALMACEN_ID"), warehouse},
                     {QStringLiteral("INICIO"), start},
                     {QStringLiteral("FIN"), end}});
}

} // namespace inventory
