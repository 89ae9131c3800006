// Stored procedures of the embedded database: parameters of every
// direction, Null, raised errors, and the result sets the program reads.

#include "db/Database.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

using namespace tamme::db;
using tamme::test::TempDatabase;

TEST(Procedures, ReturnValueAndInputOutputParameter)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    StoredProc sp(c.get());
    sp.setProcedureName(QStringLiteral("sp_LeiaJooksvaNadalaKuupaev;1"));
    sp.params().add(QStringLiteral("@RETURN_VALUE"), FieldType::Integer, ParamDirection::ReturnValue);
    sp.params().add(QStringLiteral("@PaevaNr"), FieldType::Integer).value = 1;
    sp.params().add(QStringLiteral("@Kuupaev"), FieldType::DateTime, ParamDirection::InputOutput);
    sp.execProc();
    EXPECT_EQ(sp.params().value(QStringLiteral("@RETURN_VALUE")).toInt(), 0);
    const QDateTime monday = sp.params().value(QStringLiteral("@Kuupaev")).toDateTime();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(monday.date(), today.addDays(1 - today.dayOfWeek()));
    EXPECT_EQ(monday.time(), QTime(0, 0));

    sp.params().setValue(QStringLiteral("@PaevaNr"), 7);
    sp.execProc();
    EXPECT_EQ(sp.params().value(QStringLiteral("@Kuupaev")).toDateTime().date(), today.addDays(7 - today.dayOfWeek()));
}

TEST(Procedures, RaisedErrorsCarryTheirNumbersAndTexts)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    StoredProc sp(c.get());
    sp.setProcedureName(QStringLiteral("sp_LeiaJooksvaNadalaKuupaev;1"));
    sp.params().add(QStringLiteral("@PaevaNr"), FieldType::Integer).value = 8;
    sp.params().add(QStringLiteral("@Kuupaev"), FieldType::DateTime, ParamDirection::InputOutput);
    const DbException e = tamme::test::dbExceptionOf([&] { sp.execProc(); });
    EXPECT_EQ(e.nativeError(), 50000);
    EXPECT_EQ(e.errors().first().sqlState, QStringLiteral("42000"));
    EXPECT_EQ(e.message(), QStringLiteral("Nädalapäeva number peab olema 1 kuni 7"));
    EXPECT_EQ(c->errors().first().nativeError, 50000);

    tdb.exec(QStringLiteral("INSERT INTO KIRJELUKK (ABObjektID, KirjeID, LoginNimi, Algus) VALUES (3, 77, 'keegi', '2024-01-01T00:00:00.000')"));
    StoredProc lock(c.get());
    lock.setProcedureName(QStringLiteral("pr_KirjeKasutamiseAlustamine;1"));
    lock.params().add(QStringLiteral("@RETURN_VALUE"), FieldType::Integer, ParamDirection::ReturnValue);
    lock.params().add(QStringLiteral("@ABObjektID"), FieldType::SmallInt).value = 3;
    lock.params().add(QStringLiteral("@KirjeID"), FieldType::Integer).value = 77;
    lock.params().add(QStringLiteral("@KasMituLukkuLubatud"), FieldType::Integer).value = QVariant();
    const DbException refused = tamme::test::dbExceptionOf([&] { lock.execProc(); });
    EXPECT_EQ(refused.nativeError(), 50002);
    EXPECT_EQ(refused.message(), QStringLiteral("Kirje on kasutusel: keegi"));
    lock.params().setValue(QStringLiteral("@KasMituLukkuLubatud"), 1);
    lock.execProc();

    StoredProc unlock(c.get());
    unlock.setProcedureName(QStringLiteral("pr_KirjeKasutamiseLopetamine;1"));
    unlock.params().add(QStringLiteral("@RETURN_VALUE"), FieldType::Integer, ParamDirection::ReturnValue);
    unlock.params().add(QStringLiteral("@ABObjektID"), FieldType::SmallInt).value = 3;
    unlock.params().add(QStringLiteral("@KirjeID"), FieldType::Integer).value = 77;
    unlock.execProc();
    Query q(c.get());
    q.setSql(QStringLiteral("SELECT LoginNimi FROM KIRJELUKK WHERE KirjeID = 77"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("keegi"));
}

