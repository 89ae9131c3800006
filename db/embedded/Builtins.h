#pragma once
// The SQL Server built-in functions and globals the program's statements use,
// registered on an embedded connection.

#include "db/embedded/Session.h"

#include <sqlite3.h>

namespace tamme::db::embedded {

// Registers every built-in, the collation and LIKE on db; session must outlive the connection.
void registerBuiltins(sqlite3* db, Session* session);

// SQL Server's "+" for two values: texts concatenate, numbers add, a date
// and a number add days, and Null wins.
QVariant tsqlAdd(const QVariant& a, const QVariant& b);

// CONVERT/CAST to a type named as in T-SQL ("DATETIME", "VARCHAR(10)", ...).
QVariant tsqlConvert(const QString& type, const QVariant& value, int style);

}  // namespace tamme::db::embedded
