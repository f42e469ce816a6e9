// The methods of the labels-and-prices app: its login with the company's branches, the
// user's rights, what a label shows of one article (prices, discount, stock, picture), a
// price change guarded by the minimum price, the label formats, the registration of a price
// changed outside the app, and the picture of a rendered label.
//
// Rights are the labels module's (QDETIQ_PERMISOS_USUARIOS / QDETIQ_DERECHOS_USUARIOS by the
// user's id in the ERP configuration database): "101" to query an article, "102" looked up
// by the article query, "104" to go below the minimum price. SYSDBA holds every right. Each
// call counts its own rights: nothing of one call is kept for the next.
#include "metodo.h"

#include "data_module.h"
#include "image_cache.h"
#include "label_image.h"
#include "label_prices.h"
#include "method_failure.h"
#include "server_context.h"

#include "db/error.h"
#include "db/row.h"
#include "text/base64.h"
#include "text/numbers.h"
#include "text/flags.h"

#include <QStringList>

#include <chrono>
#include <thread>

namespace server {
namespace {

const QString kKeyNotFound = QStringLiteral("<Error>No se encontró la clave solicitada.</Error>");
const QString kSysdba = QStringLiteral("SYSDBA");
constexpr int kKeyLength = 20;

// A price change that meets a concurrent change of the article's minimum price is made again
// from the start, in a new transaction, this many times at most.
constexpr int kPriceChangeAttempts = 5;

// The first column of the first row as an integer; 0 when there is no row.
int firstInt(const db::Transaction &tr, const QString &sql, const db::Params &params = {})
{
    const db::Row r = tr.queryOne(sql, params);
    return r.isValid() ? r[0].toInt() : 0;
}

// `ClaveArt` as the app sends it: "Buscar-" removed, "|diag1|" for "/" and "|diag2|" for
// "\" (when `slashes`), the first 20 characters.
QString articleKey(const QString &ClaveArt, bool slashes = true)
{
    QString key = QuitarBuscar(ClaveArt);
    if (slashes) {
        key.replace(QStringLiteral("|diag1|"), QStringLiteral("/"));
        key.replace(QStringLiteral("|diag2|"), QStringLiteral("\\"));
    }
    return key.left(kKeyLength);
}

// The article of a key (trimmed, without regard to case); 0 when none. Keys are unique, so
// at most keys that differ in letter case match; no ORDER BY, which would make the engine
// walk the primary key instead of the index on the upper-cased key.
int articleIdOfKey(const db::Transaction &tr, const QString &key)
{
    return firstInt(tr,
                    QStringLiteral("SELECT FIRST 1 ARTICULO_ID FROM CLAVES_ARTICULOS "
                                   "WHERE UPPER(CLAVE_ARTICULO) = UPPER(:CLAVE)"),
                    {{QStringLiteral("CLAVE"), key.trimmed()}});
}

// The user's id in the ERP configuration database (`ConexionConfig`).
int configUserId(TfrmDataModule &dm, const QString &Usuario, const QString &password)
{
    int id = 0;
    QString error;
    if (!dm.ConexionConfig(Usuario, password, id, error) || !error.isEmpty())
        throw MethodFailure(QStringLiteral("Conectando a la base de datos config: ") + error);
    return id;
}

// The user of a call whose rights are looked up: SYSDBA (any letter case) holds every right,
// any other user is found in the configuration database.
struct RightsUser {
    bool sysdba = false;
    int userId = 0;
};

// Connects the call (company, then the configuration database for a user other than SYSDBA)
// and starts its transaction.
RightsUser connectWithRights(TfrmDataModule &dm, const QString &NombreBD, const QString &Usuario,
                             const QString &password)
{
    dm.conectar(NombreBD, Usuario, password);
    const QString user = Usuario.toUpper().trimmed();
    RightsUser u;
    u.sysdba = user == kSysdba;
    u.userId = u.sysdba ? 0 : configUserId(dm, user, password);
    dm.iniciarTransaccion();
    return u;
}

// `VerificaPermiso`: the rows of the right granted to the user.
int VerificaPermiso(const db::Transaction &tr, const QString &objectKey, int userId)
{
    return firstInt(tr,
                    QStringLiteral("SELECT COUNT(*) FROM QDETIQ_DERECHOS_USUARIOS "
                                   "WHERE USUARIO_ID = :USUARIO_ID AND CLAVE_OBJETO = :CLAVE"),
                    {{QStringLiteral("USUARIO_ID"), userId}, {QStringLiteral("CLAVE"), objectKey}});
}

// "S" when prices are shown and entered with tax (preference "PrecioConImpto"), else "N".
QString taxFlag(const db::Transaction &tr)
{
    const db::Row r = tr.queryOne(QStringLiteral(
        "SELECT FIRST 1 VALOR FROM QDETIQ_PREFER WHERE UPPER(NOMBRE) = UPPER('PrecioConImpto')"));
    return text::flag(r.isValid() && text::isYes(r[0].toString()));
}

// The branch of that name; 0 when none.
int branchIdByName(const db::Transaction &tr, const QString &name)
{
    return firstInt(tr,
                    QStringLiteral("SELECT FIRST 1 SUCURSAL_ID FROM SUCURSALES WHERE NOMBRE = :NOMBRE "
                                   "ORDER BY SUCURSAL_ID"),
                    {{QStringLiteral("NOMBRE"), name}});
}

text::Decimal decimalOf(const db::Value &v)
{
    return v.isNull() ? text::Decimal() : v.toDecimal(6);
}

// Amounts of the answers: "#,#0.00" with "." and ",", whatever the machine's locale.
QString amount(const text::Decimal &v)
{
    return text::formatFloat(v, u"#,#0.00");
}

QString element(const char *name, const QString &value)
{
    const QString n = QLatin1String(name);
    return u'<' + n + u'>' + value + QStringLiteral("</") + n + u'>';
}

QString priceElement(const QString &listName, const text::Decimal &price)
{
    const text::Decimal shown = price > text::Decimal() ? price : text::Decimal();
    return QStringLiteral("<Precio>") + element("Nombre", listName.trimmed()) +
           element("Importe", amount(shown)) + QStringLiteral("</Precio>");
}

QString stockElement(const QString &warehouse, const db::Value &stock)
{
    return QStringLiteral("<ExistenciasDet>") + element("Almacen", warehouse) +
           element("Existencia", amount(decimalOf(stock))) + QStringLiteral("</ExistenciasDet>");
}

// The walk-in customer of REGISTRY 'CLIENTE_EVENTUAL_ID'; 0 when missing or not a number.
int walkInCustomer(const db::Transaction &tr)
{
    const db::Row r = tr.queryOne(QStringLiteral(
        "SELECT VALOR FROM REGISTRY WHERE NOMBRE = 'CLIENTE_EVENTUAL_ID'"));
    if (!r.isValid())
        return 0;
    bool ok = false;
    const int id = r[0].toString().trimmed().toInt(&ok);
    return ok ? id : 0;
}

// The prices and stock of a company without branches: the first five price lists of the
// labels module by name, the stock of every warehouse.
QString pricesWithoutBranches(const db::Transaction &tr, int articleId, const QString &tax)
{
    const std::vector<db::Row> lists = tr.query(QStringLiteral(
        "SELECT FIRST 5 E.PRECIO_EMPRESA_ID, E.NOMBRE FROM PRECIOS_EMPRESA E "
        "JOIN QDETIQ_PRECIOS_EMPRESA Q ON Q.PRECIO_EMPRESA_ID = E.PRECIO_EMPRESA_ID "
        "ORDER BY E.NOMBRE"));
    db::Params params = {{QStringLiteral("ART"), articleId}, {QStringLiteral("IMP"), tax}};
    for (int i = 0; i < 5; ++i)
        params.emplace_back(QStringLiteral("P%1").arg(i + 1),
                            i < int(lists.size()) ? lists[size_t(i)][0].toInt() : 0);
    const db::Row prices = tr.queryOne(
        QStringLiteral("SELECT PRECIO1, PRECIO2, PRECIO3, PRECIO4, PRECIO5 "
                       "FROM PRECIOS_ART(:ART, :IMP, :P1, :P2, :P3, :P4, :P5)"),
        params);
    QString answer;
    for (size_t i = 0; i < lists.size(); ++i)
        answer += priceElement(lists[i][1].toString(),
                               prices.isValid() ? decimalOf(prices[int(i)]) : text::Decimal());
    answer += QStringLiteral("</Precios><Existencias>");
    const std::vector<db::Row> stock = tr.query(
        QStringLiteral("SELECT A.NOMBRE, (SELECT E.EXISTENCIA FROM "
                       "GET_EXIS_ART_SUCURSAL(A.ALMACEN_ID, :ART, 0) E) "
                       "FROM ALMACENES A ORDER BY A.NOMBRE"),
        {{QStringLiteral("ART"), articleId}});
    for (const db::Row &r : stock)
        answer += stockElement(r[0].toString(), r[1]);
    return answer + QStringLiteral("</Existencias></Articulo>");
}

// The prices and stock of a branch: the price lists and warehouses of its catalogues.
QString pricesOfBranch(const db::Transaction &tr, int articleId, const QString &tax,
                       const QString &branchName)
{
    const int branchId = branchIdByName(tr, branchName);
    const db::Params params = {{QStringLiteral("ART"), articleId},
                               {QStringLiteral("IMP"), tax},
                               {QStringLiteral("SUC"), branchId}};
    const db::Row catalogue = tr.queryOne(
        QStringLiteral("SELECT FIRST 1 SUCURSAL_CATALOGO_ID, TIPO_SEL_ELEMS FROM SUCURSALES_CATALOGOS "
                       "WHERE SUCURSAL_ID = :SUC AND NOM_TABLA = 'PRECIOS_EMPRESA'"),
        {{QStringLiteral("SUC"), branchId}});
    const QString price = QStringLiteral(
        "(SELECT P.PRECIO1 FROM PRECIOS_ART(:ART, :IMP, E.PRECIO_EMPRESA_ID, 0, 0, 0, 0) P)");
    std::vector<db::Row> lists;
    const QString kind = catalogue.isValid() ? catalogue[1].toString().trimmed() : QString();
    if (kind == u"S") {
        lists = tr.query(QStringLiteral("SELECT E.NOMBRE, ") + price +
                             QStringLiteral(" FROM SUCURSALES_CATALOGOS_DET D "
                                            "JOIN PRECIOS_EMPRESA E ON E.PRECIO_EMPRESA_ID = D.ELEMENTO_ID "
                                            "WHERE D.SUCURSAL_CATALOGO_ID = :CAT "
                                            "ORDER BY D.SUCURSAL_CATALOGO_DET_ID"),
                         {{QStringLiteral("ART"), articleId},
                          {QStringLiteral("IMP"), tax},
                          {QStringLiteral("CAT"), catalogue[0].toInt()}});
    } else if (kind == u"T") {
        lists = tr.query(QStringLiteral("SELECT E.NOMBRE, ") + price +
                             QStringLiteral(" FROM PRECIOS_EMPRESA E ORDER BY E.NOMBRE"),
                         {{QStringLiteral("ART"), articleId}, {QStringLiteral("IMP"), tax}});
    }
    QString answer;
    for (const db::Row &r : lists)
        answer += priceElement(r[0].toString(), decimalOf(r[1]));
    answer += QStringLiteral("</Precios><Existencias>");
    const std::vector<db::Row> stock = tr.query(
        QStringLiteral("SELECT A.NOMBRE, (SELECT X.EXISTENCIA FROM "
                       "GET_EXIS_ART_SUCURSAL(A.ALMACEN_ID, :ART, :SUC) X) "
                       "FROM SUCURSALES_CATALOGOS C "
                       "JOIN SUCURSALES_CATALOGOS_DET D ON D.SUCURSAL_CATALOGO_ID = C.SUCURSAL_CATALOGO_ID "
                       "JOIN ALMACENES A ON A.ALMACEN_ID = D.ELEMENTO_ID "
                       "WHERE C.SUCURSAL_ID = :SUC AND C.NOM_TABLA = 'ALMACENES' "
                       "ORDER BY D.SUCURSAL_CATALOGO_DET_ID"),
        {params[0], params[2]});
    for (const db::Row &r : stock)
        answer += stockElement(r[0].toString(), r[1]);
    return answer + QStringLiteral("</Existencias></Articulo>");
}

// `ModificarPrecios`: one price of the article in one list, with the tax taken out when
// prices are entered with tax. A price not above 0 writes nothing. A failing tax conversion
// fails the call. Does not commit.
void ModificarPrecios(const db::Transaction &tr, int listId, int articleId, int currencyId,
                      const QString &tax, const text::Decimal &price)
{
    text::Decimal value = price;
    if (text::isYes(tax)) {
        const db::Row r = tr.queryOne(
            QStringLiteral("SELECT PRECIO FROM PRECIO_CON_IMPTO(:ART, :PRECIO, 'S', 'Q', 'N')"),
            {{QStringLiteral("ART"), articleId}, {QStringLiteral("PRECIO"), price}});
        if (!r.isValid())
            throw MethodFailure(QStringLiteral("No se pudo quitar el impuesto al precio %1.")
                                    .arg(price.toString()));
        value = decimalOf(r[0]);
    }
    if (!(value > text::Decimal()))
        return;
    const db::Params key = {{QStringLiteral("ART"), articleId},
                            {QStringLiteral("LISTA"), listId},
                            {QStringLiteral("PRECIO"), value}};
    const QString update = QStringLiteral(
        "UPDATE PRECIOS_ARTICULOS SET PRECIO = :PRECIO, FECHA_HORA_ULT_MODIF = CURRENT_TIMESTAMP "
        "WHERE ARTICULO_ID = :ART AND PRECIO_EMPRESA_ID = :LISTA");
    if (tr.execute(update, key) > 0)
        return;
    db::Params row = key;
    row.emplace_back(QStringLiteral("MONEDA"), currencyId > 0 ? db::Value(currencyId) : db::Value());
    try {
        tr.execute(QStringLiteral("INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, "
                                  "PRECIO_EMPRESA_ID, PRECIO, MONEDA_ID, MARGEN, FECHA_HORA_ULT_MODIF) "
                                  "VALUES (-1, :ART, :LISTA, :PRECIO, :MONEDA, 0, CURRENT_TIMESTAMP)"),
                   row);
    } catch (const db::Error &e) {
        // Another connection inserted the row and committed meanwhile: it is updated.
        if (!db::isUniqueViolation(e))
            throw;
        tr.execute(update, key);
    }
}

// The price list of a name (without regard to case); 0 when none.
int priceListId(const db::Transaction &tr, const QString &name)
{
    return firstInt(tr,
                    QStringLiteral("SELECT FIRST 1 PRECIO_EMPRESA_ID FROM PRECIOS_EMPRESA "
                                   "WHERE UPPER(NOMBRE) = UPPER(:NOMBRE) ORDER BY PRECIO_EMPRESA_ID"),
                    {{QStringLiteral("NOMBRE"), name}});
}

struct PriceChange {
    QString key;          // the article key, unescaped
    QString Precios;
    QString Sucursal;
    bool sysdba = false;
    int userId = 0;
};

// One attempt of a price change, in the call's transaction: every price or none.
void changePricesOnce(TfrmDataModule &dm, const PriceChange &c)
{
    dm.iniciarTransaccion();
    const db::Transaction &tr = dm.trTrans;
    const int articleId = articleIdOfKey(tr, c.key);
    const QString tax = taxFlag(tr);
    if (articleId == 0)
        throw MethodFailure(QStringLiteral("No se encontró el artículo con clave: ") + c.key.trimmed());
    const int branchId =
        text::isYes(dm.usaSucursales()) ? branchIdByName(tr, c.Sucursal.trimmed()) : 0;

    // The minimum price stays as read until this call ends: a concurrent change of it waits
    // for this transaction (or this one is made again after it).
    tr.query(QStringLiteral("SELECT PRECIO_ARTICULO_ID FROM PRECIOS_ARTICULOS "
                            "WHERE ARTICULO_ID = :ART AND PRECIO_EMPRESA_ID = :LISTA "
                            "FOR UPDATE WITH LOCK"),
             {{QStringLiteral("ART"), articleId}, {QStringLiteral("LISTA"), kMinimumPriceList}});
    const db::Row minimum = tr.queryOne(
        QStringLiteral("SELECT PRECIO1 FROM PRECIOS_ART(:ART, :IMP, :LISTA, 0, 0, 0, 0, :SUC)"),
        {{QStringLiteral("ART"), articleId},
         {QStringLiteral("IMP"), tax},
         {QStringLiteral("LISTA"), kMinimumPriceList},
         {QStringLiteral("SUC"), branchId}});
    const text::Decimal minimumBefore = minimum.isValid() ? decimalOf(minimum[0]) : text::Decimal();
    const int currencyId = firstInt(tr, QStringLiteral(
        "SELECT FIRST 1 MONEDA_ID FROM MONEDAS WHERE ES_PREDET = 'S' ORDER BY MONEDA_ID"));

    const std::optional<PriceChangeLists> lists = splitPriceChange(c.Precios);
    if (!lists)
        throw MethodFailure(QStringLiteral(
            "Los precios deben traer los nombres de las listas y los precios separados por \"|\"."));

    const bool hasRight = c.sysdba || VerificaPermiso(tr, QStringLiteral("104"), c.userId) > 0;
    const db::Row grant = tr.queryOne(QStringLiteral(
        "SELECT AUTORIZABLE FROM QDETIQ_PERMISOS_USUARIOS WHERE CLAVE_OBJETO = '104'"));
    const bool grantable = grant.isValid() && text::isYes(grant[0].toString());

    // First pass: the minimum price list, so that the other lists are checked against it.
    for (qsizetype i = 0; i < lists->names.size(); ++i) {
        const QString name = lists->names[i].trimmed();
        if (name.isEmpty() || i >= lists->prices.size() || lists->prices[i].trimmed().isEmpty())
            continue;
        try {
            if (priceListId(tr, name) == kMinimumPriceList)
                ModificarPrecios(tr, kMinimumPriceList, articleId, currencyId, tax,
                                 priceFromText(lists->prices[i]));
        } catch (const std::exception &) {
            // Checked and written again in the second pass, where a failure ends the call.
        }
    }

    // Second pass: every list.
    for (qsizetype i = 0; i < lists->names.size(); ++i) {
        const QString name = lists->names[i].trimmed();
        if (name.isEmpty())
            continue;
        const int listId = priceListId(tr, name);
        if (listId == 0)
            throw MethodFailure(QStringLiteral("Lista de precios no encontrada: ") + name);
        if (i >= lists->prices.size())
            throw MethodFailure(QStringLiteral("Falta el precio de la lista de precios: ") + name);
        const QString priceText = lists->prices[i].trimmed();
        if (priceText.isEmpty())
            continue;
        PriceCheck check;
        check.minimumList = listId == kMinimumPriceList;
        check.hasRight = hasRight;
        check.grantable = grantable;
        check.price = priceFromText(priceText);
        check.minimumBefore = minimumBefore;
        if (!check.minimumList && !grantable) {
            const db::Row now = tr.queryOne(
                QStringLiteral("SELECT FIRST 1 PRECIO, PRECIO_CON_IMPTO FROM ORSP_VE_PRECIOS_ART(:ART, 'N', 0) "
                               "WHERE PRECIO_EMPRESA_ID = :LISTA"),
                {{QStringLiteral("ART"), articleId}, {QStringLiteral("LISTA"), kMinimumPriceList}});
            if (now.isValid())
                check.currentMinimum = decimalOf(now[text::isYes(tax) ? 1 : 0]);
        }
        switch (decidePrice(check)) {
        case PriceDecision::Write:
            ModificarPrecios(tr, listId, articleId, currencyId, tax, check.price);
            break;
        case PriceDecision::Leave:
            break;
        case PriceDecision::BelowMinimum:
            throw MethodFailure(belowMinimumMessage());
        }
    }
    dm.trTrans.commit();
}

} // namespace

QString Metodo::updateValidaUsuarioEtiq(QString NombreBD, QString Usuario, QString Clave)
{
    const QString password = QuitarBuscar(Clave);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    dm.iniciarTransaccion();
    const db::Transaction &tr = dm.trTrans;
    const bool branches = text::isYes(dm.usaSucursales());
    QString list;
    if (branches) {
        const QString user = Usuario.toUpper();
        std::vector<db::Row> rows;
        const QString all = QStringLiteral(
            "SELECT NOMBRE FROM SUCURSALES WHERE TIPO_ELEMENTO = 'S' ORDER BY SUCURSAL_ID");
        if (user.trimmed() == kSysdba) {
            rows = tr.query(all);
        } else {
            const db::Row head = tr.queryOne(
                QStringLiteral("SELECT USUARIO_SUCURSAL_ID, TIPO_SEL_ELEMS FROM USUARIOS_SUCURSALES "
                               "WHERE USUARIO = :USUARIO"),
                {{QStringLiteral("USUARIO"), user}});
            if (head.isValid() && head[1].toString().trimmed() == u"T")
                rows = tr.query(all);
            else if (head.isValid())
                rows = tr.query(
                    QStringLiteral("SELECT S.NOMBRE FROM USUARIOS_SUCURSALES_DET D "
                                   "JOIN SUCURSALES S ON S.SUCURSAL_ID = D.SUCURSAL_ID "
                                   "WHERE D.USUARIO_SUCURSAL_ID = :ID AND S.TIPO_ELEMENTO = 'S' "
                                   "ORDER BY D.USUARIO_SUCURSAL_DET_ID"),
                    {{QStringLiteral("ID"), head[0].toInt()}});
        }
        for (const db::Row &r : rows)
            list += element("Sucursal", r[0].toString());
    }
    return QStringLiteral("<UsoSucursales>") +
           element("Manejasucursales", text::flag(branches)) +
           element("Sucursales", list) + QStringLiteral("</UsoSucursales>");
}

QString Metodo::updateGetPermisosUsuario(QString NombreBD, QString Usuario, QString Clave)
{
    const QString password = QuitarBuscar(Clave);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    const RightsUser login = connectWithRights(dm, NombreBD, Usuario, password);
    const std::vector<db::Row> rights = dm.trTrans.query(QStringLiteral(
        "SELECT CLAVE_OBJETO FROM QDETIQ_PERMISOS_USUARIOS WHERE AUTORIZABLE = 'S' "
        "ORDER BY CLAVE_OBJETO"));
    QStringList keys, flags;
    for (const db::Row &r : rights) {
        const QString key = r[0].toString();
        keys << key;
        flags << text::flag(login.sysdba || VerificaPermiso(dm.trTrans, key, login.userId) > 0);
    }
    return QStringLiteral("<Permisos>") + element("ClavesObjetos", keys.join(u',')) +
           element("ObjetoPermiso", flags.join(u',')) + QStringLiteral("</Permisos>");
}

QString Metodo::updateEtiqGetArticulos(QString NombreBD, QString Usuario, QString Clave,
                                       QString ClaveArt, QString Sucursal)
{
    const QString password = QuitarBuscar(Clave);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    const RightsUser login = connectWithRights(dm, NombreBD, Usuario, password);
    const db::Transaction &tr = dm.trTrans;

    if (!login.sysdba && VerificaPermiso(tr, QStringLiteral("101"), login.userId) == 0)
        return kKeyNotFound;

    const QString key = articleKey(ClaveArt);
    const int articleId = articleIdOfKey(tr, key);
    const int customer = walkInCustomer(tr);
    if (articleId == 0)
        return QString();

    const db::Row article = tr.queryOne(
        QStringLiteral("SELECT NOMBRE, UNIDAD_VENTA FROM ARTICULOS WHERE ARTICULO_ID = :ART"),
        {{QStringLiteral("ART"), articleId}});
    // A picture that cannot be read leaves the picture empty; the label is still answered.
    QByteArray picture;
    try {
        picture = articlePicture(tr, m_context.programFolder, imageCacheFolderName(NombreBD),
                                 articleId);
    } catch (const std::exception &) {
    }
    const QString tax = taxFlag(tr);
    const db::Row discount = tr.queryOne(
        QStringLiteral("SELECT DESCUENTO FROM GET_POLS_DSCTO_ARTCLI(:CLI, :ART, CURRENT_TIMESTAMP)"),
        {{QStringLiteral("CLI"), customer}, {QStringLiteral("ART"), articleId}});

    QString answer = QStringLiteral("<Articulo>") +
                     element("Nombre", article.isValid() ? article[0].toString() : QString()) +
                     element("Clave", key.trimmed()) +
                     element("Umed", article.isValid() ? article[1].toString() : QString()) +
                     element("Descuento",
                             amount(discount.isValid() ? decimalOf(discount[0]) : text::Decimal())) +
                     element("Imagen", QString::fromLatin1(text::toBase64(picture))) +
                     element("TieneImpuesto", tax) + QStringLiteral("<Precios>");
    // The right "102" (to see prices) changes nothing in the answer: the app asks for it
    // through updateGetPermisosUsuario.
    answer += text::isYes(dm.usaSucursales()) ? pricesOfBranch(tr, articleId, tax, Sucursal)
                                         : pricesWithoutBranches(tr, articleId, tax);
    return QStringLiteral("<Articulos>") + answer + QStringLiteral("</Articulos>");
}

QString Metodo::updateEtiqGetArticulosPrecios(QString NombreBD, QString Usuario, QString Clave,
                                              QString ClaveArt, QString Precios, QString Sucursal)
{
    const QString password = QuitarBuscar(Clave);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    PriceChange change;
    change.sysdba = Usuario == kSysdba;
    change.userId = change.sysdba ? 0 : configUserId(dm, Usuario, password);
    change.key = articleKey(ClaveArt);
    change.Precios = Precios;
    change.Sucursal = Sucursal;
    for (int attempt = 1;; ++attempt) {
        try {
            changePricesOnce(dm, change);
            return QStringLiteral("Ok");
        } catch (const db::Error &e) {
            if (!db::isUpdateConflict(e) || attempt == kPriceChangeAttempts)
                throw;
            dm.trTrans.rollbackIfActive();
            std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
        }
    }
}

QString Metodo::updateEtiqGetFormasFR3(QString NombreBD, QString Usuario, QString Clave)
{
    const QString password = QuitarBuscar(Clave);
    TDataPDF form(m_context);
    QString error;
    if (!form.Conexion(NombreBD, Usuario, password, error) || !error.isEmpty())
        throw MethodFailure(QStringLiteral("Conectando a la base de datos: ") + error);
    form.dm.iniciarTransaccion();
    const std::vector<db::Row> rows = form.dm.trTrans.query(QStringLiteral(
        "SELECT FORMA_NO_ALPASO_ID, FORMA, FEED, TIPO FROM QDETIQ_FORMA_NO_ALPASO "
        "WHERE ES_APP = 'S' ORDER BY FORMA"));
    const QString sep = QStringLiteral("_SEP_INT_");
    QString answer;
    for (const db::Row &r : rows) {
        const QString kind = r[3].toString();
        answer += r[0].toString() + sep + r[1].toString() + sep + r[2].toString() + sep +
                  (kind.isEmpty() ? QStringLiteral("I") : kind) + sep + QStringLiteral("_SEP_PRI_");
    }
    return answer;
}

QString Metodo::updateSetExterna(QString NombreBD, QString Usuario, QString Clave,
                                 QString ClaveArt, QString Registro, QString Observaciones,
                                 double Uniades)
{
    const QString password = QuitarBuscar(Clave);
    TfrmDataModule dm(m_context.programFolder, m_context.connections.get());
    dm.conectar(NombreBD, Usuario, password);
    dm.iniciarTransaccion();
    const int articleId = articleIdOfKey(dm.trTrans, articleKey(ClaveArt, false));
    if (articleId <= 0)
        return QStringLiteral("Registrado");
    dm.trTrans.execute(
        QStringLiteral("INSERT INTO QDETIQ_ART_CON_PRECIO_MODIF (PRECIO_MODIF_ID, ARTICULO_ID, COSTO, "
                       "COSTOULTCOMP, VARIACION, FECHA, DOCTO_CM_DET_ID, FECHA_CREACION, UNIDADES, "
                       "CLAVE_REGISTRO, OBSERVACIONES) VALUES (-1, :ART, 0, 0, 0, CURRENT_TIMESTAMP, 0, "
                       "CURRENT_TIMESTAMP, :UNIDADES, :REGISTRO, :OBSERVACIONES)"),
        {{QStringLiteral("ART"), articleId},
         {QStringLiteral("UNIDADES"), Uniades},
         {QStringLiteral("REGISTRO"), Registro},
         {QStringLiteral("OBSERVACIONES"), Observaciones}});
    dm.trTrans.commit();
    return QStringLiteral("Registrado");
}

QString Metodo::updateEtiqGetTicket(QString NombreBD, QString Usuario, QString Clave,
                                    QString ClaveArt, int IdForma)
{
    const QString password = QuitarBuscar(Clave);
    TDataPDF form(m_context);
    QString error;
    if (!form.Conexion(NombreBD, Usuario, password, error) || !error.isEmpty())
        throw MethodFailure(QStringLiteral("Conectando a la base de datos: ") + error);
    form.dm.iniciarTransaccion();
    const db::Transaction &tr = form.dm.trTrans;
    const int articleId = articleIdOfKey(tr, articleKey(ClaveArt));
    if (articleId == 0)
        throw MethodFailure(kKeyNotFound);
    const db::Row folder = tr.queryOne(QStringLiteral(
        "SELECT FIRST 1 VALOR FROM QDETIQ_PREFER WHERE NOMBRE = 'RutaFormasApp'"));
    if (!folder.isValid() || folder[0].toString().trimmed().isEmpty())
        throw MethodFailure(
            QStringLiteral("Configure la ruta de formas a usar por la App desde el servidor."));
    const QByteArray jpeg = form.GeneraPDF(articleId, IdForma, error);
    if (!error.isEmpty())
        throw MethodFailure(error);
    // A report without a page gives no picture.
    const QString encoded =
        jpeg.isEmpty() ? QStringLiteral("Error") : QString::fromLatin1(text::toBase64(jpeg));
    return QStringLiteral("Ok_XSPX_") + encoded;
}

} // namespace server
