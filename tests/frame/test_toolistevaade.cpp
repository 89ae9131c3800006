// The workers and the user-interface thread: the workers read only the
// snapshot the data module publishes, so the interface thread can reconnect,
// change the password and reload the session row while they run. Run under
// ThreadSanitizer, the races below fail the tests when a worker reads the
// data module itself.

#include "frame/Abaas.h"
#include "frame/IdentiteediSessioonid.h"
#include "frame/ParooliVahetus.h"
#include "frame/SessiooniParameetrid.h"
#include "frame/Taustatood.h"
#include "frame/ToolisteVaade.h"
#include "frame/YhenduseSundmused.h"
#include "frame/threads/UiThread.h"
#include "tests/frame/test_yhendus_abi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace tamme;
using tamme::test::AbaasFixture;

namespace {

// Runs `tegevus` on a thread of its own, again and again, until destroyed.
class KorduvToolis {
public:
    explicit KorduvToolis(std::function<void()> tegevus)
        : m_niit([this, tegevus = std::move(tegevus)] {
              while (!m_lopp) {
                  tegevus();
                  ++m_kordi;
              }
              m_valmis = true;
          })
    {
    }
    ~KorduvToolis()
    {
        m_lopp = true;
        // A hand-over the worker waits for must still run.
        threads::waitServingUi([this] { return m_valmis.load(); });
        m_niit.join();
    }
    KorduvToolis(const KorduvToolis&) = delete;
    KorduvToolis& operator=(const KorduvToolis&) = delete;

    int kordi() const { return m_kordi; }
    // Waits, serving hand-overs, until the worker has gone round at least n times more.
    void ootaRingid(int n)
    {
        const int siht = m_kordi + n;
        threads::waitServingUi([&] { return m_kordi >= siht; });
    }

private:
    std::atomic<bool> m_lopp{false};
    std::atomic<bool> m_valmis{false};
    std::atomic<int> m_kordi{0};
    std::thread m_niit;
};

class SmartIdKlient : public ISmartIDKlient {
public:
    QString Authenticate() override { return QStringLiteral("voti"); }
    QString GetWebServiceURL() const override { return QStringLiteral("https://127.0.0.1/sid"); }
};

class Toolised : public ::testing::Test {
protected:
    void SetUp() override { test::logiSisse(f); }
    TdmAbaas& dm() { return f.dm(); }
    std::shared_ptr<const ToolisteVaade> vaade() { return dm().vaadeToolistele(); }

