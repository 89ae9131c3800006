#pragma once
// Data types and service interface of version 2.3 of the digital-signature
// web service: sessions over a signed document container, its data files and
// signatures, certificates, OCSP confirmations, time stamps, revocation lists
// and Mobile-ID signing and authentication.
//
// Nothing here calls the service. RegisterDigidocServiceTypes() puts the
// types into the SOAP type registries so that a program of this framework
// can build requests and read answers through SoapXml.h.

#include "identity/soap/Remotable.h"
#include "identity/soap/SoapRegistry.h"
#include "identity/soap/XsdTypes.h"

#include <QString>

#include <cstdint>
#include <memory>

// Lists one property to eachProperty(); the text is the property's own name.
#define TAMME_SOAP_VISIT(Name) visit(#Name, self.F##Name);

namespace tamme::identity::soap {

class DataFileAttribute;
class CertificatePolicy;
class SignatureProductionPlace;
class SignerRole;
class SignedDocInfo;
class Error;
class DataFileData;
class DataFileDigest;
class SignatureModule;
class DataFileInfo;
class TstInfo;
class RevokedInfo;
class CertificateInfo;
class CRLInfo;
class SignatureInfo;
class SignerInfo;
class ConfirmationInfo;

using SignatureModulesArray = RemotableArray<SignatureModule>;
using DataFileDigestList = RemotableArray<DataFileDigest>;
using Array_Of_TstInfo = RemotableArray<TstInfo>;
using Array_Of_DataFileInfo = RemotableArray<DataFileInfo>;
using Array_Of_SignatureInfo = RemotableArray<SignatureInfo>;
using Array_Of_SignerRole = RemotableArray<SignerRole>;
using Array_Of_DataFileAttribute = RemotableArray<DataFileAttribute>;
using Array_Of_CertificatePolicy = RemotableArray<CertificatePolicy>;
using Array_Of_RevokedInfo = RemotableArray<RevokedInfo>;

// Each class lists its properties in publish order through eachProperty(),
// which is the order they are written in.

class DataFileAttribute : public TRemotable {
    TAMME_SOAP_OPTIONAL(QString, Name_)
    TAMME_SOAP_OPTIONAL(QString, Value)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(Name_) TAMME_SOAP_VISIT(Value)
    }
};

class CertificatePolicy : public TRemotable {
    TAMME_SOAP_OPTIONAL(QString, OID)
    TAMME_SOAP_OPTIONAL(QString, URL)
    TAMME_SOAP_OPTIONAL(QString, Description)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(OID) TAMME_SOAP_VISIT(URL) TAMME_SOAP_VISIT(Description)
    }
};

class SignatureProductionPlace : public TRemotable {
    TAMME_SOAP_OPTIONAL(QString, City)
    TAMME_SOAP_OPTIONAL(QString, StateOrProvince)
    TAMME_SOAP_OPTIONAL(QString, PostalCode)
    TAMME_SOAP_OPTIONAL(QString, CountryName)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(City) TAMME_SOAP_VISIT(StateOrProvince) TAMME_SOAP_VISIT(PostalCode)
        TAMME_SOAP_VISIT(CountryName)
    }
};

class SignerRole : public TRemotable {
    TAMME_SOAP_REQUIRED(std::int32_t, Certified)
    TAMME_SOAP_OPTIONAL(QString, Role)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(Certified) TAMME_SOAP_VISIT(Role)
    }
};

class Error : public TRemotable {
    TAMME_SOAP_REQUIRED(std::int32_t, Code)
    TAMME_SOAP_OPTIONAL(QString, Category)
    TAMME_SOAP_OPTIONAL(QString, Description)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(Code) TAMME_SOAP_VISIT(Category) TAMME_SOAP_VISIT(Description)
    }
};

