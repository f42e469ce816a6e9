// Bands and objects beyond the plain list: detail and sub-detail bands, chains of child bands,
// objects outside any band, column header and footer, overlay, page columns, the page limit
// and aggregates with their flags. Each fixture is a small template written here.
#include "report_test_support.h"
#include "reports/error.h"
#include "reports/report.h"
#include "reports/units.h"

#include <gtest/gtest.h>

using namespace reports;

namespace {

using Shown = reports_test::ShownText;
using reports_test::textsOf;

QStringList plain(const PreparedPage &page)
{
    QStringList out;
    for (const Shown &s : textsOf(page))
        out << s.text;
    return out;
}

// A template of one page (A4, 10 mm margins) holding `body` (bands and objects).
QByteArray page(const QString &body, const QString &pageAttributes = {})
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                           "<TfrxReport Version=\"5.0\">\n"
                           "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"10\""
                           " RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\" %1>\n%2\n</TfrxReportPage>\n"
                           "</TfrxReport>\n").arg(pageAttributes, body)).toUtf8();
}

QString memo(const QString &name, const QString &text, double left = 0, double top = 0, double width = 300,
             double height = 18)
{
    QString escaped = text.toHtmlEscaped();
    return QStringLiteral("<TfrxMemoView Name=\"%1\" Left=\"%2\" Top=\"%3\" Width=\"%4\" Height=\"%5\" Text=\"%6\"/>")
        .arg(name).arg(left).arg(top).arg(width).arg(height).arg(escaped);
}

QString band(const QString &type, const QString &name, double top, double height, const QString &attributes,
             const QString &objects)
{
    return QStringLiteral("<%1 Name=\"%2\" Top=\"%3\" Height=\"%4\" Width=\"718\" %5>%6</%1>")
        .arg(type, name).arg(top).arg(height).arg(attributes, objects);
}

std::shared_ptr<TableDataSet> masters(int count)
{
    auto ds = std::make_shared<TableDataSet>(QStringList{QStringLiteral("ID"), QStringLiteral("NOMBRE")});
    for (int i = 1; i <= count; ++i)
        ds->addRow({i, QStringLiteral("Almacén %1").arg(i)});
    return ds;
}

// Details of masters 1 and 3 (two each); master 2 has none.
std::shared_ptr<TableDataSet> details()
{
    auto ds = std::make_shared<TableDataSet>(QStringList{QStringLiteral("MAESTRO"), QStringLiteral("ART"), QStringLiteral("CANT")});
    ds->addRow({3, QStringLiteral("C1"), 5});
    ds->addRow({1, QStringLiteral("A1"), 1});
    ds->addRow({1, QStringLiteral("A2"), 2});
    ds->addRow({3, QStringLiteral("C2"), 7});
    return ds;
}

PreparedPtr prepare(Report &r, const QByteArray &xml)
{
    r.loadFromXml(xml, QStringLiteral("prueba.fr3"));
    r.prepare();
    return r.prepared();
}

const QString kDetailFilter = QStringLiteral("Filter=\"&lt;Detalle.&quot;MAESTRO&quot;&gt; = &lt;Maestro.&quot;ID&quot;&gt;\"");

} // namespace

