// Laying bands out over pages.
#include "report_test_support.h"
#include "reports/report.h"
#include "reports/units.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace reports;

namespace {

using Text = reports_test::ShownText;

std::vector<Text> texts(const PreparedPage &page) { return reports_test::textsOf(page); }

const Text *find(const std::vector<Text> &ts, const QString &prefix)
{
    for (const Text &t : ts)
        if (t.text.startsWith(prefix))
            return &t;
    return nullptr;
}

std::shared_ptr<TableDataSet> lines(int rows)
{
    auto ds = std::make_shared<TableDataSet>(QStringList{QStringLiteral("NOMBRE"), QStringLiteral("LINEA"), QStringLiteral("CANTIDAD")});
    for (int i = 0; i < rows; ++i)
        ds->addRow({QStringLiteral("Art %1").arg(i + 1), QStringLiteral("L%1").arg(i / 10 + 1), i + 1});
    return ds;
}

} // namespace

TEST(Layout, MasterBandOverflowsWithHeadersFootersAndSummary)
{
    Report r;
    r.load(reports_test::templatePath(QStringLiteral("listado.fr3")));
    const int rows = 120;
    r.setDataSet(kMainDataSet, reports_test::articles(rows));
    r.setVariable(QStringLiteral("NOMBRE_ALM"), QStringLiteral("Central"));
    r.prepare();
    const PreparedReport &p = *r.prepared();
    ASSERT_GE(p.pages.size(), 3u);
    const int total = int(p.pages.size());
    const double paperHeight = mmToUnits(297), margin = mmToUnits(10);

    int nextRow = 1;
    for (int i = 0; i < total; ++i) {
        SCOPED_TRACE(i + 1);
        const std::vector<Text> ts = texts(p.pages[size_t(i)]);
        EXPECT_EQ(find(ts, QStringLiteral("Artículos del almacén Central")) != nullptr, i == 0);
        const Text *header = find(ts, QStringLiteral("Encabezado de página"));
        ASSERT_NE(header, nullptr);
        const Text *columns = find(ts, QStringLiteral("Clave"));
        ASSERT_NE(columns, nullptr);
        EXPECT_GT(columns->rect.top(), header->rect.top());
        const Text *footer = find(ts, QStringLiteral("Página "));
        ASSERT_NE(footer, nullptr);
        EXPECT_EQ(footer->text, QStringLiteral("Página %1 de %2").arg(i + 1).arg(total));
        EXPECT_NEAR(footer->rect.top(), paperHeight - margin - 22 + 2, 0.01);
        // Rows follow each other, in order, between the column header and the page footer.
        double lastBottom = columns->rect.bottom();
        for (const Text &t : ts) {
            if (!t.text.startsWith(u'A') || t.text.size() != 6)
                continue;
            EXPECT_EQ(t.text, QStringLiteral("A%1").arg(nextRow, 5, 10, QLatin1Char('0')));
            EXPECT_GE(t.rect.top(), lastBottom - 0.01);
            EXPECT_LE(t.rect.bottom(), footer->rect.top() - 2 + 0.01);
            lastBottom = t.rect.bottom();
            ++nextRow;
        }
        const Text *sum = find(ts, QStringLiteral("Total: "));
        EXPECT_EQ(sum != nullptr, i == total - 1);
        if (sum) {
            EXPECT_EQ(sum->text, QStringLiteral("Total: 127,200.00"));
            EXPECT_GE(sum->rect.top(), lastBottom);
        }
    }
    EXPECT_EQ(nextRow, rows + 1);
}

TEST(Layout, GroupsPrintHeadersFootersAndTheirTotals)
{
    Report r;
    r.load(reports_test::templatePath(QStringLiteral("grupos.fr3")));
    r.setDataSet(kMainDataSet, lines(25));
    r.prepare();
    ASSERT_EQ(r.pageCount(), 1);
    QStringList shown;
    for (const Text &t : texts(r.prepared()->pages[0]))
        if (t.text.startsWith(QStringLiteral("Línea")) || t.text.startsWith(QStringLiteral("Subtotal"))
            || t.text.startsWith(QStringLiteral("Total")))
            shown << t.text;
    EXPECT_EQ(shown, (QStringList{
                         QStringLiteral("Línea: L1"), QStringLiteral("Subtotal L1: 55 en 10 artículos"),
                         QStringLiteral("Línea: L2"), QStringLiteral("Subtotal L2: 155 en 10 artículos"),
                         QStringLiteral("Línea: L3"), QStringLiteral("Subtotal L3: 115 en 5 artículos"),
                         QStringLiteral("Total general: 325")}));
}

