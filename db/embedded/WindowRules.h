#pragma once
// The server's rules for a windowed function, checked on a statement as the
// user wrote it, before the batch runs: it stands only in a select list or
// ORDER BY (4108); the ranking and offset functions order their window
// (4112), and those that number or offset rows take no frame (10752); an
// aggregate with OVER takes no DISTINCT (10759); a window is ordered by no
// position (5308). SQLite would answer each. Frames the server does not have
// (GROUPS, EXCLUDE, RANGE with a distance, a frame without ORDER BY) and
// LAG or LEAD with a negative offset are refused by name.

#include "db/SqlTokenizer.h"

#include <vector>

namespace tamme::db::embedded {

// tokens: a statement or expression as written. Throws DbException with the server's error.
void checkWindowRules(const std::vector<SqlToken>& tokens);

}  // namespace tamme::db::embedded
