// The administration tab and the capture import entry points as real widgets on the
// offscreen platform, over a real company database; dialogs are answered through Messages.
#include "desktop/ui/administration_tab.h"
#include "desktop/ui/capture_import_actions.h"
#include "desktop/ui/inventory_life_actions.h"
#include "desktop/ui/password_dialog.h"

#include "desktop_test_support.h"
#include "grid_company.h"
#include "scripted_choices.h"

#include "db/db.h"

#include "ui_administration_tab.h"
#include "ui_password_dialog.h"
#include "scripted_messages.h"
#include "widgets/progress_dialog.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using admingrid::CountRow;
using admingrid::Desk;
using desktopui::AdministrationTab;
using desktopui::CaptureImportActions;
using inventory::CountColumn;

namespace {

void ensureApplication()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "admin_grid_tests";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

QByteArray now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")).toLatin1();
}

class AdminTab : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        messages = std::make_shared<ui::ScriptedMessages>();
        previous = ui::Messages::install(messages);
        tab = std::make_unique<AdministrationTab>(desk.context);
        // The main window's supervisor check, as the main window wires it.
        life = std::make_unique<desktopui::InventoryLifeActions>(desk.context, login, *tab, nullptr);
        tab->supervisorCheck = [this](const QString &flag) { return life->supervisorCheck(flag); };
        modelTester = std::make_unique<QAbstractItemModelTester>(
            &tab->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        tab->setNumberFormat(text::NumberFormat::invariant());
        inventory::RegistrationPolicy policy;
        policy.numbers = text::NumberFormat::invariant();
        tab->imports().setRegistrationPolicy(policy);
        tab->imports().setProgramFolder(desk.folder);
        tab->imports().chooseFile = [this](const QString &folder, const QString &filter) {
            dialogs << folder + u'|' + filter;
            return chosen;
        };
    }
    void TearDown() override
    {
        modals.clear();
        modelTester.reset();
        life.reset();
        tab.reset();
        ui::Messages::install(previous);
    }

    QStringList texts() const
    {
        return messages->texts();
    }
    QString file(const QString &name, const QByteArray &bytes) const
    {
        const QString path = desk.folder + u'/' + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
    int rowOf(int id) const { return tab->model().rowOfId(id); }
    QString shownKeys() const
    {
        QStringList keys;
        for (const db::Row &r : tab->model().rows())
            keys << r["CLAVE"].toString() + u'@' + r["LOCALIZACION"].toString();
        return keys.join(u' ');
    }
    Ui::AdministrationTab &f() { return tab->form(); }
    // The scope asks for the supervisor password (PASS "jefe") under the request flags given.
    void askFor(const QStringList &flags)
    {
        desk.setParameters(QStringLiteral("PASSHABILITADO"), QStringLiteral("S"));
        desk.setParameters(QStringLiteral("PASS"), QStringLiteral("jefe"));
        for (const QString &flag : flags)
            desk.setParameters(flag, QStringLiteral("S"));
    }
    // The next password dialog is answered with `typed` and "Aceptar"; counts the dialogs shown.
    void typePassword(const QString &typed)
    {
        modals.whenShown<desktopui::TfrmPassword>([this, typed](desktopui::TfrmPassword *d) {
            ++passwordsAsked;
            QTest::keyClicks(d->form().Edit1, typed);
            QTest::mouseClick(d->form().Button1, Qt::LeftButton);
        });
    }

    Desk desk;
    desktoptest::ScriptedChoices choices;
    inventory::Login login{desk.settings, desk.company, desk.login, choices};
    std::unique_ptr<desktopui::InventoryLifeActions> life;
    desktoptest::ModalDialogs modals;
    int passwordsAsked = 0;
    std::shared_ptr<ui::ScriptedMessages> messages;
    std::shared_ptr<ui::Messages> previous;
    std::unique_ptr<AdministrationTab> tab;
    std::unique_ptr<QAbstractItemModelTester> modelTester;   // Qt's checks of the grid's model
    QStringList dialogs;
    QString chosen;
};

