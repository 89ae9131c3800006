// The crash reporter: what a crashing child leaves, how it ends, and how the
// next start reports the crash once.

#include "frame/KrahhiRaportija.h"
#include "tests/support/FileMode.h"
#include "tests/support/Sanitizers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

using namespace tamme;

namespace {

// Result of one crash-child run. If loppes is false, the child hit the 30-second limit and was
// killed, and the other fields keep their defaults.
struct Lapsekrahh {
    bool loppes = false;
    QProcess::ExitStatus olek = QProcess::NormalExit;
    int kood = 0;  // the signal after a crash
    QString veavoog;
};

// Runs the crashing child for the folder; a child that hangs is killed.
Lapsekrahh kaivitaKrahhiLaps(const char* viis, const QString& kaust)
{
    QProcess laps;
    laps.setProcessChannelMode(QProcess::SeparateChannels);
    // The first argument selects how the child crashes and the second is the folder it writes
    // into. The -U and -P values are there so the tests can check that the report masks them.
    laps.start(QStringLiteral(TAMME_KRAHHILAPS),
               {QString::fromLatin1(viis), kaust, QStringLiteral("-U"), QStringLiteral("mari"), QStringLiteral("-P"),
                QStringLiteral("salajane")});
    Lapsekrahh k;
    // waitForFinished returns false on timeout; the child is then killed and reaped so that it
    // does not outlive the test.
    k.loppes = laps.waitForFinished(30000);
    if (!k.loppes) {
        laps.kill();
        laps.waitForFinished();
        return k;
    }
    k.olek = laps.exitStatus();
    k.kood = laps.exitCode();
    // Standard error is read separately (SeparateChannels) so the exception test can look for the
    // report text in it.
    k.veavoog = QString::fromLocal8Bit(laps.readAllStandardError());
    return k;
}

QStringList failid(const QString& kaust, const QString& muster)
{
    // Returns bare file names matching the wildcard, not paths, so callers open them through
    // filePath.
    return QDir(kaust).entryList({muster}, QDir::Files);
}

QString loe(const QString& fail)
{
    QFile f(fail);
    // A file that cannot be opened reads as an empty string, so a comparison against it fails
    // instead of throwing.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct Saadetud {
    QString teade;
    QString raport;
};

// Collects every (message, report) pair passed to the callback, in call order; the count that
// SaadaVarasemadKrahhid returns is dropped here.
std::vector<Saadetud> saadaKrahhid(const QString& kaust)
{
    std::vector<Saadetud> saadetud;
    SaadaVarasemadKrahhid(kaust, QStringLiteral("Kiirvaade"), [&](const QString& teade, const QString& raport) {
        saadetud.push_back({teade, raport});
    });
    return saadetud;
}

// The number of the last line of the child's source that holds the text.
int lapseRida(const QString& tekst)
{
    const QStringList read = loe(QString::fromUtf8(TAMME_KRAHHILAPSE_LAHE)).split(QLatin1Char('\n'));
    for (qsizetype i = read.size() - 1; i >= 0; --i)
        if (read[i].contains(tekst))
            return int(i + 1);
    return 0;
}

}  // namespace

TEST(KrahhiRaportija, CommandLineValuesOfLoginAreMasked)
{
    // Only the argument after -U or -P is replaced, in either case; -CPT and "-S srv" pass
    // through, and a trailing -U with nothing after it stays as it is.
    const QStringList sisse{QStringLiteral("Kiirvaade"), QStringLiteral("-u"), QStringLiteral("mari"),
                            QStringLiteral("-P"), QStringLiteral("salasõna"), QStringLiteral("-CPT"),
                            QStringLiteral("-S"), QStringLiteral("srv"), QStringLiteral("-U")};
    const QStringList valja{QStringLiteral("Kiirvaade"), QStringLiteral("-u"), QStringLiteral("***"),
                            QStringLiteral("-P"), QStringLiteral("***"), QStringLiteral("-CPT"),
                            QStringLiteral("-S"), QStringLiteral("srv"), QStringLiteral("-U")};
    EXPECT_EQ(MaskeeritudKasurida(sisse), valja);
}

