// "Cambiar almacén" from the main window over a company database on the embedded engine: the
// warehouses of the working branch, the refusal of one without parameters, the setting
// ALMACEN_ID and the reopened scope, and a failed setting write that changes nothing.
#include "desktop/ui/administration_tab.h"
#include "desktop/ui/main_window.h"
#include "desktop/ui/warehouse_switch_dialog.h"

#include "desktop/inventory/settings_store.h"
#include "desktop/inventory/warehouse_switch.h"

#include "ui_main_window.h"
#include "ui_warehouse_switch_dialog.h"

#include "company_fixture.h"
#include "desktop_test_support.h"
#include "life_fixture.h"
#include "main_window_harness.h"

#include "scripted_messages.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace desktoptest;
using namespace testenv;
using namespace desktopui;
using inventory::Scope;
namespace keys = inventory::keys;
namespace names = inventory::names;

namespace {

class WarehouseSwitchTest : public MainWindowTest {
protected:
    TfmPrincipal &open()
    {
        addToWarehouseCatalogue(erp.company(), 1, {central.warehouseId, north.warehouseId, bare});
        TfmPrincipal &w = desk.open(erp.fixture.companyParams, central.warehouseId, QStringLiteral("SYSDBA"));
        EXPECT_TRUE(desk.started);
        scripted.messages().shown.clear();
        return w;
    }
    QString storedWarehouse() const
    {
        return inventory::SettingsStore(desk.settingsFolder).ReadSetting(keys::ProgramRead, names::Warehouse);
    }
    // Opens the switch, runs `act` on it and closes it when still open.
    void withSwitch(std::function<void(TformCambiarAlmacen *)> act)
    {
        modals.whenShown<TformCambiarAlmacen>([act](TformCambiarAlmacen *d) {
            act(d);
            if (d->isVisible())
                d->reject();
        });
        QTest::mouseClick(desk.main->form().btnCambiarAlmacen, Qt::LeftButton);
    }
    static void choose(TformCambiarAlmacen *d, const QString &name)
    {
        QComboBox *box = d->form().dblAlmacenes;
        box->setCurrentIndex(box->findText(name));
        emit box->activated(box->currentIndex());
    }

