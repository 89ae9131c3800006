// Values as the server keeps and delivers them, tried as a new user tries
// them from SQL Server's documentation: exact numerics of more digits than a
// double holds, the result types of the mathematical functions, varchar in
// the code page of the database's collation, the 8,000-byte limit of the
// string functions' results, numbers made text on their way into character
// targets, and what only SQLite would read. Each case beside the documented
// rule that gives the server's answer.

#include "tests/db/TsqlProbe.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

using tamme::test::TempDatabase;
using tamme::test::probe::runProbe;

// Checks, through runProbe, that the server delivers values as its documentation says: exact
// numerics, the result types of the mathematical functions, varchar in code page 1257, string
// results capped at 8,000 bytes, numbers written into text, syntax only SQLite reads, and columns
// passed through queries. Each test makes its own TempDatabase, opens one connection and hands
// runProbe a label and a list of cases. A case is a name, a statement and its expected text,
// sometimes followed by a second query and that query's expected text. The cases of one list run
// in order against one database, so a case may read tables and rows an earlier case left. Expected
// text joins rows with | and a row's columns with commas, writes ok for a statement that returns
// nothing, and writes E and a number for the server error of that number.
TEST(TsqlProbeValues, ExactNumericsArriveWithAllTheirDigits)
{
    // Declared before c, so it is destroyed after the connection made from it.
    TempDatabase db;
    auto c = db.connectIntegrated();  // its maker may make the cases' tables
    // Most expected values here have more significant digits than a double keeps;
    // 12345678901234567891 has 20. Only an exact path from server to text matches them. A constant
    // beyond int is read as numeric rather than bigint, so 9223372036854775807 + 1 gives
    // 9223372036854775808 instead of overflowing. Likewise 12345678901234567.25 + 1 keeps its
    // cents as 12345678901234568.25. The ordinary CAST(1.50 AS DECIMAL(5,2)) is expected as 1.5,
    // so a decimal delivered without CONVERT is compared without its trailing zeros.
    runProbe(*c, "values: exact numerics delivered", {
        {"Constants: an integer beyond bigint is a numeric, exact", "SELECT 12345678901234567891", "12345678901234567891"},
        {"Constants: numeric(19,0) + 1 is numeric(20,0)", "SELECT 9223372036854775807 + 1", "9223372036854775808"},
        {"Constants: a negative one", "SELECT -12345678901234567891", "-12345678901234567891"},
        {"Precision, scale and length: e1 * e2 of numeric(20,0) and int", "SELECT 12345678901234567891 * 2", "24691357802469135782"},
        {"decimal and numeric: decimal(19,2) holds 19 digits", "SELECT CAST(12345678901234567.25 AS DECIMAL(19,2))",
         "12345678901234567.25"},
        {"Constants: a decimal constant keeps all its digits", "SELECT 0.1234567890123456789", "0.1234567890123456789"},
        {"DECLARE: a decimal(38,0) variable", "DECLARE @d DECIMAL(38,0) = 12345678901234567891; SELECT @d", "12345678901234567891"},
        {"money: -922,337,203,685,477.5808 to 922,337,203,685,477.5807", "SELECT CAST(922337203685477.5807 AS MONEY)",
         "922337203685477.5807"},
        {"decimal and numeric: an ordinary value", "SELECT CAST(1.50 AS DECIMAL(5,2))", "1.5"},
        {"+ (Add): a decimal(19,2) variable plus an int", "DECLARE @d DECIMAL(19,2) = 12345678901234567.25; SELECT @d + 1",
         "12345678901234568.25"},
        // The exact product needs 40 digits of scale; the result type keeps 6.
        {"Precision, scale and length: decimal(38,20) * decimal(38,20) is decimal(38,6)",
         "SELECT CONVERT(VARCHAR(50), CAST(1.5 AS DECIMAL(38,20)) * CAST(-1.5 AS DECIMAL(38,20)))", "-2.250000"},
    });
}

