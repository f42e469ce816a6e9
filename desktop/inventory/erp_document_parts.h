#pragma once
// The pieces of the ERP inventory document that its folio, checks, writer and the document
// itself share; not for other callers (erp_document.h is the public face).
#include "desktop/inventory/erp_document.h"

#include "db/statement.h"
#include "db/transaction.h"
#include "text/decimal.h"

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

namespace inventory::document_parts {

// The articles a by-line document takes, as a condition on ARTICULOS aliased A: the lines of
// the scope, only the selected ones when some are selected; no condition when the scope is
// not by line or has no lines. Fixed texts only.
QString lineCondition(const db::Transaction &tr, const Scope &scope, bool byLine);
// A number as the list dialog shows it: no exponent, no trailing zeros.
QString plainNumber(const text::Decimal &d, QChar separator);

// A DOCTOS_ARVELO row with this folio exists.
bool folioExists(const db::Transaction &tr, const QString &folio);
// The folio of a document request, taken in `tr`; `advance` moves the series on.
QString requestFolio(const db::Transaction &tr, const Scope &scope, const DocumentRequest &request, bool advance);

// The checks of the document on what `tr` sees (discontinued articles, rows not calculated,
// the folio, lots and serials, storable articles), without showing anything: `refusal` is
// the message of the first that fails, empty when all pass.
DocumentCheck checkDocument(const db::Transaction &tr, const Scope &scope, const DocumentRequest &request,
                            QChar separator);

// Counted articles of the document: the summed result and the first count row's key.
struct CountedArticle {
    int articleId = 0;
    QString key;
    QString tracking;
    text::Decimal units{0, 2};
};
std::vector<CountedArticle> countedArticles(const db::Transaction &tr, const Scope &scope, const QString &lines);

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
    int InsertDocumentLine(int documentId, const QString &key, int articleId, const text::Decimal &units, bool withId)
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


} // namespace inventory::document_parts
