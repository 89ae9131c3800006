#include "frame/KrahhiRaportija.h"

#include "frame/Pinujalg.h"
#include "frame/common/Vead.h"
#include "platform/Platform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

namespace tamme {

namespace {

// ---- prepared at installation; the signal handler only reads them ----

constexpr std::size_t kTeeMaht = 4096;
constexpr std::size_t kKasureaMaht = 8192;
constexpr int kKaadreid = 64;
constexpr char kToorLaiend[] = ".raw";
constexpr char kOsalineLaiend[] = ".raw.osaline";
constexpr char kToorPais[] = "TAMME-KRAHH 1";

char g_osalineTee[kTeeMaht];  // written first, so a half-written file is never taken for a crash file
char g_toorTee[kTeeMaht];
char g_kasurida[kKasureaMaht];

QString g_raportiKaust;
QString g_raportiNimi;
KrahhiKonks g_konks;
std::once_flag g_paigaldatud;

// The thread that reports: whichever comes first of a fatal signal and an
// escaping exception. The abort that follows an exception's report writes no
// crash file; another thread that faults meanwhile waits a little for the
// report to be written before it ends the process.
std::atomic<long> g_raportijaLoim{0};
constexpr int kOotePauside = 50;  // of 100 ms
// A crash while an earlier crash file is turned into a report leaves no new
// file, so that a file the reader cannot handle never makes every start crash.
std::atomic<bool> g_loebKrahhifaili{false};

void kopeeri(char* siht, std::size_t maht, const QByteArray& allikas)
{
    const std::size_t n = std::min(maht - 1, std::size_t(allikas.size()));
    std::memcpy(siht, allikas.constData(), n);
    siht[n] = '\0';
}

QStringList protsessiKasurida()
{
    QFile f(QStringLiteral("/proc/self/cmdline"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList tulemus;
    for (const QByteArray& osa : f.readAll().split('\0'))
        if (!osa.isEmpty())
            tulemus << QString::fromLocal8Bit(osa);
    return tulemus;
}

QString maskeeritudKasureaTekst()
{
    return MaskeeritudKasurida(protsessiKasurida()).join(QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

void valmistaFailiteed(const QString& kaust, const QString& programmiNimi)
{
    const QString alus = kaust + QLatin1Char('/') + programmiNimi + QStringLiteral("_krahh_")
        + QString::number(::getpid()) + QLatin1Char('_')
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    kopeeri(g_toorTee, kTeeMaht, QFile::encodeName(alus + QLatin1String(kToorLaiend)));
    kopeeri(g_osalineTee, kTeeMaht, QFile::encodeName(alus + QLatin1String(kOsalineLaiend)));
    kopeeri(g_kasurida, kKasureaMaht, maskeeritudKasureaTekst().toUtf8());
}

// ---- inside the signal handler: write(2) and nothing that allocates or locks ----

std::size_t pikkus(const char* s)
{
    std::size_t n = 0;
    while (s[n] != '\0')
        ++n;
    return n;
}

class ToorKirjutaja {
public:
    explicit ToorKirjutaja(int fd) : m_fd(fd) {}
    ~ToorKirjutaja() { tyhjenda(); }
    ToorKirjutaja(const ToorKirjutaja&) = delete;
    ToorKirjutaja& operator=(const ToorKirjutaja&) = delete;

    ToorKirjutaja& operator<<(const char* s) { return baidid(s, pikkus(s)); }
    ToorKirjutaja& operator<<(char c) { return baidid(&c, 1); }

    ToorKirjutaja& kumnend(long long v)
    {
        if (v < 0) {
            *this << '-';
            return kumnendMargita(0ULL - static_cast<unsigned long long>(v));
        }
        return kumnendMargita(static_cast<unsigned long long>(v));
    }

    ToorKirjutaja& kuueteist(std::uintptr_t v)
    {
        char puhver[2 * sizeof v];
        int n = 0;
        do {
            puhver[n++] = "0123456789abcdef"[v & 0xF];
            v >>= 4;
        } while (v != 0);
        while (n > 0)
            *this << puhver[--n];
        return *this;
    }

    ToorKirjutaja& baidid(const char* s, std::size_t n)
    {
        while (n > 0) {
            if (m_pikkus == sizeof m_puhver)
                tyhjenda();
            const std::size_t tykk = std::min(n, sizeof m_puhver - m_pikkus);
            std::memcpy(m_puhver + m_pikkus, s, tykk);
            m_pikkus += tykk;
            s += tykk;
            n -= tykk;
        }
        return *this;
    }

    void tyhjenda()
    {
        std::size_t kirjutatud = 0;
        while (kirjutatud < m_pikkus) {
            const ssize_t r = ::write(m_fd, m_puhver + kirjutatud, m_pikkus - kirjutatud);
            if (r <= 0)
                break;
            kirjutatud += std::size_t(r);
        }
        m_pikkus = 0;
    }

private:
    ToorKirjutaja& kumnendMargita(unsigned long long v)
    {
        char puhver[24];
        int n = 0;
        do {
            puhver[n++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0)
            *this << puhver[--n];
        return *this;
    }

    int m_fd;
    char m_puhver[512];
    std::size_t m_pikkus = 0;
};

std::uintptr_t katkestatudAadress(const void* kontekst)
{
#if defined(__x86_64__)
    return kontekst ? std::uintptr_t(static_cast<const ucontext_t*>(kontekst)->uc_mcontext.gregs[REG_RIP]) : 0;
#elif defined(__aarch64__)
    return kontekst ? std::uintptr_t(static_cast<const ucontext_t*>(kontekst)->uc_mcontext.pc) : 0;
#else
    (void)kontekst;
    return 0;
#endif
}

// The frames of the interrupted code: the handler's own and the signal
// trampoline's are dropped when the interrupted address is among them.
void kirjutaKaadrid(ToorKirjutaja& k, const void* kontekst)
{
    void* kaadrid[kKaadreid];
    const int n = backtrace(kaadrid, kKaadreid);
    const std::uintptr_t katkestatud = katkestatudAadress(kontekst);
    int algus = -1;
    for (int i = 0; i < n && algus < 0; ++i)
        if (reinterpret_cast<std::uintptr_t>(kaadrid[i]) == katkestatud)
            algus = i;
    if (algus < 0) {
        // The unwinder did not pass the signal frame: the interrupted address
        // first, then what it found.
        algus = 0;
        if (katkestatud != 0) {
            k << "kaader ";
            k.kuueteist(katkestatud) << '\n';
        }
    }
    for (int i = algus; i < n; ++i) {
        k << "kaader ";
        k.kuueteist(reinterpret_cast<std::uintptr_t>(kaadrid[i])) << '\n';
    }
}

void kopeeriMalukaart(ToorKirjutaja& k)
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char puhver[4096];
    for (;;) {
        const ssize_t r = ::read(fd, puhver, sizeof puhver);
        if (r <= 0)
            break;
        k.baidid(puhver, std::size_t(r));
    }
    ::close(fd);
}

void kirjutaPais(ToorKirjutaja& k, int signaal, const siginfo_t* info)
{
    k << kToorPais << '\n';
    k << "signaal ";
    k.kumnend(signaal) << '\n';
    if (info) {
        if (info->si_code <= 0) {  // sent by a process, not raised by a fault
            k << "saatja ";
            k.kumnend(info->si_pid) << '\n';
        } else {
            k << "aadress ";
            k.kuueteist(reinterpret_cast<std::uintptr_t>(info->si_addr)) << '\n';
        }
    }
    k << "loim ";
    k.kumnend(::syscall(SYS_gettid)) << '\n';
    char loimeNimi[17] = {};
    ::prctl(PR_GET_NAME, loimeNimi, 0, 0, 0);
    k << "loimenimi " << loimeNimi << '\n';
    timespec aeg{};
    ::clock_gettime(CLOCK_REALTIME, &aeg);
    k << "aeg ";
    k.kumnend(aeg.tv_sec) << ' ';
    k.kumnend(aeg.tv_nsec / 1000000) << '\n';
    k << "kasurida " << g_kasurida << '\n';
}

void kirjutaKrahhifail(int signaal, const siginfo_t* info, const void* kontekst)
{
    const int fd = ::open(g_osalineTee, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    {
        ToorKirjutaja k(fd);
        kirjutaPais(k, signaal, info);
        kirjutaKaadrid(k, kontekst);
        k << "kaardid\n";
        kopeeriMalukaart(k);
    }
    ::close(fd);
    ::rename(g_osalineTee, g_toorTee);
}

// Whether the calling thread is the first to report.
bool saabRaporteerida()
{
    long eelmine = 0;
    return g_raportijaLoim.compare_exchange_strong(eelmine, long(::syscall(SYS_gettid)));
}

void ootaTeiseRaportit()
{
    if (g_raportijaLoim == long(::syscall(SYS_gettid)))
        return;
    const timespec paus{0, 100 * 1000 * 1000};
    for (int i = 0; i < kOotePauside; ++i)
        ::nanosleep(&paus, nullptr);
}

void signaaliKasitleja(int signaal, siginfo_t* info, void* kontekst)
{
    const int vanaErrno = errno;
    if (saabRaporteerida()) {
        if (!g_loebKrahhifaili && g_toorTee[0] != '\0')
            kirjutaKrahhifail(signaal, info, kontekst);
    } else {
        ootaTeiseRaportit();
    }
    // The default action ends the process: a fault strikes again when the
    // handler returns, a signal sent from outside is raised again.
    struct sigaction vaikimisi {};
    vaikimisi.sa_handler = SIG_DFL;
    sigemptyset(&vaikimisi.sa_mask);
    ::sigaction(signaal, &vaikimisi, nullptr);
    ::raise(signaal);
    errno = vanaErrno;
}

void paigaldaSignaalid()
{
    // Room to report a stack overflow of the main thread.
    static std::vector<char> altStack(std::max<std::size_t>(SIGSTKSZ * 4, 256 * 1024));
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = signaaliKasitleja;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(s, &sa, nullptr);
}

// ---- an escaping exception: an ordinary context, reported at once ----

QString loimeKirjeldus(long tid, const QString& nimi)
{
    return QString::number(tid) + QStringLiteral(" (") + nimi + QLatin1Char(')');
}

QString omaLoimeKirjeldus()
{
    char nimi[17] = {};
    ::prctl(PR_GET_NAME, nimi, 0, 0, 0);
    return loimeKirjeldus(long(::syscall(SYS_gettid)), QString::fromLocal8Bit(nimi));
}

QString raportiFailiNimi(const QString& kaust, const QString& programmiNimi, const QDateTime& aeg)
{
    const QString alus = kaust + QLatin1Char('/') + programmiNimi + QStringLiteral("_krahh_")
        + aeg.toString(QStringLiteral("yyyyMMdd_hhmmss_zzz"));
    QString nimi = alus + QStringLiteral(".txt");
    for (int i = 2; QFile::exists(nimi); ++i)
        nimi = alus + QLatin1Char('_') + QString::number(i) + QStringLiteral(".txt");
    return nimi;
}

// Crash details are for the owner's eyes only, whatever the umask.
bool kirjutaRaportiFail(const QString& fail, const QString& tekst)
{
    const int fd = platform::openOwnerOnlyFile(QFile::encodeName(fail).constData(), O_WRONLY | O_EXCL);
    if (fd < 0)
        return false;
    const QByteArray baidid = tekst.toUtf8();
    qsizetype kirjutatud = 0;
    while (kirjutatud < baidid.size()) {
        const ssize_t n = ::write(fd, baidid.constData() + kirjutatud, size_t(baidid.size() - kirjutatud));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        kirjutatud += n;
    }
    ::close(fd);
    return kirjutatud == baidid.size();
}

QString erindiRaport(const QString& pohjus)
{
    return QStringLiteral("Aeg: ") + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz"))
        + QStringLiteral("\nPõhjus: ") + pohjus + QStringLiteral("\nLõim: ") + omaLoimeKirjeldus()
        + QStringLiteral("\nKäsurida: ") + maskeeritudKasureaTekst() + QStringLiteral("\nPinu:\n")
        + KirjeldaOmaPinu(2);
}

void raporteeriErind(const QString& klass, const std::exception* e, const QString& pohjus)
{
    const QString raport = erindiRaport(pohjus);
    kirjutaRaportiFail(raportiFailiNimi(g_raportiKaust, g_raportiNimi, QDateTime::currentDateTime()), raport);
    std::fputs(raport.toLocal8Bit().constData(), stderr);
    if (g_konks && e)
        g_konks(klass, e, raport);
}

void lopetamiseKasitleja()
{
    if (saabRaporteerida()) {
        const QString pohjus = QStringLiteral("Käsitlemata erind");
        try {
            if (const std::exception_ptr erind = std::current_exception())
                std::rethrow_exception(erind);
            raporteeriErind(QStringLiteral("Exception"), nullptr, pohjus);
        } catch (const Exception& own) {
            raporteeriErind(own.className(), &own, pohjus + QStringLiteral(": ") + own.message());
        } catch (const std::exception& other) {
            raporteeriErind(QStringLiteral("Exception"), &other, pohjus + QStringLiteral(": ") + QString::fromUtf8(other.what()));
        } catch (...) {
            raporteeriErind(QStringLiteral("Exception"), nullptr, pohjus);
        }
    }
    std::abort();
}

// ---- the next start: a crash file becomes the readable report ----

struct Krahhifail {
    int signaal = 0;
    std::optional<long> saatja;
    std::optional<quintptr> aadress;
    long loim = 0;
    QString loimeNimi;
    QDateTime aeg;
    QString kasurida;
    QList<quintptr> kaadrid;
    QByteArray kaardid;
};

std::optional<Krahhifail> loeKrahhifail(const QByteArray& sisu)
{
    const QByteArray eraldaja("\nkaardid\n");
    const qsizetype kaartideAlgus = sisu.indexOf(eraldaja);
    const QByteArray pais = kaartideAlgus < 0 ? sisu : sisu.left(kaartideAlgus);
    const QList<QByteArray> read = pais.split('\n');
    if (read.isEmpty() || read.first() != kToorPais)
        return std::nullopt;
    Krahhifail k;
    if (kaartideAlgus >= 0)
        k.kaardid = sisu.mid(kaartideAlgus + eraldaja.size());
    for (const QByteArray& rida : read) {
        const qsizetype tyhik = rida.indexOf(' ');
        const QByteArray voti = rida.left(tyhik);
        const QByteArray vaartus = tyhik < 0 ? QByteArray() : rida.mid(tyhik + 1);
        if (voti == "signaal")
            k.signaal = vaartus.toInt();
        else if (voti == "saatja")
            k.saatja = vaartus.toLong();
        else if (voti == "aadress")
            k.aadress = quintptr(vaartus.toULongLong(nullptr, 16));
        else if (voti == "loim")
            k.loim = vaartus.toLong();
        else if (voti == "loimenimi")
            k.loimeNimi = QString::fromLocal8Bit(vaartus);
        else if (voti == "aeg") {
            const QList<QByteArray> osad = vaartus.split(' ');
            k.aeg = QDateTime::fromMSecsSinceEpoch(osad.value(0).toLongLong() * 1000 + osad.value(1).toLongLong());
        } else if (voti == "kasurida")
            k.kasurida = QString::fromUtf8(vaartus);
        else if (voti == "kaader")
            k.kaadrid << quintptr(vaartus.toULongLong(nullptr, 16));
    }
    return k;
}

QString signaaliKirjeldus(const Krahhifail& k)
{
    QString tekst = QString::number(k.signaal) + QStringLiteral(" (") + QString::fromLocal8Bit(strsignal(k.signaal))
        + QLatin1Char(')');
    if (k.saatja)
        tekst += QStringLiteral(", saatis protsess ") + QString::number(*k.saatja);
    if (k.aadress)
        tekst += QStringLiteral(", aadress 0x") + QString::number(*k.aadress, 16);
    return tekst;
}

QString loetavRaport(const Krahhifail& k)
{
    return QStringLiteral("Aeg: ") + k.aeg.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz"))
        + QStringLiteral("\nSignaal: ") + signaaliKirjeldus(k) + QStringLiteral("\nLõim: ")
        + loimeKirjeldus(k.loim, k.loimeNimi) + QStringLiteral("\nKäsurida: ") + k.kasurida
        + QStringLiteral("\nPinu:\n") + KirjeldaPinu(k.kaadrid, k.kaardid, true);
}

QString loetamatuRaport(const QString& failiNimi)
{
    return QStringLiteral("Krahhifail ") + failiNimi + QStringLiteral(" on loetamatu.\n");
}

bool saadaKrahhifail(const QString& toorFail, const QString& kaust, const QString& programmiNimi,
                     const KrahhiSaatja& saada)
{
    QFile f(toorFail);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray sisu = f.readAll();
    f.close();
    // Gone before it is read, so that one the reader cannot handle is never tried again.
    if (!QFile::remove(toorFail))
        return false;
    const std::optional<Krahhifail> krahh = loeKrahhifail(sisu);
    const QString raport = krahh ? loetavRaport(*krahh) : loetamatuRaport(QFileInfo(toorFail).fileName());
    const QString raportiFail = raportiFailiNimi(kaust, programmiNimi,
                                                 krahh && krahh->aeg.isValid() ? krahh->aeg : QDateTime::currentDateTime());
    QString teade = QStringLiteral("Programmi eelmine käivitus lõppes krahhiga");
    if (krahh)
        teade += QStringLiteral(": signaal ") + signaaliKirjeldus(*krahh);
    if (kirjutaRaportiFail(raportiFail, raport))
        teade += QStringLiteral(". Aruanne: ") + QFileInfo(raportiFail).fileName();
    else
        teade += QStringLiteral(". Aruannet ei saanud kirjutada faili ") + raportiFail;
    saada(teade, raport);
    return true;
}

}  // namespace

QStringList MaskeeritudKasurida(const QStringList& argumendid)
{
    QStringList tulemus = argumendid;
    for (int i = 0; i + 1 < tulemus.size(); ++i) {
        const QString nimi = tulemus[i].toUpper();
        if ((nimi == QLatin1String("-U") || nimi == QLatin1String("-P"))
            && !tulemus[i + 1].startsWith(QLatin1Char('-'))) {
            tulemus[i + 1] = QStringLiteral("***");
            ++i;
        }
    }
    return tulemus;
}

void PaigaldaKrahhiRaportija(const QString& kaust, const QString& programmiNimi, KrahhiKonks uusKonks)
{
    std::call_once(g_paigaldatud, [&] {
        g_raportiKaust = kaust;
        g_raportiNimi = programmiNimi;
        g_konks = std::move(uusKonks);
        valmistaFailiteed(kaust, programmiNimi);
        // The first call loads the unwinder: here, not in a signal handler.
        void* kaader[1];
        backtrace(kaader, 1);
        paigaldaSignaalid();
        std::set_terminate(lopetamiseKasitleja);
    });
}

int SaadaVarasemadKrahhid(const QString& kaust, const QString& programmiNimi, const KrahhiSaatja& saada)
{
    const QDir dir(kaust);
    const QStringList failid = dir.entryList({programmiNimi + QStringLiteral("_krahh_*") + QLatin1String(kToorLaiend)},
                                             QDir::Files, QDir::Name);
    int saadetud = 0;
    g_loebKrahhifaili = true;
    for (const QString& fail : failid)
        saadetud += saadaKrahhifail(dir.filePath(fail), kaust, programmiNimi, saada) ? 1 : 0;
    g_loebKrahhifaili = false;
    return saadetud;
}

}  // namespace tamme
