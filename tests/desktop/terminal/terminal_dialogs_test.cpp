// The download and upload dialogs as real widgets, driven by their timers, against the
// terminal simulator on a pseudo-terminal.
#include "simulator_process.h"

#include "messages/messages.h"
#include "scripted_messages.h"
#include "desktop/ui/terminal_dialogs.h"

#include "firebird_env.h"

#include "ui_keys_upload_dialog.h"
#include "ui_terminal_download_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace desktopui;
using testterminal::readFile;
using testterminal::SimulatorProcess;
using testterminal::writeFile;

namespace {

void ensureApplication()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "terminal_dialogs_tests";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

QByteArray bytesOf(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += (i % 40 == 39) ? '\n' : char('a' + i % 26);
    return b;
}

struct DialogFixture : ::testing::Test {
    static constexpr int kPort = 5;
    QString terminalFolder = testenv::scratchFolder();
    QString programFolder = testenv::scratchFolder();
    int port = kPort;
    int speed = 55;
    bool connected = false;
    terminal::LinkHandle handle = 0;
    std::shared_ptr<ui::ScriptedMessages> messages = std::make_shared<ui::ScriptedMessages>();
    std::shared_ptr<ui::Messages> previous;

    void SetUp() override
    {
        ensureApplication();
        handle = terminal::Online_Create();
        previous = ui::Messages::install(messages);
    }
    void TearDown() override
    {
        ui::Messages::install(previous);
        terminal::Online_Disconnect(handle);
        terminal::Online_Destroy(handle);
        terminal::testing::setPortDevice(kPort, {});
    }
    terminal::LinkValues link() { return {handle, &connected, &port, &speed}; }
    void wire(SimulatorProcess &sim)
    {
        ASSERT_TRUE(sim.started());
        terminal::testing::setPortDevice(kPort, sim.device());
    }
    // Runs the dialog modally until it closes; its result.
    int run(TerminalTransferDialog &dialog)
    {
        dialog.setTickInterval(1);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        if (finished.isEmpty())
            EXPECT_TRUE(finished.wait(20000));
        return finished.isEmpty() ? -1 : finished.first().first().toInt();
    }
};

} // namespace

TEST_F(DialogFixture, DownloadWritesDataTxtAndImportsIt)
{
    const QByteArray data = bytesOf(250);
    ASSERT_TRUE(writeFile(QDir(terminalFolder).filePath("data.txt"), data));
    SimulatorProcess sim(terminalFolder);
    wire(sim);
    TfmDescargaUnitech dialog(link(), programFolder);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Descargando archivo..."));
    EXPECT_EQ(dialog.form().btnCancelar->text(), QStringLiteral("&Cancelar"));
    QStringList imported;
    QObject::connect(&dialog, &TfmDescargaUnitech::downloaded, [&](const QString &path) {
        imported << path;
        EXPECT_EQ(readFile(path), data);
    });
    EXPECT_EQ(run(dialog), QDialog::Accepted);
    EXPECT_EQ(imported, QStringList{QDir(programFolder).filePath("Data.txt")});
    EXPECT_EQ(readFile(dialog.dataPath()), data);
    EXPECT_EQ(dialog.transferPanel(), QStringLiteral("Terminado."));
    EXPECT_EQ(dialog.connectionPanel(), QStringLiteral("Desconectado con el dispositivo."));
    EXPECT_FALSE(connected);
    EXPECT_TRUE(messages->shown.empty());
}

TEST_F(DialogFixture, TerminalThatNeverAnswersUntilCancel)
{
    SimulatorProcess sim(terminalFolder, {"--mudo"});
    wire(sim);
    terminal::testing::setAnswerTimeout(30);
    TfmDescargaUnitech dialog(link(), programFolder);
    bool imported = false;
    QObject::connect(&dialog, &TfmDescargaUnitech::downloaded, [&](const QString &) { imported = true; });
    QObject::connect(&dialog, &TerminalTransferDialog::connectionAttempted, &dialog, [&](int n) {
        if (n == 3)
            dialog.form().btnCancelar->click();
    });
    EXPECT_EQ(run(dialog), QDialog::Rejected);
    EXPECT_TRUE(dialog.cancelled());
    EXPECT_FALSE(dialog.ticking());
    EXPECT_EQ(dialog.attempts(), 3);
    EXPECT_FALSE(imported);
    // Three failed attempts from port 5 at 9600: 19200, 38400, then port 6 at 9600.
    EXPECT_EQ(port, kPort + 1);
    EXPECT_EQ(speed, 55);
    // The empty Data.txt made when the dialog opened is all there is.
    EXPECT_EQ(readFile(dialog.dataPath()), QByteArray());
}

