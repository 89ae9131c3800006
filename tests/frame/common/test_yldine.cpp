#include "frame/common/Vead.h"
#include "frame/common/Yldine.h"
#include "platform/Platform.h"
#include "tests/support/FileMode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

using namespace tamme;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Waits for something a detached child does; generous, since only a hang is a failure.
bool eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 400; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return condition();
}

}  // namespace

// ---------------------------------------------------------------- TParameetrid

TEST(TParameetrid, ReadingAcceptsTheOtherAtFormButWritingDoesNot)
{
    TParameetrid p;
    p.SetValue("@Kood", 7);
    p.SetValue("Nimi", "Mari");

    EXPECT_EQ(p.GetValue("Kood"), QVariant(7));
    EXPECT_EQ(p.GetValue("@kood"), QVariant(7));
    EXPECT_EQ(p.GetValue("@Nimi"), QVariant("Mari"));
    EXPECT_FALSE(p.ParamExists("Kood"));
    EXPECT_TRUE(p.ParamExists("@kood"));
    EXPECT_TRUE(isNullVariant(p.GetValue("Muu")));
    EXPECT_TRUE(isNullVariant(p.GetValue("")));
    EXPECT_EQ(p.GetValueDef("Muu", 5), QVariant(5));
    EXPECT_EQ(p.Values("KOOD"), QVariant(7));

    // Setting the bare name adds a second parameter, which then answers first.
    p.LisaParameeter("Kood", 8);
    EXPECT_EQ(p.Params().size(), 3u);
    EXPECT_EQ(p.GetValue("Kood"), QVariant(8));
    EXPECT_EQ(p.GetValue("@Kood"), QVariant(7));

    p.SetValue("NIMI", "Jüri");  // same parameter, other letter case
    EXPECT_EQ(p.Params().size(), 3u);
    EXPECT_EQ(p.Params().at(1).name, "Nimi");
    EXPECT_EQ(p.GetValue("nimi"), QVariant("Jüri"));
}

TEST(TParameetrid, NullingKeepsTheParameters)
{
    TParameetrid p;
    p.SetValue("A", 1);
    p.SetValue("B", "x");
    p.NulliParameetrid();
    ASSERT_EQ(p.Params().size(), 2u);
    EXPECT_TRUE(p.ParamExists("B"));
    EXPECT_TRUE(isNullVariant(p.GetValue("A")));
    EXPECT_EQ(p.GetValueDef("B", "vaikimisi"), QVariant("vaikimisi"));
}

TEST(TParameetrid, StatementParametersTakeValuesByNameAndNullOtherwise)
{
    TParameetrid p;
    p.SetValue("B", 2);
    p.SetValue("C", 3);
    db::Parameters statement;
    statement.add("A").value = 99;
    statement.add("@B");

    p.OmistaADOParameetritele(statement);
    ASSERT_EQ(statement.count(), 2);
    EXPECT_TRUE(isNullVariant(statement.at(0).value));
    EXPECT_EQ(statement.at(1).value, QVariant(2));

    statement.at(0).value = 1;
    p.AssignTo(statement);
    EXPECT_TRUE(isNullVariant(statement.at(0).value));
}

TEST(TParameetrid, AssigningToAnotherSetsOnlyOwnNames)
{
    TParameetrid source;
    source.SetValue("A", 1);
    source.SetValue("B", QVariant());
    TParameetrid dest;
    dest.SetValue("b", 5);
    dest.SetValue("Z", 26);

    source.AssignTo(dest);
    ASSERT_EQ(dest.Params().size(), 3u);
    EXPECT_TRUE(isNullVariant(dest.GetValue("B")));
    EXPECT_EQ(dest.GetValue("Z"), QVariant(26));
    EXPECT_EQ(dest.GetValue("A"), QVariant(1));

    source.AssignTo(source);
    EXPECT_EQ(source.Params().size(), 2u);
}

