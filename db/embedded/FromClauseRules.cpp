#include "db/embedded/FromClauseRules.h"

#include "db/Database.h"
#include "db/embedded/ExpressionTyper.h"
#include "db/embedded/QueryReader.h"
#include "db/embedded/ServerErrors.h"

#include <QSet>

#include <map>

#include <optional>

namespace tamme::db::embedded {

namespace {

[[noreturn]] void fail(int number, const QString& text)
{
    throw DbException(text, QStringLiteral("42000"), number);
}

bool isAnyOf(const SqlToken& t, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (t.isWord(w))
            return true;
    return false;
}

// Words that end a table source where an alias could stand.
bool endsSource(const SqlToken& t)
{
    return isAnyOf(t, {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "OUTER", "ON", "WHERE", "GROUP", "HAVING",
                       "ORDER", "OPTION", "UNION", "EXCEPT", "INTERSECT", "APPLY", "WITH", "FOR", "PIVOT", "UNPIVOT"})
        || isExpressionKeyword(t);
}

struct Named {
    QString name;  // a table's name or its alias, in lower case
    int position;
};

class Rules : public QueryReader {
public:
    Rules(const Tokens& t, const Schema* schema) : QueryReader(t, schema) {}

    void run()
    {
        refuseViewOfCommonTables();
        checkCommonTableExpressions();
        for (int i = 0; i < m_n; ++i) {
            if (!at(i).isWord("SELECT"))
                continue;
            const Query q = clauses(i);
            if (q.fromBegin >= 0)
                (void)checkJoins(q.fromBegin, q.fromEnd);
            if (q.whereBegin >= 0)
                refuseOldOuterJoins(q.whereBegin, q.whereEnd);
            if (q.havingBegin >= 0)
                refuseOldOuterJoins(q.havingBegin, q.havingEnd);
        }
    }

private:
    // ---- joins and derived tables ------------------------------------------

    // One level of a FROM clause: its joins, derived tables and the names it
    // brings in, in order.
    std::vector<Named> checkJoins(int begin, int end) const
    {
        std::vector<Named> named;
        int needOn = 0;
        int ons = 0;
        for (int k = begin; k < end; ++k) {
            const SqlToken& t = at(k);
            if (t.isBlank())
                continue;
            const int before = previous(k);
            const bool starts = before < begin || at(before).isWord("JOIN") || at(before).isOp(",");
            if (t.isOp("(")) {
                const int a = after(k, end);
                if (a < 0)
                    return named;
                const int first = sig(k + 1);
                if (at(first).isWord("SELECT") || at(first).isWord("VALUES") || at(first).isWord("WITH")) {
                    if (starts)
                        k = derivedTable(k, a, end, named) - 1;
                    else
                        k = a - 1;
                } else if (starts) {
                    for (const Named& inner : checkJoins(k + 1, a - 1))
                        named.push_back({inner.name, k});
                    k = a - 1;
                } else {
                    k = a - 1;
                }
                continue;
            }
            if (starts && isNameToken(t) && !endsSource(t)) {
                ColumnRef table;
                const int next = readColumn(k, end, table);
                named.push_back({table.name.toLower(), k});
                int a = sig(next);
                if (at(a).isWord("AS"))
                    a = sig(a + 1);
                if (a < end && isNameToken(at(a)) && !endsSource(at(a))) {
                    named.push_back({bareName(at(a)).toLower(), k});
                    k = a;
                } else {
                    k = next - 1;
                }
                continue;
            }
            if (t.isWord("JOIN") && !at(before).isWord("CROSS"))
                ++needOn;
            if (t.isWord("ON")) {
                ++ons;
                refuseLaterNames(k, end, named);
            }
        }
        if (ons < needOn)
            fail(102, QStringLiteral("Incorrect syntax near '%1'.").arg(lastWritten(begin, end)));
        refuseOldOuterJoins(begin, end);
        return named;
    }

