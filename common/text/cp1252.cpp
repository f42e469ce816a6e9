/*
 * Converts between Windows-1252 bytes and UTF-16 text through one table for bytes 0x80..0x9F,
 * where every other byte value equals its code point. Decoding indexes the table directly;
 * encoding searches it backwards through unicodeToCp1252 and writes '?' for characters without a
 * byte.
 */
#include "cp1252.h"

#include <array>

namespace text {
namespace {

// 0x80..0x9F; the rest of the table is Latin-1.
constexpr std::array<char16_t, 32> kHighBlock = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Returns the byte for `c`, or -1 when there is none; code points 0x80..0x9F missing from the
// table, such as U+0080 itself, also give -1.
int unicodeToCp1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // Linear search; the index is the byte's offset from 0x80, so U+20AC at index 0 gives 0x80.
    for (int i = 0; i < 32; ++i)
        if (kHighBlock[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

char16_t cp1252ToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighBlock[byte - 0x80];
    return byte;
}

QString fromCp1252(std::string_view bytes)
{
    QString out;
    out.resize(qsizetype(bytes.size()));
    QChar *p = out.data();
    for (unsigned char b : bytes)
        *p++ = QChar(cp1252ToUnicode(b));
    return out;
}

QString fromCp1252(const QByteArray &bytes)
{
    return fromCp1252(std::string_view(bytes.constData(), size_t(bytes.size())));
}

QByteArray toCp1252(const QString &text, bool *ok)
{
    QByteArray out;
    out.reserve(text.size());
    bool all = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        int b = unicodeToCp1252(ch.unicode());
        if (b < 0) {
            all = false;
            b = '?';
            // A character beyond U+FFFF is two UTF-16 units but one '?'.
            if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
        }
        out.append(char(b));
    }
    if (ok)
        *ok = all;
    return out;
}

} // namespace text
