#pragma once
// Base64 of RFC 4648: standard alphabet ("A-Z", "a-z", "0-9", "+", "/"), "=" padding.
#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <optional>

namespace text {

// One line, no line breaks.
QByteArray toBase64(QByteArrayView data);

// Broken into lines of `lineLength` characters (0 or less: one line), each followed by `lineBreak`
// ("\r\n" or "\n"); with `breakAtEnd` the last, shorter line ends with one too. Empty data
// gives an empty text.
QByteArray toBase64Lines(QByteArrayView data, int lineLength, QByteArrayView lineBreak,
                         bool breakAtEnd = true);

enum class Base64Spacing {
    LineBreaks, // CR and LF are skipped wherever they stand
    Whitespace, // CR, LF, blanks and tabs are skipped
};

// Strict decoding: apart from the skipped characters only the alphabet and "=" padding at
// the very end, the whole a multiple of four characters, the unused bits of the last group
// zero. Anything else gives nothing. An empty text gives empty data.
std::optional<QByteArray> fromBase64(QByteArrayView text,
                                     Base64Spacing spacing = Base64Spacing::LineBreaks);
std::optional<QByteArray> fromBase64(QStringView text,
                                     Base64Spacing spacing = Base64Spacing::LineBreaks);

} // namespace text