TEST(Structure, DetailBandsPrintTheRowsOfEachMaster)
{
    const QByteArray xml = page(
        band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 20, 20, QStringLiteral("DataSet=\"Maestro\""),
             memo(QStringLiteral("MemoM"), QStringLiteral("M [Maestro.\"NOMBRE\"]")))
        + band(QStringLiteral("TfrxDetailData"), QStringLiteral("DetailData1"), 60, 18, QStringLiteral("DataSet=\"Detalle\" ") + kDetailFilter,
               memo(QStringLiteral("MemoD"), QStringLiteral("D [Line#] [Detalle.\"ART\"]"), 40))
        + band(QStringLiteral("TfrxFooter"), QStringLiteral("Footer1"), 100, 18, {},
               memo(QStringLiteral("MemoF"), QStringLiteral("F [SUM(<Detalle.\"CANT\">, DetailData1)] [COUNT(DetailData1)]"), 40))
        + band(QStringLiteral("TfrxFooter"), QStringLiteral("Footer2"), 140, 18, {},
               memo(QStringLiteral("MemoT"), QStringLiteral("T [COUNT(MasterData1)] [SUM(<Detalle.\"CANT\">, DetailData1)]"))));
    Report r;
    r.setDataSet(QStringLiteral("Maestro"), masters(3));
    r.setDataSet(QStringLiteral("Detalle"), details());
    const PreparedPtr p = prepare(r, xml);
    ASSERT_EQ(p->pages.size(), 1u);
    // Master 2 has no details and is left out; the detail footer closes each master.
    EXPECT_EQ(plain(p->pages[0]), (QStringList{
        QStringLiteral("M Almacén 1"), QStringLiteral("D 1 A1"), QStringLiteral("D 2 A2"), QStringLiteral("F 3 2"),
        QStringLiteral("M Almacén 3"), QStringLiteral("D 1 C1"), QStringLiteral("D 2 C2"), QStringLiteral("F 12 2"),
        QStringLiteral("T 2 15")}));
    const std::vector<Shown> t = textsOf(p->pages[0]);
    const double top = mmToUnits(10), left = mmToUnits(10);
    EXPECT_NEAR(t[0].rect.top(), top, 0.01);
    EXPECT_NEAR(t[1].rect.top(), top + 20, 0.01);
    EXPECT_NEAR(t[1].rect.left(), left + 40, 0.01);
    EXPECT_NEAR(t[3].rect.top(), top + 20 + 18 + 18, 0.01);
    EXPECT_NEAR(t[4].rect.top(), top + 20 + 18 + 18 + 18, 0.01);
}

TEST(Structure, MasterWithoutDetailsPrintsWhenAskedAndSubdetailsNest)
{
    auto subs = std::make_shared<TableDataSet>(QStringList{QStringLiteral("ART"), QStringLiteral("SERIE")});
    subs->addRow({QStringLiteral("A2"), QStringLiteral("S-9")});
    subs->addRow({QStringLiteral("A1"), QStringLiteral("S-1")});
    subs->addRow({QStringLiteral("A1"), QStringLiteral("S-2")});
    const QByteArray xml = page(
        band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 20, 20,
             QStringLiteral("DataSet=\"Maestro\" PrintIfDetailEmpty=\"True\""),
             memo(QStringLiteral("MemoM"), QStringLiteral("M [Maestro.\"ID\"]")))
        + band(QStringLiteral("TfrxDetailData"), QStringLiteral("DetailData1"), 60, 18, QStringLiteral("DataSet=\"Detalle\" ") + kDetailFilter,
               memo(QStringLiteral("MemoD"), QStringLiteral("D [Detalle.\"ART\"]")))
        + band(QStringLiteral("TfrxSubdetailData"), QStringLiteral("SubdetailData1"), 100, 18,
               QStringLiteral("DataSet=\"Series\" Filter=\"&lt;Series.&quot;ART&quot;&gt; = &lt;Detalle.&quot;ART&quot;&gt;\""),
               memo(QStringLiteral("MemoS"), QStringLiteral("S [Series.\"SERIE\"]"))));
    Report r;
    r.setDataSet(QStringLiteral("Maestro"), masters(2));
    r.setDataSet(QStringLiteral("Detalle"), details());
    r.setDataSet(QStringLiteral("Series"), subs);
    const PreparedPtr p = prepare(r, xml);
    // A1 has two series, A2 one; master 2 has no details but PrintIfDetailEmpty keeps it.
    EXPECT_EQ(plain(p->pages[0]), (QStringList{
        QStringLiteral("M 1"), QStringLiteral("D A1"), QStringLiteral("S S-1"), QStringLiteral("S S-2"),
        QStringLiteral("D A2"), QStringLiteral("S S-9"), QStringLiteral("M 2")}));
}