    QString lastWritten(int begin, int end) const
    {
        const int last = previous(end);
        return last >= begin ? (isNameToken(at(last)) ? bareName(at(last)) : at(last).text) : QString();
    }

    // An ON condition at on: a table or alias it names must be joined before it (4104).
    void refuseLaterNames(int on, int end, const std::vector<Named>& before) const
    {
        for (int k = sig(on + 1); k < end; ++k) {
            const SqlToken& t = at(k);
            if (t.isWord("JOIN") || t.isWord("ON") || t.isOp(","))
                return;
            if (t.isOp("(") && at(sig(k + 1)).isWord("SELECT")) {
                const int a = after(k, end);
                if (a < 0)
                    return;
                k = a - 1;
                continue;
            }
            if (!isNameToken(t) || at(previous(k)).isOp(".") || !at(k + 1).isOp(".") || !isNameToken(at(k + 2))
                || at(k + 3).isOp("."))
                continue;
            const QString qualifier = bareName(t).toLower();
            bool known = false;
            for (const Named& n : before)
                known = known || n.name == qualifier;
            if (!known && laterInFrom(qualifier, k, end))
                fail(4104, QStringLiteral("The multi-part identifier \"%1.%2\" could not be bound.")
                               .arg(bareName(t), bareName(at(k + 2))));
        }
    }

    bool laterInFrom(const QString& name, int from, int end) const
    {
        for (int k = from; k < end; ++k) {
            if (!isNameToken(at(k)) || bareName(at(k)).toLower() != name)
                continue;
            const int before = previous(k);
            const bool alias = isNameToken(at(before)) && !endsSource(at(before)) && !at(previous(before)).isOp(".");
            if (at(before).isWord("JOIN") || at(before).isWord("AS") || at(before).isOp(")") || alias)
                return true;
        }
        return false;
    }

    // WHERE a.x *= b.y: the outer joins of an old compatibility level (4147).
    void refuseOldOuterJoins(int begin, int end) const
    {
        for (int k = begin; k + 1 < end; ++k) {
            const bool star = at(k).isOp("*") && at(k + 1).isOp("=");
            const bool equals = at(k).isOp("=") && at(k + 1).isOp("*");
            if (star || equals)
                fail(4147, QStringLiteral("The query uses non-ANSI outer join operators (\"*=\" or \"=*\"). To run this query "
                                          "without modification, please set the compatibility level for current database to "
                                          "80, using the SET COMPATIBILITY_LEVEL option of ALTER DATABASE. It is strongly "
                                          "recommended to rewrite the query using ANSI outer join operators (LEFT OUTER JOIN, "
                                          "RIGHT OUTER JOIN). In the future versions of SQL Server, non-ANSI join operators "
                                          "will not be supported even in backward-compatibility modes."));
        }
    }

    // "( query ) [AS] alias [(columns)]" from open; the token after it.
    int derivedTable(int open, int close, int end, std::vector<Named>& named) const
    {
        int a = sig(close);
        if (at(a).isWord("AS"))
            a = sig(a + 1);
        if (a >= end || !isNameToken(at(a)) || endsSource(at(a)))
            fail(102, QStringLiteral("Incorrect syntax near ')'."));
        const QString alias = bareName(at(a));
        named.push_back({alias.toLower(), open});
        int next = a + 1;
        std::optional<QStringList> columns;
        if (const int list = sig(next); at(list).isOp("(") && after(list, end) > 0) {
            columns = namesIn(list + 1, after(list, end) - 1);
            next = after(list, end);
        }
        checkColumns(alias, open + 1, close - 1, columns);
        return next;
    }

    QStringList namesIn(int begin, int end) const
    {
        QStringList out;
        for (const auto& [b, e] : items(begin, end))
            out << bareName(at(sig(b)));
        return out;
    }

