#pragma once
// The about box: a borderless window of 371 by 243 client pixels filled by one picture; a
// click on the picture closes it.
#include <QDialog>
#include <memory>

namespace Ui {
class TfmAcerca;
}

namespace reportcentre {

class TfmAcerca : public QDialog {
    Q_OBJECT
public:
    explicit TfmAcerca(QWidget *parent = nullptr);
    ~TfmAcerca() override;
    // Centred on `owner` and shown modally.
    void showOver(QWidget *owner);
    QWidget *picture() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TfmAcerca> m_ui;
};

} // namespace reportcentre
