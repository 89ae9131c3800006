// A child process for the crash reporter's tests, not a test itself: it
// installs the reporter for a folder and then fails in the way its first
// argument names.
//   krahhi_laps segv <folder>            a fault in a function of its own
//   krahhi_laps topeltvabastus <folder>  heap corruption caught inside free(), with malloc's lock held
//   krahhi_laps erind <folder>           an exception that escapes a thread
// The reporter's hook writes "<class>\n<message>" to <folder>/konks.txt.

#include "frame/KrahhiRaportija.h"
#include "frame/common/Vead.h"

#include <QFile>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <thread>

extern "C" const char* __asan_default_options() { return "detect_leaks=0:allow_user_segv_handler=1"; }

namespace {

// The first page is never mapped. Not null, so that the undefined-behaviour
// sanitizer lets the fault happen.
int* volatile viganeViit = reinterpret_cast<int*>(0x10);

__attribute__((noinline)) void kukuVigaseViidaga()
{
    *viganeViit = 42;
}

// glibc takes the arena's lock only once the process has had a second thread.
__attribute__((noinline)) void vabastaKaksKorda()
{
    std::thread([] {}).join();
    // Through a volatile, so the compiler does not refuse the second free.
    void* volatile plokk = std::malloc(2000);  // too big for the per-thread cache: freed under the arena's lock
    void* kaitse = std::malloc(2000);  // keeps the block away from the heap's top
    std::free(plokk);
    std::free(plokk);
    std::free(kaitse);
}

void viskaLoimes()
{
    std::thread([] { throw tamme::Exception(QStringLiteral("Lõimest pääses erind")); }).join();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const QString kaust = QString::fromLocal8Bit(argv[2]);
    tamme::PaigaldaKrahhiRaportija(kaust, QStringLiteral("Kiirvaade"),
                                   [kaust](const QString& klass, const std::exception* e, const QString&) {
                                       QFile f(kaust + QStringLiteral("/konks.txt"));
                                       if (f.open(QIODevice::WriteOnly))
                                           f.write((klass + QLatin1Char('\n') + tamme::exceptionMessage(*e)).toUtf8());
                                   });
    if (std::strcmp(argv[1], "segv") == 0)
        kukuVigaseViidaga();
    else if (std::strcmp(argv[1], "topeltvabastus") == 0)
        vabastaKaksKorda();
    else if (std::strcmp(argv[1], "erind") == 0)
        viskaLoimes();
    return 1;
}
