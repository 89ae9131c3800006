#include "db/embedded/GroupingRules.h"

#include "db/Database.h"
#include "db/embedded/ExpressionTyper.h"
#include "db/embedded/QueryReader.h"

#include <QSet>
#include <QStringList>

namespace tamme::db::embedded {

namespace {

const char* const kAggregates[] = {"COUNT", "COUNT_BIG", "SUM", "AVG", "MIN", "MAX", "STDEV", "STDEVP", "VAR", "VARP",
                                   "GROUP_CONCAT", "STRING_AGG", "CHECKSUM_AGG", "GROUPING", "GROUPING_ID", "TOTAL"};

[[noreturn]] void invalidColumn(int number, const QString& text)
{
    throw DbException(text, number == 207 ? QStringLiteral("42S22") : QStringLiteral("42000"), number);
}

class Grouping : public QueryReader {
public:
    Grouping(const Tokens& t, const Schema* schema) : QueryReader(t, schema) {}

    void run()
    {
        for (int i = 0; i < m_n; ++i)
            if (m_t[size_t(i)].isWord("SELECT"))
                checkQuery(i);
    }

private:
    void checkQuery(int select)
    {
        const Query q = clauses(select);
        const bool orderCounts = q.orderBegin >= 0 && !q.compound;
        const bool grouped = q.groupBegin >= 0 || q.havingBegin >= 0 || hasAggregate(q.listBegin, q.listEnd)
            || (orderCounts && hasAggregate(q.orderBegin, q.orderEnd));
        if (!grouped)
            return;
        m_sources = readSources(q);
        m_groups.clear();
        m_groupColumns.clear();
        if (q.groupBegin >= 0) {
            for (const auto& [b, e] : items(q.groupBegin, q.groupEnd)) {
                m_groups.insert(normalized(b, e));
                const int first = sig(b);
                ColumnRef ref;
                if (isNameToken(at(first)) && !at(sig(first + 1)).isOp("(") && sig(readColumn(first, e, ref)) >= e)
                    m_groupColumns.push_back(ref);
            }
        }
        QSet<QString> aliases;
        std::vector<std::pair<int, int>> expressions;
        for (const auto& [b, e] : items(q.listBegin, q.listEnd)) {
            int exprBegin = b;
            int exprEnd = e;
            const QString alias = itemAlias(b, e, exprBegin, exprEnd);
            if (!alias.isEmpty())
                aliases.insert(alias.toLower());
            expressions.emplace_back(exprBegin, exprEnd);
        }
        checkGroupedAliases(aliases);
        for (const auto& [exprBegin, exprEnd] : expressions) {
            const int last = previous(exprEnd);
            if (at(last).isOp("*") && (sig(exprBegin) == last || at(previous(last)).isOp(".")))
                invalidColumn(8120, selectListText(starColumn(last)));
            if (const QString column = ungrouped(exprBegin, exprEnd, nullptr); !column.isEmpty())
                invalidColumn(8120, selectListText(column));
        }
        if (q.havingBegin >= 0)
            if (const QString column = ungrouped(q.havingBegin, q.havingEnd, nullptr); !column.isEmpty())
                invalidColumn(8121, QStringLiteral("Column '%1' is invalid in the HAVING clause because it is not contained in "
                                                   "either an aggregate function or the GROUP BY clause.").arg(column));
        if (orderCounts) {
            for (auto [b, e] : items(q.orderBegin, q.orderEnd)) {
                const int last = previous(e);
                if (at(last).isWord("ASC") || at(last).isWord("DESC"))
                    e = last;
                if (at(sig(b)).kind == SqlToken::Kind::Number && sig(sig(b) + 1) >= e)
                    continue;
                if (const QString column = ungrouped(b, e, &aliases); !column.isEmpty())
                    invalidColumn(8127, QStringLiteral("Column \"%1\" is invalid in the ORDER BY clause because it is not contained "
                                                       "in either an aggregate function or the GROUP BY clause.").arg(column));
            }
        }
    }

    static QString selectListText(const QString& column)
    {
        return QStringLiteral("Column '%1' is invalid in the select list because it is not contained in either an "
                              "aggregate function or the GROUP BY clause.").arg(column);
    }

    // A column of what "*" or "t.*" stands for, for the message.
    QString starColumn(int star) const
    {
        QString qualifier;
        if (at(previous(star)).isOp("."))
            qualifier = bareName(at(previous(previous(star))));
        for (const Source& s : m_sources) {
            if (!qualifier.isEmpty() && qualifier.compare(s.alias, Qt::CaseInsensitive) != 0
                && qualifier.compare(s.table, Qt::CaseInsensitive) != 0)
                continue;
            const SchemaTable* table = m_schema && !s.table.isEmpty() ? m_schema->table(s.table) : nullptr;
            if (table && !table->columns.empty())
                return (s.alias.isEmpty() ? table->name : s.alias) + QLatin1Char('.') + table->columns.front().name;
        }
        return QStringLiteral("*");
    }

