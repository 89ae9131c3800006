#include "db/embedded/QueryReader.h"

#include "db/embedded/ExpressionTyper.h"
#include "db/embedded/GroupingRules.h"

#include <QStringList>

namespace tamme::db::embedded {

namespace {

const char* const kKeywords[] = {
    "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "CASE", "WHEN", "THEN", "ELSE", "END", "AS", "ON", "JOIN", "INNER",
    "LEFT", "RIGHT", "OUTER", "CROSS", "FULL", "GROUP", "ORDER", "BY", "HAVING", "IS", "IN", "BETWEEN", "LIKE", "ESCAPE",
    "NULL", "DISTINCT", "ALL", "ASC", "DESC", "EXISTS", "OVER", "PARTITION", "ROWS", "RANGE", "UNBOUNDED", "PRECEDING",
    "FOLLOWING", "CURRENT", "ROW", "LIMIT", "OFFSET", "ANY", "SOME", "GLOB", "UNION", "EXCEPT", "INTERSECT", "TRUE",
    "FALSE", "FILTER"};

bool isOneOf(const SqlToken& t, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (t.isWord(w))
            return true;
    return false;
}

}  // namespace

QString bareName(const SqlToken& t)
{
    QString s = t.kind == SqlToken::Kind::QuotedName ? t.name() : t.text;
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        s = s.mid(1, s.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return s;
}

bool isNameToken(const SqlToken& t)
{
    return t.kind == SqlToken::Kind::Word || t.kind == SqlToken::Kind::QuotedName;
}

bool isExpressionKeyword(const SqlToken& t)
{
    if (t.kind != SqlToken::Kind::Word)
        return false;
    for (const char* w : kKeywords)
        if (t.isWord(w))
            return true;
    return false;
}

QueryReader::QueryReader(const Tokens& t, const Schema* schema)
    : m_t(t), m_n(int(t.size())), m_partner(bracketPartners(t)), m_schema(schema)
{
}

std::vector<std::pair<int, int>> QueryReader::items(int begin, int end) const
{
    std::vector<std::pair<int, int>> out;
    int start = begin;
    for (int k = begin; k < end; ++k) {
        if (at(k).isOp("(") || at(k).isWord("CASE")) {
            const int a = after(k, end);
            if (a < 0)
                break;
            k = a - 1;
        } else if (at(k).isOp(",")) {
            out.emplace_back(start, k);
            start = k + 1;
        }
    }
    if (sig(start) < end)
        out.emplace_back(start, end);
    return out;
}

QString QueryReader::normalized(int begin, int end) const
{
    QStringList parts;
    for (int k = begin; k < end; ++k) {
        const SqlToken& t = at(k);
        if (t.isBlank())
            continue;
        parts << (isNameToken(t) ? bareName(t).toUpper() : t.text);
    }
    return parts.join(QLatin1Char(' '));
}

int QueryReader::readColumn(int i, int end, ColumnRef& ref) const
{
    QStringList parts{bareName(at(i))};
    int k = i + 1;
    while (k + 1 < end && at(k).isOp(".") && isNameToken(at(k + 1))) {
        parts << bareName(at(k + 1));
        k += 2;
    }
    ref.name = parts.last();
    ref.qualifier = parts.size() > 1 ? parts.at(parts.size() - 2) : QString();
    ref.written = parts.join(QLatin1Char('.'));
    return k;
}

QueryReader::Query QueryReader::clauses(int select) const
{
    Query q;
    q.select = select;
    const int before = previous(select);
    q.compound = at(before).isWord("UNION") || at(before).isWord("EXCEPT") || at(before).isWord("INTERSECT")
        || (at(before).isWord("ALL") && at(previous(before)).isWord("UNION"));
    int k = sig(select + 1);
    if (at(k).isWord("DISTINCT") || at(k).isWord("ALL")) {
        q.distinct = at(k).isWord("DISTINCT");
        k = sig(k + 1);
    }
    if (at(k).isWord("TOP")) {
        // TOP n or TOP (expression), then PERCENT and WITH TIES.
        q.top = true;
        k = sig(k + 1);
        k = at(k).isOp("(") && after(k, m_n) > 0 ? sig(after(k, m_n)) : sig(k + 1);
        if (at(k).isWord("PERCENT"))
            k = sig(k + 1);
        if (at(k).isWord("WITH") && at(sig(k + 1)).isWord("TIES"))
            k = sig(sig(k + 1) + 1);
    }
    q.listBegin = k;
    struct Mark {
        char clause;
        int keyword;
        int content;
    };
    std::vector<Mark> marks;
    int end = m_n;
    for (; k < m_n; ++k) {
        const SqlToken& t = at(k);
        if (t.isOp("(") || t.isWord("CASE")) {
            const int a = after(k, m_n);
            if (a < 0)
                break;
            k = a - 1;
        } else if (t.isOp(")") || t.isOp(";")) {
            end = k;
            q.nested = t.isOp(")");
            break;
        } else if (t.isWord("UNION") || t.isWord("EXCEPT") || t.isWord("INTERSECT")) {
            q.compound = true;
            end = k;
            break;
        } else if (t.isWord("FROM")) {
            marks.push_back({'F', k, k + 1});
        } else if (t.isWord("WHERE")) {
            marks.push_back({'W', k, k + 1});
        } else if (t.isWord("LIMIT") || t.isWord("WINDOW")) {
            marks.push_back({'L', k, k + 1});
        } else if (t.isWord("HAVING")) {
            marks.push_back({'H', k, k + 1});
        } else if ((t.isWord("GROUP") || t.isWord("ORDER")) && at(sig(k + 1)).isWord("BY")) {
            marks.push_back({t.isWord("GROUP") ? 'G' : 'O', k, sig(k + 1) + 1});
        }
    }
    q.end = end;
    q.listEnd = marks.empty() ? end : marks.front().keyword;
    for (size_t m = 0; m < marks.size(); ++m) {
        const int stop = m + 1 < marks.size() ? marks[m + 1].keyword : end;
        const int content = marks[m].content;
        switch (marks[m].clause) {
        case 'F': q.fromBegin = content; q.fromEnd = stop; break;
        case 'W': q.whereBegin = content; q.whereEnd = stop; break;
        case 'G': q.groupBegin = content; q.groupEnd = stop; break;
        case 'H': q.havingBegin = content; q.havingEnd = stop; break;
        case 'O': q.orderBegin = content; q.orderEnd = stop; break;
        default: break;
        }
    }
    return q;
}

std::vector<QueryReader::Item> QueryReader::selectItems(const Query& q) const
{
    std::vector<Item> out;
    for (const auto& [b, e] : items(q.listBegin, q.listEnd)) {
        Item item{b, e, QString()};
        item.alias = itemAlias(b, e, item.begin, item.end);
        out.push_back(item);
    }
    return out;
}

QString QueryReader::itemAlias(int begin, int end, int& exprBegin, int& exprEnd) const
{
    const int first = sig(begin);
    const int eq = sig(first + 1);
    if ((isNameToken(at(first)) || at(first).kind == SqlToken::Kind::String) && at(eq).isOp("=") && sig(eq + 1) < end) {
        exprBegin = eq + 1;
        return at(first).kind == SqlToken::Kind::String ? at(first).stringValue() : bareName(at(first));
    }
    const int last = previous(end);
    if (last <= first || !(isNameToken(at(last)) || at(last).kind == SqlToken::Kind::String) || isExpressionKeyword(at(last)))
        return QString();
    const int before = previous(last);
    const SqlToken& b = at(before);
    const QString alias = at(last).kind == SqlToken::Kind::String ? at(last).stringValue() : bareName(at(last));
    if (b.isWord("AS")) {
        exprEnd = before;
        return alias;
    }
    const bool ends = b.isWord("END") || b.isWord("NULL") || b.isOp(")") || b.kind == SqlToken::Kind::Number
        || b.kind == SqlToken::Kind::String || b.kind == SqlToken::Kind::Variable || b.kind == SqlToken::Kind::Param
        || (isNameToken(b) && !isExpressionKeyword(b));
    if (!ends)
        return QString();
    exprEnd = last;
    return alias;
}

std::vector<Source> QueryReader::readSources(const Query& q) const
{
    std::vector<Source> sources;
    if (q.fromBegin < 0)
        return sources;
    for (int k = q.fromBegin; k < q.fromEnd; ++k) {
        const bool starts = previous(k) < q.fromBegin || at(previous(k)).isWord("JOIN") || at(previous(k)).isOp(",");
        if (at(k).isBlank() || !starts)
            continue;
        k = sig(k);
        Source s;
        if (at(k).isOp("(")) {
            const int a = after(k, q.fromEnd);
            if (a < 0)
                return sources;
            if (at(sig(k + 1)).isWord("SELECT"))
                s.derivedSelect = sig(k + 1);
            k = a;
        } else if (isNameToken(at(k))) {
            ColumnRef name;
            k = readColumn(k, q.fromEnd, name);
            s.table = name.name;
        } else {
            continue;
        }
        int a = sig(k);
        if (at(a).isWord("AS"))
            a = sig(a + 1);
        if (a < q.fromEnd && isNameToken(at(a)) && !isExpressionKeyword(at(a))
            && !isOneOf(at(a), {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "ON"}))
            s.alias = bareName(at(a));
        sources.push_back(s);
        k = a;
    }
    return sources;
}

bool QueryReader::hasAggregate(int begin, int end) const
{
    for (int k = begin; k < end; ++k) {
        if (at(k).isOp("(") && at(sig(k + 1)).isWord("SELECT")) {
            const int a = after(k, end);
            if (a < 0)
                return false;
            k = a - 1;
            continue;
        }
        if (!isAggregateName(at(k)))
            continue;
        const int open = sig(k + 1);
        if (!at(open).isOp("("))
            continue;
        const int a = after(open, end);
        if (a >= 0 && !at(sig(a)).isWord("OVER"))
            return true;
    }
    return false;
}

const SchemaTable* QueryReader::tableOf(const Source& s) const
{
    return m_schema && !s.table.isEmpty() ? m_schema->table(s.table) : nullptr;
}

}  // namespace tamme::db::embedded
