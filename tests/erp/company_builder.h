/*
 * Builds ERP test fixtures by inserting rows through one held transaction and handing back the ids
 * the database assigns. Rows whose key is given as -1 get their real id read back through
 * RETURNING, so callers chain ids: a branch, warehouses listed in its catalogue, groups and lines,
 * articles with keys, prices and taxes, then stock documents and their movement lines. Documents
 * take folios from a counter kept in the builder, so folios are distinct only within one builder.
 * The entry, exit and transfer helpers each create one document plus its lines, and at() builds
 * the timestamps they take.
 */
#pragma once
// Hand-made ERP rows with known answers for the procedure tests: branches, warehouses, lines,
// articles, keys, stock documents and their lines, all inserted with the id -1 and read back.
#include "db/row.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "erp/erp_schema.h"

#include <QDateTime>
#include <QString>

namespace erptest {

class CompanyBuilder {
public:
    // The transaction is moved in and held for the builder's lifetime; nothing here commits or
    // rolls it back.
    explicit CompanyBuilder(db::Transaction tx) : m_tx(std::move(tx)) {}

    const db::Transaction &tx() const { return m_tx; }

    // INSERT ... RETURNING <id>.
    int insert(const QString &sql, const db::Params &params, const char *idColumn)
    {
        // The RETURNING clause is appended to the caller's text, so `sql` must be one INSERT
        // without its own RETURNING; the id is read from the result column named `idColumn` and
        // converted to int.
        db::Statement st = m_tx.prepare(sql + QStringLiteral(" RETURNING ") + QLatin1String(idColumn));
        st.setParams(params);
        return st.execute()[idColumn].toInt();
    }

    // A branch with an empty warehouse catalogue of kind `selection` ('S' or 'T').
    int branch(const QString &name, bool active = true, const QString &selection = QStringLiteral("S"))
    {
        // TIPO_ELEMENTO is always 'S' and ES_MATRIZ always FALSE, so a branch made here is never
        // the head office.
        const int id = insert(QStringLiteral("INSERT INTO SUCURSALES (SUCURSAL_ID, NOMBRE, TIPO_ELEMENTO, ES_MATRIZ, "
                                             "ACTIVA) VALUES (-1, :N, 'S', FALSE, :A)"),
                              {{QStringLiteral("N"), name}, {QStringLiteral("A"), active}}, "SUCURSAL_ID");
        // Its catalogue row is keyed on ALMACENES with the requested selection kind; the returned
        // catalogue id is not kept, since warehouse() finds the catalogue again by branch and
        // table name.
        insert(QStringLiteral("INSERT INTO SUCURSALES_CATALOGOS (SUCURSAL_CATALOGO_ID, SUCURSAL_ID, NOM_TABLA, "
                              "TIPO_SEL_ELEMS) VALUES (-1, :S, 'ALMACENES', :T)"),
               {{QStringLiteral("S"), id}, {QStringLiteral("T"), selection}}, "SUCURSAL_CATALOGO_ID");
        return id;
    }

    // A warehouse listed in the warehouse catalogue of `branchId`.
    int warehouse(const QString &name, int branchId = erp::kHeadOfficeBranchId)
    {
        const int id = insert(QStringLiteral("INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE) VALUES (-1, :N)"),
                              {{QStringLiteral("N"), name}}, "ALMACEN_ID");
        // INSERT ... SELECT adds one detail row per matching ALMACENES catalogue of `branchId`: if
        // the branch has none, no row is inserted and the warehouse exists but is listed nowhere.
        m_tx.execute(QStringLiteral("INSERT INTO SUCURSALES_CATALOGOS_DET (SUCURSAL_CATALOGO_DET_ID, "
                                    "SUCURSAL_CATALOGO_ID, ELEMENTO_ID) SELECT -1, C.SUCURSAL_CATALOGO_ID, :A "
                                    "FROM SUCURSALES_CATALOGOS C WHERE C.SUCURSAL_ID = :S AND C.NOM_TABLA = 'ALMACENES'"),
                     {{QStringLiteral("A"), id}, {QStringLiteral("S"), branchId}});
        return id;
    }

    int group(const QString &name)
    {
        return insert(QStringLiteral("INSERT INTO GRUPOS_LINEAS (GRUPO_LINEA_ID, NOMBRE) VALUES (-1, :N)"),
                      {{QStringLiteral("N"), name}}, "GRUPO_LINEA_ID");
    }

