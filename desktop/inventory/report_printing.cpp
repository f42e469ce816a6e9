#include "desktop/inventory/report_printing.h"

#include "db/statement.h"
#include "db/transaction.h"
#include "text/flags.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace inventory {

namespace {

db::Value optionalInt(const std::optional<int> &v)
{
    return v ? db::Value(*v) : db::Value();
}

db::Value textOrNull(const QString &v)
{
    return v.isEmpty() ? db::Value() : db::Value(v);
}

} // namespace

QString reportsFolder(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("Reportes"));
}

QString reportTemplatePath(const QString &programFolder, const QString &templateName)
{
    return QDir(reportsFolder(programFolder)).filePath(templateName + QStringLiteral(".fr3"));
}

QString resultTemplateFor(const QString &inventoryMode)
{
    return text::isYes(inventoryMode) ? report_templates::resultOpenDoor : report_templates::result;
}

QString articleListTemplateFor(const QString &porLinea)
{
    return text::isYes(porLinea) ? report_templates::articleListByLine : report_templates::articleList;
}

// ---- the queries ----------------------------------------------------------------------

namespace {

// Every list is read in a read-only transaction that is rolled back afterwards.
template <class F>
auto readOnly(const db::Attachment &company, F &&work)
{
    db::TransactionOptions options;
    options.readOnly = true;
    db::Transaction t = company.startTransaction(options);
    auto out = work(t);
    t.rollbackIfActive();
    return out;
}

// The rows of a query with its field names (kept when there are no rows).
std::vector<db::Row> query(const db::Transaction &t, const QString &sql, const db::Params &params, QStringList &columns)
{
    db::Statement st = t.prepare(sql);
    for (const auto &[name, value] : params)
        if (st.parameterNames().contains(name, Qt::CaseInsensitive))
            st.set(name, value);
    columns = st.columnNames();
    st.open();
    return st.fetchAll();
}

} // namespace

namespace report_columns {
QStringList administration()
{
    return {"ABC",
            "CLAVE",
            "NOMBRE",
            "SEGUIMIENTO",
            "UNIDAD_VENTA",
            "LINEA",
            "LOCALIZACION",
            "LOCALIZACION_VTG",
            "RESPONSABLE",
            "CONTEO1",
            "CONTEO2",
            "CONTEO3",
            "DIFC1C2",
            "DIFC2C3",
            "ARVELO_ID",
            "ARTICULO_ID",
            "DESCR",
            "CALCULADO",
            "RESULTADO",
            "ALMACEN_ID",
            "FECHA_CAPTURA",
            "HORA_CAPTURA",
            "FECHA_HORA_CAPTURA",
            "FECHA_CAPTURA2",
            "HORA_CAPTURA2",
            "FECHA_HORA_CAPTURA2",
            "FECHA_CAPTURA3",
            "HORA_CAPTURA3",
            "FECHA_HORA_CAPTURA3"};
}
QStringList unknownKeys()
{
    return {"INEX_ID", "CLAVE",   "DESCR",         "LOCALIZACION", "RESPONSABLE",       "CONTEO1",
            "CONTEO2", "CONTEO3", "FECHA_CAPTURA", "HORA_CAPTURA", "FECHA_HORA_CAPTURA"};
}
QStringList result()
{
    return {"CLAVE",     "NOMBRE",       "CONTEO1",       "CONTEO2",         "CONTEO3",         "RESULTADO",
            "LINEA",     "UNIDAD_VENTA", "FECHA_CAPTURA", "HORA_CAPTURA",    "SALIDAS",         "ENTRADAS",
            "ARVELO_ID", "ARTICULO_ID",  "SEGUIMIENTO",   "UNIDADES_SERIES", "LOCALIZACION_VTG"};
}
} // namespace report_columns

QString ReportQueries::warehouseName() const
{
    return readOnly(m_company, [&](const db::Transaction &t) {
        const db::Row r = t.queryOne(QStringLiteral("SELECT NOMBRE FROM ALMACENES WHERE ALMACEN_ID = :ALMACEN_ID"),
                                     {{QStringLiteral("ALMACEN_ID"), m_scope.warehouseId}});
        return r.isValid() ? r[0].toString().trimmed() : QString();
    });
}

QString ReportQueries::serverDate() const
{
    return readOnly(m_company, [&](const db::Transaction &t) {
        const db::Row r = t.queryOne(QStringLiteral("SELECT FECHA FROM FECHA_SERVIDOR"));
        return r.isValid() ? r[0].toDate().toString(QStringLiteral("dd/MM/yyyy")) : QString();
    });
}