// Each statement stands on its own, as on the server: what a procedure
// wrote before its error stays, unless the transaction it ran in is rolled
// back (BEGIN TRANSACTION: "a rollback ... erases all data modifications
// made from the start of the transaction").
TEST(Procedures, WorkBeforeAnErrorStaysUnlessItsTransactionIsRolledBack)
{
    TempDatabase tdb;
    tdb.exec(QStringLiteral("INSERT INTO tamme_routines (name, kind, definition) VALUES ('kirjuta_ja_katkesta', 'P', "
                            "'CREATE PROCEDURE kirjuta_ja_katkesta @tekst NVARCHAR(100) AS "
                            "INSERT INTO INFOTEADE (Tekst) VALUES (@tekst); RAISERROR(''katki'', 50010)')"));
    auto c = tdb.connect();
    const struct {
        const char* what;
        bool transaction;
        bool commit;
        int kept;
    } table[] = {{"no transaction", false, false, 1}, {"committed", true, true, 1}, {"rolled back", true, false, 0}};
    for (const auto& k : table) {
        SCOPED_TRACE(k.what);
        const QString text = QString::fromUtf8(k.what);
        if (k.transaction)
            c->beginTransaction();
        StoredProc sp(c.get());
        sp.setProcedureName(QStringLiteral("kirjuta_ja_katkesta"));
        sp.params().add(QStringLiteral("@tekst")).value = text;
        EXPECT_EQ(tamme::test::dbExceptionOf([&] { sp.execProc(); }).nativeError(), 50010);
        if (k.transaction && k.commit)
            c->commitTransaction();
        else if (k.transaction)
            c->rollbackTransaction();
        Query q(c.get());
        q.setSql(QStringLiteral("SELECT count(*) FROM INFOTEADE WHERE Tekst = :t"));
        q.params().setValue(QStringLiteral("t"), text);
        q.open();
        EXPECT_EQ(q.value(0).toInt(), k.kept);
    }
}

TEST(Procedures, StartRefusedByTheServersMessage)
{
    TempDatabase tdb;
    tdb.exec(QStringLiteral("UPDATE DIALOOG SET KeeluTeade = 'Programm on hoolduse ajaks suletud' WHERE Nimi = 'Kiirvaade'"));
    auto c = tdb.connect();
    Query q(c.get());
    q.setSql(QStringLiteral("exec dbo.sp_ProgrammLubatud"));
    const DbException e = tamme::test::dbExceptionOf([&] { q.execSql(); });
    EXPECT_EQ(e.message(), QStringLiteral("Programm on hoolduse ajaks suletud"));
    EXPECT_EQ(e.nativeError(), 50000);
}

TEST(Procedures, OutputParameterAndUndeclaredParameters)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    StoredProc grant(c.get());
    grant.setProcedureName(QStringLiteral("sp_SalvestaKasutajaOigus"));
    grant.params().add(QStringLiteral("@KasutajaID"), FieldType::Integer).value = 1;
    grant.params().add(QStringLiteral("@OigusID"), FieldType::String, ParamDirection::Input, 255).value = QStringLiteral("ARUANDED");
    grant.params().add(QStringLiteral("@KehtibAlates"), FieldType::DateTime);
    grant.params().add(QStringLiteral("@KehtibKuni"), FieldType::DateTime);
    grant.params().add(QStringLiteral("@Hoiatus"), FieldType::String, ParamDirection::Output, 255).value = QStringLiteral("ignored");
    grant.execProc();
    EXPECT_EQ(grant.params().value(QStringLiteral("@Hoiatus")).toString(), QString());
    grant.execProc();
    EXPECT_EQ(grant.params().value(QStringLiteral("@Hoiatus")).toString(), QStringLiteral("Kasutajal on see õigus juba olemas"));
    grant.params().setValue(QStringLiteral("@OigusID"), QStringLiteral("kiirvaade"));
    grant.execProc();
    EXPECT_EQ(grant.params().value(QStringLiteral("@Hoiatus")).toString(), QStringLiteral("Kasutajal on see õigus juba rolli kaudu"));

    // Left undeclared, the parameters come back after the call.
    StoredProc revoke(c.get());
    revoke.setProcedureName(QStringLiteral("dbo.sp_KustutaKasutajaOigus"));
    revoke.params().add(QStringLiteral("@KasutajaID"), FieldType::Integer).value = 1;
    revoke.params().add(QStringLiteral("@OigusID"), FieldType::String).value = QStringLiteral("aruanded");
    revoke.execProc();
    StoredProc bare(c.get());
    bare.setProcedureName(QStringLiteral("sp_LeiaJooksvaNadalaKuupaev"));
    EXPECT_EQ(tamme::test::dbExceptionOf([&] { bare.execProc(); }).nativeError(), 201);  // @PaevaNr has no default
    Query q(c.get());
    q.setSql(QStringLiteral("SELECT count(*) FROM KASUTAJAOIGUS WHERE KasutajaID = 1"));
    q.open();
    EXPECT_EQ(q.value(0).toInt(), 1);
}

