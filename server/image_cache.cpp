#include "image_cache.h"

#include "data_module.h"

#include "db/row.h"
#include "reports/file_write.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace server {

QString imageCacheFolderName(const QString &NombreBD)
{
    QString name = NombreBD.trimmed();
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    name = name.mid(slash + 1);
    name.remove(QStringLiteral(".fdb"), Qt::CaseInsensitive);
    if (!isBareDatabaseName(name) || name == u".")
        return QString();
    return name;
}

bool isJpegPicture(const QByteArray &bytes)
{
    if (bytes.size() < 4 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xD8 || uchar(bytes[2]) != 0xFF)
        return false;
    QImage image;
    return image.loadFromData(bytes, "JPEG") && !image.isNull();
}

QString RutaImg(const QString &programFolder, const QString &fileName, const QString &companyFolder)
{
    const QString folder = programFolder + u'/' + companyFolder;
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    const QString path = folder + u'/' + fileName;
    return QFile::exists(path) ? path : QString();
}

QByteArray articlePicture(const db::Transaction &tr, const QString &programFolder,
                          const QString &companyFolder, int articleId)
{
    const db::Row row = tr.queryOne(
        QStringLiteral("SELECT FIRST 1 IMAGEN_ARTICULO_ID FROM IMAGENES_ARTICULOS "
                       "WHERE ARTICULO_ID = :ARTICULO_ID ORDER BY ARTICULO_ID, IMAGEN_ARTICULO_ID"),
        {{QStringLiteral("ARTICULO_ID"), articleId}});
    if (!row.isValid())
        return QByteArray();
    const QString fileName = QString::number(articleId) + QStringLiteral(".jpg");
    if (!companyFolder.isEmpty()) {
        const QString cached = RutaImg(programFolder, fileName, companyFolder);
        if (!cached.isEmpty()) {
            QFile file(cached);
            if (file.open(QIODevice::ReadOnly))
                return file.readAll();
        }
    }
    const db::Row picture = tr.queryOne(
        QStringLiteral("SELECT IMAGEN FROM IMAGENES_ARTICULOS WHERE IMAGEN_ARTICULO_ID = :ID"),
        {{QStringLiteral("ID"), row[0].toInt()}});
    const QByteArray bytes = picture.isValid() ? picture[0].toBytes() : QByteArray();
    if (!isJpegPicture(bytes))
        return QByteArray();
    if (!companyFolder.isEmpty()) {
        try {
            reports::writeWhole(programFolder + u'/' + companyFolder + u'/' + fileName, bytes);
        } catch (...) {
        }
    }
    return bytes;
}

} // namespace server