TEST_F(AdminTab, WithoutAWorkingWarehouseEveryEntryPointStopsAtCheckA)
{
    desk.context.WorkingWarehouseId = 0;
    file(QStringLiteral("data.txt"), "T100,1,1,A1,R1," + now() + "\r\n");
    const std::pair<const char *, std::function<void()>> entries[] = {
        {"inventory file", [&] { tab->imports().importInventoryFromFile(); }},
        {"serials file", [&] { tab->imports().importSerialsFromFile(); }},
        {"lots file", [&] { tab->imports().importLotsFromFile(); }},
        {"data.txt", [&] { tab->imports().addArticlesFromDataTxt(); }},
        {"Pocket PC button", [&] { f().btnImportarPocketPC->click(); }},
        {"Agregar", [&] { f().BitBtn1->click(); }},
    };
    for (const auto &[name, run] : entries) {
        SCOPED_TRACE(name);
        messages->shown.clear();
        run();
        EXPECT_EQ(texts(), QStringList{desktopui::kNoWorkingWarehouse});
        EXPECT_EQ(messages->shown.at(0).kind, ui::MessageKind::Information);
    }
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO")), 0);
}

TEST_F(AdminTab, CheckBAsksToStartTheInventoryAndGoesOnOnlyOnceItIsStarted)
{
    // No: the action ends.
    messages->answerNext(ui::MessageAnswer::No);
    tab->imports().importInventoryFromFile();
    ASSERT_EQ(texts(), QStringList{desktopui::kStartInventoryQuestion});
    EXPECT_EQ(messages->shown[0].kind, ui::MessageKind::Confirmation);
    EXPECT_EQ(messages->shown[0].buttons, ui::MessageButtons::YesNo);
    EXPECT_TRUE(dialogs.isEmpty());

    // Yes without a start dialog wired: nothing is started, the action ends.
    messages->answerNext(ui::MessageAnswer::Yes);
    tab->imports().importInventoryFromFile();
    EXPECT_TRUE(dialogs.isEmpty());

    // Yes, and the start dialog starts it: the file dialog follows.
    int starts = 0;
    QObject::connect(&tab->imports(), &desktopui::CaptureImportActions::startInventoryRequested, [&] {
        ++starts;
        desk.startInventory();
    });
    messages->answerNext(ui::MessageAnswer::Yes);
    tab->imports().importInventoryFromFile();
    EXPECT_EQ(starts, 1);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0], desk.folder + QStringLiteral("|Archivos de Texto (*.txt);;Archivo CSV (*.csv)"));

    // Once started, no question.
    messages->shown.clear();
    tab->imports().importInventoryFromFile();
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_EQ(dialogs.size(), 2);
}

TEST_F(AdminTab, CheckCAsksBeforeALotsOrSerialsFileAndOnlyYesGoesOn)
{
    desk.startInventory();
    desk.addCount({1003, "TAL", "A1", "R1", "2", {}, {}, ""});
    chosen = file(QStringLiteral("series.txt"), "TAL,SER-001\r\nTAL,SER-002\r\n");

    messages->answerNext(ui::MessageAnswer::No);
    tab->imports().importSerialsFromFile();
    EXPECT_EQ(texts(), QStringList{desktopui::kLastCountQuestion});
    EXPECT_TRUE(dialogs.isEmpty());

    messages->shown.clear();
    messages->answerNext(ui::MessageAnswer::Yes);
    tab->imports().importSerialsFromFile();
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(texts(), (QStringList{desktopui::kLastCountQuestion,
                                    QStringLiteral("Se agregaron los nuevos números de serie. Series registradas: 2")}));
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE TIPO = 'S'")), 2);
}

TEST_F(AdminTab, AnImportThroughTheTabFiltersTheGridByTheLastLine)
{
    desk.startInventory();
    desk.addCount({1004, "CAJA", "A1", "R1", "1", {}, {}, ""});
    chosen = file(QStringLiteral("captura.txt"),
                  "T100,2.5,1,A1,R1," + now() + "\r\nPIN,3,1,B2,R9," + now() + "\r\nT100,1,1,B2,R9," + now() + "\r\n");
    QSignalSpy status(tab.get(), &AdministrationTab::statusTextChanged);

    tab->imports().importInventoryFromFile();

    EXPECT_EQ(texts(), QStringList{QStringLiteral("Se agregaron los nuevos artículos. Renglones registrados: 3")});
    EXPECT_EQ(f().dbLoca->text(), QStringLiteral("B2"));
    EXPECT_EQ(f().dbResp->text(), QStringLiteral("R9"));
    EXPECT_EQ(shownKeys(), QStringLiteral("PIN@B2 T100@B2"));
    ASSERT_FALSE(status.isEmpty());
    EXPECT_TRUE(status.last().at(0).toString().contains(QStringLiteral("Localizacion: B2")));
    // The grid shows the counts in their format.
    EXPECT_EQ(tab->model().index(0, int(CountColumn::Count1)).data().toString(), QStringLiteral("000003.00"));
}

