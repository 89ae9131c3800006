#include "db/embedded/QueryRules.h"

#include "db/Database.h"
#include "db/embedded/QueryReader.h"
#include "db/embedded/WindowRules.h"

#include <QSet>

#include <optional>

namespace tamme::db::embedded {

namespace {

[[noreturn]] void fail(int number, const QString& text, const char* state = "42000")
{
    throw DbException(text, QString::fromLatin1(state), number);
}

[[noreturn]] void invalidColumn(const QString& name)
{
    fail(207, QStringLiteral("Invalid column name '%1'.").arg(name), "42S22");
}

// Functions whose first argument is a type or a date part, not a column.
bool takesKeywordFirst(const SqlToken& t)
{
    for (const char* f : {"CONVERT", "TRY_CONVERT", "DATEADD", "DATEDIFF", "DATEDIFF_BIG", "DATEPART", "DATENAME", "DATETRUNC"})
        if (t.isWord(f))
            return true;
    return false;
}

class Rules : public QueryReader {
public:
    Rules(const Tokens& t, const Schema* schema) : QueryReader(t, schema) {}

    void run()
    {
        const int first = sig(0);
        const int second = sig(first + 1);
        const int third = sig(second + 1);
        m_view = (at(first).isWord("CREATE") || at(first).isWord("ALTER"))
            && (at(second).isWord("VIEW") || (at(second).isWord("OR") && at(sig(third + 1)).isWord("VIEW")));
        std::vector<Query> queries;
        for (int i = 0; i < m_n; ++i)
            if (at(i).isWord("SELECT"))
                queries.push_back(clauses(i));
        for (const Query& q : queries)
            for (const Source& s : readSources(q))
                m_sources.push_back(s);
        for (const Query& q : queries)
            checkQuery(q);
    }

private:
    void checkQuery(const Query& q)
    {
        const std::vector<Item> list = selectItems(q);
        QSet<QString> aliases;
        for (const Item& item : list)
            if (!item.alias.isEmpty())
                aliases.insert(item.alias.toLower());
        if (!q.compound) {
            if (q.whereBegin >= 0)
                refuseAliases(q.whereBegin, q.whereEnd, aliases);
            if (q.havingBegin >= 0)
                refuseAliases(q.havingBegin, q.havingEnd, aliases);
        }
        if (q.orderBegin < 0)
            return;
        if ((q.nested || m_view) && !q.top)
            fail(1033, QStringLiteral("The ORDER BY clause is invalid in views, inline functions, derived tables, subqueries, and "
                                      "common table expressions, unless TOP, OFFSET or FOR XML is also specified."));
        QSet<QString> seen;
        int position = 0;
        for (auto [b, e] : items(q.orderBegin, q.orderEnd)) {
            ++position;
            const int last = previous(e);
            if (at(last).isWord("ASC") || at(last).isWord("DESC"))
                e = last;
            const int start = sig(b);
            const bool single = sig(start + 1) >= e;
            if (single && (at(start).kind == SqlToken::Kind::String || at(start).isWord("NULL")))
                fail(408, QStringLiteral("A constant expression was encountered in the ORDER BY list, position %1.").arg(position));
            if (const QString key = normalized(b, e); !seen.contains(key))
                seen.insert(key);
            else
                fail(169, QStringLiteral("A column has been specified more than once in the order by list. Columns in the order "
                                         "by list must be unique."));
            if (q.compound)
                continue;
            const bool loneName = single && isNameToken(at(start)) && !isExpressionKeyword(at(start));
            if (!loneName)
                refuseAliases(b, e, aliases);
            if (q.distinct && !inSelectList(list, aliases, b, e))
                fail(145, QStringLiteral("ORDER BY items must appear in the select list if SELECT DISTINCT is specified."));
        }
    }

