#pragma once
// The three background watches of the data module: the log level that the
// database holds for the program (and the report routine installed as the
// application's exception handler), the information message shown once per
// run, and the warning before the session given on the command line ends.
// Each runs on its own worker and reads only the workers' snapshot of the
// data module (frame/ToolisteVaade.h); their queries go through the
// off-thread dataset opener, their dialogs through the user-interface thread.

#include "db/Database.h"
#include "frame/log/ILogi.h"
#include "frame/threads/TammeThread.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <memory>

namespace tamme::log { class TLogger; }

namespace tamme {

class TdmAbaas;
class ToolisteVaateHoidja;
class Uuendamine;
struct ToolisteVaade;

// The session end as -SE gives it (ISO 8601: a date, optionally a time and
// "Z" or an offset), in local time; a text without a zone is local time.
// Null for an empty text; a malformed text raises tamme::Exception.
QDateTime LoeSessiooniLopuaeg(const QString& tekst);

// A date as the program writes it: "dd.MM.yyyy hh:mm", the time left out at
// midnight exactly.
QString KuupaevTekstiks(const QDateTime& aeg);

class Taustatood {
public:
    // Minutes before the session end from which on the warning shows.
    static constexpr int kHoiatuseMinutid = 15;

    Taustatood(TdmAbaas& dm, const ToolisteVaateHoidja& vaated, Uuendamine& uuendamine);
    ~Taustatood();
    Taustatood(const Taustatood&) = delete;
    Taustatood& operator=(const Taustatood&) = delete;

    // The user-interface thread: creates the three workers (the login starts
    // them), and stops, waits for and frees them (the exit sequence).
    void LooToolised();
    void PeataToolised();

    // The three workers' callbacks.
    void DebugThreadiTegevus();
    void InfoTeadeteThreadiTegevus();
    void KontrolliSessiooniKestvust();

    void KasDebugRezhiimis();
    void SetDebugRezhiim(log::TLogLevel level);
    void KuvaInfoTeated();
    QDateTime GetSessiooniLopuaeg() const;

    // Owned here; the user-interface thread creates, starts and frees them.
    std::unique_ptr<threads::TTammeThread> FDebugThread;
    std::unique_ptr<threads::TTammeThread> FInfoTeatedThread;
    std::unique_ptr<threads::TTammeThread> FSessiooniKestvuseKontrollThread;
    // The session end as -SE gave it; set at creation.
    QString FSessiooniLopuAeg;
    // The process-local level-change message; registered before any worker starts.
    unsigned FLogLevelChange = 0;

private:
    bool rakendusLopetab() const;
    void loeLogiTase(const ToolisteVaade& vaade);
    void teataTasemeMuutusest(log::TLogger* logija, log::TLogLevel vana, log::TLogLevel uus) const;
    void naitaInfoTeated(const ToolisteVaade& vaade, const QString& teated);
    void paigaldaVeaKasitleja();

    TdmAbaas& m_dm;  // for what is handed to the user-interface thread only
    const ToolisteVaateHoidja& m_vaated;
    Uuendamine& m_uuendamine;
    std::atomic<bool> m_infoTeadeKuvatud{false};
    db::Query quKasDebug;
    db::Query quInfoteated;
};

// The statements sent from here, as they are sent.
namespace sql {
extern const QString kKasDebug;
extern const QString kInfoteated;
}  // namespace sql

}  // namespace tamme
