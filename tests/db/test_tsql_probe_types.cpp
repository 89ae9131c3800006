// What a SELECT means, as a new user tries it from SQL Server's
// documentation: scalar subqueries, grouping, quoted names and aliases, the
// names of result columns, data type precedence in CASE, COALESCE, ISNULL,
// NULLIF, IIF and the set operators, numeric constants, and the aggregates
// over every numeric type. Each case beside the documented rule that gives
// the server's answer.

#include "tests/db/TsqlProbe.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

using tamme::test::TempDatabase;
using tamme::test::probe::runProbe;

namespace {

// Tables of the cases' own, made as plain files are (not through a login
// that may only read and write data).
std::unique_ptr<tamme::db::Connection> connectWithTables(TempDatabase& db)
{
    // PROOVI is left empty, which the INSERT cases of the subquery test count on. ARVUD gets three
    // rows, Nr 1, 2 and 4. The row with Nr 4 holds NULL in every column from Kumnend to Lipp, so
    // aggregates over those columns see two values, and its Pisi 250 and Vaike 32700 sit near the
    // tops of tinyint and smallint. Both other rows hold 5000000000000000000 in Suur, so their
    // sum, 10^19, passes the bigint maximum 9223372036854775807, while row 4's Suur of 1 keeps the
    // sum of rows 2 and 4 in range.
    db.exec(QStringLiteral(
        "CREATE TABLE PROOVI (Nr INT, Tekst NVARCHAR(50) COLLATE Estonian_CI_AS);"
        "CREATE TABLE ARVUD (Nr INT, Pisi TINYINT, Vaike SMALLINT, Suur BIGINT, Kumnend DECIMAL(5,2), Raha MONEY,"
        " VRaha SMALLMONEY, Ujuv FLOAT, Reaal REAL, Lipp BIT, Tekst VARCHAR(5) COLLATE Estonian_CI_AS);"
        "INSERT INTO ARVUD VALUES (1, 10, 100, 5000000000000000000, 1.25, 1.5, 0.25, 0.5, 0.5, 1, 'a'),"
        " (2, 15, 151, 5000000000000000000, 2.5, 2.25, 0.75, 1.25, 1.5, 0, 'b'),"
        " (4, 250, 32700, 1, NULL, NULL, NULL, NULL, NULL, NULL, 'c');"));
    // The caller owns the returned connection. It reaches the two tables made above and also
    // YKSUS, ASUKOHT and YKSTYYP, which the cases read but this helper does not create, so those
    // come with the database itself.
    return db.connect();
}

}  // namespace