TEST(NvlVariant, OnlyNullTakesTheDefault)
{
    const struct { QVariant value; QVariant expected; } cases[] = {
        {QVariant(), QVariant(5)},
        {QVariant(QMetaType::fromType<int>()), QVariant(5)},  // a typed Null, as fields hold them
        {QVariant(0), QVariant(0)},
        {QVariant(QStringLiteral("")), QVariant(QStringLiteral(""))},
        {QVariant(false), QVariant(false)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NvlVariant(c.value, 5), c.expected) << c.value.typeName();
    EXPECT_TRUE(isNullVariant(QVariant::fromValue(nullptr)));
}

// ------------------------------------------------------------- TBoundedStrList

TEST(TBoundedStrList, KeepsTheLastItemsInOrder)
{
    TBoundedStrList list(10);
    for (int i = 1; i <= 11; ++i)
        list.Add(QString::number(i));
    ASSERT_EQ(list.Count(), 10);
    EXPECT_EQ(list[0], "2");
    EXPECT_EQ(list[9], "11");
    EXPECT_EQ(list.Text().left(6), "2\r\n3\r\n");
    EXPECT_TRUE(list.Text().endsWith("11\r\n"));
}

TEST(TBoundedStrList, InsertIntoAFullListShiftsThePositionForTheDroppedItem)
{
    const struct { int index; QStringList expected; } cases[] = {
        {0, {"x", "b", "c"}},
        {1, {"x", "b", "c"}},  // meant between a and b; a is gone
        {2, {"b", "x", "c"}},
        {3, {"b", "c", "x"}},
    };
    for (const auto& c : cases) {
        TBoundedStrList list(3);
        list.Add("a");
        list.Add("b");
        list.Add("c");
        list.Insert(c.index, "x");
        EXPECT_EQ(list.Strings(), c.expected) << "index " << c.index;
    }
    TBoundedStrList list(3);
    EXPECT_THROW(list.Insert(1, "x"), std::out_of_range);
}

TEST(TBoundedStrList, ZeroCapacityKeepsNothing)
{
    TBoundedStrList list(0);
    list.Add("a");
    EXPECT_EQ(list.Count(), 0);
}

// ------------------------------------------------------------------- versions

TEST(KasVersioonVanem, ComparesEqualLengthVersionsNumerically)
{
    const struct { const char* a; const char* b; bool older; } cases[] = {
        {"1.2.3.4", "1.2.3.10", true},
        {"1.2.3.10", "1.2.3.4", false},
        {"1.2.10.0", "1.2.9.9", false},
        {"1.2.3.4", "1.2.3.4", false},
        {"1.2.3", "1.2.3.4", false},
        {"1.2.3.4", "1.2.3", false},
        {"1.2.x.4", "1.2.0.4", true},
        {"", "", false},
        {"", "1", false},
        {"1..3", "1.0.3", true},    // the empty part counts, as -1
        {"1.2.", "1.2.0", true},    // so does a trailing one
        {"1 2", "1.3", true},       // white space separates too
        {" 1 . 2 ", "1.3", true},
        {"01.002", "1.2", false},
        {"-1.0", "0.0", true},
        {"99999999999.0", "0.0", true},  // beyond the integer range: not a number
        {"\"1\".\"2\"", "1.3", true},   // a part may be quoted
        {"\"1 2\".3", "0.3", true},       // white space inside quotes separates nothing
        {"\"x\"\"\".5", "0.6", true},     // a doubled quote is one quote of the part
    };
    for (const auto& c : cases)
        EXPECT_EQ(KasVersioonVanem(c.a, c.b), c.older) << '"' << c.a << "\" vs \"" << c.b << '"';
}

// --------------------------------------------------------------- process start

TEST(KaivitaValisProgramm, WaitsAndRunsInTheGivenDirectoryWithArgumentsUnchanged)
{
    QTemporaryDir dir;
    const QString tricky = QStringLiteral("a b \"c\"; $(rm -rf x) õ*");
    KaivitaValisProgramm("/bin/sh", {"-c", "pwd > dir.txt; printf %s \"$1\" > arg.txt", "sh", tricky},
                         true, true, dir.path());
    EXPECT_EQ(QFileInfo(QString::fromUtf8(readFile(dir.filePath("dir.txt")).trimmed())).canonicalFilePath(),
              QFileInfo(dir.path()).canonicalFilePath());
    EXPECT_EQ(QString::fromUtf8(readFile(dir.filePath("arg.txt"))), tricky);
}

TEST(KaivitaValisProgramm, FindsProgramsOnThePath)
{
    QTemporaryDir dir;
    KaivitaValisProgramm("touch", {dir.filePath("made")}, true, true, QString());
    EXPECT_TRUE(QFile::exists(dir.filePath("made")));
}

TEST(KaivitaValisProgramm, WithoutWaitingReturnsWhileTheChildRuns)
{
    QTemporaryDir dir;
    // The child waits for a file that only appears after the call returns.
    KaivitaValisProgramm("/bin/sh", {"-c", "while [ ! -e go ]; do sleep 0.02; done; echo done > out"}, false, true,
                         dir.path());
    writeFile(dir.filePath("go"), "");
    EXPECT_TRUE(eventually([&] { return readFile(dir.filePath("out")) == "done\n"; }));
}

TEST(KaivitaValisProgramm, TheChildInheritsNoDescriptors)
{
    QTemporaryDir dir;
    const int fd = ::open(dir.filePath("held").toUtf8().constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(fd, 57), 57);
    KaivitaValisProgramm("/bin/sh", {"-c", "if [ -e /proc/$$/fd/57 ]; then echo open; else echo closed; fi > r"},
                         true, true, dir.path());
    ::close(57);
    ::close(fd);
    EXPECT_EQ(readFile(dir.filePath("r")), "closed\n");
}

TEST(KaivitaValisProgramm, AFailedStartRaisesItsMessage)
{
    QTemporaryDir dir;
    const struct { QString program; QString directory; } cases[] = {
        {dir.filePath("puudub"), QString()},
        {QString(), QString()},
        {"/bin/true", dir.filePath("puuduv_kaust")},
    };
    for (const auto& c : cases) {
        try {
            KaivitaValisProgramm(c.program, {}, true, true, c.directory);
            ADD_FAILURE() << "started " << c.program.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Välise programmi käivitamine ebaõnnestus"));
        }
    }
}

// ---------------------------------------------------------- names and times

class RemoteSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_session = qgetenv("SESSIONNAME");
        m_client = qgetenv("CLIENTNAME");
    }
    void TearDown() override
    {
        restore("SESSIONNAME", m_session);
        restore("CLIENTNAME", m_client);
    }
    static void set(const char* name, const char* value)
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
private:
    static void restore(const char* name, const QByteArray& value) { value.isNull() ? qunsetenv(name) : qputenv(name, value); }
    QByteArray m_session;
    QByteArray m_client;
};

