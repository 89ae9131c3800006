// The settings table: reads from one snapshot, keys ignoring letter case
// (Estonian letters too), writes that store a row only when its value changes.

#include "frame/Abaas.h"
#include "frame/AlgParameetrid.h"
#include "frame/common/Vead.h"
#include "tests/frame/test_yhendus_abi.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tamme;
using tamme::test::AbaasFixture;

namespace {

struct Rida {
    QVariant TekstVal;
    QVariant IntVal;
    QVariant Kommentaar;
    bool Administreeritav = false;
    bool olemas = false;
};

Rida loeRida(AbaasFixture& f, const QString& nimetus)
{
    auto c = f.baas().connect();
    db::Query q(c.get());
    q.setSql(QStringLiteral("SELECT TekstVal, IntVal, Kommentaar, Administreeritav FROM ALGPARAMEETRID WHERE Nimetus = :n"));
    q.params().setValue(QStringLiteral("n"), nimetus);
    q.open();
    if (q.isEmpty())
        return {};
    return {q.value(QStringLiteral("TekstVal")), q.value(QStringLiteral("IntVal")), q.value(QStringLiteral("Kommentaar")),
            q.value(QStringLiteral("Administreeritav")).toInt() == 1, true};
}

class AlgParameetridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.baas().exec(QStringLiteral(
            "INSERT INTO ALGPARAMEETRID (Nimetus, TekstVal, IntVal, Kommentaar, Administreeritav) VALUES "
            "('molemad', 'tekst', 1, NULL, 0), ('tyhi', NULL, NULL, 'kommentaar', 1), "
            "('tekstina', 'Tere', NULL, NULL, 0), ('Õunad', 'suur', NULL, NULL, 0), "
            "('viis', NULL, 5, 'vana', 1), ('vigane', NULL, 'kolm', NULL, 0), ('tähed', 'abc', NULL, NULL, 0)"));
        test::logiSisse(f);
    }

    AbaasFixture f;
};

TEST_F(AlgParameetridTest, ReadsFollowTheValueRules)
{
    TdmAbaas& dm = f.dm();
    const struct {
        const char* voti;
        QVariant oodatud;
    } juhud[] = {
        {"showeurosplash", 0},          // stored as ShowEuroSplash
        {"SHOWEUROSPLASH", 0},
        {"molemad", 1},                 // IntVal wins over TekstVal
        {"tyhi", QVariant()},           // both Null: like a missing key
        {"puudub", QVariant()},
        {"ShowEuro", QVariant()},       // whole key, not a prefix
        {"tekstina", QStringLiteral("Tere")},
        {"ÕUNAD", QStringLiteral("suur")},
        {"õigekirja KONTROLL", 1},
    };
    for (const auto& j : juhud) {
        const QVariant v = dm.AlgParameeter(QString::fromUtf8(j.voti));
        EXPECT_EQ(v, j.oodatud) << j.voti;
        EXPECT_EQ(v.isNull(), j.oodatud.isNull()) << j.voti;
    }
    EXPECT_EQ(dm.AlgParameeter(QStringLiteral("viis")).typeId(), QMetaType::Int);
}

TEST_F(AlgParameetridTest, ReadsComeFromOneSnapshotUntilItIsDropped)
{
    TdmAbaas& dm = f.dm();
    EXPECT_EQ(dm.AlgParameeter(QStringLiteral("viis")), QVariant(5));
    dm.SalvestaAlgParameeter(QStringLiteral("viis"), 6);
    f.baas().exec(QStringLiteral("INSERT INTO ALGPARAMEETRID (Nimetus, IntVal) VALUES ('hiljem', 1)"));
    EXPECT_EQ(dm.AlgParameeter(QStringLiteral("viis")), QVariant(5));
    EXPECT_TRUE(dm.AlgParameeter(QStringLiteral("hiljem")).isNull());

    dm.algParameetrid().SulgeHetktommis();
    EXPECT_EQ(dm.AlgParameeter(QStringLiteral("viis")), QVariant(6));
    EXPECT_EQ(dm.AlgParameeter(QStringLiteral("hiljem")), QVariant(1));
}