// Subqueries: a subquery used as an expression must return one value, or
// none (NULL): more rows raise 512, more columns 116. IN, EXISTS, ANY/SOME/ALL
// and a derived table take many rows.
TEST(TsqlProbeTypes, ScalarSubqueriesReturnOneValueWhereverTheyStand)
{
    // Declared before the connection, so C++ destroys the connection first and it never outlives
    // the database it was opened on; the same order holds in every test below.
    TempDatabase db;
    // The subquery cases read YKSUS rows with YksusId 100, 110, 111 and 120 and two ASUKOHT rows
    // tied to 100 and 111, as the correlated count 100,1|110,0|111,1|120,0 shows. So IN finds 2, >
    // ALL keeps only 120 (above the largest, 111), < SOME keeps 100 and 110, and > MIN(YksusId) of
    // ASUKOHT, which is 100, keeps three rows.
    auto c = connectWithTables(db);
    // One text shared by every case that expects error 512, so they all cite the same rule and
    // only the query differs from case to case.
    const char* const rule512 = "Subqueries: a subquery used as an expression returns one value; more rows raise 512";
    // Each case holds the rule it checks, a statement and the expected answer; a five-item case
    // adds a query run afterward with its own expected answer, which shows whether the statement
    // changed the data. Answers list rows with | and columns with commas, with NULL for a null, E
    // and a number for an error, and ok for a statement that succeeds. The two INSERT cases depend
    // on their order: PROOVI must still count 0 after the failed INSERT, and then SELECT Nr must
    // return the single row 120, the MAX of YksusId.
    runProbe(*c, "scalar subqueries", {
        {rule512, "SELECT (SELECT YksusId FROM YKSUS)", "E512"},
        {"Subqueries: one row is its value", "SELECT (SELECT Nimetus FROM YKSUS WHERE YksusId = 111)", "EMO vastuvõtt"},
        {"Subqueries: no row is NULL", "SELECT (SELECT Nimetus FROM YKSUS WHERE YksusId = 1)", "NULL"},
        {rule512, "SELECT COUNT(*) FROM YKSUS WHERE YksusId = (SELECT YksusId FROM ASUKOHT)", "E512"},
        {"Comparison operators with a subquery of one value", "SELECT COUNT(*) FROM YKSUS WHERE YksusId > (SELECT MIN(YksusId) FROM ASUKOHT)", "3"},
        {"IN: a subquery of many rows", "SELECT COUNT(*) FROM YKSUS WHERE YksusId IN (SELECT YksusId FROM ASUKOHT)", "2"},
        {"NOT IN: a subquery of many rows", "SELECT COUNT(*) FROM YKSUS WHERE YksusId NOT IN (SELECT YksusId FROM ASUKOHT)", "2"},
        {"EXISTS: a correlated subquery of many rows",
         "SELECT COUNT(*) FROM YKSUS y WHERE EXISTS (SELECT * FROM ASUKOHT a WHERE a.YksusId = y.YksusId)", "2"},
        {"NOT EXISTS", "SELECT COUNT(*) FROM YKSUS WHERE NOT EXISTS (SELECT 1 FROM ASUKOHT a WHERE a.YksusId = YKSUS.YksusId)", "2"},
        {"UPDATE: SET column = subquery of several rows raises 512 and changes nothing",
         "UPDATE YKSUS SET Email = (SELECT Aadress FROM ASUKOHT) WHERE YksusId = 100", "E512",
         "SELECT Email FROM YKSUS WHERE YksusId = 100", "info@tamme.example"},
        {"UPDATE: SET column = correlated subquery of one row",
         "UPDATE YKSUS SET Telefon = (SELECT a.Fax FROM ASUKOHT a WHERE a.YksusId = YKSUS.YksusId) WHERE YksusId = 100", "ok",
         "SELECT Telefon FROM YKSUS WHERE YksusId = 100", "+372 600 1001"},
        {"INSERT: a VALUES subquery of several rows raises 512 and inserts nothing",
         "INSERT INTO PROOVI (Nr) VALUES ((SELECT YksusId FROM YKSUS))", "E512", "SELECT COUNT(*) FROM PROOVI", "0"},
        {"INSERT: a VALUES subquery of one row", "INSERT INTO PROOVI (Nr) VALUES ((SELECT MAX(YksusId) FROM YKSUS))", "ok",
         "SELECT Nr FROM PROOVI", "120"},
        {rule512, "SELECT CASE WHEN (SELECT YksusId FROM ASUKOHT) > 0 THEN 1 ELSE 0 END", "E512"},
        {rule512, "SELECT CASE WHEN 1 = 1 THEN (SELECT Aadress FROM ASUKOHT) END", "E512"},
        {rule512, "SELECT ISNULL((SELECT Fax FROM ASUKOHT), 'x')", "E512"},
        {"Subqueries: a function's argument", "SELECT LEN((SELECT PostiIndeks FROM ASUKOHT WHERE AsukohtId = 1))", "5"},
        {"HAVING compared with a subquery of one value",
         "SELECT YksTypId FROM YKSUS GROUP BY YksTypId HAVING COUNT(*) = (SELECT COUNT(*) FROM ASUKOHT)", "2"},
        {rule512, "SELECT YksTypId FROM YKSUS GROUP BY YksTypId HAVING YksTypId = (SELECT YksusId FROM ASUKOHT)", "E512"},
        {"Correlated subqueries in the select list: one value per row",
         "SELECT y.YksusId, (SELECT COUNT(*) FROM ASUKOHT a WHERE a.YksusId = y.YksusId) FROM YKSUS y ORDER BY y.YksusId",
         "100,1|110,0|111,1|120,0"},
        {rule512, "SELECT y.YksusId, (SELECT a.AsukohtId FROM ASUKOHT a WHERE a.YksusId >= y.YksusId) FROM YKSUS y ORDER BY y.YksusId",
         "E512"},
        {"Subqueries: one expression in the select list unless introduced with EXISTS (116)",
         "SELECT (SELECT YksusId, Nimetus FROM YKSUS WHERE YksusId = 100)", "E116"},
        {"= ANY: true when equal to any value of the subquery",
         "SELECT COUNT(*) FROM YKSUS WHERE YksusId = ANY (SELECT YksusId FROM ASUKOHT)", "2"},
        {"> ALL: greater than every value of the subquery",
         "SELECT COUNT(*) FROM YKSUS WHERE YksusId > ALL (SELECT YksusId FROM ASUKOHT)", "1"},
        {"< SOME: less than some value of the subquery",
         "SELECT COUNT(*) FROM YKSUS WHERE YksusId < SOME (SELECT YksusId FROM ASUKOHT)", "2"},
        {"> ALL: TRUE for a subquery of no rows", "SELECT COUNT(*) FROM YKSUS WHERE YksusId > ALL (SELECT YksusId FROM ASUKOHT WHERE 1 = 0)", "4"},
        {"<> ALL: a NULL among the values leaves the comparison UNKNOWN",
         "SELECT COUNT(*) FROM YKSUS WHERE YlemYksusId <> ALL (SELECT YlemYksusId FROM YKSUS)", "0"},
        {">= ALL: an aggregate compared with the groups' aggregates",
         "SELECT YksTypId FROM YKSUS GROUP BY YksTypId HAVING COUNT(*) >= ALL (SELECT COUNT(*) FROM YKSUS GROUP BY YksTypId)", "2"},
        {rule512, "DECLARE @v INT; SELECT @v = (SELECT YksusId FROM YKSUS); SELECT @v", "E512"},
        {rule512, "DECLARE @v INT; SET @v = (SELECT YksusId FROM YKSUS) + 1", "E512"},
        {rule512, "IF (SELECT YksusId FROM ASUKOHT) > 0 SELECT 'jah' ELSE SELECT 'ei'", "E512"},
        {rule512, "SELECT 1 + (SELECT YksusId FROM ASUKOHT)", "E512"},
        {rule512, "SELECT COUNT(*) FROM YKSUS WHERE YksusId BETWEEN (SELECT YksusId FROM ASUKOHT) AND 200", "E512"},
        {rule512, "SELECT COUNT(*) FROM YKSUS WHERE Nimetus LIKE (SELECT Aadress FROM ASUKOHT)", "E512"},
        {rule512, "SELECT (SELECT 1 UNION SELECT 2)", "E512"},
        {"UNION removes duplicates: one row is one value", "SELECT (SELECT 1 UNION SELECT 1)", "1"},
        {"DISTINCT leaves one row", "SELECT (SELECT DISTINCT PostiIndeks FROM ASUKOHT)", "50410"},
        {"TOP 1 leaves one row", "SELECT (SELECT TOP 1 YksusId FROM YKSUS ORDER BY YksusId DESC)", "120"},
        {"Subqueries in an expression", "SELECT (SELECT COUNT(*) FROM YKSUS) + (SELECT COUNT(*) FROM ASUKOHT)", "6"},
        {"Comparison with the subquery on the left",
         "SELECT COUNT(*) FROM YKSUS WHERE (SELECT YksusId FROM ASUKOHT WHERE AsukohtId = 2) = YksusId", "1"},
        {"A derived table has many rows", "SELECT COUNT(*) FROM (SELECT YksusId FROM YKSUS) t", "4"},
        {"A nested subquery of one value", "SELECT MAX(YksusId) FROM YKSUS WHERE YksusId < (SELECT MAX(YksusId) FROM YKSUS)", "111"},
    });
}

