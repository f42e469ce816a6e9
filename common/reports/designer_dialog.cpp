#include "reports/designer_dialog.h"

#include "reports/error.h"
#include "reports/preview_window.h"
#include "reports/report.h"
#include "reports/units.h"
#include "messages/messages.h"
#include "ui_designer_dialog.h"

#include <QDateTime>
#include <QFileDialog>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QHeaderView>
#include <QPainter>
#include <QTimer>
#include <functional>

namespace reports {

namespace {

struct Kind {
    const char *label;
    QString type;
};

const std::vector<Kind> &bandKinds()
{
    static const std::vector<Kind> kinds = {
        {"Título del reporte", cls::ReportTitle}, {"Encabezado de página", cls::PageHeader},
        {"Encabezado de columnas", cls::Header},  {"Encabezado de grupo", cls::GroupHeader},
        {"Datos maestros", cls::MasterData},      {"Pie de grupo", cls::GroupFooter},
        {"Pie de columnas", cls::Footer},         {"Resumen del reporte", cls::ReportSummary},
        {"Pie de página", cls::PageFooter},
    };
    return kinds;
}

const std::vector<Kind> &objectKinds()
{
    static const std::vector<Kind> kinds = {
        {"Texto", cls::Memo},         {"Imagen", cls::Picture},          {"Línea", cls::Line},
        {"Figura", cls::Shape},       {"Casilla", cls::CheckBox},        {"Código de barras", cls::BarCode},
        {"Código QR", cls::BarCode2D},
    };
    return kinds;
}

QString shortType(const QString &type)
{
    QString s = type;
    if (s.startsWith(QStringLiteral("Tfrx"))) s = s.mid(4);
    if (s.endsWith(QStringLiteral("View"))) s.chop(4);
    if (s == QLatin1String("Barcode2D")) s = QStringLiteral("QR");
    return s;
}

QString labelOf(const Node &n)
{
    const QString name = n.name();
    if (n.type() == cls::Report)
        return QStringLiteral("Reporte");
    return name.isEmpty() ? n.type() : QStringLiteral("%1 (%2)").arg(name, shortType(n.type()));
}

} // namespace

// An object on the canvas: dragged to move it, dragged by its lower right corner to resize it.
class CanvasObject : public QGraphicsRectItem {
public:
    CanvasObject(Node *node, QGraphicsItem *parent, std::function<void(Node *, const QRectF &)> changed)
        : QGraphicsRectItem(parent), m_node(node), m_changed(std::move(changed))
    {
        setFlags(ItemIsMovable | ItemIsSelectable);
        const QRectF r = rectOf();
        setPos(r.topLeft());
        setRect(0, 0, std::max(r.width(), 1.0), std::max(r.height(), 1.0));
        setPen(QPen(QColor(90, 90, 200), 0, Qt::DotLine));
    }
    Node *node() const { return m_node; }

    QRectF rectOf() const
    {
        return QRectF(m_node->number(QStringLiteral("Left")), m_node->number(QStringLiteral("Top")),
                      m_node->number(QStringLiteral("Width")), m_node->number(QStringLiteral("Height")));
    }

protected:
    void paint(QPainter *p, const QStyleOptionGraphicsItem *o, QWidget *w) override
    {
        const QRectF r = rect();
        const QColor fill = parseColor(m_node->attr(QStringLiteral("Color")));
        if (fill.isValid()) p->fillRect(r, fill);
        const QString &type = m_node->type();
        if (type == cls::Memo || type == cls::SysMemo) {
            p->setFont(fontOf(*m_node));
            p->setPen(fontColorOf(*m_node));
            QString text = m_node->attr(QStringLiteral("Text"));
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            p->drawText(r.adjusted(2, 1, -2, -1), Qt::TextWordWrap, text);
        } else if (type == cls::Line) {
            p->setPen(QPen(parseColor(m_node->attr(QStringLiteral("Frame.Color")), Qt::black),
                           m_node->number(QStringLiteral("Frame.Width"), 1)));
            p->drawLine(QPointF(0, 0), QPointF(m_node->number(QStringLiteral("Width")), m_node->number(QStringLiteral("Height"))));
        } else {
            p->setPen(Qt::darkGray);
            QFont f;
            f.setPixelSize(11);
            p->setFont(f);
            p->drawText(r, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("[%1]").arg(shortType(type)));
        }
        QGraphicsRectItem::paint(p, o, w);
        if (isSelected()) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0, 0, 200));
            p->drawRect(QRectF(r.right() - 5, r.bottom() - 5, 5, 5));
        }
    }

    void mousePressEvent(QGraphicsSceneMouseEvent *e) override
    {
        const QRectF r = rect();
        m_resizing = e->pos().x() >= r.right() - 6 && e->pos().y() >= r.bottom() - 6;
        QGraphicsRectItem::mousePressEvent(e);
    }

    void mouseMoveEvent(QGraphicsSceneMouseEvent *e) override
    {
        if (m_resizing) {
            prepareGeometryChange();
            setRect(0, 0, std::max(4.0, e->pos().x()), std::max(4.0, e->pos().y()));
            return;
        }
        QGraphicsRectItem::mouseMoveEvent(e);
    }

    void mouseReleaseEvent(QGraphicsSceneMouseEvent *e) override
    {
        QGraphicsRectItem::mouseReleaseEvent(e);
        m_resizing = false;
        const QRectF now(pos(), rect().size());
        if (now != rectOf() && m_changed)
            m_changed(m_node, now);
    }

