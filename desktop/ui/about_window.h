#pragma once
// TfmInformacion: the about window. A borderless navy window of 370 by 243 pixels, centred
// on its parent, filled by one picture kept in proportion; a click on the picture closes it.
#include <QDialog>
#include <QPixmap>
#include <memory>

namespace Ui {
class TfmInformacion;
}

namespace desktopui {

class TfmInformacion : public QDialog {
    Q_OBJECT
public:
    explicit TfmInformacion(QWidget *parent = nullptr);
    ~TfmInformacion() override;

    // Centred on the parent, modal.
    int exec() override;
    QWidget *picture() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPicture();

    std::unique_ptr<Ui::TfmInformacion> m_ui;
    QPixmap m_picture;
};

} // namespace desktopui
