#include "desktop/ui/lines_dialog.h"

#include "desktop/ui/error_report.h"
#include "messages/messages.h"
#include "widgets/row_editing.h"

#include "db/error.h"

#include "ui_lines_dialog.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace desktopui {

namespace {

ui::Messages &messages()
{
    return ui::Messages::current();
}

} // namespace

// ---- the grid's model ---------------------------------------------------------------------

LinesGridModel::LinesGridModel(QObject *parent) : QAbstractTableModel(parent) {}

void LinesGridModel::setRows(std::vector<db::Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_pending = false;
    endResetModel();
}

int LinesGridModel::addPending()
{
    const int row = int(m_rows.size());
    if (!m_pending) {
        beginInsertRows({}, row, row);
        m_pending = true;
        endInsertRows();
    }
    return row;
}

void LinesGridModel::dropPending()
{
    if (!m_pending)
        return;
    const int row = int(m_rows.size());
    beginRemoveRows({}, row, row);
    m_pending = false;
    endRemoveRows();
}

int LinesGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size()) + (m_pending ? 1 : 0);
}

int LinesGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnsCount;
}

QVariant LinesGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::TextAlignmentRole && index.column() == ArticlesColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (isPending(index.row()))
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    const db::Row &r = m_rows[size_t(index.row())];
    if (role == Qt::DisplayRole)
        return index.column() == NameColumn ? r["NOMBRE"].toString().trimmed() : r["NO_ARTICULOS"].toString();
    if (role == Qt::EditRole && index.column() == NameColumn)
        return r["LINEA_ID"].toInt();
    return {};
}

QVariant LinesGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return section == NameColumn ? QStringLiteral("Líneas") : QStringLiteral("Artículos");
}

Qt::ItemFlags LinesGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == NameColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

// ---- the line drop-down -------------------------------------------------------------------

LineChoiceDelegate::LineChoiceDelegate(TfmLineas &dialog) : QStyledItemDelegate(&dialog), m_dialog(dialog) {}

QWidget *LineChoiceDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("dbLinea"));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    for (const db::Row &line : m_dialog.catalogue())
        combo->addItem(line[1].toString().trimmed(), line[0].toInt());
    TfmLineas *dialog = &m_dialog;
    connect(combo, &QComboBox::editTextChanged, dialog, [dialog] { dialog->setPickFlag(false); });
    // Closed on a choice: the choice is posted at once.
    connect(combo, &QComboBox::activated, dialog, [this, dialog, combo] {
        dialog->setPickFlag(true);
        auto *self = const_cast<LineChoiceDelegate *>(this);
        emit self->commitData(combo);
        emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
    });
    // The list opens on entry.
    QTimer::singleShot(0, combo, [combo] {
        if (combo->isVisible())
            combo->showPopup();
    });
    return combo;
}

void LineChoiceDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return;
    const QVariant line = index.data(Qt::EditRole);
    const int at = line.isValid() ? combo->findData(line.toInt()) : -1;
    combo->setCurrentIndex(at);
    if (at < 0)
        combo->clearEditText();
    m_dialog.setPickFlag(false);
}

bool LineChoiceDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *combo = qobject_cast<QComboBox *>(object);
        if (combo && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            const int at = combo->findText(combo->currentText(), Qt::MatchFixedString);
            if (at >= 0) {
                combo->setCurrentIndex(at);
                m_dialog.setPickFlag(true);
            }
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void LineChoiceDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    // Only a line chosen from the list is taken; typed text that was not chosen is not.
    if (!combo || !m_dialog.pickFlag())
        return;
    m_dialog.setPickFlag(false);
    const QVariant line = combo->currentIndex() >= 0 ? combo->currentData() : QVariant();
    m_dialog.choose(index.row(), line.isValid() ? std::optional<int>(line.toInt()) : std::nullopt);
}

// ---- the dialog ---------------------------------------------------------------------------

TfmLineas::TfmLineas(inventory::WarehouseContext &context, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfmLineas>()), m_context(context), m_delegate(*this)
{
    m_ui->setupUi(this);
    QTableView *grid = m_ui->dbgLineas;
    grid->setModel(&m_model);
    grid->setItemDelegateForColumn(LinesGridModel::NameColumn, &m_delegate);
    // Once the grid has closed the editor (it handles the signal first), the choice is posted
    // and the rows reopened.
    connect(&m_delegate, &QAbstractItemDelegate::closeEditor, this, &TfmLineas::postChosen);
    grid->verticalHeader()->setVisible(false);
    grid->horizontalHeader()->setSectionResizeMode(LinesGridModel::NameColumn, QHeaderView::Stretch);
    grid->horizontalHeader()->setSectionResizeMode(LinesGridModel::ArticlesColumn, QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setMinimumSectionSize(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 10);
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { alignFooter(); });

    grid->installEventFilter(this);
    connect(m_ui->btnAgregar, &QPushButton::clicked, this, &TfmLineas::addRow);
    connect(m_ui->btnEliminar, &QPushButton::clicked, this, &TfmLineas::deleteRow);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TfmLineas::Button1Click);
}

