#include "desktop/ui/unknown_key_dialog.h"

#include "desktop/inventory/unknown_keys.h"
#include "desktop/ui/article_lookup_dialog.h"
#include "messages/messages.h"

#include "db/error.h"

#include "ui_unknown_key_dialog.h"

#include <QKeyEvent>
#include <QTimer>

namespace desktopui {

using inventory::ArticleLookupKind;

namespace {

ui::Messages &messages()
{
    return ui::Messages::current();
}

} // namespace

TfmAsignaInexist::TfmAsignaInexist(inventory::WarehouseContext &context, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfmAsignaInexist>()), m_context(context),
      m_keyLookup(std::make_unique<ArticleLookupDialog>(ArticleLookupKind::ByKey, this)),
      m_nameLookup(std::make_unique<ArticleLookupDialog>(ArticleLookupKind::ByName, this))
{
    m_ui->setupUi(this);
    runLookup = [](ArticleLookupDialog &d) { return d.exec(); };
    connect(m_ui->btGuardar, &QPushButton::clicked, this, &TfmAsignaInexist::btGuardarClick);
    connect(m_ui->btCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->btBuscaClave, &QToolButton::clicked, this, &TfmAsignaInexist::lookUpByKey);
    connect(m_ui->btBuscaNombre, &QToolButton::clicked, this, &TfmAsignaInexist::lookUpByName);
    // Typing over a chosen article drops the choice.
    connect(m_ui->eClaveArticulo, &QLineEdit::textEdited, this, [this] { m_articleId = 0; });
    connect(m_ui->eNombre, &QLineEdit::textEdited, this, [this] { m_articleId = 0; });
    m_ui->eClaveArticulo->installEventFilter(this);
    m_ui->eNombre->installEventFilter(this);
}

TfmAsignaInexist::~TfmAsignaInexist() = default;

void TfmAsignaInexist::setRow(const db::Row &row)
{
    m_row = row;
    auto count = [this](const char *column) {
        const db::Value &v = m_row[column];
        return v.isNull() ? QString() : text::formatFloat(v.toDecimal(2), u"0.##", m_numbers);
    };
    m_ui->eClaveAnterior->setText(row["CLAVE"].toString());
    m_ui->eConteo1->setText(count("CONTEO1"));
    m_ui->eConteo2->setText(count("CONTEO2"));
    m_ui->eConteo3->setText(count("CONTEO3"));
    m_ui->eLocalizacion->setText(row["LOCALIZACION"].toString());
    m_ui->eResponsable->setText(row["RESPONSABLE"].toString());
}

int TfmAsignaInexist::open(const db::Row &row)
{
    setRow(row);
    return exec();
}

void TfmAsignaInexist::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_articleId = 0;
    m_ui->eClaveArticulo->clear();
    m_ui->eNombre->clear();
    QTimer::singleShot(0, m_ui->eClaveArticulo, [this] { m_ui->eClaveArticulo->setFocus(); });
}

void TfmAsignaInexist::choose(const inventory::FoundArticle &a)
{
    m_articleId = a.articleId;
    m_ui->eClaveArticulo->setText(a.key);
    m_ui->eNombre->setText(a.name);
}

void TfmAsignaInexist::lookUpByKey()
{
    ArticleLookupDialog &d = *m_keyLookup;
    d.setLookup(inventory::ArticleLookup(m_context.company().IBDatabase1, ArticleLookupKind::ByKey, true));
    d.search(m_ui->eClaveArticulo->text());
    if (runLookup(d) == QDialog::Accepted && d.chosen().articleId != 0) {
        choose(d.chosen());
        m_ui->eNombre->setFocus();
    }
}

void TfmAsignaInexist::lookUpByName()
{
    ArticleLookupDialog &d = *m_nameLookup;
    d.setLookup(inventory::ArticleLookup(m_context.company().IBDatabase1, ArticleLookupKind::ByName, true));
    d.search(m_ui->eNombre->text());
    if (runLookup(d) == QDialog::Accepted && d.chosen().articleId != 0) {
        choose(d.chosen());
        m_ui->btGuardar->setFocus();
    }
}

void TfmAsignaInexist::btGuardarClick()
{
    if (m_articleId == 0 || !m_row.isValid())
        return;
    inventory::AssignmentResult result;
    try {
        inventory::RegistrationPolicy policy = inventory::deskPolicy();
        policy.numbers = m_numbers;
        inventory::UnknownKeyAssigner assigner(m_context.company().IBDatabase1,
                                               {m_context.WorkingWarehouseId, m_context.WorkingBranchId}, policy);
        result = assigner.assign(m_row["INEX_ID"].toInt(), m_ui->eClaveArticulo->text());
    } catch (const inventory::CaptureError &e) {
        messages().error(e.message());
        return;
    } catch (const db::Error &e) {
        messages().error(QStringLiteral("Ha ocurrido un error con la base de datos:\r") + e.text());
        return;
    }
    if (!result.assigned) {
        if (!result.refusal.isEmpty())
            messages().info(result.refusal);
        return;
    }
    emit assigned();
    accept();
}

bool TfmAsignaInexist::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == m_ui->eClaveArticulo) {
            if (key == Qt::Key_F4 || (enter && m_articleId == 0 && !m_ui->eClaveArticulo->text().isEmpty())) {
                lookUpByKey();
                return true;
            }
            if (enter) {
                m_ui->eNombre->setFocus();
                return true;
            }
        }
        if (watched == m_ui->eNombre) {
            if (key == Qt::Key_F4 || (enter && m_articleId == 0 && !m_ui->eNombre->text().isEmpty())) {
                lookUpByName();
                return true;
            }
            if (enter) {
                m_ui->btGuardar->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace desktopui
