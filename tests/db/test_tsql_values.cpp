// T-SQL expressions on the embedded database against the answers the
// server's documentation gives, each case with the documented rule it
// follows. The whole table runs twice: with the clock in UTC and in
// Europe/Tallinn, where the spring and autumn clock changes fall inside the
// cases; a datetime has no time zone, so both runs give the same answers.

#include "db/Database.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace tamme::db;
using tamme::test::TempDatabase;

namespace {

// Runs T-SQL expressions on the embedded database and checks each one against an expected value,
// with one table of cases per test and each test run once per clock zone. SetUp sets the process
// time zone, creates a fresh temporary database with two small tables and opens one connection.
// The check helper then runs each Case's batch on that shared connection, after first resetting
// the session to us_english. A case expects either the rendered text of the first column of the
// first row, or a server error number after '!', which is compared with the caught DbException's
// native error. The last test binds a QVariant to the parameter :p and makes the same comparison
// inline.
struct Case {
    const char* sql;       // a batch whose first result's first value is compared
    // An empty string is a normal text expectation, as for RIGHT with length 0, because only a
    // leading '!' selects the error path.
    const char* expected;  // the value as text ("NULL" for Null), or "!<number>" for the server's error
    const char* rule;      // the documented rule
};

// Turns a result value into the text the case tables are written in, so that every comparison is a
// comparison of strings. Most cases wrap their result in CONVERT to VARCHAR, so they land in the
// default branch and do not depend on how the driver maps server types to QVariant. The typed
// branches cover the results that come back unconverted.
QString rendered(const QVariant& v)
{
    // This runs before the type switch, so a null value of any type becomes "NULL", the marker the
    // tables use for a Null result.
    if (v.isNull())
        return QStringLiteral("NULL");
    // typeId is the Qt 6 accessor for the variant's type, and the switch dispatches on it.
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        // Milliseconds are always printed, so a datetime matches the server's style 121 text, for
        // example 10:00:00.000 rather than 10:00.
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        // The time gets the same three fractional digits as the datetime branch.
        return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::Double:
        // 'g' with 15 significant digits drops trailing zeros. ATN2(1, 0) is about
        // 1.5707963267948966, and it renders as 1.5707963267949 because the 15th digit rounds to 0
        // and is dropped. POWER of a float, 0.25, renders as 0.25, and SQRT(16) renders as 4.
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool:
        // The tables write a bit as 1 or 0. QVariant's own toString would give true or false, so a
        // CAST to BIT would never match without this branch.
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        // Integers, strings and anything else use QVariant's own text form. An empty string stays
        // empty, so it can match the expectation "".
        return v.toString();
    }
}

// The fixture is parameterised by a time zone name. Every TEST_P below runs once for each value
// listed in INSTANTIATE_TEST_SUITE_P, with the same case tables and the same expected answers.
class TsqlValues : public ::testing::TestWithParam<const char*> {
protected:
    // SetUp runs before each test instance, so each test gets its own database, data and
    // connection.
    void SetUp() override
    {
        // Each case runs in a process of its own: the zone is set before anything reads it.
        qputenv("TZ", GetParam());
        // tzset makes the C library reread TZ, which was just set. Both steps come before the
        // database and connection are created, so these run under the zone this instance names and
        // not under the zone of the previous instance.
        tzset();
        // The database is a new temporary one for each test. The tables created below therefore
        // always start with exactly the three rows and two rows that the counts in the cases rely
        // on.
        m_db = std::make_unique<TempDatabase>(TempDatabase::Options{false});
        // AJAD has three rows, numbered 1 to 3. The third has a NULL Summa, and Nimi uses a column
        // collation of its own. The NULL-logic, aggregate and ordering cases depend on this data:
        // COUNT(*) is 3, COUNT(Summa) is 2, and AVG(Nr) is 6 / 3 = 2. SUURED holds the largest int
        // and 1, so their int sum is one past the int range and overflows.
        m_db->exec(QStringLiteral(
            "CREATE TABLE AJAD (Nr INT, Aeg DATETIME, Paev DATE, Summa DECIMAL(5,2), Nimi NVARCHAR(20) COLLATE Estonian_CI_AS);"
            "INSERT INTO AJAD VALUES (1, '2024-01-15T10:00:00.000', '2024-01-15', 1.00, 'Õie'),"
            " (2, '2024-01-16T00:00:00.000', '2024-01-16', 2.00, 'Šarlota'),"
            " (3, '2030-01-01T00:00:00.000', '2030-01-01', NULL, 'Zoja');"
            "CREATE TABLE SUURED (x INT);"
            "INSERT INTO SUURED VALUES (2147483647), (1);"));
        // All cases in a test share this one connection, so a SET issued by one case stays in
        // force on the session until something sets it again.
        m_connection = m_db->connect();
    }

    // Runs count cases in order and records a failure for each mismatch without stopping.
    // EXPECT_EQ and ADD_FAILURE are non-fatal, so one wrong case does not hide the cases after it.
    // The cases pointer must hold at least count elements; CHECK_TABLE supplies both arguments
    // from an array.
    void check(const Case* cases, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const Case& k = cases[i];
            // The trace lives until the end of this loop iteration. Any failure raised for this
            // case is therefore printed with its SQL and its rule.
            SCOPED_TRACE(::testing::Message() << k.sql << "  [" << k.rule << "]");
            // The reset runs in a separate Query before every case. Cases change the session with
            // SET LANGUAGE, SET DATEFORMAT and SET DATEFIRST, and the tables expect us_english
            // defaults in each case: @@DATEFIRST is 7 and text dates are read mdy. The cases
            // themselves show that SET LANGUAGE restores both DATEFIRST and DATEFORMAT.
            Query reset(m_connection.get());
            reset.setSql(QStringLiteral("SET LANGUAGE us_english"));
            reset.execSql();
            // A new Query for each case, on the same connection as the reset, so the case sees the
            // reset session.
            Query q(m_connection.get());
            q.setSql(QString::fromUtf8(k.sql));
            const QString expected = QString::fromUtf8(k.expected);
            // A leading '!' marks an expected server error. For example, "!8115" expects native
            // error 8115, which is what expected.mid(1).toInt() extracts.
            if (expected.startsWith(QLatin1Char('!'))) {
                // The error is expected to come from open. Its native number is compared below,
                // and the message is streamed after it so a mismatch also shows the server's own
                // text.
                const DbException e = tamme::test::dbExceptionOf([&] { q.open(); });
                EXPECT_EQ(e.nativeError(), expected.mid(1).toInt()) << e.message().toStdString();
                // An error case has no value to compare, so the value check is skipped.
                continue;
            }
            // A DbException on a case that expects a value becomes a failure of that case alone,
            // and the loop goes on. Any other exception type is not caught here, so it ends the
            // whole test.
            try {
                q.open();
                // Compares column 0 of the current row as rendered text. For batches that start
                // with SET, the value still comes from the first result that has rows, as the Case
                // comments describe.
                EXPECT_EQ(rendered(q.value(0)), expected);
            } catch (const DbException& e) {
                ADD_FAILURE() << "failed: " << e.message().toStdString();
            }
        }
    }

    // One TempDatabase per test instance, created in SetUp after the zone is set.
    std::unique_ptr<TempDatabase> m_db;
    // Declared after m_db, so it is destroyed first. The connection is therefore closed before the
    // database it came from goes away.
    std::unique_ptr<Connection> m_connection;
};

// Works only on a real array: sizeof(table) / sizeof(table[0]) is the element count, for example 8
// for the eight range cases. A pointer would give a wrong count. The macro calls the member check,
// so it can only be used inside TsqlValues test bodies.
#define CHECK_TABLE(table) check(table, sizeof(table) / sizeof(table[0]))

}  // namespace

