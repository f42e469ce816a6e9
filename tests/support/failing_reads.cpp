/*
 * Makes reads fail on demand with a trigger that runs at each transaction start. It reads a
 * per-attachment counter from the USER_SESSION context and, while the counter is positive and the
 * new transaction is read-only, decrements it and raises the test exception. failNextReads sets
 * that counter, so other attachments to the same database are not affected.
 */
#include "failing_reads.h"

#include "db/db.h"

namespace testenv {

void installFailingReads(const db::Attachment &attachment)
{
    db::Transaction tr = attachment.startTransaction();
    // The exception is created and committed in a transaction of its own before the trigger that
    // raises it.
    tr.executeRaw(QStringLiteral("CREATE EXCEPTION E_TEST_FAILING_READ 'lectura rechazada'"));
    tr.commit();
    tr = attachment.startTransaction();
    tr.executeRaw(QStringLiteral(
        "CREATE TRIGGER TEST_FAILING_READS ON TRANSACTION START AS "
        "DECLARE LEFT_TO_FAIL INTEGER; "
        "BEGIN "
        "  LEFT_TO_FAIL = COALESCE(CAST(RDB$GET_CONTEXT('USER_SESSION', 'TEST_FAILING_READS') AS INTEGER), 0); "
        "  IF (LEFT_TO_FAIL > 0 AND RDB$GET_CONTEXT('SYSTEM', 'READ_ONLY') = 'TRUE') THEN "
        "  BEGIN "
        "    RDB$SET_CONTEXT('USER_SESSION', 'TEST_FAILING_READS', LEFT_TO_FAIL - 1); "
        "    EXCEPTION E_TEST_FAILING_READ; "
        "  END "
        "END"));
    tr.commit();
}

void failNextReads(const db::Attachment &attachment, int count)
{
    db::Transaction tr = attachment.startTransaction();
    tr.query(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'TEST_FAILING_READS', :N) FROM RDB$DATABASE"),
             {{QStringLiteral("N"), count}});
    tr.commit();
}

} // namespace testenv
