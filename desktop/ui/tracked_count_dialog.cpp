/*
 * Drives the lots and serials editor dialog. load builds a TrackedCountEditor for the working
 * warehouse and branch, then fills the grid with one row per entry, keeping each entry's id in
 * m_rows.ids at the same index. One dirty row at a time holds unposted edits. postPending turns
 * that row into an entry and posts it before a row is added and on "Aceptar", and follow calls it
 * when the current row changes. Every close reaches done, which calls the editor's cancel.
 */
#include "desktop/ui/tracked_count_dialog.h"

#include "desktop/inventory/count_grid.h"
#include "desktop/ui/error_report.h"
#include "messages/messages.h"

#include "db/error.h"
#include "widgets/row_editing.h"

#include "ui_tracked_count_dialog.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidgetItem>
#include <QTimer>

namespace desktopui {

using inventory::TrackedEntry;
using inventory::TrackedKind;

namespace {

ui::Messages &messages()
{
    return ui::Messages::current();
}

// Lot dates are shown and parsed with this one format; a cell that does not match parses to an
// invalid date.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");

} // namespace

TrackedCountDialog::TrackedCountDialog(TrackedKind kind, inventory::WarehouseContext &context, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TrackedCountDialog>()), m_kind(kind), m_context(context)
{
    m_ui->setupUi(this);
    // Lots get code, date and quantity columns, and serials only the code column; setRow and
    // entryOf use the same column indices.
    const bool lots = kind == TrackedKind::Lots;
    setWindowTitle(lots ? QStringLiteral("Modificar Lotes") : QStringLiteral("Modificar Números de Serie"));
    QTableWidget *grid = m_ui->dbPrincipal;
    if (lots) {
        grid->setColumnCount(3);
        grid->setHorizontalHeaderLabels({QStringLiteral("Lote"), QStringLiteral("Fecha"), QStringLiteral("Existencia")});
    } else {
        grid->setColumnCount(1);
        grid->setHorizontalHeaderLabels({QStringLiteral("Serie")});
    }
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setStretchLastSection(true);
    // follow gets postPending as its posting callback; m_filling is passed by reference, so follow
    // sees its current value while the code fills rows.
    m_rows.follow(grid, m_filling, [this] { return postPending(); });
    connect(m_ui->btAgregar, &QPushButton::clicked, this, &TrackedCountDialog::addRow);
    connect(m_ui->btEliminar, &QPushButton::clicked, this, &TrackedCountDialog::deleteRow);
    connect(m_ui->btGuardar, &QPushButton::clicked, this, &TrackedCountDialog::btGuardarClick);
    connect(m_ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    // The filter gives the grid its row-editing keys for adding and deleting rows.
    grid->installEventFilter(this);
}

TrackedCountDialog::~TrackedCountDialog() = default;

TfmLotes::TfmLotes(inventory::WarehouseContext &context, QWidget *parent)
    : TrackedCountDialog(TrackedKind::Lots, context, parent)
{
    setObjectName(QStringLiteral("TfmLotes"));
}

TfmNumerosSerie::TfmNumerosSerie(inventory::WarehouseContext &context, QWidget *parent)
    : TrackedCountDialog(TrackedKind::Serials, context, parent)
{
    setObjectName(QStringLiteral("TfmNumerosSerie"));
}

bool TrackedCountDialog::load(const db::Row &countRow)
{
    try {
        // Building the editor can throw; then the grid stays unfilled, and open returns Rejected
        // without showing the dialog.
        m_editor = std::make_unique<inventory::TrackedCountEditor>(
            m_context.company().IBDatabase1,
            inventory::Scope{m_context.WorkingWarehouseId, m_context.WorkingBranchId}, m_kind, countRow);
    } catch (const std::exception &e) {
        reportError(e);
        return false;
    }
    m_ui->dbClave->setText(countRow["CLAVE"].toString());
    // NOMBRE may be absent from the row; the name field is then cleared.
    m_ui->dbNombre->setText(countRow.has(QStringLiteral("NOMBRE")) ? countRow["NOMBRE"].toString() : QString());
    m_ui->lConteo->setText(QStringLiteral("Conteo activo ") + QString::number(m_editor->activeCount()));
    // An active count of 0 means no open count, so the grid is read-only and the buttons are
    // disabled; addRow and deleteRow check the count again for calls made from keys.
    const bool open = m_editor->activeCount() != 0;
    m_ui->dbPrincipal->setEditTriggers(open ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    m_ui->btAgregar->setEnabled(open);
    m_ui->btEliminar->setEnabled(open);
    fill();
    return true;
}

int TrackedCountDialog::open(const db::Row &countRow)
{
    if (!load(countRow))
        return QDialog::Rejected;
    // Queued with a zero delay, the focus is set once exec's event loop runs and the dialog is
    // visible.
    QTimer::singleShot(0, m_ui->btGuardar, [this] { m_ui->btGuardar->setFocus(); });
    return exec();
}

void TrackedCountDialog::setRow(int row, const TrackedEntry &e)
{
    QTableWidget *grid = m_ui->dbPrincipal;
    grid->setItem(row, 0, new QTableWidgetItem(e.code));
    if (m_kind == TrackedKind::Lots) {
        // An invalid date and an unset quantity both show as empty cells.
        grid->setItem(row, 1, new QTableWidgetItem(e.date.isValid() ? e.date.toString(kDateFormat) : QString()));
        auto *quantity = new QTableWidgetItem(e.quantity ? text::formatFloat(*e.quantity, u"0.#####", m_numbers) : QString());
        quantity->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->setItem(row, 2, quantity);
    }
}

void TrackedCountDialog::fill()
{
    m_filling = true;
    QTableWidget *grid = m_ui->dbPrincipal;
    // The grid and the ids are cleared together so they stay parallel; the dirty reset at the end
    // discards any unposted row.
    grid->setRowCount(0);
    m_rows.ids.clear();
    try {
        for (const TrackedEntry &e : m_editor->entries()) {
            const int row = grid->rowCount();
            grid->insertRow(row);
            setRow(row, e);
            m_rows.ids.push_back(e.id);
        }
    } catch (const std::exception &e) {
        // A failing read leaves the rows already read in the grid.
        reportError(e);
    }
    grid->resizeColumnsToContents();
    grid->horizontalHeader()->setStretchLastSection(true);
    m_rows.dirty = -1;
    m_filling = false;
}

TrackedEntry TrackedCountDialog::entryOf(int row, QString *refusal) const
{
    QTableWidget *grid = m_ui->dbPrincipal;
    auto cell = [grid, row](int column) {
        const QTableWidgetItem *item = grid->item(row, column);
        return item ? item->text().trimmed() : QString();
    };
    TrackedEntry e;
    // The id kept for this row index; an added row that has never been posted has 0.
    e.id = m_rows.ids[size_t(row)];
    e.code = cell(0);
    if (m_kind == TrackedKind::Lots) {
        e.date = QDate::fromString(cell(1), kDateFormat);
        const QString quantity = cell(2);
        // An empty quantity stays unset; text that is not a number sets the refusal, so
        // postPending skips the post.
        if (!quantity.isEmpty()) {
            e.quantity = text::parseNumber(quantity, m_numbers.decimal);
            if (!e.quantity)
                *refusal = inventory::editRefusals::notANumber(quantity);
        }
    }
    return e;
}

bool TrackedCountDialog::postPending()
{
    // With no dirty row or no editor there is nothing to post, which counts as success.
    if (m_rows.dirty < 0 || !m_editor)
        return true;
    const int row = m_rows.dirty;
    QString refusal;
    TrackedEntry e = entryOf(row, &refusal);
    try {
        if (refusal.isEmpty())
            refusal = m_editor->post(e);
    } catch (const std::exception &error) {
        reportError(error);
        return false;
    }
    if (!refusal.isEmpty()) {
        messages().info(refusal);
        // After a refusal the row stays dirty and the grid keeps the focus, so the user can
        // correct it.
        m_ui->dbPrincipal->setFocus();
        return false;
    }
    m_rows.ids[size_t(row)] = e.id;
    m_rows.dirty = -1;
    return true;
}

void TrackedCountDialog::addRow()
{
    // The pending row must post first; a refusal stops the new row from being added.
    if (!m_editor || m_editor->activeCount() == 0 || !postPending())
        return;
    QTableWidget *grid = m_ui->dbPrincipal;
    m_filling = true;
    const int row = grid->rowCount();
    grid->insertRow(row);
    setRow(row, {});
    // Id 0 marks the new row, and it is dirty at once, so it is posted when the user leaves it
    // even if it stays empty.
    m_rows.ids.push_back(0);
    m_filling = false;
    m_rows.dirty = row;
    grid->setCurrentCell(row, 0);
    grid->setFocus();
}

void TrackedCountDialog::deleteRow()
{
    if (!m_editor || m_editor->activeCount() == 0)
        return;
    try {
        // deleteCurrent passes the current row's id to the callback, which removes the entry in
        // the editor.
        m_rows.deleteCurrent(m_ui->dbPrincipal, [this](int id) { m_editor->remove(id); });
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void TrackedCountDialog::btGuardarClick()
{
    // The pending row is posted first, so accept checks a list that includes it.
    if (!postPending())
        return;
    QString refusal;
    try {
        // A non-empty text from accept is a refusal; only an empty text lets the dialog accept.
        refusal = m_editor ? m_editor->accept() : QString();
    } catch (const std::exception &e) {
        reportError(e);
        return;
    }
    if (!refusal.isEmpty()) {
        messages().info(refusal);
        m_ui->dbPrincipal->setFocus();
        return;
    }
    accept();
}

void TrackedCountDialog::done(int result)
{
    // Accepting, rejecting and Esc all reach done, so the editor's cancel runs on every close,
    // after a successful accept as well.
    if (m_editor)
        m_editor->cancel();
    QDialog::done(result);
}

bool TrackedCountDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Keys that handleRowEditingKey handles are consumed; every other event goes to the default
    // filter.
    if (watched == m_ui->dbPrincipal && event->type() == QEvent::KeyPress &&
        widgets::handleRowEditingKey(m_ui->dbPrincipal, *static_cast<QKeyEvent *>(event), [this] { addRow(); },
                                     [this] { deleteRow(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace desktopui
