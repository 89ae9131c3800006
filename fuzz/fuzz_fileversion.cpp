// Program images as the database may hold them: the ELF and PE version
// readers over any bytes, and the file reader over the same bytes on disk.

#include "platform/ImageVersion.h"
#include "platform/Platform.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamme::platform;
    const detail::ByteView image(std::span<const std::uint8_t>(data, size));
    const auto elf = detail::elfFileVersion(image);
    const auto pe = detail::peFileVersion(image);
    if ((elf && !detail::looksLikeElf(image)) || (pe && !detail::looksLikePe(image)))
        std::abort();

    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pilt.exe"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(reinterpret_cast<const char*>(data), qint64(size));
        file.close();
        (void)fileVersion(path);
    }
    return 0;
}
