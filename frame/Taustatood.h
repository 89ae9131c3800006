#pragma once
// The three background watches of the data module: the log level that the
// database holds for the program (and the report routine installed as the
// application's exception handler), the information message shown once per
// run, and the warning before the session given on the command line ends.
// Each runs on its own worker; their queries go through the off-thread
// dataset opener, their dialogs through the user-interface thread.

#include "db/Database.h"
#include "frame/log/ILogi.h"

#include <QDateTime>
#include <QString>

namespace tamme {

class TdmAbaas;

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

    explicit Taustatood(TdmAbaas& dm);

    // The three workers' callbacks.
    void DebugThreadiTegevus();
    void InfoTeadeteThreadiTegevus();
    void KontrolliSessiooniKestvust();

    void KasDebugRezhiimis();
    void SetDebugRezhiim(log::TLogLevel level);
    void KuvaInfoTeated();
    QDateTime GetSessiooniLopuaeg() const;

private:
    bool rakendusLopetab() const;
    void silumisRida(const QString& tekst) const;
    void loeLogiTase();
    void teataTasemeMuutusest(log::TLogLevel vana, log::TLogLevel uus) const;
    void paigaldaVeaKasitleja();

    TdmAbaas& m_dm;
    db::Query quKasDebug;
    db::Query quInfoteated;
};

// The statements sent from here, as they are sent.
namespace sql {
extern const QString kKasDebug;
extern const QString kInfoteated;
}  // namespace sql

}  // namespace tamme
