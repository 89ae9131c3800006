#include "identity/soap/DigidocService_2_3.h"
#include "identity/soap/SoapRegistry.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace tamme::identity::soap;

namespace {

const QString kNs = QStringLiteral("urn:test");

template <class List>
QStringList namesOf(const List& list) {
    QStringList names;
    for (const auto& entry : list)
        names << entry.name;
    return names;
}

QStringList split(const char* names) {
    return QString::fromLatin1(names).split(QLatin1Char(' '));
}

struct RegisteredService : ::testing::Test {
    void SetUp() override { RegisterDigidocService_2_3(invokables, types, kNs); }
    TInvokableClassRegistry invokables;
    TRemotableTypeRegistry types;
};

}  // namespace

TEST_F(RegisteredService, ListsArraysAndClassesInRegistrationOrderUnderTheNamespace) {
    EXPECT_EQ(namesOf(types.arrays()),
              split("SignatureModulesArray DataFileDigestList Array_Of_TstInfo Array_Of_DataFileInfo "
                    "Array_Of_SignatureInfo Array_Of_SignerRole Array_Of_DataFileAttribute "
                    "Array_Of_CertificatePolicy Array_Of_RevokedInfo"));
    EXPECT_EQ(namesOf(types.classes()),
              split("DataFileAttribute CertificatePolicy SignatureProductionPlace SignerRole SignedDocInfo Error "
                    "DataFileData DataFileDigest SignatureModule DataFileInfo TstInfo RevokedInfo CertificateInfo "
                    "CRLInfo SignatureInfo SignerInfo ConfirmationInfo"));
    for (const auto& info : types.classes())
        EXPECT_EQ(info.namespaceUri, kNs) << info.name.toStdString();
    for (const auto& info : types.arrays())
        EXPECT_EQ(info.namespaceUri, kNs) << info.name.toStdString();

    const auto array = types.arrayInfo(typeid(Array_Of_RevokedInfo));
    ASSERT_TRUE(array);
    EXPECT_EQ(array->itemType, std::type_index(typeid(RevokedInfo)));
}

TEST_F(RegisteredService, ClassesKnowTheirPropertiesInPublishOrderAndTheirWireNames) {
    const auto signature = types.classInfo(typeid(SignatureInfo));
    ASSERT_TRUE(signature);
    EXPECT_EQ(QStringList(signature->properties.begin(), signature->properties.end()),
              split("Id Status Error SigningTime SignerRole SignatureProductionPlace Signer Confirmation Timestamps "
                    "CRLInfo"));

    std::size_t total = 0;
    for (const auto& info : types.classes())
        total += info.properties.size();
    EXPECT_EQ(total, 81u);

    const struct {
        std::type_index type;
        std::vector<ExternalPropName> names;
    } expected[] = {
        {typeid(DataFileAttribute), {{"Name_", "Name"}}},
        {typeid(SignatureModule), {{"Name_", "Name"}, {"Type_", "Type"}}},
        {typeid(TstInfo), {{"Type_", "Type"}}},
        {typeid(CertificateInfo), {}},
    };
    for (const auto& [type, names] : expected) {
        const auto info = types.classInfo(type);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->externalNames, names) << info->name.toStdString();
    }
    EXPECT_EQ(types.classInfo(typeid(SignatureModule))->externalName(QStringLiteral("Location")),
              QStringLiteral("Location"));
}

TEST_F(RegisteredService, InterfaceCarriesNamespaceEncodingDefaultActionAndOperations) {
    const auto port = invokables.interfaceInfo(QStringLiteral("DigiDocServicePortType"));
    ASSERT_TRUE(port);
    EXPECT_EQ(port->guid, QStringLiteral("{4AB8B33C-A3A0-38D1-D822-849A13EB8965}"));
    EXPECT_EQ(port->namespaceUri, kNs);
    EXPECT_EQ(port->encoding, QStringLiteral("UTF-8"));
    ASSERT_TRUE(port->defaultSoapAction);
    EXPECT_TRUE(port->defaultSoapAction->isEmpty());

    EXPECT_EQ(namesOf(port->operations),
              split("StartSession CloseSession CreateSignedDoc AddDataFile RemoveDataFile GetSignedDoc "
                    "GetSignedDocInfo GetDataFile GetSignersCertificate GetNotarysCertificate GetNotary "
                    "GetTSACertificate GetTimestamp GetCRL GetSignatureModules PrepareSignature FinalizeSignature "
                    "RemoveSignature GetVersion MobileSign GetStatusInfo MobileAuthenticate "
                    "GetMobileAuthenticateStatus MobileCreateSignature GetMobileCreateSignatureStatus "
                    "GetMobileCertificate CheckCertificate"));
}