    // An ORDER BY item of a SELECT DISTINCT: a position, an alias, an
    // expression of the select list, or a column the select list names.
    bool inSelectList(const std::vector<Item>& list, const QSet<QString>& aliases, int b, int e) const
    {
        const int start = sig(b);
        if (sig(start + 1) >= e && at(start).kind == SqlToken::Kind::Number)
            return true;
        if (sig(start + 1) >= e && isNameToken(at(start)) && aliases.contains(bareName(at(start)).toLower()))
            return true;
        const QString key = normalized(b, e);
        const std::optional<ColumnRef> column = loneColumn(b, e);
        for (const Item& item : list) {
            const int last = previous(item.end);
            if (at(last).isOp("*"))
                return true;
            if (normalized(item.begin, item.end) == key)
                return true;
            const std::optional<ColumnRef> selected = loneColumn(item.begin, item.end);
            if (column && selected && column->name.compare(selected->name, Qt::CaseInsensitive) == 0
                && (column->qualifier.isEmpty() || selected->qualifier.isEmpty()
                    || column->qualifier.compare(selected->qualifier, Qt::CaseInsensitive) == 0))
                return true;
        }
        return false;
    }

    // [b, e) when it is one column, possibly qualified.
    std::optional<ColumnRef> loneColumn(int b, int e) const
    {
        const int start = sig(b);
        if (!isNameToken(at(start)) || isExpressionKeyword(at(start)))
            return std::nullopt;
        ColumnRef ref;
        if (sig(readColumn(start, e, ref)) < e)
            return std::nullopt;
        return ref;
    }

    // A select list's alias where only columns are seen: 207, unless a
    // table of the statement has a column of that name.
    void refuseAliases(int begin, int end, const QSet<QString>& aliases) const
    {
        if (aliases.isEmpty())
            return;
        for (int k = begin; k < end; ++k) {
            const SqlToken& t = at(k);
            if (t.isOp("(") || t.isWord("CASE")) {
                const int a = after(k, end);
                if (a < 0)
                    return;
                if (t.isOp("(") && at(sig(k + 1)).isWord("SELECT")) {
                    k = a - 1;  // a subquery: its own query
                    continue;
                }
                if (t.isOp("(") && takesKeywordFirst(at(previous(k))))
                    k = sig(k + 1);  // the type or date part
                continue;
            }
            if (!isNameToken(t) || isExpressionKeyword(t))
                continue;
            const SqlToken& before = at(previous(k));
            const bool part = before.isOp(".") || at(sig(k + 1)).isOp(".") || at(sig(k + 1)).isOp("(");
            if (part || before.isWord("AS") || before.isWord("COLLATE"))
                continue;
            const QString name = bareName(t);
            if (aliases.contains(name.toLower()) && columnOfSources(name) == 0)
                invalidColumn(name);
        }
    }

    // 1 when a source of the statement has the column, 0 when none has, -1
    // when a source's columns are not known.
    int columnOfSources(const QString& name) const
    {
        bool unknown = m_sources.empty();
        for (const Source& s : m_sources) {
            if (const SchemaTable* table = tableOf(s)) {
                if (table->column(name))
                    return 1;
            } else if (s.derivedSelect >= 0) {
                const int found = derivedHas(s.derivedSelect, name);
                if (found == 1)
                    return 1;
                unknown = unknown || found < 0;
            } else {
                unknown = true;
            }
        }
        return unknown ? -1 : 0;
    }

    int derivedHas(int select, const QString& name) const
    {
        for (const Item& item : selectItems(clauses(select))) {
            if (at(previous(item.end)).isOp("*"))
                return -1;
            QString output = item.alias;
            if (output.isEmpty())
                if (const std::optional<ColumnRef> column = loneColumn(item.begin, item.end))
                    output = column->name;
            if (output.compare(name, Qt::CaseInsensitive) == 0)
                return 1;
        }
        return 0;
    }

    bool m_view = false;
    std::vector<Source> m_sources;  // of every query of the statement
};

}  // namespace

void checkQueryRules(const std::vector<SqlToken>& tokens, const Schema* schema)
{
    Rules(tokens, schema).run();
    checkWindowRules(tokens);
}

}  // namespace tamme::db::embedded
