// Each export written and read back.
#include "report_test_support.h"
#include "reports/error.h"
#include "reports/exports.h"
#include "reports/paint.h"
#include "reports/report.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QImageReader>
#include <gtest/gtest.h>

using namespace reports;
using reports_test::run;

namespace {

PreparedPtr listado(int rows)
{
    Report r;
    r.load(reports_test::templatePath(QStringLiteral("listado.fr3")));
    r.setDataSet(kMainDataSet, reports_test::articles(rows));
    r.setVariable(QStringLiteral("NOMBRE_ALM"), QStringLiteral("Central"));
    r.prepare();
    return r.prepared();
}

PreparedPtr objetos()
{
    Report r;
    r.load(reports_test::templatePath(QStringLiteral("objetos.fr3")));
    r.prepare();
    return r.prepared();
}

// A small report of one row per entry, two columns: text and a number.
PreparedPtr table(const std::vector<std::pair<QString, double>> &rows)
{
    Report r;
    r.clear(PaperFormat::A4);
    Node &page = *r.definition().reportPages()[0];
    Node &master = page.append(Node(cls::MasterData));
    master.setAttr(QStringLiteral("Name"), QStringLiteral("MasterData1"));
    master.setAttr(QStringLiteral("DataSet"), kMainDataSet);
    master.setNumber(QStringLiteral("Height"), 20);
    Node &a = master.append(Node(cls::Memo));
    a.setAttr(QStringLiteral("Name"), QStringLiteral("MemoTexto"));
    a.setNumber(QStringLiteral("Width"), 300);
    a.setNumber(QStringLiteral("Height"), 18);
    a.setAttr(QStringLiteral("Text"), QStringLiteral("[frxDBDataset1.\"T\"]"));
    Node &b = master.append(Node(cls::Memo));
    b.setAttr(QStringLiteral("Name"), QStringLiteral("MemoNumero"));
    b.setNumber(QStringLiteral("Left"), 320);
    b.setNumber(QStringLiteral("Width"), 100);
    b.setNumber(QStringLiteral("Height"), 18);
    b.setAttr(QStringLiteral("HAlign"), QStringLiteral("haRight"));
    b.setAttr(QStringLiteral("DisplayFormat.Kind"), QStringLiteral("fkNumeric"));
    b.setAttr(QStringLiteral("DisplayFormat.FormatStr"), QStringLiteral("%2.2n"));
    b.setAttr(QStringLiteral("Text"), QStringLiteral("[frxDBDataset1.\"N\"]"));
    auto ds = std::make_shared<TableDataSet>(QStringList{QStringLiteral("T"), QStringLiteral("N")});
    for (const auto &[t, n] : rows)
        ds->addRow({t, n});
    r.setDataSet(kMainDataSet, ds);
    r.prepare();
    return r.prepared();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Exports, PdfHoldsTheTextTheMetadataAndEmbeddedFonts)
{
    const PreparedPtr p = listado(120);
    const QString path = reports_test::scratchFolder() + QStringLiteral("/listado.pdf");
    exportPdf(*p, path);
    bool ok = false;
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}, &ok));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(text.contains(QStringLiteral("Artículos del almacén Central")));
    EXPECT_TRUE(text.contains(QStringLiteral("A00120")));
    EXPECT_TRUE(text.contains(QStringLiteral("Artículo número 77")));
    EXPECT_TRUE(text.contains(QStringLiteral("1,119.50")));
    EXPECT_TRUE(text.contains(QStringLiteral("Página 1 de %1").arg(p->pages.size())));
    EXPECT_TRUE(text.contains(QStringLiteral("Total: 127,200.00")));
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}, &ok));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author:\\s+FastReport\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Subject:\\s+FastReport PDF export\\n"))));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(p->pages.size()))));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Encrypted:\\s+no"))));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595 x 842 pts \\(A4\\)"))))
        << info.toStdString();
    const QStringList fonts = QString::fromUtf8(run(QStringLiteral("pdffonts"), {path}, &ok)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_TRUE(ok);
    ASSERT_GT(fonts.size(), 2);
    for (int i = 2; i < fonts.size(); ++i)
        // name, type, encoding, then "emb": embedded.
        EXPECT_TRUE(fonts[i].contains(QRegularExpression(QStringLiteral("Identity-H\\s+yes\\s")))) << fonts[i].toStdString();
}

