#include "desktop/inventory/erp_document.h"

#include "inventory/tracked_counts.h"
#include "db/error.h"
#include "db/statement.h"
#include "text/dates.h"
#include "text/numbers.h"

#include <limits>

namespace inventory {
namespace {

using text::Decimal;

// The inventory series' row of a branch.
const QString kSeriesRow = QStringLiteral(
    "FROM FOLIOS_VENTAS WHERE SISTEMA = 'IN' AND TIPO_DOCTO = 'I' AND SUCURSAL_ID = :SUCURSAL_ID "
    "AND FOLIO_VENTAS_ID >= 1");

// The articles a by-line document takes, as a condition on ARTICULOS aliased A: the lines of
// the scope, only the selected ones when some are selected; no condition when the scope is
// not by line or has no lines. Fixed texts only.
QString lineCondition(const db::Transaction &tr, const Scope &scope, bool byLine)
{
    if (!byLine)
        return {};
    const db::Row r = tr.queryOne(QStringLiteral(
        "SELECT COUNT(*), COUNT(IIF(SELECCIONADO = 'S', 1, NULL)) FROM QDARVELO_LINEAS "
        "WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"), scopeParams(scope));
    if (r[0].toInt() == 0)
        return {};
    return QStringLiteral(" AND A.LINEA_ARTICULO_ID IN (SELECT L.LINEA_ID FROM QDARVELO_LINEAS L "
                          "WHERE L.ALMACEN_ID = :ALMACEN_ID AND L.SUCURSAL_ID = :SUCURSAL_ID%1)")
        .arg(r[1].toInt() > 0 ? QStringLiteral(" AND L.SELECCIONADO = 'S'") : QString());
}

// A number as the list dialog shows it: no exponent, no trailing zeros.
QString plainNumber(const Decimal &d, QChar separator)
{
    QString s = d.toString();
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    if (s == u"-0")
        s = QStringLiteral("0");
    s.replace(u'.', separator);
    return s;
}

bool folioExists(const db::Transaction &tr, const QString &folio)
{
    return tr.queryOne(QStringLiteral("SELECT FIRST 1 DOCTO_ARVELO_ID FROM DOCTOS_ARVELO WHERE FOLIO = :FOLIO"),
                       {{QStringLiteral("FOLIO"), folio}}).isValid();
}

struct Series {
    bool found = false;
    QString series;
};

Series branchSeries(const db::Transaction &tr, int branchId)
{
    const db::Row r = tr.queryOne(QStringLiteral("SELECT FIRST 1 SERIE ") + kSeriesRow +
                                      QStringLiteral(" ORDER BY FOLIO_VENTAS_ID"),
                                  {{QStringLiteral("SUCURSAL_ID"), branchId}});
    if (!r.isValid())
        return {};
    return {true, r[0].toString().trimmed()};
}

qint64 nextConsecutive(const db::Transaction &tr, const QString &series, qint64 next)
{
    const db::Row r = tr.queryOne(QStringLiteral(
        "SELECT CONSEC FROM GET_SIGFOL_VE('IN', 'I', :SERIE, :NUEVO)"),
        {{QStringLiteral("SERIE"), series}, {QStringLiteral("NUEVO"), next}});
    return r.isValid() ? r[0].toInt64() : 0;
}

// The folio of a document request, taken in `tr`; `advance` moves the series on.
QString requestFolio(const db::Transaction &tr, const Scope &scope, const DocumentRequest &request, bool advance)
{
    if (!request.automaticFolio)
        return typedFolio(request.folio);
    return advance ? NextDocumentFolio(tr, scope.branchId) : peekDocumentFolio(tr, scope.branchId);
}

// The document's statements, prepared once in its transaction.
class DocumentWriter {
public:
    DocumentWriter(const db::Transaction &tr, const Scope &scope)
        : m_tr(tr),
          m_scope(scope),
          m_gen(tr.prepare(QStringLiteral("EXECUTE PROCEDURE GEN_DOCTO_ID"))),
          m_line(tr.prepare(QStringLiteral(
              "INSERT INTO DOCTOS_ARVELO_DET (DOCTO_ARVELO_DET_ID, DOCTO_ARVELO_ID, CLAVE_ARTICULO, ARTICULO_ID, "
              "UNIDADES) VALUES (:ID, :DOCTO, :CLAVE, :ARTICULO_ID, :UNIDADES)"))),
          m_firstKey(tr.prepare(QStringLiteral(
              "SELECT FIRST 1 CLAVE_ARTICULO FROM CLAVES_ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID "
              "ORDER BY ARTICULO_ID, CLAVE_ARTICULO_ID"))),
          m_lots(tr.prepare(QStringLiteral(
              "SELECT D.SERIE, MAX(D.FECHA), CAST(SUM(E.EXISTENCIA) AS NUMERIC(18,5)) "
              "FROM QDARVELO_INVENTARIO I "
              "JOIN QDARVELO_INVENTARIO_DISC D ON D.ARVELO_ID = I.ARVELO_ID AND D.ARTICULO_ID = I.ARTICULO_ID "
              "AND D.ALMACEN_ID = I.ALMACEN_ID AND D.SUCURSAL_ID = I.SUCURSAL_ID "
              "JOIN QDARVELO_INVENT_DISC_EXIST E ON E.ARVELO_DIS_ID = D.ARVELO_DIS_ID "
              "AND E.ALMACEN_ID = D.ALMACEN_ID AND E.SUCURSAL_ID = D.SUCURSAL_ID "
              "WHERE I.ARTICULO_ID = :ARTICULO_ID AND I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID "
              "AND D.TIPO = 'L' AND D.ESTATUS = 'N' AND D.CONTEO = ") + kLastCountSql +
              QStringLiteral(" GROUP BY D.SERIE ORDER BY D.SERIE"))),
          m_serials(tr.prepare(QStringLiteral(
              "SELECT D.SERIE FROM QDARVELO_INVENTARIO I "
              "JOIN QDARVELO_INVENTARIO_DISC D ON D.ARVELO_ID = I.ARVELO_ID AND D.ARTICULO_ID = I.ARTICULO_ID "
              "AND D.ALMACEN_ID = I.ALMACEN_ID AND D.SUCURSAL_ID = I.SUCURSAL_ID "
              "WHERE I.ARTICULO_ID = :ARTICULO_ID AND I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID "
              "AND D.TIPO = 'S' AND D.ESTATUS = 'N' AND D.CONTEO = ") + kLastCountSql +
              QStringLiteral(" ORDER BY I.ARVELO_ID, D.ARVELO_DIS_ID"))),
          m_findDiscrete(tr.prepare(QStringLiteral(
              "SELECT ART_DISCRETO_ID FROM ARTICULOS_DISCRETOS WHERE ARTICULO_ID = :ARTICULO_ID AND CLAVE = :CLAVE"))),
          m_updateExpiry(tr.prepare(QStringLiteral(
              "UPDATE ARTICULOS_DISCRETOS SET FECHA = :FECHA WHERE ART_DISCRETO_ID = :ID"))),
          m_insertDiscrete(tr.prepare(QStringLiteral(
              "INSERT INTO ARTICULOS_DISCRETOS (ART_DISCRETO_ID, CLAVE, ARTICULO_ID, TIPO, FECHA) "
              "VALUES (:ID, :CLAVE, :ARTICULO_ID, :TIPO, :FECHA)"))),
          m_breakdown(tr.prepare(QStringLiteral(
              "INSERT INTO DESGLOSE_EN_DISCRETOS_ARVELO (DESGL_DISCRETO_ARVELO_ID, DOCTO_ARVELO_DET_ID, "
              "ART_DISCRETO_ID, UNIDADES) VALUES (-1, :DET, :DISCRETO, :UNIDADES)")))
    {
    }