TEST(Layout, GroupHeaderCanStartEachGroupOnANewPage)
{
    Report r;
    r.load(reports_test::templatePath(QStringLiteral("grupos.fr3")));
    r.definition().root().findByName(QStringLiteral("GroupHeader1"))->setFlag(QStringLiteral("StartNewPage"), true);
    r.setDataSet(kMainDataSet, lines(25));
    r.prepare();
    ASSERT_EQ(r.pageCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(find(texts(r.prepared()->pages[size_t(i)]), QStringLiteral("Línea: L%1").arg(i + 1)), nullptr);
}

TEST(Layout, EmptyDataSetPrintsNoRowsButTheSummary)
{
    Report r;
    r.load(reports_test::templatePath(QStringLiteral("listado.fr3")));
    r.setDataSet(kMainDataSet, reports_test::articles(0));
    r.prepare();
    ASSERT_EQ(r.pageCount(), 1);
    const std::vector<Text> ts = texts(r.prepared()->pages[0]);
    EXPECT_EQ(find(ts, QStringLiteral("Clave")), nullptr);
    ASSERT_NE(find(ts, QStringLiteral("Total: ")), nullptr);
    EXPECT_EQ(find(ts, QStringLiteral("Total: "))->text, QStringLiteral("Total: 0.00"));
    EXPECT_EQ(find(ts, QStringLiteral("Artículos del almacén "))->text, QStringLiteral("Artículos del almacén Sin almacén"));
}

TEST(Layout, StretchedBandGrowsWithItsText)
{
    Report r;
    r.load(reports_test::templatePath(QStringLiteral("listado.fr3")));
    Node *master = r.definition().root().findByName(QStringLiteral("MasterData1"));
    master->setFlag(QStringLiteral("Stretched"), true);
    r.definition().root().findByName(QStringLiteral("MemoNombre"))->setAttr(QStringLiteral("StretchMode"), QStringLiteral("smActualHeight"));
    auto ds = std::make_shared<TableDataSet>(QStringList{QStringLiteral("CLAVE"), QStringLiteral("NOMBRE"), QStringLiteral("EXISTENCIA")});
    ds->addRow({QStringLiteral("A1"), QString(QStringLiteral("palabra ")).repeated(40), 1});
    ds->addRow({QStringLiteral("A2"), QStringLiteral("corto"), 2});
    r.setDataSet(kMainDataSet, ds);
    r.prepare();
    const std::vector<Text> ts = texts(r.prepared()->pages[0]);
    const Text *first = find(ts, QStringLiteral("palabra"));
    const Text *second = find(ts, QStringLiteral("A2"));
    ASSERT_TRUE(first && second);
    EXPECT_GT(first->rect.height(), 36);
    EXPECT_GE(second->rect.top(), first->rect.bottom() - 0.01);
}

TEST(Layout, MasterBandWithoutDataSetPrintsItsRowCount)
{
    Report r;
    r.clear(PaperFormat::A4);
    Node &page = *r.definition().reportPages()[0];
    Node &master = page.append(Node(cls::MasterData));
    master.setAttr(QStringLiteral("Name"), QStringLiteral("MasterData1"));
    master.setNumber(QStringLiteral("Height"), 20);
    master.setNumber(QStringLiteral("RowCount"), 3);
    Node &memo = master.append(Node(cls::Memo));
    memo.setAttr(QStringLiteral("Name"), QStringLiteral("Memo1"));
    memo.setNumber(QStringLiteral("Width"), 100);
    memo.setNumber(QStringLiteral("Height"), 18);
    memo.setAttr(QStringLiteral("Text"), QStringLiteral("Fila [Line#]"));
    r.prepare();
    QStringList shown;
    for (const Text &t : texts(r.prepared()->pages[0]))
        shown << t.text;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Fila 1"), QStringLiteral("Fila 2"), QStringLiteral("Fila 3")}));
}
