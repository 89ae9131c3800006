// The login on the embedded database: the regional checks, the variants
// (dialog, command line, silent, integrated), the failures an open maps to,
// the server refusing the start, the person link, the expiry notice, the
// splash and the workers an attempt starts; and, through small hosts of the
// tests' own, what a host program adds: a right to start and a state login.

#include "db/DataLink.h"
#include "frame/Abaas.h"
#include "frame/AbaasGlobals.h"
#include "frame/ConfigProperties.h"
#include "frame/Taustatood.h"
#include "frame/ToolisteVaade.h"
#include "frame/AlgParameetrid.h"
#include "frame/Sisselogimine.h"
#include "frame/forms/ABaas.h"
#include "frame/forms/EuroSplash.h"
#include "frame/forms/KerivTeade.h"
#include "frame/forms/ParooliVahetus.h"
#include "frame/common/Oigused.h"
#include "frame/threads/TammeThread.h"
#include "identity/IdentityTypes.h"
#include "platform/Platform.h"
#include "tests/frame/forms/test_abaas_modaal.h"
#include "tests/frame/test_yhendus_abi.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tamme;
using platform::DialogButton;
using platform::DialogKind;
using tamme::test::AbaasFixture;
using tamme::test::ModaalneJuht;

namespace {

// The Baltic code page is the one that draws no advice.
const platform::RegionalFacts kEesti{QStringLiteral("et_EE.UTF-8"), QStringLiteral("et_EE.UTF-8"),
                                     QStringLiteral("dd.MM.yyyy"), 1257};

AbaasFixture::Valikud valikud(QStringList argumendid = {})
{
    AbaasFixture::Valikud v;
    v.argumendid = QStringList{QStringLiteral("-K")} + argumendid;
    return v;
}

const QStringList kKasurealt{QStringLiteral("-U"), QStringLiteral("demo"), QStringLiteral("-P"), QStringLiteral("demo")};
const QStringList kValeKasurealt{QStringLiteral("-U"), QStringLiteral("demo"), QStringLiteral("-P"),
                                 QStringLiteral("vale")};

// Plays the user of the login dialog: types the name and password, Enter.
ModaalneJuht::Tegevus sisesta(const QString& kasutaja, const QString& parool)
{
    return [kasutaja, parool](QWidget* aken) {
        auto* const d = qobject_cast<forms::TfmABaas*>(aken);
        ASSERT_NE(d, nullptr) << aken->metaObject()->className();
        d->edKasutaja()->setText(kasutaja);
        d->edParool()->setText(parool);
        d->bbOK()->click();
    };
}

// Reads the scrollable message dialog's text and presses its first button.
ModaalneJuht::Tegevus loeTeade(QString& teade)
{
    return [&teade](QWidget* aken) {
        auto* const d = qobject_cast<forms::TKerivTeade*>(aken);
        ASSERT_NE(d, nullptr);
        teade = d->Teade()->text();
        d->Nupud().first()->click();
    };
}

ModaalneJuht::Tegevus lahku()
{
    return [](QWidget* aken) { aken->close(); };
}

// Windows of a class that were shown, whatever closed them.
class NaidatudAknad : public QObject {
public:
    NaidatudAknad() { qApp->installEventFilter(this); }
    ~NaidatudAknad() override { qApp->removeEventFilter(this); }
    int arv(const char* klass) const { return int(m_klassid.count(QString::fromLatin1(klass))); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
            m_klassid << QString::fromLatin1(o->metaObject()->className());
        return false;
    }

private:
    QStringList m_klassid;
};

// Whether a log entry holds the text: in the DEBUG table, or in the log file
// when the database did not take it.
bool logis(AbaasFixture& f, const QString& tekst)
{
    if (f.loeLogiFail().contains(tekst))
        return true;
    auto yhendus = f.baas().connect();
    db::Query q(yhendus.get());
    q.setSql(QStringLiteral("SELECT COUNT(*) AS n FROM DEBUG WHERE Teade LIKE :t"));
    q.params().setValue(QStringLiteral("t"), QStringLiteral("%") + tekst + QStringLiteral("%"));
    q.open();
    return q.value(0).toInt() > 0;
}

class Login : public ::testing::Test {
protected:
    void SetUp() override { platform::setRegionalFactsForTesting(kEesti); }
    void TearDown() override { platform::setRegionalFactsForTesting(std::nullopt); }

    // A data module whose data-link file names its own database; the
    // information messages are off so that no worker shows a dialog.
    std::unique_ptr<AbaasFixture> loo(const QStringList& argumendid = {})
    {
        auto f = std::make_unique<AbaasFixture>(valikud(argumendid));
        test::kirjutaBaasiUdl(*f);
        f->baas().exec(QStringLiteral("UPDATE ALGPARAMEETRID SET IntVal = 0 WHERE Nimetus = 'InfoteadeteKuvamine'"));
        return f;
    }

