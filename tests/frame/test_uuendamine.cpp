// Version check and update step against a real embedded database and real
// files in the program's folder.

#include "frame/Abaas.h"
#include "frame/ConfigProperties.h"
#include "frame/LoginCipher.h"
#include "frame/Uuendamine.h"
#include "frame/common/Vead.h"
#include "platform/Platform.h"
#include "tests/frame/test_yhendus_abi.h"
#include "tests/support/AbaasFixture.h"
#include "tests/support/ZipArhiiv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSplashScreen>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tamme;
using tamme::test::AbaasFixture;

namespace {

const QString kParoolifraas = QStringLiteral("testi-paroolifraas");

void kirjutaFail(const QString& tee, const QByteArray& sisu, const QDateTime& aeg = {})
{
    QFile f(tee);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(tee);
    f.write(sisu);
    f.flush();
    if (aeg.isValid()) {
        ASSERT_TRUE(f.setFileTime(aeg, QFileDevice::FileModificationTime));
    }
}

QByteArray loeFail(const QString& tee)
{
    QFile f(tee);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QDateTime aeg(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

QString sqlTekst(const char* s)
{
    return s ? QStringLiteral("'%1'").arg(QString::fromUtf8(s)) : QStringLiteral("NULL");
}

// The data module logged in as demo on a fresh database, with the program's
// own file beside it (not older than its row), so nothing is newer until a
// test adds a row. The notice window is recorded instead of shown.
class Keskkond {
public:
    explicit Keskkond(AbaasFixture::Valikud valikud = {}, const QString& sisemineNimi = QString(),
                      bool sisse = true)
        : f(loomataValikud(valikud))
    {
        if (!sisemineNimi.isEmpty())
            ProgrammiSisemineNimi = sisemineNimi;
        f.looAndmemoodul();
        kirjutaFail(kaustas("config.properties"), "[Turve]\nLOGIN_KRYPTO_VOTI=" + kParoolifraas.toUtf8() + "\n");
        TConfigUtils::setDirectoryForTesting(f.kaust());
        if (sisse)
            test::logiSisse(f);
        kirjutaFail(kaustas(ProgrammiSisemineNimi), "programm");
        dm().uuendamine().seaSplashNaitaja([this](const QString& t) { splashid << t; });
    }
    ~Keskkond() { TConfigUtils::setDirectoryForTesting(std::nullopt); }

    TdmAbaas& dm() { return f.dm(); }
    QString kaustas(const QString& nimi) const { return f.kaust() + QLatin1Char('/') + nimi; }

    void lisaRida(int id, const QString& nimi, const char* kuupaev, const char* versioon,
                  const char* pildiHex = nullptr)
    {
        f.baas().exec(QStringLiteral("INSERT INTO DIALOOG (DialoogId, Nimi, Kuupaev, Versioon, programm) "
                                     "VALUES (%1, '%2', %3, %4, %5)")
                          .arg(id)
                          .arg(nimi, sqlTekst(kuupaev), sqlTekst(versioon),
                               pildiHex ? QStringLiteral("X'%1'").arg(QString::fromLatin1(pildiHex))
                                        : QStringLiteral("NULL")));
    }

    // The log: in the database once logged in, else in the file.
    QString logi()
    {
        QString tekst = f.loeLogiFail();
        try {
            const auto yhendus = f.baas().connect();
            db::Query q(yhendus.get());
            q.setSql(QStringLiteral("SELECT Teade FROM DEBUG ORDER BY DebugId"));
            q.open();
            for (q.first(); !q.eof(); q.next())
                tekst += q.value(0).toString() + QLatin1Char('\n');
        } catch (const db::DbException&) {
            // Offline: the file holds it all.
        }
        return tekst;
    }

    AbaasFixture f;
    QStringList splashid;

private:
    static AbaasFixture::Valikud loomataValikud(AbaasFixture::Valikud v)
    {
        v.looAndmemoodul = false;
        return v;
    }
};

class Uuendus : public ::testing::Test, public Keskkond {};

}  // namespace

TEST_F(Uuendus, NewerImageByDateOrVersion)
{
    struct Juhtum {
        const char* nimi;
        const char* kuupaev;   // of the row; nullptr: Null
        const char* versioon;  // of the row; nullptr: Null
        const char* kohalik;   // the local file's time; nullptr: no local file
        bool rida;
        bool uuem;
    };
    const Juhtum juhtumid[] = {
        {"vana.txt", "2024-01-01T10:00:00", nullptr, "2023-06-01T10:00:00", true, true},
        {"sama.txt", "2024-01-01T10:00:01", nullptr, "2024-01-01T10:00:00", true, false},  // one two-second step
        {"uuem.txt", "2024-01-01T10:00:00", nullptr, "2024-01-02T10:00:00", true, false},
        {"puudub.txt", "2024-01-01T10:00:00", nullptr, nullptr, true, true},
        {"kuupaevata.txt", nullptr, nullptr, nullptr, true, false},
        {"enne1980.txt", "1979-12-31T10:00:00", nullptr, nullptr, true, false},
        {"reata.txt", nullptr, nullptr, nullptr, false, false},
        {"kaks.punkti.txt", "2024-01-01T10:00:00", "9.0.0.0", "2023-01-01T10:00:00", true, true},
        {"ylemine.txt", "2045-01-01T10:00:00", nullptr, "2043-01-01T10:00:00", true, true},  // top bit set
        {"ylemine2.txt", "2043-01-01T10:00:00", nullptr, "2045-01-01T10:00:00", true, false},
        {"prog.exe", nullptr, "2.0.0.0", nullptr, true, true},
        {"reata.exe", nullptr, nullptr, nullptr, false, false},
        {"versioonita.exe", "2030-01-01T10:00:00", nullptr, nullptr, true, false},
        {"kolm.exe", nullptr, "2.0.0", nullptr, true, false},  // three parts against four
        {"libabi.so", "2000-01-01T10:00:00", "1.0.0.10", "2030-01-01T10:00:00", true, true},
        {"libsama.so", "2030-01-01T10:00:00", "1.0.0.0", "2000-01-01T10:00:00", true, false},
    };
    int id = 500;
    for (const Juhtum& j : juhtumid) {
        const QString nimi = QString::fromLatin1(j.nimi);
        if (j.rida)
            lisaRida(++id, nimi, j.kuupaev, j.versioon);
        if (j.kohalik)
            kirjutaFail(kaustas(nimi), "sisu", aeg(j.kohalik));
    }
    for (const Juhtum& j : juhtumid)
        EXPECT_EQ(dm().KasBaasisLeidubUuemVersioon(QString::fromLatin1(j.nimi)), j.uuem) << j.nimi;
    EXPECT_EQ(logi(), QString());
}

TEST_F(Uuendus, LocalFileIsFoundIgnoringCase)
{
    lisaRida(501, QStringLiteral("ABI.TXT"), "2024-01-01T10:00:00", nullptr);
    kirjutaFail(kaustas("abi.txt"), "sisu", aeg("2025-01-01T10:00:00"));
    EXPECT_FALSE(dm().KasBaasisLeidubUuemVersioon(QStringLiteral("ABI.TXT")));
}

TEST_F(Uuendus, NoCheckWhileAbortedOrEnding)
{
    lisaRida(501, QStringLiteral("uus.txt"), "2024-01-01T10:00:00", nullptr);
    ASSERT_TRUE(dm().KasBaasisLeidubUuemVersioon(QStringLiteral("uus.txt")));
    // Without the database a check would fail and log; these never get that far.
    f.baas().takeOffline();
    Katkestatud = true;
    EXPECT_FALSE(dm().KasBaasisLeidubUuemVersioon(QStringLiteral("uus.txt")));
    Katkestatud = false;
    LopetamineSoovitud = true;
    EXPECT_FALSE(dm().KasBaasisLeidubUuemVersioon(QStringLiteral("uus.txt")));
    LopetamineSoovitud = false;
    f.baas().bringOnline();
    EXPECT_EQ(logi(), QString());
}

TEST_F(Uuendus, FailedCheckIsLoggedAsError)
{
    lisaRida(501, QStringLiteral("uus.txt"), "2024-01-01T10:00:00", nullptr);
    f.baas().takeOffline();
    EXPECT_FALSE(dm().KasBaasisLeidubUuemVersioon(QStringLiteral("uus.txt")));
    f.baas().bringOnline();
    EXPECT_TRUE(logi().contains(
        QStringLiteral("TdmAbaas: KasBaasisLeidubUuemVersioon() ebaõnnestus. Täpsemalt: ")));
}

TEST_F(Uuendus, RepeatedLogonFailuresAreLoggedFirstAndEveryHundredth)
{
    // The table answers every read with the driver's logon failure.
    const QString viga = QStringLiteral(
        "[Microsoft][ODBC Driver 17 for SQL Server]SQL Server Network Interfaces: The logon attempt failed");
    f.baas().exec(QStringLiteral("ALTER TABLE DIALOOG RENAME TO DIALOOG_T"));
    f.baas().exec(QStringLiteral("CREATE VIEW DIALOOG AS SELECT * FROM DIALOOG_T WHERE raiserror('%1', 0) IS NULL")
                      .arg(viga));
    const QString tekst = QStringLiteral("SQL Server Network Interfaces: The logon attempt failed");
    const auto kontrolli = [&](int kordi) {
        for (int i = 0; i < kordi; ++i)
            EXPECT_FALSE(dm().KasBaasisLeidubUuemVersioon(QStringLiteral("Kiirvaade")));
    };
    kontrolli(101);

    const QString kirjed = logi();
    const QString rida = QStringLiteral("KasBaasisLeidubUuemVersioon() ebaõnnestus teateid \"%1\" %2 tk").arg(tekst);
    EXPECT_TRUE(kirjed.contains(rida.arg(1)));
    EXPECT_TRUE(kirjed.contains(rida.arg(100)));
    EXPECT_EQ(kirjed.count(QStringLiteral("ebaõnnestus teateid")), 2);
    EXPECT_FALSE(kirjed.contains(QStringLiteral("Täpsemalt")));
}

// ---------------------------------------------------------------- Uuenda

TEST_F(Uuendus, UpdaterIsRotatedAndWrittenAsProgram)
{
    kirjutaFail(kaustas("updater"), "vana uuendaja", aeg("2020-01-01T10:00:00"));
    kirjutaFail(kaustas("UPDATER_vana"), "ülevana");
    lisaRida(404, QStringLiteral("updater"), "2024-01-01T10:00:00", nullptr, "554e5553");  // "UNUS"

    EXPECT_FALSE(dm().Uuenda());
    EXPECT_EQ(loeFail(kaustas("updater")), QByteArray("UNUS"));
    EXPECT_TRUE(QFileInfo(kaustas("updater")).isExecutable());
    EXPECT_EQ(loeFail(kaustas("updater_vana")), QByteArray("vana uuendaja"));
    EXPECT_FALSE(QFile::exists(kaustas("UPDATER_vana")));
    EXPECT_FALSE(UuendaValjumisel);
    EXPECT_TRUE(f.dialoogid().shown.empty());
}

TEST_F(Uuendus, UnusableUpdaterRowIsLoggedAndSkipped)
{
    struct Juhtum {
        const char* kirjeldus;
        const char* pildiRida;  // SQL for row 404, or nullptr: no row
        const char* logis;
    };
    const Juhtum juhtumid[] = {
        {"missing", nullptr, "Ei leitud programmi id-ga 404"},
        {"empty", "INSERT INTO DIALOOG (DialoogId, Nimi, Kuupaev, programm) VALUES (404, 'updater', "
                  "'2024-01-01T10:00:00.000', X'')",
         "Programmi DialoogID-ga404 suurus oli tabelis DIALOOG 0 baiti"},
        {"null", "INSERT INTO DIALOOG (DialoogId, Nimi, Kuupaev) VALUES (404, 'updater', '2024-01-01T10:00:00.000')",
         "Programmi DialoogID-ga404 suurus oli tabelis DIALOOG 0 baiti"},
        {"other name", "INSERT INTO DIALOOG (DialoogId, Nimi, programm) VALUES (404, 'updater.exe', X'4d5a')",
         "nimi \"updater.exe\" ei vasta failile \"updater\""},
        // A bzip2 signature before garbage: the download fails after the old program was moved aside.
        {"corrupt", "INSERT INTO DIALOOG (DialoogId, Nimi, Kuupaev, programm) VALUES (404, 'updater', "
                    "'2024-01-01T10:00:00.000', X'425a683931415926535900')",
         "Faili updater uuendamine ebaõnnestus"},
    };
    // The version is read from the first row of the updater's name; its image is row 404.
    lisaRida(405, QStringLiteral("updater"), "2024-01-01T10:00:00", nullptr);
    kirjutaFail(kaustas("updater"), "vana uuendaja", aeg("2020-01-01T10:00:00"));
    for (const Juhtum& j : juhtumid) {
        SCOPED_TRACE(j.kirjeldus);
        f.baas().exec(QStringLiteral("DELETE FROM DIALOOG WHERE DialoogId = 404"));
        if (j.pildiRida)
            f.baas().exec(QString::fromUtf8(j.pildiRida));
        EXPECT_FALSE(dm().Uuenda());
        EXPECT_TRUE(logi().contains(QString::fromUtf8(j.logis)));
        EXPECT_FALSE(Katkestatud);
        EXPECT_TRUE(dm().dbRaAndm.connected());
        EXPECT_EQ(loeFail(kaustas("updater")), QByteArray("vana uuendaja"));
        EXPECT_FALSE(QFile::exists(kaustas("updater_vana")));
    }
    EXPECT_TRUE(f.dialoogid().shown.empty());
}

// The data module's own download of a program image has no check of its
// row before it: a missing row goes through the abort routine, which raises
// outside silent mode and logs in it, and the run counts as aborted.
TEST(UuendusPilt, AMissingRowAbortsTheDataModulesDownload)
{
    const QString teade = QStringLiteral("Ei leitud programmi id-ga 999");
    for (const bool vaikne : {false, true}) {
        SCOPED_TRACE(vaikne ? "silent" : "not silent");
        AbaasFixture::Valikud valikud;
        if (vaikne)
            valikud.argumendid << QStringLiteral("-SILENT");
        Keskkond k(valikud);
        if (vaikne) {
            // No image, so no file.
            EXPECT_NO_THROW(k.dm().TombaDialoogServerist(999, QStringLiteral("puudu"), QString()));
            EXPECT_FALSE(QFile::exists(k.kaustas("puudu")));
        } else {
            try {
                k.dm().TombaDialoogServeristToMemoryStream(999, false);
                ADD_FAILURE() << "no error";
            } catch (const std::exception& e) {
                EXPECT_EQ(exceptionMessage(e), teade);
            }
        }
        EXPECT_TRUE(Katkestatud);
        EXPECT_FALSE(k.dm().dbRaAndm.connected());
        EXPECT_EQ(k.logi().contains(teade), vaikne);
    }
}

TEST_F(Uuendus, DamagedZipImageOfTheUpdaterChangesNoProgramFile)
{
    kirjutaFail(kaustas("updater"), "vana uuendaja", aeg("2020-01-01T10:00:00"));
    kirjutaFail(kaustas("kaivita"), "vana käivitaja");
    QByteArray pilt = test::makeZip({{"updater", "uus uuendaja", test::ZipEntry::File, 0755},
                                     {"kaivita", std::string(5000, 'k'), test::ZipEntry::File, 0755, ZIP_CM_STORE}});
    test::damageEntry(pilt, "kaivita");
    lisaRida(404, QStringLiteral("updater"), "2024-01-01T10:00:00", nullptr, pilt.toHex().constData());

    EXPECT_FALSE(dm().Uuenda());
    EXPECT_TRUE(logi().contains(QStringLiteral("Faili updater uuendamine ebaõnnestus")));
    EXPECT_EQ(loeFail(kaustas("updater")), QByteArray("vana uuendaja"));
    EXPECT_EQ(loeFail(kaustas("kaivita")), QByteArray("vana käivitaja"));
    EXPECT_FALSE(QFile::exists(kaustas("updater_vana")));
}

TEST_F(Uuendus, NewerProgramFlagsTheUpdateAndShowsTheNotice)
{
    f.baas().exec(QStringLiteral("UPDATE DIALOOG SET Kuupaev = '2099-01-01T10:00:00.000' WHERE DialoogId = 1"));
    EXPECT_TRUE(dm().Uuenda());
    EXPECT_TRUE(UuendaValjumisel);
    EXPECT_TRUE(dm().Programm.UusVersioonTeatatud);
    EXPECT_EQ(splashid, QStringList{QStringLiteral("Palun oodake, uuendan programmi Kiirvaade")});

    // A flag set earlier still ends the program, silently in silent mode.
    f.baas().exec(QStringLiteral("UPDATE DIALOOG SET Kuupaev = NULL WHERE DialoogId = 1"));
    VaikneRezhiim = true;
    EXPECT_TRUE(dm().Uuenda());
    EXPECT_EQ(splashid.size(), 1);
}

TEST_F(Uuendus, NewerDependentFileFlagsTheUpdate)
{
    dm().SetDialoogId(1);
    lisaRida(601, QStringLiteral("abi.dll"), nullptr, "2.0.0.0");
    lisaRida(602, QStringLiteral("lopetatud.dll"), nullptr, "2.0.0.0");
    f.baas().exec(QStringLiteral("INSERT INTO DIALOOGSEOS (VanemDialoogId, DialoogId, VRegi) VALUES "
                                 "(1, 602, '2023-01-01T00:00:00.000')"));
    EXPECT_FALSE(dm().Uuenda());  // only an ended link so far

    f.baas().exec(QStringLiteral("INSERT INTO DIALOOGSEOS (VanemDialoogId, DialoogId) VALUES (1, 601)"));
    EXPECT_TRUE(dm().Uuenda());
    EXPECT_TRUE(UuendaValjumisel);
}

TEST(UuendusValikud, DeclinedUpdateOnlyStoresTheHandOverValues)
{
    AbaasFixture::Valikud v;
    v.argumendid = {QStringLiteral("-K"), QStringLiteral("-ARAUUENDA"), QStringLiteral("-S"), QStringLiteral("srv"),
                    QStringLiteral("-D"), QStringLiteral("baas"), QStringLiteral("-SE"), QStringLiteral("2030-01-01"),
                    QStringLiteral("-xauth"), QStringLiteral("xamIDCard")};
    Keskkond k(v, QString(), false);
    k.dm().SetKasutajaNimi(QStringLiteral("demo"));
    k.lisaRida(404, QStringLiteral("updater"), "2024-01-01T10:00:00", nullptr, "554e5553");
    k.f.baas().exec(QStringLiteral("UPDATE DIALOOG SET Kuupaev = '2099-01-01T10:00:00.000' WHERE DialoogId = 1"));
    k.dm().Parool = QStringLiteral("Salasõna");

    EXPECT_FALSE(k.dm().Uuenda());
    EXPECT_FALSE(UuendaValjumisel);
    EXPECT_FALSE(QFile::exists(k.kaustas("updater")));
    EXPECT_TRUE(k.splashid.isEmpty());

    const TUuendajaAndmed& a = k.dm().uuendamine().uuendajaAndmed();
    EXPECT_EQ(TDCPCrypt::DeKrypteeri(a.Kasutaja, TDCPCrypt::Hash::SHA256, kParoolifraas), QStringLiteral("demo"));
    EXPECT_EQ(TDCPCrypt::DeKrypteeri(a.Parool, TDCPCrypt::Hash::SHA256, kParoolifraas), QStringLiteral("Salasõna"));
    EXPECT_EQ(a.Krupteering, QStringLiteral("-CPT"));
    EXPECT_EQ(a.Server, QStringLiteral("srv"));
    EXPECT_EQ(a.Andmebaas, QStringLiteral("baas"));
    EXPECT_EQ(a.SessiooniLopp, QStringLiteral("2030-01-01"));
    EXPECT_EQ(a.Autentimine, QStringLiteral("xamIDCard"));
    EXPECT_EQ(ProtsessiId, QCoreApplication::applicationPid());
}

TEST(UuendusValikud, WithoutTheCipherKeyTheLoginIsNotHandedOver)
{
    Keskkond k;
    QFile::remove(k.kaustas("config.properties"));
    EXPECT_FALSE(k.dm().Uuenda());
    EXPECT_EQ(k.dm().uuendamine().uuendajaAndmed().Kasutaja, QString());
    EXPECT_EQ(k.dm().uuendamine().uuendajaAndmed().Parool, QString());
    EXPECT_TRUE(k.logi().contains(QStringLiteral("krüpteerimine ebaõnnestus")));
}

TEST(UuendusValikud, TheUpdaterNeverRefreshesItself)
{
    AbaasFixture::Valikud v;
    v.programmiNimi = QStringLiteral("updater");
    Keskkond k(v, QStringLiteral("updater"));
    ASSERT_FALSE(Katkestatud);
    kirjutaFail(k.kaustas("updater"), "mina ise", aeg("2020-01-01T10:00:00"));
    k.lisaRida(404, QStringLiteral("updater"), "2024-01-01T10:00:00", nullptr, "554e5553");

    EXPECT_FALSE(k.dm().Uuenda());
    EXPECT_EQ(loeFail(k.kaustas("updater")), QByteArray("mina ise"));
    EXPECT_FALSE(UuendaValjumisel);

    UuendaValjumisel = true;  // flagged earlier, e.g. by the new-version notice
    EXPECT_TRUE(k.dm().Uuenda());
    EXPECT_EQ(loeFail(k.kaustas("updater")), QByteArray("mina ise"));
}

TEST_F(Uuendus, LauncherModeRefreshesTheLauncherAndWritesTheFreshImage)
{
    KaivitajaRezhiim = true;
    lisaRida(44, QStringLiteral("kaivita"), "2024-01-01T10:00:00", nullptr, "4b4149");     // "KAI"
    lisaRida(107, QStringLiteral("Kiirvaade"), nullptr, nullptr, "555553");               // "UUS"
    kirjutaFail(kaustas("Kiirvaade_uus"), "eelmine");

    EXPECT_FALSE(dm().Uuenda());
    EXPECT_EQ(loeFail(kaustas("kaivita")), QByteArray("KAI"));
    EXPECT_TRUE(QFileInfo(kaustas("kaivita")).isExecutable());
    EXPECT_EQ(loeFail(kaustas("Kiirvaade_uus")), QByteArray("UUS"));

    // Without a fresh image the stale one is gone all the same.
    f.baas().exec(QStringLiteral("DELETE FROM DIALOOG WHERE DialoogId = 107"));
    EXPECT_FALSE(dm().Uuenda());
    EXPECT_FALSE(QFile::exists(kaustas("Kiirvaade_uus")));
    EXPECT_FALSE(Katkestatud);
}

// ------------------------------------------------------------- NimetaYmber

TEST_F(Uuendus, RenameReplacesAnExistingTargetWithoutAsking)
{
    kirjutaFail(kaustas("a"), "A");
    kirjutaFail(kaustas("b"), "B");
    dm().NimetaYmber(kaustas("a"), kaustas("b"), false);
    EXPECT_EQ(loeFail(kaustas("b")), QByteArray("A"));
    EXPECT_FALSE(QFile::exists(kaustas("a")));
    EXPECT_TRUE(f.dialoogid().shown.empty());
}

TEST_F(Uuendus, FailedRenameIsShownOrLogged)
{
    const QString puudub = kaustas("puudub");
    const QString siht = kaustas("siht");
    const QString tekst = QStringLiteral("Viga faili %1 ümber nimetamisel failiks %2\r\nVea kood on %3")
                              .arg(puudub, siht)
                              .arg(ENOENT);

    dm().NimetaYmber(puudub, siht, true);
    EXPECT_TRUE(f.dialoogid().shown.empty());

    dm().NimetaYmber(puudub, siht, false);
    ASSERT_EQ(f.dialoogid().shown.size(), 2u);
    EXPECT_EQ(f.dialoogid().shown[0].request.text, tekst);
    EXPECT_EQ(f.dialoogid().shown[0].request.kind, platform::DialogKind::Error);
    EXPECT_EQ(f.dialoogid().shown[1].request.title, QStringLiteral("GetLastError"));
    EXPECT_FALSE(f.dialoogid().shown[1].request.text.isEmpty());
    EXPECT_FALSE(Katkestatud);

    // Silent: logged and aborted; an existing target is not replaced then.
    kirjutaFail(kaustas("a"), "A");
    kirjutaFail(siht, "B");
    VaikneRezhiim = true;
    dm().NimetaYmber(kaustas("a"), siht, false);
    EXPECT_TRUE(Katkestatud);
    EXPECT_EQ(loeFail(siht), QByteArray("B"));
    EXPECT_TRUE(logi().contains(QStringLiteral("Viga faili %1 ümber nimetamisel failiks %2").arg(kaustas("a"), siht)));
    EXPECT_EQ(f.dialoogid().shown.size(), 2u);
}

// ------------------------------------------------------ new-version notice

TEST_F(Uuendus, NewVersionNoticeIsThrottledAfterTheFirst)
{
    dm().TriggerUusVersioonEvent();  // no handler: nothing happens
    EXPECT_EQ(dm().uuendamine().teavitusteLoendur(), 1);

    std::vector<int> teavitatud;
    int kutse = 0;
    dm().OnUusVersioonEvent = [&] { teavitatud.push_back(kutse); };
    for (kutse = 1; kutse <= 3; ++kutse)
        dm().TriggerUusVersioonEvent();
    EXPECT_TRUE(teavitatud.empty());  // nothing newer: every call checks, none notifies
    EXPECT_FALSE(UuendaValjumisel);

    f.baas().exec(QStringLiteral("UPDATE DIALOOG SET Kuupaev = '2099-01-01T10:00:00.000' WHERE DialoogId = 1"));
    for (kutse = 1; kutse <= 12; ++kutse)
        dm().TriggerUusVersioonEvent();
    EXPECT_EQ(teavitatud, (std::vector<int>{1, 9, 10, 11, 12}));
    EXPECT_TRUE(UuendaValjumisel);
    EXPECT_TRUE(dm().Programm.UusVersioonTeatatud);
}

TEST_F(Uuendus, KuusikIsTheApplicationTitle)
{
    const QString vana = platform::applicationTitle();
    platform::setApplicationTitle(QStringLiteral("Kuusik 2"));
    EXPECT_TRUE(dm().KasKuusik());
    platform::setApplicationTitle(QStringLiteral("Kiirvaade"));
    EXPECT_FALSE(dm().KasKuusik());
    platform::setApplicationTitle(vana);
}

namespace {

// Sees the notice window come and go.
class TeateJalgija : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (qobject_cast<QSplashScreen*>(watched) != nullptr) {
            if (event->type() == QEvent::Show) {
                ++naidatud;
                pilt = static_cast<QSplashScreen*>(watched)->pixmap();
            }
            if (event->type() == QEvent::Hide)
                ++peidetud;
        }
        return false;
    }
    int naidatud = 0;
    int peidetud = 0;
    QPixmap pilt;
};

}  // namespace

