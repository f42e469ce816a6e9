#pragma once
// Prepared pages: what a prepared report holds, in units (1/96 inch) from the page's top
// left corner. Pages are not changed after preparing; previews, printers and exports only
// read them, so a prepared report can be shared and painted from any thread.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <variant>
#include <vector>

namespace reports {

struct BarcodeDrawing;

struct Frame {
    enum Side { Left = 1, Right = 2, Top = 4, Bottom = 8, All = 15 };
    int sides = 0;
    double width = 1;
    QColor color = Qt::black;
    Qt::PenStyle style = Qt::SolidLine;
};

struct TextItem {
    QRectF rect;
    QString text;
    QFont font;
    QColor color = Qt::black;
    QColor fill;                  // invalid: transparent
    int align = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = true;
    bool justify = false;
    int rotation = 0;             // degrees, counter-clockwise
    double gapX = 2;
    double gapY = 1;
    Frame frame;
    // The value shown when the text is one expression giving a number (spreadsheets write it
    // as a number); invalid otherwise.
    QVariant value;
    int decimals = -1;            // decimals of the display format of that number, -1 unknown
    QString objectName;
};

struct LineItem {
    QLineF line;
    double width = 1;
    QColor color = Qt::black;
    Qt::PenStyle style = Qt::SolidLine;
};

struct ShapeItem {
    enum Kind { Rectangle, RoundRectangle, Ellipse, Triangle, Diamond, Diagonal1, Diagonal2 };
    Kind kind = Rectangle;
    QRectF rect;
    QColor fill;                  // invalid: none
    double width = 1;
    QColor color = Qt::black;
    Qt::PenStyle style = Qt::SolidLine;
    double curve = 2;             // corner radius factor of rounded rectangles
};

struct ImageItem {
    QRectF rect;                  // where the picture is drawn (already fitted)
    QRectF box;                   // the object's box (frame, fill)
    QImage image;
    QColor fill;
    Frame frame;
};

struct CheckItem {
    enum Style { Cross, Check, LineCross, Minus, Empty };
    QRectF rect;
    bool checked = false;
    Style checkedStyle = Cross;
    Style uncheckedStyle = Empty;
    QColor color = Qt::black;
    QColor fill;
    Frame frame;
};

struct BarcodeItem {
    QRectF rect;
    std::shared_ptr<const BarcodeDrawing> drawing;
    QString text;                 // human-readable text, empty when hidden
    QFont font;
    QColor color = Qt::black;
    QColor fill;
    int rotation = 0;
    bool keepAspect = false;
    Frame frame;
};

using Item = std::variant<TextItem, LineItem, ShapeItem, ImageItem, CheckItem, BarcodeItem>;

struct PreparedPage {
    QSizeF size;                  // paper size in units
    std::vector<Item> items;      // in painting order
};

struct PreparedReport {
    QString name;                 // template file name without folder and extension
    std::vector<PreparedPage> pages;
    // Parts of the template that are not shown (objects of kinds not drawn, dialog pages,
    // the script), one line each, for the preview to list.
    QStringList notices;
};

using PreparedPtr = std::shared_ptr<const PreparedReport>;

} // namespace reports
