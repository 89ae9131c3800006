/*
 * Tests the unpacking module. LoePakkimistyyp and Pakkimistyyp tell bzip2, zip or neither from the
 * first bytes. PakiLahti unpacks one bzip2 stream under a size limit and copies other types
 * unchanged. Zip extraction prepares the whole result in a staging folder and refuses unsafe
 * entries before touching the target; any later failure restores the target exactly, which
 * snapshot compares. KirjutaFail replaces a file as a whole and KustutaKaust never follows links.
 * The helpers compress with libbzip2, build repeatable data and read or write files.
 */
#include "frame/common/Lahtipakkimine.h"
#include "tests/support/ZipArhiiv.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <bzlib.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace tamme::pakkimine;
using tamme::test::ZipEntry;
using tamme::test::damageEntry;
using tamme::test::makeZip;

namespace {

QByteArray bzip(const QByteArray& data)
{
    // The output buffer is the input size plus 1% plus 600 bytes. length carries that capacity in
    // and the compressed size out. The arguments 9, 0, 0 are block size, verbosity and work
    // factor.
    std::vector<char> out(size_t(data.size()) + size_t(data.size()) / 100 + 600);
    unsigned length = unsigned(out.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.constData()),
                                       unsigned(data.size()), 9, 0, 0),
              BZ_OK);
    return QByteArray(out.data(), qsizetype(length));
}

