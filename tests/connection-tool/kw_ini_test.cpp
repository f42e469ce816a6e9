// Reading the module's KwIni file.
#include "kw_ini.h"
#include "settings_cipher.h"

#include "firebird_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace conexion;

namespace {

// The same key both encrypts the test lines and reads them back; a line encrypted with another key
// does not read as a value.
const QString key = QStringLiteral("TOLVERAN2793");

// The eight values of the module, in the order valueLines writes them and readKwIni reads them
// back.
ModuleValues inventoryModule()
{
    ModuleValues v;
    v.moduleName = QStringLiteral("Inventario Fisico");
    v.titleText = QStringLiteral("Inventario Físico");
    v.captionSuffix = QStringLiteral("Ventrago");
    v.scriptsTable = QStringLiteral("QDARVELO_METADATOS");
    v.dropListTable = QStringLiteral("QDARVELO_BORRAR");
    v.versionTable = QStringLiteral("QDARVELO_VERSION_DB");
    v.modeFlag = QStringLiteral("S");
    v.registryKey = QStringLiteral("Arvelo");
    return v;
}

// Turns each value into one encrypted line, in file order; fileOf then puts an even line between
// each pair of them.
QList<QByteArray> valueLines(const ModuleValues &v)
{
    QList<QByteArray> lines;
    for (const QString &value : {v.moduleName, v.titleText, v.captionSuffix, v.scriptsTable,
                                 v.dropListTable, v.versionTable, v.modeFlag, v.registryKey})
        lines << EncryptText(value, key).toLatin1();   // each ends with its own CR LF
    return lines;
}

// Every call writes to the same scratch path, and write-only mode truncates it, so each case
// replaces the one before. The QFile closes when it goes out of scope, before the caller reads the
// file.
QString writeFile(const QByteArray &data)
{
    const QString path = testenv::scratchFolder() + QStringLiteral("/KwIni");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

// Values on the odd lines, `even` on each even line.
QByteArray fileOf(const QList<QByteArray> &values, const QByteArray &even = "\r\n")
{
    // Example: for the values a, b and c the result is a, even, b, even, c, with no even line
    // after the last value.
    QByteArray data;
    for (qsizetype i = 0; i < values.size(); ++i) {
        data += values[i];
        if (i + 1 < values.size())
            data += even;
    }
    return data;
}

} // namespace

TEST(KwIni, ReadsTheEightValuesAndDerivesThePrefix)
{
    // The even lines carry arbitrary text, and an extra line follows the last value; the reader
    // still reports Ok, so it ignores both.
    const QString path = writeFile(fileOf(valueLines(inventoryModule()), "lo que sea\r\n")
                                   + "líneas de más\r\n");
    const KwIniResult r = readKwIni(path, key);
    ASSERT_EQ(r.status, KwIniStatus::Ok);
    EXPECT_EQ(r.values.moduleName, QStringLiteral("Inventario Fisico"));
    EXPECT_EQ(r.values.titleText, QStringLiteral("Inventario Físico"));
    EXPECT_EQ(r.values.versionTable, QStringLiteral("QDARVELO_VERSION_DB"));
    EXPECT_EQ(r.values.registryKey, QStringLiteral("Arvelo"));
    // The prefix comes from the scripts table name, up to and including its first underscore.
    EXPECT_EQ(r.values.objectPrefix, QStringLiteral("QDARVELO_"));

    // The file the installations write reads back the same.
    const QString written = testenv::scratchFolder() + QStringLiteral("/KwIni");
    // Reading back the file that writeKwIni produced checks that the writer and the reader agree
    // on the format.
    writeKwIni(written, inventoryModule(), key);
    const KwIniResult again = readKwIni(written, key);
    ASSERT_EQ(again.status, KwIniStatus::Ok);
    EXPECT_EQ(again.values.dropListTable, QStringLiteral("QDARVELO_BORRAR"));
}

TEST(KwIni, LinesEndingInLineFeedAloneAreRead)
{
    QByteArray data = fileOf(valueLines(inventoryModule()));
    // Every CR LF becomes a lone LF, including the ones inside each encrypted line.
    data.replace("\r\n", "\n");
    EXPECT_EQ(readKwIni(writeFile(data), key).status, KwIniStatus::Ok);
}

TEST(KwIni, DamagedFilesAreInvalid)
{
    const QList<QByteArray> good = valueLines(inventoryModule());
    QList<QByteArray> badOdd = good;
    // The fourth value is replaced with text that is not valid base64.
    badOdd[3] = "no es base64 ***\r\n";
    QList<QByteArray> emptyOdd = good;
    emptyOdd[5] = "\r\n";
    QList<QByteArray> otherKey = good;
    otherKey[0] = "AQAAAA==\r\n";   // length 1, no block

    // A value of 33 characters takes two lines, and its first line alone is a cut value.
    ModuleValues longName = inventoryModule();
    longName.moduleName = QString(33, u'M');
    ModuleValues longKey = inventoryModule();
    longKey.registryKey = QString(33, u'K');

    QByteArray fourteen;   // seven values, each with its even line
    // Seven values with their even lines make fourteen lines, while a full file needs eight
    // values.
    for (int i = 0; i < 7; ++i)
        fourteen += good[i] + "\r\n";

    const struct {
        const char *what;
        QByteArray data;
    } cases[] = {
        {"14 lines", fourteen},
        {"a bad odd line", fileOf(badOdd)},
        {"an empty odd line", fileOf(emptyOdd)},
        {"a length past its data", fileOf(otherKey)},
        {"a 33-character first value", fileOf(valueLines(longName))},
        {"a 33-character last value", fileOf(valueLines(longKey))},
        {"an empty file", QByteArray()},
    };
    // Every damaged form must read as Invalid; the case's label tells which one failed.
    for (const auto &c : cases)
        EXPECT_EQ(readKwIni(writeFile(c.data), key).status, KwIniStatus::Invalid) << c.what;
    EXPECT_EQ(QByteArray(fourteen).count('\n'), 14);
}

TEST(KwIni, MissingFileAndAFolderInItsPlace)
{
    const QString folder = testenv::scratchFolder();
    // With nothing at the path the status is Missing, but a folder at that path exists and cannot
    // be read as a file, so the status becomes Unreadable.
    EXPECT_EQ(readKwIni(folder + QStringLiteral("/KwIni"), key).status, KwIniStatus::Missing);
    QDir(folder).mkdir(QStringLiteral("KwIni"));
    EXPECT_EQ(readKwIni(folder + QStringLiteral("/KwIni"), key).status, KwIniStatus::Unreadable);
}

TEST(KwIni, ScriptsTableWithoutUnderscoreGivesNoPrefix)
{
    // A scripts table name without an underscore gives an empty prefix; a name with several
    // underscores is cut after the first one.
    EXPECT_EQ(objectPrefixOf(QStringLiteral("METADATOS")), QString());
    EXPECT_EQ(objectPrefixOf(QStringLiteral("QD_ETIQ_SCRIPTS")), QStringLiteral("QD_"));
    ModuleValues tooLong = inventoryModule();
    tooLong.titleText = QString(33, u'T');
    // The writer refuses a 33-character value by throwing, in step with the reader, which treats
    // such a value as damaged.
    EXPECT_THROW(writeKwIni(testenv::scratchFolder() + QStringLiteral("/KwIni"), tooLong, key),
                 std::invalid_argument);
}
