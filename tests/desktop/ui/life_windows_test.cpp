// The inventory's life and the preferences from the windows, on the offscreen platform and
// the embedded engine: the main window is made over a company database the way the login
// leaves it, dialogs are driven as real widgets and messages are answered through Messages.
#include "desktop/ui/main_window.h"
#include "desktop/ui/password_dialog.h"
#include "desktop/ui/preferences_dialog.h"
#include "desktop/ui/qr_sample_window.h"
#include "desktop/ui/start_inventory_dialog.h"
#include "desktop/ui/tracked_list_dialog.h"

#include "desktop/inventory/inventory_life.h"
#include "desktop/inventory/login.h"
#include "desktop/inventory/settings_store.h"

#include "desktop/ui/administration_tab.h"
#include "desktop/ui/result_tab.h"
#include "ui_administration_tab.h"
#include "ui_main_window.h"
#include "ui_result_tab.h"
#include "ui_password_dialog.h"
#include "ui_preferences_dialog.h"
#include "ui_start_inventory_dialog.h"
#include "ui_tracked_list_dialog.h"

#include "company_fixture.h"
#include "desktop_test_support.h"
#include "main_window_harness.h"
#include "erp_folder.h"
#include "failing_reads.h"
#include "firebird_env.h"
#include "life_fixture.h"
#include "scripted_choices.h"

#include "db/db.h"
#include "scripted_messages.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace desktopui;

namespace {
// Clicks a check box on its indicator (a wide box takes clicks on its indicator and text only).
void tick(QCheckBox *box)
{
    // The point sits six pixels in from the left edge, halfway down. On a box 20 pixels high that
    // is (6, 10), which falls on the indicator rather than on the caption.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}
} // namespace

using namespace desktoptest;
using namespace testenv;
using inventory::Scope;
namespace keys = inventory::keys;
namespace names = inventory::names;
namespace texts = inventory::life_texts;

namespace {

// The fixture objects used below (erp, desk, scripted, modals) are not declared in this class.
// Each test reaches the company database, the main window harness, the recorded messages and the
// modal handlers through them.
class LifeWindowsTest : public MainWindowTest {
protected:
    // Runs `act` on the modal dialog of type T as soon as it is shown.
    template <class T>
    void whenShown(std::function<void(T *)> act)
    {
        // A modal dialog blocks in its own event loop once shown. The handler must therefore be
        // registered before the call that opens the dialog, and `act` runs inside that loop.
        modals.whenShown<T>(std::move(act));
    }
    // The password dialog answers with `typed` and "Aceptar".
    void typePassword(const QString &typed)
    {
        // `typed` is captured by value because the lambda runs later, when the next password
        // dialog appears. Each call answers exactly one dialog, so every protected action in a
        // test needs its own call first.
        whenShown<TfrmPassword>([typed](TfrmPassword *d) {
            QTest::keyClicks(d->form().Edit1, typed);
            QTest::mouseClick(d->form().Button1, Qt::LeftButton);
        });
    }

    // Opens the main window as the login would, for the given warehouse and user. Warehouse 0
    // stands for a workstation with no stored warehouse. The start-up is checked with EXPECT, so
    // the test still gets the window and can check what was shown instead.
    TfmPrincipal &open(int warehouse, const QString &user = QStringLiteral("SYSDBA"))
    {
        TfmPrincipal &w = desk.open(erp.fixture.companyParams, warehouse, user);
        EXPECT_TRUE(desk.started);
        return w;
    }
    // The usual case: the scope made for the fixture, as SYSDBA.
    TfmPrincipal &open() { return open(scope.warehouseId); }

    void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Turns the password on for the scope and stores `password`. Each flag in `flags` is then set
    // to 'S'; the tests use the SCONTEO1..3 and INICIALIZAR flags to make that action ask for the
    // password.
    void askFor(const QStringList &flags, const QString &password = QStringLiteral("jefe"))
    {
        erp.setParameter(scope, QStringLiteral("PASSHABILITADO"), QStringLiteral("S"));
        erp.setParameter(scope, QStringLiteral("PASS"), password);
        for (const QString &f : flags)
            erp.setParameter(scope, f, QStringLiteral("S"));
    }
    // Drives the start dialog and calls the click handler directly rather than pressing the
    // button. The start question is answered through the scripted messages.
    void start(bool openDoor)
    {
        whenShown<TfmIniciaInv>([openDoor](TfmIniciaInv *d) {
            // The door box must be checked before "Aceptar", because after a start the dialog no
            // longer lets it change.
            if (openDoor)
                d->form().chPuertaAbie->setChecked(true);
            QTest::mouseClick(d->form().Button1, Qt::LeftButton);
        });
        // Goes through the window held by the harness, so the helper works after a test opens the
        // window by hand.
        desk.main->inventoryLife().BitBtn19Click();
    }
    // Reads the close flag of count `count` for this scope: for example, flag(2) reads
    // CONTEO2_CERRADO, 'S' when closed and 'N' when open.
    QString flag(int count) { return erp.parameter(scope, QStringLiteral("CONTEO%1_CERRADO").arg(count)); }
    int events(const QString &name)
    {
        // Counts only the events of this test's warehouse and branch, so rows that belong to other
        // scopes do not change the result.
        return erp.count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_EVENTOS WHERE EVENTO = :E AND ALMACEN_ID = :A "
                                        "AND SUCURSAL_ID = :S"),
                         {{QStringLiteral("E"), name}, {QStringLiteral("A"), scope.warehouseId},
                          {QStringLiteral("S"), scope.branchId}});
    }

    // Built after the base fixture, so `erp` already exists. The name "Central" is what later
    // tests read back in the window title and the warehouse combo.
    Scope scope = erp.addScope(QStringLiteral("Central"));
};

// ---- start ------------------------------------------------------------------------------

