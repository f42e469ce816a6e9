// The count record form, the article lookup, the lots form and the assignment of unmatched
// keys as real widgets on the offscreen platform, over a real company database; messages are
// answered through Messages.
#include "desktop/ui/article_lookup_dialog.h"
#include "desktop/ui/count_record_form.h"
#include "desktop/ui/tracked_count_dialog.h"
#include "desktop/ui/unknown_key_dialog.h"

#include "grid_company.h"
#include "scripted_messages.h"

#include "db/db.h"

#include "ui_article_lookup_dialog.h"
#include "ui_count_record_form.h"
#include "ui_tracked_count_dialog.h"
#include "ui_unknown_key_dialog.h"

#include <QApplication>
#include <QDir>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using admingrid::CountRow;
using admingrid::Desk;
using desktopui::ArticleLookupDialog;
using desktopui::TfmFicha;

namespace {

void ensureApplication()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "count_record_tests";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

void screenshot(QWidget &w, const QString &name)
{
    QDir().mkpath(QStringLiteral(VI_SCREENSHOT_DIR));
    w.grab().save(QStringLiteral(VI_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

class RecordWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        messages = std::make_shared<ui::ScriptedMessages>();
        previous = ui::Messages::install(messages);
    }
    void TearDown() override { ui::Messages::install(previous); }
    QStringList texts() const
    {
        return messages->texts();
    }
    void show(QWidget &w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    Desk desk;
    std::shared_ptr<ui::ScriptedMessages> messages;
    std::shared_ptr<ui::Messages> previous;
};

// "Nuevo" in "Modo unidades": location, responsible, key and count typed with the keyboard;
// "&Aceptar" adds the count to the row of the same article, location and responsible and the
// form prepares the next record with the location and responsible kept.
TEST_F(RecordWindows, NewRecordTypedWithTheKeyboard)
{
    const int row = desk.addCount({1001, QStringLiteral("T100"), QStringLiteral("A1"), QStringLiteral("JP"), QStringLiteral("5")});
    TfmFicha form(desk.context);
    form.setNumberFormat(text::NumberFormat::invariant());
    Ui::TfmFicha &f = form.form();
    form.setRecord(QStringLiteral("Nuevo"), 0);
    show(form);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Nuevo"));
    QTRY_VERIFY(f.dbLoca->hasFocus());
    form.Button1Click();
    EXPECT_EQ(f.lblModo->text(), QStringLiteral("Modo unidades"));
    QTest::keyClicks(f.dbLoca, QStringLiteral("a1"));
    QTest::keyClick(f.dbLoca, Qt::Key_Return);
    EXPECT_TRUE(f.dbResp->hasFocus());
    EXPECT_TRUE(f.dbLoca->isReadOnly());
    QTest::keyClicks(f.dbResp, QStringLiteral("jp"));
    QTest::keyClick(f.dbResp, Qt::Key_Return);
    ASSERT_TRUE(f.dbClaveArticulo->hasFocus());
    QTest::keyClicks(f.dbClaveArticulo, QStringLiteral("T100"));
    QTest::keyClick(f.dbClaveArticulo, Qt::Key_Return);
    EXPECT_EQ(f.dbNombre->text(), QStringLiteral("Tornillo 3/8"));
    QTest::keyClick(f.dbNombre, Qt::Key_Return);
    ASSERT_TRUE(f.dbConteo1->hasFocus());
    EXPECT_FALSE(f.dbConteo2->isVisible());
    QTest::keyClicks(f.dbConteo1, QStringLiteral("3"));
    QTest::keyClick(f.dbConteo1, Qt::Key_Return);
    EXPECT_TRUE(f.btGuardar->hasFocus());
    screenshot(form, QStringLiteral("count_record_form"));
    QTest::keyClick(f.btGuardar, Qt::Key_Return);
    EXPECT_EQ(texts(), QStringList{});
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT CAST(CONTEO1 AS INTEGER) FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :ID"),
                          {{QStringLiteral("ID"), row}}),
              8);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(f.dbLoca->text(), QStringLiteral("a1"));
    EXPECT_EQ(f.dbResp->text(), QStringLiteral("jp"));
    EXPECT_TRUE(f.dbClaveArticulo->text().isEmpty());
    QTRY_VERIFY(f.dbClaveArticulo->hasFocus());

    // A key that matches no article sends the user to the lookups.
    QTest::keyClicks(f.dbClaveArticulo, QStringLiteral("NADA"));
    QTest::keyClick(f.dbClaveArticulo, Qt::Key_Return);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Para buscar al artículo por medio del nombre oprima la tecla F4.")});
    form.reject();
}

// The presentation factor is applied once to what is typed, not again on a later leave of
// the field; "UNIDAD " converts what is shown, not what is stored.
TEST_F(RecordWindows, FactorOncePerTypedValueAndUnitToggle)
{
    desk.exec(QStringLiteral("INSERT INTO QDARVELO_PRESENTACIONES (PRESENTACION_ID, NOMBRE, ROL_CLAVE_ART_ID, DP_CANTIDAD, "
                             "ALMACEN_ID, SUCURSAL_ID) VALUES (1, 'Caja', 17, 'PIEZAS_CAJA', 10, 1)"));
    desk.exec(QStringLiteral("UPDATE LIBRES_ARTICULOS SET PIEZAS_CAJA = 12 WHERE ARTICULO_ID = 1001"));
    desk.exec(QStringLiteral("UPDATE ARTICULOS SET CONTENIDO_UNIDAD_COMPRA = 3, UNIDAD_COMPRA = 'TER' WHERE ARTICULO_ID = 1004"));
    TfmFicha form(desk.context);
    form.setNumberFormat(text::NumberFormat::invariant());
    Ui::TfmFicha &f = form.form();
    form.setRecord(QStringLiteral("Nuevo"), 0);
    show(form);
    // "Modo rápido": the key counts its presentation.
    EXPECT_EQ(f.lblModo->text(), QStringLiteral("Modo rápido"));
    f.dbClaveArticulo->setFocus();
    QTest::keyClicks(f.dbClaveArticulo, QStringLiteral("T100"));
    f.dbNombre->setFocus();
    EXPECT_EQ(f.dbConteo1->text(), QStringLiteral("12"));
    EXPECT_FALSE(f.dbConteo1->isEnabled());

    form.Button1Click();   // "Modo unidades"
    f.dbConteo1->setFocus();
    QTest::keyClicks(f.dbConteo1, QStringLiteral("2"));
    f.dbNombre->setFocus();
    EXPECT_EQ(f.dbConteo1->text(), QStringLiteral("24"));
    f.dbConteo1->setFocus();
    f.dbNombre->setFocus();
    EXPECT_EQ(f.dbConteo1->text(), QStringLiteral("24"));
    f.dbConteo1->setFocus();
    f.dbConteo1->selectAll();
    QTest::keyClick(f.dbConteo1, Qt::Key_Backspace);
    f.dbNombre->setFocus();
    EXPECT_EQ(f.dbConteo1->text(), QStringLiteral("1"));

    // Another article with purchase factor 3: 2.5 shown in purchase units turns into 8 sale
    // units shown; the save stores the sale units.
    f.dbClaveArticulo->setFocus();
    f.dbClaveArticulo->setText(QStringLiteral("CAJA"));
    f.dbNombre->setFocus();
    form.Button3Click();
    EXPECT_EQ(f.lblUnidad->text(), QStringLiteral("Unid. de compra"));
    EXPECT_EQ(f.lblUni->text(), QStringLiteral("TER"));
    f.dbConteo1->setFocus();
    f.dbConteo1->selectAll();
    QTest::keyClicks(f.dbConteo1, QStringLiteral("2.5"));
    f.dbNombre->setFocus();
    form.Button3Click();
    EXPECT_EQ(f.lblUnidad->text(), QStringLiteral("Unid. de venta"));
    EXPECT_EQ(f.dbConteo1->text(), QStringLiteral("8"));
    form.btGuardarClick();
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT CAST(CONTEO1 AS INTEGER) FROM QDARVELO_INVENTARIO WHERE ARTICULO_ID = 1004")), 8);
    form.reject();
}

// F12 writes the ERP location in the form's transaction; "&Cancelar" undoes it.
TEST_F(RecordWindows, F12ThenCancelLeavesNoLocation)
{
    TfmFicha form(desk.context);
    Ui::TfmFicha &f = form.form();
    form.setRecord(QStringLiteral("Nuevo"), 0);
    show(form);
    f.dbClaveArticulo->setFocus();
    QTest::keyClicks(f.dbClaveArticulo, QStringLiteral("CAJA"));
    f.dbNombre->setFocus();
    EXPECT_TRUE(f.dbLocaAlm->isReadOnly());
    QTest::mouseDClick(f.dbLocaAlm, Qt::LeftButton);
    ASSERT_FALSE(f.dbLocaAlm->isReadOnly());
    f.dbLocaAlm->setText(QStringLiteral("PASILLO-4"));
    QTest::keyClick(f.dbLocaAlm, Qt::Key_F12);
    EXPECT_TRUE(f.dbLocaAlm->isReadOnly());
    EXPECT_EQ(form.record()->erpLocation(1004), QStringLiteral("PASILLO-4"));
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM NIVELES_ARTICULOS")), 0);
}

// "Modificar" shows the row's count and, saved unchanged, leaves the row as it was; the form
// closes after the save.
TEST_F(RecordWindows, UnchangedModifyKeepsTheRow)
{
    const int row = desk.addCount({1001, QStringLiteral("T100"), QStringLiteral("A1"), QStringLiteral("JP"), QStringLiteral("7.5")});
    TfmFicha form(desk.context);
    form.setNumberFormat(text::NumberFormat::invariant());
    Ui::TfmFicha &f = form.form();
    form.Button1Click();   // "Modo unidades"
    form.setRecord(QStringLiteral("Modificar"), row);
    show(form);
    EXPECT_EQ(f.dbConteo1->text(), QStringLiteral("7.5"));
    EXPECT_EQ(f.dbNombre->text(), QStringLiteral("Tornillo 3/8"));
    form.btGuardarClick();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(desk.one(QStringLiteral("SELECT CONTEO1 FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :ID"),
                       {{QStringLiteral("ID"), row}})[0].toString(),
              QStringLiteral("7.50"));
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO")), 1);
}

// The name lookup follows what is typed; "&Aceptar" hands the article by its id, which the
// form takes with its main key.
TEST_F(RecordWindows, LookupByNameAsTyped)
{
    desk.exec(QStringLiteral("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, UNIDAD_VENTA) VALUES (1010, 'Codo de cañería', 'PZA')"));
    desk.exec(QStringLiteral("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, UNIDAD_VENTA) VALUES (1011, 'Codo de cañería', 'PZA')"));
    desk.exec(QStringLiteral("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
                             "VALUES (30, 'CD-1', 1010, 17)"));
    desk.exec(QStringLiteral("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
                             "VALUES (31, 'CD-2', 1011, 17)"));
    ArticleLookupDialog dialog(inventory::ArticleLookupKind::ByName);
    dialog.setLookup(inventory::ArticleLookup(desk.company.IBDatabase1, inventory::ArticleLookupKind::ByName));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Buscar artículo por Nombre"));
    dialog.search(QString());
    show(dialog);
    EXPECT_TRUE(dialog.form().eClave->hasFocus());
    EXPECT_EQ(dialog.model().rowCount(), 0);
    QTest::keyClicks(dialog.form().eClave, QStringLiteral("CAÑ"));
    QTRY_COMPARE(dialog.model().rowCount(), 2);
    EXPECT_EQ(dialog.model().headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nombre"));
    EXPECT_EQ(dialog.model().data(dialog.model().index(1, 1)).toString(), QStringLiteral("CD-2"));
    screenshot(dialog, QStringLiteral("article_lookup"));
    dialog.bttnBuscarClick();
    EXPECT_TRUE(dialog.form().dbgBusc->hasFocus());
    dialog.form().dbgBusc->selectRow(1);
    dialog.bttnAceptarClick();
    EXPECT_EQ(dialog.chosen().articleId, 1011);

    // Through the form: two articles of one name are told apart by the id chosen.
    TfmFicha form(desk.context);
    form.setRecord(QStringLiteral("Nuevo"), 0);
    show(form);
    form.form().dbNombre->setText(QStringLiteral("Codo"));
    form.runLookup = [](ArticleLookupDialog &d) {
        d.form().dbgBusc->selectRow(1);
        d.bttnAceptarClick();
        return int(QDialog::Accepted);
    };
    form.lookUpByName();
    EXPECT_EQ(form.article().id, 1011);
    EXPECT_EQ(form.form().dbClaveArticulo->text(), QStringLiteral("CD-2"));
    form.reject();
}

// Lots of 4 and 6 typed in the grid close a count of 10; 4 and 5 are refused first.
TEST_F(RecordWindows, LotsTypedInTheGrid)
{
    const int row = desk.addCount({1002, QStringLiteral("PIN"), QStringLiteral("A1"), QString(), QStringLiteral("10")});
    const db::Row countRow = desk.one(QStringLiteral("SELECT A.ARVELO_ID, A.ARTICULO_ID, A.CLAVE, B.NOMBRE FROM "
                                                     "QDARVELO_INVENTARIO A JOIN ARTICULOS B ON B.ARTICULO_ID = A.ARTICULO_ID "
                                                     "WHERE A.ARVELO_ID = :ID"),
                                      {{QStringLiteral("ID"), row}});
    desktopui::TfmLotes dialog(desk.context);
    dialog.setNumberFormat(text::NumberFormat::invariant());
    ASSERT_TRUE(dialog.load(countRow));
    show(dialog);
    Ui::TrackedCountDialog &f = dialog.form();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Modificar Lotes"));
    EXPECT_EQ(f.lConteo->text(), QStringLiteral("Conteo activo 1"));
    auto type = [&](const QString &code, const QString &quantity) {
        dialog.addRow();
        const int r = f.dbPrincipal->rowCount() - 1;
        f.dbPrincipal->item(r, 0)->setText(code);
        f.dbPrincipal->item(r, 1)->setText(QStringLiteral("01/03/2027"));
        f.dbPrincipal->item(r, 2)->setText(quantity);
    };
    type(QStringLiteral("L-1"), QStringLiteral("4"));
    type(QStringLiteral("L-2"), QStringLiteral("5"));
    dialog.btGuardarClick();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("No coinciden los lotes y las unidades.")});
    EXPECT_TRUE(dialog.isVisible());
    f.dbPrincipal->item(1, 2)->setText(QStringLiteral("6"));
    screenshot(dialog, QStringLiteral("lots_form"));
    dialog.btGuardarClick();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT CAST(SUM(EXISTENCIA) AS INTEGER) FROM QDARVELO_INVENT_DISC_EXIST")), 10);
}