TEST_F(RegisteredService, ParametersKeepTheirOrderDirectionsAndWireNames) {
    const auto port = invokables.interfaceInfo(QStringLiteral("DigiDocServicePortType"));
    ASSERT_TRUE(port);
    using D = ParamDirection;
    const auto p = [](const char* name, const char* type, D direction, const char* ext = "", const char* item = "") {
        return ParamInfo{QString::fromLatin1(name), QString::fromLatin1(type), direction, QString::fromLatin1(ext),
                         QString::fromLatin1(item)};
    };
    const struct {
        const char* operation;
        std::vector<ParamInfo> params;
    } expected[] = {
        {"StartSession",
         {p("SigningProfile", "string", D::In), p("SigDocXML", "string", D::In), p("bHoldSession", "boolean", D::In),
          p("datafile", "DataFileData", D::In), p("Status", "string", D::Out), p("Sesscode", "int", D::Out),
          p("SignedDocInfo", "SignedDocInfo", D::Out)}},
        {"CloseSession", {p("Sesscode", "int", D::In), p("return", "string", D::Result)}},
        {"GetSignatureModules",
         {p("Sesscode", "int", D::In), p("Platform_", "string", D::In, "Platform"), p("Phase", "string", D::In),
          p("Type_", "string", D::In, "Type"), p("Status", "string", D::Out),
          p("Modules", "SignatureModulesArray", D::Out, "", "Modules")}},
        {"GetVersion",
         {p("Name_", "string", D::Out, "Name"), p("Version", "string", D::Out),
          p("LibraryVersion", "string", D::Out)}},
        {"GetMobileCreateSignatureStatus",
         {p("Sesscode", "int", D::InOut), p("WaitSignature", "boolean", D::In), p("Status", "string", D::Out),
          p("Signature", "string", D::Out)}},
    };
    for (const auto& [operation, params] : expected) {
        const OperationInfo* op = port->operation(QString::fromLatin1(operation));
        ASSERT_NE(op, nullptr) << operation;
        EXPECT_EQ(op->params, params) << operation;
    }

    const OperationInfo* create = port->operation(QStringLiteral("MobileCreateSignature"));
    ASSERT_NE(create, nullptr);
    ASSERT_EQ(create->params.size(), 21u);
    EXPECT_EQ(create->params[12], p("DataFiles", "DataFileDigestList", D::In, "", "DataFileDigest"));
    EXPECT_EQ(create->params[18], p("Sesscode", "int", D::Out));
    EXPECT_EQ(port->operation(QStringLiteral("MobileAuthenticate"))->params.size(), 22u);
    EXPECT_EQ(port->operation(QStringLiteral("CheckCertificate"))->params.size(), 13u);
    EXPECT_EQ(port->operation(QStringLiteral("MobileSign"))->params.size(), 20u);
}

TEST_F(RegisteredService, RegisteringTheSameNamesAgainIsRefused) {
    EXPECT_THROW(RegisterDigidocService_2_3(invokables, types, kNs), SoapTypeError);
    EXPECT_THROW(types.RegisterXSClass<Error>(QStringLiteral("urn:other"), QStringLiteral("Error")), SoapTypeError);
    EXPECT_THROW(types.RegisterXSInfo<Array_Of_TstInfo>(kNs, QStringLiteral("Error")), SoapTypeError);
}

// Typos in the registration would otherwise surface only as wrong element names on the wire.
TEST(RemotableTypeRegistry, DetailsForUnknownClassesPropertiesOrParametersAreRefused) {
    TRemotableTypeRegistry types;
    EXPECT_THROW(types.RegisterExternalPropName<TstInfo>(QStringLiteral("Type_"), QStringLiteral("Type")),
                 SoapTypeError);
    types.RegisterXSClass<TstInfo>(kNs, QStringLiteral("TstInfo"));
    EXPECT_THROW(types.RegisterExternalPropName<TstInfo>(QStringLiteral("Name_"), QStringLiteral("Name")),
                 SoapTypeError);
    EXPECT_THROW(types.requireClass(typeid(SignerInfo)), SoapTypeError);

    TInvokableClassRegistry invokables;
    EXPECT_THROW(invokables.RegisterDefaultSOAPAction(QStringLiteral("DigiDocServicePortType"), QString()),
                 SoapTypeError);
    invokables.RegisterInterface(DigiDocServicePortTypeInfo(), kNs, QStringLiteral("UTF-8"));
    const QString port = QStringLiteral("DigiDocServicePortType");
    EXPECT_THROW(invokables.RegisterParamInfo(port, QStringLiteral("NoSuchOperation"), QStringLiteral("Sesscode"),
                                              QStringLiteral("x")),
                 SoapTypeError);
    EXPECT_THROW(invokables.RegisterParamInfo(port, QStringLiteral("GetVersion"), QStringLiteral("Sesscode"),
                                              QStringLiteral("x")),
                 SoapTypeError);
    EXPECT_FALSE(invokables.interfaceInfo(port)->defaultSoapAction);
}

TEST(DigidocServiceStartUp, RegistersOnceIntoTheProcessRegistries) {
    const QString ns = DigiDocServiceNamespace();
    EXPECT_TRUE(ns.endsWith(QStringLiteral("/DigiDocService/DigiDocService_2_3.wsdl")));
    EXPECT_EQ(DigiDocServiceNamespace(QStringLiteral("example.org")),
              QStringLiteral("https://example.org/DigiDocService/DigiDocService_2_3.wsdl"));

    RegisterDigidocServiceTypes();
    RegisterDigidocServiceTypes(ns);
    EXPECT_EQ(RemTypeRegistry().classes().size(), 17u);
    EXPECT_EQ(RemTypeRegistry().arrays().size(), 9u);
    EXPECT_EQ(InvRegistry().interfaceInfo(QStringLiteral("DigiDocServicePortType"))->namespaceUri, ns);

    EXPECT_THROW(RegisterDigidocServiceTypes(QStringLiteral("urn:elsewhere")), SoapTypeError);
    EXPECT_EQ(RemTypeRegistry().classes().size(), 17u);
}
