#pragma once
#include "db/value.h"

#include <QString>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace db {

class Attachment;
class Statement;
class Row;

enum class Isolation { ReadCommitted, Snapshot, Consistency };

struct TransactionOptions {
    Isolation isolation = Isolation::ReadCommitted;
    bool readOnly = false;
    bool wait = true;       // wait for a lock held by another transaction
    int lockTimeout = 0;    // seconds, 0 = no timeout (with wait)
};

using Params = std::vector<std::pair<QString, Value>>;

// A transaction on one attachment; several may be open on it at once. Copies share one
// transaction. A transaction still active when its last copy goes is rolled back.
class Transaction {
public:
    Transaction() = default;

    bool isActive() const;
    void commit();
    void rollback();
    void commitRetaining();
    void commitIfActive() { if (isActive()) commit(); }
    void rollbackIfActive() { if (isActive()) rollback(); }

    // Prepares `sql`; names like :ALMACEN_ID are mapped to positions. Raw mode leaves ':'
    // alone and takes only '?' parameters (PSQL bodies, DDL).
    Statement prepare(const QString &sql, bool raw = false) const;

    // One-shot helpers: prepare, bind by name, run.
    std::vector<Row> query(const QString &sql, const Params &params = {}) const;
    // The first row, or an empty Row (isValid() false) when there is none.
    Row queryOne(const QString &sql, const Params &params = {}) const;
    // Rows affected (inserted, updated, deleted).
    int execute(const QString &sql, const Params &params = {}) const;
    // Runs DDL or any statement without parameters, taking ':' literally.
    void executeRaw(const QString &sql) const;

    Attachment attachment() const;

    struct Impl;
    std::shared_ptr<Impl> impl() const { return m_impl; }
    explicit Transaction(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace db