// SELECT - GROUP BY: each column outside an aggregate in the select list
// (8120), HAVING (8121) or ORDER BY (8127) must be in the GROUP BY clause; an
// aggregate without GROUP BY makes the whole table one group.
TEST(TsqlProbeTypes, GroupedQueriesNameOnlyGroupedColumnsOutsideAggregates)
{
    TempDatabase db;
    auto c = connectWithTables(db);
    // Shared by the cases that expect 8120, whether the ungrouped column stands beside a GROUP BY,
    // beside an aggregate with no GROUP BY, in a join or behind SELECT *.
    const char* const rule8120 = "GROUP BY: a column of the select list must be grouped or aggregated (8120)";
    // YKSUS has YksTypId 1 once, 2 twice and 3 once, which fixes most answers. GROUP BY YksTypId +
    // 1 gives 2,1|3,2|4,1. ORDER BY COUNT(*) DESC, YksTypId puts 2 first and breaks the tie
    // between 1 and 3 by YksTypId, and HAVING COUNT(*) > 1 keeps only 2,2. ISNULL(YlemYksusId, 0)
    // yields 0 once, 100 twice and 110 once. VRegi is NULL in all four rows, so YEAR(VRegi) forms
    // one NULL group of 4. The outer-reference case adds each type to MAX(AsukohtId), which is 2.
    runProbe(*c, "grouping", {
        {rule8120, "SELECT Nimetus, COUNT(*) FROM YKSUS GROUP BY YksTypId", "E8120"},
        {rule8120, "SELECT Nimetus, COUNT(*) FROM YKSUS", "E8120"},
        {"GROUP BY: one row per group", "SELECT YksTypId, COUNT(*) FROM YKSUS GROUP BY YksTypId ORDER BY YksTypId", "1,1|2,2|3,1"},
        {"HAVING: a column must be grouped or aggregated (8121)",
         "SELECT YksTypId, COUNT(*) FROM YKSUS GROUP BY YksTypId HAVING Nimetus > ''", "E8121"},
        {"ORDER BY: a column must be grouped or aggregated (8127)",
         "SELECT YksTypId FROM YKSUS GROUP BY YksTypId ORDER BY Nimetus", "E8127"},
        {"GROUP BY: an expression of a grouped column", "SELECT YksTypId * 10 AS k FROM YKSUS GROUP BY YksTypId ORDER BY k", "10|20|30"},
        {"GROUP BY an expression: the same expression in the select list",
         "SELECT YksTypId + 1, COUNT(*) FROM YKSUS GROUP BY YksTypId + 1 ORDER BY 1", "2,1|3,2|4,1"},
        {rule8120, "SELECT YksTypId FROM YKSUS GROUP BY YksTypId + 1", "E8120"},
        {"Aggregates: a constant beside them", "SELECT COUNT(*), 'kokku' FROM YKSUS", "4,kokku"},
        {"HAVING without GROUP BY: the table is one group", "SELECT MAX(YksusId) FROM YKSUS HAVING COUNT(*) > 1", "120"},
        {rule8120, "SELECT YksusId FROM YKSUS HAVING COUNT(*) > 1", "E8120"},
        {rule8120, "SELECT y.YksTypId, t.Nimetus, COUNT(*) FROM YKSUS y JOIN YKSTYYP t ON t.YksTypId = y.YksTypId GROUP BY y.YksTypId",
         "E8120"},
        {"GROUP BY a column of a joined table",
         "SELECT t.Nimetus, COUNT(*) FROM YKSUS y JOIN YKSTYYP t ON t.YksTypId = y.YksTypId GROUP BY t.Nimetus ORDER BY t.Nimetus",
         "Osakond,2|Raviasutus,1|Vastuvõtuüksus,1"},
        {"GROUP BY: a column alias of the select list cannot be used (207)", "SELECT YksTypId AS t FROM YKSUS GROUP BY t", "E207"},
        {rule8120, "SELECT * FROM YKSTYYP GROUP BY YksTypId", "E8120"},
        {"ORDER BY an aggregate of the groups", "SELECT YksTypId FROM YKSUS GROUP BY YksTypId ORDER BY COUNT(*) DESC, YksTypId", "2|1|3"},
        {"HAVING COUNT(*)", "SELECT YksTypId, COUNT(*) AS n FROM YKSUS GROUP BY YksTypId HAVING COUNT(*) > 1", "2,2"},
        {"OVER: a windowed aggregate does not group the rows",
         "SELECT Nimetus, COUNT(*) OVER () FROM YKSTYYP ORDER BY Nimetus", "Osakond,3|Raviasutus,3|Vastuvõtuüksus,3"},
        {"GROUP BY a function of a column",
         "SELECT ISNULL(YlemYksusId, 0), COUNT(*) FROM YKSUS GROUP BY ISNULL(YlemYksusId, 0) ORDER BY 1", "0,1|100,2|110,1"},
        {"GROUP BY: NULLs are one group", "SELECT YEAR(VRegi), COUNT(*) FROM YKSUS GROUP BY YEAR(VRegi)", "NULL,4"},
        {"ORDER BY a grouped column left out of the select list",
         "SELECT COUNT(*) FROM YKSUS GROUP BY YksTypId ORDER BY YksTypId", "1|2|1"},
        {"An aggregate may not appear in the WHERE clause (147)", "SELECT MAX(Nimetus) FROM YKSUS WHERE COUNT(*) > 1", "E147"},
        {"A subquery without outer references beside the groups",
         "SELECT YksTypId, (SELECT COUNT(*) FROM ASUKOHT) FROM YKSUS GROUP BY YksTypId ORDER BY YksTypId", "1,2|2,2|3,2"},
        {"SELECT DISTINCT", "SELECT DISTINCT YksTypId FROM YKSUS ORDER BY YksTypId", "1|2|3"},
        {"A subquery's outer reference to a grouped column",
         "SELECT y.YksTypId, (SELECT MAX(a.AsukohtId) + y.YksTypId FROM ASUKOHT a) FROM YKSUS y GROUP BY y.YksTypId ORDER BY 1",
         "1,3|2,4|3,5"},
    });
}

