#include "desktop/inventory/erp_document_parts.h"
#include "desktop/inventory/connection_errors.h"

#include "db/error.h"
#include "db/statement.h"
#include "inventory/tracked_counts.h"
#include "text/dates.h"
#include "text/numbers.h"
#include "text/flags.h"

// The checks of "Crear documento en Ventrago": run before the document, and again inside
// the document's own transaction on the snapshot it is made from.
namespace inventory {
namespace document_parts {

using text::Decimal;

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

} // namespace document_parts

using namespace document_parts;
using text::Decimal;

QString FindDiscontinuedArticles(const db::Transaction &tr, const Scope &scope)
{
    const QString lines = lineCondition(tr, scope, text::isYes(readScopeParameters(tr, scope).byLine));
    QString list;
    for (const db::Row &r : tr.query(QStringLiteral(
             "SELECT I.CLAVE FROM QDARVELO_INVENTARIO I JOIN ARTICULOS A ON A.ARTICULO_ID = I.ARTICULO_ID "
             "WHERE I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID AND A.ESTATUS = 'B'") + lines +
             QStringLiteral(" ORDER BY A.NOMBRE, I.ARVELO_ID"), scopeParams(scope)))
        list += u'\r' + r[0].toString();
    return list;
}

DocumentCheck document_parts::checkDocument(const db::Transaction &tr, const Scope &scope,
                                            const DocumentRequest &request, QChar separator)
{
    namespace t = document_texts;
    DocumentCheck check;
    {
        const QString discontinued = FindDiscontinuedArticles(tr, scope);
        if (!discontinued.isEmpty()) {
            check.refusal = t::discontinued + discontinued;
            return check;
        }
        if (CountUncalculatedRows(tr, scope) >= 1) {
            check.refusal = t::uncalculated;
            return check;
        }
        if (request.automaticFolio) {
            check.folio = peekDocumentFolio(tr, scope.branchId);
        } else if (request.folio.trimmed().isEmpty()) {
            check.refusal = t::typeFolio;
            return check;
        }

        const bool discretos = text::isYes(readScopeParameters(tr, scope).discretos);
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
            if (text::isNo(r[8].toString())) {
                check.memo << t::notStorable + keyAndName;
                check.memo << QStringLiteral("    ") + plainNumber(result, separator) + QStringLiteral("    NORMAL");
                notStorable = true;
            }
        }
        if (problem) {
            check.refusal = t::trackedProblem;
            check.showList = true;
            return check;
        }
        if (notStorable) {
            check.refusal = t::notStorableProblem;
            check.showList = true;
            return check;
        }
        check.passed = true;
    }
    return check;
}

DocumentCheck CheckErpDocument(const ResultContext &context, const DocumentRequest &request)
{
    ui::Messages &messages = context.show();
    DocumentCheck check;
    try {
        db::Transaction tr = context.company.startTransaction();
        check = checkDocument(tr, context.scope, request, context.numbers.decimal);
        tr.commit();
    } catch (const db::Error &e) {
        reportDatabaseError(e, messages, QStringLiteral("No se pudo revisar el documento de inventario."));
        return {};
    }
    if (!check.refusal.isEmpty())
        messages.info(check.refusal);
    return check;
}

} // namespace inventory
