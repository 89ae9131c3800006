#pragma once
// Tables made or changed through the embedded database as the server makes
// them: character columns compare in the database's collation
// (Estonian_CI_AS) unless they name another, a value longer than its column's
// declared size is refused (8152), and an IDENTITY primary key numbers its rows.

#include "db/embedded/Script.h"

#include <sqlite3.h>

namespace tamme::db::embedded {

// CREATE TABLE / ALTER TABLE ... ADD in T-SQL tokens, made fit for SQLite;
// what SQLite cannot keep as the server would is refused by name. Other
// statements come back unchanged.
Tokens tableDefinition(const Tokens& statement);

// (Re)makes the triggers that refuse a value longer than its character column's declared size.
void addSizeChecks(sqlite3* db, const QString& table);

// (Re)makes the triggers that let a UNIQUE constraint or index take one NULL
// only, as the server's do (SQLite's take any number of them).
void addUniqueChecks(sqlite3* db, const QString& table);

// What a definition statement makes, changes or removes, for the checks
// before it runs and the work after it.
struct DefinitionTarget {
    QString verb;    // CREATE, ALTER, DROP or TRUNCATE; empty for any other statement
    QString object;  // TABLE, VIEW or INDEX
    QString name;    // the object's own name, as written (no owner)
    QString table;   // the table it belongs to (a table's own name for TABLE)
    bool ifExists = false;     // DROP ... IF EXISTS
    qint64 identitySeed = 1;   // CREATE TABLE: the seed of its IDENTITY
    QString clearedColumn;     // ALTER TABLE ADD: a column with a DEFAULT that the rows already there do not take
    QString droppedColumn;     // ALTER TABLE DROP COLUMN: the column
};
DefinitionTarget definitionTarget(const Tokens& statement);

// The batches of the database's own scripts with each CREATE TABLE made fit
// for SQLite as the engine makes a user's (IDENTITY, keys, defaults, collations).
QString scriptDefinitions(const QString& batch);

}  // namespace tamme::db::embedded
