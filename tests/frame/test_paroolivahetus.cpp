// The data module's password change on a real embedded database: the change
// over the main connection, the server's refusals turned into messages, the
// compulsory change while logging in after "must be changed", a reconnect that
// fails, and the password the data module keeps in each case.

#include "frame/Abaas.h"
#include "frame/ParooliVahetus.h"
#include "frame/common/Vead.h"
#include "tests/frame/forms/test_paroolivahetus_abi.h"
#include "tests/frame/test_yhendus_abi.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace tamme;
using tamme::forms::TfmAlusvorm;
using tamme::forms::TfmParooliVahetus;
using tamme::platform::DialogKind;
using tamme::test::AbaasFixture;
using tamme::test::Erind;
using tamme::test::erindOf;
using tamme::test::kuiAvaneb;

namespace {

const QString kUus = QStringLiteral("Uus1Parool");
const QString kLiigaLihtne = QStringLiteral(
    "Parool peab sisaldama suur-väike tähti ning numbrit ja olema vähemalt 9 sümbolit pikk. "
    "Palun sisestage uus turvalisem parool");
const QString kValeParool = QStringLiteral("Vale parool või kasutajanimi");

void sisestaUus(TfmParooliVahetus& d, const QString& uus)
{
    d.edUus()->setText(uus);
    d.edKordus()->setText(uus);
    d.buOK()->click();
}

// Whether the login opens the database now, or the native number it is refused with.
int sisselogimine(AbaasFixture& f, const QString& parool)
{
    try {
        f.baas().connect(QStringLiteral("demo"), parool);
        return 0;
    } catch (const db::DbException& e) {
        return e.nativeError();
    }
}

TEST(ParooliMuutmiseViga, MapsTheServersNumbersForBothSteps)
{
    const QString lukus = QStringLiteral(
        "Teie parool on tänaseks aegunud ja konto lukus. Palun pöörduge administraatori või kasutajatoe poole");
    const QString kasutatud = QStringLiteral("Olete sisestatud parooli juba kasutanud. Palun sisestage uus parool");
    const QString kasu = QStringLiteral("EKasutusviga");
    const QString tava = QStringLiteral("Exception");
    const QString serveriTekst = QStringLiteral("serveri enda tekst");
    const struct {
        int kood;
        bool sisselogimisel;
        Erind oodatud;
    } juhud[] = {
        {18487, false, {kasu, lukus}},
        {15116, false, {kasu, kLiigaLihtne}},
        {15118, false, {kasu, kLiigaLihtne}},
        {15115, false, {kasu, kasutatud}},
        {18463, false, {kasu, kasutatud}},
        {18456, false, {kasu, kValeParool}},
        {15211, false, {tava, serveriTekst}},
        {0, false, {tava, serveriTekst}},
        {15116, true, {kasu, kLiigaLihtne}},
        {15118, true, {kasu, kLiigaLihtne}},
        {15115, true, {kasu, kasutatud + QLatin1Char('.')}},
        {18463, true, {kasu, kasutatud + QLatin1Char('.')}},
        // A login refused while carrying the new password is a failure, not a change.
        {18456, true, {kasu, kValeParool}},
        {18487, true, {tava, serveriTekst}},
        {18488, true, {tava, serveriTekst}},
    };
    for (const auto& j : juhud)
        EXPECT_EQ(erindOf([&] { ViskaParooliMuutmiseViga({j.kood, serveriTekst}, j.sisselogimisel); }), j.oodatud)
            << j.kood << (j.sisselogimisel ? " at login" : "");
    EXPECT_EQ(erindOf([] { ViskaParooliMuutmiseViga({1, QString()}, false); }).teade,
              QStringLiteral("Parooli muutmine ei õnnestunud"));
}

TEST(ParooliMuutmiseViga, FirstNumberedErrorElseTheDriversText)
{
    const db::DbException nummerdatud(QList<db::DbError>{{QStringLiteral("01000"), 0, QStringLiteral("hoiatus"), {}},
                                                         {QStringLiteral("42000"), -1, QStringLiteral("miinus"), {}},
                                                         {QStringLiteral("28000"), 18456, QStringLiteral("esimene"), {}},
                                                         {QStringLiteral("42000"), 15118, QStringLiteral("teine"), {}}});
    const ServeriVastus v = LoeServeriVastus(nummerdatud);
    EXPECT_EQ(v.kood, 18456);
    EXPECT_EQ(v.tekst, QStringLiteral("esimene"));

    const db::DbException numbrita(QList<db::DbError>{{QStringLiteral("HY000"), 0, QString(), {}},
                                                      {QStringLiteral("08001"), 0, QStringLiteral("draiveri tekst"), {}}});
    EXPECT_EQ(LoeServeriVastus(numbrita).kood, 0);
    EXPECT_EQ(LoeServeriVastus(numbrita).tekst, QStringLiteral("draiveri tekst"));

    EXPECT_FALSE(LoeServeriVastus(db::DbException(QList<db::DbError>{})).tekst.isEmpty());

    // The lowest number is a number too: its text is the answer, not a later error's.
    const db::DbException ykskiNumber(QList<db::DbError>{{QStringLiteral("42000"), 1, QStringLiteral("serveri viga 1"), {}},
                                                        {QStringLiteral("42000"), 15118, QStringLiteral("teine"), {}}});
    EXPECT_EQ(LoeServeriVastus(ykskiNumber).kood, 1);
    EXPECT_EQ(erindOf([&] { ViskaParooliMuutmiseViga(LoeServeriVastus(ykskiNumber), false); }),
              (Erind{QStringLiteral("Exception"), QStringLiteral("serveri viga 1")}));
}

class ParooliVahetusBaasis : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::kirjutaBaasiUdl(f);
        dm().SetKasutajaNimi(QStringLiteral("demo"));
        dm().Parool = QStringLiteral("demo");
        dm().InitConnectionString(false);
    }

    TdmAbaas& dm() { return f.dm(); }
    tamme::ParooliVahetus& vahetus() { return dm().parooliVahetus(); }

    // The login that the server refuses until its password is changed.
    void peabVahetama()
    {
        f.baas().exec(QStringLiteral("UPDATE tamme_logins SET must_change = 1 WHERE name = 'demo'"));
        try {
            dm().dbRaAndm.open();
            ADD_FAILURE() << "the login was not refused";
        } catch (const db::DbException& e) {
            ASSERT_EQ(e.nativeError(), 18488);
        }
    }

    QStringList naidatud(DialogKind kind)
    {
        QStringList tekstid;
        for (const auto& r : f.dialoogid().shown)
            if (r.request.kind == kind)
                tekstid << r.request.text;
        return tekstid;
    }

    void eeldaPooleliMuutustPole()
    {
        EXPECT_FALSE(dm().PeabVahetamaParooli);
        EXPECT_TRUE(dm().UusParool.isEmpty());
    }

    AbaasFixture f;
};

