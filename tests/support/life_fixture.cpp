/*
 * Builds on a default ErpFixture and writes inventory rows directly into its company database with
 * SQL, each helper committing its own transactions. A scope, meaning a warehouse and a branch,
 * reaches every scoped statement as the parameters :A and :S through scopeKeys, and with() adds
 * one more parameter to a copy of that list. Helpers that return ids take them from a RETURNING
 * clause, from the in-object article counter or from MAX+1. count and one read through
 * company_fixture's queryOne.
 */
#include "life_fixture.h"

#include "company_fixture.h"

namespace testenv {

namespace {
// :A binds ALMACEN_ID and :S binds SUCURSAL_ID in every scoped statement of this file.
db::Params scopeKeys(const inventory::Scope &scope)
{
    db::Params p;
    p.emplace_back(QStringLiteral("A"), scope.warehouseId);
    p.emplace_back(QStringLiteral("S"), scope.branchId);
    return p;
}
// Takes the list by value, so the caller's list stays as it was.
db::Params with(db::Params p, const QString &name, const db::Value &value)
{
    p.emplace_back(name, value);
    return p;
}
// Empty text becomes a null value, so that count column stays NULL; any other text is parsed as a
// decimal, such as "2.5".
db::Value countValue(const QString &text)
{
    if (text.isEmpty())
        return {};
    return db::Decimal::parse(text).value();
}
} // namespace

// Uses the default options: company "EMPRESA", every module version, embedded engine and no demo
// data.
LifeCompany::LifeCompany() : fixture(makeErpFixture()) {}

inventory::Scope LifeCompany::addScope(const QString &name, int branch, const QString &discretos)
{
    // The new warehouse paired with the given branch forms the scope, and that scope gets its
    // parameters row.
    const int w = addWarehouse(fixture.company, name);
    const inventory::Scope scope{w, branch};
    addParametersRow(scope, discretos);
    return scope;
}

void LifeCompany::addParametersRow(const inventory::Scope &scope, const QString &discretos)
{
    // POR_LINEA and ENVIAR_A_CERO are always 'N' here; only DISCRETOS comes from the caller.
    exec(fixture.company,
         QStringLiteral("INSERT INTO QDARVELO_PARAMETROS (PARAMETRO_ID, ALMACEN_ID, SUCURSAL_ID, DISCRETOS, "
                        "POR_LINEA, ENVIAR_A_CERO) VALUES (-1, :A, :S, :D, 'N', 'N')"),
         with(scopeKeys(scope), QStringLiteral("D"), discretos));
}

void LifeCompany::setParameter(const inventory::Scope &scope, const QString &column, const db::Value &value)
{
    // The column name is pasted into the SQL text, so it must be a plain column name chosen by the
    // test; only the value is bound.
    exec(fixture.company,
         QStringLiteral("UPDATE QDARVELO_PARAMETROS SET %1 = :V WHERE ALMACEN_ID = :A AND SUCURSAL_ID = :S")
             .arg(column),
         with(scopeKeys(scope), QStringLiteral("V"), value));
}

QString LifeCompany::parameter(const inventory::Scope &scope, const QString &column)
{
    const db::Row r = one(QStringLiteral("SELECT %1 FROM QDARVELO_PARAMETROS WHERE ALMACEN_ID = :A AND SUCURSAL_ID = :S")
                              .arg(column),
                          scopeKeys(scope));
    // A missing row gives the text "<sin fila>", so a test comparing strings can tell it apart
    // from an empty value.
    return r.isValid() ? r[0].toString() : QStringLiteral("<sin fila>");
}

int LifeCompany::addArticle(const QString &name, const QString &tracking, const QString &storable)
{
    // Ids continue from m_nextArticle, so the first article of a LifeCompany is 5001, then 5002,
    // and so on; every article sells by 'PZA'.
    const int id = ++m_nextArticle;
    exec(fixture.company,
         QStringLiteral("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, SEGUIMIENTO, ES_ALMACENABLE, UNIDAD_VENTA) "
                        "VALUES (:I, :N, :T, :E, 'PZA')"),
         {{QStringLiteral("I"), id}, {QStringLiteral("N"), name}, {QStringLiteral("T"), tracking},
          {QStringLiteral("E"), storable}});
    return id;
}

int LifeCompany::addCountRow(const inventory::Scope &scope, int article, const QString &key, const QString &count1,
                             const QString &count2, const QString &count3)
{
    // Uses location "A01", the same location that addUnknownKey and the app rows use.
    return addCountRowAt(scope, article, key, QStringLiteral("A01"), count1, count2, count3);
}

int LifeCompany::addCountRowAt(const inventory::Scope &scope, int article, const QString &key,
                               const QString &location, const QString &count1, const QString &count2,
                               const QString &count3)
{
    // Prepared so the RETURNING id can be read from execute() before the commit.
    db::Transaction tr = fixture.company.startTransaction();
    db::Statement st = tr.prepare(QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, CONTEO1, CONTEO2, CONTEO3, DESCR, "
        "LOCALIZACION, RESPONSABLE, ALMACEN_ID, SUCURSAL_ID, FECHA_HORA_CAPTURA) VALUES (-1, :ART, :CLAVE, "
        ":C1, :C2, :C3, 'x', :LOC, 'JL', :A, :S, CURRENT_TIMESTAMP) RETURNING ARVELO_ID"));
    st.setParams(scopeKeys(scope));
    st.set(QStringLiteral("LOC"), location);
    st.set(QStringLiteral("ART"), article);
    st.set(QStringLiteral("CLAVE"), key);
    st.set(QStringLiteral("C1"), countValue(count1));
    st.set(QStringLiteral("C2"), countValue(count2));
    st.set(QStringLiteral("C3"), countValue(count3));
    // The first column of the returned row is the new ARVELO_ID, which addSerial and addLot take
    // as countRow.
    const int id = st.execute()[0].toInt();
    tr.commit();
    return id;
}

