#include "erp_folder.h"

#include "erp/config_data.h"
#include "erp/erp_schema.h"
#include "erp/module_metadata.h"
#include "firebird_env.h"

#include "db/error.h"
#include "db/row.h"
#include "db/statement.h"

#include <QDir>
#include <QThread>

namespace desktoptest {

ErpFolder::ErpFolder() : m_folder(testenv::scratchFolder() + u'/')
{
    QDir().mkpath(m_folder + QStringLiteral("System"));
    m_config = erp::createConfigDatabase(
        testenv::PrivateServer::sysdba(m_folder + QStringLiteral("System/Config.fdb")));
}

db::Attachment ErpFolder::addCompany(const QString &shortName, bool installModule)
{
    db::Attachment company = erp::createCompanyDatabase(
        testenv::PrivateServer::sysdba(m_folder + shortName + QStringLiteral(".fdb")));
    if (installModule)
        erp::installModule(company);
    addCompanyRow(shortName);
    return company;
}

int ErpFolder::addCompanyRow(const QString &shortName)
{
    db::Transaction tr = m_config.startTransaction();
    const int id = erp::addCompany(tr, shortName, QStringLiteral("Empresa ") + shortName);
    tr.commit();
    return id;
}

int ErpFolder::companyId(const QString &shortName)
{
    db::Transaction tr = m_config.startTransaction();
    const db::Row r = tr.queryOne(QStringLiteral("SELECT EMPRESA_ID FROM EMPRESAS WHERE NOMBRE_CORTO = :N"),
                                  {{QStringLiteral("N"), shortName}});
    tr.commit();
    return r.isValid() ? r[0].toInt() : 0;
}

void ErpFolder::grantRole(db::Attachment &database, const QString &user)
{
    db::Transaction tr = database.startTransaction();
    erp::grantUserRole(tr, user);
    tr.commit();
}

int ErpFolder::addUser(const QString &name, const QString &password, bool allCompanies,
                       const QStringList &linkedCompanies, bool erpRow)
{
    // Logins are the server's: tests running at the same time may set the same one.
    for (int attempt = 0;; ++attempt) {
        try {
            testenv::PrivateServer::addUser(name, password);
            break;
        } catch (const db::Error &e) {
            if (e.kind() != db::ErrorKind::UpdateConflict || attempt >= 50)
                throw;
            QThread::msleep(100);
        }
    }
    grantRole(m_config, name);
    if (!erpRow)
        return 0;
    db::Transaction tr = m_config.startTransaction();
    const int id = erp::addUser(tr, name, QStringLiteral("Usuario ") + name, allCompanies);
    tr.commit();
    for (const QString &c : linkedCompanies) {
        const int company = companyId(c);
        db::Transaction link = m_config.startTransaction();
        erp::linkUserToCompany(link, id, company);
        link.commit();
    }
    return id;
}

int ErpFolder::addBranch(db::Attachment &company, const QString &name, bool active, const QString &kind)
{
    db::Transaction tr = company.startTransaction();
    db::Statement st = tr.prepare(QStringLiteral(
        "INSERT INTO SUCURSALES (SUCURSAL_ID, NOMBRE, TIPO_ELEMENTO, ES_MATRIZ, ACTIVA) "
        "VALUES ((SELECT COALESCE(MAX(SUCURSAL_ID), 0) + 1 FROM SUCURSALES), :NOMBRE, :TIPO, FALSE, :ACTIVA) "
        "RETURNING SUCURSAL_ID"));
    st.setParams({{QStringLiteral("NOMBRE"), name}, {QStringLiteral("TIPO"), kind},
                  {QStringLiteral("ACTIVA"), active}});
    const int id = st.execute()[0].toInt();
    tr.commit();
    return id;
}

void ErpFolder::setUserBranches(db::Attachment &company, const QString &user, bool all,
                                const QList<int> &branches)
{
    db::Transaction tr = company.startTransaction();
    erp::setUserBranches(tr, user, all, branches);
    tr.commit();
}

} // namespace desktoptest
