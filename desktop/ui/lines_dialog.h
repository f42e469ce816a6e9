#pragma once
// TfmLineas: the article lines of a by-line inventory of the working scope. The grid lists the
// scope's lines with their number of articles, a line is chosen in the grid from the ERP's
// line catalogue (a drop-down that opens on entry), rows are added and deleted, and the
// footer counts the articles of all the lines. Each post and delete is committed at once.
#include "desktop/inventory/scope_lines.h"
#include "desktop/inventory/warehouse_context.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class TfmLineas;
}

namespace desktopui {

// The rows of the lines grid, with at most one new row not yet posted at the end.
class LinesGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Columns { NameColumn, ArticlesColumn, ColumnsCount };

    explicit LinesGridModel(QObject *parent = nullptr);

    void setRows(std::vector<db::Row> rows);
    const db::Row &rowAt(int row) const { return m_rows.at(size_t(row)); }
    int storedRows() const { return int(m_rows.size()); }
    bool hasPending() const { return m_pending; }
    bool isPending(int row) const { return m_pending && row == int(m_rows.size()); }
    // Appends the new row (once) and gives its row number.
    int addPending();
    void dropPending();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::vector<db::Row> m_rows;
    bool m_pending = false;
};

class TfmLineas;

// The line drop-down of the grid's "Líneas" column.
class LineChoiceDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LineChoiceDelegate(TfmLineas &dialog);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    // Enter on text that names a line of the list chooses it.
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    TfmLineas &m_dialog;
};

class TfmLineas : public QDialog {
    Q_OBJECT
public:
    explicit TfmLineas(inventory::WarehouseContext &context, QWidget *parent = nullptr);
    ~TfmLineas() override;

    // The warehouse of the lines, set by the main window before the dialog is shown; the
    // branch is the working branch.
    int warehouseId = 0;

    Ui::TfmLineas &form() { return *m_ui; }
    LinesGridModel &model() { return m_model; }
    const std::vector<db::Row> &catalogue() const { return m_catalogue; }
    // Set when the line drop-down closed on a choice, cleared whenever its text changes.
    bool pickFlag() const { return m_picked; }
    void setPickFlag(bool picked) { m_picked = picked; }

    void FormShow();
    // "Aceptar": an open drop-down gives its choice, a new row without a line is refused;
    // then the lines, the footer and the catalogue are reopened and the dialog closes.
    void Button1Click();
    void addRow();                       // "Agregar", Insert
    void deleteRow();                    // "Eliminar", Ctrl+Supr
    // The row `row` of the grid takes the line chosen in its drop-down (posted once its
    // editor has closed).
    void choose(int row, std::optional<int> lineId);
    void postLine(int row, std::optional<int> lineId);

protected:
    void showEvent(QShowEvent *event) override;
    // Insert and Ctrl+Supr on the grid.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    inventory::ScopeLines rules() const;
    // Reopens the lines and the footer; the current row goes to the row of `qdarveloLineId`
    // when listed, else stays at `fallbackRow` (as far as the list reaches).
    void reloadLines(int qdarveloLineId = 0, int fallbackRow = 0);
    // A new row without a line: told, and dropped. False when there was one.
    bool postPending();
    void alignFooter();
    void postChosen();

    std::unique_ptr<Ui::TfmLineas> m_ui;
    inventory::WarehouseContext &m_context;
    LinesGridModel m_model;
    LineChoiceDelegate m_delegate;
    std::vector<db::Row> m_catalogue;
    bool m_picked = false;
    struct Choice {
        int row = 0;
        std::optional<int> lineId;
    };
    std::optional<Choice> m_chosen;
};

} // namespace desktopui
