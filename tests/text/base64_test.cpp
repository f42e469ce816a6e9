/*
 * Checks the Base64 encoder and decoder: standard vectors through all three decoder inputs, a
 * round trip of every byte value, line wrapping with either break and with or without a final
 * break, which blanks each spacing mode accepts, and a list of malformed texts that decoding must
 * refuse.
 */
#include "text/base64.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

using text::Base64Spacing;

TEST(Base64, Rfc4648TestVectors)
{
    const std::pair<const char *, const char *> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(text::toBase64(QByteArray(plain)), QByteArray(encoded));
        EXPECT_EQ(text::fromBase64(QByteArrayView(encoded)), QByteArray(plain));
        EXPECT_EQ(text::fromBase64(QString::fromLatin1(encoded)), QByteArray(plain));
    }
}

TEST(Base64, EveryByteValueSurvives)
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    const QByteArray encoded = text::toBase64(bytes);
    // 256 bytes give 344 characters, yet plain toBase64 inserts no line break.
    EXPECT_EQ(encoded.indexOf('\n'), -1);
    EXPECT_EQ(text::fromBase64(encoded), bytes);
}

TEST(Base64, LinesOfSixtyFourCharacters)
{
    const QByteArray data(100, 'x'); // 136 characters: 64 + 64 + 8
    const QByteArray flat = text::toBase64(data);
    ASSERT_EQ(flat.size(), 136);

    const QByteArray crlf = text::toBase64Lines(data, 64, "\r\n");
    // By default the last 8-character line also ends with a break.
    EXPECT_EQ(crlf, flat.mid(0, 64) + "\r\n" + flat.mid(64, 64) + "\r\n" + flat.mid(128) + "\r\n");
    // Passing false drops only the break after the last line.
    EXPECT_EQ(text::toBase64Lines(data, 64, "\n", false),
              flat.mid(0, 64) + "\n" + flat.mid(64, 64) + "\n" + flat.mid(128));
    // The default decoding skips the CRLF breaks, so wrapped output decodes back to the 100 bytes.
    EXPECT_EQ(text::fromBase64(crlf), data);

    // An exact number of lines gets no empty line at the end.
    const QByteArray exact = text::toBase64Lines(QByteArray(48, 'y'), 64, "\r\n");
    // 48 bytes encode to exactly 64 characters: one line and one break.
    EXPECT_EQ(exact, text::toBase64(QByteArray(48, 'y')) + "\r\n");
    EXPECT_TRUE(text::toBase64Lines(QByteArray(), 64, "\r\n").isEmpty());
}

TEST(Base64, WhitespaceOnlyWhenAsked)
{
    const QByteArray spaced = "Zm9v YmFy\t";
    // LineBreaks mode refuses the space and tab, while Whitespace mode skips them.
    EXPECT_EQ(text::fromBase64(spaced, Base64Spacing::LineBreaks), std::nullopt);
    EXPECT_EQ(text::fromBase64(spaced, Base64Spacing::Whitespace), QByteArray("foobar"));
    EXPECT_EQ(text::fromBase64(QByteArrayView("Zm\r\n9v\nYm\rFy")), QByteArray("foobar"));
}

TEST(Base64, BadTextIsRefused)
{
    const char *refused[] = {
        "Zg",        // padding missing
        "Zg=",       // short group
        "Z===",      // three pad characters
        "====",      // nothing but padding
        "Zg==Zg==",  // padding before the end
        "Zm=v",      // '=' inside a group
        "Zh==",      // unused bits not zero
        "Zm9=",      // idem
        "Zm9v!A==",  // outside the alphabet
        "Zm-v",      // URL alphabet
        "Zm_v",      //
        "Zm9v\"A==", //
    };
    for (const char *s : refused) {
        SCOPED_TRACE(s);
        EXPECT_EQ(text::fromBase64(QByteArrayView(s)), std::nullopt);
    }
    // The explicit length of 8 puts a NUL inside the text, and the NUL must be refused.
    EXPECT_EQ(text::fromBase64(QByteArrayView("Zm9v\0AAA", 8)), std::nullopt);
    // A QString holding a character outside the alphabet, here é at the end, is refused as well.
    EXPECT_EQ(text::fromBase64(QString::fromUtf8("Zm9vYmF\u00E9")), std::nullopt);
}

} // namespace
