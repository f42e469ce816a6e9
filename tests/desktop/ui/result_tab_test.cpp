// The result tab as a real widget (offscreen): opening, "Calcular" and the document panel on
// a real company database.
#include "desktop/ui/result_tab.h"

#include "result_fixture.h"

#include "ui_result_tab.h"

#include <QAbstractItemModelTester>
#include <QApplication>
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
