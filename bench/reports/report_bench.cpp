// Preparing and exporting reports to PDF, beside the floor: the same text items painted straight
// onto the PDF writer. Three reports (a 10,000-row list, 10,000 documents of 5 lines each, the
// desk's shipped "Resultado" template with 100,000 rows), each side in rounds whose order
// rotates (bench/support/paired_runs.h), in rows per second.
//
//   report_bench [rounds]      (5)
#include "reports/exports.h"
#include "reports/paint.h"
#include "reports/report.h"
#include "reports/units.h"

#include "paired_runs.h"
#include <QApplication>
#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace reports;

namespace {

// Row count of the list report; it is also the row figure that rate divides by, so the list
// results read as rows per second.
constexpr int kRows = 10000;

// Keeps the optimiser from dropping work whose result is not used.
volatile qint64 g_sink = 0;

// `rows` per second of one run of `work`.
double rate(double rows, const std::function<void()> &work)
{
    // Times one call of work and converts the elapsed nanoseconds to seconds, so 10,000 rows
    // taking 0.5 s gives 20,000 rows/s.
    QElapsedTimer t;
    t.start();
    work();
    return rows / (double(t.nsecsElapsed()) / 1e9);
}

std::shared_ptr<TableDataSet> rows()
{
    // The static lambda builds the table on the first call only, and every later call returns the
    // same table. Keys are zero-padded to six digits, so i = 0 gives "A000001". COSTO repeats
    // every 97 rows: i = 100 gives 12.25 × 3 = 36.75.
    static std::shared_ptr<TableDataSet> ds = [] {
        auto d = std::make_shared<TableDataSet>(QStringList{QStringLiteral("CLAVE"), QStringLiteral("NOMBRE"),
                                                            QStringLiteral("EXISTENCIA"), QStringLiteral("COSTO")});
        d->reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            d->addRow({QStringLiteral("A%1").arg(i + 1, 6, 10, QLatin1Char('0')),
                       QStringLiteral("Artículo de inventario número %1").arg(i + 1), 1000.5 + i, 12.25 * (i % 97)});
        return d;
    }();
    return ds;
}

// Builds one text object 16 units high at the given left and width. right sets haRight alignment,
// and a non-empty format marks the display format as numeric with that format string.
Node memo(const QString &name, double left, double width, const QString &text, bool right = false,
          const QString &format = {})
{
    Node m(cls::Memo);
    m.setAttr(QStringLiteral("Name"), name);
    m.setNumber(QStringLiteral("Left"), left);
    m.setNumber(QStringLiteral("Width"), width);
    m.setNumber(QStringLiteral("Height"), 16);
    m.setAttr(QStringLiteral("Text"), text);
    if (right)
        m.setAttr(QStringLiteral("HAlign"), QStringLiteral("haRight"));
    if (!format.isEmpty()) {
        m.setAttr(QStringLiteral("DisplayFormat.Kind"), QStringLiteral("fkNumeric"));
        m.setAttr(QStringLiteral("DisplayFormat.FormatStr"), format);
    }
    return m;
}

Template listTemplate()
{
    Template t(PaperFormat::A4);
    // Fills the first report page of the A4 template with three bands, top to bottom: a page
    // header, a master band bound to kMainDataSet, and a page footer.
    Node &page = *t.reportPages()[0];
    Node &header = page.append(Node(cls::PageHeader));
    header.setAttr(QStringLiteral("Name"), QStringLiteral("PageHeader1"));
    header.setNumber(QStringLiteral("Top"), 10);
    header.setNumber(QStringLiteral("Height"), 20);
    header.append(memo(QStringLiteral("H1"), 0, 400, QStringLiteral("Existencias del almacén")));
    Node &master = page.append(Node(cls::MasterData));
    master.setAttr(QStringLiteral("Name"), QStringLiteral("MasterData1"));
    master.setAttr(QStringLiteral("DataSet"), kMainDataSet);
    master.setNumber(QStringLiteral("Top"), 40);
    master.setNumber(QStringLiteral("Height"), 16);
    // Each memo's text is a bracketed expression naming a frxDBDataset1 field, so the master band
    // prints one line per row of the main table.
    master.append(memo(QStringLiteral("M1"), 0, 90, QStringLiteral("[frxDBDataset1.\"CLAVE\"]")));
    master.append(memo(QStringLiteral("M2"), 90, 360, QStringLiteral("[frxDBDataset1.\"NOMBRE\"]")));
    master.append(memo(QStringLiteral("M3"), 450, 130, QStringLiteral("[frxDBDataset1.\"EXISTENCIA\"]"), true,
                       QStringLiteral("%2.2n")));
    master.append(memo(QStringLiteral("M4"), 580, 138, QStringLiteral("[frxDBDataset1.\"COSTO\"]"), true,
                       QStringLiteral("#,##0.00")));
    Node &footer = page.append(Node(cls::PageFooter));
    footer.setAttr(QStringLiteral("Name"), QStringLiteral("PageFooter1"));
    footer.setNumber(QStringLiteral("Top"), 100);
    footer.setNumber(QStringLiteral("Height"), 20);
    // The footer prints the current page and the total page count, right-aligned across the full
    // 718-unit width.
    footer.append(memo(QStringLiteral("F1"), 0, 718, QStringLiteral("Página [Page#] de [TotalPages#]"), true));
    return t;
}

// Prepares the list and exports it to PDF.
void listToPdf(const Template &t)
{
    // A new Report is built on every call, so each timed run pays for setup, preparation and PDF
    // export together.
    Report r;
    r.setDefinition(t);
    r.setDataSet(kMainDataSet, rows());
    r.prepare();
    // Adds the PDF size to the sink, so the export's result is used.
    g_sink = g_sink + pdfBytes(*r.prepared()).size();
}

// The floor: the same text items (taken from one preparation, outside the timing) drawn with
// the same fonts, rectangles and flags straight onto QPdfWriter.
void paintFloor(const PreparedReport &p)
{
    // The PDF is written to an in-memory buffer, so no file I/O enters the timing.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(600);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    // Scales by 600/96 = 6.25, so item coordinates are taken as 96 per inch on the 600 dpi writer;
    // a width of 718 becomes 4487.5 device units.
    painter.scale(600 / 96.0, 600 / 96.0);
    for (size_t i = 0; i < p.pages.size(); ++i) {
        // The writer starts with one page, so a new page is opened only before the second and
        // later pages.
        if (i > 0)
            writer.newPage();
        for (const Item &item : p.pages[i].items)
            if (const auto *t = std::get_if<TextItem>(&item)) {
                painter.setFont(t->font);
                painter.setPen(t->color);
                // The rectangle is shrunk by gapX on the left and right and gapY on the top and
                // bottom before the text is placed with the item's own flags.
                painter.drawText(t->rect.adjusted(t->gapX, t->gapY, -t->gapX, -t->gapY), textFlags(*t), t->text);
            }
    }
    painter.end();
    g_sink = g_sink + data.size();
}

// Master and detail: 10,000 documents with 5 lines each, the lines found by the detail
// band's filter on the document key.
constexpr int kMasters = 10000;
constexpr int kDetailsPerMaster = 5;

void setMasterDetailData(Report &r)
{
    // The static pointers are filled on the first call only, and later calls hand the same two
    // tables to each new Report.
    static std::shared_ptr<TableDataSet> masters, details;
    if (!masters) {
        masters = std::make_shared<TableDataSet>(QStringList{QStringLiteral("ID"), QStringLiteral("FOLIO")});
        details = std::make_shared<TableDataSet>(
            QStringList{QStringLiteral("DOC"), QStringLiteral("CLAVE"), QStringLiteral("CANTIDAD")});
        masters->reserve(kMasters);
        details->reserve(kMasters * kDetailsPerMaster);
        for (int i = 0; i < kMasters; ++i) {
            // A master's ID is i + 1 and each of its detail rows carries the same value in DOC, so
            // the filter matches exactly five lines per document. CANTIDAD is 0, 1.5, 3, 4.5 and
            // 6, which sums to 15 per document.
            masters->addRow({i + 1, QStringLiteral("F-%1").arg(i + 1, 6, 10, QLatin1Char('0'))});
            for (int k = 0; k < kDetailsPerMaster; ++k)
                details->addRow(
                    {i + 1, QStringLiteral("A%1").arg(i * kDetailsPerMaster + k, 6, 10, QLatin1Char('0')), 1.5 * k});
        }
    }
    r.setDataSet(QStringLiteral("Docs"), masters);
    r.setDataSet(QStringLiteral("Lineas"), details);
}

Template masterDetailTemplate()
{
    Template t(PaperFormat::A4);
    Node &page = *t.reportPages()[0];
    Node &master = page.append(Node(cls::MasterData));
    master.setAttr(QStringLiteral("Name"), QStringLiteral("MasterData1"));
    master.setAttr(QStringLiteral("DataSet"), QStringLiteral("Docs"));
    master.setNumber(QStringLiteral("Top"), 20);
    master.setNumber(QStringLiteral("Height"), 16);
    master.append(memo(QStringLiteral("M1"), 0, 200, QStringLiteral("Documento [Docs.\"FOLIO\"]")));
    // The detail band's class is given by name as a string rather than through a cls constant.
    Node &detail = page.append(Node(QStringLiteral("TfrxDetailData")));
    detail.setAttr(QStringLiteral("Name"), QStringLiteral("DetailData1"));
    detail.setAttr(QStringLiteral("DataSet"), QStringLiteral("Lineas"));
    // The filter compares each line's DOC with the current document's ID and keeps only the lines
    // that belong to it.
    detail.setAttr(QStringLiteral("Filter"), QStringLiteral("<Lineas.\"DOC\"> = <Docs.\"ID\">"));
    detail.setNumber(QStringLiteral("Top"), 60);
    detail.setNumber(QStringLiteral("Height"), 16);
    detail.append(memo(QStringLiteral("D1"), 40, 120, QStringLiteral("[Lineas.\"CLAVE\"]")));
    detail.append(
        memo(QStringLiteral("D2"), 160, 120, QStringLiteral("[Lineas.\"CANTIDAD\"]"), true, QStringLiteral("%2.2n")));
    Node &footer = page.append(Node(cls::Footer));
    footer.setAttr(QStringLiteral("Name"), QStringLiteral("Footer1"));
    footer.setNumber(QStringLiteral("Top"), 100);
    footer.setNumber(QStringLiteral("Height"), 16);
    // The footer total sums CANTIDAD over the rows printed by the band DetailData1.
    footer.append(memo(QStringLiteral("S1"), 160, 120, QStringLiteral("[SUM(<Lineas.\"CANTIDAD\">, DetailData1)]"),
                       true, QStringLiteral("%2.2n")));
    return t;
}

void masterDetailToPdf(const Template &t)
{
    Report r;
    r.setDefinition(t);
    setMasterDetailData(r);
    r.prepare();
    g_sink = g_sink + pdfBytes(*r.prepared()).size();
}

// The desk's "Resultado" template as it is shipped, with 100,000 result rows; its company
// query answers from memory (one row), so the figure is the engine's alone.
constexpr int kResultRows = 100000;

// Ignores the query text and the parameters, and always answers with a fresh one-row, one-column
// table.
class CompanyRow : public QueryRunner {
public:
    DataSetPtr run(const QString &, const ParameterLookup &) override
    {
        auto d = std::make_shared<TableDataSet>(QStringList{QStringLiteral("EMPRESA")});
        d->addRow({QStringLiteral("EMPRESA")});
        return d;
    }
};

std::shared_ptr<TableDataSet> resultRows()
{
    static std::shared_ptr<TableDataSet> ds = [] {
        auto d = std::make_shared<TableDataSet>(
            QStringList{QStringLiteral("CLAVE"), QStringLiteral("NOMBRE"), QStringLiteral("CONTEO1"),
                        QStringLiteral("CONTEO2"), QStringLiteral("CONTEO3"), QStringLiteral("RESULTADO"),
                        QStringLiteral("LINEA"), QStringLiteral("UNIDAD_VENTA"), QStringLiteral("LOCALIZACION_VTG")});
        d->reserve(kResultRows);
        // CONTEO3 is a null QVariant in every row. The counts repeat every 50 rows, LINEA every 20
        // rows, and LOCALIZACION_VTG every 300 rows.
        for (int i = 0; i < kResultRows; ++i)
            d->addRow({QStringLiteral("A%1").arg(i + 1, 6, 10, QLatin1Char('0')),
                       QStringLiteral("Artículo de inventario número %1").arg(i + 1), 10.0 + i % 50, 11.0 + i % 50,
                       QVariant(), 11.0 + i % 50, QStringLiteral("Línea %1").arg(i % 20), QStringLiteral("PZA"),
                       QStringLiteral("A-%1").arg(i % 300)});
        return d;
    }();
    return ds;
}

void setResultData(Report &r)
{
    // The template is loaded from the directory given by the VI_DESK_TEMPLATES macro, so each
    // timed run also reads and parses the file.
    r.load(QStringLiteral(VI_DESK_TEMPLATES "/Resultado.fr3"));
    r.setDataSet(kMainDataSet, resultRows());
    r.setVariable(QStringLiteral("NOMBRE_ALM"), QStringLiteral("Almacén general"));
    r.setVariable(QStringLiteral("ALMACEN_ID"), 1);
    // Queries the template sends over the Firebird connection are answered by CompanyRow.
    r.setQueryRunner(QueryConnection::Firebird, std::make_shared<CompanyRow>());
}

// The caller's fill sets the definition and the data, then the report is prepared. The floors
// paint the prepared pages this returns.
PreparedPtr prepared(const std::function<void(Report &)> &fill)
{
    Report r;
    fill(r);
    r.prepare();
    return r.prepared();
}

} // namespace

