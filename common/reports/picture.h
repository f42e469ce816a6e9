#pragma once
// Pictures stored in templates ("Picture.PropData"): hexadecimal text of the picture's
// stream, a length-prefixed class name ("TPngImage", "TJPEGImage", "TBitmap", ...) followed by
// the picture's file bytes, for bitmaps with a 4-byte length in front.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace reports {

// The picture of a PropData text; a null image when the text holds none that Qt can read.
QImage decodePictureData(const QString &hex);
// PropData text for an image, stored as PNG.
QString encodePictureData(const QImage &image);
// Picture bytes of any format Qt reads (PNG, JPEG, BMP, GIF), also when a class-name prefix
// or a length comes first; a null image otherwise.
QImage imageFromBytes(const QByteArray &bytes);

} // namespace reports
