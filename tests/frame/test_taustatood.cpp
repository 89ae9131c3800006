// The background watches on the embedded database: the log level the
// database holds for the program, the information message once per run, and
// the warning before the session end given with -SE.

#include "frame/Abaas.h"
#include "frame/Rakendus.h"
#include "frame/Taustatood.h"
#include "frame/common/Vead.h"
#include "frame/log/TLogger.h"
#include "frame/threads/TammeThread.h"
#include "frame/threads/UiThread.h"
#include "tests/frame/test_yhendus_abi.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <unistd.h>

using namespace tamme;
using log::TLogLevel;
using tamme::test::AbaasFixture;

namespace {

class Taust : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::logiSisse(f);
        ASSERT_EQ(dm().DialoogId(), 1);
    }
    TdmAbaas& dm() { return f.dm(); }
    log::TLogger& logija() { return *dm().Logija(); }

    // The texts of the log rows written so far.
    QStringList logiRead()
    {
        QCoreApplication::processEvents();
        auto yhendus = f.baas().connect();
        db::Query q(yhendus.get());
        q.setSql(QStringLiteral("SELECT Teade FROM DEBUG ORDER BY DebugId"));
        q.open();
        QStringList read;
        for (q.first(); !q.eof(); q.next())
            read << q.value(0).toString();
        return read;
    }

    static int arv(const QStringList& read, const QString& osa)
    {
        return int(std::count_if(read.begin(), read.end(), [&](const QString& r) { return r.contains(osa); }));
    }

    AbaasFixture f;
};

TEST_F(Taust, TheLogLevelOfTheProgramsRowIsApplied)
{
    const struct {
        QString debug;  // the DIALOOG row's value, or a missing row
        TLogLevel tase;
        bool muutus;
        bool kolmRida;
        QString nimi;
    } juhud[] = {
        {QStringLiteral("1"), TLogLevel::llDEBUG, true, true, QStringLiteral("DEBUG")},
        {QStringLiteral("NULL"), TLogLevel::llDEBUG, true, true, QStringLiteral("DEBUG")},
        {QStringLiteral("9"), TLogLevel::llDEBUG, true, true, QStringLiteral("DEBUG")},
        {QStringLiteral("4"), TLogLevel::llERROR, true, true, QStringLiteral("ERROR")},
        {QStringLiteral("6"), TLogLevel::llOFF, true, false, QString()},
        {QStringLiteral("-1"), TLogLevel::llOFF, true, false, QString()},
        {QString(), TLogLevel::llINFO, false, false, QString()},
    };
    for (const auto& j : juhud) {
        SCOPED_TRACE(j.debug.toStdString());
        logija().SetLevel(TLogLevel::llINFO);
        TRakendus::SeaVeaKasitleja({});
        ProtsessiId = 0;
        if (j.debug.isEmpty())
            dm().SetDialoogId(999);
        else
            f.baas().exec(QStringLiteral("UPDATE DIALOOG SET Debug = %1").arg(j.debug));
        const int enne = int(logiRead().size());

        dm().KasDebugRezhiimis();
        const QStringList uued = logiRead().mid(enne);

        EXPECT_EQ(logija().GetLevel(), j.tase);
        EXPECT_EQ(ProtsessiId == int(::getpid()), j.muutus);
        EXPECT_EQ(arv(uued, QStringLiteral("Abaas.ProcessId=")), j.muutus ? 1 : 0);
        EXPECT_EQ(arv(uued, QStringLiteral("Vana log level oli 2 . Uus log level on")), j.kolmRida ? 1 : 0);
        if (j.kolmRida) {
            EXPECT_EQ(arv(uued, QStringLiteral("TdmAbaas: uus log level on ") + j.nimi), 1);
            EXPECT_EQ(arv(uued, QStringLiteral("Teavitame programmis loodud loggereid")), 1);
        }
        EXPECT_TRUE(TRakendus::OnVeaKasitleja());
        dm().SetDialoogId(1);
    }
}

TEST_F(Taust, TheSameLevelAgainSendsNothing)
{
    f.baas().exec(QStringLiteral("UPDATE DIALOOG SET Debug = 3"));
    dm().KasDebugRezhiimis();
    const int enne = int(logiRead().size());
    ProtsessiId = 0;
    dm().KasDebugRezhiimis();
    EXPECT_EQ(logija().GetLevel(), TLogLevel::llWARN);
    EXPECT_EQ(ProtsessiId, 0);
    EXPECT_EQ(int(logiRead().size()), enne);
}

TEST_F(Taust, InDebugModeTheLogNamesTheLevelReadFromTheRow)
{
    logija().SetLevel(TLogLevel::llDEBUG);
    f.baas().exec(QStringLiteral("UPDATE DIALOOG SET Debug = 3"));
    const int enne = int(logiRead().size());
    dm().KasDebugRezhiimis();
    EXPECT_EQ(arv(logiRead().mid(enne), QStringLiteral("TdmAbaas: dmAbaas.SetDebugRezhiim() Level=3")), 1);
    EXPECT_EQ(logija().GetLevel(), TLogLevel::llWARN);
}

