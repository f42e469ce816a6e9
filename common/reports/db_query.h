#pragma once
// Data for reports from the Firebird layer: rows of a result as a data set, and the runner
// of the template's own queries on an attachment, each in a read-only transaction of its own.
#include "db/attachment.h"
#include "db/row.h"
#include "reports/query_runner.h"

#include <vector>

namespace reports {

// `columns` names the fields when `rows` is empty (Statement::columnNames()).
std::shared_ptr<TableDataSet> dataSetFromRows(const std::vector<db::Row> &rows,
                                              const QStringList &columns = {});

class FirebirdQueryRunner : public QueryRunner {
public:
    explicit FirebirdQueryRunner(db::Attachment attachment) : m_attachment(std::move(attachment)) {}
    // Prepares `sql` with its ":NAME" parameters, binds each from `parameters`, fetches every
    // row and rolls the read-only transaction back. A statement that would write fails.
    DataSetPtr run(const QString &sql, const ParameterLookup &parameters) override;

private:
    db::Attachment m_attachment;
};

} // namespace reports
