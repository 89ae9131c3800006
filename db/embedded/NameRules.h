#pragma once
// What a batch's own text may name. The engine keeps objects of its own in
// the file (logins, routines, checks) and calls functions of its own from
// the statements it rewrites; none of them is an object or a built-in of the
// database a user sees, so a user's batch that names one gets the server's
// answer for a name it does not have. Text that ends inside a literal, a
// quoted name or a comment is refused as the server refuses it.

#include "db/embedded/TokenView.h"

namespace tamme::db::embedded {

// Whether the name is one of the engine's own ("tamme_...", "tsql_...", "sqlite_...", "pragma_...").
bool isEngineName(const QString& name);

// Throws the server's error for the first of the engine's names in a user's
// batch: 208 for a table, 195 for a function, 40517 for a new object named so;
// and 208 for a table qualified with a schema the database does not have.
void refuseEngineNames(const Tokens& batch);

// Throws 105 (an unclosed quotation mark) or 113 (a missing end comment mark)
// when the text ends inside a literal, a quoted name or a block comment.
void refuseUnclosedText(const Tokens& batch);

// A character string constant is varchar, in the code page of the database's
// collation: one with a character the code page lacks, which the server
// would change, is refused by name (40517).
void refuseTextOutsideCodePage(const Tokens& batch);

// Whether the name is one of the server's built-in functions (the engine may not have it).
bool isServerFunction(const QString& name);

// Throws the server's error for what SQLite would read in a user's batch and
// the server does not: 195 for a function of SQLite's own (LENGTH, SUBSTR,
// IFNULL, ...), 174 for a built-in called with a number of arguments SQLite
// takes and the server does not (MAX(a, b), SUBSTRING(s, n), ROUND(x)), and
// 102 for SQLite's own clauses and operators (LIMIT, ||, IS <value>, GLOB,
// INDEXED BY) and 448 for its collations (NOCASE, BINARY, RTRIM).
void refuseSqliteDialect(const Tokens& batch);

}  // namespace tamme::db::embedded
