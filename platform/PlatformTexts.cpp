#include "platform/PlatformTexts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace tamme::platform {

std::unique_ptr<QTranslator> loadPlatformTexts(const QString& localeName)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(localeName), QStringLiteral("qt"), QStringLiteral("_"),
                          QStringLiteral(":/platform-texts")))
        return nullptr;
    return translator;
}

bool installPlatformTexts(QCoreApplication& app, const QString& localeName)
{
    std::unique_ptr<QTranslator> translator = loadPlatformTexts(localeName);
    if (!translator)
        return false;
    translator->setParent(&app);
    QCoreApplication::installTranslator(translator.release());
    return true;
}

}  // namespace tamme::platform
