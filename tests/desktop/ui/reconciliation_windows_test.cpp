// "Cuadrar resultado contra series" of the main window's result tab: the dialog opens on the
// grid's serial-tracked row with the working scope, commits, and the tab comes back on it.
#include "desktop/ui/main_window.h"
#include "desktop/ui/result_tab.h"
#include "desktop/ui/serial_reconciliation_dialog.h"

#include "ui_main_window.h"
#include "ui_result_tab.h"
#include "ui_serial_reconciliation_dialog.h"

#include "company_fixture.h"
#include "desktop_test_support.h"
#include "life_fixture.h"
#include "main_window_harness.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace desktoptest;
using namespace desktopui;

// The application object must exist before any widget is built, and test mode on the standard
// paths keeps whatever the window writes out of the user's real locations.
TEST(ReconciliationWindows, TheResultTabsButtonOpensTheReconciliationOfTheCurrentRow)
{
    ensureApplication();
    QStandardPaths::setTestModeEnabled(true);
    // Collects the texts of the message boxes shown while the test runs; the confirmation asked on
    // saving the serials is checked against it at the end.
    ScriptedMessagesScope scripted;
    testenv::LifeCompany erp;
    const inventory::Scope scope = erp.addScope(QStringLiteral("Central"));
    const int drill = erp.addArticle(QStringLiteral("Taladro"), QStringLiteral("S"));
    // The returned row id is what the serial, the final count query and the grid all refer to.
    const int row = erp.addCountRow(scope, drill, QStringLiteral("TAL"), QStringLiteral("2"));
    erp.addSerial(scope, row, drill, QStringLiteral("S1"), 1);
    // Marks the result as computed with 2 units while only one serial exists, so the row disagrees
    // with its serials and the grid gives it a background colour.
    testenv::exec(erp.company(), QStringLiteral("UPDATE QDARVELO_INVENTARIO SET RESULTADO = 2, CALCULADO = 'S'"));

    MainWindowHarness desk;
    TfmPrincipal &w = desk.open(erp.fixture.companyParams, scope.warehouseId, QStringLiteral("SYSDBA"));
    ASSERT_TRUE(desk.started);
    // A fixed size gives the later check that the dialog fits inside the window a bound to test
    // against.
    w.resize(1024, 768);
    w.form().tabs->setCurrentWidget(&w.results());
    ResultTab &tab = w.results();
    ASSERT_EQ(tab.resultModel().rowCount(), 1);
    EXPECT_EQ(tab.resultModel().index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(248, 108, 121));
    QDir().mkpath(QStringLiteral(VI_SCREENSHOT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(VI_SCREENSHOT_DIR "/result_tab_unreconciled.png")));
    // The reconciliation works on the grid's current row, so the row is selected before the button
    // is pressed.
    tab.form().dbResultado->setCurrentIndex(tab.resultModel().index(0, 0));

    TfmSeriesCuadre &dialog = w.serialReconciliation();
    QStringList seen;
    // The dialog is modal, so the click below blocks in its event loop; a zero-delay single shot
    // queues this lambda to run inside that loop, read the dialog as it opened, and drive it.
    QTimer::singleShot(0, &dialog, [&] {
        Ui::TfmSeriesCuadre &d = dialog.form();
        seen << dialog.windowTitle() << d.dbNombre->text() << QString::number(d.dbPrincipal->rowCount());
        EXPECT_LE(dialog.frameGeometry().width(), 1024);
        EXPECT_LE(dialog.frameGeometry().height(), 768);
        // Adds a second line to the serial table and names it S2, which should bring the row to
        // two serials and agree with RESULTADO 2.
        QTest::mouseClick(d.btAgregar, Qt::LeftButton);
        d.dbPrincipal->item(1, 0)->setText(QStringLiteral("S2"));
        QTest::mouseClick(d.btGuardar, Qt::LeftButton);
    });
    // Returns only after the dialog has closed, by which time the queued lambda has filled seen.
    QTest::mouseClick(tab.form().btnCuadrarSeries, Qt::LeftButton);
    EXPECT_EQ(seen, (QStringList{u"Modificar Números de Serie"_qs, u"Taladro"_qs, u"1"_qs}));
    EXPECT_EQ(scripted.texts(), QStringList{u"Se modificarán los números de serie y las unidades del resultado del "
                                            u"inventario. ¿Desea continuar?"_qs});
    EXPECT_FALSE(dialog.isVisible());
    // Two serials under CONTEO 1 for the row shows that the save reached the database.
    EXPECT_EQ(erp.count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE ARVELO_ID = :R AND CONTEO = 1"),
                        {{QStringLiteral("R"), row}}),
              2);
    // The tab was read again: the row agrees now and is the current one.
    EXPECT_FALSE(tab.resultModel().index(0, 0).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(tab.form().dbResultado->currentIndex().row(), 0);
    EXPECT_EQ(w.form().tabs->currentWidget(), &tab);
}