private:
    Node *m_node;
    std::function<void(Node *, const QRectF &)> m_changed;
    bool m_resizing = false;
};

DesignerDialog::DesignerDialog(Report &report, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::DesignerDialog>()), m_report(report), m_work(report.definition())
{
    m_ui->setupUi(this);
    setModal(true);
    setWindowTitle(QStringLiteral("Diseñador de reportes - %1")
                       .arg(report.fileName().isEmpty() ? QStringLiteral("(nuevo)") : report.fileName()));
    for (const Kind &k : bandKinds())
        m_ui->comboBand->addItem(QString::fromUtf8(k.label), k.type);
    for (const Kind &k : objectKinds())
        m_ui->comboObject->addItem(QString::fromUtf8(k.label), k.type);
    m_ui->splitter->setStretchFactor(0, 1);
    m_ui->splitter->setStretchFactor(1, 4);
    m_ui->splitter->setStretchFactor(2, 2);
    m_ui->splitter->setSizes({260, 640, 300});
    m_ui->layoutMain->setStretch(1, 1);
    m_ui->tableProperties->horizontalHeader()->setStretchLastSection(true);
    m_ui->tableProperties->verticalHeader()->hide();
    m_scene = new QGraphicsScene(this);
    m_ui->canvas->setScene(m_scene);
    m_ui->canvas->setBackgroundBrush(QColor(160, 160, 160));
    m_ui->canvas->setRenderHint(QPainter::Antialiasing);

    connect(m_ui->buttonAddBand, &QPushButton::clicked, this, [this] { addBand(m_ui->comboBand->currentData().toString()); });
    connect(m_ui->buttonAddObject, &QPushButton::clicked, this, [this] { addObject(m_ui->comboObject->currentData().toString()); });
    connect(m_ui->buttonAddPage, &QPushButton::clicked, this, [this] { addPage(); });
    connect(m_ui->buttonDelete, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(m_ui->buttonPreview, &QPushButton::clicked, this, &DesignerDialog::preview);
    connect(m_ui->buttonSave, &QPushButton::clicked, this, [this] { save(); });
    connect(m_ui->buttonSaveAs, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar reporte como"),
                                                          m_report.fileName().isEmpty() ? m_defaultFolder : m_report.fileName(),
                                                          QStringLiteral("Reportes (*.fr3)"));
        if (!path.isEmpty()) saveAs(path);
    });
    connect(m_ui->buttonClose, &QPushButton::clicked, this, &DesignerDialog::reject);
    connect(m_ui->treeStructure, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (m_updating || !item) return;
        select(static_cast<Node *>(item->data(0, Qt::UserRole).value<void *>()));
    });
    connect(m_scene, &QGraphicsScene::selectionChanged, this, [this] {
        if (m_updating) return;
        const auto items = m_scene->selectedItems();
        if (items.size() == 1)
            if (auto *o = dynamic_cast<CanvasObject *>(items.front()))
                select(o->node());
    });
    connect(m_ui->tableProperties, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_updating || !m_selected) return;
        const int row = item->row();
        const QString key = m_ui->tableProperties->item(row, 0) ? m_ui->tableProperties->item(row, 0)->text().trimmed() : QString();
        const QString value = m_ui->tableProperties->item(row, 1) ? m_ui->tableProperties->item(row, 1)->text() : QString();
        if (key.isEmpty()) return;
        // Applied after the table's own signal has returned: applying rebuilds the table.
        QTimer::singleShot(0, this, [this, key, value] { setProperty(key, value); });
    });
    m_selected = &m_work.root();
    rebuild();
}

DesignerDialog::~DesignerDialog() = default;

