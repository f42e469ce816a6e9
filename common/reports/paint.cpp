/*
 * Draws the items of a prepared page with a QPainter. paintPage walks the items in list order and
 * paintItem hands each variant alternative to its drawing helper, so later items cover earlier
 * ones. Rotation and clipping are wrapped in save/restore so a transform or clip does not reach
 * later items. Frames are drawn after the contents so borders stay on top of fills, text and
 * images. renderPage creates a white raster image, scales the painter from units to its pixels and
 * then calls paintPage.
 */
#include "reports/paint.h"

#include "reports/barcode.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace reports {

namespace {

// Draws nothing when no side is selected or the width is not positive. With all four sides set,
// one rectangle is drawn; otherwise each selected side is its own line, and square caps fill the
// corners where two lines meet.
void paintFrame(QPainter &p, const QRectF &r, const Frame &f)
{
    if (!f.sides || f.width <= 0)
        return;
    QPen pen(f.color, f.width, f.style, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if ((f.sides & Frame::All) == Frame::All) {
        p.drawRect(r);
        return;
    }
    if (f.sides & Frame::Left) p.drawLine(r.topLeft(), r.bottomLeft());
    if (f.sides & Frame::Right) p.drawLine(r.topRight(), r.bottomRight());
    if (f.sides & Frame::Top) p.drawLine(r.topLeft(), r.topRight());
    if (f.sides & Frame::Bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
}

// An invalid or fully transparent color means no fill, so an item left with a default QColor gets
// no background.
void fill(QPainter &p, const QRectF &r, const QColor &c)
{
    if (c.isValid() && c.alpha() > 0)
        p.fillRect(r, c);
}

void paintText(QPainter &p, const TextItem &t)
{
    fill(p, t.rect, t.fill);
    if (!t.text.isEmpty()) {
        p.setFont(t.font);
        p.setPen(t.color);
        // Rotation is in degrees counterclockwise: QPainter turns clockwise for positive angles,
        // so the angle is negated. For 90 or 270 the box is laid out with width and height swapped
        // around the rect's centre, so a 100x20 rect rotated 90 wraps its text in a 20-wide,
        // 100-tall box; other angles keep the original size.
        if (t.rotation % 360 == 0) {
            // The gaps inset only the text on each side; fill and frame still use the full rect.
            p.drawText(t.rect.adjusted(t.gapX, t.gapY, -t.gapX, -t.gapY), textFlags(t), t.text);
        } else {
            p.save();
            p.translate(t.rect.center());
            p.rotate(-t.rotation);
            const bool quarter = (t.rotation / 90) % 2 != 0;
            const QSizeF s = quarter ? QSizeF(t.rect.height(), t.rect.width()) : t.rect.size();
            QRectF r(-s.width() / 2, -s.height() / 2, s.width(), s.height());
            p.drawText(r.adjusted(t.gapX, t.gapY, -t.gapX, -t.gapY), textFlags(t), t.text);
            p.restore();
        }
    }
    // The frame comes last so it lies over the fill and the text.
    paintFrame(p, t.rect, t.frame);
}

void paintShape(QPainter &p, const ShapeItem &s)
{
    // A width of zero or less gives no outline, and an invalid fill color gives no brush, so a
    // shape can be outline-only or fill-only.
    p.setPen(s.width > 0 ? QPen(s.color, s.width, s.style) : QPen(Qt::NoPen));
    p.setBrush(s.fill.isValid() ? QBrush(s.fill) : QBrush(Qt::NoBrush));
    const QRectF &r = s.rect;
    switch (s.kind) {
    case ShapeItem::Rectangle: p.drawRect(r); break;
    case ShapeItem::RoundRectangle: {
        // The corner radius is a quarter of the shorter side scaled by half the curve, with a
        // factor of at least a tenth: a 100x40 shape with curve 2 gets 40/4*1 = 10, and with curve
        // 0 it gets 10*0.1 = 1.
        const double rad = std::min(r.width(), r.height()) / 4 * std::max(0.1, s.curve / 2);
        p.drawRoundedRect(r, rad, rad);
        break;
    }
    case ShapeItem::Ellipse: p.drawEllipse(r); break;
    case ShapeItem::Triangle:
        // The triangle points up from the top centre and rests on the bottom edge.
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()}));
        break;
    case ShapeItem::Diamond:
        p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                 QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
        break;
    // Diagonal1 rises from bottom-left to top-right; Diagonal2 falls from top-left to
    // bottom-right.
    case ShapeItem::Diagonal1: p.drawLine(r.bottomLeft(), r.topRight()); break;
    case ShapeItem::Diagonal2: p.drawLine(r.topLeft(), r.bottomRight()); break;
    }
}