ReportRequest ReportQueries::notCounted(bool byLine) const
{
    static const QString select =
        QStringLiteral("SELECT A.NOMBRE, A.ARTICULO_ID, A.UNIDAD_VENTA, K.CLAVE_ARTICULO "
                       "FROM ARTICULOS A LEFT JOIN GET_CLAVE_ART(A.ARTICULO_ID) K ON K.ARTICULO_ID = A.ARTICULO_ID ");
    static const QString byLineWhere =
        QStringLiteral("WHERE NOT EXISTS (SELECT 1 FROM QDARVELO_INVENTARIO I WHERE I.ARTICULO_ID = A.ARTICULO_ID "
                       "AND I.ALMACEN_ID = :ALMACEN_ID) "
                       "AND A.LINEA_ARTICULO_ID IN (SELECT L.LINEA_ID FROM QDARVELO_LINEAS L "
                       "WHERE L.ALMACEN_ID = :ALMACEN_ID AND L.SUCURSAL_ID = :SUCURSAL_ID) ");
    static const QString scopeWhere =
        QStringLiteral("WHERE NOT EXISTS (SELECT 1 FROM QDARVELO_INVENTARIO I WHERE I.ARTICULO_ID = A.ARTICULO_ID "
                       "AND I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID) ");
    static const QString order = QStringLiteral("ORDER BY 4, 1");
    ReportRequest out;
    out.templateName = report_templates::notCounted;
    out.rows = readOnly(m_company, [&](const db::Transaction &t) {
        return query(t, select + (byLine ? byLineWhere : scopeWhere) + order, scopeParams(m_scope), out.columns);
    });
    out.variables = {{QStringLiteral("ALMACEN_ID"), m_scope.warehouseId}};
    return out;
}

