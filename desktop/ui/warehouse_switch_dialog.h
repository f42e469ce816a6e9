#pragma once
// TformCambiarAlmacen: chooses the working warehouse among the working branch's warehouses;
// one without a parameters row is refused. "Aceptar" stores the setting and has the main
// window reopen its scope.
#include "desktop/inventory/warehouse_switch.h"

#include <QDialog>
#include <memory>
#include <vector>

namespace Ui {
class TformCambiarAlmacen;
}

namespace desktopui {

class TformCambiarAlmacen : public QDialog {
    Q_OBJECT
public:
    explicit TformCambiarAlmacen(inventory::WarehouseContext &context, QWidget *parent = nullptr);
    ~TformCambiarAlmacen() override;

    Ui::TformCambiarAlmacen &form() { return *m_ui; }
    const std::vector<inventory::SwitchWarehouse> &warehouses() const { return m_rows; }

    void FormShow();
    void dblAlmacenesCloseUp(int index);
    void Button1Click();

signals:
    // The working warehouse was switched and stored: the owner reopens its scope
    // (OpenWarehouseContext) before the dialog closes.
    void warehouseSwitched();

protected:
    void showEvent(QShowEvent *event) override;

private:
    const inventory::SwitchWarehouse *chosen() const;

    std::unique_ptr<Ui::TformCambiarAlmacen> m_ui;
    inventory::WarehouseContext &m_context;
    std::vector<inventory::SwitchWarehouse> m_rows;
};

} // namespace desktopui
