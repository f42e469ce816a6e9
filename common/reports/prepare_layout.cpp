// Layout: the compiled bands over pages and columns, with groups, detail blocks, repeated
// headers, page footers, aggregates and the page limit.
#include "reports/preparer.h"

#include "reports/units.h"

namespace reports::preparing {

std::shared_ptr<PreparedReport> Preparer::layout()
{
    m_out = std::make_shared<PreparedReport>();
    m_out->name = m_in.name;
    m_pageNumber = 0;
    m_marks.clear();
    for (AggSlot &a : m_aggs) resetAggregate(a);
    m_lastPage = nullptr;
    for (auto &pg : m_pages)
        if (!pg->subreport) m_lastPage = pg.get();
    for (auto &pg : m_pages) {
        if (pg->subreport)
            continue;
        m_page = pg.get();
        layoutPage(*pg);
    }
    if (m_out->pages.empty())
        m_out->pages.push_back(PreparedPage{QSizeF(mmToUnits(215.9), mmToUnits(279.4)), {}});
    // A bare [TotalPages#] is filled in now that the count is known.
    const QString total = QString::number(m_out->pages.size());
    for (const auto &[pageIndex, itemIndex] : m_marks) {
        auto &item = m_out->pages[size_t(pageIndex)].items[size_t(itemIndex)];
        if (auto *t = std::get_if<TextItem>(&item))
            t->text.replace(kTotalPagesMark, total);
    }
    return m_out;
}

void Preparer::resetAggregate(AggSlot &a)
{
    a.sum = 0;
    a.count = 0;
    a.min = a.max = QVariant();
    a.integral = true;
}

void Preparer::resetAggregatesOf(const CBand *b)
{
    for (AggSlot &a : m_aggs)
        if (a.placedIn == b && !(a.flags & 2))
            resetAggregate(a);
}

void Preparer::accumulate(const CBand *master, bool hiddenOnly)
{
    for (AggSlot &a : m_aggs) {
        if (a.master != master || (hiddenOnly && !(a.flags & 1)))
            continue;
        QVariant v;
        try {
            v = expr::evaluate(a.arg, *this);
        } catch (const Error &e) {
            throw Error(QStringLiteral("%1: %2").arg(a.placedIn ? a.placedIn->name : master->name, e.text()));
        }
        if (a.kind == Aggregate::Count) { ++a.count; continue; }
        if (!v.isValid() || v.isNull())
            continue;
        bool ok = true;
        const double d = toNumber(v, &ok);
        if (a.kind == Aggregate::Min || a.kind == Aggregate::Max) {
            if (!a.min.isValid()) { a.min = v; a.max = v; }
            else {
                if ((isNumber(v) && toNumber(v) < toNumber(a.min)) || (!isNumber(v) && valueToText(v) < valueToText(a.min))) a.min = v;
                if ((isNumber(v) && toNumber(v) > toNumber(a.max)) || (!isNumber(v) && valueToText(v) > valueToText(a.max))) a.max = v;
            }
            ++a.count;
            continue;
        }
        if (!ok)
            throw Error(QStringLiteral("%1: la función de totales recibió \"%2\", que no es un número")
                            .arg(a.placedIn ? a.placedIn->name : master->name, valueToText(v)));
        if (!isIntegral(v)) a.integral = false;
        a.sum += d;
        ++a.count;
    }
}

double Preparer::chainHeight(const CBand *b)
{
    double h = 0;
    int n = 0;
    for (; b && n < kMaxBandChain; b = b->child, ++n)
        if (b->visible) h += b->height;
    return h;
}

double Preparer::bodyBottom(const CPage &pg) const
{
    double b = pg.paper.height() - pg.bottom;
    if (pg.pageFooter && pg.pageFooter->visible)
        b -= chainHeight(pg.pageFooter);
    if (pg.columnFooter && pg.columnFooter->visible)
        b -= chainHeight(pg.columnFooter);
    return b;
}

void Preparer::startPage(CPage &pg, bool first)
{
    if (int(m_out->pages.size()) >= m_maxPages)
        throw Error(QStringLiteral("el reporte pasa del límite de %1 páginas").arg(m_maxPages));
    m_out->pages.push_back(PreparedPage{pg.paper, {}});
    ++m_pageNumber;
    m_cur.page = &m_out->pages.back();
    m_cur.column = 0;
    m_cur.y = pg.top;
    if (!pg.pageObjects.objects.empty()) {
        emitBand(pg, pg.pageObjects, false);
        m_cur.y = pg.top;
    }
    if (first && pg.title && pg.title->visible)
        printChain(pg, *pg.title, /*allowBreak=*/false);
    if (pg.pageHeader && pg.pageHeader->visible && (!first || pg.pageHeader->printOnFirstPage))
        printChain(pg, *pg.pageHeader, false);
    m_cur.columnTop = m_cur.y;
    if (pg.columnHeader && pg.columnHeader->visible)
        printChain(pg, *pg.columnHeader, false);
    reprintHeaders(pg);
}

void Preparer::reprintHeaders(CPage &pg)
{
    m_cur.bodyTop = m_cur.y;
    for (Block *blk : m_active) {
        if (blk->header && blk->header->reprintOnNewPage && blk->headerPrinted)
            printChain(pg, *blk->header, false);
        for (const Group &g : blk->groups)
            if (g.header->reprintOnNewPage && blk->inGroups)
                printChain(pg, *g.header, false);
    }
    m_cur.bodyTop = m_cur.y;
}

void Preparer::endPage(CPage &pg, bool last)
{
    const int column = m_cur.column;
    m_cur.column = 0;
    if (pg.columnFooter && pg.columnFooter->visible) {
        m_cur.y = bodyBottom(pg);
        printChain(pg, *pg.columnFooter, false);
    }
    if (pg.pageFooter && pg.pageFooter->visible && (!last || pg.pageFooter->printOnLastPage)
        && (m_pageNumber > 1 || pg.pageFooter->printOnFirstPage)) {
        m_cur.y = pg.paper.height() - pg.bottom - chainHeight(pg.pageFooter);
        printChain(pg, *pg.pageFooter, false);
    }
    if (pg.overlay && pg.overlay->visible) {
        m_cur.y = pg.top;
        printChain(pg, *pg.overlay, false);
    }
    m_cur.column = column;
    if (pg.pageFooter)
        resetAggregatesOf(pg.pageFooter);
}

void Preparer::newPage(CPage &pg)
{
    if (pg.columns > 1 && m_cur.column + 1 < pg.columns && !m_noBreak) {
        // The next column of the same page, below the page header.
        ++m_cur.column;
        m_cur.y = m_cur.columnTop;
        reprintHeaders(pg);
        return;
    }
    if (m_noBreak)
        return;
    endPage(pg, false);
    startPage(pg, false);
}

std::vector<int> Preparer::rowsOf(CBand &band)
{
    std::vector<int> rows;
    DsSlot *ds = band.dsSlot >= 0 ? &m_ds[size_t(band.dsSlot)] : nullptr;
    if (ds && ds->dependent && ds->query)
        ds->ds = runQuery(*ds->query);
    const int count = ds ? ds->ds->rowCount() : band.rowCount;
    if (band.filter < 0) {
        rows.resize(size_t(count));
        for (int r = 0; r < count; ++r) rows[size_t(r)] = r;
        return rows;
    }
    if (band.keyed) {
        if (band.indexed != ds->ds.get()) {
            band.index.clear();
            for (int r = 0; r < count; ++r)
                band.index[keyOf(ds->ds->value(r, band.key.column))].push_back(r);
            band.indexed = ds->ds.get();
        }
        QVariant v;
        try {
            v = expr::evaluate(band.key.value, *this);
        } catch (const Error &e) {
            throw Error(QStringLiteral("%1: %2").arg(band.name, e.text()));
        }
        auto it = band.index.constFind(keyOf(v));
        if (it != band.index.constEnd()) rows = *it;
        return rows;
    }
    const int saved = ds ? ds->row : 0;
    for (int r = 0; r < count; ++r) {
        if (ds) ds->row = r;
        if (expr::truthy(evalIn(band.name, band.filter)))
            rows.push_back(r);
    }
    if (ds) ds->row = saved;
    return rows;
}

QString Preparer::keyOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) return QString();
    if (isNumber(v) || v.typeId() == QMetaType::Bool) return QStringLiteral("n") + QString::number(toNumber(v), 'g', 17);
    if (isDateLike(v)) return QStringLiteral("d") + toDateTime(v).toString(Qt::ISODateWithMs);
    const QString t = v.toString();
    bool ok = false;
    const double d = t.trimmed().toDouble(&ok);
    if (ok) return QStringLiteral("n") + QString::number(d, 'g', 17);
    return QStringLiteral("s") + t;
}