// The datetime, smalldatetime and date arithmetic cases sit near the spring and autumn clock
// changes of the Tallinn zone. They expect the same answers in both runs.
TEST_P(TsqlValues, DatetimeIsAWallClockReadingWithoutATimeZone)
{
    // The cases are static const arrays of literals, built once. DATEDIFF in milliseconds across a
    // 31-day month is 31 × 86,400,000 = 2,678,400,000, which is past the int maximum of
    // 2,147,483,647, so it must fail. The 2000-pass loop counts every pass in which GETDATE,
    // SYSDATETIME or GETUTCDATE give two different values within one statement, and 0 is expected.
    // The SYSDATETIME loop spins until the clock moves and then expects a later reading. Casting
    // datetime to int rounds noon up to the next day, 45290 becoming 45291.
    static const Case cases[] = {
        {"SELECT CONVERT(VARCHAR(23), DATEADD(hour, 1, '2024-03-31 02:30'), 121)", "2024-03-31 03:30:00.000",
         "DATEADD: datetime has no time zone offset; Tallinn's clocks skip 03:00-04:00 that night"},
        {"SELECT CONVERT(VARCHAR(23), CAST('2024-03-31 03:30' AS DATETIME), 121)", "2024-03-31 03:30:00.000",
         "datetime: any time of day 00:00:00 through 23:59:59.997"},
        {"SELECT DATEDIFF(hour, '2024-03-31 00:00', '2024-03-31 06:00')", "6", "DATEDIFF: datepart boundaries crossed"},
        {"SELECT DATEDIFF(hour, '2024-10-27 00:00', '2024-10-27 06:00')", "6", "DATEDIFF: datepart boundaries crossed"},
        {"SELECT CONVERT(VARCHAR(23), DATEADD(minute, 30, '2024-10-27 03:45'), 121)", "2024-10-27 04:15:00.000",
         "DATEADD: the hour Tallinn repeats is one hour"},
        {"SELECT CONVERT(VARCHAR(10), DATEADD(month, 1, '20240131'), 120)", "2024-02-29",
         "DATEADD: a month's missing day becomes the month's last day"},
        {"SELECT CONVERT(VARCHAR(10), DATEADD(month, 1, '20230131'), 120)", "2023-02-28", "DATEADD: last day of the month"},
        {"SELECT CONVERT(VARCHAR(10), DATEADD(year, 1, '20240229'), 120)", "2025-02-28", "DATEADD: last day of the month"},
        {"SELECT CONVERT(VARCHAR(10), DATEADD(day, -1, '20240301'), 120)", "2024-02-29", "DATEADD day"},
        {"SELECT CONVERT(VARCHAR(16), DATEADD(week, 2, '20241225'), 120)", "2025-01-08 00:00", "DATEADD week"},
        {"SELECT DATEDIFF(day, '2024-12-31 23:59:59', '2025-01-01 00:00:00')", "1", "DATEDIFF: boundaries, not elapsed time"},
        {"SELECT DATEDIFF(year, '2024-12-31', '2025-01-01')", "1", "DATEDIFF: boundaries, not elapsed time"},
        {"SELECT DATEDIFF(month, '2024-01-31', '2024-02-01')", "1", "DATEDIFF: boundaries, not elapsed time"},
        {"SELECT DATEDIFF(week, '2024-01-06', '2024-01-07')", "1", "DATEDIFF: weeks begin on Sunday whatever DATEFIRST"},
        {"SET DATEFIRST 1; SELECT DATEDIFF(week, '2024-01-07', '2024-01-08')", "0",
         "SET DATEFIRST: no effect on DATEDIFF, which always counts from Sunday"},
        {"SELECT DATEDIFF(day, '20240101', '20231231')", "-1", "DATEDIFF: negative when end is before start"},
        {"SELECT DATEDIFF(millisecond, '20240101', '20240201')", "!535", "DATEDIFF: an int result; DATEDIFF_BIG for more"},
        {"SELECT DATEDIFF(second, '2024-01-01 10:00:00.997', '2024-01-01 10:00:01')", "1", "DATEDIFF second boundaries"},
        {"SELECT CONVERT(VARCHAR(23), CAST('2024-01-01 10:00:00.999' AS DATETIME), 121)", "2024-01-01 10:00:01.000",
         "datetime: rounded to increments of .000, .003 or .007 seconds"},
        {"SELECT CONVERT(VARCHAR(23), CAST('2024-01-01 10:00:00.002' AS DATETIME), 121)", "2024-01-01 10:00:00.003",
         "datetime rounding"},
        {"SELECT CONVERT(VARCHAR(23), CAST('2024-01-01 10:00:00.005' AS DATETIME), 121)", "2024-01-01 10:00:00.007",
         "datetime rounding"},
        {"SELECT CONVERT(VARCHAR(23), CAST('2024-01-01 10:00:00.001' AS DATETIME), 121)", "2024-01-01 10:00:00.000",
         "datetime rounding"},
        {"SELECT CONVERT(VARCHAR(23), CAST('01/01/98 23:59:59.999' AS DATETIME), 121)", "1998-01-02 00:00:00.000",
         "datetime: the documentation's rounding example"},
        {"SELECT CONVERT(VARCHAR(16), CAST('2024-01-01 10:00:29.998' AS SMALLDATETIME), 120)", "2024-01-01 10:00",
         "smalldatetime: 29.998 seconds or less round down"},
        {"SELECT CONVERT(VARCHAR(16), CAST('2024-01-01 10:00:29.999' AS SMALLDATETIME), 120)", "2024-01-01 10:01",
         "smalldatetime: 29.999 seconds or more round up"},
        {"SELECT CASE WHEN GETDATE() - 1 = DATEADD(day, -1, GETDATE()) THEN 1 ELSE 0 END", "1",
         "- (Subtract): a datetime minus a number of days is a datetime"},
        {"DECLARE @i INT = 0, @eri INT = 0; WHILE @i < 2000 BEGIN "
         "IF GETDATE() - 1 <> DATEADD(day, -1, GETDATE()) OR SYSDATETIME() <> SYSDATETIME() "
         "OR DATEDIFF(hour, GETUTCDATE(), GETDATE()) <> DATEDIFF(hour, GETUTCDATE(), GETDATE()) SET @eri = @eri + 1; "
         "SET @i = @i + 1 END; SELECT @eri", "0",
         "GETDATE, SYSDATETIME, GETUTCDATE: constants of the statement, however often it names them"},
        {"DECLARE @a DATETIME2 = SYSDATETIME(), @n INT = 0; WHILE SYSDATETIME() = @a SET @n = @n + 1; "
         "SELECT CASE WHEN SYSDATETIME() > @a THEN 1 ELSE 0 END", "1",
         "SYSDATETIME: each statement, and each test of a WHILE condition, reads the clock again"},
        {"SELECT CONVERT(VARCHAR(23), CAST('20240115' AS DATETIME) + 1.5, 121)", "2024-01-16 12:00:00.000",
         "+ (Add): a number added to a datetime is days"},
        {"SELECT CONVERT(VARCHAR(23), CAST('20240115 12:00' AS DATETIME) - CAST('20240114' AS DATETIME), 121)",
         "1900-01-02 12:00:00.000", "- (Subtract): datetime minus datetime counts from 1900-01-01"},
        {"SELECT CONVERT(VARCHAR(23), DATEADD(day, DATEDIFF(day, 0, '2024-05-06 17:45'), 0), 121)", "2024-05-06 00:00:00.000",
         "datetime: the number 0 is 1900-01-01"},
        {"SELECT CONVERT(VARCHAR(23), CAST('2024-01-01' AS DATETIME) + '10:30', 121)", "2024-01-01 10:30:00.000",
         "Data type precedence: the text is converted to datetime, a time alone is on 1900-01-01"},
        {"SELECT DATEADD(day, 1, CAST('20240131' AS DATE))", "2024-02-01", "DATEADD: the result has the date argument's type"},
        {"SELECT CONVERT(VARCHAR(10), EOMONTH('20240210'), 120)", "2024-02-29", "EOMONTH"},
        {"SELECT CONVERT(VARCHAR(10), EOMONTH('20240131', 1), 120)", "2024-02-29", "EOMONTH with months to add"},
        {"SELECT YEAR('20240315') * 10000 + MONTH('20240315') * 100 + DAY('20240315')", "20240315", "YEAR, MONTH, DAY"},
        {"SELECT DATEFROMPARTS(2024, 2, 30)", "!289", "DATEFROMPARTS: no such day"},
        {"SELECT DATEADD(day, 1, '20240230')", "!242", "datetime: a day the month lacks is out of range"},
        {"SELECT DATEADD(year, 8000, '20240101')", "!517", "DATEADD: a result past 9999-12-31 overflows"},
        {"SELECT DATEADD(day, 2147483647, '20240101')", "!517", "DATEADD: a result past 9999-12-31 overflows"},
        {"SELECT DATEADD(hour, -2147483647, '20240101')", "!517", "DATEADD: a result before 1753-01-01 overflows"},
        {"SELECT DATEADD(fortnight, 1, '20240101')", "!155", "DATEADD: only the documented dateparts"},
        {"SELECT DATEADD(hour, 1, CAST('20240101' AS DATE))", "!9810", "DATEADD: no hour part for date"},
        {"SELECT CAST('20240101' AS DATE) + 1", "!206", "+ (Add): date takes no number of days"},
        {"SELECT DATEPART(hour, '2024-03-31 03:30')", "3", "datetime: no time zone; Tallinn skips that hour"},
        {"SELECT CONVERT(VARCHAR(23), DATEADD(hour, 24, '2024-03-30 12:00'), 121)", "2024-03-31 12:00:00.000",
         "DATEADD: 24 hours are a day of the wall clock, also across the spring change"},
        {"SELECT DATEDIFF(day, '2024-03-30', '2024-04-01')", "2", "DATEDIFF: day boundaries across the spring change"},
        {"SELECT DATEDIFF(minute, '2024-01-01 10:00', '2024-01-01 11:30')", "90", "DATEDIFF minute"},
        {"SELECT DATEDIFF(quarter, '20240331', '20240401')", "1", "DATEDIFF: boundaries, not elapsed time"},
        {"SELECT CONVERT(VARCHAR(10), DATEADD(day, 30, '20240201'), 120)", "2024-03-02", "DATEADD day across a leap February"},
        {"SELECT CONVERT(VARCHAR(10), DATEADD(month, -1, '20240331'), 120)", "2024-02-29", "DATEADD: a month's missing day"},
        {"SELECT DATEADD(day, 1, NULL)", "NULL", "DATEADD of Null"},
        {"SELECT DATEDIFF(day, NULL, '20240101')", "NULL", "DATEDIFF of Null"},
        {"SELECT YEAR(0)", "1900", "datetime: the number 0 is 1900-01-01"},
        {"SELECT DATEPART(month, '20240315')", "3", "DATEPART month"},
        {"SELECT CAST('1752-12-31' AS DATETIME)", "!242", "datetime: January 1, 1753 through December 31, 9999"},
        {"SELECT CONVERT(VARCHAR(10), CAST('0001-01-01' AS DATE), 120)", "0001-01-01", "date: 0001-01-01 through 9999-12-31"},
        {"SELECT CONVERT(VARCHAR(10), DATEFROMPARTS(2024, 2, 29), 120)", "2024-02-29", "DATEFROMPARTS"},
        {"SELECT CONVERT(VARCHAR(8), CAST('2024-01-01 23:59:59.998' AS DATETIME), 108)", "23:59:59",
         "datetime: .998 rounds to .997, the same second"},
        {"SELECT CONVERT(VARCHAR(19), CONVERT(DATETIME2(0), '2024-01-15 10:00:00'), 120)", "2024-01-15 10:00:00", "datetime2"},
        {"SELECT CASE WHEN CAST('20240115' AS DATE) = CAST('2024-01-15 10:00' AS DATETIME) THEN 1 ELSE 0 END", "0",
         "Data type precedence: the date converts to datetime, its midnight"},
    };
    // Runs the whole table through check, with the session reset to us_english before each case.
    CHECK_TABLE(cases);
}

