#include "desktop/inventory/inventory_life.h"

#include "inventory/scope_parameters.h"
#include "inventory/tracked_counts.h"

#include "db/in_transaction.h"
#include "messages/progress.h"
#include "db/error.h"
#include "db/row.h"
#include "db/statement.h"
#include "text/dates.h"
#include "text/decimal.h"
#include "text/flags.h"

#include <type_traits>

namespace inventory {

namespace {

bool isClosedFlag(const QString &flag)
{
    return text::isYes(flag);
}

QString modeWords(const QString &mode)
{
    return text::isYes(mode) ? QStringLiteral("abierta") : QStringLiteral("cerrada");
}

void checkCount(int count)
{
    if (count < 1 || count > 3)
        throw db::Error(QStringLiteral("El número de conteo %1 no existe.").arg(count));
}

QString countColumn(int count)
{
    checkCount(count);
    static const QString columns[] = {QStringLiteral("CONTEO1"), QStringLiteral("CONTEO2"),
                                      QStringLiteral("CONTEO3")};
    return columns[count - 1];
}

QString closedColumn(int count)
{
    checkCount(count);
    static const QString columns[] = {QStringLiteral("CONTEO1_CERRADO"), QStringLiteral("CONTEO2_CERRADO"),
                                      QStringLiteral("CONTEO3_CERRADO")};
    return columns[count - 1];
}


} // namespace

// ---- texts ------------------------------------------------------------------------------

QString startTimeText(const QDateTime &at)
{
    return text::formatPattern(at.date(), at.time(), u"dd/mm/yyyy h:n:ss");
}

namespace life_texts {
QString startQuestion(const QString &mode)
{
    return QStringLiteral("¿Desea iniciar el inventario físico a puerta %1?").arg(modeWords(mode));
}
QString startedMessage(const QString &mode)
{
    return QStringLiteral("Se ha iniciado el conteo 1 a puerta %1.\rAhora ya puede iniciar la captura del "
                          "conteo 1 desde la app de toma de inventario.")
        .arg(modeWords(mode));
}
QString alreadyStarted(const QDateTime &at)
{
    return QStringLiteral("El inventario se inició a las ") + startTimeText(at) +
           QStringLiteral(". \rSi quiere iniciar un nuevo inventario debe inicializar las tablas.");
}
QString startStatus(const QDateTime &at)
{
    return QStringLiteral("Fecha y hora de inicio ") + startTimeText(at);
}
QString closeQuestion(int count)
{
    return QStringLiteral("Mientras el inventario a puerta abierta esta activo,\rno es posible regresar el "
                          "conteo %1 una vez esté cerrado.\r¿Desea cerrar el conteo %1?")
        .arg(count);
}
QString nextCountOpened(int count)
{
    return QStringLiteral("Se ha iniciado el conteo %1 a puerta abierta.\rAhora ya puede iniciar la captura "
                          "del conteo %1 desde la app de toma de inventario.")
        .arg(count + 1);
}
} // namespace life_texts

bool ClosedFlags::closed(int count) const
{
    if (count <= 0)
        return true;
    if (count > 3)
        return false;
    return isClosedFlag(flag[count - 1]);
}

// ---- InventoryLife ----------------------------------------------------------------------

InventoryLife::InventoryLife(db::Attachment company, Scope scope, QString userName, int userId)
    : m_company(std::move(company)), m_scope(scope), m_userName(std::move(userName)), m_userId(userId)
{
}

db::Params InventoryLife::scopeParams() const
{
    return {{QStringLiteral("ALMACEN_ID"), m_scope.warehouseId},
            {QStringLiteral("SUCURSAL_ID"), m_scope.branchId}};
}

QString InventoryLife::ReadInventoryMode() const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) { return inventory::ReadInventoryMode(tr, m_scope); });
}

std::optional<QDateTime> InventoryLife::startTime() const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) -> std::optional<QDateTime> {
        const db::Row r = tr.queryOne(QStringLiteral(
            "SELECT FIRST 1 FECHA_HORA FROM QDARVELO_EVENTOS WHERE EVENTO = 'Inicializa' "
            "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"), scopeParams());
        if (!r.isValid())
            return std::nullopt;
        return r[0].toDateTime();
    });
}