ReportRequest ReportQueries::articlesConsidered() const
{
    ReportRequest out;
    const QString name = warehouseName();
    out.rows = readOnly(m_company, [&](const db::Transaction &t) {
        return query(t,
                     QStringLiteral("SELECT POR_LINEA FROM QDARVELO_PARAMETROS "
                                    "WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                     scopeParams(m_scope), out.columns);
    });
    const QString porLinea = out.rows.empty() ? QString() : out.rows.front()[0].toString();
    out.templateName = articleListTemplateFor(porLinea);
    out.variables = {{QStringLiteral("NOMBRE_ALM"), name}};
    if (out.templateName == report_templates::articleListByLine)
        out.variables.emplace_back(QStringLiteral("ALMACEN_ID"), m_scope.warehouseId);
    return out;
}

ReportRequest ReportQueries::inventoryEvents() const
{
    ReportRequest out;
    out.templateName = report_templates::events;
    out.rows = readOnly(m_company, [&](const db::Transaction &t) {
        return query(
            t,
            QStringLiteral("SELECT E.EVENTO_ID, E.EVENTO, E.DESCRIPCION, E.FECHA_HORA, E.USUARIO, E.USUARIO_ID, "
                           "E.ES_PUERTA_ABIERTA, E.ALMACEN_ID, E.SUCURSAL_ID, A.NOMBRE AS ALMACEN "
                           "FROM QDARVELO_EVENTOS E LEFT JOIN ALMACENES A ON A.ALMACEN_ID = E.ALMACEN_ID "
                           "WHERE E.ALMACEN_ID = :ALMACEN_ID AND E.SUCURSAL_ID = :SUCURSAL_ID "
                           "ORDER BY E.FECHA_HORA"),
            scopeParams(m_scope), out.columns);
    });
    out.variables = {{QStringLiteral("ALMACEN_ID"), m_scope.warehouseId}};
    return out;
}

db::Params ReportQueries::comparisonParams(const ComparisonInputs &in) const
{
    return {{QStringLiteral("V_CONTEO"), in.count},
            {QStringLiteral("V_FECHA_CORTE"), in.cutOff ? db::Value(*in.cutOff) : db::Value()},
            {QStringLiteral("V_EXIS_DIS_ED"), in.stockKind},
            {QStringLiteral("V_ARTICULOS"), in.articles},
            {QStringLiteral("V_ABC"), textOrNull(in.abc)},
            {QStringLiteral("V_CON_DIF_SN"), in.onlyDifferences},
            {QStringLiteral("V_SOLO_REG_SN"), in.onlyCounted},
            {QStringLiteral("V_LINEA_ID"), optionalInt(in.lineId)},
            {QStringLiteral("V_GRUPO_ID"), optionalInt(in.groupId)},
            {QStringLiteral("V_ALMACEN_ID"), m_scope.warehouseId},
            {QStringLiteral("V_ES_ULTIMO_COSTO"), in.lastCost},
            {QStringLiteral("V_PRECIO_EMPRESA_ID"), optionalInt(in.priceListId)},
            {QStringLiteral("V_IMPTO_INCL"), in.taxIncluded},
            {QStringLiteral("V_SUCURSAL_ID"), m_scope.branchId}};
}

ReportRequest ReportQueries::comparison(const ComparisonInputs &inputs) const
{
    return comparison(comparisonParams(inputs));
}

ReportRequest ReportQueries::comparison(const db::Params &params) const
{
    static const QString arguments = QStringLiteral(
        "(:V_CONTEO, :V_FECHA_CORTE, :V_EXIS_DIS_ED, :V_ARTICULOS, :V_ABC, :V_CON_DIF_SN, :V_SOLO_REG_SN, "
        ":V_LINEA_ID, :V_GRUPO_ID, :V_ALMACEN_ID, :V_ES_ULTIMO_COSTO, :V_PRECIO_EMPRESA_ID, :V_IMPTO_INCL, "
        ":V_SUCURSAL_ID)");
    ReportRequest out;
    out.templateName = report_templates::comparison;
    db::Row totals;
    out.rows = readOnly(m_company, [&](const db::Transaction &t) {
        totals = t.queryOne(QStringLiteral("SELECT * FROM QDARVELO_CONTEOS_VS_TEORICOS_T") + arguments, params);
        return query(t,
                     QStringLiteral("SELECT * FROM QDARVELO_CONTEOS_VS_TEORICOS") + arguments +
                         QStringLiteral(" WHERE MOSTRAR_SN = 'S' ORDER BY LINEA, CLAVE_ARTICULO, NOMBRE"),
                     params, out.columns);
    });
    auto total = [&](const char *column) { return totals.isValid() ? totals[column].toString() : QStringLiteral("0"); };
    out.variables = {{QStringLiteral("NOMBRE_ALM"), warehouseName()},
                     {QStringLiteral("FECHA"), serverDate()},
                     {QStringLiteral("TOTAL_SOBRANTES"), total("TOTAL_SOBRANTES")},
                     {QStringLiteral("TOTAL_FALTANTES"), total("TOTAL_FALTANTES")},
                     {QStringLiteral("TOTAL_DIFERENCIA"), total("TOTAL_DIFERENCIAS")},
                     {QStringLiteral("MTOTAL_SOBRANTES"), total("MTOTAL_SOBRANTES")},
                     {QStringLiteral("MTOTAL_FALTANTES"), total("MTOTAL_FALTANTES")},
                     {QStringLiteral("MTOTAL_DIFERENCIA"), total("MTOTAL_DIFERENCIAS")}};
    return out;
}

// ---- the report centre ----------------------------------------------------------------

QString reportCentreProgram(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("Reporteador"));
}

std::optional<ReportCentreStart> reportCentreStart(const QString &programFolder, const QString &user,
                                                   const QString &password, const QString &databaseName)
{
    const QString program = reportCentreProgram(programFolder);
    const QFileInfo file(program);
    if (!file.exists() || !file.isFile())
        return std::nullopt;
    ReportCentreStart s;
    s.program = program;
    s.arguments = {user, QString(), databaseName};
    s.standardInput = password.toUtf8() + '\n';
    return s;
}

bool startReportCentre(const ReportCentreStart &start, qint64 *pid)
{
    // The password is written into a pipe before the program starts (it fits the pipe's
    // buffer), so it never appears on a command line or in a file, and the desk need not
    // stay attached to the new process.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const QByteArray &in = start.standardInput;
    qsizetype written = 0;
    while (written < in.size()) {
        const ssize_t n = ::write(fds[1], in.constData() + written, size_t(in.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return false;
        }
        written += n;
    }
    ::close(fds[1]);
    QProcess process;
    process.setProgram(start.program);
    process.setArguments(start.arguments);
    process.setStandardInputFile(QStringLiteral("/proc/self/fd/%1").arg(fds[0]));
    const bool started = process.startDetached(pid);
    ::close(fds[0]);
    return started;
}

} // namespace inventory
