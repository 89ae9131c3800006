#include "frame/Taustatood.h"

#include "frame/Abaas.h"
#include "frame/Rakendus.h"
#include "frame/ToolisteVaade.h"
#include "frame/Uuendamine.h"
#include "frame/VeaRaportid.h"
#include "frame/common/Vead.h"
#include "frame/log/ProcessMessages.h"
#include "frame/log/TLogger.h"
#include "frame/threads/TammeThread.h"
#include "frame/threads/ThreadDatasetOpener.h"
#include "frame/threads/UiThread.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>

#include <unistd.h>

namespace tamme {

namespace {

const QString kKlass = QStringLiteral("TdmAbaas");

struct TasemeTeade {
    log::TLogLevel tase;
    const char* nimi;
};

// The level at which a change to each level is announced, and its name.
constexpr TasemeTeade kTasemeTeated[] = {
    {log::TLogLevel::llALL, "ALL"},     {log::TLogLevel::llDEBUG, "DEBUG"}, {log::TLogLevel::llINFO, "INFO"},
    {log::TLogLevel::llWARN, "WARN"},   {log::TLogLevel::llERROR, "ERROR"}, {log::TLogLevel::llFATAL, "FATAL"},
};

log::TLogLevel teatamiseTase(log::TLogLevel uus)
{
    return uus <= log::TLogLevel::llINFO ? log::TLogLevel::llINFO : uus;
}

void silumisRida(const ToolisteVaade& vaade, const QString& tekst)
{
    if (vaade.logija)
        vaade.logija->Debug(kKlass + tekst);
}

}  // namespace

QDateTime LoeSessiooniLopuaeg(const QString& tekst)
{
    if (tekst.isEmpty())
        return {};
    QDateTime aeg = QDateTime::fromString(tekst, Qt::ISODateWithMs);
    if (!aeg.isValid()) {
        const QDate paev = QDate::fromString(tekst, Qt::ISODate);
        if (paev.isValid())
            aeg = paev.startOfDay();
    }
    if (!aeg.isValid())
        throw Exception(QStringLiteral("Sessiooni lõpuaeg '") + tekst + QStringLiteral("' ei ole ISO 8601 kujul"));
    // An offset or "Z" names the instant; a time without a zone is local time.
    return aeg.toLocalTime();
}

QString KuupaevTekstiks(const QDateTime& aeg)
{
    if (aeg.time() == QTime(0, 0))
        return aeg.toString(QStringLiteral("dd.MM.yyyy"));
    return aeg.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

const QString sql::kKasDebug =
    QStringLiteral("SELECT Kuupaev, CASE WHEN ISNULL(Debug,1) < 7 THEN ISNULL(Debug,1) ELSE 1 END "
                   "AS Debug FROM DIALOOG\r\nWHERE DialoogID = :DialoogID");
const QString sql::kInfoteated = QStringLiteral("exec pr_LeiaInfoTeated");

Taustatood::Taustatood(TdmAbaas& dm, const ToolisteVaateHoidja& vaated, Uuendamine& uuendamine)
    : m_dm(dm), m_vaated(vaated), m_uuendamine(uuendamine)
{
    quKasDebug.setSql(sql::kKasDebug);
    quInfoteated.setSql(sql::kInfoteated);
}

Taustatood::~Taustatood()
{
    PeataToolised();
}

void Taustatood::LooToolised()
{
    struct Toolis {
        const char* silumisTekst;
        int intervall;
        const char* nimi;
        const char* veaTekst;
        std::unique_ptr<threads::TTammeThread> Taustatood::*vali;
        std::function<void()> tegevus;
    };
    const Toolis toolised[] = {
        {": FDebugThread := TTammeThread.Create()", 60000, "DebugThread",
         "Debug threadi loomine ebaõnnestus: Täpsemalt: ", &Taustatood::FDebugThread,
         [this] { DebugThreadiTegevus(); }},
        {": FInfoTeatedThread := TTammeThread.Create()", 60000, "InfoTeatedThread",
         "InfoTeated threadi loomine ebaõnnestus: Täpsemalt: ", &Taustatood::FInfoTeatedThread,
         [this] { InfoTeadeteThreadiTegevus(); }},
        {": FSessiooniKestvuseKontrollThread := TTammeThread.Create()", 5000, "SessiooniKestvuseKontroll",
         "SessiooniKestvuseKontroll threadi loomine ebaõnnestus: Täpsemalt: ",
         &Taustatood::FSessiooniKestvuseKontrollThread, [this] { KontrolliSessiooniKestvust(); }},
    };
    const auto vaade = m_vaated.vaade();
    for (const Toolis& t : toolised) {
        try {
            silumisRida(*vaade, QString::fromUtf8(t.silumisTekst));
            auto toolis = std::make_unique<threads::TTammeThread>(t.intervall, t.tegevus, QString::fromUtf8(t.nimi));
            toolis->SetRunThreadOnStart(true);
            this->*t.vali = std::move(toolis);
        } catch (const std::exception& e) {
            m_dm.Katkesta(QString::fromUtf8(t.veaTekst) + exceptionMessage(e));
            return;
        }
    }
}

void Taustatood::PeataToolised()
{
    for (auto* vali : {&FDebugThread, &FInfoTeatedThread, &FSessiooniKestvuseKontrollThread}) {
        if (!*vali)
            continue;
        (*vali)->StopThread();
        if ((*vali)->Started())
            (*vali)->WaitFor();
        vali->reset();
    }
}

bool Taustatood::rakendusLopetab() const
{
    return LopetamineSoovitud || QCoreApplication::closingDown();
}

// ---- the log level ----

void Taustatood::DebugThreadiTegevus()
{
    const auto vaade = m_vaated.vaade();
    silumisRida(*vaade, QStringLiteral(": FDebugThread.Run(): TriggerUusVersioonEvent"));
    m_uuendamine.TriggerUusVersioonEvent(*vaade);
    silumisRida(*vaade, QStringLiteral(": FDebugThread.Run(): KasDebugRezhiimis"));
    KasDebugRezhiimis();
}

void Taustatood::KasDebugRezhiimis()
{
    const auto vaade = m_vaated.vaade();
    if (rakendusLopetab() || !vaade->debugLubatud || Katkestatud || !vaade->yhendatud)
        return;
    quKasDebug.close();
    try {
        loeLogiTase(*vaade);
    } catch (const std::exception& e) {
        if (vaade->logija)
            vaade->logija->Error(kKlass + QStringLiteral(": logileveli muutmine ebaõnnestus. Täpsemalt: ")
                                 + exceptionMessage(e));
        SetDebugRezhiim(log::TLogLevel::llINFO);
    }
    quKasDebug.close();
    paigaldaVeaKasitleja();
}

void Taustatood::loeLogiTase(const ToolisteVaade& vaade)
{
    threads::TThreadDatasetOpener avaja;
    quKasDebug.params().setValue(QStringLiteral("DialoogID"), vaade.dialoogId);
    avaja.SetConnectionString(vaade.yhendusstring);
    avaja.SetLogger(PohiLogija);
    avaja.OpenDataset(quKasDebug, QStringLiteral("quKasDebug"));
    avaja.WaitUntilDatasetOpen(quKasDebug, QStringLiteral("quKasDebug"));
    if (!quKasDebug.isOpen() || quKasDebug.isEmpty()) {
        SetDebugRezhiim(log::TLogLevel::llINFO);
        return;
    }
    const int tase = quKasDebug.value(QStringLiteral("Debug")).toInt();
    silumisRida(vaade, QStringLiteral(": dmAbaas.SetDebugRezhiim() Level=") + QString::number(tase));
    SetDebugRezhiim(static_cast<log::TLogLevel>(static_cast<quint8>(tase)));
}

void Taustatood::paigaldaVeaKasitleja()
{
    TdmAbaas* const dm = &m_dm;
    TRakendus::SeaVeaKasitleja(
        [dm](const QObject* saatja, const std::exception& e) { dm->veaRaportid().RakenduseVeaKasitleja(saatja, e); });
}

void Taustatood::SetDebugRezhiim(log::TLogLevel level)
{
    log::TLogger* const logija = m_vaated.vaade()->logija;
    const log::TLogLevel vana = logija ? logija->GetLevel() : log::TLogLevel::llINFO;
    if (level == vana)
        return;
    ProtsessiId = int(::getpid());
    if (logija)
        logija->Info(QStringLiteral("Abaas.ProcessId=") + QString::number(ProtsessiId));
    // The loggers of this process apply it on the user-interface thread; until
    // then the old level filters the lines below.
    log::broadcastProcessMessage(FLogLevelChange, quintptr(ProtsessiId.load()), qintptr(level));
    teataTasemeMuutusest(logija, vana, level);
}

void Taustatood::teataTasemeMuutusest(log::TLogger* logija, log::TLogLevel vana, log::TLogLevel uus) const
{
    if (!logija)
        return;
    for (const TasemeTeade& t : kTasemeTeated) {
        if (t.tase != uus)
            continue;
        const log::TLogLevel kuhu = teatamiseTase(uus);
        logija->Logi(kKlass + QStringLiteral(": Vana log level oli ") + QString::number(int(vana))
                         + QStringLiteral(" . Uus log level on ") + QString::number(int(uus)),
                     QString(), std::nullopt, kuhu);
        logija->Logi(kKlass + QStringLiteral(": uus log level on ") + QString::fromLatin1(t.nimi), QString(),
                     std::nullopt, kuhu);
        logija->Logi(kKlass + QStringLiteral(": Teavitame programmis loodud loggereid nende uuest log levelist."),
                     QString(), std::nullopt, kuhu);
    }
}

// ---- the information message ----

void Taustatood::InfoTeadeteThreadiTegevus()
{
    KuvaInfoTeated();
    silumisRida(*m_vaated.vaade(), QStringLiteral(": FInfoTeatedThread.Run(): KuvaInfoTeated"));
}

void Taustatood::KuvaInfoTeated()
{
    const auto vaade = m_vaated.vaade();
    if (rakendusLopetab() || Katkestatud || !vaade->yhendatud || !vaade->infoTeatedLubatud || m_infoTeadeKuvatud)
        return;
    threads::TThreadDatasetOpener avaja;
    quInfoteated.close();
    avaja.SetConnectionString(vaade->yhendusstring);
    avaja.SetLogger(PohiLogija);
    avaja.OpenDataset(quInfoteated, QStringLiteral("quInfoteated"));
    avaja.WaitUntilDatasetOpen(quInfoteated, QStringLiteral("quInfoteated"));
    if (!quInfoteated.isOpen() || quInfoteated.isEmpty())
        return;
    quInfoteated.first();
    const QString teated = quInfoteated.value(QStringLiteral("InfoTeated")).toString();
    if (teated.isEmpty())
        return;
    m_infoTeadeKuvatud = true;
    naitaInfoTeated(*vaade, teated);
}

void Taustatood::naitaInfoTeated(const ToolisteVaade& vaade, const QString& teated)
{
    threads::synchronize([this, &teated] {
        m_dm.Programm.InfoTeadeKuvatud = true;
        if (!VaikneRezhiim)
            platform::showMessage(platform::DialogKind::Information, teated);
    });
    if (VaikneRezhiim && vaade.logija)
        vaade.logija->Info(teated);
}

// ---- the session end ----

QDateTime Taustatood::GetSessiooniLopuaeg() const
{
    return LoeSessiooniLopuaeg(FSessiooniLopuAeg);
}

void Taustatood::KontrolliSessiooniKestvust()
{
    if (rakendusLopetab() || Katkestatud)
        return;
    const auto vaade = m_vaated.vaade();
    if (vaade->yhendatud) {
        const QDateTime lopp = LoeSessiooniLopuaeg(vaade->sessiooniLopuaeg);
        // Both sides are instants, so a time with an offset compares right.
        const qint64 minutid = std::abs(QDateTime::currentDateTime().secsTo(lopp)) / 60;
        if (minutid < kHoiatuseMinutid) {
            const QString teade = QStringLiteral("Teie sessioon aegub ") + KuupaevTekstiks(lopp)
                + QStringLiteral(". Sessiooni uuendamiseks sulgege kõik Tamme programmid ning logige uuesti "
                                 "Solvik kaudu sisse");
            threads::synchronize([&teade] { platform::showMessage(platform::DialogKind::Information, teade); });
            if (FSessiooniKestvuseKontrollThread)
                FSessiooniKestvuseKontrollThread->StopThread();
        }
    }
    silumisRida(*vaade, QStringLiteral(": FSessiooniKestvuseKontrollThread.Run()"));
}

// The data module's public names for this concern.
void TdmAbaas::KasDebugRezhiimis() { m_taustatood->KasDebugRezhiimis(); }
void TdmAbaas::SetDebugRezhiim(log::TLogLevel level) { m_taustatood->SetDebugRezhiim(level); }
QDateTime TdmAbaas::GetSessiooniLopuaeg() const { return m_taustatood->GetSessiooniLopuaeg(); }

}  // namespace tamme
