#pragma once
// The server's rules for a windowed function, checked on a statement as the
// user wrote it, before the batch runs: it stands only in a select list or
// ORDER BY (4108); the ranking and offset functions order their window
// (4112), and those that number or offset rows take no frame (10752); an
// aggregate with OVER takes no DISTINCT (10759). SQLite would answer each.

#include "db/SqlTokenizer.h"

#include <vector>

namespace tamme::db::embedded {

// tokens: a statement or expression as written. Throws DbException with the server's error.
void checkWindowRules(const std::vector<SqlToken>& tokens);

}  // namespace tamme::db::embedded