// A decimal output of more digits than a double holds comes back exact, as
// its digits; one a double holds comes back a double.
TEST(Procedures, DecimalOutputsKeepTheirDigits)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    Query make(c.get());
    make.setSql(QStringLiteral("CREATE PROCEDURE pr_Arvud @suur DECIMAL(38,0) OUTPUT, @raha MONEY OUTPUT "
                               "AS SELECT @suur = 12345678901234567891, @raha = 1.5"));
    make.execSql();
    StoredProc sp(c.get());
    sp.setProcedureName(QStringLiteral("pr_Arvud"));
    sp.params().add(QStringLiteral("@suur"), FieldType::Decimal, ParamDirection::Output);
    sp.params().add(QStringLiteral("@raha"), FieldType::Currency, ParamDirection::Output);
    sp.execProc();
    EXPECT_EQ(sp.params().value(QStringLiteral("@suur")), QVariant(QStringLiteral("12345678901234567891")));
    EXPECT_EQ(sp.params().value(QStringLiteral("@raha")), QVariant(1.5));
}

TEST(Procedures, ExecStatementWithNamedAndOutputArguments)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    Query q(c.get());
    q.setSql(QStringLiteral("DECLARE @rc INT = -1; EXEC @rc = sp_LeiaJooksvaNadalaKuupaev @Kuupaev = :paev OUTPUT, @PaevaNr = :nr; "
                            "SELECT @rc AS rc"));
    q.params().setValue(QStringLiteral("nr"), 3);
    q.open();
    EXPECT_EQ(q.value(QStringLiteral("rc")), QVariant(0));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(q.params().value(QStringLiteral("paev")).toDateTime().date(), today.addDays(3 - today.dayOfWeek()));

    Query unknown(c.get());
    unknown.setSql(QStringLiteral("EXEC sp_PoleOlemas 1"));
    EXPECT_EQ(tamme::test::dbExceptionOf([&] { unknown.execSql(); }).nativeError(), 2812);
}