QTreeWidget *DesignerDialog::tree() const { return m_ui->treeStructure; }
QGraphicsView *DesignerDialog::canvas() const { return m_ui->canvas; }
QTableWidget *DesignerDialog::properties() const { return m_ui->tableProperties; }
QGraphicsItem *DesignerDialog::canvasItem(const Node *object) const { return m_canvasItems.value(object); }

void DesignerDialog::rebuild()
{
    rebuildTree();
    rebuildScene();
    showProperties();
}

void DesignerDialog::rebuildTree()
{
    m_updating = true;
    m_ui->treeStructure->clear();
    m_treeItems.clear();
    std::function<void(Node &, QTreeWidgetItem *)> add = [&](Node &n, QTreeWidgetItem *parent) {
        const bool shown = n.type() == cls::Report || n.type() == cls::ReportPage || n.type() == cls::DataPage
                           || isBand(n.type()) || isReportObject(n.type()) || isQuery(n.type());
        if (!shown) return;
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_ui->treeStructure);
        item->setText(0, labelOf(n));
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(&n)));
        m_treeItems.insert(&n, item);
        for (int i = 0; i < n.childCount(); ++i)
            add(n.child(i), item);
    };
    add(m_work.root(), nullptr);
    m_ui->treeStructure->expandAll();
    if (QTreeWidgetItem *item = m_treeItems.value(m_selected))
        m_ui->treeStructure->setCurrentItem(item);
    m_updating = false;
}

Node *DesignerDialog::currentPage()
{
    Node *n = m_selected;
    while (n && n->type() != cls::ReportPage)
        n = m_work.root().parentOf(n);
    if (!n) {
        auto pages = m_work.reportPages();
        if (pages.empty())
            return &m_work.root().append(Template::newPage(PaperFormat::A4, 1));
        n = pages.front();
    }
    return n;
}

Node *DesignerDialog::currentBand()
{
    Node *n = m_selected;
    while (n && !isBand(n->type()))
        n = m_work.root().parentOf(n);
    return n;
}

void DesignerDialog::rebuildScene()
{
    m_updating = true;
    m_scene->clear();
    m_canvasItems.clear();
    Node *page = currentPage();
    const double w = mmToUnits(page->number(QStringLiteral("PaperWidth"), 210));
    const double h = mmToUnits(page->number(QStringLiteral("PaperHeight"), 297));
    const double left = mmToUnits(page->number(QStringLiteral("LeftMargin"), 10));
    const double top = mmToUnits(page->number(QStringLiteral("TopMargin"), 10));
    const double right = mmToUnits(page->number(QStringLiteral("RightMargin"), 10));
    const double bottom = mmToUnits(page->number(QStringLiteral("BottomMargin"), 10));
    m_scene->addRect(0, 0, w, h, QPen(Qt::black, 0), QBrush(Qt::white));
    m_scene->addRect(left, top, w - left - right, h - top - bottom, QPen(QColor(200, 200, 200), 0, Qt::DashLine));
    for (int i = 0; i < page->childCount(); ++i) {
        Node &band = page->child(i);
        if (!isBand(band.type())) continue;
        const double bh = std::max(4.0, band.number(QStringLiteral("Height")));
        const double bw = band.number(QStringLiteral("Width"), w - left - right);
        auto *bandItem = m_scene->addRect(0, 0, bw, bh, QPen(QColor(120, 120, 120), 0), QBrush(QColor(235, 240, 250)));
        bandItem->setPos(left + band.number(QStringLiteral("Left")), band.number(QStringLiteral("Top")));
        auto *label = m_scene->addSimpleText(labelOf(band));
        label->setParentItem(bandItem);
        label->setBrush(QColor(110, 110, 140));
        QFont f;
        f.setPixelSize(9);
        label->setFont(f);
        label->setPos(2, -11);
        for (int k = 0; k < band.childCount(); ++k) {
            Node &obj = band.child(k);
            if (!isReportObject(obj.type())) continue;
            auto *item = new CanvasObject(&obj, bandItem, [this](Node *n, const QRectF &r) {
                QTimer::singleShot(0, this, [this, n, r] { setGeometry(n, r); });
            });
            m_canvasItems.insert(&obj, item);
            if (&obj == m_selected)
                item->setSelected(true);
        }
    }
    m_scene->setSceneRect(-20, -20, w + 40, h + 40);
    m_updating = false;
}

