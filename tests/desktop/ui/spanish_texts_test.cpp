// Qt's own texts in the programs' windows: standard buttons, the file dialog and the calendar
// speak Spanish after the start-up call every program's main makes, whatever the locale of
// the machine the tests run on.
#include "widgets/spanish_locale.h"

#include "desktop_test_support.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SpanishTextsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        desktoptest::ensureApplication();
        // The machine's own locale must not matter.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(ui::useSpanish(*QCoreApplication::instance()));
    }
};

TEST_F(SpanishTextsTest, StandardButtonsAreSpanish)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Mensaje"), QStringLiteral("¿Continuar?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), u"Cancelar");
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(u'&'), u"Sí");
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(u'&'), u"No");
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Close);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text().remove(u'&'), u"Aceptar");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Close)->text().remove(u'&'), u"Cerrar");
}

TEST_F(SpanishTextsTest, TheFileDialogAndTheCalendarAreSpanish)
{
    QFileDialog dialog(nullptr, QStringLiteral("Abrir"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    QStringList captions;
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        captions << b->text().remove(u'&');
    EXPECT_TRUE(captions.contains(u"Cancelar")) << qPrintable(captions.join(u','));
    EXPECT_TRUE(captions.contains(u"Abrir")) << qPrintable(captions.join(u','));
    dialog.hide();

    EXPECT_EQ(QLocale().language(), QLocale::Spanish);
    QCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2024, 12, 16));
    EXPECT_EQ(calendar.locale().monthName(12), u"diciembre");
    EXPECT_EQ(QLocale().toString(QDate(2024, 12, 16), QStringLiteral("dddd d MMMM")), u"lunes 16 diciembre");
}

TEST_F(SpanishTextsTest, TheLineEditContextMenuIsSpanish)
{
    QLineEdit edit;
    edit.setText(QStringLiteral("abc"));
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList captions;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            captions << a->text().section(u'\t', 0, 0).remove(u'&');
    EXPECT_TRUE(captions.contains(u"Pegar")) << qPrintable(captions.join(u','));
    EXPECT_TRUE(captions.contains(u"Deshacer")) << qPrintable(captions.join(u','));
}

} // namespace
