// The board as it runs on the wall for months, in minutes: its own timer at a
// short interval for some thousands of refreshes, the data module's workers
// polling the same database, and the database cut and restored every so many
// refreshes. Prints the refreshes, the cuts and how long the list took to
// return after each, and the resident memory and the heap in use after
// warm-up (the first cut) and at the end. Exits non-zero when the list did not return after a cut,
// a dialog opened or the timer stopped.
//   bench_soak [refreshes [interval ms [cuts [cut ms]]]]

#include "frame/YhenduseSundmused.h"
#include "tests/board/Kestvuskatse.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <optional>
#include <unistd.h>

using namespace tamme;

namespace {

// Resident memory, and the heap that is allocated and not freed: a leak
// grows both, while fragmentation and the allocator's per-thread arenas
// (each open of the workers runs on a new thread) grow only the first.
struct Mootmine {
    long rssKiB = 0;
    long kuhiKiB = 0;
    int varskendusi = 0;

    static Mootmine nyyd(int varskendusi)
    {
        std::ifstream statm("/proc/self/statm");
        long koguSuurus = 0;
        long resident = 0;
        statm >> koguSuurus >> resident;
        const struct mallinfo2 kuhi = ::mallinfo2();
        return {resident * (::sysconf(_SC_PAGESIZE) / 1024), long((kuhi.uordblks + kuhi.hblkhd) / 1024),
                varskendusi};
    }
};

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

void kasv(const char* mis, long algus, long lopp, int varskendusi)
{
    std::printf("  %s growth: %ld KiB, %.1f KiB per 1000 refreshes\n", mis, lopp - algus,
                varskendusi > 0 ? double(lopp - algus) * 1000.0 / varskendusi : 0.0);
}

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
    const Mootmine looduna = Mootmine::nyyd(0);

    std::optional<Mootmine> algus;
    test::Kestvuskatse katse(k, *vorm, s);
    const test::KestvuseTulemus t = katse.kaivita([&](const test::KestvuseTulemus& vahe) {
        const test::KestvuseKatkestus& c = vahe.katkestused.back();
        const Mootmine m = Mootmine::nyyd(vahe.varskendusi);
        if (!algus)
            algus = m;
        std::printf("cut %zu at refresh %d: %d rows, %d refreshes failed, rows back after %lld ms; "
                    "RSS %ld KiB, heap in use %ld KiB\n",
                    vahe.katkestused.size(), c.alguses, c.ridu, c.ebaonnestunud, static_cast<long long>(c.tagasiMs),
                    m.rssKiB, m.kuhiKiB);
        std::fflush(stdout);
    });
    const Mootmine lopp = Mootmine::nyyd(t.varskendusi);

    std::printf("board soak: interval %d ms, %d cuts of %d ms, the first after %d refreshes and each next %d "
                "refreshes after the list's return, workers every %d ms\n",
                s.intervallMs, s.katkestusi, s.katkestuseKestusMs, s.katkestuseVahe, s.katkestuseVahe,
                s.toolisteIntervallMs);
    std::printf("  refreshes: %d (failed %d), run time %.1f s\n", t.varskendusi, t.ebaonnestunud,
                double(t.kestusMs) / 1000.0);
    std::printf("  cuts: %zu, rows back after %d\n", t.katkestused.size(), t.taastumisi());
    std::printf("  exceptions shown: %d, dialogs opened: %d, worker runs: %ld\n", t.naidatudVigu, t.avatudDialooge,
                t.toolisteTsykleid);
    std::printf("  with the board created: RSS %ld KiB, heap in use %ld KiB\n", looduna.rssKiB, looduna.kuhiKiB);
    if (algus) {
        const int vahel = lopp.varskendusi - algus->varskendusi;
        std::printf("  after warm-up (refresh %d): RSS %ld KiB, heap in use %ld KiB\n", algus->varskendusi,
                    algus->rssKiB, algus->kuhiKiB);
        std::printf("  at the end (refresh %d): RSS %ld KiB, heap in use %ld KiB\n", lopp.varskendusi, lopp.rssKiB,
                    lopp.kuhiKiB);
        kasv("RSS", algus->rssKiB, lopp.rssKiB, vahel);
        kasv("heap in use", algus->kuhiKiB, lopp.kuhiKiB, vahel);
    } else {
        std::printf("  at the end: RSS %ld KiB, heap in use %ld KiB (no cut, so no warm-up point)\n", lopp.rssKiB,
                    lopp.kuhiKiB);
    }
    for (const QString& p : t.probleemid)
        std::printf("  PROBLEM: %s\n", qPrintable(p));
    std::fflush(stdout);
    return t.korras() ? 0 : 1;
}