TEST_F(ParooliVahetusBaasis, ChangeBeforeAnyLoginOpensWithTheOldAndReopensWithTheNew)
{
    dm().Parool.clear();
    ASSERT_FALSE(dm().dbRaAndm.connected());
    EXPECT_TRUE(vahetus().MuudaParool(QStringLiteral("demo"), QStringLiteral("demo"), kUus));
    EXPECT_EQ(dm().Parool, kUus);
    EXPECT_EQ(dm().KasutajaNimi(), QStringLiteral("demo"));
    EXPECT_TRUE(dm().dbRaAndm.connected());
    eeldaPooleliMuutustPole();
    EXPECT_EQ(sisselogimine(f, kUus), 0);
    EXPECT_EQ(sisselogimine(f, QStringLiteral("demo")), 18456);

    // Letters outside any 8-bit code page are stored as typed.
    const QString eesti = QStringLiteral("Õunapuu7Šž€");
    EXPECT_TRUE(vahetus().MuudaParool(QStringLiteral("demo"), kUus, eesti));
    EXPECT_EQ(sisselogimine(f, eesti), 0);
}

// The time-out each command of the main connection is given.
class KasuAjad {
public:
    explicit KasuAjad(db::Connection& c) : m_c(c), m_moodul(c.onWillExecute)
    {
        m_c.onWillExecute = [this] {
            ajad << m_c.commandTimeout();
            if (m_moodul)
                m_moodul();
        };
    }
    ~KasuAjad() { m_c.onWillExecute = m_moodul; }
    KasuAjad(const KasuAjad&) = delete;
    KasuAjad& operator=(const KasuAjad&) = delete;

    QList<int> ajad;

private:
    db::Connection& m_c;
    std::function<void()> m_moodul;
};

