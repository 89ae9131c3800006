#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <system_error>

using namespace tamme::platform;

namespace {

std::optional<ProcessInfo> findProcess(qint64 pid)
{
    const auto all = runningProcesses();
    const auto it = std::find_if(all.begin(), all.end(), [&](const ProcessInfo& p) { return p.pid == pid; });
    return it == all.end() ? std::nullopt : std::optional<ProcessInfo>(*it);
}

// A child that sleeps until the object ends.
class Sleeper {
public:
    explicit Sleeper(const QString& program)
    {
        process.start(program, {QStringLiteral("60")});
        EXPECT_TRUE(process.waitForStarted());
    }
    ~Sleeper()
    {
        process.kill();
        process.waitForFinished();
    }
    qint64 pid() const { return process.processId(); }
    QProcess process;
};

}  // namespace

TEST(ProcessesTest, ListsThisProcessAndAChildWithTheirImages)
{
    const auto self = findProcess(::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->exePath, executablePath());
    EXPECT_EQ(processImagePath(::getpid()), executablePath());

    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("sleeper"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
    const Sleeper child(copy);
    const auto listed = findProcess(child.pid());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->exePath, copy);
}

TEST(ProcessesTest, ImageOfADeletedExecutableIsThePathItStartedFrom)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("Kiirvaade"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
    const Sleeper child(copy);
    ASSERT_TRUE(QFile::remove(copy));
    EXPECT_EQ(processImagePath(child.pid()), copy);
}

TEST(ProcessesTest, MissingProcessesThrow)
{
    QProcess finished;
    finished.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(finished.waitForStarted());
    const qint64 gone = finished.processId();
    finished.waitForFinished();
    EXPECT_THROW(processImagePath(gone), std::system_error);
    EXPECT_THROW(processImagePath(0), std::system_error);
    EXPECT_THROW(processImagePath(-1), std::system_error);
}