    int InsertDocumentHeader(const QString &folio, const QDate &date, const QString &description,
                             const QString &user, const QDateTime &now)
    {
        db::Params p = scopeParams(m_scope);
        p.push_back({QStringLiteral("FOLIO"), folio});
        p.push_back({QStringLiteral("FECHA"), date});
        p.push_back({QStringLiteral("DESCRIPCION"), description});
        p.push_back({QStringLiteral("USUARIO"), user});
        p.push_back({QStringLiteral("AHORA"), now});
        db::Statement st = m_tr.prepare(QStringLiteral(
            "INSERT INTO DOCTOS_ARVELO (DOCTO_ARVELO_ID, ALMACEN_ID, SUCURSAL_ID, FOLIO, FECHA, CANCELADO, APLICADO, "
            "DESCRIPCION, USUARIO_CREADOR, FECHA_HORA_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF) "
            "VALUES (-1, :ALMACEN_ID, :SUCURSAL_ID, :FOLIO, :FECHA, 'N', 'N', :DESCRIPCION, :USUARIO, :AHORA, "
            ":USUARIO, :AHORA) RETURNING DOCTO_ARVELO_ID"));
        st.setParams(p);
        return st.execute()[0].toInt();
    }

    // A row of the document; `withId` takes its id from GEN_DOCTO_ID, otherwise the database
    // assigns one. Returns the row's id (0 when the database assigned it).
    int InsertDocumentLine(int documentId, const QString &key, int articleId, const Decimal &units, bool withId)
    {
        const int id = withId ? m_gen.execute()[0].toInt() : -1;
        m_line.set(QStringLiteral("ID"), id);
        m_line.set(QStringLiteral("DOCTO"), documentId);
        m_line.set(QStringLiteral("CLAVE"), key.isEmpty() ? db::Value() : db::Value(key));
        m_line.set(QStringLiteral("ARTICULO_ID"), articleId);
        m_line.set(QStringLiteral("UNIDADES"), units);
        m_line.execute();
        return withId ? id : 0;
    }

