#include "frame/LoginCipher.h"

#include "frame/ConfigProperties.h"
#include "frame/common/Vead.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <vector>

namespace tamme {

namespace {

constexpr int kBlockSize = 16;

// Bytes that are wiped before their memory is given back.
class SecretBytes {
public:
    explicit SecretBytes(std::size_t size = 0) : m_bytes(size) {}
    ~SecretBytes() { wipe(); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept : m_bytes(std::move(other.m_bytes)) {}
    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    void resize(std::size_t size) { m_bytes.resize(size); }
    void push_back(unsigned char b) { m_bytes.push_back(b); }
private:
    void wipe() { if (!m_bytes.empty()) OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }
    std::vector<unsigned char> m_bytes;
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

[[noreturn]] void throwCipherFailure()
{
    throw Exception(QStringLiteral("Sisselogimisandmete krüpteerimine ebaõnnestus"));
}

SecretBytes utf16leBytes(const QString& text)
{
    SecretBytes bytes;
    for (const QChar c : text) {
        bytes.push_back(static_cast<unsigned char>(c.unicode() & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c.unicode() >> 8));
    }
    return bytes;
}

QString fromUtf16le(const SecretBytes& bytes)
{
    QString text;
    text.reserve(qsizetype(bytes.size() / 2));
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t(bytes.data()[i] | (bytes.data()[i + 1] << 8)));
    return text;
}

// SHA-256 gives an AES-256 key; SHA-1's 20 bytes are padded with zeros to an
// AES-192 key.
SecretBytes deriveKey(const QString& passPhrase, TDCPCrypt::Hash hash)
{
    const SecretBytes phrase = utf16leBytes(passPhrase);
    const bool sha256 = hash == TDCPCrypt::Hash::SHA256;
    SecretBytes key(sha256 ? 32 : 24);
    unsigned int digestLength = 0;
    if (EVP_Digest(phrase.data(), phrase.size(), key.data(), &digestLength,
                   sha256 ? EVP_sha256() : EVP_sha1(), nullptr) != 1)
        throwCipherFailure();
    return key;
}

const EVP_CIPHER* blockCipher(TDCPCrypt::Hash hash)
{
    return hash == TDCPCrypt::Hash::SHA256 ? EVP_aes_256_ecb() : EVP_aes_192_ecb();
}

const EVP_CIPHER* feedbackCipher(TDCPCrypt::Hash hash)
{
    return hash == TDCPCrypt::Hash::SHA256 ? EVP_aes_256_cfb8() : EVP_aes_192_cfb8();
}

// The initialisation vector is the key's encryption of one zero block.
SecretBytes deriveIv(const SecretBytes& key, TDCPCrypt::Hash hash)
{
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const std::array<unsigned char, kBlockSize> zeros{};
    SecretBytes iv(kBlockSize);
    int length = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), blockCipher(hash), nullptr, key.data(), nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1
        || EVP_EncryptUpdate(ctx.get(), iv.data(), &length, zeros.data(), kBlockSize) != 1
        || length != kBlockSize)
        throwCipherFailure();
    return iv;
}

SecretBytes runFeedbackCipher(const SecretBytes& input, TDCPCrypt::Hash hash, const QString& passPhrase,
                              bool encrypt)
{
    const SecretBytes key = deriveKey(passPhrase, hash);
    const SecretBytes iv = deriveIv(key, hash);
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    SecretBytes output(input.size());
    int length = 0;
    if (!ctx
        || EVP_CipherInit_ex(ctx.get(), feedbackCipher(hash), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1
        || EVP_CipherUpdate(ctx.get(), output.data(), &length, input.data(), int(input.size())) != 1
        || std::size_t(length) != input.size())
        throwCipherFailure();
    return output;
}

int base64Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z') return c - u'A';
    if (c >= u'a' && c <= u'z') return c - u'a' + 26;
    if (c >= u'0' && c <= u'9') return c - u'0' + 52;
    if (c == u'+') return 62;
    if (c == u'/') return 63;
    return 0;  // not Base64: decodes into meaningless bytes, never an error
}

// Whole groups of four characters only; "=" in the third or fourth place
// shortens a group. A text of fewer than four characters decodes to nothing.
SecretBytes decodeBase64Groups(const QString& text)
{
    SecretBytes bytes;
    for (qsizetype g = 0; g + 4 <= text.size(); g += 4) {
        std::array<int, 4> v{};
        for (int k = 0; k < 4; ++k)
            v[k] = base64Value(text.at(g + k).unicode());
        const unsigned triple = unsigned(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        bytes.push_back(static_cast<unsigned char>(triple >> 16));
        if (text.at(g + 2) != u'=')
            bytes.push_back(static_cast<unsigned char>(triple >> 8));
        if (text.at(g + 2) != u'=' && text.at(g + 3) != u'=')
            bytes.push_back(static_cast<unsigned char>(triple));
    }
    return bytes;
}

QString loginCipherKeyMissing()
{
    return QStringLiteral("Sisselogimisandmete krüpteerimisvõti puudub: failis %1 pole sektsiooni [Turve] võtit LOGIN_KRYPTO_VOTI")
        .arg(TConfigUtils::configPath());
}

}  // namespace

QString TDCPCrypt::passPhrase()
{
    const auto phrase = TConfigUtils::readSection(QStringLiteral("Turve")).value(QStringLiteral("LOGIN_KRYPTO_VOTI"));
    if (!phrase || phrase->isEmpty())
        throw Exception(loginCipherKeyMissing());
    return *phrase;
}

QString TDCPCrypt::Krypteeri(const QString& text, Hash hash, const QString& passPhrase)
{
    if (text.isEmpty())
        return {};
    const SecretBytes cipherText = runFeedbackCipher(utf16leBytes(text), hash, passPhrase, true);
    const QByteArray raw(reinterpret_cast<const char*>(cipherText.data()), qsizetype(cipherText.size()));
    return QString::fromLatin1(raw.toBase64());
}

QString TDCPCrypt::DeKrypteeri(const QString& text, Hash hash, const QString& passPhrase)
{
    SecretBytes cipherText = decodeBase64Groups(text);
    cipherText.resize(cipherText.size() & ~std::size_t(1));
    if (cipherText.size() == 0)
        return {};
    return fromUtf16le(runFeedbackCipher(cipherText, hash, passPhrase, false));
}

QString TDCPCrypt::KrypteeriSHA1(const QString& Krypteeritav)
{
    return Krypteeritav.isEmpty() ? QString() : Krypteeri(Krypteeritav, Hash::SHA1, passPhrase());
}

QString TDCPCrypt::KrypteeriSHA256(const QString& Krypteeritav)
{
    return Krypteeritav.isEmpty() ? QString() : Krypteeri(Krypteeritav, Hash::SHA256, passPhrase());
}

QString TDCPCrypt::DeKrypteeriSHA1(const QString& DeKrypteeritav)
{
    return DeKrypteeritav.size() < 4 ? QString() : DeKrypteeri(DeKrypteeritav, Hash::SHA1, passPhrase());
}

QString TDCPCrypt::DeKrypteeriSHA256(const QString& DeKrypteeritav)
{
    return DeKrypteeritav.size() < 4 ? QString() : DeKrypteeri(DeKrypteeritav, Hash::SHA256, passPhrase());
}

}  // namespace tamme