TEST_F(RemoteSession, ComputerNameCarriesTheRemoteClient)
{
    const QString host = platform::computerName();
    const struct { const char* session; const char* client; QString rdpClient; } cases[] = {
        {"RDP-Tcp#3", "PC7", "PC7"},
        {"rdp-tcp#0", "PC8", "PC8"},
        {"Console", "PC7", ""},
        {"RDP", "PC7", ""},
        {nullptr, "PC7", ""},
        {"RDP-Tcp#3", nullptr, ""},
    };
    for (const auto& c : cases) {
        set("SESSIONNAME", c.session);
        set("CLIENTNAME", c.client);
        EXPECT_EQ(LeiaRDPKliendiNimi(), c.rdpClient) << (c.session ? c.session : "(none)");
        EXPECT_EQ(LeiaArvutiNimi(), c.rdpClient.isEmpty() ? host : host + "_" + c.rdpClient);
    }
}

TEST(FailiAeg, LocalModificationTimeThroughLinksAndInvalidWhenMissing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("f.txt");
    writeFile(file, "x");
    const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 7));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::link(file, dir.filePath("link")));

    EXPECT_EQ(FailiAeg(file), when);
    EXPECT_EQ(FailiAeg(file).timeSpec(), Qt::LocalTime);
    EXPECT_EQ(FailiAeg(dir.filePath("link")), when);
    EXPECT_FALSE(FailiAeg(dir.filePath("puudub")).isValid());
}

