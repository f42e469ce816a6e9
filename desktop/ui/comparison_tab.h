#pragma once
// The tab "Conteos Contra Teórico": the choices of a comparison of the working scope with the
// ERP's theoretical stock, "Mostrar", the indicators and the precision by ABC tolerances, the
// comparison grid with its colours and title sort, and the movements of the article of a row
// (double click). The rules are desktop/inventory/comparison.
#include "desktop/inventory/comparison.h"
#include "desktop/inventory/count_grid.h"
#include "desktop/inventory/warehouse_context.h"

#include "db/rows_model.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class ComparisonTab;
}

namespace desktopui {

// The comparison grid: the procedure's rows, "Dif." cells sky blue, and in a by-line
// inventory the rows outside the scope's lines red with black text.
class ComparisonModel : public db::RowsModel {
    Q_OBJECT
public:
    explicit ComparisonModel(QObject *parent = nullptr);
    std::function<bool()> byLine;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

class ComparisonTab : public QWidget {
    Q_OBJECT
public:
    explicit ComparisonTab(inventory::WarehouseContext &context, QWidget *parent = nullptr);
    ~ComparisonTab() override;

    Ui::ComparisonTab &form() { return *m_ui; }
    ComparisonModel &model() { return m_model; }
    db::RowsModel &linesModel() { return m_lines; }
    void setTitleSortFlag(inventory::TitleSortFlag *flag) { m_sortFlag = flag; }
    // The main window's box "Líneas a enviar".
    void setByLine(std::function<bool()> byLine);
    // The costing combo as the main window fills it at start-up.
    void setCostingMethods(const QStringList &methods);

    // What the controls say now.
    inventory::ComparisonChoices choices() const;
    // The last comparison: its rows and inputs (the print reads the totals for these inputs).
    const inventory::ComparisonResult &last() const { return m_last; }
    const inventory::Rating &rating() const { return m_rating; }

    void TabSheet4Show();
    void BitBtn8Click();                       // "Mostrar"
    void dbComparativoDblClick(int row);
    void CheckBox2Click();                     // "Activar filtro de artículos:"
    void ApplyCostingChoice();
    void LayoutComparisonColumns();

signals:
    // The movements dialog for an article, the working warehouse and an interval.
    void movementsRequested(int article, int warehouse, const QDateTime &start, const QDateTime &end,
                            const QString &name);
    void exportRequested();
    void printRequested();

private:
    void filterChoiceChanged();
    void titleClicked(int section);
    void showRating();
    void clearIndicators();
    QString shown(const QString &column, const db::Value &value) const;
    db::Transaction &grid();

    std::unique_ptr<Ui::ComparisonTab> m_ui;
    inventory::WarehouseContext &m_context;
    ComparisonModel m_model;
    db::RowsModel m_lines;
    inventory::TitleSortFlag *m_sortFlag = nullptr;
    std::function<bool()> m_byLine;
    inventory::ComparisonResult m_last;
    inventory::Rating m_rating;
    text::NumberFormat m_numbers;
};

} // namespace desktopui