TEST_F(LifeWindowsTest, AnInventoryStartsInEachDoorMode)
{
    // A fresh scope: no start label, no elapsed-time label and the elapsed timer stopped.
    TfmPrincipal &w = open();
    Ui::TfmPrincipal &f = w.form();
    EXPECT_EQ(f.lInvPuertaAbie->text(), u"No se ha iniciado el Inventario");
    EXPECT_TRUE(f.lTTrans->isHidden());
    EXPECT_FALSE(w.inventoryLife().Timer1().isActive());

    // "No" to the question: the dialog stays, nothing is written.
    scripted.messages().answerNext(ui::MessageAnswer::No);
    // The No is queued before the lambda runs. "Aceptar" therefore asks, gets No and leaves the
    // dialog open, and "Cancelar" (Button2) is what closes it.
    whenShown<TfmIniciaInv>([&](TfmIniciaInv *d) {
        EXPECT_EQ(d->windowTitle(), u"Indicar la fecha y hora del inicio del inventario.");
        EXPECT_EQ(d->form().lEstado->text(), texts::notStarted);
        EXPECT_TRUE(d->form().chPuertaAbie->isEnabled());
        EXPECT_FALSE(d->form().chPuertaAbie->isChecked());
        QTest::mouseClick(d->form().Button1, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        QTest::mouseClick(d->form().Button2, Qt::LeftButton);
    });
    w.inventoryLife().BitBtn19Click();
    // Only the question was shown: no confirmation, and the event check below shows that no start
    // event was written.
    EXPECT_EQ(scripted.texts(), QStringList{texts::startQuestion(QStringLiteral("N"))});
    EXPECT_EQ(events(QStringLiteral("Inicializa")), 0);

    // Closed door.
    scripted.messages().shown.clear();
    start(false);
    // With the default answer, the question is followed by the confirmation for closed door ("N").
    EXPECT_EQ(scripted.texts(), (QStringList{texts::startQuestion(QStringLiteral("N")),
                                             texts::startedMessage(QStringLiteral("N"))}));
    // The start event records the door mode, here 'N' for closed door.
    EXPECT_EQ(erp.one(QStringLiteral("SELECT ES_PUERTA_ABIERTA FROM QDARVELO_EVENTOS WHERE EVENTO = 'Inicializa'"))[0]
                  .toString(),
              u"N");
    EXPECT_EQ(f.lInvPuertaAbie->text(), u"Inventario a puerta Cerrada");
    EXPECT_FALSE(f.lTTrans->isHidden());
    EXPECT_TRUE(f.lTTrans->text().startsWith(u"Fecha hora inicio: ")) << f.lTTrans->text().toStdString();
    EXPECT_TRUE(w.inventoryLife().Timer1().isActive());
    // Once started, the door mode can no longer be changed from the start dialog.
    EXPECT_FALSE(w.inventoryLife().startDialog().form().chPuertaAbie->isEnabled());
    EXPECT_FALSE(w.administration().form().btnDescargarUnitech->isHidden());

    // Starting again shows the stored start and writes nothing.
    scripted.messages().shown.clear();
    QString status;
    // The status label is read while the dialog is up, before "Aceptar" hides it.
    whenShown<TfmIniciaInv>([&](TfmIniciaInv *d) {
        status = d->form().lEstado->text();
        QTest::mouseClick(d->form().Button1, Qt::LeftButton);
    });
    w.inventoryLife().BitBtn19Click();
    // A separate InventoryLife over the same company and scope reads the stored start time, so the
    // expected text does not depend on the window's own state.
    const QDateTime at = inventory::InventoryLife(erp.company(), scope, {}).startTime().value();
    EXPECT_EQ(status, texts::startStatus(at));
    EXPECT_EQ(scripted.texts(), (QStringList{texts::startQuestion(QStringLiteral("N")), texts::alreadyStarted(at)}));
    // Still a single start event: a second start only reports the stored one.
    EXPECT_EQ(events(QStringLiteral("Inicializa")), 1);

    // After a reset, open door.
    ASSERT_TRUE(w.inventoryLife().Inicializartabla1Click());
    // The reset returns the window to the not-started state and re-enables the door box.
    EXPECT_EQ(f.lInvPuertaAbie->text(), u"No se ha iniciado el Inventario");
    EXPECT_TRUE(w.inventoryLife().startDialog().form().chPuertaAbie->isEnabled());
    EXPECT_FALSE(w.inventoryLife().Timer1().isActive());
    // After a reset the timer is back at half a second, ready for the first quick update.
    EXPECT_EQ(w.inventoryLife().Timer1().interval(), 500);
    scripted.messages().shown.clear();
    start(true);
    EXPECT_EQ(scripted.texts().last(), texts::startedMessage(QStringLiteral("S")));
    EXPECT_EQ(f.lInvPuertaAbie->text(), u"Inventario a puerta abierta");
    // On an open-door start the elapsed label is filled at once, with zero elapsed time.
    EXPECT_EQ(f.lTTrans->text(), u"0 Dias. 0 Hrs. 0 mins.");
    // An open door hides the Unitech download, disables Editar1, the Unitech menu and the article
    // generation action, and hides the grid editing label.
    EXPECT_TRUE(w.administration().form().btnDescargarUnitech->isHidden());
    EXPECT_FALSE(w.administration().findChild<QAction *>(QStringLiteral("Editar1"))->isEnabled());
    EXPECT_FALSE(f.menuUnitech->isEnabled());
    EXPECT_FALSE(f.actGenerarArticulos->isEnabled());
    EXPECT_TRUE(w.administration().form().lEditarGrid->isHidden());
    EXPECT_TRUE(w.inventoryLife().startDialog().form().chPuertaAbie->isChecked());
    EXPECT_FALSE(w.inventoryLife().startDialog().form().chPuertaAbie->isEnabled());

    // The timer fills the label after half a second, then every minute.
    f.lTTrans->clear();
    // Setting 500 ms again restarts the quick first tick. The wait succeeds once a tick has run
    // and moved the timer to 60000 ms; 30 s is only an upper bound for a slow machine.
    w.inventoryLife().Timer1().setInterval(500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.inventoryLife().Timer1().interval() == 60000; }, 30000));
    EXPECT_EQ(f.lTTrans->text(), u"0 Dias. 0 Hrs. 0 mins.");
    EXPECT_EQ(w.inventoryLife().Timer1().interval(), 60000);
}