QDateTime InventoryLife::serverTime() const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) {
        return tr.queryOne(QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE"))[0].toDateTime();
    });
}

StartResult InventoryLife::startInventory(const QString &mode) const
{
    const QString door = text::flag(text::isYes(mode));
    for (int attempt = 0;; ++attempt) {
        try {
            return db::inTransaction(m_company, [&](db::Transaction &tr) {
                StartResult result;
                const db::Row existing = tr.queryOne(QStringLiteral(
                    "SELECT FIRST 1 EVENTO_ID, FECHA_HORA FROM QDARVELO_EVENTOS WHERE EVENTO = 'Inicializa' "
                    "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"), scopeParams());
                if (existing.isValid()) {
                    result.at = existing[1].toDateTime();
                    return result;
                }
                const int id = tr.prepare(QStringLiteral("EXECUTE PROCEDURE GEN_DOCTO_ID")).execute()[0].toInt();
                const QDateTime now =
                    tr.queryOne(QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE"))[0].toDateTime();
                db::Params params = scopeParams();
                params.push_back({QStringLiteral("ID"), id});
                params.push_back({QStringLiteral("EVENTO"), events::start});
                params.push_back({QStringLiteral("DESCRIPCION"), events::startDescription});
                params.push_back({QStringLiteral("FECHA_HORA"), now});
                params.push_back({QStringLiteral("USUARIO"), m_userName});
                params.push_back({QStringLiteral("USUARIO_ID"), m_userId});
                params.push_back({QStringLiteral("MODO"), door});
                tr.execute(QStringLiteral(
                    "INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, DESCRIPCION, FECHA_HORA, USUARIO, "
                    "USUARIO_ID, ES_PUERTA_ABIERTA, ALMACEN_ID, SUCURSAL_ID) VALUES (:ID, :EVENTO, "
                    ":DESCRIPCION, :FECHA_HORA, :USUARIO, :USUARIO_ID, :MODO, :ALMACEN_ID, :SUCURSAL_ID)"),
                    params);
                result.started = true;
                result.at = now;
                return result;
            });
        } catch (const db::Error &e) {
            // Another workstation started the scope at the same moment: read its start.
            if (!db::isUniqueViolation(e) || attempt > 0)
                throw;
        }
    }
}

EventWrite InventoryLife::RecordEvent(const QString &name, const QString &description, const QDateTime &at) const
{
    return inventory::RecordEvent(m_company, m_scope, m_userName, name, description, at);
}

bool InventoryLife::hasEvent(const QString &name) const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) {
        db::Params params = scopeParams();
        params.push_back({QStringLiteral("EVENTO"), name});
        return tr.queryOne(QStringLiteral("SELECT FIRST 1 EVENTO_ID FROM QDARVELO_EVENTOS WHERE EVENTO = :EVENTO "
                                          "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                           params)
            .isValid();
    });
}

std::optional<ClosedFlags> InventoryLife::readClosedFlags() const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) -> std::optional<ClosedFlags> {
        const ScopeParametersRow row = ScopeParametersRow::read(tr, m_scope);
        if (!row.exists())
            return std::nullopt;
        ClosedFlags f;
        for (int i = 0; i < 3; ++i)
            f.flag[i] = row.flag(closedColumn(i + 1));
        return f;
    });
}

void InventoryLife::storeClosedFlag(int count, bool closed, const QString &eventName,
                                    const QString &eventDescription, const QDateTime &at) const
{
    const QString column = closedColumn(count);
    db::inTransaction(m_company, [&](db::Transaction &tr) {
        db::Params params = scopeParams();
        params.push_back({QStringLiteral("VALOR"), text::flag(closed)});
        const int rows = tr.execute(QStringLiteral("UPDATE QDARVELO_PARAMETROS SET %1 = :VALOR "
                                                   "WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID")
                                        .arg(column),
                                    params);
        if (rows == 0)
            throw db::Error(life_texts::noParameters, db::ErrorKind::Other);
        if (!eventName.isEmpty())
            recordEventIn(tr, m_scope, m_userName, eventName, eventDescription, at);
    });
}

