#include "desktop/ui/administration_tab.h"

#include "desktop/inventory/inventory_life.h"
#include "desktop/ui/error_report.h"

#include "db/error.h"
#include "text/numbers.h"

#include "ui_administration_tab.h"
#include "text/flags.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QTabWidget>
#include <algorithm>
#include <utility>

namespace desktopui {

using inventory::CountColumn;

namespace {

ui::Messages &messages()
{
    return ui::Messages::current();
}

// A cell editor of the grid holds the focus.
bool editorOpen(const QTableView *grid)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && focus != grid && grid->isAncestorOf(focus);
}

const QString kUntracked =
    QStringLiteral("Esta opción es solamente para artículos con seguimiento de Lotes o Números de Serie.");

} // namespace

// ---------------------------------------------------------------------------------------
// AdministrationTab

AdministrationTab::AdministrationTab(inventory::WarehouseContext &context, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::AdministrationTab>()), m_context(context), m_grid(context),
      m_model(this)
{
    m_ui->setupUi(this);
    m_imports = new CaptureImportActions(context, this, this, this);
    m_ui->dbPrincipal->setModel(&m_model);
    m_ui->dbPrincipal->horizontalHeader()->setSectionsClickable(true);
    m_ui->dbPrincipal->horizontalHeader()->setHighlightSections(false);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    m_edit = m_popup->addAction(QStringLiteral("Editar"));
    m_edit->setObjectName(QStringLiteral("Editar1"));
    m_readOnly = m_popup->addAction(QStringLiteral("Sólo lectura"));
    m_readOnly->setObjectName(QStringLiteral("Slolectura1"));
    m_readOnly->setVisible(false);

    m_model.writeCount = [this](int row, CountColumn column, const QString &text) {
        return writeCount(row, column, text);
    };
    m_model.setNumberFormat(m_grid.numberFormat());
    m_ui->dbLineasFiltro->addItem(QString());
    // The short filters are as wide as their texts and their "Todos".
    const int letter = fontMetrics().horizontalAdvance(QLatin1Char('W'));
    for (auto [edit, letters] : {std::pair{m_ui->dbLoca, 4}, std::pair{m_ui->dbResp, 4}, std::pair{m_ui->dbABC, 2}})
        edit->setMaximumWidth(std::max(letter * letters, fontMetrics().horizontalAdvance(edit->placeholderText())) + 16);
    m_ui->dbPrincipal->horizontalHeader()->resizeSection(int(CountColumn::Name), letter * 18);
    applyView();
    wire();
}

AdministrationTab::~AdministrationTab() = default;

void AdministrationTab::wire()
{
    Ui::AdministrationTab &f = *m_ui;
    connect(f.BitBtn1, &QPushButton::clicked, this, &AdministrationTab::addClicked);
    connect(f.BitBtn4, &QPushButton::clicked, this, &AdministrationTab::modifyClicked);
    connect(f.BitBtn2, &QPushButton::clicked, this, &AdministrationTab::DeleteSelectedCountRow);
    connect(f.BitBtn3, &QPushButton::clicked, this, &AdministrationTab::DeleteShownCountRows);
    connect(f.BitBtn5, &QPushButton::clicked, this, &AdministrationTab::refreshClicked);
    connect(f.BitBtn12, &QPushButton::clicked, this, &AdministrationTab::lotsSerialsClicked);
    connect(f.BitBtn7, &QPushButton::clicked, this, &AdministrationTab::printRequested);
    connect(f.btnImportarPocketPC, &QPushButton::clicked, m_imports, &CaptureImportActions::importDataProdXml);
    connect(f.btnDescargarUnitech, &QPushButton::clicked, m_imports, &CaptureImportActions::downloadUnitech);
    connect(m_edit, &QAction::triggered, this, &AdministrationTab::editClicked);
    connect(m_readOnly, &QAction::triggered, this, &AdministrationTab::readOnlyClicked);
    connect(f.dbPrincipal, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        m_popup->popup(m_ui->dbPrincipal->viewport()->mapToGlobal(at));
    });
    connect(f.dbPrincipal->horizontalHeader(), &QHeaderView::sectionClicked, this, &AdministrationTab::titleClicked);
    connect(f.dbABC, &QLineEdit::textChanged, this, &AdministrationTab::updateAbcColour);
    for (int n = 1; n <= 3; ++n) {
        connect(closeBox(n), &QCheckBox::clicked, this, [this, n] {
            if (isSignalConnected(QMetaMethod::fromSignal(&AdministrationTab::closeBoxClicked)))
                emit closeBoxClicked(n);
            else
                reloadParameters();   // nobody stores the flag: the box shows the stored one again
        });
    }
    for (QWidget *w : std::initializer_list<QWidget *>{f.dbLoca, f.dbResp, f.dbABC, f.dbClave, f.dbLineasFiltro,
                                                       f.wwDBEditVTG, f.dbPrincipal})
        w->installEventFilter(this);
}