    // A `groupId` of 0 is bound as NULL, leaving the line without a group.
    int line(const QString &name, int groupId = 0)
    {
        return insert(QStringLiteral("INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE, GRUPO_LINEA_ID) "
                                     "VALUES (-1, :N, :G)"),
                      {{QStringLiteral("N"), name}, {QStringLiteral("G"), groupId ? db::Value(groupId) : db::Value()}},
                      "LINEA_ARTICULO_ID");
    }

    // Defaults describe a plain article: not tracked ('N'), storable ('S'), status 'A', sold by
    // the piece, with no line and zero cost.
    struct NewArticle {
        QString name;
        int lineId = 0;
        QString tracking = QStringLiteral("N");
        QString storable = QStringLiteral("S");
        QString status = QStringLiteral("A");
        QString abc{};             // empty: no LIBRES_ARTICULOS class
        double lastCost = 0;
        QString unit = QStringLiteral("PZA");
    };

    int article(const NewArticle &a)
    {
        // Cost is bound as a decimal with 6 places and a `lineId` of 0 as NULL.
        const int id = insert(
            QStringLiteral("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ESTATUS, UNIDAD_VENTA, ES_ALMACENABLE, "
                           "SEGUIMIENTO, LINEA_ARTICULO_ID, COSTO_ULTIMA_COMPRA) VALUES (-1, :N, :E, :U, :A, :S, :L, :C)"),
            {{QStringLiteral("N"), a.name}, {QStringLiteral("E"), a.status}, {QStringLiteral("U"), a.unit},
             {QStringLiteral("A"), a.storable}, {QStringLiteral("S"), a.tracking},
             {QStringLiteral("L"), a.lineId ? db::Value(a.lineId) : db::Value()},
             {QStringLiteral("C"), db::Decimal::fromDouble(a.lastCost, 6)}},
            "ARTICULO_ID");
        // A LIBRES_ARTICULOS row is always written, keyed by the article's new id rather than -1,
        // so every article has one even when its ABC is NULL.
        m_tx.execute(QStringLiteral("INSERT INTO LIBRES_ARTICULOS (ARTICULO_ID, ABC) VALUES (:A, :C)"),
                     {{QStringLiteral("A"), id}, {QStringLiteral("C"), a.abc.isEmpty() ? db::Value() : db::Value(a.abc)}});
        return id;
    }

    // Keys default to the main key role; the key text is stored as given.
    int key(int articleId, const QString &key, int role = erp::kMainKeyRole)
    {
        return insert(QStringLiteral("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, "
                                     "ROL_CLAVE_ART_ID) VALUES (-1, :C, :A, :R)"),
                      {{QStringLiteral("C"), key}, {QStringLiteral("A"), articleId}, {QStringLiteral("R"), role}},
                      "CLAVE_ARTICULO_ID");
    }

    void price(int articleId, int list, double price)
    {
        // The price is stored with 6 decimals in currency id 1 for the given price list; no id is
        // returned.
        m_tx.execute(QStringLiteral("INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, "
                                    "PRECIO, MONEDA_ID) VALUES (-1, :A, :L, :P, 1)"),
                     {{QStringLiteral("A"), articleId}, {QStringLiteral("L"), list},
                      {QStringLiteral("P"), db::Decimal::fromDouble(price, 6)}});
    }

    void tax(int articleId, int taxId)
    {
        m_tx.execute(QStringLiteral("INSERT INTO IMPUESTOS_ARTICULOS (IMPUESTO_ART_ID, ARTICULO_ID, IMPUESTO_ID) "
                                    "VALUES (-1, :A, :I)"),
                     {{QStringLiteral("A"), articleId}, {QStringLiteral("I"), taxId}});
    }

