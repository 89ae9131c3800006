// The connection, query and stored-procedure layer on the embedded database.

#include "db/Database.h"
#include "tests/support/TempDatabase.h"

#include <QFile>

#include <atomic>
#include <thread>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace tamme::db;
using tamme::test::TempDatabase;

namespace {

DbException openFails(const QString& connectionString)
{
    Connection c;
    c.setConnectionString(connectionString);
    try {
        c.open();
    } catch (const DbException& e) {
        EXPECT_FALSE(c.connected());
        EXPECT_FALSE(c.errors().isEmpty());
        return e;
    }
    ADD_FAILURE() << "open succeeded";
    return DbException(QStringLiteral("none"));
}

}  // namespace

TEST(Connection, EventsFireInOrderAndWillConnectMayChangeTheLogin)
{
    TempDatabase tdb;
    Connection c;
    c.setConnectionString(tdb.connectionString(QStringLiteral("demo"), QStringLiteral("wrong")));
    QStringList events;
    c.onWillConnect = [&](ConnectRequest& r) {
        events << QStringLiteral("will");
        r.password = QStringLiteral("demo");
    };
    c.onAfterConnect = [&] { events << QStringLiteral("after"); };
    c.onWillExecute = [&] { events << QStringLiteral("exec"); };
    c.onExecuteComplete = [&] { events << QStringLiteral("done"); };
    c.onBeforeDisconnect = [&] { events << QStringLiteral("before-close"); };
    c.open();
    ASSERT_TRUE(c.connected());
    Query q(&c);
    q.setSql(QStringLiteral("SELECT nothing FROM nowhere"));
    EXPECT_THROW(q.open(), DbException);  // complete fires on failure too
    c.close();
    EXPECT_FALSE(c.connected());
    EXPECT_EQ(events.join(QLatin1Char(',')), QStringLiteral("will,after,exec,done,before-close"));
}

TEST(Connection, AFailingAfterConnectHandlerFailsTheOpen)
{
    TempDatabase tdb;
    Connection c;
    c.setConnectionString(tdb.connectionString());
    bool closedThroughHandler = false;
    c.onAfterConnect = [] { throw DbException(QStringLiteral("session row missing"), QStringLiteral("42000"), 50000); };
    c.onBeforeDisconnect = [&] { closedThroughHandler = true; };
    EXPECT_THROW(c.open(), DbException);
    EXPECT_FALSE(c.connected());
    EXPECT_TRUE(closedThroughHandler);
    ASSERT_FALSE(c.errors().isEmpty());
    EXPECT_EQ(c.errors().first().nativeError, 50000);
}

TEST(Query, NamedParametersBindByNameAndKeepValuesWhenTheTextChanges)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    Query q(c.get());
    q.setSql(QStringLiteral("SELECT :a + :b AS Summa, :a AS A, ':b' AS Literal -- :c"));
    ASSERT_EQ(q.params().count(), 2);  // markers in literals and comments are text
    q.params().setValue(QStringLiteral("A"), 40);
    q.params().setValue(QStringLiteral("b"), 2);
    q.open();
    EXPECT_EQ(q.value(QStringLiteral("summa")).toInt(), 42);
    EXPECT_EQ(q.value(QStringLiteral("LITERAL")).toString(), QStringLiteral(":b"));
    q.setSql(QStringLiteral("SELECT :A AS A"));
    ASSERT_EQ(q.params().count(), 1);
    EXPECT_EQ(q.params().value(QStringLiteral("a")).toInt(), 40);
}