QCheckBox *AdministrationTab::closeBox(int count) const
{
    switch (count) {
    case 1:
        return m_ui->dbConteo1Cerrado;
    case 2:
        return m_ui->dbConteo2Cerrado;
    case 3:
        return m_ui->dbConteo3Cerrado;
    default:
        return nullptr;
    }
}

void AdministrationTab::setNumberFormat(const text::NumberFormat &format)
{
    m_grid.setNumberFormat(format);
    m_model.setNumberFormat(format);
}

inventory::CountGridFilters AdministrationTab::filters() const
{
    const Ui::AdministrationTab &f = *m_ui;
    return {f.dbLoca->text(),  f.dbResp->text(),
            f.dbABC->text(),   f.dbClave->text(),
            f.dbLineasFiltro->currentText(), f.wwDBEditVTG->text()};
}

void AdministrationTab::setLocationResponsibleFilters(const QString &location, const QString &responsible)
{
    m_ui->dbLoca->setText(location);
    m_ui->dbResp->setText(responsible);
}

int AdministrationTab::selectedRowId() const
{
    const QModelIndex current = m_ui->dbPrincipal->currentIndex();
    return current.isValid() ? m_model.rowId(current.row()) : 0;
}

bool AdministrationTab::selectRowId(int rowId)
{
    const int row = m_model.rowOfId(rowId);
    if (row < 0)
        return false;
    const int column = std::max(0, m_ui->dbPrincipal->currentIndex().column());
    m_ui->dbPrincipal->setCurrentIndex(m_model.index(row, column));
    return true;
}

void AdministrationTab::showThisTab()
{
    // The page control of the main window switches to the page holding this tab.
    for (QWidget *page = this; page; page = page->parentWidget()) {
        for (QWidget *w = page->parentWidget(); w; w = w->parentWidget()) {
            if (auto *tabs = qobject_cast<QTabWidget *>(w); tabs && tabs->indexOf(page) >= 0) {
                tabs->setCurrentWidget(page);
                return;
            }
        }
    }
}

void AdministrationTab::updateAbcColour()
{
    QPalette palette = m_ui->dbABC->palette();
    palette.setColor(QPalette::Base, inventory::abcFilterPasses(m_ui->dbABC->text()) ? Qt::white : Qt::red);
    m_ui->dbABC->setPalette(palette);
}

void AdministrationTab::applyView()
{
    QTableView *grid = m_ui->dbPrincipal;
    for (const inventory::CountGridColumn &c : inventory::countGridColumns())
        grid->setColumnHidden(int(c.column), !m_view.columns.shown(c.column));
    m_ui->BitBtn12->setEnabled(m_view.lotsSerialsEnabled);
    updateAbcColour();
}

void AdministrationTab::RefreshCountGrid()
{
    m_switchingToThisTab = true;
    showThisTab();
    m_switchingToThisTab = false;
    const int current = selectedRowId();
    const int currentColumn = m_ui->dbPrincipal->currentIndex().column();
    try {
        m_view = m_grid.refresh(filters());
    } catch (const std::exception &e) {
        reportError(e);
        return;
    }
    m_model.setRows(std::move(m_view.rows));   // the model holds them
    m_view.rows.clear();
    applyView();
    m_ui->dbPrincipal->resizeColumnsToContents();
    applyInventoryMode(m_context.InventoryMode);
    if (current != 0 && m_model.rowOfId(current) >= 0)
        m_ui->dbPrincipal->setCurrentIndex(m_model.index(m_model.rowOfId(current), std::max(0, currentColumn)));
    emit statusTextChanged(m_view.statusText);
    emit changeLinesEnabledChanged(m_view.changeLinesEnabled);
    emit refreshed();
}