    QString FirstArticleKey(int articleId)
    {
        m_firstKey.set(QStringLiteral("ARTICULO_ID"), articleId);
        m_firstKey.open();
        const QString key = m_firstKey.fetch() ? m_firstKey.row()[0].toString() : QString();
        m_firstKey.close();
        return key;
    }

    // The lots of the article's count rows, each row with its own last count, by code.
    void writeLots(int lineId, int articleId)
    {
        bindArticle(m_lots, articleId);
        m_lots.open();
        const std::vector<db::Row> lots = m_lots.fetchAll();
        for (const db::Row &lot : lots) {
            const int discreteId = discrete(articleId, lot[0].toString(), u'L', lot[1].toDate());
            breakdown(lineId, discreteId, lot[2].toDecimal(5).toDouble());
        }
    }

    // The serials of the article's count rows, each row with its own last count.
    void writeSerials(int lineId, int articleId)
    {
        bindArticle(m_serials, articleId);
        m_serials.open();
        const std::vector<db::Row> serials = m_serials.fetchAll();
        for (const db::Row &serial : serials)
            breakdown(lineId, discrete(articleId, serial[0].toString(), u'S', {}), 1.0);
    }

private:
    void bindArticle(db::Statement &st, int articleId)
    {
        st.set(QStringLiteral("ARTICULO_ID"), articleId);
        st.set(QStringLiteral("ALMACEN_ID"), m_scope.warehouseId);
        st.set(QStringLiteral("SUCURSAL_ID"), m_scope.branchId);
    }

    // The ERP's record of a lot or serial of the article: found by code (a lot takes the
    // expiry date given), or made.
    int discrete(int articleId, const QString &code, QChar type, const QDate &expiry)
    {
        m_findDiscrete.set(QStringLiteral("ARTICULO_ID"), articleId);
        m_findDiscrete.set(QStringLiteral("CLAVE"), code);
        m_findDiscrete.open();
        int id = m_findDiscrete.fetch() ? m_findDiscrete.row()[0].toInt() : 0;
        m_findDiscrete.close();
        const bool lot = type == u'L';
        if (id != 0) {
            if (lot && expiry.isValid()) {
                m_updateExpiry.set(QStringLiteral("FECHA"), expiry);
                m_updateExpiry.set(QStringLiteral("ID"), id);
                m_updateExpiry.execute();
            }
            return id;
        }
        id = m_gen.execute()[0].toInt();
        m_insertDiscrete.set(QStringLiteral("ID"), id);
        m_insertDiscrete.set(QStringLiteral("CLAVE"), code);
        m_insertDiscrete.set(QStringLiteral("ARTICULO_ID"), articleId);
        m_insertDiscrete.set(QStringLiteral("TIPO"), QString(type));
        m_insertDiscrete.set(QStringLiteral("FECHA"), lot && expiry.isValid() ? db::Value(expiry) : db::Value());
        m_insertDiscrete.execute();
        return id;
    }

