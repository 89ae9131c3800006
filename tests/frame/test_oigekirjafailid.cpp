// The spell checker's files: the settings file, word lists and learned
// choices read and written, damaged files kept aside.

#include "frame/OigekirjaFailid.h"
#include "tests/frame/test_oigekiri_abi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tamme;

namespace {

TEST(OigekirjaSeaded, TheUsersSectionAndDefaultsForWhatItDoesNotSay)
{
    const struct {
        const char* tekst;
        bool oigekiri;
        bool parandus;
        int hoiatusi;
    } juhud[] = {
        {"", true, true, 0},
        {"[mari]\nElavOigekiri=0\nElavParandus=0\n", true, true, 0},
        {"# kommentaar\n[jaan]\nElavOigekiri=0\n", false, true, 0},
        {"\xEF\xBB\xBF[jaan]\r\nelavparandus = ei\r\n; teine\r\nElavOigekiri=jah\r\n", true, false, 0},
        {"[jaan]\nElavOigekiri=võib-olla\nElavParandus=0\n", true, false, 1},
        {"[jaan]\nVarv=punane\nElavParandus\n", true, true, 2},
        {"[jaan]\nElavOigekiri=0\n[mari]\nElavParandus=0\n", false, true, 0},
        {"[jaan]\nElavOigekiri=\xFF\n", true, true, 1},
    };
    for (const auto& j : juhud) {
        QStringList hoiatused;
        const TOigekirjaSeaded s = ParsiOigekirjaSeaded(QByteArray(j.tekst), QStringLiteral("jaan"), hoiatused);
        EXPECT_EQ(s.ElavOigekiri, j.oigekiri) << j.tekst;
        EXPECT_EQ(s.ElavParandus, j.parandus) << j.tekst;
        EXPECT_EQ(hoiatused.size(), j.hoiatusi) << j.tekst << hoiatused.join(QLatin1Char('|')).toStdString();
    }
}

TEST(OigekirjaSonaloend, ReadsWordsAndPairsAndNamesTheDamagedLine)
{
    const auto loend = ParsiSonaloend("\xEF\xBB\xBF# pealkiri\r\ntriaažiõde\r\n\r\n  ntx = näiteks  \njne=ja nii edasi\n",
                                      TSonaloendiLiik::SonadJaPaarid);
    ASSERT_TRUE(std::holds_alternative<TSonaloend>(loend));
    EXPECT_EQ(std::get<TSonaloend>(loend),
              (TSonaloend{{QStringLiteral("triaažiõde")},
                          {{QStringLiteral("ntx"), QStringLiteral("näiteks")}, {QStringLiteral("jne"), QStringLiteral("ja nii edasi")}}}));

    const struct {
        QByteArray tekst;
        TSonaloendiLiik liik;
        const char* pohjus;
    } vigased[] = {
        {"tere\n\xC3\x28\n", TSonaloendiLiik::SonadJaPaarid, "UTF-8"},
        {QByteArray("tere\0x\n", 7), TSonaloendiLiik::SonadJaPaarid, "UTF-8"},
        {"tere\nkaks sõna\n", TSonaloendiLiik::SonadJaPaarid, "rohkem kui üks sõna"},
        {"=näiteks\n", TSonaloendiLiik::SonadJaPaarid, "rida 1"},
        {"a=b\nntx=\n", TSonaloendiLiik::SonadJaPaarid, "rida 2"},
        {"a=b\ntere\n", TSonaloendiLiik::AinultPaarid, "rida 2"},
    };
    for (const auto& v : vigased) {
        const auto tulemus = ParsiSonaloend(v.tekst, v.liik);
        ASSERT_TRUE(std::holds_alternative<QString>(tulemus)) << v.tekst.toStdString();
        EXPECT_TRUE(std::get<QString>(tulemus).contains(QString::fromUtf8(v.pohjus))) << std::get<QString>(tulemus).toStdString();
    }
}

class OigekirjaFail : public ::testing::Test {
protected:
    QString tee(const QString& nimi) const { return kaust.filePath(nimi); }
    QByteArray loe(const QString& t) const
    {
        QFile f(t);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void kirjuta(const QString& t, const QByteArray& sisu) const
    {
        QFile f(t);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(sisu);
    }
    QStringList korvalFailid() const { return QDir(kaust.path()).entryList({QStringLiteral("*.vigane-*")}, QDir::Files); }

    QTemporaryDir kaust;
    std::shared_ptr<test::KirjutatudLogi> logi = std::make_shared<test::KirjutatudLogi>();
};

TEST_F(OigekirjaFail, ARoundTripKeepsEveryLetterAndAPrivateFileStaysPrivate)
{
    const TSonaloend loend{{QStringLiteral("õäöüšž"), QStringLiteral("ŠAAKAL")}, {{QStringLiteral("väikke"), QStringLiteral("väike")}}};
    TSonaloendiFail fail(tee(QStringLiteral("jaan.adu")), TSonaloendiLiik::SonadJaPaarid, true, logi);
    EXPECT_EQ(fail.Loe(), TSonaloend{});  // missing: empty
    ASSERT_TRUE(fail.Kirjuta(loend));
    EXPECT_TRUE(test::ainultOmanikule(fail.Tee()));
    EXPECT_EQ(TSonaloendiFail(fail.Tee(), TSonaloendiLiik::SonadJaPaarid, true, logi).Loe(), loend);

    // A file someone made readable to others becomes private on the next write.
    ASSERT_TRUE(QFile::setPermissions(fail.Tee(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    ASSERT_TRUE(fail.Kirjuta(loend));
    EXPECT_TRUE(test::ainultOmanikule(fail.Tee()));
    EXPECT_TRUE(logi->read.isEmpty());
}

TEST_F(OigekirjaFail, ADamagedFileIsLoggedSetAsideAndReadAsEmpty)
{
    const QByteArray vigane("tere\n\xFF\xFE\n");
    kirjuta(tee(QStringLiteral("jaan_sp.adl")), vigane);
    TSonaloendiFail fail(tee(QStringLiteral("jaan_sp.adl")), TSonaloendiLiik::AinultPaarid, true, logi);
    EXPECT_EQ(fail.Loe(), TSonaloend{});
    ASSERT_EQ(logi->read.size(), 1);
    EXPECT_TRUE(logi->read.first().contains(QStringLiteral("vigane"))) << logi->read.first().toStdString();
    const QStringList korval = korvalFailid();
    ASSERT_EQ(korval.size(), 1);
    EXPECT_TRUE(logi->read.first().contains(korval.first()));

    const TSonaloend uus{{}, {{QStringLiteral("väikke"), QStringLiteral("väike")}}};
    ASSERT_TRUE(fail.Kirjuta(uus));
    EXPECT_EQ(loe(tee(korval.first())), vigane);
    EXPECT_EQ(fail.Loe(), uus);

    // Damaged again: a second copy aside, the first one kept.
    kirjuta(tee(QStringLiteral("jaan_sp.adl")), "sõna\n");
    EXPECT_EQ(fail.Loe(), TSonaloend{});
    EXPECT_EQ(korvalFailid().size(), 2);
}

TEST_F(OigekirjaFail, ADamagedFileThatCannotBeSetAsideIsNeverOverwritten)
{
    // A name long enough that the aside name cannot be made (255 bytes at
    // most), short enough that a temporary file's name still can.
    const QString pikk = tee(QString(241, QLatin1Char('k')) + QStringLiteral(".adu"));
    const QByteArray vigane("kaks sõna\n");
    kirjuta(pikk, vigane);
    TSonaloendiFail fail(pikk, TSonaloendiLiik::SonadJaPaarid, false, logi);
    EXPECT_EQ(fail.Loe(), TSonaloend{});
    EXPECT_FALSE(fail.Kirjuta(TSonaloend{{QStringLiteral("tere")}, {}}));
    EXPECT_EQ(loe(pikk), vigane);
    ASSERT_EQ(logi->read.size(), 2);
    EXPECT_TRUE(logi->read.at(0).contains(QStringLiteral("ei kirjutata üle"))) << logi->read.at(0).toStdString();
}

}  // namespace