// --------------------------------------------------------- system information

namespace {

// The word size of the machine the kernel runs on, from its machine name: a
// 32-bit program on a 64-bit system still reports the system's.
QString kuneMasinaSonapikkus()
{
    utsname masin{};
    EXPECT_EQ(::uname(&masin), 0);
    static const QStringList kuuekumneNeljaBitised{QStringLiteral("x86_64"), QStringLiteral("aarch64"),
                                                   QStringLiteral("ppc64le"), QStringLiteral("ppc64"),
                                                   QStringLiteral("s390x"), QStringLiteral("riscv64"),
                                                   QStringLiteral("mips64"), QStringLiteral("loongarch64"),
                                                   QStringLiteral("sparc64"), QStringLiteral("ia64")};
    return kuuekumneNeljaBitised.contains(QString::fromLatin1(masin.machine)) ? QStringLiteral("64bit")
                                                                             : QStringLiteral("32bit");
}

}  // namespace

TEST(LoeSysteemiInfo, DescribesSystemAndEveryScreen)
{
    EXPECT_EQ(monitorsResolutionText({}), "");
    EXPECT_EQ(monitorsResolutionText({QSize(1920, 1080), QSize(1280, 1024)}), "0=>1920x1080 1=>1280x1024 ");

    TTervikonSystemInformation withoutGui;
    LoeSysteemiInfo(withoutGui);
    EXPECT_EQ(withoutGui.MonitorsCount, 0);

    QTemporaryDir dir;
    writeFile(dir.filePath("screens.json"),
              R"({"screens":[{"name":"s0","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    const QByteArray platform = "offscreen:configfile=" + dir.filePath("screens.json").toUtf8();
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", platform);
    {
        QGuiApplication app(argc, argv);
        TTervikonSystemInformation info;
        LoeSysteemiInfo(info);
        EXPECT_EQ(info.MonitorsCount, 1);
        EXPECT_EQ(info.MonitorsResolution, "0=>1920x1080 ");
        EXPECT_EQ(info.SystemType, kuneMasinaSonapikkus());
        EXPECT_TRUE(info.WindowsEdition.contains(QSysInfo::kernelVersion()));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// --------------------------------------------------------------- text files

TEST(KirjutaFaili, CreatesAppendsAndReplaces)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("logi.txt");
    KirjutaFaili(file, "üks\r\n", false, 65001);
    KirjutaFaili(file, "kaks", false, 65001);
    EXPECT_EQ(readFile(file), QString("üks\r\nkaks").toUtf8());
    KirjutaFaili(file, "kolm", true, 65001);
    EXPECT_EQ(readFile(file), "kolm");
    KirjutaFaili(file, "", true, 65001);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(readFile(file), "");
}

TEST(KirjutaFaili, NewFilesAreReadableByTheirOwnerOnlyWhateverTheUmask)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("logi.txt");
    {
        const tamme::test::ScopedUmask nothingMasked(0);
        KirjutaFaili(file, "patsient", false, 65001);
        KirjutaFaili(file, "veel", false, 65001);
    }
    EXPECT_EQ(tamme::test::fileMode(file), mode_t(0600));
}

TEST(KirjutaFaili, AFileOpenToOthersIsBroughtToItsOwnerOnly)
{
    QTemporaryDir dir;
    for (const mode_t mode : {mode_t(0644), mode_t(0666), mode_t(0640)}) {
        const QString file = dir.filePath(QStringLiteral("logi-%1.txt").arg(mode, 0, 8));
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL, mode);
        ASSERT_GE(fd, 0);
        ::fchmod(fd, mode);
        ::close(fd);
        KirjutaFaili(file, "patsient", false, 65001);
        EXPECT_EQ(tamme::test::fileMode(file), mode_t(0600)) << std::oct << mode;
        EXPECT_EQ(readFile(file), "patsient");
    }
}