// A capture file of a few thousand lines, each at a location and responsible of its own.
QByteArray manyLines(int lines)
{
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += "T100,1,1," + QByteArray::number(i % 1000).rightJustified(3, '0') + ",R" +
                 QByteArray::number(i / 1000) + "," + now() + "\r\n";
    return bytes;
}

TEST_F(AdminTab, ALongImportShowsItsLinesInTheProgressDialogAndItsCancelKeepsNothingOfTheFile)
{
    desk.startInventory();
    constexpr int kLines = 3000;
    chosen = file(QStringLiteral("captura.txt"), manyLines(kLines));
    auto progress = std::make_shared<ui::DialogProgress>(tab.get());
    auto previousProgress = ui::Progress::install(progress);
    struct Seen {
        int maximum = -1;
        int value = -1;
        QString label;
        bool cancellable = false;
        bool waitCursor = false;
    } seen;
    // The windows are painted while the lines go in: the timer runs, sees the dialog and
    // presses "Cancelar" once some lines are in.
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto *dialog = tab->findChild<QProgressDialog *>(QStringLiteral("progressDialog"));
        if (!dialog || dialog->value() <= 0)
            return;
        seen.maximum = dialog->maximum();
        seen.value = dialog->value();
        seen.label = dialog->labelText();
        seen.waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == u"Cancelar") {
                seen.cancellable = true;
                b->click();
            }
        watcher.stop();
    });
    watcher.start();

    tab->imports().importInventoryFromFile();
    ui::Progress::install(previousProgress);

    EXPECT_EQ(seen.maximum, kLines);
    EXPECT_GT(seen.value, 0);
    EXPECT_LT(seen.value, kLines);
    EXPECT_EQ(seen.label, QStringLiteral("Importando el archivo..."));
    EXPECT_TRUE(seen.cancellable);
    EXPECT_TRUE(seen.waitCursor);
    EXPECT_EQ(texts(), QStringList{QStringLiteral(
                           "Se canceló la importación del archivo. No se registró ninguno de sus renglones.")});
    // Rolled back: nothing of the file in the database, and the pointer is the ordinary one again.
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO")), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(tab->findChild<QProgressDialog *>(QStringLiteral("progressDialog")), nullptr);

    // Not cancelled, the same file goes in whole.
    messages->shown.clear();
    progress = std::make_shared<ui::DialogProgress>(tab.get());
    previousProgress = ui::Progress::install(progress);
    tab->imports().importInventoryFromFile();
    ui::Progress::install(previousProgress);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Se agregaron los nuevos artículos. Renglones registrados: 3000")});
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT CAST(SUM(CONTEO1) AS INTEGER) FROM QDARVELO_INVENTARIO")), kLines);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(AdminTab, TheFileDialogOpensInTheProgramFolderWithTheTextAndCsvFilters)
{
    desk.startInventory();
    tab->imports().chooseFile = nullptr;
    const QString path = file(QStringLiteral("captura.csv"), "T100,4,1,C3,R3," + now() + "\r\n");
    QStringList filters;
    QString folder;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        filters = dialog->nameFilters();
        folder = dialog->directory().absolutePath();
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    poll.start(10);

    tab->imports().importInventoryFromFile();

    EXPECT_EQ(filters, (QStringList{QStringLiteral("Archivos de Texto (*.txt)"), QStringLiteral("Archivo CSV (*.csv)")}));
    EXPECT_EQ(folder, QDir(desk.folder).absolutePath());
    EXPECT_EQ(shownKeys(), QStringLiteral("T100@C3"));
}