    static QStringList tekstid(AbaasFixture& f)
    {
        QStringList t;
        for (const auto& r : f.dialoogid().shown)
            t << r.request.text;
        return t;
    }
};

TEST(LoginTexts, OpenFailuresMapByTheirNativeNumber)
{
    const struct {
        int N;
        QString M;
        QString algus;
    } juhud[] = {
        {18456, {}, QStringLiteral("Vale parool või kasutajanimi")},
        {18486, {}, QStringLiteral("Konto on lukus.")},
        {18487, {}, QStringLiteral("Teie parool on tänaseks aegunud ja konto lukus.")},
        {18488, {}, QStringLiteral("Palun vahetage esmalt parooli")},
        {15116, {}, QStringLiteral("Parool peab sisaldama suur-väike tähti")},
        {15118, {}, QStringLiteral("Parool peab sisaldama suur-väike tähti")},
        {15115, {}, QStringLiteral("Olete sisestatud parooli juba kasutanud.")},
        {18463, {}, QStringLiteral("Olete sisestatud parooli juba kasutanud.")},
        {0, QStringLiteral("The file is not a valid compound file"), QStringLiteral("Faili \"Tamme.UDL\" sisu on vigane. \r\n")},
        {0, QStringLiteral("driver text"), QStringLiteral("Ühenduse loomisel tekkis viga.\r\n")},
        {4060, QStringLiteral("Cannot open database"), QStringLiteral("Ühenduse loomisel tekkis viga.\r\n")},
    };
    for (const auto& j : juhud) {
        const QString tekst = AvamiseVeaTekst(j.N, j.M);
        EXPECT_TRUE(tekst.startsWith(j.algus)) << j.N << ' ' << qPrintable(tekst);
        if (j.algus.startsWith(QStringLiteral("Ühenduse"))) {
            EXPECT_TRUE(tekst.endsWith(QStringLiteral("Täpsem inglisekeelne veateade:\r\n") + j.M));
        }
    }
    EXPECT_TRUE(OnEestiLokaat(QStringLiteral("et_EE")));
    EXPECT_TRUE(OnEestiLokaat(QStringLiteral("et_EE@euro")));
    EXPECT_FALSE(OnEestiLokaat(QStringLiteral("et_EEX")));
    EXPECT_FALSE(OnEestiLokaat(QStringLiteral("C")));
}

TEST_F(Login, RegionalChecksStopTheLoginOutsideSilentMode)
{
    const struct {
        platform::RegionalFacts faktid;
        QString teade;
        QString logis;  // the row that names the locale and where it came from
    } juhud[] = {
        {{QStringLiteral("en_US.UTF-8"), kEesti.systemLocale, kEesti.shortDateFormat, std::nullopt},
         QStringLiteral("Palun seadistage operatsioonisüsteemi piirkonna vorminguks Eesti, hetkel LCID: 1033"),
         QStringLiteral("Piirkonna säte LC_TIME on \"en_US.UTF-8\"")},
        {{QStringLiteral("C.UTF-8"), kEesti.systemLocale, kEesti.shortDateFormat, std::nullopt},
         QStringLiteral("Palun seadistage operatsioonisüsteemi piirkonna vorminguks Eesti, hetkel LCID: 127"),
         QStringLiteral("Piirkonna säte LC_TIME on \"C.UTF-8\"")},
        // A locale without a Windows id is named instead.
        {{QStringLiteral("sw_KE.UTF-8"), kEesti.systemLocale, kEesti.shortDateFormat, std::nullopt},
         QStringLiteral("Palun seadistage operatsioonisüsteemi piirkonna vorminguks Eesti, hetkel LCID: sw_KE.UTF-8"),
         QStringLiteral("Piirkonna säte LC_TIME on \"sw_KE.UTF-8\"")},
        {{kEesti.userLocale, QStringLiteral("de_DE.UTF-8"), kEesti.shortDateFormat, std::nullopt},
         QStringLiteral("Teil pole kasutusel Eesti regionaalne säte, Teil on: German (Germany) (1031)"),
         QStringLiteral("Piirkonna säte LC_CTYPE on \"de_DE.UTF-8\"")},
        // A modifier after the name is no part of the language.
        {{kEesti.userLocale, QStringLiteral("de_DE@euro"), kEesti.shortDateFormat, std::nullopt},
         QStringLiteral("Teil pole kasutusel Eesti regionaalne säte, Teil on: German (Germany) (1031)"),
         QStringLiteral("Piirkonna säte LC_CTYPE on \"de_DE@euro\"")},
        {{kEesti.userLocale, QStringLiteral("sw_KE.UTF-8"), kEesti.shortDateFormat, std::nullopt},
         QStringLiteral("Teil pole kasutusel Eesti regionaalne säte, Teil on: Swahili (Kenya) (sw_KE.UTF-8)"),
         QStringLiteral("Piirkonna säte LC_CTYPE on \"sw_KE.UTF-8\"")},
        {{kEesti.userLocale, kEesti.systemLocale, QStringLiteral("MM/dd/yy"), std::nullopt},
         QStringLiteral("Palun seadistage Windows kuupäeva formaadiks \"dd.MM.yyyy\", Teil on hetkel: MM/dd/yy"),
         QStringLiteral("Piirkonna säte LC_TIME on \"et_EE.UTF-8\"")},
    };
    for (const auto& j : juhud) {
        platform::setRegionalFactsForTesting(j.faktid);
        auto f = loo(kKasurealt);
        EXPECT_FALSE(f->dm().Connect());
        EXPECT_TRUE(Katkestatud);
        EXPECT_EQ(tekstid(*f), QStringList{j.teade});
        EXPECT_FALSE(f->dm().dbRaAndm.connected());
        EXPECT_TRUE(f->loeLogiFail().contains(j.logis)) << qPrintable(f->loeLogiFail());
    }
}

TEST_F(Login, RegionalFailuresInSilentModeAreLoggedAndTheLoginGoesOn)
{
    platform::setRegionalFactsForTesting(
        platform::RegionalFacts{QStringLiteral("en_US.UTF-8"), kEesti.systemLocale, QString(), 65001});
    auto f = loo(kKasurealt + QStringList{QStringLiteral("-SILENT")});
    EXPECT_TRUE(f->dm().Connect());
    // The code-page advice is the one dialog silent mode still shows.
    EXPECT_EQ(tekstid(*f), QStringList{QStringLiteral(
                               "Palun lülitage \"Use Unicode UTF-8 for worldwide language support\" välja Region "
                               "Settings alt")});
    f->dm().PeataToolised();
    f->dm().dbRaAndm.close();
    const QString logi = f->loeLogiFail();
    // The message names the locale by its number alone; the row after it names the locale and where it came from.
    EXPECT_TRUE(logi.contains(QStringLiteral("hetkel LCID: 1033\r\n"))) << qPrintable(logi);
    EXPECT_TRUE(logi.contains(QStringLiteral("Piirkonna säte LC_TIME on \"en_US.UTF-8\""))) << qPrintable(logi);
    EXPECT_TRUE(logi.contains(QStringLiteral("Ei saanud LOCALE_SSHORTDATE")));
}

TEST_F(Login, CommandLineCredentialsLogInAndStartTheWorkers)
{
    auto f = loo(kKasurealt + QStringList{QStringLiteral("-SE"), QStringLiteral("2099-01-01T10:00:00")});
    ModaalneJuht juht;
    f->dm().Logija()->SetLevel(log::TLogLevel::llDEBUG);
    ASSERT_TRUE(f->dm().Connect());
    TdmAbaas& dm = f->dm();
    // In debug mode the log names each worker the login starts.
    for (const char* rida : {"TdmAbaas: Options.KasDebugThreadLubatud = True",
                             "TdmAbaas: FSessiooniKestvuseKontrollThread start"})
        EXPECT_TRUE(logis(*f, QString::fromLatin1(rida))) << rida;
    EXPECT_EQ(juht.kasitletud(), 0);  // no login dialog
    EXPECT_TRUE(tekstid(*f).isEmpty());
    EXPECT_TRUE(dm.dbRaAndm.connected());
    EXPECT_FALSE(Katkestatud);
    EXPECT_EQ(dm.SisestajaId(), 1);
    EXPECT_GT(dm.ServeriVersioon, 0);
    EXPECT_EQ(dm.LubatudYksused.size(), 2);
    EXPECT_TRUE(dm.LubatudYksused.contains(QStringLiteral("111")));
    EXPECT_TRUE(dm.taustatood().FDebugThread->Started());
    EXPECT_FALSE(dm.taustatood().FInfoTeatedThread->Started());
    EXPECT_TRUE(dm.taustatood().FSessiooniKestvuseKontrollThread->Started());
    EXPECT_EQ(ParooliTeavitusePaevad, 7);
}

TEST_F(Login, WrongCommandLineCredentialsEndAfterOneMessage)
{
    auto f = loo(kValeKasurealt);
    ModaalneJuht juht;
    EXPECT_FALSE(f->dm().Connect());
    EXPECT_EQ(juht.kasitletud(), 0);
    EXPECT_EQ(tekstid(*f), QStringList{QStringLiteral("Vale parool või kasutajanimi")});
    EXPECT_TRUE(Katkestatud);
}

// A driver puts its own records before the server's: the first record with a
// server number names the failure, and a data-link attribute the driver
// refuses is the data-link file's fault.
TEST_F(Login, ARefusedOpenIsNamedByTheFirstRecordWithAServerNumber)
{
    const struct {
        QList<db::DbError> vead;
        QString teade;
        Valjumiskood kood;
    } juhud[] = {
        {{{QStringLiteral("01000"), 0, QStringLiteral("[unixODBC]hoiatus"), {}},
          {QStringLiteral("28000"), 18456, QStringLiteral("Login failed for user 'demo'."), {}},
          {QStringLiteral("28000"), 18488, QStringLiteral("must change"), {}}},
         QStringLiteral("Vale parool või kasutajanimi"), Valjumiskood::SisselogimineEbaonnestus},
        {{{QStringLiteral("HY024"), 0, QStringLiteral("Invalid attribute value"), {}}},
         AvamiseVeaTekst(0, QStringLiteral("Invalid attribute value")), Valjumiskood::Andmelink},
    };
    for (const auto& j : juhud) {
        auto f = loo(kKasurealt);
        const auto moodul = f->dm().dbRaAndm.onWillConnect;
        f->dm().dbRaAndm.onWillConnect = [moodul, &j](db::ConnectRequest& r) {
            moodul(r);
            throw db::DbException(j.vead);
        };
        EXPECT_FALSE(f->dm().Connect());
        f->dm().dbRaAndm.onWillConnect = moodul;
        EXPECT_EQ(tekstid(*f), QStringList{j.teade});
        EXPECT_EQ(KaivituseViga(), j.kood);
    }
}

TEST_F(Login, SilentModeLogsTheRefusalAndShowsNothing)
{
    auto f = loo(kValeKasurealt + QStringList{QStringLiteral("-SILENT")});
    EXPECT_FALSE(f->dm().Connect());
    EXPECT_TRUE(tekstid(*f).isEmpty());
    EXPECT_EQ(f->dm().sisselogimine().kordi, 4);  // three attempts
    EXPECT_TRUE(logis(*f, QStringLiteral("Vale parool või kasutajanimi")));
}

TEST_F(Login, ThreeWrongPasswordsInTheDialog)
{
    auto f = loo();
    ModaalneJuht juht;
    for (int i = 0; i < 3; ++i)
        juht.lisa(sisesta(QStringLiteral("demo"), QStringLiteral("vale")));
    EXPECT_FALSE(f->dm().Connect());
    EXPECT_EQ(juht.kasitletud(), 3);
    EXPECT_EQ(tekstid(*f), QStringList(3, QStringLiteral("Vale parool või kasutajanimi")));
}

TEST_F(Login, ASecondAttemptInTheDialogCanSucceed)
{
    auto f = loo();
    ModaalneJuht juht;
    juht.lisa(sisesta(QStringLiteral("demo"), QStringLiteral("vale")));
    juht.lisa(sisesta(QStringLiteral("demo"), QStringLiteral("demo")));
    EXPECT_TRUE(f->dm().Connect());
    EXPECT_EQ(f->dm().KasutajaNimi(), QStringLiteral("demo"));
    EXPECT_EQ(tekstid(*f).size(), 1);
}

// A pass that fails after the open leaves no connection and no session of its
// user behind: the next dialog takes another user, who logs in.
TEST_F(Login, APassThatFailsAfterTheOpenLetsAnotherUserLogIn)
{
    auto f = loo();
    f->baas().exec(QStringLiteral(
        "INSERT INTO tamme_logins (name, password_hash, user_id, user_name) "
        "VALUES ('teine', tamme_password_hash('Teine123'), 6, 'teine');"
        "INSERT INTO tamme_role_members (role, login) VALUES ('db_datareader', 'teine'), ('db_datawriter', 'teine');"
        "INSERT INTO KASUTAJA (KasutID, LoginNimi, IsikId, LubatudTegevused) VALUES (3, 'teine', 2, 7);"
        "DROP VIEW V_KASDIALYKS;"
        "CREATE VIEW V_KASDIALYKS AS SELECT YksusID AS YksusId, DialoogID AS DialoogId FROM YKSDIAL "
        "WHERE CASE WHEN system_user() = 'demo' THEN raiserror('Üksusi ei saa lugeda') ELSE 1 END;"));
    f->dialoogid().answers = {DialogButton::Ok, DialogButton::Yes};
    ModaalneJuht juht;
    juht.lisa(sisesta(QStringLiteral("demo"), QStringLiteral("demo")));
    bool yhendatud = true;
    int sisestaja = 0;
    const ModaalneJuht::Tegevus teine = sisesta(QStringLiteral("teine"), QStringLiteral("Teine123"));
    juht.lisa([&](QWidget* aken) {
        yhendatud = f->dm().dbRaAndm.connected();
        sisestaja = f->dm().SisestajaId();
        // A dialog that refuses the name is left, so that the login ends.
        try {
            teine(aken);
        } catch (const std::exception&) {
        }
        if (aken->isVisible())
            aken->close();
    });
    EXPECT_TRUE(f->dm().Connect());
    EXPECT_EQ(juht.kasitletud(), 2);
    EXPECT_FALSE(yhendatud);
    EXPECT_EQ(sisestaja, -1);
    EXPECT_EQ(f->dm().KasutajaNimi(), QStringLiteral("teine"));
    EXPECT_EQ(f->dm().SisestajaId(), 2);
    ASSERT_EQ(tekstid(*f).size(), 1);
    EXPECT_TRUE(tekstid(*f).first().contains(QStringLiteral("Üksusi ei saa lugeda"))) << qPrintable(tekstid(*f).first());
}

// A new login cycle starts from nothing of the user before: neither the
// password (nor a change of it in waiting) nor the person reaches the next
// dialog, the workers' connection or the password change offered there.
namespace {

std::vector<QString*> asutuseValjad(TdmAbaas& dm)
{
    return {&dm.RAAriKood, &dm.RANimetus, &dm.RAAadress, &dm.RATelefon, &dm.YksusPeamineAriKood,
            &dm.YksusPeamineNimetus, &dm.RAEmail, &dm.RAFax, &dm.RAPostiIndeks, &dm.RAAsukKood, &dm.RAVald,
            &dm.RAMaakond, &dm.RaPiValdMk, &dm.RAAadrPiValdMk};
}

}  // namespace

TEST_F(Login, ANewLoginCycleKeepsNothingOfThePreviousUser)
{
    auto f = loo();
    ModaalneJuht juht;
    juht.lisa(sisesta(QStringLiteral("demo"), QStringLiteral("demo")));
    ASSERT_TRUE(f->dm().Connect());
    ASSERT_FALSE(f->dm().SPerenimi.isEmpty());
    f->dm().UusParool = QStringLiteral("Ootel12345");
    // What the host program and the session rows left; the demo data leaves
    // some of the institution's fields empty.
    f->dm().Roll = QStringLiteral("db_owner");
    f->dm().RolliIndeks = 2;
    f->dm().Toojaam.Nimi = QStringLiteral("Jaam 7");
    f->dm().Toojaam.Proxy = QStringLiteral("proxy.example");
    f->dm().Toojaam.ProxyPort = 8080;
    f->dm().DialoogKuupaev = QDateTime::currentDateTime();
    for (QString* s : asutuseValjad(f->dm()))
        if (s->isEmpty())
            *s = QStringLiteral("jääk");
    f->dm().dbRaAndm.close();

    QStringList jaanud;  // what is left of the user when the next dialog opens
    QString muutjaKasutaja, muutjaVana;
    juht.lisa([&](QWidget* aken) {
        TdmAbaas& dm = f->dm();
        const auto vaade = dm.vaadeToolistele();
        for (const QString& v : {dm.Parool, dm.UusParool, dm.KasutajaNimi(), dm.SIsikukood, dm.SPerenimi, dm.SEesnimi,
                                 dm.SisestTunnus, vaade->isikukood, dm.Roll, dm.Toojaam.Nimi, dm.Toojaam.Proxy})
            if (!v.isEmpty())
                jaanud << v;
        for (const QString* s : asutuseValjad(dm))
            if (!s->isEmpty())
                jaanud << *s;
        if (dm.DialoogKuupaev.isValid())
            jaanud << QStringLiteral("DialoogKuupaev");
        if (dm.Toojaam.ProxyPort != 0)
            jaanud << QStringLiteral("ProxyPort %1").arg(dm.Toojaam.ProxyPort);
        const std::pair<const char*, int> tunnused[] = {
            {"SisestajaId", dm.SisestajaId()}, {"ToojaamId", dm.ToojaamId()}, {"DialoogId", dm.DialoogId()},
            {"RaviasutusId", dm.RaviasutusId}, {"YksusPeamineYksTypId", dm.YksusPeamineYksTypId},
            {"ServeriVersioon", dm.ServeriVersioon}, {"RolliIndeks", dm.RolliIndeks},
            {"Toojaam.ToojaamID", dm.Toojaam.ToojaamID}};
        for (const auto& [nimi, vaartus] : tunnused)
            if (vaartus != -1)
                jaanud << QStringLiteral("%1 %2").arg(QLatin1String(nimi)).arg(vaartus);
        for (const QString& s : {dm.ConnectionString(), vaade->yhendusstring})
            if (s.contains(QStringLiteral("=demo"), Qt::CaseInsensitive) || s.contains(QStringLiteral("Ootel")))
                jaanud << s;
        qobject_cast<forms::TfmABaas*>(aken)->bbVahetaParooli()->click();
        aken->close();
    });
    juht.lisa([&](QWidget* aken) {
        auto* const d = qobject_cast<forms::TfmParooliVahetus*>(aken);
        ASSERT_NE(d, nullptr) << aken->metaObject()->className();
        muutjaKasutaja = d->edKasutaja()->text();
        muutjaVana = d->edVana()->text();
        d->close();
    });
    f->dialoogid().answers = {DialogButton::Yes};
    EXPECT_FALSE(f->dm().Connect());
    EXPECT_EQ(juht.kasitletud(), 3);
    EXPECT_EQ(jaanud, QStringList());
    EXPECT_EQ(muutjaKasutaja, QString());
    EXPECT_EQ(muutjaVana, QString());
}

TEST_F(Login, LeavingTheDialogEndsTheLogin)
{
    auto f = loo();
    f->dialoogid().answers = {DialogButton::Yes};
    ModaalneJuht juht;
    juht.lisa(lahku());
    EXPECT_FALSE(f->dm().Connect());
    EXPECT_TRUE(LopetamineSoovitud);
    EXPECT_EQ(tekstid(*f), QStringList{QStringLiteral("Kas te soovite programmist väljuda?")});
}

// "Säti ühendus..." in the login dialog works on the data module: a host
// program's server and database are asked for again in launcher mode;
// otherwise the data-link file beside the program is edited, its name in any
// letter case; without a data-link file, the connection's own string.
TEST_F(Login, ConnectionSettingsFromTheDialogReachTheDataModule)
{
    enum class Satted { Hostilt, Failist, YhenduseOmast };
    const struct {
        const char* nimi;
        QStringList argumendid;
        bool host;          // a host program hands over server and database
        bool omaString;     // the connection has a string of its own, no data-link file
        Satted oodatud;
    } juhud[] = {
        {"launcher mode", {}, true, false, Satted::Hostilt},
        {"a host's values while it updates a system", {QStringLiteral("-SYS"), QStringLiteral("Muu")}, true, false,
         Satted::Failist},
        {"the data-link file", {}, false, false, Satted::Failist},
        {"the connection's own string", {}, false, true, Satted::YhenduseOmast},
    };
    for (const auto& j : juhud) {
        SCOPED_TRACE(j.nimi);
        auto f = loo(j.argumendid);
        const QString udl = f->kaust() + QStringLiteral("/TAMME.UDL");
        ASSERT_TRUE(QFile::rename(f->kaust() + QStringLiteral("/Tamme.udl"), udl));
        const QString algne = *db::LoadStringFromStorage(udl);
        if (j.host)
            f->dm().Kuusik2ConnectionParams = {QStringLiteral("vana-server"), QStringLiteral("vana-baas")};
        if (j.omaString)
            f->dm().dbRaAndm.setConnectionString(algne);
        f->dialoogid().answers = {DialogButton::Yes};
        QString naidatud;  // the settings dialog's database, when it opened
        ModaalneJuht juht;
        juht.lisa([&](QWidget* aken) {
            // The host's values change while the dialog is open.
            if (j.host)
                f->dm().Kuusik2ConnectionParams = {QStringLiteral("uus-server"), QStringLiteral("uus-baas")};
            qobject_cast<forms::TfmABaas*>(aken)->bbYhendusParameetrid()->click();
            aken->close();
        });
        juht.lisa([&](QWidget* aken) {
            auto* const s = qobject_cast<forms::TfmYhenduseSatted*>(aken);
            ASSERT_NE(s, nullptr) << aken->metaObject()->className();
            naidatud = s->edAndmebaas()->text();
            s->edAndmebaas()->setText(QStringLiteral("muu"));
            s->accept();
        });
        EXPECT_FALSE(f->dm().Connect());

        EXPECT_EQ(f->dm().ConnectionParams.Server == QStringLiteral("uus-server"), j.oodatud == Satted::Hostilt);
        EXPECT_EQ(naidatud, j.oodatud == Satted::Hostilt ? QString() : f->baas().path());
        const QString fail = *db::LoadStringFromStorage(udl);
        EXPECT_EQ(fail.contains(QStringLiteral("Initial Catalog=muu")), j.oodatud == Satted::Failist) << qPrintable(fail);
        EXPECT_EQ(f->dm().dbRaAndm.connectionString().contains(QStringLiteral("Initial Catalog=muu")),
                  j.oodatud == Satted::YhenduseOmast)
            << qPrintable(f->dm().dbRaAndm.connectionString());
        EXPECT_EQ(QDir(f->kaust()).entryList({QStringLiteral("*.udl")}, QDir::Files),
                  QStringList{QStringLiteral("TAMME.UDL")});
    }
}

TEST_F(Login, AFailedAttemptShowsItsMessageAndThenTheDialogAgain)
{
    const struct {
        QString seadistus;
        QString teade;
    } juhud[] = {
        {QStringLiteral("UPDATE tamme_logins SET must_change = 1 WHERE name = 'demo'"),
         QStringLiteral("Palun vahetage esmalt parooli")},
        {QStringLiteral("UPDATE DIALOOG SET KeeluTeade = 'Suletud'"), QStringLiteral("Suletud")},
    };
    for (const auto& j : juhud) {
        auto f = loo();
        f->baas().exec(j.seadistus);
        f->dialoogid().answers = {DialogButton::Ok, DialogButton::Yes};
        ModaalneJuht juht;
        juht.lisa(sisesta(QStringLiteral("demo"), QStringLiteral("demo")));
        juht.lisa(lahku());
        EXPECT_FALSE(f->dm().Connect());
        EXPECT_EQ(juht.kasitletud(), 2);
        EXPECT_TRUE(tekstid(*f).value(0).contains(j.teade)) << qPrintable(tekstid(*f).value(0));
    }
}

TEST_F(Login, TheServerRefusingTheStartFailsTheAttempt)
{
    const QString keeld = QStringLiteral("Programm on hoolduseks suletud");
    for (const bool vaikne : {false, true}) {
        auto f = loo(vaikne ? kKasurealt + QStringList{QStringLiteral("-SILENT")} : kKasurealt);
        f->baas().exec(QStringLiteral("UPDATE DIALOOG SET KeeluTeade = '%1'").arg(keeld));
        EXPECT_FALSE(f->dm().Connect());
        EXPECT_FALSE(f->dm().dbRaAndm.connected());
        EXPECT_FALSE(f->dm().taustatood().FDebugThread->Started());
        if (vaikne) {
            EXPECT_TRUE(tekstid(*f).isEmpty());
            EXPECT_TRUE(logis(*f, keeld));
        } else {
            ASSERT_EQ(tekstid(*f).size(), 1);
            EXPECT_TRUE(tekstid(*f).first().contains(keeld));
        }
    }
}

TEST_F(Login, ALoginWithoutAPersonIsRefusedUnlessAnAdministrator)
{
    {
        auto f = loo();
        f->baas().exec(QStringLiteral("UPDATE KASUTAJA SET IsikId = NULL WHERE LoginNimi = 'demo'"));
        ModaalneJuht juht;
        juht.lisa(sisesta(QStringLiteral("demo"), QStringLiteral("demo")));
        juht.lisa(sisesta(QStringLiteral("demo"), QStringLiteral("demo")));
        EXPECT_FALSE(f->dm().Connect());
        EXPECT_EQ(juht.kasitletud(), 1);  // no further attempt
        EXPECT_FALSE(f->dm().dbRaAndm.connected());
        ASSERT_EQ(f->dialoogid().shown.size(), 1u) << qPrintable(tekstid(*f).join(QLatin1Char(124)));
        EXPECT_EQ(f->dialoogid().shown[0].request.kind, DialogKind::Error);
        EXPECT_EQ(f->dialoogid().shown[0].request.text,
                  QStringLiteral("Teie kasutajanimi on isikuga sidumata või annulleeritud.\r\n"
                                 "Palun pöörduge administraatori poole"));
    }
    {
        auto f = loo(kKasurealt);
        f->baas().exec(QStringLiteral("UPDATE KASUTAJA SET IsikId = NULL WHERE LoginNimi = 'demo'"));
        f->baas().exec(QStringLiteral("INSERT INTO tamme_role_members (role, login) VALUES ('db_owner', 'demo')"));
        f->dm().Options.AdminSaabSisse = true;
        EXPECT_TRUE(f->dm().Connect());
        EXPECT_EQ(f->dm().Roll, QStringLiteral("db_owner"));
        ASSERT_EQ(f->dialoogid().shown.size(), 1u) << qPrintable(tekstid(*f).join(QLatin1Char('|')));
        EXPECT_EQ(f->dialoogid().shown[0].request.kind, DialogKind::Warning);
        EXPECT_TRUE(f->dialoogid().shown[0].request.text.endsWith(
            QStringLiteral("kuid programmi kvaliteetne töö pole garanteeritud.")));
    }
}

// An unattended start does not ask for the person link: the board opens.
TEST_F(Login, ALoginWithoutAPersonIsNotCheckedInSilentMode)
{
    auto f = loo(kKasurealt + QStringList{QStringLiteral("-SILENT")});
    f->baas().exec(QStringLiteral("UPDATE KASUTAJA SET IsikId = NULL WHERE LoginNimi = 'demo'"));
    EXPECT_TRUE(f->dm().Connect());
    EXPECT_TRUE(f->dm().dbRaAndm.connected());
    EXPECT_EQ(f->dm().sisselogimine().kordi, 1);
    EXPECT_TRUE(tekstid(*f).isEmpty());
    EXPECT_FALSE(logis(*f, QStringLiteral("isikuga sidumata")));
}

TEST_F(Login, PasswordExpiryNotice)
{
    const struct {
        int paevi;
        bool teade;
    } juhud[] = {{3, true}, {8, false}};
    for (const auto& j : juhud) {
        auto f = loo();
        f->baas().exec(QStringLiteral("UPDATE KASUTAJA SET ParoolAegub = date('now', 'localtime', '+%1 days') "
                                      "WHERE LoginNimi = 'demo'")
                           .arg(j.paevi));
        ModaalneJuht juht;
        QString teade;
        juht.lisa(sisesta(QStringLiteral("demo"), QStringLiteral("demo")));
        juht.lisa(loeTeade(teade));
        EXPECT_TRUE(f->dm().Connect());
        EXPECT_EQ(f->dm().PaeviParooliAegumiseni, j.paevi);
        EXPECT_EQ(!teade.isEmpty(), j.teade) << j.paevi;
        if (j.teade) {
            EXPECT_EQ(teade, QStringLiteral("Teie parool aegub 3 päeva pärast. Palume esimesel võimalusel parool "
                                            "vahetada."));
        }
    }
}

TEST_F(Login, AnExpiredPasswordMustBeChanged)
{
    auto f = loo();
    f->baas().exec(QStringLiteral("UPDATE KASUTAJA SET ParoolAegub = date('now', 'localtime') WHERE LoginNimi = 'demo'"));
    ModaalneJuht juht;
    QString teade;
    juht.lisa(sisesta(QStringLiteral("demo"), QStringLiteral("demo")));
    juht.lisa(loeTeade(teade));
    juht.lisa([](QWidget* aken) { aken->hide(); });  // the password change, given up
    f->dm().Connect();
    EXPECT_EQ(teade, QStringLiteral("Teie parool on aegunud. Palun vahetage parooli."));
    ASSERT_EQ(juht.kasitletud(), 3);
    EXPECT_TRUE(juht.klassid().at(2).contains(QStringLiteral("ParooliVahetus")));
    EXPECT_TRUE(LopetamineSoovitud);  // giving up the change ends the program
}

TEST_F(Login, SplashConditions)
{
    auto f = loo(kKasurealt);
    ASSERT_TRUE(f->dm().Connect());
    TdmAbaas& dm = f->dm();
    const struct {
        int seade;
        QString programm;
        int naidatud;
    } juhud[] = {
        {0, QStringLiteral("KIIRVAADE"), 0},
        {1, QStringLiteral("UPDATER"), 0},
        {1, QStringLiteral("KIIRVAADE"), 1},
    };
    for (const auto& j : juhud) {
        dm.SalvestaAlgParameeter(QStringLiteral("ShowEuroSplash"), j.seade);
        dm.algParameetrid().SulgeHetktommis();
        dm.ProgrNimi = j.programm;
        NaidatudAknad aknad;
        dm.sisselogimine().NaitaEuroSplash();
        EXPECT_EQ(aknad.arv("tamme::forms::TfmEuroStartUpSplash"), j.naidatud) << j.seade;
    }
}

TEST_F(Login, AWorkerStartedByAnEarlierAttemptIsNotStartedAgain)
{
    auto f = loo(kKasurealt);
    f->dm().InitConnectionString(false);
    ASSERT_TRUE(f->dm().sisselogimine().LoguSisse());
    EXPECT_TRUE(f->dm().taustatood().FDebugThread->Started());
    EXPECT_NO_THROW(EXPECT_TRUE(f->dm().sisselogimine().LoguSisse()));
}

TEST_F(Login, IntegratedSecurity)
{
    {
        auto f = loo();
        test::kirjutaBaasiUdl(*f, QStringLiteral(";Integrated Security=SSPI"));
        ModaalneJuht juht;
        EXPECT_TRUE(f->dm().Connect());
        EXPECT_EQ(juht.kasitletud(), 0);
        EXPECT_TRUE(f->dm().WindowsSecurity);
    }
    for (const bool vaikne : {false, true}) {
        auto f = loo(vaikne ? QStringList{QStringLiteral("-SILENT")} : QStringList{});
        test::kirjutaBaasiUdl(*f, QStringLiteral(";Integrated Security=SSPI"));
        f->baas().exec(QStringLiteral("DELETE FROM tamme_logins WHERE integrated = 1"));
        EXPECT_FALSE(f->dm().Connect());
        // The login the server does not know: the mapped text, shown outside silent mode only.
        EXPECT_EQ(tekstid(*f), vaikne ? QStringList() : QStringList{QStringLiteral("Vale parool või kasutajanimi")});
    }
}

TEST_F(Login, AMissingDataLinkFile)
{
    {
        auto f = loo();
        QFile::remove(f->kaust() + QStringLiteral("/Tamme.udl"));
        EXPECT_ANY_THROW(f->dm().Connect());
        EXPECT_TRUE(Katkestatud);
    }
    auto f = loo(QStringList{QStringLiteral("-SILENT")});
    QFile::remove(f->kaust() + QStringLiteral("/Tamme.udl"));
    EXPECT_FALSE(f->dm().Connect());
    EXPECT_TRUE(tekstid(*f).isEmpty());
}

// ---- what a host program adds to the login ----

// The rights data module a host program supplies: the users' own rights,
// read from the database over the data module's connection.
class BaasiOigused final : public IPrivileegid {
public:
    explicit BaasiOigused(TdmAbaas& dm) : m_dm(dm) {}