void Preparer::layoutPage(CPage &pg)
{
    m_active.clear();
    startPage(pg, true);
    for (auto &blk : pg.blocks) {
        std::vector<int> rows = rowsOf(*blk->master);
        printBlock(pg, *blk, rows);
    }
    if (pg.summary && pg.summary->visible)
        printBand(pg, *pg.summary);
    endPage(pg, &pg == m_lastPage);
}

void Preparer::printBlock(CPage &pg, Block &blk, const std::vector<int> &rows)
{
    CBand *master = blk.master;
    if (m_active.size() >= size_t(kMaxBandChain))
        return;
    if (!master->visible) {
        if (master->dsSlot >= 0) {
            DsSlot &hidden = m_ds[size_t(master->dsSlot)];
            const int saved = hidden.row;
            for (int r : rows) {
                hidden.row = r;
                accumulate(master, true);
            }
            hidden.row = saved;
        }
        return;
    }
    if (rows.empty() && !master->printIfEmpty)
        return;
    DsSlot *ds = master->dsSlot >= 0 ? &m_ds[size_t(master->dsSlot)] : nullptr;
    const int savedRow = ds ? ds->row : 0;
    const int savedLine = m_line;
    m_active.push_back(&blk);
    blk.headerPrinted = false;
    blk.inGroups = false;
    m_line = rows.empty() ? 0 : 1;
    if (ds && !rows.empty()) ds->row = rows.front();
    if (blk.header && blk.header->visible) {
        printBand(pg, *blk.header);
        blk.headerPrinted = true;
    }
    for (Group &g : blk.groups) g.last = QVariant();
    std::vector<std::vector<int>> detailRows(blk.details.size());
    bool anyPrinted = false;
    int previous = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = rows[i];
        if (ds) ds->row = r;
        m_line = int(i) + 1;
        // A master row whose detail bands are all empty is left out unless the band
        // says PrintIfDetailEmpty.
        if (!blk.details.empty()) {
            bool any = false;
            for (size_t d = 0; d < blk.details.size(); ++d) {
                detailRows[d] = rowsOf(*blk.details[d]->master);
                if (!detailRows[d].empty() && blk.details[d]->master->visible) any = true;
            }
            if (!any && !master->printIfEmpty)
                continue;
        }
        // The first group level whose value changed.
        int changed = -1;
        std::vector<QVariant> values(blk.groups.size());
        for (size_t gi = 0; gi < blk.groups.size(); ++gi) {
            const Group &g = blk.groups[gi];
            values[gi] = g.header->condition >= 0 ? evalIn(g.header->name, g.header->condition) : QVariant();
            if (changed < 0 && (!anyPrinted || !sameValue(values[gi], g.last)))
                changed = int(gi);
        }
        if (changed >= 0) {
            if (anyPrinted) {
                if (ds) ds->row = previous;
                for (int gi = int(blk.groups.size()) - 1; gi >= changed; --gi)
                    printGroupFooter(pg, blk.groups[size_t(gi)]);
                if (ds) ds->row = r;
            }
            blk.inGroups = false;
            for (size_t gi = size_t(changed); gi < blk.groups.size(); ++gi) {
                Group &g = blk.groups[gi];
                g.last = values[gi];
                if (g.footer) resetAggregatesOf(g.footer);
                resetAggregatesOf(g.header);
                if (g.header->visible) {
                    if (g.header->startNewPage && anyPrinted)
                        newPageIfUsed(pg);
                    printBand(pg, *g.header);
                }
            }
            blk.inGroups = true;
        }
        if (master->startNewPage && anyPrinted)
            newPageIfUsed(pg);
        printBand(pg, *master);
        // After printing, so that a row moved to the next page counts there.
        accumulate(master);
        for (size_t d = 0; d < blk.details.size(); ++d)
            printBlock(pg, *blk.details[d], detailRows[d]);
        anyPrinted = true;
        previous = r;
    }
    if (ds && previous >= 0) ds->row = previous;
    if (anyPrinted)
        for (int gi = int(blk.groups.size()) - 1; gi >= 0; --gi)
            printGroupFooter(pg, blk.groups[size_t(gi)]);
    blk.inGroups = false;
    if (blk.footer && blk.footer->visible) {
        printBand(pg, *blk.footer);
        resetAggregatesOf(blk.footer);
    }
    m_active.pop_back();
    blk.headerPrinted = false;
    m_line = savedLine;
    if (ds) ds->row = savedRow;
}

