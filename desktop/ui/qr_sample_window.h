#pragma once
// TForm21: the sample QR label of the preferences, "Estructura QR": one image filling the
// window with the QR code of the text it is given, drawn by zint.
#include <QDialog>
#include <QImage>
#include <memory>

namespace Ui {
class TForm21;
}

namespace desktopui {

class TForm21 : public QDialog {
    Q_OBJECT
public:
    explicit TForm21(QWidget *parent = nullptr);
    ~TForm21() override;

    // Renders the QR code of `text` into the window's image (a message when it cannot be
    // encoded).
    void setText(const QString &text);
    QString text() const { return m_text; }
    const QImage &image() const { return m_image; }

    // The QR code of `text` on white, `side` pixels square. Throws reports::Error.
    static QImage renderQr(const QString &text, int side);

private:
    std::unique_ptr<Ui::TForm21> m_ui;
    QString m_text;
    QImage m_image;
};

} // namespace desktopui
