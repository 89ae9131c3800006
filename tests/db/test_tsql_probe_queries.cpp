// Queries as a new user writes them from SQL Server's documentation: joins of
// every kind, common table expressions, window functions, derived tables,
// NULLs in NOT IN and NOT EXISTS, LIKE patterns, the order of rows (Estonian
// letters in the database's collation), TOP, the counters a statement leaves
// (@@ROWCOUNT, @@IDENTITY, SCOPE_IDENTITY, @@ERROR), INSERT forms, writes
// with subqueries, errors inside transactions, messages and errors a batch
// raises, string functions on NULL and empty text, ISNULL and COALESCE,
// IIF and CHOOSE, BETWEEN, integer division and the bitwise operators. Each
// case beside the documented rule that gives the server's answer.

#include "db/Database.h"
#include "tests/db/TsqlProbe.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

using namespace tamme::db;
using namespace tamme::test::probe;
using tamme::test::TempDatabase;

namespace {

// Two small tables with NULLs in the keys, for the joins.
std::unique_ptr<Connection> withJoinTables(const TempDatabase& tdb)
{
    auto c = tdb.connectIntegrated();
    Parameters none;
    c->execute(QStringLiteral("CREATE TABLE VASAK (Id INT, Nimi VARCHAR(10));"
                              "INSERT INTO VASAK VALUES (1, 'a'), (2, 'b'), (3, NULL), (NULL, 'd');"
                              "CREATE TABLE PAREM (Id INT, VasakId INT, Arv INT);"
                              "INSERT INTO PAREM VALUES (10, 1, 5), (11, 1, 6), (12, 2, NULL), (13, 4, 7), (14, NULL, 8)"),
               none, nullptr);
    return c;
}

}  // namespace

// FROM clause: joined tables. INNER JOIN keeps the pairs that meet the ON
// condition; LEFT, RIGHT and FULL OUTER JOIN add the unmatched rows of one or
// both sides with NULLs for the other; CROSS JOIN pairs every row with every
// row. A NULL key meets nothing, not even another NULL (ANSI_NULLS ON).
TEST(TsqlProbeQueries, JoinsOfEveryKind)
{
    TempDatabase tdb;
    auto c = withJoinTables(tdb);
    runProbe(*c, "joins", {
        {"INNER JOIN: the pairs that meet the condition",
         "SELECT v.Id, p.Id FROM VASAK v INNER JOIN PAREM p ON p.VasakId = v.Id ORDER BY p.Id", "1,10|1,11|2,12"},
        {"JOIN is INNER JOIN", "SELECT COUNT(*) FROM VASAK v JOIN PAREM p ON p.VasakId = v.Id", "3"},
        {"LEFT OUTER JOIN: the left rows without a match, NULL on the right (NULLs sort first)",
         "SELECT v.Id, p.Id FROM VASAK v LEFT JOIN PAREM p ON p.VasakId = v.Id ORDER BY v.Id, p.Id",
         "NULL,NULL|1,10|1,11|2,12|3,NULL"},
        {"RIGHT OUTER JOIN: the right rows without a match",
         "SELECT v.Id, p.Id FROM VASAK v RIGHT OUTER JOIN PAREM p ON p.VasakId = v.Id ORDER BY p.Id",
         "1,10|1,11|2,12|NULL,13|NULL,14"},
        {"FULL OUTER JOIN: the unmatched rows of both sides",
         "SELECT v.Id, p.Id FROM VASAK v FULL OUTER JOIN PAREM p ON p.VasakId = v.Id ORDER BY v.Id, p.Id",
         "NULL,NULL|NULL,13|NULL,14|1,10|1,11|2,12|3,NULL"},
        {"FULL JOIN: as many rows", "SELECT COUNT(*) FROM VASAK v FULL JOIN PAREM p ON p.VasakId = v.Id", "7"},
        {"CROSS JOIN: the Cartesian product", "SELECT COUNT(*) FROM VASAK CROSS JOIN PAREM", "20"},
        {"FROM a, b WHERE: the older form of an inner join",
         "SELECT COUNT(*) FROM VASAK v, PAREM p WHERE p.VasakId = v.Id", "3"},
        {"LEFT JOIN: a condition in ON limits the matches, not the left rows",
         "SELECT COUNT(*) FROM VASAK v LEFT JOIN PAREM p ON p.VasakId = v.Id AND p.Arv > 5", "4"},
        {"LEFT JOIN: the same condition in WHERE removes the rows it is not TRUE for",
         "SELECT COUNT(*) FROM VASAK v LEFT JOIN PAREM p ON p.VasakId = v.Id WHERE p.Arv > 5", "1"},
        {"LEFT JOIN ... WHERE right IS NULL: the left rows without a match",
         "SELECT v.Nimi FROM VASAK v LEFT JOIN PAREM p ON p.VasakId = v.Id WHERE p.Id IS NULL ORDER BY v.Nimi", "NULL|d"},
        {"A NULL key meets no NULL key", "SELECT COUNT(*) FROM VASAK v JOIN PAREM p ON p.VasakId = v.Id WHERE v.Id IS NULL", "0"},
        {"... unless the condition says so",
         "SELECT COUNT(*) FROM VASAK v JOIN PAREM p ON p.VasakId = v.Id OR (p.VasakId IS NULL AND v.Id IS NULL)", "4"},
        {"A self join through aliases",
         "SELECT a.Nimetus, y.Nimetus FROM YKSUS a JOIN YKSUS y ON y.YksusId = a.YlemYksusId WHERE a.YksusId = 111",
         "EMO vastuvõtt,Erakorralise meditsiini osakond"},
        {"A self LEFT JOIN: the unit without a parent",
         "SELECT a.YksusId FROM YKSUS a LEFT JOIN YKSUS y ON y.YksusId = a.YlemYksusId WHERE y.YksusId IS NULL", "100"},
        {"A self LEFT JOIN, grouped: COUNT(column) counts no NULLs",
         "SELECT y.YksusId, COUNT(a.YksusId) FROM YKSUS y LEFT JOIN YKSUS a ON a.YlemYksusId = y.YksusId GROUP BY y.YksusId "
         "ORDER BY y.YksusId",
         "100,2|110,1|111,0|120,0"},
        {"LEFT JOIN: COUNT(*) counts the left row without a match",
         "SELECT v.Id, COUNT(*), COUNT(p.Id) FROM VASAK v LEFT JOIN PAREM p ON p.VasakId = v.Id WHERE v.Id IS NOT NULL "
         "GROUP BY v.Id ORDER BY v.Id",
         "1,2,2|2,1,1|3,1,0"},
        {"Three tables joined",
         "SELECT y.Nimetus, t.Nimetus, a.PostiIndeks FROM YKSUS y JOIN YKSTYYP t ON t.YksTypId = y.YksTypId "
         "JOIN ASUKOHT a ON a.YksusId = y.YksusId ORDER BY y.YksusId",
         "Tamme Haigla SA,Raviasutus,50410|EMO vastuvõtt,Vastuvõtuüksus,50410"},
        {"A join in parentheses on the right of a LEFT JOIN",
         "SELECT COUNT(*) FROM VASAK v LEFT JOIN (PAREM p JOIN VASAK w ON w.Id = p.VasakId) ON p.VasakId = v.Id", "5"},
        {"LEFT JOIN to a grouped derived table",
         "SELECT v.Id, s.n FROM VASAK v LEFT JOIN (SELECT VasakId, COUNT(*) AS n FROM PAREM GROUP BY VasakId) s "
         "ON s.VasakId = v.Id WHERE v.Id IS NOT NULL ORDER BY v.Id",
         "1,2|2,1|3,NULL"},
        {"CROSS JOIN with a condition in WHERE", "SELECT COUNT(*) FROM VASAK a CROSS JOIN VASAK b WHERE a.Id < b.Id", "3"},
        {"LEFT JOIN ON a condition that is never TRUE keeps every left row",
         "SELECT COUNT(*), COUNT(p.Id) FROM VASAK v LEFT JOIN PAREM p ON 1 = 0", "4,0"},
        {"SELECT *: the columns of both tables in order",
         "--columns\nSELECT * FROM VASAK v JOIN PAREM p ON p.VasakId = v.Id WHERE v.Id = 2", "Id,Nimi,Id,VasakId,Arv"},
        {"SELECT alias.*: one table's columns", "--columns\nSELECT v.*, p.Arv FROM VASAK v JOIN PAREM p ON p.VasakId = v.Id",
         "Id,Nimi,Arv"},
        {"A join hint (LOOP) changes the plan, not the rows",
         "SELECT COUNT(*) FROM VASAK v INNER LOOP JOIN PAREM p ON p.VasakId = v.Id", "3"},
        {"JOIN without ON: 102", "SELECT COUNT(*) FROM VASAK JOIN PAREM", "E102"},
        {"NATURAL is no join of the server's: an alias, then JOIN without ON (102)", "SELECT COUNT(*) FROM VASAK NATURAL JOIN PAREM",
         "E102"},
        {"ON may name only the tables joined so far: 4104",
         "SELECT COUNT(*) FROM VASAK v JOIN PAREM p ON p.Id = y.YksusId JOIN YKSUS y ON 1 = 1", "E4104"},
        {"The outer join operators *= and =* are not supported: 4147",
         "SELECT COUNT(*) FROM VASAK v, PAREM p WHERE v.Id *= p.VasakId", "E4147"},
        // Delimited identifiers end where their bracket does: the next word needs no blank before it.
        {"[table]JOIN[table]ON written together", "SELECT COUNT(*) FROM [VASAK]JOIN[PAREM]ON[PAREM].VasakId=[VASAK].Id", "3"},
        {"... with schema-qualified names", "SELECT COUNT(*) FROM dbo.[VASAK]LEFT JOIN dbo.[PAREM]ON PAREM.VasakId = VASAK.Id",
         "5"},
        {"... an alias in brackets", "SELECT COUNT(*) FROM VASAK v JOIN PAREM[p]ON p.VasakId = v.Id JOIN YKSUS[y]ON y.YksusId = 100",
         "3"},
        {"FROM a,b without blanks", "SELECT COUNT(*) FROM VASAK,PAREM,YKSUS WHERE PAREM.VasakId = VASAK.Id AND YKSUS.YksusId = 111",
         "3"},
        {"[table]JOIN[table] without its ON: 102", "SELECT COUNT(*) FROM [VASAK]JOIN[PAREM]", "E102"},
    });
}