TEST_F(ParooliVahetusBaasis, ChangeWhileLoggedInReopensTheConnectionUnderTheNewPassword)
{
    dm().dbRaAndm.open();
    // The data module's own handler fills the request; the test only listens.
    QStringList avatud;
    const auto moodul = dm().dbRaAndm.onWillConnect;
    dm().dbRaAndm.onWillConnect = [&avatud, moodul](db::ConnectRequest& r) {
        moodul(r);
        avatud << r.password;
    };
    const int yhenduseAeg = dm().dbRaAndm.commandTimeout();
    ASSERT_EQ(yhenduseAeg, 60);
    std::optional<KasuAjad> kasud(std::in_place, dm().dbRaAndm);
    EXPECT_TRUE(vahetus().MuudaParool(QStringLiteral("demo"), QStringLiteral("demo"), kUus));
    dm().dbRaAndm.onWillConnect = moodul;
    EXPECT_EQ(avatud, QStringList{kUus});
    EXPECT_TRUE(dm().dbRaAndm.connected());
    // The change itself may take the server long; the commands after it, of
    // the reopened connection, have the connection's own time-out again.
    ASSERT_GE(kasud->ajad.size(), 2);
    EXPECT_EQ(kasud->ajad.first(), 300);  // five minutes for the change itself
    EXPECT_EQ(kasud->ajad.count(yhenduseAeg), kasud->ajad.size() - 1);
    kasud.reset();
    EXPECT_EQ(dm().dbRaAndm.commandTimeout(), yhenduseAeg);
}

TEST_F(ParooliVahetusBaasis, RefusalsBecomeMessagesAndKeepThePasswordThatWorks)
{
    // Before any login: the typed old password opens the connection.
    EXPECT_EQ(erindOf([&] { vahetus().MuudaParool(QStringLiteral("demo"), QStringLiteral("vale"), kUus); }),
              (Erind{QStringLiteral("EKasutusviga"), kValeParool}));
    EXPECT_FALSE(dm().dbRaAndm.connected());

    EXPECT_EQ(erindOf([&] { vahetus().MuudaParool(QStringLiteral("demo"), QStringLiteral("demo"), QStringLiteral("lihtneparool")); }),
              (Erind{QStringLiteral("EKasutusviga"), kLiigaLihtne}));
    EXPECT_EQ(dm().Parool, QStringLiteral("demo"));
    EXPECT_TRUE(dm().dbRaAndm.connected());
    EXPECT_EQ(dm().dbRaAndm.commandTimeout(), 60) << "a refused change keeps the longer time-out";

    // Logged in: a mistyped old password is refused as a failed login, and the
    // password the connection was opened with stays for the next reconnect.
    EXPECT_EQ(erindOf([&] { vahetus().MuudaParool(QStringLiteral("demo"), QStringLiteral("vale"), kUus); }),
              (Erind{QStringLiteral("EKasutusviga"), kValeParool}));
    EXPECT_EQ(dm().Parool, QStringLiteral("demo"));
    dm().dbRaAndm.close();
    EXPECT_NO_THROW(dm().dbRaAndm.open());
    EXPECT_EQ(sisselogimine(f, QStringLiteral("demo")), 0);
}