void DesignerDialog::showProperties()
{
    m_updating = true;
    QTableWidget *t = m_ui->tableProperties;
    t->clearContents();
    t->setRowCount(0);
    if (m_selected) {
        const auto &attrs = m_selected->attributes();
        t->setRowCount(int(attrs.size()) + 1);
        for (int i = 0; i < int(attrs.size()); ++i) {
            auto *k = new QTableWidgetItem(attrs[size_t(i)].first);
            k->setFlags(k->flags() & ~Qt::ItemIsEditable);
            t->setItem(i, 0, k);
            t->setItem(i, 1, new QTableWidgetItem(attrs[size_t(i)].second));
        }
        // A last row to add an attribute: its name, then its value.
        t->setItem(int(attrs.size()), 0, new QTableWidgetItem());
        t->setItem(int(attrs.size()), 1, new QTableWidgetItem());
    }
    m_ui->labelStatus->setText(m_selected ? labelOf(*m_selected) : QString());
    m_updating = false;
}

void DesignerDialog::select(Node *node)
{
    if (!node || node == m_selected)
        return;
    Node *oldPage = currentPage();
    m_selected = node;
    m_updating = true;
    if (QTreeWidgetItem *item = m_treeItems.value(node))
        m_ui->treeStructure->setCurrentItem(item);
    m_updating = false;
    if (currentPage() != oldPage) {
        rebuildScene();
    } else {
        m_updating = true;
        m_scene->clearSelection();
        if (CanvasObject *o = m_canvasItems.value(node))
            o->setSelected(true);
        m_updating = false;
    }
    showProperties();
}

QString DesignerDialog::uniqueName(const QString &base) const
{
    for (int i = 1;; ++i) {
        const QString name = base + QString::number(i);
        if (!m_work.root().findByName(name))
            return name;
    }
}

void DesignerDialog::markModified()
{
    m_modified = true;
}

Node *DesignerDialog::addPage()
{
    const int n = int(m_work.reportPages().size()) + 1;
    Node page = Template::newPage(PaperFormat::A4, n);
    page.setAttr(QStringLiteral("Name"), uniqueName(QStringLiteral("Page")));
    Node *added = &m_work.root().append(std::move(page));
    m_selected = added;
    markModified();
    rebuild();
    return added;
}

Node *DesignerDialog::addBand(const QString &type)
{
    if (!isBand(type))
        return nullptr;
    Node *page = currentPage();
    double y = 20;
    for (int i = 0; i < page->childCount(); ++i) {
        const Node &b = page->child(i);
        if (isBand(b.type()))
            y = std::max(y, b.number(QStringLiteral("Top")) + b.number(QStringLiteral("Height")) + 20);
    }
    Node band(type);
    band.setAttr(QStringLiteral("Name"), uniqueName(type.mid(4)));
    band.setNumber(QStringLiteral("Height"), type == cls::ReportTitle ? 40 : 20);
    band.setNumber(QStringLiteral("Left"), 0);
    band.setNumber(QStringLiteral("Top"), y);
    band.setNumber(QStringLiteral("Width"), pageContentWidth(*page));
    if (type == cls::MasterData) {
        band.setAttr(QStringLiteral("DataSet"), kMainDataSet);
        band.setAttr(QStringLiteral("DataSetName"), kMainDataSet);
        band.setAttr(QStringLiteral("RowCount"), QStringLiteral("0"));
    } else if (type == cls::GroupHeader) {
        band.setAttr(QStringLiteral("Condition"), QString());
    }
    Node *added = &page->append(std::move(band));
    m_selected = added;
    markModified();
    rebuild();
    return added;
}

Node *DesignerDialog::addObject(const QString &type)
{
    if (!isReportObject(type))
        return nullptr;
    Node *band = currentBand();
    if (!band) {
        ui::Messages::current().warning(QStringLiteral("Seleccione primero la banda donde se colocará el objeto."));
        return nullptr;
    }
    Node obj(type);
    obj.setAttr(QStringLiteral("Name"), uniqueName(shortType(type)));
    obj.setNumber(QStringLiteral("Left"), 0);
    obj.setNumber(QStringLiteral("Top"), 0);
    double w = 100, h = 18;
    if (type == cls::Memo) {
        setFontAttributes(obj, [] { QFont f(QStringLiteral("Arial")); f.setPixelSize(13); return f; }(), Qt::black);
        obj.setAttr(QStringLiteral("Text"), QStringLiteral("Texto"));
    } else if (type == cls::BarCode) {
        w = 200; h = 60;
        obj.setAttr(QStringLiteral("BarType"), QStringLiteral("bcCode128"));
        obj.setAttr(QStringLiteral("Text"), QStringLiteral("12345678"));
        obj.setAttr(QStringLiteral("ShowText"), QStringLiteral("True"));
    } else if (type == cls::BarCode2D) {
        w = h = 80;
        obj.setAttr(QStringLiteral("BarType"), QStringLiteral("bcCodeQR"));
        obj.setAttr(QStringLiteral("Text"), QStringLiteral("12345678"));
    } else if (type == cls::Line) {
        h = 0;
        obj.setAttr(QStringLiteral("Frame.Typ"), QStringLiteral("4"));
    } else if (type == cls::Shape) {
        w = 80; h = 40;
        obj.setAttr(QStringLiteral("Shape"), QStringLiteral("skRectangle"));
    } else if (type == cls::CheckBox) {
        w = h = 18;
        obj.setAttr(QStringLiteral("Checked"), QStringLiteral("True"));
    } else if (type == cls::Picture) {
        w = h = 64;
    }
    obj.setNumber(QStringLiteral("Width"), w);
    obj.setNumber(QStringLiteral("Height"), h);
    Node *added = &band->append(std::move(obj));
    m_selected = added;
    markModified();
    rebuild();
    return added;
}