// The mathematical functions' return types, from each function's page.
TEST(TsqlProbeValues, MathFunctionsAnswerInTheirDocumentedTypes)
{
    TempDatabase db;
    // None of these cases reads or creates a table; each works on constants alone.
    auto c = db.connect();
    // Where an int and a float would print alike, a case divides the result to show its type.
    // SIGN(-5) / 2 is int division, -1 / 2 truncating to 0, while the float SIGN gives -0.5;
    // POWER(3, 2) / 2 is 9 / 2 = 4. DEGREES(-1) truncates -57.29... toward zero, giving -57.
    // CONVERT to varchar shows a decimal's or money's scale: RADIANS(180.0) keeps the scale 1 of
    // 180.0 and prints 3.1. PI() cast to money keeps four decimals, so its DEGREES lands just
    // above 180.
    runProbe(*c, "values: mathematical functions", {
        {"RADIANS: int, smallint, tinyint return int", "SELECT RADIANS(180)", "3"},
        {"DEGREES: int returns int", "SELECT DEGREES(-1)", "-57"},
        {"RADIANS: bigint returns bigint", "SELECT RADIANS(CAST(180 AS BIGINT))", "3"},
        {"RADIANS: float returns float", "SELECT RADIANS(CAST(180 AS FLOAT))", "3.14159265358979"},
        {"DEGREES: bit returns float", "SELECT DEGREES(CAST(1 AS BIT))", "57.2957795130823"},
        {"DEGREES: money returns money", "SELECT CONVERT(VARCHAR(20), DEGREES(CAST(PI() AS MONEY)), 2)", "180.0004"},
        {"RADIANS: decimal(p, s) returns decimal(38, s)", "SELECT CONVERT(VARCHAR(20), RADIANS(180.0))", "3.1"},
        {"SIGN: decimal(p, s) returns decimal(p, s)", "SELECT CONVERT(VARCHAR(10), SIGN(-2.5))", "-1.0"},
        {"SIGN: money returns money", "SELECT CONVERT(VARCHAR(10), SIGN(CAST(5 AS MONEY)))", "1.00"},
        {"SIGN: int returns int", "SELECT SIGN(-5) / 2", "0"},
        {"SIGN: float returns float", "SELECT SIGN(CAST(-5 AS FLOAT)) / 2", "-0.5"},
        {"ABS: the type of the argument, decimal(3,2)", "SELECT CONVERT(VARCHAR(10), ABS(-1.50))", "1.50"},
        {"ABS: the lowest int has no positive int (8115)", "SELECT ABS(CAST(-2147483648 AS INT))", "E8115"},
        {"CEILING: money returns money", "SELECT CONVERT(VARCHAR(10), CEILING(CAST(1.5 AS MONEY)))", "2.00"},
        {"FLOOR: a decimal returns a decimal of scale 0", "SELECT CONVERT(VARCHAR(10), FLOOR(-1.5))", "-2"},
        {"POWER: the documentation's example, decimal(38, s)", "SELECT CONVERT(VARCHAR(10), POWER(2.0, 3))", "8.0"},
        {"POWER: money returns money", "SELECT CONVERT(VARCHAR(20), POWER(CAST(2 AS MONEY), 3))", "8.00"},
        {"POWER: int returns int", "SELECT POWER(3, 2) / 2", "4"},
        {"SQRT: returns float", "SELECT SQRT(16) / 3", "1.33333333333333"},
        {"SQUARE: returns float", "SELECT SQUARE(3) / 2", "4.5"},
        {"EXP: returns float", "SELECT EXP(0) / 2", "0.5"},
        {"LOG10: returns float", "SELECT LOG10(100) / 4", "0.5"},
        {"SQRT: a negative number is an invalid floating point operation (3623)", "SELECT SQRT(-1)", "E3623"},
        {"LOG: a negative number is an invalid floating point operation (3623)", "SELECT LOG(-1)", "E3623"},
        {"LOG10: zero is an invalid floating point operation (3623)", "SELECT LOG10(0)", "E3623"},
        {"ACOS: a value outside -1.00 to 1.00 reports a domain error (3623)", "SELECT ACOS(2)", "E3623"},
        {"ASIN: a value outside -1.00 to 1.00 reports a domain error (3623)", "SELECT ASIN(-2)", "E3623"},
        {"ROUND: money returns money", "SELECT CONVERT(VARCHAR(10), ROUND(CAST(1.555 AS MONEY), 2))", "1.56"},
    });
}

// varchar holds the characters of the code page of its collation:
// Estonian_CI_AS is code page 1257. CHAR and ASCII are of that code page.
TEST(TsqlProbeValues, VarcharHoldsTheCodePageOfItsCollation)
{
    TempDatabase db;
    auto c = db.connectIntegrated();  // its maker may make the cases' tables
    runProbe(*c, "values: code page 1257", {
        {"CHAR: the character of the code in the collation's code page (1257: 0xD0 is Š)", "SELECT CHAR(208)", "Š"},
        {"CHAR: 0x80 is the euro sign in code page 1257", "SELECT CHAR(128)", "€"},
        {"CHAR: 0xF5 is õ in code page 1257", "SELECT CHAR(245)", "õ"},
        {"CHAR: code page characters concatenate", "SELECT CHAR(65) + CHAR(222)", "AŽ"},
        {"ASCII: the code of the character in the code page", "SELECT ASCII('Š')", "208"},
        {"ASCII: nvarchar is converted to the code page first", "SELECT ASCII(N'ž')", "254"},
        {"ASCII: the euro sign", "SELECT ASCII('€')", "128"},
        {"UNICODE: the varchar character's Unicode code point", "SELECT UNICODE(CHAR(208))", "352"},
        {"NCHAR: a Unicode code point, not the code page's", "SELECT NCHAR(208)", "Ð"},
        {"UPPER: of a code page character", "SELECT UPPER(CHAR(240))", "Š"},
        {"CAST and CONVERT: nvarchar to varchar keeps the code page's characters", "SELECT CAST(N'Šõäöü' AS VARCHAR(10))",
         "Šõäöü"},
        {"CAST and CONVERT: a character the code page lacks becomes ?", "SELECT CONVERT(VARCHAR(10), N'Жанна')", "?????"},
        {"Constants: a character string constant is in the code page", "SELECT 'Жанна'", "?????"},
        {"DECLARE: nvarchar assigned to varchar is converted to the code page",
         "DECLARE @v VARCHAR(10) = N'Жанна'; SELECT @v", "?????"},
        {"CREATE TABLE", "CREATE TABLE KOODILEHT (Nr INT, Tekst VARCHAR(10))", "ok"},
        {"INSERT: nvarchar into a varchar column is converted to the code page",
         "INSERT INTO KOODILEHT VALUES (1, N'Жанна')", "ok",
         "SELECT COUNT(*) FROM KOODILEHT WHERE Tekst = N'Жанна'", "0"},
        {"INSERT: the code page's own letters are kept", "INSERT INTO KOODILEHT VALUES (2, N'Šõ')", "ok",
         "SELECT Tekst FROM KOODILEHT WHERE Nr = 2", "Šõ"},
        {"DATALENGTH: one byte a character of the code page", "SELECT DATALENGTH(CAST(N'Šõ' AS VARCHAR(5)))", "2"},
        {"CAST and CONVERT: varchar to binary is the code page's bytes", "SELECT CAST('Š' AS VARBINARY(2))", "0xD0"},
        {"CAST and CONVERT: binary to varchar reads the code page's bytes", "SELECT CAST(0xD0 AS VARCHAR(1))", "Š"},
        {"CAST and CONVERT: nvarchar to binary is UTF-16, little-endian", "SELECT CAST(N'Š' AS VARBINARY(2))", "0x6001"},
        {"CAST and CONVERT: binary to nvarchar reads UTF-16", "SELECT CAST(0x6001 AS NVARCHAR(1))", "Š"},
    });
}

