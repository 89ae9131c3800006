#include "identity/soap/DigidocService_2_3.h"
#include "test_soap_fixtures.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace tamme::identity::soap;
using namespace soap_fixtures;

// Objects are handed over, never copied, so none can end up owned twice.
static_assert(!std::is_copy_constructible_v<CertificateInfo>);
static_assert(std::is_base_of_v<IInvokable, DigiDocServicePortType>);
static_assert(std::is_abstract_v<DigiDocServicePortType>);

TEST(DigidocServiceTypes, NewObjectsHaveNothingSpecifiedAndZeroRequiredValues) {
    const SignatureModule module;
    EXPECT_FALSE(module.Name__Specified(0) || module.Type__Specified(0) || module.Location_Specified(0) ||
                 module.ContentType_Specified(0) || module.Content_Specified(0));
    const TstInfo tst;
    EXPECT_FALSE(tst.Ordered());
    EXPECT_FALSE(tst.Certificate_Specified(0));
    EXPECT_EQ(tst.Certificate(), nullptr);
    EXPECT_TRUE(tst.CreationTime().isEmpty());
    EXPECT_EQ(DataFileData().Size(), 0);
    EXPECT_TRUE(RevokedInfo().Sequence().isEmpty());
}

TEST(DigidocServiceTypes, SettingAValueMarksItSpecifiedEvenWhenEmpty) {
    SignerRole role;
    role.SetRole(0, QString());
    EXPECT_TRUE(role.Role_Specified(0));
    EXPECT_TRUE(role.Role().isEmpty());

    CertificateInfo cert;
    cert.SetPolicies(0, {});
    EXPECT_TRUE(cert.Policies_Specified(0));

    SignerInfo signer;
    signer.SetCertificate(0, nullptr);
    EXPECT_TRUE(signer.Certificate_Specified(0));
}

class Ownership : public ::testing::Test {
protected:
    void SetUp() override { baseline = TRemotable::liveInstances(); }
    std::int64_t created() const { return TRemotable::liveInstances() - baseline; }
    std::int64_t baseline = 0;
};

TEST_F(Ownership, DestroyingADocumentFreesItsFilesAndTheirAttributes) {
    {
        auto doc = std::make_unique<SignedDocInfo>();
        doc->SetDataFileInfo(0, arrayOf<DataFileInfo>(dataFile(QStringLiteral("D0")), dataFile(QStringLiteral("D1"))));
        EXPECT_EQ(created(), 5);
    }
    EXPECT_EQ(created(), 0);
}

TEST_F(Ownership, DestroyingASignatureFreesEveryNestedObject) {
    {
        const auto s = signature();
        // Signature, error, place, signer, confirmation, CRL; 2 roles; 2 time stamps;
        // 4 certificates with 2 policies each; 2 revocations.
        EXPECT_EQ(created(), 6 + 2 + 2 + 4 * 3 + 2);
        ASSERT_NE(s->Signer(), nullptr);
        EXPECT_EQ(s->Signer()->Certificate()->Policies().size(), 2u);
    }
    EXPECT_EQ(created(), 0);
}

TEST_F(Ownership, ReplacingAPropertyFreesWhatItHeld) {
    TstInfo tst;
    tst.SetCertificate(0, certificate(QStringLiteral("CN=first")));
    tst.SetCertificate(0, certificate(QStringLiteral("CN=second")));
    EXPECT_EQ(created(), 1 + 3);  // the object itself, one certificate with two policies
    EXPECT_EQ(tst.Certificate()->Subject(), QStringLiteral("CN=second"));

    CRLInfo crl;
    crl.SetRevocations(0, arrayOf<RevokedInfo>(revoked("1"), revoked("2")));
    crl.SetRevocations(0, arrayOf<RevokedInfo>(revoked("3")));
    EXPECT_EQ(created(), 4 + 1 + 1);

    tst.SetCertificate(0, nullptr);
    crl.SetRevocations(0, {});
    EXPECT_EQ(created(), 2);
}
