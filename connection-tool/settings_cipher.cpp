#include "settings_cipher.h"

#include "text/base64.h"
#include "text/cp1252.h"

#include <openssl/evp.h>

#include <QtEndian>
#include <memory>

namespace conexion {
namespace {

constexpr int blockSize = 16;
constexpr int keySize = 32;

// Standard AES-256 takes the key buffer with the bytes of each 4-byte group reversed.
QByteArray cipherKey(const QByteArray &keyBuffer)
{
    QByteArray key = keyBuffer.left(keySize);
    key.append(QByteArray(keySize - key.size(), '\0'));
    for (int group = 0; group < keySize; group += 4) {
        std::swap(key[group], key[group + 3]);
        std::swap(key[group + 1], key[group + 2]);
    }
    return key;
}

QByteArray runCipher(const QByteArray &keyBuffer, const QByteArray &blocks, bool encrypt)
{
    if (blocks.size() % blockSize != 0)
        throw CipherError("los datos cifrados no son bloques completos");
    if (blocks.isEmpty())
        return {};
    const QByteArray key = cipherKey(keyBuffer);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                         &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw CipherError("no se pudo preparar el cifrado");
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, keyBytes, nullptr,
                          encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        throw CipherError("no se pudo preparar el cifrado");
    QByteArray out(blocks.size() + blockSize, '\0');
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                         reinterpret_cast<const unsigned char *>(blocks.constData()),
                         int(blocks.size()))
            != 1
        || EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written,
                              &last)
               != 1)
        throw CipherError("falló el cifrado");
    out.truncate(written + last);
    return out;
}

} // namespace

namespace cipher {

QByteArray keyBuffer(const QByteArray &keyText)
{
    QByteArray buffer = keyText.left(keySize);
    buffer.append(QByteArray(keySize - buffer.size(), '\0'));
    return buffer;
}

QByteArray encryptBlocks(const QByteArray &keyBuffer, const QByteArray &blocks)
{
    return runCipher(keyBuffer, blocks, true);
}

QByteArray decryptBlocks(const QByteArray &keyBuffer, const QByteArray &blocks)
{
    return runCipher(keyBuffer, blocks, false);
}

} // namespace cipher

QByteArray encryptBytes(const QByteArray &plain, const QByteArray &keyText)
{
    QByteArray stream(4, '\0');
    qToLittleEndian<qint32>(qint32(plain.size()), stream.data());
    QByteArray blocks = plain;
    const qsizetype fill = (blockSize - blocks.size() % blockSize) % blockSize;
    blocks.append(QByteArray(fill, '\0'));
    stream.append(cipher::encryptBlocks(cipher::keyBuffer(keyText), blocks));
    // As the CryptoAPI writes it: CR LF after every 64 characters and after the last line.
    return text::toBase64Lines(stream, 64, "\r\n", true);
}

QByteArray decryptBytes(const QByteArray &value, const QByteArray &keyText)
{
    const std::optional<QByteArray> decoded = text::fromBase64(value, text::Base64Spacing::Whitespace);
    if (!decoded)
        throw CipherError("el valor no es base64");
    const QByteArray &stream = *decoded;
    if (stream.size() < 4)
        throw CipherError("el valor cifrado no tiene longitud");
    const qint32 length = qFromLittleEndian<qint32>(stream.constData());
    const QByteArray blocks = stream.mid(4);
    if (length < 0 || length > blocks.size())
        throw CipherError("la longitud del valor cifrado no es válida");
    return cipher::decryptBlocks(cipher::keyBuffer(keyText), blocks).left(length);
}

QString EncryptText(const QString &text, const QString &keyText)
{
    bool ok = true;
    const QByteArray bytes = text::toCp1252(text, &ok);
    if (!ok)
        throw CipherError("el texto tiene caracteres que no se pueden guardar");
    return QString::fromLatin1(encryptBytes(bytes, text::toCp1252(keyText)));
}

QString DecryptText(const QString &value, const QString &keyText)
{
    bool ok = true;
    const QByteArray ascii = text::toCp1252(value, &ok);
    if (!ok)
        throw CipherError("el valor no es base64");
    return text::fromCp1252(decryptBytes(ascii, text::toCp1252(keyText)));
}

} // namespace conexion
