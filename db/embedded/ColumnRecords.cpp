#include "db/embedded/ColumnRecords.h"

#include "db/embedded/SqlType.h"
#include "db/embedded/Sqlite.h"
#include "db/embedded/Values.h"

#include <vector>

namespace tamme::db::embedded {

namespace {

bool recordsExist(sqlite3* db)
{
    StatementHandle s = prepare(db, QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE name = 'tamme_column_records'"));
    return sqlite3_step(s.get()) == SQLITE_ROW;
}

void ensureRecords(sqlite3* db)
{
    execScript(db, QStringLiteral("CREATE TABLE IF NOT EXISTS main.tamme_column_records ("
                                  "object TEXT NOT NULL COLLATE NOCASE, column_name TEXT COLLATE NOCASE, "
                                  "column_id INTEGER, type TEXT)"));
}

void run(sqlite3* db, const QString& sql, const std::vector<QVariant>& values)
{
    StatementHandle s = prepare(db, sql);
    for (size_t i = 0; i < values.size(); ++i)
        bindValue(s.get(), int(i + 1), values[i]);
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        throwSqliteError(db);
}

// The ids the table's dropped columns had, in ascending order.
std::vector<int> droppedIds(sqlite3* db, const QString& table)
{
    std::vector<int> ids;
    if (!recordsExist(db))
        return ids;
    StatementHandle s = prepare(db, QStringLiteral("SELECT column_id FROM main.tamme_column_records "
                                                   "WHERE object = ?1 AND column_name IS NULL ORDER BY column_id"));
    bindValue(s.get(), 1, table);
    while (sqlite3_step(s.get()) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int(s.get(), 0));
    return ids;
}

}  // namespace

int catalogColumnId(sqlite3* db, const QString& table, int cid)
{
    // The columns keep the ids in order that no dropped column holds.
    int id = cid + 1;
    for (const int dropped : droppedIds(db, table))
        if (dropped <= id)
            ++id;
    return id;
}

int columnIdOf(sqlite3* db, const QString& table, const QString& column)
{
    StatementHandle s = prepare(db, QStringLiteral("SELECT cid FROM pragma_table_xinfo(?1) WHERE name = ?2 COLLATE NOCASE"));
    bindValue(s.get(), 1, table);
    bindValue(s.get(), 2, column);
    return sqlite3_step(s.get()) == SQLITE_ROW ? catalogColumnId(db, table, sqlite3_column_int(s.get(), 0)) : 0;
}

void recordDroppedColumn(sqlite3* db, const QString& table, int columnId)
{
    if (columnId <= 0)
        return;
    ensureRecords(db);
    run(db, QStringLiteral("INSERT INTO main.tamme_column_records (object, column_id) VALUES (?1, ?2)"), {table, columnId});
}

void recordViewColumnTypes(sqlite3* db, const QString& view, const ColumnTypes& types)
{
    if (types.isEmpty())
        return;
    ensureRecords(db);
    for (auto it = types.cbegin(); it != types.cend(); ++it)
        run(db, QStringLiteral("INSERT INTO main.tamme_column_records (object, column_name, type) VALUES (?1, ?2, ?3)"),
            {view, it.key(), it.value()});
}

QString catalogColumnType(sqlite3* db, const QString& object, const QString& column, const QString& declared)
{
    if (!declared.trimmed().isEmpty() || !recordsExist(db))
        return SqlType::ofStoredColumn(declared);
    StatementHandle s = prepare(db, QStringLiteral("SELECT type FROM main.tamme_column_records WHERE object = ?1 AND column_name = ?2"));
    bindValue(s.get(), 1, object);
    bindValue(s.get(), 2, column);
    return sqlite3_step(s.get()) == SQLITE_ROW ? columnText(s.get(), 0) : declared;
}

void forgetColumnRecords(sqlite3* db, const QString& object)
{
    if (recordsExist(db))
        run(db, QStringLiteral("DELETE FROM main.tamme_column_records WHERE object = ?1"), {object});
}

}  // namespace tamme::db::embedded