TEST_F(LifeWindowsTest, AStartWithoutAWarehouseWritesNothing)
{
    // Not SYSDBA: the missing preferences are a message, not the dialog.
    TfmPrincipal &w = open(0, QStringLiteral("almacenista"));
    // Without a warehouse, a user other than SYSDBA gets only this message; the preferences dialog
    // is not opened.
    EXPECT_EQ(scripted.texts(), QStringList{QStringLiteral("No se ha configurado las preferencias de la empresa, es "
                                                           "necesario que ingrese con el usuario Sysdba")});
    scripted.messages().shown.clear();
    // "Aceptar" does not close the dialog without a warehouse, so the lambda has to reject it
    // itself.
    whenShown<TfmIniciaInv>([](TfmIniciaInv *d) {
        QTest::mouseClick(d->form().Button1, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        d->reject();
    });
    w.inventoryLife().BitBtn19Click();
    // With no warehouse the start is refused with its own message, and no event of any scope is
    // written.
    EXPECT_EQ(scripted.texts().last(), texts::startWithoutWarehouse);
    EXPECT_EQ(erp.count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_EVENTOS")), 0);
    // The reset without a warehouse returns false and shows its own message.
    EXPECT_FALSE(w.inventoryLife().Inicializartabla1Click());
    EXPECT_EQ(scripted.texts().last(), texts::resetWithoutWarehouse);
}

// ---- the close boxes --------------------------------------------------------------------

TEST_F(LifeWindowsTest, ClosedDoorCountsCloseInOrderUnderThePassword)
{
    // All three close boxes are protected by the password.
    askFor({QStringLiteral("SCONTEO1"), QStringLiteral("SCONTEO2"), QStringLiteral("SCONTEO3")});
    TfmPrincipal &w = open();
    start(false);
    EXPECT_EQ(w.closeBox(1)->text(), u"Cerrar Conteo 1 e iniciar Conteo 2.");
    EXPECT_TRUE(w.closeBox(1)->isEnabled());
    EXPECT_FALSE(w.closeBox(2)->isEnabled());
    EXPECT_FALSE(w.closeBox(3)->isEnabled());
    // Only the open count's column gets a cell colour: CONTEO1 has one, CONTEO2 none.
    EXPECT_TRUE(w.inventoryLife().dbPrincipalCalcCellColors(QStringLiteral("CONTEO1")).isValid());
    EXPECT_FALSE(w.inventoryLife().dbPrincipalCalcCellColors(QStringLiteral("CONTEO2")).isValid());

    // Box 2 cannot be clicked while count 1 is open.
    click(w.closeBox(2));
    // Box 2 is disabled while count 1 is open, so the click leaves it unchecked.
    EXPECT_FALSE(w.closeBox(2)->isChecked());

    // A wrong password leaves count 1 open; the next tick asks again.
    scripted.messages().shown.clear();
    // The stored password differs from this one only in case; the comparison refuses it.
    typePassword(QStringLiteral("Jefe"));
    click(w.closeBox(1));
    // A refused password shows only its message: no close question, no flag and no event.
    EXPECT_EQ(scripted.texts(), QStringList{texts::invalidPassword});
    EXPECT_FALSE(w.closeBox(1)->isChecked());
    EXPECT_EQ(flag(1), u"N");
    EXPECT_EQ(events(QStringLiteral("CerrarC1")), 0);

    // Enter in the password moves to "Aceptar" and accepts nothing by itself.
    bool stillShown = false;
    // Return in the edit field only moves focus to "Aceptar" and the dialog stays up. A second
    // Return on the focused button accepts it.
    whenShown<TfrmPassword>([&](TfrmPassword *d) {
        EXPECT_EQ(d->windowTitle(), u"Ingrese la contraseña de supervisor");
        EXPECT_EQ(d->form().Edit1->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(d->form().Edit1->text().isEmpty());
        QTest::keyClicks(d->form().Edit1, QStringLiteral("jefe"));
        QTest::keyClick(d->form().Edit1, Qt::Key_Return);
        stillShown = d->isVisible();
        EXPECT_EQ(QApplication::focusWidget(), d->form().Button1);
        QTest::keyClick(d->form().Button1, Qt::Key_Return);
    });
    scripted.messages().shown.clear();
    click(w.closeBox(1));
    EXPECT_TRUE(stillShown);
    // The window records that the last password was accepted.
    EXPECT_TRUE(w.inventoryLife().passwordAccepted());
    // With the password given, closing count 1 shows no question and no message.
    EXPECT_TRUE(scripted.texts().isEmpty()) << scripted.texts().join(u'|').toStdString();
    EXPECT_TRUE(w.closeBox(1)->isChecked());
    EXPECT_EQ(flag(1), u"S");
    EXPECT_EQ(events(QStringLiteral("CerrarC1")), 1);
    EXPECT_TRUE(w.closeBox(2)->isEnabled());
    EXPECT_TRUE(w.inventoryLife().dbPrincipalCalcCellColors(QStringLiteral("CONTEO2")).isValid());

    typePassword(QStringLiteral("jefe"));
    click(w.closeBox(2));
    EXPECT_EQ(flag(2), u"S");
    // Closing count 2 disables box 1 and enables box 3, so the counts keep their order.
    EXPECT_FALSE(w.closeBox(1)->isEnabled());
    EXPECT_TRUE(w.closeBox(3)->isEnabled());
    // The newly open count 3 column takes this exact cell colour.
    EXPECT_EQ(w.inventoryLife().dbPrincipalCalcCellColors(QStringLiteral("CONTEO3")), QColor(0xC0, 0xDC, 0xC0));

    typePassword(QStringLiteral("jefe"));
    click(w.closeBox(3));
    EXPECT_EQ(flag(3), u"S");
    EXPECT_FALSE(w.closeBox(2)->isEnabled());
    // With all three counts closed, no column is coloured.
    EXPECT_FALSE(w.inventoryLife().dbPrincipalCalcCellColors(QStringLiteral("CONTEO3")).isValid());

    // Closed door: count 3 reopens without a password; its event stays.
    click(w.closeBox(3));
    // No password is queued before this click: on closed door, reopening count 3 needs none.
    EXPECT_EQ(flag(3), u"N");
    EXPECT_FALSE(w.closeBox(3)->isChecked());
    EXPECT_TRUE(w.closeBox(2)->isEnabled());
    // Reopening does not remove the close event already written.
    EXPECT_EQ(events(QStringLiteral("CerrarC3")), 1);
    // Closing it again writes no second event.
    typePassword(QStringLiteral("jefe"));
    click(w.closeBox(3));
    EXPECT_EQ(flag(3), u"S");
    // A second close of count 3 finds its event present and writes no other.
    EXPECT_EQ(events(QStringLiteral("CerrarC3")), 1);
}

// No password is set here, so each close goes through the question instead.
TEST_F(LifeWindowsTest, OpenDoorCountsOneAndTwoStayClosed)
{
    TfmPrincipal &w = open();
    start(true);

    // "No" to the question leaves count 1 open.
    scripted.messages().shown.clear();
    scripted.messages().answerNext(ui::MessageAnswer::No);
    // The queued No is used by the close question, and count 1 stays open.
    click(w.closeBox(1));
    EXPECT_EQ(scripted.texts(), QStringList{texts::closeQuestion(1)});
    EXPECT_FALSE(w.closeBox(1)->isChecked());
    EXPECT_EQ(flag(1), u"N");

    scripted.messages().shown.clear();
    click(w.closeBox(1));
    // A Yes closes count 1 and is followed by the message that count 2 is now open.
    EXPECT_EQ(scripted.texts(), (QStringList{texts::closeQuestion(1), texts::nextCountOpened(1)}));
    EXPECT_EQ(flag(1), u"S");
    EXPECT_EQ(events(QStringLiteral("CerrarC1")), 1);

    // Unticking closed count 1 ticks it again without a message.
    scripted.messages().shown.clear();
    // On open door a closed count 1 cannot be reopened: the box is ticked again silently and the
    // flag stays 'S'.
    click(w.closeBox(1));
    EXPECT_TRUE(w.closeBox(1)->isChecked());
    EXPECT_EQ(flag(1), u"S");
    EXPECT_TRUE(scripted.texts().isEmpty());

    // Count 2 closes with the default answer and its own "next count" message.
    click(w.closeBox(2));
    EXPECT_EQ(flag(2), u"S");
    EXPECT_EQ(scripted.texts().last(), texts::nextCountOpened(2));
    // Unticking closed count 2 ticks it again with the message.
    scripted.messages().shown.clear();
    click(w.closeBox(2));
    EXPECT_TRUE(w.closeBox(2)->isChecked());
    EXPECT_EQ(flag(2), u"S");
    // Count 2 is ticked again too, but with a message explaining why it cannot be reopened.
    EXPECT_EQ(scripted.texts(), QStringList{texts::cannotReopenCount2});

    // Count 3: no question; it can be reopened, its event stays.
    scripted.messages().shown.clear();
    // Count 3 closes without any question or message.
    click(w.closeBox(3));
    EXPECT_EQ(flag(3), u"S");
    EXPECT_TRUE(scripted.texts().isEmpty());
    // Unlike counts 1 and 2, count 3 can be reopened on open door; its close event remains.
    click(w.closeBox(3));
    EXPECT_EQ(flag(3), u"N");
    EXPECT_EQ(events(QStringLiteral("CerrarC3")), 1);
}

TEST_F(LifeWindowsTest, TrackedArticlesBlockTheCloseAndAreListed)
{
    // The scope's DISCRETOS parameter is set to 'N' before the two tracked articles are added.
    erp.setParameter(scope, QStringLiteral("DISCRETOS"), QStringLiteral("N"));
    const int drill = erp.addArticle(QStringLiteral("Taladro"), QStringLiteral("S"));
    erp.addCountRow(scope, drill, QStringLiteral("TAL-1"), QStringLiteral("2"));
    const int bag = erp.addArticle(QStringLiteral("Bolsa"), QStringLiteral("N"), QStringLiteral("N"));
    // The two articles added above are the ones the close will list below, as "Con Seguimiento"
    // and "No Almacenable".
    erp.addCountRow(scope, bag, QStringLiteral("BOL-1"), QStringLiteral("1"));
    TfmPrincipal &w = open();
    // A scratch folder for the log, so the saved file can be read back.
    const QString logFolder = testenv::scratchFolder();

    QStringList listed;
    QString logPath;
    // The list is modal during the close. The lambda reads it, saves the log and closes it before
    // the close attempt returns.
    whenShown<TfmSeguimiento>([&](TfmSeguimiento *d) {
        EXPECT_EQ(d->windowTitle(), u"Artículos con Seguimiento o No Almacenables");
        // Enter closes the list; it never deletes rows.
        EXPECT_TRUE(d->form().btnCerrar->isDefault());
        EXPECT_FALSE(d->form().btnEliminarPartidas->isDefault());
        EXPECT_FALSE(d->form().btnEliminarPartidas->autoDefault());
        listed = d->lines();
        d->setLogFolder(logFolder);
        // A fixed clock makes the log name predictable. The name is built from day, Spanish month
        // abbreviation, year, hour and minute, as the expected path shows.
        d->setClock([] { return QDateTime(QDate(2024, 12, 16), QTime(9, 5)); });
        QTest::mouseClick(d->form().btnGuardarLog, Qt::LeftButton);
        logPath = logFolder + u"/Log16_dic_2024_09_05.txt"_qs;
        // Opened by a close, its list of rows is empty: nothing is deleted.
        QTest::mouseClick(d->form().btnEliminarPartidas, Qt::LeftButton);
        // Closing the list ends the close attempt, which leaves count 1 open.
        QTest::mouseClick(d->form().btnCerrar, Qt::LeftButton);
    });
    scripted.messages().shown.clear();
    click(w.closeBox(1));
    // Non-storable articles are listed before tracked ones.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("No Almacenable: BOL-1  Bolsa"),
                                   QStringLiteral("Con Seguimiento: TAL-1  Taladro")}));
    // The first message explains the problem. The second confirms the saved log with its full path
    // after a carriage return.
    EXPECT_EQ(scripted.texts().first(), texts::trackedProblem);
    EXPECT_EQ(scripted.texts().at(1), QStringLiteral("Log guardado correctamente:\r") + logPath);
    // The log holds the listed lines, each ended by CR LF.
    EXPECT_EQ(fileBytes(logPath), QByteArray("No Almacenable: BOL-1  Bolsa\r\nCon Seguimiento: TAL-1  Taladro\r\n"));
    // The delete button, pressed with an empty list, removed neither count row.
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_INVENTARIO"), scope), 2);
    EXPECT_FALSE(w.closeBox(1)->isChecked());
    EXPECT_EQ(flag(1), u"N");
    EXPECT_EQ(events(QStringLiteral("CerrarC1")), 0);
}