TEST_F(DialogFixture, WithoutPortAndSpeedTheAttemptsRepeatTheSameValues)
{
    port = 0;
    speed = 0;
    TfmDescargaUnitech dialog(link(), programFolder);
    QObject::connect(&dialog, &TerminalTransferDialog::connectionAttempted, &dialog, [&](int n) {
        if (n == 4)
            dialog.form().btnCancelar->click();
    });
    EXPECT_EQ(run(dialog), QDialog::Rejected);
    EXPECT_EQ(dialog.attempts(), 4);
    EXPECT_EQ(port, 0);
    EXPECT_EQ(speed, 0);
}

TEST_F(DialogFixture, DownloadCutInTheMiddleAsksBeforeImporting)
{
    ASSERT_TRUE(writeFile(QDir(terminalFolder).filePath("data.txt"), bytesOf(300)));
    terminal::testing::setAnswerTimeout(200);
    const QString question = QStringLiteral("La descarga del archivo no se completó: se recibieron 120 bytes."
                                            "\r¿Desea importar lo que se recibió?");
    for (const ui::MessageAnswer answer : {ui::MessageAnswer::No, ui::MessageAnswer::Yes}) {
        SimulatorProcess sim(terminalFolder, {"--cortar-tras", "1"});
        wire(sim);
        messages->shown.clear();
        messages->answerNext(answer);
        TfmDescargaUnitech dialog(link(), programFolder);
        int imports = 0;
        QObject::connect(&dialog, &TfmDescargaUnitech::downloaded, [&](const QString &) { ++imports; });
        const int result = run(dialog);
        ASSERT_EQ(messages->shown.size(), 1u);
        EXPECT_EQ(messages->shown[0].text, question);
        EXPECT_EQ(messages->shown[0].kind, ui::MessageKind::Confirmation);
        EXPECT_EQ(readFile(dialog.dataPath()), bytesOf(120));
        if (answer == ui::MessageAnswer::No) {
            EXPECT_EQ(result, QDialog::Rejected);
            EXPECT_EQ(imports, 0);
        } else {
            EXPECT_EQ(result, QDialog::Accepted);
            EXPECT_EQ(imports, 1);
        }
    }
}

TEST_F(DialogFixture, UploadSendsClavesTxt)
{
    ASSERT_TRUE(writeFile(QDir(programFolder).filePath("Claves.txt"), bytesOf(250)));
    SimulatorProcess sim(terminalFolder);
    wire(sim);
    TfmCargaClaves dialog(link(), programFolder);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Cargando archivo..."));
    EXPECT_EQ(run(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.transferPanel(), QStringLiteral("Archivo Cargado."));
    EXPECT_EQ(sim.waitFor("RECIBIDO"), QStringLiteral("RECIBIDO Claves.txt 250"));
    EXPECT_EQ(readFile(QDir(terminalFolder).filePath("Claves.txt")), bytesOf(250));
    EXPECT_FALSE(connected);
}

TEST_F(DialogFixture, CancelDuringTheUploadLeavesNothingOnTheTerminal)
{
    ASSERT_TRUE(writeFile(QDir(programFolder).filePath("Claves.txt"), bytesOf(1000)));
    SimulatorProcess sim(terminalFolder);
    wire(sim);
    TfmCargaClaves dialog(link(), programFolder);
    // The first block has gone: "Cancelar" while the window processes its events.
    QObject::connect(dialog.form().ProgressBar1, &QProgressBar::valueChanged, &dialog, [&](int value) {
        if (value == 120)
            dialog.form().btnCancelar->click();
    });
    EXPECT_EQ(run(dialog), QDialog::Rejected);
    EXPECT_EQ(sim.waitFor("DESCARTADO"), QStringLiteral("DESCARTADO Claves.txt"));
    EXPECT_FALSE(QFile::exists(QDir(terminalFolder).filePath("Claves.txt")));
    EXPECT_FALSE(dialog.ticking());
}