// Returns size bytes that are the same on every run because the seed is fixed. Some bytes repeat,
// so the data compresses, but it is far from uniform.
QByteArray sample(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (auto& c : data) {
        // A 32-bit linear congruential step that wraps on overflow. When bits 16 and up are
        // divisible by 7 the byte is 'a', otherwise it is the top byte of x.
        x = x * 1103515245u + 12345u;
        c = char((x >> 16) % 7 == 0 ? 'a' : (x >> 24));
    }
    return data;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as "<missing>", so an expected empty content never
    // matches a missing file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& data)
{
    // Parent folders are created first, so tests can write nested paths directly. An ASSERT
    // failure returns only from this helper.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QString messageOf(const std::function<void()>& action)
{
    // Only PakkimiseViga is caught. "<no error>" stands in for a call that raised nothing, so an
    // expected message cannot match success.
    try {
        action();
    } catch (const PakkimiseViga& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

// What the target holds: its files with their contents, links and hidden ones included.
std::map<QString, QByteArray> snapshot(const QString& folder)
{
    std::map<QString, QByteArray> files;
    // Hidden and System include dot files and links. Without FollowSymlinks a linked folder is
    // listed but not entered.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Keys are paths relative to the folder. A link records its target after "-> ", a folder
        // records "<kaust>", and a file records its bytes.
        files[QDir(folder).relativeFilePath(path)] =
            info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8() : info.isDir() ? "<kaust>" : readFile(path);
    }
    return files;
}

}  // namespace

// Three bytes decide: "BZh" is bzip2 (case matters), "PK\x03\x04" is zip, and anything shorter or
// different is Puudub.
TEST(Pakkimistyyp, FirstThreeBytesDecide)
{
    const struct {
        QByteArray bytes;
        TPakkimistyyp type;
    } cases[] = {
        {"", TPakkimistyyp::Puudub},
        {"B", TPakkimistyyp::Puudub},
        {"BZ", TPakkimistyyp::Puudub},
        {"BZh91AY", TPakkimistyyp::BZip2},
        {"bzh", TPakkimistyyp::Puudub},
        {QByteArray("PK\x03\x04", 4), TPakkimistyyp::Zip},
        {QByteArray("PK\x05\x06", 4), TPakkimistyyp::Puudub},
        {"MZ\x90", TPakkimistyyp::Puudub},
    };
    for (const auto& c : cases) {
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadOnly);
        // Starting mid-buffer shows that detection reads from the start and then rewinds to
        // position 0.
        buffer.seek(c.bytes.size() / 2);
        EXPECT_EQ(LoePakkimistyyp(buffer), c.type) << c.bytes.toHex().constData();
        EXPECT_EQ(buffer.pos(), 0) << "left at its start";
        EXPECT_EQ(Pakkimistyyp(c.bytes), c.type);
    }
}

TEST(Pakkimistyyp, UnreadableStreamCarriesThePrefix)
{
    QBuffer closed;
    // A buffer that was never opened cannot be read, and the error text starts with the fixed
    // prefix.
    EXPECT_TRUE(messageOf([&] { LoePakkimistyyp(closed); }).startsWith(QStringLiteral("Pakkimistyybi lugemine ebaõnnestus: ")));
}

TEST(PakiLahti, Bzip2RoundTripAcrossManyBlocks)
{
    const QByteArray original = sample(100000);
    EXPECT_EQ(PakiLahti(bzip(original), TPakkimistyyp::BZip2), original);
}

TEST(PakiLahti, OtherTypesCopyFromTheCurrentPosition)
{
    // A type other than bzip2 is copied as it is, even when its bytes look like the start of a
    // zip.
    const QByteArray zipLike("PK\x03 rest of it");
    EXPECT_EQ(PakiLahti(zipLike, TPakkimistyyp::Zip), zipLike);

    QBuffer source;
    source.setData("0123456789");
    source.open(QIODevice::ReadOnly);
    // The stream form copies from the current position: after seek(4), "0123456789" gives
    // "456789".
    source.seek(4);
    QByteArray copied;
    QBuffer target(&copied);
    target.open(QIODevice::WriteOnly);
    PakiLahti(source, target, TPakkimistyyp::Puudub);
    EXPECT_EQ(copied, "456789");
}

TEST(PakiLahti, DamagedBzip2IsAnError)
{
    const QByteArray packed = bzip(sample(50000));
    QByteArray corrupt = packed;
    // XOR on bytes 100 to 139 corrupts the data in the middle while the stream's length stays the
    // same.
    for (qsizetype i = 100; i < 140; ++i)
        corrupt[i] = char(corrupt[i] ^ 0x5A);

    // A stream cut 20 bytes short and one cut to 3 bytes both end before their end marker; only
    // altered content gives the data error.
    EXPECT_EQ(messageOf([&] { PakiLahti(packed.left(packed.size() - 20), TPakkimistyyp::BZip2); }),
              QStringLiteral("bzip2 voog lõppes enne oma lõppu"));
    EXPECT_EQ(messageOf([&] { PakiLahti(packed.left(3), TPakkimistyyp::BZip2); }),
              QStringLiteral("bzip2 voog lõppes enne oma lõppu"));
    EXPECT_EQ(messageOf([&] { PakiLahti(corrupt, TPakkimistyyp::BZip2); }), QStringLiteral("bzip2 andmed on vigased"));
}

TEST(PakiLahti, NestedStreamIsUnpackedOneLevelAtATime)
{
    const QByteArray inner = bzip("sisu");
    // One call removes one layer; the result is still bzip2 and needs a second call.
    const QByteArray once = PakiLahti(bzip(inner), TPakkimistyyp::BZip2);
    EXPECT_EQ(once, inner);
    EXPECT_TRUE(KasBZip2(once));
    EXPECT_EQ(PakiLahti(once, TPakkimistyyp::BZip2), "sisu");
}

TEST(PakiLahti, OnlyTheFirstOfConcatenatedStreamsIsRead)
{
    // Bytes after the first stream's end are ignored, not unpacked as a second stream.
    EXPECT_EQ(PakiLahti(bzip("esimene") + bzip("teine"), TPakkimistyyp::BZip2), "esimene");
}

TEST(PakiLahti, Bzip2BombStopsAtTheLimit)
{
    // 4 << 20 zero bytes (4194304) compress to very little. The 1 << 20 limit (1048576) stops the
    // unpacking, and the message reports that limit.
    const QByteArray bomb = bzip(QByteArray(4 << 20, '\0'));
    Piirid piirid;
    piirid.maxBaite = 1 << 20;
    EXPECT_EQ(messageOf([&] { PakiLahti(bomb, TPakkimistyyp::BZip2, piirid); }),
              QStringLiteral("Lahtipakitud sisu ületab lubatud suuruse 1048576 baiti"));
    // The limit itself is allowed.
    piirid.maxBaite = 4 << 20;
    EXPECT_EQ(PakiLahti(bomb, TPakkimistyyp::BZip2, piirid).size(), 4 << 20);
}

// Each test gets a temporary folder holding the target "siht" and a sibling "valjas" whose
// alles.txt must never change. Any write that escapes the target would show up there.
class ZipTest : public ::testing::Test {
protected:
    QString target() const { return m_tmp.filePath(QStringLiteral("siht")); }
    QString outside() const { return m_tmp.filePath(QStringLiteral("valjas")); }
    // Builds a path inside the target from a relative entry name.
    QString in(const QString& relative) const { return QDir(target()).filePath(relative); }
    static QByteArray zip(const std::vector<ZipEntry>& entries) { return makeZip(entries); }

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(target()));
        writeFile(QDir(outside()).filePath(QStringLiteral("alles.txt")), "valjas");
    }
    QTemporaryDir m_tmp;
};

