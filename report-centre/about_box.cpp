#include "about_box.h"

#include "ui_about_box.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace reportcentre {

namespace {

QPixmap aboutPicture()
{
    QPixmap pm(371, 243);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 243);
    g.setColorAt(0, QColor(20, 40, 110));
    g.setColorAt(1, QColor(10, 20, 60));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 50, 371, 40), Qt::AlignCenter, QStringLiteral("Reporteador Norva"));
    f.setPixelSize(15);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, 100, 371, 30), Qt::AlignCenter, QStringLiteral("Centro de Reportes y Formas"));
    p.drawText(QRect(0, 130, 371, 30), Qt::AlignCenter, QStringLiteral("V5.00.00"));
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(QRect(0, 205, 371, 24), Qt::AlignCenter, QStringLiteral("Haga clic para cerrar"));
    p.end();
    return pm;
}

} // namespace

TfmAcerca::TfmAcerca(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TfmAcerca>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(371, 243);
    m_ui->Image1->setPixmap(aboutPicture());
    m_ui->Image1->installEventFilter(this);
}

TfmAcerca::~TfmAcerca() = default;

QWidget *TfmAcerca::picture() const { return m_ui->Image1; }

void TfmAcerca::showOver(QWidget *owner)
{
    if (owner) {
        const QRect r = owner->frameGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    exec();
}

bool TfmAcerca::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->Image1 && event->type() == QEvent::MouseButtonRelease) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace reportcentre
