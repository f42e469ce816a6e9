#include "reports/report.h"

#include "reports/engine.h"
#include "reports/error.h"
#include "reports/file_write.h"

#include <QFile>
#include <QFileInfo>

namespace reports {

Report::Report() = default;
Report::~Report() = default;

QString Report::displayName() const
{
    return m_fileName.isEmpty() ? QStringLiteral("(sin nombre)") : m_fileName;
}

void Report::load(const QString &path)
{
    m_prepared.reset();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        clear();
        throw Error(QStringLiteral("No se pudo cargar el reporte \"%1\": %2").arg(path, f.errorString()));
    }
    const QByteArray data = f.readAll();
    f.close();
    try {
        m_template = Template::fromXml(data);
        m_fileName = path;
    } catch (const Error &e) {
        clear();
        throw Error(QStringLiteral("No se pudo cargar el reporte \"%1\": %2").arg(path, e.text()));
    }
}

bool Report::loadIfExists(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        clear();
        return false;
    }
    load(path);
    return true;
}

void Report::loadFromXml(const QByteArray &xml, const QString &fileName)
{
    m_prepared.reset();
    try {
        m_template = Template::fromXml(xml);
        m_fileName = fileName;
    } catch (const Error &e) {
        clear();
        throw Error(QStringLiteral("No se pudo cargar el reporte \"%1\": %2").arg(fileName, e.text()));
    }
}

void Report::save(const QString &path)
{
    writeWhole(path, m_template.toXml());
    m_fileName = path;
}

void Report::clear(PaperFormat paper)
{
    m_template = Template(paper);
    m_fileName.clear();
    m_prepared.reset();
}

void Report::setDataSet(const QString &name, DataSetPtr dataSet)
{
    m_dataSets.insert(name.toUpper(), std::move(dataSet));
}

void Report::clearDataSets() { m_dataSets.clear(); }

void Report::setVariable(const QString &name, const QVariant &value)
{
    m_variables.insert(name.toUpper(), value);
}

void Report::clearVariables() { m_variables.clear(); }

void Report::setQueryRunner(QueryConnection connection, std::shared_ptr<QueryRunner> runner)
{
    (connection == QueryConnection::Firebird ? m_firebird : m_sqlServer) = std::move(runner);
}

void Report::prepare()
{
    m_prepared.reset();
    PrepareInput in;
    in.name = QFileInfo(m_fileName).completeBaseName();
    in.dataSets = m_dataSets;
    // Variables keep the names the caller gave; the engine compares without case.
    for (auto it = m_variables.constBegin(); it != m_variables.constEnd(); ++it)
        in.variables.insert(it.key(), it.value());
    in.firebird = m_firebird;
    in.sqlServer = m_sqlServer;
    in.separators = m_separators;
    in.maxPages = m_maxPages;
    try {
        m_prepared = prepareTemplate(m_template, in);
    } catch (const Error &e) {
        throw Error(QStringLiteral("No se pudo preparar el reporte \"%1\": %2").arg(displayName(), e.text()));
    }
}

} // namespace reports