TEST(KirjutaFaili, EncodesInTheCodePage)
{
    const QString text = QStringLiteral("õäöü€");
    const struct { quint16 codePage; QByteArray bytes; } cases[] = {
        {65001, text.toUtf8()},
        {1200, QByteArray("\xF5\x00\xE4\x00\xF6\x00\xFC\x00\xAC\x20", 10)},
        {1201, QByteArray("\x00\xF5\x00\xE4\x00\xF6\x00\xFC\x20\xAC", 10)},
        {12000, QByteArray("\xF5\x00\x00\x00\xE4\x00\x00\x00\xF6\x00\x00\x00\xFC\x00\x00\x00\xAC\x20\x00\x00", 20)},
        {12001, QByteArray("\x00\x00\x00\xF5\x00\x00\x00\xE4\x00\x00\x00\xF6\x00\x00\x00\xFC\x00\x00\x20\xAC", 20)},
        {1252, "\xF5\xE4\xF6\xFC\x80"},
        {1257, "\xF5\xE4\xF6\xFC\x80"},
        {28591, "\xF5\xE4\xF6\xFC?"},
        {865, "\x7F\x84\x94\x81\x7F"},  // known by its "cp" name alone
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString file = dir.filePath(QString::number(c.codePage));
        KirjutaFaili(file, text, true, c.codePage);
        EXPECT_EQ(readFile(file).toHex(), c.bytes.toHex()) << "code page " << c.codePage;
    }
    try {
        KirjutaFaili(dir.filePath("x"), text, true, 54321);
        ADD_FAILURE() << "an unknown code page was written";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Koodilehte 54321 ei toetata"));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
}

TEST(KirjutaFaili, InputOutputFailuresCarryTheSystemTextAndCode)
{
    QTemporaryDir dir;
    const struct { QString path; int code; } cases[] = {
        {dir.filePath("puudub/logi.txt"), ENOENT},
        {dir.path(), EISDIR},
    };
    for (const auto& c : cases) {
        try {
            KirjutaFaili(c.path, "x", false, 65001);
            ADD_FAILURE() << "wrote " << c.path.toStdString();
        } catch (const Exception& e) {
            const QString expected = QString::fromStdString(std::generic_category().message(c.code)) + " "
                                     + QString::number(c.code);
            EXPECT_EQ(e.message(), expected);
        }
    }
}

// ------------------------------------------------------------ process checks

TEST(KasProgrammJubaKaivitatud, SecondCallWithTheSameNameFindsTheFirst)
{
    const QString name = "yldine-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_FALSE(KasProgrammJubaKaivitatud(name));
    EXPECT_TRUE(KasProgrammJubaKaivitatud(name));
    EXPECT_TRUE(KasProgrammJubaKaivitatud(name));
    EXPECT_FALSE(KasProgrammJubaKaivitatud(name + "-muu"));
}

TEST(KasProtsessKaib, FindsTheRunningImageIgnoringCase)
{
    const QString self = platform::executablePath();
    EXPECT_TRUE(KasProtsessKaib(self, false));
    EXPECT_TRUE(KasProtsessKaib(self.toUpper(), true));
    EXPECT_FALSE(KasProtsessKaib(self + "x", false));
    EXPECT_FALSE(KasProtsessKaib("/puudub/" + QFileInfo(self).fileName(), true));
}

TEST(LeiaProtsessiFailitee, OwnProcessAndAMissingOne)
{
    EXPECT_EQ(LeiaProtsessiFailitee(QCoreApplication::applicationPid(), false), platform::executablePath());
    EXPECT_EQ(LeiaExeNimi(), QFileInfo(platform::executablePath()).fileName());
    const qint64 missing = 0x7ffffff0;
    EXPECT_EQ(LeiaProtsessiFailitee(missing, true), "");
    EXPECT_THROW(LeiaProtsessiFailitee(missing, false), std::system_error);
}
