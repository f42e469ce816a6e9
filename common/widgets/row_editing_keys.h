#pragma once
// The keys of a grid whose rows are typed and posted one at a time (the lots and the serial
// numbers of a count): Insert adds a row, Ctrl+Delete deletes the current one, and Enter goes
// to the next cell, then to the next row, and after the last row adds one.
#include <functional>

class QKeyEvent;
class QTableWidget;

namespace widgets {

// True when `key` was one of those keys (it is then handled).
bool handleRowEditingKey(QTableWidget *grid, const QKeyEvent &key, const std::function<void()> &addRow,
                         const std::function<void()> &deleteRow);

} // namespace widgets
