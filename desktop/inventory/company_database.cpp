#include "desktop/inventory/company_database.h"

#include "desktop/inventory/connection_errors.h"

#include "db/error.h"

namespace inventory {
namespace {

// The connection that a lost server's message brings back: the last one connected.
const CompanyDatabase *&reconnectable()
{
    static const CompanyDatabase *current = nullptr;
    return current;
}

} // namespace

CompanyDatabase::~CompanyDatabase()
{
    try {
        CloseCompanyDatabase();
    } catch (...) {
    }
}

void CompanyDatabase::connect(const db::ConnectParams &params)
{
    CloseCompanyDatabase();
    IBDatabase1 = db::Attachment::attach(params);
    m_databaseName = params.database;
    m_user = params.user;
    m_password = params.password;
    setReconnect([this] { reconnect(); });
    reconnectable() = this;
}

void CompanyDatabase::reconnect()
{
    if (!IBDatabase1.impl())
        throw db::Error(QStringLiteral("No hay conexión con la base de datos de la empresa."));
    IBDatabase1.reattach();
    // Begun on the lost attachment: dropped.
    for (db::Transaction *t : {&IBTransaction1, &IBTransaction2, &trMetadatos})
        *t = db::Transaction();
}

bool CompanyDatabase::isConnected() const
{
    return IBDatabase1.isAttached();
}

db::Transaction &CompanyDatabase::started(db::Transaction &t)
{
    if (!t.isActive()) {
        if (!isConnected())
            throw db::Error(QStringLiteral("No hay conexión con la base de datos de la empresa."));
        t = IBDatabase1.startTransaction();
    }
    return t;
}

db::Transaction &CompanyDatabase::fresh(db::Transaction &t)
{
    // Each refresh or look-up reads in a transaction of its own, read-only and read
    // committed: it sees what phones and other workstations committed up to now, and it
    // holds no locks and, being read-only, keeps no old row versions alive while the window
    // waits for the next action.
    if (!isConnected())
        throw db::Error(QStringLiteral("No hay conexión con la base de datos de la empresa."));
    try {
        t.commitIfActive();
    } catch (const db::Error &) {
        t.rollbackIfActive();
    }
    db::TransactionOptions readOnly;
    readOnly.readOnly = true;
    t = IBDatabase1.startTransaction(readOnly);
    return t;
}

db::Transaction &CompanyDatabase::gridTransaction()
{
    return fresh(IBTransaction1);
}

db::Transaction &CompanyDatabase::workTransaction()
{
    return fresh(IBTransaction2);
}

db::Transaction &CompanyDatabase::metadataTransaction()
{
    return started(trMetadatos);
}

void CompanyDatabase::startTransactions()
{
    gridTransaction();
    workTransaction();
}

void CompanyDatabase::CloseCompanyDatabase()
{
    for (db::Transaction *t : {&IBTransaction1, &IBTransaction2, &trMetadatos}) {
        try {
            t->rollbackIfActive();
        } catch (const db::Error &) {
        }
        *t = db::Transaction();
    }
    if (IBDatabase1.isAttached()) {
        try {
            IBDatabase1.detach();
        } catch (const db::Error &) {
        }
    }
    IBDatabase1 = db::Attachment();
    m_databaseName.clear();
    if (reconnectable() == this) {
        setReconnect({});
        reconnectable() = nullptr;
    }
}

} // namespace inventory