TEST_F(AdminTab, TheTerminalFileAndThePocketPcFileAreImportedFromTheirFolders)
{
    desk.startInventory();
    // The terminal link writes "Data.txt".
    file(QStringLiteral("Data.txt"), "T100,1,1,D4,R4," + now() + "\r\n");
    tab->imports().addArticlesFromDataTxt();
    EXPECT_EQ(shownKeys(), QStringLiteral("T100@D4"));

    const QString pocket = desk.folder + QStringLiteral("/pocket/");
    QDir().mkpath(pocket);
    ASSERT_TRUE(desk.settings.WriteSetting(inventory::keys::ProgramWrite, pocket, inventory::names::PocketPcFolder));
    QFile xml(pocket + QStringLiteral("Data_prod.xml"));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write("<?xml version=\"1.0\"?><DATOS><ENTRADAS><E CLAVE=\"CAJA\" UNIDADES=\"2\" CONTEO=\"1\" "
              "LOCALIZACION=\"P1\" RESPONSABLE=\"R5\" FECHAHORA=\"" + now() + "\"/></ENTRADAS></DATOS>");
    xml.close();
    messages->shown.clear();
    f().btnImportarPocketPC->click();   // the delete question is answered Yes
    EXPECT_EQ(shownKeys(), QStringLiteral("CAJA@P1"));
    EXPECT_FALSE(QFile::exists(xml.fileName()));
    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_TRUE(messages->shown[0].text.endsWith(QStringLiteral("¿Desea eliminar el archivo Data_prod.xml.?")));
}

TEST_F(AdminTab, TheAbcFilterTurnsRedOutsideItsMaskAndEnterStillRefreshes)
{
    desk.addCount({1001, "T100", "A1", "R1", "1", {}, {}, ""});
    tab->RefreshCountGrid();
    ASSERT_EQ(tab->model().rowCount(), 1);
    QTest::keyClicks(f().dbABC, QStringLiteral("X"));
    EXPECT_EQ(f().dbABC->palette().color(QPalette::Base), QColor(Qt::red));
    QTest::keyClick(f().dbABC, Qt::Key_Return);
    EXPECT_EQ(tab->model().rowCount(), 0);
    f().dbABC->setText(QStringLiteral("A"));
    EXPECT_EQ(f().dbABC->palette().color(QPalette::Base), QColor(Qt::white));
    QTest::keyClick(f().dbABC, Qt::Key_Enter);
    EXPECT_EQ(tab->model().rowCount(), 1);
}

TEST_F(AdminTab, EditingInPlaceWritesTheOpenCountAndShowsItsRefusals)
{
    const int id = desk.addCount({1001, "T100", "A1", "R1", "5", {}, {}, ""});
    tab->show();
    tab->RefreshCountGrid();
    QAbstractItemModel &model = tab->model();
    const QModelIndex c1 = model.index(rowOf(id), int(CountColumn::Count1));
    EXPECT_FALSE(model.flags(c1) & Qt::ItemIsEditable);

    tab->editClicked();
    ASSERT_TRUE(tab->isEditing());
    EXPECT_EQ(f().dbPrincipal->currentIndex().column(), int(CountColumn::Count1));
    EXPECT_TRUE(model.flags(c1) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(rowOf(id), int(CountColumn::Key))) & Qt::ItemIsEditable);

    EXPECT_FALSE(model.setData(c1, QStringLiteral("-3")));
    EXPECT_EQ(texts(), QStringList{inventory::editRefusals::negative});
    EXPECT_EQ(c1.data().toString(), QStringLiteral("000005.00"));

    EXPECT_TRUE(model.setData(c1, QStringLiteral("7.5")));
    EXPECT_EQ(c1.data().toString(), QStringLiteral("000007.50"));
    const db::Row stored = desk.one(QStringLiteral("SELECT CONTEO1, CALCULADO FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :I"),
                                    {{QStringLiteral("I"), id}});
    EXPECT_EQ(stored[0].toDecimal(), db::Decimal(750, 2));
    EXPECT_EQ(stored[1].toString(), QStringLiteral("N"));

    // Typing through the grid's own editor.
    f().dbPrincipal->setCurrentIndex(c1);
    f().dbPrincipal->edit(c1);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!editor)
        editor = f().dbPrincipal->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("12"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();   // the delegate commits on its next turn
    EXPECT_EQ(desk.one(QStringLiteral("SELECT CONTEO1 FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :I"),
                       {{QStringLiteral("I"), id}})[0].toDecimal(),
              db::Decimal(1200, 2));

    tab->readOnlyClicked();
    EXPECT_FALSE(tab->isEditing());
    EXPECT_FALSE(model.flags(c1) & Qt::ItemIsEditable);
}

