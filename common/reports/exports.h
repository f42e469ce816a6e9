#pragma once
// Exports of prepared pages. Each writes its file whole (temporary file, then rename) and
// throws reports::Error naming the file and the reason.
#include "reports/prepared.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace reports {

enum class ExportFormat { Pdf, Xls, ExcelXml, Csv, Text, Jpeg, Html };

struct PdfOptions {
    QString title;                                       // the report's name when empty
    QString author = QStringLiteral("FastReport");
    QString subject = QStringLiteral("FastReport PDF export");
    QString creator = QStringLiteral("Reporteador");
};

// PDF with the fonts embedded (subsets) and the author and subject in the document
// information. Printing, changing, copying and annotating are all allowed (the file is not
// encrypted, so no permission is withheld).
QByteArray pdfBytes(const PreparedReport &report, const PdfOptions &options = {});
void exportPdf(const PreparedReport &report, const QString &path, const PdfOptions &options = {});

// One JPEG per page: "<base>.1.jpg", "<base>.2.jpg", ... (a ".jpg" at the end of `base` is
// dropped first). `pages` limits the count (0: all). Returns the files written.
QStringList exportJpeg(const PreparedReport &report, const QString &base, double dpi = 96,
                       int quality = 90, int pages = 0);
QString jpegPageFile(const QString &base, int pageNumber);
// One page as JPEG bytes, in memory (what exportJpeg writes for that page).
QByteArray jpegBytes(const PreparedPage &page, double dpi = 96, int quality = 90);

// The text objects as rows (objects at the same height form a row, ordered left to right),
// fields separated by `separator`, Windows-1252 bytes, CRLF line ends; a field holding the
// separator, a quote or a line break is quoted.
QByteArray csvBytes(const PreparedReport &report, QChar separator = u';');
void exportCsv(const PreparedReport &report, const QString &path, QChar separator = u';');

// Plain text: each row of text objects as one line, objects placed at their column
// (12 characters per inch), pages separated by a form feed; Windows-1252, CRLF.
QByteArray textBytes(const PreparedReport &report);
void exportText(const PreparedReport &report, const QString &path);

// One HTML file with every page at its fixed size; pictures, bar codes and check boxes as PNG
// images inside the file (data URIs); lines and shapes as SVG.
QByteArray htmlBytes(const PreparedReport &report);
void exportHtml(const PreparedReport &report, const QString &path);

// Spreadsheets: one sheet, a row per row of text objects, a column per distinct left edge;
// numbers shown by a single expression are written as numbers.
void exportXlsx(const PreparedReport &report, const QString &path);
QByteArray spreadsheetXmlBytes(const PreparedReport &report);
void exportSpreadsheetXml(const PreparedReport &report, const QString &path);

// By format (JPEG: `path` is the base name).
void exportTo(ExportFormat format, const PreparedReport &report, const QString &path);
QString formatTitle(ExportFormat format);       // "Archivo PDF", ...
QString formatExtension(ExportFormat format);   // "pdf", "xlsx", "xml", ...
QList<ExportFormat> allExportFormats();

} // namespace reports