TEST(KrahhiRaportija, AFaultLeavesACrashFileThatTheNextStartReportsOnce)
{
    QTemporaryDir kaust;
    ASSERT_TRUE(kaust.isValid());
    // Crash details are the owner's only, whatever the umask the program inherits.
    const tamme::test::ScopedUmask nothingMasked(0);
    // The fault writes only the .raw file inside the crashing process; the readable .txt report
    // appears only when the next start processes it.
    const Lapsekrahh krahh = kaivitaKrahhiLaps("segv", kaust.path());
    ASSERT_TRUE(krahh.loppes);
    EXPECT_EQ(krahh.olek, QProcess::CrashExit);
    EXPECT_EQ(krahh.kood, SIGSEGV);
    const QStringList toored = failid(kaust.path(), QStringLiteral("Kiirvaade_krahh_*.raw"));
    ASSERT_EQ(toored.size(), 1);
    EXPECT_EQ(tamme::test::fileMode(kaust.filePath(toored[0])), mode_t(0600));
    EXPECT_TRUE(failid(kaust.path(), QStringLiteral("Kiirvaade_krahh_*.txt")).isEmpty());

    // Processing turns the one .raw file into one .txt report with the same 0600 mode, and the
    // message ends with that report's file name.
    const std::vector<Saadetud> saadetud = saadaKrahhid(kaust.path());
    ASSERT_EQ(saadetud.size(), 1u);
    const QStringList raportid = failid(kaust.path(), QStringLiteral("Kiirvaade_krahh_*.txt"));
    ASSERT_EQ(raportid.size(), 1);
    EXPECT_EQ(tamme::test::fileMode(kaust.filePath(raportid[0])), mode_t(0600));
    EXPECT_TRUE(saadetud[0].teade.startsWith(QStringLiteral("Programmi eelmine käivitus lõppes krahhiga: signaal 11")));
    EXPECT_TRUE(saadetud[0].teade.endsWith(QStringLiteral("Aruanne: ") + raportid[0]));
    const QString raport = saadetud[0].raport;
    // The text handed to the callback is exactly the content of the report file.
    EXPECT_EQ(loe(kaust.filePath(raportid[0])), raport);
    EXPECT_TRUE(raport.startsWith(QStringLiteral("Aeg: ")));
    EXPECT_TRUE(raport.contains(QStringLiteral("\nSignaal: 11 (")));
    EXPECT_TRUE(raport.contains(QStringLiteral(", aadress 0x10\n")));
    // The thread's id and name (the main thread's is the program's, cut to 15 bytes).
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nLõim: [1-9][0-9]* \\(tamme_krahhilap\\)\n")).match(raport).hasMatch())
        << qPrintable(raport);
    // The child was started with "-U mari -P salajane"; both values appear only as ***, and
    // neither appears anywhere in the report.
    EXPECT_TRUE(raport.contains(QStringLiteral("-U *** -P ***")));
    EXPECT_FALSE(raport.contains(QStringLiteral("salajane")));
    EXPECT_FALSE(raport.contains(QStringLiteral("mari")));
    // Symbolised from the dead child's memory map: the failing function comes first.
    const int pinu = int(raport.indexOf(QStringLiteral("\nPinu:\n#0 ")));
    ASSERT_GE(pinu, 0);
    const QString esimeneKaader = raport.mid(pinu + 7).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(esimeneKaader.contains(QStringLiteral(" (anonymous namespace)::kukuVigaseViidaga() + 0x")))
        << qPrintable(raport);
    // The faulting line itself; for its caller the line of the call, not the one the return address lands on.
    EXPECT_TRUE(esimeneKaader.endsWith(QStringLiteral("krahhi_laps.cpp:%1").arg(lapseRida(QStringLiteral("*viganeViit = 42;")))))
        << qPrintable(raport);
    // Section 1 is the next line, which must be the frame of main that called the faulting
    // function.
    const QString teineKaader = raport.mid(pinu + 7).section(QLatin1Char('\n'), 1, 1);
    EXPECT_TRUE(teineKaader.startsWith(QStringLiteral("#1 "))) << qPrintable(raport);
    EXPECT_TRUE(teineKaader.contains(QStringLiteral(" main + 0x"))) << qPrintable(raport);
    EXPECT_TRUE(teineKaader.endsWith(QStringLiteral("krahhi_laps.cpp:%1").arg(lapseRida(QStringLiteral("kukuVigaseViidaga();")))))
        << qPrintable(raport);

    // Processing removes the .raw file, so a second call finds nothing; this is what makes the
    // crash reported only once.
    EXPECT_TRUE(failid(kaust.path(), QStringLiteral("Kiirvaade_krahh_*.raw")).isEmpty());
    EXPECT_TRUE(saadaKrahhid(kaust.path()).empty());
}

