// Error reports, the abort routine and the crash reporter.

#include "frame/Abaas.h"
#include "frame/KrahhiRaportija.h"
#include "frame/VeaRaportid.h"
#include "frame/common/Vead.h"
#include "frame/common/Yldine.h"
#include "tests/support/AbaasFixture.h"
#include "tests/support/FileMode.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>


using namespace tamme;
using tamme::test::AbaasFixture;

namespace {

const QString CRLF = QStringLiteral("\r\n");

}  // namespace

TEST(VeaRaport, UserErrorNamesTheActiveControlAndTheSender)
{
    AbaasFixture f;
    QWidget vorm;
    vorm.setObjectName(QStringLiteral("fmF"));
    auto* c = new QLineEdit(&vorm);
    c->setObjectName(QStringLiteral("edC"));
    auto* nupp = new QPushButton(&vorm);
    nupp->setObjectName(QStringLiteral("buOK"));
    vorm.show();
    QApplication::setActiveWindow(&vorm);
    c->setFocus();
    QApplication::processEvents();

    const EKasutusviga e(QStringLiteral("Vali üksus"));
    const QString raport = f.dm().veaRaportid().KoostaVeaRaport(nupp, &e, QString(), std::nullopt);
    QString oodatud = QStringLiteral("Kasutusviga = Vali üksus") + CRLF;
    if (QApplication::focusWidget() == c)
        oodatud += QStringLiteral("Aktiivne control = fmF.edC") + CRLF;
    oodatud += QStringLiteral("Saatja = QPushButton(fmF.buOK)") + CRLF;
    EXPECT_EQ(raport, oodatud);
}

TEST(VeaRaport, CompositionTable)
{
    AbaasFixture f;
    TdmAbaas& dm = f.dm();
    const Exception viga(QStringLiteral("Midagi läks valesti"));

    // No sender, no database errors, no actions: one line.
    EXPECT_EQ(dm.veaRaportid().KoostaVeaRaport(nullptr, &viga, QString(), std::nullopt),
              QStringLiteral("Error = Midagi läks valesti") + CRLF);

    // A sender that is not a component: only its class name.
    EXPECT_EQ(dm.veaRaportid().KoostaVeaRaport(QStringLiteral("TMinuObjekt"), &viga, QString(), std::nullopt),
              QStringLiteral("Error = Midagi läks valesti") + CRLF + QStringLiteral("Saatja = TMinuObjekt") + CRLF);

    // Last actions as their own section.
    dm.ActionHistory->Add(QStringLiteral("acAva"));
    dm.ActionHistory->Add(QStringLiteral("acSulge"));
    EXPECT_EQ(dm.veaRaportid().KoostaVeaRaport(nullptr, &viga, QString(), std::nullopt),
              QStringLiteral("Error = Midagi läks valesti") + CRLF + QStringLiteral("Actionid") + CRLF
                  + QStringLiteral("acAva") + CRLF + QStringLiteral("acSulge") + CRLF + CRLF);
}

TEST(VeaRaport, DatabaseErrorsListEachErrorWithoutItsDescription)
{
    AbaasFixture f;
    TdmAbaas& dm = f.dm();
    dm.dbRaAndm.setConnectionString(f.baas().connectionString());
    dm.dbRaAndm.open();
    db::Query q(&dm.dbRaAndm);
    q.setSql(QStringLiteral("SELECT * FROM TABEL_MIDA_POLE"));
    EXPECT_ANY_THROW(q.open());
    ASSERT_FALSE(dm.dbRaAndm.errors().isEmpty());
    const db::DbError& e = dm.dbRaAndm.errors().first();
    QString oodatud;
    if (e.nativeError != 0)
        oodatud += QStringLiteral("NativeError: ") + QString::number(e.nativeError) + CRLF;
    oodatud += QStringLiteral("SQLState: ") + e.sqlState + CRLF;
    if (!e.source.isEmpty())
        oodatud += QStringLiteral("Source: ") + e.source + CRLF;
    EXPECT_TRUE(dm.AnnaAndmebaasiVead().startsWith(oodatud));
    EXPECT_FALSE(dm.AnnaAndmebaasiVead().contains(e.text));
}

TEST(VeaRaport, ApplicationHandlerShowsTheMessageUnlessSilent)
{
    AbaasFixture f;
    const Exception viga(QStringLiteral("Ühendus katkes"));
    f.dm().veaRaportid().RakenduseVeaKasitleja(nullptr, viga);
    ASSERT_EQ(f.dialoogid().shown.size(), 1u);
    EXPECT_EQ(f.dialoogid().shown[0].request.text, QStringLiteral("Ühendus katkes"));

    VaikneRezhiim = true;
    f.dm().veaRaportid().RakenduseVeaKasitleja(nullptr, viga);
    EXPECT_EQ(f.dialoogid().shown.size(), 1u);
}

