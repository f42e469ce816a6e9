#pragma once
// Windows-1252 <-> Unicode. The ERP's Windows clients store text as Windows-1252 bytes in
// columns of character set NONE or ISO8859_1; the program works in UTF-8 / QString.
#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

namespace text {

// Every byte maps to one character; the five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value, so any byte
// string survives a round trip unchanged.
QString fromCp1252(std::string_view bytes);
QString fromCp1252(const QByteArray &bytes);

// Characters without a Windows-1252 byte become one '?' each (also those beyond U+FFFF). When `ok` is given it is set to false
// if any character had to be replaced.
QByteArray toCp1252(const QString &text, bool *ok = nullptr);

// The Unicode code point of one Windows-1252 byte.
char16_t cp1252ToUnicode(unsigned char byte);

} // namespace text
