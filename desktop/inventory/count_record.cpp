#include "desktop/inventory/count_record.h"

#include "desktop/inventory/count_grid.h"
#include "inventory/scope_parameters.h"

#include "db/row.h"
#include "text/flags.h"

#include <exception>

namespace inventory {

using text::Decimal;

namespace recordTexts {

QString negative(int count)
{
    return QStringLiteral("La unidades de Conteo%1 no pueden ser negativas.").arg(count);
}

QString registered(double quantity, const QString &saleUnit, const text::NumberFormat &format)
{
    QString number = QString::number(quantity, 'g', 15);
    number.replace(u'.', format.decimal);
    return QStringLiteral("Se registraron ") + number + QStringLiteral(" unidades en ") + saleUnit + QStringLiteral(".");
}

} // namespace recordTexts

namespace {

// The names of the count and stamp columns of counts 1 to 3 (the only names put into SQL).
const QString kCount[] = {QStringLiteral("CONTEO1"), QStringLiteral("CONTEO2"), QStringLiteral("CONTEO3")};
const QString kSuffix[] = {QString(), QStringLiteral("2"), QStringLiteral("3")};

db::Value nullIfEmpty(const QString &text)
{
    return text.isEmpty() ? db::Value() : db::Value(text);
}

// The stamp columns of a count: suffixed by its number in an open-door inventory from
// count 2 on, unsuffixed otherwise.
QString stampSuffix(int count, bool openDoor)
{
    return openDoor ? kSuffix[count - 1] : QString();
}

} // namespace

QString RecordArticle::refusal() const
{
    if (status.trimmed() == u"B")
        return recordTexts::withdrawn;
    if (text::isNo(storable))
        return recordTexts::notStorable;
    return {};
}

CountRecord::CountRecord(db::Attachment company, Scope scope) : m_company(std::move(company)), m_scope(scope)
{
}

CountRecord::~CountRecord()
{
    m_registrar.reset();
    try {
        m_tr.rollbackIfActive();
    } catch (const std::exception &) {
    }
}

void CountRecord::start()
{
    m_registrar.reset();
    m_tr.rollbackIfActive();
    m_tr = m_company.startTransaction();
    m_registrar = std::make_unique<CountRegistrar>(m_tr, m_scope, deskPolicy());
    m_open = ClosedCounts::fromParameters(ScopeParametersRow::read(m_tr, m_scope).row()).openCount();
    m_draft = {};
}

CountRegistrar &CountRecord::registrar()
{
    if (!m_registrar)
        start();
    return *m_registrar;
}

QString CountRecord::doorMode() const
{
    return m_registrar ? m_registrar->doorMode() : QString();
}

ServerStamp CountRecord::serverStamp()
{
    if (!m_tr.isActive())
        start();
    const QDateTime now = m_tr.queryOne(QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE"))[0].toDateTime();
    ServerStamp s;
    s.date = now.date();
    s.time = QTime(now.time().hour(), now.time().minute(), now.time().second());
    s.dateTime = QDateTime(s.date, s.time);
    return s;
}

void CountRecord::prepareNew()
{
    start();
    m_draft.stamp = serverStamp();
}

bool CountRecord::prepareEdit(int rowId)
{
    start();
    db::Params params = scopeParams(m_scope);
    params.push_back({QStringLiteral("ARVELO_ID"), rowId});
    const db::Row r = m_tr.queryOne(QStringLiteral(
        "SELECT A.ARVELO_ID, A.ARTICULO_ID, A.CLAVE, A.LOCALIZACION, A.RESPONSABLE, A.CONTEO1, A.CONTEO2, A.CONTEO3 "
        "FROM QDARVELO_INVENTARIO A WHERE A.ARVELO_ID = :ARVELO_ID "
        "AND A.ALMACEN_ID = :ALMACEN_ID AND A.SUCURSAL_ID = :SUCURSAL_ID"),
        params);
    if (!r.isValid())
        return false;
    m_draft.rowId = r[0].toInt();
    if (auto a = articleById(r[1].toInt(), r[2].toString()))
        m_draft.article = *a;
    m_draft.article.id = r[1].toInt();
    m_draft.article.key = r[2].toString();
    m_draft.location = r[3].toString();
    m_draft.responsible = r[4].toString();
    for (int i = 0; i < 3; ++i)
        if (!r[5 + i].isNull())
            m_draft.counts[size_t(i)] = r[5 + i].toDecimal(2);
    m_draft.erpLocation = erpLocation(m_draft.article.id);
    return true;
}

std::optional<RecordArticle> CountRecord::articleById(int articleId, const QString &key)
{
    if (articleId < 1)
        return std::nullopt;
    registrar();
    const db::Row r = m_tr.queryOne(QStringLiteral(
        "SELECT A.NOMBRE, A.ESTATUS, A.ES_ALMACENABLE, A.CONTENIDO_UNIDAD_COMPRA, A.UNIDAD_VENTA, A.UNIDAD_COMPRA "
        "FROM ARTICULOS A WHERE A.ARTICULO_ID = :ARTICULO_ID"),
        {{QStringLiteral("ARTICULO_ID"), articleId}});
    if (!r.isValid())
        return std::nullopt;
    RecordArticle a;
    a.id = articleId;
    a.name = r[0].toString();
    a.status = r[1].toString();
    a.storable = r[2].toString();
    a.purchaseFactor = r[3].toDouble();
    a.saleUnit = r[4].toString();
    a.purchaseUnit = r[5].toString();
    a.key = key;
    if (a.key.isEmpty()) {
        const db::Row k = m_tr.queryOne(QStringLiteral("SELECT CLAVE_ARTICULO FROM GET_CLAVE_ART(:ARTICULO_ID)"),
                                        {{QStringLiteral("ARTICULO_ID"), articleId}});
        a.key = k.isValid() ? k[0].toString() : QString();
    }
    return a;
}

std::optional<RecordArticle> CountRecord::articleByKey(const QString &key)
{
    if (key.isEmpty())
        return std::nullopt;
    return articleById(registrar().findArticleByKey(key), key);
}

std::optional<RecordArticle> CountRecord::articleByName(const QString &name, const QString &typedKey)
{
    if (name.isEmpty())
        return std::nullopt;
    registrar();
    const db::Row r = m_tr.queryOne(QStringLiteral("SELECT FIRST 1 ARTICULO_ID FROM ARTICULOS WHERE NOMBRE = :NOMBRE "
                                                   "ORDER BY ARTICULO_ID"),
                                    {{QStringLiteral("NOMBRE"), name}});
    if (!r.isValid())
        return std::nullopt;
    const int id = r[0].toInt();
    QString key;
    if (!typedKey.isEmpty() &&
        m_tr.queryOne(QStringLiteral("SELECT C.CLAVE_ARTICULO FROM CLAVES_ARTICULOS C "
                                     "WHERE C.CLAVE_ARTICULO = :CLAVE_ARTICULO AND C.ARTICULO_ID = :ARTICULO_ID"),
                      {{QStringLiteral("CLAVE_ARTICULO"), typedKey}, {QStringLiteral("ARTICULO_ID"), id}})
            .isValid())
        key = typedKey;
    return articleById(id, key);
}

double CountRecord::presentationFactor(const QString &key, int articleId)
{
    try {
        bool fromColumn = false;
        return registrar().presentationFactor(key, articleId, &fromColumn).toDouble();
    } catch (const std::exception &) {
        return 1;
    }
}

QString CountRecord::erpLocation(int articleId)
{
    return articleId < 1 ? QString() : registrar().erpLocation(articleId);
}

void CountRecord::writeErpLocation(int articleId, const QString &location)
{
    registrar();
    const QString text = location.left(15);
    const db::Row r = m_tr.queryOne(QStringLiteral(
        "SELECT A.LOCALIZACION, A.NIVEL_ART_ID FROM NIVELES_ARTICULOS A "
        "WHERE A.ARTICULO_ID = :ARTICULO_ID AND A.ALMACEN_ID = :ALMACEN_ID"),
        {{QStringLiteral("ARTICULO_ID"), articleId}, {QStringLiteral("ALMACEN_ID"), m_scope.warehouseId}});
    if (r.isValid()) {
        m_tr.execute(QStringLiteral("UPDATE NIVELES_ARTICULOS SET LOCALIZACION = :LOCALIZACION WHERE NIVEL_ART_ID = :ID"),
                     {{QStringLiteral("LOCALIZACION"), text}, {QStringLiteral("ID"), r[1]}});
        return;
    }
    const int id = m_tr.queryOne(QStringLiteral("SELECT CATALOGO_ID FROM GEN_CATALOGO_ID"))[0].toInt();
    m_tr.execute(QStringLiteral(
        "INSERT INTO NIVELES_ARTICULOS (NIVEL_ART_ID, ARTICULO_ID, ALMACEN_ID, LOCALIZACION, INVENTARIO_MAXIMO, "
        "PUNTO_REORDEN, INVENTARIO_MINIMO) VALUES (:ID, :ARTICULO_ID, :ALMACEN_ID, :LOCALIZACION, 0, 0, 0)"),
        {{QStringLiteral("ID"), id},
         {QStringLiteral("ARTICULO_ID"), articleId},
         {QStringLiteral("ALMACEN_ID"), m_scope.warehouseId},
         {QStringLiteral("LOCALIZACION"), text}});
}

int CountRecord::newRowId()
{
    return m_tr.queryOne(QStringLiteral("SELECT DOCTO_ID FROM GEN_DOCTO_ID"))[0].toInt();
}

RecordSaveResult CountRecord::refuse(const QString &text, bool rollback)
{
    RecordSaveResult r;
    r.refusal = text;
    if (rollback) {
        m_registrar.reset();
        m_tr.rollbackIfActive();
        r.rolledBack = true;
    }
    return r;
}

void CountRecord::cancel()
{
    m_registrar.reset();
    m_tr.rollbackIfActive();
}

RecordSaveResult CountRecord::save(const RecordInput &input)
{
    try {
        registrar();
        if (m_open == 0)
            return refuse(recordTexts::countClosed);
        const std::optional<RecordArticle> article = articleById(input.articleId, input.key);
        if (!article)
            return refuse(recordTexts::useF4);
        if (!article->refusal().isEmpty())
            return refuse(article->refusal(), article->refusal() == recordTexts::withdrawn);
        if (!input.shown)
            return refuse(editRefusals::empty);
        const bool convert = input.purchaseUnit && article->purchaseFactor > 0;
        const double sale = convert ? *input.shown * article->purchaseFactor : *input.shown;
        const Decimal quantity = Decimal::fromDouble(sale, 2);
        if (quantity < Decimal(0, 2))
            return refuse(recordTexts::negative(m_open));

        const bool openDoor = text::isYes(doorMode());
        const QString count = kCount[m_open - 1];
        const QString suffix = stampSuffix(m_open, openDoor);
        const QString erp = erpLocation(article->id).trimmed();
        const db::Value erpValue = nullIfEmpty(erp);
        // Stamps of the open count, set only while they are empty (open door).
        const QString stampWhenEmpty = QStringLiteral(
            ", FECHA_CAPTURA%1 = IIF(FECHA_HORA_CAPTURA%1 IS NULL, :FECHA, FECHA_CAPTURA%1), "
            "HORA_CAPTURA%1 = IIF(FECHA_HORA_CAPTURA%1 IS NULL, :HORA, HORA_CAPTURA%1), "
            "FECHA_HORA_CAPTURA%1 = IIF(FECHA_HORA_CAPTURA%1 IS NULL, :FECHA_HORA, FECHA_HORA_CAPTURA%1)").arg(suffix);

        RecordSaveResult result;
        db::Params params = scopeParams(m_scope);
        params.push_back({QStringLiteral("ARTICULO_ID"), article->id});
        params.push_back({QStringLiteral("CANTIDAD"), quantity});
        params.push_back({QStringLiteral("LOCAL_VTG"), erpValue});
        auto addStamp = [&params](const ServerStamp &s) {
            params.push_back({QStringLiteral("FECHA"), s.date});
            params.push_back({QStringLiteral("HORA"), s.time});
            params.push_back({QStringLiteral("FECHA_HORA"), s.dateTime});
        };

        if (editing()) {
            // The row itself takes the new values, as long as it still holds what was read.
            const std::optional<Decimal> &was = m_draft.counts[size_t(m_open - 1)];
            params.push_back({QStringLiteral("ARVELO_ID"), m_draft.rowId});
            params.push_back({QStringLiteral("CLAVE"), input.key});
            params.push_back({QStringLiteral("LOCALIZACION"), input.location});
            params.push_back({QStringLiteral("RESPONSABLE"), input.responsible});
            params.push_back({QStringLiteral("ANT_ARTICULO_ID"), m_draft.article.id});
            params.push_back({QStringLiteral("ANT_LOCALIZACION"), m_draft.location});
            params.push_back({QStringLiteral("ANT_RESPONSABLE"), m_draft.responsible});
            params.push_back({QStringLiteral("ANT_CANTIDAD"), was ? db::Value(*was) : db::Value()});
            if (openDoor)
                addStamp(serverStamp());
            const int changed = m_tr.execute(
                QStringLiteral("UPDATE QDARVELO_INVENTARIO SET ARTICULO_ID = :ARTICULO_ID, CLAVE = :CLAVE, "
                               "LOCALIZACION = :LOCALIZACION, RESPONSABLE = :RESPONSABLE, %1 = :CANTIDAD, "
                               "LOCAL_VTG = :LOCAL_VTG, CALCULADO = 'N'%2 "
                               "WHERE ARVELO_ID = :ARVELO_ID AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID "
                               "AND ARTICULO_ID = :ANT_ARTICULO_ID "
                               "AND COALESCE(LOCALIZACION, '') = :ANT_LOCALIZACION "
                               "AND COALESCE(RESPONSABLE, '') = :ANT_RESPONSABLE "
                               "AND %1 IS NOT DISTINCT FROM CAST(:ANT_CANTIDAD AS NUMERIC(18,2))")
                    .arg(count, openDoor ? stampWhenEmpty : QString()),
                params);
            if (changed == 0)
                return refuse(recordTexts::rowChanged, true);
            result.rowId = m_draft.rowId;
            if (convert)
                result.converted = quantity.toDouble();
        } else {
            db::Params find = scopeParams(m_scope);
            find.push_back({QStringLiteral("ARTICULO_ID"), article->id});
            find.push_back({QStringLiteral("LOCALIZACION"), input.location});
            find.push_back({QStringLiteral("RESPONSABLE"), input.responsible});
            const db::Row target = m_tr.queryOne(QStringLiteral(
                "SELECT FIRST 1 A.ARVELO_ID FROM QDARVELO_INVENTARIO A "
                "WHERE A.ARTICULO_ID = :ARTICULO_ID "
                "AND UPPER(IIF(A.LOCALIZACION IS NULL, '', A.LOCALIZACION)) = UPPER(CAST(:LOCALIZACION AS VARCHAR(3))) "
                "AND UPPER(IIF(A.RESPONSABLE IS NULL, '', A.RESPONSABLE)) = UPPER(CAST(:RESPONSABLE AS VARCHAR(3))) "
                "AND A.ALMACEN_ID = :ALMACEN_ID AND A.SUCURSAL_ID = :SUCURSAL_ID ORDER BY A.ARVELO_ID"),
                find);
            if (target.isValid()) {
                result.rowId = target[0].toInt();
                result.merged = true;
                params.push_back({QStringLiteral("ARVELO_ID"), result.rowId});
                if (openDoor)
                    addStamp(serverStamp());
                m_tr.execute(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET %1 = COALESCE(%1, 0) + :CANTIDAD, "
                                            "LOCAL_VTG = :LOCAL_VTG%2 "
                                            "WHERE ARVELO_ID = :ARVELO_ID AND ALMACEN_ID = :ALMACEN_ID "
                                            "AND SUCURSAL_ID = :SUCURSAL_ID AND ARTICULO_ID = :ARTICULO_ID")
                                 .arg(count, openDoor ? stampWhenEmpty : QString()),
                             params);
            } else {
                result.rowId = newRowId();
                params.push_back({QStringLiteral("ARVELO_ID"), result.rowId});
                params.push_back({QStringLiteral("CLAVE"), input.key});
                params.push_back({QStringLiteral("LOCALIZACION"), input.location});
                params.push_back({QStringLiteral("RESPONSABLE"), input.responsible});
                addStamp(m_draft.stamp.dateTime.isValid() ? m_draft.stamp : serverStamp());
                m_tr.execute(QStringLiteral("INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, CLAVE, %1, LOCALIZACION, "
                                            "RESPONSABLE, ARTICULO_ID, CALCULADO, FECHA_CAPTURA%2, HORA_CAPTURA%2, "
                                            "FECHA_HORA_CAPTURA%2, ALMACEN_ID, LOCAL_VTG, SUCURSAL_ID) VALUES "
                                            "(:ARVELO_ID, :CLAVE, :CANTIDAD, :LOCALIZACION, :RESPONSABLE, :ARTICULO_ID, "
                                            "'N', :FECHA, :HORA, :FECHA_HORA, :ALMACEN_ID, :LOCAL_VTG, :SUCURSAL_ID)")
                                 .arg(count, suffix),
                             params);
                if (convert)
                    result.converted = quantity.toDouble();
            }
        }
        m_registrar.reset();
        m_tr.commit();
        result.saved = true;
        return result;
    } catch (...) {
        m_registrar.reset();
        try {
            m_tr.rollbackIfActive();
        } catch (const std::exception &) {
        }
        throw;
    }
}

} // namespace inventory
