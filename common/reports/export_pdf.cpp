#include "reports/error.h"
#include "reports/exports.h"
#include "reports/file_write.h"
#include "reports/paint.h"
#include "reports/units.h"

#include <QBuffer>
#include <QDateTime>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

namespace reports {

namespace {

constexpr int kPdfResolution = 600;

QByteArray pdfText(const QString &s)
{
    // UTF-16BE with a byte order mark, as hexadecimal string.
    QByteArray out("<FEFF");
    for (QChar c : s)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    out += '>';
    return out;
}

// Adds a new document information dictionary by an incremental update: the bytes Qt wrote
// stay as they are; a new object, a cross-reference section for it and a trailer that points
// to the previous one follow.
void setDocumentInfo(QByteArray &pdf, const PdfOptions &o, const QString &title)
{
    const int trailerAt = pdf.lastIndexOf("trailer");
    const int startAt = pdf.lastIndexOf("startxref");
    if (trailerAt < 0 || startAt < 0)
        throw Error(QStringLiteral("el archivo PDF generado no tiene la forma esperada"));
    const QString trailer = QString::fromLatin1(pdf.mid(trailerAt, startAt - trailerAt));
    const QString tail = QString::fromLatin1(pdf.mid(startAt));
    QRegularExpressionMatch size = QRegularExpression(QStringLiteral("/Size\\s+(\\d+)")).match(trailer);
    QRegularExpressionMatch root = QRegularExpression(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)")).match(trailer);
    QRegularExpressionMatch prev = QRegularExpression(QStringLiteral("startxref\\s+(\\d+)")).match(tail);
    if (!size.hasMatch() || !root.hasMatch() || !prev.hasMatch())
        throw Error(QStringLiteral("el archivo PDF generado no tiene la forma esperada"));
    const int object = size.captured(1).toInt();
    if (!pdf.endsWith('\n'))
        pdf += '\n';
    const qint64 objectAt = pdf.size();
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    QByteArray obj = QByteArray::number(object) + " 0 obj\n<<\n";
    obj += "/Title " + pdfText(title) + "\n";
    obj += "/Author " + pdfText(o.author) + "\n";
    obj += "/Subject " + pdfText(o.subject) + "\n";
    obj += "/Creator " + pdfText(o.creator) + "\n";
    obj += "/Producer " + pdfText(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())) + "\n";
    obj += "/CreationDate (D:" + now.toLatin1() + ")\n";
    obj += ">>\nendobj\n";
    pdf += obj;
    const qint64 xrefAt = pdf.size();
    pdf += "xref\n" + QByteArray::number(object) + " 1\n";
    pdf += QByteArray::number(objectAt).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<<\n/Size " + QByteArray::number(object + 1) + "\n/Root " + root.captured(1).toLatin1()
           + "\n/Info " + QByteArray::number(object) + " 0 R\n/Prev " + prev.captured(1).toLatin1() + "\n>>\n";
    pdf += "startxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
}

} // namespace

QByteArray pdfBytes(const PreparedReport &report, const PdfOptions &options)
{
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kPdfResolution);
        writer.setCreator(options.creator);
        const QString title = options.title.isEmpty() ? report.name : options.title;
        writer.setTitle(title);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        auto pageSize = [](const PreparedPage &p) {
            return QPageSize(QSizeF(unitsToMm(p.size.width()), unitsToMm(p.size.height())),
                             QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        };
        writer.setPageSize(pageSize(report.pages.front()));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p;
        if (!p.begin(&writer))
            throw Error(QStringLiteral("no se pudo iniciar el archivo PDF"));
        const double scale = kPdfResolution / kUnitsPerInch;
        for (size_t i = 0; i < report.pages.size(); ++i) {
            if (i > 0) {
                writer.setPageSize(pageSize(report.pages[i]));
                writer.newPage();
            }
            p.save();
            p.scale(scale, scale);
            paintPage(p, report.pages[i]);
            p.restore();
        }
        p.end();
    }
    setDocumentInfo(data, options, options.title.isEmpty() ? report.name : options.title);
    return data;
}

void exportPdf(const PreparedReport &report, const QString &path, const PdfOptions &options)
{
    writeWhole(path, pdfBytes(report, options));
}

} // namespace reports
