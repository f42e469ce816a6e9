#pragma once
// The image cache of the labels methods: a folder beside the program per company database,
// one JPEG file per article ("<article id>.jpg"). A picture missing from the cache is read on
// the call's own connection and written to the cache whole (temporary file, then rename),
// and only when it is a JPEG; a cached file is never refreshed or deleted.
#include "db/transaction.h"

#include <QByteArray>
#include <QString>

namespace server {

// The company folder name of `NombreBD`: what follows its last "\" or "/", with every
// ".fdb" (any letter case) removed. Empty when nothing is left or the name is not a bare
// file name (see isBareDatabaseName): such a company has no cache.
QString imageCacheFolderName(const QString &NombreBD);

// True for the bytes of a JPEG picture that Qt can decode.
bool isJpegPicture(const QByteArray &bytes);

// `RutaImg`: the cache file of `fileName` in the company folder (created when missing);
// empty when the file does not exist.
QString RutaImg(const QString &programFolder, const QString &fileName, const QString &companyFolder);

// The picture of an article for a label: the bytes of its cache file, or of its first
// IMAGENES_ARTICULOS row (by IMAGEN_ARTICULO_ID) read in `tr` and cached then. Empty when the
// article has no picture row, the picture is empty or is not a JPEG. A cache that cannot be
// written leaves the picture served from the database.
QByteArray articlePicture(const db::Transaction &tr, const QString &programFolder,
                          const QString &companyFolder, int articleId);

} // namespace server
