#include "identity/certs/CertStore.h"
#include "identity/certs/CertUtil.h"

#include "test_cert_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace certs_test;
using tamme::certs::certInfo;
using tamme::certs::hasKeyUsageBit;
using tamme::certs::NssDatabase;
using tamme::certs::serialTextsMatch;
using tamme::certs::TCertInfo;
using tamme::certs::TCertUtil;
using tamme::certs::TKeyUsage;
using tamme::certs::TWindowsCertStoreCertificates;

namespace {

TCertInfo infoOf(const CertSpec& spec)
{
    const EvpKeyPtr key = makeKey();
    return certInfo(makeCertificate(spec, key.get()).get());
}

TEST(CertStoreTexts, IssuerValuesInEncodedOrder)
{
    const struct {
        Name issuer;
        QString expected;
    } cases[] = {
        {kExampleCa, QStringLiteral("EE;Example Org;Example CA")},
        {{{"CN", "Example CA"}, {"C", "EE"}}, QStringLiteral("Example CA;EE")},
        {{{"C", "EE"}, {"O", "Tõnu ja Ülle OÜ"}}, QStringLiteral("EE;Tõnu ja Ülle OÜ")},
        {{{"C", "EE"}, {"OU", "Osakond"}, {"+CN", "Keskus"}}, QStringLiteral("EE;Osakond + Keskus")},
        {{{"O", "a;b/c=d"}}, QStringLiteral("a;b/c=d")},
    };
    for (const auto& c : cases) {
        CertSpec spec;
        spec.issuer = c.issuer;
        EXPECT_EQ(infoOf(spec).Issuer, c.expected);
    }
}

TEST(CertStoreTexts, SerialTextKeepsTheSignByte)
{
    const struct {
        const char* serialHex;
        QString expected;
    } cases[] = {
        {"0a1bff", QStringLiteral("0A1BFF")},
        {"8001", QStringLiteral("008001")},
        {"01", QStringLiteral("01")},
        {"a00201", QStringLiteral("00A00201")},
    };
    for (const auto& c : cases) {
        CertSpec spec;
        spec.serial = QByteArray::fromHex(c.serialHex);
        EXPECT_EQ(infoOf(spec).SerialNum, c.expected) << c.serialHex;
    }
}

TEST(CertStoreTexts, SerialsMatchByEqualityAfterTheSignByte)
{
    const struct {
        QString store;
        QString cert;
        bool matches;
    } cases[] = {
        {QStringLiteral("0A1BFF"), QStringLiteral("0A1BFF"), true},
        {QStringLiteral("008001"), QStringLiteral("8001"), true},
        {QStringLiteral("118001"), QStringLiteral("8001"), false},
        {QStringLiteral("800111"), QStringLiteral("8001"), false},
        {QStringLiteral("0000A1"), QStringLiteral("A1"), false},
        {QStringLiteral("0a1bff"), QStringLiteral("0A1BFF"), false},
        {QString(), QString(), false},
        {QStringLiteral("00"), QString(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serialTextsMatch(c.store, c.cert), c.matches) << c.store.toStdString() << " ~ " << c.cert.toStdString();
    }
}

TEST(CertStoreTexts, KeyUsageBits)
{
    const struct {
        std::string usage;
        std::vector<TKeyUsage> set;
    } cases[] = {
        {"digitalSignature", {TKeyUsage::kuDigitalSignature}},
        {"nonRepudiation", {TKeyUsage::kuNonRepudiation}},
        {"keyEncipherment,dataEncipherment", {TKeyUsage::kuKeyEncipherment, TKeyUsage::kuDataEncipherment}},
        {"keyCertSign,cRLSign", {TKeyUsage::kuKeyCertSign, TKeyUsage::kuCRLSign}},
        {"keyAgreement,encipherOnly", {TKeyUsage::kuKeyAgreement, TKeyUsage::kuEncipherOnly}},
        {"", {}},
    };
    for (const auto& c : cases) {
        CertSpec spec;
        spec.keyUsage = c.usage;
        const EvpKeyPtr key = makeKey();
        const X509Ptr cert = makeCertificate(spec, key.get());
        for (int ordinal = 0; ordinal <= 8; ++ordinal) {
            const bool expected = std::find(c.set.begin(), c.set.end(), static_cast<TKeyUsage>(ordinal)) != c.set.end();
            EXPECT_EQ(hasKeyUsageBit(cert.get(), ordinal), expected) << c.usage << " bit " << ordinal;
        }
    }
}

TEST(CertStoreTexts, TwoByteKeyUsageRaises)
{
    CertSpec spec;
    spec.keyUsage = "keyAgreement,decipherOnly";
    const EvpKeyPtr key = makeKey();
    const X509Ptr cert = makeCertificate(spec, key.get());
    try {
        hasKeyUsageBit(cert.get(), static_cast<int>(TKeyUsage::kuKeyAgreement));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Ootamatu key_usage pikkus!");
    }
}

class PersonalStore : public ::testing::Test {
protected:
    void importCertificate(const CertSpec& spec)
    {
        TCertUtil util(m_folder.path());
        ASSERT_TRUE(util.importPFXData_CurrentUser(makeSignedPfx(spec, QStringLiteral("p")), false, QStringLiteral("p")))
            << util.GetLastCMDOutput().toStdString();
    }

    // A certificate without its key, as the chain of an image arrives.
    void addCertificateWithoutKey(const CertSpec& spec)
    {
        const EvpKeyPtr key = makeKey();
        const X509Ptr cert = makeCertificate(spec, key.get());
        unsigned char* der = nullptr;
        const int length = i2d_X509(cert.get(), &der);
        QFile file(m_folder.path(QStringLiteral("ca.der")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(der), length);
        file.close();
        OPENSSL_free(der);
        const NssDatabase database(m_folder.path());
        database.create();
        ASSERT_EQ(database.certutil({"-A", "-n", "ahel", "-t", ",,", "-i", file.fileName()}).exitCode, 0);
    }

    TWindowsCertStoreCertificates store() const { return TWindowsCertStoreCertificates(m_folder.path()); }

    NssFolder m_folder;
};

TEST_F(PersonalStore, ListsCertificatesWithTheirKeyAfterExistingEntries)
{
    CertSpec own;
    own.serial = QByteArray::fromHex("9f01");
    importCertificate(own);
    CertSpec ca;
    ca.subject = kExampleCa;
    addCertificateWithoutKey(ca);

    std::vector<TCertInfo> list{{QStringLiteral("before"), QStringLiteral("01")}};
    store().GetCertificates(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Issuer, QStringLiteral("before"));
    EXPECT_EQ(list[1].Issuer, QStringLiteral("EE;Example Org;Example CA"));
    EXPECT_EQ(list[1].SerialNum, QStringLiteral("009F01"));
}

TEST_F(PersonalStore, MissingDatabaseIsAnEmptyStoreAndIsNotMade)
{
    std::vector<TCertInfo> list;
    store().GetCertificates(list);
    store().GetCertificatesByKeyUsage(TKeyUsage::kuDigitalSignature, list);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(QFile::exists(m_folder.path()));
}

TEST_F(PersonalStore, DamagedDatabaseIsAClearError)
{
    NssDatabase(m_folder.path()).create();
    QFile database(m_folder.path(QStringLiteral("nssdb/cert9.db")));
    ASSERT_TRUE(database.open(QIODevice::WriteOnly | QIODevice::Truncate));
    database.write(QByteArray(4096, 'x'));
    database.close();
    std::vector<TCertInfo> list;
    try {
        store().GetCertificates(list);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Sertifikaadihoidla lugemine ebaõnnestus: ")))
            << e.what();
    }
}

TEST_F(PersonalStore, ByKeyUsageStartsEmptyAndPicksTheBit)
{
    CertSpec signing;
    signing.serial = QByteArray::fromHex("01");
    importCertificate(signing);
    CertSpec encrypting;
    encrypting.subject = {{"CN", "Krüpteerija"}};
    encrypting.serial = QByteArray::fromHex("02");
    encrypting.keyUsage = "keyEncipherment";
    importCertificate(encrypting);
    CertSpec without;
    without.subject = {{"CN", "Ilma"}};
    without.serial = QByteArray::fromHex("03");
    without.keyUsage.clear();
    importCertificate(without);

    std::vector<TCertInfo> list{{QStringLiteral("stale"), QStringLiteral("FF")}};
    store().GetCertificatesByKeyUsage(TKeyUsage::kuDigitalSignature, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].SerialNum, QStringLiteral("01"));

    store().GetCertificatesByKeyUsage(TKeyUsage::kuCRLSign, list);
    EXPECT_TRUE(list.empty());

    CertSpec twoBytes;
    twoBytes.subject = {{"CN", "Kokkuleppija"}};
    twoBytes.serial = QByteArray::fromHex("04");
    twoBytes.keyUsage = "keyAgreement,decipherOnly";
    importCertificate(twoBytes);
    // The entries of the certificates met before it stay in the list.
    std::vector<TCertInfo> all;
    store().GetCertificates(all);
    QStringList before;
    for (const TCertInfo& info : all) {
        if (info.SerialNum == QStringLiteral("04"))
            break;
        if (info.SerialNum == QStringLiteral("01"))
            before << info.SerialNum;
    }
    ASSERT_FALSE(before.isEmpty()) << "the store lists the two-byte certificate first";
    try {
        store().GetCertificatesByKeyUsage(TKeyUsage::kuDigitalSignature, list);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Ootamatu key_usage pikkus!");
    }
    QStringList kept;
    for (const TCertInfo& info : list)
        kept << info.SerialNum;
    EXPECT_EQ(kept, before);
}

}  // namespace