// WITH common_table_expression: a named result set of one statement, with
// column names of its own or of its query (8155 when a column has none), used
// as often as the statement names it. A recursive one is an anchor member
// UNION ALL a recursive member (252 otherwise), whose columns match in type
// (240), run until it returns no rows or 100 levels (530, MAXRECURSION).
TEST(TsqlProbeQueries, CommonTableExpressions)
{
    TempDatabase tdb;
    auto c = withJoinTables(tdb);
    runProbe(*c, "common table expressions", {
        {"WITH: a named result set", "WITH t AS (SELECT YksusId FROM YKSUS WHERE YlemYksusId = 100) SELECT COUNT(*) FROM t", "2"},
        {"WITH: column names of its own", "WITH t (n, m) AS (SELECT 1, 2) SELECT n + m FROM t", "3"},
        {"WITH: several, the second reading the first",
         "WITH a AS (SELECT YksusId FROM YKSUS), b AS (SELECT YksusId FROM a WHERE YksusId > 100) SELECT COUNT(*) FROM b", "3"},
        {"WITH: one named twice in the statement",
         "WITH t AS (SELECT YksusId, YlemYksusId FROM YKSUS) SELECT c.YksusId FROM t c JOIN t p ON p.YksusId = c.YlemYksusId "
         "WHERE p.YlemYksusId IS NULL ORDER BY c.YksusId",
         "110|120"},
        {"WITH: named in a subquery",
         "WITH t AS (SELECT MAX(YksusId) AS m FROM YKSUS) SELECT Nimetus FROM YKSUS WHERE YksusId = (SELECT m FROM t)",
         "Sisehaiguste osakond"},
        {"WITH: the name hides a table of the same name", "WITH YKSUS AS (SELECT 1 AS YksusId) SELECT COUNT(*) FROM YKSUS", "1"},
        {"A recursive CTE: a hierarchy",
         "WITH h AS (SELECT YksusId, 0 AS Tase FROM YKSUS WHERE YlemYksusId IS NULL UNION ALL "
         "SELECT y.YksusId, h.Tase + 1 FROM YKSUS y JOIN h ON y.YlemYksusId = h.YksusId) "
         "SELECT YksusId, Tase FROM h ORDER BY YksusId",
         "100,0|110,1|111,2|120,1"},
        {"A recursive CTE: a path built of text cast to one type",
         "WITH h AS (SELECT YksusId, CAST(Nimetus AS NVARCHAR(400)) AS Tee FROM YKSUS WHERE YlemYksusId IS NULL UNION ALL "
         "SELECT y.YksusId, CAST(h.Tee + N' / ' + y.Nimetus AS NVARCHAR(400)) FROM YKSUS y JOIN h ON y.YlemYksusId = h.YksusId) "
         "SELECT Tee FROM h WHERE YksusId = 111",
         "Tamme Haigla SA / Erakorralise meditsiini osakond / EMO vastuvõtt"},
        {"A recursive CTE: numbers", "WITH n AS (SELECT 1 AS i UNION ALL SELECT i + 1 FROM n WHERE i < 10) SELECT SUM(i) FROM n", "55"},
        {"A recursive CTE that never ends stops at 100 levels: 530",
         "WITH n AS (SELECT 1 AS i UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n", "E530"},
        {"... and one of more than 100 levels: 530",
         "WITH n AS (SELECT 1 AS i UNION ALL SELECT i + 1 FROM n WHERE i < 200) SELECT COUNT(*) FROM n", "E530"},
        {"MAXRECURSION raises the limit",
         "WITH n AS (SELECT 1 AS i UNION ALL SELECT i + 1 FROM n WHERE i < 150) SELECT COUNT(*) FROM n OPTION (MAXRECURSION 200)",
         "150"},
        {"A recursive CTE must use UNION ALL: 252",
         "WITH n AS (SELECT 1 AS i UNION SELECT i + 1 FROM n WHERE i < 3) SELECT COUNT(*) FROM n", "E252"},
        {"The anchor's and the recursive member's columns must match in type: 240",
         "WITH n AS (SELECT 1 AS i, 'a' AS s UNION ALL SELECT i + 1, s + 'a' FROM n WHERE i < 3) SELECT MAX(s) FROM n", "E240"},
        {"... cast to one type they do",
         "WITH n AS (SELECT 1 AS i, CAST('a' AS VARCHAR(10)) AS s UNION ALL SELECT i + 1, CAST(s + 'a' AS VARCHAR(10)) FROM n "
         "WHERE i < 3) SELECT MAX(s) FROM n",
         "aaa"},
        {"No aggregate in the recursive member: 467",
         "WITH n AS (SELECT 1 AS i UNION ALL SELECT MAX(i) + 1 FROM n WHERE i < 3) SELECT COUNT(*) FROM n", "E467"},
        {"A column without a name: 8155", "WITH t AS (SELECT 1) SELECT * FROM t", "E8155"},
        {"Fewer columns than the list names: 8159", "WITH t (a, b) AS (SELECT 1) SELECT * FROM t", "E8159"},
        {"More columns than the list names: 8158", "WITH t (a) AS (SELECT 1, 2) SELECT * FROM t", "E8158"},
        {"ORDER BY in a CTE without TOP: 1033",
         "WITH t AS (SELECT YksusId FROM YKSUS ORDER BY YksusId) SELECT COUNT(*) FROM t", "E1033"},
        {"A column the table lacks: 207", "WITH t AS (SELECT Puudub FROM YKSUS) SELECT * FROM t", "E207"},
        {"WITH and INSERT ... SELECT", "WITH t AS (SELECT 99 AS Id, 'x' AS Nimi) INSERT INTO VASAK (Id, Nimi) SELECT Id, Nimi FROM t",
         "ok", "SELECT Nimi FROM VASAK WHERE Id = 99", "x"},
        {"UPDATE through a CTE changes its table",
         "WITH t AS (SELECT Id, Nimi FROM VASAK WHERE Id = 99) UPDATE t SET Nimi = 'y'", "ok",
         "SELECT Nimi FROM VASAK WHERE Id = 99", "y"},
        {"DELETE through a CTE", "WITH t AS (SELECT * FROM VASAK WHERE Id = 99) DELETE FROM t", "ok",
         "SELECT COUNT(*) FROM VASAK WHERE Id = 99", "0"},
        {"WITH and no statement after it: 102", "WITH t AS (SELECT 1 AS a)", "E102"},
        {"A recursive CTE with a column list, named by an alias in its recursive member",
         "WITH h (Id, Tase) AS (SELECT YksusId, 0 FROM YKSUS WHERE YlemYksusId IS NULL UNION ALL "
         "SELECT y.YksusId, p.Tase + 1 FROM h AS p JOIN YKSUS y ON y.YlemYksusId = p.Id) SELECT MAX(Tase), COUNT(*) FROM h",
         "2,4"},
        {"A recursive CTE's SELECT * gives its own columns",
         "--columns\nWITH n AS (SELECT 1 AS i UNION ALL SELECT i + 1 FROM n WHERE i < 3) SELECT * FROM n", "i"},
        {"No DISTINCT in the recursive member: 460",
         "WITH n AS (SELECT 1 AS i UNION ALL SELECT DISTINCT i + 1 FROM n WHERE i < 3) SELECT COUNT(*) FROM n", "E460"},
        {"No TOP in the recursive member: 461",
         "WITH n AS (SELECT 1 AS i UNION ALL SELECT TOP 1 i + 1 FROM n WHERE i < 3) SELECT COUNT(*) FROM n", "E461"},
        {"A column list naming one twice: 8156", "WITH t (a, a) AS (SELECT 1, 2) SELECT * FROM t", "E8156"},
        {"UPDATE through a CTE of a join: the columns set are of one table",
         "WITH t AS (SELECT v.Nimi FROM VASAK v JOIN PAREM p ON p.VasakId = v.Id) UPDATE t SET Nimi = 'q'", "ok"},
        {"INSERT through a CTE of one table", "WITH t AS (SELECT Id, Nimi FROM VASAK) INSERT INTO t (Id, Nimi) VALUES (98, 'w')",
         "ok"},
        {"A view of a recursive CTE",
         "CREATE VIEW ARVUD AS WITH n AS (SELECT 1 AS i UNION ALL SELECT i + 1 FROM n WHERE i < 200) SELECT i FROM n", "ok"},
        {"UPDATE through a CTE changes only the CTE's rows, whatever its own WHERE says",
         "WITH t AS (SELECT Id, Nimi FROM VASAK WHERE Id > 1) UPDATE t SET Nimi = 'z' WHERE Id = 2 OR Id = 1", "ok",
         "SELECT Nimi FROM VASAK WHERE Id IN (1, 2) ORDER BY Id", "a|z"},
        {"A recursive CTE's anchor names its columns by the columns it selects",
         "WITH r AS (SELECT Id FROM VASAK WHERE Id = 1 UNION ALL SELECT Id + 1 FROM r WHERE Id < 3) SELECT MAX(Id), COUNT(*) FROM r",
         "3,3"},
    });
    // The common recursive form is answered, never refused.
    EXPECT_EQ(answer(*c, QStringLiteral("WITH r AS (SELECT Id FROM VASAK WHERE Id = 1 UNION ALL SELECT Id + 1 FROM r WHERE Id < 3) "
                                        "SELECT MAX(Id), COUNT(*) FROM r")),
              QStringLiteral("3,3"));
}

