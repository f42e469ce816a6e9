#pragma once
// The designer: a modal window that edits a report's template. The pages, bands and objects
// are shown as a tree; the selected component's attributes in a property table; the page in a
// canvas where objects are placed, moved (drag) and resized (drag the lower right corner).
// "Vista previa" prepares the template being edited; "Guardar" writes the .fr3 file.
#include "reports/template.h"

#include <QDialog>
#include <QHash>
#include <memory>

class QGraphicsItem;
class QGraphicsScene;
class QGraphicsView;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class DesignerDialog;
}

namespace reports {

class Report;
class CanvasObject;

class DesignerDialog : public QDialog {
    Q_OBJECT
public:
    explicit DesignerDialog(Report &report, QWidget *parent = nullptr);
    ~DesignerDialog() override;

    // Folder offered when a report without a file is saved.
    void setDefaultFolder(const QString &folder) { m_defaultFolder = folder; }

    Template &working() { return m_work; }
    bool isModified() const { return m_modified; }
    bool wasSaved() const { return m_saved; }
    Node *selected() const { return m_selected; }
    void select(Node *node);

    // Adds to the selected page (the first one when none is selected); the new component is
    // selected. Returns it.
    Node *addBand(const QString &type);
    // Adds to the selected band (or the band of the selected object).
    Node *addObject(const QString &type);
    Node *addPage();
    bool deleteSelected();
    // Sets an attribute of the selected component, as the property table does.
    void setProperty(const QString &key, const QString &value);
    // Moves / resizes an object as the canvas does (units, relative to its band).
    void setGeometry(Node *object, const QRectF &rect);

    // Writes the template to the report's file, or asks for a name when it has none.
    bool save();
    bool saveAs(const QString &path);
    void preview();

    QTreeWidget *tree() const;
    QGraphicsView *canvas() const;
    QTableWidget *properties() const;
    // The canvas item of an object (null when not shown).
    QGraphicsItem *canvasItem(const Node *object) const;

    // Closing asks whether to save a changed template.
    void reject() override;

private:
    void rebuild();
    void rebuildTree();
    void rebuildScene();
    void showProperties();
    void markModified();
    Node *currentPage();
    Node *currentBand();
    QString uniqueName(const QString &base) const;

    std::unique_ptr<Ui::DesignerDialog> m_ui;
    Report &m_report;
    Template m_work;
    Node *m_selected = nullptr;
    QGraphicsScene *m_scene = nullptr;
    QHash<const Node *, QTreeWidgetItem *> m_treeItems;
    QHash<const Node *, CanvasObject *> m_canvasItems;
    QString m_defaultFolder;
    bool m_modified = false;
    bool m_saved = false;
    bool m_updating = false;
};

// Opens the designer modally on `report`; true when the template was saved.
bool showDesigner(Report &report, QWidget *parent = nullptr, const QString &defaultFolder = {});

} // namespace reports
