// The comparison of counts with the theoretical stock: the inputs of the procedures, the
// rating by ABC tolerances, and the tab "Conteos Contra Teórico" of the main window over a
// company database on the embedded engine, with the movements dialog of a row.
#include "desktop/inventory/comparison.h"
#include "desktop/ui/comparison_tab.h"
#include "desktop/ui/main_window.h"
#include "desktop/ui/movements_dialog.h"
#include "desktop/ui/result_tab.h"

#include "ui_comparison_tab.h"
#include "ui_main_window.h"
#include "ui_movements_dialog.h"
#include "ui_result_tab.h"

#include "company_fixture.h"
#include "desktop_test_support.h"
#include "life_fixture.h"
#include "main_window_harness.h"

#include "firebird_env.h"
#include "scripted_messages.h"

#include "desktop/inventory/settings_store.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace desktoptest;
using namespace testenv;
using namespace desktopui;
using inventory::Scope;

namespace {

// ---- the rating ---------------------------------------------------------------------------

struct AgreementCase {
    const char *what;
    double count, stock;
    const char *abc;
    double agreement;
    bool out;           // out of tolerance with tolerances A 5, B 10, C 100
};

// Each case is rated as a grid of one row, so precision can only be all or nothing. The expected
// agreements fit the smaller of count and stock over the larger, times 100: 8 of 10 gives 80, 19
// of 20 gives 95, 4 against -2 gives -50, and 0 of 0 gives 0.
TEST(ComparisonRating, AgreementAndToleranceOfEachRow)
{
    // Tolerances are in percentage points of agreement, so class A allows 95 to 100. In these
    // cases 95 stays in and 94.5 is out.
    const inventory::Tolerances t{5, 10, 100};
    const AgreementCase cases[] = {
        {"0 counted of 0 in A", 0, 0, "A", 0, true},
        {"0 counted of 0 in C (tolerance 100)", 0, 0, "C", 0, false},
        {"count equals stock", 8, 8, "A", 100, false},
        {"count above stock", 10, 8, "A", 80, true},
        {"count above stock within B", 10.5, 10, "B", 100 * 10 / 10.5, false},
        {"count below stock", 19, 20, "A", 95, false},
        {"count just below A", 18.9, 20, "A", 94.5, true},
        {"negative stock, positive count", 4, -2, "C", -50, true},
        {"unclassified", 1, 50, "", 2, false},
        {"another class", 1, 50, "X", 2, false},
    };
    // Each row checks the bare agreement first, then the same pair as rated by rateComparison.
    for (const AgreementCase &c : cases) {
        EXPECT_NEAR(inventory::agreement(c.count, c.stock), c.agreement, 1e-9) << c.what;
        // The third field is the difference. It is left at 0 here because only agreement,
        // tolerance and classification are checked.
        const inventory::Rating r = inventory::rateComparison({{c.count, c.stock, 0, QString::fromLatin1(c.abc)}}, t);
        EXPECT_EQ(r.outOfTolerance, c.out ? 1 : 0) << c.what;
        // Any class other than A, B or C counts as unclassified, whether empty or "X". The isEmpty
        // test comes first, so abc[0] is never read on an empty string. Unclassified rows with
        // agreement 2 are still not out.
        EXPECT_EQ(r.unclassified, QString::fromLatin1(c.abc).isEmpty() || c.abc[0] == 'X' ? 1 : 0) << c.what;
        // With one row, precision is 100 when that row is within tolerance and 0 when it is out.
        EXPECT_DOUBLE_EQ(r.precision, c.out ? 0 : 100) << c.what;
    }
}

TEST(ComparisonRating, CountsPrecisionAndComment)
{
    // C's tolerance is 20 here, so the row of 12 against 10 (agreement about 83.3) is in while 5
    // against 10 in A (50) is out.
    const inventory::Tolerances t{5, 10, 20};
    // An empty grid.
    inventory::Rating r = inventory::rateComparison({}, t);
    // An empty grid yields zeros and no comment. Precision is 0 rather than a division by zero.
    EXPECT_EQ(r.rows, 0);
    EXPECT_EQ(r.positives + r.negatives + r.absolutes, 0);
    EXPECT_DOUBLE_EQ(r.precision, 0);
    EXPECT_EQ(r.comment, u"");

    // Four rows: one out, one unclassified; one surplus, two shortages.
    const std::vector<inventory::RatedRow> rows{
        {10, 10, 0, QStringLiteral("A")},
        {5, 10, -5, QStringLiteral("A")},
        {12, 10, 2, QStringLiteral("C")},
        {0, 3, -3, QString()},
    };
    // Positives and negatives follow the sign of the difference field (2, then -5 and -3).
    // Absolutes count the non-zero differences, so the exact row adds to none of them.
    r = inventory::rateComparison(rows, t);
    EXPECT_EQ(r.rows, 4);
    EXPECT_EQ(r.positives, 1);
    EXPECT_EQ(r.negatives, 2);
    EXPECT_EQ(r.absolutes, 3);
    EXPECT_EQ(r.outOfTolerance, 1);
    EXPECT_EQ(r.unclassified, 1);
    // Precision is rows within tolerance over all rows: the unclassified row counts as within, so
    // 3 of 4 gives 75.
    EXPECT_DOUBLE_EQ(r.precision, 75);
    // The comment reports how many rows have no class, because those rows are never held to a
    // tolerance.
    EXPECT_EQ(r.comment, u"Existen 1 artículos sin clasificación, la precisión no será correcta.");

    // A zero tolerance takes the comment's place, unclassified rows or not.
    r = inventory::rateComparison(rows, {5, 10, 0});
    // The zero-tolerance text begins with a space. It replaces the unclassified warning even
    // though one unclassified row is still present.
    EXPECT_EQ(r.comment, u" Alguna de las tolerancias de las clasificaciones es cero.");
    // A single classified row with A at zero gets the same comment, so any zero tolerance triggers
    // it, not only the row's own class.
    r = inventory::rateComparison({{1, 1, 0, QStringLiteral("A")}}, {0, 10, 20});
    EXPECT_EQ(r.comment, u" Alguna de las tolerancias de las clasificaciones es cero.");
}

// ---- the fourteen inputs ------------------------------------------------------------------

QString shown(const db::Value &v)
{
    // A null is shown as "<null>" so that it cannot be taken for an empty string in the
    // expectations.
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// Renders the procedure's inputs as "name=value" in their given order. The pair {7, 3} comes back
// as V_ALMACEN_ID=7 and V_SUCURSAL_ID=3.
QStringList inputs(const inventory::ComparisonChoices &c)
{
    QStringList out;
    for (const auto &[name, value] : inventory::comparisonParameters(c, {7, 3}))
        out << name + u'=' + shown(value);
    return out;
}

TEST(ComparisonInputs, EachChoiceGoesToItsInput)
{
    // Default choices give available stock "E", articles "D", class "T", not only differences and
    // only registered.
    inventory::ComparisonChoices base;
    base.countText = QStringLiteral("Conteo 2");
    base.cutOff = QDateTime(QDate(2026, 3, 4), QTime(10, 0));
    // Line and group ids are set but the filter is off, so both inputs stay null in the base list.
    base.lineId = 40;
    base.groupId = 50;
    // "Costo promedio" is not the last-cost method, so V_ES_ULTIMO_COSTO is N.
    base.costing = QStringLiteral("Costo promedio");
    // The cut-off is written as day/month/year with seconds. The position of each name here is the
    // index that Case::input refers to.
    EXPECT_EQ(inputs(base),
              (QStringList{u"V_CONTEO=2"_qs, u"V_FECHA_CORTE=04/03/2026 10:00:00"_qs, u"V_EXIS_DIS_ED=E"_qs,
                           u"V_ARTICULOS=D"_qs, u"V_ABC=T"_qs, u"V_CON_DIF_SN=N"_qs, u"V_SOLO_REG_SN=S"_qs,
                           u"V_LINEA_ID=<null>"_qs, u"V_GRUPO_ID=<null>"_qs, u"V_ALMACEN_ID=7"_qs,
                           u"V_ES_ULTIMO_COSTO=N"_qs, u"V_PRECIO_EMPRESA_ID=0"_qs, u"V_IMPTO_INCL=N"_qs,
                           u"V_SUCURSAL_ID=3"_qs}));

    // input is the zero-based position in the fourteen inputs; expected is the value after the
    // '='.
    struct Case {
        const char *what;
        std::function<void(inventory::ComparisonChoices &)> change;
        int input;
        const char *expected;
    };
    using C = inventory::ComparisonChoices;
    // "Disponibles" both switches stock to D and drops the cut-off date to null. A count text
    // outside the known entries maps to null rather than a number.
    const Case cases[] = {
        {"Conteo 1", [](C &c) { c.countText = QStringLiteral("Conteo 1"); }, 0, "1"},
        {"Conteo 3", [](C &c) { c.countText = QStringLiteral("Conteo 3"); }, 0, "3"},
        {"Resultado", [](C &c) { c.countText = QStringLiteral("Resultado"); }, 0, "R"},
        {"typed text", [](C &c) { c.countText = QStringLiteral("Conteo 9"); }, 0, "<null>"},
        {"Disponibles: no date", [](C &c) { c.available = true; }, 1, "<null>"},
        {"Disponibles", [](C &c) { c.available = true; }, 2, "D"},
        {"filter by line", [](C &c) { c.filterOn = true; }, 3, "L"},
        {"line id", [](C &c) { c.filterOn = true; }, 7, "40"},
        {"line filter: no group", [](C &c) { c.filterOn = true; }, 8, "<null>"},
        {"filter by group",
         [](C &c) {
             c.filterOn = true;
             c.filter = inventory::ArticleFilter::Group;
         },
         3, "G"},
        {"group id",
         [](C &c) {
             c.filterOn = true;
             c.filter = inventory::ArticleFilter::Group;
         },
         8, "50"},
        {"selected lines",
         [](C &c) {
             c.filterOn = true;
             c.filter = inventory::ArticleFilter::SelectedLines;
         },
         3, "S"},
        {"location",
         [](C &c) {
             c.filterOn = true;
             c.filter = inventory::ArticleFilter::Location;
         },
         3, "D"},
        {"filter off keeps no line", [](C &c) { c.filter = inventory::ArticleFilter::Line; }, 7, "<null>"},
        {"class B", [](C &c) { c.abcText = QStringLiteral("B"); }, 4, "B"},
        {"only differences", [](C &c) { c.onlyDifferences = true; }, 5, "S"},
        {"not only registered", [](C &c) { c.onlyRegistered = false; }, 6, "N"},
        {"last cost", [](C &c) { c.costing = QStringLiteral("Ultimo costo"); }, 10, "S"},
        {"price list", [](C &c) { c.priceListId = 42; }, 11, "42"},
        {"tax included", [](C &c) { c.taxIncluded = true; }, 12, "S"},
    };
    // Each case changes a fresh copy of base, so exactly one choice differs from the base list.
    for (const Case &c : cases) {
        C changed = base;
        c.change(changed);
        const QStringList got = inputs(changed);
        // section(u'=', 1) keeps the text after the first '='; no name contains one.
        EXPECT_EQ(got[c.input].section(u'=', 1), QString::fromLatin1(c.expected)) << c.what;
    }
}

TEST(ComparisonInputs, RefusedChoices)
{
    inventory::ComparisonChoices c;
    c.filterOn = true;
    c.filter = inventory::ArticleFilter::Location;
    // Spaces alone are refused, so the location is trimmed before the emptiness test.
    c.location = QStringLiteral("   ");
    EXPECT_EQ(inventory::comparisonRefusal(c), u"Ingrese un prefijo o nombre de localización a filtrar para continuar");
    c.location = QStringLiteral("A");
    // An empty refusal means the choices may run.
    EXPECT_EQ(inventory::comparisonRefusal(c), u"");
    // With "Lista de precios" a price list id of 0 counts as none chosen and is refused until it
    // is set.
    c.costing = QStringLiteral("Lista de precios");
    EXPECT_EQ(inventory::comparisonRefusal(c), u"Indique precio de lista para continuar");
    c.priceListId = 3;
    EXPECT_EQ(inventory::comparisonRefusal(c), u"");
}

// ---- the tab ------------------------------------------------------------------------------

class ComparisonTabTest : public MainWindowTest {
protected:
    // The scope fixture is built before SetUp, so the tolerances can be stored against it. B is
    // stored negative, yet the tab is expected to show "+/- 10.00", so only its size is used.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        erp.setParameter(scope, QStringLiteral("TOLERANCIA_A"), 5);
        erp.setParameter(scope, QStringLiteral("TOLERANCIA_B"), -10);
        erp.setParameter(scope, QStringLiteral("TOLERANCIA_C"), 20);
    }

    // An article with its key, ABC class (none when empty), ERP location and stock.
    int article(const QString &name, const QString &key, const QString &abc, const QString &location, double stock)
    {
        // Reuses the article id as the id of its key row and of its level row, which keeps the
        // fixture's ids unique per article.
        const int id = erp.addArticle(name);
        exec(erp.company(),
             QStringLiteral("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, "
                            "ROL_CLAVE_ART_ID) VALUES (:I, :K, :I, 17)"),
             {{QStringLiteral("I"), id}, {QStringLiteral("K"), key}});
        // Without a LIBRES_ARTICULOS row the article has no ABC class and is rated as
        // unclassified.
        if (!abc.isEmpty())
            exec(erp.company(), QStringLiteral("INSERT INTO LIBRES_ARTICULOS (ARTICULO_ID, ABC) VALUES (:I, :C)"),
                 {{QStringLiteral("I"), id}, {QStringLiteral("C"), abc}});
        // The level row places the location in the scope's warehouse, where the location filter
        // looks for it.
        exec(erp.company(),
             QStringLiteral("INSERT INTO NIVELES_ARTICULOS (NIVEL_ART_ID, ARTICULO_ID, ALMACEN_ID, LOCALIZACION) "
                            "VALUES (:I, :I, :A, :L)"),
             {{QStringLiteral("I"), id}, {QStringLiteral("A"), scope.warehouseId}, {QStringLiteral("L"), location}});
        // Stock comes from one movement on 2020-01-01: an entry "E" for positive stock, an exit
        // "S" of the absolute value for negative. Zero stock writes no movement at all.
        if (stock != 0)
            movement(id, stock > 0 ? "E" : "S", std::abs(stock), QDate(2020, 1, 1));
        return id;
    }
    // kind is both the document's nature and the detail's movement type, "E" or "S".
    void movement(int id, const char *kind, double units, const QDate &date)
    {
        // The first call takes 101. The same number is the document id, the detail id and the
        // folio suffix ("F101").
        const int doc = ++m_doc;
        // The last-modified time is noon of the movement date, so it falls inside the same day as
        // FECHA.
        exec(erp.company(),
             QStringLiteral("INSERT INTO DOCTOS_IN (DOCTO_IN_ID, FOLIO, FECHA, ALMACEN_ID, NATURALEZA_CONCEPTO, "
                            "FECHA_HORA_ULT_MODIF) VALUES (:D, :F, :FE, :A, :N, :H)"),
             {{QStringLiteral("D"), doc}, {QStringLiteral("F"), QStringLiteral("F%1").arg(doc)},
              {QStringLiteral("FE"), date}, {QStringLiteral("A"), scope.warehouseId},
              {QStringLiteral("N"), QString::fromLatin1(kind)}, {QStringLiteral("H"), QDateTime(date, QTime(12, 0))}});
        exec(erp.company(),
             QStringLiteral("INSERT INTO DOCTOS_IN_DET (DOCTO_IN_DET_ID, DOCTO_IN_ID, ARTICULO_ID, TIPO_MOVTO, "
                            "UNIDADES) VALUES (:D, :D, :I, :T, :U)"),
             {{QStringLiteral("D"), doc}, {QStringLiteral("I"), id}, {QStringLiteral("T"), QString::fromLatin1(kind)},
              {QStringLiteral("U"), units}});
    }

    // The window opens on the scope's warehouse as SYSDBA. The tab is then made current because
    // showing it resets its grid.
    ComparisonTab &openTab()
    {
        TfmPrincipal &w = desk.open(erp.fixture.companyParams, scope.warehouseId, QStringLiteral("SYSDBA"));
        EXPECT_TRUE(desk.started);
        w.form().tabs->setCurrentWidget(&w.comparison());
        return w.comparison();
    }
    QString cell(ComparisonTab &tab, int row, const QString &column)
    {
        // Looks the column up by its field name, so the test does not depend on column order; the
        // text is the display role.
        return tab.model().index(row, tab.model().columnOf(column)).data().toString();
    }

    Scope scope = erp.addScope(QStringLiteral("Central"));
    // Starts at 100 so that document ids begin at 101.
    int m_doc = 100;
};

TEST_F(ComparisonTabTest, ShowRatesTheCountsOfTheScope)
{
    // Four articles: Tornillo A stock 10, Tuerca B 20, Rondana unclassified -2, and Clavo C 5,
    // which is never counted.
    const int screw = article(QStringLiteral("Tornillo"), QStringLiteral("T1"), QStringLiteral("A"),
                              QStringLiteral("A-01"), 10);
    const int nut = article(QStringLiteral("Tuerca"), QStringLiteral("T2"), QStringLiteral("B"),
                            QStringLiteral("A-02"), 20);
    const int washer = article(QStringLiteral("Rondana"), QStringLiteral("T3"), {}, QStringLiteral("B-01"), -2);
    article(QStringLiteral("Clavo"), QStringLiteral("T4"), QStringLiteral("C"), QStringLiteral("B-02"), 5);
    // Counts are 10, 15 and 4, giving differences 0, -5 and +6.
    erp.addCountRow(scope, screw, QStringLiteral("T1"), QStringLiteral("10"));
    erp.addCountRow(scope, nut, QStringLiteral("T2"), QStringLiteral("15"));
    erp.addCountRow(scope, washer, QStringLiteral("T3"), QStringLiteral("4"));

    ComparisonTab &tab = openTab();
    Ui::ComparisonTab &f = tab.form();
    // Shown before any comparison: an empty grid and the inventory not started.
    EXPECT_EQ(tab.model().rowCount(), 0);
    EXPECT_EQ(f.lInicio->text(), u"No se ha registrado el inicio del inventario.");
    EXPECT_EQ(f.lTermino->text(), u"No se ha realizado el cálculo del inventario.");
    EXPECT_EQ(f.cbAlmacen->currentText(), u"Central");
    // The warehouse is fixed to the open scope.
    EXPECT_FALSE(f.cbAlmacen->isEnabled());

    QTest::mouseClick(f.btnMostrar, Qt::LeftButton);
    EXPECT_TRUE(scripted.messages().shown.empty()) << scripted.texts().join(u'|').toStdString();
    // Clavo has no count row, and only registered articles are asked for by default.
    ASSERT_EQ(tab.model().rowCount(), 3);   // only the counted articles
    // Ordered by line and name.
    EXPECT_EQ(cell(tab, 0, QStringLiteral("NOMBRE")), u"Rondana");
    EXPECT_EQ(cell(tab, 1, QStringLiteral("NOMBRE")), u"Tornillo");
    EXPECT_EQ(cell(tab, 2, QStringLiteral("CLAVE_ARTICULO")), u"T2");
    EXPECT_EQ(cell(tab, 2, QStringLiteral("EXISTENCIA")), u"20.00");
    EXPECT_EQ(cell(tab, 2, QStringLiteral("DIF")), u"-5.00");
    // The name column keeps the default alignment while numeric columns are right-aligned.
    EXPECT_EQ(tab.model().index(0, 0).data(Qt::TextAlignmentRole), QVariant());
    EXPECT_EQ(tab.model().index(0, tab.model().columnOf(QStringLiteral("DIF"))).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));