TEST(Query, ValuesRoundTripWithTheirDeclaredTypesAndNull)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    Query ins(c.get());
    ins.setSql(QStringLiteral("INSERT DEBUG (DialoogID, SisestajaID, Teade, ToojaamID, Raport, Pilt, Level)\r\n"
                              "VALUES (:DialoogID, :SisestajaID, :Teade, :ToojaamID, :Raport, :Pilt, :Level)"));
    ins.params().setValue(QStringLiteral("DialoogID"), 1);
    ins.params().setValue(QStringLiteral("SisestajaID"), -1);
    ins.params().setValue(QStringLiteral("Teade"), QStringLiteral("Õunapuu šokolaad žürii"));
    ins.params().setValue(QStringLiteral("ToojaamID"), QVariant());
    ins.params().setValue(QStringLiteral("Raport"), QVariant());
    ins.params().setValue(QStringLiteral("Pilt"), QByteArray("\x00\x01\xff", 3));
    ins.params().setValue(QStringLiteral("Level"), 3);
    EXPECT_EQ(ins.execSql(), 1);

    Query q(c.get());
    q.setSql(QStringLiteral("SELECT * FROM DEBUG"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.value(QStringLiteral("Teade")).toString(), QStringLiteral("Õunapuu šokolaad žürii"));
    EXPECT_TRUE(q.isNull(QStringLiteral("ToojaamID")));
    EXPECT_EQ(q.value(QStringLiteral("SisestajaID")).toInt(), -1);
    EXPECT_EQ(q.value(QStringLiteral("Pilt")).toByteArray(), QByteArray("\x00\x01\xff", 3));
    const int aeg = q.recordSet()->fieldIndex(QStringLiteral("Aeg"));
    EXPECT_EQ(q.fieldDefs().at(aeg).type, FieldType::DateTime);
    EXPECT_EQ(q.value(QStringLiteral("Aeg")).typeId(), QMetaType::QDateTime);
    EXPECT_EQ(q.fieldDefs().at(q.recordSet()->fieldIndex(QStringLiteral("Pilt"))).type, FieldType::Blob);
    EXPECT_EQ(q.fieldDefs().at(q.recordSet()->fieldIndex(QStringLiteral("Level"))).type, FieldType::SmallInt);
    EXPECT_THROW(q.value(QStringLiteral("NoSuchColumn")), DbException);
}

// A result column made by CAST or CONVERT has the type written there, as a
// driver describes it: a synonym (DEC) and an alias type (SYSNAME, which is
// nvarchar(128)) too, and the type of a NULL cast.
TEST(Query, ACastColumnHasTheTypeItNames)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    const struct {
        const char* item;
        FieldType type;
        int size;
        int scale;
    } cases[] = {
        {"CAST(1 AS DECIMAL(5,2))", FieldType::Decimal, 0, 2},
        {"CAST(1 AS DEC(5,2))", FieldType::Decimal, 0, 2},
        {"CAST(NULL AS VARCHAR(7))", FieldType::String, 7, 0},
        {"CONVERT(NVARCHAR(3), 12)", FieldType::WideString, 3, 0},
        {"CAST(N'x' AS SYSNAME)", FieldType::WideString, 128, 0},
        {"CAST(NULL AS SMALLINT)", FieldType::SmallInt, 0, 0},
        {"CAST(NULL AS MONEY)", FieldType::Currency, 0, 4},
    };
    for (const auto& k : cases) {
        Query q(c.get());
        q.setSql(QStringLiteral("SELECT %1 AS A").arg(QLatin1String(k.item)));
        q.open();
        const FieldDef& f = q.fieldDefs().at(0);
        EXPECT_EQ(f.type, k.type) << k.item;
        EXPECT_EQ(f.size, k.size) << k.item;
        EXPECT_EQ(f.scale, k.scale) << k.item;
    }
}

