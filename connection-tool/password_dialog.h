#pragma once
// TfmContrasena: asks the password of SYSDBA before a maintenance action. Its result is the
// text of its password edit once it has closed; an empty text means cancelled.
#include <QDialog>
#include <memory>

namespace Ui {
class TfmContrasena;
}

namespace conexion {

class TfmContrasena : public QDialog {
    Q_OBJECT

public:
    explicit TfmContrasena(QWidget *parent = nullptr);
    ~TfmContrasena() override;

    QString password() const;
    // Shows the dialog modally and returns password().
    QString ask();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void accept() override;
    void cancel();

    std::unique_ptr<Ui::TfmContrasena> m_ui;
};

} // namespace conexion
