#include "desktop/inventory/secret_protection.h"

#include "desktop/inventory/file_write.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace inventory {
namespace {

const QString kPrefix = QStringLiteral("protegido:1:");
const QString kKeyFile = QStringLiteral("clave_ajustes.bin");
constexpr int kKeyLength = 32;
constexpr int kIvLength = 12;
constexpr int kTagLength = 16;

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

} // namespace

SecretProtector::SecretProtector(QString keyFolder) : m_keyFolder(std::move(keyFolder)) {}

QString SecretProtector::defaultKeyFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Arvelo");
}

bool SecretProtector::isProtected(const QString &stored)
{
    return stored.startsWith(kPrefix);
}

std::optional<QByteArray> SecretProtector::key(bool create) const
{
    const QString path = m_keyFolder + u'/' + kKeyFile;
    QFile in(path);
    if (in.open(QIODevice::ReadOnly)) {
        QByteArray k = in.readAll();
        if (k.size() == kKeyLength)
            return k;
        return std::nullopt;
    }
    if (!create)
        return std::nullopt;
    if (!QDir().mkpath(m_keyFolder))
        return std::nullopt;
    QFile::setPermissions(m_keyFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QByteArray k(kKeyLength, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(k.data()), kKeyLength) != 1)
        return std::nullopt;
    if (!writeFileWhole(path, k, nullptr, true))
        return std::nullopt;
    return k;
}

std::optional<QString> SecretProtector::protect(const QString &clear) const
{
    auto k = key(true);
    if (!k)
        return std::nullopt;
    const QByteArray plain = clear.toUtf8();
    QByteArray iv(kIvLength, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), kIvLength) != 1)
        return std::nullopt;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return std::nullopt;
    auto *key = reinterpret_cast<const unsigned char *>(k->constData());
    auto *ivp = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvLength, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key, ivp) != 1)
        return std::nullopt;
    QByteArray out(plain.size() + 16, '\0');
    int len = 0;
    int total = 0;
    if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          int(plain.size())) != 1)
        return std::nullopt;
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + total,
                            &len) != 1)
        return std::nullopt;
    total += len;
    out.resize(total);
    QByteArray tag(kTagLength, '\0');
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, tag.data()) != 1)
        return std::nullopt;
    return kPrefix + QString::fromLatin1((iv + out + tag).toBase64());
}

std::optional<QString> SecretProtector::unprotect(const QString &stored) const
{
    if (!isProtected(stored))
        return std::nullopt;
    const QByteArray raw = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (raw.size() < kIvLength + kTagLength)
        return std::nullopt;
    auto k = key(false);
    if (!k)
        return std::nullopt;
    const QByteArray iv = raw.left(kIvLength);
    const QByteArray tag = raw.right(kTagLength);
    const QByteArray body = raw.mid(kIvLength, raw.size() - kIvLength - kTagLength);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return std::nullopt;
    auto *key = reinterpret_cast<const unsigned char *>(k->constData());
    auto *ivp = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kIvLength, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key, ivp) != 1)
        return std::nullopt;
    QByteArray out(body.size() + 16, '\0');
    int len = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len,
                          reinterpret_cast<const unsigned char *>(body.constData()),
                          int(body.size())) != 1)
        return std::nullopt;
    int total = len;
    QByteArray tagCopy = tag;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tagCopy.data()) != 1)
        return std::nullopt;
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + total,
                            &len) != 1)
        return std::nullopt;
    total += len;
    out.resize(total);
    return QString::fromUtf8(out);
}

} // namespace inventory
