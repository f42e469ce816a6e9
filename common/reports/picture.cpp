/*
 * Reads and writes the hexadecimal picture text of templates. decodePictureData turns the hex text
 * into bytes and passes them to imageFromBytes, which tries successively looser readings of the
 * bytes until Qt decodes an image. encodePictureData writes the matching layout, always as PNG.
 */
#include "reports/picture.h"

#include <QBuffer>

namespace reports {

namespace {

// Empty input gives a null image without calling the decoder.
QImage tryLoad(const QByteArray &bytes)
{
    QImage img;
    if (!bytes.isEmpty())
        img.loadFromData(bytes);
    return img;
}

// Returns the earliest offset below 64 at which any of the four file signatures starts, or -1 when
// none does.
int findSignature(const QByteArray &b)
{
    static const QByteArray sigs[] = {QByteArray("\x89PNG", 4), QByteArray("\xFF\xD8\xFF", 3),
                                      QByteArray("GIF8"), QByteArray("BM")};
    int best = -1;
    for (const QByteArray &s : sigs) {
        const int at = b.indexOf(s);
        if (at >= 0 && at < 64 && (best < 0 || at < best))
            best = at;
    }
    return best;
}

} // namespace

QImage imageFromBytes(const QByteArray &bytes)
{
    QImage img = tryLoad(bytes);
    if (!img.isNull())
        return img;
    // Second reading: the first byte is taken as the length of a class name from 1 to 63, and that
    // byte and the name are skipped. A further 4 bytes are then skipped for the length that
    // bitmaps carry.
    if (!bytes.isEmpty()) {
        const int n = static_cast<unsigned char>(bytes[0]);
        if (n > 0 && n < 64 && bytes.size() > n + 1) {
            const QByteArray rest = bytes.mid(n + 1);
            img = tryLoad(rest);
            if (!img.isNull())
                return img;
            img = tryLoad(rest.mid(4));
            if (!img.isNull())
                return img;
        }
    }
    // Last resort: start at a file signature found in the first 64 bytes. An offset of 0 is
    // skipped because the whole input was already tried.
    const int at = findSignature(bytes);
    if (at > 0)
        img = tryLoad(bytes.mid(at));
    return img;
}

QImage decodePictureData(const QString &hex)
{
    if (hex.trimmed().isEmpty())
        return {};
    const QByteArray bytes = QByteArray::fromHex(hex.trimmed().toLatin1());
    return imageFromBytes(bytes);
}

QString encodePictureData(const QImage &image)
{
    // A null image gives an empty string, which decodes back to a null image.
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    QByteArray data;
    const QByteArray cls("TPngImage");
    // One byte with the class name's length, then the name, then the PNG bytes, all written as
    // upper-case hex digits.
    data.append(char(cls.size()));
    data.append(cls);
    data.append(png);
    return QString::fromLatin1(data.toHex().toUpper());
}

} // namespace reports