// Ranking functions (ROW_NUMBER, RANK, DENSE_RANK, NTILE) and analytic
// functions (LAG, LEAD, FIRST_VALUE, LAST_VALUE, PERCENT_RANK, CUME_DIST)
// need OVER with ORDER BY (4112); of them only FIRST_VALUE and LAST_VALUE
// take a frame (10752); aggregates take OVER with PARTITION BY, ORDER BY and
// a frame (RANGE only from or to the current row or an end). Window functions
// stand only in the select list and ORDER BY of their own query (4108), never
// with DISTINCT inside (10759), ordered by no position (5308).
TEST(TsqlProbeQueries, WindowFunctions)
{
    TempDatabase tdb;
    auto c = withJoinTables(tdb);
    runProbe(*c, "window functions", {
        {"ROW_NUMBER: numbered within each partition",
         "SELECT YksusId, ROW_NUMBER() OVER (PARTITION BY YksTypId ORDER BY YksusId) FROM YKSUS ORDER BY YksusId",
         "100,1|110,1|111,1|120,2"},
        {"RANK: ties share a rank, the next one skips",
         "SELECT x, RANK() OVER (ORDER BY x) FROM (VALUES (1), (2), (2), (3)) v (x) ORDER BY x", "1,1|2,2|2,2|3,4"},
        {"DENSE_RANK: ties share a rank, none skipped",
         "SELECT x, DENSE_RANK() OVER (ORDER BY x) FROM (VALUES (1), (2), (2), (3)) v (x) ORDER BY x", "1,1|2,2|2,2|3,3"},
        {"NTILE: the larger groups first",
         "SELECT x, NTILE(3) OVER (ORDER BY x) FROM (VALUES (1), (2), (3), (4)) v (x) ORDER BY x", "1,1|2,1|3,2|4,3"},
        {"LAG: the row before, NULL for the first",
         "SELECT x, LAG(x) OVER (ORDER BY x) FROM (VALUES (1), (2), (3)) v (x) ORDER BY x", "1,NULL|2,1|3,2"},
        {"LEAD: an offset and a default",
         "SELECT x, LEAD(x, 2, 0) OVER (ORDER BY x) FROM (VALUES (1), (2), (3)) v (x) ORDER BY x", "1,3|2,0|3,0"},
        {"LEAD: the default converts to the value's type (int: 9.9 is 9)",
         "SELECT YksusId, LEAD(YksusId, 1, 9.9) OVER (ORDER BY YksusId) FROM YKSUS ORDER BY YksusId", "100,110|110,111|111,120|120,9"},
        {"LAG: a default that does not convert: 245",
         "SELECT LAG(YksusId, 1, 'puudub') OVER (ORDER BY YksusId) FROM YKSUS", "E245"},
        {"LAG within a partition",
         "SELECT YksusId, LAG(YksusId) OVER (PARTITION BY YksTypId ORDER BY YksusId) FROM YKSUS ORDER BY YksusId",
         "100,NULL|110,NULL|111,NULL|120,110"},
        {"COUNT(*) OVER (PARTITION BY)", "SELECT YksusId, COUNT(*) OVER (PARTITION BY YksTypId) FROM YKSUS ORDER BY YksusId",
         "100,1|110,2|111,1|120,2"},
        {"MAX OVER (PARTITION BY)", "SELECT YksusId, MAX(YksusId) OVER (PARTITION BY YksTypId) FROM YKSUS ORDER BY YksusId",
         "100,100|110,120|111,111|120,120"},
        {"COUNT(*) OVER (ORDER BY): the default frame takes the ties (RANGE)",
         "SELECT x, COUNT(*) OVER (ORDER BY x) FROM (VALUES (1), (2), (2), (3)) v (x) ORDER BY x", "1,1|2,3|2,3|3,4"},
        {"COUNT(*) OVER with a ROWS frame",
         "SELECT x, COUNT(*) OVER (ORDER BY x ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) FROM (VALUES (1), (2), (3)) v (x) ORDER BY x",
         "1,1|2,2|3,2"},
        {"SUM OVER: a running total", "SELECT x, SUM(x) OVER (ORDER BY x) FROM (VALUES (1), (2), (3)) v (x) ORDER BY x",
         "1,1|2,3|3,6"},
        {"FIRST_VALUE in a partition",
         "SELECT YksusId, FIRST_VALUE(Nimetus) OVER (PARTITION BY YksTypId ORDER BY YksusId) FROM YKSUS WHERE YksTypId = 2 "
         "ORDER BY YksusId",
         "110,Erakorralise meditsiini osakond|120,Erakorralise meditsiini osakond"},
        {"LAST_VALUE: the default frame ends at the current row",
         "SELECT x, LAST_VALUE(x) OVER (ORDER BY x) FROM (VALUES (1), (2), (3)) v (x) ORDER BY x", "1,1|2,2|3,3"},
        {"PERCENT_RANK: (rank - 1) / (rows - 1), a float",
         "SELECT x, PERCENT_RANK() OVER (ORDER BY x) FROM (VALUES (1), (2), (3)) v (x) ORDER BY x", "1,0|2,0.5|3,1"},
        {"CUME_DIST: the share of rows up to this one",
         "SELECT x, CUME_DIST() OVER (ORDER BY x) FROM (VALUES (1), (2), (4)) v (x) ORDER BY x",
         "1,0.333333333333333|2,0.666666666666667|4,1"},
        {"A ranking function in a derived table, filtered outside",
         "SELECT YksusId FROM (SELECT YksusId, ROW_NUMBER() OVER (ORDER BY YksusId DESC) AS r FROM YKSUS) t WHERE r = 1", "120"},
        {"ORDER BY a window function", "SELECT YksusId FROM YKSUS ORDER BY ROW_NUMBER() OVER (ORDER BY YksusId DESC)",
         "120|111|110|100"},
        {"A window function over the groups' aggregates",
         "SELECT YksTypId, COUNT(*), RANK() OVER (ORDER BY COUNT(*) DESC) FROM YKSUS GROUP BY YksTypId ORDER BY YksTypId",
         "1,1,2|2,2,1|3,1,2"},
        {"OVER (ORDER BY (SELECT NULL)): numbers in no particular order",
         "SELECT COUNT(*) FROM (SELECT ROW_NUMBER() OVER (ORDER BY (SELECT NULL)) AS r FROM YKSUS) t", "4"},
        {"A window function in WHERE: 4108", "SELECT YksusId FROM YKSUS WHERE ROW_NUMBER() OVER (ORDER BY YksusId) = 1", "E4108"},
        {"A window function in UPDATE ... SET: 4108", "UPDATE VASAK SET Id = ROW_NUMBER() OVER (ORDER BY Nimi)", "E4108",
         "SELECT COUNT(*) FROM VASAK WHERE Id IS NULL", "1"},
        {"A window function in the WHERE of a subquery in the select list: 4108",
         "SELECT (SELECT MAX(YksusId) FROM YKSUS WHERE RANK() OVER (ORDER BY YksusId) = 1)", "E4108"},
        {"A window function in GROUP BY: 4108", "SELECT COUNT(*) FROM YKSUS GROUP BY RANK() OVER (ORDER BY YksusId)", "E4108"},
        {"A window function in the select list of a subquery in WHERE",
         "SELECT COUNT(*) FROM YKSUS WHERE YksusId IN (SELECT 100 * RANK() OVER (ORDER BY YksusId) FROM YKSUS)", "1"},
        {"ROW_NUMBER without ORDER BY in OVER: 4112", "SELECT ROW_NUMBER() OVER () FROM YKSUS", "E4112"},
        {"RANK without ORDER BY in OVER: 4112", "SELECT RANK() OVER (PARTITION BY YksTypId) FROM YKSUS", "E4112"},
        {"LAG without ORDER BY in OVER: 4112", "SELECT LAG(YksusId) OVER (PARTITION BY YksTypId) FROM YKSUS", "E4112"},
        {"A ranking function with a window frame: 10752",
         "SELECT ROW_NUMBER() OVER (ORDER BY YksusId ROWS UNBOUNDED PRECEDING) FROM YKSUS", "E10752"},
        {"LAG with a window frame: 10752",
         "SELECT LAG(YksusId) OVER (ORDER BY YksusId ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) FROM YKSUS", "E10752"},
        {"A window ordered by a position: 5308", "SELECT RANK() OVER (ORDER BY 1) FROM YKSUS", "E5308"},
        {"RANGE from the start to the current row: the ties with it",
         "SELECT x, MAX(x) OVER (ORDER BY x RANGE BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) FROM (VALUES (1), (2), (2)) v (x) "
         "ORDER BY x",
         "1,1|2,2|2,2"},
        {"FIRST_VALUE takes a frame",
         "SELECT YksusId, FIRST_VALUE(YksusId) OVER (ORDER BY YksusId ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) FROM YKSUS "
         "ORDER BY YksusId",
         "100,100|110,100|111,110|120,111"},
        {"DISTINCT in an aggregate with OVER: 10759", "SELECT COUNT(DISTINCT YksTypId) OVER () FROM YKSUS", "E10759"},
    });
}

// A derived table is a subquery in FROM with an alias (102 without one),
// whose columns all have names (8155), unique ones (8156), and which has no
// ORDER BY without TOP (1033). A table value constructor (VALUES) is one.
TEST(TsqlProbeQueries, DerivedTables)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "derived tables", {
        {"A derived table with an alias", "SELECT t.a FROM (SELECT 1 AS a) AS t", "1"},
        {"A derived table without an alias: 102", "SELECT * FROM (SELECT 1 AS a)", "E102"},
        {"A column without a name: 8155", "SELECT * FROM (SELECT 1) t", "E8155"},
        {"Column names given after the alias", "SELECT a, b FROM (SELECT 1, 2) t (a, b)", "1,2"},
        {"ORDER BY without TOP: 1033", "SELECT * FROM (SELECT YksusId FROM YKSUS ORDER BY YksusId) t", "E1033"},
        {"ORDER BY in a subquery without TOP: 1033",
         "SELECT COUNT(*) FROM YKSUS WHERE YksusId IN (SELECT YksusId FROM ASUKOHT ORDER BY YksusId)", "E1033"},
        {"TOP with ORDER BY", "SELECT MIN(YksusId) FROM (SELECT TOP 2 YksusId FROM YKSUS ORDER BY YksusId DESC) t", "111"},
        {"A name given twice: 8156", "SELECT * FROM (SELECT 1 AS a, 2 AS a) t", "E8156"},
        {"VALUES as a derived table", "SELECT SUM(x) FROM (VALUES (1), (2), (3)) AS v (x)", "6"},
        {"VALUES of several columns", "SELECT b FROM (VALUES (1, 'a'), (2, 'b')) v (a, b) WHERE a = 2", "b"},
        {"VALUES without column names: 8155", "SELECT * FROM (VALUES (1)) v", "E8155"},
        {"Derived tables nested", "SELECT x FROM (SELECT x FROM (SELECT 5 AS x) a) b", "5"},
        {"A grouped derived table", "SELECT MAX(n) FROM (SELECT YksTypId, COUNT(*) AS n FROM YKSUS GROUP BY YksTypId) t", "2"},
        {"Two derived tables joined",
         "SELECT a.n + b.n FROM (SELECT COUNT(*) AS n FROM YKSUS) a CROSS JOIN (SELECT COUNT(*) AS n FROM ASUKOHT) b", "6"},
        {"A UNION as a derived table", "SELECT COUNT(*) FROM (SELECT 1 AS a UNION SELECT 1) t", "1"},
        {"Fewer columns than the list after the alias: 8159", "SELECT * FROM (SELECT 1 AS a) t (a, b)", "E8159"},
        {"A derived table's column names hide its query's", "SELECT x FROM (SELECT 1 AS a) t (x)", "1"},
        {"... and the query's are gone: 207", "SELECT a FROM (SELECT 1 AS a) t (x)", "E207"},
        {"A derived table with column names, joined",
         "SELECT COUNT(*) FROM YKSUS y JOIN (SELECT YksusId, PostiIndeks FROM ASUKOHT) a (Id, Indeks) ON a.Id = y.YksusId", "2"},
        {"A subquery in CAST is no derived table",
         "SELECT CAST((SELECT MIN(Nimetus) FROM YKSUS) AS NVARCHAR(3))", "EMO"},
    });
}