TEST_F(Taust, AnUnreachableDatabaseAppliesInfo)
{
    logija().SetLevel(TLogLevel::llDEBUG);
    f.baas().takeOffline();
    dm().KasDebugRezhiimis();
    QCoreApplication::processEvents();
    EXPECT_EQ(logija().GetLevel(), TLogLevel::llINFO);
    f.baas().bringOnline();
}

TEST_F(Taust, ThePollSkipsItsWork)
{
    const std::function<void()> seaded[] = {
        [this] {
            dm().Options.KasDebugThreadLubatud = false;
            dm().AvaldaToolistele();
        },
        [] { Katkestatud = true; },
        [this] { dm().dbRaAndm.close(); },
    };
    for (const auto& sea : seaded) {
        sea();
        TRakendus::SeaVeaKasitleja({});
        f.baas().exec(QStringLiteral("UPDATE DIALOOG SET Debug = 1"));
        dm().KasDebugRezhiimis();
        QCoreApplication::processEvents();
        EXPECT_EQ(logija().GetLevel(), TLogLevel::llINFO);
        EXPECT_FALSE(TRakendus::OnVeaKasitleja());
        Katkestatud = false;
        dm().Options.KasDebugThreadLubatud = true;
        dm().AvaldaToolistele();
        if (!dm().dbRaAndm.connected())
            dm().dbRaAndm.open();
    }
}

TEST_F(Taust, TheInformationMessageShowsOncePerRun)
{
    f.baas().exec(QStringLiteral("DELETE FROM INFOTEADE"));
    dm().Options.KasInfoTeatedLubatud = true;
    dm().AvaldaToolistele();
    dm().taustatood().KuvaInfoTeated();
    EXPECT_TRUE(f.dialoogid().shown.empty());  // nothing to show: the next run asks again
    EXPECT_FALSE(dm().Programm.InfoTeadeKuvatud);

    f.baas().exec(QStringLiteral("INSERT INTO INFOTEADE (Tekst) VALUES ('<b>Hooldus</b> kell 22')"));
    // From the worker, as the program runs it.
    dm().taustatood().FInfoTeatedThread->Start();
    threads::waitServingUi([this] { return !f.dialoogid().shown.empty(); });
    dm().taustatood().KuvaInfoTeated();
    ASSERT_EQ(f.dialoogid().shown.size(), 1u);
    EXPECT_EQ(f.dialoogid().shown[0].request.kind, platform::DialogKind::Information);
    EXPECT_EQ(f.dialoogid().shown[0].request.text, QStringLiteral("<b>Hooldus</b> kell 22"));
    EXPECT_TRUE(dm().Programm.InfoTeadeKuvatud);
}

// The worker's own read fails: the operator finds why in the log, and the next run asks again.
TEST_F(Taust, AFailedReadOfTheInformationMessageIsLoggedAndShowsNothing)
{
    f.baas().exec(QStringLiteral("ALTER TABLE INFOTEADE RENAME TO INFOTEADE_VANA"));
    dm().Options.KasInfoTeatedLubatud = true;
    dm().AvaldaToolistele();
    dm().taustatood().KuvaInfoTeated();
    EXPECT_TRUE(f.dialoogid().shown.empty());
    EXPECT_FALSE(dm().Programm.InfoTeadeKuvatud);
    EXPECT_EQ(arv(logiRead(), QStringLiteral("quInfoteated avamine ebaõnnestus")), 1);
}

TEST_F(Taust, InSilentModeTheInformationMessageIsLogged)
{
    VaikneRezhiim = true;
    dm().Options.KasInfoTeatedLubatud = true;
    dm().AvaldaToolistele();
    dm().taustatood().KuvaInfoTeated();
    EXPECT_TRUE(f.dialoogid().shown.empty());
    EXPECT_TRUE(dm().Programm.InfoTeadeKuvatud);
    EXPECT_EQ(arv(logiRead(), QStringLiteral("Kiirvaade on demoandmetega")), 1);
}

// ---- the session end ----

// A time zone far from UTC, so that a reading in the wrong basis shows.
class Ajavoond {
public:
    Ajavoond() : m_vana(qgetenv("TZ"))
    {
        qputenv("TZ", "XYZ-5");
        ::tzset();
    }
    ~Ajavoond()
    {
        if (m_vana.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_vana);
        ::tzset();
    }

private:
    QByteArray m_vana;
};

