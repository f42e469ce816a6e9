#include "error.h"

#include <ibase.h>
#include <iberror.h>

#include <algorithm>

namespace db {

Error::Error(const QString &text, ErrorKind kind)
    : std::runtime_error(text.toStdString()), m_text(text), m_kind(kind)
{
}

Error::Error(const QString &text, std::vector<std::intptr_t> codes, QString sqlState)
    : std::runtime_error(text.toStdString()), m_text(text), m_codes(std::move(codes)),
      m_sqlState(std::move(sqlState))
{
    m_kind = classify(m_codes, m_sqlState);
}

bool isLockTimeout(const Error &e)
{
    return dynamic_cast<const LockTimeout *>(&e) != nullptr || e.hasCode(isc_lock_timeout);
}

bool Error::hasCode(std::intptr_t code) const
{
    return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
}

ErrorKind classify(const std::vector<std::intptr_t> &codes, const QString &sqlState)
{
    auto has = [&](std::intptr_t c) { return std::find(codes.begin(), codes.end(), c) != codes.end(); };
    if (has(isc_unique_key_violation) || has(isc_no_dup))
        return ErrorKind::UniqueViolation;
    if (has(isc_foreign_key))
        return ErrorKind::ForeignKey;
    if (has(isc_update_conflict) || has(isc_deadlock) || has(isc_lock_conflict) || has(isc_lock_timeout))
        return ErrorKind::UpdateConflict;
    if (has(isc_login))
        return ErrorKind::LoginRefused;
    if (has(isc_network_error) || has(isc_net_connect_err) || has(isc_net_read_err) ||
        has(isc_net_write_err) || has(isc_conn_lost) || has(isc_unavailable) || has(isc_att_shutdown))
        return ErrorKind::Network;
    if (has(isc_wrong_ods) || has(isc_badodsver) || has(isc_bad_db_format))
        return ErrorKind::UnsupportedOds;
    if (has(isc_io_error) || has(isc_io_open_err))
        return ErrorKind::MissingFile;
    if (has(isc_no_priv))
        return ErrorKind::NoPrivilege;
    if (sqlState == u"28000")
        return ErrorKind::LoginRefused;
    return ErrorKind::Other;
}

} // namespace db
