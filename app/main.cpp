#include "board/KiirvaadeVorm.h"
#include "frame/Abaas.h"
#include "frame/KrahhiRaportija.h"
#include "frame/Rakendus.h"
#include "frame/Uleandmine.h"
#include "frame/Valjumiskood.h"
#include "frame/VeaRaportid.h"
#include "frame/common/Vead.h"
#include "frame/log/TLogger.h"
#include "frame/threads/UiThread.h"
#include "identity/soap/DigidocService_2_3.h"
#include "platform/Platform.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace tamme;

namespace {

// What runs before the main block's own steps: the crash reporter's hook.
void algvaartustaMoodulid()
{
    PaigaldaKrahhiRaportija(platform::executableDir(), QStringLiteral("Kiirvaade"),
                            [](const QString& klass, const std::exception* e, const QString& raport) {
                                if (dmAbaas)
                                    dmAbaas->veaRaportid().ErindiKasitleja(klass, e, raport, std::nullopt);
                            });
    KoopiaLubatud = false;
    UuendaValjumisel = false;
    identity::soap::RegisterDigidocServiceTypes();
}

// Crashes of earlier runs reach the log once the login has given the logger
// its database.
void saadaVarasemadKrahhid()
{
    SaadaVarasemadKrahhid(ProgrammiKaust, ProgrammiSisemineNimi, [](const QString& teade, const QString& raport) {
        const Exception krahh(teade);
        dmAbaas->veaRaportid().ErindiKasitleja(QStringLiteral("EAccessViolation"), &krahh, raport, std::nullopt);
    });
}

bool lopetamineSoovitud()
{
    return LopetamineSoovitud || platform::terminationRequested();
}

// The request's row is written by the exit sequence: while a login attempt
// waits for a server that does not answer, the logger must not try that
// server too. A request that comes once the sequence runs is written at once.
bool valjumineKaib = false;

void logiLopetamisSoov(int signaal)
{
    if (PohiLogija)
        PohiLogija->Info(QStringLiteral("Programm lõpetab süsteemi soovil (signaal ") + QString::number(signaal)
                         + QLatin1Char(')'));
}

// A shutdown, a service stop, a closed terminal: the open modal loops have
// ended; the program ends as closing its window does, or, before the board,
// where the start-up has got to.
void lopetaSusteemiSoovil(int signaal)
{
    SooviLopetamist();
    if (valjumineKaib)
        logiLopetamisSoov(signaal);
}

enum class Algus { Ebaonnestus, Lopetatud, Uuendus, Tahvel };

// Steps 6 to 8 of the start-up up to the board: the login, then the update step.
Algus logiSisseJaUuenda()
{
    try {
        if (!dmAbaas->Connect())
            return Algus::Ebaonnestus;
        // Asked to end during the login's last steps (its splash, a notice):
        // nothing is updated or handed over that nobody asked for.
        if (platform::terminationRequested())
            return Algus::Lopetatud;
        saadaVarasemadKrahhid();
        return dmAbaas->Uuenda() ? Algus::Uuendus : Algus::Tahvel;
    } catch (const std::exception& e) {
        // A failure that leaves the login (a data-link file that is missing or
        // names another provider) is shown like any unhandled error.
        TRakendus::NaitaErind(nullptr, e);
        MargiKaivituseViga(Valjumiskood::Katkestatud);
        return Algus::Ebaonnestus;
    }
}

// The board: what its creation raises goes to the application's exception
// handling and the window still opens; its loop runs until it closes or the
// program is asked to end.
void naitaTahvlit(TRakendus& rakendus)
{
    const std::unique_ptr<TfmKiirvaadeVorm> vorm = TRakendus::LooPohivorm<TfmKiirvaadeVorm>();
    if (!vorm || platform::terminationRequested())
        return;
    vorm->show();
    if (!lopetamineSoovitud())
        rakendus.exec();
}

// A failed start tells why; a start that a person or the system ended, or
// that ended for the updater, is a normal end.
int valjumiskood(Algus algus)
{
    if (algus != Algus::Ebaonnestus)
        return 0;
    if (KaivituseViga() != Valjumiskood::Korras)
        return static_cast<int>(KaivituseViga());
    return static_cast<int>(lopetamineSoovitud() ? Valjumiskood::Korras : Valjumiskood::Katkestatud);
}

// The exit sequence with the data module still alive: the row of a request
// to end, the updater hand-over, then the workers stop, and only then the
// logger goes.
void lopeta()
{
    valjumineKaib = true;
    if (const int signaal = platform::terminationSignal())
        logiLopetamisSoov(signaal);
    if (dmAbaas) {
        KaivitaUuendajaValjumisel(*dmAbaas);
        dmAbaas->PeataToolised();
        if (auto* logija = dmAbaas->Logija())
            logija->Info(QStringLiteral("TdmAbaas: töölõimed on peatatud"));
    }
    PohiLogija.reset();
}

}  // namespace

int main(int argc, char* argv[])
{
    // First of all, so that no request to end finds the system's default
    // action, which ends the process without its exit sequence.
    platform::catchTerminationSignals();
    std::setlocale(LC_ALL, "");
    algvaartustaMoodulid();

    ProgrammiSisemineNimi = QStringLiteral("Kiirvaade");
    VaikneRezhiim = false;

    TRakendus rakendus(argc, argv);
    threads::setUiThread();
    platform::onTerminationRequest(lopetaSusteemiSoovil);
    platform::setApplicationTitle(QStringLiteral("VOR odevura"));

    PohiLogija = std::make_shared<log::TLogger>(ProgrammiSisemineNimi);

    auto andmemoodul = std::make_unique<TdmAbaas>();
    dmAbaas = andmemoodul.get();
    dmAbaas->Options.LoeSessiooniParameetrid = true;

    // On the first turn of an event loop: that is the login's wait for the
    // server, or the login dialog, which needs the fonts anyway.
    QMetaObject::invokeMethod(&rakendus, [] { TfmKiirvaadeVorm::ValmistaJoonistamine(); }, Qt::QueuedConnection);
    const Algus algus = logiSisseJaUuenda();
    if (algus == Algus::Tahvel)
        naitaTahvlit(rakendus);
    lopeta();

    const int kood = valjumiskood(algus);
    // A login attempt cut short still runs in its driver: the static
    // destructors must not pull the libraries away under it.
    if (platform::abandonedTasksRunning()) {
        std::fflush(nullptr);
        std::_Exit(kood);
    }
    return kood;
}
