// Around every connect and command: credentials handed to the driver, the
// transaction interface, the currency text, the session row, the busy cursor
// and the reopen after a lost link.

#include "frame/Abaas.h"
#include "frame/ServeriTeenused.h"
#include "frame/YhenduseSundmused.h"
#include "frame/common/Transaktsioon.h"
#include "frame/common/Vead.h"
#include "frame/log/TLogger.h"
#include "tests/frame/test_yhendus_abi.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace tamme;
using tamme::test::AbaasFixture;

namespace {

// Runs one statement through a fresh query on the module's own connection, so it passes through
// the command hooks; nothing is caught here, so a failed open reaches the caller as a
// db::DbException.
void kysi(TdmAbaas& dm, const QString& sql)
{
    db::Query q(&dm.dbRaAndm);
    q.setSql(sql);
    q.open();
}

// The two timestamps are one second apart on either side of the switch. Before it, "kr" comes back
// whatever the setting. From the switch on, only the value 1, given as an integer or as the text
// "1", keeps "kr", while 0, null and 2 all give "€".
TEST(Rahayhik, KroonBefore2011AndAfterwardsOnlyWhenTheSettingIsOne)
{
    const QDateTime vana(QDate(2010, 12, 31), QTime(23, 59, 59));
    const QDateTime uus(QDate(2011, 1, 1), QTime(0, 0));
    const struct {
        QDateTime aeg;
        QVariant seade;
        const char* oodatud;
    } juhud[] = {
        {vana, 0, "kr"}, {vana, QVariant(), "kr"}, {uus, 1, "kr"}, {uus, QStringLiteral("1"), "kr"},
        {uus, 0, "€"}, {uus, QVariant(), "€"}, {uus, 2, "€"},
    };
    // The timestamp is streamed on failure because several cases share the same setting.
    for (const auto& j : juhud)
        EXPECT_EQ(LeiaRahayhik(j.aeg, j.seade), QString::fromUtf8(j.oodatud)) << j.aeg.toString().toStdString();
}

// Each case gives a state, a message, a source and the expected verdict. With HY000, matching
// texts from SQL Server sources count as lost, but the same link-failure text from JET does not,
// nor does a lowercase "unspecified error" from the Native Client. The 08-class states count as
// lost whatever the source, even an empty one.
TEST(YhendusKadunud, ProviderTextsFromSqlServerSourcesAndConnectionStates)
{
    const QString nc = QStringLiteral("Microsoft SQL Server Native Client 11.0");
    const struct {
        const char* olek;
        const char* tekst;
        QString allikas;
        bool kadunud;
    } juhud[] = {
        {"HY000", "Communication link failure", nc, true},
        {"HY000", "Unspecified error", QStringLiteral("Microsoft OLE DB Driver for SQL Server"), true},
        {"HY000", "TCP: An existing connection was forcibly closed by the remote host.", QStringLiteral("Microsoft Cursor Engine"), true},
        {"HY000", "The service returned an E_FAIL status", nc, true},
        {"HY000", "Communication link failure", QStringLiteral("Microsoft JET Database Engine"), false},
        {"HY000", "unspecified error", nc, false},
        {"42000", "Incorrect syntax", nc, false},
        {"08S01", "Write to the server failed", QStringLiteral("FreeTDS"), true},
        {"08003", "Connection is closed", QStringLiteral("tamme.embedded"), true},
        {"08007", "Connection failure during transaction", QString(), true},
    };
    for (const auto& j : juhud)
        EXPECT_EQ(OnYhendusKadunud({db::DbError{QString::fromLatin1(j.olek), 0, QString::fromLatin1(j.tekst), j.allikas}}),
                  j.kadunud)
            << j.tekst;
    // An empty error list never counts as a lost link.
    EXPECT_FALSE(OnYhendusKadunud({}));
}

TEST(Sundmused, WillConnectHandsCredentialsAndTheStringToDriverAndLogger)
{
    AbaasFixture f;
    test::kirjutaBaasiUdl(f);
    TdmAbaas& dm = f.dm();
    dm.SetKasutajaNimi(QStringLiteral("demo"));
    dm.Parool = QStringLiteral("demo");
    dm.UusParool = QStringLiteral("Uus-Parool1");
    // The string is built after the credentials are set; the hook must hand this same string both
    // to the request and to the logger.
    dm.InitConnectionString(false);

    db::ConnectRequest r;
    dm.yhenduseSundmused().dbRaAndmWillConnect(r);
    EXPECT_EQ(r.userId, QStringLiteral("demo"));
    EXPECT_EQ(r.password, QStringLiteral("demo"));
    // Without PeabVahetamaParooli the request carries no new password, even though UusParool is
    // set.
    EXPECT_TRUE(r.newPassword.isEmpty());
    EXPECT_EQ(r.connectionString, dm.ConnectionString());
    EXPECT_EQ(dm.Logija()->ConnectionString(), r.connectionString);

    // With the flag on, the new password goes into the request and the connection string carries
    // the old and new passwords, in that order.
    dm.PeabVahetamaParooli = true;
    db::ConnectRequest muutus;
    dm.yhenduseSundmused().dbRaAndmWillConnect(muutus);
    EXPECT_EQ(muutus.newPassword, QStringLiteral("Uus-Parool1"));
    EXPECT_TRUE(muutus.connectionString.contains(QStringLiteral("OLD PASSWORD=demo;PASSWORD=Uus-Parool1;")));
}

TEST(Sundmused, IntegratedSecuritySetsNoCredentialsAndAsksTheServerForTheName)
{
    AbaasFixture f;
    test::kirjutaBaasiUdl(f, QStringLiteral(";Integrated Security=SSPI"));
    TdmAbaas& dm = f.dm();
    // A password set on the module must still not reach the request when SSPI is used.
    dm.Parool = QStringLiteral("ei lähe");
    dm.InitConnectionString(false);
    db::ConnectRequest r;
    dm.yhenduseSundmused().dbRaAndmWillConnect(r);
    EXPECT_TRUE(r.userId.isEmpty());
    EXPECT_TRUE(r.password.isEmpty());

    // Only after a real open is the user name filled in, from what the server reports for the
    // login.
    dm.dbRaAndm.open();
    EXPECT_FALSE(dm.KasutajaNimi().isEmpty());
    EXPECT_EQ(dm.KasutajaNimi(), dm.LoeSysteemiKasutaja());
}

TEST(Sundmused, AfterConnectPublishesTransactionsReadsSessionAndSettings)
{
    AbaasFixture::Valikud v;
    // The argument asks for xamidcard, but the test expects xamSecurityServer, because
    // OnKasutuselTurvaserver is set to 1 below.
    v.argumendid << QStringLiteral("-xauth") << QStringLiteral("xamidcard");
    AbaasFixture f(v);
    // Turns on both the kroon-after-2011 setting and the security-server setting before login.
    f.baas().exec(QStringLiteral("UPDATE ALGPARAMEETRID SET IntVal = 1 WHERE Nimetus IN ('Kiirvaade_Kasuta_krooni', 'OnKasutuselTurvaserver')"));
    // The "?" placeholder proves the connect hook rewrote the currency text rather than leaving a
    // value from an earlier test.
    SeaRahayhik(QStringLiteral("?"));
    TdmAbaas& dm = f.dm();
    test::logiSisse(f);

    // After login, the module is published as the global transaction interface. The session row
    // gives dialog and inserter id 1, and the logger receives the same dialog id.
    EXPECT_EQ(Transaktsioon(), &dm);
    EXPECT_EQ(Rahayhik(), QStringLiteral("kr"));
    EXPECT_EQ(dm.XteeAuthMethod(), TAuthMethod::xamSecurityServer);
    EXPECT_EQ(dm.DialoogId(), 1);
    EXPECT_EQ(dm.SisestajaId(), 1);
    EXPECT_EQ(dm.Logija()->DialoogID(), 1);

    // Closing the connection withdraws the transaction interface again.
    dm.dbRaAndm.close();
    EXPECT_EQ(Transaktsioon(), nullptr);
}

TEST(Sundmused, EuroAfter2011WithoutTheKroonSetting)
{
    AbaasFixture f;
    SeaRahayhik(QStringLiteral("?"));
    test::logiSisse(f);
    EXPECT_EQ(Rahayhik(), QStringLiteral("€"));
    // With neither the argument nor the setting, the authentication method stays unset.
    EXPECT_EQ(f.dm().XteeAuthMethod(), TAuthMethod::xamNotSet);
}

TEST(Sundmused, CommandsShowTheHourglassUntilTheConnectionIsIdle)
{
    AbaasFixture f;
    test::logiSisse(f);
    // Pops every override cursor left by login, so the stack is empty before the command runs.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    YhenduseSundmused& s = f.dm().yhenduseSundmused();

    // One command is enough to push the wait cursor and start the cursor timer.
    kysi(f.dm(), QStringLiteral("SELECT 1 AS x"));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_TRUE(s.KursoriTaimerKaib());

    // Someone else's cursor is left alone and the timer goes on.
    QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
    // A tick while another cursor is on top neither pops that cursor nor stops the timer.
    s.tiSetDefaultCursorTimer();
    EXPECT_TRUE(s.KursoriTaimerKaib());
    QGuiApplication::restoreOverrideCursor();

    // Once the wait cursor is back on top, a tick pops it and stops the timer.
    s.tiSetDefaultCursorTimer();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(s.KursoriTaimerKaib());
}

class KadunudYhendus : public ::testing::Test {
protected:
    // Each test starts from a logged-in module.
    void SetUp() override { test::logiSisse(f); }

