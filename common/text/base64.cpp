#include "base64.h"

#include <QString>

namespace text {
namespace {

int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool isSkipped(char c, Base64Spacing spacing)
{
    if (c == '\r' || c == '\n')
        return true;
    return spacing == Base64Spacing::Whitespace && (c == ' ' || c == '\t');
}

// The text without the skipped characters.
QByteArray compact(QByteArrayView text, Base64Spacing spacing)
{
    QByteArray out;
    out.reserve(text.size());
    for (char c : text)
        if (!isSkipped(c, spacing))
            out.append(c);
    return out;
}

// Decodes one group of four characters, of which the last `padding` are "=".
bool decodeGroup(const char *g, int padding, QByteArray &out)
{
    int v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 - padding; ++i)
        if ((v[i] = sextet(g[i])) < 0)
            return false;
    const unsigned bits = unsigned(v[0]) << 18 | unsigned(v[1]) << 12 | unsigned(v[2]) << 6 | unsigned(v[3]);
    if (padding == 1 && (bits & 0xFF) != 0)
        return false;
    if (padding == 2 && (bits & 0xFFFF) != 0)
        return false;
    out.append(char(bits >> 16));
    if (padding < 2)
        out.append(char(bits >> 8 & 0xFF));
    if (padding < 1)
        out.append(char(bits & 0xFF));
    return true;
}

} // namespace

QByteArray toBase64(QByteArrayView data)
{
    return data.toByteArray().toBase64();
}

QByteArray toBase64Lines(QByteArrayView data, int lineLength, QByteArrayView lineBreak,
                         bool breakAtEnd)
{
    const QByteArray flat = toBase64(data);
    const qsizetype n = lineLength > 0 ? lineLength : flat.size();
    QByteArray out;
    for (qsizetype pos = 0; pos < flat.size(); pos += n) {
        out += flat.mid(pos, n);
        if (breakAtEnd || pos + n < flat.size())
            out += lineBreak;
    }
    return out;
}

std::optional<QByteArray> fromBase64(QByteArrayView text, Base64Spacing spacing)
{
    const QByteArray s = compact(text, spacing);
    if (s.size() % 4 != 0)
        return std::nullopt;
    QByteArray out;
    out.reserve(s.size() / 4 * 3);
    for (qsizetype pos = 0; pos < s.size(); pos += 4) {
        const bool last = pos + 4 == s.size();
        int padding = 0;
        if (last)
            padding = s[pos + 3] != '=' ? 0 : (s[pos + 2] == '=' ? 2 : 1);
        if (!decodeGroup(s.constData() + pos, padding, out))
            return std::nullopt;
    }
    return out;
}

std::optional<QByteArray> fromBase64(QStringView text, Base64Spacing spacing)
{
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    return fromBase64(QByteArrayView(bytes), spacing);
}

} // namespace text
