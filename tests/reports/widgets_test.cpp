// The preview window and the designer as real widgets on the offscreen platform.
#include "report_test_support.h"
#include "reports/designer_dialog.h"
#include "reports/preview_window.h"
#include "reports/report.h"
#include "scripted_messages.h"

#include <QApplication>
#include <cmath>
#include <QComboBox>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QLabel>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace reports;

namespace {

std::unique_ptr<Report> listado(int rows)
{
    auto r = std::make_unique<Report>();
    r->load(reports_test::templatePath(QStringLiteral("listado.fr3")));
    r->setDataSet(kMainDataSet, reports_test::articles(rows));
    r->setVariable(QStringLiteral("NOMBRE_ALM"), QStringLiteral("Central"));
    r->prepare();
    return r;
}

int pageOf(const PreparedReport &p, const QString &text)
{
    for (size_t i = 0; i < p.pages.size(); ++i)
        for (const Item &item : p.pages[i].items)
            if (const auto *t = std::get_if<TextItem>(&item))
                if (t->text == text)
                    return int(i);
    return -1;
}

// Presses the left button at `from`, moves with it held to `to` and releases it.
void drag(QGraphicsView *view, QPoint from, QPoint to)
{
    QWidget *vp = view->viewport();
    auto send = [vp](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), vp->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int k = 1; k <= 4; ++k)
        send(QEvent::MouseMove, from + (to - from) * k / 4, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
}

struct ScriptedGuard {
    std::shared_ptr<ui::ScriptedMessages> messages = std::make_shared<ui::ScriptedMessages>();
    std::shared_ptr<ui::Messages> old = ui::Messages::install(messages);
    ~ScriptedGuard() { ui::Messages::install(old); }
};

} // namespace

TEST(PreviewWindow, ListsWhatIsNotShown)
{
    auto plain = std::make_shared<PreparedReport>();
    plain->pages.push_back(PreparedPage{QSizeF(816, 1056), {}});
    PreviewWindow quiet(plain);
    EXPECT_TRUE(quiet.findChild<QLabel *>(QStringLiteral("labelNotices"))->isHidden());

    auto withNotices = std::make_shared<PreparedReport>(*plain);
    withNotices->notices = {QStringLiteral("Cross1 (TfrxCrossView): este tipo de objeto no se dibuja"),
                            QStringLiteral("el script del reporte no se ejecuta")};
    PreviewWindow w(withNotices);
    w.show();
    auto *label = w.findChild<QLabel *>(QStringLiteral("labelNotices"));
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("Partes del reporte que no se muestran:\n"
                                            "Cross1 (TfrxCrossView): este tipo de objeto no se dibuja\n"
                                            "el script del reporte no se ejecuta"));
}

TEST(PreviewWindow, NavigatesZoomsAndFinds)
{
    auto r = listado(120);
    PreviewWindow w(r->prepared());
    w.resize(900, 700);
    w.show();
    const int pages = w.pageCount();
    ASSERT_GE(pages, 3);
    auto *next = w.findChild<QToolButton *>(QStringLiteral("buttonNext"));
    auto *last = w.findChild<QToolButton *>(QStringLiteral("buttonLast"));
    auto *first = w.findChild<QToolButton *>(QStringLiteral("buttonFirst"));
    auto *spin = w.findChild<QSpinBox *>(QStringLiteral("spinPage"));
    EXPECT_FALSE(first->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(w.currentPage(), 1);
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_EQ(w.currentPage(), pages - 1);
    EXPECT_FALSE(next->isEnabled());
    spin->setValue(2);
    EXPECT_EQ(w.currentPage(), 1);
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("labelPages"))->text(), QStringLiteral("de %1").arg(pages));

    const QSize before = w.pageView()->size();
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("buttonZoomIn")), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(w.zoom(), 1.25);
    EXPECT_NEAR(w.pageView()->width(), before.width() * 1.25, 2);
    w.fitWidth();
    EXPECT_LT(w.zoom(), 1.25);

    const QString wanted = QStringLiteral("A00100");
    ASSERT_TRUE(w.findNext(wanted));
    EXPECT_EQ(w.currentPage(), pageOf(*r->prepared(), wanted));
    // The page header is on every page: finding again walks them in order and wraps around.
    for (int i = 0; i < pages + 1; ++i) {
        ASSERT_TRUE(w.findNext(QStringLiteral("encabezado de PÁGINA")));
        EXPECT_EQ(w.currentPage(), i % pages);
    }
    EXPECT_FALSE(w.findNext(QStringLiteral("no aparece en ninguna página")));
    w.setZoom(1);
    w.setCurrentPage(0);
    ASSERT_TRUE(w.grab().save(reports_test::artifactFolder() + QStringLiteral("/vista-previa.png")));
}

