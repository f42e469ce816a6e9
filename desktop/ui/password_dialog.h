#pragma once
// TfrmPassword: the supervisor password dialog. It compares the typed text with the PASS of
// the scope it is asked for and keeps only whether they matched; the typed text and PASS are
// never shown, logged or put into a message.
#include "desktop/inventory/inventory_life.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmPassword;
}

namespace desktopui {

class TfrmPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPassword(QWidget *parent = nullptr);
    ~TfrmPassword() override;

    // Shows the dialog modally for the scope of `life`; true when the password was accepted.
    bool ask(const inventory::InventoryLife &life);
    bool accepted() const { return m_accepted; }

    Ui::TfrmPassword &form() { return *m_ui; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Button1Click();
    void Button2Click();

    std::unique_ptr<Ui::TfrmPassword> m_ui;
    std::optional<inventory::InventoryLife> m_life;
    bool m_accepted = false;
};

} // namespace desktopui