    void breakdown(int lineId, int discreteId, double units)
    {
        m_breakdown.set(QStringLiteral("DET"), lineId);
        m_breakdown.set(QStringLiteral("DISCRETO"), discreteId);
        m_breakdown.set(QStringLiteral("UNIDADES"), units);
        m_breakdown.execute();
    }

    db::Transaction m_tr;
    Scope m_scope;
    db::Statement m_gen, m_line, m_firstKey;
    db::Statement m_lots, m_serials, m_findDiscrete, m_updateExpiry, m_insertDiscrete, m_breakdown;
};

// Counted articles of the document: the summed result and the first count row's key.
struct CountedArticle {
    int articleId = 0;
    QString key;
    QString tracking;
    Decimal units{0, 2};
};

std::vector<CountedArticle> countedArticles(const db::Transaction &tr, const Scope &scope, const QString &lines)
{
    std::vector<CountedArticle> out;
    db::Statement st = tr.prepare(QStringLiteral(
        "SELECT I.ARTICULO_ID, I.CLAVE, I.RESULTADO, A.SEGUIMIENTO FROM QDARVELO_INVENTARIO I "
        "JOIN ARTICULOS A ON A.ARTICULO_ID = I.ARTICULO_ID "
        "WHERE I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID") + lines +
        QStringLiteral(" ORDER BY I.ARTICULO_ID, I.ARVELO_ID"));
    st.setParams(scopeParams(scope));
    st.open();
    while (st.fetch()) {
        const db::Row &r = st.row();
        const int articleId = r[0].toInt();
        if (out.empty() || out.back().articleId != articleId)
            out.push_back({articleId, r[1].toString().trimmed(), r[3].toString().trimmed(), Decimal(0, 2)});
        if (!r[2].isNull())
            out.back().units += r[2].toDecimal(2);
    }
    st.close();
    return out;
}

} // namespace

// ------------------------------------------------------------------ the panel

bool automaticFolioMode(const db::Transaction &tr, int branchId)
{
    return tr.queryOne(QStringLiteral("SELECT FIRST 1 FOLIO_VENTAS_ID ") + kSeriesRow,
                       {{QStringLiteral("SUCURSAL_ID"), branchId}}).isValid();
}

std::vector<db::Row> documentLines(const db::Transaction &tr, const Scope &scope)
{
    return tr.query(QStringLiteral(
        "SELECT L.QDARVELO_LINEA_ID, L.LINEA_ID, LA.NOMBRE, L.SELECCIONADO FROM QDARVELO_LINEAS L "
        "LEFT JOIN LINEAS_ARTICULOS LA ON LA.LINEA_ARTICULO_ID = L.LINEA_ID "
        "WHERE L.ALMACEN_ID = :ALMACEN_ID AND L.SUCURSAL_ID = :SUCURSAL_ID ORDER BY LA.NOMBRE, L.LINEA_ID"),
        scopeParams(scope));
}

DocumentPanelData PrepareDocumentPanel(const db::Transaction &tr, const Scope &scope, bool usesBranches)
{
    DocumentPanelData panel;
    panel.automaticFolio = automaticFolioMode(tr, scope.branchId);
    std::vector<db::Row> warehouses;
    if (!usesBranches) {
        warehouses = tr.query(QStringLiteral("SELECT ALMACEN_ID, NOMBRE FROM ALMACENES ORDER BY NOMBRE"));
    } else {
        int branch = scope.branchId;
        if (branch == 0) {
            const db::Row head = tr.queryOne(QStringLiteral(
                "SELECT FIRST 1 SUCURSAL_ID FROM SUCURSALES WHERE ES_MATRIZ ORDER BY SUCURSAL_ID"));
            branch = head.isValid() ? head[0].toInt() : 0;
        }
        warehouses = tr.query(QStringLiteral(
            "SELECT A.ALMACEN_ID, A.NOMBRE FROM ALMACENES A WHERE A.ALMACEN_ID IN ("
            "SELECT D.ELEMENTO_ID FROM SUCURSALES_CATALOGOS C "
            "JOIN SUCURSALES_CATALOGOS_DET D ON D.SUCURSAL_CATALOGO_ID = C.SUCURSAL_CATALOGO_ID "
            "WHERE C.SUCURSAL_ID = :SUCURSAL_ID AND C.NOM_TABLA = 'ALMACENES') ORDER BY A.NOMBRE"),
            {{QStringLiteral("SUCURSAL_ID"), branch}});
    }
    for (const db::Row &w : warehouses) {
        panel.warehouses.emplace_back(w[0].toInt(), w[1].toString());
        if (w[0].toInt() == scope.warehouseId)
            panel.warehouseName = w[1].toString();
    }
    if (panel.warehouseName.isEmpty()) {
        const db::Row w = tr.queryOne(QStringLiteral("SELECT NOMBRE FROM ALMACENES WHERE ALMACEN_ID = :ALMACEN_ID"),
                                      {{QStringLiteral("ALMACEN_ID"), scope.warehouseId}});
        panel.warehouseName = w.isValid() ? w[0].toString() : QString();
    }
    const ScopeParameters params = readScopeParameters(tr, scope);
    panel.sendToZero = params.sendToZero == u"S";
    panel.byLine = params.byLine == u"S";
    panel.lines = documentLines(tr, scope);
    return panel;
}

// ------------------------------------------------------------------ folios

QString folioFromSeries(const QString &series, qint64 consecutive)
{
    if (consecutive < 0)
        return {};
    int width = 9;
    QString prefix;
    if (!series.isEmpty() && series != u"@") {
        if (series.size() > 3)
            return {};
        prefix = series;
        width = 9 - int(series.size());
    }
    const QString digits = QString::number(consecutive);
    if (digits.size() > width)
        return {};
    return prefix + digits.rightJustified(width, u'0');
}

QString typedFolio(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return {};
    qsizetype first = 0;
    while (first < t.size() - 1 && t[first] == u'0')
        ++first;
    const QString digits = t.mid(first);
    if (digits.size() > 9)
        return {};
    return digits.rightJustified(9, u'0');
}

QString peekDocumentFolio(const db::Transaction &tr, int branchId)
{
    const Series s = branchSeries(tr, branchId);
    if (!s.found || s.series.size() > 3)
        return {};
    return folioFromSeries(s.series, nextConsecutive(tr, s.series, 0));
}

QString NextDocumentFolio(const db::Transaction &tr, int branchId)
{
    const Series s = branchSeries(tr, branchId);
    if (!s.found || s.series.size() > 3)
        return {};
    const qint64 consecutive = nextConsecutive(tr, s.series, 0);
    const QString folio = folioFromSeries(s.series, consecutive);
    if (folio.isEmpty() || consecutive >= std::numeric_limits<int>::max())
        return {};
    nextConsecutive(tr, s.series, consecutive + 1);
    return folio;
}

// ------------------------------------------------------------------ look-ups

QString FindDiscontinuedArticles(const db::Transaction &tr, const Scope &scope)
{
    const QString lines = lineCondition(tr, scope, readScopeParameters(tr, scope).byLine == u"S");
    QString list;
    for (const db::Row &r : tr.query(QStringLiteral(
             "SELECT I.CLAVE FROM QDARVELO_INVENTARIO I JOIN ARTICULOS A ON A.ARTICULO_ID = I.ARTICULO_ID "
             "WHERE I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID AND A.ESTATUS = 'B'") + lines +
             QStringLiteral(" ORDER BY A.NOMBRE, I.ARVELO_ID"), scopeParams(scope)))
        list += u'\r' + r[0].toString();
    return list;
}

QString FirstArticleKey(const db::Transaction &tr, int articleId)
{
    const db::Row r = tr.queryOne(QStringLiteral(
        "SELECT FIRST 1 CLAVE_ARTICULO FROM CLAVES_ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID "
        "ORDER BY ARTICULO_ID, CLAVE_ARTICULO_ID"), {{QStringLiteral("ARTICULO_ID"), articleId}});
    return r.isValid() ? r[0].toString() : QString();
}

QString ArticleTracking(const db::Transaction &tr, int articleId)
{
    const db::Row r = tr.queryOne(QStringLiteral("SELECT SEGUIMIENTO FROM ARTICULOS WHERE ARTICULO_ID = :ID"),
                                  {{QStringLiteral("ID"), articleId}});
    return r.isValid() ? r[0].toString().trimmed() : QString();
}

// ------------------------------------------------------------------ the checks

DocumentCheck CheckErpDocument(const ResultContext &context, const DocumentRequest &request)
{
    namespace t = document_texts;
    DocumentCheck check;
    ui::Messages &messages = context.show();
    const Scope &scope = context.scope;
    const QChar separator = context.numbers.decimal;
    try {
        db::Transaction tr = context.company.startTransaction();
        const QString discontinued = FindDiscontinuedArticles(tr, scope);
        if (!discontinued.isEmpty()) {
            messages.info(t::discontinued + discontinued);
            return check;
        }
        if (CountUncalculatedRows(tr, scope) >= 1) {
            messages.info(t::uncalculated);
            return check;
        }
        if (request.automaticFolio) {
            check.folio = peekDocumentFolio(tr, scope.branchId);
        } else if (request.folio.trimmed().isEmpty()) {
            messages.info(t::typeFolio);
            return check;
        }

        const bool discretos = readScopeParameters(tr, scope).discretos == u"S";
        TrackedCounts tracked(tr, scope);
        db::Statement serialList = tr.prepare(QStringLiteral(
            "SELECT SERIE FROM QDARVELO_INVENTARIO_DISC WHERE ARVELO_ID = :ARVELO_ID AND ARTICULO_ID = :ARTICULO_ID "
            "AND TIPO = 'S' AND ESTATUS = 'N' AND CONTEO = :CONTEO "
            "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID ORDER BY ARVELO_DIS_ID"));
        const QString lotRows = QStringLiteral(
            "FROM QDARVELO_INVENTARIO_DISC D JOIN QDARVELO_INVENT_DISC_EXIST E ON E.ARVELO_DIS_ID = D.ARVELO_DIS_ID "
            "AND E.ALMACEN_ID = D.ALMACEN_ID AND E.SUCURSAL_ID = D.SUCURSAL_ID "
            "WHERE D.ARVELO_ID = :ARVELO_ID AND D.ARTICULO_ID = :ARTICULO_ID AND D.TIPO = 'L' AND D.ESTATUS = 'N' "
            "AND D.CONTEO = :CONTEO AND D.ALMACEN_ID = :ALMACEN_ID AND D.SUCURSAL_ID = :SUCURSAL_ID");
        db::Statement lotList = tr.prepare(
            QStringLiteral("SELECT E.EXISTENCIA, D.SERIE, D.FECHA ") + lotRows + QStringLiteral(" ORDER BY D.ARVELO_DIS_ID"));

        auto bind = [&](db::Statement &st, int rowId, int articleId, int count) {
            st.set(QStringLiteral("ARVELO_ID"), rowId);
            st.set(QStringLiteral("ARTICULO_ID"), articleId);
            st.set(QStringLiteral("CONTEO"), count);
            st.set(QStringLiteral("ALMACEN_ID"), scope.warehouseId);
            st.set(QStringLiteral("SUCURSAL_ID"), scope.branchId);
        };
        auto rowsOf = [](db::Statement &st) {
            st.open();
            return st.fetchAll();
        };

        bool problem = false, notStorable = false;
        const std::vector<db::Row> rows = tr.query(QStringLiteral(
            "SELECT I.ARVELO_ID, I.ARTICULO_ID, I.RESULTADO, I.CLAVE, I.CONTEO1, I.CONTEO2, I.CONTEO3, "
            "A.NOMBRE, A.ES_ALMACENABLE, A.SEGUIMIENTO FROM QDARVELO_INVENTARIO I "
            "JOIN ARTICULOS A ON A.ARTICULO_ID = I.ARTICULO_ID "
            "WHERE I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID ORDER BY I.ARVELO_ID"),
            scopeParams(scope));
        for (const db::Row &r : rows) {
            const int rowId = r[0].toInt();
            const int articleId = r[1].toInt();
            const Decimal result = r[2].isNull() ? Decimal(0, 2) : r[2].toDecimal(2);
            const QString keyAndName = r[3].toString() + QStringLiteral("  ") + r[7].toString();
            const QString tracking = r[9].toString().trimmed();
            const int n = lastCount(r[4], r[5], r[6]).number;
            if (discretos && tracking == u"S") {
                const SerialCheck serials = tracked.checkSerials(rowId, articleId, n, result);
                if (!serials.isWhole) {
                    check.memo << t::serialNotWhole + keyAndName;
                    problem = true;
                }
                if (!serials.agrees()) {
                    check.memo << t::serialMismatch;
                    check.memo << QStringLiteral("    ") +
                                      plainNumber(serials.whole - Decimal::fromInt(serials.serials), separator) +
                                      QStringLiteral("  ") + keyAndName;
                    bind(serialList, rowId, articleId, n);
                    for (const db::Row &s : rowsOf(serialList))
                        check.memo << QStringLiteral("        1    ") + s[0].toString();
                    check.rowsToDelete << rowId;
                    problem = true;
                }
            } else if (discretos && tracking == u"L") {
                const LotCheck lots = tracked.checkLots(rowId, articleId, n, result);
                if (!lots.agrees) {
                    check.memo << t::lotMismatch;
                    check.memo << QStringLiteral("    ") + plainNumber(lots.difference, separator) + QStringLiteral("  ") +
                                      keyAndName;
                    bind(lotList, rowId, articleId, n);
                    for (const db::Row &lot : rowsOf(lotList))
                        check.memo << QStringLiteral("        ") +
                                          text::formatShortest(lot[0].toDouble(), separator) +
                                          QStringLiteral("    ") + lot[1].toString() + QStringLiteral("  ") +
                                          text::formatDate(lot[2].toDate());
                    check.rowsToDelete << rowId;
                    problem = true;
                }
            } else if (!discretos && (tracking == u"S" || tracking == u"L")) {
                check.memo << t::tracked + keyAndName;
                problem = true;
            }
            if (r[8].toString().trimmed() == u"N") {
                check.memo << t::notStorable + keyAndName;
                check.memo << QStringLiteral("    ") + plainNumber(result, separator) + QStringLiteral("    NORMAL");
                notStorable = true;
            }
        }
        tr.commit();
        if (problem) {
            messages.info(t::trackedProblem);
            check.showList = true;
            return check;
        }
        if (notStorable) {
            messages.info(t::notStorableProblem);
            check.showList = true;
            return check;
        }
        check.passed = true;
    } catch (const db::Error &e) {
        messages.error(e.text());
        check = {};
    }
    return check;
}

// ------------------------------------------------------------------ the document

DocumentResult GenerateErpDocument(const ResultContext &context, const DocumentRequest &request)
{
    namespace t = document_texts;
    DocumentResult result;
    ui::Messages &messages = context.show();
    const Scope &scope = context.scope;
    if (messages.show({ui::MessageKind::Information, ui::MessageButtons::OkCancel, t::beforeDocument, {}})
        != ui::MessageAnswer::Ok)
        return result;

    int lastArticle = 0;
    db::Transaction tr;
    try {
        // A folio that cannot be used stops the document before the open-door recalculation.
        tr = context.company.startTransaction();
        const QString planned = requestFolio(tr, scope, request, false);
        const bool usable = !planned.isEmpty() && !folioExists(tr, planned);
        const bool openDoor = ReadInventoryMode(tr, scope) == u"S";
        tr.commit();
        if (!usable) {
            messages.info(t::invalidFolio);
            return result;
        }
        // Open door: the movements up to this moment, committed on their own.
        if (openDoor && !CalculateResult(context))
            return result;

        tr = context.company.startTransaction();
        const ScopeParameters params = readScopeParameters(tr, scope);
        const bool discretos = params.discretos == u"S";
        const QString folio = requestFolio(tr, scope, request, true);
        if (folio.isEmpty() || folioExists(tr, folio)) {
            tr.rollback();
            messages.info(t::invalidFolio);
            return result;
        }
        const QString lines = lineCondition(tr, scope, params.byLine == u"S");
        const std::vector<CountedArticle> articles = countedArticles(tr, scope, lines);
        if (articles.empty()) {
            tr.rollback();
            messages.info(t::nothingToRegister);
            return result;
        }

        DocumentWriter writer(tr, scope);
        const QDate date = request.date.isValid() ? request.date : context.now().date();
        const int documentId = writer.InsertDocumentHeader(folio, date, request.description, context.userName,
                                                           context.now());
        int counted = 0, atZero = 0;
        for (const CountedArticle &a : articles) {
            lastArticle = a.articleId;
            const QString key = a.key.isEmpty() ? writer.FirstArticleKey(a.articleId) : a.key;
            const int lineId = writer.InsertDocumentLine(documentId, key, a.articleId, a.units, true);
            if (discretos && a.tracking == u"L")
                writer.writeLots(lineId, a.articleId);
            else if (discretos && a.tracking == u"S")
                writer.writeSerials(lineId, a.articleId);
            ++counted;
        }

        if (params.sendToZero == u"S") {
            const std::vector<db::Row> zero = tr.query(QStringLiteral(
                "SELECT A.ARTICULO_ID FROM ARTICULOS A WHERE A.ES_ALMACENABLE = 'S'%1%2 "
                "AND NOT EXISTS (SELECT 1 FROM QDARVELO_INVENTARIO I WHERE I.ARTICULO_ID = A.ARTICULO_ID "
                "AND I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID) ORDER BY A.ARTICULO_ID")
                .arg(discretos ? QString() : QStringLiteral(" AND A.SEGUIMIENTO = 'N'"), lines),
                scopeParams(scope));
            for (const db::Row &z : zero) {
                lastArticle = z[0].toInt();
                writer.InsertDocumentLine(documentId, writer.FirstArticleKey(lastArticle), lastArticle,
                                          Decimal(0, 2), false);
                ++atZero;
            }
        }

        ClearLineSelection(tr, scope);
        tr.commit();
        result = {true, folio, documentId, counted, atZero};
    } catch (const std::exception &e) {
        try {
            tr.rollbackIfActive();
        } catch (const std::exception &) {
        }
        const auto *dbError = dynamic_cast<const db::Error *>(&e);
        messages.show({ui::MessageKind::Error, ui::MessageButtons::Ok,
                       t::failed + (dbError ? dbError->text() : QString::fromLocal8Bit(e.what())) +
                           QStringLiteral(" ARTID ") + QString::number(lastArticle),
                       {}});
        return {};
    }
    messages.info(t::created.arg(result.withStock).arg(result.atZero).arg(result.withStock + result.atZero));
    return result;
}

bool CreateErpDocument(const ResultContext &context, const DocumentRequest &request,
                       const std::function<void(const DocumentCheck &)> &checked, DocumentResult *result)
{
    const DocumentCheck check = CheckErpDocument(context, request);
    if (checked)
        checked(check);
    if (!check.passed)
        return false;
    const DocumentResult made = GenerateErpDocument(context, request);
    if (result)
        *result = made;
    if (!made.created)
        return false;
    recordInventoryEvent(context, document_texts::genDoctoEvent, document_texts::genDoctoDescription);
    return true;
}

} // namespace inventory