TEST_F(LifeWindowsTest, TheListDeletesTheRowsItIsGiven)
{
    // Two rows of one article at two locations: only the row given is deleted, with its lots.
    const int a = erp.addArticle(QStringLiteral("Lote"), QStringLiteral("L"));
    // The id of the first count row, which is the only one handed to the list for deletion.
    const int row = erp.addCountRow(scope, a, QStringLiteral("LOT"), QStringLiteral("3"));
    // A lot is attached to that row, so the deletion must remove it as well.
    erp.addLot(scope, row, a, QStringLiteral("L1"), 1, 3.0);
    // A second row of the same article at another location, which must survive.
    const int kept = erp.addCountRowAt(scope, a, QStringLiteral("LOT2"), QStringLiteral("B02"), QStringLiteral("1"));
    TfmPrincipal &w = open();
    // The list is given exactly one row id, and the deletion's confirmation is answered Yes.
    w.inventoryLife().trackedList().setRowsToDelete(erp.company(), scope, {row});
    scripted.messages().answerNext(ui::MessageAnswer::Yes);
    w.inventoryLife().trackedList().deleteRows();
    EXPECT_EQ(erp.count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :R"),
                        {{QStringLiteral("R"), row}}),
              0);
    EXPECT_EQ(erp.count(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :R"),
                        {{QStringLiteral("R"), kept}}),
              1);
    // Both lot tables end empty for the scope: the deleted row's lot went with it, and the kept
    // row had none.
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_INVENTARIO_DISC"), scope), 0);
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_INVENT_DISC_EXIST"), scope), 0);
    // After the deletion the main window's tabs are left on index 3.
    EXPECT_EQ(w.form().tabs->currentIndex(), 3);
}

// ---- the reset --------------------------------------------------------------------------

TEST_F(LifeWindowsTest, TheResetAsksThenClearsTheScope)
{
    // Only the reset is protected by the password here.
    askFor({QStringLiteral("INICIALIZAR")});
    const int a = erp.addArticle(QStringLiteral("Clavo"));
    erp.addCountRow(scope, a, QStringLiteral("CLA"), QStringLiteral("4"));
    // An unknown key, a start event and a closed count 1 give the reset something to clear in each
    // table.
    erp.addUnknownKey(scope, QStringLiteral("NOEXISTE"));
    erp.addEvent(scope, QStringLiteral("Inicializa"), QStringLiteral("N"));
    erp.setParameter(scope, QStringLiteral("CONTEO1_CERRADO"), QStringLiteral("S"));
    TfmPrincipal &w = open();
    Ui::TfmPrincipal &f = w.form();
    // The window reads the stored close flag at opening, so box 1 starts checked.
    EXPECT_TRUE(w.closeBox(1)->isChecked());
    EXPECT_EQ(w.countModel().rowCount(), 1);
    EXPECT_EQ(w.unknownKeysModel().rowCount(), 1);

    // A refused password, then "No" to the question: nothing changes.
    scripted.messages().shown.clear();
    // A wrong password stops the reset before its question.
    typePassword(QStringLiteral("otra"));
    f.actInicializarTablas->trigger();
    EXPECT_EQ(scripted.texts(), QStringList{texts::invalidPassword});
    typePassword(QStringLiteral("jefe"));
    // The password is accepted this time, so the next message is the question, answered No.
    scripted.messages().answerNext(ui::MessageAnswer::No);
    f.actInicializarTablas->trigger();
    // The reset question is shown as a warning.
    EXPECT_EQ(scripted.messages().shown.back().kind, ui::MessageKind::Warning);
    EXPECT_EQ(scripted.texts().last(), texts::resetQuestion);
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_INVENTARIO"), scope), 1);

    typePassword(QStringLiteral("jefe"));
    // Password and default answer together: the reset runs.
    f.actInicializarTablas->trigger();
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_INVENTARIO"), scope), 0);
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_EVENTOS"), scope), 0);
    EXPECT_EQ(flag(1), u"N");
    // The reset clears the close flags but keeps the scope's parameters, such as the password.
    EXPECT_EQ(erp.parameter(scope, QStringLiteral("PASS")), u"jefe");
    EXPECT_FALSE(w.closeBox(1)->isChecked());
    EXPECT_EQ(w.countModel().rowCount(), 0);
    // The unknown keys are emptied in the table and in the window's model.
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_INEXISTENTES"), scope), 0);
    EXPECT_EQ(w.unknownKeysModel().rowCount(), 0);
    EXPECT_EQ(f.lInvPuertaAbie->text(), u"No se ha iniciado el Inventario");
    // The elapsed-time label is left empty, as before any start.
    EXPECT_TRUE(f.lTTrans->text().isEmpty());
}

