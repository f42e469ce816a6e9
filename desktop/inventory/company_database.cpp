#include "desktop/inventory/company_database.h"

#include "db/error.h"

namespace inventory {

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

db::Transaction &CompanyDatabase::gridTransaction()
{
    return started(IBTransaction1);
}

db::Transaction &CompanyDatabase::workTransaction()
{
    return started(IBTransaction2);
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
}

} // namespace inventory