TEST(PreviewWindow, PrintsAndExportsEveryPage)
{
    auto r = listado(120);
    PreviewWindow w(r->prepared());
    const QString folder = reports_test::scratchFolder();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder + QStringLiteral("/impreso.pdf"));
    w.printOn(printer);
    bool ok = false;
    const QString info = QString::fromUtf8(reports_test::run(QStringLiteral("pdfinfo"), {folder + QStringLiteral("/impreso.pdf")}, &ok));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(w.pageCount()))));
    EXPECT_TRUE(w.exportAs(ExportFormat::Csv, folder + QStringLiteral("/vista.csv")));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/vista.csv")).size() > 1000);
    ScriptedGuard guard;
    EXPECT_FALSE(w.exportAs(ExportFormat::Pdf, folder + QStringLiteral("/no/hay/carpeta.pdf")));
    ASSERT_EQ(guard.messages->shown.size(), 1u);
    EXPECT_TRUE(guard.messages->shown[0].text.contains(QStringLiteral("carpeta.pdf")));
}

TEST(Designer, ShowsTheTemplateAsATreeWithProperties)
{
    auto r = listado(5);
    DesignerDialog d(*r);
    d.resize(1200, 800);
    d.show();
    QTreeWidget *tree = d.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Reporte"));
    ASSERT_EQ(root->childCount(), 1);
    QTreeWidgetItem *page = root->child(0);
    EXPECT_EQ(page->text(0), QStringLiteral("Page1 (ReportPage)"));
    EXPECT_EQ(page->childCount(), 6);   // six bands
    EXPECT_EQ(page->child(3)->text(0), QStringLiteral("MasterData1 (MasterData)"));
    EXPECT_EQ(page->child(3)->childCount(), 3);

    tree->setCurrentItem(page->child(3)->child(1));
    ASSERT_NE(d.selected(), nullptr);
    EXPECT_EQ(d.selected()->name(), QStringLiteral("MemoNombre"));
    QTableWidget *props = d.properties();
    int textRow = -1;
    for (int i = 0; i < props->rowCount(); ++i)
        if (props->item(i, 0) && props->item(i, 0)->text() == QStringLiteral("Text"))
            textRow = i;
    ASSERT_GE(textRow, 0);
    EXPECT_EQ(props->item(textRow, 1)->text(), QStringLiteral("[frxDBDataset1.\"NOMBRE\"]"));
    // Editing a value in the table changes the template.
    props->item(textRow, 1)->setText(QStringLiteral("Nombre: [frxDBDataset1.\"NOMBRE\"]"));
    const QString edited = QStringLiteral("Nombre: [frxDBDataset1.\"NOMBRE\"]");
    auto memoText = [&] { return d.working().root().findByName(QStringLiteral("MemoNombre"))->attr(QStringLiteral("Text")); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return memoText() == edited; }, 5000));
    EXPECT_EQ(memoText(), edited);
    EXPECT_TRUE(d.isModified());
    ASSERT_TRUE(d.grab().save(reports_test::artifactFolder() + QStringLiteral("/disenador.png")));
}

