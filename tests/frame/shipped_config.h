#pragma once
// Points the settings reader at the config.properties that the build places
// beside the program, which holds the login-data pass phrase.

#include "frame/ConfigProperties.h"

#include <QDir>
#include <QFileInfo>

namespace tamme::test {

inline QString shippedConfigDirectory()
{
    const QString binaryDir = qEnvironmentVariable("TAMME_BINARY_DIR");
    if (!binaryDir.isEmpty())
        return QDir(binaryDir).filePath("bin");
    // Test programs sit in <build>/tests, the program in <build>/bin.
    return QDir(QFileInfo("/proc/self/exe").canonicalPath() + "/../bin").absolutePath();
}

inline void useShippedConfig()
{
    TConfigUtils::setDirectoryForTesting(shippedConfigDirectory());
}

}  // namespace tamme::test
