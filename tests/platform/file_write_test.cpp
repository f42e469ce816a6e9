// The one writer of whole files: modes, links refused, and a short write that leaves the
// old file as it was.
#include "platform/file_write.h"

#include "firebird_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// What the folder holds besides `keep`: a writer must leave no temporary file behind.
QStringList othersIn(const QString &folder, const QStringList &keep)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &k : keep)
        names.removeAll(k);
    return names;
}

TEST(FileWrite, TheFileHasTheBytesAndTheModeTheCallerChose)
{
    const QString folder = testenv::scratchFolder();
    const QString path = folder + QStringLiteral("/datos.txt");
    const struct {
        QFileDevice::Permissions mode;
        mode_t posix;
    } cases[] = {
        {platform::kSharedFileMode, 0644},
        {platform::kOwnerOnlyFileMode, 0600},
        {platform::kSharedFileMode, 0644},   // a file that was owner-only gets the mode asked for
    };
    int round = 0;
    for (const auto &c : cases) {
        const QByteArray bytes = "vuelta " + QByteArray::number(++round);
        QString error;
        ASSERT_TRUE(platform::writeFileWhole(path, bytes, c.mode, &error)) << error.toStdString();
        EXPECT_EQ(readAll(path), bytes);
        EXPECT_EQ(modeOf(path), c.posix) << round;
    }
    QString error;
    ASSERT_TRUE(platform::writeFileWholeVia(
        path,
        [](const QString &temp, QString *) {
            QFile f(temp);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("por nombre") == 10;
        },
        platform::kOwnerOnlyFileMode, &error))
        << error.toStdString();
    EXPECT_EQ(readAll(path), "por nombre");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(othersIn(folder, {QStringLiteral("datos.txt")}), QStringList());
}

TEST(FileWrite, ALinkIsNeverWrittenThrough)
{
    const QString folder = testenv::scratchFolder();
    const QString outside = testenv::scratchFolder() + QStringLiteral("/ajeno.txt");
    const QString link = folder + QStringLiteral("/datos.txt");
    ASSERT_TRUE(platform::writeFileWhole(outside, "ajeno", platform::kSharedFileMode, nullptr));
    ASSERT_TRUE(QFile::link(outside, link));
    QString error;
    EXPECT_FALSE(platform::writeFileWhole(link, "nuevo", platform::kSharedFileMode, &error));
    EXPECT_EQ(error, QStringLiteral("No se puede escribir el archivo %1: es un enlace simbólico.").arg(link));
    EXPECT_FALSE(platform::writeFileWholeVia(
        link, [](const QString &, QString *) { return true; }, platform::kSharedFileMode, &error));
    EXPECT_EQ(readAll(outside), "ajeno");
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), outside);
    // A dangling link, too: the file it names is not made.
    const QString dangling = folder + QStringLiteral("/suelto.txt");
    ASSERT_TRUE(QFile::link(outside + QStringLiteral(".nuevo"), dangling));
    EXPECT_FALSE(platform::writeFileWhole(dangling, "nuevo", platform::kSharedFileMode, &error));
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral(".nuevo")));
    // A folder is not a file either.
    EXPECT_FALSE(platform::writeFileWhole(folder, "x", platform::kSharedFileMode, &error));
    EXPECT_EQ(othersIn(folder, {QStringLiteral("datos.txt"), QStringLiteral("suelto.txt")}), QStringList());
}

TEST(FileWrite, AShortWriteLeavesTheOldFileAsItWas)
{
    const QString folder = testenv::scratchFolder();
    const QString path = folder + QStringLiteral("/datos.txt");
    ASSERT_TRUE(platform::writeFileWhole(path, "anterior", platform::kSharedFileMode, nullptr));
    // The disk takes 4 KiB of the 64 KiB: a size limit on this process's files.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = platform::writeFileWhole(path, QByteArray(65536, 'x'), platform::kSharedFileMode, &error);
    const bool writtenVia = platform::writeFileWholeVia(
        path,
        [](const QString &temp, QString *why) {
            QFile f(temp);
            if (f.open(QIODevice::WriteOnly) && f.write(QByteArray(65536, 'y')) == 65536 && f.flush())
                return true;
            *why = QStringLiteral("corto");
            return false;
        },
        platform::kSharedFileMode, nullptr);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_FALSE(written);
    EXPECT_FALSE(writtenVia);
    EXPECT_EQ(error, QStringLiteral("No se puede escribir el archivo %1: el archivo excede el tamaño que el sistema permite.")
                         .arg(path));
    EXPECT_EQ(readAll(path), "anterior");
    EXPECT_EQ(othersIn(folder, {QStringLiteral("datos.txt")}), QStringList());
    // A folder that does not exist.
    EXPECT_FALSE(platform::writeFileWhole(folder + QStringLiteral("/no/datos.txt"), "x", platform::kSharedFileMode, &error));
    EXPECT_EQ(error, QStringLiteral("No se puede escribir el archivo %1/no/datos.txt: la carpeta no existe.").arg(folder));
}

} // namespace
