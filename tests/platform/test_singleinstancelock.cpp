#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

using tamme::platform::SingleInstanceLock;

namespace {

class SingleInstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        ::setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
    QTemporaryDir runtime;
};

// A pipe pair that lets a child hold the lock until the parent lets it go.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fd), 0); }
    ~Pipe()
    {
        for (const int f : fd)
            if (f >= 0)
                ::close(f);
    }
    void send() const { EXPECT_EQ(::write(fd[1], "x", 1), 1); }
    void receive() const
    {
        char c = 0;
        EXPECT_EQ(::read(fd[0], &c, 1), 1);
    }
};

}  // namespace

TEST_F(SingleInstanceLockTest, SecondHolderInThisProcessIsRefusedUntilTheFirstEnds)
{
    auto first = SingleInstanceLock::tryAcquire(QStringLiteral("KIIRVAADE"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->holdsLock());
    EXPECT_EQ(SingleInstanceLock::tryAcquire(QStringLiteral("KIIRVAADE")), nullptr);

    auto other = SingleInstanceLock::tryAcquire(QStringLiteral("UPDATER"));
    EXPECT_NE(other, nullptr) << "locks of other programs are independent";

    first.reset();
    EXPECT_NE(SingleInstanceLock::tryAcquire(QStringLiteral("KIIRVAADE")), nullptr);
}

TEST_F(SingleInstanceLockTest, AnotherProcessHoldingTheLockRefusesUsUntilItEnds)
{
    const Pipe held, release;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto lock = SingleInstanceLock::tryAcquire(QStringLiteral("KIIRVAADE"));
        held.send();
        release.receive();
        std::_Exit(lock ? 0 : 1);
    }
    held.receive();
    EXPECT_EQ(SingleInstanceLock::tryAcquire(QStringLiteral("KIIRVAADE")), nullptr);
    release.send();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child got the lock";
    EXPECT_NE(SingleInstanceLock::tryAcquire(QStringLiteral("KIIRVAADE")), nullptr);
}

TEST_F(SingleInstanceLockTest, NameCannotLeaveTheRuntimeDirectory)
{
    const auto lock = SingleInstanceLock::tryAcquire(QStringLiteral("../../escape/KIIRVAADE"));
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->holdsLock());
    const QStringList files = QDir(runtime.path()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 1);
    EXPECT_FALSE(files.front().startsWith(QLatin1Char('.')));
    EXPECT_FALSE(QFileInfo::exists(QDir(runtime.path()).filePath(QStringLiteral("../../escape"))));
}

TEST_F(SingleInstanceLockTest, WithoutRuntimeDirectoryTheUsersLockLivesInTheTemporaryDirectory)
{
    QTemporaryDir temp;
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", temp.path().toLocal8Bit().constData(), 1);
    {
        const auto lock = SingleInstanceLock::tryAcquire(QStringLiteral("KIIRVAADE"));
        ASSERT_NE(lock, nullptr);
        EXPECT_EQ(SingleInstanceLock::tryAcquire(QStringLiteral("KIIRVAADE")), nullptr);
        const QStringList files = QDir(temp.path()).entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(files.front().contains(QString::number(::getuid()))) << files.front().toStdString();
    }
    ::unsetenv("TMPDIR");
}

TEST_F(SingleInstanceLockTest, AnUnmakeableLockIsNoSignOfAnotherInstance)
{
    // A directory where the lock file belongs makes the file impossible to open.
    ASSERT_TRUE(QDir(runtime.path()).mkdir(QStringLiteral("KIIRVAADE.lock")));
    const auto lock = SingleInstanceLock::tryAcquire(QStringLiteral("KIIRVAADE"));
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(lock->holdsLock());
}

TEST_F(SingleInstanceLockTest, AMissingTemporaryDirectoryNeverMeansTheCurrentOne)
{
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", "/nonexistent/tamme-lock-dir", 1);
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(runtime.path()));
    const QString name = QStringLiteral("TAMMETEST%1").arg(::getpid());
    auto lock = SingleInstanceLock::tryAcquire(name);
    QDir::setCurrent(cwd);
    ::unsetenv("TMPDIR");
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(QDir(runtime.path()).isEmpty());
    lock.reset();
    QFile::remove(QStringLiteral("/tmp/%1-%2.lock").arg(name).arg(::getuid()));
}
