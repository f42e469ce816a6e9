#pragma once
// The runner of the template's SQL Server queries (ADO queries of the templates) on a Qt SQL
// connection (the ODBC driver over FreeTDS). Only one SELECT statement is run (anything
// else is refused with a Spanish message), inside a transaction that is rolled back, on a
// connection opened read-only where the driver honours it.
#include "reports/query_runner.h"

#include <QString>

namespace reports {

class SqlQueryRunner : public QueryRunner {
public:
    // `connectionName` names an open QSqlDatabase of the calling thread.
    explicit SqlQueryRunner(QString connectionName) : m_connection(std::move(connectionName)) {}
    DataSetPtr run(const QString &sql, const ParameterLookup &parameters) override;

private:
    QString m_connection;
};

} // namespace reports
