// The .fr3 reader and writer.
#include "report_test_support.h"
#include "reports/error.h"
#include "reports/picture.h"
#include "reports/report.h"
#include "reports/template.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace reports;
using reports_test::templatePath;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

int countNodes(const Node &n)
{
    int c = 1;
    for (int i = 0; i < n.childCount(); ++i)
        c += countNodes(n.child(i));
    return c;
}

class RoundTrip : public ::testing::TestWithParam<const char *> {};

} // namespace

TEST_P(RoundTrip, WritingAndReadingBackKeepsEveryElementAndAttribute)
{
    const QByteArray original = readFile(templatePath(QString::fromLatin1(GetParam())));
    const Template t = Template::fromXml(original);
    const QByteArray written = t.toXml();
    const Template back = Template::fromXml(written);
    EXPECT_TRUE(back == t);
    EXPECT_EQ(countNodes(back.root()), countNodes(t.root()));
    // Writing again gives the same bytes.
    EXPECT_EQ(back.toXml(), written);
}

INSTANTIATE_TEST_SUITE_P(SampleTemplates, RoundTrip,
                         ::testing::Values("listado.fr3", "grupos.fr3", "etiqueta.fr3", "objetos.fr3"));

TEST(TemplateReader, KeepsWhatTheEngineDoesNotUse)
{
    Report r;
    r.load(templatePath(QStringLiteral("objetos.fr3")));
    const QString path = reports_test::scratchFolder() + QStringLiteral("/copia.fr3");
    r.save(path);
    const Template back = Template::fromXml(readFile(path));
    const Node *dialog = back.root().findByName(QStringLiteral("DialogPage1"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->type(), QStringLiteral("TfrxDialogPage"));
    ASSERT_NE(dialog->findByName(QStringLiteral("Button1")), nullptr);
    const Node *memo = back.root().findByName(QStringLiteral("Memo1"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->attr(QStringLiteral("Highlight.Condition")), QStringLiteral("Value > 0"));
    EXPECT_EQ(memo->attr(QStringLiteral("Text")), QStringLiteral("Texto con marco\r\ny dos líneas"));
    EXPECT_EQ(memo->attr(QStringLiteral("OnBeforePrint")), QStringLiteral("Memo1OnBeforePrint"));
    EXPECT_TRUE(back.root().attr(QStringLiteral("ScriptText.Text")).contains(QStringLiteral("Memo1.Color := clRed;\r\n")));
    // Attribute order is kept.
    ASSERT_GE(memo->attributes().size(), 3u);
    EXPECT_EQ(memo->attributes()[0].first, QStringLiteral("Name"));
    EXPECT_EQ(memo->attributes()[1].first, QStringLiteral("Left"));
    const Node *style = back.root().firstChild(QStringLiteral("Style"));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->childCount(), 1);
}

TEST(TemplateReader, ReadsDescriptionVariablesPagesAndPictures)
{
    const Template t = Template::fromXml(readFile(templatePath(QStringLiteral("listado.fr3"))));
    EXPECT_EQ(t.descriptionLines(), (QStringList{QStringLiteral("Listado de artículos"),
                                                 QStringLiteral("Una línea por artículo, con su existencia")}));
    EXPECT_EQ(t.variableNames(), (QStringList{QStringLiteral("NOMBRE_ALM"), QStringLiteral("ALMACEN_ID")}));
    EXPECT_EQ(t.variableExpression(QStringLiteral("nombre_alm")), QStringLiteral("'Sin almacén'"));
    ASSERT_EQ(t.reportPages().size(), 1u);
    EXPECT_NEAR(pageContentWidth(*t.reportPages()[0]), 718.11, 0.01);

    const Template o = Template::fromXml(readFile(templatePath(QStringLiteral("objetos.fr3"))));
    const QImage img = decodePictureData(o.root().findByName(QStringLiteral("Picture1"))->attr(QStringLiteral("Picture.PropData")));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(4, 4));
    EXPECT_EQ(decodePictureData(encodePictureData(img)).pixel(1, 0), img.pixel(1, 0));
}

TEST(TemplateReader, DescriptionSetByTheDesignerIsStoredWithCrLf)
{
    Template t;
    t.setDescription(QStringLiteral("Primera\nSegunda"));
    EXPECT_EQ(t.root().attr(QStringLiteral("ReportOptions.Description.Text")), QStringLiteral("Primera\r\nSegunda"));
    const Template back = Template::fromXml(t.toXml());
    EXPECT_EQ(back.descriptionLines(), (QStringList{QStringLiteral("Primera"), QStringLiteral("Segunda")}));
}

TEST(TemplateReader, NewReportsAreA4PortraitWithTenMillimetreMargins)
{
    const Template t(PaperFormat::A4);
    ASSERT_EQ(t.reportPages().size(), 1u);
    const Node &page = *t.reportPages()[0];
    EXPECT_EQ(page.number(QStringLiteral("PaperWidth")), 210);
    EXPECT_EQ(page.number(QStringLiteral("PaperHeight")), 297);
    EXPECT_EQ(page.attr(QStringLiteral("Orientation")), QStringLiteral("poPortrait"));
    for (const char *m : {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"})
        EXPECT_EQ(page.number(QString::fromLatin1(m)), 10) << m;
    EXPECT_EQ(t.root().attr(QStringLiteral("ScriptLanguage")), QStringLiteral("PascalScript"));
}

TEST(TemplateReader, BadFilesGiveTheFileAndTheReason)
{
    struct Case { const char *content; const char *reason; };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<TfrxReport>\n  <TfrxReportPage Name=\"P\">\n</TfrxReport>", "línea"},
        {"<?xml version=\"1.0\"?><Otro/>", "TfrxReport"},
        {"", "vacío"},
        {"<TfrxReport><TfrxReportPage>", "incompleto"},
    };
    const QString folder = reports_test::scratchFolder();
    int n = 0;
    for (const Case &c : cases) {
        const QString path = folder + QStringLiteral("/malo%1.fr3").arg(++n);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        Report r;
        try {
            r.load(path);
            ADD_FAILURE() << "loaded " << c.content;
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("No se pudo cargar el reporte \"%1\": ").arg(path)))
                << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.reason))) << e.text().toStdString();
        }
        // The report is left empty.
        EXPECT_EQ(r.definition().reportPages().size(), 1u);
        EXPECT_TRUE(r.fileName().isEmpty());
    }
}