TEST(VeaRaport, FormListNamesUnnamedFormsByClass)
{
    AbaasFixture f;
    QWidget a, b, c;
    a.setObjectName(QStringLiteral("fmA"));
    b.setObjectName(QStringLiteral("fmB"));
    const QStringList nimed = f.dm().GetFormList().split(CRLF);
    EXPECT_TRUE(nimed.contains(QStringLiteral("fmA")));
    EXPECT_TRUE(nimed.contains(QStringLiteral("fmB")));
    EXPECT_TRUE(nimed.contains(QStringLiteral("Classname =QWidget")));
}

TEST(Katkesta, RaisesOutsideSilentModeAndClosesTheConnection)
{
    AbaasFixture f;
    TdmAbaas& dm = f.dm();
    dm.dbRaAndm.setConnectionString(f.baas().connectionString());
    dm.dbRaAndm.open();
    try {
        dm.Katkesta(QStringLiteral("Lõpp"));
        FAIL() << "no exception";
    } catch (const EKasutusviga&) {
        FAIL() << "the abort is not a user error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Lõpp"));
    }
    EXPECT_TRUE(Katkestatud);
    EXPECT_FALSE(dm.dbRaAndm.connected());
}

TEST(Katkesta, SilentModeLogsAndReturns)
{
    AbaasFixture f;
    VaikneRezhiim = true;
    EXPECT_NO_THROW(f.dm().Katkesta(QStringLiteral("Vaikne lõpp")));
    EXPECT_TRUE(Katkestatud);
    EXPECT_TRUE(f.dialoogid().shown.empty());
}

TEST(KrahhiRaport, CommandLineValuesOfLoginAreMasked)
{
    const QStringList sisse{QStringLiteral("Kiirvaade"), QStringLiteral("-u"), QStringLiteral("mari"),
                            QStringLiteral("-P"), QStringLiteral("salasõna"), QStringLiteral("-CPT"),
                            QStringLiteral("-S"), QStringLiteral("srv"), QStringLiteral("-U")};
    const QStringList valja{QStringLiteral("Kiirvaade"), QStringLiteral("-u"), QStringLiteral("***"),
                            QStringLiteral("-P"), QStringLiteral("***"), QStringLiteral("-CPT"),
                            QStringLiteral("-S"), QStringLiteral("srv"), QStringLiteral("-U")};
    EXPECT_EQ(MaskeeritudKasurida(sisse), valja);
}

// Runs only as the child of the test below: crashes with the reporter installed.
TEST(KrahhiRaport, CrashingChild)
{
    const QString kaust = qEnvironmentVariable("TAMME_KRAHHI_KAUST");
    if (kaust.isEmpty())
        GTEST_SKIP() << "runs only as a child process";
    PaigaldaKrahhiRaportija(kaust, QStringLiteral("Kiirvaade"), {});
    std::raise(SIGSEGV);
}

TEST(KrahhiRaport, FatalSignalWritesAReportWithThePasswordMasked)
{
    tamme::test::rakendus();
    QTemporaryDir kaust;
    ASSERT_TRUE(kaust.isValid());
    QProcess laps;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAMME_KRAHHI_KAUST"), kaust.path());
    laps.setProcessEnvironment(env);
    {
        const tamme::test::ScopedUmask nothingMasked(0);  // the child inherits it
        laps.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=KrahhiRaport.CrashingChild"), QStringLiteral("-P"),
                    QStringLiteral("salajane")});
        ASSERT_TRUE(laps.waitForStarted(60000));
    }
    ASSERT_TRUE(laps.waitForFinished(60000));
    EXPECT_EQ(laps.exitStatus(), QProcess::CrashExit);
    const QStringList failid = QDir(kaust.path()).entryList({QStringLiteral("Kiirvaade_krahh_*.txt")});
    ASSERT_EQ(failid.size(), 1);
    EXPECT_EQ(tamme::test::fileMode(kaust.filePath(failid.first())), mode_t(0600));
    QFile f(kaust.filePath(failid.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString tekst = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(tekst.contains(QStringLiteral("Signaal: 11")));
    EXPECT_TRUE(tekst.contains(QStringLiteral("-P ***")));
    EXPECT_FALSE(tekst.contains(QStringLiteral("salajane")));
    EXPECT_TRUE(tekst.contains(QStringLiteral("Pinu:")));
}
