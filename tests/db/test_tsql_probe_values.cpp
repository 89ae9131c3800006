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

TEST(TsqlProbeValues, WhatOnlySqliteReadsIsTheServersError)
{
    TempDatabase db;
    auto c = db.connectIntegrated();  // its maker may make the cases' tables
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
