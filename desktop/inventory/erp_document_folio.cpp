#include "desktop/inventory/erp_document_parts.h"

#include "db/error.h"
#include "db/statement.h"

#include <limits>

// The folio of the ERP's inventory series: its series row, the next consecutive, the text of
// a folio, and the folio a document request takes.
namespace inventory {
namespace {

// The inventory series' row of a branch.
const QString kSeriesRow = QStringLiteral(
    "FROM FOLIOS_VENTAS WHERE SISTEMA = 'IN' AND TIPO_DOCTO = 'I' AND SUCURSAL_ID = :SUCURSAL_ID "
    "AND FOLIO_VENTAS_ID >= 1");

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

} // namespace

namespace document_parts {

bool folioExists(const db::Transaction &tr, const QString &folio)
{
    return tr.queryOne(QStringLiteral("SELECT FIRST 1 DOCTO_ARVELO_ID FROM DOCTOS_ARVELO WHERE FOLIO = :FOLIO"),
                       {{QStringLiteral("FOLIO"), folio}}).isValid();
}

QString requestFolio(const db::Transaction &tr, const Scope &scope, const DocumentRequest &request, bool advance)
{
    if (!request.automaticFolio)
        return typedFolio(request.folio);
    return advance ? NextDocumentFolio(tr, scope.branchId) : peekDocumentFolio(tr, scope.branchId);
}

} // namespace document_parts

using namespace document_parts;

bool automaticFolioMode(const db::Transaction &tr, int branchId)
{
    return tr.queryOne(QStringLiteral("SELECT FIRST 1 FOLIO_VENTAS_ID ") + kSeriesRow,
                       {{QStringLiteral("SUCURSAL_ID"), branchId}}).isValid();
}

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

} // namespace inventory