// Checks the first and last values each date type accepts, and the first value past each end,
// including a smalldatetime that leaves its range only because it rounds up.
TEST_P(TsqlValues, EachDateTypeEndsWhereItsDocumentedRangeEnds)
{
    // The smalldatetime case at 23:59:30 on the last day fails because its seconds round up to a
    // minute past the range. A value 30 seconds earlier in the same minute would still fit.
    static const Case cases[] = {
        {"SELECT CONVERT(VARCHAR(16), CAST('2079-06-06 23:59' AS SMALLDATETIME), 120)", "2079-06-06 23:59",
         "smalldatetime: 1900-01-01 through 2079-06-06, the last day to 23:59"},
        {"SELECT CONVERT(VARCHAR(16), CAST('1900-01-01 00:00' AS SMALLDATETIME), 120)", "1900-01-01 00:00",
         "smalldatetime: the first day"},
        {"SELECT CAST('2079-06-07' AS SMALLDATETIME)", "!242", "smalldatetime: the day after the range"},
        {"SELECT CAST('2079-06-06 23:59:30' AS SMALLDATETIME)", "!242",
         "smalldatetime: rounding up past the last minute leaves the range"},
        {"SELECT CAST('1899-12-31 23:59' AS SMALLDATETIME)", "!242", "smalldatetime: the day before the range"},
        {"SELECT CONVERT(VARCHAR(23), CAST('9999-12-31 23:59:59.997' AS DATETIME), 121)", "9999-12-31 23:59:59.997",
         "datetime: 1753-01-01 through 9999-12-31"},
        {"SELECT CONVERT(VARCHAR(10), CAST('1753-01-01' AS DATETIME), 120)", "1753-01-01", "datetime: the first day"},
        {"SELECT CAST('1752-12-31' AS DATETIME)", "!242", "datetime: the day before the range"},
    };
    // Each case is run with the session reset to us_english.
    CHECK_TABLE(cases);
}

// Checks how text becomes a date under the session's DATEFORMAT and LANGUAGE, and which written
// forms are read the same whatever those settings are.
TEST_P(TsqlValues, TextReadAsADateTheWayTheSessionSays)
{
    // Cases that depend on the session set it themselves in the same batch, such as SET DATEFORMAT
    // dmy or SET LANGUAGE British. The reset in check makes every other case read text as
    // us_english mdy. Under British, the same yyyy-mm-dd text fails as datetime but succeeds as
    // date, which is why both casts are listed.
    static const Case cases[] = {
        {"SELECT CONVERT(VARCHAR(10), CAST('01/15/2024' AS DATETIME), 120)", "2024-01-15", "SET DATEFORMAT: us_english is mdy"},
        {"SET DATEFORMAT dmy; SELECT CONVERT(VARCHAR(10), CAST('15/01/2024' AS DATETIME), 120)", "2024-01-15", "SET DATEFORMAT dmy"},
        {"SET DATEFORMAT dmy; SELECT CONVERT(VARCHAR(10), CAST('15.01.24' AS DATETIME), 120)", "2024-01-15",
         "two-digit year cutoff 2049"},
        {"SET DATEFORMAT dmy; SELECT CONVERT(VARCHAR(10), CAST('01/15/2024' AS DATETIME), 120)", "!242",
         "SET DATEFORMAT dmy: month 15 is out of range"},
        {"SET LANGUAGE British; SELECT CONVERT(VARCHAR(10), CAST('2024-01-15' AS DATETIME), 120)", "!242",
         "datetime: yyyy-mm-dd follows DATEFORMAT and is read y-d-m under dmy"},
        {"SET LANGUAGE British; SELECT CONVERT(VARCHAR(10), CAST('2024-01-15' AS DATE), 120)", "2024-01-15",
         "date: yyyy-mm-dd is ISO 8601 whatever DATEFORMAT"},
        {"SET LANGUAGE British; SELECT CONVERT(VARCHAR(10), CAST('20240115' AS DATETIME), 120)", "2024-01-15",
         "datetime: the unseparated yyyymmdd is read the same in every language"},
        {"SET LANGUAGE British; SELECT CONVERT(VARCHAR(19), CAST('2024-01-15T10:00:00' AS DATETIME), 120)", "2024-01-15 10:00:00",
         "datetime: ISO 8601 with T is read the same in every language"},
        {"SELECT CONVERT(VARCHAR(19), CAST('15 Jan 2024 10:00PM' AS DATETIME), 120)", "2024-01-15 22:00:00",
         "datetime: alphabetic month formats"},
        {"SELECT CONVERT(VARCHAR(19), CAST('January 15, 2024' AS DATETIME), 120)", "2024-01-15 00:00:00",
         "datetime: alphabetic month formats"},
        {"SELECT CONVERT(VARCHAR(19), CAST('Jan 15 2024 10:30 PM' AS DATETIME), 120)", "2024-01-15 22:30:00",
         "datetime: AM or PM may stand apart from the time"},
        {"SELECT CONVERT(VARCHAR(19), CAST('20240115 4 PM' AS DATETIME), 120)", "2024-01-15 16:00:00",
         "datetime: an hour alone with AM or PM (4 PM)"},
        {"SET LANGUAGE eesti; SELECT CONVERT(VARCHAR(10), CAST('15 märts 2024' AS DATETIME), 120)", "2024-03-15",
         "datetime: month names of the session's language"},
        {"SELECT CONVERT(VARCHAR(19), CAST('14:30' AS DATETIME), 120)", "1900-01-01 14:30:00",
         "datetime: a time without a date is on 1900-01-01"},
        {"SELECT CONVERT(VARCHAR(19), CAST('' AS DATETIME), 120)", "1900-01-01 00:00:00", "datetime: the empty string is 1900-01-01"},
        {"SELECT CAST('abc' AS DATETIME)", "!241", "Conversion failed when converting date and/or time from character string"},
        {"SELECT CAST('2024-02-30' AS DATETIME)", "!242", "datetime: out-of-range value"},
        {"SELECT CAST('2024-02-30' AS DATE)", "!241", "date: an impossible date is a failed conversion"},
        {"SELECT CAST('10:00:00.1234' AS DATETIME)", "!241", "datetime: at most three fractional digits"},
        {"SELECT CONVERT(VARCHAR(10), CONVERT(DATETIME, '15.01.2024', 104), 120)", "2024-01-15", "CONVERT style 104 dd.mm.yyyy"},
        {"SELECT CONVERT(VARCHAR(10), CONVERT(DATETIME, '01/15/2024', 101), 120)", "2024-01-15", "CONVERT style 101 mm/dd/yyyy"},
        {"SET DATEFORMAT dmy; SELECT CONVERT(VARCHAR(10), CONVERT(DATETIME, '15/01/2024', 103), 120)", "2024-01-15",
         "CONVERT style 103 dd/mm/yyyy"},
        {"SELECT ISDATE('2024-02-29')", "1", "ISDATE"},
        {"SELECT ISDATE('2023-02-29')", "0", "ISDATE"},
        {"SELECT ISDATE('abc')", "0", "ISDATE"},
        {"SELECT CONVERT(VARCHAR(10), CONVERT(DATE, '15.01.2024', 104), 120)", "2024-01-15", "CONVERT to date, style 104"},
        {"SELECT CONVERT(VARCHAR(30), CONVERT(DATE, '20240115'))", "2024-01-15", "CONVERT: date to text is yyyy-mm-dd"},
    };
    // Each case is run with the session reset to us_english.
    CHECK_TABLE(cases);
}