void LifeCompany::addSerial(const inventory::Scope &scope, int countRow, int article, const QString &serial,
                            int count, const QString &status)
{
    db::Params p = scopeKeys(scope);
    p.emplace_back(QStringLiteral("R"), countRow);
    p.emplace_back(QStringLiteral("ART"), article);
    p.emplace_back(QStringLiteral("SERIE"), serial);
    p.emplace_back(QStringLiteral("C"), count);
    p.emplace_back(QStringLiteral("E"), status);
    // Serial rows use TIPO 'S' and a fixed CLAVE 'K', and countRow ties them to their count row
    // through ARVELO_ID.
    exec(fixture.company,
         QStringLiteral("INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, ESTATUS, TIPO, "
                        "ARVELO_ID, CONTEO, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, :ART, 'K', :SERIE, :E, 'S', :R, :C, "
                        ":A, :S)"),
         p);
}

void LifeCompany::addLot(const inventory::Scope &scope, int countRow, int article, const QString &lot, int count,
                         double quantity)
{
    // The lot row and its quantity row share one transaction, so the commit writes both or
    // neither, and the existence row refers to the lot through the returned ARVELO_DIS_ID.
    db::Transaction tr = fixture.company.startTransaction();
    db::Statement st = tr.prepare(QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, ESTATUS, TIPO, ARVELO_ID, "
        "CONTEO, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, :ART, 'K', :LOTE, 'N', 'L', :R, :C, :A, :S) "
        "RETURNING ARVELO_DIS_ID"));
    st.setParams(scopeKeys(scope));
    st.set(QStringLiteral("ART"), article);
    st.set(QStringLiteral("LOTE"), lot);
    st.set(QStringLiteral("R"), countRow);
    st.set(QStringLiteral("C"), count);
    const int lotRow = st.execute()[0].toInt();
    db::Params p = scopeKeys(scope);
    p.emplace_back(QStringLiteral("D"), lotRow);
    p.emplace_back(QStringLiteral("Q"), quantity);
    tr.execute(QStringLiteral("INSERT INTO QDARVELO_INVENT_DISC_EXIST (DISC_EXIS_ID, ARVELO_DIS_ID, EXISTENCIA, "
                              "ALMACEN_ID, SUCURSAL_ID) VALUES (-1, :D, :Q, :A, :S)"),
               p);
    tr.commit();
}

void LifeCompany::addUnknownKey(const inventory::Scope &scope, const QString &key)
{
    exec(fixture.company,
         QStringLiteral("INSERT INTO QDARVELO_INEXISTENTES (INEX_ID, CLAVE, LOCALIZACION, DESCR, CONTEO1, ALMACEN_ID, "
                        "SUCURSAL_ID) VALUES (-1, :K, 'A01', 'Artículo no registrado.', 1, :A, :S)"),
         with(scopeKeys(scope), QStringLiteral("K"), key));
}

void LifeCompany::addEvent(const inventory::Scope &scope, const QString &name, const QString &door)
{
    db::Params p = scopeKeys(scope);
    p.emplace_back(QStringLiteral("E"), name);
    // An empty door binds NULL to ES_PUERTA_ABIERTA.
    p.emplace_back(QStringLiteral("P"), door.isEmpty() ? db::Value() : db::Value(door));
    exec(fixture.company,
         QStringLiteral("INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, DESCRIPCION, FECHA_HORA, USUARIO, "
                        "USUARIO_ID, ES_PUERTA_ABIERTA, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, :E, 'x', "
                        "CURRENT_TIMESTAMP, 'SYSDBA', 0, :P, :A, :S)"),
         p);
}

