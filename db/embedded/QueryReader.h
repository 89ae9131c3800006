#pragma once
// Reading the queries of a statement after the first pass of the rewriter:
// where each SELECT's clauses begin and end, the items of its select list
// with their aliases, the tables of its FROM clause, and expressions in the
// form the server compares them. The rules of grouping, ordering and aliases
// read queries through it.

#include "db/SqlTokenizer.h"
#include "db/embedded/Schema.h"

#include <QSet>
#include <QString>

#include <utility>
#include <vector>

namespace tamme::db::embedded {

using Tokens = std::vector<SqlToken>;

// A name as written, without the quotes the first pass gives it.
QString bareName(const SqlToken& t);
bool isNameToken(const SqlToken& t);
// Words of an expression that name no column (SELECT, AND, CASE, OVER, ...).
bool isExpressionKeyword(const SqlToken& t);

struct ColumnRef {
    QString qualifier;  // the table or alias written before it; empty when none
    QString name;
    QString written;    // as the statement writes it
};

struct Source {
    QString table;  // empty for a derived table
    QString alias;
    int derivedSelect = -1;  // a derived table's SELECT
};

class QueryReader {
public:
    QueryReader(const Tokens& t, const Schema* schema);

    // The clauses of one query: [begin, end) of each, -1 when it has none.
    struct Query {
        int select = 0;
        bool distinct = false;
        bool top = false;
        int listBegin = 0, listEnd = 0;
        int fromBegin = -1, fromEnd = -1;
        int whereBegin = -1, whereEnd = -1;
        int groupBegin = -1, groupEnd = -1;
        int havingBegin = -1, havingEnd = -1;
        int orderBegin = -1, orderEnd = -1;
        int end = 0;            // where the query ends
        bool compound = false;  // combined with another by UNION, EXCEPT or INTERSECT
        bool nested = false;    // inside parentheses
    };

    // One item of a select list: its expression's range and its alias.
    struct Item {
        int begin = 0, end = 0;
        QString alias;
    };

protected:
    const SqlToken& at(int i) const
    {
        static const SqlToken none;
        return i >= 0 && i < m_n ? m_t[size_t(i)] : none;
    }
    int sig(int i) const
    {
        while (i < m_n && m_t[size_t(i)].isBlank())
            ++i;
        return i;
    }
    int previous(int i) const
    {
        for (--i; i >= 0 && m_t[size_t(i)].isBlank(); --i) {
        }
        return i;
    }
    // The token after the group that opens at i ('(' or CASE), or -1 when it does not close before end.
    int after(int i, int end) const
    {
        const int close = m_partner[size_t(i)];
        return close < 0 || close >= end ? -1 : close + 1;
    }

    // Comma-separated items of [begin, end) at their own level.
    std::vector<std::pair<int, int>> items(int begin, int end) const;
    // The text of [begin, end) as the server compares expressions: blanks
    // and quotes left out, names in one case.
    QString normalized(int begin, int end) const;
    // "a.b.c" from i: the index after it.
    int readColumn(int i, int end, ColumnRef& ref) const;
    // The clauses of the query whose SELECT is at select, up to where it ends.
    Query clauses(int select) const;
    // The select list's items with their aliases.
    std::vector<Item> selectItems(const Query& q) const;
    // "alias = expression", "expression AS alias", "expression alias": the
    // alias, and the expression's range.
    QString itemAlias(int begin, int end, int& exprBegin, int& exprEnd) const;
    // The tables of the FROM clause and their aliases; a derived table's name is empty.
    std::vector<Source> readSources(const Query& q) const;
    // The table a source names, when the schema has it.
    const SchemaTable* tableOf(const Source& s) const;
    // An aggregate of the query itself in [begin, end): not one of a subquery, nor a window function.
    bool hasAggregate(int begin, int end) const;

    const Tokens& m_t;
    int m_n;
    std::vector<int> m_partner;
    const Schema* m_schema;
};

}  // namespace tamme::db::embedded