// Checks the text forms CONVERT and CAST produce from dates for the styles listed, and DATENAME in
// two session languages.
TEST_P(TsqlValues, DatesWrittenAsTextInTheServersStyles)
{
    // Style 100 pads a one-digit day and hour with a space, which is why the expected text has two
    // blanks, and it writes midnight as 12:00AM. Style 0 and a plain CAST give the same text as
    // style 100. An unknown style such as 999 is expected to fail.
    static const Case cases[] = {
        {"SELECT CONVERT(VARCHAR(30), CAST('2026-11-13' AS DATETIME), 126)", "2026-11-13T00:00:00",
         "CONVERT style 126: no fraction when it is zero, no offset"},
        {"SELECT CONVERT(VARCHAR(30), CAST('2026-11-13 10:20:30.123' AS DATETIME), 126)", "2026-11-13T10:20:30.123",
         "CONVERT style 126"},
        {"SELECT CONVERT(VARCHAR(30), CAST('2024-01-05 09:05' AS DATETIME), 100)", "Jan  5 2024  9:05AM",
         "CONVERT style 100: mon dd yyyy hh:miAM"},
        {"SELECT CONVERT(VARCHAR(30), CAST('2024-01-05 21:05' AS DATETIME))", "Jan  5 2024  9:05PM", "CONVERT style 0 is 100"},
        {"SELECT CAST(CAST('2024-01-05 21:05' AS DATETIME) AS VARCHAR(30))", "Jan  5 2024  9:05PM", "CAST: datetime to text is style 0"},
        {"SELECT CONVERT(VARCHAR(10), CAST('20240105' AS DATETIME), 101)", "01/05/2024", "CONVERT style 101"},
        {"SELECT CONVERT(VARCHAR(10), CAST('20240105' AS DATETIME), 103)", "05/01/2024", "CONVERT style 103"},
        {"SELECT CONVERT(VARCHAR(10), CAST('20240105' AS DATETIME), 104)", "05.01.2024", "CONVERT style 104"},
        {"SELECT CONVERT(VARCHAR(8), CAST('20240105' AS DATETIME), 4)", "05.01.24", "CONVERT style 4: two-digit year"},
        {"SELECT CONVERT(VARCHAR(8), CAST('20240105' AS DATETIME), 112)", "20240105", "CONVERT style 112"},
        {"SELECT CONVERT(VARCHAR(19), CAST('2024-01-05 13:14:15' AS DATETIME), 120)", "2024-01-05 13:14:15", "CONVERT style 120"},
        {"SELECT CONVERT(VARCHAR(23), CAST('2024-01-05 13:14:15.5' AS DATETIME), 121)", "2024-01-05 13:14:15.500", "CONVERT style 121"},
        {"SELECT CONVERT(VARCHAR(8), CAST('2024-01-05 13:14:15' AS DATETIME), 108)", "13:14:15", "CONVERT style 108"},
        {"SELECT CONVERT(VARCHAR(30), CAST('2024-01-05 22:14:15' AS DATETIME), 22)", "01/05/24 10:14:15 PM",
         "CONVERT style 22: mm/dd/yy hh:mi:ss AM, a space before AM or PM"},
        {"SELECT CONVERT(VARCHAR(30), GETDATE(), 999)", "!281", "CONVERT: a style the server lacks"},
        {"SELECT CAST(CAST('2024-01-15 10:30' AS DATETIME) AS DATE)", "2024-01-15", "date: the time of day is dropped"},
        {"SELECT CAST(CAST('20240115' AS DATE) AS VARCHAR(20))", "2024-01-15", "date to text: yyyy-mm-dd"},
        {"SELECT CONVERT(VARCHAR(10), CAST('20240115' AS DATE), 104)", "15.01.2024", "CONVERT style 104 of a date"},
        {"SELECT CONVERT(VARCHAR(20), CAST('10:30:15' AS TIME))", "10:30:15.0000000", "time(7) to text"},
        {"SET LANGUAGE eesti; SELECT DATENAME(month, '20240315')", "märts", "DATENAME: the session language's month"},
        {"SET LANGUAGE eesti; SELECT DATENAME(weekday, '20240315')", "reede", "DATENAME: the session language's weekday"},
        {"SELECT DATENAME(weekday, '20240315')", "Friday", "DATENAME in us_english"},
        {"SELECT DATENAME(month, '20240315')", "March", "DATENAME in us_english"},
        {"SELECT CONVERT(VARCHAR(30), CAST('20240105 00:00' AS SMALLDATETIME), 100)", "Jan  5 2024 12:00AM",
         "CONVERT style 100: midnight is 12:00AM"},
    };
    // Each case is run with the session reset to us_english.
    CHECK_TABLE(cases);
}

// Checks CAST and CONVERT between numbers, text, bit, money, float and dates, each with either its
// result or its error number.
TEST_P(TsqlValues, ConversionsFollowTheServersRulesAndErrors)
{
    // Some numeric results are text from CONVERT to VARCHAR, which shows the scale. An unconverted
    // decimal goes through rendered's default branch instead, and 2.5 rounded to the scale comes
    // back as 2.57 in both forms here. An int too long for its text becomes "*", and in a CHAR(3)
    // it is padded to "*  ". A decimal too long for its text is an error instead.
    static const Case cases[] = {
        {"SELECT CAST('abc' AS INT)", "!245", "CAST: 'abc' is no int"},
        {"SELECT CAST(' 12 ' AS INT)", "12", "CAST: blanks around a number"},
        {"SELECT CAST('' AS INT)", "0", "CAST: the empty string is 0"},
        {"SELECT CAST('1.5' AS INT)", "!245", "CAST: an int is written without a decimal point"},
        {"SELECT CAST('3000000000' AS INT)", "!248", "CAST: the text overflows an int"},
        {"SELECT CAST(2.7 AS INT)", "2", "CAST: decimal to int truncates"},
        {"SELECT CAST(-2.7 AS INT)", "-2", "CAST: decimal to int truncates"},
        {"SELECT CAST(300 AS TINYINT)", "!220", "tinyint is 0 through 255"},
        {"SELECT CONVERT(VARCHAR(10), CAST(2.567 AS DECIMAL(5,2)))", "2.57", "decimal: rounded to the scale"},
        {"SELECT CONVERT(VARCHAR(10), CAST(2.565 AS DECIMAL(5,2)))", "2.57", "decimal: rounded half away from zero"},
        {"SELECT CONVERT(VARCHAR(10), CAST(-2.565 AS DECIMAL(5,2)))", "-2.57", "decimal: rounded half away from zero"},
        {"SELECT CAST(2.567 AS DECIMAL(5,2))", "2.57", "decimal: rounded to the scale"},
        {"SELECT CAST(1000 AS DECIMAL(5,2))", "!8115", "decimal(5,2) holds three integral digits"},
        {"SELECT CONVERT(VARCHAR(10), CAST('12.345' AS DECIMAL(5,2)))", "12.35", "CAST: text to decimal, rounded"},
        {"SELECT CAST('abc' AS DECIMAL(5,2))", "!8114", "Error converting data type varchar to numeric"},
        {"SELECT CAST(CAST(2.5 AS DECIMAL(5,2)) AS VARCHAR(10))", "2.50", "decimal to text keeps the scale"},
        {"SELECT CAST(2 AS BIT)", "1", "bit: every non-zero value is 1"},
        {"SELECT CAST(CAST(2 AS BIT) AS INT)", "1", "bit: every non-zero value is 1, also read as a number"},
        {"SELECT CAST(-1 AS BIT)", "1", "bit: every non-zero value is 1"},
        {"SELECT CAST(0 AS BIT)", "0", "bit"},
        {"SELECT CAST('true' AS BIT)", "1", "bit: the strings TRUE and FALSE"},
        {"SELECT CAST('FALSE' AS BIT)", "0", "bit: the strings TRUE and FALSE"},
        {"SELECT CAST('abc' AS BIT)", "!245", "bit: other text fails"},
        {"SELECT CAST(123 AS VARCHAR(2))", "*", "CAST: an int too long for the text is *"},
        {"SELECT CAST(12.5 AS VARCHAR(2))", "!8115", "CAST: a decimal too long for the text overflows"},
        {"SELECT CAST(N'abcdef' AS VARCHAR(3))", "abc", "CAST: text is cut to the length"},
        {"SELECT CONVERT(INT, '  -5')", "-5", "CONVERT: sign and blanks"},
        {"SELECT CAST(CAST(1234567.0 AS FLOAT) AS VARCHAR(20))", "1.23457e+006", "float to text: six digits, style 0"},
        {"SELECT CAST(NULL AS INT)", "NULL", "Null converts to Null"},
        {"SELECT CAST(CAST('2024-01-01' AS DATETIME) AS INT)", "45290", "datetime to int: days since 1900-01-01"},
        {"SELECT CAST(CAST('2024-01-01 12:00' AS DATETIME) AS INT)", "45291", "datetime to int: from noon, the next day"},
        {"SELECT CAST(CAST('20240101' AS DATE) AS INT)", "!529", "Explicit conversion from date to int is not allowed"},
        {"SELECT CAST('1e3' AS FLOAT)", "1000", "CAST: text in scientific notation to float"},
        {"SELECT CAST('1e3' AS INT)", "!245", "CAST: an int is written without an exponent"},
        {"SELECT CAST('+5' AS INT)", "5", "CAST: a plus sign"},
        {"SELECT CAST(3.999 AS INT)", "3", "CAST: decimal to int truncates"},
        {"SELECT CAST(CAST(3.5 AS FLOAT) AS INT)", "3", "CAST: float to int truncates"},
        {"SELECT CAST(255 AS TINYINT)", "255", "tinyint is 0 through 255"},
        {"SELECT CAST(-1 AS TINYINT)", "!220", "tinyint is 0 through 255"},
        {"SELECT CAST(32768 AS SMALLINT)", "!220", "smallint is -32768 through 32767"},
        {"SELECT CAST(12345 AS CHAR(3))", "*  ", "CAST: an int too long for char is *, padded to the length of char"},
        {"SELECT CAST(CAST(1 AS BIT) AS VARCHAR(5))", "1", "bit to text"},
        {"SELECT LEN(CAST(N'abcdefghijklmnopqrstuvwxyz0123456789' AS VARCHAR))", "30", "CAST: varchar without a length is 30"},
        {"DECLARE @v VARCHAR; SET @v = 'abc'; SELECT @v", "a", "DECLARE: varchar without a length is 1"},
        {"SELECT CONVERT(VARCHAR(30), CAST(123.4 AS MONEY))", "123.40", "CONVERT money style 0: two digits after the point"},
        {"SELECT CONVERT(VARCHAR(30), CAST(1234567.891 AS MONEY), 1)", "1,234,567.89", "CONVERT money style 1: commas every three digits"},
        {"SELECT CONVERT(VARCHAR(30), CAST(-1234.5 AS MONEY), 1)", "-1,234.50", "CONVERT money style 1"},
        {"SELECT CONVERT(VARCHAR(30), CAST(123.4 AS MONEY), 2)", "123.4000", "CONVERT money style 2: four digits after the point"},
        {"SELECT CONVERT(VARCHAR(30), CAST(12345.6789 AS FLOAT), 1)", "1.2345679e+004", "CONVERT float style 1: 8 digits, scientific"},
        {"SELECT CONVERT(VARCHAR(30), CAST(12345.6789 AS FLOAT), 2)", "1.234567890000000e+004", "CONVERT float style 2: 16 digits, scientific"},
    };
    // Each case is run with the session reset to us_english.
    CHECK_TABLE(cases);
}

