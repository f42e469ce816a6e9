#include "reports/exports.h"
#include "reports/file_write.h"
#include "reports/paint.h"

#include <QBuffer>
#include <QPainter>
#include <cmath>

namespace reports {

namespace {

QString px(double v) { return QString::number(v, 'f', 2) + QStringLiteral("px"); }

QString cssColor(const QColor &c) { return c.name(QColor::HexRgb); }

QString pngDataUri(const QImage &img)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// An item drawn into a picture twice its size in units (check boxes, bar codes).
QString itemPicture(const Item &item, const QRectF &box)
{
    const double scale = 2;
    QImage img(std::max(1, int(std::ceil(box.width() * scale))), std::max(1, int(std::ceil(box.height() * scale))),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.translate(-box.topLeft());
    paintItem(p, item);
    p.end();
    return pngDataUri(img);
}

QString frameCss(const Frame &f)
{
    if (!f.sides || f.width <= 0)
        return {};
    const QString style = f.style == Qt::DashLine ? QStringLiteral("dashed")
                          : f.style == Qt::DotLine ? QStringLiteral("dotted") : QStringLiteral("solid");
    const QString b = px(f.width) + u' ' + style + u' ' + cssColor(f.color);
    QString out;
    if (f.sides & Frame::Left) out += QStringLiteral("border-left:") + b + u';';
    if (f.sides & Frame::Right) out += QStringLiteral("border-right:") + b + u';';
    if (f.sides & Frame::Top) out += QStringLiteral("border-top:") + b + u';';
    if (f.sides & Frame::Bottom) out += QStringLiteral("border-bottom:") + b + u';';
    return out;
}

QString box(const QRectF &r)
{
    return QStringLiteral("left:%1;top:%2;width:%3;height:%4;")
        .arg(px(r.left()), px(r.top()), px(std::max(0.0, r.width())), px(std::max(0.0, r.height())));
}

QString svgStroke(const QColor &c, double w, Qt::PenStyle s)
{
    QString out = QStringLiteral("stroke=\"%1\" stroke-width=\"%2\"").arg(cssColor(c)).arg(w);
    if (s == Qt::DashLine) out += QStringLiteral(" stroke-dasharray=\"6,3\"");
    else if (s == Qt::DotLine) out += QStringLiteral(" stroke-dasharray=\"1,2\"");
    return out;
}

} // namespace

QByteArray htmlBytes(const PreparedReport &report)
{
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n")
             .arg(report.name.toHtmlEscaped());
    h += QStringLiteral(
        "<style>\nbody{background:#808080;margin:0;padding:10px}\n"
        ".page{position:relative;background:#fff;margin:0 auto 10px auto;overflow:hidden}\n"
        ".t{position:absolute;box-sizing:border-box;display:flex;flex-direction:column;overflow:hidden;white-space:pre-wrap}\n"
        ".i{position:absolute}\n</style>\n</head>\n<body>\n");
    for (size_t p = 0; p < report.pages.size(); ++p) {
        const PreparedPage &page = report.pages[p];
        h += QStringLiteral("<div class=\"page\" id=\"page%1\" style=\"width:%2;height:%3\">\n")
                 .arg(p + 1).arg(px(page.size.width()), px(page.size.height()));
        QString svg;
        for (const Item &item : page.items) {
            if (const auto *t = std::get_if<TextItem>(&item)) {
                QString style = box(t->rect);
                style += QStringLiteral("padding:%1 %2;").arg(px(t->gapY), px(t->gapX));
                style += QStringLiteral("font-family:'%1';font-size:%2;").arg(t->font.family(), px(t->font.pixelSize()));
                if (t->font.bold()) style += QStringLiteral("font-weight:bold;");
                if (t->font.italic()) style += QStringLiteral("font-style:italic;");
                if (t->font.underline()) style += QStringLiteral("text-decoration:underline;");
                style += QStringLiteral("color:%1;").arg(cssColor(t->color));
                if (t->fill.isValid() && t->fill.alpha() > 0)
                    style += QStringLiteral("background:%1;").arg(cssColor(t->fill));
                style += frameCss(t->frame);
                if (t->justify) style += QStringLiteral("text-align:justify;");
                else if (t->align & Qt::AlignRight) style += QStringLiteral("text-align:right;");
                else if (t->align & Qt::AlignHCenter) style += QStringLiteral("text-align:center;");
                if (t->align & Qt::AlignBottom) style += QStringLiteral("justify-content:flex-end;");
                else if (t->align & Qt::AlignVCenter) style += QStringLiteral("justify-content:center;");
                if (!t->wordWrap) style += QStringLiteral("white-space:pre;");
                h += QStringLiteral("<div class=\"t\" style=\"%1\">%2</div>\n").arg(style, t->text.toHtmlEscaped());
            } else if (const auto *i = std::get_if<ImageItem>(&item)) {
                QString style = box(i->box);
                if (i->fill.isValid()) style += QStringLiteral("background:%1;").arg(cssColor(i->fill));
                style += frameCss(i->frame);
                style += QStringLiteral("box-sizing:border-box;overflow:hidden;");
                h += QStringLiteral("<div class=\"i\" style=\"%1\">").arg(style);
                if (!i->image.isNull())
                    h += QStringLiteral("<img alt=\"\" style=\"position:absolute;%1\" src=\"%2\">")
                             .arg(box(i->rect.translated(-i->box.topLeft())), pngDataUri(i->image));
                h += QStringLiteral("</div>\n");
            } else if (const auto *c = std::get_if<CheckItem>(&item)) {
                h += QStringLiteral("<img class=\"i\" alt=\"%1\" style=\"%2\" src=\"%3\">\n")
                         .arg(c->checked ? QStringLiteral("X") : QString(), box(c->rect), itemPicture(item, c->rect));
            } else if (const auto *b = std::get_if<BarcodeItem>(&item)) {
                h += QStringLiteral("<img class=\"i\" alt=\"%1\" style=\"%2\" src=\"%3\">\n")
                         .arg(b->text.toHtmlEscaped(), box(b->rect), itemPicture(item, b->rect));
            } else if (const auto *l = std::get_if<LineItem>(&item)) {
                svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" %5/>\n")
                           .arg(l->line.x1()).arg(l->line.y1()).arg(l->line.x2()).arg(l->line.y2())
                           .arg(svgStroke(l->color, l->width, l->style));
            } else if (const auto *s = std::get_if<ShapeItem>(&item)) {
                const QString fill = s->fill.isValid() ? cssColor(s->fill) : QStringLiteral("none");
                const QString stroke = svgStroke(s->color, s->width, s->style);
                const QRectF &r = s->rect;
                switch (s->kind) {
                case ShapeItem::Ellipse:
                    svg += QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" fill=\"%5\" %6/>\n")
                               .arg(r.center().x()).arg(r.center().y()).arg(r.width() / 2).arg(r.height() / 2)
                               .arg(fill, stroke);
                    break;
                case ShapeItem::Diagonal1:
                    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" %5/>\n")
                               .arg(r.left()).arg(r.bottom()).arg(r.right()).arg(r.top()).arg(stroke);
                    break;
                case ShapeItem::Diagonal2:
                    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" %5/>\n")
                               .arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom()).arg(stroke);
                    break;
                case ShapeItem::Triangle:
                    svg += QStringLiteral("<polygon points=\"%1,%2 %3,%4 %5,%4\" fill=\"%6\" %7/>\n")
                               .arg(r.center().x()).arg(r.top()).arg(r.right()).arg(r.bottom()).arg(r.left())
                               .arg(fill, stroke);
                    break;
                case ShapeItem::Diamond:
                    svg += QStringLiteral("<polygon points=\"%1,%2 %3,%4 %1,%5 %6,%4\" fill=\"%7\" %8/>\n")
                               .arg(r.center().x()).arg(r.top()).arg(r.right()).arg(r.center().y())
                               .arg(r.bottom()).arg(r.left()).arg(fill, stroke);
                    break;
                default: {
                    const double rad = s->kind == ShapeItem::RoundRectangle ? std::min(r.width(), r.height()) / 4 : 0;
                    svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\" %7/>\n")
                               .arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height()).arg(rad).arg(fill, stroke);
                    break;
                }
                }
            }
        }
        if (!svg.isEmpty())
            h += QStringLiteral("<svg style=\"position:absolute;left:0;top:0\" width=\"%1\" height=\"%2\">\n%3</svg>\n")
                     .arg(page.size.width()).arg(page.size.height()).arg(svg);
        h += QStringLiteral("</div>\n");
    }
    h += QStringLiteral("</body>\n</html>\n");
    return h.toUtf8();
}

void exportHtml(const PreparedReport &report, const QString &path)
{
    writeWhole(path, htmlBytes(report));
}

} // namespace reports
