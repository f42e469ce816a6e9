#pragma once
// The phones' count registrations of one article at one location of one scope, one at a
// time. The count rule finds a count row by article, location and scope and creates it when
// there is none; two calls that do this at once on their own connections would each create
// a row (nothing in the database makes that row unique), and two that add to the same row at
// once would meet in an update conflict. A call holds the lock of its article from before its
// journal lookup until its commit or roll-back, so the second call finds what the first one
// wrote. Locks are striped: unrelated articles may share one, which only makes them wait.
// A call takes its locks before it writes anything and holds no database lock while it
// waits for them, so they never close a cycle with the database's own waits.
#include <QHashFunctions>
#include <QString>
#include <array>
#include <cstddef>
#include <mutex>

namespace server {

class RegistrationLocks {
public:
    // The lock of an article (its id, or for a key that matches no article the key itself)
    // at a location of a scope of a company database.
    std::mutex &forArticle(const QString &database, int warehouseId, int branchId,
                           int articleId, const QString &key, const QString &location) const
    {
        const QString name = database.trimmed().toUpper() + u'|' + QString::number(warehouseId) +
                             u'|' + QString::number(branchId) + u'|' +
                             (articleId != 0 ? QString::number(articleId) : u'#' + key) + u'|' +
                             location;
        return m_stripes[qHash(name) % m_stripes.size()];
    }

    // The lock of a call's journal key, so that copies of one call (whatever key they
    // carry) wait for each other too, also where the database does not make that key
    // unique (module versions before 1160).
    std::mutex &forCall(const QString &database, const QString &token, int appId, int warehouseId,
                        int articleId, int branchId, const QString &responsible,
                        const QString &location) const
    {
        const QString name = QStringLiteral("call|") + database.trimmed().toUpper() + u'|' + token +
                             u'|' + QString::number(appId) + u'|' + QString::number(warehouseId) +
                             u'|' + QString::number(articleId) + u'|' + QString::number(branchId) +
                             u'|' + responsible + u'|' + location;
        return m_stripes[qHash(name) % m_stripes.size()];
    }

private:
    mutable std::array<std::mutex, 256> m_stripes;
};

} // namespace server