// IN and NOT IN compare with =: a NULL in the list or the subquery makes
// NOT IN UNKNOWN for every row, never TRUE; NOT EXISTS only asks whether a row
// is there. A comparison with NULL is UNKNOWN (ANSI_NULLS ON).
TEST(TsqlProbeQueries, NotInAndNotExistsWithNulls)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "NOT IN and NOT EXISTS", {
        {"NOT IN a subquery with a NULL: no row", "SELECT COUNT(*) FROM YKSUS WHERE YksusId NOT IN (SELECT YlemYksusId FROM YKSUS)", "0"},
        {"NOT IN a subquery without NULLs",
         "SELECT COUNT(*) FROM YKSUS WHERE YksusId NOT IN (SELECT YlemYksusId FROM YKSUS WHERE YlemYksusId IS NOT NULL)", "2"},
        {"NOT EXISTS: the NULL does not matter",
         "SELECT COUNT(*) FROM YKSUS y WHERE NOT EXISTS (SELECT 1 FROM YKSUS a WHERE a.YlemYksusId = y.YksusId)", "2"},
        {"NOT IN a list with NULL: no row", "SELECT COUNT(*) FROM YKSUS WHERE YksusId NOT IN (110, NULL)", "0"},
        {"IN a list with NULL: the equal ones", "SELECT COUNT(*) FROM YKSUS WHERE YksusId IN (110, NULL)", "1"},
        {"NOT IN: a NULL value on the left is UNKNOWN", "SELECT COUNT(*) FROM YKSUS WHERE YlemYksusId NOT IN (110)", "2"},
        {"NULL IN (...) is neither TRUE nor FALSE",
         "SELECT CASE WHEN NULL IN (1, 2) THEN 'jah' WHEN NULL NOT IN (1, 2) THEN 'ei' ELSE 'teadmata' END", "teadmata"},
        {"NOT IN an empty subquery is TRUE",
         "SELECT CASE WHEN 1 NOT IN (SELECT YksusId FROM YKSUS WHERE 1 = 0) THEN 'jah' ELSE 'ei' END", "jah"},
        {"NOT (column = value): UNKNOWN stays UNKNOWN", "SELECT COUNT(*) FROM YKSUS WHERE NOT (YlemYksusId = 100)", "1"},
        {"<>: a NULL is not different", "SELECT COUNT(*) FROM YKSUS WHERE YlemYksusId <> 100", "1"},
        {"= NULL is never TRUE", "SELECT COUNT(*) FROM YKSUS WHERE Email = NULL", "0"},
        {"EXISTS of a row of NULL", "SELECT COUNT(*) FROM YKSUS WHERE EXISTS (SELECT NULL)", "4"},
        {"NOT IN a subquery of two columns: 116", "SELECT COUNT(*) FROM YKSUS WHERE YksusId NOT IN (SELECT YksusId, YksTypId FROM YKSUS)",
         "E116"},
        {"IN: text converts to the int it is compared with", "SELECT COUNT(*) FROM YKSUS WHERE YksusId IN ('100', 110)", "2"},
        {"NOT IN a correlated subquery",
         "SELECT COUNT(*) FROM YKSUS y WHERE y.YksusId NOT IN (SELECT a.YksusId FROM ASUKOHT a WHERE a.YksusId = y.YksusId)", "2"},
    });
}

// LIKE: % any text, _ one character, [a-f] one in a range, [^a-f] one not in
// it, ESCAPE a character that makes the next one plain (506 for an escape of
// more than one). Trailing blanks of the matched expression are not
// significant for varchar, they are for Unicode; letters compare in the
// database's collation (case-insensitive, accent-sensitive, Estonian order,
// where z comes after š and before t).
TEST(TsqlProbeQueries, LikePatterns)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "LIKE", {
        {"[E-F]: the first letter in a range", "SELECT COUNT(*) FROM YKSUS WHERE Nimetus LIKE '[E-F]%'", "2"},
        {"[^E]: the first letter not E", "SELECT COUNT(*) FROM YKSUS WHERE Nimetus LIKE '[^E]%'", "2"},
        {"ESCAPE: the escaped % is plain", "SELECT CASE WHEN 'a%b' LIKE 'a!%b' ESCAPE '!' THEN 1 ELSE 0 END", "1"},
        {"ESCAPE: ... and matches only %", "SELECT CASE WHEN 'axb' LIKE 'a!%b' ESCAPE '!' THEN 1 ELSE 0 END", "0"},
        {"[%] is a plain %", "SELECT CASE WHEN '50%' LIKE '50[%]' THEN 1 ELSE 0 END", "1"},
        {"[_] is a plain _", "SELECT CASE WHEN 'a_c' LIKE 'a[_]c' THEN 1 ELSE 0 END, CASE WHEN 'abc' LIKE 'a[_]c' THEN 1 ELSE 0 END",
         "1,0"},
        {"[[] is a plain [", "SELECT CASE WHEN '[' LIKE '[[]' THEN 1 ELSE 0 END", "1"},
        {"[-] is a plain -", "SELECT CASE WHEN 'a-' LIKE 'a[-]' THEN 1 ELSE 0 END", "1"},
        {"Trailing blanks of a varchar are not significant",
         "SELECT CASE WHEN 'abc ' LIKE 'abc' THEN 1 ELSE 0 END", "1"},
        {"Trailing blanks of the pattern are", "SELECT CASE WHEN 'abc' LIKE 'abc ' THEN 1 ELSE 0 END", "0"},
        {"Unicode: trailing blanks of the expression are significant", "SELECT CASE WHEN N'abc ' LIKE N'abc' THEN 1 ELSE 0 END", "0"},
        {"Case-insensitive", "SELECT CASE WHEN 'ABC' LIKE 'abc' THEN 1 ELSE 0 END", "1"},
        {"Accent-sensitive", "SELECT CASE WHEN N'õun' LIKE N'oun' THEN 1 ELSE 0 END", "0"},
        {"A range in the collation's order: z is between s and t",
         "SELECT CASE WHEN 'z' LIKE '[s-t]' THEN 1 ELSE 0 END", "1"},
        {"... so [a-z] does not take t", "SELECT CASE WHEN 't' LIKE '[a-z]' THEN 1 ELSE 0 END", "0"},
        {"A digit in [0-9]", "SELECT CASE WHEN '5' LIKE '[0-9]' THEN 1 ELSE 0 END", "1"},
        {"% takes the empty text", "SELECT CASE WHEN '' LIKE '%' THEN 1 ELSE 0 END", "1"},
        {"NULL LIKE anything is UNKNOWN", "SELECT COUNT(*) FROM YKSUS WHERE Email LIKE '%'", "1"},
        {"NOT LIKE", "SELECT COUNT(*) FROM YKSUS WHERE Nimetus NOT LIKE '%osakond'", "2"},
        {"LIKE of an int: it is converted to text", "SELECT COUNT(*) FROM YKSUS WHERE YksusId LIKE '11%'", "2"},
        {"[^a-c] anywhere", "SELECT CASE WHEN 'abc' LIKE '%[^a-c]%' THEN 1 ELSE 0 END", "0"},
        {"An escape of two characters: 506", "SELECT CASE WHEN 'a' LIKE 'a' ESCAPE 'xy' THEN 1 ELSE 0 END", "E506"},
    });
}

// ORDER BY: columns, aliases, expressions or positions of the select list
// (108 out of range, 408 a constant, 169 the same column twice); NULLs are
// the lowest values; text in the collation's order. A select-list alias
// stands alone in ORDER BY, not in an expression (207) nor in HAVING (207);
// with DISTINCT (145) or a UNION (104) the items must be in the select list.
TEST(TsqlProbeQueries, TheOrderOfRows)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "ORDER BY", {
        {"ORDER BY a position, descending", "SELECT Nimetus, YksusId FROM YKSUS ORDER BY 2 DESC",
         "Sisehaiguste osakond,120|EMO vastuvõtt,111|Erakorralise meditsiini osakond,110|Tamme Haigla SA,100"},
        {"NULLs first in ascending order", "SELECT YlemYksusId FROM YKSUS ORDER BY YlemYksusId", "NULL|100|100|110"},
        {"NULLs last in descending order", "SELECT YlemYksusId FROM YKSUS ORDER BY YlemYksusId DESC", "110|100|100|NULL"},
        {"The Estonian alphabet: s š z ž t ... w õ ä ö ü x y",
         "SELECT x FROM (VALUES (N't'), (N'z'), (N'ž'), (N's'), (N'š'), (N'ü'), (N'õ'), (N'ä'), (N'ö'), (N'w'), (N'x'), (N'y'), "
         "(N'a'), (N'o')) v (x) ORDER BY x",
         "a|o|s|š|z|ž|t|w|õ|ä|ö|ü|x|y"},
        {"Case does not order", "SELECT x FROM (VALUES (N'B', 1), (N'a', 2), (N'A', 3)) v (x, n) ORDER BY x, n", "a|A|B"},
        {"ORDER BY position 0: 108", "SELECT Nimetus FROM YKSUS ORDER BY 0", "E108"},
        {"ORDER BY a constant: 408", "SELECT Nimetus FROM YKSUS ORDER BY 'a'", "E408"},
        {"ORDER BY the same column twice: 169", "SELECT Nimetus FROM YKSUS ORDER BY YksusId, YksusId", "E169"},
        {"An alias in an expression of ORDER BY: 207", "SELECT YksusId AS k FROM YKSUS ORDER BY k + 0", "E207"},
        {"... also over a derived table without that column: 207", "SELECT a AS b FROM (SELECT 1 AS a) t ORDER BY b + 1", "E207"},
        {"... a derived table's own column of that name is no alias",
         "SELECT a AS b FROM (SELECT 1 AS a, 2 AS b UNION ALL SELECT 3, 1) t ORDER BY b + 1", "3|1"},
        {"A column left out of the select list", "SELECT Nimetus FROM YKSUS WHERE YksusId > 110 ORDER BY YksusId DESC",
         "Sisehaiguste osakond|EMO vastuvõtt"},
        {"ORDER BY a CASE", "SELECT YksusId FROM YKSUS ORDER BY CASE WHEN YksusId = 111 THEN 0 ELSE 1 END, YksusId", "111|100|110|120"},
        {"SELECT DISTINCT: ORDER BY items must be in the select list (145)",
         "SELECT DISTINCT YksusId FROM YKSUS ORDER BY Nimetus", "E145"},
        {"SELECT DISTINCT ordered by a selected column", "SELECT DISTINCT YksTypId FROM YKSUS ORDER BY YksTypId DESC", "3|2|1"},
        {"SELECT DISTINCT ordered by a selected expression's alias",
         "SELECT DISTINCT YksTypId * 2 AS k FROM YKSUS ORDER BY k", "2|4|6"},
        {"UNION: ORDER BY items must be in the select list (104)",
         "SELECT YksusId FROM YKSUS UNION SELECT 1 ORDER BY Nimetus", "E104"},
        {"WHERE does not see a select-list alias: 207", "SELECT YksusId AS k FROM YKSUS WHERE k > 100", "E207"},
        {"HAVING does not see a select-list alias: 207",
         "SELECT YksTypId, COUNT(*) AS n FROM YKSUS GROUP BY YksTypId HAVING n > 1", "E207"},
        {"ORDER BY an alias of the select list", "SELECT YksusId AS k FROM YKSUS ORDER BY k DESC", "120|111|110|100"},
        // A name before "(" after a comma of ORDER BY or GROUP BY is a function call, not a table of a FROM list.
        {"ORDER BY x, a function the server lacks: 195", "SELECT YksusId FROM YKSUS ORDER BY YksusId, RANDOM()", "E195"},
        {"a built-in function with an owner: 4121", "SELECT dbo.LEFT('abc', 1)", "E4121"},
        {"a built-in function with an owner in a condition: 4121", "SELECT 1 WHERE dbo.LEN('ab') = 2", "E4121"},
        {"GROUP BY x, a function the server lacks: 195",
         "SELECT COUNT(*) FROM YKSUS WHERE YksusId > 0 GROUP BY YksTypId, IFNULL(Nimetus, '')", "E195"},
        {"ORDER BY x, a function the server has", "SELECT YksusId FROM YKSUS WHERE YksTypId = 2 ORDER BY YksTypId, LEN(Nimetus)",
         "120|110"},
    });
}