TEST(Structure, ChildChainsObjectsOutsideBandsColumnBandsAndOverlay)
{
    const QByteArray xml = page(
        memo(QStringLiteral("MemoSuelto"), QStringLiteral("Fuera de bandas"), 500, 900)
        + band(QStringLiteral("TfrxPageHeader"), QStringLiteral("PageHeader1"), 0, 20, QStringLiteral("Child=\"ChildH\""),
               memo(QStringLiteral("MemoPH"), QStringLiteral("Encabezado")))
        + band(QStringLiteral("TfrxChild"), QStringLiteral("ChildH"), 22, 10, {}, memo(QStringLiteral("MemoCH"), QStringLiteral("Hijo del encabezado"), 0, 0, 300, 10))
        + band(QStringLiteral("TfrxColumnHeader"), QStringLiteral("ColumnHeader1"), 40, 16, {}, memo(QStringLiteral("MemoCol"), QStringLiteral("Columnas"), 0, 0, 300, 16))
        + band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 80, 20, QStringLiteral("DataSet=\"Maestro\" Child=\"Child1\""),
               memo(QStringLiteral("MemoM"), QStringLiteral("M [Maestro.\"ID\"]")))
        + band(QStringLiteral("TfrxChild"), QStringLiteral("Child1"), 110, 10, QStringLiteral("Child=\"Child2\""),
               memo(QStringLiteral("MemoC1"), QStringLiteral("H1 [Maestro.\"ID\"]"), 0, 0, 300, 10))
        + band(QStringLiteral("TfrxChild"), QStringLiteral("Child2"), 130, 10, {},
               memo(QStringLiteral("MemoC2"), QStringLiteral("H2 [Maestro.\"ID\"]"), 0, 0, 300, 10))
        + band(QStringLiteral("TfrxColumnFooter"), QStringLiteral("ColumnFooter1"), 160, 16, {}, memo(QStringLiteral("MemoCF"), QStringLiteral("Pie de columnas"), 0, 0, 300, 16))
        + band(QStringLiteral("TfrxPageFooter"), QStringLiteral("PageFooter1"), 200, 20, {}, memo(QStringLiteral("MemoPF"), QStringLiteral("Página [Page#]")))
        + band(QStringLiteral("TfrxOverlay"), QStringLiteral("Overlay1"), 240, 30, {}, memo(QStringLiteral("MemoOv"), QStringLiteral("COPIA"), 200, 400)));
    Report r;
    const int rows = 30;   // 40 units a row: two pages
    r.setDataSet(QStringLiteral("Maestro"), masters(rows));
    const PreparedPtr p = prepare(r, xml);
    ASSERT_EQ(p->pages.size(), 2u);
    const double top = mmToUnits(10), left = mmToUnits(10), bottom = mmToUnits(297) - mmToUnits(10);
    int nextRow = 1;
    for (size_t i = 0; i < p->pages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const std::vector<Shown> t = textsOf(p->pages[i]);
        ASSERT_GE(t.size(), 8u);
        // Painting order: the page's own objects first, the overlay last.
        EXPECT_EQ(t.front().text, QStringLiteral("Fuera de bandas"));
        EXPECT_NEAR(t.front().rect.left(), left + 500, 0.01);
        EXPECT_NEAR(t.front().rect.top(), top + 900, 0.01);
        EXPECT_EQ(t[1].text, QStringLiteral("Encabezado"));
        EXPECT_EQ(t[2].text, QStringLiteral("Hijo del encabezado"));
        EXPECT_NEAR(t[2].rect.top(), top + 20, 0.01);
        EXPECT_EQ(t[3].text, QStringLiteral("Columnas"));
        EXPECT_NEAR(t[3].rect.top(), top + 30, 0.01);
        EXPECT_EQ(t.back().text, QStringLiteral("COPIA"));
        EXPECT_NEAR(t.back().rect.top(), top + 400, 0.01);
        const Shown &pageFooter = t[t.size() - 2];
        EXPECT_EQ(pageFooter.text, QStringLiteral("Página %1").arg(i + 1));
        EXPECT_NEAR(pageFooter.rect.top(), bottom - 20, 0.01);
        const Shown &columnFooter = t[t.size() - 3];
        EXPECT_EQ(columnFooter.text, QStringLiteral("Pie de columnas"));
        EXPECT_NEAR(columnFooter.rect.top(), bottom - 20 - 16, 0.01);
        // Each row: the master band and its two children, in order, above the column footer.
        for (size_t k = 4; k + 3 < t.size(); k += 3) {
            EXPECT_EQ(t[k].text, QStringLiteral("M %1").arg(nextRow));
            EXPECT_EQ(t[k + 1].text, QStringLiteral("H1 %1").arg(nextRow));
            EXPECT_EQ(t[k + 2].text, QStringLiteral("H2 %1").arg(nextRow));
            EXPECT_NEAR(t[k + 1].rect.top(), t[k].rect.top() + 20, 0.01);
            EXPECT_NEAR(t[k + 2].rect.top(), t[k].rect.top() + 30, 0.01);
            EXPECT_LE(t[k + 2].rect.top() + 10, columnFooter.rect.top() + 0.01);
            ++nextRow;
        }
    }
    EXPECT_EQ(nextRow, rows + 1);
}

