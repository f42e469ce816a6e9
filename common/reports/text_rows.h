#pragma once
// Rows of text objects, shared by the exports that write tables (CSV, text, spreadsheets).
#include "reports/prepared.h"

#include <vector>

namespace reports {

struct TextRow {
    int page = 0;
    double top = 0;
    std::vector<const TextItem *> cells;   // left to right
};

// Text objects with some text, grouped into rows: objects whose tops lie within 3 units of
// the row's first object belong to it.
std::vector<TextRow> textRows(const PreparedReport &report);

} // namespace reports