    // Tornillo 100 (A, in); Tuerca 75 (B +/-10, out); Rondana unclassified.
    EXPECT_EQ(f.lPositivos->text(), u"1");
    EXPECT_EQ(f.lNegativos->text(), u"1");
    EXPECT_EQ(f.lAbsolutos->text(), u"2");
    // Two of three rows are within tolerance (Tornillo at 100 and the unclassified Rondana), which
    // gives 66.67.
    EXPECT_EQ(f.lPrecision->text(), u"66.67");
    EXPECT_EQ(f.lTolerancias->text(), u"A: +/- 5.00  B: +/- 10.00  C: +/- 20.00");
    EXPECT_EQ(f.lComentario->text(), u"Existen 1 artículos sin clasificación, la precisión no será correcta.");
    EXPECT_EQ(f.lsConteo->text(), u"Conteo 1");
    EXPECT_EQ(f.lsConDif->text(), u"No");
    EXPECT_EQ(f.lsABC->text(), u"Todos");
    EXPECT_EQ(f.lsAlmacen->text(), u"Central");
    {
        db::Transaction tr = erp.company().startTransaction();
        // Reruns the totals with the parameters of the last "Mostrar": surplus is Rondana's +6 and
        // shortage Tuerca's -5.
        const db::Row totals = inventory::comparisonTotals(tr, tab.last().params);
        EXPECT_EQ(totals["TOTAL_SOBRANTES"].toString(), u"6.00");
        EXPECT_EQ(totals["TOTAL_FALTANTES"].toString(), u"-5.00");
    }