TEST_F(ParooliVahetusBaasis, CompulsoryChangeAfterMustChangeThroughTheDialog)
{
    peabVahetama();
    kuiAvaneb([this](TfmParooliVahetus& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Parooli vahetamine"));
        EXPECT_EQ(d.edKasutaja()->text(), QStringLiteral("demo"));
        EXPECT_FALSE(d.edKasutaja()->isEnabled());
        EXPECT_EQ(d.edVana()->text(), QStringLiteral("demo"));
        EXPECT_TRUE(d.buTyhista()->isHidden());
        d.reject();  // what Esc does
        QCloseEvent sulge;
        QApplication::sendEvent(&d, &sulge);
        EXPECT_TRUE(d.isVisible());
        // The policy refuses the first try at the login that carries it; the next try goes through.
        sisestaUus(d, QStringLiteral("lihtneparool"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(naidatud(DialogKind::Error), QStringList{kLiigaLihtne});
        eeldaPooleliMuutustPole();
        EXPECT_EQ(dm().Parool, QStringLiteral("demo"));
        sisestaUus(d, kUus);
    });
    EXPECT_TRUE(dm().VahetaParooli(false));
    EXPECT_EQ(naidatud(DialogKind::Information), QStringList{QStringLiteral("Parool vahetatud")});
    EXPECT_EQ(dm().Parool, kUus);
    EXPECT_TRUE(dm().dbRaAndm.connected());
    eeldaPooleliMuutustPole();
    EXPECT_FALSE(LopetamineSoovitud);
    EXPECT_EQ(sisselogimine(f, kUus), 0);
    EXPECT_EQ(sisselogimine(f, QStringLiteral("demo")), 18456);
}

TEST_F(ParooliVahetusBaasis, FromTheLoginDialogALoginThatMustChangeIsChangedWhileLoggingIn)
{
    f.baas().exec(QStringLiteral("UPDATE tamme_logins SET must_change = 1 WHERE name = 'demo'"));
    dm().Parool.clear();
    kuiAvaneb([](TfmParooliVahetus& d) {
        d.edVana()->setText(QStringLiteral("demo"));
        sisestaUus(d, kUus);
    });
    EXPECT_TRUE(dm().VahetaParooli(true));
    EXPECT_EQ(naidatud(DialogKind::Information), QStringList{QStringLiteral("Parool vahetatud")});
    EXPECT_EQ(dm().Parool, kUus);
    eeldaPooleliMuutustPole();
    EXPECT_EQ(sisselogimine(f, kUus), 0);
}

TEST_F(ParooliVahetusBaasis, LoginRefusedDuringTheCompulsoryChangeIsAFailure)
{
    peabVahetama();
    // Someone else changes the password between the two logins.
    auto kasitleja = dm().dbRaAndm.onWillConnect;
    dm().dbRaAndm.onWillConnect = [this, kasitleja](db::ConnectRequest& r) {
        if (dm().PeabVahetamaParooli)
            f.baas().exec(QStringLiteral("UPDATE tamme_logins SET password_hash = 'muu' WHERE name = 'demo'"));
        kasitleja(r);
    };
    EXPECT_EQ(erindOf([&] { vahetus().MuudaParool(QStringLiteral("demo"), QStringLiteral("demo"), kUus); }),
              (Erind{QStringLiteral("EKasutusviga"), kValeParool}));
    EXPECT_EQ(dm().Parool, QStringLiteral("demo"));
    EXPECT_FALSE(dm().dbRaAndm.connected());
    eeldaPooleliMuutustPole();
}

TEST_F(ParooliVahetusBaasis, FailureAfterTheServerTookTheNewPasswordKeepsTheNewOne)
{
    peabVahetama();
    // The login with the new password succeeds; reading the session row after it does not.
    f.baas().exec(QStringLiteral("DELETE FROM tamme_routines WHERE name = 'sp_SessiooniParameetrid'"));
    kuiAvaneb([this](TfmParooliVahetus& d) {
        sisestaUus(d, kUus);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(naidatud(DialogKind::Error).size(), 1);
        EXPECT_TRUE(naidatud(DialogKind::Information).isEmpty());
        EXPECT_EQ(dm().Parool, kUus);
        eeldaPooleliMuutustPole();
        d.QDialog::done(TfmAlusvorm::mrCancel);
    });
    EXPECT_FALSE(dm().VahetaParooli(false));
    EXPECT_EQ(sisselogimine(f, kUus), 0);
}

TEST_F(ParooliVahetusBaasis, GivingUpTheCompulsoryChangeEndsTheApplication)
{
    peabVahetama();
    // As the end of the program's event loop ends the dialog, past its close handler.
    kuiAvaneb([](TfmParooliVahetus& d) { d.QDialog::done(TfmAlusvorm::mrCancel); });
    EXPECT_FALSE(dm().VahetaParooli(false));
    EXPECT_TRUE(LopetamineSoovitud);
}

TEST_F(ParooliVahetusBaasis, CancelFromTheLoginDialogLeavesTheProgramRunning)
{
    kuiAvaneb([](TfmParooliVahetus& d) {
        EXPECT_FALSE(d.buTyhista()->isHidden());
        EXPECT_TRUE(d.edKasutaja()->isEnabled());
        EXPECT_TRUE(d.edVana()->text().isEmpty());
        d.close();
    });
    EXPECT_FALSE(dm().VahetaParooli());
    EXPECT_FALSE(LopetamineSoovitud);
}

TEST_F(ParooliVahetusBaasis, SilentModeShowsNothing)
{
    VaikneRezhiim = true;
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "a dialog was shown";
            d->QDialog::done(0);
        }
    });
    EXPECT_FALSE(dm().VahetaParooli(false));
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.dialoogid().shown.empty());
    EXPECT_FALSE(LopetamineSoovitud);
}

}  // namespace