class DataFileData : public TRemotable {
    TAMME_SOAP_OPTIONAL(QString, Id)
    TAMME_SOAP_OPTIONAL(QString, Filename)
    TAMME_SOAP_OPTIONAL(QString, MimeType)
    TAMME_SOAP_OPTIONAL(QString, ContentType)
    TAMME_SOAP_OPTIONAL(QString, DigestType)
    TAMME_SOAP_OPTIONAL(QString, DigestValue)
    TAMME_SOAP_REQUIRED(std::int32_t, Size)
    TAMME_SOAP_OPTIONAL(Array_Of_DataFileAttribute, Attributes)
    TAMME_SOAP_OPTIONAL(QString, DfData)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(Id) TAMME_SOAP_VISIT(Filename) TAMME_SOAP_VISIT(MimeType) TAMME_SOAP_VISIT(ContentType)
        TAMME_SOAP_VISIT(DigestType) TAMME_SOAP_VISIT(DigestValue) TAMME_SOAP_VISIT(Size)
        TAMME_SOAP_VISIT(Attributes) TAMME_SOAP_VISIT(DfData)
    }
};

class DataFileDigest : public TRemotable {
    TAMME_SOAP_OPTIONAL(QString, Id)
    TAMME_SOAP_OPTIONAL(QString, DigestType)
    TAMME_SOAP_OPTIONAL(QString, DigestValue)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(Id) TAMME_SOAP_VISIT(DigestType) TAMME_SOAP_VISIT(DigestValue)
    }
};

class SignatureModule : public TRemotable {
    TAMME_SOAP_OPTIONAL(QString, Name_)
    TAMME_SOAP_OPTIONAL(QString, Type_)
    TAMME_SOAP_OPTIONAL(QString, Location)
    TAMME_SOAP_OPTIONAL(QString, ContentType)
    TAMME_SOAP_OPTIONAL(QString, Content)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(Name_) TAMME_SOAP_VISIT(Type_) TAMME_SOAP_VISIT(Location) TAMME_SOAP_VISIT(ContentType)
        TAMME_SOAP_VISIT(Content)
    }
};

class DataFileInfo : public TRemotable {
    TAMME_SOAP_OPTIONAL(QString, Id)
    TAMME_SOAP_OPTIONAL(QString, Filename)
    TAMME_SOAP_OPTIONAL(QString, MimeType)
    TAMME_SOAP_OPTIONAL(QString, ContentType)
    TAMME_SOAP_REQUIRED(std::int32_t, Size)
    TAMME_SOAP_OPTIONAL(QString, DigestType)
    TAMME_SOAP_OPTIONAL(QString, DigestValue)
    TAMME_SOAP_OPTIONAL(Array_Of_DataFileAttribute, Attributes)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(Id) TAMME_SOAP_VISIT(Filename) TAMME_SOAP_VISIT(MimeType) TAMME_SOAP_VISIT(ContentType)
        TAMME_SOAP_VISIT(Size) TAMME_SOAP_VISIT(DigestType) TAMME_SOAP_VISIT(DigestValue)
        TAMME_SOAP_VISIT(Attributes)
    }
};

class CertificateInfo : public TRemotable {
    TAMME_SOAP_OPTIONAL(QString, Issuer)
    TAMME_SOAP_OPTIONAL(QString, Subject)
    TAMME_SOAP_OPTIONAL(TXSDateTime, ValidFrom)
    TAMME_SOAP_OPTIONAL(TXSDateTime, ValidTo)
    TAMME_SOAP_OPTIONAL(QString, IssuerSerial)
    TAMME_SOAP_OPTIONAL(Array_Of_CertificatePolicy, Policies)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(Issuer) TAMME_SOAP_VISIT(Subject) TAMME_SOAP_VISIT(ValidFrom) TAMME_SOAP_VISIT(ValidTo)
        TAMME_SOAP_VISIT(IssuerSerial) TAMME_SOAP_VISIT(Policies)
    }
};

class TstInfo : public TRemotable {
    TAMME_SOAP_OPTIONAL(QString, Id)
    TAMME_SOAP_OPTIONAL(QString, Type_)
    TAMME_SOAP_OPTIONAL(QString, SerialNumber)
    TAMME_SOAP_OPTIONAL(TXSDateTime, CreationTime)
    TAMME_SOAP_OPTIONAL(QString, Policy)
    TAMME_SOAP_OPTIONAL(QString, ErrorBound)
    TAMME_SOAP_REQUIRED(bool, Ordered)
    TAMME_SOAP_OPTIONAL(QString, TSA)
    TAMME_SOAP_OPTIONAL_OBJECT(CertificateInfo, Certificate)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(Id) TAMME_SOAP_VISIT(Type_) TAMME_SOAP_VISIT(SerialNumber) TAMME_SOAP_VISIT(CreationTime)
        TAMME_SOAP_VISIT(Policy) TAMME_SOAP_VISIT(ErrorBound) TAMME_SOAP_VISIT(Ordered) TAMME_SOAP_VISIT(TSA)
        TAMME_SOAP_VISIT(Certificate)
    }
};