TEST(KrahhiRaportija, ASignalSentByAProcessNamesTheSenderInsteadOfAnAddress)
{
    QTemporaryDir kaust;
    ASSERT_TRUE(kaust.isValid());
    QProcess laps;
    // The child's standard error goes to the test's own output here, because only the exit status
    // and the report are checked.
    laps.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    laps.start(QStringLiteral(TAMME_KRAHHILAPS), {QStringLiteral("saadetud"), kaust.path()});
    ASSERT_TRUE(laps.waitForStarted());
    // The pid is taken while the child runs, because the report must name this process as the
    // sender of the signal.
    const qint64 pid = laps.processId();
    ASSERT_TRUE(laps.waitForFinished(30000));
    EXPECT_EQ(laps.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(laps.exitCode(), SIGBUS);
    const std::vector<Saadetud> saadetud = saadaKrahhid(kaust.path());
    ASSERT_EQ(saadetud.size(), 1u);
    // For a signal sent by another process, the report gives strsignal's description and the
    // sender's pid, and it has no fault address.
    EXPECT_TRUE(saadetud[0].raport.contains(QStringLiteral("\nSignaal: 7 (") + QString::fromLocal8Bit(strsignal(SIGBUS))
                                            + QStringLiteral("), saatis protsess ") + QString::number(pid) + QStringLiteral("\n")))
        << qPrintable(saadetud[0].raport);
    EXPECT_FALSE(saadetud[0].raport.contains(QStringLiteral("aadress")));
}

TEST(KrahhiRaportija, ACrashInsideMallocEndsTheProcess)
{
#ifdef TAMME_TEST_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer replaces the allocator whose lock this is about";
#endif
    QTemporaryDir kaust;
    ASSERT_TRUE(kaust.isValid());
    // If the handler blocked inside the crashed allocator, the child would hit the 30-second limit
    // and loppes would be false.
    const Lapsekrahh krahh = kaivitaKrahhiLaps("topeltvabastus", kaust.path());
    ASSERT_TRUE(krahh.loppes) << "the crash handler hung";
    EXPECT_EQ(krahh.olek, QProcess::CrashExit);
    EXPECT_EQ(krahh.kood, SIGABRT);
    ASSERT_EQ(failid(kaust.path(), QStringLiteral("Kiirvaade_krahh_*.raw")).size(), 1);
    const std::vector<Saadetud> saadetud = saadaKrahhid(kaust.path());
    ASSERT_EQ(saadetud.size(), 1u);
    // The report still names the child's function vabastaKaksKorda, so stack symbolisation also
    // worked after a crash inside malloc.
    EXPECT_TRUE(saadetud[0].raport.contains(QStringLiteral("vabastaKaksKorda")));
}

TEST(KrahhiRaportija, AnExceptionEscapingAThreadIsReportedAtOnce)
{
    // kaksviga: another thread faults while the report is being written; it
    // waits, so the report is finished and the reporter's abort ends the process.
    for (const char* viis : {"erind", "kaksviga"}) {
        // Both modes run in one loop, so the trace labels any failure with the mode that caused
        // it.
        SCOPED_TRACE(viis);
        QTemporaryDir kaust;
        ASSERT_TRUE(kaust.isValid());
        const Lapsekrahh krahh = kaivitaKrahhiLaps(viis, kaust.path());
        ASSERT_TRUE(krahh.loppes);
        EXPECT_EQ(krahh.olek, QProcess::CrashExit);
        EXPECT_EQ(krahh.kood, SIGABRT);

        // konks.txt is written by the child itself and must hold exactly these two lines.
        EXPECT_EQ(loe(kaust.filePath(QStringLiteral("konks.txt"))), QStringLiteral("Exception\nLõimest pääses erind"));
        const QStringList raportid = failid(kaust.path(), QStringLiteral("Kiirvaade_krahh_*.txt"));
        ASSERT_EQ(raportid.size(), 1);
        const QString raport = loe(kaust.filePath(raportid[0]));
        EXPECT_TRUE(raport.contains(QStringLiteral("\nPõhjus: Käsitlemata erind: Lõimest pääses erind\n")));
        EXPECT_TRUE(raport.contains(QStringLiteral("-P ***")));
        // The same report goes to standard error, for whoever started the program.
        EXPECT_TRUE(krahh.veavoog.contains(raport)) << qPrintable(krahh.veavoog);
        // Already reported: the abort that follows leaves nothing for the next start.
        EXPECT_TRUE(failid(kaust.path(), QStringLiteral("Kiirvaade_krahh_*.raw")).isEmpty());
    }
}

TEST(KrahhiRaportija, AnUnreadableCrashFileIsReportedOnceAsSuch)
{
    QTemporaryDir kaust;
    ASSERT_TRUE(kaust.isValid());
    // The name fits the pattern the reporter looks for, but the content is not a crash file it can
    // parse.
    QFile toor(kaust.filePath(QStringLiteral("Kiirvaade_krahh_1_20250101_000000.raw")));
    ASSERT_TRUE(toor.open(QIODevice::WriteOnly));
    toor.write("\x7f""ELF rubbish\nkaader zz\n");
    toor.close();

    const std::vector<Saadetud> saadetud = saadaKrahhid(kaust.path());
    ASSERT_EQ(saadetud.size(), 1u);
    // An unparseable file still produces one report, which names the file; the file is then gone,
    // so the next call reports nothing.
    EXPECT_EQ(saadetud[0].raport, QStringLiteral("Krahhifail Kiirvaade_krahh_1_20250101_000000.raw on loetamatu.\n"));
    EXPECT_TRUE(saadetud[0].teade.startsWith(QStringLiteral("Programmi eelmine käivitus lõppes krahhiga. Aruanne: ")));
    EXPECT_TRUE(saadaKrahhid(kaust.path()).empty());
}

TEST(KrahhiRaportija, ACrashFileTakenByAnotherStartIsNotCounted)
{
    QTemporaryDir kaust;
    ASSERT_TRUE(kaust.isValid());
    const QStringList nimed{QStringLiteral("Kiirvaade_krahh_1_20250101_000000.raw"),
                            QStringLiteral("Kiirvaade_krahh_2_20250101_000001.raw")};
    for (const QString& nimi : nimed) {
        QFile toor(kaust.filePath(nimi));
        ASSERT_TRUE(toor.open(QIODevice::WriteOnly));
        toor.write("rubbish\n");
    }

    // A second instance starting at the same moment takes the other file first.
    QStringList raportid;
    // The callback deletes the second file during the first report, as a concurrent start would.
    // The reporter then skips that file without error and returns 1; the check below expects
    // nimed[0] to be handled first.
    const int arv = SaadaVarasemadKrahhid(kaust.path(), QStringLiteral("Kiirvaade"), [&](const QString&, const QString& raport) {
        raportid << raport;
        QFile::remove(kaust.filePath(nimed[1]));
    });
    EXPECT_EQ(arv, 1);
    ASSERT_EQ(raportid.size(), 1);
    EXPECT_TRUE(raportid[0].contains(nimed[0])) << qPrintable(raportid[0]);
}

TEST(KrahhiRaportija, ACrashFileWithoutItsMemoryMapIsStillRead)
{
    QTemporaryDir kaust;
    ASSERT_TRUE(kaust.isValid());
    QFile toor(kaust.filePath(QStringLiteral("Kiirvaade_krahh_1_20250101_000000.raw")));
    ASSERT_TRUE(toor.open(QIODevice::WriteOnly));
    // A hand-written raw file with the header and keyed lines but no memory map. The report takes
    // its fields from these lines, so "loim 77" and "loimenimi tool" become "Lõim: 77 (tool)" and
    // the address is printed with a 0x prefix.
    toor.write("TAMME-KRAHH 1\nsignaal 11\naadress 10\nloim 77\nloimenimi tool\naeg 0 5\nkasurida Kiirvaade -U ***\n");
    toor.close();

    const std::vector<Saadetud> saadetud = saadaKrahhid(kaust.path());
    ASSERT_EQ(saadetud.size(), 1u);
    const QString& raport = saadetud[0].raport;
    EXPECT_TRUE(raport.contains(QStringLiteral("\nSignaal: 11 (")) && raport.contains(QStringLiteral(", aadress 0x10\n")))
        << qPrintable(raport);
    EXPECT_TRUE(raport.contains(QStringLiteral("\nLõim: 77 (tool)\nKäsurida: Kiirvaade -U ***\n"))) << qPrintable(raport);
}