// TOP (expression): a variable or expression in parentheses (102 without),
// an integer (1060 otherwise); with ORDER BY the first rows in that order.
TEST(TsqlProbeQueries, TopWithVariables)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "TOP", {
        {"TOP (@n) with ORDER BY", "DECLARE @n INT = 2; SELECT TOP (@n) YksusId FROM YKSUS ORDER BY YksusId DESC", "120|111"},
        {"TOP (@n + 1)", "DECLARE @n INT = 2; SELECT TOP (@n + 1) YksusId FROM YKSUS ORDER BY YksusId", "100|110|111"},
        {"TOP (@n) of a bigint", "DECLARE @n BIGINT = 1; SELECT TOP (@n) Nimetus FROM YKSUS ORDER BY Nimetus", "EMO vastuvõtt"},
        {"TOP @n without parentheses: 102", "DECLARE @n INT = 2; SELECT TOP @n YksusId FROM YKSUS", "E102"},
        {"TOP of a decimal: 1060", "SELECT TOP (1.5) YksusId FROM YKSUS", "E1060"},
        {"TOP without ORDER BY: as many rows", "SELECT COUNT(*) FROM (SELECT TOP 3 YksusId FROM YKSUS) t", "3"},
        {"TOP (0) returns no rows", "DECLARE @n INT = 0; SELECT TOP (@n) YksusId FROM YKSUS", ""},
        {"TOP in a subquery with ORDER BY",
         "SELECT Nimetus FROM YKSUS WHERE YksusId = (SELECT TOP 1 YksusId FROM ASUKOHT ORDER BY AsukohtId DESC)", "EMO vastuvõtt"},
    });
}

// @@ROWCOUNT: the rows the last statement affected or read; SET @v = 1, PRINT
// 0. @@IDENTITY: the last identity value the session made, also in a
// transaction rolled back; SCOPE_IDENTITY() in this scope (a batch is one);
// IDENT_CURRENT('table') of the table. @@ERROR: 0 after a statement without
// an error. INSERT ... DEFAULT VALUES gives every column its default.
TEST(TsqlProbeQueries, CountersAfterEachKindOfStatement)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "counters", {
        {"CREATE TABLE", "CREATE TABLE LOEND (Id INT IDENTITY(1,1) PRIMARY KEY, Nimi VARCHAR(10) DEFAULT 'vaikimisi', Arv INT NULL)",
         "ok"},
        {"INSERT of several rows",
         "INSERT INTO LOEND (Nimi) VALUES ('a'), ('b'), ('c'); SELECT @@ROWCOUNT, @@IDENTITY, SCOPE_IDENTITY(), IDENT_CURRENT('LOEND')",
         "3,3,3,3"},
        {"UPDATE", "UPDATE LOEND SET Arv = 1 WHERE Id > 1; SELECT @@ROWCOUNT", "2"},
        {"UPDATE of no row", "UPDATE LOEND SET Arv = 1 WHERE Id > 100; SELECT @@ROWCOUNT", "0"},
        {"DELETE keeps @@IDENTITY", "DELETE FROM LOEND WHERE Id = 3; SELECT @@ROWCOUNT, @@IDENTITY", "1,3"},
        {"INSERT ... SELECT", "INSERT INTO LOEND (Nimi) SELECT Nimi FROM LOEND; SELECT @@ROWCOUNT, SCOPE_IDENTITY()", "2,5"},
        {"SELECT @v = ... FROM: one row read", "DECLARE @n INT; SELECT @n = COUNT(*) FROM LOEND; SELECT @@ROWCOUNT", "1"},
        {"SELECT @v = CASE ... END FROM: the FROM after the END is the statement's",
         "DECLARE @s VARCHAR(10); SELECT @s = CASE WHEN YksusId > 110 THEN 'suur' ELSE 'väike' END FROM YKSUS WHERE YksusId = 111; "
         "SELECT @s, @@ROWCOUNT",
         "suur,1"},
        {"... a simple CASE in parentheses, then a second variable",
         "DECLARE @n INT, @m INT; SELECT @n = (CASE YksusId WHEN 100 THEN 1 ELSE 2 END), @m = YksusId FROM YKSUS "
         "WHERE YksusId = 100; SELECT @n, @m",
         "1,100"},
        {"A SELECT returning rows", "--all\nSELECT Id FROM LOEND WHERE Id < 3 ORDER BY Id; SELECT @@ROWCOUNT", "1|2 / 2"},
        {"PRINT sets 0", "--all\nUPDATE LOEND SET Arv = 2; PRINT 'x'; SELECT @@ROWCOUNT", "x / 0"},
        {"CREATE PROCEDURE", "CREATE PROCEDURE LOEND_P AS SELECT 1", "ok"},
        {"DROP PROCEDURE sets 0",
         "--all\nSELECT Id FROM LOEND WHERE Id < 3 ORDER BY Id; DROP PROCEDURE LOEND_P; SELECT @@ROWCOUNT", "1|2 / 0"},
        {"@@ROWCOUNT kept in a variable", "UPDATE LOEND SET Arv = 2; DECLARE @r INT = @@ROWCOUNT; SELECT @r", "4"},
        {"INSERT ... DEFAULT VALUES",
         "INSERT INTO LOEND DEFAULT VALUES; SELECT Id, Nimi, Arv, @@ROWCOUNT FROM LOEND WHERE Id = SCOPE_IDENTITY()",
         "6,vaikimisi,NULL,1"},
        {"INSERT with DEFAULT for a column", "INSERT INTO LOEND (Nimi, Arv) VALUES (DEFAULT, 5); SELECT Nimi FROM LOEND WHERE Arv = 5",
         "vaikimisi"},
        {"@@IDENTITY is not undone by a ROLLBACK",
         "BEGIN TRAN; INSERT INTO LOEND (Nimi) VALUES ('tagasi'); ROLLBACK; SELECT @@IDENTITY, SCOPE_IDENTITY()", "8,8"},
        {"... and the value is not given again",
         "INSERT INTO LOEND (Nimi) VALUES ('uus'); SELECT SCOPE_IDENTITY(), IDENT_CURRENT('LOEND')", "9,9"},
        {"SCOPE_IDENTITY: another batch is another scope", "INSERT INTO LOEND (Nimi) VALUES ('eraldi')", "ok",
         "SELECT SCOPE_IDENTITY(), @@IDENTITY", "NULL,10"},
        {"IDENT_CURRENT of a table without identity", "SELECT IDENT_CURRENT('YKSUS')", "NULL"},
        {"@@ERROR after a statement without an error", "DECLARE @x INT = 1 / 1; DECLARE @e INT = @@ERROR; SELECT @e", "0"},
        {"@@ERROR is 0", "--all\nSELECT 1 / 1; SELECT @@ERROR", "1 / 0"},
        {"@@ERROR after an informational RAISERROR", "--all\nRAISERROR('teade', 10, 1); SELECT @@ERROR", "teade / 0"},
        {"A rollback to a savepoint gives no identity value back",
         "BEGIN TRAN; SAVE TRAN s; INSERT INTO LOEND (Nimi) VALUES ('s'); ROLLBACK TRAN s; COMMIT; "
         "INSERT INTO LOEND (Nimi) VALUES ('p'); SELECT SCOPE_IDENTITY()",
         "12"},
        {"... nor does the rollback of an error under XACT_ABORT",
         "SET XACT_ABORT ON; BEGIN TRAN; INSERT INTO LOEND (Nimi) VALUES ('x'); SELECT 1 / 0", "E8134",
         "SET XACT_ABORT OFF; INSERT INTO LOEND (Nimi) VALUES ('y'); SELECT @@TRANCOUNT, SCOPE_IDENTITY()", "0,14"},
    });
}

// INSERT: a table value constructor of several rows, each of as many values
// (10709); the statement is atomic, so a row that fails inserts none.
// UPDATE and DELETE: every SET expression reads the row as it was; a column
// set twice is 264; subqueries choose the rows and give the values.
TEST(TsqlProbeQueries, WritesWithSeveralRowsAndSubqueries)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "writes", {
        {"CREATE TABLE", "CREATE TABLE VOTI (Id INT PRIMARY KEY, Nimi VARCHAR(10) NULL, Arv INT NULL); "
                         "CREATE TABLE PAAR (a INT, b INT); INSERT INTO PAAR VALUES (1, 2)", "ok"},
        {"VALUES rows of unequal length: 10709", "INSERT INTO VOTI (Id, Nimi) VALUES (1, 'a'), (2)", "E10709",
         "SELECT COUNT(*) FROM VOTI", "0"},
        {"A duplicate key in the third row inserts none: 2627", "INSERT INTO VOTI (Id) VALUES (1), (2), (1)", "E2627",
         "SELECT COUNT(*) FROM VOTI", "0"},
        {"A value of the second row that does not convert inserts none: 245", "INSERT INTO VOTI (Id, Arv) VALUES (1, 1), (2, 'x')",
         "E245", "SELECT COUNT(*) FROM VOTI", "0"},
        {"Several rows", "INSERT INTO VOTI (Id, Nimi, Arv) VALUES (1, 'a', 10), (2, 'b', 20), (3, 'c', NULL); SELECT @@ROWCOUNT", "3"},
        {"Columns in another order", "INSERT INTO VOTI (Arv, Id) VALUES (40, 4); SELECT Id, Nimi FROM VOTI WHERE Arv = 40", "4,NULL"},
        {"INSERT ... SELECT ... UNION ALL", "INSERT INTO VOTI (Id) SELECT 5 UNION ALL SELECT 6; SELECT COUNT(*) FROM VOTI", "6"},
        {"UPDATE: SET expressions read the row before the update", "UPDATE PAAR SET a = b, b = a", "ok", "SELECT a, b FROM PAAR", "2,1"},
        {"UPDATE: a column set twice: 264", "UPDATE PAAR SET a = 1, a = 2", "E264", "SELECT a FROM PAAR", "2"},
        {"UPDATE ... WHERE IN (subquery)",
         "UPDATE VOTI SET Arv = (SELECT COUNT(*) FROM YKSUS) WHERE Id IN (SELECT MIN(Id) FROM VOTI)", "ok",
         "SELECT Arv FROM VOTI WHERE Id = 1", "4"},
        {"UPDATE ... SET from a correlated subquery",
         "UPDATE VOTI SET Nimi = (SELECT p.Nimi FROM VOTI p WHERE p.Id = VOTI.Id - 1) WHERE Id = 2", "ok",
         "SELECT Nimi FROM VOTI WHERE Id = 2", "a"},
        {"UPDATE ... WHERE NOT IN a subquery with a NULL changes nothing",
         "UPDATE VOTI SET Arv = 0 WHERE Arv NOT IN (SELECT Arv FROM VOTI WHERE Id = 3); SELECT @@ROWCOUNT", "0"},
        {"UPDATE with a subquery of several rows: 512, nothing changed",
         "UPDATE VOTI SET Arv = (SELECT Id FROM VOTI) WHERE Id = 1", "E512", "SELECT Arv FROM VOTI WHERE Id = 1", "4"},
        {"DELETE without FROM", "DELETE VOTI WHERE Id = (SELECT MAX(Id) FROM VOTI); SELECT @@ROWCOUNT", "1"},
        {"DELETE ... WHERE NOT EXISTS (correlated)",
         "DELETE FROM VOTI WHERE NOT EXISTS (SELECT 1 FROM YKSUS WHERE YKSUS.YksusId * 0 + 1 = VOTI.Id); SELECT COUNT(*) FROM VOTI",
         "1"},
    });
}

