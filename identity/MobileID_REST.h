#pragma once
// Client of the Mobile-ID service (JSON over HTTPS): authentication by phone
// number and national identity number, the user's signing certificate, and
// signing a hash on the user's phone. An authentication or signing shows the
// verification code in a modal dialog while a worker polls the service.
// Public operations run on the user-interface thread.

#include "identity/HttpsKlient.h"
#include "identity/IdentityTypes.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tamme::identity {

struct SessionStatus;

class TMobileID_REST : public IMobileSigner {
public:
    // Raises "WebServiceURL määramata", "RelyingPartyName määramata" or
    // "RelyingPartyUUID määramata" for an empty value, in that order.
    TMobileID_REST(const QString& WebServiceURL, const QString& RelyingPartyName, const QString& RelyingPartyUUID,
                   const QString& NationalIdentityNumber, HttpsSeaded https = {});
    ~TMobileID_REST() override;
    TMobileID_REST(const TMobileID_REST&) = delete;
    TMobileID_REST& operator=(const TMobileID_REST&) = delete;

    // The session id of a completed authentication.
    QString Authenticate(bool AskPhoneNumberConfirmation);
    QString RequestUserCertificate(bool AskPhoneNumberConfirmation) override;
    TSignature Sign(bool AskPhoneNumberConfirmation, const QString& HashToSign, const QString& HashType) override;

    // A different number (exact comparison) forgets the earlier success.
    void setPhoneNumber(const QString& PhoneNumber);
    // The number while an operation has succeeded with it, otherwise empty.
    QString getPhoneNumberUsedInSuccessfulAuth() const;
    QString GetWebServiceURL() const { return FWebServiceURL; }

    // Status polling period (2000 ms unless changed).
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

    // Each lowercase hexadecimal digit as its four bits; anything else raises "Pole hexadecimal".
    static QString HexToBitString(const QString& hex);
    // The four-digit code of a hash given as lowercase hexadecimal text: its first
    // six and last seven bits read as one number.
    static QString CalculateVerificationCode(const QString& hex);

private:
    friend class TMobileID_MISP;
    void AskPhoneNumber(bool AskPhoneNumberConfirmation);
    void CreateAuthenticationSession(QString& verificationCode, QString& sessionID);
    void StartSession(const std::string& url, const QString& base64Hash, const QString& hashType,
                      QString& sessionID);
    SessionStatus GetAuthenticationStatus(const QString& sessionID);
    void CreateSigningSession(const QString& hashToSign, const QString& hashType, QString& sessionID,
                              QString& verificationCode);
    SessionStatus GetSigningStatus(const QString& sessionID);
    std::string HttpGet(const std::string& url, const QString& sessionHeader);
    std::string HttpPost(const std::string& url, const std::string& body, const HttpHeaders& headers,
                         RequestWait wait = RequestWait::Bounded);
    QString GetPhoneNumber() const { return FPhoneNumber; }
    QString GetNationalIdentityNumber() const { return FNationalIdentityNumber; }
    void SetPhoneNumberAuthSuccess() { FPhoneNumberAuthSuccess = true; }
    void Disconnect();
    void ResetDisconnect();
    SessionStatus runSession(const QString& caption, const QString& verificationCode,
                             const std::function<SessionStatus()>& poll);
    std::string url(const std::string& suffix) const;

    bool FPhoneNumberAuthSuccess = false;
    QString FPhoneNumber;
    QString FWebServiceURL;
    QString FRelyingPartyName;
    QString FRelyingPartyUUID;
    QString FNationalIdentityNumber;
    std::unique_ptr<HttpsKlient> FIDHTTP;
    std::chrono::milliseconds m_pollInterval{2000};
};

}  // namespace tamme::identity
