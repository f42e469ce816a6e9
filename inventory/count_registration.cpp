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

// Capture times are wall-clock times, as Firebird's TIMESTAMP keeps them: the rule holds and
// compares them as UTC, so that no capture asks the machine's time zone anything (a local
// time looks the zone up each time it is made, and an hour skipped by daylight saving would
// not be a valid time).
QDateTime wallClock(QDate date, QTime time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime wholeSeconds(const QDateTime &t)
{
    return wallClock(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

// The date before the first blank, the time after it, read as text::parseDateTime reads them.
text::CaptureStamp readStamps(const QString &field)
{
    const qsizetype blank = field.indexOf(u' ');
    const std::optional<QDate> date = blank < 0 ? std::nullopt : text::parseDate(QStringView(field).left(blank));
    const std::optional<QTime> time = blank < 0 ? std::nullopt : text::parseTime(QStringView(field).mid(blank + 1));
    if (!date || !time)
        throw CaptureError(QStringLiteral("\"%1\" no es una fecha y hora válida.").arg(field));
    return text::CaptureStamp{*date, *time, wallClock(*date, *time)};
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
    return statement(name, [&] { return sql; }, raw);
}

db::Statement &CountRegistrar::statement(const QString &name, const std::function<QString()> &makeSql, bool raw)
{
    auto it = m_statements.find(name);
    if (it == m_statements.end())
        it = m_statements.emplace(name, m_tr.prepare(makeSql(), raw)).first;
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

std::optional<int> CountRegistrar::takeLockedArticle(const QString &key)
{
    // The article a caller has just looked up (the server's lock of the article) serves the
    // registration that follows, once.
    if (!m_foundKey || m_foundKey->first != key)
        return std::nullopt;
    const int id = m_foundKey->second;
    m_foundKey.reset();
    return id;
}

int CountRegistrar::findArticleByKey(const QString &key)
{
    if (const std::optional<int> locked = takeLockedArticle(key))
        return *locked;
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

CountRegistrar::Article CountRegistrar::describeArticle(int id, const QString &name, const QString &storable)
{
    Article a;
    a.id = id;
    a.status = QStringLiteral("N");
    a.description = name;
    if (name.isEmpty()) {
        a.description = kNotRegistered;
        a.status = QStringLiteral("I");
        a.id = 0;
    } else if (text::isNo(storable)) {
        a.description = kNotStorable;
        a.status = QStringLiteral("A");
    }
    return a;
}

CountRegistrar::Article CountRegistrar::lookUp(const QString &key)
{
    const int id = findArticleByKey(key);
    db::Statement &st = statement(QStringLiteral("name"), QStringLiteral(
        "SELECT NOMBRE, ES_ALMACENABLE FROM ARTICULOS WHERE ARTICULO_ID = :ID"));
    st.set("ID", id);
    st.open();
    QString name, storable;
    if (st.fetch()) {
        name = st.row()[0].toString();
        storable = st.row()[1].toString();
    }
    st.close();
    return describeArticle(id, name, storable);
}

struct CountRegistrar::Facts {
    int articleId = 0;         // the key's ARTICULO_ID, 0 for none
    QString name, storable;
    int presentationId = 0;
    QString column;            // the presentation's DP_CANTIDAD
    QString erpLocation;
    int countRowId = 0;        // the count row of (article, location, scope), 0 for none
    int unmatchedId = 0;       // the unmatched-key row of (key, location, scope), 0 for none
};

CountRegistrar::Facts CountRegistrar::readFacts(const QString &key, const QString &location)
{
    // The key's article (as findArticleByKey finds it, or the one a caller has locked), its
    // name and storable flag, the presentation of the key's role in the scope (the first,
    // when the role has more), the ERP location of the article in the warehouse, and the
    // lowest count row ("+ 0": without walking the primary key in order) and the
    // unmatched-key row of the location.
    db::Statement &st = statement(QStringLiteral("facts"), QStringLiteral(
        "SELECT FIRST 1 K.ID, A.NOMBRE, A.ES_ALMACENABLE, P.PRESENTACION_ID, P.DP_CANTIDAD, "
        "(SELECT FIRST 1 N.LOCALIZACION FROM NIVELES_ARTICULOS N WHERE N.ARTICULO_ID = K.ID "
        "AND N.ALMACEN_ID = :ALMACEN_ID), "
        "(SELECT MIN(I.ARVELO_ID + 0) FROM QDARVELO_INVENTARIO I WHERE I.ARTICULO_ID = K.ID "
        "AND COALESCE(I.LOCALIZACION, '') = :LOCALIZACION AND I.ALMACEN_ID = :ALMACEN_ID "
        "AND I.SUCURSAL_ID = :SUCURSAL_ID), "
        "(SELECT FIRST 1 X.INEX_ID FROM QDARVELO_INEXISTENTES X WHERE X.CLAVE = :CLAVE "
        "AND COALESCE(X.LOCALIZACION, '') = :LOCALIZACION AND X.ALMACEN_ID = :ALMACEN_ID "
        "AND X.SUCURSAL_ID = :SUCURSAL_ID) "
        "FROM (SELECT COALESCE(CAST(:LOCKED AS INTEGER), (SELECT FIRST 1 ARTICULO_ID FROM CLAVES_ARTICULOS "
        "WHERE CLAVE_ARTICULO = :CLAVE), 0) AS ID FROM RDB$DATABASE) K "
        "LEFT JOIN ARTICULOS A ON A.ARTICULO_ID = K.ID "
        "LEFT JOIN (QDARVELO_PRESENTACIONES P JOIN CLAVES_ARTICULOS C ON C.ROL_CLAVE_ART_ID = P.ROL_CLAVE_ART_ID) "
        "ON C.CLAVE_ARTICULO = :CLAVE AND P.ALMACEN_ID = :ALMACEN_ID AND P.SUCURSAL_ID = :SUCURSAL_ID"));
    const std::optional<int> locked = takeLockedArticle(key);
    st.set("LOCKED", locked ? db::Value(*locked) : db::Value());
    st.set("CLAVE", key);
    st.set("LOCALIZACION", location);
    bindScope(st);
    // One row always (the key's row of RDB$DATABASE), sent back with the execution.
    const db::Row row = st.single();
    Facts f;
    f.articleId = row[0].toInt();
    f.name = row[1].toString();
    f.storable = row[2].toString();
    f.presentationId = row[3].toInt();
    f.column = row[4].toString().trimmed().toUpper();
    f.erpLocation = row[5].toString();
    f.countRowId = row[6].toInt();
    f.unmatchedId = row[7].toInt();
    return f;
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
        return columnFactor(column, articleId, fromColumn);
    } catch (const db::Error &) {
        return one;
    }
}

Decimal CountRegistrar::columnFactor(const QString &column, int articleId, bool *fromColumn)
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
        db::Statement &value = statement(QStringLiteral("factor:") + column, [&] {
            return QStringLiteral("SELECT \"%1\" FROM LIBRES_ARTICULOS WHERE ARTICULO_ID = :ID").arg(column);
        });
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
    Facts facts;
    Decimal quantity;
    bool withUser = false;
    QString variant;     // names the prepared statements of this count, door and user
};

namespace {

// The SQL pieces of a count number and door (fixed lists, never built from outside text),
// made when a statement of that count and door is first prepared.
struct CountColumns {
    QString countCol, dateCol, timeCol, stampCol;
    QString userSet;     // ", USUARIO_CONTEOn = :USUARIO" when the policy writes the user
    QString userColumn, userValue;   // ", USUARIO_CONTEOn" and ", :USUARIO" of an insert
    QString earliest;    // open door: the earliest capture of a count keeps the stamps
};

CountColumns countColumns(int n, bool openDoor, bool withUser)
{
    CountColumns k;
    const QString suffix = stampSuffix(n, openDoor);
    k.dateCol = QStringLiteral("FECHA_CAPTURA") + suffix;
    k.timeCol = QStringLiteral("HORA_CAPTURA") + suffix;
    k.stampCol = QStringLiteral("FECHA_HORA_CAPTURA") + suffix;
    k.countCol = countColumn(n);
    k.userSet = withUser ? QStringLiteral(", %1 = :USUARIO").arg(userColumn(n)) : QString();
    k.userColumn = withUser ? QStringLiteral(", ") + userColumn(n) : QString();
    k.userValue = withUser ? QStringLiteral(", :USUARIO") : QString();
    k.earliest = QStringLiteral(
        ", %1 = CASE WHEN %3 IS NULL OR %3 >= :TS THEN :FD ELSE %1 END"
        ", %2 = CASE WHEN %3 IS NULL OR %3 >= :TS THEN :HD ELSE %2 END"
        ", %3 = CASE WHEN %3 IS NULL OR %3 >= :TS THEN :TS ELSE %3 END").arg(k.dateCol, k.timeCol, k.stampCol);
    return k;
}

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

    // 3 and 6: the article and its presentation factor (with what the capture meets: the ERP
    // location of step 8 and the rows of steps 9 and 10).
    r->facts = readFacts(c.key, c.location);
    r->article = describeArticle(r->facts.articleId, r->facts.name, r->facts.storable);
    bool rescaled = false;
    r->quantity = *parsed;
    if (r->quantity.scale() < 2)
        r->quantity = r->quantity.rescaled(2);
    if (r->facts.presentationId == 0)
        return;
    const Decimal factor = columnFactor(r->facts.column, r->article.id, &rescaled);
    if (rescaled) {
        r->quantity = r->quantity * factor;
        ++m_rescaled;
    }
}

void CountRegistrar::prepareCountSql(Registration *r) const
{
    r->withUser = !m_policy.countUser.isEmpty();
    static const QString names[] = {
        QStringLiteral("1c-"), QStringLiteral("1o-"), QStringLiteral("2c-"), QStringLiteral("2o-"),
        QStringLiteral("3c-"), QStringLiteral("3o-"), QStringLiteral("1cu"), QStringLiteral("1ou"),
        QStringLiteral("2cu"), QStringLiteral("2ou"), QStringLiteral("3cu"), QStringLiteral("3ou")};
    r->variant = names[(r->withUser ? 6 : 0) + (r->count - 1) * 2 + (r->openDoor ? 1 : 0)];
}

void CountRegistrar::addToUnmatchedKey(const Capture &c, const Registration &r)
{
    // 9: an unmatched key, or an article that is not storable.
    // The look-up of the row is needed only when another connection made it meanwhile.
    auto findRow = [&] {
        db::Statement &find = statement(QStringLiteral("inex.find"), QStringLiteral(
            "SELECT FIRST 1 INEX_ID FROM QDARVELO_INEXISTENTES WHERE CLAVE = :CLAVE "
            "AND COALESCE(LOCALIZACION, '') = :LOCALIZACION AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"));
        find.set("CLAVE", c.key);
        find.set("LOCALIZACION", c.location);
        bindScope(find);
        return firstId(find);
    };
    int inexId = r.facts.unmatchedId;
    if (inexId == 0) {
        db::Statement &ins = statement(QStringLiteral("inex.insert.") + r.variant, [&] {
            const CountColumns k = countColumns(r.count, r.openDoor, r.withUser);
            return QStringLiteral(
                "INSERT INTO QDARVELO_INEXISTENTES (INEX_ID, CLAVE, %1, LOCALIZACION, RESPONSABLE, DESCR, "
                "ALMACEN_ID, SUCURSAL_ID, %2, %3, %4%5) VALUES (-1, :CLAVE, :Q, :LOCALIZACION, :RESPONSABLE, "
                ":DESCR, :ALMACEN_ID, :SUCURSAL_ID, :FD, :HD, :TS%6)")
                .arg(k.countCol, k.dateCol, k.timeCol, k.stampCol, k.userColumn, k.userValue);
        });
        bindNewRow(ins, c, r);
        inexId = insertOnce(ins, findRow);
    }
    if (inexId != 0) {
        db::Statement &upd = statement(QStringLiteral("inex.update.") + r.variant, [&] {
            const CountColumns k = countColumns(r.count, r.openDoor, r.withUser);
            return QStringLiteral("UPDATE QDARVELO_INEXISTENTES SET %1 = COALESCE(%1, 0) + :Q%2%3 WHERE INEX_ID = :ID")
                .arg(k.countCol, k.userSet, r.openDoor ? k.earliest : QString());
        });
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
    const QString &location = r.facts.erpLocation;
    // The look-up of the row is needed only when another connection made it meanwhile.
    auto findRow = [&] {
        db::Statement &find = statement(QStringLiteral("count.find"), QStringLiteral(
            // "+ 0": the lowest id without walking the primary key in order (a scan per capture).
            "SELECT MIN(ARVELO_ID + 0) FROM QDARVELO_INVENTARIO WHERE ARTICULO_ID = :ARTICULO_ID "
            "AND COALESCE(LOCALIZACION, '') = :LOCALIZACION AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"));
        find.set("ARTICULO_ID", r.article.id);
        find.set("LOCALIZACION", c.location);
        bindScope(find);
        return firstId(find);
    };
    int rowId = r.facts.countRowId;
    bool inserted = false;
    if (rowId == 0) {
        // The trigger gives the row its id from GEN_DOCTO_ID.
        db::Statement &ins = statement(QStringLiteral("count.insert.") + r.variant, [&] {
            const CountColumns k = countColumns(r.count, r.openDoor, r.withUser);
            return QStringLiteral(
                "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, %1, CLAVE, LOCALIZACION, RESPONSABLE, "
                "DESCR, ALMACEN_ID, SUCURSAL_ID, %2, %3, %4, LOCAL_VTG, CALCULADO%5) VALUES (-1, :ARTICULO_ID, :Q, "
                ":CLAVE, :LOCALIZACION, :RESPONSABLE, :DESCR, :ALMACEN_ID, :SUCURSAL_ID, :FD, :HD, :TS, :LOCAL_VTG, "
                "'N'%6) RETURNING ARVELO_ID")
                .arg(k.countCol, k.dateCol, k.timeCol, k.stampCol, k.userColumn, k.userValue);
        });
        bindNewRow(ins, c, r);
        ins.set("ARTICULO_ID", r.article.id);
        ins.set("LOCAL_VTG", location);
        int made = 0;
        const int madeMeanwhile = insertOnce(ins, findRow, &made);
        inserted = madeMeanwhile == 0;
        rowId = inserted ? made : madeMeanwhile;
    }
    if (!inserted) {
        // The row found by article, location and scope takes the capture whatever its ERP
        // location was: the row is updated by its id and the ERP location refreshed.
        db::Statement &upd = statement(QStringLiteral("count.update.") + r.variant, [&] {
            const CountColumns k = countColumns(r.count, r.openDoor, r.withUser);
            return QStringLiteral(
                "UPDATE QDARVELO_INVENTARIO SET %1 = COALESCE(%1, 0) + :Q, LOCAL_VTG = :LOCAL_VTG, "
                "CALCULADO = 'N'%2%3 WHERE ARVELO_ID = :ID AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID")
                .arg(k.countCol, k.userSet, r.openDoor ? k.earliest : QString());
        });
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

int CountRegistrar::insertOnce(db::Statement &insert, const std::function<int()> &findRow, int *returnedId)
{
    // The database keeps one row per identity of the scope: when another connection (a
    // phone, another workstation, a second server) made the row since the look-up, the
    // insert is refused (after that connection's commit) and the capture goes to its row.
    try {
        const db::Row made = insert.execute();
        if (returnedId)
            *returnedId = made[0].toInt();
        return 0;
    } catch (const db::Error &e) {
        if (!db::isUniqueViolation(e))
            throw;
        const int id = findRow();
        if (id == 0)
            throw;
        return id;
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