QString InventoryLife::parameter(const QString &column) const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) {
        return ScopeParametersRow::read(tr, m_scope).text(column);
    });
}

bool InventoryLife::passwordMatches(const QString &typed) const
{
    return db::inTransaction(m_company, [&](db::Transaction &tr) {
        return typed == ScopeParametersRow::read(tr, m_scope).text(QStringLiteral("PASS"));
    });
}

TrackedCheck InventoryLife::CheckTrackedCounts(int count) const
{
    const QString column = countColumn(count);
    return db::inTransaction(m_company, [&](db::Transaction &tr) {
        TrackedCheck check;
        const bool discretos = text::isYes(ScopeParametersRow::read(tr, m_scope).flag(QStringLiteral("DISCRETOS")));
        TrackedCounts tracked(tr, m_scope);
        const std::vector<db::Row> rows = tr.query(
            QStringLiteral("SELECT I.ARVELO_ID, I.ARTICULO_ID, I.%1, I.CLAVE, A.NOMBRE, A.ES_ALMACENABLE, "
                           "A.SEGUIMIENTO FROM QDARVELO_INVENTARIO I "
                           "JOIN ARTICULOS A ON A.ARTICULO_ID = I.ARTICULO_ID "
                           "WHERE I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID "
                           "ORDER BY I.CLAVE, I.ARVELO_ID")
                .arg(column),
            scopeParams());
        for (const db::Row &r : rows) {
            const text::Decimal quantity = r[2].isNull() ? text::Decimal(0, 2) : r[2].toDecimal(2);
            const QString who = r[3].toString().trimmed() + QStringLiteral("  ") + r[4].toString().trimmed();
            const QString tracking = r[6].toString().trimmed();
            if (!discretos && (tracking == u"S" || tracking == u"L")) {
                check.lines << life_texts::tracked + who;
                check.problem = true;
            } else if (discretos && tracking == u"S") {
                const SerialCheck serials = tracked.checkSerials(r[0].toInt(), r[1].toInt(), count, quantity);
                if (!serials.isWhole) {
                    check.lines << life_texts::serialNotWhole + who;
                    check.problem = true;
                }
                if (!serials.agrees()) {
                    check.lines << life_texts::serialMismatch + who;
                    check.problem = true;
                }
            } else if (discretos && tracking == u"L") {
                if (!tracked.checkLots(r[0].toInt(), r[1].toInt(), count, quantity).agrees) {
                    check.lines << life_texts::lotMismatch + who;
                    check.problem = true;
                }
            }
            if (text::isNo(r[5].toString()))
                check.lines << life_texts::notStorable + who;
        }
        return check;
    });
}

void InventoryLife::resetScope() const
{
    // Seven statements, the first four over every count of the scope.
    ui::ProgressWork work(ui::progress_texts::resetting, 7);
    db::inTransaction(m_company, [&](db::Transaction &tr) {
        const db::Params scope = scopeParams();
        const QString where = QStringLiteral(" WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID");
        int done = 0;
        for (const char *table : {"QDARVELO_INVENTARIO", "QDARVELO_INVENTARIO_DISC", "QDARVELO_INVENT_DISC_EXIST",
                                  "QDARVELO_INEXISTENTES"}) {
            tr.execute(QStringLiteral("DELETE FROM ") + QLatin1String(table) + where, scope);
            work.step(++done);
        }
        tr.execute(QStringLiteral("UPDATE QDARVELO_PARAMETROS SET CONTEO1_CERRADO = 'N', CONTEO2_CERRADO = 'N', "
                                  "CONTEO3_CERRADO = 'N'") + where, scope);
        work.step(++done);
        tr.execute(QStringLiteral("DELETE FROM QDARVELO_EVENTOS") + where, scope);
        work.step(++done);
        tr.execute(QStringLiteral("DELETE FROM QDARVELO_INVENTARIO_APP") + where, scope);
        work.step(++done);
    });
}

// ---- supervisor check -------------------------------------------------------------------