void Preparer::printGroupFooter(CPage &pg, Group &g)
{
    if (g.footer && g.footer->visible) {
        printBand(pg, *g.footer);
        resetAggregatesOf(g.footer);
    }
}

bool Preparer::sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid()) return false;
    if (isNumber(a) && isNumber(b)) return a.toDouble() == b.toDouble();
    return a == b;
}

void Preparer::newPageIfUsed(CPage &pg)
{
    if (m_cur.y > m_cur.bodyTop + 0.01)
        newPage(pg);
}

void Preparer::printChain(CPage &pg, CBand &b, bool allowBreak)
{
    emitBand(pg, b, allowBreak);
    int n = 0;
    for (CBand *c = b.child; c && n < kMaxBandChain; c = c->child, ++n)
        if (c->visible)
            emitBand(pg, *c, allowBreak);
}

void Preparer::emitBand(CPage &pg, CBand &b, bool allowBreak)
{
    std::vector<Item> items;
    std::vector<int> marked;
    double height = renderBand(b, items, marked);
    if (allowBreak && !m_noBreak && m_cur.y + height > bodyBottom(pg) + 0.01 && m_cur.y > m_cur.bodyTop + 0.01) {
        newPage(pg);
        items.clear();
        marked.clear();
        height = renderBand(b, items, marked);
    }
    const double dx = pg.left + b.left + m_cur.column * pg.columnWidth + m_cur.x;
    const double dy = m_cur.y;
    const int base = int(m_cur.page->items.size());
    for (Item &it : items) {
        std::visit([dx, dy](auto &i) {
            using T = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<T, LineItem>) i.line.translate(dx, dy);
            else if constexpr (std::is_same_v<T, ImageItem>) { i.rect.translate(dx, dy); i.box.translate(dx, dy); }
            else i.rect.translate(dx, dy);
        }, it);
        m_cur.page->items.push_back(std::move(it));
    }
    for (int k : marked)
        m_marks.emplace_back(int(m_out->pages.size()) - 1, base + k);
    m_cur.y += height;
}

} // namespace reports::preparing
