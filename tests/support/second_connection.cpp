#include "second_connection.h"

#include "db/db.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace testenv {

int connectionId(const db::Attachment &attachment)
{
    db::Transaction tr = attachment.startTransaction();
    const int id = tr.queryOne(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"))[0].toInt();
    tr.commit();
    return id;
}

bool waitForStatement(const db::Attachment &observer, int connection, const QString &sqlStart)
{
    const QString wanted = sqlStart.trimmed().toUpper();
    // The bound only keeps a broken test from hanging; the wait ends on the engine's state.
    QDeadlineTimer bound(60'000);
    while (!bound.hasExpired()) {
        // Monitoring tables are a snapshot per transaction: a new one each look.
        db::TransactionOptions options;
        options.readOnly = true;
        db::Transaction tr = observer.startTransaction(options);
        const auto rows = tr.query(QStringLiteral(
            "SELECT MON$SQL_TEXT FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = :ID AND MON$STATE = 1"),
            {{"ID", connection}});
        tr.commit();
        for (const db::Row &r : rows)
            if (r[0].toString().trimmed().toUpper().startsWith(wanted))
                return true;
        QThread::yieldCurrentThread();
    }
    ADD_FAILURE() << "connection " << connection << " never ran " << sqlStart.toStdString();
    return false;
}

ReleaseOnExit::~ReleaseOnExit()
{
    try {
        m_transaction.rollbackIfActive();
    } catch (const std::exception &) {
    }
}

} // namespace testenv