// The assignment dialog: "Guardar" without an article does nothing; with the article chosen
// in the key lookup it registers the counts and removes the unmatched row.
TEST_F(RecordWindows, AssignAnUnmatchedKey)
{
    desk.startInventory(QStringLiteral("N"));
    desk.exec(QStringLiteral("INSERT INTO QDARVELO_INEXISTENTES (INEX_ID, CLAVE, LOCALIZACION, RESPONSABLE, DESCR, CONTEO1, "
                             "FECHA_HORA_CAPTURA, ALMACEN_ID, SUCURSAL_ID) VALUES (5, 'X-1', 'A1', 'JP', "
                             "'Artículo no registrado.', 4, CURRENT_TIMESTAMP, 10, 1)"));
    const db::Row unknown = desk.one(QStringLiteral("SELECT * FROM QDARVELO_INEXISTENTES"));
    desktopui::TfmAsignaInexist dialog(desk.context);
    dialog.setNumberFormat(text::NumberFormat::invariant());
    bool reloaded = false;
    QObject::connect(&dialog, &desktopui::TfmAsignaInexist::assigned, [&] { reloaded = true; });
    dialog.setRow(unknown);
    show(dialog);
    Ui::TfmAsignaInexist &f = dialog.form();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Asignar un artículo "));
    EXPECT_EQ(f.eClaveAnterior->text(), QStringLiteral("X-1"));
    EXPECT_EQ(f.eConteo1->text(), QStringLiteral("4"));
    EXPECT_TRUE(f.eConteo2->text().isEmpty());
    dialog.btGuardarClick();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INEXISTENTES")), 1);

    QStringList offered;
    dialog.runLookup = [&](ArticleLookupDialog &d) {
        for (int r = 0; r < d.model().rowCount(); ++r)
            offered << d.model().rows()[size_t(r)].key;
        d.form().dbgBusc->selectRow(0);
        d.bttnAceptarClick();
        return int(QDialog::Accepted);
    };
    f.eClaveArticulo->setText(QStringLiteral("A"));
    dialog.lookUpByKey();
    EXPECT_EQ(offered, QStringList{QStringLiteral("CAJA")});   // lots (PIN) and serials (TAL) are not offered
    EXPECT_EQ(f.eNombre->text(), QStringLiteral("Caja"));
    screenshot(dialog, QStringLiteral("assign_unmatched_key"));
    dialog.btGuardarClick();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INEXISTENTES")), 0);
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT CAST(CONTEO1 AS INTEGER) FROM QDARVELO_INVENTARIO WHERE ARTICULO_ID = 1004")), 4);
}

} // namespace
