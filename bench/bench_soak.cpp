// The board as it runs on the wall for months, in minutes: its own timer at a
// short interval for some thousands of refreshes, the data module's workers
// polling the same database, and the database cut and restored every so many
// refreshes. Prints the refreshes, the cuts and how long the list took to
// return after each, and the resident memory after warm-up (the first cut)
// and at the end. Exits non-zero when the list did not return after a cut,
// a dialog opened or the timer stopped.
//   bench_soak [refreshes [interval ms [cuts [cut ms]]]]

#include "frame/YhenduseSundmused.h"
#include "tests/board/Kestvuskatse.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <unistd.h>

using namespace tamme;

namespace {

long rssKiB()
{
    std::ifstream statm("/proc/self/statm");
    long koguSuurus = 0;
    long resident = 0;
    statm >> koguSuurus >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

int argument(int argc, char** argv, int nr, int vaikimisi)
{
    return argc > nr ? std::max(1, std::atoi(argv[nr])) : vaikimisi;
}

// Spreads the cuts evenly over the run. The list returns at the data
// module's next reopen, at most one retry interval after the database is
// back, and the board keeps refreshing (and failing) until then.
int katkestuseVahe(const test::KestvuseSeaded& s)
{
    const int katkestuseAjal = (s.katkestuseKestusMs + YhenduseSundmused::kKordusIntervallMs) / s.intervallMs;
    return std::max(20, (s.varskendusi - s.katkestusi * katkestuseAjal) / (s.katkestusi + 1));
}

struct Mootmine {
    long kib = 0;
    int varskendusi = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    test::KestvuseSeaded s;
    s.varskendusi = argument(argc, argv, 1, 3000);
    s.intervallMs = argument(argc, argv, 2, 30);
    s.katkestusi = argument(argc, argv, 3, 5);
    s.katkestuseKestusMs = argument(argc, argv, 4, 1500);
    s.katkestuseVahe = katkestuseVahe(s);

    test::TahvliKeskkond k;
    k.seaSeaded(QVariant(s.intervallMs), QVariant(111));
    auto vorm = k.looVorm();
    vorm->show();
    const long looduna = rssKiB();

    std::optional<Mootmine> algus;
    test::Kestvuskatse katse(k, *vorm, s);
    const test::KestvuseTulemus t = katse.kaivita([&](const test::KestvuseTulemus& vahe) {
        const test::KestvuseKatkestus& c = vahe.katkestused.back();
        const long kib = rssKiB();
        if (!algus)
            algus = Mootmine{kib, vahe.varskendusi};
        std::printf("cut %zu at refresh %d: %d rows, %d refreshes failed, rows back after %lld ms; RSS %ld KiB\n",
                    vahe.katkestused.size(), c.alguses, c.ridu, c.ebaonnestunud, static_cast<long long>(c.tagasiMs),
                    kib);
        std::fflush(stdout);
    });
    const Mootmine lopp{rssKiB(), t.varskendusi};

    std::printf("board soak: interval %d ms, %d cuts of %d ms, each %d refreshes after the list's return, "
                "workers every %d ms\n",
                s.intervallMs, s.katkestusi, s.katkestuseKestusMs, s.katkestuseVahe, s.toolisteIntervallMs);
    std::printf("  refreshes: %d (failed %d), run time %.1f s\n", t.varskendusi, t.ebaonnestunud,
                double(t.kestusMs) / 1000.0);
    std::printf("  cuts: %zu, rows back after %d\n", t.katkestused.size(), t.taastumisi());
    std::printf("  exceptions shown: %d, dialogs opened: %d, worker runs: %ld\n", t.naidatudVigu, t.avatudDialooge,
                t.toolisteTsykleid);
    std::printf("  RSS: %ld KiB with the board created\n", looduna);
    if (algus) {
        const long kasv = lopp.kib - algus->kib;
        const int vahel = lopp.varskendusi - algus->varskendusi;
        std::printf("  RSS: %ld KiB after warm-up (refresh %d), %ld KiB at the end (refresh %d)\n", algus->kib,
                    algus->varskendusi, lopp.kib, lopp.varskendusi);
        std::printf("  growth: %ld KiB, %.1f KiB per 1000 refreshes\n", kasv,
                    vahel > 0 ? double(kasv) * 1000.0 / vahel : 0.0);
    } else {
        std::printf("  RSS: %ld KiB at the end (no cut, so no warm-up point)\n", lopp.kib);
    }
    for (const QString& p : t.probleemid)
        std::printf("  PROBLEM: %s\n", qPrintable(p));
    std::fflush(stdout);
    return t.korras() ? 0 : 1;
}