    // The names of a query's columns (empty where one has none); none when a * leaves them unknown.
    std::optional<QStringList> outputNames(int begin, int end) const
    {
        const int first = sig(begin);
        QStringList out;
        if (at(first).isWord("VALUES")) {
            const int row = sig(first + 1);
            if (!at(row).isOp("(") || after(row, end) < 0)
                return std::nullopt;
            for (size_t n = items(row + 1, after(row, end) - 1).size(); n > 0; --n)
                out << QString();
            return out;
        }
        if (!at(first).isWord("SELECT"))
            return std::nullopt;
        for (const Item& item : selectItems(clauses(first))) {
            const int last = previous(item.end);
            if (at(last).isOp("*"))
                return std::nullopt;
            QString name = item.alias;
            const int start = sig(item.begin);
            if (name.isEmpty() && isNameToken(at(start)) && !isExpressionKeyword(at(start))) {
                ColumnRef column;
                if (sig(readColumn(start, item.end, column)) >= item.end)
                    name = column.name;
            }
            out << name;
        }
        return out;
    }

    void checkColumns(const QString& owner, int begin, int end, const std::optional<QStringList>& columns) const
    {
        const std::optional<QStringList> produced = outputNames(begin, end);
        if (!produced)
            return;
        if (columns && columns->size() > produced->size())
            fail(8159, QStringLiteral("'%1' has fewer columns than were specified in the column list.").arg(owner));
        if (columns && columns->size() < produced->size())
            fail(8158, QStringLiteral("'%1' has more columns than were specified in the column list.").arg(owner));
        const QStringList names = columns ? *columns : *produced;
        QSet<QString> seen;
        for (int c = 0; c < names.size(); ++c) {
            if (names.at(c).isEmpty())
                fail(8155, QStringLiteral("No column name was specified for column %1 of '%2'.").arg(c + 1).arg(owner));
            if (seen.contains(names.at(c).toLower()))
                fail(8156, QStringLiteral("The column '%1' was specified multiple times for '%2'.").arg(names.at(c), owner));
            seen.insert(names.at(c).toLower());
        }
    }

    // ---- common table expressions ------------------------------------------

    // CREATE VIEW v AS WITH ...: a view keeps its query as SQLite reads it,
    // where no limit of recursion holds.
    void refuseViewOfCommonTables() const
    {
        const int first = sig(0);
        if (!at(first).isWord("CREATE") && !at(first).isWord("ALTER"))
            return;
        bool view = false;
        for (int k = sig(first + 1); k < m_n; k = sig(k + 1)) {
            view = view || at(k).isWord("VIEW");
            if (at(k).isWord("AS")) {
                if (view && at(sig(k + 1)).isWord("WITH"))
                    refuseConstruct(QStringLiteral("WITH (a common table expression) in a view"));
                return;
            }
            if (at(k).isOp("(") && after(k, m_n) > 0)
                k = after(k, m_n) - 1;
        }
    }

    void checkCommonTableExpressions() const
    {
        int k = sig(0);
        if (!at(k).isWord("WITH"))
            return;
        do {
            const int nameAt = sig(k + 1);
            if (!isNameToken(at(nameAt)))
                return;
            const QString name = bareName(at(nameAt));
            int j = sig(nameAt + 1);
            std::optional<QStringList> columns;
            if (at(j).isOp("(")) {
                const int a = after(j, m_n);
                if (a < 0)
                    return;
                columns = namesIn(j + 1, a - 1);
                j = sig(a);
            }
            const int body = sig(j + 1);
            if (!at(j).isWord("AS") || !at(body).isOp("(") || after(body, m_n) < 0)
                return;
            const int close = after(body, m_n) - 1;
            checkColumns(name, body + 1, close, columns);
            checkRecursion(name, body + 1, close);
            k = sig(close + 1);
        } while (at(k).isOp(","));
    }

