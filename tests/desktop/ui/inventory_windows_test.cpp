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
#include "scripted_progress.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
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

    TfmPrincipal &open() { return open(erp.companyParams); }
    TfmPrincipal &open(const db::ConnectParams &company)
    {
        TfmPrincipal &w = desk.open(company, scope.warehouseId, QStringLiteral("SYSDBA"));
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

// The supervisor's screen: the main window fits 1024 x 768; the result grid takes the tab's
// height, sizes its columns to their content, right-aligns its numbers and sorts by a click
// on a title; the calculation, the document and the reset tell their progress. The window
// is saved as PNG files under the build folder for a reader to look at.
TEST_F(InventoryWindows, TheWindowFitsTheScreenAndTheResultGridShowsItsRows)
{
    TfmPrincipal &w = open();
    Ui::TfmPrincipal &f = w.form();
    const QSize fits = w.minimumSizeHint();
    EXPECT_LE(fits.width(), 1024);
    EXPECT_LE(fits.height(), 768);
    for (int i = 0; i < f.tabs->count(); ++i)
        EXPECT_LE(f.tabs->widget(i)->minimumSizeHint().width(), 1000) << qPrintable(f.tabs->tabText(i));
    EXPECT_LE(w.preferences().minimumSizeHint().width(), 1024);
    EXPECT_LE(w.preferences().minimumSizeHint().height(), 768);
    // A window opens on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(w.frameGeometry().topLeft())) << w.frameGeometry().x() << "," << w.frameGeometry().y();

    whenShown<TfmIniciaInv>([](TfmIniciaInv *d) { QTest::mouseClick(d->form().Button1, Qt::LeftButton); });
    QTest::mouseClick(f.BitBtn19, Qt::LeftButton);
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << capture(plain[size_t(i % 3)].key, i % 2 ? "12.5" : "3", 1, qPrintable(QStringLiteral("L%1").arg(i, 2, 10, QChar(u'0'))));
    chosen = file(QStringLiteral("captura.txt"), lines);
    f.actImportarInventario->trigger();
    ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE ALMACEN_ID = :A")), 40)
        << scripted.texts().join(u'|').toStdString();

    ui::ScopedScriptedProgress progress;
    f.tabs->setCurrentWidget(&w.results());
    ResultTab &r = w.results();
    QTest::mouseClick(r.form().BitBtn13, Qt::LeftButton);
    ASSERT_EQ(w.resultModel().rowCount(), 40) << scripted.texts().join(u'|').toStdString();
    ASSERT_FALSE(progress->works.empty());
    EXPECT_EQ(progress->works[0].label, QStringLiteral("Calculando el resultado del inventario..."));
    EXPECT_TRUE(progress->works[0].ended);
    EXPECT_FALSE(progress->active());

    w.resize(1024, 768);
    QTest::qWait(20);
    QTableView *grid = r.form().dbResultado;
    // The grid takes the tab's height: far more than a handful of rows are in view.
    const int rowHeight = grid->verticalHeader()->defaultSectionSize();
    EXPECT_GE(grid->viewport()->height() / rowHeight, 12) << grid->viewport()->height();
    EXPECT_GT(grid->height(), r.form().gbDocumento->height());
    // Every column holds its content and its title; numbers to the right.
    for (int c = 0; c < w.resultModel().columnCount(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        int widest = 0;
        for (int row = 0; row < w.resultModel().rowCount(); ++row)
            widest = std::max(widest, grid->fontMetrics().horizontalAdvance(w.resultModel().index(row, c).data().toString()));
        EXPECT_GT(grid->columnWidth(c), widest) << c;
        EXPECT_GE(grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c)) << c;
    }
    const int result = w.resultModel().columnOf(QStringLiteral("RESULTADO"));
    const int key = w.resultModel().columnOf(QStringLiteral("CLAVE"));
    EXPECT_EQ(w.resultModel().index(0, result).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(w.resultModel().index(0, key).data(Qt::TextAlignmentRole).isValid());
    // A click on a title sorts by it, first one way, then the other (the flag the grids share).
    const auto resultColumn = [&] {
        std::vector<double> v;
        for (int i = 0; i < w.resultModel().rowCount(); ++i)
            v.push_back(w.resultModel().rowAt(i)["RESULTADO"].toDouble());
        return v;
    };
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid->horizontalHeader()->sectionViewportPosition(result) + 5, 5));
    const std::vector<double> once = resultColumn();
    EXPECT_TRUE(std::is_sorted(once.rbegin(), once.rend()));   // descending first, as the other grids
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid->horizontalHeader()->sectionViewportPosition(result) + 5, 5));
    const std::vector<double> twice = resultColumn();
    EXPECT_TRUE(std::is_sorted(twice.begin(), twice.end()));
    EXPECT_NE(once, twice);

    const QString folder = QStringLiteral(VI_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(w.grab().save(folder + QStringLiteral("/arvelo_resultado_1024x768.png")));
    f.tabs->setCurrentWidget(&w.administration());
    QTest::qWait(20);
    EXPECT_TRUE(w.grab().save(folder + QStringLiteral("/arvelo_principal_1024x768.png")));
    EXPECT_EQ(QImage(folder + QStringLiteral("/arvelo_principal_1024x768.png")).size(), QSize(1024, 768));

    // The document and the reset it offers tell their progress too.
    progress->works.clear();
    f.tabs->setCurrentWidget(&r);
    QTest::mouseClick(r.form().Button31, Qt::LeftButton);
    QStringList labels;
    for (const auto &work : progress->works)
        labels << work.label;
    EXPECT_TRUE(labels.contains(QStringLiteral("Generando el documento de inventario en Ventrago..."))) << labels.join(u'|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Inicializando las tablas del inventario..."))) << labels.join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO WHERE ALMACEN_ID = :A")), 0);
}

// The server goes away and comes back: the next action says in Spanish that the connection
// was lost and offers to reconnect; Yes attaches again and the action repeated works. The
// server is one of the test's own, as the run's private server is shared.
TEST_F(InventoryWindows, AfterTheServerWentAwayTheNextActionOffersToReconnect)
{
    testenv::OwnServer server;
    ASSERT_TRUE(server.available());
    // The company through that server only: the embedded engine lets go of the file.
    erp.company.detach();
    erp.config.detach();
    TfmPrincipal &w = open(server.sysdba(erp.companyPath));
    ASSERT_TRUE(desk.started) << scripted.texts().join(u'|').toStdString();
    Ui::TfmPrincipal &f = w.form();
    whenShown<TfmIniciaInv>([](TfmIniciaInv *d) { QTest::mouseClick(d->form().Button1, Qt::LeftButton); });
    QTest::mouseClick(f.BitBtn19, Qt::LeftButton);
    ASSERT_EQ(f.lInvPuertaAbie->text(), u"Inventario a puerta Cerrada") << scripted.texts().join(u'|').toStdString();
    AdministrationTab &admin = w.administration();

    const QString lost = QStringLiteral(
        "Se perdió la conexión con el servidor de la base de datos.\r¿Desea reconectarse ahora?\rError: ");
    const QString back = QStringLiteral("Se restableció la conexión con la base de datos. Repita la operación.");
    const auto shown = [&] { return scripted.messages().shown; };

    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(server.start());
    scripted.messages().shown.clear();
    admin.RefreshCountGrid();
    ASSERT_EQ(shown().size(), 2u) << scripted.texts().join(u'|').toStdString();
    EXPECT_TRUE(shown()[0].text.startsWith(lost)) << qPrintable(shown()[0].text);
    EXPECT_GT(shown()[0].text.size(), lost.size());   // the engine's text after it
    EXPECT_EQ(shown()[0].buttons, ui::MessageButtons::YesNo);
    EXPECT_EQ(shown()[1].text, back);

    // The action repeated works on the new connection, a capture file included.
    chosen = file(QStringLiteral("captura.txt"), {capture(plain[0].key, "3", 1, "A1")});
    scripted.messages().shown.clear();
    f.actImportarInventario->trigger();
    EXPECT_EQ(scripted.texts(), QStringList{QStringLiteral("Se agregaron los nuevos artículos. Renglones registrados: 1")});
    EXPECT_EQ(w.countModel().rowCount(), 1);

    // While the server is still away, Yes says that it could not be done; No leaves it.
    ASSERT_TRUE(server.stop());
    scripted.messages().shown.clear();
    admin.RefreshCountGrid();
    ASSERT_EQ(shown().size(), 2u) << scripted.texts().join(u'|').toStdString();
    EXPECT_TRUE(shown()[0].text.startsWith(lost));
    EXPECT_TRUE(shown()[1].text.startsWith(QStringLiteral(
        "No se pudo restablecer la conexión con el servidor de la base de datos. Verifique la red y el "
        "servidor, e intente de nuevo.\rError: ")))
        << qPrintable(shown()[1].text);
    scripted.messages().shown.clear();
    scripted.messages().answerNext(ui::MessageAnswer::No);
    admin.RefreshCountGrid();
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_TRUE(shown()[0].text.startsWith(lost));

    ASSERT_TRUE(server.start());
    scripted.messages().shown.clear();
    admin.RefreshCountGrid();
    ASSERT_EQ(shown().size(), 2u) << scripted.texts().join(u'|').toStdString();
    EXPECT_EQ(shown()[1].text, back);
    scripted.messages().shown.clear();
    admin.RefreshCountGrid();
    EXPECT_TRUE(shown().empty()) << scripted.texts().join(u'|').toStdString();
    EXPECT_EQ(w.countModel().rowCount(), 1);
}

} // namespace
