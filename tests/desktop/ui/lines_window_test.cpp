// "Cambiar líneas" from the main window over a company database on the embedded engine: the
// lines of a by-line inventory with their articles and footer, a line chosen in the grid's
// drop-down, a line refused twice, deletions that post nothing again, and a row deleted at
// another workstation meanwhile.
#include "desktop/ui/lines_dialog.h"
#include "desktop/ui/main_window.h"

#include "ui_lines_dialog.h"
#include "ui_main_window.h"

#include "company_fixture.h"
#include "desktop_test_support.h"
#include "life_fixture.h"
#include "main_window_harness.h"

#include "scripted_messages.h"

#include "db/db.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace desktoptest;
using namespace testenv;
using namespace desktopui;
using inventory::Scope;

namespace {

class LinesWindowTest : public MainWindowTest {
public:
    // Sets POR_LINEA to "S" for the Central scope before the main window opens, then clears the
    // messages recorded during startup so each test's checks on scripted texts see only what the
    // dialog shows.
    TfmPrincipal &open()
    {
        erp.setParameter(central, QStringLiteral("POR_LINEA"), QStringLiteral("S"));
        TfmPrincipal &w = desk.open(erp.fixture.companyParams, central.warehouseId, QStringLiteral("SYSDBA"));
        EXPECT_TRUE(desk.started);
        scripted.messages().shown.clear();
        return w;
    }
    // Opens the lines dialog, runs `act` on it and closes it when still open.
    void withLines(std::function<void(TfmLineas *)> act)
    {
        bool shown = false;
        // The handler is registered before the click that shows the dialog, so it runs while the
        // dialog is up; it rejects only if `act` left the dialog open, which lets tests that close
        // it by Enter or Esc check visibility themselves.
        modals.whenShown<TfmLineas>([&shown, act](TfmLineas *d) {
            shown = true;
            act(d);
            if (d->isVisible())
                d->reject();
        });
        QTest::mouseClick(desk.main->form().btnCambiarLineas, Qt::LeftButton);
        // Stays false when the click opened no TfmLineas at all.
        EXPECT_TRUE(shown);
    }
    // The grid's rows as "name=articles".
    static QStringList shown(TfmLineas *d)
    {
        // Column 0 holds the line name and column 1 its article count, so a row reads as, for
        // example, "Herramientas=3".
        QStringList out;
        const LinesGridModel &m = d->model();
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.index(r, 0).data().toString() + u'=' + m.index(r, 1).data().toString();
        return out;
    }
    // The scope's stored lines as "name/selected".
    QStringList stored()
    {
        QStringList out;
        // Reads through its own transaction on the company database, limited to the Central
        // warehouse and SUCURSAL_ID 1 and sorted by name, so the list can be compared whole
        // against the expected one.
        db::Transaction tr = erp.company().startTransaction();
        for (const db::Row &r : tr.query(QStringLiteral(
                 "SELECT LA.NOMBRE, L.SELECCIONADO FROM QDARVELO_LINEAS L "
                 "JOIN LINEAS_ARTICULOS LA ON LA.LINEA_ARTICULO_ID = L.LINEA_ID "
                 "WHERE L.ALMACEN_ID = :A AND L.SUCURSAL_ID = 1 ORDER BY LA.NOMBRE"),
                 {{QStringLiteral("A"), central.warehouseId}}))
            out << r[0].toString().trimmed() + u'/' + r[1].toString().trimmed();
        tr.commit();
        return out;
    }
    // Gives -1 when no grid row carries that name.
    static int rowNamed(TfmLineas *d, const QString &name)
    {
        for (int r = 0; r < d->model().rowCount(); ++r)
            if (d->model().index(r, 0).data().toString() == name)
                return r;
        return -1;
    }
    // The drop-down of grid row `row`, opened as the user enters the cell.
    static QComboBox *editorOf(TfmLineas *d, int row)
    {
        QTableView *grid = d->form().dbgLineas;
        const QModelIndex index = d->model().index(row, LinesGridModel::NameColumn);
        // Making the cell current first mirrors the user entering it; edit() is called only when
        // no editor widget exists yet, since "Agregar" can already have opened one.
        grid->setCurrentIndex(index);
        if (!grid->indexWidget(index))
            grid->edit(index);
        // Lets the view install the editor before it is looked up; null comes back when the cell's
        // widget is not a QComboBox.
        QCoreApplication::processEvents();
        return qobject_cast<QComboBox *>(grid->indexWidget(index));
    }
    // The list closed on `name`.
    static void choose(QComboBox *combo, const QString &name)
    {
        // A failed ASSERT here leaves only this helper, not the calling test, so later checks in
        // the test still run.
        ASSERT_NE(combo, nullptr);
        const int at = combo->findText(name);
        ASSERT_GE(at, 0) << name.toStdString();
        combo->setCurrentIndex(at);
        // setCurrentIndex alone emits no activated signal, so emitting it imitates a user closing
        // the list on an item; the second test relies on the difference.
        emit combo->activated(at);
        QCoreApplication::processEvents();
    }