TEST(Exports, PdfOfMasterAndDetailBands)
{
    auto masters = std::make_shared<TableDataSet>(QStringList{QStringLiteral("ID"), QStringLiteral("NOMBRE")});
    auto lines = std::make_shared<TableDataSet>(QStringList{QStringLiteral("DOC"), QStringLiteral("ART")});
    for (int i = 1; i <= 60; ++i) {
        masters->addRow({i, QStringLiteral("Documento %1").arg(i)});
        for (int k = 1; k <= 3; ++k)
            lines->addRow({i, QStringLiteral("Renglón %1.%2").arg(i).arg(k)});
    }
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"5.0\">\n"
        "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\">\n"
        "<TfrxMasterData Name=\"MasterData1\" Top=\"20\" Height=\"20\" Width=\"718\" DataSet=\"Docs\">"
        "<TfrxMemoView Name=\"MemoDoc\" Width=\"300\" Height=\"18\" Font.Name=\"Tahoma\" Text=\"[Docs.&#34;NOMBRE&#34;]\"/></TfrxMasterData>\n"
        "<TfrxDetailData Name=\"DetailData1\" Top=\"60\" Height=\"18\" Width=\"718\" DataSet=\"Lineas\" "
        "Filter=\"&#60;Lineas.&#34;DOC&#34;&#62; = &#60;Docs.&#34;ID&#34;&#62;\">"
        "<TfrxMemoView Name=\"MemoArt\" Left=\"40\" Width=\"300\" Height=\"18\" Font.Name=\"Times New Roman\" Text=\"[Lineas.&#34;ART&#34;]\"/></TfrxDetailData>\n"
        "<TfrxPageFooter Name=\"PageFooter1\" Top=\"120\" Height=\"20\" Width=\"718\">"
        "<TfrxMemoView Name=\"MemoPag\" Width=\"300\" Height=\"18\" Text=\"Hoja [Page#] de [TotalPages#]\"/></TfrxPageFooter>\n"
        "</TfrxReportPage>\n</TfrxReport>\n";
    Report r;
    r.loadFromXml(xml, QStringLiteral("documentos.fr3"));
    r.setDataSet(QStringLiteral("Docs"), masters);
    r.setDataSet(QStringLiteral("Lineas"), lines);
    r.prepare();
    const PreparedPtr p = r.prepared();
    // 60 x (20 + 3 x 18) = 4,440 units over pages of 1,026.9 below nothing and above the footer.
    ASSERT_EQ(p->pages.size(), 5u);
    const QString path = reports_test::scratchFolder() + QStringLiteral("/documentos.pdf");
    exportPdf(*p, path);
    bool ok = false;
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}, &ok));
    ASSERT_TRUE(ok);
    QStringList wanted;
    for (int i = 1; i <= 60; ++i) {
        wanted << QStringLiteral("Documento %1").arg(i);
        for (int k = 1; k <= 3; ++k)
            wanted << QStringLiteral("Renglón %1.%2").arg(i).arg(k);
    }
    // Every row once, in band order.
    qsizetype at = 0;
    for (const QString &w : wanted) {
        const qsizetype found = text.indexOf(w + u'\n', at);
        ASSERT_GE(found, at) << w.toStdString();
        at = found + w.size();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Hoja 5 de 5")));
    const QString fonts = QString::fromUtf8(run(QStringLiteral("pdffonts"), {path}, &ok));
    EXPECT_TRUE(fonts.contains(QStringLiteral("Tahoma"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSerif"))) << fonts.toStdString();
}

TEST(Exports, TemplateFontsHaveTheMetricsOfTheFontsTheyName)
{
    // Advance widths of "Hello" in thousandths of the em, as the named fonts have them.
    struct Case { const char *named; const char *drawn; double width; };
    const Case cases[] = {
        {"Arial", "Liberation Sans", 722 + 556 + 222 + 222 + 556},
        {"Times New Roman", "Liberation Serif", 722 + 444 + 278 + 278 + 500},
        {"Courier New", "Liberation Mono", 5 * 600},
        {"Tahoma", "Tahoma", -1},
        {"Verdana", "DejaVu Sans", -1},
    };
    for (const Case &c : cases) {
        QFont f(QString::fromLatin1(c.named));
        f.setPixelSize(1000);
        EXPECT_EQ(QFontInfo(f).family(), QString::fromLatin1(c.drawn)) << c.named;
        if (c.width > 0)
            EXPECT_NEAR(QFontMetricsF(f).horizontalAdvance(QStringLiteral("Hello")), c.width, 3) << c.named;
    }
}

TEST(Exports, JpegWritesOnePictureAPageNamedAfterThePageNumber)
{
    const PreparedPtr p = listado(120);
    const QString base = reports_test::scratchFolder() + QStringLiteral("/docto");
    const QStringList files = exportJpeg(*p, base);
    ASSERT_EQ(files.size(), int(p->pages.size()));
    for (int i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i], base + QStringLiteral(".%1.jpg").arg(i + 1));
        QImageReader reader(files[i]);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        EXPECT_EQ(reader.size(), QSize(794, 1123));   // A4 at 96 dpi
    }
    // A base that already ends in ".jpg", the first page only, at another resolution.
    const QStringList one = exportJpeg(*p, base + QStringLiteral("2.jpg"), 192, 90, 1);
    ASSERT_EQ(one, QStringList{base + QStringLiteral("2.1.jpg")});
    EXPECT_EQ(QImageReader(one[0]).size(), QSize(1587, 2245));
}

TEST(Exports, CsvIsSemicolonSeparatedWindows1252)
{
    const PreparedPtr p = table({{QStringLiteral("Niño"), 1234.5}, {QStringLiteral("a;b \"c\""), -2}});
    const QString path = reports_test::scratchFolder() + QStringLiteral("/t.csv");
    exportCsv(*p, path);
    EXPECT_EQ(readAll(path), QByteArray("Ni\xF1o;1,234.50\r\n\"a;b \"\"c\"\"\";-2.00\r\n"));
}

TEST(Exports, TextPlacesObjectsAtTheirColumns)
{
    const PreparedPtr p = listado(120);
    const QByteArray bytes = textBytes(*p);
    EXPECT_EQ(bytes.count('\f'), int(p->pages.size()) - 1);
    EXPECT_TRUE(bytes.contains(QByteArray("Art\xED" "culo n\xFA" "mero 1 ")));
    const QList<QByteArray> lines = bytes.split('\n');
    int rowLine = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed().startsWith("A00001"))
            rowLine = i;
    ASSERT_GE(rowLine, 0);
    // The name starts 120 units right of the key (margin 37.8 + 120 = 157.8 units, column 20).
    EXPECT_EQ(lines[rowLine].indexOf("Art"), 20) << lines[rowLine].toStdString();
    EXPECT_TRUE(lines[rowLine].trimmed().endsWith("1,000.50"));
}

