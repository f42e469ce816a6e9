#pragma once
// An ERP data folder on the private test server: System/Config.fdb with its users and
// companies, company databases beside it, server logins with the ERP role.
#include "db/attachment.h"
#include "db/transaction.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace desktoptest {

class ErpFolder {
public:
    // A fresh folder with a configuration database (SYSDBA through the private server).
    ErpFolder();
    ErpFolder(const ErpFolder &) = delete;
    ErpFolder &operator=(const ErpFolder &) = delete;

    // The folder, ending with "/".
    QString folder() const { return m_folder; }
    db::Attachment &config() { return m_config; }

    // A company database file <shortName>.fdb (module installed unless told otherwise) and
    // its EMPRESAS row; returns the attachment (SYSDBA).
    db::Attachment addCompany(const QString &shortName, bool installModule = true);
    // Only the EMPRESAS row (a company whose file is missing).
    int addCompanyRow(const QString &shortName);
    int companyId(const QString &shortName);

    // A server login, its USUARIOS row (unless `erpRow` is false) and the ERP role in the
    // configuration database and in every company given.
    int addUser(const QString &name, const QString &password, bool allCompanies,
                const QStringList &linkedCompanies = {}, bool erpRow = true);
    void grantRole(db::Attachment &database, const QString &user);

    // SUCURSALES rows of a company; returns the new SUCURSAL_ID.
    static int addBranch(db::Attachment &company, const QString &name, bool active = true,
                         const QString &kind = QStringLiteral("S"));
    static void setUserBranches(db::Attachment &company, const QString &user, bool all,
                                const QList<int> &branches = {});

private:
    QString m_folder;
    db::Attachment m_config;
};

} // namespace desktoptest
