// The SYSDBA password dialog, driven as a real modal dialog.
#include "password_dialog.h"
#include "tool_fixture.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

using conexion::TfmContrasena;

namespace {

// Each test gets a newly built dialog, so state left by an earlier test (text, focus, result)
// cannot leak into the next one.
class PasswordDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The QApplication has to exist before any widget is constructed. application() returns at
        // once when one already exists, so running SetUp for every test reuses the same
        // application.
        tooltest::application();
        dialog = std::make_unique<TfmContrasena>();
    }

    // Runs `drive` once the dialog is up, then returns what the dialog answers.
    QString ask(const std::function<void()> &drive)
    {
        // The zero-delay timer only fires once dialog->ask() is running its modal event loop, so
        // drive acts on the dialog while it is shown. Drive has to close the dialog in some way,
        // or ask() never returns and the test hangs.
        QTimer::singleShot(0, dialog.get(), drive);
        return dialog->ask();
    }
    // The widgets are found by object name. If a name changes in the dialog, these return null and
    // the test crashes instead of failing.
    QLineEdit *edit() { return dialog->findChild<QLineEdit *>(QStringLiteral("eContrasena")); }
    QPushButton *accept() { return dialog->findChild<QPushButton *>(QStringLiteral("btnAceptar")); }
    QPushButton *cancel() { return dialog->findChild<QPushButton *>(QStringLiteral("btnCancelar")); }

    std::unique_ptr<TfmContrasena> dialog;
};

} // namespace

TEST_F(PasswordDialog, OpensEmptyAndAcceptsOnlyATypedPassword)
{
    // The title and the fixed user field are checked before the dialog is shown.
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Escribir contraseña"));
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("eUsuario"))->text(), QStringLiteral("SYSDBA"));
    // Accept follows the current text, not whether text was ever typed. Five backspaces remove all
    // five characters of "clave" and disable it again.
    const QString answer = ask([&] {
        EXPECT_TRUE(edit()->text().isEmpty());
        EXPECT_FALSE(accept()->isEnabled());
        EXPECT_EQ(dialog->focusWidget(), edit());
        EXPECT_EQ(edit()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(edit(), QStringLiteral("clave"));
        EXPECT_TRUE(accept()->isEnabled());
        QTest::keyClick(edit(), Qt::Key_Backspace);
        QTest::keyClick(edit(), Qt::Key_Backspace);
        QTest::keyClick(edit(), Qt::Key_Backspace);
        QTest::keyClick(edit(), Qt::Key_Backspace);
        QTest::keyClick(edit(), Qt::Key_Backspace);
        EXPECT_FALSE(accept()->isEnabled());
        QTest::keyClicks(edit(), QStringLiteral("masterkey"));
        QTest::mouseClick(accept(), Qt::LeftButton);
    });
    EXPECT_EQ(answer, QStringLiteral("masterkey"));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// Return in the field only moves focus and never closes the dialog. With the field empty it moves
// to cancel, and after "x1" it moves to accept. The dialog closes only when Return is pressed on
// the focused accept button.
TEST_F(PasswordDialog, EnterMovesToTheButtonThatFits)
{
    const QString answer = ask([&] {
        QTest::keyClick(edit(), Qt::Key_Return);
        EXPECT_EQ(dialog->focusWidget(), cancel());
        EXPECT_TRUE(dialog->isVisible());
        // The previous Return moved focus to cancel, so focus goes back to the field before the
        // next Return is tested from it.
        edit()->setFocus();
        QTest::keyClicks(edit(), QStringLiteral("x1"));
        QTest::keyClick(edit(), Qt::Key_Return);
        EXPECT_EQ(dialog->focusWidget(), accept());
        EXPECT_TRUE(dialog->isVisible());
        QTest::keyClick(accept(), Qt::Key_Return);
    });
    EXPECT_EQ(answer, QStringLiteral("x1"));
}

TEST_F(PasswordDialog, CancelGivesNothingAndTheFrameKeepsTheText)
{
    // The cancel button and Escape both make ask() return an empty QString, even though "abc" was
    // typed.
    EXPECT_EQ(ask([&] {
                  QTest::keyClicks(edit(), QStringLiteral("abc"));
                  QTest::mouseClick(cancel(), Qt::LeftButton);
              }),
              QString());
    EXPECT_EQ(ask([&] {
                  QTest::keyClicks(edit(), QStringLiteral("abc"));
                  QTest::keyClick(edit(), Qt::Key_Escape);
              }),
              QString());
    // Closed by its frame: the text stays and the caller takes it as entered.
    EXPECT_EQ(ask([&] {
                  QTest::keyClicks(edit(), QStringLiteral("abc"));
                  // Closing the window without either button leaves the typed text as the answer.
                  dialog->close();
              }),
              QStringLiteral("abc"));
    // The next showing starts empty again.
    EXPECT_EQ(ask([&] {
                  // The field is empty here although the previous showing ended with "abc" in it.
                  EXPECT_TRUE(edit()->text().isEmpty());
                  dialog->close();
              }),
              QString());
}
