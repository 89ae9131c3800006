#pragma once
// The board left running as on the wall: its own timer at a short interval,
// the data module's three background workers polling the same database at a
// short period, and the database taken away and given back every so many
// refreshes. After each return the list must come back with the rows it had
// before the cut. Shared by the soak test and the soak benchmark, which adds
// the resident-memory figures.
//
//   TahvliKeskkond k(...);  k.seaSeaded(QVariant(30), QVariant(111));
//   auto vorm = k.looVorm();  vorm->show();
//   Kestvuskatse katse(k, *vorm, seaded);
//   const KestvuseTulemus t = katse.kaivita();

#include "frame/Taustatood.h"
#include "frame/threads/TammeThread.h"
#include "tests/board/TahvliKeskkond.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <vector>

namespace tamme::test {

// The run ends once it has made all its cuts and at least so many refreshes.
struct KestvuseSeaded {
    int varskendusi = 3000;         // timer refreshes, failed ones included
    int intervallMs = 30;           // the board's refresh interval, set in its settings beforehand
    int katkestusi = 5;
    int katkestuseVahe = 500;       // refreshes from the start, or the list's return, to the next cut
    int katkestuseKestusMs = 1500;  // how long the database stays away
    int taastumiseAegMs = 30000;    // how long the rows may take to come back
    int toolisteIntervallMs = 100;  // the workers' period (the program's: 5 s and 60 s)
    int seiskumiseAegMs = 30000;    // no refresh for this long: the timer has stopped
};

struct KestvuseKatkestus {
    int ridu = 0;           // listed when the database went away
    int alguses = 0;        // refreshes done then
    qint64 tagasiMs = -1;   // from the return to the rows listed again; -1: never
    int ebaonnestunud = 0;  // failed refreshes during this cut and the return
};

struct KestvuseTulemus {
    int varskendusi = 0;
    int ebaonnestunud = 0;
    int naidatudVigu = 0;            // exceptions that reached the application's display
    int avatudDialooge = 0;          // real dialogs: there must be none
    long toolisteTsykleid = 0;       // runs of the workers' callbacks
    std::vector<KestvuseKatkestus> katkestused;
    qint64 kestusMs = 0;
    QStringList probleemid;          // what went wrong, one line each

    int taastumisi() const
    {
        int n = 0;
        for (const KestvuseKatkestus& k : katkestused)
            n += k.tagasiMs >= 0 ? 1 : 0;
        return n;
    }
    bool korras() const { return probleemid.isEmpty(); }
};

class Kestvuskatse {
public:
    // Called after each cut once the rows are back (or the wait has given up).
    using Teavitus = std::function<void(const KestvuseTulemus&)>;

    Kestvuskatse(TahvliKeskkond& k, TfmKiirvaadeVorm& vorm, KestvuseSeaded seaded)
        : m_k(k), m_vorm(vorm), m_s(seaded), m_algneKasitleja(vorm.TimerNimekiri().OnTimer)
    {
        // The timed refresh exactly as the board runs it, counted.
        m_vorm.TimerNimekiri().OnTimer = [this] {
            m_algneKasitleja();
            ++m_t.varskendusi;
            if (!m_vorm.prPatsientideNimekiriEkraanil().isOpen())
                ++m_t.ebaonnestunud;
        };
        QObject::connect(&m_valvur, &QTimer::timeout, [this] { suleDialoogid(); });
        m_valvur.start(20);
        kaivitaToolised();
    }

    ~Kestvuskatse()
    {
        m_k.f.dm().PeataToolised();
        m_vorm.TimerNimekiri().OnTimer = m_algneKasitleja;
    }

    Kestvuskatse(const Kestvuskatse&) = delete;
    Kestvuskatse& operator=(const Kestvuskatse&) = delete;

    KestvuseTulemus kaivita(const Teavitus& pealeKatkestust = {})
    {
        QElapsedTimer kell;
        kell.start();
        // The interval comes from the workstation's settings, as on the wall;
        // at another one the run would not be the one asked for.
        bool kaib = m_vorm.TimerNimekiri().Interval() == m_s.intervallMs;
        if (!kaib)
            m_t.probleemid << QStringLiteral("the board refreshes every %1 ms, not %2")
                                  .arg(m_vorm.TimerNimekiri().Interval())
                                  .arg(m_s.intervallMs);
        while (kaib && int(m_t.katkestused.size()) < m_s.katkestusi) {
            kaib = varskendaKuni(m_t.varskendusi + m_s.katkestuseVahe);
            if (kaib) {
                kaib = katkesta();
                if (pealeKatkestust)
                    pealeKatkestust(m_t);
            }
        }
        if (kaib)
            varskendaKuni(m_s.varskendusi);
        kontrolliToolisi();
        m_t.kestusMs = kell.elapsed();
        m_t.toolisteTsykleid = m_tsykleid.load();
        return m_t;
    }

private:
    // The program's workers with their own callbacks, at the soak's period;
    // enabled so that each of them reaches the database on every run.
    void kaivitaToolised()
    {
        TdmAbaas& dm = m_k.f.dm();
        Taustatood& taust = dm.taustatood();
        dm.Options.KasDebugThreadLubatud = true;
        dm.Options.KasInfoTeatedLubatud = true;
        taust.FSessiooniLopuAeg = QDateTime::currentDateTime().addDays(1).toString(Qt::ISODate);
        dm.AvaldaToolistele();
        // No message to show: the information worker keeps asking.
        m_k.f.baas().exec(QStringLiteral("DELETE FROM INFOTEADE"));
        using Tegevus = void (Taustatood::*)();
        const struct {
            std::unique_ptr<threads::TTammeThread> Taustatood::*vali;
            Tegevus tegevus;
            const char* nimi;
        } toolised[] = {
            {&Taustatood::FDebugThread, &Taustatood::DebugThreadiTegevus, "DebugThread"},
            {&Taustatood::FInfoTeatedThread, &Taustatood::InfoTeadeteThreadiTegevus, "InfoTeatedThread"},
            {&Taustatood::FSessiooniKestvuseKontrollThread, &Taustatood::KontrolliSessiooniKestvust,
             "SessiooniKestvuseKontroll"},
        };
        for (const auto& t : toolised) {
            auto& toolis = taust.*t.vali;
            toolis = std::make_unique<threads::TTammeThread>(
                m_s.toolisteIntervallMs,
                [this, &taust, tegevus = t.tegevus] {
                    ++m_tsykleid;
                    (taust.*tegevus)();
                },
                QString::fromLatin1(t.nimi));
            toolis->Start();
        }
    }