bool DesignerDialog::deleteSelected()
{
    if (!m_selected || m_selected == &m_work.root())
        return false;
    if (m_selected->type() == cls::ReportPage && m_work.reportPages().size() <= 1)
        return false;
    Node *parent = m_work.root().parentOf(m_selected);
    if (!parent)
        return false;
    parent->take(parent->indexOf(m_selected));
    m_selected = parent;
    markModified();
    rebuild();
    return true;
}

void DesignerDialog::setProperty(const QString &key, const QString &value)
{
    if (!m_selected || key.isEmpty())
        return;
    if (m_selected->attr(key) == value && m_selected->has(key))
        return;
    m_selected->setAttr(key, value);
    markModified();
    rebuild();
}

void DesignerDialog::setGeometry(Node *object, const QRectF &r)
{
    if (!object)
        return;
    object->setNumber(QStringLiteral("Left"), std::round(r.left() * 100) / 100);
    object->setNumber(QStringLiteral("Top"), std::round(r.top() * 100) / 100);
    object->setNumber(QStringLiteral("Width"), std::round(r.width() * 100) / 100);
    object->setNumber(QStringLiteral("Height"), std::round(r.height() * 100) / 100);
    markModified();
    if (CanvasObject *item = m_canvasItems.value(object)) {
        item->setPos(item->rectOf().topLeft());
        item->setRect(0, 0, std::max(1.0, r.width()), std::max(1.0, r.height()));
    }
    if (object == m_selected)
        showProperties();
}

bool DesignerDialog::save()
{
    QString path = m_report.fileName();
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar reporte"),
                                            m_defaultFolder.isEmpty() ? QString() : m_defaultFolder + QStringLiteral("/nuevo.fr3"),
                                            QStringLiteral("Reportes (*.fr3)"));
        if (path.isEmpty())
            return false;
    }
    return saveAs(path);
}

bool DesignerDialog::saveAs(const QString &pathIn)
{
    QString path = pathIn;
    if (!path.endsWith(QStringLiteral(".fr3"), Qt::CaseInsensitive))
        path += QStringLiteral(".fr3");
    m_work.root().setAttr(QStringLiteral("ReportOptions.LastChange"),
                          Template::storedDateTime(QDateTime::currentDateTime()));
    try {
        Report copy;
        copy.setDefinition(m_work);
        copy.save(path);
    } catch (const Error &e) {
        ui::Messages::current().error(e.text());
        return false;
    }
    m_report.setDefinition(m_work);
    m_report.setFileName(path);
    m_modified = false;
    m_saved = true;
    setWindowTitle(QStringLiteral("Diseñador de reportes - %1").arg(path));
    m_ui->labelStatus->setText(QStringLiteral("Guardado en %1").arg(path));
    return true;
}

void DesignerDialog::preview()
{
    Template kept = m_report.definition();
    m_report.setDefinition(m_work);
    try {
        m_report.prepare();
        PreviewWindow w(m_report.prepared(), this);
        w.exec();
    } catch (const Error &e) {
        ui::Messages::current().error(e.text());
    }
    m_report.setDefinition(std::move(kept));
}

void DesignerDialog::reject()
{
    if (m_modified && ui::Messages::current().confirmYesNo(QStringLiteral("¿Desea guardar los cambios del reporte?")))
        if (!save())
            return;
    QDialog::reject();
}

bool showDesigner(Report &report, QWidget *parent, const QString &defaultFolder)
{
    DesignerDialog d(report, parent);
    d.setDefaultFolder(defaultFolder);
    d.exec();
    return d.wasSaved();
}

} // namespace reports
