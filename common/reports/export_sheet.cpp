#include "reports/error.h"
#include "reports/exports.h"
#include "reports/file_write.h"
#include "reports/text_rows.h"

#include <QFile>
#include <QMap>
#include <QXmlStreamWriter>
#include <cmath>
#include <xlsxwriter.h>

namespace reports {

namespace {

struct Cell {
    int row = 0;
    int column = 0;
    const TextItem *item = nullptr;
};

struct Grid {
    std::vector<double> columnLefts;     // units
    std::vector<Cell> cells;
    int rows = 0;
};

Grid buildGrid(const PreparedReport &report)
{
    Grid g;
    const std::vector<TextRow> rows = textRows(report);
    std::vector<double> lefts;
    for (const TextRow &r : rows)
        for (const TextItem *t : r.cells)
            lefts.push_back(t->rect.left());
    std::sort(lefts.begin(), lefts.end());
    for (double l : lefts)
        if (g.columnLefts.empty() || l > g.columnLefts.back() + 4.0)
            g.columnLefts.push_back(l);
    auto columnOf = [&g](double left) {
        auto it = std::upper_bound(g.columnLefts.begin(), g.columnLefts.end(), left + 4.0);
        return std::max(0, int(it - g.columnLefts.begin()) - 1);
    };
    int rowIndex = 0;
    for (const TextRow &r : rows) {
        int lastColumn = -1;
        for (const TextItem *t : r.cells) {
            int c = columnOf(t->rect.left());
            if (c <= lastColumn)
                c = lastColumn + 1;
            lastColumn = c;
            g.cells.push_back({rowIndex, c, t});
        }
        ++rowIndex;
    }
    g.rows = rowIndex;
    return g;
}

double columnWidthUnits(const Grid &g, int c)
{
    if (c + 1 < int(g.columnLefts.size()))
        return g.columnLefts[size_t(c + 1)] - g.columnLefts[size_t(c)];
    double w = 64;
    for (const Cell &cell : g.cells)
        if (cell.column == c)
            w = std::max(w, cell.item->rect.width());
    return w;
}

QByteArray numberFormat(int decimals)
{
    if (decimals < 0)
        return "General";
    if (decimals == 0)
        return "#,##0";
    return "#,##0." + QByteArray(decimals, '0');
}

bool isNumeric(const TextItem *t)
{
    const int type = t->value.typeId();
    return t->value.isValid() && (type == QMetaType::Double || type == QMetaType::LongLong
                                  || type == QMetaType::Int || type == QMetaType::ULongLong
                                  || type == QMetaType::UInt || type == QMetaType::Float);
}

} // namespace

void exportXlsx(const PreparedReport &report, const QString &path)
{
    const Grid g = buildGrid(report);
    writeWholeVia(path, [&](const QString &temp) {
        const QByteArray file = QFile::encodeName(temp);
        lxw_workbook *wb = workbook_new(file.constData());
        if (!wb)
            throw Error(QStringLiteral("No se pudo crear la hoja de cálculo \"%1\"").arg(path));
        lxw_worksheet *ws = workbook_add_worksheet(wb, "Reporte");
        QMap<QString, lxw_format *> formats;
        auto formatFor = [&](const TextItem *t, bool number) {
            const int h = t->align & Qt::AlignRight ? 2 : (t->align & Qt::AlignHCenter ? 1 : 0);
            const QString key = QStringLiteral("%1|%2|%3|%4|%5").arg(t->font.bold()).arg(t->font.italic())
                                    .arg(number ? t->decimals : -2).arg(h).arg(t->font.pixelSize());
            auto it = formats.find(key);
            if (it != formats.end())
                return *it;
            lxw_format *f = workbook_add_format(wb);
            if (t->font.bold()) format_set_bold(f);
            if (t->font.italic()) format_set_italic(f);
            format_set_font_size(f, std::max(1.0, t->font.pixelSize() * 72.0 / 96.0));
            if (number) format_set_num_format(f, numberFormat(t->decimals).constData());
            if (h == 2) format_set_align(f, LXW_ALIGN_RIGHT);
            else if (h == 1) format_set_align(f, LXW_ALIGN_CENTER);
            formats.insert(key, f);
            return f;
        };
        for (int c = 0; c < int(g.columnLefts.size()); ++c)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::max(2.0, columnWidthUnits(g, c) / 7.0), nullptr);
        for (const Cell &cell : g.cells) {
            const bool number = isNumeric(cell.item);
            lxw_format *f = formatFor(cell.item, number);
            if (number)
                worksheet_write_number(ws, lxw_row_t(cell.row), lxw_col_t(cell.column), cell.item->value.toDouble(), f);
            else
                worksheet_write_string(ws, lxw_row_t(cell.row), lxw_col_t(cell.column),
                                       cell.item->text.toUtf8().constData(), f);
        }
        const lxw_error err = workbook_close(wb);
        if (err != LXW_NO_ERROR)
            throw Error(QStringLiteral("No se pudo escribir la hoja de cálculo \"%1\": %2")
                            .arg(path, QString::fromUtf8(lxw_strerror(err))));
    });
}

