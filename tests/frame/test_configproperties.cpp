#include "frame/ConfigProperties.h"
#include "frame/common/Vead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tamme;

namespace {

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override { TConfigUtils::setDirectoryForTesting(m_dir.path()); }
    void TearDown() override { TConfigUtils::setDirectoryForTesting(std::nullopt); }

    void write(const QByteArray& content)
    {
        QFile f(m_dir.filePath("config.properties"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QString taraUrl() const
    {
        return TConfigUtils::ReadConfig(TConfigSectionName::snTara).GetParamValue(TConfigParamName::pnTaraUrl);
    }

    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(ConfigFile, MissingFileGivesNoPairs)
{
    EXPECT_FALSE(TConfigUtils::ConfigExists());
    EXPECT_EQ(TConfigUtils::ReadConfig(TConfigSectionName::snTara).count(), 0);
    EXPECT_EQ(taraUrl(), "");

    QDir(m_dir.path()).mkdir("config.properties");  // a directory is no file
    EXPECT_FALSE(TConfigUtils::ConfigExists());
    EXPECT_EQ(taraUrl(), "");
}

TEST_F(ConfigFile, ReadsTheSectionsPairsVerbatim)
{
    write("; kommentaar\n"
          "[Muu]\nTARA_URL=vale\n"
          "[TARA]\r\n"
          "TARA_URL = https://tara.example/login?a=1&b=%41,c\\d \r\n"
          "ORG_PARAM=\xC3\xB5ige=jah\n"
          "ilma vordusmargita\n"
          "[Teine]\nTARA_URL=ka vale\n");
    EXPECT_TRUE(TConfigUtils::ConfigExists());
    const TConfigProperties tara = TConfigUtils::ReadConfig(TConfigSectionName::snTara);
    EXPECT_EQ(tara.count(), 2);
    EXPECT_EQ(tara.GetParamValue(TConfigParamName::pnTaraUrl), "https://tara.example/login?a=1&b=%41,c\\d");
    EXPECT_EQ(tara.GetParamValue(TConfigParamName::pnTaraOrgParam), QStringLiteral("õige=jah"));
}

TEST_F(ConfigFile, KeysAreExactAndTheFirstOfTwinsCounts)
{
    const struct { QByteArray content; QString url; } cases[] = {
        {"[TARA]\nTARA_URL=\n", ""},
        {"[TARA]\ntara_url=https://a\n", ""},
        {"[tara]\nTARA_URL=https://a\n", "https://a"},   // section names ignore case, keys do not
        {"[TARA]\nTARA_URL=https://a\nTARA_URL=https://b\n", "https://a"},
        {"[TARA]\nORG_PARAM=x\n", ""},
        {"[TARA]\n", ""},
        {"[MUU]\nTARA_URL=https://a\n", ""},
        {"\xEF\xBB\xBF[TARA]\nTARA_URL=https://bom\n", "https://bom"},
    };
    for (const auto& c : cases) {
        write(c.content);
        EXPECT_EQ(taraUrl(), c.url) << c.content.toStdString();
    }
}

TEST_F(ConfigFile, ChangesTakeEffectAtTheNextReading)
{
    write("[TARA]\nTARA_URL=https://a\n");
    EXPECT_EQ(taraUrl(), "https://a");
    write("[TARA]\nTARA_URL=https://b\n");
    EXPECT_EQ(taraUrl(), "https://b");
    QFile::remove(m_dir.filePath("config.properties"));
    EXPECT_EQ(taraUrl(), "");
}

TEST(ConfigNames, KnownNamesAndErrorsForOthers)
{
    EXPECT_EQ(GetSectionName(TConfigSectionName::snTara), "TARA");
    EXPECT_EQ(GetParamName(TConfigParamName::pnTaraUrl), "TARA_URL");
    EXPECT_EQ(GetParamName(TConfigParamName::pnTaraOrgParam), "ORG_PARAM");
    try {
        GetSectionName(static_cast<TConfigSectionName>(1));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Sektsioon kirjeldamata");
    }
    try {
        GetParamName(static_cast<TConfigParamName>(2));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Parameeter kirjeldamata");
    }
}

TEST(ConfigPath, BesideTheExecutable)
{
    TConfigUtils::setDirectoryForTesting(std::nullopt);
    EXPECT_EQ(TConfigUtils::configPath(), QFileInfo("/proc/self/exe").canonicalPath() + "/config.properties");
}
