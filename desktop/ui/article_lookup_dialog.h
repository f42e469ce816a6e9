#pragma once
// The article lookups of the count record form, one dialog for both: by name ("Buscar
// artículo por Nombre") and by key ("Buscar artículo por Clave"). The list follows the
// search text as it is typed (the database filters, the first rows in order), "&Buscar"
// searches at once, and "&Aceptar" gives the selected article by its id.
#include "desktop/inventory/article_lookup.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QTimer>
#include <memory>
#include <optional>

namespace Ui {
class ArticleLookupDialog;
}

namespace desktopui {

class ArticleLookupModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ArticleLookupModel(inventory::ArticleLookupKind kind, QObject *parent = nullptr);
    void setRows(std::vector<inventory::FoundArticle> rows);
    const std::vector<inventory::FoundArticle> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    inventory::ArticleLookupKind m_kind;
    std::vector<inventory::FoundArticle> m_rows;
};

class ArticleLookupDialog : public QDialog {
    Q_OBJECT
public:
    ArticleLookupDialog(inventory::ArticleLookupKind kind, QWidget *parent = nullptr);
    ~ArticleLookupDialog() override;

    // The company and the filter of the searches (countable: storable and untracked only).
    void setLookup(const inventory::ArticleLookup &lookup);
    // Sets the search text and searches.
    void search(const QString &text);
    // The article of "&Aceptar": the selected row, or id 0 and an empty name with an empty list.
    const inventory::FoundArticle &chosen() const { return m_chosen; }
    inventory::ArticleLookupKind kind() const { return m_kind; }

    ArticleLookupModel &model() { return m_model; }
    Ui::ArticleLookupDialog &form() { return *m_ui; }

    void bttnBuscarClick();
    void bttnAceptarClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runSearch();
    void focusAfterSearch();

    std::unique_ptr<Ui::ArticleLookupDialog> m_ui;
    inventory::ArticleLookupKind m_kind;
    std::optional<inventory::ArticleLookup> m_lookup;
    ArticleLookupModel m_model;
    inventory::FoundArticle m_chosen;
    QTimer m_typing;
};

} // namespace desktopui