// 0755 keeps the executable bit and 0644 does not. The stored entry shows that uncompressed data
// is read as well as deflated data.
TEST_F(ZipTest, RoundTripCreatesFoldersAndKeepsTheExecutableBit)
{
    const QByteArray archive = zip({{"a.txt", "aaa"},
                                    {"kaust", "", ZipEntry::Folder, 0755},
                                    {"kaust/b.txt", sample(70000).toStdString()},
                                    {"kaust/all/c.txt", "ccc", ZipEntry::File, 0644, ZIP_CM_STORE},
                                    {"programm", "#!/bin/sh\n", ZipEntry::File, 0755}});
    ASSERT_TRUE(PakiZipLahtiMalust(archive, target()));
    EXPECT_EQ(readFile(in("a.txt")), "aaa");
    EXPECT_EQ(readFile(in("kaust/b.txt")), sample(70000));
    EXPECT_EQ(readFile(in("kaust/all/c.txt")), "ccc");
    EXPECT_TRUE(QFileInfo(in("programm")).isExecutable());
    EXPECT_FALSE(QFileInfo(in("a.txt")).isExecutable());
    // Three top-level names (a.txt, kaust, programm) and nothing else, so no staging or temporary
    // entry remains.
    EXPECT_EQ(QDir(target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3)
        << "no temporary files stay behind";
}

TEST_F(ZipTest, ExtractsFromAFileIntoTheCurrentDirectoryWhenNoneIsGiven)
{
    const QString archivePath = m_tmp.filePath(QStringLiteral("arhiiv.zip"));
    writeFile(archivePath, zip({{"a.txt", "aaa"}}));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(target()));
    // An empty target means the current directory. The directory is restored before any
    // expectation, so a failure cannot leave it changed.
    const bool extracted = PakiZipLahti(archivePath, QString());
    QDir::setCurrent(before);
    EXPECT_TRUE(extracted);
    EXPECT_EQ(readFile(in("a.txt")), "aaa");
}

// a.txt and the folder entry kaust replace what was there whole. syva, named only through a deeper
// path, keeps its other files while c.txt is overwritten.
TEST_F(ZipTest, ClearsTopLevelFilesAndFoldersButOverwritesDeeperOnesInPlace)
{
    writeFile(in("a.txt"), "vana");
    writeFile(in("kaust/vana.txt"), "vana");
    writeFile(in("syva/all/jaab.txt"), "jaab");
    writeFile(in("syva/all/c.txt"), "vana");
    const QByteArray archive = zip({{"a.txt", "uus"},
                                    {"kaust", "", ZipEntry::Folder},
                                    {"kaust/b.txt", "b"},
                                    {"syva/all/c.txt", "uus"}});
    ASSERT_TRUE(PakiZipLahtiMalust(archive, target()));
    EXPECT_EQ(readFile(in("a.txt")), "uus");
    EXPECT_FALSE(QFileInfo::exists(in("kaust/vana.txt"))) << "a top-level folder is replaced whole";
    EXPECT_EQ(readFile(in("kaust/b.txt")), "b");
    EXPECT_EQ(readFile(in("syva/all/jaab.txt")), "jaab");
    EXPECT_EQ(readFile(in("syva/all/c.txt")), "uus");
}