void AdministrationTab::reloadAndReturnTo(int rowId)
{
    const int oldRow = m_ui->dbPrincipal->currentIndex().row();
    RefreshCountGrid();
    if (rowId != 0 && selectRowId(rowId))
        return;
    // The row is gone: stay at the same place of the grid.
    if (m_model.rowCount() > 0 && oldRow >= 0)
        m_ui->dbPrincipal->setCurrentIndex(m_model.index(std::min(oldRow, m_model.rowCount() - 1), 0));
}

void AdministrationTab::reloadParameters()
{
    try {
        m_params = m_context.dsParams();
    } catch (const std::exception &e) {
        reportError(e);
        return;
    }
    const inventory::ClosedCounts closed =
        inventory::ClosedCounts::fromParameters(m_params.empty() ? db::Row() : m_params.front());
    m_ui->dbConteo1Cerrado->setChecked(closed.count1);
    m_ui->dbConteo2Cerrado->setChecked(closed.count2);
    m_ui->dbConteo3Cerrado->setChecked(closed.count3);
}

void AdministrationTab::reloadLineFilter()
{
    const QString chosen = m_ui->dbLineasFiltro->currentText();
    QStringList names;
    try {
        names = m_grid.lineNames();
    } catch (const std::exception &e) {
        reportError(e);
        return;
    }
    QComboBox *box = m_ui->dbLineasFiltro;
    box->clear();
    box->addItem(QString());
    box->addItems(names);
    box->setCurrentIndex(std::max(0, box->findText(chosen, Qt::MatchExactly)));
}

void AdministrationTab::TabSheet1Show()
{
    // Shown by a refresh that switched to this tab: that refresh goes on by itself.
    if (!m_switchingToThisTab)
        RefreshCountGrid();
    reloadParameters();
    m_ui->dbLoca->setFocus();
    reloadLineFilter();
    enableCloseBoxes();
}

void AdministrationTab::enableCloseBoxes()
{
    const inventory::ClosedCounts closed{m_ui->dbConteo1Cerrado->isChecked(), m_ui->dbConteo2Cerrado->isChecked(),
                                         m_ui->dbConteo3Cerrado->isChecked()};
    const inventory::CloseBoxesEnabled enabled = inventory::closeBoxesEnabled(closed);
    m_ui->dbConteo1Cerrado->setEnabled(enabled.count1);
    m_ui->dbConteo2Cerrado->setEnabled(enabled.count2);
    m_ui->dbConteo3Cerrado->setEnabled(enabled.count3);
}

void AdministrationTab::applyInventoryMode(const QString &mode)
{
    const bool openDoor = text::isYes(mode);
    m_edit->setEnabled(!openDoor);
    m_ui->lEditarGrid->setVisible(!openDoor);
    m_ui->btnImportarPocketPC->setVisible(true);
    m_ui->btnDescargarUnitech->setVisible(!openDoor);
}

void AdministrationTab::setPrintCaption(const QString &caption)
{
    m_ui->BitBtn7->setText(caption);
}

void AdministrationTab::refreshClicked()
{
    RefreshCountGrid();
    reloadParameters();
}

void AdministrationTab::addClicked()
{
    ui::Messages &m = messages();
    try {
        if (!checkWorkingWarehouse(m_context, m) ||
            !m_imports->checkStarted(m))
            return;
    } catch (const std::exception &e) {
        reportError(e);
        return;
    }
    emit countRecordForNewRequested();
    reloadAndReturnTo(selectedRowId());
}

void AdministrationTab::modifyClicked()
{
    const int id = selectedRowId();
    if (id == 0)
        return;
    emit countRecordForEditRequested(id);
    reloadAndReturnTo(id);
}

bool AdministrationTab::supervisorAllows(const QString &flag)
{
    return supervisorCheck && supervisorCheck(flag);
}

void AdministrationTab::DeleteSelectedCountRow()
{
    const int id = selectedRowId();
    if (id == 0)
        return;
    // Deleting counts is changing them: the same supervisor check as the in-place edit.
    if (!supervisorAllows(inventory::request_flags::editCounts))
        return;
    if (messages().show({ui::MessageKind::Warning, ui::MessageButtons::YesNo,
                         QStringLiteral("¿Desea borrar el registro seleccionado?"), {}}) != ui::MessageAnswer::Yes)
        return;
    try {
        m_grid.deleteCountRow(id);
    } catch (const std::exception &e) {
        reportError(e);
    }
    reloadAndReturnTo(id);
}