TEST_F(AlgParameetridTest, AnIntValThatIsNoIntegerAbortsWithItsKeyNamed)
{
    try {
        f.dm().AlgParameeter(QStringLiteral("vigane"));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Seade 'vigane': IntVal väärtus 'kolm' ei ole täisarv"));
    }
    EXPECT_TRUE(Katkestatud);
    EXPECT_FALSE(f.dm().dbRaAndm.connected());
}

TEST_F(AlgParameetridTest, AFailedLoadInSilentModeReadsNullAndClosesTheConnection)
{
    VaikneRezhiim = true;
    f.dm().algParameetrid().SulgeHetktommis();  // the connect loaded it
    f.baas().exec(QStringLiteral("ALTER TABLE ALGPARAMEETRID RENAME TO ALGPARAMEETRID_VANA"));
    EXPECT_TRUE(f.dm().AlgParameeter(QStringLiteral("ShowEuroSplash")).isNull());
    EXPECT_TRUE(Katkestatud);
    EXPECT_FALSE(f.dm().dbRaAndm.connected());
}

TEST_F(AlgParameetridTest, WritesCompareTheChosenColumnThenUpdateOrInsert)
{
    TdmAbaas& dm = f.dm();

    // The same integer with a new comment: nothing is written.
    dm.SalvestaAlgParameeter(QStringLiteral("viis"), 5, QStringLiteral("uus"), false);
    Rida r = loeRida(f, QStringLiteral("viis"));
    EXPECT_EQ(r.Kommentaar.toString(), QStringLiteral("vana"));
    EXPECT_TRUE(r.Administreeritav);

    // The text 5 over IntVal 5: TekstVal (Null) differs, so the row becomes text.
    dm.SalvestaAlgParameeter(QStringLiteral("viis"), QStringLiteral("5"), QStringLiteral("uus"), false);
    r = loeRida(f, QStringLiteral("viis"));
    EXPECT_EQ(r.TekstVal.toString(), QStringLiteral("5"));
    EXPECT_TRUE(r.IntVal.isNull());
    EXPECT_EQ(r.Kommentaar.toString(), QStringLiteral("uus"));
    EXPECT_FALSE(r.Administreeritav);

    // A 64-bit integer is not IntVal's kind: it goes out as text.
    dm.SalvestaAlgParameeter(QStringLiteral("suur"), QVariant(qlonglong(7)));
    r = loeRida(f, QStringLiteral("suur"));
    EXPECT_EQ(r.TekstVal.toString(), QStringLiteral("7"));
    EXPECT_TRUE(r.IntVal.isNull());

    dm.SalvestaAlgParameeter(QStringLiteral("lipp"), true);
    EXPECT_EQ(loeRida(f, QStringLiteral("lipp")).TekstVal.toString(), QStringLiteral("True"));
}

