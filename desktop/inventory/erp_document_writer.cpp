#include "desktop/inventory/erp_document_parts.h"

#include "db/error.h"
#include "db/statement.h"

// The counted articles of the document, read in its transaction.
namespace inventory::document_parts {

using text::Decimal;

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

} // namespace inventory::document_parts
