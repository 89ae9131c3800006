#include "platform/Platform.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tamme::platform {
namespace {

// Only letters, digits, '.', '-' and '_' reach the file name, so a program
// name can neither leave the directory nor name a hidden or special file.
QString safeFileName(const QString& name)
{
    QString safe;
    for (const QChar c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                           || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
                           || c == QLatin1Char('-') || c == QLatin1Char('_');
        safe += plain ? c : QLatin1Char('_');
    }
    if (safe.startsWith(QLatin1Char('.')))
        safe.replace(0, 1, QLatin1Char('_'));
    return safe;
}

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

QString homeDirectory()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QString();
}

// The user's runtime directory is private to the user. Without one the lock
// lives in a folder of the user's own below the home directory, never in a
// shared one where another user could make the file first.
QString lockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) {
        const QString home = homeDirectory();
        if (home.isEmpty())
            return {};
        cache = QDir(home).filePath(QStringLiteral(".cache"));
    }
    const QString folder = QDir(cache).filePath(QStringLiteral("tamme-lukud"));
    ::mkdir(QFile::encodeName(cache).constData(), 0700);
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

// Why a folder is no place for the lock; empty when only its owner, this
// user, can create files in it.
QString notPrivate(const QString& folder, const struct stat& info)
{
    if (info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return {};
    return QStringLiteral("lukukaust \"%1\" ei ole kasutaja privaatne kaust (omanik uid %2, õigused %3)")
        .arg(folder)
        .arg(static_cast<qulonglong>(info.st_uid))
        .arg(static_cast<uint>(info.st_mode & 07777), 4, 8, QLatin1Char('0'));
}

}  // namespace

std::unique_ptr<SingleInstanceLock> SingleInstanceLock::tryAcquire(const QString& name)
{
    // A lock that cannot be made does not mean another instance runs; the
    // caller goes on without holding one and learns why.
    const auto without = [](const QString& reason) {
        return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(-1, reason));
    };
    const QString folder = lockFolder();
    if (folder.isEmpty())
        return without(QStringLiteral("kasutaja kodukausta ei leitud"));
    const FileDescriptor dir(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (dir.get() < 0 || ::fstat(dir.get(), &info) != 0)
        return without(QStringLiteral("lukukausta \"%1\" ei saa avada: %2").arg(folder, systemText(errno)));
    if (const QString reason = notPrivate(folder, info); !reason.isEmpty())
        return without(reason);

    const QString fileName = safeFileName(name) + QStringLiteral(".lock");
    const QString path = QDir(folder).filePath(fileName);
    FileDescriptor fd(::openat(dir.get(), QFile::encodeName(fileName).constData(),
                               O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
        return without(QStringLiteral("lukufaili \"%1\" ei saa avada: %2").arg(path, systemText(errno)));
    if (info.st_uid != ::geteuid())
        return without(QStringLiteral("lukufail \"%1\" kuulub teisele kasutajale (uid %2)")
                           .arg(path)
                           .arg(static_cast<qulonglong>(info.st_uid)));
    if (!S_ISREG(info.st_mode))
        return without(QStringLiteral("lukufail \"%1\" ei ole tavaline fail").arg(path));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            return nullptr;
        return without(QStringLiteral("lukufaili \"%1\" ei saa lukustada: %2").arg(path, systemText(error)));
    }
    return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(fd.release(), QString()));
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace tamme::platform