TEST_F(AdminTab, AfterCountOneClosesTheNextRefreshShowsCountTwoAndEditsIt)
{
    const int id = desk.addCount({1001, "T100", "A1", "R1", "5", {}, {}, ""});
    tab->RefreshCountGrid();
    QTableView *grid = f().dbPrincipal;
    EXPECT_TRUE(grid->isColumnHidden(int(CountColumn::Count2)));
    EXPECT_TRUE(grid->isColumnHidden(int(CountColumn::DiffC1C2)));

    desk.setClosed(true, false, false);
    tab->RefreshCountGrid();
    EXPECT_FALSE(grid->isColumnHidden(int(CountColumn::Count2)));
    EXPECT_FALSE(grid->isColumnHidden(int(CountColumn::DiffC1C2)));
    EXPECT_TRUE(grid->isColumnHidden(int(CountColumn::Count3)));

    tab->editClicked();
    QAbstractItemModel &model = tab->model();
    EXPECT_FALSE(model.flags(model.index(rowOf(id), int(CountColumn::Count1))) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.index(rowOf(id), int(CountColumn::Count2)), QStringLiteral("4")));
    EXPECT_EQ(model.index(rowOf(id), int(CountColumn::DiffC1C2)).data().toString(), QStringLiteral("1.00"));
}

TEST_F(AdminTab, AnInPlaceEditOfACountChangedElsewhereIsRefusedAndTheRowShowsTheNewCount)
{
    const int id = desk.addCount({1001, "T100", "A1", "R1", "5", {}, {}, ""});
    tab->RefreshCountGrid();
    tab->editClicked();
    ASSERT_TRUE(tab->isEditing());
    // A phone adds 4 after the grid was shown.
    desk.exec(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO1 = CONTEO1 + 4 WHERE ARVELO_ID = :I"),
              {{QStringLiteral("I"), id}});
    QAbstractItemModel &model = tab->model();
    const QModelIndex c1 = model.index(rowOf(id), int(CountColumn::Count1));
    messages->shown.clear();
    EXPECT_FALSE(model.setData(c1, QStringLiteral("7")));
    EXPECT_EQ(texts(), QStringList{inventory::editRefusals::changedMeanwhile});
    EXPECT_EQ(c1.data().toString(), QStringLiteral("000009.00"));
    EXPECT_EQ(desk.one(QStringLiteral("SELECT CONTEO1 FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :I"),
                       {{QStringLiteral("I"), id}})[0].toDecimal(),
              db::Decimal(900, 2));
    // Typed again over what is shown now, it is written.
    EXPECT_TRUE(model.setData(c1, QStringLiteral("7")));
    EXPECT_EQ(c1.data().toString(), QStringLiteral("000007.00"));
}

TEST_F(AdminTab, DeletingCountRowsAsksForTheSupervisorPasswordLikeEditing)
{
    const int t100 = desk.addCount({1001, "T100", "A1", "R1", "5", {}, {}, ""});
    desk.addCount({1002, "PIN", "A1", "R1", "1", {}, {}, ""});
    tab->RefreshCountGrid();
    ASSERT_TRUE(tab->selectRowId(t100));
    // Another guarded action's flag does not guard the deletions.
    askFor({QStringLiteral("SGENINV")});
    messages->shown.clear();
    messages->answerNext(ui::MessageAnswer::No);
    f().BitBtn2->click();
    EXPECT_EQ(passwordsAsked, 0);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("¿Desea borrar el registro seleccionado?")});

    askFor({QStringLiteral("EDITARCONTEOS")});
    messages->shown.clear();
    typePassword(QStringLiteral("otra"));
    f().BitBtn2->click();
    typePassword(QStringLiteral("otra"));
    f().BitBtn3->click();
    EXPECT_EQ(passwordsAsked, 2);
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("La contraseña es inválida."), QStringLiteral("La contraseña es inválida.")}));
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO")), 2);

    messages->shown.clear();
    typePassword(QStringLiteral("jefe"));
    f().BitBtn2->click();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("¿Desea borrar el registro seleccionado?")});
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO")), 1);

    // Without the owner's check (a tab on its own), a deletion does nothing.
    tab->supervisorCheck = nullptr;
    desk.setParameters(QStringLiteral("PASSHABILITADO"), QStringLiteral("N"));
    messages->shown.clear();
    f().BitBtn3->click();
    EXPECT_EQ(texts(), QStringList{});
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO")), 1);
}

