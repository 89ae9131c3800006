#pragma once
// Records and interfaces that the identity clients and the application frame
// share. They carry no behaviour of their own.

#include "frame/common/AuthMethod.h"

#include <QString>

#include <cstdint>

namespace tamme::identity {

// What a state-login service reports about one login.
struct TTaraAuth {
    bool authenticated = false;
    QString username;
    QString firstName;
    QString lastName;
    QString password;
    QString databaseURL;
    QString databaseName;
    QString organizationCode;
    QString organizationTitle;
    TAuthMethod authMethodUsed = TAuthMethod::xamNotSet;
    std::int32_t errorCode = 0;
    QString errorText;
    QString userLoginExpires;

    bool operator==(const TTaraAuth&) const = default;
};

// The state login, supplied by a host program. A failed login comes back with
// authenticated false and, when the service can tell, a non-zero errorCode;
// the implementation may also throw.
class ITARAAutentimine {
public:
    static constexpr const char* IID = "{B9B3D1E0-538E-42C7-8998-37ED5B8DEB0D}";
    virtual ~ITARAAutentimine() = default;
    virtual TTaraAuth Autendi() = 0;
};

// A Mobile-ID signature as the service returns it; both empty means none.
struct TSignature {
    QString signatureValue;      // Base64
    QString signatureAlgorithm;

    bool isEmpty() const { return signatureValue.isEmpty() && signatureAlgorithm.isEmpty(); }
    bool operator==(const TSignature&) const = default;
};

class IMobileSigner {
public:
    static constexpr const char* IID = "{E7580804-26C7-4E65-97D4-F400EDD23217}";
    virtual ~IMobileSigner() = default;
    // The user's signing certificate as PEM text.
    virtual QString RequestUserCertificate(bool AskPhoneNumberConfirmation) = 0;
    // HashToSign: hexadecimal; HashType: "SHA256", "SHA384" or "SHA512".
    virtual TSignature Sign(bool AskPhoneNumberConfirmation, const QString& HashToSign, const QString& HashType) = 0;
};

}  // namespace tamme::identity