// Checks that arithmetic results take their type from the operands, and checks the overflow
// errors, division rules, decimal scale rules and operator precedence that follow.
TEST_P(TsqlValues, ArithmeticInTheResultTypeOfItsOperands)
{
    // Worked scales for division, max(6, s1 + p2 + 1): 1.00000 is decimal(6,5) and an int divisor
    // counts as decimal(10,0), giving 5 + 10 + 1 = 16 digits after the point. 1.0 / @i gives 1 +
    // 10 + 1 = 12, and DECIMAL(5,2) / 4 gives max(6, 2 + 1 + 1) = 6, so 2.500000. AVG(Nr) over
    // rows 1 to 3 is the int 2. The SUURED sums overflow int but fit once the column is cast to
    // bigint.
    static const Case cases[] = {
        {"SELECT 2147483647 + 1", "!8115", "+ (Add): int plus int is an int"},
        {"SELECT CAST(2147483647 AS BIGINT) + 1", "2147483648", "+ (Add): bigint outranks int"},
        {"SELECT -2147483647 - 2", "!8115", "- (Subtract): int"},
        {"SELECT 65536 * 65536", "!8115", "* (Multiply): int"},
        {"SELECT CAST(32767 AS SMALLINT) * CAST(2 AS SMALLINT)", "!8115", "* (Multiply): smallint"},
        {"SELECT 1/0", "!8134", "/ (Divide): divide by zero"},
        {"SELECT 1 % 0", "!8134", "% (Modulus): divide by zero"},
        {"SELECT 1.0/0", "!8134", "/ (Divide): divide by zero"},
        {"SELECT 7/2", "3", "/ (Divide): integer division truncates"},
        {"SELECT -7/2", "-3", "/ (Divide): truncates towards zero"},
        {"SELECT 7 % 3", "1", "% (Modulus)"},
        {"SELECT -7 % 3", "-1", "% (Modulus): the sign of the dividend"},
        {"SELECT CONVERT(VARCHAR(20), CAST(10 AS DECIMAL(5,2))/4)", "2.500000",
         "Precision, scale and length: e1/e2 has scale max(6, s1 + p2 + 1)"},
        {"SELECT CAST(10 AS DECIMAL(5,2))/4", "2.5", "Precision, scale and length"},
        {"SELECT CONVERT(VARCHAR(20), 1.0/3)", "0.333333", "Precision, scale and length: e1/e2"},
        {"SELECT CONVERT(VARCHAR(20), 10/4.0)", "2.500000", "Precision, scale and length: e1/e2"},
        {"SELECT CONVERT(VARCHAR(20), CAST(1.5 AS DECIMAL(3,1)) * CAST(1.5 AS DECIMAL(3,1)))", "2.25",
         "Precision, scale and length: e1*e2 has scale s1 + s2"},
        {"SELECT CONVERT(VARCHAR(20), CAST(1.25 AS DECIMAL(5,2)) + CAST(1.5 AS DECIMAL(3,1)))", "2.75",
         "Precision, scale and length: e1+e2 has scale max(s1, s2)"},
        {"SELECT CAST(999.99 AS DECIMAL(5,2)) * 1000", "999990", "Precision, scale and length: the precision grows"},
        {"SELECT CONVERT(VARCHAR(20), CAST(3 AS TINYINT) * CAST(1.5 AS DECIMAL(3,1)))", "4.5",
         "Precision, scale and length: an integer type joins a decimal with scale 0"},
        {"SELECT CONVERT(VARCHAR(20), CAST(3 AS SMALLINT) * CAST(1.5 AS DECIMAL(3,1)))", "4.5",
         "Precision, scale and length: an integer type joins a decimal with scale 0"},
        {"SELECT CONVERT(VARCHAR(20), 3 * CAST(1.5 AS DECIMAL(3,1)))", "4.5",
         "Precision, scale and length: an integer type joins a decimal with scale 0"},
        {"SELECT CONVERT(VARCHAR(20), CAST(3 AS BIGINT) * CAST(1.5 AS DECIMAL(3,1)))", "4.5",
         "Precision, scale and length: an integer type joins a decimal with scale 0"},
        {"SELECT CONVERT(VARCHAR(40), 1.00000 / CAST(3 AS BIGINT))", "0.3333333333333333333333333",
         "Precision, scale and length: a bigint divisor is decimal(19,0), the scale 5 + 19 + 1"},
        {"SELECT CONVERT(VARCHAR(40), 1.00000 / CAST(3 AS INT))", "0.3333333333333333",
         "Precision, scale and length: an int divisor is decimal(10,0), the scale 5 + 10 + 1"},
        {"SELECT CONVERT(VARCHAR(40), 1.00000 / CAST(3 AS SMALLINT))", "0.33333333333",
         "Precision, scale and length: a smallint divisor is decimal(5,0), the scale 5 + 5 + 1"},
        {"SELECT CONVERT(VARCHAR(40), 1.00000 / CAST(3 AS TINYINT))", "0.333333333",
         "Precision, scale and length: a tinyint divisor is decimal(3,0), the scale 5 + 3 + 1"},
        {"SELECT '1' + 1", "2", "Data type precedence: int outranks varchar"},
        {"SELECT 'a' + 'b'", "ab", "+ (String Concatenation)"},
        {"SELECT 'abc' + 1", "!245", "Data type precedence: 'abc' is read as an int"},
        {"SELECT 'a' + NULL", "NULL", "SET CONCAT_NULL_YIELDS_NULL ON"},
        {"SELECT 1 + 2 * 3", "7", "Operator precedence: * before +"},
        {"SELECT (1 + 2) * 3", "9", "Operator precedence: parentheses"},
        {"SELECT 10 - 2 - 3", "5", "Operator precedence: left to right"},
        {"SELECT - -1 + 1", "2", "- (Negative): applied twice"},
        {"SELECT AVG(Nr) FROM AJAD", "2", "AVG: an int column averages to an int"},
        {"SELECT AVG(x) FROM SUURED", "!8115", "AVG: an int sum overflows"},
        {"SELECT SUM(x) FROM SUURED", "!8115", "SUM: int sums to int"},
        {"SELECT SUM(CAST(x AS BIGINT)) FROM SUURED", "2147483648", "SUM: bigint sums to bigint"},
        {"SELECT CONVERT(VARCHAR(20), AVG(Summa)) FROM AJAD", "1.500000", "AVG: decimal(p, s) averages to decimal(38, max(s, 6))"},
        {"SELECT COUNT(*) FROM AJAD", "3", "COUNT"},
        {"SELECT AVG(Nr) FROM AJAD WHERE Nr > 5", "NULL", "AVG of no rows is Null"},
        {"SELECT AVG(DISTINCT Nr) FROM AJAD", "2", "AVG DISTINCT: an int column averages to an int"},
        {"SELECT SUM(DISTINCT x) FROM SUURED", "!8115", "SUM DISTINCT: int sums to int"},
        {"SELECT CONVERT(VARCHAR(20), 2.0 / 3)", "0.666666", "/ (Divide): the quotient is cut at the result's scale, not rounded"},
        {"SELECT CONVERT(VARCHAR(20), -2.0 / 3)", "-0.666666", "/ (Divide): cut towards zero"},
        {"SELECT CONVERT(VARCHAR(40), CAST(1.67574 AS DECIMAL(38,10)) / CAST(10000 AS DECIMAL(38,10)))", "0.000167",
         "Precision, scale and length: beyond 38 digits the scale of a quotient is cut to 6"},
        {"SELECT CONVERT(VARCHAR(20), CAST(2 AS DECIMAL(5,1)) / CAST(3 AS DECIMAL(5,1)))", "0.6666666",
         "Precision, scale and length: e1/e2 has scale max(6, s1 + p2 + 1)"},
        {"DECLARE @i INT = 3; SELECT CONVERT(VARCHAR(30), 1.0 / @i)", "0.333333333333",
         "Precision, scale and length: an int variable is decimal(10,0), a literal only its digits"},
        {"SELECT CONVERT(VARCHAR(20), 3 * 1.5)", "4.5", "* (Multiply): int times decimal"},
        {"SELECT CONVERT(VARCHAR(20), 0.1 + 0.2)", "0.3", "+ (Add): decimals add exactly"},
        {"SELECT CAST(9223372036854775807 AS BIGINT) + 1", "!8115", "+ (Add): bigint"},
        {"SELECT -5 / 2", "-2", "/ (Divide): truncates towards zero"},
        {"SELECT 5 / -2", "-2", "/ (Divide): truncates towards zero"},
        {"SELECT 10 % 3 * 2", "2", "Operator precedence: % and * from left to right"},
        {"SELECT 2 + 3 * 4 - 1", "13", "Operator precedence"},
        {"SELECT ~5", "-6", "~ (Bitwise NOT)"},
        {"SELECT 6 & 3", "2", "& (Bitwise AND)"},
        {"SELECT 6 | 3", "7", "| (Bitwise OR)"},
    };
    // Each case is run with the session reset to us_english.
    CHECK_TABLE(cases);
}