// A picture column that holds text in the file (a row written before the
// engine kept bytes as bytes) still reads as bytes, as the column's type says.
TEST(Query, AnImageColumnHoldingTextReadsAsBytes)
{
    TempDatabase tdb;
    tdb.exec(QStringLiteral("INSERT INTO DEBUG (DialoogID, Teade, Pilt, Level) VALUES (1, 'x', 'GIF89a', 3)"));
    auto c = tdb.connect();
    Query q(c.get());
    q.setSql(QStringLiteral("SELECT Pilt FROM DEBUG"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.value(QStringLiteral("Pilt")).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(q.value(QStringLiteral("Pilt")).toByteArray(), QByteArray("GIF89a"));
}

// Each row reads its own texts and dates, also where a column goes from a
// value to the empty text and back, and where a row repeats the one before;
// rows of mostly new values come between, and repeats again after them.
TEST(Query, EveryRowReadsItsOwnTextsAndDates)
{
    TempDatabase tdb;
    tdb.exec(QStringLiteral("CREATE TABLE RIDA (n INTEGER PRIMARY KEY, Nimi NVARCHAR(40), Aeg DATETIME, Paev DATE)"));
    const QString aeg = QStringLiteral("2024-03-01T08:30:00.000");
    const QString teineAeg = QStringLiteral("2024-03-02T00:00:00.000");
    struct Rida {
        QString nimi;
        QString aeg;  // stored text, the same in both date columns
    };
    std::vector<Rida> read = {{QStringLiteral("Tamm"), aeg}, {QString(), QString()}, {QStringLiteral("Tamm"), aeg},
                              {QStringLiteral("Tamm"), aeg}, {QString(), QString()}, {QString(), QString()},
                              {QStringLiteral("Kask"), teineAeg}, {QString(), aeg}};
    for (int i = 0; i < 40; ++i)
        read.push_back(i % 3 == 0 ? Rida{} : Rida{QStringLiteral("Nimi%1").arg(i), QStringLiteral("2024-04-%1T10:00:00.000").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))});
    for (int i = 0; i < 6; ++i)
        read.push_back(i % 2 == 0 ? Rida{QStringLiteral("Tamm"), aeg} : Rida{});
    QStringList rows;
    for (size_t i = 0; i < read.size(); ++i)
        rows << QStringLiteral("(%1, '%2', '%3', '%3')").arg(i).arg(read[i].nimi, read[i].aeg);
    tdb.exec(QStringLiteral("INSERT INTO RIDA VALUES ") + rows.join(QLatin1Char(',')));

    auto c = tdb.connect();
    Query q(c.get());
    q.setSql(QStringLiteral("SELECT Nimi, Aeg, Paev FROM RIDA ORDER BY n"));
    q.open();
    ASSERT_EQ(q.recordCount(), int(read.size()));
    for (const Rida& r : read) {
        SCOPED_TRACE(QStringLiteral("row %1").arg(q.recNo()).toStdString());
        EXPECT_EQ(q.value(0).toString(), r.nimi);
        if (r.aeg.isEmpty()) {
            EXPECT_EQ(q.value(1), QVariant(QString()));
            EXPECT_EQ(q.value(2), QVariant(QString()));
        } else {
            const QDateTime expected = QDateTime::fromString(r.aeg, Qt::ISODateWithMs);
            EXPECT_EQ(q.value(1), QVariant(expected));
            EXPECT_EQ(q.value(2), QVariant(expected.date()));
        }
        q.next();
    }
}

TEST(Query, DateTimeParametersCompareWithStoredDates)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    Query q(c.get());
    q.setSql(QStringLiteral("SELECT DialoogId FROM DIALOOG WHERE Kuupaev < :enne AND Nimi = :Nimi"));
    q.params().setValue(QStringLiteral("enne"), QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    q.params().setValue(QStringLiteral("Nimi"), QStringLiteral("KIIRVAADE"));
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
}

TEST(Query, CursorMovesAndLocatesIgnoringCase)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    Query q(c.get());
    q.setSql(QStringLiteral("SELECT 1 AS n, 'Alfa' AS t UNION ALL SELECT 2, 'Beeta' UNION ALL SELECT 3, 'Gamma' ORDER BY n"));
    q.open();
    EXPECT_TRUE(q.bof());
    q.last();
    EXPECT_EQ(q.value(QStringLiteral("n")).toInt(), 3);
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_TRUE(q.locate(QStringLiteral("T"), QStringLiteral("beeta")));
    EXPECT_EQ(q.recNo(), 1);
    EXPECT_FALSE(q.locate(QStringLiteral("t"), QStringLiteral("delta")));
    q.moveTo(2);
    EXPECT_EQ(q.value(QStringLiteral("t")).toString(), QStringLiteral("Gamma"));
    EXPECT_THROW(q.moveTo(3), DbException);
    EXPECT_THROW(q.moveTo(-1), DbException);
    EXPECT_EQ(q.recNo(), 2);
}

TEST(Query, EmptyResultKeepsItsColumns)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    Query q(c.get());
    q.setSql(QStringLiteral("SELECT DialoogId, Nimi FROM DIALOOG WHERE 1 = 0"));
    q.open();
    EXPECT_TRUE(q.isEmpty());
    EXPECT_TRUE(q.eof());
    EXPECT_TRUE(q.hasField(QStringLiteral("nimi")));
    EXPECT_THROW(q.value(QStringLiteral("Nimi")), DbException);
}