    bool refersTo(const QString& name, int begin, int end) const
    {
        for (int k = begin; k < end; ++k)
            if (isNameToken(at(k)) && bareName(at(k)).compare(name, Qt::CaseInsensitive) == 0
                && (at(previous(k)).isWord("FROM") || at(previous(k)).isWord("JOIN")))
                return true;
        return false;
    }

    void checkRecursion(const QString& name, int begin, int end) const
    {
        if (!refersTo(name, begin, end))
            return;
        // The members of the top-level UNION ALL, UNION, EXCEPT and INTERSECT.
        std::vector<std::pair<int, int>> members;
        bool unionAll = false;
        int start = begin;
        for (int k = begin; k < end; ++k) {
            if (at(k).isOp("(") || at(k).isWord("CASE")) {
                const int a = after(k, end + 1);
                if (a < 0)
                    return;
                k = a - 1;
            } else if (at(k).isWord("UNION") || at(k).isWord("EXCEPT") || at(k).isWord("INTERSECT")) {
                unionAll = unionAll || (at(k).isWord("UNION") && at(sig(k + 1)).isWord("ALL"));
                members.emplace_back(start, k);
                start = k + 1;
            }
        }
        members.emplace_back(start, end);
        if (!unionAll)
            fail(252, QStringLiteral("Recursive common table expression '%1' does not contain a top-level UNION ALL operator.")
                          .arg(name));
        std::optional<std::pair<int, int>> recursive;
        for (const auto& [b, e] : members) {
            if (!refersTo(name, b, e))
                continue;
            checkRecursivePart(name, b, e);
            if (!recursive)
                recursive = std::make_pair(b, e);
        }
        if (recursive)
            refuseUncertainTextTypes(members.front(), *recursive);
    }

    void checkRecursivePart(const QString& name, int begin, int end) const
    {
        int select = sig(begin);
        if (at(select).isWord("ALL"))
            select = sig(select + 1);
        if (!at(select).isWord("SELECT"))
            return;
        const Query q = clauses(select);
        const QString part = QStringLiteral(" is not allowed in the recursive part of a recursive common table expression '%1'.").arg(name);
        if (q.distinct)
            fail(460, QStringLiteral("DISTINCT operator") + part);
        if (q.top)
            fail(461, QStringLiteral("TOP operator") + part);
        if (q.groupBegin >= 0 || q.havingBegin >= 0 || hasAggregate(q.listBegin, std::min(q.end, end)))
            fail(467, QStringLiteral("GROUP BY, HAVING, or aggregate functions") + part);
    }

    // The server types an anchor's column and the recursive part's alike or
    // fails (240). Where text is built (a string constant, text joined with +)
    // and both sides are not cast to one written type, the engine cannot tell.
    void refuseUncertainTextTypes(std::pair<int, int> anchor, std::pair<int, int> recursive) const
    {
        const std::vector<Item> a = itemsOf(anchor);
        const std::vector<Item> r = itemsOf(recursive);
        for (size_t c = 0; c < a.size() && c < r.size(); ++c) {
            if (!buildsText(a[c]) && !buildsText(r[c]))
                continue;
            if (normalized(a[c].begin, a[c].end) == normalized(r[c].begin, r[c].end))
                continue;
            const std::optional<QString> castA = castType(a[c]);
            if (castA && castA == castType(r[c]))
                continue;
            refuseConstruct(QStringLiteral("text built in a recursive common table expression without a CAST of both parts "
                                           "to one type"));
        }
    }

    std::vector<Item> itemsOf(std::pair<int, int> member) const
    {
        int select = sig(member.first);
        if (at(select).isWord("ALL"))
            select = sig(select + 1);
        return at(select).isWord("SELECT") ? selectItems(clauses(select)) : std::vector<Item>{};
    }

    bool buildsText(const Item& item) const
    {
        for (int k = item.begin; k < item.end; ++k)
            if (at(k).kind == SqlToken::Kind::String)
                return true;
        return false;
    }

