#include "identity/MobileID_MISP.h"

#include "identity/ChallengeRun.h"
#include "identity/JsonExchange.h"
#include "identity/KontrollkoodiDialoog.h"

#include <atomic>

namespace tamme::identity {

// Shared by the operation and its worker.
struct TMobileID_MISP::Session {
    // While the dialog is up a lost connection is a failure; once it has
    // closed, it is the cut that ends the held request.
    std::atomic<bool> raiseIsNotConnectedException{true};
    // Written by the worker, read after it has ended.
    QString sessionID;
    QString nationalIdentityNumber;
    QString phoneNumber;
};

TMobileID_MISP::TMobileID_MISP(const QString& WebServiceURL, const QString& NationalIdentityNumber,
                               HttpsSeaded https)
    : FMobileID_Rest(std::make_unique<TMobileID_REST>(WebServiceURL, QStringLiteral("TVKN"), QStringLiteral("TVKN"),
                                                      NationalIdentityNumber, std::move(https))) {}

TMobileID_MISP::~TMobileID_MISP() = default;

QString TMobileID_MISP::InitiateAuthentication(const QString& nationalIdentityNumber) {
    const Json reply = parseReplyObject(FMobileID_Rest->HttpPost(FMobileID_Rest->url("/initiate"), std::string(),
                                                                 {{"userID", nationalIdentityNumber.toStdString()}}));
    return requiredMember(reply, "verificationCode");
}

QString TMobileID_MISP::AuthenticateSession(const QString& nationalIdentityNumber, const QString& phoneNumber) {
    const HttpHeaders headers{{"userID", nationalIdentityNumber.toStdString()},
                              {"phoneNumber", phoneNumber.toStdString()}};
    const Json reply = parseReplyObject(
        FMobileID_Rest->HttpPost(FMobileID_Rest->url("/authenticate"), std::string(), headers, RequestWait::HeldOpen));
    return requiredMember(reply, "sessionID");
}

void TMobileID_MISP::AuthenticatePollStep(Session& session, const std::function<void()>& closeDialog) {
    if (!session.sessionID.isEmpty())
        return;
    try {
        session.sessionID = AuthenticateSession(session.nationalIdentityNumber, session.phoneNumber);
    } catch (const HttpTransportError& e) {
        closeDialog();
        if (e.kind() == HttpTransportError::Kind::ConnectionLost && !session.raiseIsNotConnectedException)
            return;
        throw;
    } catch (...) {
        closeDialog();
        throw;
    }
    closeDialog();
}

QString TMobileID_MISP::Authenticate(bool AskPhoneNumberConfirmation) {
    Session session;
    FMobileID_Rest->ResetDisconnect();
    FMobileID_Rest->AskPhoneNumber(AskPhoneNumberConfirmation);
    session.nationalIdentityNumber = FMobileID_Rest->GetNationalIdentityNumber();
    session.phoneNumber = FMobileID_Rest->GetPhoneNumber();
    const QString verificationCode = InitiateAuthentication(session.nationalIdentityNumber);

    KontrollkoodiDialoog dialog(QStringLiteral("Autentimine"),
                                KontrollkoodiDialoog::telefoniTekst(session.phoneNumber, verificationCode));
    ChallengeRun run;
    run.interval = std::chrono::milliseconds(1);
    run.step = [this, &session](const std::function<void()>& closeDialog) { AuthenticatePollStep(session, closeDialog); };
    run.beforeStop = [&session] { session.raiseIsNotConnectedException = false; };
    run.afterStop = [this] { FMobileID_Rest->Disconnect(); };
    runChallenge(dialog, run);
    // The worker has ended, so nothing is left for the cut to reach.
    FMobileID_Rest->ResetDisconnect();

    if (session.sessionID.isEmpty())
        return QString();
    FMobileID_Rest->SetPhoneNumberAuthSuccess();
    return session.sessionID;
}

}  // namespace tamme::identity