    int GetKasutajaID() override
    {
        db::Query q(&m_dm.dbRaAndm);
        q.setSql(QStringLiteral("SELECT KasutID FROM KASUTAJA WHERE LoginNimi = :Nimi"));
        q.params().setValue(QStringLiteral("Nimi"), m_dm.KasutajaNimi());
        q.open();
        return q.isEmpty() ? 0 : q.value(0).toInt();
    }
    bool KasutajaOigusBaasis(int KasutajaID, const QString& OigusID) override
    {
        db::Query q(&m_dm.dbRaAndm);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM KASUTAJAOIGUS WHERE KasutajaID = :K AND OigusID = :O"));
        q.params().setValue(QStringLiteral("K"), KasutajaID);
        q.params().setValue(QStringLiteral("O"), OigusID);
        q.open();
        return q.value(0).toInt() > 0;
    }
    // The login asks nothing else.
    bool KasutajalOnRoll(int, int) override { return false; }
    QList<int> RollidOigusega(const QString&) override { return {}; }
    void LisaRolliOigus(int, const QString&) override {}
    void EemaldaRolliOigus(int, const QString&) override {}
    QString SalvestaKasutajaOigus(int, const QString&) override { return {}; }
    void KustutaKasutajaOigus(int, const QString&) override {}
    void UnustaKasutajaOigused() override {}

private:
    TdmAbaas& m_dm;
};

// A host that lets only those start who hold its right: it names the right,
// registers it among the programs' rights and supplies the rights module.
class KaivitusoigusegaHost {
public:
    static constexpr const char* kOigus = "KiirvaateKaivitamine";

