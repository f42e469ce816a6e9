#pragma once
// Shared helpers of the ERP stand-in tests: the system tables' view of a database.
#include "db/attachment.h"
#include "db/row.h"
#include "db/transaction.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace erptest {

inline QSet<QString> columnsOf(const db::Transaction &tx, const QString &table)
{
    QSet<QString> names;
    for (const db::Row &r : tx.query(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) AS N FROM RDB$RELATION_FIELDS "
                                                    "WHERE RDB$RELATION_NAME = :T"),
                                     {{QStringLiteral("T"), table}}))
        names.insert(r["N"].toString());
    return names;
}

// Parameter names of a procedure, inputs (type 0) or outputs (type 1), in declaration order.
inline QStringList parametersOf(const db::Transaction &tx, const QString &procedure, int type)
{
    QStringList names;
    for (const db::Row &r : tx.query(QStringLiteral("SELECT TRIM(RDB$PARAMETER_NAME) AS N FROM RDB$PROCEDURE_PARAMETERS "
                                                    "WHERE RDB$PROCEDURE_NAME = :P AND RDB$PARAMETER_TYPE = :T "
                                                    "ORDER BY RDB$PARAMETER_NUMBER"),
                                     {{QStringLiteral("P"), procedure}, {QStringLiteral("T"), type}}))
        names.append(r["N"].toString());
    return names;
}

inline bool procedureExists(const db::Transaction &tx, const QString &procedure)
{
    return tx.queryOne(QStringLiteral("SELECT 1 AS X FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :P"),
                       {{QStringLiteral("P"), procedure}})
        .isValid();
}

// User objects whose name starts with a prefix: tables, procedures and triggers.
inline QSet<QString> objectsWithPrefix(const db::Transaction &tx, const QString &prefix)
{
    QSet<QString> names;
    const db::Params p{{QStringLiteral("P"), prefix + u'%'}};
    for (const db::Row &r : tx.query(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) AS N FROM RDB$RELATIONS "
                                                    "WHERE RDB$RELATION_NAME LIKE :P AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0"), p))
        names.insert(QStringLiteral("T ") + r["N"].toString());
    for (const db::Row &r : tx.query(QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME) AS N FROM RDB$PROCEDURES "
                                                    "WHERE RDB$PROCEDURE_NAME LIKE :P"), p))
        names.insert(QStringLiteral("P ") + r["N"].toString());
    for (const db::Row &r : tx.query(QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME) AS N FROM RDB$TRIGGERS "
                                                    "WHERE RDB$TRIGGER_NAME LIKE :P AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0"), p))
        names.insert(QStringLiteral("G ") + r["N"].toString());
    return names;
}

// Records of a table that an attachment has read so far, through an index or in storage order,
// as the engine's monitoring counts them. Each call takes a fresh snapshot in a transaction of
// its own; the attachment's other transactions may stay open.
inline std::int64_t recordsRead(const db::Attachment &att, const QString &table)
{
    db::Transaction tx = att.startTransaction();
    const db::Row r =
        tx.queryOne(QStringLiteral("SELECT COALESCE(SUM(R.MON$RECORD_IDX_READS + R.MON$RECORD_SEQ_READS), 0) AS N "
                                   "FROM MON$ATTACHMENTS A "
                                   "JOIN MON$TABLE_STATS T ON T.MON$STAT_ID = A.MON$STAT_ID "
                                   "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = T.MON$RECORD_STAT_ID "
                                   "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION AND T.MON$TABLE_NAME = :T"),
                    {{QStringLiteral("T"), table}});
    tx.commit();
    return r["N"].toInt64();
}

} // namespace erptest