// A result's rows share one block of cells; a row of another width is
// refused and leaves nothing behind.
TEST(Rows, KeepTheFirstRowsWidthAndReadLikeAVectorOfRows)
{
    Rows rows;
    rows.push_back({1, QStringLiteral("üks")});
    EXPECT_THROW(rows.push_back({9}), std::invalid_argument) << "the second row already keeps the first one's width";
    rows.emplace_back(size_t(2));
    rows.appendCell(3);
    rows.appendCell(QStringLiteral("kolm"));
    rows.endRow();
    EXPECT_THROW(rows.push_back({4}), std::invalid_argument);
    rows.appendCell(5);
    EXPECT_THROW(rows.endRow(), std::invalid_argument);
    rows.appendCell(6);
    rows.appendCell(QStringLiteral("kuus"));
    rows.endRow();

    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.columns(), 2u);
    QStringList read;
    for (const Rows::Row row : rows)
        read << row[0].toString() + QLatin1Char('/') + row[1].toString();
    EXPECT_EQ(read, QStringList({"1/üks", "/", "3/kolm", "6/kuus"}));
    EXPECT_TRUE(rows[1][0].isNull());
}

// A decimal's digits as a driver writes them: a double while fifteen
// significant digits hold the value (zeros before the first digit and after
// the last one past the point are none), else the digits themselves.
TEST(Rows, DecimalsArriveAsADoubleOnlyWhileItHoldsEveryDigit)
{
    const struct {
        const char* digits;
        const char* read;  // the value as text
        bool exact;        // delivered as a double
    } cases[] = {
        {"123456789012345", "123456789012345", true},
        {"1234567890123456", "1234567890123456", false},
        {"12345678901234.1", "12345678901234.1", true},
        {"123456789012345.1", "123456789012345.1", false},
        {"-123456789012345.000", "-123456789012345", true},
        {"1234567890123450.0", "1234567890123450.0", false},
        {"0.000000000000001234", "1.234e-15", true},
        {"100000000000000000000", "100000000000000000000", false},
        {" .50 ", "0.5", true},
        {"-.25", "-0.25", true},
        {"+7", "7", true},
        {"0", "0", true},
        {"1-2", "1-2", false},
        {"1.2.3", "1.2.3", false},
        {"12a", "12a", false},
    };
    for (const auto& c : cases) {
        const QVariant v = decimalVariant(QString::fromLatin1(c.digits));
        EXPECT_EQ(v.typeId() == QMetaType::Double, c.exact) << c.digits;
        EXPECT_EQ(v.toString(), QLatin1String(c.read)) << c.digits;
    }
}

// A query opened again shows the new result or none: after a failed open
// nothing of the result before is left to read.
TEST(Query, AFailedOpenLeavesNoEarlierRows)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    Query q(c.get());
    q.setSql(QStringLiteral("SELECT Nimi FROM DIALOOG"));
    q.open();
    ASSERT_FALSE(q.isEmpty());
    tdb.takeOffline();
    EXPECT_THROW(q.open(), DbException);
    EXPECT_FALSE(q.isOpen());
    EXPECT_TRUE(q.isEmpty());
    EXPECT_THROW(q.value(QStringLiteral("Nimi")), DbException);
}

TEST(Connection, TransactionsCommitAndRollBack)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    Query ins(c.get());
    ins.setSql(QStringLiteral("INSERT INTO ALGPARAMEETRID (Nimetus, IntVal) VALUES (:n, 1)"));
    c->beginTransaction();
    ins.params().setValue(QStringLiteral("n"), QStringLiteral("tagasi"));
    ins.execSql();
    c->rollbackTransaction();
    c->beginTransaction();
    ins.params().setValue(QStringLiteral("n"), QStringLiteral("jääb"));
    ins.execSql();
    c->commitTransaction();
    EXPECT_FALSE(c->inTransaction());
    EXPECT_THROW(c->rollbackTransaction(), DbException);

    Query q(c.get());
    q.setSql(QStringLiteral("SELECT Nimetus FROM ALGPARAMEETRID WHERE Nimetus IN ('tagasi', 'jääb')"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("jääb"));
}

