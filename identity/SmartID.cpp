#include "identity/SmartID.h"

#include "identity/AuthHash.h"
#include "identity/ChallengeRun.h"
#include "identity/JsonExchange.h"
#include "identity/KontrollkoodiDialoog.h"
#include "identity/ServiceErrorRules.h"

#include <QCryptographicHash>


namespace tamme::identity {

namespace {

const SessionMessages& sessionMessages() {
    const QString userCancelled = QStringLiteral("Kasutaja tühistas sessiooni!");
    static const SessionMessages kMessages{
        userCancelled,
        QStringLiteral("Smart-ID Tundmatu viga"),
        {
            {QStringLiteral("TIMEOUT"), QStringLiteral("Sessioon on aegunud!")},
            {QStringLiteral("USER_REFUSED"), userCancelled},
            {QStringLiteral("WRONG_VC"), QStringLiteral("Vale kontrollkood!")},
            {QStringLiteral("REQUIRED_INTERACTION_NOT_SUPPORTED_BY_APP"),
             QStringLiteral("Rakenduse versioon ei toeta valitud tegevust!")},
            {QStringLiteral("USER_REFUSED_CERT_CHOICE"), userCancelled},
            {QStringLiteral("USER_REFUSED_DISPLAYTEXTANDPIN"), userCancelled},
            {QStringLiteral("USER_REFUSED_VC_CHOICE"), userCancelled},
            {QStringLiteral("USER_REFUSED_CONFIRMATIONMESSAGE"), userCancelled},
            {QStringLiteral("USER_REFUSED_CONFIRMATIONMESSAGE_WITH_VC_CHOICE"), userCancelled},
            {QStringLiteral("DOCUMENT_UNUSABLE"), QStringLiteral("Kontrolli oma Smart-ID rakendust ja olekut!")},
        },
        [](const QString& endResult) { return QStringLiteral("Smart-ID tundmatu viga: ") + endResult; }};
    return kMessages;
}

}  // namespace

TSmartID::TSmartID(const QString& WebServiceURL, const QString& RelyingPartyName, const QString& RelyingPartyUUID,
                   const QString& NationalIdentityNumber, HttpsSeaded https) {
    if (WebServiceURL.isEmpty())
        throw IdentityError(QStringLiteral("WebServiceURL määramata!"));
    FWebServiceURL = WebServiceURL;
    FRelyingPartyName = RelyingPartyName;
    FRelyingPartyUUID = RelyingPartyUUID;
    FNationalIdentityNumber = NationalIdentityNumber;
    FIDHTTP = std::make_unique<HttpsKlient>(std::move(https));
}

TSmartID::TSmartID(const QString& WebServiceURL, const QString& NationalIdentityNumber, HttpsSeaded https)
    : TSmartID(WebServiceURL, QString(), QString(), NationalIdentityNumber, std::move(https)) {}

TSmartID::~TSmartID() = default;

QString TSmartID::CalculateVerificationCode(const QByteArray& hash) {
    return VerificationCodeOfDigest(QCryptographicHash::hash(hash, QCryptographicHash::Sha256));
}

QString TSmartID::VerificationCodeOfDigest(const QByteArray& digest) {
    if (digest.size() < 2)
        throw IdentityError(QStringLiteral("Räsi on liiga lühike"));
    const unsigned high = static_cast<unsigned char>(digest[digest.size() - 2]);
    const unsigned low = static_cast<unsigned char>(digest[digest.size() - 1]);
    return QStringLiteral("%1").arg(((high << 8) | low) % 10000, 4, 10, QLatin1Char('0'));
}

void TSmartID::StartSession(const QString& base64Hash, const QString& hashType, QString& sessionID) {
    checkHashType(hashType);
    Json request = Json::object();
    if (!FRelyingPartyUUID.isEmpty())
        request["relyingPartyUUID"] = FRelyingPartyUUID.toStdString();
    if (!FRelyingPartyName.isEmpty())
        request["relyingPartyName"] = FRelyingPartyName.toStdString();
    request["hash"] = base64Hash.toStdString();
    request["hashType"] = hashType.toStdString();
    Json interaction;
    interaction["type"] = "displayTextAndPIN";
    interaction["displayText60"] = "REDUV MISP autentimine";
    request["allowedInteractionsOrder"] = Json::array({interaction});

    const std::string url =
        FWebServiceURL.toStdString() + "/authentication/etsi/PNOEE-" + pathSegment(FNationalIdentityNumber);
    const Json reply = parseReplyObject(jsonPost(*FIDHTTP, url, request.dump(), {}, smartIdErrors(HttpMethod::Post)));
    sessionID = requiredMember(reply, "sessionID");
}

void TSmartID::CreateAuthenticationSession(QString& verificationCode, QString& sessionID) {
    const QByteArray hash = newAuthenticationHash();
    verificationCode = CalculateVerificationCode(hash);
    StartSession(QString::fromLatin1(hash.toBase64()), QStringLiteral("SHA256"), sessionID);
}

// Read whole before any of it is used, so that a reply that breaks off
// halfway never counts as a finished session.
SessionStatus TSmartID::GetAuthenticationStatus(const QString& sessionID) {
    const std::string url = FWebServiceURL.toStdString() + "/session/" + pathSegment(sessionID);
    const Json object = parseReplyObject(jsonGet(*FIDHTTP, url, {}, smartIdErrors(HttpMethod::Get)));
    SessionStatus reply;
    reply.state = requiredMember(object, "state");
    if (reply.state == kStateComplete) {
        reply.result = requiredPath(object, "result", "endResult");
        if (reply.result == kResultOk) {
            reply.cert = requiredMember(object, "cert");
            reply.signature.signatureValue = requiredPath(object, "signature", "value");
            reply.signature.signatureAlgorithm = requiredPath(object, "signature", "algorithm");
        }
    }
    return reply;
}

QString TSmartID::Authenticate() {
    QString verificationCode;
    QString sessionID;
    CreateAuthenticationSession(verificationCode, sessionID);
    KontrollkoodiDialoog dialog(QStringLiteral("Autentimine"), KontrollkoodiDialoog::koodiTekst(verificationCode));
    const SessionStatus status =
        pollSession(dialog, m_pollInterval, [this, sessionID] { return GetAuthenticationStatus(sessionID); });
    evaluateSession(status, sessionMessages());
    return sessionID;
}

}  // namespace tamme::identity
