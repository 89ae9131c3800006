#include "platform/Platform.h"

#include <QFile>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace tamme::platform {
namespace {

namespace fs = std::filesystem;

std::optional<qint64> pidOf(const fs::path& entry)
{
    const std::string name = entry.filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    try {
        return std::stoll(name);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

// The kernel marks the image of a replaced or removed executable; the process
// still runs the program it was started from, so the path it was started
// under is what callers compare with.
QString withoutDeletedMark(const std::string& link)
{
    static const std::string mark = " (deleted)";
    const QString path = QFile::decodeName(link.c_str());
    if (link.size() > mark.size() && link.ends_with(mark) && !fs::exists(link))
        return QFile::decodeName(link.substr(0, link.size() - mark.size()).c_str());
    return path;
}

std::optional<QString> readImagePath(qint64 pid, std::error_code& error)
{
    const auto link = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", error);
    if (error)
        return std::nullopt;
    return withoutDeletedMark(link.string());
}

}  // namespace

std::vector<ProcessInfo> runningProcesses()
{
    std::vector<ProcessInfo> processes;
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const auto pid = pidOf(it->path());
        if (!pid)
            continue;
        std::error_code readError;
        processes.push_back({*pid, readImagePath(*pid, readError).value_or(QString())});
    }
    return processes;
}

QString processImagePath(qint64 pid)
{
    std::error_code error;
    if (pid <= 0)
        throw std::system_error(std::make_error_code(std::errc::no_such_process),
                                "process " + std::to_string(pid));
    if (auto path = readImagePath(pid, error))
        return *path;
    throw std::system_error(error, "process " + std::to_string(pid));
}

}  // namespace tamme::platform
