/*
 * Checks the Windows-1252 conversions. Every byte maps to one character and back. Chosen bytes of
 * the 0x80–0x9F block and of the Latin-1 range map to the expected characters. Characters with no
 * byte become '?' and clear the ok flag. Spanish text round-trips byte for byte.
 */
#include "text/cp1252.h"

#include <gtest/gtest.h>

namespace {

QByteArray allBytes()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}

TEST(Cp1252, EveryByteSurvivesARoundTrip)
{
    const QByteArray bytes = allBytes();
    const QString text = text::fromCp1252(bytes);
    // One character per byte: no byte is dropped or expanded, the undefined ones included.
    ASSERT_EQ(text.size(), 256);
    bool ok = false;
    // ok starts false, so the check proves that toCp1252 sets it true.
    EXPECT_EQ(text::toCp1252(text, &ok), bytes);
    EXPECT_TRUE(ok);
}

TEST(Cp1252, HighBlockAndLatin1Characters)
{
    struct Case {
        unsigned char byte;
        char16_t unicode;
    };
    const Case cases[] = {
        {0x41, u'A'},     {0x80, u'\u20AC'}, // €
        {0x92, u'\u2019'}, // ’ as typed in Windows names
        {0x8A, u'\u0160'}, {0x9F, u'\u0178'},
        {0x9D, u'\u009D'}, // undefined in Windows-1252: kept as the C1 control
        {0x81, u'\u0081'}, {0xA0, u'\u00A0'}, {0xD1, u'\u00D1'}, // Ñ
        {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.byte));
        // The single-byte lookup, the QByteArray decoder and the encoder must all agree on each
        // case.
        EXPECT_EQ(text::cp1252ToUnicode(c.byte), c.unicode);
        const QString s = text::fromCp1252(QByteArray(1, char(c.byte)));
        EXPECT_EQ(s, QString(QChar(c.unicode)));
        EXPECT_EQ(text::toCp1252(s), QByteArray(1, char(c.byte)));
    }
}

TEST(Cp1252, CharactersWithoutAByteBecomeQuestionMarks)
{
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QString::fromUtf8("a\u20AC\u263Ab"), QByteArray("a\x80?b")},  // ☺
        {QString::fromUtf8("x\U0001F600y"), QByteArray("x?y")},       // one '?' for a pair
        {QString(QChar(0x0080)), QByteArray("?")},                    // C1 control with a glyph at 0x80
        {QString::fromUtf8("\u0410"), QByteArray("?")},               // Cyrillic
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // ok starts true, so the check proves that toCp1252 clears it.
        bool ok = true;
        EXPECT_EQ(text::toCp1252(c.text, &ok), c.bytes);
        EXPECT_FALSE(ok);
    }
}

TEST(Cp1252, SpanishTextIsMappedWithoutLoss)
{
    const QString s = QString::fromUtf8("Mercancía en tránsito ñÑ ¿¡ “ok”");
    bool ok = false;
    const QByteArray bytes = text::toCp1252(s, &ok);
    EXPECT_TRUE(ok);
    // Every character here, ñ, ¿, ¡ and the curly quotes included, has one byte, so the sizes
    // match.
    EXPECT_EQ(bytes.size(), s.size());
    EXPECT_EQ(text::fromCp1252(bytes), s);
}

} // namespace