    bool isGrouped(const ColumnRef& ref) const
    {
        for (const ColumnRef& g : m_groupColumns) {
            if (g.name.compare(ref.name, Qt::CaseInsensitive) != 0)
                continue;
            if (g.qualifier.isEmpty() || ref.qualifier.isEmpty() || g.qualifier.compare(ref.qualifier, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    // The first column [begin, end) names outside an aggregate and the
    // groups, as the message names it; empty when there is none.
    QString ungrouped(int begin, int end, const QSet<QString>* aliases) const
    {
        if (sig(begin) >= end || m_groups.contains(normalized(begin, end)))
            return QString();
        for (int k = begin; k < end;) {
            const SqlToken& t = at(k);
            if (t.isOp("(")) {
                const int a = after(k, end);
                if (a < 0)
                    return QString();
                if (!at(sig(k + 1)).isWord("SELECT"))
                    if (QString column = ungrouped(k + 1, a - 1, nullptr); !column.isEmpty())
                        return column;
                k = a;
                continue;
            }
            if (t.isWord("CASE")) {
                const int a = after(k, end);
                if (a < 0)
                    return QString();
                if (!m_groups.contains(normalized(k, a)))
                    if (QString column = ungrouped(k + 1, a - 1, nullptr); !column.isEmpty())
                        return column;
                k = a;
                continue;
            }
            if (t.isWord("COLLATE")) {
                k = sig(k + 1) + 1;
                continue;
            }
            if (!isNameToken(t) || isExpressionKeyword(t)) {
                ++k;
                continue;
            }
            const int open = sig(k + 1);
            if (at(open).isOp("(")) {
                const int a = after(open, end);
                if (a < 0)
                    return QString();
                const bool windowed = at(sig(a)).isWord("OVER");
                if (!(isAggregateName(t) && !windowed) && !m_groups.contains(normalized(k, a)))
                    if (QString column = ungrouped(open + 1, a - 1, nullptr); !column.isEmpty())
                        return column;
                k = a;
                if (windowed) {
                    const int over = sig(sig(a) + 1);
                    const int overEnd = at(over).isOp("(") ? after(over, end) : -1;
                    if (overEnd < 0)
                        return QString();
                    if (QString column = ungrouped(over + 1, overEnd - 1, nullptr); !column.isEmpty())
                        return column;
                    k = overEnd;
                }
                continue;
            }
            ColumnRef ref;
            k = readColumn(k, end, ref);
            if (isGrouped(ref) || isOuter(ref) || (aliases && ref.qualifier.isEmpty() && aliases->contains(ref.name.toLower())))
                continue;
            return described(ref);
        }
        return QString();
    }

    // A column of a query around this one: a constant of this query.
    bool isOuter(const ColumnRef& ref) const
    {
        if (!ref.qualifier.isEmpty()) {
            for (const Source& s : m_sources)
                if (ref.qualifier.compare(s.alias, Qt::CaseInsensitive) == 0
                    || (s.alias.isEmpty() && ref.qualifier.compare(s.table, Qt::CaseInsensitive) == 0))
                    return false;
            return true;
        }
        if (!m_schema || m_sources.empty())
            return false;
        for (const Source& s : m_sources) {
            const SchemaTable* table = s.table.isEmpty() ? nullptr : m_schema->table(s.table);
            if (!table || table->column(ref.name))
                return false;
        }
        return true;
    }

    // "alias.column" or "table.column", as the server's message names it.
    QString described(const ColumnRef& ref) const
    {
        if (!ref.qualifier.isEmpty())
            return ref.written;
        for (const Source& s : m_sources) {
            const SchemaTable* table = m_schema && !s.table.isEmpty() ? m_schema->table(s.table) : nullptr;
            if (const SchemaColumn* column = table ? table->column(ref.name) : nullptr)
                return (s.alias.isEmpty() ? table->name : s.alias) + QLatin1Char('.') + column->name;
        }
        return ref.name;
    }

    // GROUP BY takes columns: a name that is only an alias of the select list is none.
    void checkGroupedAliases(const QSet<QString>& aliases) const
    {
        if (!m_schema || m_sources.empty())
            return;
        for (const Source& s : m_sources)
            if (s.table.isEmpty() || !m_schema->table(s.table))
                return;  // a derived table's columns are not known here
        for (const ColumnRef& g : m_groupColumns) {
            if (!g.qualifier.isEmpty() || !aliases.contains(g.name.toLower()))
                continue;
            bool column = false;
            for (const Source& s : m_sources)
                column = column || m_schema->table(s.table)->column(g.name);
            if (!column)
                invalidColumn(207, QStringLiteral("Invalid column name '%1'.").arg(g.name));
        }
    }

    std::vector<Source> m_sources;
    QSet<QString> m_groups;                // GROUP BY items, normalized
    std::vector<ColumnRef> m_groupColumns;  // the GROUP BY items that are columns
};

}  // namespace

bool isAggregateName(const SqlToken& name)
{
    for (const char* w : kAggregates)
        if (name.isWord(w))
            return true;
    return false;
}

void checkGrouping(const std::vector<SqlToken>& tokens, const Schema* schema)
{
    Grouping(tokens, schema).run();
}

}  // namespace tamme::db::embedded
