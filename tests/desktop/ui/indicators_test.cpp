// "Indicadores del inventario" from the main window over a company database on the embedded
// engine: the app's sums against the general table's, in fixed point.
#include "desktop/ui/indicators_dialog.h"
#include "desktop/ui/main_window.h"

#include "desktop/inventory/inventory_indicators.h"

#include "ui_indicators_dialog.h"
#include "ui_main_window.h"

#include "company_fixture.h"
#include "desktop_test_support.h"
#include "life_fixture.h"
#include "main_window_harness.h"

#include "scripted_messages.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace desktoptest;
using namespace testenv;
using namespace desktopui;
using inventory::Scope;

namespace {

class IndicatorsTest : public MainWindowTest {
protected:
    // Inserts one app count with fixed article 1, key and location. The three counts are parsed as
    // decimals, and exists is "S" or "N". The scope's warehouse and branch decide whether it is
    // summed.
    void appRow(const Scope &s, int registration, const char *c1, const char *c2, const char *c3, const char *exists)
    {
        exec(erp.company(),
             QStringLiteral("INSERT INTO QDARVELO_INVENTARIO_APP (ARVELO_ID, TOKEN_APP, REGISTRO_APP_ID, ARTICULO_ID, "
                            "CLAVE, LOCALIZACION, RESPONSABLE, CONTEO1, CONTEO2, CONTEO3, EXISTE_ARTICULO, ALMACEN_ID, "
                            "SUCURSAL_ID) VALUES (-1, 'TOKEN', :R, 1, 'K', 'A01', 'JL', :C1, :C2, :C3, :E, :A, :S)"),
             {{QStringLiteral("R"), registration},
              {QStringLiteral("C1"), db::Decimal::parse(QString::fromLatin1(c1)).value()},
              {QStringLiteral("C2"), db::Decimal::parse(QString::fromLatin1(c2)).value()},
              {QStringLiteral("C3"), db::Decimal::parse(QString::fromLatin1(c3)).value()},
              {QStringLiteral("E"), QString::fromLatin1(exists)},
              {QStringLiteral("A"), s.warehouseId},
              {QStringLiteral("S"), s.branchId}});
    }
    // The twelve fields, group by group.
    QStringList shown()
    {
        // Registers a handler for the modal dialog before triggering it, reads the twelve fields
        // as App, General and Difference, each as counts one to three then their sum, saves a
        // screenshot, and closes with Return.
        QStringList out;
        modals.whenShown<TfmIndicadores>([&](TfmIndicadores *d) {
            Ui::TfmIndicadores &f = d->form();
            for (QLineEdit *e : {f.edApp1, f.edApp2, f.edApp3, f.edAppSuma, f.edGen1, f.edGen2, f.edGen3, f.edGenSuma,
                                 f.edDif1, f.edDif2, f.edDif3, f.edDifSuma})
                out << e->text();
            QDir().mkpath(QStringLiteral(VI_SCREENSHOT_DIR));
            d->grab().save(QStringLiteral(VI_SCREENSHOT_DIR "/indicators.png"));
            QTest::keyClick(d, Qt::Key_Return);
        });
        // trigger returns only after the dialog closes, so out is already filled when it is
        // returned.
        desk.main->form().actIndicadores->trigger();
        return out;
    }

    Scope scope = erp.addScope(QStringLiteral("Central"));
    // A second scope whose rows must never reach the first scope's sums.
    Scope other = erp.addScope(QStringLiteral("Norte"));
};

TEST_F(IndicatorsTest, WithoutAppRowsTheDifferencesAreTheGeneralSums)
{
    // One article counted at two locations of the scope: the general sums take both rows.
    const int article = erp.addArticle(QStringLiteral("Tornillo"));
    // Counts 1234.5 and 2 at the default location, plus 0.25 at A02, give a general count one of
    // 1,234.75 and a sum of 1,236.75. The other scope's 99 is excluded.
    erp.addCountRow(scope, article, QStringLiteral("T1"), QStringLiteral("1234.5"), QStringLiteral("2"));
    erp.addCountRowAt(scope, article, QStringLiteral("T1"), QStringLiteral("A02"), QStringLiteral("0.25"));
    erp.addCountRow(other, article, QStringLiteral("T1"), QStringLiteral("99"));
    desk.open(erp.fixture.companyParams, scope.warehouseId, QStringLiteral("SYSDBA"));
    // With no app rows the differences equal the general figures, so each difference is general
    // minus app.
    EXPECT_EQ(shown(), (QStringList{u"0.00"_qs, u"0.00"_qs, u"0.00"_qs, u"0.00"_qs, u"1,234.75"_qs, u"2.00"_qs,
                                    u"0.00"_qs, u"1,236.75"_qs, u"1,234.75"_qs, u"2.00"_qs, u"0.00"_qs,
                                    u"1,236.75"_qs}));
    EXPECT_TRUE(scripted.texts().isEmpty()) << scripted.texts().join(u'|').toStdString();
}

TEST_F(IndicatorsTest, OnlyAppRowsOfExistingArticlesOfTheScopeAreSummed)
{
    const int article = erp.addArticle(QStringLiteral("Tornillo"));
    erp.addCountRow(scope, article, QStringLiteral("T1"), QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("1"));
    // Only this row is summed: the next has exists "N" and the last belongs to the other scope.
    appRow(scope, 1, "4.5", "3", "0", "S");
    appRow(scope, 2, "100", "100", "100", "N");   // the article does not exist
    appRow(other, 3, "7", "7", "7", "S");         // another scope
    desk.open(erp.fixture.companyParams, scope.warehouseId, QStringLiteral("SYSDBA"));
    // Differences are general minus app: 5 - 4.5 = 0.50, 3 - 3 = 0.00, 1 - 0 = 1.00, and the sums
    // 9 - 7.5 = 1.50.
    EXPECT_EQ(shown(), (QStringList{u"4.50"_qs, u"3.00"_qs, u"0.00"_qs, u"7.50"_qs, u"5.00"_qs, u"3.00"_qs, u"1.00"_qs,
                                    u"9.00"_qs, u"0.50"_qs, u"0.00"_qs, u"1.00"_qs, u"1.50"_qs}));
}

} // namespace
