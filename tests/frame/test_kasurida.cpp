/*
 * Checks how TKasureaLugeja turns an argument list into a KasureaTulemus. Value options keep their
 * text exactly as written and set the matching Kasurealt* flags. Flags must match a whole argument
 * but ignore case, and a later occurrence of an option overrides an earlier one. An option whose
 * value is missing or starts with "-" is ignored, and the argument after it is parsed as an option
 * in its own right. The -CPT tests point the configuration at the shipped files first and clear
 * that override afterwards, because decrypting -U and -P depends on it.
 */
#include "frame/ConfigProperties.h"
#include "frame/Kasurida.h"
#include "frame/LoginCipher.h"
#include "frame/common/Vead.h"
#include "shipped_config.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tamme;

namespace {

// Puts a fixed program path in front because the reader never parses the first element; the last
// check of FlagsMatchWholeArgumentsIgnoringCase relies on this.
KasureaTulemus loe(const QStringList& options)
{
    return TKasureaLugeja(QStringList{"/opt/tamme/Kiirvaade"} + options).Loe();
}

}  // namespace

TEST(Kasurida, ValueOptionsStoreTheirValuesAsWritten)
{
    // The values include surrounding spaces, a backslash and an embedded space, to show that
    // nothing is trimmed or unescaped.
    const KasureaTulemus r = loe({"-sys", "Erakorraline", "-U", " Mari ", "-P", "Salajane1", "-SE",
                                  "2024-05-06T07:08:09", "-S", "srv\\inst", "-d", "Tamme", "-SERVICE", "valve",
                                  "-NIMI", "Kiirvaade 2", "-XAUTH", "xamidcard"});
    EXPECT_EQ(r.UuendatavSysteem, "Erakorraline");
    EXPECT_EQ(r.KasutajaNimi, " Mari ");
    EXPECT_EQ(r.Parool, "Salajane1");
    EXPECT_EQ(r.SessiooniLopuAeg, "2024-05-06T07:08:09");
    EXPECT_EQ(r.Server, "srv\\inst");
    EXPECT_EQ(r.Andmebaas, "Tamme");
    EXPECT_EQ(r.TeenuseNimi, "valve");
    EXPECT_EQ(r.AppName, "Kiirvaade 2");
    // The -XAUTH text is matched to the enum name without regard to case, so "xamidcard" gives
    // xamIDCard.
    EXPECT_EQ(r.XteeAuthMethod, TAuthMethod::xamIDCard);
    EXPECT_TRUE(r.KasurealtAppName);
    EXPECT_TRUE(r.KasurealtKasutajaJaParool);
    EXPECT_TRUE(r.KasurealtConnectionParams);
    EXPECT_TRUE(r.KasurealtServer);
    EXPECT_TRUE(r.KasurealtAndmebaas);
    // An option that is not given leaves its optional empty, which is distinct from an explicit
    // false.
    EXPECT_FALSE(r.VaikneRezhiim.has_value());
    EXPECT_FALSE(r.OnKrypteeritudLoginAndmedLipp);
}

TEST(Kasurida, FlagsMatchWholeArgumentsIgnoringCase)
{
    // Each argument is a near miss: a suffix, a different prefix character, a doubled dash, a
    // missing dash, a lone dash or an empty string, so none of them may set anything.
    const KasureaTulemus none = loe({"-SILENT=1", "/SILENT", "-KOOPIAD", "--K", "DTARA", "-", ""});
    EXPECT_FALSE(none.VaikneRezhiim.has_value());
    EXPECT_FALSE(none.KoopiaLubatud);
    EXPECT_FALSE(none.KeelaTaraAutentimine);

    // Several spellings set the same flag, and their case does not matter.
    for (const char* copy : {"-K", "-koopialubatud", "-Koopia"})
        EXPECT_TRUE(loe({copy}).KoopiaLubatud) << copy;
    const KasureaTulemus flags = loe({"-dtara", "-AraUuenda", "-cpt"});
    EXPECT_TRUE(flags.KeelaTaraAutentimine);
    EXPECT_TRUE(flags.AraUuenda);
    EXPECT_TRUE(flags.OnKrypteeritudLoginAndmedLipp);
    // The program's own path is never read as an option.
    EXPECT_FALSE(TKasureaLugeja({"-K"}).Loe().KoopiaLubatud);
}

TEST(Kasurida, TheLastOfSilentAndShowDecides)
{
    // -silent and -show write the same optional, so whichever comes last wins.
    EXPECT_EQ(loe({"-silent", "-show"}).VaikneRezhiim, false);
    EXPECT_EQ(loe({"-show", "-silent"}).VaikneRezhiim, true);
    EXPECT_EQ(loe({"-Silent"}).VaikneRezhiim, true);
    // Repeated value options follow the same rule and keep the last value.
    EXPECT_EQ(loe({"-U", "a", "-U", "b"}).KasutajaNimi, "b");
}