TEST(Exports, XlsxHoldsNumbersAsNumbersAndTextAsText)
{
    const PreparedPtr p = table({{QStringLiteral("Niño"), 1234.5}, {QStringLiteral("Otro"), -2}});
    const QString path = reports_test::scratchFolder() + QStringLiteral("/t.xlsx");
    exportXlsx(*p, path);
    bool ok = false;
    const QString sheet = QString::fromUtf8(run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")}, &ok));
    ASSERT_TRUE(ok);
    const QString strings = QString::fromUtf8(run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/sharedStrings.xml")}, &ok));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(strings.contains(QStringLiteral("<t>Niño</t>")));
    EXPECT_TRUE(strings.contains(QStringLiteral("<t>Otro</t>")));
    EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"A1\"[^>]*t=\"s\"[^>]*><v>0</v></c>")))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"B1\"[^>]*><v>1234.5</v></c>"))));
    EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"B2\"[^>]*><v>-2</v></c>"))));
    const QString styles = QString::fromUtf8(run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/styles.xml")}, &ok));
    EXPECT_TRUE(styles.contains(QStringLiteral("formatCode=\"#,##0.00\"")));
}

TEST(Exports, SpreadsheetXmlHasRowsCellsAndTypes)
{
    const PreparedPtr p = table({{QStringLiteral("Niño"), 1234.5}, {QStringLiteral("Otro"), -2}});
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(spreadsheetXmlBytes(*p), true));
    const QString ns = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
    const QDomNodeList rows = doc.elementsByTagNameNS(ns, QStringLiteral("Row"));
    ASSERT_EQ(rows.size(), 2);
    const QDomNodeList cells = rows.at(0).toElement().elementsByTagNameNS(ns, QStringLiteral("Data"));
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells.at(0).toElement().attributeNS(ns, QStringLiteral("Type")), QStringLiteral("String"));
    EXPECT_EQ(cells.at(0).toElement().text(), QStringLiteral("Niño"));
    EXPECT_EQ(cells.at(1).toElement().attributeNS(ns, QStringLiteral("Type")), QStringLiteral("Number"));
    EXPECT_EQ(cells.at(1).toElement().text(), QStringLiteral("1234.5"));
    EXPECT_EQ(doc.documentElement().localName(), QStringLiteral("Workbook"));
}

