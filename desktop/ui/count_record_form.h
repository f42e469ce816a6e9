#pragma once
// TfmFicha: the count record form of the administration grid. "Nuevo" types a new capture
// (after each save the form clears itself for the next one, keeping location and
// responsible); "Modificar" changes the grid's selected row and closes after the save. It
// reads its fields, calls the count record rule and shows what comes back.
#include "desktop/inventory/count_record.h"
#include "desktop/inventory/warehouse_context.h"

#include "text/numbers.h"

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QLabel;

namespace Ui {
class TfmFicha;
}

namespace desktopui {

class ArticleLookupDialog;

class TfmFicha : public QDialog {
    Q_OBJECT
public:
    explicit TfmFicha(inventory::WarehouseContext &context, QWidget *parent = nullptr);
    ~TfmFicha() override;

    // The caller's entry points: caption "Nuevo", or "Modificar" on a row id; shown modally.
    int openNew();
    int openEdit(int rowId);
    // The caption and row the next showing prepares ("Nuevo": row 0), without showing it.
    void setRecord(const QString &caption, int rowId);
    // The lookups; a test may answer them (by default they are shown modally).
    std::function<int(ArticleLookupDialog &)> runLookup;

    void setNumberFormat(const text::NumberFormat &format) { m_numbers = format; }
    Ui::TfmFicha &form() { return *m_ui; }
    inventory::CountRecord *record() { return m_record.get(); }
    ArticleLookupDialog &keyLookup() { return *m_keyLookup; }
    ArticleLookupDialog &nameLookup() { return *m_nameLookup; }
    const inventory::RecordArticle &article() const { return m_article; }
    QLineEdit *countField(int count) const;
    int openCount() const;

    // Handlers.
    void PrepareRecord();
    void btGuardarClick();
    void Button1Click();         // "MODO"
    void Button3Click();         // "UNIDAD "
    void lookUpByKey();          // the key's dialog button or F4
    void lookUpByName();         // the name's dialog button or F4
    void dbLocaAlmDblClick();
    void dbLocaAlmF12();

signals:
    // After every save (the owner reloads the grid).
    void saved();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void wire();
    void lookUp(ArticleLookupDialog &dialog, const QString &text, QWidget *focusOnRefusal);
    void articleFromKey();
    void articleFromName();
    // Puts an article into the record (nothing: clears it); gives false after a refusal.
    bool takeArticle(const std::optional<inventory::RecordArticle> &article, QWidget *focusOnRefusal);
    void clearArticle();
    void showUnit();
    void showCount(int count);
    void countLeft(int count);
    bool rapidMode() const;
    bool purchaseUnit() const;
    std::optional<double> readNumber(const QString &text) const;
    void focusLater(QWidget *w);
    void moveFocus(QWidget *w);

    std::unique_ptr<Ui::TfmFicha> m_ui;
    inventory::WarehouseContext &m_context;
    std::unique_ptr<inventory::CountRecord> m_record;
    std::unique_ptr<ArticleLookupDialog> m_keyLookup;
    std::unique_ptr<ArticleLookupDialog> m_nameLookup;
    inventory::RecordArticle m_article;
    std::array<std::optional<double>, 3> m_shown;   // the counts as shown (unit shown)
    std::array<bool, 3> m_typed{};                  // typed since the presentation factor was applied
    int m_rowId = 0;
    QString m_lastLocation;
    QString m_lastResponsible;
    text::NumberFormat m_numbers = text::NumberFormat::system();
};

} // namespace desktopui
