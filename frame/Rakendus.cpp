#include "frame/Rakendus.h"

#include "frame/AbaasGlobals.h"
#include "frame/common/Vead.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "platform/PlatformTexts.h"

#include <mutex>

namespace tamme {

namespace {

std::mutex kasitlejaLukk;
TRakendus::VeaKasitleja kasitleja;

void vaikimisiKuva(const std::exception& e)
{
    platform::showMessage(platform::DialogKind::Error, exceptionMessage(e));
}

log::TLogLevel vaikseTeateTase(platform::DialogKind liik)
{
    switch (liik) {
    case platform::DialogKind::Error: return log::TLogLevel::llERROR;
    case platform::DialogKind::Warning: return log::TLogLevel::llWARN;
    default: return log::TLogLevel::llINFO;
    }
}

// What a dialog would have said to a person goes to the log in silent mode.
void logiVaikneTeade(platform::DialogKind liik, const QString& tekst)
{
    const log::ILogiPtr logija = PohiLogija;
    if (logija)
        logija->Logi(tekst, QString(), std::nullopt, vaikseTeateTase(liik));
    else
        qWarning("%s", qUtf8Printable(tekst));
}

}  // namespace

TRakendus::TRakendus(int& argc, char** argv) : QApplication(argc, argv)
{
    // The platform's own texts speak the language of the regional settings.
    platform::installPlatformTexts(*this, platform::regionalFacts().userLocale);
    platform::setSilentSink(logiVaikneTeade);
}

bool TRakendus::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        NaitaErind(receiver, e);
    } catch (...) {
        NaitaErind(receiver, Exception(QStringLiteral("Tundmatu viga")));
    }
    return false;
}

void TRakendus::SeaVeaKasitleja(VeaKasitleja uus)
{
    const std::lock_guard lukk(kasitlejaLukk);
    kasitleja = std::move(uus);
}

bool TRakendus::OnVeaKasitleja()
{
    const std::lock_guard lukk(kasitlejaLukk);
    return bool(kasitleja);
}

void TRakendus::NaitaErind(const QObject* sender, const std::exception& e)
{
    VeaKasitleja praegune;
    {
        const std::lock_guard lukk(kasitlejaLukk);
        praegune = kasitleja;
    }
    try {
        if (praegune)
            praegune(sender, e);
        else
            vaikimisiKuva(e);
    } catch (...) {
        // Reporting an error never raises another.
    }
}

}  // namespace tamme