// A string function's result of a type other than varchar(max) and
// nvarchar(max) ends at 8,000 bytes: 8,000 characters of varchar, 4,000 of
// nvarchar.
TEST(TsqlProbeValues, StringResultsEndAtEightThousandBytes)
{
    TempDatabase db;
    auto c = db.connect();
    // Each case measures how far a result got past the cap. REPLACE turns each of 8,000 a's into
    // bb, 16,000 characters in all, which ends at 8,000 unless the input is varchar(max). A
    // varchar(max) anywhere in a + or CONCAT carries the whole result past 8,000, as 8,000 + 1 =
    // 8001 shows. Nvarchar spends two bytes a character, so 3,000 + 3,000 characters end at 4,000,
    // and DATALENGTH(CONCAT(N'a', 'b')) is 2 characters times 2 bytes = 4. STUFF is the one
    // function here that raises an error rather than truncating.
    runProbe(*c, "values: 8,000-byte results", {
        {"CONCAT: without a large object argument the result is truncated to 8,000",
         "SELECT LEN(CONCAT(REPLICATE('a', 8000), 'b'))", "8000"},
        {"CONCAT: nvarchar(<= 4000) arguments return nvarchar(<= 4000)", "SELECT LEN(CONCAT(REPLICATE(N'a', 4000), N'b'))", "4000"},
        {"CONCAT: a varchar(max) argument returns varchar(max)",
         "SELECT LEN(CONCAT(CAST(REPLICATE('a', 8000) AS VARCHAR(MAX)), 'b'))", "8001"},
        {"CONCAT_WS: the types of CONCAT", "SELECT LEN(CONCAT_WS(',', REPLICATE('a', 8000), 'b'))", "8000"},
        {"+ (String Concatenation): a result beyond 8,000 bytes is truncated", "SELECT LEN(REPLICATE('a', 8000) + 'b')", "8000"},
        {"+ (String Concatenation): two long halves", "SELECT LEN(REPLICATE('a', 5000) + REPLICATE('b', 5000))", "8000"},
        {"+ (String Concatenation): nvarchar ends at 4,000 characters", "SELECT LEN(REPLICATE(N'a', 3000) + REPLICATE(N'b', 3000))",
         "4000"},
        {"+ (String Concatenation): with a large value type no truncation occurs",
         "DECLARE @v VARCHAR(MAX) = REPLICATE('a', 8000); SELECT LEN(@v + 'b')", "8001"},
        {"REPLACE: a result of varchar is truncated at 8,000 bytes", "SELECT LEN(REPLACE(REPLICATE('a', 8000), 'a', 'bb'))", "8000"},
        {"REPLACE: of varchar(max) it is not", "SELECT LEN(REPLACE(CAST(REPLICATE('a', 8000) AS VARCHAR(MAX)), 'a', 'bb'))",
         "16000"},
        {"STUFF: an error is raised if the result is larger than the return type holds (the number is not documented)",
         "SELECT LEN(STUFF(REPLICATE('a', 8000), 1, 0, 'b'))", "E40517"},
        {"CONCAT: an nvarchar argument makes the result nvarchar, two bytes a character",
         "SELECT DATALENGTH(CONCAT(N'a', 'b'))", "4"},
        {"REPLICATE: of varchar(max) the result is varchar(max), and so is what it is concatenated to",
         "SELECT LEN(REPLICATE(CAST('a' AS VARCHAR(MAX)), 9000) + 'b')", "9001"},
        {"STUFF: of varchar(max)", "SELECT LEN(STUFF(CAST(REPLICATE('a', 8000) AS VARCHAR(MAX)), 1, 0, 'b'))", "8001"},
    });
}