// SET XACT_ABORT ON: a run-time error rolls back the whole transaction and
// ends the batch. OFF (the default): only the statement that raised the error
// is rolled back and the batch goes on, so the transaction's other statements
// stay and COMMIT keeps them. RAISERROR does not honour XACT_ABORT; THROW
// does, and ends the batch.
TEST(TsqlProbeQueries, ErrorsInsideTransactions)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "transactions and errors", {
        {"CREATE TABLE", "CREATE TABLE T2 (a INT CONSTRAINT PK_T2 PRIMARY KEY)", "ok"},
        {"XACT_ABORT OFF: the statement's error, and the batch goes on to COMMIT",
         "SET XACT_ABORT OFF; BEGIN TRAN; INSERT INTO T2 VALUES (1); INSERT INTO T2 VALUES (1); INSERT INTO T2 VALUES (3); COMMIT",
         "E2627", "SELECT @@TRANCOUNT, COUNT(*) FROM T2", "0,2"},
        {"XACT_ABORT ON: the whole transaction is rolled back",
         "SET XACT_ABORT ON; BEGIN TRAN; INSERT INTO T2 VALUES (4); INSERT INTO T2 VALUES (4); INSERT INTO T2 VALUES (6); COMMIT",
         "E2627", "SELECT @@TRANCOUNT, COUNT(*) FROM T2", "0,2"},
        {"XACT_ABORT ON: a division by zero rolls back too",
         "SET XACT_ABORT ON; BEGIN TRAN; INSERT INTO T2 VALUES (7); SELECT 1 / 0; COMMIT", "E8134",
         "SELECT @@TRANCOUNT, COUNT(*) FROM T2", "0,2"},
        {"XACT_ABORT ON: what ran before BEGIN TRAN in the batch stays (each statement was durable), the transaction goes",
         "SET XACT_ABORT ON; INSERT INTO T2 VALUES (20); BEGIN TRAN; INSERT INTO T2 VALUES (21); SELECT 1 / 0; COMMIT", "E8134",
         "SET XACT_ABORT OFF; SELECT @@TRANCOUNT, COUNT(*) FROM T2 WHERE a >= 20", "0,1"},
        {"... so the row written before it is there to delete", "DELETE FROM T2 WHERE a = 20; SELECT @@ROWCOUNT", "1"},
        {"XACT_ABORT ON: RAISERROR does not end the transaction",
         "SET XACT_ABORT ON; BEGIN TRAN; INSERT INTO T2 VALUES (8); RAISERROR('katki', 16, 1); COMMIT", "E50000",
         "SELECT @@TRANCOUNT, COUNT(*) FROM T2", "0,3"},
        {"XACT_ABORT ON: THROW rolls back",
         "SET XACT_ABORT ON; BEGIN TRAN; INSERT INTO T2 VALUES (9); THROW 50001, 'katki', 1; COMMIT", "E50001",
         "SELECT @@TRANCOUNT, COUNT(*) FROM T2", "0,3"},
        {"XACT_ABORT OFF: THROW ends the batch, the transaction stays open",
         "SET XACT_ABORT OFF; BEGIN TRAN; INSERT INTO T2 VALUES (10); THROW 50001, 'katki', 1; COMMIT", "E50001",
         "SELECT @@TRANCOUNT", "1"},
        {"... and ROLLBACK undoes it", "ROLLBACK; SELECT @@TRANCOUNT, COUNT(*) FROM T2", "0,3"},
        {"XACT_ABORT OFF without a transaction: the other statements run",
         "INSERT INTO T2 VALUES (11); INSERT INTO T2 VALUES (11); INSERT INTO T2 VALUES (12)", "E2627",
         "SELECT COUNT(*) FROM T2", "5"},
        {"A RAISERROR of severity 16 does not end the batch", "RAISERROR('katki', 16, 1); INSERT INTO T2 VALUES (13)", "E50000",
         "SELECT COUNT(*) FROM T2 WHERE a = 13", "1"},
        {"ROLLBACK in a nested transaction ends all of it",
         "BEGIN TRAN; BEGIN TRAN; INSERT INTO T2 VALUES (20); ROLLBACK; SELECT @@TRANCOUNT, COUNT(*) FROM T2 WHERE a = 20", "0,0"},
    });
}

// PRINT returns a message (NULL as an empty one). RAISERROR formats its
// message as printf does (%d %i %u %s %x %X %o, flags, width, precision, %%;
// a NULL argument is "(null)", a missing one too; 2786 for an argument of the
// wrong type); severity 10 or less is a message, 11 to 18 an error 50000,
// over 18 only WITH LOG (2754); a number instead of a text is a message of
// sys.messages (18054 when there is none, 2732 below 13000). THROW raises its
// number (50000 and up, 35100 otherwise) with its text as it is.
TEST(TsqlProbeQueries, MessagesAndRaisedErrors)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "messages and errors", {
        {"PRINT: text, NULL as an empty line", "--all\nPRINT 'a'; PRINT NULL; PRINT 'b'", "a /  / b"},
        {"PRINT: a number or a decimal made text", "--all\nPRINT 12; PRINT 1.50", "12 / 1.50"},
        {"PRINT: text and a variable", "--all\nDECLARE @x INT = 5; PRINT 'x = ' + CAST(@x AS VARCHAR(10))", "x = 5"},
        {"RAISERROR of severity 10: a message", "--all\nRAISERROR('teade %d', 10, 1, 5)", "teade 5"},
        {"RAISERROR of severity 16: error 50000", "--all\nRAISERROR(N'viga %s', 16, 1, N'õun')", "E50000: viga õun"},
        {"RAISERROR: width, left-justified, zero-padded",
         "--all\nRAISERROR('[%5d|%-5d|%05d]', 16, 1, 42, 42, 42)", "E50000: [   42|42   |00042]"},
        {"RAISERROR: hexadecimal, octal, unsigned", "--all\nRAISERROR('%x %X %o %u', 16, 1, 255, 255, 8, -1)",
         "E50000: ff FF 10 4294967295"},
        {"RAISERROR: %i", "--all\nRAISERROR('%i', 16, 1, 7)", "E50000: 7"},
        {"RAISERROR: a string's precision cuts it", "--all\nRAISERROR('%.3s|%5s', 16, 1, 'abcdef', 'ab')", "E50000: abc|   ab"},
        {"RAISERROR: the sign and # flags", "--all\nRAISERROR('%+d % d %#x %#o', 16, 1, 5, 5, 255, 8)", "E50000: +5  5 0xff 010"},
        {"RAISERROR: * takes the width from the arguments", "--all\nRAISERROR('%*d', 16, 1, 4, 7)", "E50000:    7"},
        {"RAISERROR: * takes the precision from the arguments, after the width",
         "--all\nRAISERROR('[%*.*s|%.*s]', 16, 1, 5, 2, 'abc', 1, 'xyz')", "E50000: [   ab|x]"},
        {"RAISERROR: %% is a percent sign", "--all\nRAISERROR('100%% kindel', 16, 1)", "E50000: 100% kindel"},
        {"RAISERROR: a NULL argument is (null)", "--all\nRAISERROR('%s ja %d', 16, 1, NULL, NULL)", "E50000: (null) ja (null)"},
        {"RAISERROR: a missing argument is (null)", "--all\nRAISERROR('%d', 16, 1)", "E50000: (null)"},
        {"RAISERROR: an argument of the wrong type: 2786", "RAISERROR('%d', 16, 1, 'x')", "E2786"},
        {"RAISERROR: arguments from variables",
         "--all\nDECLARE @n INT = 3, @s VARCHAR(10) = 'rida'; RAISERROR('%s %d', 16, 1, @s, @n)", "E50000: rida 3"},
        {"RAISERROR: severity over 18 without WITH LOG: 2754", "RAISERROR('x', 19, 1)", "E2754"},
        {"RAISERROR: a negative severity is 0, a message", "--all\nRAISERROR('vähe', -1, 1)", "vähe"},
        {"RAISERROR: a number with no message: 18054", "RAISERROR(50001, 16, 1)", "E18054"},
        {"RAISERROR: a number below 13000: 2732", "RAISERROR(123, 16, 1)", "E2732"},
        {"RAISERROR: over 18 WITH LOG by a member of sysadmin", "RAISERROR('x', 19, 1) WITH LOG", "E50000"},
        {"RAISERROR: a severity over 25 is 25, which ends the connection", "RAISERROR('x', 30, 1) WITH LOG", "E50000"},
        {"THROW: its number and text", "--all\nTHROW 50001, N'katki läks', 1", "E50001: katki läks"},
        {"THROW: the text is not formatted", "--all\nTHROW 50001, 'a %d', 1", "E50001: a %d"},
        {"THROW: a text from a variable", "--all\nDECLARE @m NVARCHAR(100) = N'muutujast'; THROW 50002, @m, 1", "E50002: muutujast"},
        {"THROW: a number below 50000: 35100", "THROW 49999, 'x', 1", "E35100"},
        {"THROW: 50000 is the least number", "--all\nTHROW 50000, N'piiril', 1", "E50000: piiril"},
        {"THROW: the greatest int, state 0", "THROW 2147483647, 'x', 0", "E2147483647"},
        {"THROW: state 255 is the greatest tinyint", "THROW 50001, 'x', 255", "E50001"},
        {"THROW: a number below 50000 from a variable: 35100", "DECLARE @n INT = -1; THROW @n, 'x', 1", "E35100"},
        {"THROW ends the batch", "--all\nSELECT 1; THROW 50001, 'x', 1; SELECT 2", "1 / E50001: x"},
        {"THROW after a statement without a semicolon: 102", "SELECT 1 THROW 50001, 'x', 1", "E102"},
    });
}

