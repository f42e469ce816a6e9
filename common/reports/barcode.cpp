#include "reports/barcode.h"

#include "reports/error.h"

#include <QColor>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <zint.h>

#include <cmath>

namespace reports {

namespace {

struct BarType {
    const char *name;
    int symbology;
};

const BarType kBarTypes[] = {
    {"bcCode128", BARCODE_CODE128},     {"bcCode128A", BARCODE_CODE128},
    {"bcCode128B", BARCODE_CODE128B},   {"bcCode128C", BARCODE_CODE128},
    {"bcCode39", BARCODE_CODE39},       {"bcCode39Extended", BARCODE_EXCODE39},
    {"bcCode93", BARCODE_CODE93},       {"bcCode93Extended", BARCODE_CODE93},
    {"bcCodeEAN8", BARCODE_EANX},       {"bcCodeEAN13", BARCODE_EANX},
    {"bcCodeEAN128", BARCODE_GS1_128},  {"bcCodeEAN128A", BARCODE_GS1_128},
    {"bcCodeEAN128B", BARCODE_GS1_128}, {"bcCodeEAN128C", BARCODE_GS1_128},
    {"bcCodeUPC_A", BARCODE_UPCA},      {"bcCodeUPC_E0", BARCODE_UPCE},
    {"bcCodeUPC_E1", BARCODE_UPCE},     {"bcCode_2_5_interleaved", BARCODE_C25INTER},
    {"bcCode2_5interleaved", BARCODE_C25INTER}, {"bcCode_2_5_industrial", BARCODE_C25IND},
    {"bcCode_2_5_matrix", BARCODE_C25STANDARD}, {"bcCodeCodabar", BARCODE_CODABAR},
    {"bcCodeMSI", BARCODE_MSI_PLESSEY}, {"bcCodePostNet", BARCODE_POSTNET},
    {"bcCodeITF14", BARCODE_ITF14},     {"bcCodeQR", BARCODE_QRCODE},
    {"bcCodeQRCode", BARCODE_QRCODE},   {"bcCodeDataMatrix", BARCODE_DATAMATRIX},
    {"bcCodePDF417", BARCODE_PDF417},   {"bcCodeAztec", BARCODE_AZTEC},
    {"bcCodeMaxiCode", BARCODE_MAXICODE},
};

bool isSquare(int symbology)
{
    return symbology == BARCODE_QRCODE || symbology == BARCODE_DATAMATRIX
           || symbology == BARCODE_AZTEC || symbology == BARCODE_MAXICODE;
}

struct SymbolGuard {
    zint_symbol *s = ZBarcode_Create();
    ~SymbolGuard() { if (s) ZBarcode_Delete(s); }
};

} // namespace

int symbologyOf(const QString &barType)
{
    for (const BarType &t : kBarTypes)
        if (barType.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return t.symbology;
    return 0;
}

QStringList supportedBarTypes()
{
    QStringList out;
    for (const BarType &t : kBarTypes)
        out << QString::fromLatin1(t.name);
    return out;
}

std::shared_ptr<const BarcodeDrawing> encodeBarcode(const QString &barType, const QString &data)
{
    const int symbology = symbologyOf(barType.isEmpty() ? QStringLiteral("bcCode128") : barType);
    if (symbology == 0)
        throw Error(QStringLiteral("tipo de código de barras no reconocido \"%1\"").arg(barType));
    if (data.isEmpty())
        return std::make_shared<BarcodeDrawing>();
    SymbolGuard g;
    if (!g.s)
        throw Error(QStringLiteral("no hay memoria para el código de barras"));
    g.s->symbology = symbology;
    g.s->input_mode = UNICODE_MODE;
    g.s->show_hrt = 0;
    g.s->scale = 1;
    if (!isSquare(symbology))
        g.s->height = 50;
    if (symbology == BARCODE_QRCODE)
        g.s->option_1 = 2;   // error correction M
    const QByteArray bytes = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        g.s, reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), 0);
    if (rc >= ZINT_ERROR)
        throw Error(QStringLiteral("el dato \"%1\" no se puede codificar como %2: %3")
                        .arg(data, barType, QString::fromUtf8(g.s->errtxt)));
    auto d = std::make_shared<BarcodeDrawing>();
    d->twoDimensional = isSquare(symbology);
    if (!g.s->vector)
        return d;
    d->size = QSizeF(g.s->vector->width, g.s->vector->height);
    for (auto *r = g.s->vector->rectangles; r; r = r->next)
        if (r->colour <= 0 || r->colour == 7)
            d->rects.emplace_back(r->x, r->y, r->width, r->height);
    for (auto *h = g.s->vector->hexagons; h; h = h->next)
        d->hexagons.push_back({QPointF(h->x, h->y), h->diameter, h->rotation});
    for (auto *c = g.s->vector->circles; c; c = c->next)
        if (!c->colour)
            d->circles.push_back({QPointF(c->x, c->y), c->diameter, c->width});
    return d;
}

void paintBarcode(QPainter &p, const QRectF &box, const BarcodeDrawing &d, const QColor &color,
                  bool keepAspect)
{
    if (d.size.isEmpty() || box.isEmpty())
        return;
    double sx = box.width() / d.size.width();
    double sy = box.height() / d.size.height();
    QPointF origin = box.topLeft();
    if (keepAspect || d.twoDimensional) {
        const double s = std::min(sx, sy);
        sx = sy = s;
        origin += QPointF((box.width() - d.size.width() * s) / 2, (box.height() - d.size.height() * s) / 2);
    }
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (const QRectF &r : d.rects)
        p.drawRect(QRectF(origin.x() + r.x() * sx, origin.y() + r.y() * sy, r.width() * sx, r.height() * sy));
    for (const auto &h : d.hexagons) {
        QPainterPath path;
        const double rad = h.diameter / 2;
        for (int k = 0; k < 6; ++k) {
            const double a = (60.0 * k + 30.0 + h.rotation) * M_PI / 180.0;
            const QPointF pt(origin.x() + (h.centre.x() + rad * std::cos(a)) * sx,
                             origin.y() + (h.centre.y() + rad * std::sin(a)) * sy);
            if (k == 0) path.moveTo(pt); else path.lineTo(pt);
        }
        path.closeSubpath();
        p.drawPath(path);
    }
    for (const auto &c : d.circles) {
        const QPointF centre(origin.x() + c.centre.x() * sx, origin.y() + c.centre.y() * sy);
        const double rx = c.diameter / 2 * sx, ry = c.diameter / 2 * sy;
        if (c.width > 0) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(color, c.width * sx));
            p.drawEllipse(centre, rx, ry);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
        } else {
            p.drawEllipse(centre, rx, ry);
        }
    }
    p.restore();
}

} // namespace reports