// A number or a date written into a character column or variable is made
// text as CAST makes it, whatever the query that gives it.
TEST(TsqlProbeValues, NumbersWrittenIntoTextAreMadeTextAsCastMakesThem)
{
    TempDatabase db;
    auto c = db.connectIntegrated();  // its maker may make the cases' tables
    // These cases read the value back from a varchar or nvarchar target, where the scale's zeros
    // survive, unlike a decimal delivered as it is. SELECT 1.50 UNION SELECT 1.50 collapses to one
    // row, which lets SET take a subquery that must yield a single value. YKSUS, which no case
    // here creates, must hold at least one row for TOP 1, DISTINCT and MAX to give the expected
    // text. In the UNION ALL insert, 1.5 and 2.25 meet in decimal(3,2), so 1.5 is stored as 1.50.
    // Each DELETE before an INSERT leaves TEKSTID one row, so the closing UPDATE changes just that
    // row.
    runProbe(*c, "values: numbers written into text", {
        {"SET: a decimal(5,2) subquery's value into varchar keeps its scale",
         "DECLARE @v VARCHAR(10); SET @v = (SELECT CAST(1.50 AS DECIMAL(5,2))); SELECT @v", "1.50"},
        {"SET: money made text has two decimals", "DECLARE @v VARCHAR(10); SET @v = (SELECT TOP 1 CAST(2 AS MONEY) FROM YKSUS); SELECT @v",
         "2.00"},
        {"SET: the value of a UNION subquery", "DECLARE @v VARCHAR(10); SET @v = (SELECT 1.50 UNION SELECT 1.50); SELECT @v", "1.50"},
        {"SET: into nvarchar", "DECLARE @v NVARCHAR(10); SET @v = (SELECT 2.50); SELECT @v", "2.50"},
        {"SET: a datetime made text", "DECLARE @v VARCHAR(30); SET @v = (SELECT MAX(CAST('2024-01-15 10:00' AS DATETIME)) FROM YKSUS); SELECT @v",
         "Jan 15 2024 10:00AM"},
        {"SELECT @local_variable: the value of a subquery", "DECLARE @v VARCHAR(10); SELECT @v = (SELECT 1.50 UNION SELECT 1.50); SELECT @v",
         "1.50"},
        {"CREATE TABLE", "CREATE TABLE TEKSTID (Nr INT IDENTITY(1,1) PRIMARY KEY, Tekst VARCHAR(20))", "ok"},
        {"INSERT ... SELECT: the columns of a UNION in the union's type, decimal(3,2)",
         "INSERT INTO TEKSTID (Tekst) SELECT 1.5 UNION ALL SELECT 2.25", "ok", "SELECT Tekst FROM TEKSTID ORDER BY Nr", "1.50|2.25"},
        {"INSERT ... SELECT DISTINCT", "DELETE FROM TEKSTID; INSERT INTO TEKSTID (Tekst) SELECT DISTINCT CAST(3.50 AS DECIMAL(5,2)) FROM YKSUS",
         "ok", "SELECT Tekst FROM TEKSTID", "3.50"},
        {"INSERT ... SELECT TOP", "DELETE FROM TEKSTID; INSERT INTO TEKSTID (Tekst) SELECT TOP 1 CAST(2 AS MONEY) FROM YKSUS", "ok",
         "SELECT Tekst FROM TEKSTID", "2.00"},
        {"INSERT ... SELECT from a derived table", "DELETE FROM TEKSTID; INSERT INTO TEKSTID (Tekst) SELECT x FROM (SELECT 1.50 AS x) q",
         "ok", "SELECT Tekst FROM TEKSTID", "1.50"},
        {"INSERT ... SELECT from a common table expression",
         "DELETE FROM TEKSTID; WITH c AS (SELECT CAST(4 AS MONEY) AS x) INSERT INTO TEKSTID (Tekst) SELECT x FROM c", "ok",
         "SELECT Tekst FROM TEKSTID", "4.00"},
        {"CREATE PROCEDURE", "CREATE PROCEDURE KAJA @sisse VARCHAR(10), @valja VARCHAR(10) OUTPUT AS SET @valja = @sisse", "ok"},
        {"CREATE PROCEDURE", "CREATE PROCEDURE ANNA_ARV @arv DECIMAL(5,2) OUTPUT AS SET @arv = 1.5", "ok"},
        {"EXECUTE: an OUTPUT parameter's decimal(5,2) made text in the caller's varchar variable",
         "DECLARE @v VARCHAR(10); EXEC ANNA_ARV @v OUTPUT; SELECT @v", "1.50"},
        {"EXECUTE: a caller's decimal(5,2) variable made text for a varchar parameter",
         "DECLARE @d DECIMAL(5,2) = 2.5, @v VARCHAR(10); EXEC KAJA @d, @v OUTPUT; SELECT @v", "2.50"},
        {"UPDATE: SET column = a subquery's value",
         "UPDATE TEKSTID SET Tekst = (SELECT TOP 1 CAST(5 AS MONEY) FROM YKSUS)", "ok", "SELECT Tekst FROM TEKSTID", "5.00"},
    });
}

