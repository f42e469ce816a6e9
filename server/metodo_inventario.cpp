// The methods of the inventory counting app: the registration of a count captured on a
// phone (`updateTInvSetRegistrar`) and what the app reads around it (warehouses, the article
// catalogue page by page, the scope's parameters, door mode, current count, whether a
// registration arrived, whether the desk reset the scope).
//
// The scope of a request is the warehouse the app sends and the branch derived from it
// (`obtenersucursalIdPorAlmacen`, with the branch use of `dsTieneSucursales`); the door mode
// of a scope is ES_PUERTA_ABIERTA of its "Inicializa" event.
#include "metodo.h"

#include "data_module.h"
#include "method_failure.h"
#include "phone_registration.h"
#include "server_context.h"

#include "inventory/scope_parameters.h"
#include "lots/lots_list.h"

#include "db/error.h"
#include "db/row.h"
#include "db/statement.h"
#include "text/cp1252.h"
#include "text/numbers.h"
#include "text/flags.h"

#include <QStringList>

#include <climits>
#include <mutex>

namespace server {
namespace {

const QString kOpenDoorRefused = QStringLiteral(
    "El almacén esta se encuentra a puerta abierta, inicialice sus tablas para enviar el "
    "registro correcto. ");
const QString kOpenDoorNotice = QStringLiteral(
    "El almacén esta se encuentra a puerta abierta, inicialice sus tablas para enviar el "
    "registro correcto.");
const QString kClosedDoorRefused = QStringLiteral(
    "El almacén esta se encuentra a puerta cerrada, inicialice sus tablas para enviar el "
    "registro correcto. ");
const QString kNoPreferences = QStringLiteral(
    "Actualmente no hay preferencias guardadas para el almacén seleccionado.");
const QString kBadWarehouse = QStringLiteral("Error en el ID del almacen");
const QString kRegistered = QStringLiteral("Registrado");
const QString kRowsBusy = QStringLiteral(
    "Los datos del conteo están en uso en otra estación. Envíe el registro de nuevo.");

// Lengths of the journal's columns that take the call's texts as they are.
constexpr int kTokenLength = 100;   // TOKEN_APP
constexpr int kKeyLength = 20;      // CLAVE of the count rows
constexpr int kPlaceLength = 3;     // LOCALIZACION, RESPONSABLE

int branchOf(TfrmDataModule &dm, int warehouseId)
{
    return dm.sucursalDeAlmacen(warehouseId);
}

struct StartEvent {
    int id = 0;        // 0: the scope's inventory was never started
    QString door;      // ES_PUERTA_ABIERTA, trimmed
};

StartEvent startEvent(TfrmDataModule &dm, int warehouseId, int branchId)
{
    const db::Row r = dm.trTrans.queryOne(
        QStringLiteral("SELECT FIRST 1 EVENTO_ID, ES_PUERTA_ABIERTA FROM QDARVELO_EVENTOS "
                       "WHERE EVENTO = 'Inicializa' AND ALMACEN_ID = :ALMACEN_ID "
                       "AND SUCURSAL_ID = :SUCURSAL_ID ORDER BY EVENTO, ALMACEN_ID, SUCURSAL_ID, EVENTO_ID"),
        {{QStringLiteral("ALMACEN_ID"), warehouseId}, {QStringLiteral("SUCURSAL_ID"), branchId}});
    StartEvent e;
    if (r.isValid()) {
        e.id = r[0].toInt();
        e.door = r[1].toString().trimmed();
    }
    return e;
}

// The scope's parameters row (warehouse and branch), or an invalid row.
db::Row parametersRow(TfrmDataModule &dm, int warehouseId, int branchId)
{
    return inventory::ScopeParametersRow::read(dm.trTrans, {warehouseId, branchId}).row();
}

// "S"/"N" flag of a column: an empty or missing flag counts as "N".
bool flagSet(const db::Row &row, const char *column)
{
    return row.isValid() && text::isYes(row[column].toString());
}

// A value between single quotes, without the quotes and the unit separator (`CadenaValida`).
QString quotedValue(const QString &value)
{
    bool correcta = false;
    return u'\'' + CadenaValida(value, correcta) + u'\'';
}

// The column's value as text: doubles by their shortest text with ".", null as empty.
QString valueText(const db::Value &v)
{
    if (v.isNull())
        return QString();
    if (std::holds_alternative<double>(v.storage()))
        return text::formatShortest(v.toDouble());
    return v.toString();
}

// "VALUES" followed by the tuples separated by ",".
QString valueList(const QStringList &tuples)
{
    return QStringLiteral("VALUES") + tuples.join(u',');
}

// The catalogue's texts as the app shows them. The ERP's text is Windows-1252; some of it was
// stored as the bytes of UTF-8 text (an "é" as "Ã©"). Each well-formed UTF-8 sequence of the
// text's bytes is read as its character and every other byte stays the Windows-1252
// character it was, so both kinds come out right and nothing becomes a replacement mark.
QString catalogueText(const db::Value &v)
{
    return decodeUtf8OrCp1252(text::toCp1252(v.toString()));
}

void checkLength(const char *parameter, const QString &value, int length)
{
    checkWindows1252(parameter, value);
    if (value.size() > length)
        throw MethodFailure(QStringLiteral("El parámetro %1 admite hasta %2 caracteres: \"%3\".")
                                .arg(QLatin1String(parameter))
                                .arg(length)
                                .arg(value));
}

// The inputs of one registration call after the password's "Buscar-".
struct RegistrationCall {
    QString NombreBD, Usuario, Token, Localizacion, Responsable, Seguimiento, Conteo, ClaveArt,
        Unidades, Fecha_Hora_Captura, EsPuertaAbiertaApp, xmlLotes;
    int AlmacenID = 0, RegistroAppID = 0, ArticuloID = 0;
};

// One attempt of `updateTInvSetRegistrar` in the call's transaction: steps 4 to 12, committed
// only when the count and its journal row are written.
QString registerOnce(TfrmDataModule &dm, const RegistrationLocks &locks, const RegistrationCall &c)
{
    const int branchId = branchOf(dm, c.AlmacenID);
    PhoneRegistrar registrar(dm.trTrans, inventory::Scope{c.AlmacenID, branchId},
                             c.Usuario.trimmed());

    // An app in closed-door mode may not send to an open-door inventory (not even a call
    // the journal holds).
    if (text::isYes(registrar.doorMode()) && text::isNo(c.EsPuertaAbiertaApp))
        throw MethodFailure(kOpenDoorRefused);

    // The parameter escapes: "Buscar-" and "-|-" ("/") of the key, "-" ("/") of the date.
    QString key = QuitarBuscar(c.ClaveArt);
    key.replace(QStringLiteral("-|-"), QStringLiteral("/"));
    QString capturedAt = c.Fecha_Hora_Captura;
    capturedAt.replace(u'-', u'/');
    // The app writes "%" in a key as four backslashes and "u0025".
    QString registeredKey = key;
    registeredKey.replace(QStringLiteral("\\\\\\\\u0025"), QStringLiteral("%"), Qt::CaseInsensitive);

    checkLength("Token", c.Token, kTokenLength);
    checkLength("ClaveArt", registeredKey, kKeyLength);
    checkLength("Localizacion", c.Localizacion, kPlaceLength);
    checkLength("Responsable", c.Responsable, kPlaceLength);

    // Calls for one article at one location of the scope, and copies of one call, one at a
    // time, up to the commit.
    std::mutex &articleLock = locks.forArticle(c.NombreBD, c.AlmacenID, branchId,
                                               registrar.articleToLock(registeredKey),
                                               registeredKey, c.Localizacion);
    std::mutex &callLock = locks.forCall(c.NombreBD, c.Token, c.RegistroAppID, c.AlmacenID,
                                         c.ArticuloID, branchId, c.Responsable, c.Localizacion);
    std::unique_lock first(articleLock, std::defer_lock);
    std::unique_lock second(callLock, std::defer_lock);
    if (&articleLock == &callLock)
        first.lock();
    else
        std::lock(first, second);

    // The journal: a call that it holds was registered before.
    const db::Params journalKey = {
        {QStringLiteral("TOKEN"), c.Token},
        {QStringLiteral("APP_ID"), c.RegistroAppID},
        {QStringLiteral("ALMACEN_ID"), c.AlmacenID},
        {QStringLiteral("ARTICULO_ID"), c.ArticuloID},
        {QStringLiteral("SUCURSAL_ID"), branchId},
        {QStringLiteral("RESPONSABLE"), c.Responsable},
        {QStringLiteral("LOCALIZACION"), c.Localizacion},
    };
    db::Statement held = dm.trTrans.prepare(
        QStringLiteral("SELECT (SELECT FIRST 1 1 FROM QDARVELO_INVENTARIO_APP "
                       "WHERE TOKEN_APP = :TOKEN AND REGISTRO_APP_ID = :APP_ID "
                       "AND ALMACEN_ID = :ALMACEN_ID AND ARTICULO_ID = :ARTICULO_ID "
                       "AND SUCURSAL_ID = :SUCURSAL_ID AND RESPONSABLE = :RESPONSABLE "
                       "AND LOCALIZACION = :LOCALIZACION) FROM RDB$DATABASE"));
    held.setParams(journalKey);
    if (!held.single()[0].isNull())
        return kRegistered;

    QString MsgError, ExisteArtSN;
    if (!registrar.Registra_Renglon_Arvelo2(registeredKey, c.Unidades, c.Conteo, c.Localizacion,
                                            c.Responsable, c.Seguimiento, capturedAt, c.Token,
                                            c.xmlLotes, MsgError, ExisteArtSN))
        throw MethodFailure(QStringLiteral("Registro: ") + MsgError);

    // The journal row: the quantity as sent, in the column of the count number.
    const int count = inventory::countNumber(c.Conteo.trimmed());
    const text::Decimal quantity =
        text::parseDecimal(c.Unidades.trimmed(), u'.').value_or(text::Decimal());
    const CaptureStamps stamps = readCaptureStamps(capturedAt);
    const QString user = c.Usuario.trimmed();
    db::Params row = journalKey;
    const text::Decimal zero(0, 0);
    row.insert(row.end(), {
        {QStringLiteral("CLAVE"), key.left(kKeyLength)},
        {QStringLiteral("CONTEO1"), count == 1 ? quantity : zero},
        {QStringLiteral("CONTEO2"), count == 2 ? quantity : zero},
        {QStringLiteral("CONTEO3"), count == 3 ? quantity : zero},
        {QStringLiteral("USUARIO1"), count == 1 ? db::Value(user) : db::Value()},
        {QStringLiteral("USUARIO2"), count == 2 ? db::Value(user) : db::Value()},
        {QStringLiteral("USUARIO3"), count == 3 ? db::Value(user) : db::Value()},
        {QStringLiteral("FD"), stamps.date},
        {QStringLiteral("HD"), stamps.time},
        {QStringLiteral("TS"), stamps.dateTime},
        {QStringLiteral("EXISTE"), ExisteArtSN.isEmpty() ? QStringLiteral("N") : ExisteArtSN},
    });
    try {
        dm.trTrans.execute(
            QStringLiteral(
                "INSERT INTO QDARVELO_INVENTARIO_APP (ARVELO_ID, TOKEN_APP, REGISTRO_APP_ID, "
                "ARTICULO_ID, CLAVE, LOCALIZACION, RESPONSABLE, CONTEO1, CONTEO2, CONTEO3, "
                "RESULTADO, ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, "
                "FECHA_HORA_CAPTURA, EXISTE_ARTICULO, USUARIO_CONTEO1, USUARIO_CONTEO2, "
                "USUARIO_CONTEO3) VALUES (-1, :TOKEN, :APP_ID, :ARTICULO_ID, :CLAVE, "
                ":LOCALIZACION, :RESPONSABLE, :CONTEO1, :CONTEO2, :CONTEO3, 0, :ALMACEN_ID, "
                ":SUCURSAL_ID, :FD, :HD, :TS, :EXISTE, :USUARIO1, :USUARIO2, :USUARIO3)"),
            row);
    } catch (const db::Error &e) {
        // The journal key is unique: a copy of this call registered it meanwhile and
        // committed. This copy's registration is undone.
        if (!db::isUniqueViolation(e))
            throw;
        dm.trTrans.rollback();
        return kRegistered;
    }
    dm.trTrans.commit();
    return kRegistered;
}

} // namespace

QString Metodo::updateTInvSetRegistrar(QString NombreBD, QString Usuario, QString Clave,
                                       QString Token, QString Localizacion, QString Responsable,
                                       QString Seguimiento, QString Conteo, QString ClaveArt,
                                       QString Unidades, QString /*SerieLote*/,
                                       QString Fecha_Hora_Captura, int AlmacenID,
                                       int RegistroAppID, int ArticuloID,
                                       QString EsPuertaAbiertaApp, QString xmlLotes)
{
    const QString password = QuitarBuscar(Clave);
    const AdmissionGate::Pass admitted(*m_context.registrationGate);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    const RegistrationCall call{NombreBD, Usuario, Token, Localizacion, Responsable,
                                Seguimiento, Conteo, ClaveArt, Unidades, Fecha_Hora_Captura,
                                EsPuertaAbiertaApp, xmlLotes, AlmacenID, RegistroAppID,
                                ArticuloID};
    // A row changed or inserted by a transaction that committed while this one ran (the desk,
    // a call of another phone or server for the same article or unmatched key): made again, the
    // call sees that row. A lock held past the call's wait is not waited for again: the app
    // sends the call again.
    try {
        return dm.inCallTransaction(db::retry::conflictsAndNewKeys(TfrmDataModule::kLockTimeoutSeconds),
                                    [&] { return registerOnce(dm, m_context.registrations, call); });
    } catch (const db::LockTimeout &) {
        throw MethodFailure(kRowsBusy);
    }
}

QString Metodo::updateTInvGetConfig(QString, QString, QString)
{
    return QStringLiteral("CADENA");
}

QString Metodo::updateTInvGetAlmacenes(QString NombreBD, QString Usuario, QString Clave)
{
    const QString password = QuitarBuscar(Clave);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    dm.iniciarTransaccion();

    // The warehouse of the goods-in-transit branch (ID_INTERNO 'T') is never offered.
    const QString notInTransit = QStringLiteral(
        "NOT EXISTS (SELECT 1 FROM SUCURSALES_CATALOGOS TC "
        "JOIN SUCURSALES_CATALOGOS_DET TD ON TD.SUCURSAL_CATALOGO_ID = TC.SUCURSAL_CATALOGO_ID "
        "JOIN SUCURSALES TS ON TS.SUCURSAL_ID = TC.SUCURSAL_ID "
        "WHERE TC.NOM_TABLA = 'ALMACENES' AND TRIM(TS.ID_INTERNO) = 'T' "
        "AND TD.ELEMENTO_ID = %1.ALMACEN_ID)");
    const QString catalogue = QStringLiteral(
        "SELECT D.ALMACEN_ID, D.NOMBRE, C.NOMBRE AS SUCURSAL, C.SUCURSAL_ID "
        "FROM SUCURSALES_CATALOGOS A "
        "JOIN SUCURSALES_CATALOGOS_DET B ON B.SUCURSAL_CATALOGO_ID = A.SUCURSAL_CATALOGO_ID "
        "JOIN SUCURSALES C ON C.SUCURSAL_ID = A.SUCURSAL_ID "
        "JOIN ALMACENES D ON D.ALMACEN_ID = B.ELEMENTO_ID "
        "WHERE A.NOM_TABLA = 'ALMACENES' AND ") + notInTransit.arg(QStringLiteral("D"));

    const bool branches = text::isYes(dm.usaSucursales());
    std::vector<db::Row> rows;
    int headId = 0;
    QString headName;
    if (!branches) {
        rows = dm.trTrans.query(QStringLiteral("SELECT A.ALMACEN_ID, A.NOMBRE FROM ALMACENES A "
                                               "WHERE A.OCULTO <> 'S' AND ") +
                                notInTransit.arg(QStringLiteral("A")) +
                                QStringLiteral(" ORDER BY A.NOMBRE"));
        const db::Row head = dm.trTrans.queryOne(QStringLiteral(
            "SELECT FIRST 1 SUCURSAL_ID, NOMBRE FROM SUCURSALES WHERE ES_MATRIZ ORDER BY SUCURSAL_ID"));
        if (head.isValid()) {
            headId = head[0].toInt();
            headName = head[1].toString();
        }
    } else {
        QString kind = QStringLiteral("T");
        if (Usuario.trimmed().toUpper() != u"SYSDBA") {
            const db::Row k = dm.trTrans.queryOne(
                QStringLiteral("SELECT FIRST 1 TIPO_SEL_ELEMS FROM USUARIOS_SUCURSALES "
                               "WHERE UPPER(USUARIO) = :USUARIO"),
                {{QStringLiteral("USUARIO"), Usuario.trimmed().toUpper()}});
            kind = k.isValid() ? k[0].toString().trimmed() : QString();
        }
        if (kind == u"T") {
            rows = dm.trTrans.query(catalogue + QStringLiteral(" ORDER BY C.NOMBRE, D.NOMBRE"));
        } else {
            rows = dm.trTrans.query(
                catalogue +
                    QStringLiteral(
                        " AND D.OCULTO <> 'S' AND A.SUCURSAL_ID IN ("
                        "SELECT UD.SUCURSAL_ID FROM USUARIOS_SUCURSALES U "
                        "JOIN USUARIOS_SUCURSALES_DET UD ON UD.USUARIO_SUCURSAL_ID = U.USUARIO_SUCURSAL_ID "
                        "JOIN SUCURSALES US ON US.SUCURSAL_ID = UD.SUCURSAL_ID "
                        "WHERE UPPER(U.USUARIO) = :USUARIO AND US.TIPO_ELEMENTO = 'S' AND US.ACTIVA) "
                        "ORDER BY D.NOMBRE"),
                {{QStringLiteral("USUARIO"), Usuario.trimmed().toUpper()}});
        }
    }

    QString answer;
    for (const db::Row &r : rows) {
        const int warehouseId = r["ALMACEN_ID"].toInt();
        const int branchId = branches ? r["SUCURSAL_ID"].toInt() : headId;
        const QString branchName = branches ? r["SUCURSAL"].toString() : headName;
        QString flag = inventory::ReadInventoryMode(dm.trTrans, {warehouseId, branchId});
        if (flag.isEmpty())
            flag = text::flag(false);
        answer += QStringLiteral("<Almacen><Nombre>") + r["NOMBRE"].toString() +
                  QStringLiteral("</Nombre><ID>") + QString::number(warehouseId) +
                  QStringLiteral("</ID><Sucursal>") + branchName +
                  QStringLiteral("</Sucursal><SucursalID>") + QString::number(branchId) +
                  QStringLiteral("</SucursalID><EsPuertaAbierta>") + flag +
                  QStringLiteral("</EsPuertaAbierta></Almacen>");
    }
    if (answer.isEmpty())
        return QString();
    return QStringLiteral("<Almacenes>") + answer + QStringLiteral("</Almacenes>");
}

QString Metodo::updateTInvGetArticulos(QString NombreBD, QString Usuario, QString Clave,
                                       int Cantidad, int Pagina, QString STotal, int almaId)
{
    const bool total = text::isYes(STotal);
    if (!total && Pagina < 0)
        throw MethodFailure(QStringLiteral("La página %1 no es válida: las páginas se cuentan desde 0.")
                                .arg(Pagina));
    if (!total && Cantidad < 0)
        throw MethodFailure(QStringLiteral("La cantidad de artículos por página %1 no es válida.")
                                .arg(Cantidad));
    const QString password = QuitarBuscar(Clave);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    dm.iniciarTransaccion();

    // The scope's by-line flag: anything but "N" (a scope without parameters too) restricts
    // the catalogue to the scope's lines.
    const int branchId = branchOf(dm, almaId);
    const db::Row parameters = parametersRow(dm, almaId, branchId);
    const bool byLine = !(parameters.isValid() && text::isNo(parameters["POR_LINEA"].toString()));
    db::Params params;
    QString from = QStringLiteral(
        " FROM ARTICULOS A "
        "LEFT JOIN CLAVES_ARTICULOS B ON B.ARTICULO_ID = A.ARTICULO_ID "
        "LEFT JOIN ROLES_CLAVES_ARTICULOS C ON C.ROL_CLAVE_ART_ID = B.ROL_CLAVE_ART_ID "
        "LEFT JOIN LINEAS_ARTICULOS D ON D.LINEA_ARTICULO_ID = A.LINEA_ARTICULO_ID "
        "LEFT JOIN GRUPOS_LINEAS E ON E.GRUPO_LINEA_ID = D.GRUPO_LINEA_ID "
        "LEFT JOIN LIBRES_ARTICULOS F ON F.ARTICULO_ID = A.ARTICULO_ID");
    if (byLine) {
        const db::Row warehouse = dm.trTrans.queryOne(
            QStringLiteral("SELECT ALMACEN_ID FROM ALMACENES WHERE ALMACEN_ID = :ALMACEN_ID"),
            {{QStringLiteral("ALMACEN_ID"), almaId}});
        if (!warehouse.isValid())
            throw MethodFailure(kBadWarehouse);
        from += QStringLiteral(
            " WHERE EXISTS (SELECT 1 FROM QDARVELO_LINEAS G WHERE G.LINEA_ID = D.LINEA_ARTICULO_ID "
            "AND G.ALMACEN_ID = :ALMACEN_ID AND G.SUCURSAL_ID = :SUCURSAL_ID)");
        params = {{QStringLiteral("ALMACEN_ID"), almaId}, {QStringLiteral("SUCURSAL_ID"), branchId}};
    }

    if (total) {
        const db::Row n = dm.trTrans.queryOne(QStringLiteral("SELECT COUNT(*)") + from, params);
        return QString::number(n[0].toInt64());
    }

    // A page beyond every possible row is empty.
    const qint64 skip = qint64(Cantidad) * qint64(Pagina);
    if (skip > INT_MAX)
        return valueList({});
    params.emplace_back(QStringLiteral("CANTIDAD"), Cantidad);
    params.emplace_back(QStringLiteral("SALTO"), int(skip));
    // Ordered by article and key, so that the pages neither overlap nor leave rows out.
    const std::vector<db::Row> rows = dm.trTrans.query(
        QStringLiteral("SELECT FIRST :CANTIDAD SKIP :SALTO A.ARTICULO_ID, A.NOMBRE, A.SEGUIMIENTO, "
                       "B.CLAVE_ARTICULO, C.NOMBRE AS ROL_NOMBRE, D.NOMBRE AS LINEA_NOMBRE, "
                       "A.UNIDAD_VENTA, E.NOMBRE AS GRUPO_NOMBRE, F.ABC, B.CONTENIDO_EMPAQUE") +
            from + QStringLiteral(" ORDER BY A.ARTICULO_ID, B.CLAVE_ARTICULO"),
        params);
    QStringList tuples;
    tuples.reserve(qsizetype(rows.size()));
    for (const db::Row &r : rows) {
        const db::Value &pieces = r["CONTENIDO_EMPAQUE"];
        const QString piecesText = pieces.isNull() ? QStringLiteral("1")
                                                   : text::formatShortest(pieces.toDouble());
        const QStringList values = {
            r["ARTICULO_ID"].toString(),
            catalogueText(r["NOMBRE"]),
            catalogueText(r["CLAVE_ARTICULO"]),
            catalogueText(r["ROL_NOMBRE"]),
            catalogueText(r["LINEA_NOMBRE"]),
            r["UNIDAD_VENTA"].toString(),
            catalogueText(r["GRUPO_NOMBRE"]),
            r["ABC"].toString(),
            piecesText,
            r["SEGUIMIENTO"].toString(),
        };
        QStringList quoted;
        for (const QString &v : values)
            quoted << quotedValue(v);
        tuples << u'(' + quoted.join(u',') + u')';
    }
    return valueList(tuples);
}

QString Metodo::updateTInvGetExisteRegistro(QString NombreBD, QString Usuario, QString Clave,
                                            QString Token, QString, QString, QString, QString,
                                            QString, QString, QString, QString, int AlmacenID,
                                            int RegistroAppID, int ArticuloID,
                                            QString EsPuertaAbiertaApp, QString)
{
    const QString password = QuitarBuscar(Clave);
    checkWindows1252("Token", Token);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    dm.iniciarTransaccion();
    const int branchId = branchOf(dm, AlmacenID);
    if (text::isYes(startEvent(dm, AlmacenID, branchId).door) && text::isNo(EsPuertaAbiertaApp))
        return kOpenDoorNotice;
    const db::Row r = dm.trTrans.queryOne(
        QStringLiteral("SELECT FIRST 1 ARVELO_ID FROM QDARVELO_INVENTARIO_APP "
                       "WHERE TOKEN_APP = :TOKEN AND REGISTRO_APP_ID = :APP_ID "
                       "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID "
                       "AND ARTICULO_ID = :ARTICULO_ID"),
        {{QStringLiteral("TOKEN"), Token},
         {QStringLiteral("APP_ID"), RegistroAppID},
         {QStringLiteral("ALMACEN_ID"), AlmacenID},
         {QStringLiteral("SUCURSAL_ID"), branchId},
         {QStringLiteral("ARTICULO_ID"), ArticuloID}});
    return text::flag(r.isValid() && r[0].toInt() > 0);
}

QString Metodo::updateVerificaReinicioApp(QString NombreBD, QString Usuario, QString Clave,
                                          QString Token, int AlmacenID)
{
    const QString password = QuitarBuscar(Clave);
    checkWindows1252("Token", Token);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    dm.iniciarTransaccion();
    const int branchId = branchOf(dm, AlmacenID);
    const db::Row r = dm.trTrans.queryOne(
        QStringLiteral("SELECT COUNT(ARVELO_ID) FROM QDARVELO_INVENTARIO_APP "
                       "WHERE TOKEN_APP = :TOKEN AND ALMACEN_ID = :ALMACEN_ID "
                       "AND SUCURSAL_ID = :SUCURSAL_ID"),
        {{QStringLiteral("TOKEN"), Token},
         {QStringLiteral("ALMACEN_ID"), AlmacenID},
         {QStringLiteral("SUCURSAL_ID"), branchId}});
    return text::flag(r[0].toInt64() == 0);
}

QString Metodo::updateValidaTipoInventario(QString NombreBD, QString Usuario, QString Clave,
                                           QString EsPuertaAbiertaApp, int AlmacenID)
{
    const QString password = QuitarBuscar(Clave);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    dm.iniciarTransaccion();
    const int branchId = branchOf(dm, AlmacenID);
    const QString door = startEvent(dm, AlmacenID, branchId).door;
    if (!text::isYes(door) && text::isYes(EsPuertaAbiertaApp))
        throw MethodFailure(kClosedDoorRefused);
    if (text::isYes(door) && text::isNo(EsPuertaAbiertaApp))
        throw MethodFailure(kOpenDoorRefused);

    const db::Row p = parametersRow(dm, AlmacenID, branchId);
    const bool c1 = flagSet(p, "CONTEO1_CERRADO");
    const bool c2 = flagSet(p, "CONTEO2_CERRADO");
    const bool c3 = flagSet(p, "CONTEO3_CERRADO");
    // Each later rule overrides an earlier one.
    QString current = QStringLiteral("0");
    if (!c1)
        current = QStringLiteral("1");
    if (c1 && !c2)
        current = QStringLiteral("2");
    if (c2 && !c3)
        current = QStringLiteral("3");
    if (c3)
        current = QStringLiteral("4");
    return QStringLiteral("Registrado,") + current;
}

QString Metodo::updateValidaInventarioIniciado(QString NombreBD, QString Usuario, QString Clave,
                                               int AlmacenID)
{
    const QString password = QuitarBuscar(Clave);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    dm.iniciarTransaccion();
    const int branchId = branchOf(dm, AlmacenID);
    return QString::number(startEvent(dm, AlmacenID, branchId).id);
}

QString Metodo::updateValidaPrefer(QString NombreBD, QString Usuario, QString Clave, int AlmacenID)
{
    const QString password = QuitarBuscar(Clave);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    dm.iniciarTransaccion();
    const int branchId = branchOf(dm, AlmacenID);
    static const char *const columns[] = {
        "PARAMETRO_ID", "POR_LINEA", "LINEA_ARTICULO_ID", "ENVIAR_A_CERO", "PASS",
        "CONTEO1_CERRADO", "CONTEO2_CERRADO", "SCONTEO1", "SCONTEO2", "SINICIALIZAR",
        "SGENINV", "PASSHABILITADO", "MODOREPORTEADOR", "DISCRETOS", "INICIALIZAR",
        "TOLERANCIA_A", "TOLERANCIA_B", "TOLERANCIA_C", "ALMACEN_ID", "EDITARCONTEOS",
        "CONTEO3_CERRADO", "SCONTEO3", "CONTEO_QR", "ALERTA_APP", "TIEMPO_ALERTA_APP",
        "SONIDO_ALERTA_APP",
    };
    QStringList names;
    for (const char *c : columns)
        names << QLatin1String(c);
    const db::Row p = parametersRow(dm, AlmacenID, branchId);
    if (!p.isValid())
        throw MethodFailure(kNoPreferences);
    QStringList values;
    for (const QString &name : names) {
        const QString text = valueText(p[name]);
        if (name.startsWith(QLatin1String("TOLERANCIA_"))) {
            // Written without quotes; a tolerance that is not set stays empty, like every
            // other value the row does not hold.
            bool correcta = false;
            values << (text.isEmpty() ? QString() : CadenaValida(text, correcta));
        } else {
            values << quotedValue(text);
        }
    }
    dm.trTrans.commit();
    return QStringLiteral("ok;(") + values.join(u',') + u')';
}

} // namespace server