TfmLineas::~TfmLineas() = default;

inventory::ScopeLines TfmLineas::rules() const
{
    return inventory::ScopeLines(m_context.company().IBDatabase1, {warehouseId, m_context.WorkingBranchId});
}

bool TfmLineas::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->dbgLineas && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            addRow();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            deleteRow();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmLineas::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfmLineas::FormShow()
{
    m_picked = false;
    m_chosen.reset();
    try {
        m_catalogue = rules().catalogue();
    } catch (const db::Error &e) {
        reportError(e);
    }
    reloadLines();
    m_ui->dbgLineas->setFocus();
}

void TfmLineas::reloadLines(int qdarveloLineId, int fallbackRow)
{
    try {
        const inventory::ScopeLines r = rules();
        m_model.setRows(r.lines());
        m_ui->lFooter->setText(QString::number(r.footer()));
    } catch (const db::Error &e) {
        m_model.setRows({});
        reportError(e);
    }
    int current = std::min(fallbackRow, m_model.rowCount() - 1);
    for (int i = 0; i < m_model.storedRows(); ++i)
        if (qdarveloLineId && m_model.rowAt(i)["QDARVELO_LINEA_ID"].toInt() == qdarveloLineId)
            current = i;
    if (current >= 0)
        m_ui->dbgLineas->setCurrentIndex(m_model.index(current, LinesGridModel::NameColumn));
    alignFooter();
}

void TfmLineas::alignFooter()
{
    // The number stands under the "Artículos" column.
    QTableView *grid = m_ui->dbgLineas;
    int width = grid->horizontalHeader()->sectionSize(LinesGridModel::ArticlesColumn) + grid->frameWidth();
    if (grid->verticalScrollBar()->isVisible())
        width += grid->verticalScrollBar()->width();
    m_ui->lFooter->setFixedWidth(width);
}

void TfmLineas::choose(int row, std::optional<int> lineId)
{
    m_chosen = Choice{row, lineId};
}

void TfmLineas::postChosen()
{
    if (!m_chosen)
        return;
    const Choice c = *m_chosen;
    m_chosen.reset();
    postLine(c.row, c.lineId);
}

void TfmLineas::postLine(int row, std::optional<int> lineId)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    inventory::LineWrite written;
    try {
        if (m_model.isPending(row)) {
            written = rules().add(lineId);
        } else {
            const db::Row &r = m_model.rowAt(row);
            written = rules().change(r["QDARVELO_LINEA_ID"].toInt(), r["LINEA_ID"].toInt(), lineId);
        }
    } catch (const db::Error &e) {
        reportError(e);
    }
    if (!written.refusal.isEmpty())
        messages().info(written.refusal);
    reloadLines(written.qdarveloLineId, row);
}

bool TfmLineas::postPending()
{
    if (!m_model.hasPending())
        return true;
    try {
        messages().info(rules().add(std::nullopt).refusal);
    } catch (const db::Error &e) {
        reportError(e);
    }
    m_model.dropPending();
    return false;
}

void TfmLineas::addRow()
{
    const int row = m_model.addPending();
    const QModelIndex index = m_model.index(row, LinesGridModel::NameColumn);
    QTableView *grid = m_ui->dbgLineas;
    grid->setFocus();
    grid->setCurrentIndex(index);
    grid->edit(index);
}

void TfmLineas::deleteRow()
{
    const QModelIndex current = m_ui->dbgLineas->currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row();
    if (m_model.isPending(row)) {
        m_model.dropPending();
        return;
    }
    if (!widgets::confirmRowDelete())
        return;
    const db::Row line = m_model.rowAt(row);
    try {
        if (!rules().remove(line["QDARVELO_LINEA_ID"].toInt(), line["LINEA_ID"].toInt()))
            messages().info(inventory::lines_texts::lineChanged);
    } catch (const db::Error &e) {
        reportError(e);
    }
    // The row that becomes current is only shown: nothing is posted again.
    reloadLines(0, row);
}

void TfmLineas::Button1Click()
{
    // Leaving the grid closes an open drop-down (its choice is posted first).
    m_ui->Button1->setFocus();
    postChosen();
    if (!postPending())
        return;
    try {
        m_catalogue = rules().catalogue();
    } catch (const db::Error &e) {
        reportError(e);
    }
    reloadLines();
    accept();
}

} // namespace desktopui