namespace request_flags {
bool isRequestFlag(const QString &flag)
{
    for (const QString *f : {&closeCount1, &closeCount2, &closeCount3, &erpDocument, &reset, &editCounts, &reportMode})
        if (*f == flag)
            return true;
    return false;
}
QString closeCount(int count)
{
    checkCount(count);
    return QStringLiteral("SCONTEO%1").arg(count);
}
} // namespace request_flags

SupervisorOutcome SupervisorCheck(const InventoryLife &life, const QString &requestFlag,
                                  const std::function<bool()> &askPassword)
{
    if (!request_flags::isRequestFlag(requestFlag))
        throw db::Error(QStringLiteral("\"%1\" no es una acción que pida la contraseña de supervisor.")
                            .arg(requestFlag));
    if (!text::isYes(life.parameter(QStringLiteral("PASSHABILITADO"))))
        return SupervisorOutcome::NotAsked;
    if (!text::isYes(life.parameter(requestFlag)))
        return SupervisorOutcome::NotAsked;
    return askPassword && askPassword() ? SupervisorOutcome::Accepted : SupervisorOutcome::Refused;
}

// ---- close boxes ------------------------------------------------------------------------

CloseBoxDecision decideCloseBox(const CloseBoxInput &in, const CloseBoxHooks &hooks)
{
    const int n = in.count;
    checkCount(n);
    const bool openDoor = text::isYes(in.mode);
    const bool storedClosed = in.stored.closed(n);
    CloseBoxDecision d;
    d.ticked = in.ticked;
    if (in.ticked) {
        if (storedClosed)
            return d;   // closed already (a re-tick): nothing to do
        if (!in.stored.closed(n - 1)) {
            d.ticked = false;   // the count before is open: counts close in order
            return d;
        }
        bool openedNext = false;
        if (openDoor && n < 3) {
            if (!hooks.confirm || !hooks.confirm(life_texts::closeQuestion(n))) {
                d.ticked = false;
                return d;
            }
            openedNext = true;
        }
        if (hooks.checkTracked && !hooks.checkTracked(n)) {
            d.ticked = false;
            return d;
        }
        const SupervisorOutcome password =
            hooks.supervisor ? hooks.supervisor(request_flags::closeCount(n)) : SupervisorOutcome::NotAsked;
        if (password == SupervisorOutcome::Refused) {
            d.ticked = false;
            d.store = false;
            d.message = life_texts::invalidPassword;
            return d;
        }
        d.store = true;
        d.event = events::closeCount(n);
        d.eventDescription = events::closeCountDescription(n);
        d.readOnlyGrid = true;
        if (openedNext)
            d.message = life_texts::nextCountOpened(n);
        return d;
    }
    if (!storedClosed)
        return d;   // open already
    if (openDoor && n < 3) {
        // An open-door count 1 or 2 cannot be reopened.
        d.ticked = true;
        if (n == 2)
            d.message = life_texts::cannotReopenCount2;
        return d;
    }
    if (in.stored.closed(n + 1)) {
        d.ticked = true;   // the next count is closed: this one cannot be reopened
        return d;
    }
    d.store = false;
    d.readOnlyGrid = true;
    return d;
}

// ---- elapsed time -----------------------------------------------------------------------

ElapsedParts elapsedParts(const QDateTime &start, const QDateTime &now)
{
    ElapsedParts p;
    const qint64 ms = start.msecsTo(now);
    if (ms <= 0)
        return p;   // a clock set back: every part clamps at 0
    const qint64 day = 24LL * 3600 * 1000;
    p.days = int(ms / day);
    const qint64 rest = ms % day;
    p.hours = int(rest / (3600 * 1000));
    p.minutes = int((rest % (3600 * 1000)) / (60 * 1000));
    return p;
}

std::optional<QString> elapsedText(const QString &mode, const QDateTime &start, const QDateTime &now)
{
    if (text::isYes(mode)) {
        const ElapsedParts p = elapsedParts(start, now);
        return QStringLiteral("%1 Dias. %2 Hrs. %3 mins.").arg(p.days).arg(p.hours).arg(p.minutes);
    }
    if (text::isNo(mode))
        return QStringLiteral("Fecha hora inicio: ") +
               text::formatPattern(start.date(), start.time(), u"dd/mm/yyyy hh:nn:ss");
    return std::nullopt;
}

} // namespace inventory
