#pragma once
// The template's own queries run through a runner given by the program: one for Firebird
// (TfrxFIBQuery and every query that is not ADO) and one for SQL Server (TfrxADOQuery). A
// runner runs a query read-only and gives its rows.
#include "reports/data_set.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace reports {

// The value of a ":NAME" parameter of the query: the query's parameter entry, else the report
// variable of that name; nothing when neither exists.
using ParameterLookup = std::function<std::optional<QVariant>(const QString &name)>;

class QueryRunner {
public:
    virtual ~QueryRunner() = default;
    // Throws reports::Error with the reason (the engine adds the query's name).
    virtual DataSetPtr run(const QString &sql, const ParameterLookup &parameters) = 0;
};

enum class QueryConnection { Firebird, SqlServer };

} // namespace reports