void LifeCompany::addAppRegistration(const inventory::Scope &scope, int registration)
{
    // Apart from the scope and registration, every column takes a fixed value: token 'TOKEN',
    // article 1, key 'K', location 'A01' and count 1.
    exec(fixture.company,
         QStringLiteral("INSERT INTO QDARVELO_INVENTARIO_APP (ARVELO_ID, TOKEN_APP, REGISTRO_APP_ID, ARTICULO_ID, "
                        "CLAVE, LOCALIZACION, RESPONSABLE, CONTEO1, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 'TOKEN', :R, 1, "
                        "'K', 'A01', 'JL', 1, :A, :S)"),
         with(scopeKeys(scope), QStringLiteral("R"), registration));
}

void LifeCompany::addAppLotEntry(const inventory::Scope &scope, int registration)
{
    exec(fixture.company,
         QStringLiteral("INSERT INTO QDARVELO_INVENTARIO_DISC_APP (ARVELO_DISC_ID, TOKEN_APP, REGISTRO_APP_ID, "
                        "ARTICULO_ID, SERIE, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 'TOKEN', :R, 1, 'L1', :A, :S)"),
         with(scopeKeys(scope), QStringLiteral("R"), registration));
}

int LifeCompany::addLine(const QString &name)
{
    // The next id is MAX+1 read in a committed query before the insert: 1 on an empty table, then
    // 2, and so on.
    const int id = count(QStringLiteral("SELECT COALESCE(MAX(LINEA_ARTICULO_ID), 0) + 1 FROM LINEAS_ARTICULOS"));
    exec(fixture.company, QStringLiteral("INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE) VALUES (:I, :N)"),
         {{QStringLiteral("I"), id}, {QStringLiteral("N"), name}});
    return id;
}

int LifeCompany::addLineWithArticles(const QString &name, int articles)
{
    const int line = addLine(name);
    // Each pass adds an article named after the line, such as "Norte 1" then "Norte 2", with
    // default tracking and storable flag, and then moves it onto the line; 0 articles leaves the
    // line empty.
    for (int i = 0; i < articles; ++i)
        exec(fixture.company, QStringLiteral("UPDATE ARTICULOS SET LINEA_ARTICULO_ID = :L WHERE ARTICULO_ID = :A"),
             {{QStringLiteral("L"), line}, {QStringLiteral("A"), addArticle(name + u' ' + QString::number(i + 1))}});
    return line;
}

void LifeCompany::addScopeLine(const inventory::Scope &scope, int line, const QString &selected)
{
    db::Params p = scopeKeys(scope);
    p.emplace_back(QStringLiteral("L"), line);
    p.emplace_back(QStringLiteral("SEL"), selected);
    exec(fixture.company,
         QStringLiteral("INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, SELECCIONADO, ALMACEN_ID, SUCURSAL_ID) "
                        "VALUES ((SELECT CATALOGO_ID FROM GEN_CATALOGO_ID), :L, :SEL, :A, :S)"),
         p);
}

void LifeCompany::addPresentation(const inventory::Scope &scope, const QString &name, int role, const QString &column)
{
    db::Params p = scopeKeys(scope);
    p.emplace_back(QStringLiteral("N"), name);
    p.emplace_back(QStringLiteral("R"), role);
    p.emplace_back(QStringLiteral("D"), column);
    exec(fixture.company,
         QStringLiteral("INSERT INTO QDARVELO_PRESENTACIONES (PRESENTACION_ID, NOMBRE, ROL_CLAVE_ART_ID, DP_CANTIDAD, "
                        "ALMACEN_ID, SUCURSAL_ID) VALUES ((SELECT CATALOGO_ID FROM GEN_CATALOGO_ID), :N, :R, :D, :A, :S)"),
         p);
}

int LifeCompany::rows(const QString &table, const inventory::Scope &scope)
{
    // The table name is pasted into the SQL text, so the table must have ALMACEN_ID and
    // SUCURSAL_ID columns.
    return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ALMACEN_ID = :A AND SUCURSAL_ID = :S").arg(table),
                 scopeKeys(scope));
}

int LifeCompany::count(const QString &sql, const db::Params &params)
{
    // Reads the first column of the single row that one() returns and converts it to int.
    return one(sql, params)[0].toInt();
}

db::Row LifeCompany::one(const QString &sql, const db::Params &params)
{
    return testenv::queryOne(fixture.company, sql, params);
}

} // namespace testenv