void AdministrationTab::DeleteShownCountRows()
{
    const std::vector<int> ids = m_model.rowIds();
    if (ids.empty())
        return;
    if (!supervisorAllows(inventory::request_flags::editCounts))
        return;
    if (messages().show({ui::MessageKind::Warning, ui::MessageButtons::YesNo,
                         QStringLiteral("¿Desea borrar todos los registros del visor?"), {}}) !=
        ui::MessageAnswer::Yes)
        return;
    try {
        m_grid.deleteCountRows(ids);
    } catch (const std::exception &e) {
        reportError(e);
    }
    RefreshCountGrid();
}

void AdministrationTab::lotsSerialsClicked()
{
    const QModelIndex current = m_ui->dbPrincipal->currentIndex();
    if (!current.isValid())
        return;
    const db::Row row = m_model.rowAt(current.row());
    const QString tracking = row["SEGUIMIENTO"].toString().trimmed();
    if (tracking == u"L") {
        emit lotsRequested(row);
    } else if (tracking == u"S") {
        emit serialsRequested(row);
    } else if (tracking == u"N") {
        messages().info(kUntracked);
    }
}

void AdministrationTab::editClicked()
{
    inventory::ClosedCounts closed;
    try {
        if (!supervisorAllows(inventory::request_flags::editCounts))
            return;
        closed = m_grid.closedCounts();
    } catch (const std::exception &e) {
        reportError(e);
        return;
    }
    QTableView *grid = m_ui->dbPrincipal;
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_edit->setVisible(false);
    m_readOnly->setVisible(true);
    const std::optional<CountColumn> column = inventory::editableCountColumn(closed);
    m_model.setEditableColumn(column);
    if (column && m_model.rowCount() > 0) {
        const int row = std::max(0, grid->currentIndex().row());
        grid->setCurrentIndex(m_model.index(row, int(*column)));
        grid->setFocus();
    }
}

void AdministrationTab::readOnlyClicked()
{
    QTableView *grid = m_ui->dbPrincipal;
    if (editorOpen(grid))
        grid->setFocus();   // the editor loses the focus: its pending edit is posted
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_model.setEditableColumn(std::nullopt);
    m_edit->setVisible(true);
    m_readOnly->setVisible(false);
}

bool AdministrationTab::writeCount(int row, CountColumn column, const QString &text)
{
    const int id = m_model.rowId(row);
    try {
        const inventory::CountEditResult result =
            m_grid.editCount(id, column, text, m_model.rowAt(row)[inventory::countGridColumn(column).field]);
        if (!result.written) {
            if (result.refusal == inventory::editRefusals::changedMeanwhile) {
                const db::Row fresh = m_grid.readRow(id);
                if (fresh.isValid())
                    m_model.replaceRow(row, fresh);
            }
            messages().info(result.refusal);
            return false;
        }
        const db::Row fresh = m_grid.readRow(id);
        if (fresh.isValid())
            m_model.replaceRow(row, fresh);
        return true;
    } catch (const std::exception &e) {
        reportError(e);
        return false;
    }
}

void AdministrationTab::titleClicked(int section)
{
    const auto column = inventory::countColumnAt(section);
    if (!column)
        return;
    const int current = selectedRowId();
    m_model.sortBy(*column, m_sortFlag->next());
    if (current != 0)
        selectRowId(current);
}

bool AdministrationTab::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    Ui::AdministrationTab &f = *m_ui;
    if (watched == f.dbPrincipal) {
        if (key == Qt::Key_F5 && !editorOpen(f.dbPrincipal)) {
            RefreshCountGrid();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        RefreshCountGrid();
        return true;
    }
    QWidget *to = nullptr;
    if (key == Qt::Key_Down && watched != f.dbLineasFiltro) {
        to = f.dbPrincipal;
    } else if (key == Qt::Key_Right) {
        if (watched == f.dbLoca)
            to = f.dbResp;
        else if (watched == f.dbResp)
            to = f.dbABC;
        else if (watched == f.dbABC)
            to = f.dbClave;
    } else if (key == Qt::Key_Left) {
        if (watched == f.dbResp)
            to = f.dbLoca;
        else if (watched == f.dbABC)
            to = f.dbResp;
        else if (watched == f.dbClave || watched == f.wwDBEditVTG)
            to = f.dbABC;
    }
    if (to) {
        to->setFocus();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace desktopui