TEST(Procedures, PatientListColumnsAndTypes)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    StoredProc settings(c.get());
    settings.setProcedureName(QStringLiteral("pr_PatsientideNimekiriEkraanil_Seaded"));
    Query session(c.get());
    session.setSql(QStringLiteral("EXEC sp_SessiooniParameetrid :RaviasutusId, :Versioon, :hostname, :WindowsEdition, :SystemType, :MonitorsCount, :MonitorsResolution"));
    session.params().setValue(QStringLiteral("hostname"), QStringLiteral("MINGI-ARVUTI"));
    session.open();
    settings.params().add(QStringLiteral("@ToojaamId"), FieldType::Integer).value = session.value(QStringLiteral("ToojaamId"));
    settings.open();
    ASSERT_TRUE(settings.locate(QStringLiteral("AlgParVoti"), QStringLiteral("PatsNimekiriEkraanYksusID")));
    const QVariant unit = settings.value(QStringLiteral("ParIntVal"));
    ASSERT_TRUE(settings.locate(QStringLiteral("AlgParVoti"), QStringLiteral("PatsNimekiriEkraanVarkendamiseIntervall")));
    EXPECT_GT(settings.value(QStringLiteral("ParIntVal")).toInt(), 0);

    StoredProc list(c.get());
    list.setProcedureName(QStringLiteral("pr_PatsientideNimekiriEkraanil"));
    list.params().add(QStringLiteral("@RETURN_VALUE"), FieldType::Integer, ParamDirection::ReturnValue);
    list.params().add(QStringLiteral("@VastuvotuYksusID"), FieldType::Integer).value = unit;
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    list.params().add(QStringLiteral("@Alates"), FieldType::DateTime).value = today.addDays(-30);
    list.params().add(QStringLiteral("@Kuni"), FieldType::DateTime).value = today;
    list.open();
    EXPECT_GE(list.recordCount(), 30);
    EXPECT_LE(list.recordCount(), 60);
    const struct {
        const char* name;
        FieldType type;
    } expected[] = {
        {"AlgusKuup", FieldType::DateTime}, {"AlgusKell", FieldType::DateTime}, {"Raviarst", FieldType::WideString},
        {"triaaz", FieldType::Integer}, {"HaigusjuhuOmadus633", FieldType::String}, {"HaigusjuhuOmadus675", FieldType::String},
        {"HaigusjuhuOmadus689", FieldType::String}, {"Ohutegurid", FieldType::Boolean}, {"TellimusInfo", FieldType::String},
        {"OdeIsikunimi", FieldType::WideString}, {"Tellimus", FieldType::String}, {"OeNimi", FieldType::WideString},
        {"Ruum", FieldType::String}, {"Olek", FieldType::SmallInt}, {"RTellId", FieldType::Integer},
        {"PatsiendiNimi", FieldType::WideString}, {"HaigusjuhuOmadus713", FieldType::String},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const int i = list.recordSet()->fieldIndex(QLatin1String(e.name));
        ASSERT_GE(i, 0);
        EXPECT_EQ(int(list.fieldDefs().at(i).type), int(e.type));
    }
    EXPECT_EQ(list.fieldDefs().at(list.recordSet()->fieldIndex(QStringLiteral("PatsiendiNimi"))).size, 200);

    // Newest first, all within the period, every triage code with an unknown one and Null.
    QSet<int> codes;
    bool nullCode = false;
    QDateTime previous = QDateTime::currentDateTime().addSecs(60);
    for (list.first(); !list.eof(); list.next()) {
        const QDateTime at = list.value(QStringLiteral("AlgusKuup")).toDateTime();
        EXPECT_LE(at, previous);
        EXPECT_GE(at, today.addDays(-30));
        previous = at;
        if (list.isNull(QStringLiteral("triaaz")))
            nullCode = true;
        else
            codes.insert(list.value(QStringLiteral("triaaz")).toInt());
    }
    for (int code = 11201; code <= 11207; ++code)
        EXPECT_TRUE(codes.contains(code)) << code;
    EXPECT_TRUE(nullCode);

    // An empty period still names its columns.
    list.params().setValue(QStringLiteral("@Alates"), today.addYears(-10));
    list.params().setValue(QStringLiteral("@Kuni"), today.addYears(-9));
    list.open();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(list.hasField(QStringLiteral("PatsiendiNimi")));
}

TEST(Procedures, WorkstationFoundOrMadeByName)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    Query q(c.get());
    q.setSql(QStringLiteral("EXEC sp_SessiooniParameetrid :RaviasutusId, :Versioon, :hostname, :WindowsEdition, :SystemType, :MonitorsCount, :MonitorsResolution"));
    q.params().setValue(QStringLiteral("hostname"), QStringLiteral("uus-arvuti"));
    q.open();
    const int first = q.value(QStringLiteral("ToojaamId")).toInt();
    q.params().setValue(QStringLiteral("hostname"), QStringLiteral("UUS-ARVUTI"));
    q.open();
    EXPECT_EQ(q.value(QStringLiteral("ToojaamId")).toInt(), first);
    q.params().setValue(QStringLiteral("hostname"), QStringLiteral("TEINE"));
    q.open();
    EXPECT_NE(q.value(QStringLiteral("ToojaamId")).toInt(), first);
}