    // CAST(... AS type) or CONVERT(type, ...) as a whole item: the type as written.
    std::optional<QString> castType(const Item& item) const
    {
        const int f = sig(item.begin);
        const int open = sig(f + 1);
        if (!at(open).isOp("(") || after(open, item.end) < 0 || sig(after(open, item.end)) < item.end)
            return std::nullopt;
        const int close = after(open, item.end) - 1;
        if (at(f).isWord("CONVERT")) {
            const auto args = items(open + 1, close);
            return args.empty() ? std::nullopt : std::optional<QString>(normalized(args.front().first, args.front().second));
        }
        if (!at(f).isWord("CAST"))
            return std::nullopt;
        int as = -1;
        for (int k = open + 1; k < close; ++k) {
            if (at(k).isOp("(") && after(k, close) > 0)
                k = after(k, close) - 1;
            else if (at(k).isWord("AS"))
                as = k;
        }
        return as < 0 ? std::nullopt : std::optional<QString>(normalized(as + 1, close));
    }
};

// The tokens of [begin, end) with every derived table's column list given by a common table expression.
class DerivedColumnNames {
public:
    explicit DerivedColumnNames(const Tokens& t) : m_t(t), m_partner(bracketPartners(t)) {}

    Tokens run() const
    {
        Tokens out;
        copy(0, int(m_t.size()), out);
        return out;
    }

private:
    int sig(int i) const
    {
        while (i < int(m_t.size()) && m_t[size_t(i)].isBlank())
            ++i;
        return i;
    }
    const SqlToken& at(int i) const
    {
        static const SqlToken none;
        return i >= 0 && i < int(m_t.size()) ? m_t[size_t(i)] : none;
    }

    void copy(int begin, int end, Tokens& out) const
    {
        for (int k = begin; k < end; ++k) {
            if (at(k).isOp("(") && m_partner[size_t(k)] > k && m_partner[size_t(k)] < end) {
                const int close = m_partner[size_t(k)];
                if (const int next = rewritten(k, close, end, out); next >= 0) {
                    k = next - 1;
                    continue;
                }
                out.push_back(m_t[size_t(k)]);
                copy(k + 1, close, out);
                out.push_back(m_t[size_t(close)]);
                k = close;
                continue;
            }
            out.push_back(m_t[size_t(k)]);
        }
    }

    // "(query) [AS] alias (columns)" at open: written out as a common table expression; the token after it, or -1.
    int rewritten(int open, int close, int end, Tokens& out) const
    {
        const int first = sig(open + 1);
        if (!at(first).isWord("SELECT") && !at(first).isWord("VALUES"))
            return -1;
        int before = open - 1;
        while (before >= 0 && at(before).isBlank())
            --before;
        const SqlToken& source = at(before);
        if (!source.isWord("FROM") && !source.isWord("JOIN") && !source.isWord("APPLY") && !source.isOp(","))
            return -1;  // CAST((SELECT ...) AS type(n)) is no table
        int a = sig(close + 1);
        const bool as = at(a).isWord("AS");
        if (as)
            a = sig(a + 1);
        if (a >= end || !isNameToken(at(a)) || isExpressionKeyword(at(a)))
            return -1;
        const int list = sig(a + 1);
        if (!at(list).isOp("(") || m_partner[size_t(list)] < 0 || m_partner[size_t(list)] >= end)
            return -1;
        const int listEnd = m_partner[size_t(list)];
        const SqlToken alias = at(a);
        auto put = [&out](const QString& text) {
            for (SqlToken& t : tokenizeSql(text))
                out.push_back(std::move(t));
        };
        put(QStringLiteral("( WITH "));
        out.push_back(alias);
        for (int k = list; k <= listEnd; ++k)
            out.push_back(m_t[size_t(k)]);
        put(QStringLiteral(" AS ( "));
        copy(open + 1, close, out);
        put(QStringLiteral(" ) SELECT * FROM "));
        out.push_back(alias);
        put(QStringLiteral(" ) AS "));
        out.push_back(alias);
        return listEnd + 1;
    }