TEST_F(ZipTest, NotAnArchiveIsSkippedSilently)
{
    writeFile(in("a.txt"), "vana");
    // Bytes that merely start like a zip, and a file that does not exist, both return false.
    // Neither raises, and the target stays untouched.
    EXPECT_FALSE(PakiZipLahtiMalust(QByteArray("PK\x03\x04 not really"), target()));
    EXPECT_FALSE(PakiZipLahti(m_tmp.filePath(QStringLiteral("puudub.zip")), target()));
    EXPECT_EQ(readFile(in("a.txt")), "vana");
}

TEST_F(ZipTest, UnsafeEntriesAreRefusedBeforeAnythingChanges)
{
    const struct {
        std::vector<ZipEntry> entries;
        const char* expected;
    } cases[] = {
        {{{"a.txt", "x"}, {"../valjas/alles.txt", "pahad"}}, "ZIP arhiivis on lubamatu failitee \"../valjas/alles.txt\""},
        {{{"a.txt", "x"}, {"kaust/../../valjas/alles.txt", "pahad"}},
         "ZIP arhiivis on lubamatu failitee \"kaust/../../valjas/alles.txt\""},
        {{{"a.txt", "x"}, {"/tmp/absoluutne.txt", "pahad"}}, "ZIP arhiivis on lubamatu failitee \"/tmp/absoluutne.txt\""},
        {{{"a.txt", "x"}, {"kaust\\a.txt", "pahad"}}, "ZIP arhiivis on lubamatu failitee \"kaust\\a.txt\""},
        {{{"a.txt", "x"}, {"kaust/./a.txt", "pahad"}}, "ZIP arhiivis on lubamatu failitee \"kaust/./a.txt\""},
        {{{"a.txt", "x"}, {"kaust//a.txt", "pahad"}}, "ZIP arhiivis on lubamatu failitee \"kaust//a.txt\""},
        {{{"a.txt", "x"}, {"link", "../valjas", ZipEntry::Link, 0777}}, "ZIP arhiivis on link \"link\""},
        {{{"a.txt", "x"}, {"toru", "", ZipEntry::Fifo}}, "ZIP arhiivis on eriliigiline fail \"toru\""},
    };
    for (const auto& c : cases) {
        writeFile(in("a.txt"), "vana");
        const QByteArray archive = zip(c.entries);
        const QString message = messageOf([&] { PakiZipLahtiMalust(archive, target()); });
        EXPECT_EQ(message, QString::fromUtf8(c.expected)) << c.entries.back().name;
        EXPECT_EQ(readFile(in("a.txt")), "vana") << "nothing deleted before the refusal";
        EXPECT_EQ(readFile(QDir(outside()).filePath(QStringLiteral("alles.txt"))), "valjas");
        // The absolute entry must not have been written outside the target either.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/absoluutne.txt")));
    }
}

TEST_F(ZipTest, NothingIsDeletedOrWrittenThroughALinkInTheTarget)
{
    // The target's kaust and a.txt are links that point outside. Writing through them would change
    // valjas.
    ASSERT_TRUE(QFile::link(outside(), in("kaust")));
    ASSERT_TRUE(QFile::link(QDir(outside()).filePath(QStringLiteral("alles.txt")), in("a.txt")));
    const QString message = messageOf([&] {
        PakiZipLahtiMalust(zip({{"a.txt", "uus"}, {"kaust", "", ZipEntry::Folder}, {"kaust/b.txt", "pahad"}}), target());
    });
    EXPECT_TRUE(message.contains(QLatin1String("on link"))) << message.toStdString();
    // A refusal message carries no compression-method suffix; extraction failures carry one.
    EXPECT_FALSE(message.contains(QLatin1String("deflate"))) << "a refusal is no matter of the compression method";
    EXPECT_EQ(readFile(QDir(outside()).filePath(QStringLiteral("alles.txt"))), "valjas");
    EXPECT_FALSE(QFileInfo::exists(QDir(outside()).filePath(QStringLiteral("b.txt"))));
    EXPECT_TRUE(QFileInfo(in("a.txt")).isSymLink()) << "the refusal changed nothing";

    // A link where a file goes is replaced itself, its target stays.
    ASSERT_TRUE(PakiZipLahtiMalust(zip({{"a.txt", "uus"}}), target()));
    EXPECT_FALSE(QFileInfo(in("a.txt")).isSymLink());
    EXPECT_EQ(readFile(in("a.txt")), "uus");
    EXPECT_EQ(readFile(QDir(outside()).filePath(QStringLiteral("alles.txt"))), "valjas");
}