    // A stock document modified (and dated) at `at`; a transfer has a destination.
    int document(const QString &nature, int warehouseId, const QDateTime &at, int conceptId,
                 bool cancelled = false, int destinationId = 0, int branchId = erp::kHeadOfficeBranchId)
    {
        // `m_folio` is incremented before formatting, so a builder's first document gets folio
        // "F1", the next "F2". FECHA keeps only the date of `at`, while both creation and
        // last-modified stamps get the full date-time; `cancelled` maps to 'S'/'N' and a
        // `destinationId` of 0 to NULL.
        return insert(QStringLiteral("INSERT INTO DOCTOS_IN (DOCTO_IN_ID, CONCEPTO_IN_ID, FOLIO, FECHA, ALMACEN_ID, "
                                     "ALMACEN_DESTINO_ID, SUCURSAL_ID, NATURALEZA_CONCEPTO, CANCELADO, "
                                     "FECHA_HORA_CREACION, FECHA_HORA_ULT_MODIF) "
                                     "VALUES (-1, :C, :F, :D, :A, :DEST, :S, :N, :X, :T, :T)"),
                      {{QStringLiteral("C"), conceptId}, {QStringLiteral("F"), QStringLiteral("F%1").arg(++m_folio)},
                       {QStringLiteral("D"), at.date()}, {QStringLiteral("A"), warehouseId},
                       {QStringLiteral("DEST"), destinationId ? db::Value(destinationId) : db::Value()},
                       {QStringLiteral("S"), branchId}, {QStringLiteral("N"), nature},
                       {QStringLiteral("X"), cancelled ? QStringLiteral("S") : QStringLiteral("N")},
                       {QStringLiteral("T"), at}},
                      "DOCTO_IN_ID");
    }

    int movement(int documentId, int articleId, const QString &type, double units, double unitCost = 0)
    {
        // Units are stored with 5 decimals and unit cost with 6; the total is computed from the
        // doubles and then given 2 decimals, e.g. 3 units at 2.5 gives 7.50, and the default cost
        // of 0 gives a total of 0.
        return insert(QStringLiteral("INSERT INTO DOCTOS_IN_DET (DOCTO_IN_DET_ID, DOCTO_IN_ID, ARTICULO_ID, TIPO_MOVTO, "
                                     "UNIDADES, COSTO_UNITARIO, COSTO_TOTAL) VALUES (-1, :D, :A, :T, :U, :C, :TOT)"),
                      {{QStringLiteral("D"), documentId}, {QStringLiteral("A"), articleId},
                       {QStringLiteral("T"), type}, {QStringLiteral("U"), db::Decimal::fromDouble(units, 5)},
                       {QStringLiteral("C"), db::Decimal::fromDouble(unitCost, 6)},
                       {QStringLiteral("TOT"), db::Decimal::fromDouble(units * unitCost, 2)}},
                      "DOCTO_IN_DET_ID");
    }

    // An entry (nature 'E'), exit (nature 'S') or transfer with one line per article.
    int entry(int warehouseId, const QDateTime &at, int articleId, double units, double unitCost = 0,
              bool cancelled = false)
    {
        // An entry uses the purchase concept and one 'E' line carrying the given unit cost.
        const int d = document(QStringLiteral("E"), warehouseId, at, erp::kConceptPurchase, cancelled);
        movement(d, articleId, QStringLiteral("E"), units, unitCost);
        return d;
    }
    int exit(int warehouseId, const QDateTime &at, int articleId, double units, bool cancelled = false)
    {
        // An exit uses the sale concept and one 'S' line; no cost is passed, so its unit and total
        // cost are 0.
        const int d = document(QStringLiteral("S"), warehouseId, at, erp::kConceptSale, cancelled);
        movement(d, articleId, QStringLiteral("S"), units);
        return d;
    }
    int transfer(int fromId, int toId, const QDateTime &at, int articleId, double units, bool cancelled = false)
    {
        // A transfer is one document of nature 'S' at `fromId` with `toId` as destination, holding
        // an 'S' line and an 'E' line for the same article and units, both at cost 0.
        const int d = document(QStringLiteral("S"), fromId, at, erp::kConceptTransfer, cancelled, toId);
        movement(d, articleId, QStringLiteral("S"), units);
        movement(d, articleId, QStringLiteral("E"), units);
        return d;
    }

private:
    db::Transaction m_tx;
    // Shared by every document() call on this builder, so folios keep rising across all documents
    // it creates.
    int m_folio = 0;
};

inline QDateTime at(int year, int month, int day, int hour = 12, int minute = 0)
{
    // Seconds are always zero and the hour defaults to noon; the QDate/QTime constructor yields a
    // local-time value.
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

} // namespace erptest