TEST_F(AlgParameetridTest, ASaveWhoseKeyDiffersInAnEstonianLettersCaseUpdatesTheRow)
{
    f.dm().SalvestaAlgParameeter(QStringLiteral("õigekirja KONTROLL"), 0);
    auto c = f.baas().connect();
    db::Query q(c.get());
    q.setSql(QStringLiteral("SELECT Nimetus, IntVal FROM ALGPARAMEETRID WHERE Nimetus LIKE '%kontroll'"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.value(QStringLiteral("Nimetus")).toString(), QStringLiteral("Õigekirja kontroll"));
    EXPECT_EQ(q.value(QStringLiteral("IntVal")).toInt(), 0);
}

TEST_F(AlgParameetridTest, TwoArgumentSaveKeepsCommentAndFlagOrInsertsDefaults)
{
    TdmAbaas& dm = f.dm();
    dm.SalvestaAlgParameeter(QStringLiteral("tyhi"), 3);
    Rida r = loeRida(f, QStringLiteral("tyhi"));
    EXPECT_EQ(r.IntVal.toInt(), 3);
    EXPECT_TRUE(r.TekstVal.isNull());
    EXPECT_EQ(r.Kommentaar.toString(), QStringLiteral("kommentaar"));
    EXPECT_TRUE(r.Administreeritav);

    // The first row of the table is found like any other.
    QString esimene;
    {
        auto c = f.baas().connect();
        db::Query q(c.get());
        q.setSql(QStringLiteral("SELECT * FROM ALGPARAMEETRID"));
        q.open();
        esimene = q.value(QStringLiteral("Nimetus")).toString();
    }
    f.baas().exec(QStringLiteral("UPDATE ALGPARAMEETRID SET Kommentaar = 'esimene', Administreeritav = 1 "
                                 "WHERE Nimetus = '%1'").arg(esimene));
    dm.SalvestaAlgParameeter(esimene, QStringLiteral("muudetud"));
    r = loeRida(f, esimene);
    EXPECT_EQ(r.TekstVal.toString(), QStringLiteral("muudetud"));
    EXPECT_EQ(r.Kommentaar.toString(), QStringLiteral("esimene"));
    EXPECT_TRUE(r.Administreeritav);

    dm.SalvestaAlgParameeter(QStringLiteral("Täiesti uus"), QStringLiteral("väärtus"));
    r = loeRida(f, QStringLiteral("Täiesti uus"));
    ASSERT_TRUE(r.olemas);
    EXPECT_EQ(r.TekstVal.toString(), QStringLiteral("väärtus"));
    EXPECT_TRUE(r.Kommentaar.isNull());
    EXPECT_FALSE(r.Administreeritav);
}

TEST_F(AlgParameetridTest, AReadIntegerSavedBackStaysAnInteger)
{
    TdmAbaas& dm = f.dm();
    dm.SalvestaAlgParameeter(QStringLiteral("viis"), dm.AlgParameeter(QStringLiteral("viis")));
    const Rida r = loeRida(f, QStringLiteral("viis"));
    EXPECT_EQ(r.IntVal.toInt(), 5);
    EXPECT_TRUE(r.TekstVal.isNull());
}

TEST_F(AlgParameetridTest, AFailedWriteReachesTheCallerAndLeavesTheLockFree)
{
    TdmAbaas& dm = f.dm();
    const QString liigaPikk(60, QLatin1Char('x'));
    f.baas().exec(QStringLiteral("CREATE TRIGGER pikk BEFORE INSERT ON ALGPARAMEETRID WHEN length(NEW.Nimetus) > 50 "
                                 "BEGIN SELECT RAISE(ABORT, 'String or binary data would be truncated.'); END"));
    EXPECT_THROW(dm.SalvestaAlgParameeter(liigaPikk, 1), db::DbException);

    // Another thread gets the lock afterwards.
    QVariant teiselt;
    std::thread t([&] { teiselt = dm.AlgParameeter(QStringLiteral("viis")); });
    t.join();
    EXPECT_EQ(teiselt, QVariant(5));
}

TEST(VordubArvuga, ComparesSettingsWithNumbers)
{
    EXPECT_TRUE(VordubArvuga(90298, 90298));
    EXPECT_TRUE(VordubArvuga(QStringLiteral(" 1 "), 1));
    // Any blank a person may type or paste around the number, the no-break space too.
    EXPECT_TRUE(VordubArvuga(QStringLiteral("\u00A01\t"), 1));
    EXPECT_FALSE(VordubArvuga(QVariant(), 0));
    EXPECT_FALSE(VordubArvuga(QStringLiteral("abc"), 0));
    EXPECT_FALSE(VordubArvuga(1, 90298));
}

}  // namespace
