#include "widgets/row_editing.h"

#include "messages/messages.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTableWidget>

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

bool confirmRowDelete()
{
    return ui::Messages::current().show({ui::MessageKind::Confirmation, ui::MessageButtons::OkCancel,
                                         QStringLiteral("¿Eliminar registro?"), {}}) == ui::MessageAnswer::Ok;
}

} // namespace widgets