// Checks string functions, lengths, LIKE, comparisons and ordering under the database's
// case-insensitive, accent-sensitive Estonian collation and under Nimi's own column collation.
TEST_P(TsqlValues, StringsFollowTheDatabasesCollation)
{
    // The AJAD rows feed the collation checks: Nimi of row 1 is three characters, so DATALENGTH is
    // 3 × 2 = 6 bytes. MIN and MAX of Nimi follow the Estonian letter order rather than code point
    // order. The UNION, DISTINCT and GROUP BY cases expect 'a' and 'A' to collapse to one row,
    // because literals and variables take the database collation.
    static const Case cases[] = {
        {"SELECT UPPER(N'õäöüšž')", "ÕÄÖÜŠŽ", "UPPER"},
        {"SELECT LOWER(N'ÕÄÖÜŠŽ')", "õäöüšž", "LOWER"},
        {"SELECT REPLACE(N'Õun ja õun', N'õun', N'pirn')", "pirn ja pirn", "REPLACE: compares in the input's collation (CI)"},
        {"SELECT REPLACE(N'abc', N'á', N'x')", "abc", "REPLACE: Estonian_CI_AS is accent-sensitive"},
        {"SELECT CHARINDEX(N'Õ', N'aõb')", "2", "CHARINDEX: the input's collation"},
        {"SELECT CASE WHEN N'Õigekirja' = N'õigekirja' THEN 1 ELSE 0 END", "1",
         "Collation precedence: literals take the database collation, case-insensitive"},
        // á is not of varchar's code page 1257 (a varchar 'á' would be the server's best fit): nvarchar shows the accent.
        {"SELECT CASE WHEN N'a' = N'á' THEN 1 ELSE 0 END", "0", "Estonian_CI_AS: accent-sensitive"},
        {"SELECT CASE WHEN 'abc' = 'abc   ' THEN 1 ELSE 0 END", "1", "Comparisons ignore trailing blanks"},
        {"SELECT CASE WHEN 'šokk' < 'zebra' AND 'õun' > 'wagen' THEN 1 ELSE 0 END", "1", "Estonian order: s š z ž t ... w õ ä ö ü"},
        {"SELECT CASE WHEN 'B' BETWEEN 'a' AND 'c' THEN 1 ELSE 0 END", "1", "BETWEEN in the database collation"},
        {"SELECT CASE WHEN 'B' IN ('a', 'b') THEN 1 ELSE 0 END", "1", "IN in the database collation"},
        {"SELECT COUNT(*) FROM AJAD WHERE Nimi = N'ÕIE'", "1", "A column's own collation"},
        {"SELECT DATALENGTH(N'abc')", "6", "DATALENGTH: nvarchar is two bytes a character"},
        {"SELECT DATALENGTH('abc')", "3", "DATALENGTH: varchar is a byte a character"},
        {"SELECT DATALENGTH(N'õ')", "2", "DATALENGTH"},
        {"SELECT DATALENGTH(Nimi) FROM AJAD WHERE Nr = 1", "6", "DATALENGTH of an nvarchar column"},
        {"SELECT DATALENGTH(CAST(1 AS INT))", "4", "DATALENGTH: int"},
        {"SELECT DATALENGTH(CAST(1 AS BIGINT))", "8", "DATALENGTH: bigint"},
        {"SELECT DATALENGTH(GETDATE())", "8", "DATALENGTH: datetime"},
        {"SELECT DATALENGTH(CAST(1 AS DECIMAL(5,2)))", "5", "DATALENGTH: decimal of precision 1-9"},
        {"SELECT ISNULL(CAST(NULL AS VARCHAR(3)), 'abcdef')", "abc", "ISNULL: the type of the first argument"},
        {"SELECT ISNULL(CAST(NULL AS INT), 2.7)", "2", "ISNULL: the type of the first argument"},
        {"SELECT ISNULL(NULL, 5)", "5", "ISNULL"},
        {"SELECT LEN('abc  ')", "3", "LEN: trailing blanks are not counted"},
        {"SELECT LEN(' a')", "2", "LEN: leading blanks are counted"},
        {"SELECT DATALENGTH('a ')", "2", "DATALENGTH: trailing blanks are counted"},
        {"SELECT LEN(N'Õunapuu')", "7", "LEN: characters"},
        {"SELECT SUBSTRING('abcdef', 2, 3)", "bcd", "SUBSTRING"},
        {"SELECT SUBSTRING('abc', 0, 2)", "a", "SUBSTRING: a start before 1 uses up the length"},
        {"SELECT SUBSTRING('abc', -1, 3)", "a", "SUBSTRING: a start before 1 uses up the length"},
        {"SELECT SUBSTRING('abc', 2, -1)", "!537", "SUBSTRING: a negative length"},
        {"SELECT LEFT('abc', 5)", "abc", "LEFT: more than the text"},
        {"SELECT LEFT('abc', -1)", "!536", "LEFT: a negative length"},
        {"SELECT RIGHT('abc', -1)", "!536", "RIGHT: a negative length"},
        {"SELECT RIGHT('abc', 0)", "", "RIGHT: none"},
        {"SELECT LTRIM('  a ') + 'x'", "a x", "LTRIM"},
        {"SELECT RTRIM(' a  ') + 'x'", " ax", "RTRIM"},
        {"SELECT TRIM('  a  ') + 'x'", "ax", "TRIM"},
        {"SELECT CHARINDEX('b', 'abcb', 3)", "4", "CHARINDEX from a start"},
        {"SELECT CHARINDEX('z', 'abc')", "0", "CHARINDEX: not found"},
        {"SELECT UNICODE(N'õ')", "245", "UNICODE"},
        {"SELECT CHAR(65)", "A", "CHAR"},
        {"SELECT 'It''s'", "It's", "a quote in a string is doubled"},
        {"SELECT UPPER(NULL)", "NULL", "UPPER of Null"},
        {"SELECT LOWER(N'ÕUN') + UPPER(N'šž')", "õunŠŽ", "LOWER, UPPER"},
        {"SELECT CASE WHEN 'a' < 'B' THEN 1 ELSE 0 END", "1", "Estonian_CI_AS: case-insensitive order"},
        {"SELECT CASE WHEN 'abc' = 'ABC  ' THEN 1 ELSE 0 END", "1", "case and trailing blanks"},
        {"SELECT MIN(Nimi) FROM AJAD", "Šarlota", "Estonian order: s š z"},
        {"SELECT MAX(Nimi) FROM AJAD", "Õie", "Estonian order: z ž t u v w õ"},
        {"SELECT CASE WHEN N'Õun' LIKE N'õ%' THEN 1 ELSE 0 END", "1", "LIKE in the collation"},
        {"SELECT CASE WHEN 'abc' LIKE 'a[_]c' THEN 1 ELSE 0 END", "0", "LIKE: [_] is the character _"},
        {"SELECT CASE WHEN 'a_c' LIKE 'a[_]c' THEN 1 ELSE 0 END", "1", "LIKE: [_] is the character _"},
        {"SELECT CASE WHEN 'a%c' LIKE 'a!%c' ESCAPE '!' THEN 1 ELSE 0 END", "1", "LIKE ... ESCAPE"},
        {"SELECT CASE WHEN 'b' LIKE '[a-c]' THEN 1 ELSE 0 END", "1", "LIKE: a range"},
        {"SELECT CASE WHEN 'b' LIKE '[^a-c]' THEN 1 ELSE 0 END", "0", "LIKE: not in a range"},
        {"SELECT CASE WHEN 'abc' LIKE 'abc ' THEN 1 ELSE 0 END", "0", "LIKE: trailing blanks in the pattern count"},
        {"SELECT CASE WHEN 'abc ' LIKE 'abc' THEN 1 ELSE 0 END", "1", "LIKE: character data ignores the matched text's trailing blanks"},
        {"SELECT CASE WHEN N'abc ' LIKE N'abc' THEN 1 ELSE 0 END", "0", "LIKE: with Unicode data trailing blanks are significant"},
        {"SELECT COUNT(*) FROM (SELECT 'a' AS x UNION SELECT 'A') t", "1",
         "Collation precedence: a literal's column takes the database's collation, so UNION finds 'a' and 'A' alike"},
        {"SELECT COUNT(DISTINCT x) FROM (SELECT 'a' AS x UNION ALL SELECT 'A') t", "1", "DISTINCT in the database's collation"},
        {"SELECT COUNT(*) FROM (SELECT x FROM (SELECT 'a' AS x UNION ALL SELECT 'A') t GROUP BY x) g", "1",
         "GROUP BY in the database's collation"},
        {"SELECT MAX(x) FROM (SELECT N'ä' AS x UNION ALL SELECT N'õ') t", "ä", "MAX in the database's collation: õ before ä"},
        {"SELECT TOP 1 x FROM (SELECT 'B' AS x UNION ALL SELECT 'a') t ORDER BY x", "a", "ORDER BY in the database's collation"},
        {"SELECT CASE WHEN 'abc' IN (SELECT 'ABC') THEN 1 ELSE 0 END", "1", "IN (subquery) in the database's collation"},
        {"DECLARE @a NVARCHAR(5) = N'a'; SELECT COUNT(*) FROM (SELECT @a AS v UNION SELECT N'A') t", "1",
         "a variable's column takes the database's collation"},
    };
    // Each case is run with the session reset to us_english.
    CHECK_TABLE(cases);
}

