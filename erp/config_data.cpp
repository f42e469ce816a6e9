#include "erp/config_data.h"

#include "db/error.h"
#include "db/row.h"
#include "db/statement.h"
#include "erp/erp_schema.h"

#include <QRegularExpression>

namespace erp {
namespace {

// INSERT ... RETURNING runs as a statement with an output row, not as a cursor.
db::Row executeReturning(const db::Transaction &tx, const QString &sql, const db::Params &params)
{
    db::Statement st = tx.prepare(sql);
    st.setParams(params);
    return st.execute();
}

} // namespace

int addCompany(const db::Transaction &config, const QString &shortName, const QString &name)
{
    const db::Row r = executeReturning(config,
        QStringLiteral("INSERT INTO EMPRESAS (EMPRESA_ID, NOMBRE_CORTO, NOMBRE) "
                       "VALUES (-1, :NOMBRE_CORTO, :NOMBRE) RETURNING EMPRESA_ID"),
        {{QStringLiteral("NOMBRE_CORTO"), shortName}, {QStringLiteral("NOMBRE"), name}});
    return r["EMPRESA_ID"].toInt();
}

int addUser(const db::Transaction &config, const QString &name, const QString &fullName,
            bool allCompanies)
{
    const db::Row r = executeReturning(config,
        QStringLiteral("INSERT INTO USUARIOS (USUARIO_ID, NOMBRE, NOMBRE_COMPLETO, ACCESO_EMPRESAS) "
                       "VALUES (-1, :NOMBRE, :NOMBRE_COMPLETO, :ACCESO) RETURNING USUARIO_ID"),
        {{QStringLiteral("NOMBRE"), name.toUpper()},
         {QStringLiteral("NOMBRE_COMPLETO"), fullName},
         {QStringLiteral("ACCESO"), allCompanies ? QStringLiteral("T") : QStringLiteral("N")}});
    return r["USUARIO_ID"].toInt();
}

void linkUserToCompany(const db::Transaction &config, int userId, int companyId)
{
    config.execute(QStringLiteral("INSERT INTO EMPRESAS_USUARIOS (EMPRESA_USUARIO_ID, EMPRESA_ID, USUARIO_ID) "
                                  "VALUES (-1, :EMPRESA_ID, :USUARIO_ID)"),
                   {{QStringLiteral("EMPRESA_ID"), companyId}, {QStringLiteral("USUARIO_ID"), userId}});
}

void grantUserRole(const db::Transaction &tx, const QString &userName)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    if (!identifier.match(userName).hasMatch())
        throw db::Error(QStringLiteral("El nombre de usuario \"%1\" no es válido.").arg(userName));
    tx.executeRaw(QStringLiteral("GRANT ") + QString::fromLatin1(kUserRole) + QStringLiteral(" TO ") +
                  userName.toUpper());
}

void setUserBranches(const db::Transaction &company, const QString &userName, bool allBranches,
                     const QList<int> &branchIds)
{
    const QString user = userName.toUpper();
    company.execute(QStringLiteral("DELETE FROM USUARIOS_SUCURSALES WHERE USUARIO = :USUARIO"),
                    {{QStringLiteral("USUARIO"), user}});
    const db::Row r = executeReturning(company,
        QStringLiteral("INSERT INTO USUARIOS_SUCURSALES (USUARIO_SUCURSAL_ID, USUARIO, TIPO_SEL_ELEMS) "
                       "VALUES (-1, :USUARIO, :TIPO) RETURNING USUARIO_SUCURSAL_ID"),
        {{QStringLiteral("USUARIO"), user},
         {QStringLiteral("TIPO"), allBranches ? QStringLiteral("T") : QStringLiteral("S")}});
    const int id = r["USUARIO_SUCURSAL_ID"].toInt();
    if (allBranches)
        return;
    for (int branch : branchIds)
        company.execute(QStringLiteral("INSERT INTO USUARIOS_SUCURSALES_DET "
                                       "(USUARIO_SUCURSAL_DET_ID, USUARIO_SUCURSAL_ID, SUCURSAL_ID) "
                                       "VALUES (-1, :ID, :SUCURSAL_ID)"),
                        {{QStringLiteral("ID"), id}, {QStringLiteral("SUCURSAL_ID"), branch}});
}

} // namespace erp