TEST(Structure, PageColumnsFillDownThenAcross)
{
    const QByteArray xml = page(
        band(QStringLiteral("TfrxPageHeader"), QStringLiteral("PageHeader1"), 0, 20, {}, memo(QStringLiteral("MemoPH"), QStringLiteral("Encabezado")))
        + band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 40, 100, QStringLiteral("DataSet=\"Maestro\""),
               memo(QStringLiteral("MemoM"), QStringLiteral("M [Maestro.\"ID\"]"), 0, 0, 200, 18)),
        QStringLiteral("Columns=\"2\" ColumnWidth=\"95\""));
    Report r;
    r.setDataSet(QStringLiteral("Maestro"), masters(25));
    const PreparedPtr p = prepare(r, xml);
    // 1,026.9 units of body below the header: 10 rows a column, 20 a page.
    ASSERT_EQ(p->pages.size(), 2u);
    const std::vector<Shown> t = textsOf(p->pages[0]);
    ASSERT_EQ(t.size(), 21u);
    const double top = mmToUnits(10), left = mmToUnits(10);
    EXPECT_EQ(t[1].text, QStringLiteral("M 1"));
    EXPECT_NEAR(t[1].rect.left(), left, 0.01);
    EXPECT_EQ(t[11].text, QStringLiteral("M 11"));
    EXPECT_NEAR(t[11].rect.left(), left + mmToUnits(95), 0.01);
    EXPECT_NEAR(t[11].rect.top(), top + 20, 0.01);
    EXPECT_EQ(plain(p->pages[1]).mid(1, 5), (QStringList{QStringLiteral("M 21"), QStringLiteral("M 22"), QStringLiteral("M 23"),
                                                         QStringLiteral("M 24"), QStringLiteral("M 25")}));
}

TEST(Structure, AggregateFlagsKeepARunningTotal)
{
    const QByteArray xml = page(
        band(QStringLiteral("TfrxGroupHeader"), QStringLiteral("GroupHeader1"), 20, 18,
             QStringLiteral("Condition=\"Detalle.&quot;MAESTRO&quot;\""), memo(QStringLiteral("MemoG"), QStringLiteral("G [Detalle.\"MAESTRO\"]")))
        + band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 60, 18, QStringLiteral("DataSet=\"Detalle\""),
               memo(QStringLiteral("MemoD"), QStringLiteral("D [Detalle.\"ART\"]")))
        + band(QStringLiteral("TfrxGroupFooter"), QStringLiteral("GroupFooter1"), 100, 18, {},
               memo(QStringLiteral("MemoGF"), QStringLiteral("[COUNT(MasterData1)] [COUNT(MasterData1, 2)] [SUM(<Detalle.\"CANT\">, MasterData1, 2)]"))));
    Report r;
    r.setDataSet(QStringLiteral("Detalle"), details());
    const PreparedPtr p = prepare(r, xml);
    const QStringList t = plain(p->pages[0]);
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t[2], QStringLiteral("1 1 5"));     // group 3: C1
    EXPECT_EQ(t[6], QStringLiteral("2 3 8"));     // group 1: A1, A2
    EXPECT_EQ(t[9], QStringLiteral("1 4 15"));    // group 3: C2
}

TEST(Structure, PageLimitStopsThePreparation)
{
    const QByteArray xml = page(
        band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 20, 300, QStringLiteral("DataSet=\"Maestro\""),
             memo(QStringLiteral("MemoM"), QStringLiteral("M [Maestro.\"ID\"]"))));
    Report r;
    r.setDataSet(QStringLiteral("Maestro"), masters(40));   // 3 rows a page: 14 pages
    r.setMaxPages(10);
    try {
        prepare(r, xml);
        ADD_FAILURE() << "prepared";
    } catch (const Error &e) {
        EXPECT_EQ(e.text(), QStringLiteral("No se pudo preparar el reporte \"prueba.fr3\": el reporte pasa del límite de 10 páginas"));
    }
    r.setMaxPages(14);
    EXPECT_EQ(prepare(r, xml)->pages.size(), 14u);
}

