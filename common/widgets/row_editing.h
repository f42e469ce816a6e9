#pragma once
// The editing of a grid whose rows are typed and posted one at a time (the lots and the serial
// numbers of a count): the keys Insert (add a row), Ctrl+Delete (delete the current one) and
// Enter (the next cell, then the next row, and after the last row a new one); what the grid
// keeps besides its cells; the question before a row is deleted.
#include <functional>
#include <vector>

class QKeyEvent;
class QTableWidget;

namespace widgets {

// True when `key` was one of those keys (it is then handled).
bool handleRowEditingKey(QTableWidget *grid, const QKeyEvent &key, const std::function<void()> &addRow,
                         const std::function<void()> &deleteRow);

// The id of each grid row (0 for a row not posted yet) and the row with changes not posted
// (-1: none).
struct EditedRows {
    std::vector<int> ids;
    int dirty = -1;
    // Drops grid row `row` and its id, without the grid's signals; the row with changes follows.
    void removeRow(QTableWidget *grid, int row);
    // Follows the edits of `grid`: a cell changed while `filling` is false marks its row as the
    // row with changes; leaving that row posts it with `post`, and a refused post (false) puts
    // the current cell back on it.
    void follow(QTableWidget *grid, const bool &filling, std::function<bool()> post);
    // Deletes the current row of `grid` after the question: a posted row first by `remove`
    // with its id (when that throws, the row stays), then the grid row.
    void deleteCurrent(QTableWidget *grid, const std::function<void(int id)> &remove);
};

// "¿Eliminar registro?" with OK and Cancel; true for OK.
bool confirmRowDelete();

} // namespace widgets