class RevokedInfo : public TRemotable {
    TAMME_SOAP_REQUIRED(TXSDecimal, Sequence)
    TAMME_SOAP_OPTIONAL(QString, SerialNumber)
    TAMME_SOAP_OPTIONAL(TXSDateTime, RevocationDate)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(Sequence) TAMME_SOAP_VISIT(SerialNumber) TAMME_SOAP_VISIT(RevocationDate)
    }
};

class CRLInfo : public TRemotable {
    TAMME_SOAP_OPTIONAL(QString, Issuer)
    TAMME_SOAP_OPTIONAL(TXSDateTime, LastUpdate)
    TAMME_SOAP_OPTIONAL(TXSDateTime, NextUpdate)
    TAMME_SOAP_OPTIONAL(Array_Of_RevokedInfo, Revocations)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(Issuer) TAMME_SOAP_VISIT(LastUpdate) TAMME_SOAP_VISIT(NextUpdate)
        TAMME_SOAP_VISIT(Revocations)
    }
};

class SignerInfo : public TRemotable {
    TAMME_SOAP_OPTIONAL(QString, CommonName)
    TAMME_SOAP_OPTIONAL(QString, IDCode)
    TAMME_SOAP_OPTIONAL_OBJECT(CertificateInfo, Certificate)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(CommonName) TAMME_SOAP_VISIT(IDCode) TAMME_SOAP_VISIT(Certificate)
    }
};

class ConfirmationInfo : public TRemotable {
    TAMME_SOAP_OPTIONAL(QString, ResponderID)
    TAMME_SOAP_OPTIONAL(QString, ProducedAt)
    TAMME_SOAP_OPTIONAL_OBJECT(CertificateInfo, ResponderCertificate)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(ResponderID) TAMME_SOAP_VISIT(ProducedAt) TAMME_SOAP_VISIT(ResponderCertificate)
    }
};

// Three properties share their class's name, hence the qualified types.
class SignatureInfo : public TRemotable {
    TAMME_SOAP_OPTIONAL(QString, Id)
    TAMME_SOAP_OPTIONAL(QString, Status)
    TAMME_SOAP_OPTIONAL_OBJECT(soap::Error, Error)
    TAMME_SOAP_OPTIONAL(TXSDateTime, SigningTime)
    TAMME_SOAP_OPTIONAL(Array_Of_SignerRole, SignerRole)
    TAMME_SOAP_OPTIONAL_OBJECT(soap::SignatureProductionPlace, SignatureProductionPlace)
    TAMME_SOAP_OPTIONAL_OBJECT(SignerInfo, Signer)
    TAMME_SOAP_OPTIONAL_OBJECT(ConfirmationInfo, Confirmation)
    TAMME_SOAP_OPTIONAL(Array_Of_TstInfo, Timestamps)
    TAMME_SOAP_OPTIONAL_OBJECT(soap::CRLInfo, CRLInfo)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(Id) TAMME_SOAP_VISIT(Status) TAMME_SOAP_VISIT(Error) TAMME_SOAP_VISIT(SigningTime)
        TAMME_SOAP_VISIT(SignerRole) TAMME_SOAP_VISIT(SignatureProductionPlace) TAMME_SOAP_VISIT(Signer)
        TAMME_SOAP_VISIT(Confirmation) TAMME_SOAP_VISIT(Timestamps) TAMME_SOAP_VISIT(CRLInfo)
    }
};

class SignedDocInfo : public TRemotable {
    TAMME_SOAP_OPTIONAL(QString, Format)
    TAMME_SOAP_OPTIONAL(QString, Version)
    TAMME_SOAP_OPTIONAL(Array_Of_DataFileInfo, DataFileInfo)
    TAMME_SOAP_OPTIONAL(Array_Of_SignatureInfo, SignatureInfo)
public:
    template <class Self, class Visit>
    static void eachProperty(Self& self, Visit&& visit) {
        TAMME_SOAP_VISIT(Format) TAMME_SOAP_VISIT(Version) TAMME_SOAP_VISIT(DataFileInfo)
        TAMME_SOAP_VISIT(SignatureInfo)
    }
};