TEST(Structure, SubreportIsDrawnInsideItsBand)
{
    const QByteArray xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"5.0\">\n"
        "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">\n%1\n</TfrxReportPage>\n"
        "<TfrxReportPage Name=\"Page2\" PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">\n%2\n</TfrxReportPage>\n"
        "</TfrxReport>\n")
        .arg(band(QStringLiteral("TfrxReportTitle"), QStringLiteral("ReportTitle1"), 0, 40, {},
                  memo(QStringLiteral("MemoT"), QStringLiteral("Título"))
                  + QStringLiteral("<TfrxSubreport Name=\"Subreport1\" Left=\"100\" Top=\"20\" Width=\"300\" Height=\"20\" Page=\"Page2\"/>"))
                 + band(QStringLiteral("TfrxReportSummary"), QStringLiteral("ReportSummary1"), 100, 20, {},
                        memo(QStringLiteral("MemoR"), QStringLiteral("Resumen"))),
             band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData2"), 20, 18, QStringLiteral("DataSet=\"Maestro\""),
                  memo(QStringLiteral("MemoS"), QStringLiteral("S [Maestro.\"ID\"]"), 10))
                 + band(QStringLiteral("TfrxFooter"), QStringLiteral("Footer2"), 60, 18, {},
                        memo(QStringLiteral("MemoSF"), QStringLiteral("Total [COUNT(MasterData2)] de [TotalPages#]"), 10)))
        .toUtf8();
    Report r;
    r.setDataSet(QStringLiteral("Maestro"), masters(3));
    const PreparedPtr p = prepare(r, xml);
    // The subreport's page is not printed on its own.
    ASSERT_EQ(p->pages.size(), 1u);
    const std::vector<Shown> t = textsOf(p->pages[0]);
    ASSERT_EQ(t.size(), 6u);
    const double top = mmToUnits(10), left = mmToUnits(10);
    EXPECT_EQ(t[0].text, QStringLiteral("Título"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t[size_t(1 + i)].text, QStringLiteral("S %1").arg(i + 1));
        EXPECT_NEAR(t[size_t(1 + i)].rect.left(), left + 100 + 10, 0.01);
        EXPECT_NEAR(t[size_t(1 + i)].rect.top(), top + 20 + 18 * i, 0.01);
    }
    EXPECT_EQ(t[4].text, QStringLiteral("Total 3 de 1"));
    // The title grew to hold the subreport: the summary follows below it.
    EXPECT_EQ(t[5].text, QStringLiteral("Resumen"));
    EXPECT_NEAR(t[5].rect.top(), top + 20 + 4 * 18, 0.01);
}

TEST(Structure, DotMatrixPageIsATextPage)
{
    const QByteArray xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"5.0\" DotMatrixReport=\"True\">\n"
        "<TfrxDMPPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"0\" RightMargin=\"0\" TopMargin=\"0\" BottomMargin=\"0\">\n"
        "<TfrxMasterData Name=\"MasterData1\" Top=\"19.2\" Height=\"16\" Width=\"768\" DataSet=\"Maestro\">"
        "<TfrxDMPMemoView Name=\"DMPMemo1\" Left=\"9.6\" Top=\"0\" Width=\"192\" Height=\"16\" FontStyle=\"[fsxBold]\" Text=\"[Maestro.&quot;NOMBRE&quot;]\"/>"
        "<TfrxDMPLineView Name=\"DMPLine1\" Left=\"0\" Top=\"15\" Width=\"768\" Height=\"0\"/>"
        "<TfrxDMPCommand Name=\"DMPCommand1\" Left=\"0\" Top=\"0\" Width=\"9.6\" Height=\"16\" Command=\"#27#69\"/>"
        "</TfrxMasterData>\n</TfrxDMPPage>\n</TfrxReport>\n").toUtf8();
    Report r;
    r.setDataSet(QStringLiteral("Maestro"), masters(2));
    const PreparedPtr p = prepare(r, xml);
    ASSERT_EQ(p->pages.size(), 1u);
    std::vector<const TextItem *> texts;
    int lines = 0;
    for (const Item &item : p->pages[0].items) {
        if (const auto *t = std::get_if<TextItem>(&item)) texts.push_back(t);
        if (std::holds_alternative<LineItem>(item)) ++lines;
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(texts[1]->text, QStringLiteral("Almacén 2"));
    EXPECT_NEAR(texts[1]->rect.top(), 16, 0.01);
    EXPECT_EQ(texts[1]->font.family(), QStringLiteral("Courier New"));
    EXPECT_EQ(texts[1]->font.pixelSize(), 16);
    EXPECT_TRUE(texts[1]->font.bold());
    EXPECT_TRUE(p->notices.isEmpty()) << p->notices.join(u'|').toStdString();
}

