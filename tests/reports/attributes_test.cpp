// Attributes of objects as the format's designer stores them: bar code data in hexadecimal,
// colours with an alpha channel, texts as wide as their contents.
#include "report_test_support.h"
#include "reports/report.h"
#include "reports/units.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

using namespace reports;

namespace {

// A report title holding `object`; the prepared first page.
PreparedPage preparedWith(const QString &object)
{
    const QByteArray xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"5.0\">\n"
        "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\">\n"
        "<TfrxReportTitle Name=\"ReportTitle1\" Top=\"0\" Height=\"200\" Width=\"718\">%1</TfrxReportTitle>\n"
        "</TfrxReportPage>\n</TfrxReport>\n").arg(object).toUtf8();
    Report r;
    r.loadFromXml(xml, QStringLiteral("atributos.fr3"));
    r.prepare();
    return r.prepared()->pages.at(0);
}

} // namespace

TEST(Attributes, BarCodeDataGivenInHexData)
{
    // "Almacén 1" as UTF-8 bytes.
    const PreparedPage p = preparedWith(QStringLiteral(
        "<TfrxBarcode2DView Name=\"QR1\" Left=\"0\" Top=\"0\" Width=\"100\" Height=\"100\" BarType=\"bcCodeQR\" ShowText=\"True\" "
        "HexData=\"416C6D6163C3A96E2031\" Text=\"\"/>"));
    ASSERT_EQ(p.items.size(), 1u);
    const auto *bc = std::get_if<BarcodeItem>(&p.items[0]);
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(bc->text, QString::fromUtf8("Almacén 1"));
    EXPECT_TRUE(bc->drawing != nullptr);
}

TEST(Attributes, ColoursWithAnAlphaChannel)
{
    struct Case { const char *stored; QColor colour; };
    const Case cases[] = {
        {"255", QColor(255, 0, 0)},                          // Delphi TColor: blue green red
        {"clBtnFace", QColor(240, 240, 240)},
        {"-2147483633", QColor(240, 240, 240)},              // the same system colour as a number
        {"-16777216", QColor(0, 0, 0, 255)},                 // 0xFF000000: opaque black
        {"-1", QColor(255, 255, 255, 255)},
        {"-2130771968", QColor(0, 0, 0)},                    // 0x80FF0000: the range of system colours
        {"1090453504", QColor(255, 0, 0, 64)},               // 0x40FF0000: red at a quarter
        {"clNone", QColor()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parseColor(QString::fromLatin1(c.stored)), c.colour) << c.stored;
    }
    EXPECT_EQ(colorToText(QColor(255, 0, 0, 64)), QStringLiteral("1090453504"));
    EXPECT_EQ(colorToText(QColor(0, 0, 255, 192)), QStringLiteral("-1073741569"));
    EXPECT_EQ(parseColor(colorToText(QColor(10, 20, 30, 200))), QColor(10, 20, 30, 200));
    EXPECT_EQ(colorToText(QColor(255, 0, 0)), QStringLiteral("255"));

    const PreparedPage p = preparedWith(QStringLiteral(
        "<TfrxMemoView Name=\"Memo1\" Width=\"100\" Height=\"20\" Color=\"1090453504\" Text=\"x\"/>"));
    const auto *t = std::get_if<TextItem>(&p.items.at(0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->fill, QColor(255, 0, 0, 64));
}

TEST(Attributes, AutoWidthTextTakesTheWidthOfItsLongestLine)
{
    const PreparedPage p = preparedWith(QStringLiteral(
        "<TfrxMemoView Name=\"Memo1\" Left=\"50\" Width=\"20\" Height=\"40\" AutoWidth=\"True\" Font.Name=\"Arial\" Font.Height=\"-13\" "
        "Text=\"Corto&#13;&#10;Una línea mucho más larga\"/>"
        "<TfrxMemoView Name=\"Memo2\" Left=\"50\" Top=\"50\" Width=\"20\" Height=\"20\" Text=\"Sin ajuste de ancho\"/>"));
    const auto *a = std::get_if<TextItem>(&p.items.at(0));
    const auto *b = std::get_if<TextItem>(&p.items.at(1));
    ASSERT_TRUE(a && b);
    const double wanted = std::ceil(QFontMetricsF(a->font).horizontalAdvance(QString::fromUtf8("Una línea mucho más larga"))) + 2 * 2;
    EXPECT_NEAR(a->rect.width(), wanted, 0.01);
    EXPECT_GT(a->rect.width(), 100);
    EXPECT_NEAR(a->rect.left(), mmToUnits(10) + 50, 0.01);
    EXPECT_NEAR(b->rect.width(), 20, 0.01);
}
