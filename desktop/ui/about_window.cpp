#include "desktop/ui/about_window.h"

#include "ui_about_window.h"

#include <QEvent>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>

namespace desktopui {

namespace {

const QColor kNavy(0x00, 0x00, 0x80);

// The program's card: its name and what it is, on navy.
QPixmap cardPicture()
{
    QPixmap p(740, 486);
    p.fill(kNavy);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0xF0, 0xC0, 0x40));
    painter.drawRect(QRect(16, 16, p.width() - 33, p.height() - 33));
    painter.setPen(Qt::white);
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(84);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(0, 70, p.width(), 120), Qt::AlignCenter, QStringLiteral("Arvelo"));
    QFont text(QStringLiteral("Arial"));
    text.setPixelSize(30);
    painter.setFont(text);
    painter.drawText(QRect(0, 210, p.width(), 50), Qt::AlignCenter, QStringLiteral("Toma de Inventario Físico"));
    text.setPixelSize(22);
    painter.setFont(text);
    painter.setPen(QColor(0xC8, 0xD0, 0xFF));
    painter.drawText(QRect(0, 300, p.width(), 40), Qt::AlignCenter,
                     QStringLiteral("Módulo de inventarios para el ERP Ventrago"));
    painter.drawText(QRect(0, 380, p.width(), 40), Qt::AlignCenter,
                     QStringLiteral("Haga clic en la imagen para cerrar"));
    return p;
}

} // namespace

TfmInformacion::TfmInformacion(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_ui(std::make_unique<Ui::TfmInformacion>()),
      m_picture(cardPicture())
{
    m_ui->setupUi(this);
    setFixedSize(370, 243);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kNavy);
    setPalette(pal);
    setAutoFillBackground(true);
    m_ui->Image1->installEventFilter(this);
    m_ui->Image1->setCursor(Qt::PointingHandCursor);
    showPicture();
}

TfmInformacion::~TfmInformacion() = default;

QWidget *TfmInformacion::picture() const
{
    return m_ui->Image1;
}

int TfmInformacion::exec()
{
    if (QWidget *p = parentWidget()) {
        const QPoint centre = p->mapToGlobal(p->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
    return QDialog::exec();
}

void TfmInformacion::showPicture()
{
    m_ui->Image1->setPixmap(m_picture.scaled(m_ui->Image1->size().isEmpty() ? size() : m_ui->Image1->size(),
                                             Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TfmInformacion::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    showPicture();
}

bool TfmInformacion::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->Image1 && event->type() == QEvent::MouseButtonRelease) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace desktopui
