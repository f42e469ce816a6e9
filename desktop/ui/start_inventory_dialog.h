#pragma once
// TfmIniciaInv: the start of an inventory. It shows whether the scope was started and when,
// and "Iniciar inventario" writes the scope's "Inicializa" event with the door mode of its
// box (open door when ticked, closed door otherwise) unless the scope was started already.
#include "desktop/inventory/inventory_life.h"

#include <QDialog>
#include <memory>

class QCheckBox;

namespace Ui {
class TfmIniciaInv;
}

namespace desktopui {

class TfmIniciaInv : public QDialog {
    Q_OBJECT
public:
    explicit TfmIniciaInv(QWidget *parent = nullptr);
    ~TfmIniciaInv() override;

    // Shows the dialog modally for the scope of `life` (warehouse 0: none set).
    void start(const inventory::InventoryLife &life);

    Ui::TfmIniciaInv &form() { return *m_ui; }
    QCheckBox *chPuertaAbie() const;

    void Button1Click();

signals:
    // After the start (or the finding that the scope was started): the owner applies the
    // door mode and the elapsed time.
    void startApplied();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfmIniciaInv> m_ui;
    std::optional<inventory::InventoryLife> m_life;
};

} // namespace desktopui
