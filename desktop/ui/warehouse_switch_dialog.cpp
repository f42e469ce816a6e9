#include "desktop/ui/warehouse_switch_dialog.h"
#include "desktop/inventory/connection_errors.h"

#include "messages/messages.h"

#include "db/error.h"

#include "ui_warehouse_switch_dialog.h"

namespace desktopui {

TformCambiarAlmacen::TformCambiarAlmacen(inventory::WarehouseContext &context, std::function<void()> openContext,
                                         QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TformCambiarAlmacen>()), m_context(context),
      m_openContext(std::move(openContext))
{
    m_ui->setupUi(this);
    connect(m_ui->dblAlmacenes, &QComboBox::activated, this, &TformCambiarAlmacen::dblAlmacenesCloseUp);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TformCambiarAlmacen::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TformCambiarAlmacen::~TformCambiarAlmacen() = default;

void TformCambiarAlmacen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TformCambiarAlmacen::FormShow()
{
    m_ui->dblAlmacenes->clear();
    m_rows.clear();
    try {
        m_rows = inventory::switchWarehouses(m_context.company().gridTransaction(), m_context.WorkingBranchId);
    } catch (const db::Error &e) {
        inventory::reportDatabaseError(e, ui::Messages::current(), QStringLiteral("No se pudieron leer los almacenes."), ui::MessageKind::Information);
    }
    for (const inventory::SwitchWarehouse &w : m_rows)
        m_ui->dblAlmacenes->addItem(w.name, w.warehouseId);
    m_ui->dblAlmacenes->setCurrentIndex(m_ui->dblAlmacenes->findData(m_context.WorkingWarehouseId));
    m_ui->dblAlmacenes->setFocus();
}

const inventory::SwitchWarehouse *TformCambiarAlmacen::chosen() const
{
    const int index = m_ui->dblAlmacenes->currentIndex();
    return index >= 0 && index < int(m_rows.size()) ? &m_rows[size_t(index)] : nullptr;
}

void TformCambiarAlmacen::dblAlmacenesCloseUp(int)
{
    const inventory::SwitchWarehouse *w = chosen();
    if (w && !w->parametersId)
        ui::Messages::current().info(inventory::switch_texts::noParametersOnChoice(w->name));
}

void TformCambiarAlmacen::Button1Click()
{
    const inventory::SwitchWarehouse *w = chosen();
    if (!w)
        return;
    if (!w->parametersId) {
        ui::Messages::current().info(inventory::switch_texts::noParametersOnAccept(w->name));
        return;
    }
    if (!inventory::switchWorkingWarehouse(m_context, w->warehouseId)) {
        ui::Messages::current().info(inventory::switch_texts::notSwitched);
        return;
    }
    if (m_openContext)
        m_openContext();
    accept();
}

} // namespace desktopui
