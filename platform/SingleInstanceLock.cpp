#include "platform/Platform.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

// The user's runtime directory is private to the user; the shared temporary
// directory is not, so there the lock file carries the user id to keep other
// users from holding (or planting) it.
QString lockFilePath(const QString& name)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(safeFileName(name) + QStringLiteral(".lock"));
    QString temp = QDir::tempPath();
    // Qt answers an empty path for a missing TMPDIR, which would put the
    // lock in the current directory.
    if (temp.isEmpty() || !QDir(temp).exists())
        temp = QStringLiteral("/tmp");
    return QDir(temp)
        .filePath(safeFileName(name) + QStringLiteral("-%1.lock").arg(static_cast<qulonglong>(::getuid())));
}

}  // namespace

std::unique_ptr<SingleInstanceLock> SingleInstanceLock::tryAcquire(const QString& name)
{
    const QByteArray path = QFile::encodeName(lockFilePath(name));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A lock that cannot be made does not mean another instance runs; the
    // caller goes on without holding one.
    if (fd < 0)
        return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(-1));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return nullptr;
        return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(-1));
    }
    return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(fd));
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace tamme::platform
