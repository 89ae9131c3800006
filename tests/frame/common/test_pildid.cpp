/*
 * Tests ProgrammiPildid, which reads an image stored in the DIALOOG table over a database
 * connection, returns it in memory or writes it to a file, and unpacks bzip2 layers and zip
 * archives on the way. The fixture opens a temporary database, counts every command the connection
 * runs, and gives each test an empty folder to write into. The tests cover chunked reading by the
 * server's text size, keeping images in memory, the abort routine for missing or empty images, a
 * size limit checked before reading, refusal of file names, and that a damaged archive leaves the
 * folder unchanged.
 */
#include "frame/common/Pildid.h"

#include "db/Database.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/ZipArhiiv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <bzlib.h>

#include <gtest/gtest.h>

#include <vector>

using namespace tamme;
using pakkimine::PakkimiseViga;

namespace {

// The output buffer is the input size plus 600 bytes; BZ2_bzBuffToBuffCompress sets length to the
// bytes written, and EXPECT_EQ records a failure without stopping the test.
QByteArray bzip(const QByteArray& data)
{
    std::vector<char> out(size_t(data.size()) + 600);
    unsigned length = unsigned(out.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.constData()),
                                       unsigned(data.size()), 9, 0, 0),
              BZ_OK);
    return QByteArray(out.data(), qsizetype(length));
}

// A file that cannot be opened reads as a marker, so a failed comparison shows that marker instead
// of an empty array.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class PildidTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_connection.setConnectionString(m_database.connectionString());
        m_connection.open();
        // Every command the connection is about to run adds one, which commandsDuring resets and
        // reads.
        m_connection.onWillExecute = [this] { ++m_commands; };
    }

    // Replaces row id; the delete first lets a test store the same id twice. A test passes
    // QVariant() for a row whose blob has no value.
    void store(int id, const QVariant& image)
    {
        db::Query insert(&m_connection);
        insert.setSql(QStringLiteral("DELETE FROM DIALOOG WHERE DialoogId = :id"));
        insert.params().setValue(QStringLiteral("id"), id);
        insert.execSql();
        insert.setSql(QStringLiteral("INSERT INTO DIALOOG (DialoogId, Nimi, programm) VALUES (:id, :nimi, :programm)"));
        insert.params().setValue(QStringLiteral("id"), id);
        insert.params().setValue(QStringLiteral("nimi"), QStringLiteral("pilt%1").arg(id));
        insert.params().byName(QStringLiteral("programm")).type = db::FieldType::Blob;
        insert.params().setValue(QStringLiteral("programm"), image);
        insert.execSql();
    }

    // The text size caps the bytes the server returns per read of a large value, which sets the
    // chunk size the reader uses.
    void setTextSize(int size)
    {
        db::Query set(&m_connection);
        set.setSql(QStringLiteral("SET TEXTSIZE %1").arg(size));
        set.execSql();
    }

    // Counts only the commands run inside action, starting from zero.
    int commandsDuring(const std::function<void()>& action)
    {
        m_commands = 0;
        action();
        return m_commands;
    }

    QString target(const QString& name) const { return QDir(m_folder.path()).filePath(name); }

    test::TempDatabase m_database;
    db::Connection m_connection;
    QTemporaryDir m_folder;
    int m_commands = 0;
};

