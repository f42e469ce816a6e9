#include "reports/error.h"
#include "reports/exports.h"
#include "reports/file_write.h"
#include "reports/text_rows.h"
#include "text/cp1252.h"

#include <QImageWriter>
#include <QBuffer>
#include <algorithm>
#include <cmath>

#include "reports/paint.h"

namespace reports {

std::vector<TextRow> textRows(const PreparedReport &report)
{
    std::vector<TextRow> rows;
    for (size_t p = 0; p < report.pages.size(); ++p) {
        std::vector<const TextItem *> items;
        for (const Item &it : report.pages[p].items)
            if (const auto *t = std::get_if<TextItem>(&it))
                if (!t->text.trimmed().isEmpty())
                    items.push_back(t);
        std::stable_sort(items.begin(), items.end(), [](const TextItem *a, const TextItem *b) {
            return a->rect.top() < b->rect.top();
        });
        size_t i = 0;
        while (i < items.size()) {
            TextRow row;
            row.page = int(p);
            row.top = items[i]->rect.top();
            while (i < items.size() && items[i]->rect.top() <= row.top + 3.0)
                row.cells.push_back(items[i++]);
            std::stable_sort(row.cells.begin(), row.cells.end(), [](const TextItem *a, const TextItem *b) {
                return a->rect.left() < b->rect.left();
            });
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

namespace {

QString csvField(QString s, QChar sep)
{
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (s.contains(sep) || s.contains(u'"') || s.contains(u'\n') || s.contains(u'\r')) {
        s.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        s.replace(u'\n', QStringLiteral("\r\n"));
        return u'"' + s + u'"';
    }
    return s;
}

} // namespace

QByteArray csvBytes(const PreparedReport &report, QChar separator)
{
    QString out;
    for (const TextRow &row : textRows(report)) {
        QStringList fields;
        for (const TextItem *t : row.cells)
            fields << csvField(t->text, separator);
        out += fields.join(separator) + QStringLiteral("\r\n");
    }
    return text::toCp1252(out);
}

void exportCsv(const PreparedReport &report, const QString &path, QChar separator)
{
    writeWhole(path, csvBytes(report, separator));
}

QByteArray textBytes(const PreparedReport &report)
{
    constexpr double kCharWidth = 96.0 / 12.0;
    QString out;
    int lastPage = 0;
    for (const TextRow &row : textRows(report)) {
        if (row.page != lastPage) {
            out += u'\f';
            lastPage = row.page;
        }
        QString line;
        for (const TextItem *t : row.cells) {
            QString s = t->text;
            s.replace(u'\n', u' ');
            int col = int(std::lround(t->rect.left() / kCharWidth));
            const int width = std::max(1, int(std::lround(t->rect.width() / kCharWidth)));
            if (t->align & Qt::AlignRight)
                col = std::max(col, col + width - int(s.size()));
            else if (t->align & Qt::AlignHCenter)
                col = std::max(col, col + (width - int(s.size())) / 2);
            if (!line.isEmpty() && col <= line.size())
                col = int(line.size()) + 1;
            line = line.leftJustified(col, u' ') + s;
        }
        out += line + QStringLiteral("\r\n");
    }
    return text::toCp1252(out);
}

void exportText(const PreparedReport &report, const QString &path)
{
    writeWhole(path, textBytes(report));
}

QString jpegPageFile(const QString &base, int pageNumber)
{
    QString b = base;
    if (b.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive))
        b.chop(4);
    return b + u'.' + QString::number(pageNumber) + QStringLiteral(".jpg");
}

QByteArray jpegBytes(const PreparedPage &page, double dpi, int quality)
{
    const QImage img = renderPage(page, dpi);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(img))
        throw Error(QStringLiteral("No se pudo escribir la imagen JPEG: %1").arg(writer.errorString()));
    return bytes;
}

QStringList exportJpeg(const PreparedReport &report, const QString &base, double dpi, int quality, int pages)
{
    QStringList files;
    const int count = pages > 0 ? std::min(pages, int(report.pages.size())) : int(report.pages.size());
    for (int i = 0; i < count; ++i) {
        const QString file = jpegPageFile(base, i + 1);
        writeWhole(file, jpegBytes(report.pages[size_t(i)], dpi, quality));
        files << file;
    }
    return files;
}

} // namespace reports
