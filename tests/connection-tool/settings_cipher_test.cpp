// The encrypted form of the tool's values, byte for byte.
#include "settings_cipher.h"

#include "text/base64.h"

#include <gtest/gtest.h>

#include <QList>
#include <QtEndian>

using namespace conexion;

namespace {

const QString key = QStringLiteral("TOLVERAN2793");

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Builds a stored form by hand: a 4-byte little-endian signed length, then raw blocks, then base64
// in 64-character lines ending in CRLF. The error cases below use it to give any length with any
// data.
QByteArray withLength(qint32 length, const QByteArray &blocks)
{
    QByteArray stream(4, '\0');
    qToLittleEndian<qint32>(length, stream.data());
    return text::toBase64Lines(stream + blocks, 64, "\r\n", true);
}

} // namespace

// encryptBlocks only gives the standard AES-256 result when each 4-byte group of its key buffer is
// reversed. The unreversed key gives a different result, so the cipher reads every group of its
// key in reverse order.
TEST(SettingsCipher, ReversedGroupsOfTheKeyBufferGiveStandardAes256)
{
    // FIPS-197, appendix C.3.
    const QByteArray fipsKey = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const QByteArray plain = hex("00112233445566778899aabbccddeeff");
    const QByteArray expected = hex("8ea2b7ca516745bfeafc49904b496089");
    QByteArray reversed = fipsKey;
    // Groups start at 0, 4, … 28, so for example bytes 00 01 02 03 become 03 02 01 00.
    for (int i = 0; i < 32; i += 4)
        std::reverse(reversed.begin() + i, reversed.begin() + i + 4);

    EXPECT_EQ(cipher::encryptBlocks(reversed, plain), expected);
    EXPECT_NE(cipher::encryptBlocks(fipsKey, plain), expected);
    EXPECT_EQ(cipher::decryptBlocks(reversed, expected), plain);
}

TEST(SettingsCipher, StoredFormsOfKnownTexts)
{
    // Worked out apart from this code: the length, the zero-filled blocks through
    // `openssl enc -aes-256-ecb -nopad` with the reversed key, base64 in 64-character lines.
    const struct {
        QString text;
        const char *stored;
    } cases[] = {
        {QString(), "AAAAAA==\r\n"},
        {QStringLiteral("Inventario Fisico"), "EQAAAMf1oLu32cpFd24ZDiRZbXql/CEU+doL7rbO5mxj8VaS\r\n"},
        {QStringLiteral("QDARVELO_VERSION_DB"), "EwAAAL/VkxFNuLBk6euaRiRoyKRHs0pHULxb1gds8Ye4XF36\r\n"},
        {QStringLiteral("Contraseña"), "CgAAAKLyl3ByeM42H9hlcGYqFaM=\r\n"},
        {QString(33, u'A'),
         "IQAAAKC2qQXPuGyyBJjFGtcOnLKgtqkFz7hssgSYxRrXDpyyCwapXddQhgixKCxU\r\n0/sENQ==\r\n"},
    };
    // Every known form must come out of EncryptText exactly and decrypt back to its text. An empty
    // text stores only the length. 33 characters need three blocks, 52 bytes, which is more than
    // 64 base64 characters, so the form takes two lines.
    for (const auto &c : cases) {
        EXPECT_EQ(EncryptText(c.text, key), QLatin1String(c.stored)) << c.text.toStdString();
        EXPECT_EQ(DecryptText(QLatin1String(c.stored), key), c.text);
    }
}

