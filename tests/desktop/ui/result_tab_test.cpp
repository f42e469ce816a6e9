// The result tab as a real widget (offscreen): opening, "Calcular" and the document panel on
// a real company database.
#include "desktop/ui/result_tab.h"
#include "desktop/ui/serial_reconciliation_dialog.h"

#include "result_fixture.h"

#include "ui_result_tab.h"
#include "ui_serial_reconciliation_dialog.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace resulttest;

namespace {

// One application for the whole run, never destroyed: Qt's objects must not outlive it at exit.
void application()
{
    static int argc = 1;
    static char name[] = "result_tab_tests";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

db::Value dec(const char *v)
{
    return *text::Decimal::parse(QString::fromLatin1(v));
}

QString cell(desktopui::ResultTab &tab, int row, const QString &column)
{
    db::RowsModel &m = tab.resultModel();
    return m.data(m.index(row, m.columnOf(column))).toString();
}

} // namespace

TEST(ResultTab, OpeningCalculatingAndCreatingTheDocument)
{
    application();
    Company c;
    c.start(QStringLiteral("S"), at(8));
    c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("A"), dec("8"), {}, {}, at(10));
    c.movement('E', 10, 0, 1, "N", at(11), {{Screw, 'E', 5}});
    c.sql(QStringLiteral(
        "INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, SELECCIONADO, ALMACEN_ID, SUCURSAL_ID) VALUES (1, 5, 'S', 10, 1);"
        "COMMIT;"));