// Returns the message of the PakkimiseViga thrown by the in-memory read, or a marker when none is
// thrown, so a test compares messages directly.
QString abortMessage(ProgrammiPildid& pildid, int id)
{
    try {
        pildid.TombaDialoogServeristToMemoryStream(id, false);
    } catch (const PakkimiseViga& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

TEST_F(PildidTest, ReadsInChunksOfTheTextSize)
{
    store(7, QByteArray("0123456789"));
    setTextSize(3);
    ProgrammiPildid pildid(m_connection);
    std::optional<QByteArray> image;
    // One look-up, then chunks at 0, 3, 6 and a last one of a single byte at 9.
    EXPECT_EQ(commandsDuring([&] { image = pildid.TombaDialoogServeristToMemoryStream(7, false); }), 5);
    EXPECT_EQ(image, QByteArray("0123456789"));

    // With the largest int as text size the whole value fits one chunk, so the look-up and a
    // single read make 2 commands.
    setTextSize(2147483647);
    EXPECT_EQ(commandsDuring([&] { image = pildid.TombaDialoogServeristToMemoryStream(7, false); }), 2);
    EXPECT_EQ(image, QByteArray("0123456789"));
}

// Reading with false keeps nothing; reading with true keeps the unpacked image, and later reads of
// that id return it with no command even after the row is replaced.
TEST_F(PildidTest, KeptImagesAreServedFromMemoryWithoutAQuery)
{
    store(1238, bzip("sertifikaat"));
    ProgrammiPildid pildid(m_connection);
    EXPECT_EQ(pildid.TombaDialoogServeristToMemoryStream(1238, false), QByteArray("sertifikaat"));
    EXPECT_FALSE(pildid.kasMalus(1238));
    EXPECT_EQ(pildid.TombaDialoogServeristToMemoryStream(1238, true), QByteArray("sertifikaat"));
    ASSERT_TRUE(pildid.kasMalus(1238));

    store(1238, QByteArray("muudetud"));
    std::optional<QByteArray> image;
    EXPECT_EQ(commandsDuring([&] { image = pildid.TombaDialoogServeristToMemoryStream(1238, false); }), 0);
    EXPECT_EQ(image, QByteArray("sertifikaat"));
}

// By default a missing row, an empty blob and a null blob all throw through the abort routine.
// With a callback instead, each failure passes its message to it and the call returns an empty
// result, writing no file and keeping nothing.
TEST_F(PildidTest, MissingOrEmptyImagesGoThroughTheAbortRoutine)
{
    store(5, QByteArray());
    store(6, QVariant());
    ProgrammiPildid raising(m_connection);
    EXPECT_EQ(abortMessage(raising, 999), QStringLiteral("Ei leitud programmi id-ga 999"));
    EXPECT_EQ(abortMessage(raising, 5), QStringLiteral("Programmi DialoogID-ga5 suurus oli tabelis DIALOOG 0 baiti"));
    EXPECT_EQ(abortMessage(raising, 6), QStringLiteral("Programmi DialoogID-ga6 suurus oli tabelis DIALOOG 0 baiti"));

    QStringList logged;
    ProgrammiPildid silent(m_connection, [&](const QString& message) { logged << message; });
    EXPECT_FALSE(silent.TombaDialoogServeristToMemoryStream(999, true));
    EXPECT_FALSE(silent.TombaDialoogServerist(999, QStringLiteral("updater"), QString(), true, m_folder.path()));
    EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("updater"))));
    EXPECT_EQ(logged.size(), 2);
    EXPECT_FALSE(silent.kasMalus(999));
}

// An image larger than the limit is refused before a byte of it is read;
// one of exactly the limit is read.
TEST_F(PildidTest, AnImageOverTheLimitIsNotRead)
{
    store(7, QByteArray("0123456789"));
    pakkimine::Piirid piirid;
    piirid.maxBaite = 9;
    ProgrammiPildid pildid(m_connection, {}, piirid);
    // Only one command, the look-up, runs before the refusal, so the size is known without reading
    // any chunk.
    EXPECT_EQ(commandsDuring([&] {
                  EXPECT_EQ(abortMessage(pildid, 7),
                            QStringLiteral("Programmi DialoogID-ga 7 suurus 10 baiti ületab lubatud piiri 9 baiti"));
              }),
              1);
    piirid.maxBaite = 10;
    ProgrammiPildid piiril(m_connection, {}, piirid);
    EXPECT_EQ(piiril.TombaDialoogServeristToMemoryStream(7, false), QByteArray("0123456789"));
}

