#include "desktop/ui/count_record_form.h"

#include "desktop/ui/article_lookup_dialog.h"
#include "desktop/ui/error_report.h"
#include "messages/messages.h"

#include "db/error.h"

#include "ui_count_record_form.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

namespace desktopui {

using inventory::RecordArticle;
namespace texts = inventory::recordTexts;

namespace {

const QString kNew = QStringLiteral("Nuevo");
const QString kModify = QStringLiteral("Modificar");
const QString kRapid = QStringLiteral("Modo rápido");
const QString kUnits = QStringLiteral("Modo unidades");
const QString kSaleUnit = QStringLiteral("Unid. de venta");
const QString kPurchaseUnit = QStringLiteral("Unid. de compra");

ui::Messages &messages()
{
    return ui::Messages::current();
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TfmFicha::TfmFicha(inventory::WarehouseContext &context, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfmFicha>()), m_context(context),
      m_keyLookup(std::make_unique<ArticleLookupDialog>(inventory::ArticleLookupKind::ByKey, this)),
      m_nameLookup(std::make_unique<ArticleLookupDialog>(inventory::ArticleLookupKind::ByName, this))
{
    m_ui->setupUi(this);
    runLookup = [](ArticleLookupDialog &d) { return d.exec(); };
    wire();
}

TfmFicha::~TfmFicha() = default;

void TfmFicha::wire()
{
    Ui::TfmFicha &f = *m_ui;
    connect(f.btGuardar, &QPushButton::clicked, this, &TfmFicha::btGuardarClick);
    connect(f.Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(f.Button1, &QPushButton::clicked, this, &TfmFicha::Button1Click);
    connect(f.Button3, &QPushButton::clicked, this, &TfmFicha::Button3Click);
    connect(f.btBuscaClave, &QToolButton::clicked, this, &TfmFicha::lookUpByKey);
    connect(f.btBuscaNombre, &QToolButton::clicked, this, &TfmFicha::lookUpByName);
    for (int n = 1; n <= 3; ++n)
        connect(countField(n), &QLineEdit::textEdited, this, [this, n] { m_typed[size_t(n - 1)] = true; });
    for (QWidget *w : std::initializer_list<QWidget *>{f.dbLoca, f.dbResp, f.dbLocaAlm, f.dbClaveArticulo, f.dbNombre,
                                                       f.dbConteo1, f.dbConteo2, f.dbConteo3})
        w->installEventFilter(this);
}

QLineEdit *TfmFicha::countField(int count) const
{
    switch (count) {
    case 1:
        return m_ui->dbConteo1;
    case 2:
        return m_ui->dbConteo2;
    case 3:
        return m_ui->dbConteo3;
    default:
        return nullptr;
    }
}

int TfmFicha::openCount() const
{
    return m_record ? m_record->openCount() : 1;
}

bool TfmFicha::rapidMode() const
{
    return m_ui->lblModo->text() == kRapid;
}

bool TfmFicha::purchaseUnit() const
{
    return m_ui->lblUnidad->text() == kPurchaseUnit;
}

void TfmFicha::setRecord(const QString &caption, int rowId)
{
    setWindowTitle(caption);
    m_rowId = rowId;
}

int TfmFicha::openNew()
{
    setWindowTitle(kNew);
    m_rowId = 0;
    return exec();
}

int TfmFicha::openEdit(int rowId)
{
    setWindowTitle(kModify);
    m_rowId = rowId;
    return exec();
}

void TfmFicha::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_ui->dbLoca->setReadOnly(false);
    m_ui->dbResp->setReadOnly(false);
    m_lastLocation.clear();
    m_lastResponsible.clear();
    PrepareRecord();
}

void TfmFicha::done(int result)
{
    if (m_record)
        m_record->cancel();
    QDialog::done(result);
}

std::optional<double> TfmFicha::readNumber(const QString &text) const
{
    QString t = text.trimmed();
    t.remove(m_numbers.thousands);
    return text::parseNumber(t, m_numbers.decimal);
}

void TfmFicha::showCount(int count)
{
    const std::optional<double> &v = m_shown[size_t(count - 1)];
    countField(count)->setText(v ? text::formatFloat(*v, u"0.##", m_numbers) : QString());
}

void TfmFicha::focusLater(QWidget *w)
{
    QTimer::singleShot(0, w, [w] { w->setFocus(); });
}

void TfmFicha::moveFocus(QWidget *w)
{
    if (w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
        w->setFocus();
}

void TfmFicha::showUnit()
{
    m_ui->lblUni->clear();
    if (m_article.purchaseFactor > 0) {
        const QString unit = purchaseUnit() ? m_article.purchaseUnit : m_article.saleUnit;
        if (!unit.isEmpty())
            m_ui->lblUni->setText(unit);
    }
}

void TfmFicha::PrepareRecord()
{
    Ui::TfmFicha &f = *m_ui;
    try {
        if (!m_record)
            m_record = std::make_unique<inventory::CountRecord>(
                m_context.company().IBDatabase1,
                inventory::Scope{m_context.WorkingWarehouseId, m_context.WorkingBranchId});
        const bool editing = windowTitle() == kModify;
        f.lblUni->clear();
        f.dbLocaAlm->clear();
        m_article = {};
        m_shown = {};
        m_typed = {};
        if (editing) {
            if (!m_record->prepareEdit(m_rowId)) {
                messages().info(texts::rowChanged);
                QTimer::singleShot(0, this, &QDialog::reject);
                return;
            }
        } else {
            m_record->prepareNew();
        }
        const inventory::RecordDraft &d = m_record->draft();
        m_article = d.article;
        f.dbClaveArticulo->setText(editing ? d.article.key : QString());
        f.dbNombre->setText(editing ? d.article.name : QString());
        f.dbLoca->setText(editing ? d.location : QString());
        f.dbResp->setText(editing ? d.responsible : QString());
        for (int i = 0; i < 3; ++i) {
            if (d.counts[size_t(i)])
                m_shown[size_t(i)] = d.counts[size_t(i)]->toDouble();
            if (m_shown[size_t(i)] && purchaseUnit() && m_article.purchaseFactor > 0)
                m_shown[size_t(i)] = *m_shown[size_t(i)] / m_article.purchaseFactor;
        }
        showUnit();
        const bool carried = !editing && !m_lastLocation.isEmpty() && !m_lastResponsible.isEmpty();
        if (carried) {
            f.dbLoca->setText(m_lastLocation);
            f.dbResp->setText(m_lastResponsible);
        }
        f.dbLoca->setReadOnly(false);
        f.dbResp->setReadOnly(false);
        f.dbLocaAlm->setReadOnly(true);

        // Only the open count is shown and editable; with every count closed, count 3 shows
        // read-only.
        const int open = m_record->openCount();
        const int shownCount = open == 0 ? 3 : open;
        for (int n = 1; n <= 3; ++n) {
            QLineEdit *field = countField(n);
            QLabel *label = n == 1 ? f.lblConteo1 : n == 2 ? f.lblConteo2 : f.lblConteo3;
            field->setVisible(n == shownCount);
            label->setVisible(n == shownCount);
            field->setReadOnly(n != open);
            field->setEnabled(true);
            showCount(n);
        }
        if (open != 0 && rapidMode()) {
            m_shown[size_t(open - 1)] = 1;
            showCount(open);
            countField(open)->setEnabled(false);
        }
        f.dbLocaAlm->setText(m_record->erpLocation(m_article.id));
        focusLater(carried ? static_cast<QWidget *>(f.dbClaveArticulo) : f.dbLoca);
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void TfmFicha::clearArticle()
{
    m_article = {};
    m_ui->dbClaveArticulo->clear();
    m_ui->dbNombre->clear();
    m_ui->lblUni->clear();
}

bool TfmFicha::takeArticle(const std::optional<RecordArticle> &article, QWidget *focusOnRefusal)
{
    Ui::TfmFicha &f = *m_ui;
    if (!article) {
        clearArticle();
        return true;
    }
    const QString refusal = article->refusal();
    if (!refusal.isEmpty()) {
        messages().info(refusal);
        clearArticle();
        focusLater(focusOnRefusal);
        return false;
    }
    const int before = m_article.id;
    m_article = *article;
    f.dbClaveArticulo->setText(m_article.key);
    f.dbNombre->setText(m_article.name);
    showUnit();
    const int open = openCount();
    if (open != 0 && rapidMode() && m_article.id != before) {
        m_shown[size_t(open - 1)] = m_record->presentationFactor(m_article.key, m_article.id);
        showCount(open);
    }
    f.dbLocaAlm->setText(m_record->erpLocation(m_article.id));
    f.dbLocaAlm->setReadOnly(true);
    return true;
}

void TfmFicha::articleFromKey()
{
    const QString key = m_ui->dbClaveArticulo->text();
    if (m_article.id != 0 && key == m_article.key)
        return;
    try {
        if (key.isEmpty()) {
            takeArticle(std::nullopt, m_ui->dbClaveArticulo);
            return;
        }
        const std::optional<RecordArticle> a = m_record->articleByKey(key);
        if (!a) {
            m_article = {};
            m_ui->dbNombre->clear();
            messages().info(texts::useF4);
            focusLater(m_ui->dbClaveArticulo);
            return;
        }
        takeArticle(a, m_ui->dbClaveArticulo);
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void TfmFicha::articleFromName()
{
    const QString name = m_ui->dbNombre->text();
    if (m_article.id != 0 && name == m_article.name)
        return;
    try {
        if (name.isEmpty()) {
            takeArticle(std::nullopt, m_ui->dbClaveArticulo);
            return;
        }
        const std::optional<RecordArticle> a = m_record->articleByName(name, m_ui->dbClaveArticulo->text());
        if (!a) {
            m_article = {};
            messages().info(texts::useF4);
            focusLater(m_ui->dbClaveArticulo);
            return;
        }
        takeArticle(a, a->refusal() == texts::withdrawn ? m_ui->dbNombre : m_ui->dbClaveArticulo);
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void TfmFicha::lookUpByKey()
{
    lookUp(*m_keyLookup, m_ui->dbClaveArticulo->text(), m_ui->dbClaveArticulo);
}

void TfmFicha::lookUpByName()
{
    lookUp(*m_nameLookup, m_ui->dbNombre->text(), m_ui->dbNombre);
}

void TfmFicha::lookUp(ArticleLookupDialog &d, const QString &text, QWidget *focusOnRefusal)
{
    d.setLookup(inventory::ArticleLookup(m_context.company().IBDatabase1, d.kind()));
    d.search(text);
    if (runLookup(d) != QDialog::Accepted)
        return;
    // The chosen article is carried by its id, with the key chosen (or its main key).
    try {
        if (d.chosen().articleId == 0) {
            takeArticle(std::nullopt, m_ui->dbClaveArticulo);
            return;
        }
        takeArticle(m_record->articleById(d.chosen().articleId, d.chosen().key), focusOnRefusal);
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void TfmFicha::countLeft(int count)
{
    const size_t i = size_t(count - 1);
    if (!m_typed[i])
        return;
    m_typed[i] = false;
    const std::optional<double> typed = readNumber(countField(count)->text());
    double factor = 1;
    try {
        factor = m_record->presentationFactor(m_ui->dbClaveArticulo->text(), m_article.id);
    } catch (const std::exception &) {
        factor = 1;
    }
    m_shown[i] = typed ? *typed * factor : 1.0;
    showCount(count);
}

void TfmFicha::Button1Click()
{
    Ui::TfmFicha &f = *m_ui;
    const int open = openCount();
    QLineEdit *first = open == 0 ? nullptr : countField(open);
    if (!rapidMode()) {
        f.lblModo->setText(kRapid);
        if (first) {
            m_shown[size_t(open - 1)] = 1;
            m_typed[size_t(open - 1)] = false;
            showCount(open);
            first->setEnabled(false);
        }
    } else {
        f.lblModo->setText(kUnits);
        for (int n = 1; n <= 3; ++n)
            countField(n)->setEnabled(true);
        if (first) {
            m_shown[size_t(open - 1)].reset();
            first->clear();
        }
    }
    if (!f.dbLoca->isReadOnly())
        moveFocus(f.dbLoca);
    else if (f.dbResp->isReadOnly())
        moveFocus(f.dbClaveArticulo);
    else
        moveFocus(f.dbResp);
}

void TfmFicha::Button3Click()
{
    Ui::TfmFicha &f = *m_ui;
    const bool toSale = purchaseUnit();
    f.lblUnidad->setText(toSale ? kSaleUnit : kPurchaseUnit);
    const double factor = m_article.purchaseFactor;
    if (factor <= 0)
        return;
    showUnit();
    for (int n = 1; n <= 3; ++n) {
        std::optional<double> &v = m_shown[size_t(n - 1)];
        if (countField(n)->text().isEmpty() || !v)
            continue;
        // A shown value only: the stored counts change only through a save of the open count.
        if (rapidMode())
            v = 1;
        else
            v = toSale ? text::roundHalfEven(*v * factor, 0) : *v / factor;
        showCount(n);
    }
}

void TfmFicha::dbLocaAlmDblClick()
{
    if (m_context.WorkingWarehouseId != 0 && m_article.id != 0) {
        m_ui->dbLocaAlm->setReadOnly(false);
        m_ui->dbLocaAlm->setFocus();
    }
}

void TfmFicha::dbLocaAlmF12()
{
    QLineEdit *field = m_ui->dbLocaAlm;
    if (field->isReadOnly() || field->text().isEmpty() || m_context.WorkingWarehouseId == 0 || m_article.id == 0)
        return;
    try {
        m_record->writeErpLocation(m_article.id, field->text());
    } catch (const std::exception &e) {
        reportError(e);
    }
    field->setReadOnly(true);
}

void TfmFicha::btGuardarClick()
{
    Ui::TfmFicha &f = *m_ui;
    for (int n = 1; n <= 3; ++n)
        countLeft(n);
    if (f.dbNombre->text().isEmpty() || !m_record)
        return;
    inventory::RecordInput input;
    input.articleId = m_article.id;
    input.key = f.dbClaveArticulo->text();
    input.location = f.dbLoca->text();
    input.responsible = f.dbResp->text();
    const int open = m_record->openCount();
    if (open != 0)
        input.shown = m_shown[size_t(open - 1)];
    input.purchaseUnit = purchaseUnit();
    inventory::RecordSaveResult result;
    try {
        result = m_record->save(input);
    } catch (const std::exception &e) {
        reportError(e);
        PrepareRecord();
        return;
    }
    if (!result.saved) {
        messages().info(result.refusal);
        if (result.rolledBack)
            PrepareRecord();
        return;
    }
    if (windowTitle() != kModify) {
        m_lastLocation = input.location;
        m_lastResponsible = input.responsible;
    }
    if (result.converted)
        messages().info(texts::registered(*result.converted, m_article.saleUnit, m_numbers));
    emit saved();
    if (windowTitle() == kModify)
        accept();
    else
        PrepareRecord();
}

bool TfmFicha::eventFilter(QObject *watched, QEvent *event)
{
    Ui::TfmFicha &f = *m_ui;
    if (event->type() == QEvent::FocusOut) {
        if (watched == f.dbLoca && !f.dbLoca->text().isEmpty())
            f.dbLoca->setReadOnly(true);
        else if (watched == f.dbResp && !f.dbResp->text().isEmpty())
            f.dbResp->setReadOnly(true);
        else if (watched == f.dbClaveArticulo && m_record)
            articleFromKey();
        else if (watched == f.dbNombre && m_record)
            articleFromName();
        for (int n = 1; n <= 3; ++n)
            if (watched == countField(n))
                countLeft(n);
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == f.dbLocaAlm) {
        dbLocaAlmDblClick();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const int k = key->key();
    auto *edit = qobject_cast<QLineEdit *>(watched);
    const bool atStart = edit && edit->cursorPosition() == 0 && !edit->hasSelectedText();
    const int open = openCount();
    QLineEdit *openField = open == 0 ? nullptr : countField(open);
    if (watched == f.dbLoca && isEnter(k)) {
        moveFocus(f.dbResp);
        return true;
    }
    if (watched == f.dbResp) {
        if (isEnter(k)) {
            moveFocus(f.dbLocaAlm->isReadOnly() ? static_cast<QWidget *>(f.dbClaveArticulo) : f.dbLocaAlm);
            return true;
        }
        if (k == Qt::Key_Left && atStart) {
            moveFocus(f.dbLoca);
            return true;
        }
    }
    if (watched == f.dbLocaAlm) {
        if (isEnter(k)) {
            moveFocus(f.dbClaveArticulo);
            return true;
        }
        if (k == Qt::Key_F12) {
            dbLocaAlmF12();
            return true;
        }
    }
    if (watched == f.dbClaveArticulo) {
        if (isEnter(k)) {
            moveFocus(f.dbNombre);
            return true;
        }
        if (k == Qt::Key_F4) {
            lookUpByKey();
            return true;
        }
        if (k == Qt::Key_Left && atStart) {
            moveFocus(f.dbResp);
            return true;
        }
    }
    if (watched == f.dbNombre) {
        if (isEnter(k)) {
            moveFocus(!rapidMode() && openField ? static_cast<QWidget *>(openField) : f.btGuardar);
            return true;
        }
        if (k == Qt::Key_F4) {
            lookUpByName();
            return true;
        }
        if (k == Qt::Key_Left && atStart) {
            moveFocus(f.dbClaveArticulo);
            return true;
        }
    }
    for (int n = 1; n <= 3; ++n) {
        if (watched != countField(n))
            continue;
        if (isEnter(k)) {
            countLeft(n);
            moveFocus(f.btGuardar);
            return true;
        }
        if (k == Qt::Key_Left && atStart) {
            moveFocus(f.dbNombre);
            return true;
        }
        if (countField(n)->isReadOnly() && k != Qt::Key_Tab && k != Qt::Key_Backtab && k != Qt::Key_Escape) {
            messages().info(texts::countClosed);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace desktopui
