#pragma once
// Rows of the ERP's configuration database and the ERP user set-up of a company database:
// companies, users, which companies and branches a user may use, and the grant of the ERP role
// to the database user (the ERP grants USUARIO_VENTRAGO to every user it creates).
#include "db/transaction.h"

#include <QList>
#include <QString>

namespace erp {

// Adds a company (NOMBRE_CORTO is the company database's file name without ".fdb");
// returns its EMPRESA_ID.
int addCompany(const db::Transaction &config, const QString &shortName, const QString &name);

// Adds an ERP user (NOMBRE stored upper-cased; ACCESO_EMPRESAS 'T' when allCompanies);
// returns its USUARIO_ID.
int addUser(const db::Transaction &config, const QString &name, const QString &fullName,
            bool allCompanies);

void linkUserToCompany(const db::Transaction &config, int userId, int companyId);

// GRANT USUARIO_VENTRAGO TO <user> in the database of `tx`. The user name must be a plain
// identifier (letters, digits, "_", "$", starting with a letter, at most 31); anything else is
// refused with db::Error.
void grantUserRole(const db::Transaction &tx, const QString &userName);

// The branches a user may use in a company (USUARIOS_SUCURSALES and _DET): every branch ('T')
// or the listed ones ('S'). Replaces what the user had.
void setUserBranches(const db::Transaction &company, const QString &userName, bool allBranches,
                     const QList<int> &branchIds = {});

} // namespace erp