// SET QUOTED_IDENTIFIER ON (the ODBC default): double quotes delimit
// identifiers. SELECT clause: column_alias with AS, without it, as a string,
// and column_alias = expression. An expression without an alias has no name.
TEST(TsqlProbeTypes, QuotedNamesAliasesAndTheNamesOfResultColumns)
{
    // YKSUS row 100 is named Tamme Haigla SA, and YKSTYYP types 1, 2 and 3 are Raviasutus, Osakond
    // and Vastuvõtuüksus; the cases below read these values.
    TempDatabase db;
    auto c = connectWithTables(db);
    // When --columns heads the statement, the expected answer is the result's column names joined
    // by commas, and an unnamed column leaves its field empty. So SELECT x = 1, 2 AS y, 3 gives
    // x,y, and SELECT 1 + 1, Nimetus, y.Profiil gives ,Nimetus,Profiil. The CAST and CONVERT cases
    // show that the name is lost even when the type does not change, while plain parentheses keep
    // it. The ORDER BY 2 DESC case sorts by the converted Telefon text, so +372 600 1113 comes
    // before +372 600 1000.
    runProbe(*c, "names and aliases", {
        {"QUOTED_IDENTIFIER ON: \"name\" is a column; an unknown one is 207", "SELECT \"Puudub\" FROM YKSUS", "E207"},
        {"QUOTED_IDENTIFIER ON: \"name\" is a column", "SELECT \"Nimetus\" FROM YKSUS WHERE \"YksusId\" = 100", "Tamme Haigla SA"},
        {"QUOTED_IDENTIFIER ON: a double-quoted text is no string literal (207)",
         "SELECT COUNT(*) FROM YKSUS WHERE Profiil = \"EMO\"", "E207"},
        {"SET QUOTED_IDENTIFIER ON", "SET QUOTED_IDENTIFIER ON; SELECT \"YksTypId\" FROM YKSTYYP WHERE YksTypId = 1", "1"},
        {"Delimited identifiers: a table alias in double quotes",
         "SELECT \"t\".\"Nimetus\" FROM YKSTYYP \"t\" WHERE \"t\".\"YksTypId\" = 3", "Vastuvõtuüksus"},
        {"Delimited identifiers in brackets", "SELECT [Nimetus] FROM YKSTYYP WHERE YksTypId = 2", "Osakond"},
        {"SELECT clause: column_alias = expression", "SELECT Nimi = Nimetus FROM YKSUS WHERE YksusId = 100", "Tamme Haigla SA"},
        {"SELECT clause: column_alias = expression names the column", "--columns\nSELECT Nimi = Nimetus FROM YKSUS WHERE YksusId = 100", "Nimi"},
        {"SELECT clause: column_alias = expression", "SELECT x = CAST(1 AS SMALLINT)", "1"},
        {"SELECT clause: 'column_alias' = expression", "--columns\nSELECT 'Nimi' = Nimetus FROM YKSTYYP WHERE YksTypId = 2", "Nimi"},
        {"SELECT clause: column_alias = expression, ordered by the alias", "SELECT k = YksTypId * 2 FROM YKSTYYP ORDER BY k DESC", "6|4|2"},
        {"SELECT clause: AS 'column_alias'", "--columns\nSELECT Nimetus AS 'Üksuse nimi' FROM YKSUS WHERE YksusId = 100", "Üksuse nimi"},
        {"SELECT clause: an alias without AS, in brackets, in double quotes",
         "--columns\nSELECT Nimetus Nimi, YksusId AS [Id], Profiil AS \"P\" FROM YKSUS WHERE YksusId = 100", "Nimi,Id,P"},
        {"SELECT clause: an alias in double quotes without AS", "SELECT Nimetus \"Nimi\" FROM YKSTYYP WHERE YksTypId = 1", "Raviasutus"},
        {"ORDER BY a double-quoted alias", "SELECT Nimetus AS \"Nimi\" FROM YKSTYYP ORDER BY \"Nimi\"", "Osakond|Raviasutus|Vastuvõtuüksus"},
        {"A computed column without an alias has no name; a column keeps its own",
         "--columns\nSELECT 1 + 1, Nimetus, y.Profiil FROM YKSUS y WHERE YksusId = 100", ",Nimetus,Profiil"},
        {"A function without an alias has no name", "--columns\nSELECT RIGHT(1.50, 2), @@VERSION", ","},
        {"An aggregate without an alias has no name", "--columns\nSELECT COUNT(*), MAX(YksusId) AS Suurim FROM YKSUS", ",Suurim"},
        {"CAST without an alias has no name", "--columns\nSELECT CAST(YksusId AS VARCHAR(10)) FROM YKSUS WHERE YksusId = 100", ""},
        {"A CAST or CONVERT that changes nothing has no name either; a column in parentheses keeps its own",
         "--columns\nSELECT CAST(PostiIndeks AS VARCHAR(10)), CONVERT(VARCHAR(10), a.PostiIndeks), (PostiIndeks)"
         " FROM ASUKOHT a WHERE AsukohtId = 1", ",,PostiIndeks"},
        {"A CAST that changes nothing, its value and its order as the column's",
         "SELECT CAST(PostiIndeks AS VARCHAR(10)), CONVERT(VARCHAR(30), Telefon) FROM ASUKOHT ORDER BY 2 DESC",
         "50410,+372 600 1113|50410,+372 600 1000"},
        {"GETDATE() without an alias has no name", "--columns\nSELECT GETDATE()", ""},
        {"SYSTEM_USER without an alias has no name", "--columns\nSELECT SYSTEM_USER", ""},
        {"UNION: the column names are the first query's", "--columns\nSELECT 'a' AS x UNION ALL SELECT 'b' AS y", "x"},
        {"SELECT *: the table's columns", "--columns\nSELECT * FROM YKSTYYP WHERE YksTypId = 1", "YksTypId,Nimetus"},
        {"A derived table's alias names the column", "--columns\nSELECT x FROM (SELECT 1 + 1 AS x) t", "x"},
        {"SELECT DISTINCT with an alias", "--columns\nSELECT DISTINCT Nimetus AS n FROM YKSTYYP", "n"},
        {"An alias in brackets", "--columns\nSELECT COUNT(*) AS [Arv] FROM YKSTYYP", "Arv"},
        {"SELECT clause: each item its own way", "--columns\nSELECT x = 1, 2 AS y, 3", "x,y,"},
    });
}

