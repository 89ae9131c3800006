#pragma once
// The server's rules for what a query names and how it orders, checked on a
// statement as the user wrote it, before the batch runs: a select list's
// aliases are seen by ORDER BY alone, never by WHERE or HAVING nor inside an
// expression of ORDER BY (207); ORDER BY takes no constant (408), no item
// twice (169), with SELECT DISTINCT only items of the select list (145), and
// stands in a derived table, subquery, common table expression or view only
// with TOP (1033). SQLite would answer each of them.

#include "db/SqlTokenizer.h"
#include "db/embedded/Schema.h"

#include <vector>

namespace tamme::db::embedded {

// tokens: a statement or expression as written; schema may be null.
// Throws DbException with the server's error.
void checkQueryRules(const std::vector<SqlToken>& tokens, const Schema* schema);

}  // namespace tamme::db::embedded
