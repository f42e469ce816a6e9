// The terminal link end to end: the library stand-in on a pseudo-terminal with the terminal
// simulator at the other end.
#include "simulator_process.h"

#include "desktop/terminal/online_link.h"
#include "desktop/terminal/terminal_transfer.h"

#include "firebird_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace terminal;
using testterminal::readFile;
using testterminal::SimulatorProcess;
using testterminal::writeFile;

namespace {

QByteArray bytesOf(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char('A' + i % 26);
    return b;
}

struct LinkFixture : ::testing::Test {
    static constexpr int kPort = 3;
    QString folder = testenv::scratchFolder();
    int port = kPort;
    int speed = 55;
    bool connected = false;
    LinkHandle handle = Online_Create();
    LinkValues link{handle, &connected, &port, &speed};

    void wire(SimulatorProcess &sim)
    {
        ASSERT_TRUE(sim.started());
        terminal::testing::setPortDevice(kPort, sim.device());
    }
    void TearDown() override
    {
        Online_Disconnect(handle);
        Online_Destroy(handle);
        terminal::testing::setPortDevice(kPort, {});
    }
};

} // namespace

TEST(TerminalStepping, PortAndSpeedAfterAFailedAttempt)
{
    struct Case {
        int port, speed, nextPort, nextSpeed;
    } cases[] = {
        {14, 57, 15, 55}, {15, 55, 1, 56}, {1, 55, 1, 56}, {1, 56, 1, 57}, {3, 57, 4, 55},
        {15, 57, 2, 55},  {0, 0, 0, 0},    {15, 0, 1, 0},  {7, 58, 7, 58},
    };
    for (const Case &c : cases) {
        int port = c.port, speed = c.speed;
        stepPortAndSpeed(port, speed);
        EXPECT_EQ(port, c.nextPort) << c.port << " " << c.speed;
        EXPECT_EQ(speed, c.nextSpeed) << c.port << " " << c.speed;
    }
}

TEST(TerminalPorts, DeviceOfAPortFromTheLibrarySettings)
{
    const QString folder = testenv::scratchFolder();
    EXPECT_EQ(portDevice(1, folder), u"/dev/ttyS0");
    EXPECT_EQ(portDevice(15, folder), u"/dev/ttyS14");
    ASSERT_TRUE(writeFile(QDir(folder).filePath("OnlineDll.ini"), "[Puertos]\nCOM4=/dev/ttyUSB0\n"));
    EXPECT_EQ(portDevice(4, folder), u"/dev/ttyUSB0");
    EXPECT_EQ(portDevice(5, folder), u"/dev/ttyS4");
}

TEST_F(LinkFixture, UploadsGoOutInBlocksOf120)
{
    SimulatorProcess sim(folder);
    wire(sim);
    struct Case {
        int size;
        QStringList blocks;
    } cases[] = {
        {0, {}},
        {121, {"BLOQUE 120", "BLOQUE 1"}},
        {250, {"BLOQUE 120", "BLOQUE 120", "BLOQUE 10"}},
    };
    for (const Case &c : cases) {
        QFile::remove(QDir(folder).filePath("Claves.txt"));
        const qsizetype before = sim.events().size();
        ASSERT_TRUE(connectOnce(link));
        const Upload u = uploadKeysFile(link, bytesOf(c.size), {});
        disconnectIfConnected(link);
        EXPECT_EQ(u.kind, Upload::Kind::Sent) << c.size;
        EXPECT_EQ(u.command, result::Accepted);
        EXPECT_EQ(u.sent, c.size);
        const QString received = sim.waitFor("RECIBIDO");
        EXPECT_EQ(received, QStringLiteral("RECIBIDO Claves.txt %1").arg(c.size));
        QStringList blocks;
        for (const QString &e : sim.events().mid(before))
            if (e.startsWith("BLOQUE"))
                blocks << e;
        EXPECT_EQ(blocks, c.blocks) << c.size;
        EXPECT_EQ(readFile(QDir(folder).filePath("Claves.txt")), bytesOf(c.size));
    }
}