// Data type precedence: CASE, COALESCE and IIF answer in the type of highest
// precedence among their results, ISNULL in its first argument's, NULLIF in
// its first argument's after comparing as = does; a value that does not
// convert to it fails (245).
TEST(TsqlProbeTypes, ConditionalExpressionsAnswerInTheirDocumentedType)
{
    // Which branch runs matters as much as the types. The cases taken with 1 = 0, or with a first
    // argument that is not NULL, answer without converting the other value, and the same values
    // taken the other way fail with 245.
    TempDatabase db;
    auto c = connectWithTables(db);
    // The precedence shown here puts datetime above varchar, decimal above int, int above text,
    // and nvarchar above varchar, so text meeting a number converts to the number. Worked cases:
    // CASE over 1 and 2.5 answers in decimal(2,1), so 1 prints as 1.0. ISNULL(CAST(NULL AS
    // VARCHAR(2)), 123) must fit three digits into varchar(2), which gives *. IIF(1 = 1, '5', 2.5)
    // turns '5' into 5.0. Email is a set varchar for YksusId 100 and NULL for 110.
    runProbe(*c, "conditional expressions", {
        {"CASE: the result type is the highest precedence of the results; 'a' is no int (245)",
         "SELECT CASE WHEN 1 = 1 THEN 'a' ELSE 1 END", "E245"},
        {"CASE: a result that is not returned is not converted", "SELECT CASE WHEN 1 = 0 THEN 'a' ELSE 1 END", "1"},
        {"CASE: the text result converts to int", "SELECT CASE WHEN 1 = 1 THEN '07' ELSE 1 END", "7"},
        {"CASE: int and decimal(2,1) answer in decimal", "SELECT CONVERT(VARCHAR(10), CASE WHEN 1 = 1 THEN 1 ELSE 2.5 END)", "1.0"},
        {"CASE: datetime outranks varchar", "SELECT CASE WHEN 1 = 0 THEN GETDATE() ELSE '20240115' END", "2024-01-15T00:00:00.000"},
        {"Simple CASE: the results' type is int; 'x' is no int (245)", "SELECT CASE 1 WHEN 1 THEN 'x' WHEN 2 THEN 2 END", "E245"},
        {"CASE: NULL takes the other result's type", "SELECT CASE WHEN 1 = 1 THEN 1 ELSE NULL END", "1"},
        {"CASE: a result other than the NULL constant is needed (8133)", "SELECT CASE WHEN 1 = 1 THEN NULL END", "E8133"},
        {"COALESCE: an argument other than the NULL constant is needed (4127)", "SELECT COALESCE(NULL, NULL)", "E4127"},
        {"CASE: nvarchar and varchar", "SELECT CASE WHEN 1 = 1 THEN N'õ' ELSE 'a' END", "õ"},
        {"COALESCE: the type of highest precedence; 'a' is no int (245)", "SELECT COALESCE(NULL, 'a', 1)", "E245"},
        {"COALESCE: the text converts to int", "SELECT COALESCE('07', 1)", "7"},
        {"COALESCE: the first value that is not NULL", "SELECT COALESCE(NULL, NULL, 'b')", "b"},
        {"COALESCE: the later values are not converted once one is found", "SELECT COALESCE(1, 'a')", "1"},
        {"COALESCE: decimal(5,2) and int answer in decimal", "SELECT CONVERT(VARCHAR(20), COALESCE(CAST(1 AS DECIMAL(5,2)), 2))", "1.00"},
        {"COALESCE: a varchar column meets an int (245)", "SELECT COALESCE(Email, YksusId) FROM YKSUS WHERE YksusId = 100", "E245"},
        {"COALESCE: a NULL varchar column gives way to the int", "SELECT COALESCE(Email, YksusId) FROM YKSUS WHERE YksusId = 110", "110"},
        {"ISNULL: the replacement converts to the first argument's int (245)", "SELECT ISNULL(CAST(NULL AS INT), 'a')", "E245"},
        {"ISNULL: the replacement converts to the first argument's varchar", "SELECT ISNULL(Email, 0) FROM YKSUS WHERE YksusId = 110", "0"},
        {"ISNULL: NULL first answers the replacement", "SELECT ISNULL(NULL, 'abc')", "abc"},
        {"ISNULL: an int too long for varchar(2) is *", "SELECT ISNULL(CAST(NULL AS VARCHAR(2)), 123)", "*"},
        {"NULLIF: compared as =, the text converts to int", "SELECT NULLIF(1, '1')", "NULL"},
        {"NULLIF: compared as =, 'a' is no int (245)", "SELECT NULLIF('a', 1)", "E245"},
        {"NULLIF: compared in the database's case-insensitive collation", "SELECT NULLIF('a', 'A')", "NULL"},
        {"NULLIF: the first argument when they differ", "SELECT NULLIF(N'õ', N'o')", "õ"},
        {"IIF: as CASE; 'a' is no int (245)", "SELECT IIF(1 = 1, 'a', 1)", "E245"},
        {"IIF: the false value", "SELECT IIF(1 = 0, 'a', 2)", "2"},
        {"IIF: varchar and decimal(2,1) answer in decimal", "SELECT CONVERT(VARCHAR(10), IIF(1 = 1, '5', 2.5))", "5.0"},
    });
}