    const Tokens& m_t;
    std::vector<int> m_partner;
};

class CommonTableWrites : public QueryReader {
public:
    explicit CommonTableWrites(const Tokens& t) : QueryReader(t, nullptr) {}

    Tokens run() const
    {
        int k = sig(0);
        if (!at(k).isWord("WITH"))
            return m_t;
        struct Cte {
            QString name;
            bool columns;
            int open, close;
        };
        std::vector<Cte> ctes;
        do {
            const int nameAt = sig(k + 1);
            if (!isNameToken(at(nameAt)))
                return m_t;
            int j = sig(nameAt + 1);
            const bool columns = at(j).isOp("(");
            if (columns) {
                if (after(j, m_n) < 0)
                    return m_t;
                j = sig(after(j, m_n));
            }
            const int body = sig(j + 1);
            if (!at(j).isWord("AS") || !at(body).isOp("(") || after(body, m_n) < 0)
                return m_t;
            ctes.push_back({bareName(at(nameAt)), columns, body, after(body, m_n) - 1});
            k = sig(after(body, m_n));
        } while (at(k).isOp(","));
        const int main = k;
        const bool update = at(main).isWord("UPDATE");
        const bool insert = at(main).isWord("INSERT");
        if (!update && !insert && !at(main).isWord("DELETE"))
            return m_t;
        int target = sig(main + 1);
        if ((!update && at(target).isWord("FROM")) || (insert && at(target).isWord("INTO")))
            target = sig(target + 1);
        if (!isNameToken(at(target)) || at(sig(target + 1)).isOp("."))
            return m_t;
        for (const Cte& c : ctes)
            if (c.name.compare(bareName(at(target)), Qt::CaseInsensitive) == 0) {
                if (insert)
                    refuseConstruct(QStringLiteral("INSERT through a common table expression"));
                return written(c.columns, c.open, c.close, target);
            }
        return m_t;
    }

private:
    [[noreturn]] static void refuse()
    {
        refuseConstruct(QStringLiteral("UPDATE or DELETE through a common table expression other than one table's rows"));
    }

    // The table a simple expression reads, or the refusal.
    int baseTable(bool columns, int open, int close) const
    {
        const int select = sig(open + 1);
        if (columns || !at(select).isWord("SELECT"))
            refuse();
        const Query q = clauses(select);
        if (q.distinct || q.top || q.compound || q.end != close || q.fromBegin < 0 || q.groupBegin >= 0
            || q.havingBegin >= 0 || q.orderBegin >= 0)
            refuse();
        for (const Item& item : selectItems(q)) {
            const int first = sig(item.begin);
            const bool star = at(previous(item.end)).isOp("*");
            ColumnRef column;
            const bool plain = isNameToken(at(first)) && sig(readColumn(first, item.end, column)) >= item.end;
            if (!star && (!plain || !item.alias.isEmpty()))
                refuse();
        }
        const std::vector<Source> sources = readSources(q);
        if (sources.size() != 1 || sources.front().table.isEmpty())
            refuse();
        for (int k = q.fromBegin; k < q.fromEnd; ++k)
            if (at(k).isWord("JOIN") || at(k).isOp(",") || at(k).isWord("APPLY"))
                refuse();
        return sig(q.fromBegin);
    }

