#pragma once
// Smart-ID authentication by national identity number: a session started with
// a fresh random hash, its verification code shown in a modal dialog while a
// worker polls the service. Public operations run on the user-interface thread.

#include "identity/HttpsKlient.h"
#include "identity/IdentityTypes.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <string>

namespace tamme::identity {

struct SessionStatus;

class TSmartID {
public:
    // Raises "WebServiceURL määramata!" for an empty URL.
    TSmartID(const QString& WebServiceURL, const QString& RelyingPartyName, const QString& RelyingPartyUUID,
             const QString& NationalIdentityNumber, HttpsSeaded https = {});
    // No relying-party members are sent.
    TSmartID(const QString& WebServiceURL, const QString& NationalIdentityNumber, HttpsSeaded https = {});
    ~TSmartID();
    TSmartID(const TSmartID&) = delete;
    TSmartID& operator=(const TSmartID&) = delete;

    // The session id of a successful authentication.
    QString Authenticate();
    QString GetWebServiceURL() const { return FWebServiceURL; }

    // Status polling period (2000 ms unless changed).
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

    // The last two bytes of SHA-256 of the hash, modulo 10000, as four digits.
    static QString CalculateVerificationCode(const QByteArray& hash);
    // The step after the digest: its last two bytes, high byte first, modulo 10000.
    static QString VerificationCodeOfDigest(const QByteArray& digest);

private:
    void CreateAuthenticationSession(QString& verificationCode, QString& sessionID);
    void StartSession(const QString& base64Hash, const QString& hashType, QString& sessionID);
    SessionStatus GetAuthenticationStatus(const QString& sessionID);

    QString FWebServiceURL;
    QString FRelyingPartyName;
    QString FRelyingPartyUUID;
    QString FNationalIdentityNumber;
    std::unique_ptr<HttpsKlient> FIDHTTP;
    std::chrono::milliseconds m_pollInterval{2000};
};

}  // namespace tamme::identity