// The service's port. Inputs come first, then the results as output
// parameters; an object result is handed to the caller, who owns it.
class DigiDocServicePortType : public IInvokable {
public:
    static constexpr const char* IID = "{4AB8B33C-A3A0-38D1-D822-849A13EB8965}";

    virtual void StartSession(const QString& SigningProfile, const QString& SigDocXML, bool bHoldSession,
                              const DataFileData* datafile, QString& Status, std::int32_t& Sesscode,
                              std::unique_ptr<SignedDocInfo>& SignedDocInfo) = 0;
    virtual QString CloseSession(std::int32_t Sesscode) = 0;
    virtual void CreateSignedDoc(std::int32_t Sesscode, const QString& Format, const QString& Version,
                                 QString& Status, std::unique_ptr<SignedDocInfo>& SignedDocInfo) = 0;
    virtual void AddDataFile(std::int32_t Sesscode, const QString& FileName, const QString& MimeType,
                             const QString& ContentType, std::int32_t Size, const QString& DigestType,
                             const QString& DigestValue, const QString& Content, QString& Status,
                             std::unique_ptr<SignedDocInfo>& SignedDocInfo) = 0;
    virtual void RemoveDataFile(std::int32_t Sesscode, const QString& DataFileId, QString& Status,
                                std::unique_ptr<SignedDocInfo>& SignedDocInfo) = 0;
    virtual void GetSignedDoc(std::int32_t Sesscode, QString& Status, QString& SignedDocData) = 0;
    virtual void GetSignedDocInfo(std::int32_t Sesscode, QString& Status,
                                  std::unique_ptr<SignedDocInfo>& SignedDocInfo) = 0;
    virtual void GetDataFile(std::int32_t Sesscode, const QString& DataFileId, QString& Status,
                             std::unique_ptr<DataFileData>& DataFileData) = 0;
    virtual void GetSignersCertificate(std::int32_t Sesscode, const QString& SignatureId, QString& Status,
                                       QString& CertificateData) = 0;
    virtual void GetNotarysCertificate(std::int32_t Sesscode, const QString& SignatureId, QString& Status,
                                       QString& CertificateData) = 0;
    virtual void GetNotary(std::int32_t Sesscode, const QString& SignatureId, QString& Status,
                           QString& OcspData) = 0;
    virtual void GetTSACertificate(std::int32_t Sesscode, const QString& TimestampId, QString& Status,
                                   QString& CertificateData) = 0;
    virtual void GetTimestamp(std::int32_t Sesscode, const QString& TimestampId, QString& Status,
                              QString& TimestampData) = 0;
    virtual void GetCRL(std::int32_t Sesscode, const QString& SignatureId, QString& Status, QString& CRLData) = 0;
    virtual void GetSignatureModules(std::int32_t Sesscode, const QString& Platform_, const QString& Phase,
                                     const QString& Type_, QString& Status, SignatureModulesArray& Modules) = 0;
    virtual void PrepareSignature(std::int32_t Sesscode, const QString& SignersCertificate,
                                  const QString& SignersTokenId, const QString& Role, const QString& City,
                                  const QString& State, const QString& PostalCode, const QString& Country,
                                  const QString& SigningProfile, QString& Status, QString& SignatureId,
                                  QString& SignedInfoDigest) = 0;
    virtual void FinalizeSignature(std::int32_t Sesscode, const QString& SignatureId, const QString& SignatureValue,
                                   QString& Status, std::unique_ptr<SignedDocInfo>& SignedDocInfo) = 0;
    virtual void RemoveSignature(std::int32_t Sesscode, const QString& SignatureId, QString& Status,
                                 std::unique_ptr<SignedDocInfo>& SignedDocInfo) = 0;
    virtual void GetVersion(QString& Name_, QString& Version, QString& LibraryVersion) = 0;
    virtual void MobileSign(std::int32_t Sesscode, const QString& SignerIDCode, const QString& SignersCountry,
                            const QString& SignerPhoneNo, const QString& ServiceName,
                            const QString& AdditionalDataToBeDisplayed, const QString& Language, const QString& Role,
                            const QString& City, const QString& StateOrProvince, const QString& PostalCode,
                            const QString& CountryName, const QString& SigningProfile, const QString& MessagingMode,
                            std::int32_t AsyncConfiguration, bool ReturnDocInfo, bool ReturnDocData,
                            QString& Status, QString& StatusCode, QString& ChallengeID) = 0;
    virtual void GetStatusInfo(std::int32_t Sesscode, bool ReturnDocInfo, bool WaitSignature, QString& Status,
                               QString& StatusCode, std::unique_ptr<SignedDocInfo>& SignedDocInfo) = 0;
    virtual void MobileAuthenticate(const QString& IDCode, const QString& CountryCode, const QString& PhoneNo,
                                    const QString& Language, const QString& ServiceName,
                                    const QString& MessageToDisplay, const QString& SPChallenge,
                                    const QString& MessagingMode, std::int32_t AsyncConfiguration,
                                    bool ReturnCertData, bool ReturnRevocationData, std::int32_t& Sesscode,
                                    QString& Status, QString& UserIDCode, QString& UserGivenname,
                                    QString& UserSurname, QString& UserCountry, QString& UserCN,
                                    QString& CertificateData, QString& ChallengeID, QString& Challenge,
                                    QString& RevocationData) = 0;
    virtual void GetMobileAuthenticateStatus(std::int32_t Sesscode, bool WaitSignature, QString& Status,
                                             QString& Signature) = 0;
    virtual void MobileCreateSignature(const QString& IDCode, const QString& SignersCountry, const QString& PhoneNo,
                                       const QString& Language, const QString& ServiceName,
                                       const QString& MessageToDisplay, const QString& Role, const QString& City,
                                       const QString& StateOrProvince, const QString& PostalCode,
                                       const QString& CountryName, const QString& SigningProfile,
                                       const DataFileDigestList& DataFiles, const QString& Format,
                                       const QString& Version, const QString& SignatureID,
                                       const QString& MessagingMode, std::int32_t AsyncConfiguration,
                                       std::int32_t& Sesscode, QString& ChallengeID, QString& Status) = 0;
    virtual void GetMobileCreateSignatureStatus(std::int32_t& Sesscode, bool WaitSignature, QString& Status,
                                                QString& Signature) = 0;
    virtual void GetMobileCertificate(const QString& IDCode, const QString& Country, const QString& PhoneNo,
                                      const QString& ReturnCertData, QString& AuthCertStatus,
                                      QString& SignCertStatus, QString& AuthCertData, QString& SignCertData) = 0;
    virtual void CheckCertificate(const QString& Certificate, bool ReturnRevocationData, QString& Status,
                                  QString& UserIDCode, QString& UserGivenname, QString& UserSurname,
                                  QString& UserCountry, QString& UserOrganisation, QString& UserCN,
                                  QString& IssuerCN, QString& KeyUsage, QString& EnhancedKeyUsage,
                                  QString& RevocationData) = 0;
};

// Path of the service's WSDL document; the address of that document on the
// operator's host is the namespace of every type registered here.
inline constexpr const char* kDigiDocServiceWsdlPath = "/DigiDocService/DigiDocService_2_3.wsdl";
// Stand-in host for installations that never talk to the service; an
// installation that does passes the operator's host before anything else registers.
inline constexpr const char* kDigiDocServiceDefaultHost = "digidocservice.invalid";

QString DigiDocServiceNamespace(const QString& host = QString::fromLatin1(kDigiDocServiceDefaultHost));

// The interface's operations and parameters in declaration order, as the
// invokable registry records them.
InvokableInterfaceInfo DigiDocServicePortTypeInfo();

// Registers the interface, its parameter details, the array types and the data
// classes into the given registries.
void RegisterDigidocService_2_3(TInvokableClassRegistry& invokables, TRemotableTypeRegistry& types,
                                const QString& namespaceUri);

// The start-up registration into the process's registries. Safe to call more
// than once: later calls with the same namespace do nothing; a different
// namespace throws SoapTypeError, since the types are already bound.
void RegisterDigidocServiceTypes(const QString& namespaceUri = DigiDocServiceNamespace());

}  // namespace tamme::identity::soap

#undef TAMME_SOAP_VISIT
