#include "frame/ConfigProperties.h"
#include "frame/LoginCipher.h"
#include "frame/common/Vead.h"
#include "shipped_config.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <functional>

using namespace tamme;

namespace {

class LoginCipher : public ::testing::Test {
protected:
    void SetUp() override { tamme::test::useShippedConfig(); }
    void TearDown() override { TConfigUtils::setDirectoryForTesting(std::nullopt); }
};

}  // namespace

TEST_F(LoginCipher, MatchesTheValuesOurOtherProgramsExpect)
{
    EXPECT_EQ(TDCPCrypt::KrypteeriSHA256("abc"), "gb1xaXG3");
    EXPECT_EQ(TDCPCrypt::KrypteeriSHA1("abc"), "n5e0cOxC");
    EXPECT_EQ(TDCPCrypt::KrypteeriSHA256("Parool123"), "sBNmvU8JVeZyOYvN9bqPJrgq");
    EXPECT_EQ(TDCPCrypt::KrypteeriSHA256(QStringLiteral("õäöü€")), "FQUBugvU012BeA==");
    EXPECT_EQ(TDCPCrypt::DeKrypteeriSHA256("sBNmvU8JVeZyOYvN9bqPJrgq"), "Parool123");
    EXPECT_EQ(TDCPCrypt::DeKrypteeriSHA1("n5e0cOxC"), "abc");
}

TEST_F(LoginCipher, RoundTripsAnyTextWithTheLengthOfItsUtf16Bytes)
{
    const QString texts[] = {
        "a", "ab", "abc", "Mari-Liis Tamm", QStringLiteral("Šampanja žürii õun"),
        QStringLiteral("日本語"), QString::fromUtf8("\xF0\x9F\x98\x80 emoji \xF0\x9D\x84\x9E"),
        QString(300, u'x'),
    };
    for (const QString& text : texts) {
        const QString sha256 = TDCPCrypt::KrypteeriSHA256(text);
        const QString sha1 = TDCPCrypt::KrypteeriSHA1(text);
        EXPECT_NE(sha256, sha1);
        EXPECT_EQ(sha256.size(), 4 * ((2 * text.size() + 2) / 3)) << text.toStdString();
        EXPECT_EQ(TDCPCrypt::DeKrypteeriSHA256(sha256), text);
        EXPECT_EQ(TDCPCrypt::DeKrypteeriSHA1(sha1), text);
        EXPECT_EQ(TDCPCrypt::KrypteeriSHA256(text), sha256);  // no salt: equal texts, equal results
    }
}

TEST_F(LoginCipher, DecodesBrokenTextWithoutAnError)
{
    const struct { const char* text; int length; } cases[] = {
        {"", 0}, {"gb1", 0}, {"gb", 0},
        {"gb1xa", 1},         // the group of four counts, the rest not
        {"gb1xaXG", 1},
        {"gb1xaXG3", 3},
        {"!!!!????", 3},      // not Base64 at all
        {"gA==", 0},          // one byte: no whole code unit
        {"gb=x", 0},          // "=" third shortens the group to one byte, whatever follows
        {"gb=xgb=x", 1},
        {"gbx=gbx=", 2},      // "=" fourth: two bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDCPCrypt::DeKrypteeriSHA256(c.text).size(), c.length) << c.text;
    EXPECT_EQ(TDCPCrypt::KrypteeriSHA256(""), "");
}

TEST_F(LoginCipher, TheExplicitPassPhraseFormsAgreeWithTheSettingsFile)
{
    const QString phrase = TDCPCrypt::passPhrase();
    EXPECT_EQ(phrase.size(), 38);
    EXPECT_EQ(TDCPCrypt::Krypteeri("abc", TDCPCrypt::Hash::SHA256, phrase), "gb1xaXG3");
    EXPECT_NE(TDCPCrypt::Krypteeri("abc", TDCPCrypt::Hash::SHA256, phrase + "x"), "gb1xaXG3");
}

TEST(LoginCipherKey, AMissingPassPhraseIsAClearError)
{
    QTemporaryDir dir;
    TConfigUtils::setDirectoryForTesting(dir.path());
    const QByteArray files[] = {
        QByteArray(),                                      // no file at all
        "[TARA]\nTARA_URL=https://example.invalid\n",      // no section
        "[Turve]\nMUU=1\n",                                // no key
        "[Turve]\nLOGIN_KRYPTO_VOTI=\n",                   // empty
    };
    for (const QByteArray& content : files) {
        QFile::remove(dir.filePath("config.properties"));
        if (!content.isNull()) {
            QFile f(dir.filePath("config.properties"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        try {
            TDCPCrypt::KrypteeriSHA256("abc");
            ADD_FAILURE() << "encrypted without a key: " << content.toStdString();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains("LOGIN_KRYPTO_VOTI")) << e.message().toStdString();
        }
        EXPECT_THROW(TDCPCrypt::DeKrypteeriSHA256("gb1xaXG3"), Exception);
    }
    TConfigUtils::setDirectoryForTesting(std::nullopt);
}

// A system whose cryptographic library offers no algorithm: every form of the
// cipher ends in the one clear error instead of a text made with no key.
TEST_F(LoginCipher, ACryptographicLibraryThatRefusesTheCipherIsAClearError)
{
    struct NoAlgorithmAllowed {
        NoAlgorithmAllowed() { EXPECT_EQ(EVP_set_default_properties(nullptr, "provider=none"), 1); }
        ~NoAlgorithmAllowed() { EVP_set_default_properties(nullptr, ""); }
    };
    const std::function<QString()> forms[] = {
        [] { return TDCPCrypt::KrypteeriSHA256("abc"); },
        [] { return TDCPCrypt::KrypteeriSHA1("abc"); },
        [] { return TDCPCrypt::DeKrypteeriSHA256("gb1xaXG3"); },
        [] { return TDCPCrypt::DeKrypteeriSHA1("n5e0cOxC"); },
    };
    {
        const NoAlgorithmAllowed refusing;
        for (const auto& form : forms) {
            try {
                const QString text = form();
                ADD_FAILURE() << "answered " << text.toStdString();
            } catch (const Exception& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Sisselogimisandmete krüpteerimine ebaõnnestus"));
            }
        }
    }
    EXPECT_EQ(TDCPCrypt::KrypteeriSHA256("abc"), "gb1xaXG3");
}
