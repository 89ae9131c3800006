#pragma once
// Mobile-ID authentication through the proxy service: the proxy supplies the
// verification code, and one held request waits until it answers with the
// session id. Cancel in the dialog cuts that request. Public operations run on
// the user-interface thread.

#include "identity/HttpsKlient.h"
#include "identity/MobileID_REST.h"

#include <QString>

#include <memory>

namespace tamme::identity {

class TMobileID_MISP {
public:
    // Raises "WebServiceURL määramata" for an empty URL.
    TMobileID_MISP(const QString& WebServiceURL, const QString& NationalIdentityNumber, HttpsSeaded https = {});
    ~TMobileID_MISP();
    TMobileID_MISP(const TMobileID_MISP&) = delete;
    TMobileID_MISP& operator=(const TMobileID_MISP&) = delete;

    // The proxy's session id, or empty when the user cancelled or the wait failed.
    // Failures before the dialog (prompt, initiate request) are raised.
    QString Authenticate(bool AskPhoneNumberConfirmation);
    void SetPhoneNumber(const QString& PhoneNumber) { FMobileID_Rest->setPhoneNumber(PhoneNumber); }
    QString GetPhoneNumberUsedInSuccessfulAuth() const { return FMobileID_Rest->getPhoneNumberUsedInSuccessfulAuth(); }
    QString GetWebServiceURL() const { return FMobileID_Rest->GetWebServiceURL(); }

private:
    struct Session;

    QString InitiateAuthentication(const QString& nationalIdentityNumber);
    QString AuthenticateSession(const QString& nationalIdentityNumber, const QString& phoneNumber);
    void AuthenticatePollStep(Session& session, const std::function<void()>& closeDialog);

    std::unique_ptr<TMobileID_REST> FMobileID_Rest;
};

}  // namespace tamme::identity
