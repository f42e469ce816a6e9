#include "desktop/ui/qr_sample_window.h"

#include "reports/barcode.h"
#include "reports/error.h"
#include "messages/messages.h"

#include "ui_qr_sample_window.h"

#include <QPainter>
#include <QPixmap>

namespace desktopui {

TForm21::TForm21(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TForm21>())
{
    m_ui->setupUi(this);
    setFixedSize(284, 262);
}

TForm21::~TForm21() = default;

QImage TForm21::renderQr(const QString &text, int side)
{
    const auto drawing = reports::encodeBarcode(QStringLiteral("bcCodeQR"), text);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const double margin = side * 0.05;
    reports::paintBarcode(p, QRectF(margin, margin, side - 2 * margin, side - 2 * margin), *drawing, Qt::black, true);
    return image;
}

void TForm21::setText(const QString &text)
{
    m_text = text;
    try {
        m_image = renderQr(text, 512);
    } catch (const reports::Error &e) {
        m_image = QImage();
        ui::Messages::current().error(QStringLiteral("No se pudo generar el código QR: ") + e.text());
    }
    m_ui->Image1->setPixmap(QPixmap::fromImage(m_image));
}

} // namespace desktopui
