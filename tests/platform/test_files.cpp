#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

using namespace tamme::platform;

namespace {

class FilesTest : public ::testing::Test {
protected:
    QString touch(const QString& name)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(FilesTest, FindsFilesIgnoringCaseWithExactMatchFirst)
{
    touch(QStringLiteral("Tamme.udl"));
    touch(QStringLiteral("TAMME.UDL"));
    touch(QStringLiteral("Kiirvaade"));
    touch(QStringLiteral("õunapuu.txt"));
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    touch(QStringLiteral("sub/inner"));

    const struct {
        const char* name;
        std::optional<QString> found;
    } cases[] = {
        {"TAMME.UDL", QStringLiteral("TAMME.UDL")},
        {"Tamme.udl", QStringLiteral("Tamme.udl")},
        {"KIIRVAADE", QStringLiteral("Kiirvaade")},
        {"ÕUNAPUU.TXT", QStringLiteral("õunapuu.txt")},
        {"updater", std::nullopt},
        {"sub/INNER", std::nullopt},
        {"../x", std::nullopt},
        {"..", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = findFileIgnoringCase(dir.path(), QString::fromUtf8(c.name));
        const std::optional<QString> expected =
            c.found ? std::optional<QString>(QDir(dir.path()).filePath(*c.found)) : std::nullopt;
        EXPECT_EQ(found, expected) << c.name;
    }
}

TEST_F(FilesTest, ModificationTimeFollowsLinksAndIsNothingForMissingFiles)
{
    const QString target = touch(QStringLiteral("target"));
    const utimbuf times{1'600'000'000, 1'600'000'000};
    ASSERT_EQ(::utime(QFile::encodeName(target).constData(), &times), 0);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));

    EXPECT_EQ(fileModificationTime(link), QDateTime::fromSecsSinceEpoch(1'600'000'000));
    EXPECT_EQ(fileModificationTime(target), QDateTime::fromSecsSinceEpoch(1'600'000'000));
    EXPECT_EQ(fileModificationTime(dir.filePath(QStringLiteral("missing"))), std::nullopt);
    QFile::remove(target);
    EXPECT_EQ(fileModificationTime(link), std::nullopt) << "a dangling link has no time";
}

TEST(ExecutableTest, PathAndDirectoryNameTheRunningProgram)
{
    const QString path = executablePath();
    EXPECT_TRUE(QFileInfo(path).isAbsolute());
    EXPECT_EQ(QFileInfo(path).canonicalFilePath(), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    EXPECT_EQ(executableDir(), QFileInfo(path).absolutePath());
    EXPECT_FALSE(executableDir().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(executableSuffix().isEmpty());
}

TEST(ComputerNameTest, IsOneUpperCaseLabel)
{
    const QString name = computerName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(name.contains(QLatin1Char('.')));
    EXPECT_EQ(name, name.toUpper());
}
