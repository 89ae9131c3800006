#pragma once
// Thin RAII owners of SQLite handles and the translation of SQLite failures
// into the layer's error records.

#include "db/Database.h"

#include <sqlite3.h>

#include <memory>

namespace tamme::db::embedded {

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The source named in error records of the embedded database.
inline const QString kErrorSource = QStringLiteral("Tamme embedded database");

// What a declared size refuses with (the size checks of the database raise it).
inline constexpr const char* kTruncationText = "String or binary data would be truncated.";

// Raises the connection's last SQLite error (code taken from the database handle).
[[noreturn]] void throwSqliteError(sqlite3* db, const QString& context = QString());
[[noreturn]] void throwDbError(const QString& text, const QString& sqlState = QStringLiteral("HY000"),
                               int nativeError = 0);

// Opens an existing database file for reading and writing; never creates one.
SqliteHandle openExistingFile(const QString& path);

// SQLite's process-wide settings, before its first connection in the process.
void configureSqlite();

// Prepares one statement; throws on a syntax error.
StatementHandle prepare(sqlite3* db, const QString& sql);

// Runs SQL text without results (several statements allowed).
void execScript(sqlite3* db, const QString& sql);

QString columnText(sqlite3_stmt* s, int column);

}  // namespace tamme::db::embedded