TEST_F(ZipTest, DamagedLaterEntryLeavesTheTargetExactlyAsItWas)
{
    writeFile(in("updater"), "vana uuendaja");
    writeFile(in("kaivita"), "vana käivitaja");
    writeFile(in("kaust/vana.txt"), "vana");
    writeFile(in("syva/all/c.txt"), "vana");
    const auto before = snapshot(target());

    const std::string big = sample(70000).toStdString();
    QByteArray archive = zip({{"updater", "uus", ZipEntry::File, 0755},
                              {"kaust", "", ZipEntry::Folder},
                              {"kaust/uus.txt", "uus"},
                              {"syva/all/c.txt", "uus"},
                              {"kaivita", big, ZipEntry::File, 0755}});
    // The last entry is damaged, so the earlier entries, updater and kaust included, have already
    // been prepared when extraction fails.
    damageEntry(archive, "kaivita");

    const QString message = messageOf([&] { PakiZipLahtiMalust(archive, target()); });
    EXPECT_TRUE(message.endsWith(QStringLiteral(" Pakitud ZIP faili tihendusmeetod peab olema \"deflate\""))) << message.toStdString();
    // The whole target, hidden and linked names included, equals the snapshot taken before.
    EXPECT_EQ(snapshot(target()), before);
}

TEST_F(ZipTest, FailureWhileMovingIntoPlaceMovesEverythingBack)
{
    writeFile(in("a.txt"), "vana");
    writeFile(in("kaust/vana.txt"), "vana");
    writeFile(in("syva/all/c.txt"), "vana");
    writeFile(in("z/sees.txt"), "kaustas");
    const auto before = snapshot(target());

    // The last top-level name is a file where the target has a folder.
    const QString message = messageOf([&] {
        // The first three names move into place before "z", a file, meets the target's folder z.
        // Those moves must be undone.
        PakiZipLahtiMalust(zip({{"a.txt", "uus"}, {"kaust/b.txt", "uus"}, {"syva/all/c.txt", "uus"}, {"z", "fail"}}),
                           target());
    });
    // The rename error is EISDIR's text, followed by the same deflate suffix as extraction
    // failures.
    EXPECT_EQ(message, QStringLiteral("Faili \"%1\" asendamine ebaõnnestus: %2 Pakitud ZIP faili tihendusmeetod peab olema \"deflate\"")
                           .arg(in(QStringLiteral("z")), QString::fromLocal8Bit(std::strerror(EISDIR))));
    EXPECT_EQ(snapshot(target()), before);
}

TEST_F(ZipTest, BombsFailWithAClearMessage)
{
    Piirid fewEntries;
    // Four entries against a limit of three; the message gives the count and the limit.
    fewEntries.maxKirjeid = 3;
    const QByteArray many = zip({{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}});
    EXPECT_EQ(messageOf([&] { PakiZipLahtiMalust(many, target(), fewEntries); }),
              QStringLiteral("ZIP arhiivis on liiga palju kirjeid (4, lubatud 3)"));

    Piirid small;
    // The size limit counts all entries together: 600000 + 600000 = 1200000 is one byte over
    // 1199999, though each entry fits alone.
    small.maxBaite = 1200000 - 1;
    const QByteArray big = zip({{"a", std::string(600000, 'a')}, {"b", std::string(600000, 'b')}});
    EXPECT_EQ(messageOf([&] { PakiZipLahtiMalust(big, target(), small); }),
              QStringLiteral("Lahtipakitud sisu ületab lubatud suuruse 1199999 baiti"));
    EXPECT_TRUE(QDir(target()).isEmpty());

    // Each limit itself is allowed.
    fewEntries.maxKirjeid = 4;
    EXPECT_TRUE(PakiZipLahtiMalust(many, target(), fewEntries));
    EXPECT_EQ(readFile(in("4")), "4");
    small.maxBaite = 1200000;
    EXPECT_TRUE(PakiZipLahtiMalust(big, target(), small));
    EXPECT_EQ(readFile(in("b")).size(), 600000);
}