TEST(Connection, FailedStatementLeavesItsErrorList)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    Query q(c.get());
    q.setSql(QStringLiteral("INSERT INTO ALGPARAMEETRID (Nimetus) VALUES (NULL)"));
    try {
        q.execSql();
        FAIL() << "insert of a Null key succeeded";
    } catch (const DbException& e) {
        EXPECT_EQ(e.errors().first().sqlState, QStringLiteral("23000"));
    }
    ASSERT_EQ(c->errors().size(), 1);
    EXPECT_FALSE(c->errors().first().text.isEmpty());
    EXPECT_FALSE(c->errors().first().source.isEmpty());
}

TEST(Connection, BadDatabaseFilesFailToOpen)
{
    TempDatabase tdb;
    const QString garbage = tdb.dir() + QStringLiteral("/garbage.db");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const QString missing = tdb.dir() + QStringLiteral("/missing.db");
    struct Case {
        const char* what;
        QString catalog;
    } cases[] = {
        {"missing file", missing},
        {"not a database", garbage},
        {"relative path climbing out", QStringLiteral("../") + QStringLiteral("x")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const DbException e = openFails(QStringLiteral("Data Source=(embedded);Initial Catalog=\"%1\";User ID=demo;Password=demo").arg(k.catalog));
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(missing));  // never created
}

TEST(Connection, LockedDatabaseTimesOutAsAnErrorNotAHang)
{
    TempDatabase tdb;
    auto writer = tdb.connect();
    auto other = tdb.connect();
    other->setCommandTimeout(1);
    writer->beginTransaction();
    Query ins(writer.get());
    ins.setSql(QStringLiteral("INSERT INTO ALGPARAMEETRID (Nimetus, IntVal) VALUES ('lukus', 1)"));
    ins.execSql();

    Query blocked(other.get());
    blocked.setSql(QStringLiteral("INSERT INTO ALGPARAMEETRID (Nimetus, IntVal) VALUES ('teine', 2)"));
    EXPECT_THROW(blocked.execSql(), DbException);
    Query reader(other.get());  // readers go on while a writer holds the file
    reader.setSql(QStringLiteral("SELECT count(*) AS n FROM DIALOOG"));
    reader.open();
    EXPECT_EQ(reader.value(0).toInt(), 1);
    writer->rollbackTransaction();
}

TEST(Connection, RemovedFileIsALostConnection)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    c->beginTransaction();
    tdb.takeOffline();
    Query q(c.get());
    q.setSql(QStringLiteral("SELECT 1"));
    try {
        q.open();
        FAIL() << "query on a removed database succeeded";
    } catch (const DbException& e) {
        EXPECT_TRUE(e.isLostConnection());
    }
    EXPECT_FALSE(c->connected());
    EXPECT_THROW(tdb.connect(), DbException);
    tdb.bringOnline();
    c->open();
    EXPECT_TRUE(c->connected());
    EXPECT_FALSE(c->inTransaction()) << "the transaction went with the lost connection";
}

TEST(Connection, ThreadsEachWithTheirOwnConnectionWriteTheSameFile)
{
    TempDatabase tdb;
    constexpr int kThreads = 4;
    constexpr int kRows = 25;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                auto c = tdb.connect();
                Query ins(c.get());
                ins.setSql(QStringLiteral("INSERT DEBUG (DialoogID, SisestajaID, Teade, ToojaamID, Raport, Pilt, Level) "
                                          "VALUES (1, :t, 'lõim', NULL, NULL, NULL, 1)"));
                ins.params().setValue(QStringLiteral("t"), t);
                Query read(c.get());
                read.setSql(QStringLiteral("SELECT count(*) FROM DEBUG"));
                for (int i = 0; i < kRows; ++i) {
                    ins.execSql();
                    read.open();
                }
            } catch (const DbException&) {
                ++failures;
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    auto c = tdb.connect();
    Query q(c.get());
    q.setSql(QStringLiteral("SELECT count(*) FROM DEBUG"));
    q.open();
    EXPECT_EQ(q.value(0).toInt(), kThreads * kRows);
}

// SQLite's allocation counter is one lock for the whole process, on which
// connections working side by side would queue: it stays off.
TEST(Connection, SqliteKeepsNoProcessWideAllocationCount)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    Query q(c.get());
    q.setSql(QStringLiteral("SELECT count(*) FROM DEBUG"));
    q.open();
    EXPECT_EQ(sqlite3_memory_used(), 0);
}
