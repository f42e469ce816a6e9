#include "erp/label_templates.h"

#include "db/error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace erp {

void writeLabelTemplates(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw db::Error(QStringLiteral("No se pudo crear la carpeta %1.").arg(folder));
    const std::pair<const char *, const char *> files[] = {
        {":/erp/labels/etiqueta_anaquel.fr3", kShelfLabelTemplate},
        {":/erp/labels/etiqueta_chica.fr3", kPriceTagTemplate},
    };
    for (const auto &[resource, name] : files) {
        QFile source(QString::fromLatin1(resource));
        QSaveFile target(QDir(folder).filePath(QString::fromLatin1(name)));
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly) ||
            target.write(source.readAll()) < 0 || !target.commit())
            throw db::Error(QStringLiteral("No se pudo escribir %1.").arg(target.fileName()));
    }
}

} // namespace erp
