#include "identity/MobileID_REST.h"

#include "identity/AuthHash.h"
#include "identity/ChallengeRun.h"
#include "identity/JsonExchange.h"
#include "identity/KontrollkoodiDialoog.h"
#include "identity/ServiceErrorRules.h"
#include "platform/Dialogs.h"

#include <map>

namespace tamme::identity {

namespace {

void checkNotEmpty(const QString& value, const char* name) {
    if (value.isEmpty())
        throw IdentityError(QString::fromUtf8(name) + QStringLiteral(" määramata"));
}

enum class Operation { Authentication, Signing };

const SessionMessages& sessionMessages(Operation operation) {
    static const std::map<QString, QString> kResults = {
        {QStringLiteral("TIMEOUT"), QStringLiteral("Sessioon on aegunud!")},
        {QStringLiteral("USER_CANCELLED"), QStringLiteral("Kasutaja tühistas sessiooni!")},
        {QStringLiteral("NOT_MID_CLIENT"),
         QStringLiteral("Kasutajal pole ühtegi aktiivset sertifikaati või pole Mobiil-ID klient. Üks võimalik vea "
                        "põhjus: kasutajal puudub päringuõigus MISP-is.")},
        {QStringLiteral("PHONE_ABSENT"),
         QStringLiteral("Telefon on välja lülitatud või asub väljaspool levipiirkonda!")},
        {QStringLiteral("SIGNATURE_HASH_MISMATCH"),
         QStringLiteral("Mobiil-ID konfiguratsioon ei ühti teenusepakkuja omaga. Tuleks võtta ühendust teenuse "
                        "operaatoriga!")},
        {QStringLiteral("SIM_ERROR"), QStringLiteral("SIM kaardi viga!")},
        {QStringLiteral("DELIVERY_ERROR"), QStringLiteral("SMS saatmise viga!")},
    };
    static const auto make = [](const QString& unknown) {
        return SessionMessages{QStringLiteral("Kasutaja tühistas sessiooni!"),
                               QStringLiteral("Mobiil-ID Tundmatu viga"), kResults,
                               [unknown](const QString&) { return unknown; }};
    };
    // Authentication ends its unknown-result message with "!", signing does not.
    static const SessionMessages kAuthentication = make(QStringLiteral("Mobiil-ID tundmatu viga!"));
    static const SessionMessages kSigning = make(QStringLiteral("Mobiil-ID tundmatu viga"));
    return operation == Operation::Authentication ? kAuthentication : kSigning;
}

std::string toUtf8(const QString& s) { return s.toStdString(); }

// The members every request body starts with, in their fixed order.
Json partyAndUser(const QString& uuid, const QString& name, const QString& phone, const QString& nationalId) {
    Json members;
    members["relyingPartyUUID"] = toUtf8(uuid);
    members["relyingPartyName"] = toUtf8(name);
    members["phoneNumber"] = toUtf8(phone);
    members["nationalIdentityNumber"] = toUtf8(nationalId);
    return members;
}

}  // namespace

TMobileID_REST::TMobileID_REST(const QString& WebServiceURL, const QString& RelyingPartyName,
                               const QString& RelyingPartyUUID, const QString& NationalIdentityNumber,
                               HttpsSeaded https) {
    checkNotEmpty(WebServiceURL, "WebServiceURL");
    checkNotEmpty(RelyingPartyName, "RelyingPartyName");
    checkNotEmpty(RelyingPartyUUID, "RelyingPartyUUID");
    FWebServiceURL = WebServiceURL;
    FRelyingPartyName = RelyingPartyName;
    FRelyingPartyUUID = RelyingPartyUUID;
    FNationalIdentityNumber = NationalIdentityNumber;
    FIDHTTP = std::make_unique<HttpsKlient>(std::move(https));
}

TMobileID_REST::~TMobileID_REST() = default;

void TMobileID_REST::setPhoneNumber(const QString& PhoneNumber) {
    if (PhoneNumber != FPhoneNumber)
        FPhoneNumberAuthSuccess = false;
    FPhoneNumber = PhoneNumber;
}

QString TMobileID_REST::getPhoneNumberUsedInSuccessfulAuth() const {
    return FPhoneNumberAuthSuccess ? FPhoneNumber : QString();
}

std::string TMobileID_REST::url(const std::string& suffix) const { return toUtf8(FWebServiceURL) + suffix; }

void TMobileID_REST::AskPhoneNumber(bool AskPhoneNumberConfirmation) {
    if ((FPhoneNumber.isEmpty() || AskPhoneNumberConfirmation) && !FPhoneNumberAuthSuccess) {
        const auto entered = platform::dialogs().inputBox(QStringLiteral("Mobiil-ID"),
                                                          QStringLiteral("Telefoni number"), FPhoneNumber, false);
        if (!entered)
            throw IdentityError(QStringLiteral("Kasutaja katkestas autentimise. Telefoni number on kohustuslik!"));
        FPhoneNumber = *entered;
    }
    if (!FPhoneNumber.contains(QLatin1Char('+')) && !FPhoneNumber.contains(QLatin1String("00")))
        FPhoneNumber = QStringLiteral("+372") + FPhoneNumber;
}

QString TMobileID_REST::HexToBitString(const QString& hex) {
    QString bits;
    bits.reserve(hex.size() * 4);
    for (const QChar c : hex) {
        int value = -1;
        if (c >= u'0' && c <= u'9')
            value = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f')
            value = c.unicode() - u'a' + 10;
        if (value < 0)
            throw IdentityError(QStringLiteral("Pole hexadecimal"));
        for (int bit = 3; bit >= 0; --bit)
            bits += (value >> bit) & 1 ? QLatin1Char('1') : QLatin1Char('0');
    }
    return bits;
}

QString TMobileID_REST::CalculateVerificationCode(const QString& hex) {
    const QString bits = HexToBitString(hex);
    // Fewer bits than the code takes would read outside the hash.
    if (bits.size() < 13)
        throw IdentityError(QStringLiteral("Räsi on liiga lühike"));
    const QString picked = bits.left(6) + bits.right(7);
    return QStringLiteral("%1").arg(picked.toUInt(nullptr, 2), 4, 10, QLatin1Char('0'));
}

std::string TMobileID_REST::HttpGet(const std::string& url, const QString& sessionHeader) {
    return jsonGet(*FIDHTTP, url, {{"MOBILE_ID_SESSION", toUtf8(sessionHeader)}}, mobileIdErrors(HttpMethod::Get));
}

std::string TMobileID_REST::HttpPost(const std::string& url, const std::string& body, const HttpHeaders& headers,
                                     RequestWait wait) {
    return jsonPost(*FIDHTTP, url, body, headers, mobileIdErrors(HttpMethod::Post), wait);
}

void TMobileID_REST::Disconnect() { FIDHTTP->cancel(); }

void TMobileID_REST::ResetDisconnect() { FIDHTTP->resetCancel(); }

void TMobileID_REST::StartSession(const std::string& url, const QString& base64Hash, const QString& hashType,
                                  QString& sessionID) {
    checkHashType(hashType);
    Json request = partyAndUser(FRelyingPartyUUID, FRelyingPartyName, FPhoneNumber, FNationalIdentityNumber);
    request["hash"] = toUtf8(base64Hash);
    request["hashType"] = toUtf8(hashType);
    request["language"] = "EST";
    const Json reply = parseReplyObject(HttpPost(url, request.dump(), {}));
    sessionID = requiredMember(reply, "sessionID");
}

void TMobileID_REST::CreateAuthenticationSession(QString& verificationCode, QString& sessionID) {
    const QByteArray hash = newAuthenticationHash();
    verificationCode = CalculateVerificationCode(QString::fromLatin1(hash.toHex()));
    StartSession(url(""), QString::fromLatin1(hash.toBase64()), QStringLiteral("SHA256"), sessionID);
}

void TMobileID_REST::CreateSigningSession(const QString& hashToSign, const QString& hashType, QString& sessionID,
                                          QString& verificationCode) {
    verificationCode = CalculateVerificationCode(hashToSign.toLower());
    const QByteArray hash = bytesOfHex(hashToSign);
    checkHashType(hashType);
    if (hash.size() != digestBytes(hashType))
        throw IdentityError(QStringLiteral("Räsi pikkus ei vasta räsi tüübile ") + hashType);
    StartSession(url("/signature"), QString::fromLatin1(hash.toBase64()), hashType, sessionID);
}

namespace {

// A status reply is taken whole or not at all, so that a reply that breaks
// off halfway never counts as a finished session.
enum class CertInReply { Read, Ignored };

SessionStatus readStatus(const std::string& body, CertInReply cert) {
    const Json object = parseReplyObject(body);
    SessionStatus reply;
    reply.state = requiredMember(object, "state");
    if (reply.state == kStateComplete) {
        reply.result = requiredMember(object, "result");
        if (reply.result == kResultOk) {
            if (cert == CertInReply::Read)
                reply.cert = requiredMember(object, "cert");
            reply.signature.signatureValue = requiredPath(object, "signature", "value");
            reply.signature.signatureAlgorithm = requiredPath(object, "signature", "algorithm");
        }
    }
    return reply;
}

}  // namespace

SessionStatus TMobileID_REST::GetAuthenticationStatus(const QString& sessionID) {
    return readStatus(HttpGet(url("/status"), sessionID), CertInReply::Read);
}

SessionStatus TMobileID_REST::GetSigningStatus(const QString& sessionID) {
    return readStatus(HttpGet(url("/signature/session/" + pathSegment(sessionID) + "?timeoutMs=10000"), QString()),
                      CertInReply::Ignored);
}

SessionStatus TMobileID_REST::runSession(const QString& caption, const QString& verificationCode,
                                         const std::function<SessionStatus()>& poll) {
    KontrollkoodiDialoog dialog(caption, KontrollkoodiDialoog::telefoniTekst(FPhoneNumber, verificationCode));
    return pollSession(dialog, m_pollInterval, poll);
}

QString TMobileID_REST::Authenticate(bool AskPhoneNumberConfirmation) {
    AskPhoneNumber(AskPhoneNumberConfirmation);
    QString sessionID;
    QString verificationCode;
    CreateAuthenticationSession(verificationCode, sessionID);
    const SessionStatus status = runSession(QStringLiteral("Autentimine"), verificationCode,
                                            [this, sessionID] { return GetAuthenticationStatus(sessionID); });
    evaluateSession(status, sessionMessages(Operation::Authentication));
    FPhoneNumberAuthSuccess = true;
    return sessionID;
}

TSignature TMobileID_REST::Sign(bool AskPhoneNumberConfirmation, const QString& HashToSign, const QString& HashType) {
    AskPhoneNumber(AskPhoneNumberConfirmation);
    QString sessionID;
    QString verificationCode;
    CreateSigningSession(HashToSign, HashType, sessionID, verificationCode);
    const SessionStatus status = runSession(QStringLiteral("Allkirjastamine"), verificationCode,
                                            [this, sessionID] { return GetSigningStatus(sessionID); });
    evaluateSession(status, sessionMessages(Operation::Signing));
    FPhoneNumberAuthSuccess = true;
    return status.signature;
}

QString TMobileID_REST::RequestUserCertificate(bool AskPhoneNumberConfirmation) {
    AskPhoneNumber(AskPhoneNumberConfirmation);
    const Json request = partyAndUser(FRelyingPartyUUID, FRelyingPartyName, FPhoneNumber, FNationalIdentityNumber);
    const Json reply = parseReplyObject(HttpPost(url("/certificate"), request.dump(), {}));
    const QString result = requiredMember(reply, "result");
    if (result == QLatin1String("NOT_FOUND"))
        throw IdentityError(QStringLiteral("Kasutaja sertifikaati ei leitud"));
    if (result == QLatin1String("NOT_ACTIVE"))
        throw IdentityError(QStringLiteral("Kasutaja sertifikaat leiti aga see ei ole aktiivne"));
    if (result != kResultOk)
        throw IdentityError(QStringLiteral("Tundmatu vastus"));
    const QString cert = requiredMember(reply, "cert");
    FPhoneNumberAuthSuccess = true;
    return QStringLiteral("-----BEGIN CERTIFICATE-----\n") + cert + QStringLiteral("\n-----END CERTIFICATE-----");
}

}  // namespace tamme::identity
