#pragma once
#include "db/row.h"
#include "db/transaction.h"
#include "db/value.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace db {

// A prepared statement, bound to the transaction it was prepared in. Parameters are set by
// name (":NAME" in the text; one name may occur several times) or by position (0-based).
// Values keep their settings between runs, so a loop sets only what changes.
class Statement {
public:
    Statement() = default;

    void set(const QString &name, const Value &value);
    void set(int position, const Value &value);
    void setParams(const Params &params);
    void clear();   // all parameters back to null

    // Runs a statement without a result set; returns the output row of EXECUTE PROCEDURE
    // or RETURNING (an invalid Row otherwise).
    Row execute();
    int affectedRows() const;
    // The one row of a query that always gives exactly one (an aggregate over RDB$DATABASE,
    // a block that suspends once), in one exchange with the server where open() and fetch()
    // take two. A query that gives more rows is an error.
    Row single();

    // Opens a cursor; fetch() moves to the next row and returns false at the end.
    void open();
    bool fetch();
    const Row &row() const;
    void close();
    std::vector<Row> fetchAll();

    QStringList parameterNames() const;
    int parameterCount() const;
    QStringList columnNames() const;

    // The engine's plan of the statement, as PLAN (...) text (empty when it has none).
    QString plan() const;

    // Text columns of type CHAR keep their trailing blanks when set (default: trimmed).
    void keepCharBlanks(bool keep);

    struct Impl;
    explicit Statement(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

private:
    std::shared_ptr<Impl> m_impl;
};

// While one lives, every statement prepared in this process is recorded with its plan and
// the number of times it ran (statements of one text counted together), so a check can read
// the plans a piece of work runs by. One at a time.
class PlanWatch {
public:
    struct Entry {
        QString sql;
        QString plan;
        int runs = 0;
    };
    PlanWatch();
    ~PlanWatch();
    PlanWatch(const PlanWatch &) = delete;
    PlanWatch &operator=(const PlanWatch &) = delete;
    std::vector<Entry> entries() const;
};

// Maps ":NAME" parameters of `sql` to '?' outside strings, quoted names and comments.
// Returns the rewritten text; `names` gets one entry per '?', in order.
QString mapNamedParameters(const QString &sql, QStringList *names);

} // namespace db
