#pragma once
// Version check and update step: whether the database holds a newer image of
// a program file than the one beside the executable, the refresh of the
// updater (and in launcher mode of the launcher and the program's fresh
// image), and the flag that makes the exit hand over to the updater.

#include <QMap>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace tamme {

class TdmAbaas;
struct ToolisteVaade;

// What the exit hands over to the updater; stored anew by every update step.
// User name and password are only ever kept encrypted.
struct TUuendajaAndmed {
    QString Kasutaja;
    QString Parool;
    QString Krupteering;
    QString SessiooniLopp;
    QString Server;
    QString Andmebaas;
    QString Autentimine;
};

class Uuendamine {
public:
    // The image rows the update step writes.
    static constexpr int kUuendajaId = 404;
    static constexpr int kKaivitajaId = 44;
    static constexpr int kUusProgrammId = 107;

    // Shows the waiting notice of a flagged update for a moment.
    using SplashNaitaja = std::function<void(const QString& tekst)>;

    explicit Uuendamine(TdmAbaas& dm);

    // Never raises: answers false on any failure, logging it (logon failures
    // that repeat only the 1st and every 100th time).
    bool KasBaasisLeidubUuemVersioon(const QString& ProgrammiNimi);
    // True when an update at exit is flagged; the caller must then end the program.
    bool Uuenda();
    // Moves a file without replacing an existing target; a failure is
    // reported (logged in silent mode, which also aborts the program).
    void NimetaYmber(const QString& VanaNimi, const QString& UusNimi, bool HideMessages);
    // The throttled check: notifies the handler of the data module's
    // OnUusVersioonEvent on the calling thread. The debug worker passes its
    // snapshot, the user-interface thread the module's own state.
    void TriggerUusVersioonEvent();
    void TriggerUusVersioonEvent(const ToolisteVaade& vaade);
    static bool KasKuusik();

    // The notice window: the application's icon and the text, centred, for a
    // second; nothing without widgets or off the user-interface thread.
    static void NaitaSplashi(const QString& tekst);

    const TUuendajaAndmed& uuendajaAndmed() const { return m_andmed; }
    int teavitusteLoendur() const { return m_teavitusteLoendur; }
    void seaSplashNaitaja(SplashNaitaja naitaja) { m_splash = std::move(naitaja); }

private:
    void salvestaUleandmiseVaartused();
    bool kasUuemVersioon(const QString& programmiNimi, const QString& yhendusstring);
    bool kontrolliVersiooni(const QString& programmiNimi, const QString& yhendusstring);
    void teataUuestVersioonist(const std::function<void()>& kasitleja, const QString& yhendusstring);
    void logiKontrolliViga(const QString& teade);
    void varskendaProgrammi(const QString& nimi, int dialoogId);
    void kirjutaUusProgramm();
    bool kasPiltKirjutatav(int dialoogId, const std::optional<QString>& oodatudNimi);
    void kontrolliSeotudFaile();
    void margiUuendus();

    TdmAbaas& m_dm;
    std::mutex m_versioonikontroll;
    QMap<QString, int> FLoendur_LoginVead;  // logon failures of the check, by text; under m_versioonikontroll
    std::atomic<int> m_teavitusteLoendur{1};
    TUuendajaAndmed m_andmed;
    SplashNaitaja m_splash;
};

// The statements sent from here, as they are sent.
namespace sql {
extern const QString kDialoogId;
extern const QString kDialoogSeos;
extern const QString kPildiRida;
}  // namespace sql

}  // namespace tamme
