#include "erp/demo_folder.h"

#include "platform/file_write.h"
#include "db/error.h"
#include "db/transaction.h"
#include "erp/config_data.h"
#include "erp/erp_schema.h"
#include "erp/label_templates.h"
#include "erp/module_metadata.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace erp {
namespace {

// The page cache stored in the demo databases' headers: 16,384 pages of 8 KB (128 MB), so
// that a company of a hundred thousand articles works from memory, whatever the server's
// default (a few MB).
constexpr int kDemoPageBuffers = 16384;

db::ConnectParams withPageCache(db::ConnectParams params)
{
    params.pageBuffers = kDemoPageBuffers;
    return params;
}

void tell(const DemoFolderOptions &o, const QString &text)
{
    if (o.progress)
        o.progress(text);
}

// A login of the engine's security database. DDL takes no parameters, so the password is
// checked against a plain set of characters and quoted.
void createLogin(const db::Attachment &att, const QString &user, const QString &password)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.,;:!#$%&*+=?@-]{1,32}$"));
    if (!allowed.match(password).hasMatch())
        throw db::Error(QStringLiteral("La contraseña del usuario %1 tiene caracteres no permitidos.").arg(user));
    db::Transaction tx = att.startTransaction();
    tx.executeRaw(QStringLiteral("CREATE OR ALTER USER %1 PASSWORD '%2' USING PLUGIN Srp")
                      .arg(user, QString(password).replace(u'\'', QStringLiteral("''"))));
    tx.commit();
}

} // namespace

DemoFolderResult createDemoFolder(const DemoFolderOptions &o)
{
    if (!o.connect)
        throw db::Error(QStringLiteral("Falta indicar cómo conectar las bases de datos de la demostración."));
    QElapsedTimer timer;
    timer.start();
    DemoFolderResult result;
    const QString folder = QDir(o.folder).absolutePath();
    if (!QDir().mkpath(folder + QStringLiteral("/System")))
        throw db::Error(QStringLiteral("No se pudo crear la carpeta %1.").arg(folder + QStringLiteral("/System")));

    result.configPath = folder + QStringLiteral("/System/Config.fdb");
    result.companyNames = {QString::fromLatin1(kDemoCompanyWithBranches),
                           QString::fromLatin1(kDemoCompanyWithoutBranches)};
    for (const QString &name : result.companyNames)
        result.companyPaths.append(folder + u'/' + name + QStringLiteral(".fdb"));
    QStringList paths = QStringList(result.companyPaths) << result.configPath;
    if (!o.metadataPath.isEmpty())
        paths << o.metadataPath;
    for (const QString &path : paths)
        if (QFile::exists(path))
            throw db::Error(QStringLiteral("Ya existe la base de datos %1; elimínela o use otra carpeta o ruta.").arg(path));

    const QString supervisor = QString::fromLatin1(kDemoSupervisor);
    const QString clerk = QString::fromLatin1(kDemoClerk);

    tell(o, QStringLiteral("Creando la base de datos de configuración..."));
    db::Attachment config = createConfigDatabase(withPageCache(o.connect(result.configPath)));
    int supervisorId = 0;
    int clerkId = 0;
    {
        db::Transaction tx = config.startTransaction();
        const int withBranches = addCompany(tx, result.companyNames[0],
                                            QString::fromUtf8("Ferretería Demostración con sucursales"));
        addCompany(tx, result.companyNames[1], QString::fromUtf8("Ferretería Demostración matriz"));
        supervisorId = addUser(tx, supervisor, QString::fromUtf8("Supervisor de inventarios"), true);
        clerkId = addUser(tx, clerk, QString::fromUtf8("Capturista de la sucursal Norte"), false);
        linkUserToCompany(tx, clerkId, withBranches);
        tx.commit();
        tx = config.startTransaction();
        grantUserRole(tx, supervisor);
        grantUserRole(tx, clerk);
        tx.commit();
    }
    if (o.createLogins) {
        tell(o, QStringLiteral("Creando los usuarios de Firebird..."));
        createLogin(config, supervisor, o.userPassword);
        createLogin(config, clerk, o.userPassword);
    }

    for (int c = 0; c < 2; ++c) {
        tell(o, QStringLiteral("Creando la empresa %1...").arg(result.companyNames[c]));
        db::Attachment company = createCompanyDatabase(withPageCache(o.connect(result.companyPaths[c])));
        const InstallResult installed = installModule(company);
        result.moduleVersion = installed.lastApplied;

        DemoOptions demo;
        demo.seed = o.seed + std::uint32_t(c);
        demo.articles = c == 0 ? o.articles : std::max(30, o.articles / 3);
        demo.branches = c == 0 ? 2 : 0;
        demo.warehousesPerBranch = 2;
        demo.labelTemplatesFolder = o.labelTemplatesFolder;
        demo.users.push_back({supervisor, supervisorId, true, 0, true});
        if (c == 0)
            demo.users.push_back({clerk, clerkId, false, 1, false});
        tell(o, QStringLiteral("Generando los datos de %1 (%2 artículos)...").arg(result.companyNames[c]).arg(demo.articles));
        const DemoSummary summary = DemoGenerator(demo).fill(company);
        (c == 0 ? result.withBranches : result.withoutBranches) = summary;

        db::Transaction tx = company.startTransaction();
        grantUserRole(tx, supervisor);
        if (c == 0)
            grantUserRole(tx, clerk);
        tx.commit();
        company.detach();
    }
    config.detach();

    if (!o.labelTemplatesFolder.isEmpty()) {
        tell(o, QStringLiteral("Escribiendo los formatos de etiquetas en %1...").arg(o.labelTemplatesFolder));
        writeLabelTemplates(o.labelTemplatesFolder);
    }

    if (!o.metadataPath.isEmpty()) {
        tell(o, QStringLiteral("Creando el metadatos del módulo en %1...").arg(o.metadataPath));
        if (!QDir().mkpath(QFileInfo(o.metadataPath).absolutePath()))
            throw db::Error(QStringLiteral("No se pudo crear la carpeta de %1.").arg(o.metadataPath));
        buildModuleMetadataDatabase(o.connect(o.metadataPath)).detach();
        QString error;
        if (!platform::writeFileWhole(QFileInfo(o.metadataPath).absolutePath() + u'/' +
                                          QString::fromLatin1(kMetadataScriptFileName),
                                      moduleMetadataScript().toUtf8(), platform::kSharedFileMode, &error))
            throw db::Error(error);
    }

    result.logins.push_back({QStringLiteral("SYSDBA"), o.sysdbaPassword,
                             QStringLiteral("administrador: todas las empresas y sucursales")});
    result.logins.push_back({supervisor, o.userPassword,
                             QStringLiteral("todas las empresas y todas las sucursales, derechos de etiquetas")});
    result.logins.push_back({clerk, o.userPassword,
                             QStringLiteral("solo %1, sucursal Norte, sin derechos de etiquetas")
                                 .arg(result.companyNames[0])});
    result.seconds = double(timer.elapsed()) / 1000.0;
    return result;
}

} // namespace erp