// Set operators: UNION [ALL], EXCEPT and INTERSECT combine queries of as
// many columns (205), each column in the type of highest precedence of its
// queries' (245 where a value does not convert), named by the first query;
// INTERSECT is evaluated before UNION and EXCEPT.
TEST(TsqlProbeTypes, SetOperatorsCombineColumnsByDataTypePrecedence)
{
    TempDatabase db;
    auto c = connectWithTables(db);
    // YKSUS holds types 1, 2, 2 and 3, and YKSTYYP holds 1, 2 and 3, so UNION ALL counts 4 + 3 = 7
    // rows. The EXCEPT of YKSUS rows with YksTypId <> 2 leaves {1, 2, 3} minus {1, 3}, which is 2.
    // Precedence traced: 1 UNION ALL (2 INTERSECT 2) is 1|2, and 3 EXCEPT (3 INTERSECT 4) removes
    // an empty set, leaving 3. 2 EXCEPT 1 UNION 1 runs left to right, giving {2} and then {1, 2}.
    // The EXCEPT of 1 and '1' expects no row at all.
    runProbe(*c, "set operators", {
        {"UNION: int outranks varchar; 'a' is no int (245)", "SELECT 'a' UNION ALL SELECT 1", "E245"},
        {"UNION: '1' converts to int and equals 1", "SELECT '1' UNION SELECT 1", "1"},
        {"UNION: the column is int", "SELECT 1 UNION SELECT '2' ORDER BY 1", "1|2"},
        {"EXCEPT: '1' converts to int and equals 1", "SELECT 1 EXCEPT SELECT '1'", ""},
        {"INTERSECT: '1' converts to int and equals 1", "SELECT 1 INTERSECT SELECT '1'", "1"},
        {"UNION: an nvarchar column meets an int (245)",
         "SELECT Nimetus FROM YKSTYYP WHERE YksTypId = 1 UNION ALL SELECT YksTypId FROM YKSTYYP WHERE YksTypId = 2", "E245"},
        {"UNION: int and decimal(2,1) answer in decimal",
         "SELECT CONVERT(VARCHAR(10), x) FROM (SELECT 1 AS x UNION ALL SELECT 2.5) t ORDER BY x", "1.0|2.5"},
        {"UNION: tinyint and int answer in int", "SELECT CAST(1 AS TINYINT) UNION ALL SELECT 300", "1|300"},
        {"UNION: decimal(2,1) and decimal(3,2) answer in decimal(3,2), summed in decimal(38,2)",
         "SELECT SUM(x) FROM (SELECT 1.5 AS x UNION ALL SELECT 2.25) t", "3.75"},
        {"UNION: datetime outranks varchar; 'x' is no date (241)", "SELECT CAST('20240115' AS DATETIME) UNION ALL SELECT 'x'", "E241"},
        {"UNION: NULL takes the column's type", "SELECT 1 UNION ALL SELECT NULL", "1|NULL"},
        {"INTERSECT of two tables", "SELECT YksTypId FROM YKSUS INTERSECT SELECT YksTypId FROM YKSTYYP ORDER BY 1", "1|2|3"},
        {"EXCEPT: the distinct rows of the left not in the right",
         "SELECT YksTypId FROM YKSTYYP EXCEPT SELECT YksTypId FROM YKSUS WHERE YksTypId <> 2", "2"},
        {"UNION: distinct rows", "SELECT YksTypId FROM YKSUS UNION SELECT YksTypId FROM YKSTYYP ORDER BY 1", "1|2|3"},
        {"UNION ALL keeps duplicates", "SELECT COUNT(*) FROM (SELECT YksTypId FROM YKSUS UNION ALL SELECT YksTypId FROM YKSTYYP) t", "7"},
        {"UNION: an equal number of expressions (205)", "SELECT 1, 2 UNION SELECT 3", "E205"},
        {"UNION: ORDER BY the first query's alias", "SELECT 'a' AS x UNION ALL SELECT 'b' ORDER BY x DESC", "b|a"},
        {"UNION: text in the database's order", "SELECT x FROM (SELECT 'a' AS x UNION ALL SELECT N'ä') t ORDER BY x", "a|ä"},
        {"EXCEPT, then ORDER BY", "SELECT YksTypId FROM YKSUS EXCEPT SELECT 9 ORDER BY YksTypId DESC", "3|2|1"},
        {"INTERSECT before UNION: 1 UNION ALL (2 INTERSECT 2)", "SELECT 1 UNION ALL SELECT 2 INTERSECT SELECT 2", "1|2"},
        {"INTERSECT before EXCEPT: 3 EXCEPT (3 INTERSECT 4)", "SELECT 3 EXCEPT SELECT 3 INTERSECT SELECT 4", "3"},
        {"EXCEPT and UNION from left to right", "SELECT 2 EXCEPT SELECT 1 UNION SELECT 1 ORDER BY 1", "1|2"},
        {"UNION: the first query names the columns", "--columns\nSELECT YksTypId AS Tyyp, Nimetus FROM YKSTYYP UNION SELECT 9, 'x'",
         "Tyyp,Nimetus"},
    });
}