    Scope central = erp.addScope(QStringLiteral("Central"));
    Scope north = erp.addScope(QStringLiteral("Norte"));
    int bare = addWarehouse(erp.company(), QStringLiteral("Bodega"));
};

TEST_F(WarehouseSwitchTest, AWarehouseWithoutParametersIsRefused)
{
    TfmPrincipal &w = open();
    QStringList listed;
    bool stayed = false;
    withSwitch([&](TformCambiarAlmacen *d) {
        EXPECT_EQ(d->windowTitle(), u"Cambiar almacén");
        for (int i = 0; i < d->form().dblAlmacenes->count(); ++i)
            listed << d->form().dblAlmacenes->itemText(i);
        EXPECT_EQ(d->form().dblAlmacenes->currentText(), u"Central");
        choose(d, QStringLiteral("Bodega"));
        QTest::mouseClick(d->form().Button1, Qt::LeftButton);
        stayed = d->isVisible();
    });
    EXPECT_EQ(listed, (QStringList{u"Bodega"_qs, u"Central"_qs, u"Norte"_qs}));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(scripted.texts(),
              (QStringList{u"El almacén Bodega no tiene configurados sus parámetros para la toma de inventario. \r"
                           u"Primero configure los parámetros en herramientas."_qs,
                           u"El almacén Bodega no tiene configurados sus parámetros para la toma de inventario.\r"
                           u"Primero configure los parámetros en herramientas."_qs}));
    EXPECT_EQ(w.context().WorkingWarehouseId, central.warehouseId);
    EXPECT_EQ(storedWarehouse(), QString::number(central.warehouseId));

    // A branch whose warehouses all lack parameters: every choice is refused.
    addToWarehouseCatalogue(erp.company(), 2, {bare});
    w.context().WorkingBranchId = 2;
    scripted.messages().shown.clear();
    int refused = 0, offered = 0;
    withSwitch([&](TformCambiarAlmacen *d) {
        offered = d->form().dblAlmacenes->count();
        for (int i = 0; i < offered; ++i) {
            d->form().dblAlmacenes->setCurrentIndex(i);
            QTest::mouseClick(d->form().Button1, Qt::LeftButton);
            refused += d->isVisible() ? 1 : 0;
        }
    });
    EXPECT_EQ(offered, 2);   // with the fixture's "En tránsito"
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(w.context().WorkingWarehouseId, central.warehouseId);
}

TEST_F(WarehouseSwitchTest, SwitchStoresTheSettingAndReopensTheScope)
{
    const int article = erp.addArticle(QStringLiteral("Tornillo"));
    erp.addCountRow(north, article, QStringLiteral("T1"), QStringLiteral("3"));
    TfmPrincipal &w = open();
    EXPECT_EQ(w.countModel().rowCount(), 0);

    withSwitch([&](TformCambiarAlmacen *d) {
        choose(d, QStringLiteral("Norte"));
        QTest::mouseClick(d->form().Button1, Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_TRUE(scripted.texts().isEmpty()) << scripted.texts().join(u'|').toStdString();
    EXPECT_EQ(w.context().WorkingWarehouseId, north.warehouseId);
    EXPECT_EQ(w.context().WorkingBranchId, 1);
    EXPECT_EQ(storedWarehouse(), QString::number(north.warehouseId));
    EXPECT_EQ(w.form().lbAplicacion->text(), u"Toma de Inventario Físico: Norte");
    EXPECT_EQ(w.countModel().rowCount(), 1);

    // The same warehouse again: the setting is written again and the scope reopened.
    inventory::SettingsStore(desk.settingsFolder).WriteSetting(keys::ProgramWrite, 0, names::Warehouse);
    w.form().lbAplicacion->clear();
    withSwitch([&](TformCambiarAlmacen *d) {
        EXPECT_EQ(d->form().dblAlmacenes->currentText(), u"Norte");
        QTest::keyClick(d, Qt::Key_Return);   // Enter presses "Aceptar"
    });
    EXPECT_EQ(storedWarehouse(), QString::number(north.warehouseId));
    EXPECT_EQ(w.form().lbAplicacion->text(), u"Toma de Inventario Físico: Norte");

    QDir().mkpath(QStringLiteral(VI_SCREENSHOT_DIR));
    withSwitch([&](TformCambiarAlmacen *d) {
        EXPECT_TRUE(d->grab().save(QStringLiteral(VI_SCREENSHOT_DIR "/warehouse_switch.png")));
    });
}

TEST_F(WarehouseSwitchTest, AFailedSettingWriteKeepsTheOldScope)
{
    TfmPrincipal &w = open();
    const QString before = w.form().lbAplicacion->text();
    // The settings file cannot be replaced: a folder stands in its place.
    const QString file = inventory::SettingsStore(desk.settingsFolder).filePath();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));

    bool stayed = false;
    withSwitch([&](TformCambiarAlmacen *d) {
        choose(d, QStringLiteral("Norte"));
        QTest::mouseClick(d->form().Button1, Qt::LeftButton);
        stayed = d->isVisible();
    });
    EXPECT_TRUE(stayed);
    ASSERT_FALSE(scripted.texts().isEmpty());
    EXPECT_EQ(scripted.texts().last(), u"No se cambió correctamente el almacén.");
    EXPECT_EQ(w.context().WorkingWarehouseId, central.warehouseId);
    EXPECT_EQ(w.form().lbAplicacion->text(), before);
}

TEST_F(WarehouseSwitchTest, TheBranchListsTheWarehousesOfItsCatalogue)
{
    // Branch 2's catalogue gets Norte, with a parameters row for it.
    addToWarehouseCatalogue(erp.company(), 2, {north.warehouseId});
    erp.addParametersRow({north.warehouseId, 2});
    TfmPrincipal &w = open();
    w.context().WorkingBranchId = 2;
    QStringList listed;
    withSwitch([&](TformCambiarAlmacen *d) {
        for (int i = 0; i < d->form().dblAlmacenes->count(); ++i)
            listed << d->form().dblAlmacenes->itemText(i);
        choose(d, QStringLiteral("Norte"));
        QTest::mouseClick(d->form().Button1, Qt::LeftButton);
    });
    EXPECT_EQ(listed, (QStringList{u"En tránsito"_qs, u"Norte"_qs}));
    EXPECT_EQ(w.context().WorkingWarehouseId, north.warehouseId);
    EXPECT_EQ(w.context().WorkingBranchId, 2);
}

} // namespace
