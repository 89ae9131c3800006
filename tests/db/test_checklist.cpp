// Every statement the program sends, run unchanged on a fresh embedded
// database, with the columns the program reads and their types.

#include "db/Database.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tamme::db;
using tamme::test::TempDatabase;

namespace {

struct Column {
    const char* name;
    FieldType type;
    std::function<bool(const QVariant&)> check;  // on the first row; may be empty
};

struct Case {
    const char* what;
    QString setupSql;  // run on the same connection first (T-SQL), may be empty
    QString sql;
    QList<QPair<QString, QVariant>> params;
    QList<Column> columns;  // empty: a command, no result set
    int rows = -1;          // expected row count, -1: any (at least one when columns are given)
    bool setupOnFile = false;  // setupSql is plain SQLite run on the file before connecting
};

auto equals(const QVariant& expected)
{
    return [expected](const QVariant& v) { return v == expected; };
}
auto isNull() { return [](const QVariant& v) { return v.isNull(); }; }
auto contains(const char* part)
{
    return [part](const QVariant& v) { return v.toString().contains(QLatin1String(part), Qt::CaseInsensitive); };
}

const QString kInstitutionQuery = QStringLiteral(
    "SELECT Arikood AS RAArikood, Y.Nimetus AS RANimetus, Aadress AS RAAadress, A.Telefon AS RATelefon, Fax AS RAFax,\r\n"
    "  PostiIndeks AS RAPostiIndeks, V.AsukKood AS RAAsukKood, Vald AS RAVald, Maakond AS RAMaakond,\r\n"
    "  CASE WHEN ISNULL(PostiIndeks,'') <> '' THEN PostiIndeks + ' ' ELSE '' END + Vald\r\n"
    "    + CASE WHEN ISNULL(Maakond,'') <> '' THEN ', ' + Maakond ELSE '' END AS RaPiValdMk,\r\n"
    "  CASE WHEN ISNULL(Aadress,'') <> '' THEN Aadress + ', ' ELSE '' END\r\n"
    "    + CASE WHEN ISNULL(PostiIndeks,'') <> '' THEN PostiIndeks + ' ' ELSE '' END + Vald\r\n"
    "    + CASE WHEN ISNULL(Maakond,'') <> '' THEN ', ' + Maakond ELSE '' END AS RAAadrPiValdMk,\r\n"
    "  Litsents AS RALitsents, Profiil, Y.Telefon, A.VallaId, Y.YksusId, Y.YksTypId AS RAYksTypId\r\n"
    "FROM YKSUS Y\r\n"
    "   LEFT JOIN ASUKOHT A On A.YksusId = Y.YksusId\r\n"
    "   LEFT JOIN VALD V ON V.VallaId = A.VallaId\r\n"
    "   LEFT JOIN MAAKOND M ON M.MaakondId= V.MaakondId\r\n"
    "WHERE Y.YksusId = :RaviasutusId");

const QString kDialoogSeos = QStringList{
    QStringLiteral("SELECT "), QStringLiteral("D.DialoogId,"), QStringLiteral("CASE WHEN CHARINDEX('.',D.Nimi) > 0 THEN"),
    QStringLiteral("SUBSTRING(D.Nimi,0,CHARINDEX('.',D.Nimi))"), QStringLiteral("ELSE"), QStringLiteral("D.Nimi"),
    QStringLiteral("END AS Nimi,"), QStringLiteral("CASE WHEN CHARINDEX('.',D.Nimi) > 0 THEN"),
    QStringLiteral("SUBSTRING(D.Nimi,CHARINDEX('.',D.Nimi),LEN(D.Nimi))"), QStringLiteral("ELSE"), QStringLiteral("''"),
    QStringLiteral("END AS Laiend"), QStringLiteral("FROM DIALOOGSEOS DS"), QStringLiteral("JOIN DIALOOG D ON D.DialoogId=DS.DialoogId"),
    QStringLiteral("WHERE"), QStringLiteral("DS.VRegi IS NULL"), QStringLiteral("AND DS.VanemDialoogId = :DialoogID")}
                                .join(QStringLiteral("\r\n"));

const QString kDialoogSeosRows = QStringLiteral(
    "INSERT INTO DIALOOG (DialoogId, Nimi) VALUES (2, 'libtamme.so.1'), (3, 'README');"
    "INSERT INTO DIALOOGSEOS (VanemDialoogId, DialoogId) VALUES (1, 2), (1, 3)");

QList<Case> cases()
{
    const QDateTime now = QDateTime::currentDateTime();
    return {
        {"server time", {}, QStringLiteral("SELECT getdate() aeg"), {},
         {{"aeg", FieldType::DateTime, [now](const QVariant& v) { return qAbs(v.toDateTime().secsTo(now)) < 120; }}}},
        {"login name", {}, QStringLiteral("SELECT SYSTEM_USER AS KasutajaNimi"), {},
         {{"KasutajaNimi", FieldType::WideString, equals(QStringLiteral("demo"))}}},
        {"server version", {}, QStringLiteral("SELECT @@Version AS Versioon"), {},
         {{"Versioon", FieldType::WideString, contains("16.0")}}},
        {"session options in one batch", {}, QStringLiteral("SET NOCOUNT ON\r\nSET DATEFORMAT DMY\r\nSET LANGUAGE eesti"), {}, {}},
        {"session language after the options", QStringLiteral("SET NOCOUNT ON\r\nSET DATEFORMAT DMY\r\nSET LANGUAGE eesti"),
         QStringLiteral("SELECT @@LANGUAGE AS Keel"), {}, {{"Keel", FieldType::WideString, equals(QStringLiteral("eesti"))}}},
        {"text size", QStringLiteral("SET TEXTSIZE 2147483647"), QStringLiteral("SELECT @@Textsize"), {},
         {{"", FieldType::Integer, equals(2147483647)}}},
        {"identity after an insert",
         QStringLiteral("INSERT DEBUG (DialoogID, SisestajaID, Teade, ToojaamID, Raport, Pilt, Level) VALUES (1, 1, 'x', 1, NULL, NULL, 2)"),
         QStringLiteral("SELECT @@Identity"), {}, {{"", FieldType::Integer, [](const QVariant& v) { return v.toInt() > 0; }}}},
        {"user id", {}, QStringLiteral("/* suid on 1, kui kasutajaks on SQL serverisse sisseehitatud\r\n  administraatori account */\r\nSELECT USER_ID() SUid"), {},
         {{"Suid", FieldType::SmallInt, equals(5)}}},
        {"role member", {}, QStringLiteral("SELECT IS_MEMBER(:roll) as OnRollis"), {{QStringLiteral("roll"), QStringLiteral("db_datawriter")}},
         {{"OnRollis", FieldType::Integer, equals(1)}}},
        {"role not a member", {}, QStringLiteral("SELECT IS_MEMBER(:roll) as OnRollis"), {{QStringLiteral("roll"), QStringLiteral("db_owner")}},
         {{"OnRollis", FieldType::Integer, equals(0)}}},
        {"role that does not exist", {}, QStringLiteral("SELECT IS_MEMBER(:roll) as OnRollis"), {{QStringLiteral("roll"), QStringLiteral("eiole")}},
         {{"OnRollis", FieldType::Integer, isNull()}}},
        {"server role", {}, QStringLiteral("SELECT IS_SRVROLEMEMBER(:Roll)"), {{QStringLiteral("Roll"), QStringLiteral("SysAdmin")}},
         {{"", FieldType::Integer, equals(0)}}},
        {"server name", {}, QStringLiteral("SELECT @@SERVERNAME ServeriNimi"), {},
         {{"ServeriNimi", FieldType::WideString, [](const QVariant& v) { return !v.toString().isEmpty() && v.toString() == v.toString().toUpper(); }}}},
        {"database name", {}, QStringLiteral("SELECT DB_NAME() BaasiNimi"), {}, {{"BaasiNimi", FieldType::WideString, equals(QStringLiteral("test"))}}},
        {"institution of a unit", {}, QStringLiteral("select dbo.fn_LeiaRaviasutusID(:YksusID) AS RaviasutusID"),
         {{QStringLiteral("YksusID"), 111}}, {{"RaviasutusID", FieldType::Integer, equals(100)}}},
        {"institution of an unknown unit", {}, QStringLiteral("select dbo.fn_LeiaRaviasutusID(:YksusID) AS RaviasutusID"),
         {{QStringLiteral("YksusID"), 999}}, {{"RaviasutusID", FieldType::Unknown, isNull()}}},
        {"server edition", {}, QStringLiteral("SELECT dbo.fn_serveriTyyp() AS ServeriTyyp"), {},
         {{"ServeriTyyp", FieldType::WideString, contains("EXPRESS")}}},
        {"person of the login", {}, QStringLiteral("SELECT dbo.fn_LeiaSisestajaID() AS SisestajaID"), {},
         {{"SisestajaID", FieldType::Integer, equals(1)}}},
        {"institution with address", {}, kInstitutionQuery, {{QStringLiteral("RaviasutusId"), 100}},
         {{"RAAriKood", FieldType::String, equals(QStringLiteral("90001234"))},
          {"RANimetus", FieldType::WideString, equals(QStringLiteral("Tamme Haigla SA"))},
          {"RAVald", FieldType::WideString, equals(QStringLiteral("Tartu linn"))},
          {"RaPiValdMk", FieldType::WideString, equals(QStringLiteral("50410 Tartu linn, Tartu maakond"))},
          {"RAAadrPiValdMk", FieldType::WideString, equals(QStringLiteral("Tammetõru tänav 8, 50410 Tartu linn, Tartu maakond"))},
          {"RAYksTypId", FieldType::Integer, equals(1)}}},
        {"institution without a municipality: composed columns Null", {}, kInstitutionQuery, {{QStringLiteral("RaviasutusId"), 120}},
         {{"RaPiValdMk", FieldType::Unknown, isNull()}, {"RAAadrPiValdMk", FieldType::Unknown, isNull()},
          {"RANimetus", FieldType::WideString, equals(QStringLiteral("Sisehaiguste osakond"))}}},
        {"units of a person", {},
         QStringLiteral("SELECT P.YksusId FROM PERYKS P JOIN YKSUS Y ON Y.YksusId = P.YksusId WHERE Y.VRegi IS NULL AND P.IsikId = :IsikId"),
         {{QStringLiteral("IsikId"), 1}}, {{"YksusId", FieldType::Integer, {}}}, 2},
        {"log row without INTO", {},
         QStringLiteral("INSERT DEBUG (DialoogID, SisestajaID, Teade, ToojaamID, Raport, Pilt, Level)\r\n"
                        "VALUES (:DialoogID, :SisestajaID, :Teade, :ToojaamID, :Raport, :Pilt, :Level)"),
         {{QStringLiteral("DialoogID"), 1}, {QStringLiteral("SisestajaID"), -1}, {QStringLiteral("Teade"), QStringLiteral("Tõrge")},
          {QStringLiteral("ToojaamID"), QVariant()}, {QStringLiteral("Raport"), QVariant()}, {QStringLiteral("Pilt"), QVariant()},
          {QStringLiteral("Level"), 4}}, {}},
        {"settings snapshot", {}, QStringLiteral("SELECT  * FROM ALGPARAMEETRID"), {},
         {{"Nimetus", FieldType::String, {}}, {"TekstVal", FieldType::String, {}}, {"IntVal", FieldType::Integer, {}},
          {"Kommentaar", FieldType::Memo, {}}, {"Administreeritav", FieldType::Boolean, {}}}},
        {"settings update, key in another case", {},
         QStringLiteral("update ALGPARAMEETRID set TekstVal = :TekstVal,IntVal = :IntVal, Kommentaar=:Kommentaar, Administreeritav=:Administreeritav where Nimetus = :Nimetus"),
         {{QStringLiteral("TekstVal"), QVariant()}, {QStringLiteral("IntVal"), 1}, {QStringLiteral("Kommentaar"), QVariant()},
          {QStringLiteral("Administreeritav"), false}, {QStringLiteral("Nimetus"), QStringLiteral("showeurosplash")}}, {}, 1},
        {"settings insert", {},
         QStringLiteral("insert into ALGPARAMEETRID\r\n  (Nimetus, TekstVal, IntVal,Kommentaar,Administreeritav)\r\nvalues\r\n  (:Nimetus, :TekstVal, :IntVal,:Kommentaar,:Administreeritav)"),
         {{QStringLiteral("Nimetus"), QStringLiteral("Uus võti")}, {QStringLiteral("TekstVal"), QStringLiteral("väärtus")},
          {QStringLiteral("IntVal"), QVariant()}, {QStringLiteral("Kommentaar"), QVariant()}, {QStringLiteral("Administreeritav"), true}}, {}, 1},
        {"program row by name ignoring case", {}, QStringLiteral("SELECT DialoogId, Kuupaev, Versioon FROM DIALOOG WHERE Nimi = :Nimi"),
         {{QStringLiteral("Nimi"), QStringLiteral("KIIRVAADE")}},
         {{"DialoogId", FieldType::Integer, equals(1)}, {"Kuupaev", FieldType::DateTime, equals(QDateTime(QDate(2024, 1, 15), QTime(10, 0)))},
          {"Versioon", FieldType::String, equals(QStringLiteral("1.0.0.0"))}}, 1},
        {"dependent program files", kDialoogSeosRows, kDialoogSeos, {{QStringLiteral("DialoogID"), 1}},
         {{"DialoogId", FieldType::Integer, equals(2)}, {"Nimi", FieldType::WideString, equals(QStringLiteral("libtamme"))},
          {"Laiend", FieldType::WideString, equals(QStringLiteral(".so.1"))}}, 2, true},
        {"log level of a program without one", {},
         QStringLiteral("SELECT Kuupaev, CASE WHEN ISNULL(Debug,1) < 7 THEN ISNULL(Debug,1) ELSE 1 END AS Debug FROM DIALOOG\r\nWHERE DialoogID = :DialoogID"),
         {{QStringLiteral("DialoogID"), 1}}, {{"Kuupaev", FieldType::DateTime, {}}, {"Debug", FieldType::Integer, equals(1)}}, 1},
        {"log level of 7 or more reads 1", QStringLiteral("UPDATE DIALOOG SET Debug = 9 WHERE DialoogId = 1"),
         QStringLiteral("SELECT Kuupaev, CASE WHEN ISNULL(Debug,1) < 7 THEN ISNULL(Debug,1) ELSE 1 END AS Debug FROM DIALOOG\r\nWHERE DialoogID = :DialoogID"),
         {{QStringLiteral("DialoogID"), 1}}, {{"Debug", FieldType::Integer, equals(1)}}, 1, true},
        {"units where the program may be used", {}, QStringLiteral("SELECT YksusId FROM V_KASDIALYKS WHERE DialoogId = :DialoogId"),
         {{QStringLiteral("DialoogId"), 1}}, {{"YksusId", FieldType::Integer, {}}}, 2},
        {"units of the program, administrator variant", {}, QStringLiteral("SELECT YksusID FROM YKSDIAL WHERE DialoogID = :DialoogId"),
         {{QStringLiteral("DialoogId"), 1}}, {{"YksusID", FieldType::Integer, {}}}, 2},
        {"start allowed", {}, QStringLiteral("exec dbo.sp_ProgrammLubatud"), {}, {}},
        {"session row", {},
         QStringLiteral("EXEC sp_SessiooniParameetrid :RaviasutusId, :Versioon, :hostname, :WindowsEdition, :SystemType, :MonitorsCount, :MonitorsResolution"),
         {{QStringLiteral("RaviasutusId"), -1}, {QStringLiteral("Versioon"), QStringLiteral("1.0.0.0")}, {QStringLiteral("hostname"), QStringLiteral("OOTE-PC")},
          {QStringLiteral("WindowsEdition"), QStringLiteral("Linux")}, {QStringLiteral("SystemType"), QStringLiteral("64bit")},
          {QStringLiteral("MonitorsCount"), 1}, {QStringLiteral("MonitorsResolution"), QStringLiteral("1920x1080")}},
         {{"DialoogId", FieldType::Integer, equals(1)}, {"IsikId", FieldType::Integer, equals(1)},
          {"PersonaliKood", FieldType::String, equals(QStringLiteral("D12345"))}, {"SisestTunnus", FieldType::String, {}},
          {"Isikukood", FieldType::String, {}}, {"Perenimi", FieldType::WideString, equals(QStringLiteral("Tamm"))},
          {"Eesnimi", FieldType::WideString, {}}, {"RAAriKood", FieldType::String, {}},
          {"RANimetus", FieldType::WideString, equals(QStringLiteral("Tamme Haigla SA"))}, {"RAAadress", FieldType::WideString, {}},
          {"RAYksTypId", FieldType::Integer, {}}, {"RATelefon", FieldType::String, {}},
          {"ToojaamId", FieldType::Integer, [](const QVariant& v) { return v.toInt() > 0; }},
          {"LubatudTegevused", FieldType::Integer, equals(7)}, {"Tootelefon", FieldType::String, {}},
          {"MuudaParooli", FieldType::Boolean, equals(false)}, {"PaeviParooliAegumiseni", FieldType::Integer, isNull()},
          {"DialoogKuupaev", FieldType::DateTime, {}}, {"Proxy", FieldType::String, isNull()}, {"ProxyPort", FieldType::Integer, isNull()}}, 1},
        {"information messages", {}, QStringLiteral("exec pr_LeiaInfoTeated"), {},
         {{"InfoTeated", FieldType::WideMemo, contains("demoandmetega")}}, 1},
        {"current user", {}, QStringLiteral("SELECT KasutID, LoginNimi FROM fn_LeiaKasutaja(SYSTEM_USER)"), {},
         {{"KasutID", FieldType::Integer, equals(1)}, {"LoginNimi", FieldType::WideString, equals(QStringLiteral("demo"))}}, 1},
        {"roles of a user", {}, QStringLiteral("SELECT RollID FROM dbo.KASUTAJAROLL WHERE KasutajaID = :KasutajaID"),
         {{QStringLiteral("KasutajaID"), 1}}, {{"RollID", FieldType::Integer, equals(1)}}, 1},
        {"role rights", {}, QStringLiteral("SELECT RollID, OigusID FROM dbo.ROLLIOIGUS"), {},
         {{"RollID", FieldType::Integer, {}}, {"OigusID", FieldType::String, {}}}, 3},
    };
}

class Checklist : public ::testing::TestWithParam<int> {};

TEST_P(Checklist, RunsUnchangedAndAnswersTheColumnsRead)
{
    const Case k = cases().at(GetParam());
    SCOPED_TRACE(k.what);
    TempDatabase tdb;
    if (k.setupOnFile)
        tdb.exec(k.setupSql);
    auto c = tdb.connect();
    if (!k.setupSql.isEmpty() && !k.setupOnFile) {
        Query setup(c.get());
        setup.setSql(k.setupSql);
        setup.execSql();
    }
    Query q(c.get());
    q.setSql(k.sql);
    for (const auto& [name, value] : k.params)
        q.params().setValue(name, value);
    if (k.columns.isEmpty()) {
        const qint64 affected = q.execSql();
        if (k.rows >= 0) {
            EXPECT_EQ(affected, k.rows);
        }
        return;
    }
    q.open();
    if (k.rows >= 0) {
        EXPECT_EQ(q.recordCount(), k.rows);
    } else {
        ASSERT_GT(q.recordCount(), 0);
    }
    for (const Column& col : k.columns) {
        SCOPED_TRACE(col.name);
        const int index = *col.name ? q.recordSet()->fieldIndex(QLatin1String(col.name)) : 0;
        ASSERT_GE(index, 0) << "missing column";
        if (col.type != FieldType::Unknown) {
            EXPECT_EQ(int(q.fieldDefs().at(index).type), int(col.type));
        }
        if (col.check) {
            EXPECT_TRUE(col.check(q.value(index))) << q.value(index).toString().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Statements, Checklist, ::testing::Range(0, int(cases().size())));

}  // namespace