// decimal and numeric hold up to 38 digits exactly; the server compares,
// sorts and sums them exactly.
TEST(TsqlProbeValues, DecimalsOfManyDigitsCompareExactly)
{
    TempDatabase db;
    auto c = db.connectIntegrated();  // its maker may make the cases' tables
    // A derived table of four decimal(20,1) rows; the two largest in magnitude have 18 significant
    // digits, more than a double keeps, and differ only in sign. The ordered, byAlias, extremes
    // and summed queries all read it. By value the rows run -12345678901234567.5, 2.0,
    // 9345678901234567.5, 12345678901234567.5. The two opposite values cancel, so the sum is 2 +
    // 9345678901234567.5 = 9345678901234569.5.
    const char* const four = "(SELECT CAST(12345678901234567.5 AS DECIMAL(20,1)) AS x UNION ALL SELECT CAST(-12345678901234567.5 AS "
                             "DECIMAL(20,1)) UNION ALL SELECT CAST(2 AS DECIMAL(20,1)) UNION ALL SELECT CAST(9345678901234567.5 AS "
                             "DECIMAL(20,1))) q";
    // The case list takes c_str() of these locals, so the strings must stay alive and unchanged
    // until runProbe returns; declaring them before the call in this scope keeps them so.
    const std::string ordered = std::string("SELECT CONVERT(VARCHAR(40), x) FROM ") + four + " ORDER BY x";
    // y is x * 1, sorted under its alias. Delivered without CONVERT it loses the trailing zero, so
    // the row of 2 reads 2.0,2 while the other rows show the same digits twice.
    const std::string byAlias = std::string("SELECT CONVERT(VARCHAR(40), x) AS t, x * 1 AS y FROM ") + four + " ORDER BY y";
    // MAX and MIN come back as one row, largest first as the select list orders them.
    const std::string extremes = std::string("SELECT CONVERT(VARCHAR(40), MAX(x)), CONVERT(VARCHAR(40), MIN(x)) FROM ") + four;
    const std::string summed = std::string("SELECT CONVERT(VARCHAR(40), SUM(x)) FROM ") + four;
    // The first SUM case runs before rows 2 and 4 exist. So SUM(Raha) is row 3's 2.5 alone, and
    // SUM(Tavaline) is 1234567890123.45 + 0.05 = 1234567890123.50. Rows 2 and 4 leave Tavaline
    // NULL, so the NOT BETWEEN case counts only 1234567890123.45, the one value above 1; NULL
    // stays unknown. Raha * 2 is 246913578024.6912, and money made text keeps two decimals,
    // 246913578024.69. DISTINCT turns three rows, two of them equal, into 2. GROUP BY gives one
    // group, whose COUNT(*) is 2.
    runProbe(*c, "values: decimals of many digits", {
        {"CREATE TABLE", "CREATE TABLE SUURED (Nr INT, Ar DECIMAL(25,2), Tavaline DECIMAL(18,2), Raha MONEY)", "ok"},
        {"decimal and numeric: an ordinary value in decimal(18,2)", "INSERT INTO SUURED (Nr, Tavaline) VALUES (1, 1234567890123.45)",
         "ok", "SELECT Tavaline FROM SUURED WHERE Nr = 1", "1234567890123.45"},
        {"SUM: of a decimal(18,2) column, in decimal(38,2)", "INSERT INTO SUURED (Nr, Tavaline, Raha) VALUES (3, 0.05, 2.5)", "ok",
         "SELECT CONVERT(VARCHAR(40), SUM(Tavaline)), MAX(Tavaline), SUM(Raha) FROM SUURED", "1234567890123.50,1234567890123.45,2.5"},
        {"Comparison Operators: a column against a decimal of many digits",
         "SELECT COUNT(*) FROM SUURED WHERE Tavaline > -12345678901234567.5", "2"},
        {"BETWEEN: decimals of many digits", "SELECT COUNT(*) FROM (SELECT 1 AS n) q WHERE 12345678901234567.5 BETWEEN 9 AND 12345678901234567.6",
         "1"},
        {"money: holds 19 digits",
         "INSERT INTO SUURED (Nr, Raha) VALUES (4, 123456789012.3456); SELECT CONVERT(VARCHAR(40), Raha * 2) FROM SUURED WHERE Nr = 4",
         "246913578024.69", "SELECT COUNT(*) FROM SUURED WHERE Nr = 4 AND Raha < 1", "0"},
        {"decimal and numeric: decimal(25,2) holds 19 digits",
         "INSERT INTO SUURED (Nr, Ar) VALUES (2, 12345678901234567.89); SELECT CONVERT(VARCHAR(40), Ar) FROM SUURED WHERE Nr = 2",
         "12345678901234567.89", "SELECT COUNT(*) FROM SUURED WHERE Nr = 2 AND Ar < 1", "0"},
        {"ORDER BY: decimals sort by value", ordered.c_str(), "-12345678901234567.5|2.0|9345678901234567.5|12345678901234567.5"},
        {"ORDER BY: by the alias of a computed decimal", byAlias.c_str(),
         "-12345678901234567.5,-12345678901234567.5|2.0,2|9345678901234567.5,9345678901234567.5|12345678901234567.5,12345678901234567.5"},
        {"MAX and MIN: by value", extremes.c_str(), "12345678901234567.5,-12345678901234567.5"},
        {"SUM: exact in decimal(38, s)", summed.c_str(), "9345678901234569.5"},
        {"IN: equal values of other scales",
         "SELECT COUNT(*) FROM (SELECT 1 AS n) q WHERE 12345678901234567.5 IN (12345678901234567.50, 1)", "1"},
        {"IN: NOT IN of a list with NULL is unknown",
         "SELECT COUNT(*) FROM (SELECT 1 AS n) q WHERE 12345678901234567.5 NOT IN (12345678901234567.4, NULL)", "0"},
        {"BETWEEN: NOT BETWEEN by value", "SELECT COUNT(*) FROM SUURED WHERE Tavaline NOT BETWEEN -12345678901234567.5 AND 1",
         "1"},
        {"UNION: equal values of other scales are one row",
         "SELECT COUNT(*) FROM (SELECT CAST(12345678901234567.5 AS DECIMAL(20,1)) AS x UNION SELECT CAST(12345678901234567.50 AS "
         "DECIMAL(21,2))) r",
         "1"},
        {"ORDER BY: descending, the farther from zero of two negatives with the same leading digits last",
         "SELECT CONVERT(VARCHAR(40), x) FROM (SELECT CAST(-1234567890123456.7 AS DECIMAL(20,1)) AS x UNION ALL SELECT "
         "CAST(-12345678901234567.5 AS DECIMAL(20,1)) UNION ALL SELECT CAST(0 AS DECIMAL(20,1))) q ORDER BY x DESC",
         "0.0|-1234567890123456.7|-12345678901234567.5"},
        {"DISTINCT: equal values are one row",
         "SELECT COUNT(*) FROM (SELECT DISTINCT x FROM (SELECT CAST(12345678901234567.5 AS DECIMAL(20,1)) AS x UNION ALL SELECT "
         "CAST(12345678901234567.5 AS DECIMAL(20,1)) UNION ALL SELECT CAST(2 AS DECIMAL(20,1))) q) r",
         "2"},
        {"GROUP BY: equal values are one group",
         "SELECT COUNT(*) FROM (SELECT CAST(12345678901234567.5 AS DECIMAL(20,1)) AS x UNION ALL SELECT CAST(12345678901234567.5 AS "
         "DECIMAL(20,1))) q GROUP BY x",
         "2"},
    });
}