// ---- the preferences --------------------------------------------------------------------

TEST_F(LifeWindowsTest, SysdbaWithoutParametersGetsThePreferencesAndSavesANewRow)
{
    // A new warehouse with no parameters row. Opening it as SYSDBA brings up the preferences
    // dialog.
    const int w2 = addWarehouse(erp.company(), QStringLiteral("Bodega Norte"));
    // The highest parameter id before saving; the new row must take the next one. For example, 3
    // before means 4 for the new row.
    const int before = erp.count(QStringLiteral("SELECT MAX(PARAMETRO_ID) FROM QDARVELO_PARAMETROS"));
    bool shown = false;
    // Registered before opening, because the dialog appears during the window's start-up.
    whenShown<TfmPreferencias>([&](TfmPreferencias *d) {
        shown = true;
        Ui::TfmPreferencias &p = d->form();
        EXPECT_EQ(d->windowTitle(), u"Preferencias de la empresa");
        // The branch combo shows the head office and is disabled in this company.
        EXPECT_EQ(p.cbSucursales->currentText(), u"Matriz");
        EXPECT_FALSE(p.cbSucursales->isEnabled());
        EXPECT_EQ(p.wwDBLookupCombo1->currentText(), u"Bodega Norte");
        // A new row's defaults.
        EXPECT_FALSE(p.dbPorLinea->isChecked());
        EXPECT_FALSE(p.dbHabilitaPass->isChecked());
        EXPECT_FALSE(p.dbPass->isEnabled());
        EXPECT_FALSE(p.dbConteo1->isEnabled());
        EXPECT_FALSE(p.wwCheckBox1->isEnabled());
        EXPECT_FALSE(p.eSegundosAlerta->isEnabled());
        EXPECT_FALSE(p.dbgLineas->isEnabled());
        // Fifteen ports to choose from; the speed defaults to 9600.
        EXPECT_EQ(p.dbPort->count(), 15);
        EXPECT_EQ(p.dbSpeed->currentText(), u"9600");

        // Enabling the password unlocks its field and the count-editing option.
        tick(p.dbHabilitaPass);
        EXPECT_TRUE(p.dbPass->isEnabled());
        EXPECT_TRUE(p.dbEditarConteos->isEnabled());
        QTest::keyClicks(p.dbPass, QStringLiteral("Jefe 1"));
        tick(p.dbConteo3);
        // Ticking wwCheckBox3 enables wwCheckBox1.
        tick(p.wwCheckBox3);
        EXPECT_TRUE(p.wwCheckBox1->isEnabled());
        tick(p.dbACero);
        p.dbTolA->setValue(2.5);

        // Alerts on without seconds: the settings are written, the row is not.
        tick(p.cbTiempoAlerta);
        // Turning the alert on enables the seconds field, which is still empty.
        EXPECT_TRUE(p.eSegundosAlerta->isEnabled());
        // Index 2 is the entry the port setting reads back as COM3.
        p.dbPort->setCurrentIndex(2);
        p.Edit1->setText(QStringLiteral("/srv/sync/"));
        // Saving with the alert on and no seconds is refused and the dialog stays open. The
        // workstation settings are written anyway, and the fixture reports the missing parameters
        // row as "<sin fila>".
        QTest::mouseClick(p.Button1, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(scripted.texts().last(), u"Debe configurar los segundos de la duración de la alerta.");
        EXPECT_EQ(desk.settings.ReadSetting(keys::ProgramRead, names::TerminalPort), u"COM3");
        EXPECT_EQ(desk.settings.ReadSetting(keys::ProgramRead, names::PocketPcFolder), u"/srv/sync/");
        EXPECT_EQ(erp.parameter({w2, 1}, QStringLiteral("PASS")), u"<sin fila>");

        // At most three digits.
        QTest::keyClicks(p.eSegundosAlerta, QStringLiteral("1a2-34"));
        // The field drops the non-digits and stops at three digits: "1a2-34" gives "123", and
        // Backspace then leaves "12".
        EXPECT_EQ(p.eSegundosAlerta->text(), u"123");
        QTest::keyClick(p.eSegundosAlerta, Qt::Key_Backspace);
        EXPECT_EQ(p.eSegundosAlerta->text(), u"12");
        // With the seconds given, the save goes through and closes the dialog.
        QTest::mouseClick(p.Button1, Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
    });
    // Opening the new warehouse runs the dialog handler above during start-up.
    TfmPrincipal &w = open(w2);
    ASSERT_TRUE(shown);
    const Scope saved{w2, 1};
    // The new parameters row exists and carries the next id.
    EXPECT_EQ(erp.parameter(saved, QStringLiteral("PARAMETRO_ID")), QString::number(before + 1));
    EXPECT_EQ(erp.parameter(saved, QStringLiteral("PASS")), u"Jefe 1");
    EXPECT_EQ(erp.parameter(saved, QStringLiteral("PASSHABILITADO")), u"S");
    EXPECT_EQ(erp.parameter(saved, QStringLiteral("SCONTEO3")), u"S");
    EXPECT_EQ(erp.parameter(saved, QStringLiteral("SCONTEO1")), u"N");
    // The saved row holds the choices made in the dialog, with the close flags still open.
    EXPECT_EQ(erp.parameter(saved, QStringLiteral("DISCRETOS")), u"S");
    EXPECT_EQ(erp.parameter(saved, QStringLiteral("TIEMPO_ALERTA_APP")), u"12");
    EXPECT_EQ(erp.parameter(saved, QStringLiteral("CONTEO1_CERRADO")), u"N");
    EXPECT_EQ(erp.parameter(saved, QStringLiteral("TOLERANCIA_A")).toDouble(), 2.5);
    // The chosen warehouse and the terminal speed are stored in the workstation settings.
    EXPECT_EQ(desk.settings.ReadSetting(keys::ProgramRead, names::Warehouse), QString::number(w2));
    EXPECT_EQ(desk.settings.ReadSetting(keys::ProgramRead, names::TerminalSpeed), u"9600");
    // The zero option chosen in the preferences shows up on the result tab.
    EXPECT_TRUE(w.results().form().dbACero->isChecked());
    EXPECT_FALSE(w.form().btnCambiarLineas->isEnabled());
    // The Pocket PC folder keeps the trailing slash it was typed with.
    EXPECT_EQ(w.pocketPcFolder(), u"/srv/sync/");
}

TEST_F(LifeWindowsTest, PreferencesAskForThePasswordOfTheScopeTheyOpen)
{
    askFor({QStringLiteral("INICIALIZAR")});
    const Scope other = erp.addScope(QStringLiteral("Anexo"));
    erp.setParameter(other, QStringLiteral("PASSHABILITADO"), QStringLiteral("S"));
    erp.setParameter(other, QStringLiteral("INICIALIZAR"), QStringLiteral("S"));
    erp.setParameter(other, QStringLiteral("PASS"), QStringLiteral("anexo"));
    // A presentation of the other scope, used to see the dialog reload when that scope is chosen.
    erp.addPresentation(other, QStringLiteral("Caja del anexo"), 19, QStringLiteral("PIEZAS_CAJA"));
    TfmPrincipal &w = open();

    // The menu entry: the working scope's password first.
    scripted.messages().shown.clear();
    // The menu entry asks for the working scope's password first; a wrong one stops before the
    // dialog opens.
    typePassword(QStringLiteral("mala"));
    w.form().actPreferencias->trigger();
    EXPECT_EQ(scripted.texts(), QStringList{texts::invalidPassword});

    // The right password for the working scope opens the preferences.
    typePassword(QStringLiteral("jefe"));
    whenShown<TfmPreferencias>([&](TfmPreferencias *d) {
        Ui::TfmPreferencias &p = d->form();
        const int anexo = p.wwDBLookupCombo1->findText(QStringLiteral("Anexo"));
        ASSERT_GE(anexo, 0);
        EXPECT_EQ(d->scope().warehouseId, scope.warehouseId);
        EXPECT_TRUE(p.dbHabilitaPass->isChecked());
        // Another scope needs its own password: refused, nothing switches.
        typePassword(QStringLiteral("jefe"));
        p.wwDBLookupCombo1->setCurrentIndex(anexo);
        // The switch happens on the close-up handler, which is called after setting the index, as
        // the tests do each time.
        d->wwDBLookupCombo1CloseUp(anexo);
        // On a refusal the combo goes back to the working warehouse and nothing switches.
        EXPECT_EQ(p.wwDBLookupCombo1->currentText(), u"Central");
        EXPECT_EQ(w.context().WorkingWarehouseId, scope.warehouseId);
        EXPECT_EQ(d->scope().warehouseId, scope.warehouseId);
        // Accepted: the scope, its presentations and the main window switch.
        typePassword(QStringLiteral("anexo"));
        p.wwDBLookupCombo1->setCurrentIndex(anexo);
        d->wwDBLookupCombo1CloseUp(anexo);
        // With the other scope's own password, the window, the dialog, the presentations grid and
        // the stored warehouse all move to it.
        EXPECT_EQ(w.context().WorkingWarehouseId, other.warehouseId);
        EXPECT_EQ(d->scope().warehouseId, other.warehouseId);
        EXPECT_EQ(p.dbgPresentaciones->model()->rowCount(), 1);
        EXPECT_EQ(desk.settings.ReadSetting(keys::ProgramRead, names::Warehouse), QString::number(other.warehouseId));
        QTest::mouseClick(p.btnCerrar, Qt::LeftButton);
    });
    w.form().actPreferencias->trigger();
    // The window title follows the new scope once the dialog is closed.
    EXPECT_EQ(w.form().lbAplicacion->text(), u"Toma de Inventario Físico: Anexo");
    EXPECT_FALSE(w.preferences().isVisible());
}

TEST_F(LifeWindowsTest, AScopeThatCannotBeOpenedLeavesTheWindowsAndTheStoredWarehouseAsTheyWere)
{
    const Scope other = erp.addScope(QStringLiteral("Anexo"));
    // Lets the test make the company's next reads fail on demand.
    installFailingReads(erp.company());
    TfmPrincipal &w = open();
    TfmPreferencias &d = w.preferences();
    d.show();
    Ui::TfmPreferencias &p = d.form();
    const int anexo = p.wwDBLookupCombo1->findText(QStringLiteral("Anexo"));
    ASSERT_GE(anexo, 0);

    // The main window cannot read the other scope: nothing switches, nothing is stored.
    scripted.messages().shown.clear();
    // The next reads on the harness's connection fail, so the main window cannot read the chosen
    // scope.
    failNextReads(desk.company.attachment());
    p.wwDBLookupCombo1->setCurrentIndex(anexo);
    d.wwDBLookupCombo1CloseUp(anexo);
    // Exactly one message: the database error, with the engine's text after a carriage return.
    ASSERT_EQ(scripted.texts().size(), 1) << scripted.texts().join(u'|').toStdString();
    EXPECT_TRUE(scripted.texts().first().startsWith(u"Ha ocurrido un error con la base de datos:\r"_qs));
    // The working warehouse, the dialog's scope, the combo, the stored setting and the title all
    // keep the old scope.
    EXPECT_EQ(w.context().WorkingWarehouseId, scope.warehouseId);
    EXPECT_EQ(d.scope().warehouseId, scope.warehouseId);
    EXPECT_EQ(p.wwDBLookupCombo1->currentText(), u"Central");
    EXPECT_EQ(desk.settings.ReadSetting(keys::ProgramRead, names::Warehouse), QString::number(scope.warehouseId));
    EXPECT_EQ(w.form().lbAplicacion->text(), u"Toma de Inventario Físico: Central");

    // Chosen again, it opens.
    p.wwDBLookupCombo1->setCurrentIndex(anexo);
    // Nothing else is armed, so the same choice now opens the scope and everything switches.
    d.wwDBLookupCombo1CloseUp(anexo);
    EXPECT_EQ(w.context().WorkingWarehouseId, other.warehouseId);
    EXPECT_EQ(d.scope().warehouseId, other.warehouseId);
    EXPECT_EQ(desk.settings.ReadSetting(keys::ProgramRead, names::Warehouse), QString::number(other.warehouseId));
    EXPECT_EQ(w.form().lbAplicacion->text(), u"Toma de Inventario Físico: Anexo");
    d.reject();
}

TEST_F(LifeWindowsTest, LinesPresentationsFolderAndTheQrSample)
{
    // Working by line enables the lines grid in the preferences.
    erp.setParameter(scope, QStringLiteral("POR_LINEA"), QStringLiteral("S"));
    const int line = erp.addLine(QStringLiteral("Herramientas"));
    erp.addArticle(QStringLiteral("Martillo"));
    // Every article is moved into the new line, so the line added below counts its articles.
    exec(erp.company(), QStringLiteral("UPDATE ARTICULOS SET LINEA_ARTICULO_ID = :L"), {{QStringLiteral("L"), line}});
    TfmPrincipal &w = open();
    TfmPreferencias &d = w.preferences();
    d.show();
    Ui::TfmPreferencias &p = d.form();
    EXPECT_TRUE(p.dbgLineas->isEnabled());

    scripted.messages().shown.clear();
    p.dbLinea->setCurrentIndex(p.dbLinea->findText(QStringLiteral("Herramientas")));
    // Adding the line fills its grid and shows the article count in the footer.
    click(p.btnAgregarLinea);
    EXPECT_EQ(p.dbgLineas->model()->rowCount(), 1);
    EXPECT_EQ(p.lFooter->text(), u"Artículos: 1");
    // Adding the same line again is refused with a message.
    click(p.btnAgregarLinea);
    EXPECT_EQ(scripted.texts(), QStringList{QStringLiteral("Ya está registrada esa línea de artículos.")});

    scripted.messages().shown.clear();
    // Each click fails on the first missing piece, in order: the name, the particular column, its
    // role, and finally a column that does not hold a quantity.
    click(p.btnAgregarPresentacion);
    p.edNombrePres->setText(QStringLiteral("Caja"));
    click(p.btnAgregarPresentacion);
    p.cbDatoParticular->setEditText(QStringLiteral("MARCA"));
    click(p.btnAgregarPresentacion);
    p.dblRoles_Claves_Art->setCurrentIndex(p.dblRoles_Claves_Art->findText(QStringLiteral("Código de caja")));
    click(p.btnAgregarPresentacion);
    EXPECT_EQ(scripted.texts(),
              (QStringList{QStringLiteral("Debe indicar un nombre."),
                           QStringLiteral("Debe indicar el dato particular para la cantidad."),
                           QStringLiteral("Debe indicar el rol del dato particular."),
                           inventory::preferences_texts::notAQuantityColumn(QStringLiteral("MARCA"))}));
    EXPECT_EQ(p.dbgPresentaciones->model()->rowCount(), 0);
    // With a quantity column chosen, the presentation is added.
    p.cbDatoParticular->setCurrentIndex(p.cbDatoParticular->findText(QStringLiteral("PIEZAS_CAJA")));
    click(p.btnAgregarPresentacion);
    EXPECT_EQ(p.dbgPresentaciones->model()->rowCount(), 1);

    // The chooser returns a path without a trailing slash; the field adds one.
    d.setFolderChooser([](const QString &) { return QStringLiteral("/srv/sync"); });
    click(p.Button2);
    EXPECT_EQ(p.Edit1->text(), u"/srv/sync/");

    // The sample window is modal: the handler checks its title and size and accepts it.
    whenShown<TForm21>([](TForm21 *qr) {
        EXPECT_EQ(qr->windowTitle(), u"Estructura QR");
        EXPECT_EQ(qr->size(), QSize(284, 262));
        qr->accept();
    });
    click(p.btnTokenAcceso);
    // The image is sampled every 4 pixels in each direction. A code shows between one fifth and
    // four fifths dark samples, which rules out a blank or a solid image. For a 200 x 200 image:
    // 2500 samples, and bounds 500 and 2000.
    const QImage image = d.qrSample().image();
    EXPECT_EQ(d.qrSample().text(), u"#QR,CLAVE_ARTICULO,LOTE,FECHA_CADUCIDAD_DD/MM/YYYY");
    ASSERT_FALSE(image.isNull());
    int dark = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            dark += qGray(image.pixel(x, y)) < 128;
    const int samples = (image.height() / 4) * (image.width() / 4);
    EXPECT_GT(dark, samples / 5);
    EXPECT_LT(dark, samples * 4 / 5);
    d.reject();
}

TEST_F(LifeWindowsTest, AWorkstationWithoutAWarehouseChoosesOneBeforeClosing)
{
    bool refused = false;
    whenShown<TfmPreferencias>([&](TfmPreferencias *d) {
        Ui::TfmPreferencias &p = d->form();
        // No warehouse is stored, so the warehouse combo starts with nothing selected.
        EXPECT_EQ(p.wwDBLookupCombo1->currentIndex(), -1);
        // No closing (nor saving) without a working warehouse.
        QTest::mouseClick(p.btnCerrar, Qt::LeftButton);
        // Closing is refused with a message while no warehouse is chosen, and the dialog stays up.
        refused = d->isVisible() && scripted.texts().last() == u"Debe configurar al menos un almacén.";
        // Saving is refused as well.
        QTest::mouseClick(p.Button1, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        const int central = p.wwDBLookupCombo1->findText(QStringLiteral("Central"));
        p.wwDBLookupCombo1->setCurrentIndex(central);
        // Choosing Central, then saving, closes the dialog.
        d->wwDBLookupCombo1CloseUp(central);
        QTest::mouseClick(p.Button1, Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
    });
    // Warehouse 0 makes the start-up open the preferences.
    TfmPrincipal &w = open(0);
    EXPECT_TRUE(refused);
    // The chosen warehouse becomes the working one and is stored on the workstation.
    EXPECT_EQ(w.context().WorkingWarehouseId, scope.warehouseId);
    EXPECT_EQ(desk.settings.ReadSetting(keys::ProgramRead, names::Warehouse), QString::number(scope.warehouseId));
    EXPECT_EQ(w.form().lbAplicacion->text(), u"Toma de Inventario Físico: Central");
}

TEST_F(LifeWindowsTest, ChoosingABranchSwitchesToItsFirstWarehouse)
{
    // Two branches besides the head office. Only Norte gets a warehouse in its catalogue, so Sur
    // is left empty.
    const int north = ErpFolder::addBranch(erp.company(), QStringLiteral("Norte"));
    ErpFolder::addBranch(erp.company(), QStringLiteral("Sur"));
    addToWarehouseCatalogue(erp.company(), 1, {scope.warehouseId});
    const Scope northScope = erp.addScope(QStringLiteral("Bodega Norte"), north);
    addToWarehouseCatalogue(erp.company(), north, {northScope.warehouseId});
    // Norte's scope has its own password, the reset flag and one line.
    erp.setParameter(northScope, QStringLiteral("PASSHABILITADO"), QStringLiteral("S"));
    erp.setParameter(northScope, QStringLiteral("INICIALIZAR"), QStringLiteral("S"));
    erp.setParameter(northScope, QStringLiteral("PASS"), QStringLiteral("norte"));
    erp.addScopeLine(northScope, erp.addLine(QStringLiteral("Pinturas")));

    // The window is built by hand so that branches are in use before the Login and the main window
    // are made. Settings, connection and results come first, then Login, then the window, then its
    // start-up.
    desk.results.BranchName = QStringLiteral("Matriz");
    desk.settings.WriteSetting(keys::ProgramWrite, scope.warehouseId, names::Warehouse);
    desk.company.connect(erp.fixture.companyParams);
    desk.results.user = QStringLiteral("SYSDBA");
    desk.results.UsesBranches = QStringLiteral("S");
    desk.login = std::make_unique<inventory::Login>(desk.settings, desk.company, desk.results, desk.choices);
    desk.main = std::make_unique<TfmPrincipal>(desk.company, desk.settings, desk.results, *desk.login);
    desk.main->show();
    ASSERT_TRUE(desk.main->startUp());
    // The start-up keeps the head office, branch 1, as the working branch.
    ASSERT_EQ(desk.main->context().WorkingBranchId, 1);

    TfmPreferencias &d = desk.main->preferences();
    d.show();
    Ui::TfmPreferencias &p = d.form();
    EXPECT_TRUE(p.cbSucursales->isEnabled());
    EXPECT_EQ(p.cbSucursales->currentText(), u"Matriz");
    // Only the head office's one warehouse is listed.
    EXPECT_EQ(p.wwDBLookupCombo1->count(), 1);

    // A branch without warehouses: "VACIO", and the scope stays.
    scripted.messages().shown.clear();
    const int south = p.cbSucursales->findText(QStringLiteral("Sur"));
    p.cbSucursales->setCurrentIndex(south);
    d.cbSucursalesCloseUp(south);
    // A branch with no warehouses shows "VACIO", and the branch combo goes back to the head
    // office.
    EXPECT_EQ(scripted.texts(), QStringList{QStringLiteral("VACIO")});
    EXPECT_EQ(p.cbSucursales->currentText(), u"Matriz");
    EXPECT_EQ(desk.main->context().WorkingWarehouseId, scope.warehouseId);

    // Norte asks for its own password, then becomes the scope with its lines.
    typePassword(QStringLiteral("norte"));
    // Norte's password is queued above, so choosing it switches the branch and its first
    // warehouse.
    const int n = p.cbSucursales->findText(QStringLiteral("Norte"));
    p.cbSucursales->setCurrentIndex(n);
    d.cbSucursalesCloseUp(n);
    EXPECT_EQ(desk.main->context().WorkingBranchId, north);
    EXPECT_EQ(desk.main->context().WorkingWarehouseId, northScope.warehouseId);
    EXPECT_EQ(d.scope().branchId, north);
    EXPECT_EQ(p.wwDBLookupCombo1->currentText(), u"Bodega Norte");
    // The dialog reloads Norte's parameters, so its line and password option show.
    EXPECT_EQ(p.dbgLineas->model()->rowCount(), 1);
    EXPECT_TRUE(p.dbHabilitaPass->isChecked());
    // The main window's branch label shows the new branch.
    EXPECT_EQ(desk.main->form().lsucursal->text(), u"Norte - ");
    EXPECT_EQ(desk.settings.ReadSetting(keys::ProgramRead, names::Warehouse), QString::number(northScope.warehouseId));
    d.reject();
}

// ---- the menu bar -----------------------------------------------------------------------

namespace {
// The captions of every entry under `actions`, sub-menus walked, as "Menu/Sub-menu/Entry".
void collectEntries(const QList<QAction *> &actions, const QString &path, QStringList &entries,
                    QSet<QAction *> &reached)
{
    // Separators are skipped. Every other action is recorded with its slash-separated path, and
    // its sub-menu is walked under that path.
    for (QAction *a : actions) {
        if (a->isSeparator())
            continue;
        // Sub-menu actions go into `reached` too, so the menus themselves can be checked
        // afterwards.
        reached.insert(a);
        const QString caption = path.isEmpty() ? a->text() : path + u'/' + a->text();
        entries << caption;
        if (a->menu())
            collectEntries(a->menu()->actions(), caption, entries, reached);
    }
}
} // namespace

TEST_F(LifeWindowsTest, EveryMenuEntryIsReachableFromTheMenuBar)
{
    TfmPrincipal &w = open();
    QStringList entries;
    QSet<QAction *> reached;
    // Starts at the menu bar's top-level actions with an empty path.
    collectEntries(w.form().menubar->actions(), QString(), entries, reached);
    // Each expected caption must appear at its exact menu path.
    for (const char *entry : {
             "Salir",
             "Herramientas/Importar el inventario físico desde archivo",
             "Herramientas/Funciones con dispositivo Android/Importar captura android desde archivo",
             "Herramientas/Funciones con dispositivo Android/Exportar artículos del almacén seleccionado",
             "Herramientas/Funciones con dispositivo Android/Exportar catálogo de almacenes",
             "Herramientas/Funciones con dispositivo Pocket PC/Agregar artículos de PocketPC (Data_prod.xml)",
             "Herramientas/Funciones con dispositivo Pocket PC/"
             "Verificar compatibilidad de claves ventrago con archivo XML",
             "Herramientas/Funciones con dispositivo Pocket PC/Generar archivo XML con catalogo de artículos",
             "Herramientas/Funciones con dispositivo Unitech/Agregar artículos del archivo Data.txt",
             "Herramientas/Funciones con dispositivo Unitech/Generar archivo TXT con catalogo de artículos",
             "Herramientas/Indicadores del inventario",
             "Herramientas/Inicializar tablas",
             "Herramientas/Preferencias de la empresa",
             "Herramientas/Asignar sucursal de la operación",
             "Otros Reportes/Artículos no contados",
             "Reporteador/Reporteador",
         })
        EXPECT_TRUE(entries.contains(QString::fromUtf8(entry))) << entry;
    // No action or sub-menu of the window is left out of the menu bar.
    for (QAction *a : w.findChildren<QAction *>()) {
        // Only actions whose names begin with "act" must be reachable from the menu bar.
        if (a->objectName().startsWith(u"act"))
            EXPECT_TRUE(reached.contains(a)) << a->objectName().toStdString();
    }
    // Each menu named "menu..." must be reached through its menu action.
    for (QMenu *m : w.form().menubar->findChildren<QMenu *>()) {
        if (m->objectName().startsWith(u"menu"))
            EXPECT_TRUE(reached.contains(m->menuAction())) << m->objectName().toStdString();
    }
}

// Renders the dialogs of the inventory's life and the preferences to PNG files under the build
// folder, for a reader to look at.
TEST_F(LifeWindowsTest, Screenshots)
{
    const QString folder = QStringLiteral(VI_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Turns the password on for the scope before the window opens.
    erp.setParameter(scope, QStringLiteral("PASSHABILITADO"), QStringLiteral("S"));
    TfmPrincipal &w = open();
    QStringList files;
    // Inside a lambda, a failed ASSERT returns from the lambda only. A save failure stops that one
    // shot and the test goes on with the others.
    const auto save = [&](QWidget *widget, const QString &name) {
        widget->adjustSize();
        const QString png = folder + u'/' + name + QStringLiteral(".png");
        ASSERT_TRUE(widget->grab().save(png));
        const QImage image(png);
        // A width over 100 pixels shows that the image was written and rendered with content.
        EXPECT_GT(image.width(), 100) << name.toStdString();
        files << png;
    };
    w.preferences().show();
    w.preferences().resize(1100, 760);
    // Lets the shown and resized dialog lay out before it is grabbed.
    QCoreApplication::processEvents();
    save(&w.preferences(), QStringLiteral("arvelo_preferencias"));
    w.preferences().reject();
    w.inventoryLife().startDialog().show();
    save(&w.inventoryLife().startDialog(), QStringLiteral("arvelo_inicio"));
    w.inventoryLife().startDialog().hide();
    w.inventoryLife().passwordDialog().show();
    save(&w.inventoryLife().passwordDialog(), QStringLiteral("arvelo_contrasenia"));
    w.inventoryLife().passwordDialog().hide();
    // The tracked list needs lines to show something.
    w.inventoryLife().trackedList().setLines({QStringLiteral("Con Seguimiento: TAL-1  Taladro"), QStringLiteral("No Almacenable: BOL-1  Bolsa")});
    w.inventoryLife().trackedList().show();
    save(&w.inventoryLife().trackedList(), QStringLiteral("arvelo_seguimiento"));
    w.inventoryLife().trackedList().hide();
    w.preferences().qrSample().setText(inventory::preferences_texts::qrSample);
    w.preferences().qrSample().show();
    save(&w.preferences().qrSample(), QStringLiteral("arvelo_estructura_qr"));
    w.preferences().qrSample().hide();
    // Prints every saved file on one line, so a reader can find them.
    std::printf("Capturas: %s\n", qPrintable(files.join(u' ')));
}

} // namespace