TEST(Exports, HtmlHasFixedPagesAndPicturesAsPng)
{
    const QString html = QString::fromUtf8(htmlBytes(*objetos()));
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"page\" id=\"page1\" style=\"width:793.70px;height:1122.52px\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("Texto con marco\ny dos líneas")));
    EXPECT_TRUE(html.contains(QStringLiteral("Sin [expresiones] aquí")));
    EXPECT_GE(html.count(QStringLiteral("src=\"data:image/png;base64,")), 4);   // picture, check box, two codes
    EXPECT_TRUE(html.contains(QStringLiteral("<ellipse")));
    EXPECT_TRUE(html.contains(QStringLiteral("<line")));
    EXPECT_FALSE(html.contains(QStringLiteral("image/jpeg")));
}

TEST(Exports, EveryFormatWritesItsFileWhole)
{
    const PreparedPtr p = listado(30);
    const QString folder = reports_test::scratchFolder();
    for (ExportFormat f : allExportFormats()) {
        const QString path = folder + QStringLiteral("/todo.") + formatExtension(f);
        exportTo(f, *p, path);
        const QString written = f == ExportFormat::Jpeg ? jpegPageFile(path, 1) : path;
        EXPECT_GT(QFileInfo(written).size(), 100) << formatExtension(f).toStdString();
    }
    // Nothing is left beside the files.
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &f : left)
        EXPECT_FALSE(f.startsWith(u'.')) << f.toStdString();
    EXPECT_THROW(exportPdf(*p, folder + QStringLiteral("/no/existe/x.pdf")), Error);
}

TEST(Exports, EveryFormatWritesWithTheSameFileMode)
{
    const PreparedPtr p = listado(5);
    const QString folder = reports_test::scratchFolder();
    Report saved;
    saved.save(folder + QStringLiteral("/plantilla.fr3"));
    const QFile::Permissions expected = QFileInfo(folder + QStringLiteral("/plantilla.fr3")).permissions();
    for (ExportFormat f : allExportFormats()) {
        const QString path = folder + QStringLiteral("/modo.") + formatExtension(f);
        exportTo(f, *p, path);
        const QString written = f == ExportFormat::Jpeg ? jpegPageFile(path, 1) : path;
        EXPECT_EQ(QFileInfo(written).permissions(), expected) << formatExtension(f).toStdString();
        // Written again over a file of another mode, the file is replaced whole and takes the
        // one mode of every file the programs write.
        QFile::setPermissions(written, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        exportTo(f, *p, path);
        EXPECT_EQ(QFileInfo(written).permissions(), expected) << formatExtension(f).toStdString();
    }
}

TEST(Exports, SamplePagesAsPicturesForTheReader)
{
    const QString folder = reports_test::artifactFolder();
    ASSERT_TRUE(renderPage(listado(120)->pages[0], 96).save(folder + QStringLiteral("/listado-pagina-1.png")));
    ASSERT_TRUE(renderPage(objetos()->pages[0], 96).save(folder + QStringLiteral("/objetos-pagina-1.png")));
}
