#pragma once
// Errors of the Firebird layer: the engine's status vector (GDS codes), SQLSTATE and full
// text, classified by code so that callers never compare English wording.
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace db {

enum class ErrorKind {
    Other,
    UniqueViolation,   // PRIMARY/UNIQUE key or unique index
    ForeignKey,
    UpdateConflict,    // lock conflict / deadlock / update conflict
    MissingFile,       // I/O error opening the database file
    LoginRefused,      // user name and password not defined
    Network,           // server unreachable
    NoPrivilege,
    ClientLibrary,     // the client library could not be loaded
    UnsupportedOds,    // wrong or obsolete on-disk structure
    Usage,             // misuse of the layer itself (unknown parameter, bad conversion...)
};

class Error : public std::runtime_error {
public:
    explicit Error(const QString &text, ErrorKind kind = ErrorKind::Usage);
    Error(const QString &text, std::vector<std::intptr_t> codes, QString sqlState);

    // The engine's whole text as Firebird formats it, lines joined with "\n".
    const QString &text() const { return m_text; }
    const std::vector<std::intptr_t> &gdsCodes() const { return m_codes; }
    const QString &sqlState() const { return m_sqlState; }
    ErrorKind kind() const { return m_kind; }
    bool hasCode(std::intptr_t code) const;

private:
    QString m_text;
    std::vector<std::intptr_t> m_codes;
    QString m_sqlState;
    ErrorKind m_kind;
};

// A row that another transaction held past this one's lock timeout. Firebird 3 reports it with
// the codes of an update conflict; the unit of work (db/in_transaction.h) tells it by how long the
// attempt waited and gives it on as this type.
class LockTimeout : public Error {
public:
    explicit LockTimeout(const Error &conflict) : Error(conflict) {}
};

ErrorKind classify(const std::vector<std::intptr_t> &codes, const QString &sqlState);

inline bool isUniqueViolation(const Error &e) { return e.kind() == ErrorKind::UniqueViolation; }
inline bool isUpdateConflict(const Error &e) { return e.kind() == ErrorKind::UpdateConflict; }
inline bool isMissingFile(const Error &e) { return e.kind() == ErrorKind::MissingFile; }
inline bool isLoginRefused(const Error &e) { return e.kind() == ErrorKind::LoginRefused; }
inline bool isNetworkError(const Error &e) { return e.kind() == ErrorKind::Network; }
// An update conflict that is a lock held by another transaction past this one's lock timeout (as
// the engine's code says it, or as the unit of work found it).
bool isLockTimeout(const Error &e);

} // namespace db
