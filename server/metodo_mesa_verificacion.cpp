// The methods of the verification desk app: a device known by its access token gets its
// station name, the module's preferences, the rows of the document that the desktop module
// assigned to the token, the article keys and articles page by page, and sends back each
// verified quantity and lot; it is set active when it fetches its rows and released by
// `updateLiberaDocto`.
//
// Every method but the station name checks the token: the catalogue and the results are
// given to and taken from registered devices only.
#include "metodo.h"

#include "call_arguments.h"
#include "data_module.h"
#include "method_failure.h"
#include "server_context.h"
#include "value_lists.h"

#include "db/error.h"
#include "db/row.h"
#include "text/flags.h"

#include <QStringList>

#include <climits>

namespace server {
namespace {

const QString kBadToken = QStringLiteral(
    "El token de acceso no es válido, verifique el dato en preferencias del módulo o "
    "consulte su administrador.");
const QString kNoDocumentForConfig = QStringLiteral(
    "No hay documentos asignados a este dispositivo. Desde la Mesa de Verificación en "
    "escritorio, asigne un documento a este equipo para poder iniciar la revisión.");
const QString kNoDocumentForRows = QStringLiteral(
    "El token de acceso aún no se ha asignado a algún documento. Cargue un documento en Mesa "
    "de Verificación para asignarlo al token.");
const QString kDocumentWithoutRows = QStringLiteral(
    "Aún no ha sido cargado un documento en Mesa de Verificación, verifique su información");
const QString kNoPreferences = QStringLiteral(
    "No se encontraron las preferencias en Mesa de Verificación, verifique su información");
const QString kNoKeys = QStringLiteral(
    "No se encontraron claves de articulos, verifique su información");

// Applications whose tokens the station name is read from.
const QString kVerificationApp = QStringLiteral("25");
const QString kSalesApp = QStringLiteral("18");

// The token's row of QDADUANA_TOKENS_ACCESO.
struct AccessToken {
    int id = 0;
    int processId = 0;     // the document assigned to the token; 0 when none
    QString orientation;
};

// The token check: the first row of the token, or the call fails.
AccessToken checkToken(TfrmDataModule &dm, const QString &token)
{
    const db::Row r = dm.trTrans.queryOne(
        QStringLiteral("SELECT FIRST 1 TOKEN_ACCESO_ID, PROCESO_ID, ORIENTACION "
                       "FROM QDADUANA_TOKENS_ACCESO WHERE TOKEN_ACCESO = :TOKEN "
                       "ORDER BY TOKEN_ACCESO, TOKEN_ACCESO_ID"),
        {{QStringLiteral("TOKEN"), token}});
    if (!r.isValid() || r[0].toInt() == 0)
        throw MethodFailure(kBadToken);
    return {r[0].toInt(), r[1].toInt(), r[2].toString()};
}

// `CadenaValida` between quotes.
QString plain(const QString &value)
{
    bool correcta = false;
    return quoted(CadenaValida(value, correcta));
}

// `CadenaValida2` between quotes.
QString doubled(const QString &value)
{
    bool correcta = false;
    return quoted(CadenaValida2(value, correcta));
}

// A paged catalogue list: what is counted, the columns of a row, the tables with the filter,
// and the order of the rows (a unique one, so that the pages neither overlap nor leave rows
// out). The texts are fixed by the methods.
struct CatalogueList {
    QString counted, columns, from, order;
};

// The answer of a paged list, on the company of `NombreBD` through the settings file, for a
// valid token: with STotal "S" the number of rows; otherwise the tuples of FIRST Cantidad
// SKIP Cantidad x Pagina rows. A page that holds no row fails the call (no rows asked for,
// a page before the first or beyond the last).
template <typename TupleOf>
QString cataloguePage(const ServerContext &context, const QString &NombreBD,
                      const QString &SToken, const CatalogueList &list, int Cantidad,
                      int Pagina, const QString &STotal, TupleOf &&tupleOf)
{
    TfrmDataModule dm(context.programFolder, context.connections.get());
    dm.conectarIni(NombreBD);
    dm.iniciarTransaccion();
    checkToken(dm, SToken);
    if (text::isYes(STotal)) {
        const db::Row n = dm.trTrans.queryOne(
            QStringLiteral("SELECT COUNT(%1)").arg(list.counted) + list.from);
        return QStringLiteral("ok;:;") + QString::number(n[0].toInt64());
    }
    const qint64 skip = qint64(Cantidad) * qint64(Pagina);
    if (Cantidad <= 0 || Pagina < 0 || skip > INT_MAX)
        throw MethodFailure(kNoKeys);
    const std::vector<db::Row> rows = dm.trTrans.query(
        QStringLiteral("SELECT FIRST :CANTIDAD SKIP :SALTO ") + list.columns + list.from +
            QStringLiteral(" ORDER BY ") + list.order,
        {{QStringLiteral("CANTIDAD"), Cantidad}, {QStringLiteral("SALTO"), int(skip)}});
    if (rows.empty())
        throw MethodFailure(kNoKeys);
    QStringList tuples;
    for (const db::Row &r : rows)
        tuples << tupleOf(r);
    return QStringLiteral("ok;:;") + valuesList(tuples);
}

} // namespace

QString Metodo::updateMesaVerGetEstacion(QString NombreBD, QString, QString, QString SToken,
                                         QString aplicacion)
{
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectarIni(NombreBD);
    dm.iniciarTransaccion();
    // The statement comes from this fixed pair, never from the call. The other module's
    // table is known by its token and name columns alone.
    QString statement;
    if (aplicacion == kVerificationApp)
        statement = QStringLiteral("SELECT FIRST 1 NOMBRE_ACCESO FROM QDADUANA_TOKENS_ACCESO "
                                   "WHERE TOKEN_ACCESO = :TOKEN ORDER BY TOKEN_ACCESO, TOKEN_ACCESO_ID");
    else if (aplicacion == kSalesApp)
        statement = QStringLiteral("SELECT FIRST 1 NOMBRE_ACCESO FROM QD_TOKENS_ACCESO "
                                   "WHERE TOKEN_ACCESO = :TOKEN");
    else
        throw MethodFailure(QStringLiteral("La aplicación '%1' no tiene tokens de acceso.")
                                .arg(aplicacion));
    const db::Row r = dm.trTrans.queryOne(statement, {{QStringLiteral("TOKEN"), SToken}});
    QString name = r.isValid() ? r[0].toString() : QString();
    if (name.isEmpty())
        name = QStringLiteral("NO_TOKEN");
    dm.trTrans.commit();
    return QStringLiteral("ok;") + name;
}

QString Metodo::updateMesaVerGetConfig(QString NombreBD, QString Usuario, QString Clave,
                                       QString SToken)
{
    const QString password = QuitarBuscar(Clave);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    dm.iniciarTransaccion();
    if (checkToken(dm, SToken).processId == 0)
        throw MethodFailure(kNoDocumentForConfig);
    const std::vector<db::Row> rows = dm.trTrans.query(QStringLiteral(
        "SELECT ELEMENTO_ID, NOMBRE, TIPO, VALOR FROM QDADUANA_PREFER_MOD ORDER BY ELEMENTO_ID"));
    if (rows.empty())
        throw MethodFailure(kNoPreferences);
    QStringList tuples;
    for (const db::Row &r : rows)
        tuples << tuple({plain(answerText(r[0])), plain(r[1].toString()), plain(r[2].toString()),
                         plain(r[3].toString())});
    dm.trTrans.commit();
    return QStringLiteral("ok;Preferencias;") + valuesList(tuples);
}

QString Metodo::updateMesVerGetDoctoVerif(QString NombreBD, QString Usuario, QString Clave,
                                          QString /*Folio*/, QString SToken)
{
    const QString password = QuitarBuscar(Clave);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    // The token's row may be written meanwhile (the desktop module assigns documents).
    return dm.inCallTransaction(TfrmDataModule::sharedRowsPolicy(), [&] {
        const AccessToken token = checkToken(dm, SToken);
        if (token.processId == 0)
            throw MethodFailure(kNoDocumentForRows);
        const std::vector<db::Row> rows = dm.trTrans.query(
            QStringLiteral("SELECT V.QDADUANA_ART_VERIF_ID, V.DOCTO_DET_ID, V.PROCESO_ID, "
                           "V.FOLIO_DOCTO_FTE, V.NOMBRE_ALMACEN, V.NOMBRE_CLIENTE, V.ARTICULO_ID, "
                           "V.CLAVE_ARTICULO, V.NOMBRE_ARTICULO, V.UNIDAD_MED, V.CANTIDAD_SOLICITADA, "
                           "V.CANTIDAD_POR_VERIFICAR, V.CANTIDAD_VERIFICADA, V.DIFERENCIA, "
                           "V.DISPONIBLE, A.SEGUIMIENTO, V.CLAVE_SIS_FTE, V.TIPO_DOCTO_FTE, "
                           "V.TIPO_DOCTO_DEST FROM QDADUANA_ARTS_VERIF V "
                           "LEFT JOIN ARTICULOS A ON A.ARTICULO_ID = V.ARTICULO_ID "
                           "WHERE V.PROCESO_ID = :PROCESO ORDER BY V.QDADUANA_ART_VERIF_ID"),
            {{QStringLiteral("PROCESO"), token.processId}});
        if (rows.empty())
            throw MethodFailure(kDocumentWithoutRows);
        // The key and the article's name keep their quotes (doubled).
        constexpr int kKeyColumn = 7, kNameColumn = 8, kColumns = 19;
        QStringList tuples;
        for (const db::Row &r : rows) {
            QStringList values;
            for (int c = 0; c < kColumns; ++c) {
                const QString text = answerText(r[c]);
                values << (c == kKeyColumn || c == kNameColumn ? doubled(text) : plain(text));
            }
            tuples << tuple(values);
        }
        dm.trTrans.execute(
            QStringLiteral("UPDATE QDADUANA_TOKENS_ACCESO SET APP_ACTIVO = 'S' WHERE TOKEN_ACCESO_ID = :ID"),
            {{QStringLiteral("ID"), token.id}});
        dm.trTrans.commit();
        return QStringLiteral("ok;") + token.orientation + u';' + valuesList(tuples);
    });
}

QString Metodo::updateMesaVerGetClaves(QString NombreBD, QString, QString, QString SToken,
                                       int Cantidad, int Pagina, QString STotal)
{
    const CatalogueList keys = {
        QStringLiteral("K.CLAVE_ARTICULO_ID"),
        QStringLiteral("K.CLAVE_ARTICULO_ID, K.CLAVE_ARTICULO, K.ARTICULO_ID, K.ROL_CLAVE_ART_ID, "
                       "K.CONTENIDO_EMPAQUE"),
        QStringLiteral(" FROM CLAVES_ARTICULOS K "
                       "LEFT JOIN ARTICULOS A ON A.ARTICULO_ID = K.ARTICULO_ID "
                       "WHERE A.ESTATUS <> 'B'"),
        QStringLiteral("K.CLAVE_ARTICULO_ID"),
    };
    const auto tupleOf = [](const db::Row &r) {
        QString key = r[1].toString();
        key.replace(u'\'', QStringLiteral("''"));
        return tuple({plain(answerText(r[0])), quoted(key), plain(answerText(r[2])),
                      plain(answerText(r[3])), plain(answerText(r[4]))});
    };
    return cataloguePage(m_context, NombreBD, SToken, keys, Cantidad, Pagina, STotal, tupleOf);
}

QString Metodo::updateMesaVerGetArticulos(QString NombreBD, QString, QString, QString SToken,
                                          int Cantidad, int Pagina, QString STotal)
{
    const CatalogueList articles = {
        QStringLiteral("ARTICULO_ID"),
        QStringLiteral("ARTICULO_ID, NOMBRE, ES_ALMACENABLE, ES_JUEGO, ESTATUS, UNIDAD_VENTA, "
                       "UNIDAD_COMPRA, SEGUIMIENTO"),
        QStringLiteral(" FROM ARTICULOS WHERE ESTATUS <> 'B'"),
        QStringLiteral("ARTICULO_ID"),
    };
    const auto tupleOf = [](const db::Row &r) {
        QStringList values = {plain(answerText(r[0])),
                              quoted(server::EscaparCaracter(r[1].toString()))};
        for (int c = 2; c < 8; ++c)
            values << plain(answerText(r[c]));
        return tuple(values);
    };
    return cataloguePage(m_context, NombreBD, SToken, articles, Cantidad, Pagina, STotal, tupleOf);
}

QString Metodo::updateMesVerSetDoctoVerif(QString NombreBD, QString Usuario, QString Clave,
                                          QString ClaveArt, QString ArticuloId,
                                          QString CantidadVerif, QString ProcesoId,
                                          QString SToken, QString idApp, QString idArtsVerif)
{
    const QString password = QuitarBuscar(Clave);
    const QString key = QuitarBuscar(ClaveArt);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    dm.iniciarTransaccion();
    checkToken(dm, SToken);
    const db::Params pair = {{QStringLiteral("PROCESO"), integerArgument(ProcesoId)},
                             {QStringLiteral("APP"), integerArgument(idApp)}};
    db::Params row = pair;
    row.insert(row.end(), {{QStringLiteral("CLAVE"), key},
                           {QStringLiteral("ARTICULO"), integerArgument(ArticuloId)},
                           {QStringLiteral("CANTIDAD"), numberArgument(CantidadVerif)},
                           {QStringLiteral("VERIF"), integerArgument(idArtsVerif)}});
    // A repeated request is harmless: the pair (process, app row) is recorded once.
    const db::Row held = dm.trTrans.queryOne(
        QStringLiteral("SELECT FIRST 1 QDADUANA_ART_VERIF_APP_ID FROM QDADUANA_ARTS_VERIF_APP "
                       "WHERE PROCESO_ID = :PROCESO AND APP_ID = :APP"),
        pair);
    if (held.isValid()) {
        dm.trTrans.commit();
        return QStringLiteral("ok");
    }
    try {
        dm.trTrans.execute(
            QStringLiteral("INSERT INTO QDADUANA_ARTS_VERIF_APP (QDADUANA_ART_VERIF_APP_ID, "
                           "CLAVE_ARTICULO, ARTICULO_ID, CANTIDAD_VERIFICADA, PROCESO_ID, APP_ID, "
                           "COPIADO, QDADUANA_ART_VERIF_ID) VALUES (-1, :CLAVE, :ARTICULO, "
                           ":CANTIDAD, :PROCESO, :APP, 'N', :VERIF)"),
            row);
    } catch (const db::Error &e) {
        // The pair is unique in the table: a copy of this request, on this server or on
        // another one, recorded it meanwhile.
        if (!db::isUniqueViolation(e))
            throw;
        dm.trTrans.rollback();
        return QStringLiteral("ok");
    }
    dm.trTrans.commit();
    return QStringLiteral("ok");
}

QString Metodo::updateMesVerSetDoctoVerifLotes(QString NombreBD, QString Usuario, QString Clave,
                                               QString TipoDocto, QString ArtId, QString Lote,
                                               QString Seguimiento, QString idArtsVerif,
                                               QString fecha, QString CantVerif, QString AppId,
                                               QString ProcesoId, QString SToken)
{
    const QString password = QuitarBuscar(Clave);
    const QString lot = QuitarBuscar(Lote);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    dm.iniciarTransaccion();
    checkToken(dm, SToken);
    QString dateText = fecha;
    dateText.replace(u'-', u'/');
    // A date that cannot be read fails the call even where it is not stored.
    const QDate date = dateText.isEmpty() ? QDate() : dateArgument(dateText);
    const bool storesDate = date.isValid() && TipoDocto == u"CM";
    dm.trTrans.execute(
        QStringLiteral("INSERT INTO QDADUANA_ARTS_VERIF_LOTES_APP (ART_VERIF_LOTE_APP_ID, "
                       "QDADUANA_ART_VERIF_ID, CLAVE_LOTE, UNIDADES, FECHA, ARTICULO_ID, "
                       "TIPO_DOCTO, APP_ID, COPIADO, PROCESO_ID, SEGUIMIENTO) VALUES (-1, :VERIF, "
                       ":LOTE, :UNIDADES, :FECHA, :ARTICULO, :TIPO, :APP, 'N', :PROCESO, :SEG)"),
        {{QStringLiteral("VERIF"), integerArgument(idArtsVerif)},
         {QStringLiteral("LOTE"), lot},
         {QStringLiteral("UNIDADES"), numberArgument(CantVerif)},
         {QStringLiteral("FECHA"), storesDate ? db::Value(date) : db::Value()},
         {QStringLiteral("ARTICULO"), integerArgument(ArtId)},
         {QStringLiteral("TIPO"), TipoDocto},
         {QStringLiteral("APP"), integerArgument(AppId)},
         {QStringLiteral("PROCESO"), integerArgument(ProcesoId)},
         {QStringLiteral("SEG"), Seguimiento}});
    dm.trTrans.commit();
    return QStringLiteral("ok");
}

QString Metodo::updateLiberaDocto(QString NombreBD, QString Usuario, QString Clave, QString SToken)
{
    const QString password = QuitarBuscar(Clave);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    return dm.inCallTransaction(TfrmDataModule::sharedRowsPolicy(), [&] {
        const AccessToken token = checkToken(dm, SToken);
        dm.trTrans.execute(QStringLiteral("UPDATE QDADUANA_TOKENS_ACCESO SET APP_ACTIVO = 'N' "
                                          "WHERE TOKEN_ACCESO_ID = :ID"),
                           {{QStringLiteral("ID"), token.id}});
        dm.trTrans.commit();
        return QStringLiteral("ok;ok;App desactivada");
    });
}

} // namespace server