TEST_F(ZipTest, ExtractionFailureNamesTheMethodAndLeavesNoHalfFile)
{
    writeFile(in("syva/all/c.txt"), "vana");
    const std::string content(5000, 'x');
    QByteArray archive = zip({{"syva/all/c.txt", content, ZipEntry::File, 0644, ZIP_CM_STORE}});
    // The first 100 content bytes locate the stored data. One byte changed 2000 bytes in breaks
    // the checksum but not the format.
    archive[archive.indexOf(QByteArray(content.c_str(), 100)) + 2000] = 'y';  // breaks the checksum

    const QString message = messageOf([&] { PakiZipLahtiMalust(archive, target()); });
    EXPECT_TRUE(message.endsWith(QStringLiteral(" Pakitud ZIP faili tihendusmeetod peab olema \"deflate\""))) << message.toStdString();
    EXPECT_EQ(readFile(in("syva/all/c.txt")), "vana");
    // Exactly one file in syva/all: the old c.txt, with no half-written copy beside it.
    EXPECT_EQ(QDir(in("syva/all")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(ZipTest, AStagingFolderThatCannotBeMadeNamesTheTargetAndTheReason)
{
    // The staging folder itself still fits the longest path the system takes,
    // the folders inside it no longer do.
    QString deep = target();
    // Adds 201-character components while more than 250 characters remain below 4070.
    while (4070 - deep.size() > 250)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('k'));
    // The last component fills the path to exactly 4070 characters, so only names created inside
    // it are too long.
    deep += QLatin1Char('/') + QString(4070 - deep.size() - 1, QLatin1Char('k'));
    ASSERT_EQ(deep.size(), 4070);
    writeFile(deep + QStringLiteral("/a.txt"), "vana");
    const auto before = snapshot(target());

    const QString message = messageOf([&] { PakiZipLahtiMalust(zip({{"a.txt", "uus"}}), deep); });
    EXPECT_EQ(message.toStdString(),
              QStringLiteral("Ajutist kausta ei saa luua kaustas \"%1\": %2 Pakitud ZIP faili tihendusmeetod peab olema \"deflate\"")
                  .arg(deep, QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)))
                  .toStdString());
    EXPECT_EQ(snapshot(target()), before);
}

// KirjutaFail replaces the file whole: "uus" leaves nothing of the longer old content. true sets
// the executable bit and a call without it clears the bit.
TEST(KirjutaFail, ReplacesWholeAndSetsTheExecutableBit)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("updater"));
    writeFile(path, "vana sisu, pikem kui uus");
    KirjutaFail(path, "uus", true);
    EXPECT_EQ(readFile(path), "uus");
    EXPECT_TRUE(QFileInfo(path).isExecutable());
    KirjutaFail(path, "andmed");
    EXPECT_FALSE(QFileInfo(path).isExecutable());

    // A missing parent folder is not created; the error names the path and ENOENT's text.
    EXPECT_EQ(messageOf([&] { KirjutaFail(tmp.filePath(QStringLiteral("puudub/x")), "x"); }),
              QStringLiteral("Faili \"%1\" ei saa luua: %2")
                  .arg(tmp.filePath(QStringLiteral("puudub/x")), QString::fromLocal8Bit(std::strerror(ENOENT))));
    {
        // A TerviklikFail destroyed without finishing leaves the old file and no temporary file
        // beside it.
        TerviklikFail abandoned{std::filesystem::path(QFile::encodeName(path).toStdString())};
        abandoned.kirjuta("pool", 4);
    }
    EXPECT_EQ(readFile(path), "andmed") << "an unfinished write leaves the old file";
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(KustutaKaust, DeletesRealFoldersAndNeverFollowsLinks)
{
    QTemporaryDir tmp;
    const QString keep = tmp.filePath(QStringLiteral("alles/fail.txt"));
    writeFile(keep, "jah");
    const QString folder = tmp.filePath(QStringLiteral("kaust"));
    writeFile(folder + QStringLiteral("/all/x.txt"), "x");
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("alles")), folder + QStringLiteral("/link")));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("alles")), tmp.filePath(QStringLiteral("kaustalink"))));

    // A link to a folder is refused with false, and its target stays.
    EXPECT_FALSE(KustutaKaust(tmp.filePath(QStringLiteral("kaustalink"))));
    EXPECT_TRUE(KustutaKaust(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(readFile(keep), "jah");
}
