#include "platform/ImageVersion.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

namespace tamme::platform {

QString executableSuffix()
{
    return QString();
}

QString executablePath()
{
    std::error_code error;
    const auto target = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? QString() : QString::fromStdString(target.string());
}

QString executableDir()
{
    const QString path = executablePath();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

int openOwnerOnlyFile(const char* path, int flags) noexcept
{
    return ::open(path, flags | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
}

std::optional<QString> findFileIgnoringCase(const QString& dir, const QString& name)
{
    // The name must stay a name: a separator or a dot entry would reach outside dir.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return std::nullopt;
    const QDir directory(dir);
    if (QFileInfo::exists(directory.filePath(name)))
        return directory.filePath(name);
    const QStringList entries =
        directory.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return directory.filePath(entry);
    return std::nullopt;
}

QString computerName()
{
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return QString();
    const QString full = QString::fromLocal8Bit(host);
    return full.section(QLatin1Char('.'), 0, 0).toUpper();
}

QString userName()
{
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(geteuid());
}

std::optional<QDateTime> fileModificationTime(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    const qint64 ms = qint64{info.st_mtim.tv_sec} * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    return QDateTime::fromMSecsSinceEpoch(ms);
}

std::optional<QString> fileVersion(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return std::nullopt;
    // Mapped rather than read: our own executables carry their debug information.
    const uchar* mapped = file.map(0, file.size());
    if (!mapped)
        return std::nullopt;
    const detail::ByteView image({mapped, static_cast<std::size_t>(file.size())});
    if (detail::looksLikeElf(image))
        return detail::elfFileVersion(image);
    if (detail::looksLikePe(image))
        return detail::peFileVersion(image);
    return std::nullopt;
}

}  // namespace tamme::platform