QByteArray spreadsheetXmlBytes(const PreparedReport &report)
{
    const Grid g = buildGrid(report);
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.setAutoFormatting(true);
    x.writeStartDocument();
    x.writeProcessingInstruction(QStringLiteral("mso-application"), QStringLiteral("progid=\"Excel.Sheet\""));
    const QString ns = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
    x.writeStartElement(QStringLiteral("Workbook"));
    x.writeDefaultNamespace(ns);
    x.writeNamespace(ns, QStringLiteral("ss"));
    x.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:office:office"), QStringLiteral("o"));
    x.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:office:excel"), QStringLiteral("x"));
    // Styles: one per (bold, italic, decimals, alignment).
    QMap<QString, QString> styles;
    auto styleKey = [](const TextItem *t, bool number) {
        const int h = t->align & Qt::AlignRight ? 2 : (t->align & Qt::AlignHCenter ? 1 : 0);
        return QStringLiteral("%1|%2|%3|%4").arg(t->font.bold()).arg(t->font.italic()).arg(number ? t->decimals : -2).arg(h);
    };
    for (const Cell &c : g.cells) {
        const QString key = styleKey(c.item, isNumeric(c.item));
        if (!styles.contains(key))
            styles.insert(key, QStringLiteral("s%1").arg(styles.size() + 1));
    }
    x.writeStartElement(QStringLiteral("Styles"));
    for (auto it = styles.constBegin(); it != styles.constEnd(); ++it) {
        const QStringList parts = it.key().split(u'|');
        x.writeStartElement(QStringLiteral("Style"));
        x.writeAttribute(ns, QStringLiteral("ID"), it.value());
        const int h = parts[3].toInt();
        if (h) {
            x.writeEmptyElement(QStringLiteral("Alignment"));
            x.writeAttribute(ns, QStringLiteral("Horizontal"), h == 2 ? QStringLiteral("Right") : QStringLiteral("Center"));
        }
        x.writeEmptyElement(QStringLiteral("Font"));
        if (parts[0] == QLatin1String("1")) x.writeAttribute(ns, QStringLiteral("Bold"), QStringLiteral("1"));
        if (parts[1] == QLatin1String("1")) x.writeAttribute(ns, QStringLiteral("Italic"), QStringLiteral("1"));
        const int decimals = parts[2].toInt();
        if (decimals >= -1) {
            x.writeEmptyElement(QStringLiteral("NumberFormat"));
            x.writeAttribute(ns, QStringLiteral("Format"), QString::fromLatin1(numberFormat(decimals)));
        }
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("Worksheet"));
    x.writeAttribute(ns, QStringLiteral("Name"), QStringLiteral("Reporte"));
    x.writeStartElement(QStringLiteral("Table"));
    for (int c = 0; c < int(g.columnLefts.size()); ++c) {
        x.writeEmptyElement(QStringLiteral("Column"));
        x.writeAttribute(ns, QStringLiteral("Width"), QString::number(columnWidthUnits(g, c) * 0.75, 'f', 1));
    }
    size_t i = 0;
    for (int r = 0; r < g.rows; ++r) {
        x.writeStartElement(QStringLiteral("Row"));
        int next = 0;
        for (; i < g.cells.size() && g.cells[i].row == r; ++i) {
            const Cell &c = g.cells[i];
            const bool number = isNumeric(c.item);
            x.writeStartElement(QStringLiteral("Cell"));
            if (c.column != next)
                x.writeAttribute(ns, QStringLiteral("Index"), QString::number(c.column + 1));
            next = c.column + 1;
            x.writeAttribute(ns, QStringLiteral("StyleID"), styles.value(styleKey(c.item, number)));
            x.writeStartElement(QStringLiteral("Data"));
            x.writeAttribute(ns, QStringLiteral("Type"), number ? QStringLiteral("Number") : QStringLiteral("String"));
            x.writeCharacters(number ? QString::number(c.item->value.toDouble(), 'g', 15) : c.item->text);
            x.writeEndElement();
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

void exportSpreadsheetXml(const PreparedReport &report, const QString &path)
{
    writeWhole(path, spreadsheetXmlBytes(report));
}

void exportTo(ExportFormat format, const PreparedReport &report, const QString &path)
{
    switch (format) {
    case ExportFormat::Pdf: exportPdf(report, path); break;
    case ExportFormat::Xls: exportXlsx(report, path); break;
    case ExportFormat::ExcelXml: exportSpreadsheetXml(report, path); break;
    case ExportFormat::Csv: exportCsv(report, path); break;
    case ExportFormat::Text: exportText(report, path); break;
    case ExportFormat::Jpeg: exportJpeg(report, path); break;
    case ExportFormat::Html: exportHtml(report, path); break;
    }
}

QString formatTitle(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf: return QStringLiteral("Archivo PDF");
    case ExportFormat::Xls: return QStringLiteral("Hoja de Excel (XLS)");
    case ExportFormat::ExcelXml: return QStringLiteral("Excel XML");
    case ExportFormat::Csv: return QStringLiteral("Archivo CSV");
    case ExportFormat::Text: return QStringLiteral("Texto simple");
    case ExportFormat::Jpeg: return QStringLiteral("Imagen JPEG");
    case ExportFormat::Html: return QStringLiteral("Página HTML");
    }
    return {};
}

QString formatExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf: return QStringLiteral("pdf");
    case ExportFormat::Xls: return QStringLiteral("xlsx");
    case ExportFormat::ExcelXml: return QStringLiteral("xml");
    case ExportFormat::Csv: return QStringLiteral("csv");
    case ExportFormat::Text: return QStringLiteral("txt");
    case ExportFormat::Jpeg: return QStringLiteral("jpg");
    case ExportFormat::Html: return QStringLiteral("html");
    }
    return {};
}

QList<ExportFormat> allExportFormats()
{
    return {ExportFormat::Xls, ExportFormat::Pdf, ExportFormat::Csv, ExportFormat::Text,
            ExportFormat::Jpeg, ExportFormat::Html, ExportFormat::ExcelXml};
}

} // namespace reports
