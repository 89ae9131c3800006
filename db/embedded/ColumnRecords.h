#pragma once
// What the catalog answers that the file's own schema does not keep: the
// server's column ids of a table that lost a column (the server keeps the
// others' ids and gives an added column the next unused one, where SQLite
// numbers the columns again), and the types of a view's computed columns
// (which SQLite leaves untyped). Kept in the engine's table
// tamme_column_records, inside the statement's own transaction.

#include "db/embedded/ExpressionTyper.h"

#include <sqlite3.h>

#include <QString>

namespace tamme::db::embedded {

// The server's column_id of the table's column at SQLite's position cid (from 0).
int catalogColumnId(sqlite3* db, const QString& table, int cid);
// Before ALTER TABLE ... DROP COLUMN: the id the column has.
int columnIdOf(sqlite3* db, const QString& table, const QString& column);
// After it: that id is used and is given to no other column.
void recordDroppedColumn(sqlite3* db, const QString& table, int columnId);

// After CREATE VIEW: the types of its computed columns, by lower-cased name.
void recordViewColumnTypes(sqlite3* db, const QString& view, const ColumnTypes& types);
// The type of a view's column; declared, the type SQLite gives it.
QString catalogColumnType(sqlite3* db, const QString& object, const QString& column, const QString& declared);

// A table or view made anew or dropped: nothing is remembered of it.
void forgetColumnRecords(sqlite3* db, const QString& object);

}  // namespace tamme::db::embedded