// What SQLite reads and the server does not: the server's own errors.
TEST(TsqlProbeValues, WhatOnlySqliteReadsIsTheServersError)
{
    TempDatabase db;
    auto c = db.connectIntegrated();  // its maker may make the cases' tables
    // Each text here means something in SQLite: a hidden row id, a blob literal, a postfix null
    // test or a == comparison. On the server each is an error whose number the case expects. 207
    // comes where a word is read as a column the table lacks; 102 or 156 comes where the parser
    // stops. x'41' reads as the column x with a string alias, and with no FROM there is no x. RIDA
    // shows oid as an ordinary name. With 3 = 011 and 5 = 101, XOR gives 110 = 6, AND gives 001 =
    // 1, OR gives 111 = 7, and ~1 in two's complement is -2.
    runProbe(*c, "values: SQLite's own syntax", {
        {"Invalid column name (207): a table has no oid unless it names one", "SELECT oid FROM YKSUS", "E207"},
        {"Invalid column name (207): rowid", "SELECT rowid FROM YKSUS", "E207"},
        {"Invalid column name (207): _rowid_", "SELECT _rowid_ FROM YKSUS", "E207"},
        {"Invalid column name (207): rowid named by the table's alias", "SELECT y.rowid FROM YKSUS y", "E207"},
        {"Invalid column name (207): rowid in WHERE", "SELECT COUNT(*) FROM YKSUS WHERE rowid > 0", "E207"},
        {"A column named oid is a column", "CREATE TABLE RIDA (oid INT); INSERT INTO RIDA VALUES (5); SELECT oid FROM RIDA", "5"},
        {"SELECT: x '41' is the column x with the alias '41' (207)", "SELECT x'41'", "E207"},
        {"SELECT: X '41' likewise", "SELECT X'41'", "E207"},
        {"IS NULL: ISNULL is no postfix operator (102)", "SELECT 1 WHERE NULL ISNULL", "E102"},
        {"IS NOT NULL: NOTNULL is no postfix operator (102)", "SELECT 1 WHERE NULL NOTNULL", "E102"},
        {"IS NOT NULL: NOT NULL after an expression is a syntax error near a keyword (156)", "SELECT 1 WHERE 1 NOT NULL", "E156"},
        {"CAST: a type must follow AS (102)", "SELECT CAST(1 AS)", "E102"},
        {"Comparison operators: == is no operator (102)", "SELECT 1 WHERE 1 == 1", "E102"},
        {"SELECT: a comparison is no expression of the select list (102)", "SELECT 2 > 1", "E102"},
        {"SELECT: = between two constants is no alias (102)", "SELECT 1 = 1", "E102"},
        {"Delimited identifiers are in brackets or double quotes; ` is no delimiter (102)", "SELECT `YksusId` FROM YKSUS", "E102"},
        {"ORDER BY: NULLS FIRST is no clause of it (102)", "SELECT 1 ORDER BY 1 NULLS FIRST", "E102"},
        {"WITH common_table_expression: RECURSIVE is no keyword, it names the expression (102)",
         "WITH RECURSIVE c AS (SELECT 1 AS n) SELECT n FROM c", "E102"},
        {"^ (Bitwise Exclusive OR)", "SELECT 3 ^ 5", "6"},
        {"& (Bitwise AND)", "SELECT 3 & 5", "1"},
        {"| (Bitwise OR)", "SELECT 3 | 5", "7"},
        {"~ (Bitwise NOT)", "SELECT ~1", "-2"},
    });
}

