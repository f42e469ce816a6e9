#include "widgets/row_editing.h"

#include "messages/messages.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>

namespace widgets {

bool handleRowEditingKey(QTableWidget *grid, const QKeyEvent &key, const std::function<void()> &addRow,
                         const std::function<void()> &deleteRow)
{
    if (key.key() == Qt::Key_Insert) {
        addRow();
        return true;
    }
    if (key.key() == Qt::Key_Delete && key.modifiers() & Qt::ControlModifier) {
        deleteRow();
        return true;
    }
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        const int column = grid->currentColumn() + 1;
        if (column < grid->columnCount())
            grid->setCurrentCell(grid->currentRow(), column);
        else if (grid->currentRow() + 1 < grid->rowCount())
            grid->setCurrentCell(grid->currentRow() + 1, 0);
        else
            addRow();
        return true;
    }
    return false;
}

void EditedRows::removeRow(QTableWidget *grid, int row)
{
    {
        const QSignalBlocker quiet(grid);
        grid->removeRow(row);
    }
    ids.erase(ids.begin() + row);
    if (dirty == row)
        dirty = -1;
    else if (dirty > row)
        --dirty;
}

void EditedRows::follow(QTableWidget *grid, const bool &filling, std::function<bool()> post)
{
    QObject::connect(grid, &QTableWidget::itemChanged, grid, [this, &filling](QTableWidgetItem *item) {
        if (!filling)
            dirty = item->row();
    });
    QObject::connect(grid, &QTableWidget::currentCellChanged, grid,
                     [this, grid, &filling, post = std::move(post)](int row, int, int previous, int) {
                         if (filling || previous < 0 || row == previous || previous != dirty)
                             return;
                         if (!post())
                             QTimer::singleShot(0, grid, [grid, previous] {
                                 grid->setCurrentCell(previous, 0);
                                 grid->setFocus();
                             });
                     });
}

void EditedRows::deleteCurrent(QTableWidget *grid, const std::function<void(int id)> &remove)
{
    const int row = grid->currentRow();
    if (row < 0 || !confirmRowDelete())
        return;
    if (ids[size_t(row)] != 0)
        remove(ids[size_t(row)]);
    removeRow(grid, row);
}

bool confirmRowDelete()
{
    return ui::Messages::current().show({ui::MessageKind::Confirmation, ui::MessageButtons::OkCancel,
                                         QStringLiteral("¿Eliminar registro?"), {}}) == ui::MessageAnswer::Ok;
}

} // namespace widgets
