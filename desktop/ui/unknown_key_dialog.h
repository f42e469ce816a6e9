#pragma once
// TfmAsignaInexist ("Asignar un artículo "): assigns the unmatched key of the grid's current
// row to a storable, untracked article chosen by key or by name; "Guardar" registers the
// row's counts under the article's key and removes the unmatched row.
#include "desktop/inventory/article_lookup.h"
#include "desktop/inventory/warehouse_context.h"

#include "db/row.h"
#include "text/numbers.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class TfmAsignaInexist;
}

namespace desktopui {

class ArticleLookupDialog;

class TfmAsignaInexist : public QDialog {
    Q_OBJECT
public:
    explicit TfmAsignaInexist(inventory::WarehouseContext &context, QWidget *parent = nullptr);
    ~TfmAsignaInexist() override;

    // Shows the unmatched row (INEX_ID, CLAVE, LOCALIZACION, RESPONSABLE, CONTEO1..3) modally.
    int open(const db::Row &unknownRow);
    void setRow(const db::Row &unknownRow);
    // The lookups; a test may answer them (shown modally by default).
    std::function<int(ArticleLookupDialog &)> runLookup;

    void setNumberFormat(const text::NumberFormat &format) { m_numbers = format; }
    Ui::TfmAsignaInexist &form() { return *m_ui; }
    int chosenArticleId() const { return m_articleId; }
    ArticleLookupDialog &keyLookup() { return *m_keyLookup; }
    ArticleLookupDialog &nameLookup() { return *m_nameLookup; }

    void lookUpByKey();
    void lookUpByName();
    void btGuardarClick();

signals:
    // After a committed assignment (the owner reloads the unmatched keys and the count grid).
    void assigned();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(const inventory::FoundArticle &article);

    std::unique_ptr<Ui::TfmAsignaInexist> m_ui;
    inventory::WarehouseContext &m_context;
    std::unique_ptr<ArticleLookupDialog> m_keyLookup;
    std::unique_ptr<ArticleLookupDialog> m_nameLookup;
    db::Row m_row;
    int m_articleId = 0;
    text::NumberFormat m_numbers = text::NumberFormat::system();
};

} // namespace desktopui