// The in-memory read removes one bzip2 layer, so a doubly packed image is still bzip2 there;
// writing the file removes the second layer and replaces the old file's content, and with the
// fourth argument true the file is executable.
TEST_F(PildidTest, WritesTheFileUnpackingANestedStreamOnceMore)
{
    store(404, bzip(bzip("#!/bin/sh\necho uus\n")));
    store(2, QByteArray("BZ"));
    QFile old(target(QStringLiteral("updater")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("vana");
    old.close();

    ProgrammiPildid pildid(m_connection);
    EXPECT_TRUE(pakkimine::KasBZip2(*pildid.TombaDialoogServeristToMemoryStream(404, false)));
    ASSERT_TRUE(pildid.TombaDialoogServerist(404, QStringLiteral("updater"), QString(), true, m_folder.path()));
    EXPECT_EQ(readFile(target(QStringLiteral("updater"))), "#!/bin/sh\necho uus\n");
    EXPECT_TRUE(QFileInfo(target(QStringLiteral("updater"))).isExecutable());

    // A two-byte image is written unchanged with the suffix added to the name; the folder then
    // holds exactly the two written files.
    ASSERT_TRUE(pildid.TombaDialoogServerist(2, QStringLiteral("lyhike"), QStringLiteral(".bin"), false, m_folder.path()));
    EXPECT_EQ(readFile(target(QStringLiteral("lyhike.bin"))), "BZ");
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A zip image is saved under its name and suffix, and its entries are extracted into the same
// folder.
TEST_F(PildidTest, ZipImagesAreWrittenAndExtractedBesideThem)
{
    store(44, test::makeZip({{"sees.txt", "sisu"}}));
    store(45, QByteArray("PK\x03\x04 ei ole arhiiv"));
    ProgrammiPildid pildid(m_connection);

    ASSERT_TRUE(pildid.TombaDialoogServerist(44, QStringLiteral("pakk"), QStringLiteral(".zip"), false, m_folder.path()));
    EXPECT_TRUE(pakkimine::KasZip(readFile(target(QStringLiteral("pakk.zip")))));
    EXPECT_EQ(readFile(target(QStringLiteral("sees.txt"))), "sisu");

    // An image with a .zip suffix that is not a valid archive is still written as it is, and the
    // call succeeds.
    ASSERT_TRUE(pildid.TombaDialoogServerist(45, QStringLiteral("vale"), QStringLiteral(".zip"), false, m_folder.path()));
    EXPECT_EQ(readFile(target(QStringLiteral("vale.zip"))), QByteArray("PK\x03\x04 ei ole arhiiv"));
}

// Each name that holds a path separator, is a dot entry or is empty is refused with a
// PakkimiseViga before any command runs, so the image is never read.
TEST_F(PildidTest, RefusesFileNamesThatLeaveTheFolder)
{
    store(404, QByteArray("x"));
    ProgrammiPildid pildid(m_connection);
    for (const QString& name : {QStringLiteral("../updater"), QStringLiteral("a/b"), QStringLiteral("a\\b"),
                                QStringLiteral(".."), QStringLiteral("."), QString()}) {
        EXPECT_EQ(commandsDuring([&] {
                      try {
                          pildid.TombaDialoogServerist(404, name, QString(), false, m_folder.path());
                          ADD_FAILURE() << "written";
                      } catch (const PakkimiseViga& e) {
                          EXPECT_EQ(e.message(), QStringLiteral("Lubamatu failinimi \"%1\"").arg(name));
                      }
                  }),
                  0)
            << name.toStdString();
    }
}

// One entry is damaged, so extraction fails after it has begun. The existing sees.txt keeps its
// old content and is the only entry left in the folder.
TEST_F(PildidTest, DamagedZipImageChangesNoFile)
{
    const QString old = target(QStringLiteral("sees.txt"));
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("vana");
    file.close();
    QByteArray image = test::makeZip({{"sees.txt", "uus"}, {"teine.txt", std::string(5000, 'x'), test::ZipEntry::File,
                                       0644, ZIP_CM_STORE}});
    test::damageEntry(image, "teine.txt");
    store(44, image);
    ProgrammiPildid pildid(m_connection);

    EXPECT_THROW(pildid.TombaDialoogServerist(44, QStringLiteral("pakk"), QStringLiteral(".zip"), false, m_folder.path()),
                 PakkimiseViga);
    EXPECT_EQ(readFile(old), "vana");
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("sees.txt")})
        << "neither the archive file nor anything staged stays";
}
