#pragma once
// The encrypted form of the tool's settings (every value of KwIni and the stored password):
// a 4-byte little-endian length in the clear, then the text enciphered with AES-256 in ECB
// mode, 16-byte blocks with the last one zero-filled, the whole as base64 text with CR LF
// after every 64 characters and after the last line. Values already stored in the field
// must stay readable, so every byte of this layout is fixed.
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace conexion {

// The key text the KwIni files and stored passwords of the modules are written with; the
// tool's setting `ClaveCifrado` starts from it.
inline constexpr const char *defaultKeyText = "TOLVERAN2793";

// A value that cannot be read back: not base64, shorter than its length prefix, a length
// that is negative or longer than the enciphered data, or a cut block.
class CipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text is single-byte Windows-1252 in the stored form. EncryptText throws CipherError for a
// text holding a character that Windows-1252 cannot hold (it would be stored changed).
QString EncryptText(const QString &text, const QString &keyText);
QString DecryptText(const QString &value, const QString &keyText);

// The same on bytes.
QByteArray encryptBytes(const QByteArray &plain, const QByteArray &keyText);
QByteArray decryptBytes(const QByteArray &value, const QByteArray &keyText);

namespace cipher {

// 32 bytes: the key text cut after 32 bytes, then zero bytes.
QByteArray keyBuffer(const QByteArray &keyText);
// Enciphers / deciphers whole 16-byte blocks (ECB, nothing added). The key buffer is read
// as eight little-endian words, which standard AES takes as the buffer with the bytes of
// each 4-byte group reversed.
QByteArray encryptBlocks(const QByteArray &keyBuffer, const QByteArray &blocks);
QByteArray decryptBlocks(const QByteArray &keyBuffer, const QByteArray &blocks);

} // namespace cipher
} // namespace conexion
