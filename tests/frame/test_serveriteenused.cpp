// Server services over the data module's connection.

#include "frame/Abaas.h"
#include "frame/ServeriTeenused.h"
#include "frame/common/Vead.h"
#include "tests/frame/test_yhendus_abi.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace tamme;
using tamme::test::AbaasFixture;

namespace {

class Teenused : public ::testing::Test {
protected:
    void SetUp() override { test::logiSisse(f); }
    TdmAbaas& dm() { return f.dm(); }
    AbaasFixture f;
};

TEST_F(Teenused, ServerDateFallsBackToTheLocalClockSilently)
{
    const QDateTime enne = QDateTime::currentDateTime().addSecs(-5);
    EXPECT_GE(dm().getDateTime(), enne);
    EXPECT_EQ(dm().getDate(), QDateTime(QDate::currentDate(), QTime(0, 0)));

    dm().dbRaAndm.close();
    EXPECT_EQ(dm().getDate(), QDateTime(QDate::currentDate(), QTime(0, 0)));
    EXPECT_GE(dm().getDateTime(), enne);

    db::Connection suletud;
    EXPECT_EQ(dm().getDate(suletud), QDateTime(QDate::currentDate(), QTime(0, 0)));
    auto oma = f.baas().connect();
    EXPECT_EQ(dm().getDate(*oma).time(), QTime(0, 0));
    // The time of day stays with the date-time, on a connection of its own too.
    const QDateTime omaAeg = dm().getDateTime(*oma);
    EXPECT_GE(omaAeg, enne);
    EXPECT_NE(omaAeg.time(), QTime(0, 0));
}

TEST_F(Teenused, TransactionsEndByCommitOrRollbackAndARollbackWithoutOneIsSilent)
{
    EXPECT_NO_THROW(dm().RollbackTransaction());
    dm().BeginTransaction();
    EXPECT_TRUE(dm().InTransaction());
    dm().RollbackTransaction();
    EXPECT_FALSE(dm().InTransaction());

    const auto ridu = [this] {
        db::Query q(&dm().dbRaAndm);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM DEBUG WHERE Teade = 'tehingus'"));
        q.open();
        return q.value(0).toInt();
    };
    dm().BeginTransaction();
    db::Query lisa(&dm().dbRaAndm);
    lisa.setSql(QStringLiteral("INSERT INTO DEBUG (DialoogID, Teade, Level) VALUES (0, 'tehingus', 2)"));
    lisa.execSql();
    dm().CommitTransaction();
    EXPECT_FALSE(dm().InTransaction());
    dm().RollbackTransaction();
    EXPECT_EQ(ridu(), 1) << "a committed row stays";
}

TEST_F(Teenused, RoleTests)
{
    EXPECT_FALSE(dm().OnSa());  // administrators not allowed in: no query at all
    dm().Options.AdminSaabSisse = true;
    EXPECT_FALSE(dm().OnSa());  // demo is not the built-in administrator
    EXPECT_TRUE(dm().OnRollis(QStringLiteral("db_datareader")));
    EXPECT_FALSE(dm().OnRollis(QStringLiteral("db_owner")));
    EXPECT_FALSE(dm().OnRollis(QStringLiteral("pole_sellist_rolli")));
    EXPECT_FALSE(dm().OnSysAdmin());
    dm().dbRaAndm.close();
    EXPECT_FALSE(dm().OnSa());
    EXPECT_FALSE(dm().OnServeriRollis(QStringLiteral("sysadmin")));
    EXPECT_THROW(dm().OnRollis(QStringLiteral("db_datareader")), db::DbException);
}

TEST(TeenusedIntegreeritud, TheBuildersLoginIsAdministrator)
{
    AbaasFixture f;
    test::kirjutaBaasiUdl(f, QStringLiteral(";Integrated Security=SSPI"));
    f.dm().InitConnectionString(false);
    f.dm().dbRaAndm.open();
    f.dm().Options.AdminSaabSisse = true;
    EXPECT_TRUE(f.dm().OnSa());
    EXPECT_TRUE(f.dm().OnSysAdmin());
}

TEST_F(Teenused, InstitutionOfAUnitWithItsComposedAddress)
{
    dm().RAEmail = QStringLiteral("jääb@alles");
    dm().LeiaRaviasutusId(111);
    EXPECT_EQ(dm().RaviasutusId, 100);
    EXPECT_EQ(dm().RAAriKood, QStringLiteral("90001234"));
    EXPECT_EQ(dm().RAAadress, QStringLiteral("Tammetõru tänav 8"));
    EXPECT_EQ(dm().RAFax, QStringLiteral("+372 600 1001"));
    EXPECT_EQ(dm().RAAsukKood, QStringLiteral("0793"));
    EXPECT_EQ(dm().RaPiValdMk, QStringLiteral("50410 Tartu linn, Tartu maakond"));
    EXPECT_EQ(dm().RAAadrPiValdMk, QStringLiteral("Tammetõru tänav 8, 50410 Tartu linn, Tartu maakond"));
    EXPECT_EQ(dm().RAEmail, QStringLiteral("jääb@alles"));

    // A unit without location: Vald is Null, so both composed texts are empty.
    f.baas().exec(QStringLiteral("INSERT INTO YKSUS (YksusId, Nimetus) VALUES (300, 'Üksik')"));
    dm().LeiaRaviasutusId(300);
    EXPECT_EQ(dm().RaviasutusId, 300);
    EXPECT_EQ(dm().RANimetus, QStringLiteral("Üksik"));
    EXPECT_TRUE(dm().RaPiValdMk.isEmpty());
    EXPECT_TRUE(dm().RAAadrPiValdMk.isEmpty());
}

TEST_F(Teenused, ComposedAddressJoinsOnlyThePartsPresent)
{
    struct Juhtum {
        const char* aadress;
        const char* postiIndeks;
        const char* pikkAadress;
        const char* luhike;
    };
    const Juhtum juhtumid[] = {
        {"'Tammetõru tänav 8'", "NULL", "Tammetõru tänav 8, Tartu linn, Tartu maakond", "Tartu linn, Tartu maakond"},
        {"'Tammetõru tänav 8'", "''", "Tammetõru tänav 8, Tartu linn, Tartu maakond", "Tartu linn, Tartu maakond"},
        {"NULL", "'50410'", "50410 Tartu linn, Tartu maakond", "50410 Tartu linn, Tartu maakond"},
        {"''", "NULL", "Tartu linn, Tartu maakond", "Tartu linn, Tartu maakond"},
    };
    for (const Juhtum& j : juhtumid) {
        f.baas().exec(QStringLiteral("UPDATE ASUKOHT SET Aadress = %1, PostiIndeks = %2 WHERE YksusId = 100")
                          .arg(QString::fromUtf8(j.aadress), QString::fromUtf8(j.postiIndeks)));
        dm().LeiaRaviasutusId(111);
        EXPECT_EQ(dm().RAAadrPiValdMk, QString::fromUtf8(j.pikkAadress)) << j.aadress << " " << j.postiIndeks;
        EXPECT_EQ(dm().RaPiValdMk, QString::fromUtf8(j.luhike)) << j.aadress << " " << j.postiIndeks;
    }
}

TEST_F(Teenused, WeekDayDate)
{
    for (int paev : {0, 8}) {
        try {
            dm().LeiaNadalapaevaKuupaev(paev);
            FAIL() << paev;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Andsite funktsioonile vale parameetri"));
        }
    }
    const QDate tana = QDate::currentDate();
    EXPECT_EQ(dm().LeiaNadalapaevaKuupaev(1), QDateTime(tana.addDays(1 - tana.dayOfWeek()), QTime(0, 0)));

    dm().dbRaAndm.close();
    try {
        dm().LeiaNadalapaevaKuupaev(2);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Kuupäeva leidmine ebaõnnestus\r\nTäpsemalt inglise keeles: ")));
    }
}

TEST_F(Teenused, RecordLocksIdentityTextSizeAndNames)
{
    dm().KasutamiseAlustamine(3, 77, QVariant());
    f.baas().exec(QStringLiteral("UPDATE KIRJELUKK SET LoginNimi = 'keegi'"));
    try {
        dm().KasutamiseAlustamine(3, 77, 0);
        FAIL();
    } catch (const db::DbException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Kirje on kasutusel: keegi"));
    }
    dm().KasutamiseLopetamine(3, 77);

    db::Query q(&dm().dbRaAndm);
    q.setSql(QStringLiteral("INSERT INTO INFOTEADE (Tekst) VALUES ('x')"));
    q.execSql();
    EXPECT_EQ(dm().GetIdentity(), 2);

    dm().SetTextSize();
    EXPECT_EQ(dm().GetTextSize(), 2147483647);
    EXPECT_EQ(dm().annaBaasiNimi(), QStringLiteral("test"));
    EXPECT_FALSE(dm().annaServeriNimi().isEmpty());
    EXPECT_FALSE(dm().ServerAgentTugi());  // the embedded server answers an Express edition
}

TEST_F(Teenused, ASecondConnectionWithTheSameCredentialsRunsNoEvents)
{
    auto a = dm().GetConnection();
    auto b = dm().GetConnection();
    EXPECT_TRUE(a->connected());
    EXPECT_TRUE(b->connected());
    EXPECT_FALSE(a->onAfterConnect);
    EXPECT_EQ(dm().getDate(*a), dm().getDate());
    EXPECT_TRUE(a->objectName().startsWith(QStringLiteral("connecton_created_"))) << qPrintable(a->objectName());
}

TEST_F(Teenused, AnOwnersConnectionsCarryItsNameAndGoWithIt)
{
    auto omanik = std::make_unique<QObject>();
    omanik->setObjectName(QStringLiteral("fmX"));
    QPointer<TAdoYhendus> a = &dm().GetConnection(*omanik);
    // Two within one second share their name: nothing refuses the second.
    QPointer<TAdoYhendus> b = &dm().GetConnection(*omanik);
    EXPECT_TRUE(a->connected());
    EXPECT_EQ(a->parent(), omanik.get());
    EXPECT_TRUE(a->objectName().startsWith(QStringLiteral("fmXconnecton_created_"))) << qPrintable(a->objectName());
    EXPECT_TRUE(b->connected());

    // A connection that does not open stays with its owner.
    f.baas().takeOffline();
    EXPECT_THROW(dm().GetConnection(*omanik), db::DbException);
    f.baas().bringOnline();
    EXPECT_EQ(omanik->findChildren<TAdoYhendus*>().size(), 3);

    omanik.reset();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

// The database hands numbers over as numbers, texts or bits; all become an
// int, anything else is an error that names the value.
TEST(VariantTaisarvuks, NumbersTextsAndBitsBecomeAnInt)
{
    const std::pair<QVariant, int> arvud[] = {
        {QVariant(), 0},
        {QVariant(qint64(42)), 42},
        {QVariant(-7), -7},
        {QVariant(QStringLiteral(" 12 ")), 12},
        {QVariant(true), 1},
        {QVariant(false), 0},
    };
    for (const auto& [v, oodatud] : arvud)
        EXPECT_EQ(VariantTaisarvuks(v), oodatud) << v.toString().toStdString();
    for (const QVariant& v : {QVariant(QStringLiteral("x1")), QVariant(qint64(1) << 31)}) {
        try {
            VariantTaisarvuks(v);
            ADD_FAILURE() << v.toString().toStdString() << " was taken";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' ei ole täisarv").arg(v.toString()));
        }
    }
}

TEST(YhenduseNimi, TimeAndUnpaddedSecondAfterTheOwnersName)
{
    QObject omanik;
    omanik.setObjectName(QStringLiteral("fmX"));
    QObject nimetu;
    EXPECT_EQ(ServeriTeenused::YhenduseNimi(&omanik, QTime(14, 5, 37)), QStringLiteral("fmXconnecton_created_14_05_37"));
    EXPECT_EQ(ServeriTeenused::YhenduseNimi(nullptr, QTime(14, 5, 7)), QStringLiteral("connecton_created_14_05_7"));
    EXPECT_EQ(ServeriTeenused::YhenduseNimi(&nimetu, QTime(9, 0, 0)), QStringLiteral("connecton_created_09_00_0"));
}

TEST_F(Teenused, ServerVersionFromTheProductVersion)
{
    dm().serveriTeenused().LoeServeriVersioon();
    EXPECT_EQ(dm().ServeriVersioon, 16);

    // A version query that fails raises and leaves the default version, which
    // the data module's edits then follow.
    dm().dbRaAndm.close();
    EXPECT_THROW(dm().serveriTeenused().LoeServeriVersioon(), db::DbException);
    EXPECT_EQ(dm().ServeriVersioon, 9);
    QStringList read{QStringLiteral("SELECT a --ver 9")};
    dm().KorrigeeriSQLText(read);
    EXPECT_EQ(read, QStringList{QStringLiteral("SELECT a --ver 9")});

    const struct {
        const char* tekst;
        int versioon;
    } juhud[] = {{"9.00.5000", 9}, {"15.0.2000.5", 15}, {"10.50.1600", 10}, {"8.00.194", 8},
                 {"Microsoft SQL Server 2019", 9}, {"", 9}};
    for (const auto& j : juhud)
        EXPECT_EQ(TuvastaServeriVersioon(QString::fromLatin1(j.tekst)), j.versioon) << j.tekst;
}

TEST(KorrigeeriSQLText, LinesFollowTheServersVersion)
{
    const QStringList algne{QStringLiteral("SELECT a --ver 11"), QStringLiteral("--SELECT b --ver 13"),
                            QStringLiteral("SELECT c --ver 10-11"), QStringLiteral("--SELECT d --ver <13"),
                            QStringLiteral("SELECT e"), QStringLiteral("SELECT f --ver:12")};
    QStringList v12 = algne;
    KorrigeeriSQLText(v12, 12);
    EXPECT_EQ(v12, (QStringList{QStringLiteral("SELECT a --ver 11"), QStringLiteral("--SELECT b --ver 13"),
                                QStringLiteral("--SELECT c --ver 10-11"), QStringLiteral("SELECT d --ver <13"),
                                QStringLiteral("SELECT e"), QStringLiteral("SELECT f --ver:12")}));
    QStringList v9 = algne;
    KorrigeeriSQLText(v9, 9);
    EXPECT_EQ(v9, (QStringList{QStringLiteral("--SELECT a --ver 11"), QStringLiteral("--SELECT b --ver 13"),
                               QStringLiteral("--SELECT c --ver 10-11"), QStringLiteral("SELECT d --ver <13"),
                               QStringLiteral("SELECT e"), QStringLiteral("--SELECT f --ver:12")}));
    // Run again with another version, the same lines toggle back.
    KorrigeeriSQLText(v9, 12);
    EXPECT_EQ(v9, v12);
}

// The data module's own edit follows the version its login found.
TEST_F(Teenused, TheDataModuleEditsForItsServersVersion)
{
    const struct {
        int versioon;
        const char* rida;
    } juhud[] = {{9, "--SELECT a --ver 11"}, {12, "SELECT a --ver 11"}};
    for (const auto& j : juhud) {
        dm().ServeriVersioon = j.versioon;
        QStringList read{QStringLiteral("SELECT a --ver 11")};
        dm().KorrigeeriSQLText(read);
        EXPECT_EQ(read, QStringList{QString::fromLatin1(j.rida)}) << j.versioon;
    }
}

TEST(KorrigeeriSQLText, ASpecThatDoesNotParseStopsWithEarlierLinesChanged)
{
    QStringList read{QStringLiteral("SELECT a --ver 13"), QStringLiteral("SELECT b --ver uus"),
                     QStringLiteral("SELECT c --ver 13")};
    try {
        KorrigeeriSQLText(read, 12);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'uus' ei ole täisarv"));
    }
    EXPECT_EQ(read.at(0), QStringLiteral("--SELECT a --ver 13"));
    EXPECT_EQ(read.at(2), QStringLiteral("SELECT c --ver 13"));
}

}  // namespace