TEST(SessiooniLopuaeg, IsoTextsAreReadAsInstants)
{
    Ajavoond tsoon;
    const QDateTime kohalik(QDate(2026, 12, 12), QTime(10, 0));
    const struct {
        QString tekst;
        QDateTime oodatud;
    } juhud[] = {
        {QString(), QDateTime()},
        {QStringLiteral("2026-12-12T10:00:00"), kohalik},
        {QStringLiteral("2026-12-12T05:00:00Z"), kohalik},
        {QStringLiteral("2026-12-12T07:00:00+02:00"), kohalik},
        {QStringLiteral("2026-12-12T05:00:00.250Z"), kohalik.addMSecs(250)},
        {QStringLiteral("2026-12-12"), QDateTime(QDate(2026, 12, 12), QTime(0, 0))},
    };
    for (const auto& j : juhud) {
        const QDateTime aeg = LoeSessiooniLopuaeg(j.tekst);
        EXPECT_EQ(aeg, j.oodatud) << qPrintable(j.tekst);
        if (aeg.isValid()) {
            EXPECT_EQ(aeg.toString(QStringLiteral("hh:mm")), j.oodatud.toString(QStringLiteral("hh:mm")));
        }
    }
    for (const QString& vigane : {QStringLiteral("homme"), QStringLiteral("2026-13-01T10:00"), QStringLiteral("12.12.2026")})
        EXPECT_THROW(LoeSessiooniLopuaeg(vigane), Exception) << qPrintable(vigane);
    EXPECT_EQ(KuupaevTekstiks(kohalik), QStringLiteral("12.12.2026 10:00"));
    EXPECT_EQ(KuupaevTekstiks(QDateTime(QDate(2026, 12, 12), QTime(0, 0))), QStringLiteral("12.12.2026"));
}

TEST_F(Taust, TheSessionWarningShowsOnceWithin15Minutes)
{
    Ajavoond tsoon;
    const QDateTime praegu = QDateTime::currentDateTime();
    const QDateTime utc = praegu.toUTC();
    const struct {
        QString se;
        bool hoiatus;
    } juhud[] = {
        {praegu.addSecs(10 * 60).toString(Qt::ISODate), true},
        {praegu.addSecs(-14 * 60).toString(Qt::ISODate), true},
        {praegu.addSecs(-20 * 60).toString(Qt::ISODate), false},
        {utc.addSecs(10 * 60).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z'), true},
        {utc.addSecs(-20 * 60).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z'), false},
        {utc.addSecs(2 * 3600 + 10 * 60).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("+02:00"),
         true},
    };
    for (const auto& j : juhud) {
        SCOPED_TRACE(j.se.toStdString());
        f.dialoogid().shown.clear();
        dm().taustatood().FSessiooniLopuAeg = j.se;
        dm().AvaldaToolistele();
        dm().taustatood().FSessiooniKestvuseKontrollThread =
            std::make_unique<threads::TTammeThread>(5000, [] {}, QStringLiteral("SessiooniKestvuseKontroll"));
        dm().taustatood().KontrolliSessiooniKestvust();
        EXPECT_EQ(f.dialoogid().shown.size(), j.hoiatus ? 1u : 0u);
        EXPECT_EQ(dm().taustatood().FSessiooniKestvuseKontrollThread->Terminated(), j.hoiatus);
        if (j.hoiatus) {
            EXPECT_EQ(f.dialoogid().shown[0].request.text,
                      QStringLiteral("Teie sessioon aegub ") + KuupaevTekstiks(dm().GetSessiooniLopuaeg())
                          + QStringLiteral(". Sessiooni uuendamiseks sulgege kõik Tamme programmid ning logige "
                                           "uuesti Solvik kaudu sisse"));
        }
    }
}

TEST_F(Taust, TheSessionWorkerWarnsOnceThenEnds)
{
    dm().taustatood().FSessiooniLopuAeg = QDateTime::currentDateTime().addSecs(600).toString(Qt::ISODate);
    dm().AvaldaToolistele();
    dm().taustatood().FSessiooniKestvuseKontrollThread->Start();
    threads::waitServingUi([this] { return dm().taustatood().FSessiooniKestvuseKontrollThread->Finished(); });
    EXPECT_EQ(f.dialoogid().shown.size(), 1u);
    EXPECT_FALSE(dm().taustatood().FSessiooniKestvuseKontrollThread->FatalException());
}

TEST_F(Taust, AMalformedSessionEndEndsTheWorkerSilently)
{
    dm().taustatood().FSessiooniLopuAeg = QStringLiteral("pärast lõunat");
    dm().AvaldaToolistele();
    dm().taustatood().FSessiooniKestvuseKontrollThread->Start();
    threads::waitServingUi([this] { return dm().taustatood().FSessiooniKestvuseKontrollThread->Finished(); });
    EXPECT_TRUE(dm().taustatood().FSessiooniKestvuseKontrollThread->FatalException());
    EXPECT_TRUE(f.dialoogid().shown.empty());
}

}  // namespace