// Each string function on NULL answers NULL (CONCAT takes it as empty text);
// on empty text it answers empty text or 0. LEN leaves trailing blanks out,
// DATALENGTH counts them. SUBSTRING counts from a start before 1 (537 for a
// negative length); LEFT and RIGHT want a length of 0 or more (536). STUFF of
// a start past the text is NULL.
TEST(TsqlProbeQueries, StringFunctionsOnNullAndEmptyText)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "strings on NULL and empty", {
        {"LEN and DATALENGTH", "SELECT LEN(''), LEN(NULL), LEN('  '), DATALENGTH('  '), LEN(N'abc  '), DATALENGTH(N'ab ')",
         "0,NULL,0,2,3,6"},
        {"LEFT, RIGHT and SUBSTRING", "SELECT LEFT(NULL, 1), RIGHT('', 1), SUBSTRING('', 1, 1), LEFT('abc', 0), SUBSTRING(NULL, 1, 1)",
         "NULL,,,,NULL"},
        {"REPLACE of an empty pattern leaves the text", "SELECT REPLACE('abc', '', 'x')", "abc"},
        {"REPLACE with NULL", "SELECT REPLACE('abc', 'b', NULL)", "NULL"},
        {"CHARINDEX of empty text is 0; in NULL is NULL", "SELECT CHARINDEX('', 'abc'), CHARINDEX('b', NULL)", "0,NULL"},
        {"+ with NULL is NULL (CONCAT_NULL_YIELDS_NULL ON)", "SELECT 'a' + NULL", "NULL"},
        {"CONCAT of NULLs is empty text", "SELECT CONCAT(NULL, NULL), CONCAT('a', '', 'b')", ",ab"},
        {"UPPER and LOWER", "SELECT UPPER(NULL), LOWER(''), UPPER(N'õäöüšž'), LOWER(N'ÕÄÖÜ')", "NULL,,ÕÄÖÜŠŽ,õäöü"},
        {"LTRIM and RTRIM of blanks are empty text", "SELECT LTRIM(''), RTRIM('   '), TRIM(NULL)", ",,NULL"},
        {"SUBSTRING from 0 or before", "SELECT SUBSTRING('abc', 0, 2), SUBSTRING('abc', -1, 3)", "a,a"},
        {"SUBSTRING of a negative length: 537", "SELECT SUBSTRING('abc', 2, -1)", "E537"},
        {"LEFT of a negative length: 536", "SELECT LEFT('abc', -1)", "E536"},
        {"REVERSE", "SELECT REVERSE(''), REVERSE(NULL)", ",NULL"},
        {"NULLIF of empty and blank text: equal", "SELECT NULLIF('', ''), NULLIF('', ' ')", "NULL,NULL"},
        {"= ignores trailing blanks", "SELECT CASE WHEN '' = ' ' THEN 1 ELSE 0 END", "1"},
        {"STUFF of empty text: the start is past it", "SELECT STUFF('', 1, 0, 'x')", "NULL"},
        {"REPLICATE of empty text and NULL", "SELECT REPLICATE('', 5), REPLICATE(NULL, 2)", ",NULL"},
        {"SPACE(0)", "SELECT LEN(SPACE(0)), DATALENGTH(SPACE(0))", "0,0"},
        // LEFT and RIGHT are functions wherever an operand may stand, not only the words of a join.
        {"text + LEFT(...) concatenates", "SELECT 'x' + LEFT('abc', 2), N'ü' + RIGHT(N'õun', 2)", "xab,üun"},
        {"LEFT(...) + text concatenates", "SELECT LEFT('abc', 1) + 'z', RIGHT('abc', 1) + RIGHT('xy', 1)", "az,cy"},
        {"column_alias = LEFT(...)", "--columns\nSELECT Algus = LEFT('abc', 1), Lopp = RIGHT('abc', 1)", "Algus,Lopp"},
        {"... and its value", "SELECT Algus = LEFT('abc', 1), Lopp = RIGHT('abc', 1)", "a,c"},
        {"LIKE LEFT(...) as the pattern", "SELECT COUNT(*) FROM YKSUS WHERE Nimetus LIKE LEFT('EMO%x', 4)", "1"},
        {"LEN of a text made of two LEFTs", "SELECT LEN(LEFT('abc', 2) + LEFT('de  ', 4))", "4"},
    });
}

// ISNULL answers in its first argument's type, length included, so the
// replacement is cut to it; COALESCE in the type of highest precedence with
// the greatest length.
TEST(TsqlProbeQueries, IsNullAndCoalesceLengths)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "ISNULL and COALESCE", {
        {"ISNULL: cut to varchar(2)", "DECLARE @a VARCHAR(2); SELECT ISNULL(@a, 'abcdef')", "ab"},
        {"COALESCE: the longer type", "DECLARE @a VARCHAR(2); SELECT COALESCE(@a, 'abcdef')", "abcdef"},
        {"ISNULL: char(5) is padded", "SELECT DATALENGTH(ISNULL(CAST(NULL AS CHAR(5)), 'a')), ISNULL(CAST(NULL AS CHAR(5)), 'a') + '|'",
         "5,a    |"},
        {"ISNULL: nvarchar(3)", "DECLARE @n NVARCHAR(3); SELECT ISNULL(@n, N'õunapuu')", "õun"},
        {"ISNULL of two NULLs", "SELECT ISNULL(NULL, NULL)", "NULL"},
        {"COALESCE: the longest of the lengths",
         "SELECT COALESCE(CAST(NULL AS VARCHAR(2)), CAST(NULL AS VARCHAR(10)), 'abcdefgh')", "abcdefgh"},
        {"ISNULL: a decimal made int is cut", "DECLARE @i INT; SELECT ISNULL(@i, 2.7)", "2"},
        {"ISNULL: rounded to the first argument's scale", "SELECT CONVERT(VARCHAR(10), ISNULL(CAST(NULL AS DECIMAL(5,1)), 2.75))", "2.8"},
        {"COALESCE: decimal keeps the larger scale", "DECLARE @d DECIMAL(5,1); SELECT CONVERT(VARCHAR(10), COALESCE(@d, 2.75))", "2.75"},
        {"CASE: the longer of its results", "DECLARE @a VARCHAR(2) = 'ab'; SELECT CASE WHEN 1 = 0 THEN @a ELSE 'abcdef' END", "abcdef"},
        {"ISNULL of a column: its declared length",
         "SELECT ISNULL(Email, 'x') FROM YKSUS WHERE YksusId = 110", "x"},
        {"ISNULL: UPPER and LTRIM answer in their argument's length", "DECLARE @a VARCHAR(2); SELECT ISNULL(UPPER(@a), 'abcdef'), ISNULL(LTRIM(@a), 'abcdef')",
         "ab,ab"},
        {"ISNULL: REPLACE answers varchar(8000) whatever its argument's length",
         "DECLARE @a VARCHAR(2); SELECT ISNULL(REPLACE(@a, 'x', 'y'), 'abcdef')", "abcdef"},
    });
}

// IIF(condition, true, false) is a CASE: a Boolean condition (4145 for
// another expression), three arguments (174). CHOOSE(index, values...) picks
// by an int index from 1 (text and decimals converted to int), NULL outside
// the list; 2 to 254 arguments (189); the values' type by precedence (245).
TEST(TsqlProbeQueries, IifAndChoose)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "IIF and CHOOSE", {
        {"CHOOSE", "SELECT CHOOSE(2, 'a', 'b', 'c')", "b"},
        {"CHOOSE past the list: NULL", "SELECT CHOOSE(4, 'a', 'b', 'c'), CHOOSE(0, 'a', 'b')", "NULL,NULL"},
        {"CHOOSE: a decimal index is cut to int", "SELECT CHOOSE(2.9, 'a', 'b', 'c')", "b"},
        {"CHOOSE: a text index is converted to int", "SELECT CHOOSE('2', 'a', 'b')", "b"},
        {"CHOOSE: NULL index", "SELECT CHOOSE(NULL, 'a')", "NULL"},
        {"CHOOSE: int outranks varchar; 'a' is no int (245)", "SELECT CHOOSE(1, 'a', 2)", "E245"},
        {"CHOOSE: the int", "SELECT CHOOSE(2, 'a', 2)", "2"},
        {"CHOOSE with one argument: 189", "SELECT CHOOSE(1)", "E189"},
        {"IIF: NULL = NULL is not TRUE", "SELECT IIF(NULL = NULL, 'jah', 'ei')", "ei"},
        {"IIF: a condition that is no Boolean: 4145", "SELECT IIF(1, 'a', 'b')", "E4145"},
        {"IIF: both results NULL: 8133", "SELECT IIF(1 = 1, NULL, NULL)", "E8133"},
        {"IIF nested", "SELECT IIF(2 > 1, IIF(3 > 4, 'a', 'b'), 'c')", "b"},
        {"IIF with two arguments: 174", "SELECT IIF(1 = 1, 'a')", "E174"},
        {"IIF over a column", "SELECT IIF(YlemYksusId IS NULL, 'juur', 'haru') FROM YKSUS ORDER BY YksusId", "juur|haru|haru|haru"},
    });
}

// BETWEEN a AND b is >= a AND <= b: reversed bounds take no value; a NULL
// bound makes it UNKNOWN unless the other half is FALSE. Text compares in the
// collation; a text bound converts to the other operand's type.
TEST(TsqlProbeQueries, BetweenWithReversedAndNullBounds)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "BETWEEN", {
        {"Reversed bounds take nothing", "SELECT CASE WHEN 5 BETWEEN 10 AND 1 THEN 1 ELSE 0 END", "0"},
        {"NOT BETWEEN reversed bounds takes everything", "SELECT CASE WHEN 5 NOT BETWEEN 10 AND 1 THEN 1 ELSE 0 END", "1"},
        {"A NULL bound: UNKNOWN",
         "SELECT CASE WHEN 5 BETWEEN 1 AND NULL THEN 1 WHEN 5 NOT BETWEEN 1 AND NULL THEN 2 ELSE 3 END", "3"},
        {"A NULL bound with the other half FALSE: FALSE",
         "SELECT CASE WHEN 5 BETWEEN 10 AND NULL THEN 1 WHEN 5 NOT BETWEEN 10 AND NULL THEN 2 ELSE 3 END", "2"},
        {"Both bounds included", "SELECT COUNT(*) FROM YKSUS WHERE YksusId BETWEEN 110 AND 111", "2"},
        {"Reversed on a column", "SELECT COUNT(*) FROM YKSUS WHERE YksusId BETWEEN 111 AND 110", "0"},
        {"Text in the collation, case-insensitive", "SELECT COUNT(*) FROM YKSUS WHERE Nimetus BETWEEN 'e' AND 'f'", "2"},
        {"Text bounds convert to int", "SELECT COUNT(*) FROM YKSUS WHERE YksusId BETWEEN '100' AND '110'", "2"},
        {"Text bounds convert to datetime",
         "SELECT CASE WHEN CAST('20240115' AS DATETIME) BETWEEN '2024-01-01' AND '2024-01-31' THEN 1 ELSE 0 END", "1"},
        {"Estonian: z is between s and t", "SELECT CASE WHEN 'z' BETWEEN 's' AND 't' THEN 1 ELSE 0 END", "1"},
    });
}

