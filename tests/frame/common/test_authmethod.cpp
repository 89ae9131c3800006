/*
 * Checks the mapping between each TAuthMethod value and its name in both directions.
 * AuthMethodTekstiks gives the name, TekstAuthMethodiks gives the enum's integer value or -1, and
 * authMethodFromName gives an optional that is empty where the integer lookup gives -1. Name
 * matching ignores only ASCII letter case, so any other difference fails.
 */
#include "frame/common/AuthMethod.h"

#include <gtest/gtest.h>

using namespace tamme;

TEST(AuthMethod, EveryMethodRoundTripsThroughItsName)
{
    // Six methods are checked by their exact spelling, and each must map to its name and back
    // again.
    const struct { TAuthMethod method; const char* name; } cases[] = {
        {TAuthMethod::xamNotSet, "xamNotSet"},       {TAuthMethod::xamSecurityServer, "xamSecurityServer"},
        {TAuthMethod::xamMobileID, "xamMobileID"},   {TAuthMethod::xamIDCard, "xamIDCard"},
        {TAuthMethod::xamClientCert, "xamClientCert"}, {TAuthMethod::xamSmartID, "xamSmartID"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AuthMethodTekstiks(c.method), QString::fromLatin1(c.name));
        EXPECT_EQ(TekstAuthMethodiks(QString::fromLatin1(c.name)), int(c.method)) << c.name;
    }
    // This pins the last method's integer to 5, so the integers that TekstAuthMethodiks returns
    // cannot silently shift.
    EXPECT_EQ(int(TAuthMethod::xamSmartID), 5);
}

TEST(AuthMethod, NameLookupIgnoresAsciiCaseOnly)
{
    // 3 is xamIDCard's integer, because the round-trip loop compares the exact name with
    // int(c.method).
    EXPECT_EQ(TekstAuthMethodiks("XAMIDCARD"), 3);
    EXPECT_EQ(TekstAuthMethodiks("xamidcard"), 3);
    EXPECT_EQ(authMethodFromName("XamMobileId"), TAuthMethod::xamMobileID);
    // Unicode case folding would let the long s pass for "s".
    EXPECT_EQ(TekstAuthMethodiks(QString::fromUtf8("xam\u017FmartID")), -1);
}

TEST(AuthMethod, UnknownNamesGiveMinusOne)
{
    // Every name here fails: the empty text, a bare prefix, a missing prefix, a single surrounding
    // space and a digit string. "3" shows that a number is not read as a method's integer value.
    for (const char* name : {"", "xam", "IDCard", "xamIDCard ", " xamIDCard", "3"}) {
        EXPECT_EQ(TekstAuthMethodiks(QString::fromLatin1(name)), -1) << '"' << name << '"';
        EXPECT_FALSE(authMethodFromName(QString::fromLatin1(name)).has_value());
    }
}