TEST(Designer, ObjectsAreMovedAndResizedOnTheCanvas)
{
    auto r = listado(5);
    DesignerDialog d(*r);
    d.resize(1200, 800);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    Node *memo = d.working().root().findByName(QStringLiteral("MemoNombre"));
    d.select(memo);
    QGraphicsView *view = d.canvas();
    view->resetTransform();
    QGraphicsItem *item = d.canvasItem(memo);
    ASSERT_NE(item, nullptr);
    view->centerOn(item);
    const QRectF sceneRect = item->sceneBoundingRect();
    // Move: drag from the middle of the object 30 units right and 5 down.
    const QPoint middle = view->mapFromScene(sceneRect.center());
    drag(view, middle, middle + QPoint(30, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(memo->number(QStringLiteral("Left")) - 150) <= 1; }, 5000));
    EXPECT_NEAR(memo->number(QStringLiteral("Left")), 150, 1);
    EXPECT_NEAR(memo->number(QStringLiteral("Top")), 5, 1);
    // Resize: drag the lower right corner 50 units left and 12 down.
    const QRectF moved = d.canvasItem(memo)->sceneBoundingRect();
    const QPoint corner = view->mapFromScene(moved.bottomRight() - QPointF(2, 2));
    drag(view, corner, corner + QPoint(-50, 12));
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(memo->number(QStringLiteral("Width")) - 350) <= 2; }, 5000));
    EXPECT_NEAR(memo->number(QStringLiteral("Width")), 350, 2);
    EXPECT_NEAR(memo->number(QStringLiteral("Height")), 30, 2);
}

TEST(Designer, AddsBandsAndObjectsAndSavesTheFile)
{
    Report r;
    r.clear(PaperFormat::A4);
    DesignerDialog d(r);
    const Node &page = *d.working().reportPages()[0];
    EXPECT_EQ(page.number(QStringLiteral("PaperWidth")), 210);
    EXPECT_EQ(page.number(QStringLiteral("LeftMargin")), 10);
    Node *band = d.addBand(cls::MasterData);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->attr(QStringLiteral("DataSet")), QStringLiteral("frxDBDataset1"));
    Node *memo = d.addObject(cls::Memo);
    ASSERT_NE(memo, nullptr);
    d.setProperty(QStringLiteral("Text"), QStringLiteral("[frxDBDataset1.\"NOMBRE\"]"));
    d.select(band);
    ASSERT_NE(d.addObject(cls::BarCode), nullptr);
    d.setGeometry(d.selected(), QRectF(200, 0, 180, 40));
    d.select(d.working().root().findByName(QStringLiteral("Memo1")));
    d.setProperty(QStringLiteral("Font.Style"), QStringLiteral("1"));
    d.select(&d.working().root());
    d.setProperty(QStringLiteral("ReportOptions.Description.Text"), QStringLiteral("Hecho en el diseñador"));
    const QString path = reports_test::scratchFolder() + QStringLiteral("/nuevo");
    ASSERT_TRUE(d.saveAs(path));
    EXPECT_EQ(r.fileName(), path + QStringLiteral(".fr3"));
    EXPECT_FALSE(d.isModified());

    Report back;
    back.load(path + QStringLiteral(".fr3"));
    EXPECT_EQ(back.description(), QStringLiteral("Hecho en el diseñador"));
    const Node *bc = back.definition().root().findByName(QStringLiteral("BarCode1"));
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(bc->number(QStringLiteral("Left")), 200);
    EXPECT_EQ(bc->number(QStringLiteral("Width")), 180);
    back.setDataSet(kMainDataSet, reports_test::articles(2));
    back.prepare();
    EXPECT_EQ(back.pageCount(), 1);

    // Deleting the band removes its objects too.
    d.select(d.working().root().findByName(QStringLiteral("MasterData1")));
    EXPECT_TRUE(d.deleteSelected());
    EXPECT_EQ(d.working().root().findByName(QStringLiteral("Memo1")), nullptr);
}

TEST(Designer, ClosingWithChangesAsksWhetherToSave)
{
    auto r = listado(5);
    const QByteArray before = r->definition().toXml();
    ScriptedGuard guard;
    guard.messages->answerNext(ui::MessageAnswer::No);
    DesignerDialog d(*r);
    d.select(d.working().root().findByName(QStringLiteral("MemoClave")));
    d.setProperty(QStringLiteral("Left"), QStringLiteral("5"));
    d.reject();
    ASSERT_EQ(guard.messages->shown.size(), 1u);
    EXPECT_EQ(guard.messages->shown[0].text, QStringLiteral("¿Desea guardar los cambios del reporte?"));
    EXPECT_EQ(r->definition().toXml(), before);
    EXPECT_FALSE(d.wasSaved());
}