// / of integers truncates toward zero; % takes the dividend's sign. Both
// need integer, money or decimal operands (402 for float with %); dividing
// by zero is 8134; the int range's end overflows (8115).
TEST(TsqlProbeQueries, IntegerDivisionAndModuloOfNegatives)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "division and modulo", {
        {"/ truncates toward zero", "SELECT -7 / 2, 7 / -2, -7 / -2", "-3,-3,3"},
        {"% takes the dividend's sign", "SELECT -7 % 2, 7 % -2, -7 % -2", "-1,1,-1"},
        {"(a / b) * b + a % b = a", "SELECT -7 / 2 * 2 + -7 % 2", "-7"},
        {"% by zero: 8134", "SELECT 7 % 0", "E8134"},
        {"/ by a decimal zero: 8134", "SELECT 5 / 0.0", "E8134"},
        {"% of a decimal", "SELECT 7.5 % 2", "1.5"},
        {"% of a float: 402", "SELECT CAST(7 AS FLOAT) % 2", "E402"},
        {"The int minimum divided by -1 overflows: 8115", "SELECT CAST(-2147483648 AS INT) / -1", "E8115"},
        {"ABS of the int minimum overflows: 8115", "SELECT ABS(CAST(-2147483648 AS INT))", "E8115"},
        {"tinyint / tinyint", "SELECT CAST(7 AS TINYINT) / CAST(2 AS TINYINT)", "3"},
        {"smallint % smallint", "SELECT CAST(-7 AS SMALLINT) % CAST(3 AS SMALLINT)", "-1"},
        {"bigint / int truncates toward zero", "SELECT CAST(-9223372036854775807 AS BIGINT) / 2", "-4611686018427387903"},
        {"int / decimal is a decimal", "SELECT CONVERT(VARCHAR(20), 7 / 2.0)", "3.500000"},
        {"A decimal of 18 digits made text keeps every digit",
         "DECLARE @d DECIMAL(18,0) = 999999999999999999; "
         "SELECT CAST(@d AS VARCHAR(30)), CONVERT(VARCHAR(30), @d - 1), CAST(CAST(-999999999999999999 AS DECIMAL(18,0)) AS NVARCHAR(30))",
         "999999999999999999,999999999999999998,-999999999999999999"},
        {"... and its scale", "DECLARE @d DECIMAL(18,2) = 9999999999999999.99; SELECT CAST(@d AS VARCHAR(30)), CAST(CAST(12 AS DECIMAL(5,2)) AS VARCHAR(10))",
         "9999999999999999.99,12.00"},
        {"Integer columns", "SELECT YksusId / 3, YksusId % 3 FROM YKSUS WHERE YksusId = 110", "36,2"},
    });
    // Arithmetic operators: the operands' types must take the operation (8117 where a type takes none of it, 206
    // where the two types do not meet). A time of day made a datetime is on 1900-01-01.
    runProbe(*c, "operand types", {
        {"datetime * int: 8117", "SELECT GETDATE() * 2", "E8117"},
        {"datetime / int: 8117", "SELECT CAST('20240101' AS DATETIME) / 2", "E8117"},
        {"bit + bit: 8117", "SELECT CAST(1 AS BIT) + CAST(1 AS BIT)", "E8117"},
        {"varchar * varchar: 8117", "SELECT 'a' * 'b'", "E8117"},
        {"date + date: 8117", "SELECT CAST('2024-01-01' AS DATE) + CAST('2024-01-01' AS DATE)", "E8117"},
        {"date + int: 206", "SELECT CAST('2024-01-01' AS DATE) + 1", "E206"},
        {"datetime + int: days added", "SELECT CAST('20240101' AS DATETIME) + 1", "2024-01-02T00:00:00.000"},
        {"time made datetime", "SELECT CAST(CAST('10:30:15' AS TIME) AS DATETIME)", "1900-01-01T10:30:15.000"},
        {"time made smalldatetime", "SELECT CAST(CAST('10:30:15' AS TIME) AS SMALLDATETIME)", "1900-01-01T10:30:00.000"},
    });
}

// Bitwise &, |, ^ take two operands of the integer types (bit included; 402
// for decimal, float or money) and answer in the larger of them; ~ one. They
// rank with + and - and are evaluated left to right; ~ before them.
TEST(TsqlProbeQueries, BitwiseOperatorsOnEachIntegerType)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "bitwise operators", {
        {"int", "SELECT 5 & 3, 5 | 3, 5 ^ 3, ~5", "1,7,6,-6"},
        {"tinyint: ~ within 0 to 255", "SELECT ~CAST(5 AS TINYINT), ~CAST(255 AS TINYINT)", "250,0"},
        {"tinyint | tinyint", "SELECT CAST(12 AS TINYINT) | CAST(3 AS TINYINT)", "15"},
        {"tinyint ^ int is int", "SELECT CAST(255 AS TINYINT) ^ 256", "511"},
        {"smallint", "SELECT ~CAST(0 AS SMALLINT), CAST(-1 AS SMALLINT) & CAST(255 AS SMALLINT)", "-1,255"},
        {"smallint ^ smallint", "SELECT CAST(-32768 AS SMALLINT) ^ CAST(-1 AS SMALLINT)", "32767"},
        {"bigint", "SELECT CAST(4294967296 AS BIGINT) | 1, ~CAST(0 AS BIGINT)", "4294967297,-1"},
        {"bit", "SELECT CAST(1 AS BIT) & CAST(0 AS BIT), CAST(1 AS BIT) | CAST(0 AS BIT), CAST(1 AS BIT) ^ CAST(1 AS BIT), ~CAST(1 AS BIT)",
         "0,1,0,0"},
        {"bit & int is int", "SELECT CAST(1 AS BIT) & 3", "1"},
        {"A decimal operand: 402", "SELECT 1.5 & 1", "E402"},
        {"A float operand: 402", "SELECT CAST(1 AS FLOAT) | 1", "E402"},
        {"A money operand: 402", "SELECT CAST(1 AS MONEY) ^ 1", "E402"},
        {"& ranks with +, left to right", "SELECT 1 & 2 + 2", "2"},
        {"^ ranks with -, left to right", "SELECT 6 ^ 2 - 1", "3"},
        {"~ first", "SELECT ~1 + 1", "-1"},
        {"~ of a decimal, a float or a text: 8117", "SELECT ~CAST(1.5 AS DECIMAL(5,1))", "E8117"},
        {"~ of a float", "SELECT ~CAST(1 AS FLOAT)", "E8117"},
        {"~ of a text", "SELECT ~'1'", "E8117"},
        {"Integer columns", "SELECT YksusId & 15, YksusId | 1 FROM YKSUS WHERE YksusId = 110", "14,111"},
    });
}

// USER_NAME([id]), USER and CURRENT_USER: the database user (dbo for the
// owner); USER_ID([name]) its id (dbo is 1); SUSER_SNAME() and SYSTEM_USER
// the login; HOST_NAME() the workstation the client names. NEWID() is a new
// uniqueidentifier (version 4) each time it is called, in upper case made
// text. @@VERSION names the product, its version and edition. USE names the
// database of the session (911 for none).
TEST(TsqlProbeQueries, WhoAndWhereTheSessionIs)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    auto demo = tdb.connect();
    runProbe(*c, "session (owner)", {
        {"USER_NAME() of the database's owner", "SELECT USER_NAME(), CURRENT_USER, USER, SESSION_USER", "dbo,dbo,dbo,dbo"},
        {"USER_NAME(id) and USER_ID(name)", "SELECT USER_NAME(1), USER_ID('dbo'), USER_ID(), USER_NAME(USER_ID('demo'))", "dbo,1,1,demo"},
        {"The fixed principals", "SELECT USER_NAME(2), USER_ID('guest'), USER_NAME(4)", "guest,2,sys"},
        {"No such user", "SELECT USER_NAME(9999), USER_ID('puudub'), USER_NAME(NULL)", "NULL,NULL,NULL"},
        {"SUSER_SNAME() is the login", "SELECT CASE WHEN SUSER_SNAME() = SYSTEM_USER AND SUSER_SNAME() <> '' THEN 1 ELSE 0 END", "1"},
        {"NEWID() made text: 36 characters", "SELECT LEN(CAST(NEWID() AS VARCHAR(36)))", "36"},
        {"NEWID(): version 4, the RFC 4122 variant",
         "DECLARE @s CHAR(36) = CAST(NEWID() AS CHAR(36)); "
         "SELECT SUBSTRING(@s, 15, 1), CASE WHEN SUBSTRING(@s, 20, 1) IN ('8', '9', 'A', 'B') THEN 1 ELSE 0 END, "
         "CASE WHEN @s LIKE '[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]-[0-9A-F][0-9A-F][0-9A-F][0-9A-F]-%' "
         "THEN 1 ELSE 0 END",
         "4,1,1"},
        {"NEWID() made text is in upper case",
         "DECLARE @s CHAR(36) = CAST(NEWID() AS CHAR(36)); "
         "SELECT CASE WHEN CAST(@s AS VARBINARY(36)) = CAST(UPPER(@s) AS VARBINARY(36)) THEN 1 ELSE 0 END",
         "1"},
        {"NEWID() differs at each call and row",
         "SELECT CASE WHEN NEWID() = NEWID() THEN 1 ELSE 0 END, COUNT(DISTINCT x) FROM (SELECT NEWID() AS x FROM YKSUS) t", "0,4"},
        {"@@VERSION names the product and its version",
         "SELECT CASE WHEN @@VERSION LIKE 'Microsoft SQL Server %' + CAST(SERVERPROPERTY('ProductVersion') AS NVARCHAR(128)) + '%' "
         "THEN 1 ELSE 0 END",
         "1"},
        {"@@VERSION names the edition",
         "SELECT CASE WHEN CHARINDEX(CAST(SERVERPROPERTY('Edition') AS NVARCHAR(128)), @@VERSION) > 0 THEN 1 ELSE 0 END", "1"},
        {"USE the session's database", "USE test; SELECT DB_NAME()", "test"},
        {"USE [name]", "USE [test]; SELECT DB_NAME()", "test"},
        {"USE of no database: 911", "USE Puuduv", "E911", "SELECT DB_NAME()", "test"},
        {"USE of another database of the server", "INSERT INTO INFOTEADE (Tekst) VALUES (N'use'); USE master", "E40517",
         "SELECT DB_NAME(), (SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'use')", "test,0"},
    });
    runProbe(*demo, "session (a login)", {
        {"USER_NAME() of a login's user", "SELECT USER_NAME(), USER, SUSER_SNAME(), SYSTEM_USER, USER_NAME(USER_ID())", "demo,demo,demo,demo,demo"},
        {"RAISERROR WITH LOG is for sysadmin: 2778", "RAISERROR('x', 16, 1) WITH LOG", "E2778"},
        {"... and severity over 18 too: 2754", "RAISERROR('x', 19, 1)", "E2754"},
    });
    // HOST_NAME(): the workstation name the client gives (Workstation ID).
    tamme::db::Connection named;
    named.setConnectionString(tdb.connectionString() + QStringLiteral(";Workstation ID=KIOSK7"));
    named.open();
    runProbe(named, "session (workstation)", {
        {"HOST_NAME() is the Workstation ID", "SELECT HOST_NAME()", "KIOSK7"},
    });
}
