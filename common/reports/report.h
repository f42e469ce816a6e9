#pragma once
// A report: a template with the data sets, variables and connections it is prepared with,
// and the pages of its last preparation. One Report belongs to one thread at a time; several
// Reports may be prepared and exported on several threads at once.
//
//   reports::Report report;
//   report.load(folder + "/Reportes/Administracion.fr3");
//   report.setDataSet("frxDBDataset1", reports::dataSetFromModel(*gridModel));
//   report.setVariable("ALMACEN_ID", warehouseId);
//   report.prepare();
//   reports::showPreview(report, window);          // or exportPdf(report.prepared(), path)
#include "reports/data_set.h"
#include "reports/display_format.h"
#include "reports/engine.h"
#include "reports/prepared.h"
#include "reports/query_runner.h"
#include "reports/template.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

namespace reports {

// The name under which the programs give their main data set.
inline const QString kMainDataSet = QStringLiteral("frxDBDataset1");

class Report {
public:
    Report();
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    // Reads a template file (opened for reading only, so that several readers may load it at
    // once). Throws reports::Error "No se pudo cargar el reporte "<path>": <reason>"; the
    // report is left empty then.
    void load(const QString &path);
    // A missing file leaves an empty report and returns false; other failures throw as load().
    bool loadIfExists(const QString &path);
    void loadFromXml(const QByteArray &xml, const QString &fileName = {});
    // Writes the template whole (temporary file, then rename). Throws reports::Error.
    void save(const QString &path);
    // An empty report: one page, 10 mm margins, no bands; no file name.
    void clear(PaperFormat paper = PaperFormat::Letter);

    Template &definition() { return m_template; }
    const Template &definition() const { return m_template; }
    void setDefinition(Template t) { m_template = std::move(t); }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &path) { m_fileName = path; }
    QString description() const { return m_template.description(); }
    QStringList descriptionLines() const { return m_template.descriptionLines(); }

    // Data sets by name (case-insensitive), the main one as kMainDataSet.
    void setDataSet(const QString &name, DataSetPtr dataSet);
    void clearDataSets();
    // Report variables by name: the value is used as it is (a text needs no quotes); a
    // variable the template does not declare is added.
    void setVariable(const QString &name, const QVariant &value);
    void clearVariables();
    // Runners of the template's own queries (see query_runner.h).
    void setQueryRunner(QueryConnection connection, std::shared_ptr<QueryRunner> runner);
    void setNumberSeparators(NumberSeparators s) { m_separators = s; }
    // A preparation that would give more pages stops with an error (default kDefaultMaxPages).
    void setMaxPages(int pages) { m_maxPages = pages; }
    int maxPages() const { return m_maxPages; }

    // Lays the template out over pages. Throws reports::Error
    // "No se pudo preparar el reporte "<file>": <object>: <reason>"; the previous pages are
    // dropped either way.
    void prepare();
    PreparedPtr prepared() const { return m_prepared; }
    int pageCount() const { return m_prepared ? int(m_prepared->pages.size()) : 0; }

private:
    QString displayName() const;

    Template m_template;
    QString m_fileName;
    QHash<QString, DataSetPtr> m_dataSets;
    QHash<QString, QVariant> m_variables;
    std::shared_ptr<QueryRunner> m_firebird;
    std::shared_ptr<QueryRunner> m_sqlServer;
    NumberSeparators m_separators;
    int m_maxPages = kDefaultMaxPages;
    PreparedPtr m_prepared;
};

} // namespace reports