TEST(Structure, WhatIsNotDrawnIsListed)
{
    const QByteArray xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"5.0\" ScriptText.Text=\"begin&#13;&#10;  Memo1.Visible := False;&#13;&#10;end.\">\n"
        "<TfrxReportPage Name=\"Page1\">\n"
        "<TfrxReportTitle Name=\"ReportTitle1\" Top=\"0\" Height=\"100\" Width=\"700\">"
        "<TfrxMemoView Name=\"Memo1\" Width=\"100\" Height=\"18\" Text=\"Visible\"/>"
        "<TfrxDBCrossView Name=\"DBCross1\" Left=\"0\" Top=\"20\" Width=\"200\" Height=\"50\"/>"
        "<TfrxChartView Name=\"Chart1\" Left=\"0\" Top=\"20\" Width=\"200\" Height=\"50\" Visible=\"False\"/>"
        "</TfrxReportTitle>\n</TfrxReportPage>\n"
        "<TfrxDialogPage Name=\"DialogPage1\"/>\n</TfrxReport>\n").toUtf8();
    Report r;
    const PreparedPtr p = prepare(r, xml);
    EXPECT_EQ(p->notices, (QStringList{QStringLiteral("DBCross1 (TfrxDBCrossView): este tipo de objeto no se dibuja"),
                                       QStringLiteral("DialogPage1: las páginas de diálogo no se muestran"),
                                       QStringLiteral("el script del reporte no se ejecuta")}));
}

TEST(Structure, DetailFilterOfAnyShapeIsTestedRowByRow)
{
    const QByteArray xml = page(
        band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 20, 20, QStringLiteral("DataSet=\"Maestro\""),
             memo(QStringLiteral("MemoM"), QStringLiteral("M [Maestro.\"ID\"]")))
        + band(QStringLiteral("TfrxDetailData"), QStringLiteral("DetailData1"), 60, 18,
               QStringLiteral("DataSet=\"Detalle\" Filter=\"(&lt;Detalle.&quot;MAESTRO&quot;&gt; = &lt;Maestro.&quot;ID&quot;&gt;) "
                              "and (&lt;Detalle.&quot;CANT&quot;&gt; &gt; 1)\""),
               memo(QStringLiteral("MemoD"), QStringLiteral("D [Detalle.\"ART\"]"))));
    Report r;
    r.setDataSet(QStringLiteral("Maestro"), masters(3));
    r.setDataSet(QStringLiteral("Detalle"), details());
    const PreparedPtr p = prepare(r, xml);
    EXPECT_EQ(plain(p->pages[0]), (QStringList{QStringLiteral("M 1"), QStringLiteral("D A2"), QStringLiteral("M 3"),
                                               QStringLiteral("D C1"), QStringLiteral("D C2")}));
}

TEST(Structure, AggregateFlagOneCountsRowsOfABandNotShown)
{
    const QByteArray xml = page(
        band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 20, 18, QStringLiteral("DataSet=\"Detalle\" Visible=\"False\""),
             memo(QStringLiteral("MemoD"), QStringLiteral("D [Detalle.\"ART\"]")))
        + band(QStringLiteral("TfrxReportSummary"), QStringLiteral("ReportSummary1"), 100, 18, {},
               memo(QStringLiteral("MemoS"), QStringLiteral("[COUNT(MasterData1)] [COUNT(MasterData1, 1)] [SUM(<Detalle.\"CANT\">, MasterData1, 3)]"))));
    Report r;
    r.setDataSet(QStringLiteral("Detalle"), details());
    const PreparedPtr p = prepare(r, xml);
    EXPECT_EQ(plain(p->pages[0]), QStringList{QStringLiteral("0 4 15")});
}