    Tokens written(bool columns, int open, int close, int target) const
    {
        const int table = baseTable(columns, open, close);
        ColumnRef name;
        const int tableEnd = readColumn(table, close, name);
        Tokens out(m_t.begin(), m_t.begin() + target);
        const auto put = [&out](const QString& text) {
            for (SqlToken& t : tokenizeSql(text))
                out.push_back(std::move(t));
        };
        const auto copy = [&out, this](int b, int e) {
            for (int k = b; k < e; ++k)
                out.push_back(m_t[size_t(k)]);
        };
        copy(table, tableEnd);
        put(QStringLiteral(" AS "));
        out.push_back(at(target));
        const SqlToken alias = at(target);
        // The rest: SET ... and the statement's own WHERE up to OPTION or its end.
        int where = -1;
        int stop = m_n;
        for (int k = target + 1; k < m_n; ++k) {
            if (at(k).isOp("(") && after(k, m_n) > 0) {
                k = after(k, m_n) - 1;
            } else if (at(k).isWord("WHERE") && where < 0) {
                where = k;
            } else if (at(k).isWord("OPTION") || at(k).isOp(";")) {
                stop = k;
                break;
            }
        }
        const auto limit = [&]() {
            put(QStringLiteral(" tamme_rowid( "));
            out.push_back(alias);
            put(QStringLiteral(".rowid ) IN ( SELECT tamme_rowid( rowid ) "));
            copy(previous(table), close);  // FROM table ... of the expression
            put(QStringLiteral(" ) "));
        };
        if (where < 0) {
            copy(target + 1, stop);
            put(QStringLiteral(" WHERE "));
            limit();
        } else {
            copy(target + 1, where + 1);
            limit();
            put(QStringLiteral(" AND ( "));
            copy(where + 1, stop);
            put(QStringLiteral(" ) "));
        }
        copy(stop, m_n);
        return out;
    }
};

class RecursionLimit : public QueryReader {
public:
    explicit RecursionLimit(const Tokens& t) : QueryReader(t, nullptr) {}

    Tokens run()
    {
        int k = sig(0);
        if (!at(k).isWord("WITH"))
            return m_t;
        do {
            const int nameAt = sig(k + 1);
            if (!isNameToken(at(nameAt)))
                return m_t;
            int j = sig(nameAt + 1);
            int list = -1;
            if (at(j).isOp("(")) {
                if (after(j, m_n) < 0)
                    return m_t;
                list = j;
                j = sig(after(j, m_n));
            }
            const int body = sig(j + 1);
            if (!at(j).isWord("AS") || !at(body).isOp("(") || after(body, m_n) < 0)
                return m_t;
            const int close = after(body, m_n) - 1;
            limit(nameAt, list, body, close);
            k = sig(close + 1);
        } while (at(k).isOp(","));
        if (m_edits.empty())
            return m_t;
        Tokens out;
        for (int i = 0; i < m_n; ++i) {
            if (const auto it = m_before.find(i); it != m_before.end())
                for (const SqlToken& t : it->second)
                    out.push_back(t);
            if (const auto it = m_edits.find(i); it != m_edits.end()) {
                for (const SqlToken& t : it->second.tokens)
                    out.push_back(t);
                i = it->second.last;
                continue;
            }
            out.push_back(m_t[size_t(i)]);
        }
        return out;
    }

private:
    struct Edit {
        int last;  // the last token replaced
        Tokens tokens;
    };

    static Tokens tokens(const QString& text) { return tokenizeSql(text); }

    static QString quoted(const QString& name)
    {
        return QLatin1Char('[') + QString(name).replace(QLatin1Char(']'), QStringLiteral("]]")) + QLatin1Char(']');
    }

    bool refersTo(const QString& name, int k) const
    {
        return isNameToken(at(k)) && bareName(at(k)).compare(name, Qt::CaseInsensitive) == 0 && !at(k + 1).isOp(".")
            && (at(previous(k)).isWord("FROM") || at(previous(k)).isWord("JOIN"));
    }