TEST_F(AdminTab, EditingAsksForTheSupervisorPasswordWhenTheScopeSaysSo)
{
    askFor({QStringLiteral("EDITARCONTEOS")});
    typePassword(QStringLiteral("otra"));
    tab->editClicked();
    EXPECT_EQ(passwordsAsked, 1);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("La contraseña es inválida.")});
    EXPECT_FALSE(tab->isEditing());

    messages->shown.clear();
    typePassword(QStringLiteral("jefe"));
    tab->editClicked();
    EXPECT_EQ(passwordsAsked, 2);
    EXPECT_EQ(texts(), QStringList{});
    EXPECT_TRUE(tab->isEditing());
    EXPECT_FALSE(tab->findChild<QAction *>(QStringLiteral("Editar1"))->isVisible());
    EXPECT_TRUE(tab->findChild<QAction *>(QStringLiteral("Slolectura1"))->isVisible());
}

TEST_F(AdminTab, TheDeleteButtonsAskFirstAndDeleteWhatTheGridShows)
{
    const int t100 = desk.addCount({1001, "T100", "A1", "R1", "5", {}, {}, ""});
    const int pin = desk.addCount({1002, "PIN", "A1", "R1", "1", {}, {}, ""});
    const int tal = desk.addCount({1003, "TAL", "A2", "R1", "1", {}, {}, ""});
    tab->reloadLineFilter();
    tab->RefreshCountGrid();
    ASSERT_TRUE(tab->selectRowId(pin));

    messages->answerNext(ui::MessageAnswer::No);
    f().BitBtn2->click();
    EXPECT_EQ(messages->shown.at(0).kind, ui::MessageKind::Warning);
    EXPECT_EQ(messages->shown.at(0).text, QStringLiteral("¿Desea borrar el registro seleccionado?"));
    EXPECT_EQ(tab->model().rowCount(), 3);

    f().BitBtn2->click();
    EXPECT_EQ(rowOf(pin), -1);
    EXPECT_EQ(tab->model().rowCount(), 2);

    // "Delete shown" under a line filter keeps the other line's rows.
    desk.addCount({1002, "PIN", "B1", "R1", "1", {}, {}, ""});
    f().dbLineasFiltro->setCurrentText(QStringLiteral("Ferretería"));
    tab->RefreshCountGrid();
    ASSERT_EQ(tab->model().rowCount(), 2);
    messages->shown.clear();
    f().BitBtn3->click();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("¿Desea borrar todos los registros del visor?")});
    EXPECT_EQ(tab->model().rowCount(), 0);
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE ARVELO_ID IN (:A, :B)"),
                          {{QStringLiteral("A"), t100}, {QStringLiteral("B"), tal}}),
              0);
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE CLAVE = 'PIN'")), 1);
}

TEST_F(AdminTab, TheLotsSerialsButtonFollowsTheArticlesTracking)
{
    const int t100 = desk.addCount({1001, "T100", "A1", "R1", "5", {}, {}, ""});
    const int pin = desk.addCount({1002, "PIN", "A1", "R1", "1", {}, {}, ""});
    const int tal = desk.addCount({1003, "TAL", "A1", "R1", "1", {}, {}, ""});
    tab->RefreshCountGrid();
    EXPECT_TRUE(f().BitBtn12->isEnabled());
    // Unconnected, the lots and serials requests do nothing.
    const std::pair<int, QStringList> cases[] = {
        {t100, {QStringLiteral("Esta opción es solamente para artículos con seguimiento de Lotes o Números de Serie.")}},
        {pin, {}},
        {tal, {}},
    };
    for (const auto &[id, shown] : cases) {
        messages->shown.clear();
        ASSERT_TRUE(tab->selectRowId(id));
        f().BitBtn12->click();
        EXPECT_EQ(texts(), shown);
    }
    QStringList opened;
    QObject::connect(tab.get(), &desktopui::AdministrationTab::lotsRequested,
                     [&](const db::Row &row) { opened << QStringLiteral("lotes %1").arg(row["ARVELO_ID"].toInt()); });
    QObject::connect(tab.get(), &desktopui::AdministrationTab::serialsRequested,
                     [&](const db::Row &row) { opened << QStringLiteral("series %1").arg(row["ARVELO_ID"].toInt()); });
    for (const int id : {t100, pin, tal}) {
        tab->selectRowId(id);
        f().BitBtn12->click();
    }
    EXPECT_EQ(opened, (QStringList{QStringLiteral("lotes %1").arg(pin), QStringLiteral("series %1").arg(tal)}));

    desk.setParameters(QStringLiteral("DISCRETOS"), QStringLiteral("N"));
    tab->RefreshCountGrid();
    EXPECT_FALSE(f().BitBtn12->isEnabled());
}