    KaivitusoigusegaHost(TdmAbaas& dm, const QString& nouab, bool andmemoodul)
    {
        const QString oigus = QString::fromLatin1(kOigus);
        TOigus* o = LeiaOigus(oigus, false).Oigus;
        if (!o)
            o = LisaOigus(oigus, QStringLiteral("Kiirvaate käivitamine"), QStringLiteral("Programmid"), QString(), false);
        o->SetPuhverda(false);  // each login asks afresh
        KaivitamisePrivileeg = nouab;
        if (andmemoodul)
            OigusteRegister().SetAndmemoodul(std::make_shared<BaasiOigused>(dm));
    }
    ~KaivitusoigusegaHost()
    {
        KaivitamisePrivileeg.clear();
        OigusteRegister().SetAndmemoodul(nullptr);
    }
    KaivitusoigusegaHost(const KaivitusoigusegaHost&) = delete;
    KaivitusoigusegaHost& operator=(const KaivitusoigusegaHost&) = delete;
};

TEST_F(Login, AHostsStartRightLetsInThoseWhoHoldIt)
{
    const QString keeld = QStringLiteral("Teil pole õigust programmi käivitada");
    const QString oigus = QString::fromLatin1(KaivitusoigusegaHost::kOigus);
    const QString annaOigus = QStringLiteral(
        "INSERT INTO KASUTAJAOIGUS (KasutajaID, OigusID) SELECT KasutID, '%1' FROM KASUTAJA WHERE LoginNimi = 'demo'")
                                  .arg(oigus);
    const QString omanik = QStringLiteral("INSERT INTO tamme_role_members (role, login) VALUES ('db_owner', 'demo')");
    const QString haldur = QStringLiteral("INSERT INTO tamme_role_members (role, login) VALUES ('sysadmin', 'demo')");
    const QString tundmatu = QStringLiteral("PuuduvOigus");
    const struct {
        const char* nimi;
        QString seadistus;
        bool omanikSaabSisse, haldurSaabSisse, vaikne;
        QString nouab;
        bool andmemoodul;
        QString teade;  // empty: the login succeeds
    } juhud[] = {
        {"holds the right", annaOigus, false, false, false, oigus, true, {}},
        {"does not hold it", {}, false, false, false, oigus, true, keeld},
        {"a database owner, owners may start", omanik, true, false, false, oigus, true, {}},
        {"a database owner, owners may not", omanik, false, false, false, oigus, true, keeld},
        {"a system administrator, administrators may start", haldur, false, true, false, oigus, true, {}},
        {"a system administrator, administrators may not", haldur, true, false, false, oigus, true, keeld},
        {"silent mode does not ask", {}, false, false, true, oigus, true, {}},
        {"no rights module", annaOigus, false, false, false, oigus, false,
         QStringLiteral("dmPrivileegid tuleb luua enne fmAbaas-i")},
        {"a right the registry does not know", annaOigus, false, false, false, tundmatu, true,
         QStringLiteral("Privileegi PuuduvOigus ei leitud õiguste nimekirjast.")},
    };
    for (const auto& j : juhud) {
        SCOPED_TRACE(j.nimi);
        auto f = loo(j.vaikne ? kKasurealt + QStringList{QStringLiteral("-SILENT")} : kKasurealt);
        if (!j.seadistus.isEmpty())
            f->baas().exec(j.seadistus);
        f->dm().Options.AdminSaabSisse = j.omanikSaabSisse;
        f->dm().Options.SysAdminSaabSisse = j.haldurSaabSisse;
        const KaivitusoigusegaHost host(f->dm(), j.nouab, j.andmemoodul);
        EXPECT_EQ(f->dm().Connect(), j.teade.isEmpty());
        EXPECT_EQ(f->dm().dbRaAndm.connected(), j.teade.isEmpty());
        EXPECT_EQ(tekstid(*f), j.teade.isEmpty() ? QStringList() : QStringList{j.teade});
        if (j.teade == keeld) {
            EXPECT_TRUE(Katkestatud);
            EXPECT_EQ(KaivituseViga(), Valjumiskood::KaivitusKeelatud);
        }
        f->dm().PeataToolised();
    }
}

// A dialog that should not have opened: noted, and closed unanswered.
ModaalneJuht::Tegevus eiOodatud()
{
    return [](QWidget* aken) {
        ADD_FAILURE() << "a dialog asked: " << aken->metaObject()->className();
        if (auto* const d = qobject_cast<QDialog*>(aken))
            d->QDialog::done(QDialog::Rejected);
    };
}

// The state-login service a host program hands over: answers with the record
// it was given, or raises.
class RiigiTeenus final : public identity::ITARAAutentimine {
public:
    explicit RiigiTeenus(std::optional<identity::TTaraAuth> vastus) : m_vastus(std::move(vastus)) {}
    identity::TTaraAuth Autendi() override
    {
        ++kutseid;
        if (!m_vastus)
            throw Exception(QStringLiteral("Riigi autentimisteenus ei vasta"));
        return *m_vastus;
    }
    int kutseid = 0;

private:
    std::optional<identity::TTaraAuth> m_vastus;
};

class RiigiLogin : public Login {
protected:
    void SetUp() override
    {
        Login::SetUp();
        TConfigUtils::setDirectoryForTesting(m_seaded.path());
        QFile fail(m_seaded.filePath(QStringLiteral("config.properties")));
        ASSERT_TRUE(fail.open(QIODevice::WriteOnly));
        fail.write("[TARA]\nTARA_URL=https://tara.example\n");
    }
    void TearDown() override
    {
        TConfigUtils::setDirectoryForTesting(std::nullopt);
        Login::TearDown();
    }