    void kontrolliToolisi()
    {
        const Taustatood& taust = m_k.f.dm().taustatood();
        for (const auto* toolis : {taust.FDebugThread.get(), taust.FInfoTeatedThread.get(),
                                   taust.FSessiooniKestvuseKontrollThread.get()}) {
            if (toolis && toolis->Finished())
                m_t.probleemid << QStringLiteral("worker %1 ended%2")
                                      .arg(toolis->getThreadName(),
                                           toolis->FatalException() ? QStringLiteral(" by an exception") : QString());
        }
    }

    // Takes the database away for a while, gives it back and waits for the
    // rows; false when they did not come back.
    bool katkesta()
    {
        KestvuseKatkestus k;
        k.ridu = TahvliKeskkond::ridu(m_vorm);
        k.alguses = m_t.varskendusi;
        const int ebaonnestunudEnne = m_t.ebaonnestunud;
        if (k.ridu == 0)
            m_t.probleemid << QStringLiteral("cut %1: no rows listed before it").arg(m_t.katkestused.size() + 1);

        m_k.f.baas().takeOffline();
        teeninda([] { return false; }, m_s.katkestuseKestusMs);
        m_k.f.baas().bringOnline();

        QElapsedTimer tagasi;
        tagasi.start();
        if (teeninda([&] { return listTagasi(k.ridu); }, m_s.taastumiseAegMs))
            k.tagasiMs = tagasi.elapsed();
        else
            m_t.probleemid << QStringLiteral("cut %1: %2 rows listed %3 ms after the return, %4 before the cut")
                                  .arg(m_t.katkestused.size() + 1)
                                  .arg(TahvliKeskkond::ridu(m_vorm))
                                  .arg(tagasi.elapsed())
                                  .arg(k.ridu);
        k.ebaonnestunud = m_t.ebaonnestunud - ebaonnestunudEnne;
        m_t.katkestused.push_back(k);
        return k.tagasiMs >= 0;
    }

    bool listTagasi(int ridu) const
    {
        return m_vorm.prPatsientideNimekiriEkraanil().isOpen() && TahvliKeskkond::ridu(m_vorm) == ridu;
    }

    // Runs the event loop until the board has refreshed so many times; false
    // when its timer stopped on the way.
    bool varskendaKuni(int varskendusi)
    {
        while (m_t.varskendusi < varskendusi) {
            const int enne = m_t.varskendusi;
            if (!teeninda([&] { return m_t.varskendusi > enne; }, m_s.seiskumiseAegMs)) {
                m_t.probleemid << QStringLiteral("no refresh for %1 ms after %2 refreshes")
                                      .arg(m_s.seiskumiseAegMs)
                                      .arg(enne);
                return false;
            }
        }
        return true;
    }

    // Serves the event loop until the condition holds or the time is up. The
    // guard's timer wakes the wait at least every 20 ms.
    bool teeninda(const std::function<bool()>& tingimus, qint64 ms)
    {
        QElapsedTimer kell;
        kell.start();
        while (!tingimus() && kell.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            loeNaidatudVead();
        }
        return tingimus();
    }

    // What reached the exception display: the fixture's collector until the
    // debug worker installs the program's handler, whose message goes to the
    // fixture's scripted dialogs. Emptied, so a long run keeps no history.
    void loeNaidatudVead()
    {
        m_t.naidatudVigu += int(m_k.vead.size());
        m_k.vead.clear();
        auto& naidatud = m_k.f.dialoogid().shown;
        m_t.naidatudVigu += int(naidatud.size());
        naidatud.clear();
    }

    // A dialog on the wall would stop the board until someone closes it.
    void suleDialoogid()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialoog = qobject_cast<QDialog*>(w);
            if (!dialoog || dialoog == &m_vorm || !dialoog->isVisible())
                continue;
            // The first few are told; a dialog per refresh would be thousands.
            if (++m_t.avatudDialooge <= 3)
                m_t.probleemid << QStringLiteral("a dialog opened: %1 \"%2\"")
                                      .arg(QString::fromLatin1(dialoog->metaObject()->className()),
                                           dialoog->windowTitle());
            dialoog->reject();
        }
    }

    TahvliKeskkond& m_k;
    TfmKiirvaadeVorm& m_vorm;
    const KestvuseSeaded m_s;
    const std::function<void()> m_algneKasitleja;
    KestvuseTulemus m_t;
    std::atomic<long> m_tsykleid{0};
    QTimer m_valvur;
};

}  // namespace tamme::test
