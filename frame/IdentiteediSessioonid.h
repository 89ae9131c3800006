#pragma once
// Smart-ID and Mobile-ID session keys of the logged-in person, kept for about
// half an hour so that a host program asking again gets the same key without
// a new authentication; beside them the switch for the state-login path.

#include "frame/common/AuthMethod.h"
#include "identity/HttpsKlient.h"
#include "identity/IdentityTypes.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace tamme {

class TdmAbaas;
class ToolisteVaateHoidja;

// What the cache asks of a Smart-ID client.
class ISmartIDKlient {
public:
    virtual ~ISmartIDKlient() = default;
    virtual QString Authenticate() = 0;
    virtual QString GetWebServiceURL() const = 0;
};

// What the cache asks of a Mobile-ID proxy client.
class IMobiilIDKlient {
public:
    virtual ~IMobiilIDKlient() = default;
    virtual void SetPhoneNumber(const QString& PhoneNumber) = 0;
    virtual QString Authenticate(bool AskPhoneNumberConfirmation) = 0;
    virtual QString GetPhoneNumberUsedInSuccessfulAuth() const = 0;
    virtual QString GetWebServiceURL() const = 0;
};

// The real clients behind those interfaces.
std::unique_ptr<ISmartIDKlient> looSmartIDKlient(const QString& WebServiceURL, const QString& Isikukood,
                                                 identity::HttpsSeaded https = {});
std::unique_ptr<IMobiilIDKlient> looMobiilIDKlient(const QString& WebServiceURL, const QString& Isikukood,
                                                   identity::HttpsSeaded https = {});

class IdentiteediSessioonid {
public:
    // A stored key is handed out again while at most this many whole seconds
    // have passed since the last request; it counts as valid only below it.
    static constexpr qint64 kKehtivusSekundid = 1790;

    using Kell = std::function<QDateTime()>;
    using SmartIDTehas = std::function<std::unique_ptr<ISmartIDKlient>(const QString& url, const QString& isikukood)>;
    using MobiilIDTehas =
        std::function<std::unique_ptr<IMobiilIDKlient>(const QString& url, const QString& isikukood)>;

    explicit IdentiteediSessioonid(TdmAbaas& dm);
    ~IdentiteediSessioonid();
    IdentiteediSessioonid(const IdentiteediSessioonid&) = delete;
    IdentiteediSessioonid& operator=(const IdentiteediSessioonid&) = delete;

    // Each holds its method's lock for the whole request, the interactive
    // authentication included. An empty URL raises before anything changes;
    // an authentication that raises leaves the stored key and time as they were.
    QString GetSmartIDSessiooniVoti(const QString& WebServiceURL);
    QString GetMobiilIDSessiooniVoti(const QString& WebServiceURL, const QString& TelefoniNumber,
                                     bool KysiTelefoniNumbriKinnitust);
    bool KehtivSmartIDSessioonOlemas();
    bool KehtivMobiilIDsessioonOlemas();

    // The Mobile-ID number of the last successful authentication.
    QString KasutatudTelefoniNumber();
    void SeaKasutatudTelefoniNumber(const QString& number);

    // The authentication method in use; setting it keeps every key.
    TAuthMethod AuthMethod() const { return m_authMethod; }
    void SeaAuthMethod(TAuthMethod method) { m_authMethod = method; }

    // Drops the keys of the methods other than the chosen one; clients stay.
    void AuthMethodMuutus(TAuthMethod valitud);

    // Whether the state-login path applies: the local settings file names the
    // service, a host handed in an implementation and -DTARA did not forbid it.
    static bool OnTARAAutentimine(const TdmAbaas& dm);

    void seaKell(Kell kell) { m_kell = std::move(kell); }
    void seaKliendiTehased(SmartIDTehas smartId, MobiilIDTehas mobiilId);

private:
    // One method's client and last key. Both belong to the person the client
    // was made for.
    template <class Klient>
    struct Sessioon {
        std::recursive_mutex lukk;
        // Shared so that a client replaced while its authentication still
        // runs stays alive until that call returns.
        std::shared_ptr<Klient> klient;
        QString isikukood;
        QString voti;
        QDateTime viimatiPoordutud;  // invalid: never

        void unustaVoti()
        {
            voti.clear();
            viimatiPoordutud = QDateTime();
        }
    };

    template <class Klient, class Tehas>
    std::shared_ptr<Klient> valmistaKlient(Sessioon<Klient>& sessioon, const QString& url, const Tehas& tehas);
    template <class Klient>
    bool taaskasutatav(const Sessioon<Klient>& sessioon) const;
    template <class Klient>
    bool kehtiv(const Sessioon<Klient>& sessioon) const;
    template <class Klient>
    qint64 moodunudSekundid(const Sessioon<Klient>& sessioon) const;
    // A host may ask from any thread, so the person comes from the workers' snapshot.
    QString sisseloginudIsik() const;

    const ToolisteVaateHoidja& m_vaated;
    Kell m_kell;
    SmartIDTehas m_smartIdTehas;
    MobiilIDTehas m_mobiilIdTehas;
    Sessioon<ISmartIDKlient> m_smartId;
    Sessioon<IMobiilIDKlient> m_mobiilId;
    QString m_kasutatudTelefoniNumber;  // under m_mobiilId.lukk
    TAuthMethod m_authMethod = TAuthMethod::xamNotSet;
};

}  // namespace tamme
