// What every call shares before its database work: the gate that lets a bounded number of
// calls in at once, in the order they came, and the one reading of Conexion.ini.
#include "admission_gate.h"
#include "conexion_ini.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using server::AdmissionGate;

namespace {

void waitFor(const std::function<bool()> &done)
{
    while (!done())
        std::this_thread::yield();
}

void write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

TEST(AdmissionGate, CallsBeyondTheLimitWaitAndEnterInTheirOrder)
{
    AdmissionGate gate(2);
    std::optional<AdmissionGate::Pass> first(std::in_place, gate), second(std::in_place, gate);
    EXPECT_EQ(gate.inside(), 2u);

    std::vector<int> entered;
    std::mutex enteredLock;
    std::atomic<bool> release{false};
    auto call = [&](int n) {
        AdmissionGate::Pass pass(gate);
        {
            std::lock_guard lock(enteredLock);
            entered.push_back(n);
        }
        waitFor([&] { return release.load(); });
    };
    std::thread third(call, 3);
    waitFor([&] { return gate.waiting() == 1; });
    std::thread fourth(call, 4);
    waitFor([&] { return gate.waiting() == 2; });
    EXPECT_EQ(gate.inside(), 2u);
    EXPECT_TRUE(entered.empty());

    first.reset();   // one place: the call that came first takes it
    waitFor([&] { return gate.waiting() == 1; });
    EXPECT_EQ(gate.inside(), 2u);
    {
        std::lock_guard lock(enteredLock);
        EXPECT_EQ(entered, std::vector<int>{3});
    }
    second.reset();
    waitFor([&] { return gate.waiting() == 0 && gate.inside() == 2; });
    release = true;
    third.join();
    fourth.join();
    EXPECT_EQ(entered, (std::vector<int>{3, 4}));
    EXPECT_EQ(gate.inside(), 0u);
}

TEST(AdmissionGate, TheLimitIsTwoPerProcessorAndNeverZero)
{
    EXPECT_EQ(server::databaseCallLimit(), 2u * std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(AdmissionGate(0).limit(), 1u);
}

TEST(ConexionIniReading, ReadAgainOnlyWhenTheFileChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexion.ini"));
    EXPECT_FALSE(server::cachedConexionIni(path));

    write(path, "[CONEXION]\r\nEMPRESA=UNO.FDB\r\n");
    ASSERT_TRUE(server::cachedConexionIni(path));
    EXPECT_EQ(server::cachedConexionIni(path)->EMPRESA, QStringLiteral("UNO.FDB"));

    // A change of size is seen at once, whatever the clock says.
    write(path, "[CONEXION]\r\nEMPRESA=OTRA.FDB\r\n");
    EXPECT_EQ(server::cachedConexionIni(path)->EMPRESA, QStringLiteral("OTRA.FDB"));

    // The same size with another time of change is read again too.
    write(path, "[CONEXION]\r\nEMPRESA=ALFA.FDB\r\n");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(server::cachedConexionIni(path)->EMPRESA, QStringLiteral("ALFA.FDB"));

    QFile::remove(path);
    EXPECT_FALSE(server::cachedConexionIni(path));
}
