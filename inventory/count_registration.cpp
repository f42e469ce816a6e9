#include "inventory/count_registration.h"

#include "db/error.h"
#include "db/row.h"
#include "text/dates.h"
#include "text/flags.h"

namespace inventory {
namespace {

using text::Decimal;

const QChar kEndOfFile(26);

// The first column of a look-up's first row as an id, 0 when it finds none.
int firstId(db::Statement &find)
{
    find.open();
    const int id = find.fetch() ? find.row()[0].toInt() : 0;
    find.close();
    return id;
}

bool emptyOrEof(const QString &s)
{
    return s.isEmpty() || (s.size() == 1 && s[0] == kEndOfFile);
}

// Column names of count n (fixed list, never built from outside text).
const QString &countColumn(int n)
{
    static const QString c[] = {QStringLiteral("CONTEO1"), QStringLiteral("CONTEO2"), QStringLiteral("CONTEO3")};
    return c[n - 1];
}

const QString &userColumn(int n)
{
    static const QString c[] = {QStringLiteral("USUARIO_CONTEO1"), QStringLiteral("USUARIO_CONTEO2"),
                                QStringLiteral("USUARIO_CONTEO3")};
    return c[n - 1];
}

// "" for count 1 and closed door; "2"/"3" for the later counts of an open door.
QString stampSuffix(int n, bool openDoor)
{
    return (openDoor && n > 1) ? QString::number(n) : QString();
}

QDateTime wholeSeconds(const QDateTime &t)
{
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

text::CaptureStamp readStamps(const QString &field)
{
    const std::optional<text::CaptureStamp> stamp = text::parseCaptureStamp(field);
    if (!stamp)
        throw CaptureError(QStringLiteral("\"%1\" no es una fecha y hora válida.").arg(field));
    return *stamp;
}

} // namespace

RegistrationPolicy deskPolicy()
{
    return RegistrationPolicy{};
}

RegistrationPolicy phonePolicy(const QString &user)
{
    RegistrationPolicy p;
    p.numbers = text::NumberFormat::invariant();
    p.convertCountFirst = false;
    p.requireLocationAndResponsible = true;
    p.countUser = user;
    return p;
}

int countNumber(const QString &text)
{
    if (text == u"1")
        return 1;
    if (text == u"2")
        return 2;
    if (text == u"3")
        return 3;
    return 0;
}

CountRegistrar::CountRegistrar(db::Transaction transaction, Scope scope, RegistrationPolicy policy)
    : m_tr(std::move(transaction)), m_scope(scope), m_policy(std::move(policy))
{
    readEvents();
}

db::Statement &CountRegistrar::statement(const QString &name, const QString &sql, bool raw)
{
    auto it = m_statements.find(name);
    if (it == m_statements.end())
        it = m_statements.emplace(name, m_tr.prepare(sql, raw)).first;
    return it->second;
}

void CountRegistrar::readEvents()
{
    // The last of the events that opened and closed the counts (1 "Inicializa" to 4
    // "CerrarC3") and when it was recorded, with the door of the start: one row, one
    // exchange with the server.
    db::Statement &st = statement(QStringLiteral("events"), QStringLiteral(R"SQL(
EXECUTE BLOCK (ALM INTEGER = ?, SUC INTEGER = ?)
RETURNS (STEP INTEGER, REFERENCE TIMESTAMP, DOOR TYPE OF COLUMN QDARVELO_EVENTOS.ES_PUERTA_ABIERTA)
AS
DECLARE S INTEGER;
DECLARE AT_TIME TIMESTAMP;
DECLARE OPEN_DOOR TYPE OF COLUMN QDARVELO_EVENTOS.ES_PUERTA_ABIERTA;
BEGIN
  STEP = 0;
  FOR SELECT DECODE(EVENTO, 'Inicializa', 1, 'CerrarC1', 2, 'CerrarC2', 3, 'CerrarC3', 4),
             FECHA_HORA, ES_PUERTA_ABIERTA
      FROM QDARVELO_EVENTOS WHERE ALMACEN_ID = :ALM AND SUCURSAL_ID = :SUC
      AND EVENTO IN ('Inicializa', 'CerrarC1', 'CerrarC2', 'CerrarC3')
      INTO :S, :AT_TIME, :OPEN_DOOR DO
  BEGIN
    IF (S = 1) THEN DOOR = OPEN_DOOR;
    IF (S >= STEP) THEN
    BEGIN
      STEP = S;
      REFERENCE = AT_TIME;
    END
  END
  SUSPEND;
END
)SQL"), true);
    st.set(0, m_scope.warehouseId);
    st.set(1, m_scope.branchId);
    const db::Row r = st.single();
    m_currentCount = r[0].toInt();
    if (m_currentCount > 0)
        m_reference = wholeSeconds(r[1].toDateTime());
    m_doorMode = r[2].toString().trimmed();
}

int CountRegistrar::findArticleByKey(const QString &key)
{
    // The article a caller has just looked up (the server's lock of the article) serves the
    // registration that follows, once.
    if (m_foundKey && m_foundKey->first == key) {
        const int id = m_foundKey->second;
        m_foundKey.reset();
        return id;
    }
    db::Statement &st = statement(QStringLiteral("article"), QStringLiteral(
        "SELECT (SELECT FIRST 1 ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = :CLAVE) "
        "FROM RDB$DATABASE"));
    st.set("CLAVE", key);
    return st.single()[0].toInt();
}

int CountRegistrar::lockedArticleOfKey(const QString &key)
{
    m_foundKey.reset();
    const int id = findArticleByKey(key);
    m_foundKey = std::pair(key, id);
    return id;
}

QString CountRegistrar::articleName(int articleId)
{
    db::Statement &st = statement(QStringLiteral("name"), QStringLiteral(
        "SELECT NOMBRE, ES_ALMACENABLE FROM ARTICULOS WHERE ARTICULO_ID = :ID"));
    st.set("ID", articleId);
    st.open();
    QString name = st.fetch() ? st.row()[0].toString() : QString();
    st.close();
    return name;
}

QString CountRegistrar::articleStorable(int articleId)
{
    db::Statement &st = statement(QStringLiteral("name"), QStringLiteral(
        "SELECT NOMBRE, ES_ALMACENABLE FROM ARTICULOS WHERE ARTICULO_ID = :ID"));
    st.set("ID", articleId);
    st.open();
    QString storable = st.fetch() ? st.row()[1].toString() : QString();
    st.close();
    return storable;
}

CountRegistrar::Article CountRegistrar::lookUp(const QString &key)
{
    Article a;
    a.id = findArticleByKey(key);
    db::Statement &st = statement(QStringLiteral("name"), QStringLiteral(
        "SELECT NOMBRE, ES_ALMACENABLE FROM ARTICULOS WHERE ARTICULO_ID = :ID"));
    st.set("ID", a.id);
    st.open();
    QString name, storable;
    if (st.fetch()) {
        name = st.row()[0].toString();
        storable = st.row()[1].toString();
    }
    st.close();
    classify(&a, name, storable);
    return a;
}

void CountRegistrar::classify(Article *a, const QString &name, const QString &storable)
{
    a->status = QStringLiteral("N");
    a->description = name;
    if (name.isEmpty()) {
        a->description = kNotRegistered;
        a->status = QStringLiteral("I");
        a->id = 0;
    } else if (text::isNo(storable)) {
        a->description = kNotStorable;
        a->status = QStringLiteral("A");
    }
}

Decimal CountRegistrar::presentationFactor(const QString &key, int articleId, bool *fromColumn)
{
    *fromColumn = false;
    const Decimal one(1, 0);
    try {
        db::Statement &st = statement(QStringLiteral("presentation"), QStringLiteral(
            "SELECT FIRST 1 P.PRESENTACION_ID, P.DP_CANTIDAD FROM QDARVELO_PRESENTACIONES P "
            "JOIN CLAVES_ARTICULOS C ON C.ROL_CLAVE_ART_ID = P.ROL_CLAVE_ART_ID "
            "WHERE C.CLAVE_ARTICULO = :CLAVE AND P.ALMACEN_ID = :ALMACEN_ID AND P.SUCURSAL_ID = :SUCURSAL_ID"));
        st.set("CLAVE", key);
        st.set("ALMACEN_ID", m_scope.warehouseId);
        st.set("SUCURSAL_ID", m_scope.branchId);
        st.open();
        int presentationId = 0;
        QString column;
        if (st.fetch()) {
            presentationId = st.row()[0].toInt();
            column = st.row()[1].toString().trimmed().toUpper();
        }
        st.close();
        if (presentationId == 0)
            return one;
        return factorOfColumn(column, articleId, fromColumn);
    } catch (const db::Error &) {
        return one;
    }
}

Decimal CountRegistrar::factorOfColumn(const QString &column, int articleId, bool *fromColumn)
{
    *fromColumn = false;
    const Decimal one(1, 0);
    try {
        // The column name comes from a settings row: only a numeric column of the table is read.
        if (!m_numericFreeColumns) {
            QStringList names;
            for (const db::Row &r : m_tr.query(QStringLiteral(
                     "SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                     "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                     "WHERE RF.RDB$RELATION_NAME = 'LIBRES_ARTICULOS' "
                     "AND F.RDB$FIELD_TYPE IN (7, 8, 10, 16, 27)")))
                names << r[0].toString();
            m_numericFreeColumns = names;
        }
        if (!m_numericFreeColumns->contains(column))
            return one;
        db::Statement &value = statement(QStringLiteral("factor:") + column, QStringLiteral(
            "SELECT \"%1\" FROM LIBRES_ARTICULOS WHERE ARTICULO_ID = :ID").arg(column));
        value.set("ID", articleId);
        value.open();
        Decimal factor = one;
        if (value.fetch() && !value.row()[0].isNull()) {
            Decimal v = value.row()[0].toDecimal(4);
            if (!v.isZero()) {
                factor = v;
                *fromColumn = true;
            }
        }
        value.close();
        return factor;
    } catch (const db::Error &) {
        return one;
    }
}

QString CountRegistrar::erpLocation(int articleId)
{
    db::Statement &st = statement(QStringLiteral("location"), QStringLiteral(
        "SELECT FIRST 1 LOCALIZACION FROM NIVELES_ARTICULOS WHERE ARTICULO_ID = :ID AND ALMACEN_ID = :ALMACEN_ID"));
    st.set("ID", articleId);
    st.set("ALMACEN_ID", m_scope.warehouseId);
    st.open();
    QString location = st.fetch() ? st.row()[0].toString() : QString();
    st.close();
    return location;
}

// One capture on its way through the rule: its count number and door, its stamps, the
// article its key names and its quantity, and the SQL pieces of that count and door.
struct CountRegistrar::Registration {
    int count = 0;
    bool openDoor = false;
    text::CaptureStamp stamps;
    Article article;
    Decimal quantity;
    QString erpLocation;       // 8
    int countRowId = 0;        // the count row of 10 when there is one
    int unmatchedRowId = 0;    // the unmatched-key row of 9 when there is one
    // The columns of the count number (fixed lists, never built from outside text).
    QString countCol, dateCol, timeCol, stampCol;
    bool withUser = false;
    QString userSet;     // ", USUARIO_CONTEOn = :USUARIO" when the policy writes the user
    QString userColumn, userValue;   // ", USUARIO_CONTEOn" and ", :USUARIO" of an insert
    QString earliest;    // open door: the earliest capture of a count keeps the stamps
    QString variant;     // names the prepared statements of this count, door and user
};

namespace {

void bindStamps(db::Statement &st, const text::CaptureStamp &stamps)
{
    st.set("FD", stamps.date);
    st.set("HD", stamps.time);
    st.set("TS", stamps.dateTime);
}

} // namespace

void CountRegistrar::bindScope(db::Statement &st) const
{
    st.set("ALMACEN_ID", m_scope.warehouseId);
    st.set("SUCURSAL_ID", m_scope.branchId);
}

void CountRegistrar::bindNewRow(db::Statement &ins, const Capture &c, const Registration &r) const
{
    ins.set("CLAVE", c.key);
    ins.set("Q", r.quantity);
    ins.set("LOCALIZACION", c.location);
    ins.set("RESPONSABLE", c.responsible);
    ins.set("DESCR", r.article.description);
    bindScope(ins);
    bindStamps(ins, r.stamps);
    if (r.withUser)
        ins.set("USUARIO", m_policy.countUser);
}

RegistrationResult CountRegistrar::registerCount(const Capture &c)
{
    RegistrationResult result;
    Registration r;
    if (!screenCapture(c, &r, &result))
        return result;
    readCapture(c, &r);
    result.quantity = r.quantity;

    // 7: nothing counted before the count opened (same second passes).
    if (r.openDoor && m_reference > r.stamps.dateTime) {
        result.outcome = Outcome::Refused;
        result.message = refusals::beforeStart;
        return result;
    }

    prepareCountSql(&r);
    if (r.article.id != 0 && r.article.status == u"N") {
        result.countRowId = addToCountRow(c, r);
        result.storable = true;
    } else {
        addToUnmatchedKey(c, r);
    }

    // 11: the serial number or lot of a tracked article.
    if (c.tracking == u"S")
        registerSerial(c.key, c.serialOrLot, result.countRowId, r.count);
    else if (c.tracking == u"L")
        registerLot(c.key, c.serialOrLot, c.expiry, r.quantity, result.countRowId, r.count);

    result.outcome = Outcome::Registered;
    return result;
}

bool CountRegistrar::screenCapture(const Capture &c, Registration *r, RegistrationResult *result) const
{
    auto refuse = [&](const QString &text) {
        result->outcome = Outcome::Refused;
        result->message = text;
        return false;
    };

    // 1-2: the count number.
    if (m_policy.convertCountFirst) {
        bool ok = false;
        QString t = c.count;
        while (!t.isEmpty() && t[0].isSpace())
            t.remove(0, 1);
        t.toInt(&ok);
        if (!ok)
            throw CaptureError(QStringLiteral("\"%1\" no es un número entero válido.").arg(c.count));
    }
    r->count = countNumber(c.count);
    if (r->count == 0)
        return refuse(refusals::countAboveThree);

    // 4: an empty key or quantity (or the end-of-file character) is skipped silently.
    if (emptyOrEof(c.key) || emptyOrEof(c.quantity))
        return false;
    if (m_policy.requireLocationAndResponsible && (emptyOrEof(c.location) || emptyOrEof(c.responsible)))
        return false;

    // 5: open door, the current count and when it opened.
    r->openDoor = text::isYes(m_doorMode);
    if (r->openDoor) {
        if (m_currentCount == 0)
            return refuse(refusals::notStarted);
        if (m_currentCount == 4)
            return refuse(refusals::allClosed);
        if (m_currentCount != r->count)
            return refuse(refusals::otherCount);
    }
    return true;
}

void CountRegistrar::readCapture(const Capture &c, Registration *r)
{
    auto parsed = text::parseDecimal(c.quantity.trimmed(), m_policy.numbers);
    if (!parsed)
        throw CaptureError(QStringLiteral("\"%1\" no es una cantidad válida.").arg(c.quantity));
    r->stamps = readStamps(c.capturedAt);

    // 3, 6, 8 and the rows of 9 and 10, read at once: the article of the key (the one a
    // caller locked, when it did), its name and storable flag, the scope's presentation of
    // the key's role, the article's ERP location, its count row at the capture's location
    // and the key's unmatched-key row there.
    db::Statement &st = statement(QStringLiteral("capture"), QStringLiteral(R"SQL(
EXECUTE BLOCK (CLAVE VARCHAR(1000) = ?, LOCKED INTEGER = ?, ALM INTEGER = ?, SUC INTEGER = ?,
  LOC VARCHAR(1000) = ?)
RETURNS (ART INTEGER, NOMBRE TYPE OF COLUMN ARTICULOS.NOMBRE,
  ALMACENABLE TYPE OF COLUMN ARTICULOS.ES_ALMACENABLE, PRES TYPE OF COLUMN QDARVELO_PRESENTACIONES.PRESENTACION_ID,
  DP TYPE OF COLUMN QDARVELO_PRESENTACIONES.DP_CANTIDAD, LOCVTG TYPE OF COLUMN NIVELES_ARTICULOS.LOCALIZACION,
  COUNT_ROW INTEGER, INEX_ROW INTEGER)
AS
BEGIN
  ART = COALESCE(LOCKED, (SELECT FIRST 1 ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = :CLAVE), 0);
  SELECT NOMBRE, ES_ALMACENABLE FROM ARTICULOS WHERE ARTICULO_ID = :ART INTO :NOMBRE, :ALMACENABLE;
  SELECT FIRST 1 P.PRESENTACION_ID, P.DP_CANTIDAD FROM QDARVELO_PRESENTACIONES P
    JOIN CLAVES_ARTICULOS C ON C.ROL_CLAVE_ART_ID = P.ROL_CLAVE_ART_ID
    WHERE C.CLAVE_ARTICULO = :CLAVE AND P.ALMACEN_ID = :ALM AND P.SUCURSAL_ID = :SUC INTO :PRES, :DP;
  LOCVTG = (SELECT FIRST 1 LOCALIZACION FROM NIVELES_ARTICULOS WHERE ARTICULO_ID = :ART AND ALMACEN_ID = :ALM);
  -- "+ 0": the lowest id without walking the primary key in order (a scan per capture).
  COUNT_ROW = (SELECT MIN(ARVELO_ID + 0) FROM QDARVELO_INVENTARIO WHERE ARTICULO_ID = :ART
    AND COALESCE(LOCALIZACION, '') = :LOC AND ALMACEN_ID = :ALM AND SUCURSAL_ID = :SUC);
  INEX_ROW = (SELECT FIRST 1 INEX_ID FROM QDARVELO_INEXISTENTES WHERE CLAVE = :CLAVE
    AND COALESCE(LOCALIZACION, '') = :LOC AND ALMACEN_ID = :ALM AND SUCURSAL_ID = :SUC);
  SUSPEND;
END
)SQL"), true);
    std::optional<int> locked;
    if (m_foundKey && m_foundKey->first == c.key)
        locked = m_foundKey->second;
    m_foundKey.reset();
    st.set(0, c.key);
    st.set(1, locked ? db::Value(*locked) : db::Value());
    st.set(2, m_scope.warehouseId);
    st.set(3, m_scope.branchId);
    st.set(4, c.location);
    const db::Row read = st.single();
    r->article.id = read[0].toInt();
    classify(&r->article, read[1].toString(), read[2].toString());
    r->erpLocation = read[5].toString();
    r->countRowId = read[6].toInt();
    r->unmatchedRowId = read[7].toInt();

    bool rescaled = false;
    r->quantity = *parsed;
    if (r->quantity.scale() < 2)
        r->quantity = r->quantity.rescaled(2);
    const Decimal factor = read[3].toInt() == 0
                               ? Decimal(1, 0)
                               : factorOfColumn(read[4].toString().trimmed().toUpper(),
                                                r->article.id, &rescaled);
    if (rescaled) {
        r->quantity = r->quantity * factor;
        ++m_rescaled;
    }
}

void CountRegistrar::prepareCountSql(Registration *r) const
{
    const int n = r->count;
    const QString suffix = stampSuffix(n, r->openDoor);
    r->dateCol = QStringLiteral("FECHA_CAPTURA") + suffix;
    r->timeCol = QStringLiteral("HORA_CAPTURA") + suffix;
    r->stampCol = QStringLiteral("FECHA_HORA_CAPTURA") + suffix;
    r->countCol = countColumn(n);
    r->withUser = !m_policy.countUser.isEmpty();
    r->userSet = r->withUser ? QStringLiteral(", %1 = :USUARIO").arg(userColumn(n)) : QString();
    r->userColumn = r->withUser ? QStringLiteral(", ") + userColumn(n) : QString();
    r->userValue = r->withUser ? QStringLiteral(", :USUARIO") : QString();
    r->earliest = QStringLiteral(
        ", %1 = CASE WHEN %3 IS NULL OR %3 >= :TS THEN :FD ELSE %1 END"
        ", %2 = CASE WHEN %3 IS NULL OR %3 >= :TS THEN :HD ELSE %2 END"
        ", %3 = CASE WHEN %3 IS NULL OR %3 >= :TS THEN :TS ELSE %3 END").arg(r->dateCol, r->timeCol, r->stampCol);
    r->variant = QString::number(n) + (r->openDoor ? u'o' : u'c') + (r->withUser ? u'u' : u'-');
}

void CountRegistrar::addToUnmatchedKey(const Capture &c, const Registration &r)
{
    // 9: an unmatched key, or an article that is not storable.
    db::Statement &find = statement(QStringLiteral("inex.find"), QStringLiteral(
        "SELECT FIRST 1 INEX_ID FROM QDARVELO_INEXISTENTES WHERE CLAVE = :CLAVE "
        "AND COALESCE(LOCALIZACION, '') = :LOCALIZACION AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"));
    find.set("CLAVE", c.key);
    find.set("LOCALIZACION", c.location);
    bindScope(find);
    auto findRow = [&] { return firstId(find); };
    int inexId = r.unmatchedRowId;
    if (inexId == 0) {
        db::Statement &ins = statement(QStringLiteral("inex.insert.") + r.variant, QStringLiteral(
            "INSERT INTO QDARVELO_INEXISTENTES (INEX_ID, CLAVE, %1, LOCALIZACION, RESPONSABLE, DESCR, "
            "ALMACEN_ID, SUCURSAL_ID, %2, %3, %4%5) VALUES (-1, :CLAVE, :Q, :LOCALIZACION, :RESPONSABLE, "
            ":DESCR, :ALMACEN_ID, :SUCURSAL_ID, :FD, :HD, :TS%6)")
            .arg(r.countCol, r.dateCol, r.timeCol, r.stampCol, r.userColumn, r.userValue));
        bindNewRow(ins, c, r);
        inexId = insertOnce(ins, findRow).existing;
    }
    if (inexId != 0) {
        db::Statement &upd = statement(QStringLiteral("inex.update.") + r.variant, QStringLiteral(
            "UPDATE QDARVELO_INEXISTENTES SET %1 = COALESCE(%1, 0) + :Q%2%3 WHERE INEX_ID = :ID")
            .arg(r.countCol, r.userSet, r.openDoor ? r.earliest : QString()));
        upd.set("Q", r.quantity);
        upd.set("ID", inexId);
        if (r.openDoor)
            bindStamps(upd, r.stamps);
        if (r.withUser)
            upd.set("USUARIO", m_policy.countUser);
        upd.execute();
    }
}

int CountRegistrar::addToCountRow(const Capture &c, const Registration &r)
{
    // 8 and 10: a storable article.
    const QString &location = r.erpLocation;
    db::Statement &find = statement(QStringLiteral("count.find"), QStringLiteral(
        // "+ 0": the lowest id without walking the primary key in order (a scan per capture).
        "SELECT MIN(ARVELO_ID + 0) FROM QDARVELO_INVENTARIO WHERE ARTICULO_ID = :ARTICULO_ID "
        "AND COALESCE(LOCALIZACION, '') = :LOCALIZACION AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"));
    find.set("ARTICULO_ID", r.article.id);
    find.set("LOCALIZACION", c.location);
    bindScope(find);
    auto findRow = [&] { return firstId(find); };
    int rowId = r.countRowId;
    bool inserted = false;
    if (rowId == 0) {
        // The row's id comes from GEN_DOCTO_ID (its insert trigger, for -1).
        db::Statement &ins = statement(QStringLiteral("count.insert.") + r.variant, QStringLiteral(
            "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, %1, CLAVE, LOCALIZACION, RESPONSABLE, "
            "DESCR, ALMACEN_ID, SUCURSAL_ID, %2, %3, %4, LOCAL_VTG, CALCULADO%5) VALUES (-1, :ARTICULO_ID, :Q, "
            ":CLAVE, :LOCALIZACION, :RESPONSABLE, :DESCR, :ALMACEN_ID, :SUCURSAL_ID, :FD, :HD, :TS, :LOCAL_VTG, "
            "'N'%6) RETURNING ARVELO_ID")
            .arg(r.countCol, r.dateCol, r.timeCol, r.stampCol, r.userColumn, r.userValue));
        bindNewRow(ins, c, r);
        ins.set("ARTICULO_ID", r.article.id);
        ins.set("LOCAL_VTG", location);
        const Inserted once = insertOnce(ins, findRow);
        inserted = once.existing == 0;
        rowId = inserted ? once.made : once.existing;
    }
    if (!inserted) {
        // The row found by article, location and scope takes the capture whatever its ERP
        // location was: the row is updated by its id and the ERP location refreshed.
        db::Statement &upd = statement(QStringLiteral("count.update.") + r.variant, QStringLiteral(
            "UPDATE QDARVELO_INVENTARIO SET %1 = COALESCE(%1, 0) + :Q, LOCAL_VTG = :LOCAL_VTG, "
            "CALCULADO = 'N'%2%3 WHERE ARVELO_ID = :ID AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID")
            .arg(r.countCol, r.userSet, r.openDoor ? r.earliest : QString()));
        upd.set("Q", r.quantity);
        upd.set("LOCAL_VTG", location);
        upd.set("ID", rowId);
        bindScope(upd);
        if (r.openDoor)
            bindStamps(upd, r.stamps);
        if (r.withUser)
            upd.set("USUARIO", m_policy.countUser);
        upd.execute();
    }
    return rowId;
}

CountRegistrar::Inserted CountRegistrar::insertOnce(db::Statement &insert,
                                                    const std::function<int()> &findRow)
{
    // The database keeps one row per identity of the scope: when another connection (a
    // phone, another workstation, a second server) made the row since the look-up, the
    // insert is refused (after that connection's commit) and the capture goes to its row.
    try {
        const db::Row returned = insert.execute();
        return {returned.isValid() ? returned[0].toInt() : 0, 0};
    } catch (const db::Error &e) {
        if (!db::isUniqueViolation(e))
            throw;
        const int id = findRow();
        if (id == 0)
            throw;
        return {0, id};
    }
}

void CountRegistrar::insertLotQuantity(int lotId, const text::Decimal &quantity)
{
    db::Statement &qty = statement(QStringLiteral("lot.quantity"), QStringLiteral(
        "INSERT INTO QDARVELO_INVENT_DISC_EXIST (DISC_EXIS_ID, ARVELO_DIS_ID, EXISTENCIA, ALMACEN_ID, SUCURSAL_ID) "
        "VALUES (-1, :ID, :Q, :ALMACEN_ID, :SUCURSAL_ID)"));
    qty.set("ID", lotId);
    qty.set("Q", quantity.toDouble());
    qty.set("ALMACEN_ID", m_scope.warehouseId);
    qty.set("SUCURSAL_ID", m_scope.branchId);
    qty.execute();
}

int CountRegistrar::findTracked(bool lot, int articleId, const QString &key, const QString &code,
                                int countRowId, int count)
{
    // A serial or lot is recorded once per article, kind, count and count row; one without a
    // count row (an unmatched or non-storable key: article 0 or shared) also once per key,
    // so that two unmatched keys never share a serial or a lot.
    const bool byKey = countRowId == 0;
    db::Statement &find = statement(QString(lot ? QStringLiteral("lot.find") : QStringLiteral("serial.find")) +
                                        (byKey ? QStringLiteral(".key") : QString()),
        QStringLiteral("SELECT FIRST 1 ARVELO_DIS_ID FROM QDARVELO_INVENTARIO_DISC WHERE ARTICULO_ID = :ARTICULO_ID "
                       "AND SERIE = :SERIE AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID "
                       "AND CONTEO = :CONTEO AND TIPO = '%1' AND ARVELO_ID IS NOT DISTINCT FROM :ARVELO_ID%2")
            .arg(lot ? QStringLiteral("L") : QStringLiteral("S"))
            .arg(byKey ? QStringLiteral(" AND CLAVE = :CLAVE") : QString()));
    find.set("ARTICULO_ID", articleId);
    if (byKey)
        find.set("CLAVE", key);
    find.set("SERIE", code);
    find.set("ALMACEN_ID", m_scope.warehouseId);
    find.set("SUCURSAL_ID", m_scope.branchId);
    find.set("CONTEO", count);
    find.set("ARVELO_ID", countRowId ? db::Value(countRowId) : db::Value());
    return firstId(find);
}

bool CountRegistrar::registerSerial(const QString &key, const QString &serial, int countRowId, int count)
{
    const Article article = lookUp(key);
    if (emptyOrEof(key) || emptyOrEof(serial))
        return false;
    const int articleId = article.id;
    const bool exists = findTracked(false, articleId, key, serial, countRowId, count) != 0;
    if (exists)
        return false;
    db::Statement &ins = statement(QStringLiteral("serial.insert"), QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, DESCR, ESTATUS, TIPO, "
        "ALMACEN_ID, SUCURSAL_ID, ARVELO_ID, CONTEO) VALUES (-1, :ARTICULO_ID, :CLAVE, :SERIE, :DESCR, :ESTATUS, "
        "'S', :ALMACEN_ID, :SUCURSAL_ID, :ARVELO_ID, :CONTEO)"));
    ins.set("ARTICULO_ID", articleId);
    ins.set("CLAVE", key);
    ins.set("SERIE", serial);
    ins.set("DESCR", article.description);
    ins.set("ESTATUS", article.status);
    ins.set("ALMACEN_ID", m_scope.warehouseId);
    ins.set("SUCURSAL_ID", m_scope.branchId);
    ins.set("ARVELO_ID", countRowId ? db::Value(countRowId) : db::Value());
    ins.set("CONTEO", count);
    ins.execute();
    return true;
}

bool CountRegistrar::registerLot(const QString &key, const QString &lot, const QString &expiry,
                                 const text::Decimal &quantity, int countRowId, int count)
{
    const Article article = lookUp(key);
    if (emptyOrEof(key) || emptyOrEof(lot) || emptyOrEof(expiry))
        return false;
    const int articleId = article.id;
    const int lotId = findTracked(true, articleId, key, lot, countRowId, count);
    if (lotId != 0) {
        db::Statement &upd = statement(QStringLiteral("lot.add"), QStringLiteral(
            "UPDATE QDARVELO_INVENT_DISC_EXIST SET EXISTENCIA = COALESCE(EXISTENCIA, 0) + :Q "
            "WHERE ARVELO_DIS_ID = :ID AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"));
        upd.set("Q", quantity.toDouble());
        upd.set("ID", lotId);
        upd.set("ALMACEN_ID", m_scope.warehouseId);
        upd.set("SUCURSAL_ID", m_scope.branchId);
        upd.execute();
        // A lot whose quantity row is missing (deleted at the desk) gets one with these units.
        if (upd.affectedRows() == 0)
            insertLotQuantity(lotId, quantity);
        return true;
    }
    auto date = text::parseDate(expiry);
    if (!date)
        throw CaptureError(QStringLiteral("\"%1\" no es una fecha válida.").arg(expiry));
    const int newId = statement(QStringLiteral("gen"), QStringLiteral("EXECUTE PROCEDURE GEN_DOCTO_ID")).execute()[0].toInt();
    db::Statement &ins = statement(QStringLiteral("lot.insert"), QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, DESCR, ESTATUS, TIPO, FECHA, "
        "ALMACEN_ID, SUCURSAL_ID, ARVELO_ID, CONTEO) VALUES (:ID, :ARTICULO_ID, :CLAVE, :SERIE, :DESCR, :ESTATUS, "
        "'L', :FECHA, :ALMACEN_ID, :SUCURSAL_ID, :ARVELO_ID, :CONTEO)"));
    ins.set("ID", newId);
    ins.set("ARTICULO_ID", articleId);
    ins.set("CLAVE", key);
    ins.set("SERIE", lot);
    ins.set("DESCR", article.description);
    ins.set("ESTATUS", article.status);
    ins.set("FECHA", *date);
    ins.set("ALMACEN_ID", m_scope.warehouseId);
    ins.set("SUCURSAL_ID", m_scope.branchId);
    ins.set("ARVELO_ID", countRowId ? db::Value(countRowId) : db::Value());
    ins.set("CONTEO", count);
    ins.execute();
    insertLotQuantity(newId, quantity);
    return true;
}

} // namespace inventory