// A column keeps its type however the query that passes it on names it:
// table.column, schema.table.column, in a derived table, in the second of
// two common table expressions, under a list of new names. The type decides
// the quotient's scale, so a column whose type were lost on the way would
// divide as a float. COLLATE over a grouped column is still that column.
TEST(TsqlProbeValues, AColumnKeepsItsTypeThroughTheQueriesThatPassItOn)
{
    // SQL beginning with --columns expects the result's column names instead of its rows, an
    // unnamed expression giving an empty name; SQL beginning with --all expects the message's text
    // after the error number. Under Estonian_CI_AS, 'B' matches b, and Taht's a and A count as one
    // value, so DISTINCT and GROUP BY give 2 from 3 rows. CHARACTER VARYING(2) cuts abc to ab, and
    // 1.236 in DEC(5,2) rounds to 1.24.
    TempDatabase db;
    auto c = db.connectIntegrated();  // its maker may make the cases' tables
    // Hind holds a with 10.00 over 3 and b with 1.00 over 4. Summa / Kogus divides decimal(5,2) by
    // int, whose precision is 10, so the quotient's scale is max(6, 2 + 10 + 1) = 13. 10.00 / 3
    // therefore prints as 3.3333333333333, thirteen threes. Each path a query passes the columns
    // through must give those same thirteen digits. GROUP BY Nimi makes one group a name, hence
    // a,1|b,1.
    runProbe(*c, "values: columns passed on", {
        {"CREATE TABLE", "CREATE TABLE Hind (Nimi VARCHAR(10), Summa DECIMAL(5,2), Kogus INT); "
                         "INSERT INTO Hind VALUES ('a', 10.00, 3), ('b', 1.00, 4)", "ok"},
        {"Precision, scale and length: decimal(5,2) / int has scale max(6, s1 + p2 + 1) = 13",
         "SELECT CONVERT(VARCHAR(30), Summa / Kogus) FROM Hind WHERE Nimi = 'a'", "3.3333333333333"},
        {"FROM derived_table: its columns are those its query names, table.column",
         "SELECT CONVERT(VARCHAR(30), d.Summa / d.Kogus) FROM (SELECT h.Summa, h.Kogus FROM Hind h WHERE h.Nimi = 'a') AS d",
         "3.3333333333333"},
        {"Column names: schema.table.column",
         "SELECT CONVERT(VARCHAR(30), d.Summa / d.Kogus) FROM (SELECT dbo.Hind.Summa, dbo.Hind.Kogus FROM dbo.Hind WHERE Nimi = 'a') AS d",
         "3.3333333333333"},
        {"WITH common_table_expression: a column named by table.column",
         "WITH k AS (SELECT h.Summa, h.Kogus FROM Hind h WHERE h.Nimi = 'a') SELECT CONVERT(VARCHAR(30), Summa / Kogus) FROM k",
         "3.3333333333333"},
        {"WITH common_table_expression: the second of two",
         "WITH e AS (SELECT 1 AS x), k AS (SELECT h.Summa, h.Kogus FROM Hind h WHERE h.Nimi = 'a') "
         "SELECT CONVERT(VARCHAR(30), k.Summa / k.Kogus) FROM k CROSS JOIN e",
         "3.3333333333333"},
        {"WITH common_table_expression: column names listed after its name",
         "WITH k (S, K) AS (SELECT Summa, Kogus FROM Hind WHERE Nimi = 'a') SELECT CONVERT(VARCHAR(30), S / K) FROM k",
         "3.3333333333333"},
        {"GROUP BY: COLLATE over a grouped column in the select list",
         "SELECT Nimi COLLATE Estonian_CI_AS, COUNT(*) FROM Hind GROUP BY Nimi ORDER BY Nimi", "a,1|b,1"},
        {"GROUP BY: COLLATE over a grouped column in ORDER BY",
         "SELECT Nimi, COUNT(*) FROM Hind GROUP BY Nimi ORDER BY Nimi COLLATE Estonian_CI_AS DESC", "b,1|a,1"},
        {"COLLATE: an operator after the collation name takes the collated column, in the select list and in WHERE",
         "SELECT Nimi COLLATE Estonian_CI_AS + '!' FROM Hind WHERE Nimi COLLATE Estonian_CI_AS = 'B'", "b!"},
        {"GROUP BY: a column outside the groups, COLLATE or not (8120)",
         "SELECT Nimi COLLATE Estonian_CI_AS FROM Hind GROUP BY Kogus", "E8120"},
        // The messages name the column as table.column, or alias.column where the table has an alias.
        {"GROUP BY: 8120 names the table and the column",
         "--all\nSELECT Nimi FROM Hind GROUP BY Kogus",
         "E8120: Column 'Hind.Nimi' is invalid in the select list because it is not contained in either an aggregate function or the "
         "GROUP BY clause."},
        {"HAVING: 8121 names the alias and the column",
         "--all\nSELECT h.Kogus FROM Hind h GROUP BY h.Kogus HAVING h.Nimi > ''",
         "E8121: Column 'h.Nimi' is invalid in the HAVING clause because it is not contained in either an aggregate function or the "
         "GROUP BY clause."},
        {"ORDER BY: 8127 names the column in double quotes",
         "--all\nSELECT Kogus FROM Hind GROUP BY Kogus ORDER BY Summa",
         "E8127: Column \"Hind.Summa\" is invalid in the ORDER BY clause because it is not contained in either an aggregate function or "
         "the GROUP BY clause."},
        // Column names of a result: a column's own name however qualified, none for an expression, the alias where one is given.
        {"SELECT: the names of the result's columns",
         "--columns\nSELECT Hind.Nimi, dbo.Hind.Kogus, [Summa], Summa * 2, Summa * 2 AS Kaks, 'x' AS [Tühik sees] FROM dbo.Hind",
         "Nimi,Kogus,Summa,,Kaks,Tühik sees"},
        {"FROM derived_table: its columns keep their names and aliases",
         "--columns\nSELECT * FROM (SELECT h.Nimi, h.Summa AS S FROM Hind h) AS d", "Nimi,S"},
        // Data types: the synonyms of several words; blanks inside a type's parentheses.
        {"Synonyms: double precision is float", "SELECT CAST(1 AS DOUBLE PRECISION) / 4", "0.25"},
        {"Synonyms: character varying is varchar", "SELECT CAST('abc' AS CHARACTER VARYING(2))", "ab"},
        {"Synonyms: national character varying is nvarchar", "SELECT CAST(N'õun' AS NATIONAL CHARACTER VARYING(2))", "õu"},
        {"Synonyms: any blank between the words, a tab or a line break", "SELECT CAST('abcdef' AS CHARACTER\tVARYING(5)), "
                                                                         "CAST('abc' AS NATIONAL\nCHAR\r\nVARYING(2)), "
                                                                         "CONVERT(CHARACTER\tVARYING(4), 'abcdef')",
         "abcde,ab,abcd"},
        {"Synonyms: a column declared with a tab between the words", "CREATE TABLE Tab (T CHARACTER\tVARYING(3)); "
                                                                     "INSERT INTO Tab VALUES ('abc'); SELECT T + '.' FROM Tab",
         "abc."},
        {"... and the catalog reads its type as varchar(3)",
         "SELECT TYPE_NAME(system_type_id), max_length FROM sys.columns WHERE object_id = OBJECT_ID('Tab')", "varchar,3"},
        {"Synonyms: dec is decimal", "SELECT CONVERT(VARCHAR(10), CAST(1.236 AS DEC(5, 2)))", "1.24"},
        {"CAST: blanks in the type's parentheses", "SELECT CONVERT(VARCHAR(10), CAST(1.236 AS DECIMAL ( 5 , 2 ) ))", "1.24"},
        {"WITH common_table_expression: the listed names", "--columns\nWITH k (A, B) AS (SELECT h.Nimi, h.Summa FROM Hind h) SELECT * FROM k",
         "A,B"},
        // CAST and CONVERT: a character input's collation is the output's, however long the output.
        {"CREATE TABLE", "CREATE TABLE Taht (Uks VARCHAR(1) COLLATE Estonian_CI_AS, Nuks NCHAR(1) COLLATE Estonian_CI_AS); "
                         "INSERT INTO Taht VALUES ('a', N'a'), ('A', N'A'), ('b', N'b')", "ok"},
        {"Collation and CAST: a one-character column made longer keeps its case-insensitive collation",
         "SELECT COUNT(DISTINCT CAST(Uks AS VARCHAR(5))), COUNT(DISTINCT CONVERT(NVARCHAR(5), Nuks)) FROM Taht", "2,2"},
        {"Collation and CAST: GROUP BY a one-character column made longer",
         "SELECT COUNT(*) FROM (SELECT CAST(Uks AS VARCHAR(5)) AS u FROM Taht GROUP BY CAST(Uks AS VARCHAR(5))) AS g", "2"},
    });
}