    // These members are set up before each test body runs: one scope and four lines with 3, 1, 2
    // and 0 articles, the counts the grid and footer later show.
    Scope central = erp.addScope(QStringLiteral("Central"));
    int tools = erp.addLineWithArticles(QStringLiteral("Herramientas"), 3);
    int paint = erp.addLineWithArticles(QStringLiteral("Pinturas"), 1);
    int electric = erp.addLineWithArticles(QStringLiteral("Eléctrico"), 2);
    int screws = erp.addLineWithArticles(QStringLiteral("Tornillos"), 0);
};

TEST_F(LinesWindowTest, LinesAreAddedAndChangedInTheGrid)
{
    // The third argument becomes SELECCIONADO, as stored() later reads back "Herramientas/N" and
    // "Pinturas/S".
    erp.addScopeLine(central, tools, QStringLiteral("N"));
    erp.addScopeLine(central, paint, QStringLiteral("S"));
    TfmPrincipal &w = open();
    ASSERT_TRUE(w.form().btnCambiarLineas->isEnabled());
    bool closedByEnter = false;
    withLines([&](TfmLineas *d) {
        EXPECT_EQ(d->windowTitle(), u"Líneas");
        EXPECT_EQ(d->warehouseId, central.warehouseId);
        EXPECT_EQ(d->model().headerData(0, Qt::Horizontal).toString(), u"Líneas");
        EXPECT_EQ(d->model().headerData(1, Qt::Horizontal).toString(), u"Artículos");
        EXPECT_EQ(shown(d), (QStringList{u"Herramientas=3"_qs, u"Pinturas=1"_qs}));
        // The footer sums the article column: 3 + 1 = 4.
        EXPECT_EQ(d->form().lFooter->text(), u"4");
        EXPECT_EQ(d->model().index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        EXPECT_FALSE(d->model().flags(d->model().index(0, 1)) & Qt::ItemIsEditable);

        // "Agregar": a new row whose drop-down opens on entry, with the ERP's lines.
        QTest::mouseClick(d->form().btnAgregar, Qt::LeftButton);
        QCoreApplication::processEvents();
        // The new row sits at index 2 after the two seeded rows; once a line is chosen the grid
        // re-sorts by name.
        QComboBox *combo = qobject_cast<QComboBox *>(d->form().dbgLineas->indexWidget(d->model().index(2, 0)));
        ASSERT_NE(combo, nullptr);
        EXPECT_TRUE(combo->view()->isVisible());
        EXPECT_GE(combo->findText(u"Tornillos"_qs), 0);
        choose(combo, QStringLiteral("Eléctrico"));
        EXPECT_EQ(shown(d), (QStringList{u"Eléctrico=2"_qs, u"Herramientas=3"_qs, u"Pinturas=1"_qs}));
        // 2 + 3 + 1 = 6; Eléctrico sorts first, so the new row ends at row 0 and stays current.
        EXPECT_EQ(d->form().lFooter->text(), u"6");
        EXPECT_EQ(d->form().dbgLineas->currentIndex().row(), 0);
        // The added line is stored with "N", while Pinturas keeps its "S".
        EXPECT_EQ(stored(), (QStringList{u"Eléctrico/N"_qs, u"Herramientas/N"_qs, u"Pinturas/S"_qs}));

        // A line without articles is listed with 0; the changed row keeps its selection.
        choose(editorOf(d, rowNamed(d, QStringLiteral("Pinturas"))), QStringLiteral("Tornillos"));
        EXPECT_EQ(shown(d), (QStringList{u"Eléctrico=2"_qs, u"Herramientas=3"_qs, u"Tornillos=0"_qs}));
        // Replacing Pinturas (1) with Tornillos (0) gives 2 + 3 + 0 = 5.
        EXPECT_EQ(d->form().lFooter->text(), u"5");
        EXPECT_EQ(stored(), (QStringList{u"Eléctrico/N"_qs, u"Herramientas/N"_qs, u"Tornillos/S"_qs}));

        QDir().mkpath(QStringLiteral(VI_SCREENSHOT_DIR));
        EXPECT_TRUE(d->grab().save(QStringLiteral(VI_SCREENSHOT_DIR "/lines_dialog.png")));
        EXPECT_LE(d->width(), 1024);
        EXPECT_LE(d->height(), 768);

        // Enter presses "Aceptar".
        QTest::keyClick(d->form().dbgLineas, Qt::Key_Return);
        // Read inside `act`, because withLines rejects the dialog afterwards anyway.
        closedByEnter = !d->isVisible();
    });
    EXPECT_TRUE(closedByEnter);
    // The whole flow shows no message; the join puts any unexpected texts in the failure output.
    EXPECT_TRUE(scripted.texts().isEmpty()) << scripted.texts().join(u'|').toStdString();
}

TEST_F(LinesWindowTest, OnlyALineChosenFromTheListIsTaken)
{
    // Without a third argument the line is stored as selected, as "Herramientas/S" shows.
    erp.addScopeLine(central, tools);
    open();
    withLines([&](TfmLineas *d) {
        // Moved through the list and left without choosing: the row keeps its line.
        QComboBox *combo = editorOf(d, 0);
        ASSERT_NE(combo, nullptr);
        // With the popup closed, the keys that follow go to the combo's own editor instead of the
        // list.
        combo->hidePopup();
        combo->setCurrentIndex(combo->findText(u"Eléctrico"_qs));
        EXPECT_FALSE(d->pickFlag());
        QTest::keyClick(combo, Qt::Key_Tab);
        QCoreApplication::processEvents();
        // Tab leaves the cell after a mere highlight, and neither the database nor the grid
        // changes.
        EXPECT_EQ(stored(), QStringList{u"Herramientas/S"_qs});
        EXPECT_EQ(shown(d), QStringList{u"Herramientas=3"_qs});

        // Text typed that names no line: nothing either.
        combo = editorOf(d, 0);
        ASSERT_NE(combo, nullptr);
        combo->hidePopup();
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo, QStringLiteral("Zapatos"));
        EXPECT_FALSE(d->pickFlag());
        QTest::keyClick(combo, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(stored(), QStringList{u"Herramientas/S"_qs});

        // The name of a line of the list typed (in any letter case) and Enter: taken.
        combo = editorOf(d, 0);
        ASSERT_NE(combo, nullptr);
        combo->hidePopup();
        combo->lineEdit()->selectAll();
        // Lower-case typing still matches "Tornillos", which is then stored in place of
        // Herramientas.
        QTest::keyClicks(combo, QStringLiteral("tornillos"));
        QTest::keyClick(combo, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(stored(), QStringList{u"Tornillos/S"_qs});
        EXPECT_FALSE(d->pickFlag());
        // Enter inside the drop-down takes the line but does not press "Aceptar".
        EXPECT_TRUE(d->isVisible());
    });
    EXPECT_TRUE(scripted.texts().isEmpty()) << scripted.texts().join(u'|').toStdString();
}

TEST_F(LinesWindowTest, ALineAlreadyThereIsRefused)
{
    erp.addScopeLine(central, tools);
    erp.addScopeLine(central, paint);
    open();
    struct Case {
        const char *what;
        bool newRow;
    };
    // Both cases run against the same two stored lines, since a refused pick leaves the database
    // as it was.
    for (const Case &c : {Case{"a new row", true}, Case{"a row changed", false}}) {
        SCOPED_TRACE(c.what);
        // Cleared per case so each case expects exactly one refusal text.
        scripted.messages().shown.clear();
        withLines([&](TfmLineas *d) {
            QComboBox *combo = nullptr;
            if (c.newRow) {
                d->addRow();
                combo = editorOf(d, d->model().rowCount() - 1);
            } else {
                combo = editorOf(d, rowNamed(d, QStringLiteral("Herramientas")));
            }
            choose(combo, QStringLiteral("Pinturas"));
            // In the new-row case the refused row is gone too: only the two seeded rows remain,
            // totalling 4.
            EXPECT_EQ(shown(d), (QStringList{u"Herramientas=3"_qs, u"Pinturas=1"_qs}));
            EXPECT_EQ(d->form().lFooter->text(), u"4");
        });
        EXPECT_EQ(scripted.texts(), QStringList{u"Ya está registrada esa línea de artículos."_qs});
        EXPECT_EQ(stored(), (QStringList{u"Herramientas/S"_qs, u"Pinturas/S"_qs}));
    }
}

// After a row is deleted, the row that becomes current is not saved again: the line chosen
// last in the drop-down goes nowhere, and an emptied list saves no empty row.
TEST_F(LinesWindowTest, ADeletedLineIsNotPostedAgain)
{
    erp.addScopeLine(central, tools, QStringLiteral("N"));
    erp.addScopeLine(central, paint, QStringLiteral("S"));
    open();
    withLines([&](TfmLineas *d) {
        d->addRow();
        choose(editorOf(d, d->model().rowCount() - 1), QStringLiteral("Eléctrico"));

        // Declined: nothing goes.
        d->form().dbgLineas->setCurrentIndex(d->model().index(rowNamed(d, QStringLiteral("Herramientas")), 0));
        // Cancel declines the "¿Eliminar registro?" confirmation, so all three rows stay.
        scripted.messages().answerNext(ui::MessageAnswer::Cancel);
        QTest::mouseClick(d->form().btnEliminar, Qt::LeftButton);
        EXPECT_EQ(shown(d).size(), 3);

        d->form().dbgLineas->setCurrentIndex(d->model().index(rowNamed(d, QStringLiteral("Herramientas")), 0));
        // With no answer scripted the confirmation goes through, which the two remaining rows
        // show.
        QTest::mouseClick(d->form().btnEliminar, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(d), (QStringList{u"Eléctrico=2"_qs, u"Pinturas=1"_qs}));
        // Eléctrico 2 + Pinturas 1 = 3.
        EXPECT_EQ(d->form().lFooter->text(), u"3");
        EXPECT_EQ(stored(), (QStringList{u"Eléctrico/N"_qs, u"Pinturas/S"_qs}));

        // Ctrl+Supr on the grid, down to an empty list.
        for (int left = 2; left > 0; --left) {
            d->form().dbgLineas->setFocus();
            d->form().dbgLineas->setCurrentIndex(d->model().index(0, 0));
            QTest::keyClick(d->form().dbgLineas, Qt::Key_Delete, Qt::ControlModifier);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(shown(d).isEmpty());
        EXPECT_EQ(d->form().lFooter->text(), u"0");
    });
    // Still empty after the dialog closes, so closing writes back neither the last chosen line nor
    // an empty row.
    EXPECT_EQ(stored(), QStringList());
    EXPECT_EQ(erp.rows(QStringLiteral("QDARVELO_LINEAS"), central), 0);
    // Four confirmations: the declined one, the accepted button click and the two Ctrl+Supr
    // deletions.
    EXPECT_EQ(scripted.texts(), QStringList(4, u"¿Eliminar registro?"_qs));
}

// Another workstation deletes a row the dialog shows: a line chosen for it is refused, and the
// row is not written again.
TEST_F(LinesWindowTest, ARowDeletedElsewhereIsNotWrittenAgain)
{
    erp.addScopeLine(central, tools);
    erp.addScopeLine(central, paint);
    open();
    withLines([&](TfmLineas *d) {
        // A second attachment to the company database stands for the other workstation; its delete
        // is visible before the dialog writes.
        db::Attachment other = db::Attachment::attach(erp.fixture.companyParams);
        exec(other, QStringLiteral("DELETE FROM QDARVELO_LINEAS WHERE LINEA_ID = :L"), {{QStringLiteral("L"), tools}});
        // The pick targets a row already gone from the database; the grid is reloaded from the
        // current lines instead of the row being rewritten.
        choose(editorOf(d, rowNamed(d, QStringLiteral("Herramientas"))), QStringLiteral("Eléctrico"));
        EXPECT_EQ(shown(d), QStringList{u"Pinturas=1"_qs});
        EXPECT_EQ(d->form().lFooter->text(), u"1");
    });
    EXPECT_EQ(scripted.texts(),
              QStringList{u"La línea fue cambiada o eliminada en otra estación. Se muestran las líneas actuales."_qs});
    EXPECT_EQ(stored(), QStringList{u"Pinturas/S"_qs});
}

// "Aceptar" with a new row that got no line: told, the row dropped, the dialog stays; Esc
// closes it.
TEST_F(LinesWindowTest, ANewRowWithoutALineIsNotSaved)
{
    // Each case pairs the scope's state with the one message expected on "Aceptar".
    struct Case {
        const char *what;
        bool withLines;
        QString message;
    };
    const std::vector<Case> cases{
        {"a scope without lines", false, u"Debe registar al menos una línea de artículos."_qs},
        {"a scope with lines", true, u"Debe indicar la línea de artículos."_qs},
    };
    // The window is opened once for both cases; the case with lines comes second because
    // addScopeLine stays in the database for the rest of the test.
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.withLines)
            erp.addScopeLine(central, tools);
        // Captured before the dialog opens, so the final check proves that "Aceptar" stored
        // nothing.
        const QStringList before = stored();
        scripted.messages().shown.clear();
        bool stayed = false, closedByEsc = false;
        withLines([&](TfmLineas *d) {
            d->addRow();
            QCoreApplication::processEvents();
            QTest::mouseClick(d->form().Button1, Qt::LeftButton);
            stayed = d->isVisible();
            // The row that got no line has been dropped from the model before the dialog is
            // closed.
            EXPECT_FALSE(d->model().hasPending());
            QTest::keyClick(d, Qt::Key_Escape);
            closedByEsc = !d->isVisible();
        });
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(closedByEsc);
        EXPECT_EQ(scripted.texts(), QStringList{c.message});
        EXPECT_EQ(stored(), before);
    }
}

} // namespace
