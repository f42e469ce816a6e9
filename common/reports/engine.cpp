#include "reports/engine.h"

#include "reports/preparer.h"

#include <cmath>

namespace reports {

namespace preparing {

Preparer::Preparer(const Template &t, const PrepareInput &in) : m_t(t), m_in(in)
{
    m_now = in.now.isValid() ? in.now : QDateTime::currentDateTime();
    m_maxPages = in.maxPages > 0 ? in.maxPages : kDefaultMaxPages;
    // Report variables of the template, then those the program set.
    for (const QString &name : t.variableNames()) {
        VarSlot v;
        v.name = name;
        v.expression = t.variableExpression(name);
        m_vars.push_back(v);
    }
    for (auto it = in.variables.constBegin(); it != in.variables.constEnd(); ++it) {
        int slot = findVariable(it.key());
        if (slot < 0) {
            m_vars.push_back(VarSlot{it.key(), {}, {}, false, false});
            slot = int(m_vars.size()) - 1;
        }
        m_vars[size_t(slot)].value = it.value();
        m_vars[size_t(slot)].evaluated = true;
    }
}

PreparedPtr Preparer::run()
{
    const Node &root = m_t.root();
    for (int i = 0; i < root.childCount(); ++i) {
        const Node &n = root.child(i);
        if (n.type() == cls::ReportPage || n.type() == QLatin1String("TfrxDMPPage"))
            compilePage(n);
        else if (n.type() == cls::DialogPage && n.flag(QStringLiteral("Visible"), true))
            notice(QStringLiteral("%1: las páginas de diálogo no se muestran").arg(n.name()));
    }
    const QString script = root.attr(QStringLiteral("ScriptText.Text")).simplified().toLower();
    if (!script.isEmpty() && script != QLatin1String("begin end.") && script != QLatin1String("begin\nend."))
        notice(QStringLiteral("el script del reporte no se ejecuta"));
    resolveSubreports();
    resolveAggregates();
    auto out = layout();
    if (m_twoPass) {
        m_totalPages = int(out->pages.size());
        out = layout();
    }
    out->notices = m_notices;
    return out;
}

QVariant Preparer::field(int slot, int column) const
{
    const DsSlot &d = m_ds[size_t(slot)];
    return d.ds->value(d.row, column);
}

QVariant Preparer::variable(int slot) const
{
    auto *self = const_cast<Preparer *>(this);
    VarSlot &v = self->m_vars[size_t(slot)];
    if (!v.evaluated) {
        if (v.inProgress)
            throw Error(QStringLiteral("la variable %1 se refiere a sí misma").arg(v.name));
        v.inProgress = true;
        try {
            if (!v.expression.trimmed().isEmpty()) {
                Expression e = self->compileOrFail(v.expression, QStringLiteral("variable ") + v.name);
                v.value = expr::evaluate(e, *this);
            }
        } catch (...) {
            v.inProgress = false;
            throw;
        }
        v.inProgress = false;
        v.evaluated = true;
    }
    return v.value;
}

QVariant Preparer::system(System s) const
{
    switch (s) {
    case System::Page: return qlonglong(m_pageNumber);
    case System::TotalPages: return qlonglong(m_totalPages);
    case System::Line: return qlonglong(m_line);
    case System::Date: return m_now.date();
    case System::Time: return m_now.time();
    case System::Now: return m_now;
    }
    return {};
}

QVariant Preparer::aggregate(int slot) const
{
    const AggSlot &a = m_aggs[size_t(slot)];
    switch (a.kind) {
    case Aggregate::Sum: return a.integral ? QVariant(qlonglong(std::llround(a.sum))) : QVariant(a.sum);
    case Aggregate::Count: return a.count;
    case Aggregate::Avg: return a.count ? QVariant(a.sum / double(a.count)) : QVariant(0.0);
    case Aggregate::Min: return a.min;
    case Aggregate::Max: return a.max;
    }
    return {};
}

int Preparer::findVariable(const QString &name) const
{
    for (size_t i = 0; i < m_vars.size(); ++i)
        if (m_vars[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QVariant Preparer::evalIn(const QString &where, int index) const
{
    try {
        return eval(index);
    } catch (const Error &e) {
        throw Error(QStringLiteral("%1: %2").arg(where, e.text()));
    }
}

int Preparer::dataSetSlot(const QString &name, QString *error)
{
    for (size_t i = 0; i < m_ds.size(); ++i)
        if (m_ds[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    auto it = m_in.dataSets.constFind(name.toUpper());
    if (it != m_in.dataSets.constEnd() && *it) {
        m_ds.push_back({name, *it, 0});
        return int(m_ds.size()) - 1;
    }
    for (const Node *q : m_t.queries()) {
        const QString user = q->attr(QStringLiteral("UserName"), q->name());
        if (user.compare(name, Qt::CaseInsensitive) == 0 || q->name().compare(name, Qt::CaseInsensitive) == 0) {
            // A query whose parameters read the query itself (or a circle of queries)
            // would open without end.
            if (m_opening.contains(q) || m_opening.size() >= kMaxBandChain) {
                *error = QStringLiteral("la consulta \"%1\" depende de sí misma").arg(name);
                return -1;
            }
            m_opening.push_back(q);
            DsSlot slot;
            try {
                DataSetPtr ds = runQuery(*q);
                slot = DsSlot{name, ds, 0};
                slot.query = q;
                slot.dependent = queryIsDependent(*q);
            } catch (...) {
                m_opening.removeAll(q);
                throw;
            }
            m_opening.removeAll(q);
            m_ds.push_back(slot);
            return int(m_ds.size()) - 1;
        }
    }
    *error = QStringLiteral("no se ha dado el conjunto de datos \"%1\"").arg(name);
    return -1;
}

bool Preparer::queryIsDependent(const Node &q)
{
    const Node *params = q.firstChild(QStringLiteral("Parameters"));
    if (!params)
        return false;
    for (int i = 0; i < params->childCount(); ++i) {
        const QString e = params->child(i).attr(QStringLiteral("Expression"));
        if (!e.trimmed().isEmpty()
            && expr::readsFields(compileOrFail(e, QStringLiteral("parámetro de %1").arg(q.name()))))
            return true;
    }
    return false;
}

DataSetPtr Preparer::runQuery(const Node &q)
{
    const QString qname = q.attr(QStringLiteral("UserName"), q.name());
    const bool ado = q.type().contains(QStringLiteral("ADO"), Qt::CaseInsensitive);
    const std::shared_ptr<QueryRunner> &runner = ado ? m_in.sqlServer : m_in.firebird;
    if (!runner)
        throw Error(QStringLiteral("la consulta %1 necesita la conexión a %2, que no se ha dado")
                        .arg(qname, ado ? QStringLiteral("SQL Server") : QStringLiteral("Firebird")));
    QString sql;
    for (const char *k : {"SQL.Text", "SelectSQL.Text", "SQL"})
        if (q.has(QString::fromLatin1(k))) { sql = q.attr(QString::fromLatin1(k)); break; }
    if (sql.trimmed().isEmpty())
        throw Error(QStringLiteral("la consulta %1 no tiene texto SQL").arg(qname));
    const Node *params = q.firstChild(QStringLiteral("Parameters"));
    ParameterLookup lookup = [this, params, qname](const QString &pname) -> std::optional<QVariant> {
        if (params)
            for (int i = 0; i < params->childCount(); ++i) {
                const Node &p = params->child(i);
                if (p.attr(QStringLiteral("Name")).compare(pname, Qt::CaseInsensitive) != 0)
                    continue;
                const QString e = p.attr(QStringLiteral("Expression"));
                if (!e.trimmed().isEmpty()) {
                    Expression ex = compileOrFail(e, QStringLiteral("parámetro %1 de %2").arg(pname, qname));
                    return expr::evaluate(ex, *this);
                }
                if (p.has(QStringLiteral("Value")))
                    return QVariant(p.attr(QStringLiteral("Value")));
            }
        const int v = findVariable(pname);
        if (v >= 0)
            return variable(v);
        return std::nullopt;
    };
    try {
        DataSetPtr ds = runner->run(sql, lookup);
        if (!ds)
            throw Error(QStringLiteral("no devolvió filas"));
        return ds;
    } catch (const Error &e) {
        throw Error(QStringLiteral("consulta %1: %2").arg(qname, e.text()));
    }
}

} // namespace preparing

PreparedPtr prepareTemplate(const Template &tmpl, const PrepareInput &input)
{
    preparing::Preparer p(tmpl, input);
    return p.run();
}

} // namespace reports
