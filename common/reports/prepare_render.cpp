// Rendering: one band's objects with the current rows into prepared items (texts, pictures,
// lines, shapes, check boxes, bar codes, subreports) and the height the band takes.
#include "reports/preparer.h"

#include "reports/barcode.h"
#include "reports/paint.h"
#include "reports/picture.h"
#include "text/flags.h"

#include <cmath>

namespace reports::preparing {

QString Preparer::partsText(const std::vector<Part> &parts, const CObject &o, bool *mark, QVariant *single)
{
    QString text;
    for (const Part &p : parts) {
        if (p.expr < 0) { text += p.literal; continue; }
        if (p.totalPages && !m_twoPass) {
            text += kTotalPagesMark;
            if (mark) *mark = true;
            continue;
        }
        const QVariant v = eval(p.expr);
        if (single) *single = v;
        if (o.hideZeros && isNumber(v) && v.toDouble() == 0)
            continue;
        text += p.format ? p.format->apply(v) : o.format.apply(v);
    }
    return text;
}

double Preparer::renderBand(CBand &b, std::vector<Item> &items, std::vector<int> &marked)
{
    double height = b.height;
    std::vector<std::pair<size_t, const CObject *>> maxStretch;
    for (const CObject &o : b.objects) {
        try {
            renderObject(b, o, items, marked, &height, maxStretch);
        } catch (const Error &e) {
            throw Error(QStringLiteral("%1: %2").arg(o.name.isEmpty() ? b.name : o.name, e.text()));
        }
    }
    for (const auto &[index, o] : maxStretch)
        if (auto *t = std::get_if<TextItem>(&items[index]))
            t->rect.setBottom(std::max(t->rect.bottom(), height));
    return height;
}

void Preparer::renderObject(CBand &b, const CObject &o, std::vector<Item> &items, std::vector<int> &marked,
                  double *height, std::vector<std::pair<size_t, const CObject *>> &maxStretch)
{
    switch (o.type) {
    case CObject::Memo: {
        TextItem t = o.proto;
        t.rect = o.rect;
        bool mark = false;
        QVariant single;
        if (o.dsSlot >= 0 && o.parts.empty())
            t.text = o.format.apply(field(o.dsSlot, o.column));
        else
            t.text = partsText(o.parts, o, &mark, o.single ? &single : nullptr);
        if (o.single && isNumber(single))
            t.value = single;
        if (o.autoWidth && o.metrics) {
            // The box takes the width of its longest line; the left edge stays.
            double widest = 0;
            for (const QString &line : t.text.split(u'\n'))
                widest = std::max(widest, o.metrics->horizontalAdvance(line));
            t.rect.setWidth(std::ceil(widest) + 2 * t.gapX);
        }
        if (b.stretched && o.stretch == CObject::Actual && o.metrics && !t.text.isEmpty()) {
            const double w = std::max(1.0, t.rect.width() - 2 * t.gapX);
            const QRectF need = o.metrics->boundingRect(QRectF(0, 0, w, 1e6), textFlags(t), t.text);
            const double h = need.height() + 2 * t.gapY;
            if (h > t.rect.height())
                t.rect.setHeight(h);
            *height = std::max(*height, t.rect.bottom());
        }
        if (b.stretched && o.stretch == CObject::Max)
            maxStretch.emplace_back(items.size(), &o);
        if (mark)
            marked.push_back(int(items.size()));
        items.emplace_back(std::move(t));
        break;
    }
    case CObject::Picture: {
        QImage img = o.staticImage;
        if (o.dsSlot >= 0) {
            const QVariant v = field(o.dsSlot, o.column);
            img = imageFromBytes(v.toByteArray());
        } else if (!o.linkParts.empty()) {
            const QString path = partsText(o.linkParts, o, nullptr, nullptr).trimmed();
            if (!path.isEmpty())
                img = QImage(path);
        }
        ImageItem i = o.image;
        i.box = o.rect;
        i.image = img;
        QRectF target = o.rect;
        if (!img.isNull()) {
            double iw = img.width(), ih = img.height();
            if (img.dotsPerMeterX() > 0) iw = img.width() / (img.dotsPerMeterX() * 0.0254) * 96.0;
            if (img.dotsPerMeterY() > 0) ih = img.height() / (img.dotsPerMeterY() * 0.0254) * 96.0;
            if (o.stretched) {
                if (o.keepAspect) {
                    const double s = std::min(o.rect.width() / iw, o.rect.height() / ih);
                    iw *= s;
                    ih *= s;
                } else {
                    iw = o.rect.width();
                    ih = o.rect.height();
                }
            }
            target = QRectF(o.rect.left(), o.rect.top(), iw, ih);
            if (o.center)
                target.moveCenter(o.rect.center());
        }
        i.rect = target;
        items.emplace_back(std::move(i));
        break;
    }
    case CObject::Line: items.emplace_back(o.line); break;
    case CObject::Subreport: renderSubreport(b, o, items, height); break;
    case CObject::Shape: {
        ShapeItem s = o.shape;
        s.rect = o.rect;
        items.emplace_back(s);
        break;
    }
    case CObject::Check: {
        CheckItem c = o.check;
        c.rect = o.rect;
        if (o.expr >= 0) c.checked = checkValue(eval(o.expr));
        else if (o.dsSlot >= 0) c.checked = checkValue(field(o.dsSlot, o.column));
        else c.checked = o.staticChecked;
        items.emplace_back(c);
        break;
    }
    case CObject::Barcode: {
        BarcodeItem bc = o.barcode;
        bc.rect = o.rect;
        if (!bc.drawing) {
            QString data;
            if (o.expr >= 0) data = valueToText(eval(o.expr), m_in.separators);
            else if (o.dsSlot >= 0) data = valueToText(field(o.dsSlot, o.column), m_in.separators);
            else data = partsText(o.linkParts, o, nullptr, nullptr);
            data = data.trimmed();
            bc.drawing = encodeBarcode(o.barType, data);
            if (o.showText) bc.text = data;
        }
        items.emplace_back(std::move(bc));
        break;
    }
    }
}

void Preparer::renderSubreport(CBand &band, const CObject &o, std::vector<Item> &items, double *height)
{
    CPage &sub = *o.subPage;
    if (m_subreportDepth >= 8)
        throw Error(QStringLiteral("los subreportes se anidan más de 8 veces"));
    const Cursor saved = m_cur;
    const bool savedNoBreak = m_noBreak;
    std::vector<Block *> savedActive;
    savedActive.swap(m_active);
    PreparedPage scratch;
    m_cur = Cursor();
    m_cur.page = &scratch;
    m_cur.y = o.rect.top();
    m_cur.bodyTop = m_cur.y;
    m_cur.x = o.rect.left() - sub.left;
    m_noBreak = true;
    ++m_subreportDepth;
    const size_t marks = m_marks.size();
    try {
        if (sub.title && sub.title->visible) printBand(sub, *sub.title);
        for (auto &blk : sub.blocks) {
            std::vector<int> rows = rowsOf(*blk->master);
            printBlock(sub, *blk, rows);
        }
        if (sub.summary && sub.summary->visible) printBand(sub, *sub.summary);
    } catch (...) {
        --m_subreportDepth;
        m_cur = saved;
        m_noBreak = savedNoBreak;
        m_active.swap(savedActive);
        throw;
    }
    --m_subreportDepth;
    m_marks.resize(marks);
    const double bottom = m_cur.y;
    m_cur = saved;
    m_noBreak = savedNoBreak;
    m_active.swap(savedActive);
    (void)band;
    for (Item &it : scratch.items)
        items.push_back(std::move(it));
    *height = std::max(*height, bottom);
}

bool Preparer::checkValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        return text::isYes(t)
               || t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("1");
    }
    return expr::truthy(v);
}

} // namespace reports::preparing
