// Bar codes and QR codes through zint.
#include "report_test_support.h"
#include "reports/barcode.h"
#include "reports/error.h"
#include "reports/paint.h"
#include "reports/report.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace reports;

namespace {

// Bounding box of the dark pixels of a picture.
QRect darkBox(const QImage &img)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

QImage draw(const BarcodeDrawing &d, const QSize &size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    paintBarcode(p, QRectF(QPointF(0, 0), QSizeF(size)), d, Qt::black, false);
    return img;
}

} // namespace

TEST(Barcodes, OneDimensionalCodesFillTheirBox)
{
    const auto d = encodeBarcode(QStringLiteral("bcCode128"), QStringLiteral("ART-000123"));
    ASSERT_FALSE(d->rects.empty());
    EXPECT_FALSE(d->twoDimensional);
    const QImage img = draw(*d, QSize(400, 100));
    const QRect box = darkBox(img);
    EXPECT_GE(box.width(), 380);
    EXPECT_GE(box.height(), 95);
    // Bars and gaps alternate along a line.
    int changes = 0;
    for (int x = 1; x < img.width(); ++x)
        changes += (qGray(img.pixel(x, 50)) < 128) != (qGray(img.pixel(x - 1, 50)) < 128);
    EXPECT_GT(changes, 40);
}

TEST(Barcodes, QrCodesStaySquare)
{
    const auto d = encodeBarcode(QStringLiteral("bcCodeQR"), QStringLiteral("https://ventrago.example/articulo/123"));
    EXPECT_TRUE(d->twoDimensional);
    const QRect box = darkBox(draw(*d, QSize(300, 150)));
    EXPECT_NEAR(box.width(), box.height(), 3);
    EXPECT_NEAR(box.center().x(), 150, 3);
}

TEST(Barcodes, DataTheSymbologyRefusesIsAnError)
{
    EXPECT_THROW(encodeBarcode(QStringLiteral("bcCodeEAN13"), QStringLiteral("ABC")), Error);
    EXPECT_THROW(encodeBarcode(QStringLiteral("bcNoExiste"), QStringLiteral("1")), Error);
    EXPECT_NO_THROW(encodeBarcode(QStringLiteral("bcCodeEAN13"), QStringLiteral("750123456789")));
    EXPECT_EQ(symbologyOf(QStringLiteral("bccode39")), symbologyOf(QStringLiteral("bcCode39")));

    Report r;
    r.load(reports_test::templatePath(QStringLiteral("objetos.fr3")));
    Node *bc = r.definition().root().findByName(QStringLiteral("BarCode1"));
    bc->setAttr(QStringLiteral("BarType"), QStringLiteral("bcCodeEAN13"));
    try {
        r.prepare();
        ADD_FAILURE() << "prepared a bad EAN-13";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("BarCode1"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("ART-000123"))) << e.text().toStdString();
    }
}