TEST(Procedures, ProgramImageReadThroughTextPointerInChunks)
{
    TempDatabase tdb;
    QByteArray image;
    for (int i = 0; i < 10000; ++i)
        image.append(char(i * 7 % 256));
    tdb.exec(QStringLiteral("UPDATE DIALOOG SET programm = X'%1' WHERE DialoogId = 1").arg(QString::fromLatin1(image.toHex())));
    auto c = tdb.connect();
    Query setSize(c.get());
    setSize.setSql(QStringLiteral("SET TEXTSIZE 4000"));
    setSize.execSql();
    Query head(c.get());
    head.setSql(QStringLiteral("SELECT \r\n   TEXTPTR(programm) ptrval, \r\n   DATALENGTH(programm) pikkus,\r\n   @@Textsize ts\r\nFROM \r\n   DIALOOG \r\nWHERE DialoogId = :DialoogID"));
    head.params().setValue(QStringLiteral("DialoogID"), 1);
    head.open();
    EXPECT_EQ(head.value(QStringLiteral("ptrval")).toByteArray().size(), 16);
    EXPECT_EQ(head.value(QStringLiteral("pikkus")).toInt(), image.size());
    const int chunk = head.value(QStringLiteral("ts")).toInt();
    EXPECT_EQ(chunk, 4000);
    Query read(c.get());
    read.setSql(QStringLiteral("   READTEXT DIALOOG.programm :ptrval :algus :suurus"));
    QByteArray got;
    while (got.size() < image.size()) {
        read.params().setValue(QStringLiteral("ptrval"), head.value(QStringLiteral("ptrval")));
        read.params().setValue(QStringLiteral("algus"), got.size());
        read.params().setValue(QStringLiteral("suurus"), std::min(chunk, int(image.size() - got.size())));
        read.open();
        got += read.value(QStringLiteral("programm")).toByteArray();
    }
    EXPECT_EQ(got, image);
    read.params().setValue(QStringLiteral("ptrval"), QByteArray(16, 'x'));
    EXPECT_THROW(read.open(), DbException);

    // A row without an image has a Null pointer and length.
    tdb.exec(QStringLiteral("INSERT INTO DIALOOG (DialoogId, Nimi) VALUES (404, 'updater')"));
    head.params().setValue(QStringLiteral("DialoogID"), 404);
    head.open();
    EXPECT_TRUE(head.isNull(QStringLiteral("ptrval")));
    EXPECT_TRUE(head.isNull(QStringLiteral("pikkus")));
}

// A routine whose stored definition the engine cannot read fails where it is
// called, naming itself; the rest of the database stays usable, and it can
// be dropped.
TEST(Procedures, ARoutineThatCannotBeReadFailsWhereItIsCalled)
{
    TempDatabase tdb;
    tdb.exec(QStringLiteral("INSERT INTO tamme_routines (name, kind, definition) VALUES "
                            "('pr_Katki', 'P', 'CREATE PROCEDURE pr_Katki @Arv INT SELECT @Arv')"));
    auto c = tdb.connectIntegrated();
    Parameters none;
    const DbException e = tamme::test::dbExceptionOf([&] { c->execute(QStringLiteral("EXEC pr_Katki 1"), none, nullptr); });
    EXPECT_EQ(e.nativeError(), 102);
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("pr_Katki: "))) << e.message().toStdString();
    const RecordSetPtr rows = c->execute(QStringLiteral("SELECT COUNT(*) FROM YKSUS"), none, nullptr);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->rows.front().front().toInt(), 4);
    c->execute(QStringLiteral("DROP PROCEDURE pr_Katki"), none, nullptr);
    EXPECT_EQ(tamme::test::dbExceptionOf([&] { c->execute(QStringLiteral("EXEC pr_Katki 1"), none, nullptr); }).nativeError(), 2812);
}
