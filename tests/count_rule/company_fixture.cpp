// A company with the inventory module and a few articles of every kind, for the rule's tests.
#include "company_fixture.h"

#include "article_fixture.h"
#include "db/script.h"
#include "erp/erp_schema.h"
#include "erp/module_metadata.h"
#include "firebird_env.h"

namespace testfixture {

db::Attachment inventoryCompany()
{
    const QString path = testenv::scratchFolder() + QStringLiteral("/company.fdb");
    db::Attachment company = erp::createCompanyDatabase(testenv::embedded(path));
    erp::applyScriptRows(company, erp::moduleScripts());
    db::runScript(company, QStringLiteral(R"(
            INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE) VALUES (10, 'General');
            INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE) VALUES (11, 'Otro');
            COMMIT;)"));
    testenv::addTestArticles(company, QStringLiteral("Tornillo ’3/8’"));
    return company;
}

} // namespace testfixture
