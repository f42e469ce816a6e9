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

// The template's queries run on an attachment of their own, opened with the parameters of
// the program's attachment on the first query: what a query leaves behind (context
// variables, a held transaction) never reaches the program's connection.
class FirebirdQueryRunner : public QueryRunner {
public:
    explicit FirebirdQueryRunner(db::Attachment program) : m_program(std::move(program)) {}
    // Prepares `sql` with its ":NAME" parameters, binds each from `parameters`, fetches every
    // row and rolls the read-only transaction back. A statement that would write fails.
    DataSetPtr run(const QString &sql, const ParameterLookup &parameters) override;
    // The runner's own attachment (not attached before the first query).
    const db::Attachment &attachment() const { return m_own; }

private:
    db::Attachment m_program;
    db::Attachment m_own;
};

} // namespace reports
