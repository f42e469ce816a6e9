#include "erp/erp_schema.h"

#include "db/error.h"
#include "db/script.h"

#include <QFile>

#include <stdexcept>

namespace erp {
namespace {

QString resourceText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("recurso no encontrado: " + path.toStdString());
    return QString::fromUtf8(f.readAll());
}

db::Attachment createWithScript(const db::ConnectParams &params, const QString &script)
{
    db::Attachment att = db::Attachment::create(params);
    try {
        db::runScript(att, script);
    } catch (...) {
        try {
            att.dropDatabase();
        } catch (...) {
            // The original failure is the one to report.
        }
        throw;
    }
    return att;
}

} // namespace

QString configSchemaScript()
{
    return resourceText(QStringLiteral(":/erp/sql/config.sql"));
}

QString companySchemaScript()
{
    return resourceText(QStringLiteral(":/erp/sql/company.sql"));
}

db::Attachment createConfigDatabase(const db::ConnectParams &params)
{
    return createWithScript(params, configSchemaScript());
}

db::Attachment createCompanyDatabase(const db::ConnectParams &params)
{
    return createWithScript(params, companySchemaScript());
}

} // namespace erp
