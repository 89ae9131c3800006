// config.properties as any editor may leave it: its sections read as the
// program reads them, and the login-data cipher keyed with whatever pass
// phrase the file gives, which must give back what it encrypted.

#include "frame/ConfigProperties.h"
#include "frame/LoginCipher.h"
#include "frame/common/Vead.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamme;
    static QTemporaryDir dir;
    static const bool pointed = (TConfigUtils::setDirectoryForTesting(dir.path()), true);
    (void)pointed;
    {
        QFile config(dir.filePath(QStringLiteral("config.properties")));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        config.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const TConfigProperties tara = TConfigUtils::ReadConfig(TConfigSectionName::snTara);
    (void)tara.GetParamValue(TConfigParamName::pnTaraUrl);
    (void)tara.GetParamValue(TConfigParamName::pnTaraOrgParam);

    QString phrase;
    try {
        phrase = TDCPCrypt::passPhrase();
    } catch (const Exception&) {
        return 0;  // no pass phrase: a clear error
    }
    const QString text = tara.value(QStringLiteral("TARA_URL")).value_or(QStringLiteral("Parool123"));
    for (const TDCPCrypt::Hash hash : {TDCPCrypt::Hash::SHA256, TDCPCrypt::Hash::SHA1}) {
        if (TDCPCrypt::DeKrypteeri(TDCPCrypt::Krypteeri(text, hash, phrase), hash, phrase) != text)
            std::abort();
        (void)TDCPCrypt::DeKrypteeri(phrase, hash, phrase);  // any text, Base64 or not
    }
    return 0;
}
