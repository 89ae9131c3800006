// The command line as another program or a user may write it: the arguments
// are the input's parts between NUL bytes, the program's own path first. The
// login values are decrypted with a pass phrase of the harness's own, and the
// crash report's masking runs over the same arguments.

#include "frame/ConfigProperties.h"
#include "frame/Kasurida.h"
#include "frame/KrahhiRaportija.h"
#include "frame/common/Vead.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void useOwnPassPhrase()
{
    static QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("config.properties")));
    if (config.open(QIODevice::WriteOnly))
        config.write("[Turve]\nLOGIN_KRYPTO_VOTI=fuzz-paroolifraas\n");
    config.close();
    tamme::TConfigUtils::setDirectoryForTesting(dir.path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (useOwnPassPhrase(), true);
    (void)ready;
    QStringList arguments;
    for (const QByteArray& part : QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0'))
        arguments << QString::fromUtf8(part);

    try {
        (void)tamme::TKasureaLugeja(arguments).Loe();
    } catch (const tamme::Exception&) {
        // A clear error is a valid answer.
    }
    const QStringList masked = tamme::MaskeeritudKasurida(arguments);
    if (masked.size() != arguments.size())
        std::abort();
    return 0;
}
