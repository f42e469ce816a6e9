#pragma once
// Painting prepared pages with QPainter in units (1/96 inch): the caller scales the painter
// to its device (screen zoom, printer or PDF resolution, JPEG dots per inch).
#include "reports/prepared.h"

#include <QImage>

class QPainter;

namespace reports {

struct PaintOptions {
    int highlightItem = -1;       // index of an item to mark (the preview's find)
};

void paintPage(QPainter &p, const PreparedPage &page, const PaintOptions &options = {});
void paintItem(QPainter &p, const Item &item);

// The page as a picture at `dpi` dots per inch on white.
QImage renderPage(const PreparedPage &page, double dpi = 96, const PaintOptions &options = {});

// The text flags a text item is drawn with.
int textFlags(const TextItem &t);

} // namespace reports