    void limit(int nameAt, int list, int open, int close)
    {
        const QString name = bareName(at(nameAt));
        std::vector<std::pair<int, int>> members;
        int start = open + 1;
        bool recursive = false;
        for (int k = open + 1; k < close; ++k) {
            if (at(k).isOp("(") && after(k, close + 1) > 0) {
                k = after(k, close + 1) - 1;
            } else if (at(k).isWord("UNION") || at(k).isWord("EXCEPT") || at(k).isWord("INTERSECT")) {
                members.emplace_back(start, k);
                start = at(sig(k + 1)).isWord("ALL") ? sig(k + 1) + 1 : k + 1;
            } else {
                recursive = recursive || refersTo(name, k);
            }
        }
        members.emplace_back(start, close);
        if (!recursive)
            return;
        QStringList columns;
        if (list >= 0) {
            for (const auto& [b, e] : items(list + 1, after(list, m_n) - 1))
                columns << bareName(at(sig(b)));
        } else {
            const int select = sig(members.front().first);
            if (!at(select).isWord("SELECT"))
                refuseConstruct(QStringLiteral("a recursive common table expression whose anchor is no SELECT"));
            for (const Item& item : selectItems(clauses(select))) {
                QString column = item.alias;
                const int first = sig(item.begin);
                ColumnRef ref;
                if (column.isEmpty() && isNameToken(at(first)) && sig(readColumn(first, item.end, ref)) >= item.end)
                    column = ref.name;
                if (column.isEmpty() || at(previous(item.end)).isOp("*"))
                    refuseConstruct(QStringLiteral("a recursive common table expression whose anchor selects *"));
                columns << column;
            }
        }
        QStringList written;
        for (const QString& c : columns)
            written << quoted(c);
        const QString inner = quoted(QStringLiteral("tamme_r_") + name);
        const QString list0 = written.join(QStringLiteral(", "));
        // The expression's name and columns.
        m_edits[nameAt] = Edit{list >= 0 ? after(list, m_n) - 1 : nameAt,
                               tokens(QStringLiteral("%1 (%2, tamme_depth)").arg(inner, list0))};
        for (const auto& [b, e] : members) {
            int select = sig(b);
            if (!at(select).isWord("SELECT"))
                continue;
            const Query q = clauses(select);
            int ref = -1;
            for (int k = q.fromBegin; k >= 0 && k < q.fromEnd && ref < 0; ++k)
                if (refersTo(name, k))
                    ref = k;
            if (ref < 0) {
                m_before[q.listEnd] = tokens(QStringLiteral(", 0 "));
                continue;
            }
            QString qualifier = bareName(at(ref));
            int a = sig(ref + 1);
            if (at(a).isWord("AS"))
                a = sig(a + 1);
            const bool aliased = a < m_n && isNameToken(at(a)) && !endsSource(at(a));
            if (aliased)
                qualifier = bareName(at(a));
            m_edits[ref] = Edit{ref, tokens(aliased ? inner : QStringLiteral("%1 AS %2").arg(inner, quoted(qualifier)))};
            m_before[q.listEnd] = tokens(QStringLiteral(", tamme_recursion_level(%1.tamme_depth + 1, 100) ").arg(quoted(qualifier)));
        }
        m_before[close + 1] = tokens(QStringLiteral(", %1 (%2) AS (SELECT %2 FROM %3)").arg(quoted(name), list0, inner));
    }

    std::map<int, Edit> m_edits;
    std::map<int, Tokens> m_before;
};

}  // namespace

std::vector<SqlToken> withRecursionLimit(std::vector<SqlToken> tokens)
{
    return RecursionLimit(tokens).run();
}

std::vector<SqlToken> writesThroughCommonTables(std::vector<SqlToken> tokens)
{
    return CommonTableWrites(tokens).run();
}

std::vector<SqlToken> withDerivedColumnNames(std::vector<SqlToken> tokens)
{
    return DerivedColumnNames(tokens).run();
}

void checkFromClauseRules(const std::vector<SqlToken>& tokens, const Schema* schema)
{
    Rules(tokens, schema).run();
}

}  // namespace tamme::db::embedded