    AbaasFixture f;
};

TEST_F(Toolised, TheSnapshotFollowsConnectsDisconnectsAndTheSessionRow)
{
    auto v = vaade();
    EXPECT_TRUE(v->yhendatud);
    EXPECT_EQ(v->yhendusstring, dm().ConnectionString());
    EXPECT_EQ(v->dialoogId, dm().DialoogId());
    EXPECT_EQ(v->isikukood, dm().SIsikukood);
    EXPECT_EQ(v->logija, dm().Logija());

    dm().dbRaAndm.close();
    EXPECT_FALSE(vaade()->yhendatud);
    EXPECT_TRUE(v->yhendatud) << "a snapshot once published never changes";

    dm().dbRaAndm.open();
    EXPECT_TRUE(vaade()->yhendatud);

    // A lost link is seen by the command that fails on it.
    f.baas().takeOffline();
    db::Query kask(&dm().dbRaAndm);
    kask.setSql(QStringLiteral("SELECT 1"));
    EXPECT_ANY_THROW(kask.open());
    EXPECT_FALSE(vaade()->yhendatud);
    f.baas().bringOnline();
    dm().yhenduseSundmused().TaasyhendaKuiOotel();
    EXPECT_TRUE(vaade()->yhendatud);
}

TEST_F(Toolised, AfterAPasswordChangeTheWorkersUseTheNewPassword)
{
    dm().parooliVahetus().MuudaParool(QStringLiteral("demo"), QStringLiteral("demo"), QStringLiteral("Parool123a"));
    const QString s = vaade()->yhendusstring;
    EXPECT_TRUE(s.contains(QStringLiteral("PASSWORD=Parool123a;"))) << qPrintable(s);
    EXPECT_FALSE(s.contains(QStringLiteral("OLD PASSWORD"))) << qPrintable(s);
    EXPECT_EQ(s, dm().ConnectionString());

    // A failed change leaves the workers the password that still opens.
    EXPECT_ANY_THROW(
        dm().parooliVahetus().MuudaParool(QStringLiteral("demo"), QStringLiteral("vale"), QStringLiteral("Parool456b")));
    EXPECT_EQ(vaade()->yhendusstring, dm().ConnectionString());
    EXPECT_FALSE(vaade()->yhendusstring.contains(QStringLiteral("Parool456b")));
}

TEST_F(Toolised, AChangeTheServerTookBeforeAFailureLeavesTheWorkersTheNewPassword)
{
    // A compulsory change: the login that takes the new password succeeds,
    // reading the session row after it fails, so nothing reopens afterwards.
    dm().dbRaAndm.close();
    f.baas().exec(QStringLiteral("UPDATE tamme_logins SET must_change = 1 WHERE name = 'demo'"));
    f.baas().exec(QStringLiteral("DELETE FROM tamme_routines WHERE name = 'sp_SessiooniParameetrid'"));
    EXPECT_ANY_THROW(
        dm().parooliVahetus().MuudaParool(QStringLiteral("demo"), QStringLiteral("demo"), QStringLiteral("Parool123a")));
    ASSERT_EQ(dm().Parool, QStringLiteral("Parool123a"));
    const QString s = vaade()->yhendusstring;
    EXPECT_EQ(s, dm().ConnectionString());
    EXPECT_TRUE(s.contains(QStringLiteral("PASSWORD=Parool123a;"))) << qPrintable(s);
    EXPECT_FALSE(s.contains(QStringLiteral("OLD PASSWORD"))) << qPrintable(s);
}

TEST_F(Toolised, APendingChangeNeverReachesTheWorkers)
{
    // As while the login that makes a compulsory change is under way.
    dm().PeabVahetamaParooli = true;
    dm().UusParool = QStringLiteral("Parool123a");
    ASSERT_TRUE(dm().ConnectionString().contains(QStringLiteral("OLD PASSWORD")));
    dm().AvaldaToolistele();
    const QString s = vaade()->yhendusstring;
    EXPECT_FALSE(s.contains(QStringLiteral("OLD PASSWORD"))) << qPrintable(s);
    EXPECT_FALSE(s.contains(QStringLiteral("Parool123a"))) << qPrintable(s);
    EXPECT_TRUE(s.contains(QStringLiteral("PASSWORD=demo;"))) << qPrintable(s);
}

// ---- races: each fails under ThreadSanitizer when a worker reads the module ----

TEST_F(Toolised, TheLogLevelWorkerRunsWhileTheConnectionIsReopened)
{
    KorduvToolis toolis([this] {
        dm().taustatood().KasDebugRezhiimis();
        dm().taustatood().KontrolliSessiooniKestvust();
    });
    for (int i = 0; i < 5; ++i) {
        dm().dbRaAndm.close();
        toolis.ootaRingid(1);
        dm().dbRaAndm.open();
        toolis.ootaRingid(1);
    }
    EXPECT_GE(toolis.kordi(), 10);
    EXPECT_TRUE(dm().dbRaAndm.connected());
}

TEST_F(Toolised, TheWorkersBuildTheirStringWhileThePasswordAndTheDataLinkChange)
{
    KorduvToolis toolis([this] { dm().taustatood().KasDebugRezhiimis(); });
    QString praegune = QStringLiteral("demo");
    for (int i = 0; i < 6; ++i) {
        const QString uus = i % 2 ? QStringLiteral("Parool456b") : QStringLiteral("Parool123a");
        dm().parooliVahetus().MuudaParool(QStringLiteral("demo"), praegune, uus);
        praegune = uus;
        // The data link is read again, as a host that changes it does.
        const int ring = toolis.kordi();
        while (toolis.kordi() < ring + 2) {
            dm().InitConnectionString(false);
            threads::serveHandOvers();
        }
    }
    EXPECT_TRUE(vaade()->yhendusstring.contains(QStringLiteral("PASSWORD=") + praegune + QLatin1Char(';')));
}

TEST_F(Toolised, TheIdentityCacheAnswersWhileTheSessionRowIsReloaded)
{
    dm().identiteediSessioonid().seaKliendiTehased(
        [](const QString&, const QString&) { return std::make_unique<SmartIdKlient>(); },
        [](const QString&, const QString&) { return std::unique_ptr<IMobiilIDKlient>(); });
    const QString url = QStringLiteral("https://127.0.0.1/sid");
    ASSERT_EQ(dm().GetSmartIDSessiooniVoti(url), QStringLiteral("voti"));
    KorduvToolis host([&] {
        dm().GetSmartIDSessiooniVoti(url);
        dm().KehtivSmartIDSessioonOlemas();
    });
    for (int i = 0; i < 30; ++i) {
        dm().sessiooniParameetrid().LaeSessiooniParameetrid();
        host.ootaRingid(1);
    }
    EXPECT_TRUE(dm().KehtivSmartIDSessioonOlemas());
}

}  // namespace
