// The file-backed stand-in of the machine-wide registry.
#include "platform/registry_store.h"

#include "firebird_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using platform::RegistryError;
using platform::RegistryStore;
using platform::RegistryType;
using platform::RegistryValue;

namespace {

const QString moduleKey = QStringLiteral("\\Software\\Brindlex\\Inventario");

// Every store opened within one test reads and writes this same file, so two RegistryStore objects
// on the path see each other's data.
QString storePath()
{
    return testenv::scratchFolder() + QStringLiteral("/etc/registry.json");
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened counts as empty, so a missing file compares equal to an empty
    // QByteArray.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(RegistryStore, KeyAndValueNamesIgnoreCaseAndKeepTheirSpelling)
{
    RegistryStore store(storePath());
    // Key paths match with or without leading and trailing backslashes and in any case. Value
    // names also ignore case. The second write replaces "uno", while the value keeps its first
    // spelling "Passwd".
    store.setString(moduleKey, QStringLiteral("Passwd"), QStringLiteral("uno"));
    store.setString(QStringLiteral("\\SOFTWARE\\brindlex\\INVENTARIO\\"), QStringLiteral("PASSWD"),
                    QStringLiteral("dos"));

    EXPECT_EQ(store.readString(QStringLiteral("software\\Brindlex\\inventario"), QStringLiteral("passwd")),
              QStringLiteral("dos"));
    EXPECT_EQ(store.valueNames(moduleKey), QStringList{QStringLiteral("Passwd")});
    // A parent key counts as existing once a child key below it has been written.
    EXPECT_TRUE(store.keyExists(QStringLiteral("\\Software\\Brindlex")));
    EXPECT_FALSE(store.keyExists(QStringLiteral("\\Software\\Brindlex\\Otro")));
    // value() reports a missing value as an empty optional. readString instead throws
    // RegistryError, both for a missing value and for a missing key.
    EXPECT_FALSE(store.value(moduleKey, QStringLiteral("Usuario")).has_value());
    EXPECT_THROW(store.readString(moduleKey, QStringLiteral("Usuario")), RegistryError);
    EXPECT_THROW(store.readString(QStringLiteral("\\Software\\Otro"), QStringLiteral("Passwd")), RegistryError);
}

TEST(RegistryStore, TextValuesAreKeptExactly)
{
    const QString path = storePath();
    // The texts cover an empty string, bare CR and LF and CRLF runs, surrounding blanks, a
    // trailing backslash, non-ASCII letters, quotes and a tab. Each one must come back unchanged.
    const QString texts[] = {QString(), QStringLiteral("EwAAAL/VkxFNuLBk6euaRiRo\r\n"),
                             QStringLiteral("a\nb\rc\r\n\r\n"), QStringLiteral("  blancos  "),
                             QStringLiteral("C:\\VENTRAGO DATOS\\"), QStringLiteral("año ’ \"comillas\" \t")};
    int i = 0;
    // Each write goes through a new temporary store, so the values reach the reader only through
    // the file.
    for (const QString &t : texts)
        RegistryStore(path).setString(moduleKey, QStringLiteral("V%1").arg(i++), t);
    // A second store on the same file reads what the first wrote.
    const RegistryStore reader(path);
    i = 0;
    for (const QString &t : texts)
        EXPECT_EQ(reader.readString(moduleKey, QStringLiteral("V%1").arg(i++)), t);
}

TEST(RegistryStore, TypedValuesRoundTrip)
{
    RegistryStore store(storePath());
    // 4294967295 is the largest 32-bit unsigned value. The binary value includes a zero byte and
    // 0xff, so nothing is cut at zero or sign-extended.
    RegistryValue number{RegistryType::DWord, {}, 4294967295u, {}};
    RegistryValue bytes{RegistryType::Binary, {}, 0, QByteArray("\x00\x01\xff", 3)};
    RegistryValue expand{RegistryType::ExpandString, QStringLiteral("%PATH%"), 0, {}};
    store.setValues(moduleKey, {{QStringLiteral("N"), number}, {QStringLiteral("B"), bytes},
                                {QStringLiteral("E"), expand}});
    // The lookups use lower-case names for values written as "N", "B" and "E".
    EXPECT_EQ(*store.value(moduleKey, QStringLiteral("n")), number);
    EXPECT_EQ(*store.value(moduleKey, QStringLiteral("b")), bytes);
    EXPECT_EQ(store.readString(moduleKey, QStringLiteral("e")), QStringLiteral("%PATH%"));
    // readString reads an ExpandString value as text, but throws for a DWord.
    EXPECT_THROW(store.readString(moduleKey, QStringLiteral("N")), RegistryError);
}

TEST(RegistryStore, FileIsForItsOwnerOnly)
{
    const QString path = storePath();
    // With the umask at 0, the process places no restriction on new files, so a 0600 mode must
    // come from the store itself.
    const mode_t old = ::umask(0);
    RegistryStore(path).setString(moduleKey, QStringLiteral("Usuario"), QStringLiteral("SYSDBA"));
    ::umask(old);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(RegistryStore, FailedWriteKeepsTheOldFile)
{
    const QString path = storePath();
    RegistryStore store(path);
    store.setString(moduleKey, QStringLiteral("Servidor"), QStringLiteral("LOCALHOST"));
    const QByteArray before = contents(path);

    // The file system refuses the bigger file part-way through the write.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that passing the limit makes the write call fail rather than killing
    // the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = rlim_t(before.size() + 100);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        store.setString(moduleKey, QStringLiteral("Datos"), QString(5000, u'x'));
    } catch (const RegistryError &e) {
        failed = true;
        // The error text must name the file that could not be written.
        EXPECT_TRUE(e.text().contains(path)) << e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(failed);
    // After the failure, the file is byte for byte what it was. The store still returns the old
    // value and does not show the new one.
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(store.readString(moduleKey, QStringLiteral("Servidor")), QStringLiteral("LOCALHOST"));
    EXPECT_FALSE(store.value(moduleKey, QStringLiteral("Datos")).has_value());
    // No file matching "*.tmp-*" may be left in the folder after the failed write.
    const QStringList left = QFileInfo(path).dir().entryList({QStringLiteral("*.tmp-*")}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

// A file that is not valid JSON makes both reading and writing throw, and the damaged bytes stay
// exactly as they were.
TEST(RegistryStore, DamagedFileIsReportedAndNotOverwritten)
{
    const QString path = storePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ esto no es");
    f.close();
    RegistryStore store(path);
    EXPECT_THROW(store.value(moduleKey, QStringLiteral("Passwd")), RegistryError);
    EXPECT_THROW(store.setString(moduleKey, QStringLiteral("Passwd"), QStringLiteral("x")), RegistryError);
    EXPECT_EQ(contents(path), QByteArray("{ esto no es"));
}

TEST(RegistryStore, DeletingAKeyTakesItsSubKeys)
{
    RegistryStore store(storePath());
    store.setString(moduleKey + QStringLiteral("\\Sub"), QStringLiteral("A"), QStringLiteral("1"));
    store.setString(QStringLiteral("\\Software\\Brindlex\\Inventario2"), QStringLiteral("A"), QStringLiteral("2"));
    // The key is deleted through a lower-case path. Its subkey goes with it, but the sibling
    // "Inventario2", whose name only shares the prefix, stays.
    store.deleteKey(QStringLiteral("\\software\\brindlex\\inventario"));
    EXPECT_FALSE(store.keyExists(moduleKey));
    EXPECT_FALSE(store.keyExists(moduleKey + QStringLiteral("\\Sub")));
    EXPECT_EQ(store.readString(QStringLiteral("\\Software\\Brindlex\\Inventario2"), QStringLiteral("a")),
              QStringLiteral("2"));
    store.deleteValue(QStringLiteral("\\Software\\Brindlex\\Inventario2"), QStringLiteral("A"));
    // Deleting the only value leaves the key with an empty list of value names.
    EXPECT_TRUE(store.valueNames(QStringLiteral("\\Software\\Brindlex\\Inventario2")).isEmpty());
}