TEST(SettingsCipher, RoundTripsAndSizesAtBlockEdges)
{
    const struct {
        int length;
        int bytes;      // length prefix and blocks
        int characters; // of base64, line breaks left out
    } cases[] = {{0, 4, 8},    {1, 20, 28},  {15, 20, 28}, {16, 20, 28},
                 {17, 36, 48}, {32, 36, 48}, {33, 52, 72}};
    for (const auto &c : cases) {
        // Every byte value may occur; zero bytes at the end survive, the length ends the text.
        QByteArray plain;
        // (i·37 + 200) mod 256 spreads byte values over the range. The last byte is forced to zero
        // to show that the stored length, not the zero fill, decides where the text ends.
        for (int i = 0; i < c.length; ++i)
            plain.append(char((i * 37 + 200) % 256));
        if (!plain.isEmpty())
            plain.back() = '\0';
        const QByteArray stored = encryptBytes(plain, key.toLatin1());
        EXPECT_EQ(decryptBytes(stored, key.toLatin1()), plain) << c.length;
        EXPECT_EQ(text::fromBase64(stored)->size(), c.bytes) << c.length;

        // Splitting on '\n' leaves an empty piece after the final CRLF, so one line gives 2 pieces
        // and two lines give 3. Each piece keeps its '\r', hence the +1.
        const QList<QByteArray> lines = stored.split('\n');
        ASSERT_TRUE(stored.endsWith("\r\n")) << c.length;
        EXPECT_EQ(lines.size(), c.characters > 64 ? 3 : 2) << c.length;
        EXPECT_EQ(lines[0].size(), std::min(c.characters, 64) + 1) << c.length;   // with its CR
        if (c.characters > 64) {
            EXPECT_EQ(lines[1].size(), c.characters - 64 + 1);
        }
    }
}

// The 36-character key gives the same form as its first 32 characters. Cutting to 31 changes the
// form, so the 32nd byte still counts.
TEST(SettingsCipher, KeyTextIsCutAfter32Bytes)
{
    const QString longKey = QStringLiteral("0123456789abcdefghijklmnopqrstuvWXYZ");
    const QString stored = EncryptText(QStringLiteral("secreto"), longKey);
    EXPECT_EQ(stored, EncryptText(QStringLiteral("secreto"), longKey.left(32)));
    EXPECT_EQ(DecryptText(stored, longKey.left(32)), QStringLiteral("secreto"));
    EXPECT_NE(stored, EncryptText(QStringLiteral("secreto"), longKey.left(31)));
}

// A form with bare LF line ends and a space and a tab inserted at position 10 still decodes to the
// same text.
TEST(SettingsCipher, LineBreaksAndBlanksInTheStoredFormAreSkipped)
{
    const QString stored = EncryptText(QString(40, u'x'), key);
    QString loose = stored;
    loose.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    loose.insert(10, QStringLiteral(" \t"));
    EXPECT_EQ(DecryptText(loose, key), QString(40, u'x'));
}

// Every malformed stored form throws CipherError instead of giving text. For example, a length of
// 17 needs two blocks but only one is present, and 10 bytes is not a whole 16-byte block.
TEST(SettingsCipher, ValuesThatCannotBeReadBackAreErrors)
{
    const QByteArray oneBlock(16, 'z');
    const struct {
        const char *what;
        QByteArray stored;
    } cases[] = {
        {"empty", ""},
        {"only line breaks", "\r\n"},
        {"not base64", "EQAA*Mf1oLu3\r\n"},
        {"not a multiple of four", "EQAAAMf\r\n"},
        {"padding inside", "AA==AAAA\r\n"},
        {"fewer than four bytes", "AAA=\r\n"},
        {"negative length", withLength(-1, oneBlock)},
        {"length past the data", withLength(17, oneBlock)},
        {"length with no data", withLength(1, QByteArray())},
        {"cut block", withLength(3, QByteArray(10, 'z'))},
    };
    for (const auto &c : cases)
        EXPECT_THROW(decryptBytes(c.stored, key.toLatin1()), CipherError) << c.what;
}

TEST(SettingsCipher, TextsOutsideWindows1252AreRefused)
{
    // The CJK character has no Windows-1252 code and is refused. ñ, ’ and € do have codes there,
    // so they round-trip.
    EXPECT_THROW(EncryptText(QStringLiteral("clave \u4e2d"), key), CipherError);
    EXPECT_EQ(DecryptText(EncryptText(QStringLiteral("año ’€"), key), key), QStringLiteral("año ’€"));
}
