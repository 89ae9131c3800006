#include "frame/KrahhiRaportija.h"

#include "frame/common/Vead.h"
#include "platform/Platform.h"

#define BACKWARD_HAS_DW 1
#include <backward.hpp>

#include <QDateTime>
#include <QFile>

#include <csignal>
#include <cstring>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tamme {

namespace {

QString raportiKaust;
QString raportiNimi;
KrahhiKonks konks;
std::once_flag paigaldatud;
std::atomic<bool> raporteerib{false};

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

QString loimeKirjeldus()
{
    char nimi[32] = {};
    pthread_getname_np(pthread_self(), nimi, sizeof nimi);
    return QString::number(long(syscall(SYS_gettid))) + QStringLiteral(" (") + QString::fromLocal8Bit(nimi)
        + QLatin1Char(')');
}

QString pinuJalg()
{
    backward::StackTrace pinu;
    pinu.load_here(64);
    pinu.skip_n_firsts(3);
    backward::Printer printer;
    printer.color_mode = backward::ColorMode::never;
    printer.address = true;
    std::ostringstream out;
    printer.print(pinu, out);
    return QString::fromStdString(out.str());
}

void kirjutaRaport(const QString& tekst)
{
    const QString fail = raportiKaust + QLatin1Char('/') + raportiNimi + QStringLiteral("_krahh_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss_zzz")) + QStringLiteral(".txt");
    const int fd = platform::openOwnerOnlyFile(QFile::encodeName(fail).constData(), O_WRONLY | O_APPEND);
    if (fd >= 0) {
        const QByteArray baidid = tekst.toUtf8();
        [[maybe_unused]] const ssize_t kirjutatud = ::write(fd, baidid.constData(), size_t(baidid.size()));
        ::close(fd);
    }
    std::fputs(tekst.toLocal8Bit().constData(), stderr);
}

void signaaliKasitleja(int signaal, siginfo_t*, void*)
{
    if (!raporteerib.exchange(true))
        kirjutaRaport(KoostaKrahhiRaport(signaal, QString::fromLocal8Bit(strsignal(signaal))));
    std::signal(signaal, SIG_DFL);
    std::raise(signaal);
}

void lopetamiseKasitleja()
{
    if (!raporteerib.exchange(true)) {
        QString pohjus = QStringLiteral("Käsitlemata erind");
        QString klass = QStringLiteral("Exception");
        std::exception_ptr erind = std::current_exception();
        const std::exception* e = nullptr;
        try {
            if (erind)
                std::rethrow_exception(erind);
        } catch (const Exception& own) {
            e = &own;
            klass = own.className();
            pohjus += QStringLiteral(": ") + own.message();
            const QString raport = KoostaKrahhiRaport(0, pohjus);
            kirjutaRaport(raport);
            if (konks)
                konks(klass, e, raport);
        } catch (const std::exception& other) {
            pohjus += QStringLiteral(": ") + QString::fromUtf8(other.what());
            const QString raport = KoostaKrahhiRaport(0, pohjus);
            kirjutaRaport(raport);
            if (konks)
                konks(klass, &other, raport);
        } catch (...) {
            kirjutaRaport(KoostaKrahhiRaport(0, pohjus));
        }
        if (!erind)
            kirjutaRaport(KoostaKrahhiRaport(0, pohjus));
    }
    std::abort();
}

void paigaldaSignaalid()
{
    static std::vector<char> altStack(4 << 20);
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_sigaction = signaaliKasitleja;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(s, &sa, nullptr);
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

QString KoostaKrahhiRaport(int signaal, const QString& pohjus)
{
    QString tekst;
    tekst += QStringLiteral("Aeg: ") + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz"))
        + QLatin1Char('\n');
    if (signaal != 0)
        tekst += QStringLiteral("Signaal: ") + QString::number(signaal) + QStringLiteral(" (") + pohjus
            + QStringLiteral(")\n");
    else
        tekst += QStringLiteral("Põhjus: ") + pohjus + QLatin1Char('\n');
    tekst += QStringLiteral("Lõim: ") + loimeKirjeldus() + QLatin1Char('\n');
    tekst += QStringLiteral("Käsurida: ") + MaskeeritudKasurida(protsessiKasurida()).join(QLatin1Char(' '))
        + QLatin1Char('\n');
    tekst += QStringLiteral("Pinu:\n") + pinuJalg();
    return tekst;
}

void PaigaldaKrahhiRaportija(const QString& kaust, const QString& programmiNimi, KrahhiKonks uusKonks)
{
    std::call_once(paigaldatud, [&] {
        raportiKaust = kaust;
        raportiNimi = programmiNimi;
        konks = std::move(uusKonks);
        paigaldaSignaalid();
        std::set_terminate(lopetamiseKasitleja);
    });
}

}  // namespace tamme
