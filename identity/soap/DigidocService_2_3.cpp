#include "identity/soap/DigidocService_2_3.h"

#include <initializer_list>
#include <mutex>
#include <optional>

namespace tamme::identity::soap {

namespace {

const QString kString = QStringLiteral("string");
const QString kInt = QStringLiteral("int");
const QString kBoolean = QStringLiteral("boolean");
const QString kSignedDocInfo = QStringLiteral("SignedDocInfo");

ParamInfo param(const char* name, const QString& type, ParamDirection direction) {
    return ParamInfo{QString::fromLatin1(name), type, direction, {}, {}};
}

// Parameters of one type and direction, in order.
std::vector<ParamInfo> params(ParamDirection direction, const QString& type, std::initializer_list<const char*> names) {
    std::vector<ParamInfo> list;
    for (const char* name : names)
        list.push_back(param(name, type, direction));
    return list;
}

std::vector<ParamInfo> in(const QString& type, std::initializer_list<const char*> names) {
    return params(ParamDirection::In, type, names);
}

std::vector<ParamInfo> out(const QString& type, std::initializer_list<const char*> names) {
    return params(ParamDirection::Out, type, names);
}

OperationInfo operation(const char* name, std::initializer_list<std::vector<ParamInfo>> groups) {
    OperationInfo op{QString::fromLatin1(name), {}};
    for (const auto& group : groups)
        op.params.insert(op.params.end(), group.begin(), group.end());
    return op;
}

const std::vector<ParamInfo> kSesscode = in(kInt, {"Sesscode"});

std::vector<OperationInfo> sessionOperations() {
    return {
        operation("StartSession", {in(kString, {"SigningProfile", "SigDocXML"}), in(kBoolean, {"bHoldSession"}),
                                   in(QStringLiteral("DataFileData"), {"datafile"}), out(kString, {"Status"}),
                                   out(kInt, {"Sesscode"}), out(kSignedDocInfo, {"SignedDocInfo"})}),
        operation("CloseSession", {kSesscode, {param("return", kString, ParamDirection::Result)}}),
        operation("CreateSignedDoc", {kSesscode, in(kString, {"Format", "Version"}), out(kString, {"Status"}),
                                      out(kSignedDocInfo, {"SignedDocInfo"})}),
        operation("AddDataFile", {kSesscode, in(kString, {"FileName", "MimeType", "ContentType"}), in(kInt, {"Size"}),
                                  in(kString, {"DigestType", "DigestValue", "Content"}), out(kString, {"Status"}),
                                  out(kSignedDocInfo, {"SignedDocInfo"})}),
        operation("RemoveDataFile", {kSesscode, in(kString, {"DataFileId"}), out(kString, {"Status"}),
                                     out(kSignedDocInfo, {"SignedDocInfo"})}),
        operation("GetSignedDoc", {kSesscode, out(kString, {"Status", "SignedDocData"})}),
        operation("GetSignedDocInfo", {kSesscode, out(kString, {"Status"}), out(kSignedDocInfo, {"SignedDocInfo"})}),
        operation("GetDataFile", {kSesscode, in(kString, {"DataFileId"}), out(kString, {"Status"}),
                                  out(QStringLiteral("DataFileData"), {"DataFileData"})}),
        operation("GetSignersCertificate", {kSesscode, in(kString, {"SignatureId"}),
                                            out(kString, {"Status", "CertificateData"})}),
        operation("GetNotarysCertificate", {kSesscode, in(kString, {"SignatureId"}),
                                            out(kString, {"Status", "CertificateData"})}),
        operation("GetNotary", {kSesscode, in(kString, {"SignatureId"}), out(kString, {"Status", "OcspData"})}),
        operation("GetTSACertificate", {kSesscode, in(kString, {"TimestampId"}),
                                        out(kString, {"Status", "CertificateData"})}),
        operation("GetTimestamp", {kSesscode, in(kString, {"TimestampId"}), out(kString, {"Status", "TimestampData"})}),
        operation("GetCRL", {kSesscode, in(kString, {"SignatureId"}), out(kString, {"Status", "CRLData"})}),
    };
}

std::vector<OperationInfo> signingOperations() {
    return {
        operation("GetSignatureModules", {kSesscode, in(kString, {"Platform_", "Phase", "Type_"}),
                                          out(kString, {"Status"}),
                                          out(QStringLiteral("SignatureModulesArray"), {"Modules"})}),
        operation("PrepareSignature", {kSesscode,
                                       in(kString, {"SignersCertificate", "SignersTokenId", "Role", "City", "State",
                                                    "PostalCode", "Country", "SigningProfile"}),
                                       out(kString, {"Status", "SignatureId", "SignedInfoDigest"})}),
        operation("FinalizeSignature", {kSesscode, in(kString, {"SignatureId", "SignatureValue"}),
                                        out(kString, {"Status"}), out(kSignedDocInfo, {"SignedDocInfo"})}),
        operation("RemoveSignature", {kSesscode, in(kString, {"SignatureId"}), out(kString, {"Status"}),
                                      out(kSignedDocInfo, {"SignedDocInfo"})}),
        operation("GetVersion", {out(kString, {"Name_", "Version", "LibraryVersion"})}),
    };
}

std::vector<OperationInfo> mobileOperations() {
    return {
        operation("MobileSign",
                  {kSesscode,
                   in(kString, {"SignerIDCode", "SignersCountry", "SignerPhoneNo", "ServiceName",
                                "AdditionalDataToBeDisplayed", "Language", "Role", "City", "StateOrProvince",
                                "PostalCode", "CountryName", "SigningProfile", "MessagingMode"}),
                   in(kInt, {"AsyncConfiguration"}), in(kBoolean, {"ReturnDocInfo", "ReturnDocData"}),
                   out(kString, {"Status", "StatusCode", "ChallengeID"})}),
        operation("GetStatusInfo", {kSesscode, in(kBoolean, {"ReturnDocInfo", "WaitSignature"}),
                                    out(kString, {"Status", "StatusCode"}), out(kSignedDocInfo, {"SignedDocInfo"})}),
        operation("MobileAuthenticate",
                  {in(kString, {"IDCode", "CountryCode", "PhoneNo", "Language", "ServiceName", "MessageToDisplay",
                                "SPChallenge", "MessagingMode"}),
                   in(kInt, {"AsyncConfiguration"}), in(kBoolean, {"ReturnCertData", "ReturnRevocationData"}),
                   out(kInt, {"Sesscode"}),
                   out(kString, {"Status", "UserIDCode", "UserGivenname", "UserSurname", "UserCountry", "UserCN",
                                 "CertificateData", "ChallengeID", "Challenge", "RevocationData"})}),
        operation("GetMobileAuthenticateStatus", {kSesscode, in(kBoolean, {"WaitSignature"}),
                                                  out(kString, {"Status", "Signature"})}),
        operation("MobileCreateSignature",
                  {in(kString, {"IDCode", "SignersCountry", "PhoneNo", "Language", "ServiceName", "MessageToDisplay",
                                "Role", "City", "StateOrProvince", "PostalCode", "CountryName", "SigningProfile"}),
                   in(QStringLiteral("DataFileDigestList"), {"DataFiles"}),
                   in(kString, {"Format", "Version", "SignatureID", "MessagingMode"}), in(kInt, {"AsyncConfiguration"}),
                   out(kInt, {"Sesscode"}), out(kString, {"ChallengeID", "Status"})}),
        operation("GetMobileCreateSignatureStatus", {params(ParamDirection::InOut, kInt, {"Sesscode"}),
                                                     in(kBoolean, {"WaitSignature"}),
                                                     out(kString, {"Status", "Signature"})}),
        operation("GetMobileCertificate", {in(kString, {"IDCode", "Country", "PhoneNo", "ReturnCertData"}),
                                           out(kString, {"AuthCertStatus", "SignCertStatus", "AuthCertData",
                                                         "SignCertData"})}),
        operation("CheckCertificate",
                  {in(kString, {"Certificate"}), in(kBoolean, {"ReturnRevocationData"}),
                   out(kString, {"Status", "UserIDCode", "UserGivenname", "UserSurname", "UserCountry",
                                 "UserOrganisation", "UserCN", "IssuerCN", "KeyUsage", "EnhancedKeyUsage",
                                 "RevocationData"})}),
    };
}

template <class... T>
void registerArrays(TRemotableTypeRegistry& types, const QString& ns, std::initializer_list<const char*> names) {
    static_assert(sizeof...(T) > 0);
    auto name = names.begin();
    (types.RegisterXSInfo<T>(ns, QString::fromLatin1(*name++)), ...);
}

void registerParamDetails(TInvokableClassRegistry& invokables) {
    const QString port = QStringLiteral("DigiDocServicePortType");
    invokables.RegisterParamInfo(port, QStringLiteral("GetSignatureModules"), QStringLiteral("Platform_"),
                                 QStringLiteral("Platform"));
    invokables.RegisterParamInfo(port, QStringLiteral("GetSignatureModules"), QStringLiteral("Type_"),
                                 QStringLiteral("Type"));
    invokables.RegisterParamInfo(port, QStringLiteral("GetSignatureModules"), QStringLiteral("Modules"), QString(),
                                 QStringLiteral("Modules"));
    invokables.RegisterParamInfo(port, QStringLiteral("GetVersion"), QStringLiteral("Name_"), QStringLiteral("Name"));
    invokables.RegisterParamInfo(port, QStringLiteral("MobileCreateSignature"), QStringLiteral("DataFiles"),
                                 QString(), QStringLiteral("DataFileDigest"));
}

void registerArrayTypes(TRemotableTypeRegistry& types, const QString& ns) {
    registerArrays<SignatureModulesArray, DataFileDigestList, Array_Of_TstInfo, Array_Of_DataFileInfo,
                   Array_Of_SignatureInfo, Array_Of_SignerRole, Array_Of_DataFileAttribute,
                   Array_Of_CertificatePolicy, Array_Of_RevokedInfo>(
        types, ns,
        {"SignatureModulesArray", "DataFileDigestList", "Array_Of_TstInfo", "Array_Of_DataFileInfo",
         "Array_Of_SignatureInfo", "Array_Of_SignerRole", "Array_Of_DataFileAttribute", "Array_Of_CertificatePolicy",
         "Array_Of_RevokedInfo"});
}

void registerClasses(TRemotableTypeRegistry& types, const QString& ns) {
    const QString name = QStringLiteral("Name");
    const QString type = QStringLiteral("Type");
    types.RegisterXSClass<DataFileAttribute>(ns, QStringLiteral("DataFileAttribute"));
    types.RegisterExternalPropName<DataFileAttribute>(QStringLiteral("Name_"), name);
    types.RegisterXSClass<CertificatePolicy>(ns, QStringLiteral("CertificatePolicy"));
    types.RegisterXSClass<SignatureProductionPlace>(ns, QStringLiteral("SignatureProductionPlace"));
    types.RegisterXSClass<SignerRole>(ns, QStringLiteral("SignerRole"));
    types.RegisterXSClass<SignedDocInfo>(ns, QStringLiteral("SignedDocInfo"));
    types.RegisterXSClass<Error>(ns, QStringLiteral("Error"));
    types.RegisterXSClass<DataFileData>(ns, QStringLiteral("DataFileData"));
    types.RegisterXSClass<DataFileDigest>(ns, QStringLiteral("DataFileDigest"));
    types.RegisterXSClass<SignatureModule>(ns, QStringLiteral("SignatureModule"));
    types.RegisterExternalPropName<SignatureModule>(QStringLiteral("Name_"), name);
    types.RegisterExternalPropName<SignatureModule>(QStringLiteral("Type_"), type);
    types.RegisterXSClass<DataFileInfo>(ns, QStringLiteral("DataFileInfo"));
    types.RegisterXSClass<TstInfo>(ns, QStringLiteral("TstInfo"));
    types.RegisterExternalPropName<TstInfo>(QStringLiteral("Type_"), type);
    types.RegisterXSClass<RevokedInfo>(ns, QStringLiteral("RevokedInfo"));
    types.RegisterXSClass<CertificateInfo>(ns, QStringLiteral("CertificateInfo"));
    types.RegisterXSClass<CRLInfo>(ns, QStringLiteral("CRLInfo"));
    types.RegisterXSClass<SignatureInfo>(ns, QStringLiteral("SignatureInfo"));
    types.RegisterXSClass<SignerInfo>(ns, QStringLiteral("SignerInfo"));
    types.RegisterXSClass<ConfirmationInfo>(ns, QStringLiteral("ConfirmationInfo"));
}

}  // namespace

QString DigiDocServiceNamespace(const QString& host) {
    return QStringLiteral("https://") + host + QString::fromLatin1(kDigiDocServiceWsdlPath);
}

InvokableInterfaceInfo DigiDocServicePortTypeInfo() {
    InvokableInterfaceInfo info;
    info.name = QStringLiteral("DigiDocServicePortType");
    info.guid = QString::fromLatin1(DigiDocServicePortType::IID);
    for (auto group : {sessionOperations(), signingOperations(), mobileOperations()})
        info.operations.insert(info.operations.end(), group.begin(), group.end());
    return info;
}

void RegisterDigidocService_2_3(TInvokableClassRegistry& invokables, TRemotableTypeRegistry& types,
                                const QString& namespaceUri) {
    invokables.RegisterInterface(DigiDocServicePortTypeInfo(), namespaceUri, QStringLiteral("UTF-8"));
    invokables.RegisterDefaultSOAPAction(QStringLiteral("DigiDocServicePortType"), QString());
    registerParamDetails(invokables);
    registerArrayTypes(types, namespaceUri);
    registerClasses(types, namespaceUri);
}

void RegisterDigidocServiceTypes(const QString& namespaceUri) {
    static std::mutex mutex;
    static std::optional<QString> registeredNamespace;
    const std::lock_guard lock(mutex);
    if (!registeredNamespace) {
        RegisterDigidocService_2_3(InvRegistry(), RemTypeRegistry(), namespaceUri);
        registeredNamespace = namespaceUri;
    } else if (registeredNamespace != namespaceUri) {
        throw SoapTypeError(QStringLiteral("Allkirjateenuse SOAP-tüübid on juba registreeritud nimeruumis %1")
                                .arg(*registeredNamespace));
    }
}

}  // namespace tamme::identity::soap
