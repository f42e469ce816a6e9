// A whole inventory from the main window, on the offscreen platform over a demo company on
// the embedded engine: "Inicio", the capture files from the menu, the close boxes, "Calcular"
// and "Crear documento en Ventrago" on the result tab, then the reset it offers.
#include "desktop/ui/administration_tab.h"
#include "desktop/ui/main_window.h"
#include "desktop/ui/result_tab.h"
#include "desktop/ui/start_inventory_dialog.h"

#include "desktop/inventory/capture_import.h"
#include "desktop/inventory/erp_document.h"
#include "desktop/inventory/login.h"
#include "desktop/inventory/settings_store.h"

#include "ui_main_window.h"
#include "ui_result_tab.h"
#include "ui_start_inventory_dialog.h"

#include "desktop_test_support.h"
#include "main_window_harness.h"
#include "erp_fixture.h"
#include "firebird_env.h"
#include "scripted_choices.h"

#include "db/db.h"
#include "text/dates.h"
#include "scripted_messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

using namespace desktopui;
using namespace desktoptest;

namespace {

class InventoryWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        QStandardPaths::setTestModeEnabled(true);
        testenv::ErpFixtureOptions options;
        options.demoData = true;
        options.demo.articles = 80;
        options.demo.branches = 0;
        options.demo.days = 3;
        erp = testenv::makeErpFixture(options);
        scope = {erp.demo.warehouseIds.value(0), erp.demo.branchIds.value(0)};
        plain = erp.demoArticles(QStringLiteral("N"), 3);
        const auto serials = erp.demoArticles(QStringLiteral("S"), 1);
        const auto lots = erp.demoArticles(QStringLiteral("L"), 1);
        ASSERT_EQ(serials.size(), 1u);
        ASSERT_EQ(lots.size(), 1u);
        serialArticle = serials[0];
        lotArticle = lots[0];
        ASSERT_EQ(plain.size(), 3u);
        // Every question is answered Yes (or OK); the test reads what was asked afterwards.
    }
    void TearDown() override
    {
        modals.clear();
        desk.main.reset();
    }

    std::vector<db::Row> query(const QString &sql, const db::Params &params = {})
    {
        db::Transaction tr = erp.company.startTransaction();
        auto rows = tr.query(sql, params);
        tr.commit();
        return rows;
    }
    int scalar(const QString &sql) { return query(sql, {{"A", scope.warehouseId}})[0][0].toInt(); }

    TfmPrincipal &open()
    {
        TfmPrincipal &w = desk.open(erp.companyParams, scope.warehouseId, QStringLiteral("SYSDBA"));
        AdministrationTab &admin = w.administration();
        inventory::RegistrationPolicy policy;
        policy.numbers = text::NumberFormat::invariant();
        admin.imports().setRegistrationPolicy(policy);
        admin.imports().chooseFile = [this](const QString &, const QString &) { return chosen; };
        return w;
    }
    // Runs `act` on the modal dialog of type T as soon as it is shown.
    template <class T>
    void whenShown(std::function<void(T *)> act)
    {
        modals.whenShown<T>(std::move(act));
    }
    QString file(const QString &name, const QStringList &lines)
    {
        const QString path = folder + u'/' + name;
        writeFile(path, lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
        return path;
    }
    QString capture(const QString &key, const char *quantity, int count, const char *location)
    {
        return inventory::captureLine(key, QString::fromLatin1(quantity), QString::number(count),
                                      QString::fromLatin1(location), QStringLiteral("R1"),
                                      text::formatDateTime(QDateTime::currentDateTime()));
    }
    void tick(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

    using Key = testenv::ErpFixture::DemoArticle;
    testenv::ErpFixture erp;
    inventory::Scope scope;
    std::vector<Key> plain;
    Key serialArticle, lotArticle;
    ScriptedMessagesScope scripted;
    QString folder = testenv::scratchFolder();
    QString chosen;
    MainWindowHarness desk;
    ModalDialogs modals;
};

TEST_F(InventoryWindows, ClosedDoorFromTheMenusToTheErpDocumentAndTheReset)
{
    TfmPrincipal &w = open();
    Ui::TfmPrincipal &f = w.form();
    ASSERT_EQ(w.context().WorkingWarehouseId, scope.warehouseId);

    // "Inicio", closed door.
    whenShown<TfmIniciaInv>([](TfmIniciaInv *d) { QTest::mouseClick(d->form().Button1, Qt::LeftButton); });
    QTest::mouseClick(f.BitBtn19, Qt::LeftButton);
    ASSERT_EQ(f.lInvPuertaAbie->text(), u"Inventario a puerta Cerrada") << scripted.texts().join(u'|').toStdString();

    // The capture file, then the serials and lots, from the menu.
    const auto &p = plain;
    chosen = file(QStringLiteral("captura.txt"),
                  {capture(p[0].key, "10", 1, "A1"), capture(p[0].key, "4", 1, "A2"), capture(p[1].key, "7", 1, "A1"),
                   capture(p[1].key, "9", 2, "A1"), capture(p[2].key, "5", 1, "A1"),
                   capture(serialArticle.key, "2", 1, "A1"), capture(lotArticle.key, "10", 1, "A1")});
    f.actImportarInventario->trigger();
    // The grid shows the last line's location and responsible.
    EXPECT_EQ(w.countModel().rowCount(), 5);
    EXPECT_EQ(w.administration().filters().location, u"A1");
    chosen = file(QStringLiteral("series.txt"),
                  {serialArticle.key + QStringLiteral(",SER-1"), serialArticle.key + QStringLiteral(",SER-2")});
    f.actImportarSeries->trigger();
    chosen = file(QStringLiteral("lotes.txt"), {lotArticle.key + QStringLiteral(",LOTE-A,31/12/2027,4"),
                                                lotArticle.key + QStringLiteral(",LOTE-B,30/06/2028,6")});
    f.actImportarLotes->trigger();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE ALMACEN_ID = :A")), 6)
        << scripted.texts().join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE ALMACEN_ID = :A")), 4);

    // The three close boxes, in order; each one enables the next.
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(w.closeBox(n)->isEnabled()) << n;
        tick(w.closeBox(n));
        EXPECT_TRUE(w.closeBox(n)->isChecked()) << n << scripted.texts().join(u'|').toStdString();
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_PARAMETROS WHERE ALMACEN_ID = :A AND "
                                    "CONTEO1_CERRADO = 'S' AND CONTEO2_CERRADO = 'S' AND CONTEO3_CERRADO = 'S'")),
              1);

    // The result tab: "Calcular".
    f.tabs->setCurrentWidget(&w.results());
    ResultTab &r = w.results();
    QTest::mouseClick(r.form().BitBtn13, Qt::LeftButton);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE ALMACEN_ID = :A AND "
                                    "CALCULADO = 'S'")),
              6);
    EXPECT_EQ(w.resultModel().rowCount(), 6);
    EXPECT_EQ(f.tabs->currentWidget(), &r);

    // "Crear documento en Ventrago": the document, then the reset it offers.
    scripted.messages().shown.clear();
    r.form().Edit2->setText(QStringLiteral("Inventario de diciembre"));
    QTest::mouseClick(r.form().Button31, Qt::LeftButton);
    const auto docs = query(QStringLiteral("SELECT DOCTO_ARVELO_ID, FOLIO, DESCRIPCION FROM DOCTOS_ARVELO WHERE "
                                           "ALMACEN_ID = :A"), {{"A", scope.warehouseId}});
    ASSERT_EQ(docs.size(), 1u) << scripted.texts().join(u'|').toStdString();
    EXPECT_EQ(docs[0][2].toString(), u"Inventario de diciembre");
    std::map<int, QString> units;
    for (const db::Row &row : query(QStringLiteral("SELECT ARTICULO_ID, UNIDADES FROM DOCTOS_ARVELO_DET WHERE "
                                                   "DOCTO_ARVELO_ID = :D"), {{"D", docs[0][0].toInt()}}))
        units[row[0].toInt()] = row[1].toDecimal(2).toString();
    EXPECT_EQ(units, (std::map<int, QString>{{p[0].id, "14.00"}, {p[1].id, "9.00"}, {p[2].id, "5.00"},
                                             {serialArticle.id, "2.00"}, {lotArticle.id, "10.00"}}));
    const QStringList asked = scripted.texts();
    EXPECT_TRUE(asked.contains(inventory::document_texts::created.arg(5).arg(0).arg(5))) << asked.join(u'|').toStdString();
    EXPECT_EQ(asked.last(), inventory::life_texts::resetQuestion);
    // The reset emptied the scope; the document stays in the ERP.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE ALMACEN_ID = :A")), 0);
    EXPECT_EQ(f.lInvPuertaAbie->text(), u"No se ha iniciado el Inventario");
    EXPECT_FALSE(w.closeBox(1)->isChecked());
}

} // namespace