    // The host's service, logging in to the fixture's own database.
    std::shared_ptr<RiigiTeenus> teenus(AbaasFixture& f, bool autenditud = true, int viga = 0)
    {
        identity::TTaraAuth vastus;
        vastus.authenticated = autenditud;
        if (autenditud) {
            vastus.username = QStringLiteral("demo");
            vastus.password = QStringLiteral("demo");
            vastus.databaseURL = QStringLiteral("(embedded)");
            vastus.databaseName = f.baas().path();
            vastus.authMethodUsed = TAuthMethod::xamIDCard;
        }
        vastus.errorCode = viga;
        vastus.errorText = viga ? QStringLiteral("teenus maas") : QString();
        auto t = std::make_shared<RiigiTeenus>(vastus);
        f.dm().TaraAutentimine = t;
        return t;
    }

    QTemporaryDir m_seaded;
};

// The service's account logs in to the database it names, without the
// dialog, and the funding splash follows as after any interactive login.
TEST_F(RiigiLogin, LogsInWithTheServicesAccountAndShowsTheSplash)
{
    auto f = loo();
    // The data-link file names another server and database: the service's win.
    f->kirjutaUdl(QStringLiteral("Provider=MSOLEDBSQL;Data Source=srv.invalid;Initial Catalog=muu"));
    f->baas().exec(QStringLiteral("UPDATE ALGPARAMEETRID SET IntVal = 1 WHERE Nimetus = 'ShowEuroSplash'"));
    const auto t = teenus(*f);
    ModaalneJuht juht;
    juht.lisa(eiOodatud());
    NaidatudAknad aknad;
    ASSERT_TRUE(f->dm().Connect());
    EXPECT_EQ(t->kutseid, 1);
    EXPECT_EQ(f->dm().KasutajaNimi(), QStringLiteral("demo"));
    EXPECT_EQ(f->dm().XteeAuthMethod(), TAuthMethod::xamIDCard);
    EXPECT_TRUE(f->dm().ConnectionString().contains(f->baas().path())) << qPrintable(f->dm().ConnectionString());
    EXPECT_EQ(aknad.arv("tamme::forms::TfmEuroStartUpSplash"), 1);
    EXPECT_TRUE(tekstid(*f).isEmpty());
}

TEST_F(RiigiLogin, ASilentStartLogsInWithoutTheServiceOrTheSplash)
{
    auto f = loo(kKasurealt + QStringList{QStringLiteral("-SILENT")});
    f->baas().exec(QStringLiteral("UPDATE ALGPARAMEETRID SET IntVal = 1 WHERE Nimetus = 'ShowEuroSplash'"));
    const auto t = teenus(*f);
    NaidatudAknad aknad;
    ASSERT_TRUE(f->dm().Connect());
    EXPECT_EQ(t->kutseid, 0);
    EXPECT_EQ(aknad.arv("tamme::forms::TfmEuroStartUpSplash"), 0);
    EXPECT_TRUE(tekstid(*f).isEmpty());
}

TEST_F(RiigiLogin, AServiceThatFailsIsDroppedOrEndsTheLogin)
{
    {
        SCOPED_TRACE("an error it reports: logged, and the dialog logs in");
        auto f = loo();
        teenus(*f, false, 7);
        ModaalneJuht juht;
        juht.lisa(sisesta(QStringLiteral("demo"), QStringLiteral("demo")));
        juht.lisa(eiOodatud());
        EXPECT_TRUE(f->dm().Connect());
        EXPECT_EQ(juht.kasitletud(), 1);
        EXPECT_EQ(f->dm().TaraAutentimine, nullptr);
        EXPECT_TRUE(logis(*f, QStringLiteral("TARA logimine ebaõnnestus: 7 teenus maas")));
        f->dm().PeataToolised();
    }
    {
        SCOPED_TRACE("no login and no error: the login ends");
        auto f = loo();
        const auto t = teenus(*f, false, 0);
        ModaalneJuht juht;
        juht.lisa(eiOodatud());
        EXPECT_FALSE(f->dm().Connect());
        EXPECT_EQ(juht.kasitletud(), 0);
        EXPECT_EQ(f->dm().TaraAutentimine, t);
        EXPECT_TRUE(tekstid(*f).isEmpty());
    }
    {
        SCOPED_TRACE("it raises: its message, and the login ends");
        auto f = loo();
        f->dm().TaraAutentimine = std::make_shared<RiigiTeenus>(std::nullopt);
        ModaalneJuht juht;
        juht.lisa(eiOodatud());
        EXPECT_FALSE(f->dm().Connect());
        EXPECT_EQ(tekstid(*f), QStringList{QStringLiteral("Riigi autentimisteenus ei vasta")});
    }
}

}  // namespace