    // The first command after the server went away fails with its own error.
    void katkestaYhendus()
    {
        f.baas().takeOffline();
        const db::DbException e = test::dbExceptionOf([&] { kysi(f.dm(), QStringLiteral("SELECT 1 AS x")); });
        EXPECT_EQ(e.errors().first().sqlState, QStringLiteral("08S01"));
        EXPECT_TRUE(f.dm().yhenduseSundmused().TaasyhendusOotel());
    }

    AbaasFixture f;
};

TEST_F(KadunudYhendus, TheConnectionComesBackOnceTheFailedCallHasReturned)
{
    TdmAbaas& dm = f.dm();
    katkestaYhendus();
    // Setting -1 makes it visible whether the session row is read again on reconnect.
    dm.SetSisestajaId(-1);
    f.baas().bringOnline();
    // The reopen runs from the event loop, after the failing call has returned, not inside it.
    QCoreApplication::processEvents();

    EXPECT_FALSE(dm.yhenduseSundmused().TaasyhendusOotel());
    EXPECT_TRUE(dm.dbRaAndm.connected());
    EXPECT_EQ(dm.SisestajaId(), 1);  // the session row was read again
    EXPECT_EQ(Transaktsioon(), &dm);
    EXPECT_NO_THROW(kysi(dm, QStringLiteral("SELECT 1 AS x")));
}

TEST_F(KadunudYhendus, AFailedReopenStaysPendingForTheNextAttempt)
{
    TdmAbaas& dm = f.dm();
    katkestaYhendus();
    // Processing events while the server is still offline leaves the reopen pending, the
    // connection closed and the transaction interface withdrawn.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dm.dbRaAndm.connected());
    EXPECT_TRUE(dm.yhenduseSundmused().TaasyhendusOotel());
    EXPECT_EQ(Transaktsioon(), nullptr);

    f.baas().bringOnline();
    // Here the retry is triggered directly instead of through the event loop.
    dm.yhenduseSundmused().TaasyhendaKuiOotel();
    EXPECT_TRUE(dm.dbRaAndm.connected());
    EXPECT_FALSE(dm.yhenduseSundmused().TaasyhendusOotel());
}

TEST_F(KadunudYhendus, OtherErrorsDoNotReconnect)
{
    // A missing-table error fails the command but is not treated as a lost link.
    EXPECT_THROW(kysi(f.dm(), QStringLiteral("SELECT * FROM POLE_OLEMAS")), db::DbException);
    EXPECT_FALSE(f.dm().yhenduseSundmused().TaasyhendusOotel());
    // An earlier failure is not taken for a later command's.
    kysi(f.dm(), QStringLiteral("SELECT 1 AS x"));
    EXPECT_FALSE(f.dm().yhenduseSundmused().TaasyhendusOotel());
}

TEST(Sundmused, InstitutionOfAPersonComesFromTheirFirstCurrentUnit)
{
    AbaasFixture f;
    test::logiSisse(f);
    TdmAbaas& dm = f.dm();
    // The lookup also fills RANimetus as a side effect.
    EXPECT_EQ(dm.LeiaRaviasutusIdIsikust(1), 100);
    EXPECT_EQ(dm.RANimetus, QStringLiteral("Tamme Haigla SA"));
    // No current unit: the institution of unit 0, which does not exist.
    EXPECT_EQ(dm.LeiaRaviasutusIdIsikust(99), 0);
    // The name is cleared, not kept from the previous lookup.
    EXPECT_TRUE(dm.RANimetus.isEmpty());
}

}  // namespace
