#pragma once
// File modes for tests of who may read what the program writes.

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tamme::test {

// The permission bits of a file, a link itself not followed; 07777 when missing.
inline mode_t fileMode(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        ADD_FAILURE() << "no file " << path.toStdString();
        return 07777;
    }
    return info.st_mode & 07777;
}

// A umask for the scope; 0 takes nothing away from the modes files are made with.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_old;
};

}  // namespace tamme::test