// Checks NULL handling in comparisons, IN, aggregates, ORDER BY and CASE, using the NULL Summa of
// AJAD row 3.
TEST_P(TsqlValues, NullsFollowTheThreeValuedLogic)
{
    // With Summa values 1.00, 2.00 and NULL: Summa <> 1 keeps only the 2.00 row, so the count is
    // 1, and COUNT(Summa) is 2. Ascending order puts the NULL row, Nr 3, first, and descending
    // order puts Nr 2 first.
    static const Case cases[] = {
        {"SELECT CASE WHEN NULL = NULL THEN 1 ELSE 0 END", "0", "SET ANSI_NULLS ON: NULL = NULL is not TRUE"},
        {"SELECT COUNT(*) FROM AJAD WHERE Summa <> 1", "1", "a comparison with NULL is UNKNOWN: the row is left out"},
        {"SELECT CASE WHEN 1 NOT IN (2, NULL) THEN 1 ELSE 0 END", "0", "NOT IN with a NULL in the list is UNKNOWN"},
        {"SELECT CASE WHEN 1 IN (1, NULL) THEN 1 ELSE 0 END", "1", "IN"},
        {"SELECT NULL + 1", "NULL", "arithmetic with NULL"},
        {"SELECT LEN(NULL)", "NULL", "LEN of NULL"},
        {"SELECT COALESCE(NULL, NULL, 3)", "3", "COALESCE: the first that is not NULL"},
        {"SELECT NULLIF(1, 1)", "NULL", "NULLIF: NULL when equal"},
        {"SELECT NULLIF(1, 2)", "1", "NULLIF: the first when not equal"},
        {"SELECT COUNT(Summa) FROM AJAD", "2", "COUNT(expression) leaves NULLs out"},
        {"SELECT COUNT(DISTINCT Summa) FROM AJAD", "2", "COUNT(DISTINCT) leaves NULLs out"},
        {"SELECT SUM(Summa) FROM AJAD WHERE Summa IS NULL", "NULL", "SUM of NULLs only is NULL"},
        {"SELECT TOP 1 Nr FROM AJAD ORDER BY Summa", "3", "ORDER BY: NULL is the lowest value"},
        {"SELECT TOP 1 Nr FROM AJAD ORDER BY Summa DESC", "2", "ORDER BY DESC: NULL last"},
        {"SELECT CASE Summa WHEN 1 THEN 'a' END FROM AJAD WHERE Nr = 3", "NULL", "CASE without ELSE is NULL"},
        {"SELECT IIF(Summa IS NULL, 'pole', 'on') FROM AJAD WHERE Nr = 3", "pole", "IIF, IS NULL"},
    };
    // Each case is run with the session reset to us_english.
    CHECK_TABLE(cases);
}

// Checks ROUND, CEILING, FLOOR, POWER, LOG and related functions, including the type each answer
// comes back in.
TEST_P(TsqlValues, MathematicalFunctionsAnswerInTheirDocumentedTypes)
{
    // Unconverted float results go through rendered's 15-digit 'g' form, so ATN2 is written to 15
    // significant digits and the COT result is first cut down with ROUND. ROUND(748.58, -3) is
    // expected to fail because 1000.00 does not fit the decimal(5,2) type of its argument.
    // POWER(2, -2) keeps the int type and gives 0.
    static const Case cases[] = {
        {"SELECT CONVERT(VARCHAR(20), ROUND(2.5, 0))", "3.0", "ROUND: half away from zero, in the argument's type"},
        {"SELECT CONVERT(VARCHAR(20), ROUND(-2.5, 0))", "-3.0", "ROUND: half away from zero"},
        {"SELECT CONVERT(VARCHAR(20), ROUND(123.456, -1))", "120.000", "ROUND: a negative length rounds before the point"},
        {"SELECT CONVERT(VARCHAR(20), ROUND(748.58, -1))", "750.00", "ROUND: the documentation's examples"},
        {"SELECT CONVERT(VARCHAR(20), ROUND(748.58, -2))", "700.00", "ROUND: the documentation's examples"},
        {"SELECT ROUND(748.58, -3)", "!8115", "ROUND: 1000.00 does not fit 748.58's decimal(5,2)"},
        {"SELECT CONVERT(VARCHAR(20), ROUND(748.58, -4))", "0.00", "ROUND: the documentation's examples"},
        {"SELECT CONVERT(VARCHAR(20), ROUND(2.567, 2, 1))", "2.560", "ROUND: a function other than 0 truncates"},
        {"SELECT ROUND(748, -1)", "750", "ROUND of an int"},
        {"SELECT ROUND(CAST(2.5 AS FLOAT), 0)", "3", "ROUND of a float"},
        {"SELECT CONVERT(VARCHAR(20), CEILING(2.1))", "3", "CEILING: a decimal's whole number"},
        {"SELECT CONVERT(VARCHAR(20), FLOOR(123.45))", "123", "FLOOR: the documentation's example"},
        {"SELECT CONVERT(VARCHAR(20), FLOOR(-123.45))", "-124", "FLOOR: the documentation's example"},
        {"SELECT ABS(-5)", "5", "ABS"},
        {"SELECT ABS(CAST(-2147483648 AS INT))", "!8115", "ABS: the lowest int has no positive int"},
        {"SELECT POWER(2, 10)", "1024", "POWER"},
        {"SELECT POWER(2, -2)", "0", "POWER: an int argument answers as an int"},
        {"SELECT CONVERT(VARCHAR(20), POWER(2.0, -100.0))", "0.0", "POWER: the documentation's example, decimal(38, s)"},
        {"SELECT POWER(CAST(2 AS FLOAT), -2)", "0.25", "POWER of a float"},
        {"SELECT SQRT(16)", "4", "SQRT"},
        {"SELECT SIGN(-3)", "-1", "SIGN"},
        {"SELECT CONVERT(VARCHAR(20), LOG(EXP(1.0)))", "1", "LOG: the natural logarithm"},
        {"SELECT LOG(8, 2)", "3", "LOG(float_expression, base)"},
        {"SELECT LOG(0)", "!3623", "LOG: An invalid floating point operation occurred."},
        {"SELECT LOG10(100)", "2", "LOG10"},
        {"SELECT ATN2(1, 0)", "1.5707963267949", "ATN2: the angle of (x, y) = (0, 1), in radians"},
        {"SELECT ROUND(COT(124.1332), 6)", "-0.040312", "COT: the documentation's example"},
        {"SELECT CASE WHEN RAND() >= 0 AND RAND() < 1 THEN 1 ELSE 0 END", "1", "RAND: a float from 0 through 1, exclusive"},
    };
    // Each case is run with the session reset to us_english.
    CHECK_TABLE(cases);
}

