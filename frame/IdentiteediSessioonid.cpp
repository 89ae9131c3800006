#include "frame/IdentiteediSessioonid.h"

#include "frame/Abaas.h"
#include "frame/ConfigProperties.h"
#include "frame/ToolisteVaade.h"
#include "frame/common/Vead.h"
#include "identity/MobileID_MISP.h"
#include "identity/SmartID.h"

#include <cstdlib>

namespace tamme {

namespace {

class SmartIDKlient final : public ISmartIDKlient {
public:
    SmartIDKlient(const QString& url, const QString& isikukood, identity::HttpsSeaded https)
        : m_klient(url, isikukood, std::move(https))
    {
    }
    QString Authenticate() override { return m_klient.Authenticate(); }
    QString GetWebServiceURL() const override { return m_klient.GetWebServiceURL(); }

private:
    identity::TSmartID m_klient;
};

class MobiilIDKlient final : public IMobiilIDKlient {
public:
    MobiilIDKlient(const QString& url, const QString& isikukood, identity::HttpsSeaded https)
        : m_klient(url, isikukood, std::move(https))
    {
    }
    void SetPhoneNumber(const QString& PhoneNumber) override { m_klient.SetPhoneNumber(PhoneNumber); }
    QString Authenticate(bool AskPhoneNumberConfirmation) override
    {
        return m_klient.Authenticate(AskPhoneNumberConfirmation);
    }
    QString GetPhoneNumberUsedInSuccessfulAuth() const override { return m_klient.GetPhoneNumberUsedInSuccessfulAuth(); }
    QString GetWebServiceURL() const override { return m_klient.GetWebServiceURL(); }

private:
    identity::TMobileID_MISP m_klient;
};

}  // namespace

std::unique_ptr<ISmartIDKlient> looSmartIDKlient(const QString& WebServiceURL, const QString& Isikukood,
                                                 identity::HttpsSeaded https)
{
    return std::make_unique<SmartIDKlient>(WebServiceURL, Isikukood, std::move(https));
}

std::unique_ptr<IMobiilIDKlient> looMobiilIDKlient(const QString& WebServiceURL, const QString& Isikukood,
                                                   identity::HttpsSeaded https)
{
    return std::make_unique<MobiilIDKlient>(WebServiceURL, Isikukood, std::move(https));
}

IdentiteediSessioonid::IdentiteediSessioonid(TdmAbaas& dm)
    : m_vaated(dm.toolisteVaated()),
      m_kell([] { return QDateTime::currentDateTime(); }),
      m_smartIdTehas([](const QString& url, const QString& isikukood) { return looSmartIDKlient(url, isikukood); }),
      m_mobiilIdTehas([](const QString& url, const QString& isikukood) { return looMobiilIDKlient(url, isikukood); })
{
}

IdentiteediSessioonid::~IdentiteediSessioonid() = default;

void IdentiteediSessioonid::seaKliendiTehased(SmartIDTehas smartId, MobiilIDTehas mobiilId)
{
    m_smartIdTehas = std::move(smartId);
    m_mobiilIdTehas = std::move(mobiilId);
}

template <class Klient, class Tehas>
std::shared_ptr<Klient> IdentiteediSessioonid::valmistaKlient(Sessioon<Klient>& sessioon, const QString& url,
                                                              const Tehas& tehas)
{
    const QString isikukood = sisseloginudIsik();
    // One person's session is never handed to the next one logged in.
    if (sessioon.klient && (sessioon.klient->GetWebServiceURL() != url || sessioon.isikukood != isikukood)) {
        sessioon.klient.reset();
        sessioon.voti.clear();
    }
    if (!sessioon.klient) {
        sessioon.klient = std::shared_ptr<Klient>(tehas(url, isikukood));
        sessioon.isikukood = isikukood;
    }
    return sessioon.klient;
}

QString IdentiteediSessioonid::sisseloginudIsik() const
{
    return m_vaated.vaade()->isikukood;
}

template <class Klient>
qint64 IdentiteediSessioonid::moodunudSekundid(const Sessioon<Klient>& sessioon) const
{
    return std::llabs(sessioon.viimatiPoordutud.secsTo(m_kell()));
}

template <class Klient>
bool IdentiteediSessioonid::taaskasutatav(const Sessioon<Klient>& sessioon) const
{
    return !sessioon.voti.isEmpty() && sessioon.viimatiPoordutud.isValid()
           && moodunudSekundid(sessioon) <= kKehtivusSekundid;
}

template <class Klient>
bool IdentiteediSessioonid::kehtiv(const Sessioon<Klient>& sessioon) const
{
    return !sessioon.voti.isEmpty() && sessioon.viimatiPoordutud.isValid()
           && moodunudSekundid(sessioon) < kKehtivusSekundid && sessioon.isikukood == sisseloginudIsik();
}

QString IdentiteediSessioonid::GetSmartIDSessiooniVoti(const QString& WebServiceURL)
{
    const std::lock_guard lukk(m_smartId.lukk);
    if (WebServiceURL.isEmpty())
        throw Exception(QStringLiteral("Smart-ID autentimise WebServiceURL määramata"));
    const auto klient = valmistaKlient(m_smartId, WebServiceURL, m_smartIdTehas);
    if (!taaskasutatav(m_smartId))
        m_smartId.voti = klient->Authenticate();
    // The window slides with every request, a reused key included.
    m_smartId.viimatiPoordutud = m_kell();
    return m_smartId.voti;
}

QString IdentiteediSessioonid::GetMobiilIDSessiooniVoti(const QString& WebServiceURL, const QString& TelefoniNumber,
                                                        bool KysiTelefoniNumbriKinnitust)
{
    const std::lock_guard lukk(m_mobiilId.lukk);
    if (WebServiceURL.isEmpty())
        throw Exception(QStringLiteral("Mobiil-ID autentimise WebServiceURL määramata"));
    const QString eelmineOmanik = m_mobiilId.klient ? m_mobiilId.isikukood : sisseloginudIsik();
    const auto klient = valmistaKlient(m_mobiilId, WebServiceURL, m_mobiilIdTehas);
    // The number of the last success is the previous person's as well.
    if (eelmineOmanik != m_mobiilId.isikukood)
        m_kasutatudTelefoniNumber.clear();
    if (!taaskasutatav(m_mobiilId)) {
        klient->SetPhoneNumber(TelefoniNumber.isEmpty() ? m_kasutatudTelefoniNumber : TelefoniNumber);
        // The proxy client answers an empty key when no session arrived; it is
        // stored too and never reused.
        m_mobiilId.voti = klient->Authenticate(KysiTelefoniNumbriKinnitust);
    }
    const QString kasutatudNumber = klient->GetPhoneNumberUsedInSuccessfulAuth();
    if (!kasutatudNumber.isEmpty())
        m_kasutatudTelefoniNumber = kasutatudNumber;
    m_mobiilId.viimatiPoordutud = m_kell();
    return m_mobiilId.voti;
}

bool IdentiteediSessioonid::KehtivSmartIDSessioonOlemas()
{
    const std::lock_guard lukk(m_smartId.lukk);
    return kehtiv(m_smartId);
}

bool IdentiteediSessioonid::KehtivMobiilIDsessioonOlemas()
{
    const std::lock_guard lukk(m_mobiilId.lukk);
    return kehtiv(m_mobiilId);
}

void IdentiteediSessioonid::AuthMethodMuutus(TAuthMethod valitud)
{
    // The locks keep a request on another thread from reading a key while it
    // is emptied; the owner thread passes them, as the locks are re-entrant.
    if (valitud != TAuthMethod::xamMobileID) {
        const std::lock_guard lukk(m_mobiilId.lukk);
        m_mobiilId.unustaVoti();
    }
    if (valitud != TAuthMethod::xamSmartID) {
        const std::lock_guard lukk(m_smartId.lukk);
        m_smartId.unustaVoti();
    }
}

bool IdentiteediSessioonid::OnTARAAutentimine(const TdmAbaas& dm)
{
    if (!TConfigUtils::ConfigExists())
        return false;
    const QString url = TConfigUtils::ReadConfig(TConfigSectionName::snTara).GetParamValue(TConfigParamName::pnTaraUrl);
    return !url.isEmpty() && dm.TaraAutentimine && !dm.Kasurealt().KeelaTaraAutentimine;
}

QString IdentiteediSessioonid::KasutatudTelefoniNumber()
{
    const std::lock_guard lukk(m_mobiilId.lukk);
    return m_kasutatudTelefoniNumber;
}

void IdentiteediSessioonid::SeaKasutatudTelefoniNumber(const QString& number)
{
    const std::lock_guard lukk(m_mobiilId.lukk);
    m_kasutatudTelefoniNumber = number;
}

// --- the data module's members of this concern

QString TdmAbaas::AutentimiseksKasutatudTelefoniNumber() const
{
    return m_identiteediSessioonid->KasutatudTelefoniNumber();
}

void TdmAbaas::SetAutentimiseksKasutatudTelefoniNumber(const QString& number)
{
    m_identiteediSessioonid->SeaKasutatudTelefoniNumber(number);
}

QString TdmAbaas::GetSmartIDSessiooniVoti(const QString& WebServiceURL)
{
    return m_identiteediSessioonid->GetSmartIDSessiooniVoti(WebServiceURL);
}

QString TdmAbaas::GetMobiilIDSessiooniVoti(const QString& WebServiceURL)
{
    return m_identiteediSessioonid->GetMobiilIDSessiooniVoti(WebServiceURL, QString(), false);
}

QString TdmAbaas::GetMobiilIDSessiooniVoti(const QString& WebServiceURL, const QString& TelefoniNumber,
                                           bool KysiTelefoniNumbriKinnitust)
{
    return m_identiteediSessioonid->GetMobiilIDSessiooniVoti(WebServiceURL, TelefoniNumber,
                                                             KysiTelefoniNumbriKinnitust);
}

bool TdmAbaas::KehtivSmartIDSessioonOlemas() { return m_identiteediSessioonid->KehtivSmartIDSessioonOlemas(); }

bool TdmAbaas::KehtivMobiilIDsessioonOlemas() { return m_identiteediSessioonid->KehtivMobiilIDsessioonOlemas(); }

TAuthMethod TdmAbaas::XteeAuthMethod() const
{
    return m_identiteediSessioonid->AuthMethod();
}

void TdmAbaas::SetXteeAuthMethod(TAuthMethod method)
{
    m_identiteediSessioonid->SeaAuthMethod(method);
    m_identiteediSessioonid->AuthMethodMuutus(method);
}

bool TdmAbaas::OnTARAAutentimine() const { return IdentiteediSessioonid::OnTARAAutentimine(*this); }

}  // namespace tamme
