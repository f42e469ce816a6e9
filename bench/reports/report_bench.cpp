// Preparing and exporting a 10,000-row report to PDF, beside the floor: the same text items
// painted straight onto the PDF writer.
#include "reports/exports.h"
#include "reports/paint.h"
#include "reports/report.h"
#include "reports/units.h"

#include <QApplication>
#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>

using namespace reports;

namespace {

constexpr int kRows = 10000;

std::shared_ptr<TableDataSet> rows()
{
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

Node memo(const QString &name, double left, double width, const QString &text, bool right = false, const QString &format = {})
{
    Node m(cls::Memo);
    m.setAttr(QStringLiteral("Name"), name);
    m.setNumber(QStringLiteral("Left"), left);
    m.setNumber(QStringLiteral("Width"), width);
    m.setNumber(QStringLiteral("Height"), 16);
    m.setAttr(QStringLiteral("Text"), text);
    if (right) m.setAttr(QStringLiteral("HAlign"), QStringLiteral("haRight"));
    if (!format.isEmpty()) {
        m.setAttr(QStringLiteral("DisplayFormat.Kind"), QStringLiteral("fkNumeric"));
        m.setAttr(QStringLiteral("DisplayFormat.FormatStr"), format);
    }
    return m;
}

Template listTemplate()
{
    Template t(PaperFormat::A4);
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
    master.append(memo(QStringLiteral("M1"), 0, 90, QStringLiteral("[frxDBDataset1.\"CLAVE\"]")));
    master.append(memo(QStringLiteral("M2"), 90, 360, QStringLiteral("[frxDBDataset1.\"NOMBRE\"]")));
    master.append(memo(QStringLiteral("M3"), 450, 130, QStringLiteral("[frxDBDataset1.\"EXISTENCIA\"]"), true, QStringLiteral("%2.2n")));
    master.append(memo(QStringLiteral("M4"), 580, 138, QStringLiteral("[frxDBDataset1.\"COSTO\"]"), true, QStringLiteral("#,##0.00")));
    Node &footer = page.append(Node(cls::PageFooter));
    footer.setAttr(QStringLiteral("Name"), QStringLiteral("PageFooter1"));
    footer.setNumber(QStringLiteral("Top"), 100);
    footer.setNumber(QStringLiteral("Height"), 20);
    footer.append(memo(QStringLiteral("F1"), 0, 718, QStringLiteral("Página [Page#] de [TotalPages#]"), true));
    return t;
}

void BM_PrepareAndExportPdf(benchmark::State &state)
{
    const Template t = listTemplate();
    qint64 bytes = 0;
    int pages = 0;
    for (auto _ : state) {
        Report r;
        r.setDefinition(t);
        r.setDataSet(kMainDataSet, rows());
        r.prepare();
        const QByteArray pdf = pdfBytes(*r.prepared());
        bytes = pdf.size();
        pages = r.pageCount();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["pages"] = pages;
    state.counters["pdf_kB"] = double(bytes) / 1024.0;
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The floor: the same text items (taken from one preparation, outside the timing) drawn with
// the same fonts, rectangles and flags straight onto QPdfWriter.
void paintFloor(const PreparedReport &p)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(600);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    painter.scale(600 / 96.0, 600 / 96.0);
    for (size_t i = 0; i < p.pages.size(); ++i) {
        if (i > 0) writer.newPage();
        for (const Item &item : p.pages[i].items)
            if (const auto *t = std::get_if<TextItem>(&item)) {
                painter.setFont(t->font);
                painter.setPen(t->color);
                painter.drawText(t->rect.adjusted(t->gapX, t->gapY, -t->gapX, -t->gapY), textFlags(*t), t->text);
            }
    }
    painter.end();
    benchmark::DoNotOptimize(data.data());
}

void BM_FloorPaintTextOnPdfWriter(benchmark::State &state)
{
    Report r;
    r.setDefinition(listTemplate());
    r.setDataSet(kMainDataSet, rows());
    r.prepare();
    const PreparedPtr p = r.prepared();
    for (auto _ : state)
        paintFloor(*p);
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Master and detail: 10,000 documents with 5 lines each, the lines found by the detail
// band's filter on the document key.
constexpr int kMasters = 10000;
constexpr int kDetailsPerMaster = 5;

void setMasterDetailData(Report &r)
{
    static std::shared_ptr<TableDataSet> masters, details;
    if (!masters) {
        masters = std::make_shared<TableDataSet>(QStringList{QStringLiteral("ID"), QStringLiteral("FOLIO")});
        details = std::make_shared<TableDataSet>(QStringList{QStringLiteral("DOC"), QStringLiteral("CLAVE"), QStringLiteral("CANTIDAD")});
        masters->reserve(kMasters);
        details->reserve(kMasters * kDetailsPerMaster);
        for (int i = 0; i < kMasters; ++i) {
            masters->addRow({i + 1, QStringLiteral("F-%1").arg(i + 1, 6, 10, QLatin1Char('0'))});
            for (int k = 0; k < kDetailsPerMaster; ++k)
                details->addRow({i + 1, QStringLiteral("A%1").arg(i * kDetailsPerMaster + k, 6, 10, QLatin1Char('0')), 1.5 * k});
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
    Node &detail = page.append(Node(QStringLiteral("TfrxDetailData")));
    detail.setAttr(QStringLiteral("Name"), QStringLiteral("DetailData1"));
    detail.setAttr(QStringLiteral("DataSet"), QStringLiteral("Lineas"));
    detail.setAttr(QStringLiteral("Filter"), QStringLiteral("<Lineas.\"DOC\"> = <Docs.\"ID\">"));
    detail.setNumber(QStringLiteral("Top"), 60);
    detail.setNumber(QStringLiteral("Height"), 16);
    detail.append(memo(QStringLiteral("D1"), 40, 120, QStringLiteral("[Lineas.\"CLAVE\"]")));
    detail.append(memo(QStringLiteral("D2"), 160, 120, QStringLiteral("[Lineas.\"CANTIDAD\"]"), true, QStringLiteral("%2.2n")));
    Node &footer = page.append(Node(cls::Footer));
    footer.setAttr(QStringLiteral("Name"), QStringLiteral("Footer1"));
    footer.setNumber(QStringLiteral("Top"), 100);
    footer.setNumber(QStringLiteral("Height"), 16);
    footer.append(memo(QStringLiteral("S1"), 160, 120, QStringLiteral("[SUM(<Lineas.\"CANTIDAD\">, DetailData1)]"), true, QStringLiteral("%2.2n")));
    return t;
}

void BM_MasterDetailPrepareAndExportPdf(benchmark::State &state)
{
    const Template t = masterDetailTemplate();
    int pages = 0;
    for (auto _ : state) {
        Report r;
        r.setDefinition(t);
        setMasterDetailData(r);
        r.prepare();
        const QByteArray pdf = pdfBytes(*r.prepared());
        pages = r.pageCount();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["pages"] = pages;
    state.counters["rows/s"] = benchmark::Counter(double(kMasters) * (1 + kDetailsPerMaster + 1) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_MasterDetailFloor(benchmark::State &state)
{
    Report r;
    r.setDefinition(masterDetailTemplate());
    setMasterDetailData(r);
    r.prepare();
    const PreparedPtr p = r.prepared();
    for (auto _ : state)
        paintFloor(*p);
    state.counters["rows/s"] = benchmark::Counter(double(kMasters) * (1 + kDetailsPerMaster + 1) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_PrepareOnly(benchmark::State &state)
{
    const Template t = listTemplate();
    for (auto _ : state) {
        Report r;
        r.setDefinition(t);
        r.setDataSet(kMainDataSet, rows());
        r.prepare();
        benchmark::DoNotOptimize(r.pageCount());
    }
}

// The desk's "Resultado" template as it is shipped, with 100,000 result rows; its company
// query answers from memory (one row), so the figure is the engine's alone.
constexpr int kResultRows = 100000;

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
        auto d = std::make_shared<TableDataSet>(QStringList{
            QStringLiteral("CLAVE"), QStringLiteral("NOMBRE"), QStringLiteral("CONTEO1"), QStringLiteral("CONTEO2"),
            QStringLiteral("CONTEO3"), QStringLiteral("RESULTADO"), QStringLiteral("LINEA"), QStringLiteral("UNIDAD_VENTA"),
            QStringLiteral("LOCALIZACION_VTG")});
        d->reserve(kResultRows);
        for (int i = 0; i < kResultRows; ++i)
            d->addRow({QStringLiteral("A%1").arg(i + 1, 6, 10, QLatin1Char('0')),
                       QStringLiteral("Artículo de inventario número %1").arg(i + 1), 10.0 + i % 50, 11.0 + i % 50,
                       QVariant(), 11.0 + i % 50, QStringLiteral("Línea %1").arg(i % 20), QStringLiteral("PZA"),
                       QStringLiteral("A-%1").arg(i % 300)});
        return d;
    }();
    return ds;
}

void prepareResult(Report &r)
{
    r.load(QStringLiteral(VI_DESK_TEMPLATES "/Resultado.fr3"));
    r.setDataSet(kMainDataSet, resultRows());
    r.setVariable(QStringLiteral("NOMBRE_ALM"), QStringLiteral("Almacén general"));
    r.setVariable(QStringLiteral("ALMACEN_ID"), 1);
    r.setQueryRunner(QueryConnection::Firebird, std::make_shared<CompanyRow>());
    r.prepare();
}

void BM_DeskResultTemplateToPdf(benchmark::State &state)
{
    int pages = 0;
    for (auto _ : state) {
        Report r;
        prepareResult(r);
        const QByteArray pdf = pdfBytes(*r.prepared());
        pages = r.pageCount();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["pages"] = pages;
    state.counters["rows/s"] =
        benchmark::Counter(double(kResultRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DeskResultFloor(benchmark::State &state)
{
    Report r;
    prepareResult(r);
    const PreparedPtr p = r.prepared();
    for (auto _ : state)
        paintFloor(*p);
    state.counters["rows/s"] =
        benchmark::Counter(double(kResultRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_DeskResultFloor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DeskResultTemplateToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FloorPaintTextOnPdfWriter)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PrepareAndExportPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PrepareOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MasterDetailFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MasterDetailPrepareAndExportPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
