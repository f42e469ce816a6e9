#pragma once
// Bar codes and 2D codes through libzint: the symbol is encoded once into vector shapes in
// zint's own units and painted scaled into the object's box.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class QPainter;
class QColor;

namespace reports {

struct BarcodeDrawing {
    QSizeF size;                       // extent of the shapes
    std::vector<QRectF> rects;
    struct Hexagon { QPointF centre; double diameter; int rotation; };
    std::vector<Hexagon> hexagons;
    struct Circle { QPointF centre; double diameter; double width; };
    std::vector<Circle> circles;
    bool twoDimensional = false;       // QR, Data Matrix, Aztec...: keep the aspect ratio
};

// The zint symbology of a bar type of the format ("bcCode128", "bcCodeEAN13", "bcCodeQR",
// ...); 0 when the type is unknown.
int symbologyOf(const QString &barType);
QStringList supportedBarTypes();

// Encodes `data`. Throws reports::Error with zint's reason when the data does not fit the
// symbology (letters in an EAN-13, ...).
std::shared_ptr<const BarcodeDrawing> encodeBarcode(const QString &barType, const QString &data);

// Draws the shapes into `box` (bars stretched to the box, 2D codes square and centred).
void paintBarcode(QPainter &p, const QRectF &box, const BarcodeDrawing &d, const QColor &color,
                  bool keepAspect);

} // namespace reports
