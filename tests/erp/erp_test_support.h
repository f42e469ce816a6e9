#pragma once
// Shared helpers of the ERP stand-in tests: the system tables' view of a database.
#include "db/row.h"
#include "db/transaction.h"

#include <QSet>
#include <QString>
#include <QStringList>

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

} // namespace erptest
