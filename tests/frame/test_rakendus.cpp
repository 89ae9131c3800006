#include "frame/Rakendus.h"
#include "platform/Platform.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace tamme;

namespace {

// The caption of the standard Cancel button as the application shows it
// when made under the given regional settings.
QString cancelCaptionUnder(const QString& userLocale)
{
    platform::RegionalFacts facts;
    facts.userLocale = userLocale;
    facts.systemLocale = userLocale;
    facts.shortDateFormat = QStringLiteral("dd.MM.yyyy");
    platform::setRegionalFactsForTesting(facts);
    int argc = 1;
    char name[] = "rakendus";
    char* argv[] = {name, nullptr};
    const TRakendus rakendus(argc, argv);
    platform::setRegionalFactsForTesting(std::nullopt);
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

}  // namespace

TEST(TRakendusTest, PlatformTextsFollowTheRegionalSettings)
{
    EXPECT_EQ(cancelCaptionUnder(QStringLiteral("et_EE.UTF-8")), QStringLiteral("Loobu"));
    EXPECT_EQ(cancelCaptionUnder(QStringLiteral("en_US.UTF-8")), QStringLiteral("Cancel"));
}