TEST_F(LinkFixture, DownloadReceivesTheTerminalsDataFileByteForByte)
{
    QByteArray data;
    for (int i = 0; i < 256 * 2; ++i)
        data += char(i % 256);   // every byte value, CR, LF and 26 included
    ASSERT_TRUE(writeFile(QDir(folder).filePath("data.txt"), data));
    SimulatorProcess sim(folder);
    wire(sim);
    ASSERT_TRUE(connectOnce(link));
    std::vector<int> blocks;
    const Download d = downloadDataFile(link, [&](qint64, int length) {
        blocks.push_back(length);
        return true;
    });
    disconnectIfConnected(link);
    EXPECT_EQ(d.kind, Download::Kind::Complete);
    EXPECT_EQ(d.command, result::Sending);
    EXPECT_EQ(d.lastBlock, result::EndOfFile);
    EXPECT_EQ(d.bytes, data);
    EXPECT_EQ(blocks, (std::vector<int>{120, 120, 120, 120, 32}));
    EXPECT_EQ(sim.waitFor("ENVIADO"), u"ENVIADO data.txt 512");
    EXPECT_FALSE(connected);
}

TEST_F(LinkFixture, DownloadCutInTheMiddleKeepsTheBlocksReceived)
{
    ASSERT_TRUE(writeFile(QDir(folder).filePath("data.txt"), bytesOf(300)));
    SimulatorProcess sim(folder, {"--cortar-tras", "2"});
    wire(sim);
    terminal::testing::setAnswerTimeout(300);
    ASSERT_TRUE(connectOnce(link));
    const Download d = downloadDataFile(link, {});
    EXPECT_EQ(d.kind, Download::Kind::Partial);
    EXPECT_EQ(d.lastBlock, result::Failed);
    EXPECT_EQ(d.bytes, bytesOf(300).left(240));
    EXPECT_EQ(sim.waitFor("CORTADO"), u"CORTADO data.txt 2");
}

TEST_F(LinkFixture, CancelBetweenBlocksRejectsTheTransfer)
{
    ASSERT_TRUE(writeFile(QDir(folder).filePath("data.txt"), bytesOf(300)));
    SimulatorProcess sim(folder);
    wire(sim);
    ASSERT_TRUE(connectOnce(link));
    const Download d = downloadDataFile(link, [](qint64, int) { return false; });
    EXPECT_EQ(d.kind, Download::Kind::Cancelled);
    EXPECT_EQ(d.bytes.size(), 120);
    EXPECT_EQ(sim.waitFor("CORTADO"), u"CORTADO data.txt 2");   // the second was under way
}

TEST_F(LinkFixture, TerminalWithoutTheFileRefusesTheDownload)
{
    SimulatorProcess sim(folder);
    wire(sim);
    ASSERT_TRUE(connectOnce(link));
    const Download d = downloadDataFile(link, {});
    EXPECT_EQ(d.kind, Download::Kind::NotStarted);
    EXPECT_EQ(d.command, result::Refused);
    EXPECT_EQ(port, kPort);
    EXPECT_EQ(speed, 55);
}

TEST_F(LinkFixture, SilentTerminalStepsPortAndSpeedAtEveryAttempt)
{
    SimulatorProcess sim(folder, {"--mudo"});
    wire(sim);
    terminal::testing::setAnswerTimeout(100);
    port = kPort;
    speed = 56;
    EXPECT_FALSE(connectOnce(link));
    EXPECT_FALSE(connected);
    EXPECT_EQ(port, kPort);
    EXPECT_EQ(speed, 57);
    EXPECT_FALSE(connectOnce(link));
    EXPECT_EQ(port, kPort + 1);
    EXPECT_EQ(speed, 55);
}

TEST_F(LinkFixture, TerminalAtAnotherSpeedAnswersOnceTheSpeedIsStepped)
{
    ASSERT_TRUE(writeFile(QDir(folder).filePath("data.txt"), "X1,2\r\n"));
    SimulatorProcess sim(folder, {"--velocidad", "38400"});
    wire(sim);
    terminal::testing::setAnswerTimeout(200);
    int attempts = 0;
    while (!connectOnce(link) && attempts < 5)
        ++attempts;
    EXPECT_EQ(attempts, 2);   // 9600 and 19200 go unanswered
    EXPECT_EQ(speed, 57);
    EXPECT_EQ(port, kPort);
    EXPECT_EQ(downloadDataFile(link, {}).kind, Download::Kind::Complete);
}

TEST_F(LinkFixture, UnknownSpeedCodeNeverSetsUpTheLine)
{
    SimulatorProcess sim(folder);
    wire(sim);
    port = kPort;
    speed = 0;
    EXPECT_EQ(Online_SetupEx(handle, std::int16_t(port), 0, kStopBits, kParity), 0);
    EXPECT_FALSE(connectOnce(link));
    EXPECT_EQ(port, kPort);
    EXPECT_EQ(speed, 0);
}
