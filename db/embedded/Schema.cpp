#include "db/embedded/Schema.h"

#include "db/embedded/SqlType.h"
#include "db/embedded/Sqlite.h"

namespace tamme::db::embedded {

namespace {

QString lowerKey(const QString& name) { return name.toLower(); }

// An IDENTITY column is the table's row number declared AUTOINCREMENT (the
// engine makes it so): SQLite gives a row written without it the next
// number and never gives a number again, as the server numbers one. Another
// INTEGER PRIMARY KEY is no identity: in T-SQL, INTEGER is int.
void markIdentity(sqlite3* db, SchemaTable& t, const std::vector<bool>& primaryKey, bool withoutRowid)
{
    if (withoutRowid || t.isView)
        return;
    const QByteArray table = t.name.toUtf8();
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (!primaryKey[i] || t.columns[i].declaredType != QLatin1String("INTEGER"))
            continue;
        int autoincrement = 0;
        const QByteArray column = t.columns[i].name.toUtf8();
        if (sqlite3_table_column_metadata(db, nullptr, table.constData(), column.constData(), nullptr, nullptr, nullptr, nullptr,
                                          &autoincrement) == SQLITE_OK)
            t.columns[i].identity = autoincrement != 0;
    }
}

}  // namespace

QString bareObjectName(const QString& name)
{
    QString bare = name.trimmed();
    // The last part of "server.db.owner.name" names the object.
    qsizetype start = 0;
    bool inBracket = false;
    QChar quote;
    for (qsizetype i = 0; i < bare.size(); ++i) {
        const QChar ch = bare.at(i);
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (inBracket) {
            inBracket = ch != QLatin1Char(']');
        } else if (ch == QLatin1Char('[')) {
            inBracket = true;
        } else if (ch == QLatin1Char('"')) {
            quote = ch;
        } else if (ch == QLatin1Char('.')) {
            start = i + 1;
        }
    }
    bare = bare.mid(start).trimmed();
    if (bare.size() >= 2
        && ((bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
            || (bare.startsWith(QLatin1Char('"')) && bare.endsWith(QLatin1Char('"')))))
        bare = bare.mid(1, bare.size() - 2);
    return bare;
}

const SchemaColumn* SchemaTable::column(const QString& wanted) const
{
    for (const SchemaColumn& c : columns)
        if (c.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const SchemaColumn* SchemaTable::identityColumn() const
{
    for (const SchemaColumn& c : columns)
        if (c.identity)
            return &c;
    return nullptr;
}

Schema::Schema(sqlite3* db) : m_db(db) {}

qint64 Schema::currentVersion()
{
    // Each schema's counter moves with every change to it; temporary tables
    // live in a schema of their own.
    if (!m_mainVersion) {
        m_mainVersion = prepare(m_db, QStringLiteral("PRAGMA main.schema_version"));
        m_tempVersion = prepare(m_db, QStringLiteral("PRAGMA temp.schema_version"));
    }
    qint64 version = 0;
    for (sqlite3_stmt* s : {m_mainVersion.get(), m_tempVersion.get()}) {
        if (sqlite3_step(s) != SQLITE_ROW)
            throwSqliteError(m_db);
        version = version * 65536 + sqlite3_column_int64(s, 0);
        sqlite3_reset(s);
    }
    return version;
}

bool Schema::refreshIfChanged()
{
    const qint64 version = currentVersion();
    if (version == m_version)
        return false;
    read();
    m_version = version;
    ++m_generation;
    return true;
}

void Schema::read()
{
    m_tables.clear();
    StatementHandle objects = prepare(m_db, QStringLiteral(
        "SELECT name, type, coalesce(sql, '') FROM sqlite_master WHERE type IN ('table', 'view') "
        "UNION ALL SELECT name, type, coalesce(sql, '') FROM sqlite_temp_master WHERE type IN ('table', 'view')"));
    StatementHandle columns = prepare(m_db, QStringLiteral(
        "SELECT name, upper(trim(type)), \"notnull\", pk FROM pragma_table_info(?1)"));
    int rc;
    while ((rc = sqlite3_step(objects.get())) == SQLITE_ROW) {
        SchemaTable t;
        t.name = columnText(objects.get(), 0);
        t.isView = columnText(objects.get(), 1) == QLatin1String("view");
        const bool withoutRowid = columnText(objects.get(), 2).contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive);
        const QByteArray name = t.name.toUtf8();
        sqlite3_bind_text(columns.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        std::vector<bool> primaryKey;
        while (sqlite3_step(columns.get()) == SQLITE_ROW) {
            SchemaColumn c;
            c.name = columnText(columns.get(), 0);
            c.declaredType = SqlType::ofStoredColumn(columnText(columns.get(), 1));
            c.notNull = sqlite3_column_int(columns.get(), 2) != 0;
            primaryKey.push_back(sqlite3_column_int(columns.get(), 3) != 0);
            t.columns.push_back(std::move(c));
        }
        // A view that cannot be read (it names what is gone) has no columns
        // here, and fails with its own error where it is used.
        sqlite3_reset(columns.get());
        markIdentity(m_db, t, primaryKey, withoutRowid);
        // A temporary table hides a permanent one of the same name, as SQLite resolves names.
        m_tables.insert(lowerKey(t.name), std::move(t));
    }
    if (rc != SQLITE_DONE)
        throwSqliteError(m_db);
}

const SchemaTable* Schema::table(const QString& name) const
{
    const auto it = m_tables.constFind(lowerKey(bareObjectName(name)));
    return it == m_tables.constEnd() ? nullptr : &it.value();
}

QString Schema::declaredType(const QString& tableName, const QString& columnName) const
{
    const SchemaTable* t = table(tableName);
    const SchemaColumn* c = t ? t->column(bareObjectName(columnName)) : nullptr;
    return c ? c->declaredType : QString();
}

}  // namespace tamme::db::embedded
