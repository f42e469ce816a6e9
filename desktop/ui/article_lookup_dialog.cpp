#include "desktop/ui/article_lookup_dialog.h"

#include "messages/messages.h"

#include "db/error.h"

#include "ui_article_lookup_dialog.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace desktopui {

using inventory::ArticleLookupKind;

ArticleLookupModel::ArticleLookupModel(ArticleLookupKind kind, QObject *parent)
    : QAbstractTableModel(parent), m_kind(kind)
{
}

void ArticleLookupModel::setRows(std::vector<inventory::FoundArticle> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ArticleLookupModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ArticleLookupModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ArticleLookupModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const inventory::FoundArticle &a = m_rows[size_t(index.row())];
    const bool nameFirst = m_kind == ArticleLookupKind::ByName;
    return (index.column() == 0) == nameFirst ? a.name : a.key;
}

QVariant ArticleLookupModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    const bool nameFirst = m_kind == ArticleLookupKind::ByName;
    return (section == 0) == nameFirst ? QStringLiteral("Nombre") : QStringLiteral("Clave artículo");
}

ArticleLookupDialog::ArticleLookupDialog(ArticleLookupKind kind, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ArticleLookupDialog>()), m_kind(kind), m_model(kind)
{
    m_ui->setupUi(this);
    const bool byName = kind == ArticleLookupKind::ByName;
    setObjectName(byName ? QStringLiteral("TfmBuscArtNom") : QStringLiteral("TfmBuscArtClave"));
    setWindowTitle(byName ? QStringLiteral("Buscar artículo por Nombre") : QStringLiteral("Buscar artículo por Clave"));
    m_ui->lblBuscar->setText(byName ? QStringLiteral("&Nombre:") : QStringLiteral("Cla&ve:"));
    m_ui->dbgBusc->setModel(&m_model);
    m_ui->dbgBusc->horizontalHeader()->setStretchLastSection(true);
    m_ui->dbgBusc->verticalHeader()->setVisible(false);
    m_typing.setSingleShot(true);
    m_typing.setInterval(250);
    connect(&m_typing, &QTimer::timeout, this, &ArticleLookupDialog::runSearch);
    connect(m_ui->eClave, &QLineEdit::textEdited, this, [this] { m_typing.start(); });
    connect(m_ui->bttnBuscar, &QPushButton::clicked, this, &ArticleLookupDialog::bttnBuscarClick);
    connect(m_ui->bttnAceptar, &QPushButton::clicked, this, &ArticleLookupDialog::bttnAceptarClick);
    connect(m_ui->bttnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->dbgBusc, &QAbstractItemView::doubleClicked, this, &ArticleLookupDialog::bttnAceptarClick);
    m_ui->eClave->installEventFilter(this);
    m_ui->dbgBusc->installEventFilter(this);
}

ArticleLookupDialog::~ArticleLookupDialog() = default;

void ArticleLookupDialog::setLookup(const inventory::ArticleLookup &lookup)
{
    m_lookup = lookup;
}

void ArticleLookupDialog::search(const QString &text)
{
    m_ui->eClave->setText(text);
    runSearch();
}

void ArticleLookupDialog::runSearch()
{
    m_typing.stop();
    std::vector<inventory::FoundArticle> rows;
    try {
        if (m_lookup)
            rows = m_lookup->search(m_ui->eClave->text());
    } catch (const db::Error &e) {
        ui::Messages::current().error(QStringLiteral("Ha ocurrido un error con la base de datos:\r") + e.text());
    }
    m_model.setRows(std::move(rows));
    m_ui->dbgBusc->resizeColumnsToContents();
    m_ui->dbgBusc->horizontalHeader()->setStretchLastSection(true);
    if (m_model.rowCount() > 0)
        m_ui->dbgBusc->selectRow(0);
}

void ArticleLookupDialog::focusAfterSearch()
{
    if (m_model.rowCount() > 0)
        m_ui->dbgBusc->setFocus();
    else
        m_ui->eClave->setFocus();
}

void ArticleLookupDialog::bttnBuscarClick()
{
    runSearch();
    focusAfterSearch();
}

void ArticleLookupDialog::bttnAceptarClick()
{
    m_chosen = {};
    const QModelIndex current = m_ui->dbgBusc->currentIndex();
    if (current.isValid() && current.row() < m_model.rowCount())
        m_chosen = m_model.rows()[size_t(current.row())];
    m_model.setRows({});
    accept();
}

void ArticleLookupDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_chosen = {};
    focusAfterSearch();
}

bool ArticleLookupDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == m_ui->eClave && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            m_ui->bttnBuscar->setFocus();
            return true;
        }
        if (watched == m_ui->dbgBusc && key == Qt::Key_Tab) {
            m_ui->bttnAceptar->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace desktopui