int main(int argc, char **argv)
{
    // Selects Qt's offscreen platform before QApplication is built, so the benchmark runs without
    // a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // With no argument the benchmark uses 5 rounds; otherwise the first argument gives the count.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;

    // The floors paint the items of one preparation made outside the timing.
    const Template list = listTemplate();
    // The list is prepared once here, outside any timing, so the floor measures only the painting.
    const PreparedPtr listItems = prepared([&](Report &r) {
        r.setDefinition(list);
        r.setDataSet(kMainDataSet, rows());
    });
    std::printf("list of %d rows, %d pages\n", kRows, int(listItems->pages.size()));
    // One export before the rounds: the first use of the PDF writer loads the fonts.
    listToPdf(list);
    bench::PairedRuns(
        rounds, {{"prepare and export to PDF", [&](int) { return rate(kRows, [&] { listToPdf(list); }); }},
                 {"prepare only",
                  [&](int) {
                      return rate(kRows, [&] {
                          Report r;
                          r.setDefinition(list);
                          r.setDataSet(kMainDataSet, rows());
                          r.prepare();
                          // Adds the page count to the sink, so the preparation is not dropped
                          // when nothing is exported.
                          g_sink = g_sink + r.pageCount();
                      });
                  }},
                 {"floor: text on QPdfWriter", [&](int) { return rate(kRows, [&] { paintFloor(*listItems); }); }}})
        .print("rows/s");

    const Template masterDetail = masterDetailTemplate();
    const PreparedPtr masterDetailItems = prepared([&](Report &r) {
        r.setDefinition(masterDetail);
        setMasterDetailData(r);
    });
    // Each document prints one master band, five detail bands and one footer, so 10,000 × 7 =
    // 70,000 bands.
    const double bands = double(kMasters) * (1 + kDetailsPerMaster + 1);
    std::printf("\nmaster and detail: %d documents of %d lines, %d pages\n", kMasters, kDetailsPerMaster,
                int(masterDetailItems->pages.size()));
    bench::PairedRuns(
        rounds,
        {{"prepare and export to PDF", [&](int) { return rate(bands, [&] { masterDetailToPdf(masterDetail); }); }},
         {"floor: text on QPdfWriter", [&](int) { return rate(bands, [&] { paintFloor(*masterDetailItems); }); }}})
        .print("bands/s");

    const PreparedPtr resultItems = prepared(setResultData);
    std::printf("\ndesk result template: %d rows, %d pages\n", kResultRows, int(resultItems->pages.size()));
    bench::PairedRuns(
        std::max(1, rounds / 2),
        {{"prepare and export to PDF",
          [&](int) {
              return rate(kResultRows, [&] {
                  Report r;
                  setResultData(r);
                  r.prepare();
                  g_sink = g_sink + pdfBytes(*r.prepared()).size();
              });
          }},
         {"floor: text on QPdfWriter", [&](int) { return rate(kResultRows, [&] { paintFloor(*resultItems); }); }}})
        .print("rows/s");
    return 0;
}
