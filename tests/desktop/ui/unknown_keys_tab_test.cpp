// "Eliminar" of the tab "Artículos Inexistentes" over a company database on the embedded
// engine: the question, the deleted row and the refreshed grid, and a row another
// workstation assigned meanwhile.
#include "desktop/ui/main_window.h"

#include "ui_main_window.h"

#include "company_fixture.h"
#include "desktop_test_support.h"
#include "life_fixture.h"
#include "main_window_harness.h"

#include "scripted_messages.h"

#include "db/db.h"

#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace desktoptest;
using namespace testenv;
using namespace desktopui;
using inventory::Scope;

namespace {

class UnknownKeysTabTest : public MainWindowTest {
public:
    TfmPrincipal &open()
    {
        TfmPrincipal &w = desk.open(erp.fixture.companyParams, central.warehouseId, QStringLiteral("SYSDBA"));
        EXPECT_TRUE(desk.started);
        w.form().tabs->setCurrentWidget(w.form().tabInexistentes);
        scripted.messages().shown.clear();
        return w;
    }
    static QStringList keysShown(TfmPrincipal &w)
    {
        QStringList out;
        const db::RowsModel &m = w.unknownKeysModel();
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.rowAt(r)["CLAVE"].toString().trimmed();
        return out;
    }
    QStringList keysStored()
    {
        QStringList out;
        db::Transaction tr = erp.company().startTransaction();
        for (const db::Row &r : tr.query(QStringLiteral("SELECT CLAVE FROM QDARVELO_INEXISTENTES ORDER BY CLAVE")))
            out << r[0].toString().trimmed();
        tr.commit();
        return out;
    }
    static void select(TfmPrincipal &w, const QString &key)
    {
        QTableView *grid = w.form().gridInexistentes;
        for (int r = 0; r < w.unknownKeysModel().rowCount(); ++r)
            if (w.unknownKeysModel().rowAt(r)["CLAVE"].toString().trimmed() == key)
                grid->setCurrentIndex(w.unknownKeysModel().index(r, 0));
    }

    Scope central = erp.addScope(QStringLiteral("Central"));
    Scope north = erp.addScope(QStringLiteral("Norte"));
};

TEST_F(UnknownKeysTabTest, EliminarDeletesTheCurrentRowAfterTheQuestion)
{
    erp.addUnknownKey(central, QStringLiteral("X-1"));
    erp.addUnknownKey(central, QStringLiteral("X-2"));
    erp.addUnknownKey(north, QStringLiteral("X-1"));
    TfmPrincipal &w = open();
    ASSERT_EQ(keysShown(w), (QStringList{u"X-1"_qs, u"X-2"_qs}));
    struct Case {
        const char *what;
        ui::MessageAnswer answer;
        QStringList shown, stored;
    };
    const std::vector<Case> cases{
        {"declined", ui::MessageAnswer::No, {u"X-1"_qs, u"X-2"_qs}, {u"X-1"_qs, u"X-1"_qs, u"X-2"_qs}},
        {"accepted", ui::MessageAnswer::Yes, {u"X-2"_qs}, {u"X-1"_qs, u"X-2"_qs}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        scripted.messages().shown.clear();
        select(w, QStringLiteral("X-1"));
        scripted.messages().answerNext(c.answer);
        QTest::mouseClick(w.form().btnEliminarInexistente, Qt::LeftButton);
        ASSERT_EQ(scripted.messages().shown.size(), 1u);
        const ui::Message &asked = scripted.messages().shown.front();
        EXPECT_EQ(asked.text, u"¿Desea borrar el registro seleccionado?");
        EXPECT_EQ(asked.kind, ui::MessageKind::Warning);
        EXPECT_EQ(asked.buttons, ui::MessageButtons::YesNo);
        EXPECT_EQ(keysShown(w), c.shown);
        EXPECT_EQ(keysStored(), c.stored);
    }
    // The row after it becomes current.
    EXPECT_EQ(w.form().gridInexistentes->currentIndex().row(), 0);
    EXPECT_EQ(w.statusPanel(0)->text(), u"Inexistentes.");
}

TEST_F(UnknownKeysTabTest, ARowAssignedElsewhereIsTold)
{
    erp.addUnknownKey(central, QStringLiteral("X-1"));
    erp.addUnknownKey(central, QStringLiteral("X-2"));
    TfmPrincipal &w = open();
    select(w, QStringLiteral("X-2"));
    db::Attachment other = db::Attachment::attach(erp.fixture.companyParams);
    exec(other, QStringLiteral("DELETE FROM QDARVELO_INEXISTENTES WHERE CLAVE = 'X-2'"));
    QTest::mouseClick(w.form().btnEliminarInexistente, Qt::LeftButton);
    EXPECT_EQ(scripted.texts(),
              (QStringList{u"¿Desea borrar el registro seleccionado?"_qs,
                           u"La clave ya fue asignada o eliminada en otra estación. Actualice la lista de artículos "
                           u"inexistentes."_qs}));
    EXPECT_EQ(keysShown(w), QStringList{u"X-1"_qs});
    EXPECT_EQ(keysStored(), QStringList{u"X-1"_qs});
}

} // namespace
