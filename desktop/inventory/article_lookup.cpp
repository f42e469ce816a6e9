#include "desktop/inventory/article_lookup.h"

#include "db/statement.h"
#include "db/transaction.h"

namespace inventory {

ArticleLookup::ArticleLookup(db::Attachment company, ArticleLookupKind kind, bool countableOnly, int limit)
    : m_company(std::move(company)), m_kind(kind), m_countableOnly(countableOnly), m_limit(limit < 1 ? 1 : limit)
{
}

std::vector<FoundArticle> ArticleLookup::search(const QString &text) const
{
    std::vector<FoundArticle> found;
    if (text.isEmpty())
        return found;
    // The first rows are chosen before the main key is read, so that a short text on a large
    // catalogue reads the key of the rows shown only. The limit is our own integer.
    const QString sql = m_kind == ArticleLookupKind::ByName
        ? QStringLiteral("SELECT A.ARTICULO_ID, A.NOMBRE, B.CLAVE_ARTICULO FROM "
                         "(SELECT FIRST %1 ARTICULO_ID, NOMBRE FROM ARTICULOS "
                         "WHERE UPPER(NOMBRE) LIKE UPPER(:TEXTO)%2 ORDER BY NOMBRE) A "
                         "LEFT JOIN GET_CLAVE_ART(A.ARTICULO_ID) B ON (A.ARTICULO_ID = B.ARTICULO_ID)%3 "
                         "ORDER BY A.NOMBRE")
              .arg(m_limit)
              .arg(m_countableOnly ? QStringLiteral(" AND ES_ALMACENABLE = 'S' AND SEGUIMIENTO = 'N' "
                                                    "AND EXISTS (SELECT 1 FROM CLAVES_ARTICULOS K "
                                                    "WHERE K.ARTICULO_ID = ARTICULOS.ARTICULO_ID)")
                                   : QString(),
                   m_countableOnly ? QStringLiteral(" WHERE B.CLAVE_ARTICULO IS NOT NULL") : QString())
        : QStringLiteral("SELECT FIRST %1 A.ARTICULO_ID, B.NOMBRE, A.CLAVE_ARTICULO "
                         "FROM CLAVES_ARTICULOS A "
                         "INNER JOIN ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID) "
                         "WHERE UPPER(A.CLAVE_ARTICULO) LIKE UPPER(:TEXTO)%2 ORDER BY A.CLAVE_ARTICULO")
              .arg(m_limit)
              .arg(m_countableOnly ? QStringLiteral(" AND B.ES_ALMACENABLE = 'S' AND B.SEGUIMIENTO = 'N'") : QString());
    db::TransactionOptions options;
    options.readOnly = true;
    db::Transaction tr = m_company.startTransaction(options);
    for (const db::Row &r : tr.query(sql, {{QStringLiteral("TEXTO"), QStringLiteral("%") + text + QStringLiteral("%")}}))
        found.push_back({r[0].toInt(), r[1].toString(), r[2].toString()});
    tr.commit();
    return found;
}

} // namespace inventory