    desktopui::ResultTab tab;
    QAbstractItemModelTester resultTester(&tab.resultModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester linesTester(&tab.linesModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    tab.setContext(c.context(), false);
    int supervisorAsked = 0;
    tab.setSupervisorCheck([&] { return ++supervisorAsked > 0; });
    tab.show();
    tab.TabSheet2Show();
    Ui::ResultTab &f = tab.form();
    EXPECT_EQ(tab.mode(), QStringLiteral("S"));
    EXPECT_EQ(tab.discretos(), QStringLiteral("S"));
    ASSERT_EQ(tab.resultModel().rowCount(), 1);
    EXPECT_EQ(cell(tab, 0, QStringLiteral("RESULTADO")), QString());
    EXPECT_FALSE(f.dbResultado->isColumnHidden(tab.resultModel().columnOf(QStringLiteral("ENTRADAS"))));
    EXPECT_TRUE(f.EDIT1->isReadOnly());                // the branch has the inventory series
    EXPECT_EQ(f.ComboBox1->currentText(), QStringLiteral("General"));
    EXPECT_FALSE(f.dbACero->isChecked());
    EXPECT_FALSE(f.dbPorLinea->isChecked());
    EXPECT_FALSE(f.dbgLineasSel->isEnabled());
    EXPECT_EQ(tab.linesModel().rowCount(), 1);

    QSignalSpy shown(&tab, &desktopui::ResultTab::showRequested);
    QTest::mouseClick(f.BitBtn13, Qt::LeftButton);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(cell(tab, 0, QStringLiteral("RESULTADO")), QStringLiteral("13.00"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_EVENTOS WHERE EVENTO = 'CalcInv'")), 1);

    QSignalSpy created(&tab, &desktopui::ResultTab::documentCreated);
    f.Edit2->setText(QStringLiteral("Cierre de diciembre"));
    QTest::mouseClick(f.Button31, Qt::LeftButton);
    EXPECT_EQ(supervisorAsked, 1);
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(f.EDIT1->text(), QStringLiteral("A00000001"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DOCTOS_ARVELO WHERE DESCRIPCION = 'Cierre de diciembre'")), 1);
    EXPECT_EQ(tab.linesModel().rowAt(0)[QStringLiteral("SELECCIONADO")].toString(), QStringLiteral("N"));
}

TEST(ResultTab, TypedFolioAndClosedDoorColumns)
{
    application();
    Company c;
    c.scope = {12, 3};
    c.start(QStringLiteral("N"), at(8));
    c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("A"), dec("8"));
    desktopui::ResultTab tab;
    QAbstractItemModelTester resultTester(&tab.resultModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester linesTester(&tab.linesModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    tab.setContext(c.context(), true);
    bool refuse = true;
    tab.setSupervisorCheck([&] { return !refuse; });
    tab.TabSheet2Show();
    Ui::ResultTab &f = tab.form();
    EXPECT_TRUE(f.dbResultado->isColumnHidden(tab.resultModel().columnOf(QStringLiteral("ENTRADAS"))));
    EXPECT_FALSE(f.EDIT1->isReadOnly());               // no series for branch 3: typed folio
    QTest::keyClicks(f.EDIT1, QStringLiteral("4a5"));
    EXPECT_EQ(f.EDIT1->text(), QStringLiteral("45"));  // digits only

    QTest::mouseClick(f.Button31, Qt::LeftButton);     // refused by the supervisor check
    EXPECT_TRUE(c.messages.shown.empty());
    refuse = false;
    QTest::mouseClick(f.Button31, Qt::LeftButton);     // not calculated yet
    EXPECT_EQ(c.texts(), QStringList{inventory::document_texts::uncalculated});
    QTest::mouseClick(f.BitBtn13, Qt::LeftButton);
    QTest::mouseClick(f.Button31, Qt::LeftButton);
    EXPECT_EQ(f.EDIT1->text(), QStringLiteral("000000045"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DOCTOS_ARVELO WHERE FOLIO = '000000045' AND ALMACEN_ID = 12")), 1);
}

namespace {

// The process-wide messages answered by the company's script for the test's length.
class CompanyMessages {
public:
    explicit CompanyMessages(ui::ScriptedMessages &messages)
        : m_previous(ui::Messages::install(std::shared_ptr<ui::Messages>(&messages, [](ui::Messages *) {})))
    {
    }
    ~CompanyMessages() { ui::Messages::install(m_previous); }

private:
    std::shared_ptr<ui::Messages> m_previous;
};

QStringList drillSerials(Company &c)
{
    QStringList out;
    for (const db::Row &r : c.rows(QStringLiteral("SELECT SERIE FROM QDARVELO_INVENTARIO_DISC WHERE ARTICULO_ID = 1004 "
                                                  "ORDER BY SERIE")))
        out << r[0].toString();
    return out;
}

int rowOf(desktopui::ResultTab &tab, int rowId)
{
    for (int r = 0; r < tab.resultModel().rowCount(); ++r)
        if (tab.resultModel().rowAt(r)[QStringLiteral("ARVELO_ID")].toInt() == rowId)
            return r;
    return -1;
}

// Types `serial` into a new row of the dialog's grid.
void typeNewSerial(desktopui::TfmSeriesCuadre &dialog, const QString &serial)
{
    QTest::mouseClick(dialog.form().btAgregar, Qt::LeftButton);
    QTableWidget *grid = dialog.form().dbPrincipal;
    grid->item(grid->currentRow(), 0)->setText(serial);
}

} // namespace

TEST(ResultTab, SerialsReconciledAgainstTheResultFromTheGrid)
{
    application();
    Company c;
    CompanyMessages current(c.messages);
    const int drill = c.countRow(Drill, QStringLiteral("TAL"), QStringLiteral("A"), dec("2"));
    const int screw = c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("A"), dec("3"));
    c.sql(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET RESULTADO = CONTEO1, CALCULADO = 'S'; COMMIT;"));
    c.serialRow(drill, Drill, QStringLiteral("S1"), 1);

    desktopui::ResultTab tab;
    QAbstractItemModelTester resultTester(&tab.resultModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    tab.setContext(c.context(), false);
    tab.show();
    tab.TabSheet2Show();
    Ui::ResultTab &f = tab.form();
    ASSERT_EQ(tab.resultModel().rowCount(), 2);
    EXPECT_EQ(f.lLeyendaSeries->text(),
              u"Artículos  con seguimiento de series descuadrados al calcular el resultado del inventario");
    // The drill's row (1 serial of 2) in the legend's colour; elsewhere "Resultado" sky blue.
    db::RowsModel &m = tab.resultModel();
    const int resultColumn = m.columnOf(QStringLiteral("RESULTADO"));
    EXPECT_EQ(m.index(rowOf(tab, drill), 0).data(Qt::BackgroundRole).value<QColor>(), QColor(248, 108, 121));
    EXPECT_EQ(m.index(rowOf(tab, screw), resultColumn).data(Qt::BackgroundRole).value<QColor>(), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_FALSE(m.index(rowOf(tab, screw), 0).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(m.index(0, resultColumn).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));

    desktopui::TfmSeriesCuadre dialog(&tab);
    dialog.setNumberFormat(text::NumberFormat::invariant());
    std::vector<int> returnedTo;
    dialog.afterCommit = [&](int rowId) {
        tab.ShowResultTab();
        tab.selectResultRow(rowId);
        returnedTo.push_back(rowId);
    };
    QObject::connect(&tab, &desktopui::ResultTab::reconcileRequested, &dialog, [&](const db::Row &row) {
        dialog.company = c.db;
        dialog.scope = c.scope;
        dialog.open(row);
    });

    // An untracked article: the message and no dialog.
    f.dbResultado->setCurrentIndex(m.index(rowOf(tab, screw), 0));
    QTest::mouseClick(f.btnCuadrarSeries, Qt::LeftButton);
    EXPECT_EQ(c.texts(), QStringList{u"Esta opción es solamente para artículos con seguimiento de Números de Serie."_qs});
    c.messages.shown.clear();

    // The drill: a serial added, "Aceptar" refused while they differ, Esc undoes it.
    f.dbResultado->setCurrentIndex(m.index(rowOf(tab, drill), 0));
    QStringList seen;
    QTimer::singleShot(0, &dialog, [&] {
        Ui::TfmSeriesCuadre &d = dialog.form();
        seen << dialog.windowTitle() << d.dbClave->text() << d.dbNombre->text() << d.wwDBEdit1->text();
        EXPECT_FALSE(d.dbClave->isEnabled());
        EXPECT_TRUE(d.wwDBEdit1->isReadOnly());
        EXPECT_EQ(d.dbPrincipal->rowCount(), 1);
        typeNewSerial(dialog, QStringLiteral("S1"));
        QTest::mouseClick(d.btGuardar, Qt::LeftButton);   // repeated: the row stays to be corrected
        d.dbPrincipal->item(1, 0)->setText(QStringLiteral("S2"));
        EXPECT_EQ(d.dbPrincipal->rowCount(), 2);
        dialog.resize(dialog.sizeHint());
        QDir().mkpath(QStringLiteral(VI_SCREENSHOT_DIR));
        EXPECT_TRUE(dialog.grab().save(QStringLiteral(VI_SCREENSHOT_DIR "/serial_reconciliation.png")));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(f.btnCuadrarSeries, Qt::LeftButton);
    EXPECT_EQ(seen, (QStringList{u"Modificar Números de Serie"_qs, u"TAL"_qs, u"Taladro"_qs, u"2.00"_qs}));
    EXPECT_EQ(c.texts(), (QStringList{inventory::reconciliation_texts::confirm,
                                      u"Este número de serie ya se encuentra registrado."_qs}));
    EXPECT_EQ(drillSerials(c), QStringList{u"S1"_qs});
    EXPECT_TRUE(returnedTo.empty());
    c.messages.shown.clear();

    // Again: one serial short refuses "Aceptar"; the second one makes it agree and Enter commits.
    QTimer::singleShot(0, &dialog, [&] {
        Ui::TfmSeriesCuadre &d = dialog.form();
        QTest::mouseClick(d.btGuardar, Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        typeNewSerial(dialog, QStringLiteral("S2"));
        d.btGuardar->setFocus();
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    QTest::mouseClick(f.btnCuadrarSeries, Qt::LeftButton);
    EXPECT_EQ(c.texts(), (QStringList{inventory::reconciliation_texts::confirm,
                                      u"No coinciden las series y las unidades del resultado."_qs,
                                      inventory::reconciliation_texts::confirm}));
    EXPECT_EQ(drillSerials(c), (QStringList{u"S1"_qs, u"S2"_qs}));
    EXPECT_EQ(returnedTo, std::vector<int>{drill});
    EXPECT_EQ(f.dbResultado->currentIndex().row(), rowOf(tab, drill));
    EXPECT_FALSE(m.index(rowOf(tab, drill), 0).data(Qt::BackgroundRole).isValid());
}
