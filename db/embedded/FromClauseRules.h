#pragma once
// The server's rules for the FROM clause and for common table expressions,
// checked on a statement as the user wrote it, before the batch runs. SQLite
// would answer each of them:
// - every JOIN but CROSS JOIN has its ON (102), an ON names only the tables
//   joined before it (4104), and the old outer join operators *= and =* are
//   gone (4147);
// - a derived table has an alias (102); a derived table's or a common table
//   expression's columns all have names (8155), unique ones (8156), as many as
//   its column list gives (8158, 8159);
// - a recursive common table expression joins its parts with UNION ALL (252),
//   and its recursive part has no DISTINCT (460), TOP (461), GROUP BY, HAVING
//   or aggregate (467). Where the anchor's text columns may differ in type from
//   the recursive part's (the server's 240), it is refused by name.

#include "db/SqlTokenizer.h"
#include "db/embedded/Schema.h"

#include <vector>

namespace tamme::db::embedded {

// Throws DbException with the server's error.
void checkFromClauseRules(const std::vector<SqlToken>& tokens, const Schema* schema);

// "(query) [AS] t (a, b)": a derived table's column names, which SQLite does
// not read, given by a common table expression inside it:
// "(WITH t (a, b) AS (query) SELECT * FROM t) AS t".
std::vector<SqlToken> withDerivedColumnNames(std::vector<SqlToken> tokens);

// "WITH t AS (SELECT columns FROM table WHERE c) UPDATE t SET ... WHERE w"
// (and DELETE FROM t): the write of the table the expression reads, limited to
// its rows: "UPDATE table AS t SET ... WHERE t.rowid IN (SELECT rowid FROM
// table WHERE c) AND (w)". A write through an expression of more than one
// table's columns as they are, and an INSERT through one, are refused by
// name. Other statements are returned as they are.
std::vector<SqlToken> writesThroughCommonTables(std::vector<SqlToken> tokens);

// A recursive common table expression counts its levels in a column of its
// own and fails as the server does past 100 of them (530): "WITH n (i) AS
// (anchor UNION ALL recursive FROM n)" is run as "WITH tamme_r_n (i,
// tamme_depth) AS (anchor, 0 UNION ALL recursive, level FROM tamme_r_n AS n),
// n (i) AS (SELECT i FROM tamme_r_n)".
std::vector<SqlToken> withRecursionLimit(std::vector<SqlToken> tokens);

}  // namespace tamme::db::embedded