TEST_F(AdminTab, TheFirstTitleClickSortsDescendingAndTheNextAscending)
{
    desk.addCount({1001, "T100", "A1", "R1", "5", {}, {}, ""});
    desk.addCount({1002, "PIN", "A1", "R1", "10", {}, {}, ""});
    desk.addCount({1004, "CAJA", "A1", "R1", "9", {}, {}, ""});
    tab->resize(1200, 500);
    tab->show();
    tab->RefreshCountGrid();
    QHeaderView *header = f().dbPrincipal->horizontalHeader();
    auto click = [&](CountColumn column) {
        const int section = int(column);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, 5));
    };
    auto counts = [&] {
        QStringList out;
        for (int r = 0; r < tab->model().rowCount(); ++r)
            out << tab->model().index(r, int(CountColumn::Count1)).data().toString();
        return out;
    };
    click(CountColumn::Count1);
    EXPECT_EQ(counts(), (QStringList{"000010.00", "000009.00", "000005.00"}));
    click(CountColumn::Count1);
    EXPECT_EQ(counts(), (QStringList{"000005.00", "000009.00", "000010.00"}));
    // The flag is the main window's, shared by its grids.
    inventory::TitleSortFlag shared;
    shared.next();   // another grid sorted once
    tab->setTitleSortFlag(&shared);
    click(CountColumn::Key);
    EXPECT_EQ(shownKeys(), QStringLiteral("CAJA@A1 PIN@A1 T100@A1"));
}

TEST_F(AdminTab, ShowingTheTabRefreshesItAndEnablesTheCloseBoxesOfTheScope)
{
    QTabWidget tabs;
    auto *other = new QWidget;
    tabs.addTab(tab.release(), QStringLiteral("Administración del Inventario"));
    tabs.addTab(other, QStringLiteral("Artículos Inexistentes"));
    auto *admin = qobject_cast<AdministrationTab *>(tabs.widget(0));
    tabs.setCurrentWidget(other);
    desk.addCount({1001, "T100", "A1", "R1", "5", {}, {}, ""});
    desk.setClosed(true, true, false);

    admin->TabSheet1Show();
    EXPECT_EQ(tabs.currentWidget(), admin);
    EXPECT_EQ(admin->model().rowCount(), 1);
    const bool ticked[] = {true, true, false}, enabled[] = {false, true, true};
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(admin->closeBox(n)->isChecked(), ticked[n - 1]) << n;
        EXPECT_EQ(admin->closeBox(n)->isEnabled(), enabled[n - 1]) << n;
    }
    EXPECT_EQ(admin->form().dbLineasFiltro->count(), 3);   // empty entry and the two lines
    EXPECT_FALSE(admin->form().dbPrincipal->isColumnHidden(int(CountColumn::Count3)));
    EXPECT_TRUE(admin->form().dbPrincipal->isColumnHidden(int(CountColumn::DiffC1C2)));

    // An open-door inventory offers no in-place editing.
    auto *edit = admin->findChild<QAction *>(QStringLiteral("Editar1"));
    EXPECT_TRUE(edit->isEnabled());
    desk.context.InventoryMode = QStringLiteral("S");
    admin->RefreshCountGrid();
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_TRUE(admin->form().lEditarGrid->isHidden());
}

} // namespace