void paintCheck(QPainter &p, const CheckItem &c)
{
    fill(p, c.rect, c.fill);
    // The mark sits in a centred square whose side is the rect's shorter side, inset by 20% of
    // that side on every edge. The pen is an eighth of the side but at least 1, so a 40x16 rect
    // gets a 9.6-wide mark area and a pen 2 wide.
    const CheckItem::Style style = c.checked ? c.checkedStyle : c.uncheckedStyle;
    const double side = std::min(c.rect.width(), c.rect.height());
    const QRectF box(c.rect.center().x() - side / 2, c.rect.center().y() - side / 2, side, side);
    const QRectF in = box.adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2);
    p.setPen(QPen(c.color, std::max(1.0, side / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (style) {
    case CheckItem::Cross:
        p.drawLine(in.topLeft(), in.bottomRight());
        p.drawLine(in.topRight(), in.bottomLeft());
        break;
    case CheckItem::Check:
        // The tick runs from the middle of the left edge down to 40% across the bottom, then up to
        // the top-right corner.
        p.drawPolyline(QPolygonF({QPointF(in.left(), in.center().y()),
                                  QPointF(in.left() + in.width() * 0.4, in.bottom()), in.topRight()}));
        break;
    case CheckItem::LineCross:
        p.drawLine(QPointF(in.left(), in.center().y()), QPointF(in.right(), in.center().y()));
        p.drawLine(QPointF(in.center().x(), in.top()), QPointF(in.center().x(), in.bottom()));
        break;
    case CheckItem::Minus:
        p.drawLine(QPointF(in.left(), in.center().y()), QPointF(in.right(), in.center().y()));
        break;
    case CheckItem::Empty:
        break;
    }
    paintFrame(p, c.rect, c.frame);
}

// The fill and frame use i.box, while the image is drawn into i.rect. The clip keeps any part of
// i.rect outside the box from showing, and restore removes both the clip and the smoothing hint
// afterwards.
void paintImage(QPainter &p, const ImageItem &i)
{
    fill(p, i.box, i.fill);
    if (!i.image.isNull()) {
        p.save();
        p.setClipRect(i.box, Qt::IntersectClip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(i.rect, i.image);
        p.restore();
    }
    paintFrame(p, i.box, i.frame);
}

void paintBarcodeItem(QPainter &p, const BarcodeItem &b)
{
    fill(p, b.rect, b.fill);
    p.save();
    QRectF box = b.rect;
    // Rotation follows the same rule as text: the angle is negated for QPainter, and for 90 or 270
    // the box is laid out with width and height swapped around the rect's centre.
    if (b.rotation % 360 != 0) {
        p.translate(b.rect.center());
        p.rotate(-b.rotation);
        const bool quarter = (b.rotation / 90) % 2 != 0;
        const QSizeF s = quarter ? QSizeF(b.rect.height(), b.rect.width()) : b.rect.size();
        box = QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height());
    }
    QRectF bars = box;
    if (!b.text.isEmpty()) {
        // When there is text, a strip at the bottom takes 1.25 times the font's pixel size, but at
        // most half the box, and the bars get the rest: a 60-tall box with a 12-pixel font gives a
        // 15-tall text strip and 45 for the bars.
        const double textHeight = std::min(box.height() / 2, b.font.pixelSize() * 1.25);
        bars.setBottom(box.bottom() - textHeight);
        p.setFont(b.font);
        p.setPen(b.color);
        p.drawText(QRectF(box.left(), bars.bottom(), box.width(), textHeight),
                   Qt::AlignHCenter | Qt::AlignVCenter, b.text);
    }
    // Without an encoded drawing, only the fill, the text and the frame appear.
    if (b.drawing)
        paintBarcode(p, bars, *b.drawing, b.color, b.keepAspect);
    p.restore();
    // The frame is drawn after restore, so it follows the unrotated rect.
    paintFrame(p, b.rect, b.frame);
}

} // namespace

// Starts from the stored alignment. Justify replaces only the horizontal alignment bits and keeps
// the vertical ones, so AlignLeft|AlignTop becomes AlignJustify|AlignTop.
int textFlags(const TextItem &t)
{
    int flags = t.align;
    if (t.wordWrap)
        flags |= Qt::TextWordWrap;
    if (t.justify)
        flags = (flags & ~Qt::AlignHorizontal_Mask) | Qt::AlignJustify;
    return flags;
}

void paintItem(QPainter &p, const Item &item)
{
    // Any other alternative of the variant draws nothing. Lines use flat caps so they end exactly
    // at their endpoints.
    std::visit([&p](const auto &i) {
        using T = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<T, TextItem>) paintText(p, i);
        else if constexpr (std::is_same_v<T, LineItem>) {
            p.setPen(QPen(i.color, i.width, i.style, Qt::FlatCap));
            p.drawLine(i.line);
        } else if constexpr (std::is_same_v<T, ShapeItem>) paintShape(p, i);
        else if constexpr (std::is_same_v<T, ImageItem>) paintImage(p, i);
        else if constexpr (std::is_same_v<T, CheckItem>) paintCheck(p, i);
        else if constexpr (std::is_same_v<T, BarcodeItem>) paintBarcodeItem(p, i);
    }, item);
}

void paintPage(QPainter &p, const PreparedPage &page, const PaintOptions &options)
{
    // The highlight is drawn after its item, as a translucent box with an orange border, and only
    // when that item is text; the default of -1 matches no index.
    for (size_t i = 0; i < page.items.size(); ++i) {
        paintItem(p, page.items[i]);
        if (int(i) == options.highlightItem) {
            if (const auto *t = std::get_if<TextItem>(&page.items[i])) {
                p.save();
                p.setPen(QPen(QColor(255, 120, 0), 2));
                p.setBrush(QColor(255, 200, 0, 80));
                p.drawRect(t->rect);
                p.restore();
            }
        }
    }
}

QImage renderPage(const PreparedPage &page, double dpi, const PaintOptions &options)
{
    // Units are 1/96 inch, so the scale is dpi/96, and the pixel size is rounded and kept at least
    // 1x1: a 794x1123 page at 300 dpi is scaled by 3.125 to 2481x3509 pixels.
    const double scale = dpi / 96.0;
    const QSize px(std::max(1, int(std::lround(page.size.width() * scale))),
                   std::max(1, int(std::lround(page.size.height() * scale))));
    QImage img(px, QImage::Format_RGB32);
    img.fill(Qt::white);
    // The resolution is stored in dots per metre, so 96 dpi becomes 3780.
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.scale(scale, scale);
    paintPage(p, page, options);
    // The painter is ended before the image is returned so that all drawing is finished on it.
    p.end();
    return img;
}

} // namespace reports