// Constants: an integer constant beyond int is a numeric of as many digits
// (decimal and numeric: precision up to 38), exact, not a bigint or a float.
TEST(TsqlProbeTypes, NumericConstantsAreExactNumerics)
{
    // None of these cases reads a table, so each answer depends only on how the server types the
    // constants written in the query.
    TempDatabase db;
    auto c = connectWithTables(db);
    // 9223372036854775807 is the bigint maximum, so those digits cast to BIGINT succeed, while
    // 12345678901234567891 fails with 8115. Adding 1 to the maximum as a numeric gives
    // 9223372036854775808 without overflow. In 2147483647 + 2147483648 only the first fits int,
    // and the sum 4294967295 is exact. 99999999999999999999 + 1 needs 21 digits, one more than
    // either operand. LEN counts the 20 digits of the constant.
    runProbe(*c, "numeric constants", {
        {"Constants: an integer beyond bigint is an exact numeric", "SELECT CONVERT(VARCHAR(30), 12345678901234567891)", "12345678901234567891"},
        {"Constants: a negative one", "SELECT CONVERT(VARCHAR(30), -12345678901234567891)", "-12345678901234567891"},
        {"Constants: numeric(19,0) + 1 is numeric(20,0)", "SELECT CONVERT(VARCHAR(30), 9223372036854775807 + 1)", "9223372036854775808"},
        {"Constants: 38 digits", "SELECT CONVERT(VARCHAR(50), 12345678901234567890123456789012345678)",
         "12345678901234567890123456789012345678"},
        {"Precision, scale and length: e1 + e2 grows by one digit", "SELECT CONVERT(VARCHAR(40), 99999999999999999999 + 1)",
         "100000000000000000000"},
        {"Constants: exact subtraction", "SELECT CONVERT(VARCHAR(30), 12345678901234567891 - 12345678901234567890)", "1"},
        {"Constants: exact comparison", "SELECT CASE WHEN 12345678901234567891 > 12345678901234567890 THEN 1 ELSE 0 END", "1"},
        {"Constants: a decimal constant keeps all its digits", "SELECT CONVERT(VARCHAR(30), 0.1234567890123456789)",
         "0.1234567890123456789"},
        {"Constants: 4294967296 is numeric(10,0), divided as a decimal of scale max(6, s1 + p2 + 1)", "SELECT 4294967296 / 3", "1431655765.333333"},
        {"Constants: int + numeric(10,0)", "SELECT 2147483647 + 2147483648", "4294967295"},
        {"LEN of a numeric constant", "SELECT LEN(12345678901234567891)", "20"},
        {"CAST: numeric(20,0) overflows bigint (8115)", "SELECT CAST(12345678901234567891 AS BIGINT)", "E8115"},
        {"CAST: numeric(19,0) to bigint", "SELECT CAST(9223372036854775807 AS BIGINT)", "9223372036854775807"},
        {"CAST: numeric(20,0) to decimal(38,2)", "SELECT CONVERT(VARCHAR(40), CAST(12345678901234567891 AS DECIMAL(38,2)))",
         "12345678901234567891.00"},
    });
}

