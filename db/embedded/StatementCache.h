#pragma once
// Prepared statements of one connection, kept by their SQL text so that a
// statement the program runs again is not parsed again.

#include "db/embedded/Sqlite.h"

#include <unordered_map>
#include <unordered_set>

namespace tamme::db::embedded {

class StatementCache {
public:
    // The statement for one use: reset and unbound when the lease ends.
    class Lease {
    public:
        Lease(StatementCache* cache, sqlite3_stmt* shared, StatementHandle owned)
            : m_cache(cache), m_stmt(shared ? shared : owned.get()), m_owned(std::move(owned))
        {
            if (!m_owned)
                m_cache->m_inUse.insert(m_stmt);
        }
        ~Lease()
        {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
            if (!m_owned)
                m_cache->m_inUse.erase(m_stmt);
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        sqlite3_stmt* get() const { return m_stmt; }

    private:
        StatementCache* m_cache;
        sqlite3_stmt* m_stmt;
        StatementHandle m_owned;
    };

    explicit StatementCache(sqlite3* db) : m_db(db) {}

    // A statement already running (a procedure calling itself) gets a private copy.
    Lease acquire(const QString& sql);

private:
    static constexpr size_t kLimit = 256;
    sqlite3* m_db;
    std::unordered_map<QString, StatementHandle> m_statements;
    std::unordered_set<sqlite3_stmt*> m_inUse;
};

}  // namespace tamme::db::embedded
