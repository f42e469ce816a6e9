#include "reports/units.h"

#include "reports/node.h"

#include <QHash>
#include <cmath>

namespace reports {

namespace {

QColor fromDelphi(long long v)
{
    if (v == 0x1FFFFFFF)                     // clNone
        return QColor();
    const long long bits = v & 0xFFFFFFFFLL;
    const long long high = bits >> 24;
    if (high != 0 && high != 0x80 && v != 0x20000000) {
        // A colour with an alpha channel, stored as the signed 32-bit value of 0xAARRGGBB.
        return QColor(int((bits >> 16) & 0xFF), int((bits >> 8) & 0xFF), int(bits & 0xFF), int(high));
    }
    if (v < 0 || (v & 0xFF000000)) {         // system colours: the usual Windows defaults
        switch (int(v & 0xFF)) {
        case 5: return QColor(Qt::white);    // clWindow
        case 8: return QColor(Qt::black);    // clWindowText
        case 15: return QColor(240, 240, 240);   // clBtnFace
        case 16: return QColor(160, 160, 160);   // clBtnShadow
        case 18: return QColor(Qt::black);   // clBtnText
        default: return QColor(Qt::black);
        }
    }
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

} // namespace

QColor parseColor(const QString &textIn, const QColor &fallback)
{
    const QString text = textIn.trimmed();
    if (text.isEmpty())
        return fallback;
    static const QHash<QString, long long> names = {
        {QStringLiteral("clblack"), 0x000000},   {QStringLiteral("clmaroon"), 0x000080},
        {QStringLiteral("clgreen"), 0x008000},   {QStringLiteral("clolive"), 0x008080},
        {QStringLiteral("clnavy"), 0x800000},    {QStringLiteral("clpurple"), 0x800080},
        {QStringLiteral("clteal"), 0x808000},    {QStringLiteral("clgray"), 0x808080},
        {QStringLiteral("clsilver"), 0xC0C0C0},  {QStringLiteral("clred"), 0x0000FF},
        {QStringLiteral("cllime"), 0x00FF00},    {QStringLiteral("clyellow"), 0x00FFFF},
        {QStringLiteral("clblue"), 0xFF0000},    {QStringLiteral("clfuchsia"), 0xFF00FF},
        {QStringLiteral("claqua"), 0xFFFF00},    {QStringLiteral("clwhite"), 0xFFFFFF},
        {QStringLiteral("clmoneygreen"), 0xC0DCC0}, {QStringLiteral("clskyblue"), 0xF0CAA6},
        {QStringLiteral("clcream"), 0xF0FBFF},   {QStringLiteral("clmedgray"), 0xA4A0A0},
        {QStringLiteral("clnone"), 0x1FFFFFFF},  {QStringLiteral("cldefault"), 0x1FFFFFFF},
        {QStringLiteral("clwindow"), -2147483643LL}, {QStringLiteral("clwindowtext"), -2147483640LL},
        {QStringLiteral("clbtnface"), -2147483633LL},
    };
    const QString lower = text.toLower();
    auto it = names.constFind(lower);
    if (it != names.constEnd())
        return fromDelphi(*it);
    bool ok = false;
    long long v = 0;
    if (text.startsWith(u'$'))
        v = text.mid(1).toLongLong(&ok, 16);
    else if (lower.startsWith(QStringLiteral("0x")))
        v = text.mid(2).toLongLong(&ok, 16);
    else
        v = text.toLongLong(&ok);
    if (!ok)
        return fallback;
    return fromDelphi(v);
}

QString colorToText(const QColor &c)
{
    if (!c.isValid() || c.alpha() == 0)
        return QStringLiteral("clNone");
    if (c.alpha() < 255) {
        const quint32 argb = (quint32(c.alpha()) << 24) | (quint32(c.red()) << 16) | (quint32(c.green()) << 8) | quint32(c.blue());
        return QString::number(qint32(argb));
    }
    const long long v = c.red() | (c.green() << 8) | (static_cast<long long>(c.blue()) << 16);
    return QString::number(v);
}

QFont fontOf(const Node &node)
{
    QFont f(node.attr(QStringLiteral("Font.Name"), QStringLiteral("Arial")));
    double px = 13;
    if (node.has(QStringLiteral("Font.Height")))
        px = std::abs(node.number(QStringLiteral("Font.Height"), -13));
    else if (node.has(QStringLiteral("Font.Size")))
        px = node.number(QStringLiteral("Font.Size"), 10) * kUnitsPerInch / 72.0;
    f.setPixelSize(std::max(1, int(std::lround(px))));
    const QString style = node.attr(QStringLiteral("Font.Style"));
    bool ok = false;
    int bits = style.toInt(&ok);
    if (!ok) {
        bits = 0;
        if (style.contains(QStringLiteral("fsBold"), Qt::CaseInsensitive)) bits |= 1;
        if (style.contains(QStringLiteral("fsItalic"), Qt::CaseInsensitive)) bits |= 2;
        if (style.contains(QStringLiteral("fsUnderline"), Qt::CaseInsensitive)) bits |= 4;
        if (style.contains(QStringLiteral("fsStrikeOut"), Qt::CaseInsensitive)) bits |= 8;
    }
    f.setBold(bits & 1);
    f.setItalic(bits & 2);
    f.setUnderline(bits & 4);
    f.setStrikeOut(bits & 8);
    return f;
}

QColor fontColorOf(const Node &node)
{
    return parseColor(node.attr(QStringLiteral("Font.Color")), Qt::black);
}

void setFontAttributes(Node &node, const QFont &font, const QColor &color)
{
    node.setAttr(QStringLiteral("Font.Charset"), QStringLiteral("1"));
    node.setAttr(QStringLiteral("Font.Color"), colorToText(color.isValid() ? color : QColor(Qt::black)));
    const int px = font.pixelSize() > 0 ? font.pixelSize()
                                        : int(std::lround(font.pointSizeF() * kUnitsPerInch / 72.0));
    node.setAttr(QStringLiteral("Font.Height"), QString::number(-px));
    node.setAttr(QStringLiteral("Font.Name"), font.family());
    int bits = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0)
               | (font.strikeOut() ? 8 : 0);
    node.setAttr(QStringLiteral("Font.Style"), QString::number(bits));
}

} // namespace reports
