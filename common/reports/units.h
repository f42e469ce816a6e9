#pragma once
// Units of the format: positions and sizes in pixels at 96 dpi ("units"), paper in
// millimetres, colours as Delphi colour values, fonts as Font.* attributes.
#include <QColor>
#include <QFont>
#include <QString>

namespace reports {

class Node;

constexpr double kUnitsPerInch = 96.0;
constexpr double kMmPerInch = 25.4;

inline double mmToUnits(double mm) { return mm * kUnitsPerInch / kMmPerInch; }
inline double unitsToMm(double u) { return u * kMmPerInch / kUnitsPerInch; }

// "clRed", "clNone", "16777215", "$00FF0000", system colours. An invalid QColor for clNone
// (transparent) and for text that is not a colour.
QColor parseColor(const QString &text, const QColor &fallback = QColor());
QString colorToText(const QColor &color);   // the format's decimal value, "clNone" for invalid

// Font.Name, Font.Height (negative: pixel height at 96 dpi), Font.Size (points), Font.Style
// (bit mask 1 bold, 2 italic, 4 underline, 8 strike-out, or "[fsBold,fsItalic]"), with
// Font.Color apart. The font is sized in pixels so that it paints at the same size in
// units on every device.
QFont fontOf(const Node &node);
QColor fontColorOf(const Node &node);
void setFontAttributes(Node &node, const QFont &font, const QColor &color);

} // namespace reports