TEST(Kasurida, OptionsWithoutAUsableValueHaveNoEffect)
{
    // Every case must leave all four Kasurealt* flags checked in the loop false; the separate
    // checks below cover the finer effects.
    const struct { QStringList args; const char* what; } cases[] = {
        {{"-U", "-P", "parool"}, "-U sees -P and takes nothing"},
        {{"-S"}, "-S last"},
        {{"-S", "server"}, "server alone"},
        {{"-D", "-K"}, "value starting with -"},
        {{"-NIMI"}, "no title"},
    };
    for (const auto& c : cases) {
        const KasureaTulemus r = loe(c.args);
        EXPECT_FALSE(r.KasurealtKasutajaJaParool) << c.what;
        EXPECT_FALSE(r.KasurealtConnectionParams) << c.what;
        EXPECT_FALSE(r.KasurealtAppName) << c.what;
        EXPECT_FALSE(r.KasurealtAndmebaas) << c.what;
    }
    // -U refuses "-P" as its value, so -P is still read as an option and gets its own value.
    const KasureaTulemus userThenPassword = loe({"-U", "-P", "parool"});
    EXPECT_FALSE(userThenPassword.KasutajaNimi.has_value());
    EXPECT_EQ(userThenPassword.Parool, "parool");

    EXPECT_FALSE(loe({"-S"}).KasurealtServer);
    // -S with a value sets only KasurealtServer, because KasurealtConnectionParams needs more than
    // -S alone.
    const KasureaTulemus serverOnly = loe({"-S", "server"});
    EXPECT_TRUE(serverOnly.KasurealtServer);
    EXPECT_FALSE(serverOnly.KasurealtConnectionParams);

    // The text after a value-less option is read as an option in its turn.
    EXPECT_TRUE(loe({"-D", "-K"}).KoopiaLubatud);
    // A value that starts with "-" is refused even after -SERVICE, while a bare "K" is taken as
    // the value and not read as the -K flag.
    EXPECT_FALSE(loe({"-SERVICE", "-silent"}).TeenuseNimi.has_value());
    EXPECT_EQ(loe({"-SERVICE", "K"}).TeenuseNimi, "K");
    EXPECT_FALSE(loe({"-P", "-K"}).Parool.has_value());
    EXPECT_TRUE(loe({"-U", "", "-P", ""}).KasurealtKasutajaJaParool);  // empty values are taken
}

TEST(Kasurida, OnlyKnownMethodsOtherThanSmartIdAreStored)
{
    // A nullopt entry means the option leaves XteeAuthMethod unset; SmartID spellings and a number
    // are both refused.
    const struct { const char* name; std::optional<TAuthMethod> stored; } cases[] = {
        {"xamidcard", TAuthMethod::xamIDCard},
        {"XAMNOTSET", TAuthMethod::xamNotSet},
        {"xamMobileID", TAuthMethod::xamMobileID},
        {"xamSmartID", std::nullopt},
        {"smartid", std::nullopt},
        {"3", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loe({"-XAUTH", c.name}).XteeAuthMethod, c.stored) << c.name;
    // A rejected later -XAUTH value does not clear an earlier accepted one, whereas a later -U
    // simply replaces the earlier value.
    EXPECT_EQ(loe({"-XAUTH", "xamIDCard", "-XAUTH", "xamSmartID"}).XteeAuthMethod, TAuthMethod::xamIDCard);
    EXPECT_EQ(loe({"-XAUTH", "xamIDCard", "-XAUTH", "pole"}).XteeAuthMethod, TAuthMethod::xamIDCard);
}

class KasuridaKrypteeritud : public ::testing::Test {
protected:
    // The shipped configuration has to be in place before -CPT decryption runs, and TearDown
    // clears the override so that later tests see the default directory.
    void SetUp() override { tamme::test::useShippedConfig(); }
    void TearDown() override { TConfigUtils::setDirectoryForTesting(std::nullopt); }
};

TEST_F(KasuridaKrypteeritud, CptDecryptsUserAndPasswordWhereverItStands)
{
    // Builds the -U value with the program's own function instead of hard-coding it; the non-ASCII
    // name also exercises text encoding.
    const QString user = TDCPCrypt::KrypteeriSHA256(QStringLiteral("Jüri"));
    // -CPT comes after both values and still decrypts them, so the decision is made only after all
    // arguments have been read.
    const KasureaTulemus r = loe({"-U", user, "-P", "sBNmvU8JVeZyOYvN9bqPJrgq", "-CPT"});
    EXPECT_EQ(r.KasutajaNimi, QStringLiteral("Jüri"));
    EXPECT_EQ(r.Parool, "Parool123");
    EXPECT_TRUE(r.KasurealtKasutajaJaParool);

    // Without -CPT the values stay as written.
    EXPECT_EQ(loe({"-P", "sBNmvU8JVeZyOYvN9bqPJrgq"}).Parool, "sBNmvU8JVeZyOYvN9bqPJrgq");
    // Not cipher text: meaningless, but no error.
    EXPECT_NO_THROW(loe({"-CPT", "-P", "!"}));
    // An empty -U value stays empty under -CPT.
    EXPECT_EQ(loe({"-CPT", "-U", "", "-P", "abc"}).KasutajaNimi, "");
}

TEST(Kasurida, CptWithoutUserOrPasswordNeedsNoKey)
{
    // With an empty configuration directory there is no key. -CPT with only -S still succeeds, but
    // a -U value makes decryption throw Exception.
    QTemporaryDir empty;
    TConfigUtils::setDirectoryForTesting(empty.path());
    EXPECT_NO_THROW(loe({"-CPT", "-S", "srv"}));
    EXPECT_THROW(loe({"-CPT", "-U", "gb1xaXG3"}), Exception);
    TConfigUtils::setDirectoryForTesting(std::nullopt);
}
