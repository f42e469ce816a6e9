#include "desktop/ui/serial_reconciliation_dialog.h"

#include "desktop/ui/error_report.h"
#include "messages/messages.h"

#include "db/error.h"
#include "widgets/row_editing.h"

#include "ui_serial_reconciliation_dialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidgetItem>
#include <QTimer>

namespace desktopui {

using inventory::ReconciledSerial;

namespace {

ui::Messages &messages()
{
    return ui::Messages::current();
}

bool isInside(const QWidget *widget, const QWidget *container)
{
    return widget && (widget == container || container->isAncestorOf(widget));
}

} // namespace

TfmSeriesCuadre::TfmSeriesCuadre(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfmSeriesCuadre>())
{
    m_ui->setupUi(this);
    // The summed result is shown, not edited.
    QPalette shownOnly = m_ui->wwDBEdit1->palette();
    shownOnly.setColor(QPalette::Base, shownOnly.color(QPalette::Window));
    m_ui->wwDBEdit1->setPalette(shownOnly);
    QTableWidget *grid = m_ui->dbPrincipal;
    grid->setColumnCount(1);
    grid->setHorizontalHeaderLabels({QStringLiteral("Serie")});
    grid->setColumnWidth(0, 30 * fontMetrics().averageCharWidth() + 12);
    grid->horizontalHeader()->setStretchLastSection(true);
    m_rows.follow(grid, m_filling, [this] { return postPending(); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (isVisible() && isInside(old, m_ui->dbPrincipal) && !isInside(now, m_ui->dbPrincipal))
            gridFocusLeft(now);
    });
    connect(m_ui->btAgregar, &QPushButton::clicked, this, &TfmSeriesCuadre::addRow);
    connect(m_ui->btEliminar, &QPushButton::clicked, this, &TfmSeriesCuadre::deleteRow);
    connect(m_ui->btGuardar, &QPushButton::clicked, this, &TfmSeriesCuadre::btGuardarClick);
    connect(m_ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    grid->installEventFilter(this);
}

TfmSeriesCuadre::~TfmSeriesCuadre() = default;

bool TfmSeriesCuadre::load(const db::Row &resultRow)
{
    m_reconciliation.reset();
    m_ui->dbClave->setText(resultRow["CLAVE"].toString());
    m_ui->dbNombre->setText(resultRow.has(QStringLiteral("NOMBRE")) ? resultRow["NOMBRE"].toString() : QString());
    m_ui->wwDBEdit1->clear();
    m_ui->dbPrincipal->setRowCount(0);
    m_rows.ids.clear();
    m_rows.dirty = -1;
    try {
        m_reconciliation = std::make_unique<inventory::SerialReconciliation>(company, scope, resultRow);
        fill();
        m_ui->wwDBEdit1->setText(text::formatFloat(m_reconciliation->summedResult(), u"#,#0.00", m_numbers));
    } catch (const std::exception &e) {
        m_reconciliation.reset();
        m_ui->dbPrincipal->setRowCount(0);
        m_rows.ids.clear();
        reportError(e);
        return false;
    }
    return true;
}

int TfmSeriesCuadre::open(const db::Row &resultRow)
{
    if (!load(resultRow))
        return QDialog::Rejected;
    QTimer::singleShot(0, m_ui->btGuardar, [this] { m_ui->btGuardar->setFocus(); });
    return exec();
}

void TfmSeriesCuadre::fill()
{
    m_filling = true;
    QTableWidget *grid = m_ui->dbPrincipal;
    grid->setRowCount(0);
    m_rows.ids.clear();
    for (const ReconciledSerial &s : m_reconciliation->serials()) {
        const int row = grid->rowCount();
        grid->insertRow(row);
        grid->setItem(row, 0, new QTableWidgetItem(s.serial));
        m_rows.ids.push_back(s.id);
    }
    m_rows.dirty = -1;
    m_filling = false;
}

bool TfmSeriesCuadre::postPending()
{
    if (m_rows.dirty < 0 || !m_reconciliation || m_posting)
        return m_rows.dirty < 0;
    const int row = m_rows.dirty;
    const QTableWidgetItem *item = m_ui->dbPrincipal->item(row, 0);
    ReconciledSerial entry{m_rows.ids[size_t(row)], item ? item->text() : QString()};
    QString refusal;
    m_posting = true;
    try {
        refusal = m_reconciliation->post(entry);
    } catch (const std::exception &error) {
        reportError(error);
        m_posting = false;
        return false;
    }
    if (!refusal.isEmpty()) {
        messages().info(refusal);
        m_posting = false;
        m_ui->dbPrincipal->setFocus();
        return false;
    }
    m_filling = true;
    m_ui->dbPrincipal->item(row, 0)->setText(entry.serial);
    m_filling = false;
    m_rows.ids[size_t(row)] = entry.id;
    m_rows.dirty = -1;
    m_posting = false;
    return true;
}

void TfmSeriesCuadre::gridFocusLeft(QWidget *now)
{
    // Cancelling undoes the row anyway; the buttons post (or delete) on their own.
    if (now == m_ui->Button2 || now == m_ui->btGuardar || now == m_ui->btEliminar || now == m_ui->btAgregar)
        return;
    if (!isInside(now, this))
        return;   // a message box or another window
    postPending();
}

void TfmSeriesCuadre::addRow()
{
    if (!m_reconciliation || !postPending())
        return;
    QTableWidget *grid = m_ui->dbPrincipal;
    m_filling = true;
    const int row = grid->rowCount();
    grid->insertRow(row);
    grid->setItem(row, 0, new QTableWidgetItem());
    m_rows.ids.push_back(0);
    m_filling = false;
    m_rows.dirty = row;
    grid->setCurrentCell(row, 0);
    grid->setFocus();
}

void TfmSeriesCuadre::deleteRow()
{
    if (!m_reconciliation)
        return;
    try {
        m_rows.deleteCurrent(m_ui->dbPrincipal, [this](int id) { m_reconciliation->remove(id); });
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void TfmSeriesCuadre::btGuardarClick()
{
    if (!m_reconciliation)
        return;
    if (messages().show({ui::MessageKind::Information, ui::MessageButtons::OkCancel,
                         inventory::reconciliation_texts::confirm, {}}) != ui::MessageAnswer::Ok)
        return;
    if (!postPending())
        return;
    const int resultRowId = m_reconciliation->resultRowId();
    QString refusal;
    try {
        refusal = m_reconciliation->accept();
    } catch (const std::exception &e) {
        reportError(e);
        return;
    }
    if (!refusal.isEmpty()) {
        messages().info(refusal);
        m_ui->dbPrincipal->setFocus();
        return;
    }
    emit committed(resultRowId);
    accept();
}

void TfmSeriesCuadre::done(int result)
{
    if (m_reconciliation)
        m_reconciliation->cancel();
    m_reconciliation.reset();
    QDialog::done(result);
}

bool TfmSeriesCuadre::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->dbPrincipal && event->type() == QEvent::KeyPress &&
        widgets::handleRowEditingKey(m_ui->dbPrincipal, *static_cast<QKeyEvent *>(event), [this] { addRow(); },
                                     [this] { deleteRow(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace desktopui
