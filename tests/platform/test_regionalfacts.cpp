#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace tamme::platform;

TEST(RegionalFactsTest, PosixDateFormatsInQtNotation)
{
    const struct {
        const char* posix;
        const char* qt;
    } cases[] = {
        {"%d.%m.%Y", "dd.MM.yyyy"},
        {"%m/%d/%y", "MM/dd/yy"},
        {"%Y-%m-%d", "yyyy-MM-dd"},
        {"%F", "yyyy-MM-dd"},
        {"%D", "MM/dd/yy"},
        {"%e.%-m.%Y", "d.M.yyyy"},
        {"%d. %b %Y", "dd. MMM yyyy"},
        {"%Y年%m月%d日", "yyyy年MM月dd日"},
        {"%d de %B de %Y", "dd 'de' MMMM 'de' yyyy"},
        {"%d'%m", "dd''MM"},
        {"%d%%%m", "dd%MM"},
        {"%d.%m.%Y%", "dd.MM.yyyy%"},
        {"%q%d", "%'q'dd"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qtDateFormatFromPosix(QString::fromUtf8(c.posix)), QString::fromUtf8(c.qt)) << c.posix;
}

TEST(RegionalFactsTest, ProcessLocaleUnlessFactsAreInjected)
{
    std::setlocale(LC_ALL, "C");
    const RegionalFacts real = regionalFacts();
    EXPECT_EQ(real.userLocale, QStringLiteral("C"));
    EXPECT_EQ(real.systemLocale, QStringLiteral("C"));
    EXPECT_EQ(real.shortDateFormat, QStringLiteral("MM/dd/yy"));
    EXPECT_FALSE(real.codePage);

    setRegionalFactsForTesting(
        RegionalFacts{QStringLiteral("et_EE.UTF-8"), QStringLiteral("et_EE.UTF-8"), QStringLiteral("dd.MM.yyyy"), {}});
    EXPECT_EQ(regionalFacts().userLocale, QStringLiteral("et_EE.UTF-8"));
    EXPECT_EQ(regionalFacts().shortDateFormat, QStringLiteral("dd.MM.yyyy"));

    setRegionalFactsForTesting(std::nullopt);
    EXPECT_EQ(regionalFacts().userLocale, QStringLiteral("C"));
}