TEST(UuendusTeade, RealNoticeWindowIsShownForASecondAndClosesAgain)
{
    test::rakendus();
    TeateJalgija jalgija;
    qApp->installEventFilter(&jalgija);
    const QIcon vanaIkoon = QApplication::windowIcon();
    QPixmap punane(64, 64);
    punane.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(punane));
    QElapsedTimer kell;
    kell.start();
    Uuendamine::NaitaSplashi(QStringLiteral("Palun oodake, uuendan programmi Kiirvaade"));
    const qint64 kestus = kell.elapsed();
    qApp->removeEventFilter(&jalgija);
    QApplication::setWindowIcon(vanaIkoon);
    EXPECT_EQ(jalgija.naidatud, 1);
    EXPECT_EQ(jalgija.peidetud, 1);
    EXPECT_GE(kestus, 1000);

    // The program's icon on the left, the text beside it, left-aligned and centred in the height.
    const QImage pilt = jalgija.pilt.toImage();
    ASSERT_EQ(pilt.size(), QSize(480, 96));
    EXPECT_EQ(QColor(pilt.pixel(48, 48)), QColor(Qt::red));
    for (const QPoint p : {QPoint(0, 0), QPoint(15, 48), QPoint(81, 48), QPoint(479, 95)})
        EXPECT_EQ(QColor(pilt.pixel(p)), QColor(Qt::white)) << p.x() << ',' << p.y();
    QRect tekst;
    for (int y = 0; y < pilt.height(); ++y)
        for (int x = 88; x < pilt.width(); ++x)
            if (QColor(pilt.pixel(x, y)) != QColor(Qt::white))
                tekst |= QRect(x, y, 1, 1);
    ASSERT_FALSE(tekst.isEmpty());
    EXPECT_GE(tekst.left(), 96);
    EXPECT_LE(tekst.left(), 100);
    EXPECT_LT(tekst.right(), 464);
    EXPECT_LE(std::abs(tekst.top() + tekst.bottom() - 95), 4) << tekst.top() << ".." << tekst.bottom();
    for (QWidget* aken : QApplication::topLevelWidgets())
        EXPECT_FALSE(aken->isVisible());
}