// Aggregate functions over every numeric type, with the return types of
// SUM, AVG, MIN/MAX, COUNT, COUNT_BIG, STDEV, STDEVP, VAR and VARP.
TEST(TsqlProbeTypes, AggregatesAnswerInTheirReturnTypes)
{
    // Ujuv holds 0.5 and 1.25 and Reaal holds 0.5 and 1.5, values exact in binary floating point.
    // So SUM(Ujuv) = 1.75, AVG(Reaal) = 1 and SUM(Reaal * 2) = 1 + 3 = 4 print without rounding
    // digits.
    TempDatabase db;
    auto c = connectWithTables(db);
    // Traced over ARVUD: Pisi sums 10 + 15 + 250 = 275, and over rows 1 and 2 averages 25 / 2, cut
    // to the int 12. Vaike sums to 32951, above the smallint maximum 32767, and averages 251 / 2 =
    // 125. Suur of rows 2 and 4 gives 5000000000000000001, halved to 2500000000000000000. Kumnend
    // and Raha skip row 4's NULL, so AVG divides 3.75 by 2, not 3. Nr is 1, 2 and 4 with mean 7/3,
    // and squared deviations sum to 42/9, so VAR divides by 2 (2.3333) and VARP by 3 (1.5556).
    runProbe(*c, "aggregates", {
        {"SUM: tinyint sums to int", "SELECT SUM(Pisi) FROM ARVUD", "275"},
        {"AVG: tinyint averages to int", "SELECT AVG(Pisi) FROM ARVUD WHERE Nr < 4", "12"},
        {"SUM: int divides as int", "SELECT SUM(Pisi) / 100 FROM ARVUD", "2"},
        {"SUM: smallint sums to int", "SELECT SUM(Vaike) FROM ARVUD", "32951"},
        {"AVG: smallint averages to int", "SELECT AVG(Vaike) FROM ARVUD WHERE Nr < 4", "125"},
        {"SUM of smallint divides as int", "SELECT SUM(Vaike) / 2 FROM ARVUD", "16475"},
        {"SUM: bigint overflows (8115)", "SELECT SUM(Suur) FROM ARVUD WHERE Nr < 4", "E8115"},
        {"SUM: bigint", "SELECT SUM(Suur) FROM ARVUD WHERE Nr > 1", "5000000000000000001"},
        {"AVG: bigint averages to bigint", "SELECT AVG(Suur) FROM ARVUD WHERE Nr > 1", "2500000000000000000"},
        {"SUM DISTINCT: bigint", "SELECT SUM(DISTINCT Suur) FROM ARVUD", "5000000000000000001"},
        {"SUM: decimal(5,2) sums to decimal(38,2)", "SELECT CONVERT(VARCHAR(40), SUM(Kumnend)) FROM ARVUD", "3.75"},
        {"AVG: decimal(5,2) averages to decimal(38,6)", "SELECT CONVERT(VARCHAR(40), AVG(Kumnend)) FROM ARVUD", "1.875000"},
        {"SUM: money sums to money", "SELECT CONVERT(VARCHAR(30), SUM(Raha)) FROM ARVUD", "3.75"},
        {"AVG: money averages to money, four decimals", "SELECT CONVERT(VARCHAR(30), AVG(Raha), 2) FROM ARVUD", "1.8750"},
        {"SUM: smallmoney sums to money", "SELECT CONVERT(VARCHAR(30), SUM(VRaha), 2) FROM ARVUD", "1.0000"},
        {"SUM: money times int is money", "SELECT CONVERT(VARCHAR(30), SUM(Raha * 2)) FROM ARVUD", "7.50"},
        {"SUM: float", "SELECT SUM(Ujuv) FROM ARVUD", "1.75"},
        {"AVG: real averages to float", "SELECT AVG(Reaal) FROM ARVUD", "1"},
        {"SUM: real times int is real, summed to float", "SELECT SUM(Reaal * 2) FROM ARVUD", "4"},
        {"AVG: float", "SELECT AVG(CAST(Nr AS FLOAT)) FROM ARVUD", "2.33333333333333"},
        {"AVG: decimal averages to decimal(38,6)", "SELECT AVG(Nr * 1.0) FROM ARVUD", "2.333333"},
        {"SUM: int times decimal is decimal", "SELECT SUM(Nr * 1.5) FROM ARVUD", "10.5"},
        {"MAX: the column's own type, decimal(5,2)", "SELECT CONVERT(VARCHAR(20), MAX(Kumnend)) FROM ARVUD", "2.50"},
        {"MIN: money", "SELECT MIN(Raha) FROM ARVUD", "1.5"},
        {"MAX: varchar", "SELECT MAX(Tekst) FROM ARVUD", "c"},
        {"SUM: bit is no operand (8117)", "SELECT SUM(Lipp) FROM ARVUD", "E8117"},
        {"MAX: bit is no operand (8117)", "SELECT MAX(Lipp) FROM ARVUD", "E8117"},
        {"AVG: varchar is no operand (8117)", "SELECT AVG(Tekst) FROM ARVUD", "E8117"},
        {"COUNT_BIG", "SELECT COUNT_BIG(*) FROM ARVUD", "3"},
        {"COUNT(expression) leaves NULLs out; COUNT(DISTINCT)", "SELECT COUNT(Kumnend), COUNT(DISTINCT Pisi) FROM ARVUD", "2,3"},
        {"COUNT of no rows is 0", "SELECT COUNT(*) FROM ARVUD WHERE 1 = 0", "0"},
        {"MAX and MIN of no rows are NULL", "SELECT MAX(Nr), MIN(Nr) FROM ARVUD WHERE 1 = 0", "NULL,NULL"},
        {"VAR: the sample variance, float", "SELECT CONVERT(DECIMAL(10,4), VAR(Nr)) FROM ARVUD", "2.3333"},
        {"VARP: the population variance", "SELECT CONVERT(DECIMAL(10,4), VARP(Nr)) FROM ARVUD", "1.5556"},
        {"STDEV: the sample standard deviation", "SELECT CONVERT(DECIMAL(10,4), STDEV(Nr)) FROM ARVUD", "1.5275"},
        {"STDEVP: the population standard deviation", "SELECT CONVERT(DECIMAL(10,4), STDEVP(Nr)) FROM ARVUD", "1.2472"},
        {"STDEV of one value is NULL", "SELECT STDEV(Kumnend) FROM ARVUD WHERE Nr = 1", "NULL"},
        {"VARP of one value is 0", "SELECT VARP(Nr) FROM ARVUD WHERE Nr = 1", "0"},
        {"HAVING without GROUP BY over an aggregate", "SELECT COUNT(*) FROM ARVUD HAVING SUM(Nr) > 5", "3"},
    });
}
