#include "db/embedded/StatementCache.h"

namespace tamme::db::embedded {

StatementCache::Lease StatementCache::acquire(const QString& sql)
{
    const auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        if (!m_inUse.contains(it->second.get()))
            return Lease(this, it->second.get(), nullptr);
        return Lease(this, nullptr, prepare(m_db, sql));
    }
    StatementHandle fresh = prepare(m_db, sql);
    if (m_statements.size() >= kLimit)
        return Lease(this, nullptr, std::move(fresh));
    sqlite3_stmt* raw = fresh.get();
    m_statements.emplace(sql, std::move(fresh));
    return Lease(this, raw, nullptr);
}

}  // namespace tamme::db::embedded
