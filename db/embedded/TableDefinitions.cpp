#include "db/embedded/TableDefinitions.h"

#include "db/embedded/ServerErrors.h"
#include "db/embedded/TokenView.h"
#include "db/embedded/Sqlite.h"
#include "db/embedded/Values.h"

namespace tamme::db::embedded {

namespace {

using Kind = SqlToken::Kind;
using namespace make;

[[noreturn]] void refuse(const QString& construct)
{
    throw DbException(QList<DbError>{serverErrorRecord(
        40517, QStringLiteral("'%1' is not supported by the embedded database.").arg(construct))});
}

QString quotedIdentifier(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

class Definition : private TokenView {
public:
    explicit Definition(const Tokens& t) : TokenView(t), m_t(t), m_n(int(t.size())) {}

    Tokens run()
    {
        const int verb = sig(0);
        int k = sig(verb + 1);
        if (at(verb).isWord("CREATE") && at(k).isWord("TABLE"))
            return createTable(k);
        while (at(k).isWord("UNIQUE") || isIndexWord(at(k)))
            k = sig(k + 1);
        if (at(verb).isWord("CREATE") && at(k).isWord("INDEX"))
            return createIndex(sig(verb + 1));
        if (at(verb).isWord("ALTER") && at(k).isWord("TABLE"))
            return alterTable(k);
        if (at(verb).isWord("DROP") && at(k).isWord("INDEX"))
            return dropIndex(k);
        return m_t;
    }

private:
    int afterName(int i) const
    {
        QString name;
        return readName(i, name);
    }

    static bool isIndexWord(const SqlToken& t) { return t.isWord("CLUSTERED") || t.isWord("NONCLUSTERED"); }

    // The filegroup and storage options of the server's CREATE: "ON [PRIMARY]", "TEXTIMAGE_ON x", "WITH (...)".
    int storageEnd(int k) const
    {
        for (;;) {
            k = sig(k);
            if ((at(k).isWord("ON") || at(k).isWord("TEXTIMAGE_ON")) && sig(k + 1) < m_n) {
                k = afterName(sig(k + 1));
            } else if (at(k).isWord("WITH") && at(sig(k + 1)).isOp("(")) {
                k = matchParen(sig(k + 1)) + 1;
            } else {
                return k;
            }
        }
    }

    Tokens createTable(int tableWord)
    {
        const int nameBegin = sig(tableWord + 1);
        const int open = sig(afterName(nameBegin));
        if (!at(open).isOp("("))
            return m_t;
        const int close = matchParen(open);
        Tokens out;
        append(out, 0, open + 1);
        const auto defs = items(open + 1, close);
        const QString identityKey = tableKeyOfIdentity(defs);
        const QStringList keyColumns = tablePrimaryKeyColumns(defs);
        bool first = true;
        for (const auto& [b, e] : defs) {
            const int k = sig(b);
            if (!identityKey.isEmpty() && isPrimaryKeyOf(b, e, identityKey))
                continue;  // the IDENTITY column carries it
            if (!first)
                out.push_back(SqlToken{Kind::Operator, QStringLiteral(",")});
            first = false;
            if (at(k).isWord("CONSTRAINT") || at(k).isWord("PRIMARY") || at(k).isWord("UNIQUE") || at(k).isWord("FOREIGN")
                || at(k).isWord("CHECK"))
                appendWithoutIndexWords(out, b, e);
            else
                column(out, b, e, keyColumns.contains(at(k).name(), Qt::CaseInsensitive), !identityKey.isEmpty());
        }
        out.push_back(SqlToken{Kind::Operator, QStringLiteral(")")});
        const int rest = storageEnd(close + 1);
        append(out, rest, m_n);
        return out;
    }

    void appendWithoutIndexWords(Tokens& out, int b, int e) const
    {
        for (int i = b; i < e; ++i)
            if (!isIndexWord(at(i)))
                out.push_back(at(i));
    }

    // The column of an IDENTITY whose key is a table constraint "PRIMARY KEY (col)".
    QString tableKeyOfIdentity(const std::vector<std::pair<int, int>>& defs) const
    {
        QString identityColumn;
        for (const auto& [b, e] : defs)
            for (int i = b; i < e; ++i)
                if (at(i).isWord("IDENTITY"))
                    identityColumn = at(sig(b)).name();
        if (identityColumn.isEmpty())
            return QString();
        for (const auto& [b, e] : defs)
            if (isPrimaryKeyOf(b, e, identityColumn))
                return identityColumn;
        return QString();
    }

    // The columns of a table constraint "[CONSTRAINT name] PRIMARY KEY (a, b)"; they allow no NULL.
    QStringList tablePrimaryKeyColumns(const std::vector<std::pair<int, int>>& defs) const
    {
        for (const auto& [b, e] : defs) {
            int k = sig(b);
            if (at(k).isWord("CONSTRAINT"))
                k = sig(sig(k + 1) + 1);
            if (!at(k).isWord("PRIMARY") || !at(sig(k + 1)).isWord("KEY"))
                continue;
            k = sig(sig(k + 1) + 1);
            while (isIndexWord(at(k)))
                k = sig(k + 1);
            if (!at(k).isOp("("))
                continue;
            QStringList columns;
            for (const auto& [cb, ce] : items(k + 1, std::min(matchParen(k), e)))
                columns << at(sig(cb)).name();
            return columns;
        }
        return {};
    }

    bool isPrimaryKeyOf(int b, int e, const QString& column) const
    {
        int k = sig(b);
        if (at(k).isWord("CONSTRAINT"))
            k = sig(sig(k + 1) + 1);
        if (!at(k).isWord("PRIMARY") || !at(sig(k + 1)).isWord("KEY"))
            return false;
        k = sig(sig(k + 1) + 1);
        while (isIndexWord(at(k)))
            k = sig(k + 1);
        if (!at(k).isOp("("))
            return false;
        const int close = matchParen(k);
        const int only = sig(k + 1);
        int after = sig(only + 1);
        if (at(after).isWord("ASC") || at(after).isWord("DESC"))
            after = sig(after + 1);
        return close < e && at(only).name().compare(column, Qt::CaseInsensitive) == 0 && after == close;
    }

    static bool isCharacterType(const QString& type)
    {
        for (const char* t : {"CHAR", "VARCHAR", "NCHAR", "NVARCHAR", "TEXT", "NTEXT"})
            if (type.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    static bool isSizedType(const QString& type)
    {
        for (const char* t : {"CHAR", "VARCHAR", "NCHAR", "NVARCHAR", "BINARY", "VARBINARY"})
            if (type.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    static bool isIntegerType(const QString& type)
    {
        for (const char* t : {"INT", "BIGINT", "SMALLINT", "TINYINT", "NUMERIC", "DECIMAL", "INTEGER"})
            if (type.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // "IDENTITY(seed, increment)": the seed; the increment must be 1. SQLite
    // numbers a table's first row 1 at the least, so a seed below 1 is refused.
    qint64 identitySeed(int identityWord, int& last) const
    {
        last = identityWord;
        const int open = sig(identityWord + 1);
        if (!at(open).isOp("("))
            return 1;
        const int close = matchParen(open);
        last = close;
        QString text;
        for (int j = open + 1; j < close; ++j)
            if (!at(j).isBlank())
                text += at(j).text;
        const QStringList parts = text.split(QLatin1Char(','));
        bool seedOk = false;
        const qint64 seed = parts.value(0).toLongLong(&seedOk);
        if (parts.size() != 2 || !seedOk || seed < 1 || parts.value(1) != QLatin1String("1"))
            refuse(QStringLiteral("IDENTITY(%1)").arg(text));
        return seed;
    }

    // DEFAULT f(...) and DEFAULT CURRENT_TIMESTAMP: SQLite takes a call only in parentheses, and
    // its own CURRENT_TIMESTAMP is the UTC time as text; the server's is GETDATE().
    int appendDefault(Tokens& out, int defaultWord, int e) const
    {
        out.push_back(at(defaultWord));
        const int value = sig(defaultWord + 1);
        if (value >= e)
            return defaultWord;
        out.push_back(space());
        if (at(value).isWord("CURRENT_TIMESTAMP")) {
            out.push_back(op(QStringLiteral("(")));
            out.push_back(word(QStringLiteral("getdate")));
            out.push_back(op(QStringLiteral("(")));
            out.push_back(op(QStringLiteral(")")));
            out.push_back(op(QStringLiteral(")")));
            return value;
        }
        const int call = sig(value + 1);
        if (at(value).kind == Kind::Word && at(call).isOp("(")) {
            const int close = matchParen(call);
            out.push_back(op(QStringLiteral("(")));
            append(out, value, close + 1);
            out.push_back(op(QStringLiteral(")")));
            return close;
        }
        return defaultWord;
    }

    // name AS expression [PERSISTED]: a computed column.
    void computedColumn(Tokens& out, int b, int asWord, int e) const
    {
        append(out, b, asWord + 1);
        int end = e;
        bool persisted = false;
        for (int i = asWord + 1; i < e; ++i)
            if (at(i).isWord("PERSISTED")) {
                persisted = true;
                end = i;
                break;
            }
        out.push_back(space());
        out.push_back(op(QStringLiteral("(")));
        append(out, asWord + 1, end);
        out.push_back(op(QStringLiteral(")")));
        if (persisted)
            out.push_back(word(QStringLiteral(" STORED")));
        append(out, persisted ? end + 1 : e, e);
    }

    // name type[(size)] [IDENTITY[(seed, increment)]] [NULL | NOT NULL] [PRIMARY KEY] ...
    // inTableKey: the table's PRIMARY KEY constraint names the column; identityKeyFromTable:
    // that constraint is the key of the table's IDENTITY column.
    void column(Tokens& out, int b, int e, bool inTableKey, bool identityKeyFromTable) const
    {
        const int name = sig(b);
        const int typeAt = sig(name + 1);
        if (typeAt >= e)
            return append(out, b, e);
        if (at(typeAt).isWord("AS"))
            return computedColumn(out, b, typeAt, e);
        const QString type = at(typeAt).name();
        int k = sig(typeAt + 1);
        bool max = false;
        int sizeEnd = typeAt + 1;
        if (at(k).isOp("(")) {
            const int close = matchParen(k);
            max = at(sig(k + 1)).isWord("MAX");
            sizeEnd = close + 1;
        }
        bool identity = false;
        bool columnKey = false;
        bool notNull = false;
        bool collated = false;
        for (int i = sizeEnd; i < e; ++i) {
            identity = identity || at(i).isWord("IDENTITY");
            columnKey = columnKey || at(i).isWord("PRIMARY");
            notNull = notNull || (at(i).isWord("NULL") && at(previous(i)).isWord("NOT"));
            collated = collated || at(i).isWord("COLLATE");
        }
        const bool key = columnKey || inTableKey;
        append(out, b, typeAt);
        if (identity) {
            if ((!columnKey && !identityKeyFromTable) || !isIntegerType(type))
                refuse(QStringLiteral("IDENTITY on a column that is not the table's integer PRIMARY KEY"));
            out.push_back(word(QStringLiteral("INTEGER")));
        } else if (key && at(typeAt).isWord("INTEGER")) {
            out.push_back(word(QStringLiteral("INT")));  // INTEGER is int: no row number of SQLite's
        } else if (max) {
            out.push_back(at(typeAt));  // no limit: no size
        } else {
            append(out, typeAt, sizeEnd);
            // Without a size a column holds one character or byte; the size is
            // written out, as a type stored without one stands for (MAX).
            if (sizeEnd == typeAt + 1 && isSizedType(type) && !at(k).isWord("VARYING"))
            {
                out.push_back(op(QStringLiteral("(")));
                out.push_back(word(QStringLiteral("1")));
                out.push_back(op(QStringLiteral(")")));
            }
        }
        if (isCharacterType(type) && !collated) {
            out.push_back(space());
            out.push_back(word(QStringLiteral("COLLATE Estonian_CI_AS")));
        }
        qint64 seed = 1;
        for (int i = sizeEnd; i < e; ++i) {
            if (isIndexWord(at(i)))
                continue;
            if (at(i).isWord("IDENTITY")) {
                seed = identitySeed(i, i);
                continue;
            }
            if (at(i).isWord("WITH") && at(sig(i + 1)).isWord("VALUES")) {
                i = sig(i + 1);  // ALTER TABLE ADD: the values are given after the column is made
                continue;
            }
            if (at(i).isWord("DEFAULT")) {
                i = appendDefault(out, i, e);
                continue;
            }
            if (at(i).isWord("FOREIGN") && at(sig(i + 1)).isWord("KEY") && at(sig(sig(i + 1) + 1)).isWord("REFERENCES")) {
                i = sig(i + 1);  // a column's [FOREIGN KEY] REFERENCES: SQLite knows the short form only
                continue;
            }
            out.push_back(at(i));
            if (identity && at(i).isWord("KEY"))
                appendAutoIncrement(out, seed);
        }
        if (identity && identityKeyFromTable) {
            out.push_back(space());
            out.push_back(word(QStringLiteral("PRIMARY KEY")));
            appendAutoIncrement(out, seed);
        }
        if (key && !identity && !notNull) {
            out.push_back(space());
            out.push_back(word(QStringLiteral("NOT NULL")));  // a PRIMARY KEY column allows no NULL
        }
    }

    // The seed stays beside the column: TRUNCATE TABLE and IDENT_SEED read it back.
    static void appendAutoIncrement(Tokens& out, qint64 seed)
    {
        out.push_back(space());
        out.push_back(word(QStringLiteral("AUTOINCREMENT")));
        out.push_back(space());
        out.push_back(SqlToken{Kind::Comment, QStringLiteral("/* IDENTITY(%1,1) */").arg(seed)});
    }

    int previous(int i) const
    {
        do {
            --i;
        } while (i > 0 && at(i).isBlank());
        return i;
    }

    Tokens createIndex(int k)
    {
        Tokens out;
        append(out, 0, k);
        int i = k;
        for (; i < m_n; ++i) {
            if (isIndexWord(at(i)))
                continue;
            if (at(i).isOp("(")) {
                const int close = matchParen(i);
                append(out, i, close + 1);
                i = close + 1;
                break;
            }
            out.push_back(at(i));
        }
        i = sig(i);
        if (at(i).isWord("INCLUDE") && at(sig(i + 1)).isOp("("))
            i = matchParen(sig(i + 1)) + 1;  // covered columns change no answer
        const int where = sig(i);
        int end = m_n;
        if (at(where).isWord("WHERE")) {
            for (end = where; end < m_n && !at(end).isWord("WITH") && !at(end).isWord("ON"); ++end) {
            }
            append(out, where, end);
        }
        const int rest = storageEnd(at(where).isWord("WHERE") ? end : i);
        append(out, rest, m_n);
        return out;
    }

    Tokens alterTable(int tableWord)
    {
        const int action = sig(afterName(sig(tableWord + 1)));
        if (at(action).isWord("DROP") && at(sig(action + 1)).isWord("COLUMN"))
            return m_t;
        if (!at(action).isWord("ADD"))
            refuse(QStringLiteral("ALTER TABLE ... %1").arg(at(action).text.toUpper()));
        int first = sig(action + 1);
        if (at(first).isWord("COLUMN"))
            first = sig(first + 1);
        if (at(first).isWord("CONSTRAINT") || at(first).isWord("PRIMARY") || at(first).isWord("FOREIGN")
            || at(first).isWord("UNIQUE") || at(first).isWord("CHECK") || items(first, m_n).size() > 1)
            refuse(QStringLiteral("ALTER TABLE ... ADD of a constraint or of several columns"));
        checkAddedColumn(first);
        Tokens out;
        append(out, 0, first);
        column(out, first, m_n, false, false);
        return out;
    }

    // What SQLite cannot add to a table that has rows as the server adds it.
    void checkAddedColumn(int first) const
    {
        bool notNull = false;
        bool defaulted = false;
        for (int i = sig(first + 1); i < m_n; ++i) {
            if (at(i).isWord("PRIMARY") || at(i).isWord("UNIQUE") || at(i).isWord("IDENTITY"))
                refuse(QStringLiteral("ALTER TABLE ... ADD of a column with %1").arg(at(i).text.toUpper()));
            notNull = notNull || (at(i).isWord("NULL") && at(previous(i)).isWord("NOT"));
            if (at(i).isWord("DEFAULT")) {
                defaulted = true;
                const int value = sig(i + 1);
                if (at(value).isWord("CURRENT_TIMESTAMP") || (at(value).kind == Kind::Word && at(sig(value + 1)).isOp("(")))
                    refuse(QStringLiteral("ALTER TABLE ... ADD of a column whose DEFAULT calls a function"));
            }
        }
        if (notNull && !defaulted)
            refuse(QStringLiteral("ALTER TABLE ... ADD of a NOT NULL column without a DEFAULT"));
    }

    // DROP INDEX [IF EXISTS] index ON table, or table.index: SQLite names the index alone.
    Tokens dropIndex(int indexWord)
    {
        Tokens out;
        append(out, 0, indexWord + 1);
        int k = sig(indexWord + 1);
        if (at(k).isWord("IF") && at(sig(k + 1)).isWord("EXISTS")) {
            append(out, indexWord + 1, sig(k + 1) + 1);
            k = sig(sig(k + 1) + 1);
        }
        QString index;
        const int after = readName(k, index);
        out.push_back(space());
        out.push_back(quotedName(index));
        append(out, storageEnd(at(sig(after)).isWord("ON") ? afterName(sig(sig(after) + 1)) : after), m_n);
        return out;
    }

    const Tokens& m_t;
    int m_n;
};

struct UniqueKey {
    QString index;
    QStringList columns;
};

// The UNIQUE constraints and unique indexes of a table with a column that may be NULL.
std::vector<UniqueKey> nullableUniqueKeys(sqlite3* db, const QString& table)
{
    QSet<QString> nullable;
    {
        StatementHandle s = prepare(db, QStringLiteral("SELECT name FROM pragma_table_info(?1) WHERE NOT \"notnull\" AND pk = 0"));
        bindValue(s.get(), 1, table);
        while (sqlite3_step(s.get()) == SQLITE_ROW)
            nullable.insert(columnText(s.get(), 0).toLower());
    }
    std::vector<UniqueKey> keys;
    StatementHandle indexes = prepare(db, QStringLiteral(
        "SELECT name FROM pragma_index_list(?1) WHERE \"unique\" AND origin IN ('u', 'c') AND NOT partial"));
    bindValue(indexes.get(), 1, table);
    while (sqlite3_step(indexes.get()) == SQLITE_ROW) {
        UniqueKey key{columnText(indexes.get(), 0), {}};
        StatementHandle info = prepare(db, QStringLiteral("SELECT name FROM pragma_index_info(?1) ORDER BY seqno"));
        bindValue(info.get(), 1, key.index);
        bool anyNullable = false;
        while (sqlite3_step(info.get()) == SQLITE_ROW) {
            key.columns << columnText(info.get(), 0);
            anyNullable = anyNullable || nullable.contains(key.columns.last().toLower());
        }
        if (anyNullable && !key.columns.contains(QString()))
            keys.push_back(std::move(key));
    }
    return keys;
}

QString quotedIdentifiers(const QStringList& names)
{
    QStringList quoted;
    for (const QString& n : names)
        quoted << quotedIdentifier(n);
    return quoted.join(QStringLiteral(", "));
}

// Character columns of a table with their declared sizes ("NVARCHAR(50)" -> 50).
QList<QPair<QString, int>> sizedTextColumns(sqlite3* db, const QString& table)
{
    QList<QPair<QString, int>> columns;
    StatementHandle s = prepare(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
    bindValue(s.get(), 1, table);
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        const FieldDef f = fieldFromDeclaredType(columnText(s.get(), 0), reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1)));
        if ((f.type == FieldType::String || f.type == FieldType::WideString) && f.size > 0)
            columns.append({f.name, f.size});
    }
    return columns;
}

// Reads what a definition statement is about.
class TargetReader : private TokenView {
public:
    explicit TargetReader(const Tokens& t) : TokenView(t) {}

    DefinitionTarget run() const
    {
        DefinitionTarget d;
        const int verb = sig(0);
        if (!wordAt(verb, "CREATE") && !wordAt(verb, "ALTER") && !wordAt(verb, "DROP"))
            return d;
        int k = sig(verb + 1);
        while (wordAt(k, "UNIQUE") || wordAt(k, "CLUSTERED") || wordAt(k, "NONCLUSTERED"))
            k = sig(k + 1);
        if (!wordAt(k, "TABLE") && !wordAt(k, "VIEW") && !wordAt(k, "INDEX"))
            return d;
        d.verb = at(verb).text.toUpper();
        d.object = at(k).text.toUpper();
        k = sig(k + 1);
        if (wordAt(k, "IF") && wordAt(sig(k + 1), "EXISTS")) {
            d.ifExists = true;
            k = sig(sig(k + 1) + 1);
        }
        QStringList parts;
        int after = k;
        while (isName(after)) {
            parts << at(after).name();
            after = opAt(after + 1, ".") ? after + 2 : after + 1;
        }
        d.name = parts.value(parts.size() - 1);
        d.table = d.name;
        if (d.object == QLatin1String("INDEX")) {
            const int on = sig(after);
            if (wordAt(on, "ON"))
                readName(sig(on + 1), d.table);
            else
                d.table = parts.value(parts.size() - 2);  // DROP INDEX table.index
        }
        if (d.verb == QLatin1String("CREATE") && d.object == QLatin1String("TABLE"))
            d.identitySeed = identitySeed();
        if (d.verb == QLatin1String("ALTER")) {
            d.clearedColumn = columnWithoutValues(sig(after));
            d.droppedColumn = droppedColumn(sig(after));
        }
        return d;
    }

private:
    qint64 identitySeed() const
    {
        for (int i = 0; i < size(); ++i) {
            if (!wordAt(i, "IDENTITY") || !opAt(sig(i + 1), "("))
                continue;
            const int seed = sig(sig(i + 1) + 1);
            const bool negative = opAt(seed, "-");
            const qint64 value = at(negative ? sig(seed + 1) : seed).text.toLongLong();
            return negative ? -value : value;
        }
        return 1;
    }

    QString droppedColumn(int action) const
    {
        const int column = sig(action + 1);
        return wordAt(action, "DROP") && wordAt(column, "COLUMN") ? at(sig(column + 1)).name() : QString();
    }

    // ALTER TABLE t ADD c type [NULL] DEFAULT x, without NOT NULL and WITH VALUES: the server
    // gives the rows already there NULL, where SQLite would give them the default.
    QString columnWithoutValues(int action) const
    {
        if (!wordAt(action, "ADD"))
            return QString();
        int first = sig(action + 1);
        if (wordAt(first, "COLUMN"))
            first = sig(first + 1);
        bool defaulted = false;
        for (int i = first; i < size(); ++i) {
            if (wordAt(i, "NOT") && wordAt(sig(i + 1), "NULL"))
                return QString();
            if (wordAt(i, "WITH") && wordAt(sig(i + 1), "VALUES"))
                return QString();
            defaulted = defaulted || wordAt(i, "DEFAULT");
        }
        return defaulted ? at(first).name() : QString();
    }
};

}  // namespace

Tokens tableDefinition(const Tokens& statement)
{
    return Definition(statement).run();
}

DefinitionTarget definitionTarget(const Tokens& statement)
{
    return TargetReader(statement).run();
}

QString scriptDefinitions(const QString& batch)
{
    const Tokens t = tokenizeSql(batch);
    const TokenView v(t);
    QString out;
    int i = 0;
    while (i < v.size()) {
        const int next = v.sig(i + 1);
        if (!v.wordAt(i, "CREATE") || !v.wordAt(next, "TABLE")) {
            out += t[size_t(i++)].text;
            continue;
        }
        int end = i;
        while (end < v.size() && !v.opAt(end, ";"))
            end = v.opAt(end, "(") ? v.matchParen(end) + 1 : end + 1;
        const Tokens made = tableDefinition(Tokens(t.begin() + i, t.begin() + std::min(end, v.size())));
        for (const SqlToken& tok : made)
            out += tok.text;
        i = end;
    }
    return out;
}

// The server refuses a value longer than its column's declared size and
// leaves the row as it was; SQLite stores anything. A trigger per table and
// statement kind refuses it here, with the server's text.
void addUniqueChecks(sqlite3* db, const QString& table)
{
    if (table.isEmpty())
        return;
    {
        QStringList old;
        StatementHandle s = prepare(db, QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE AND name LIKE 'tamme!_unique!_%' ESCAPE '!'"));
        bindValue(s.get(), 1, table);
        while (sqlite3_step(s.get()) == SQLITE_ROW)
            old << columnText(s.get(), 0);
        for (const QString& trigger : old)
            execScript(db, QStringLiteral("DROP TRIGGER %1").arg(quotedIdentifier(trigger)));
    }
    for (const UniqueKey& key : nullableUniqueKeys(db, table)) {
        QStringList same;
        QStringList anyNull;
        QStringList names;
        for (const QString& column : key.columns) {
            same << QStringLiteral("o.%1 IS NEW.%1").arg(quotedIdentifier(column));
            anyNull << QStringLiteral("NEW.%1 IS NULL").arg(quotedIdentifier(column));
            names << QStringLiteral("%1.%2").arg(table, column);
        }
        // The message SQLite gives for its own UNIQUE failures: the error reads the key from it.
        const QString raise = QStringLiteral("SELECT RAISE(ABORT, 'UNIQUE constraint failed: %1')").arg(QString(names.join(QStringLiteral(", "))).replace(QLatin1Char('\''), QStringLiteral("''")));
        const QString when = QStringLiteral("(%1) AND EXISTS (SELECT 1 FROM %2 o WHERE %3%4)")
                                 .arg(anyNull.join(QStringLiteral(" OR ")), quotedIdentifier(table), same.join(QStringLiteral(" AND ")));
        const QString base = QStringLiteral("tamme_unique_%1").arg(key.index);
        execScript(db, QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 WHEN %3 BEGIN %4; END")
                           .arg(quotedIdentifier(base + QStringLiteral("_insert")), quotedIdentifier(table), when.arg(QString()), raise));
        execScript(db, QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE OF %2 ON %3 WHEN %4 BEGIN %5; END")
                           .arg(quotedIdentifier(base + QStringLiteral("_update")), quotedIdentifiers(key.columns), quotedIdentifier(table),
                                when.arg(QStringLiteral(" AND o.rowid <> NEW.rowid")), raise));
    }
}

void addSizeChecks(sqlite3* db, const QString& table)
{
    if (table.isEmpty())
        return;
    const QString trigger = QStringLiteral("tamme_size_") + table;
    const QString onInsert = quotedIdentifier(trigger + QStringLiteral("_insert"));
    const QString onUpdate = quotedIdentifier(trigger + QStringLiteral("_update"));
    execScript(db, QStringLiteral("DROP TRIGGER IF EXISTS %1; DROP TRIGGER IF EXISTS %2").arg(onInsert, onUpdate));
    const QList<QPair<QString, int>> columns = sizedTextColumns(db, table);
    if (columns.isEmpty())
        return;
    QStringList tooLong;
    QStringList names;
    for (const auto& [name, size] : columns) {
        tooLong << QStringLiteral("length(NEW.%1) > %2").arg(quotedIdentifier(name)).arg(size);
        names << quotedIdentifier(name);
    }
    const QString when = QStringLiteral(" WHEN %1 BEGIN SELECT RAISE(ABORT, '%2'); END;")
                             .arg(tooLong.join(QStringLiteral(" OR ")), QLatin1String(kTruncationText));
    execScript(db, QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2").arg(onInsert, quotedIdentifier(table)) + when);
    execScript(db, QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE OF %2 ON %3")
                       .arg(onUpdate, names.join(QStringLiteral(", ")), quotedIdentifier(table)) + when);
}

}  // namespace tamme::db::embedded