    // Colours: "Dif." sky blue; in a by-line inventory, rows outside the lines red.
    const QModelIndex dif = tab.model().index(1, tab.model().columnOf(QStringLiteral("DIF")));
    EXPECT_EQ(dif.data(Qt::BackgroundRole).value<QColor>(), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_FALSE(tab.model().index(1, 0).data(Qt::BackgroundRole).isValid());
    // Ticking the by-line option on the results tab recolours the grid without another "Mostrar";
    // the red rows keep black text.
    desk.main->results().form().dbPorLinea->setChecked(true);
    EXPECT_EQ(tab.model().index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(tab.model().index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));

    QDir().mkpath(QStringLiteral(VI_SCREENSHOT_DIR));
    desk.main->resize(1024, 768);
    // The tab's minimum width must fit inside the 1024-pixel window used for the screenshot.
    EXPECT_LE(tab.minimumSizeHint().width(), 1000);
    EXPECT_TRUE(desk.main->grab().save(QStringLiteral(VI_SCREENSHOT_DIR "/comparison_tab.png")));
    // Unticked again so that the later runs are not coloured as a by-line inventory.
    desk.main->results().form().dbPorLinea->setChecked(false);

    // Only class A, and only differences: the other rows go.
    f.cbABC->setCurrentText(QStringLiteral("B"));
    QTest::mouseClick(f.btnMostrar, Qt::LeftButton);
    ASSERT_EQ(tab.model().rowCount(), 1);
    EXPECT_EQ(f.lPrecision->text(), u"0.00");
    EXPECT_EQ(f.lComentario->text(), u"");
    f.cbABC->setCurrentText(QStringLiteral("Todos"));
    // Tornillo's zero difference drops out, which leaves Tuerca and Rondana.
    f.chConDif->setChecked(true);
    QTest::mouseClick(f.btnMostrar, Qt::LeftButton);
    EXPECT_EQ(tab.model().rowCount(), 2);
    EXPECT_EQ(f.lsConDif->text(), u"Sí");
    // Every storable article, counted or not.
    f.chConDif->setChecked(false);
    // Without only-registered, every article of the warehouse is listed, Clavo included.
    f.chSoloReg->setChecked(false);
    QTest::mouseClick(f.btnMostrar, Qt::LeftButton);
    EXPECT_EQ(tab.model().rowCount(), 4);

    // Showing the tab again reopens the empty grid; the indicators stay until the next "Mostrar".
    desk.main->form().tabs->setCurrentIndex(0);
    desk.main->form().tabs->setCurrentWidget(&tab);
    EXPECT_EQ(tab.model().rowCount(), 0);
    EXPECT_EQ(f.lPositivos->text(), u"1");
}

TEST_F(ComparisonTabTest, ExportOfArticlesWithDifferencesWritesTheGridsRows)
{
    const int screw = article(QStringLiteral("Tornillo"), QStringLiteral("T1"), QStringLiteral("A"),
                              QStringLiteral("A-01"), 10);
    const int nut = article(QStringLiteral("Tuerca"), QStringLiteral("T2"), QStringLiteral("B"),
                            QStringLiteral("A-02"), 20);
    // Rondana has stock 4 and a count of 7, so with Tuerca's -5 two rows differ and Tornillo does
    // not.
    const int washer = article(QStringLiteral("Rondana"), QStringLiteral("T3"), {}, QStringLiteral("B-01"), 4);
    erp.addCountRow(scope, screw, QStringLiteral("T1"), QStringLiteral("10"));   // no difference
    erp.addCountRow(scope, nut, QStringLiteral("T2"), QStringLiteral("15"));
    erp.addCountRow(scope, washer, QStringLiteral("T3"), QStringLiteral("7"));
    ComparisonTab &tab = openTab();
    Ui::ComparisonTab &f = tab.form();
    EXPECT_EQ(f.btnExportarDiferencias->text(), u"E&xportar artículos con diferencias");
    // Every column shows its whole title.
    const QHeaderView *header = f.dbComparativo->horizontalHeader();
    // Each column must be at least as wide as its header text in the header's font.
    for (int c = 0; c < tab.model().columnCount(); ++c)
        EXPECT_GE(f.dbComparativo->columnWidth(c),
                  header->fontMetrics().horizontalAdvance(tab.model().headerData(c, Qt::Horizontal).toString()))
            << c;

    // Without a Pocket PC folder: refused, nothing written.
    QTest::mouseClick(f.btnExportarDiferencias, Qt::LeftButton);
    EXPECT_EQ(scripted.texts(), QStringList{u"Debe indicar una ruta en preferencias del módulo."_qs});
    scripted.messages().shown.clear();

    const QString pocket = testenv::scratchFolder();
    // The folder is stored with a trailing '/', yet the expected path has a single separator
    // before the file name.
    ASSERT_TRUE(desk.settings.WriteSetting(inventory::keys::ProgramWrite, pocket + u'/', inventory::names::PocketPcFolder));
    f.chConDif->setChecked(true);
    QTest::mouseClick(f.btnMostrar, Qt::LeftButton);
    ASSERT_EQ(tab.model().rowCount(), 2);
    QTest::mouseClick(f.btnExportarDiferencias, Qt::LeftButton);
    const QString path = pocket + QStringLiteral("/ARTICULOS_PROD.XML");
    // The success message separates its parts with '\r' and ends with the full path of the file.
    EXPECT_EQ(scripted.texts(),
              QStringList{u"El archivo se generó correctamente.\rRuta de ubicación:\r"_qs + path});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    // The grid's rows in its order (line and name), with their theoretical stock.
    const qsizetype washerAt = xml.indexOf(u"CLAVE_ARTICULO=\"T3\"");
    const qsizetype nutAt = xml.indexOf(u"CLAVE_ARTICULO=\"T2\"");
    EXPECT_GE(washerAt, 0);
    EXPECT_GT(nutAt, washerAt);
    EXPECT_FALSE(xml.contains(u"CLAVE_ARTICULO=\"T1\"")) << xml.toStdString();
    EXPECT_EQ(xml.count(u"<ROW "), 2);
    EXPECT_TRUE(xml.contains(u"NOMBRE=\"Tuerca\"")) << xml.toStdString();
    // Stock is written without decimals in the XML, unlike the grid's "20.00".
    EXPECT_TRUE(xml.contains(u"EXISTENCIA=\"20\"")) << xml.toStdString();
}

TEST_F(ComparisonTabTest, LocationFilterIsAPrefixBoundAsAValue)
{
    // Locations "a-01" in lower case, "B'01" with a quote, and "BÓVEDA-2" with an accent, one
    // article each.
    const int a = article(QStringLiteral("Tornillo"), QStringLiteral("T1"), QStringLiteral("A"), QStringLiteral("a-01"), 1);
    const int b = article(QStringLiteral("Tuerca"), QStringLiteral("T2"), QStringLiteral("A"), QStringLiteral("B'01"), 1);
    erp.addCountRow(scope, a, QStringLiteral("T1"), QStringLiteral("1"));
    erp.addCountRow(scope, b, QStringLiteral("T2"), QStringLiteral("1"));
    const int c = article(QStringLiteral("Clavo"), QStringLiteral("T3"), QStringLiteral("A"), QStringLiteral("BÓVEDA-2"), 1);
    erp.addCountRow(scope, c, QStringLiteral("T3"), QStringLiteral("1"));
    ComparisonTab &tab = openTab();
    Ui::ComparisonTab &f = tab.form();

    // The click lands 6 pixels from the left, on the box itself, to toggle it as a user would.
    QTest::mouseClick(f.chFiltro, Qt::LeftButton, {}, QPoint(6, f.chFiltro->height() / 2));
    ASSERT_TRUE(f.chFiltro->isChecked());
    EXPECT_TRUE(f.rbLinea->isChecked());
    EXPECT_TRUE(f.cbLinea->isEnabled());
    // Selected lines stays disabled because the inventory is not by line.
    EXPECT_FALSE(f.rbLineasSel->isEnabled());   // not a by-line inventory
    f.rbLocalizacion->setChecked(true);
    EXPECT_TRUE(f.edLocalizacion->isEnabled());
    EXPECT_FALSE(f.cbLinea->isEnabled());

    // Without text: refused.
    QTest::mouseClick(f.btnMostrar, Qt::LeftButton);
    EXPECT_EQ(scripted.texts(), QStringList{u"Ingrese un prefijo o nombre de localización a filtrar para continuar"_qs});
    scripted.messages().shown.clear();

    // The leading space is ignored and the case differs, yet "a-01" matches. The summary label
    // still echoes the text as typed.
    f.edLocalizacion->setText(QStringLiteral(" A-"));
    QTest::mouseClick(f.btnMostrar, Qt::LeftButton);
    ASSERT_EQ(tab.model().rowCount(), 1);
    EXPECT_EQ(cell(tab, 0, QStringLiteral("CLAVE_ARTICULO")), u"T1");
    EXPECT_EQ(f.lsFiltro->text(), u"Por Localización Vtg  A-");

    // A quote is just a character of the prefix; wildcards match nothing of their own.
    f.edLocalizacion->setText(QStringLiteral("b'"));
    QTest::mouseClick(f.btnMostrar, Qt::LeftButton);
    ASSERT_EQ(tab.model().rowCount(), 1);
    EXPECT_EQ(cell(tab, 0, QStringLiteral("CLAVE_ARTICULO")), u"T2");
    // A literal "%" matches no location, so wildcards are not expanded.
    f.edLocalizacion->setText(QStringLiteral("%"));
    QTest::mouseClick(f.btnMostrar, Qt::LeftButton);
    EXPECT_EQ(tab.model().rowCount(), 0);
    // Accented letters are compared in upper case too.
    f.edLocalizacion->setText(QStringLiteral("bóv"));
    QTest::mouseClick(f.btnMostrar, Qt::LeftButton);
    ASSERT_EQ(tab.model().rowCount(), 1);
    EXPECT_EQ(cell(tab, 0, QStringLiteral("CLAVE_ARTICULO")), u"T3");
    EXPECT_TRUE(scripted.messages().shown.empty()) << scripted.texts().join(u'|').toStdString();

    // Unticking the filter clears the text and disables the choices.
    QTest::mouseClick(f.chFiltro, Qt::LeftButton, {}, QPoint(6, f.chFiltro->height() / 2));
    EXPECT_EQ(f.edLocalizacion->text(), u"");
    EXPECT_FALSE(f.edLocalizacion->isEnabled());
    EXPECT_FALSE(f.rbLocalizacion->isEnabled());
}

TEST_F(ComparisonTabTest, CostingChoiceAndPriceList)
{
    // A price list row the combo can offer by name, with id 901.
    exec(erp.company(), QStringLiteral("INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE) VALUES (901, 'Mayoreo')"));
    ComparisonTab &tab = openTab();
    Ui::ComparisonTab &f = tab.form();
    // The price list and tax choices are only enabled for the price-list method.
    EXPECT_FALSE(f.cbListaPrecios->isEnabled());
    EXPECT_FALSE(f.chImpuesto->isEnabled());
    f.cbMetodoCosteo->setCurrentText(QStringLiteral("Lista de precios"));
    EXPECT_TRUE(f.cbListaPrecios->isEnabled());
    EXPECT_TRUE(f.chImpuesto->isEnabled());
    QTest::mouseClick(f.btnMostrar, Qt::LeftButton);
    EXPECT_EQ(scripted.texts(), QStringList{u"Indique precio de lista para continuar"_qs});
    f.cbListaPrecios->setCurrentText(QStringLiteral("Mayoreo"));
    f.chImpuesto->setChecked(true);
    // The choices carry the id behind the chosen name, not its text.
    EXPECT_EQ(tab.choices().priceListId, 901);
    EXPECT_TRUE(tab.choices().taxIncluded);
    // Another method clears and disables them.
    f.cbMetodoCosteo->setCurrentText(QStringLiteral("Ultimo costo"));
    EXPECT_EQ(tab.choices().priceListId, 0);
    EXPECT_FALSE(f.chImpuesto->isChecked());
    EXPECT_FALSE(f.cbListaPrecios->isEnabled());
}

TEST_F(ComparisonTabTest, DoubleClickListsTheMovementsOfTheRowsOwnArticle)
{
    // Two articles of one name: the row's own article is the one listed.
    const int first = article(QStringLiteral("Tornillo"), QStringLiteral("T1"), QStringLiteral("A"), QStringLiteral("A"), 3);
    const int second = article(QStringLiteral("Tornillo"), QStringLiteral("T2"), QStringLiteral("A"), QStringLiteral("A"), 0);
    // Only the second article is counted, so the single grid row belongs to it.
    erp.addCountRow(scope, second, QStringLiteral("T2"), QStringLiteral("1"));
    erp.addEvent(scope, QStringLiteral("Inicializa"));
    // This update runs while only the start event exists, so it dates just that event.
    exec(erp.company(), QStringLiteral("UPDATE QDARVELO_EVENTOS SET FECHA_HORA = '2026-01-01 08:00:00'"));
    erp.addEvent(scope, QStringLiteral("CerrarC1"));
    exec(erp.company(), QStringLiteral("UPDATE QDARVELO_EVENTOS SET FECHA_HORA = '2026-01-05 08:00:00' "
                                       "WHERE EVENTO = 'CerrarC1'"));
    // Movements: one exit of the first article, then the second's entry of 7 and exit of 2 before
    // the close on 2026-01-05.
    movement(first, "S", 1, QDate(2026, 1, 2));
    movement(second, "E", 7, QDate(2026, 1, 2));
    movement(second, "S", 2, QDate(2026, 1, 3));
    movement(second, "E", 9, QDate(2026, 1, 9));   // after the last closed count

    ComparisonTab &tab = openTab();
    QTest::mouseClick(tab.form().btnMostrar, Qt::LeftButton);
    ASSERT_EQ(tab.model().rowCount(), 1);
    TfmMovimientos &dialog = desk.main->movements();
    QStringList seen;
    // The timer fires inside the modal dialog's event loop, reads it, and closes it with Button1
    // so that the double click returns.
    QTimer::singleShot(0, [&] {
        seen << dialog.windowTitle() << dialog.form().lArticulo->text();
        for (int r = 0; r < dialog.model().rowCount(); ++r)
            seen << dialog.model().index(r, 2).data().toString() + u'/' + dialog.model().index(r, 3).data().toString();
        QTest::mouseClick(dialog.form().Button1, Qt::LeftButton);
    });
    // Drives the double-click handler for the first row directly.
    tab.dbComparativoDblClick(0);
    EXPECT_EQ(dialog.articleId, second);
    // Only the second article's two movements up to the close appear; the first article's exit and
    // the later entry of 9 are left out.
    EXPECT_EQ(seen, (QStringList{u"Movimientos de artículos"_qs, u"Artículo: Tornillo"_qs, u"0.00000/7.00000"_qs,
                                 u"2.00000/0.00000"_qs}));
    EXPECT_TRUE(scripted.messages().shown.empty()) << scripted.texts().join(u'|').toStdString();
}

} // namespace