TEST(TemplateReader, MissingFileLeavesAnEmptyReportWhenAskedSo)
{
    Report r;
    r.load(templatePath(QStringLiteral("listado.fr3")));
    EXPECT_FALSE(r.loadIfExists(reports_test::scratchFolder() + QStringLiteral("/no-existe.fr3")));
    EXPECT_TRUE(r.description().isEmpty());
    r.prepare();
    EXPECT_EQ(r.pageCount(), 1);
    EXPECT_THROW(r.load(reports_test::scratchFolder() + QStringLiteral("/no-existe.fr3")), Error);
}

TEST(TemplateWriter, OpenedAndSavedUnchangedKeepsTheFile)
{
    // Written as the format's designer writes: CRLF, character references, odd spacing.
    const QByteArray original =
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
        "<TfrxReport Version=\"5.6.2\" ReportOptions.CreateDate=\"39506.4952210648\" ReportOptions.LastChange=\"45123.6\" "
        "ScriptText.Text=\"begin&#13;&#10;&#13;&#10;end.\">\r\n"
        "  <TfrxReportPage Name=\"Page1\"   PaperWidth=\"215.9\">\r\n"
        "    <TfrxMemoView Name=\"Memo1\" Text=\"Clave &#34;[frxDBDataset1.&#34;CLAVE&#34;]&#34; &#60;&#62; &#38;\"/>\r\n"
        "  </TfrxReportPage>\r\n"
        "</TfrxReport>\r\n";
    const QString path = reports_test::scratchFolder() + QStringLiteral("/igual.fr3");
    Report r;
    r.loadFromXml(original, path);
    r.save(path);
    EXPECT_EQ(readFile(path), original);

    // Changed, it is written in the format's own form: CRLF, two-blank indentation, the
    // same character references, dates as Delphi date serials.
    r.definition().root().setAttr(QStringLiteral("ReportOptions.LastChange"),
                                  Template::storedDateTime(QDateTime(QDate(2024, 3, 5), QTime(12, 0))));
    r.save(path);
    const QByteArray changed = readFile(path);
    EXPECT_EQ(changed,
              QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                         "<TfrxReport Version=\"5.6.2\" ReportOptions.CreateDate=\"39506.4952210648\" ReportOptions.LastChange=\"45356.5\" "
                         "ScriptText.Text=\"begin&#13;&#10;&#13;&#10;end.\">\r\n"
                         "  <TfrxReportPage Name=\"Page1\" PaperWidth=\"215.9\">\r\n"
                         "    <TfrxMemoView Name=\"Memo1\" Text=\"Clave &#34;[frxDBDataset1.&#34;CLAVE&#34;]&#34; &#60;&#62; &#38;\"/>\r\n"
                         "  </TfrxReportPage>\r\n"
                         "</TfrxReport>\r\n"));
    EXPECT_EQ(Template::storedDateTime(QDateTime(QDate(1899, 12, 30), QTime(6, 0))), QStringLiteral("0.25"));
    EXPECT_EQ(Template::storedDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 3))), QStringLiteral("45356.5882291667"));
}

TEST(TemplateReader, Utf8DeclaredFileWithWindowsBytesIsReadAsWindows1252)
{
    const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                             "<TfrxReport ReportOptions.Description.Text=\"Almac\xe9n \x80 \x93" "a\x94\">"
                             "<TfrxReportPage Name=\"Page1\"/></TfrxReport>";
    const Template t = Template::fromXml(bytes);
    EXPECT_EQ(t.description(), QString::fromUtf8("Almacén € “a”"));
    // Real UTF-8 stays UTF-8.
    EXPECT_EQ(Template::fromXml(QString::fromUtf8(
                                    "<TfrxReport ReportOptions.Description.Text=\"Almacén €\"><TfrxReportPage Name=\"Page1\"/></TfrxReport>")
                                    .toUtf8()).description(),
              QString::fromUtf8("Almacén €"));
}

TEST(TemplateReader, ErrorsGiveTheLineAndColumnAndNestingIsBounded)
{
    const QByteArray bad = "<?xml version=\"1.0\"?>\n<TfrxReport>\n  <TfrxReportPage Name=\"P\" Left=5/>\n</TfrxReport>";
    try {
        Template::fromXml(bad);
        ADD_FAILURE() << "read";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("XML no válido en la línea 3, columna 33:"))) << e.text().toStdString();
    }
    QByteArray deep = "<TfrxReport>";
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    for (int i = 0; i < 5000; ++i) deep += "</a>";
    deep += "</TfrxReport>";
    try {
        Template::fromXml(deep);
        ADD_FAILURE() << "read";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("los elementos se anidan más de 64 niveles (línea 1, columna"))) << e.text().toStdString();
    }
}