// Checks that text compared with a datetime, date or int column of AJAD is converted to the
// column's type, so the counts follow the stored values.
TEST_P(TsqlValues, TextComparedWithADateColumnIsReadAsADate)
{
    // Only the first two AJAD rows fall before the third row's datetime, so several of the counts
    // are 2. Text that is not a date or not an int fails with the conversion error rather than
    // matching nothing.
    static const Case cases[] = {
        {"SELECT COUNT(*) FROM AJAD WHERE Aeg < '20300101'", "2", "Data type precedence: the text converts to datetime"},
        {"SELECT COUNT(*) FROM AJAD WHERE Aeg BETWEEN '20240115' AND '20240116'", "2", "BETWEEN: the text converts to datetime"},
        {"SELECT COUNT(*) FROM AJAD WHERE Aeg = '2024-01-15 10:00'", "1", "= (Equals): the text converts to datetime"},
        {"SELECT COUNT(*) FROM AJAD a WHERE '2024-01-15T10:00:00' = a.Aeg", "1", "= with the column on the right"},
        {"SELECT COUNT(*) FROM AJAD WHERE Aeg IN ('20240116', '20300101')", "2", "IN: the texts convert to datetime"},
        {"SELECT COUNT(*) FROM AJAD WHERE '20240115 12:00' BETWEEN Aeg AND DATEADD(day, 1, Aeg)", "1",
         "BETWEEN: the tested text converts to the bounds' datetime"},
        {"SELECT COUNT(*) FROM AJAD WHERE Paev >= '20240116'", "2", "date column: the text converts to date"},
        {"SELECT COUNT(*) FROM AJAD WHERE Aeg >= CAST('20240116' AS DATE)", "2", "date converts to datetime"},
        {"SELECT COUNT(*) FROM AJAD WHERE Aeg < 'kolmapäev'", "!241", "The text must be a date"},
        {"SELECT COUNT(*) FROM AJAD WHERE Aeg = CAST('2024-01-15T10:00:00' AS DATETIME)", "1", "datetime equals datetime"},
        {"SELECT COUNT(*) FROM AJAD WHERE Nr = '2'", "1", "Data type precedence: the text converts to int"},
        {"SELECT COUNT(*) FROM AJAD WHERE Nr = 'x'", "!245", "Data type precedence: the text must be an int"},
        {"SELECT CASE WHEN 10 > '9' THEN 1 ELSE 0 END", "1", "Data type precedence: compared as numbers"},
        {"SELECT COUNT(*) FROM AJAD WHERE CAST(Aeg AS DATE) = '20240115'", "1", "Data type precedence: the text converts to date"},
    };
    // Each case is run with the session reset to us_english.
    CHECK_TABLE(cases);
}

// Checks that SET LANGUAGE, SET DATEFIRST and SET DATEFORMAT change the week start, the weekday
// numbers and the date order, and that invalid settings fail.
TEST_P(TsqlValues, SessionOptionsMoveTheFirstDayAndTheDateOrder)
{
    // Several cases rely on the us_english reset that check runs first: @@DATEFIRST is 7 and
    // Monday is weekday 2. The cases that set eesti or DATEFIRST 1 affect only their own batch,
    // because the next case starts from the reset.
    static const Case cases[] = {
        {"SELECT @@DATEFIRST", "7", "SET DATEFIRST: us_english starts the week on Sunday"},
        {"SELECT DATEPART(weekday, '1999-1-1')", "6", "SET DATEFIRST: the documentation's example, a Friday"},
        {"SET DATEFIRST 3; SELECT DATEPART(weekday, '1999-1-1')", "3", "SET DATEFIRST: the documentation's example"},
        {"SET DATEFIRST 1; SELECT @@DATEFIRST", "1", "@@DATEFIRST"},
        {"SET LANGUAGE eesti; SELECT @@DATEFIRST", "1", "SET LANGUAGE: Estonian weeks start on Monday"},
        {"SET LANGUAGE Estonian; SELECT @@LANGUAGE", "eesti", "SET LANGUAGE: the alias names the language"},
        {"SET LANGUAGE eesti; SELECT DATEPART(weekday, '20240115')", "1", "DATEPART weekday under DATEFIRST 1: Monday is 1"},
        {"SET LANGUAGE eesti; SELECT CONVERT(VARCHAR(10), CAST('15.01.2024' AS DATETIME), 120)", "2024-01-15",
         "SET LANGUAGE: Estonian dates are dmy"},
        {"SET LANGUAGE eesti; SET LANGUAGE us_english; SELECT @@DATEFIRST", "7", "SET LANGUAGE sets DATEFIRST back"},
        {"SET DATEFORMAT dmy; SET LANGUAGE us_english; SELECT CONVERT(VARCHAR(10), CAST('01/02/2024' AS DATETIME), 120)",
         "2024-01-02", "SET LANGUAGE sets DATEFORMAT"},
        {"SELECT DATEPART(week, '20240106')", "1", "DATEPART week: week 1 holds January 1"},
        {"SELECT DATEPART(week, '20240107')", "2", "DATEPART week: a week begins on the first day, Sunday"},
        {"SELECT DATEPART(iso_week, '20210101')", "53", "DATEPART iso_week"},
        {"SELECT DATEPART(dayofyear, '20241231')", "366", "DATEPART dayofyear"},
        {"SELECT DATEPART(quarter, '20240815')", "3", "DATEPART quarter"},
        {"SELECT DATEPART(weekday, '20240115')", "2", "SET DATEFIRST: us_english's 7 makes Monday 2"},
        {"SET LANGUAGE klingon", "!2732", "SET LANGUAGE: a language the server lacks"},
        {"SET DATEFIRST 8", "!102", "SET DATEFIRST: 1 through 7"},
        {"SET DATEFORMAT xyz", "!2741", "SET DATEFORMAT"},
    };
    // Each case is run with the session reset to us_english.
    CHECK_TABLE(cases);
}

// Binds a program value of a given QVariant type to :p and checks the server's conversion of it,
// either against a column's type or into a DECLAREd variable.
TEST_P(TsqlValues, TheProgramsValuesAsParametersConvertAsTheServersDo)
{
    // A local struct instead of Case, because each row also carries the QVariant to bind.
    const struct {
        const char* sql;
        QVariant value;  // of the parameter :p
        const char* expected;
        const char* rule;
    } cases[] = {
        {"SELECT COUNT(*) FROM AJAD WHERE Aeg >= :p", QDate(2024, 1, 16), "2", "a date parameter is its midnight"},
        {"SELECT COUNT(*) FROM AJAD WHERE Aeg = :p", QDateTime(QDate(2024, 1, 15), QTime(10, 0)), "1", "a datetime parameter"},
        {"SELECT COUNT(*) FROM AJAD WHERE Aeg >= :p", QStringLiteral("20240116"), "2",
         "Data type precedence: an nvarchar parameter converts to the column's datetime"},
        {"SET LANGUAGE eesti; DECLARE @d DATETIME = :p; SELECT CONVERT(VARCHAR(23), @d, 121)", QStringLiteral("15.01.2024 10:30"),
         "2024-01-15 10:30:00.000", "DECLARE: the text is read in the session's date format"},
        {"DECLARE @n DECIMAL(5,2) = :p; SELECT CONVERT(VARCHAR(10), @n)", QStringLiteral("2.567"), "2.57",
         "DECLARE: the text is rounded to the variable's scale"},
        {"DECLARE @n INT = :p; SELECT @n", QStringLiteral("abc"), "!245", "DECLARE: the text must be an int"},
        {"SELECT COUNT(*) FROM AJAD WHERE Nr = :p", QStringLiteral("abc"), "!245",
         "Data type precedence: an nvarchar parameter compared with an int column must be an int"},
        {"SELECT COUNT(*) FROM AJAD WHERE Nr = :p", QStringLiteral(" 2 "), "1",
         "Data type precedence: an nvarchar parameter converts to the column's int"},
        {"SELECT COUNT(*) FROM AJAD WHERE Nr = :p", 2.5, "0", "Data type precedence: float outranks int, 2 is not 2.5"},
        {"SELECT COUNT(*) FROM AJAD WHERE Summa = :p", QStringLiteral("2.00"), "1",
         "Data type precedence: an nvarchar parameter converts to the column's decimal"},
        {"SELECT COUNT(*) FROM AJAD WHERE Nr IN (:p, 3)", QStringLiteral("x"), "!245",
         "IN: an nvarchar parameter converts to the tested column's int"},
    };
    // Unlike check, this loop sends no SET LANGUAGE us_english between cases. The SET LANGUAGE
    // eesti of one case therefore remains on the session for the cases after it on this
    // connection.
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.sql << "  [" << k.rule << "]");
        Query q(m_connection.get());
        q.setSql(QString::fromUtf8(k.sql));
        // The name is given without its colon, and the value's QVariant type decides what is sent.
        // For example, QDate matches the midnight of the stored datetime, and a double 2.5
        // compared with Nr counts no row.
        q.params().setValue(QStringLiteral("p"), k.value);
        const QString expected = QString::fromUtf8(k.expected);
        // The same '!' convention as in check: for example, "!245" expects native error 245 from
        // open.
        if (expected.startsWith(QLatin1Char('!'))) {
            EXPECT_EQ(tamme::test::dbExceptionOf([&] { q.open(); }).nativeError(), expected.mid(1).toInt());
            continue;
        }
        // An unexpected DbException fails only this case, and the loop goes on to the next one.
        try {
            q.open();
            EXPECT_EQ(rendered(q.value(0)), expected);
        } catch (const DbException& e) {
            ADD_FAILURE() << "failed: " << e.message().toStdString();
        }
    }
}

// The same suite runs under UTC and under Europe/Tallinn. The name generator gives each instance a
// suffix that GoogleTest accepts, because the '/' in the zone name is not allowed in test names.
INSTANTIATE_TEST_SUITE_P(Clock, TsqlValues, ::testing::Values("UTC", "Europe/Tallinn"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // info.param is a const char*, so it is wrapped in std::string to
                             // compare the text rather than the pointer. Any value other than
                             // "UTC" is named Tallinn.
                             return std::string(info.param == std::string("UTC") ? "UTC" : "Tallinn");
                         });
