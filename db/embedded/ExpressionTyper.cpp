#include "db/embedded/ExpressionTyper.h"

#include "db/embedded/Collation.h"
#include "db/embedded/GroupingRules.h"
#include "db/embedded/ServerErrors.h"
#include "db/embedded/SqlType.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace tamme::db::embedded {

namespace {

using Kind = SqlToken::Kind;
using Tokens = std::vector<SqlToken>;
using TK = SqlType::Kind;

// Groups, CASE and calls open at once; inlined functions deepen a statement
// that passed the nesting check, and this bound keeps the walk off the end
// of the stack all the same.
constexpr int kMaxDepth = 400;

// Words that never start an expression: clauses, joins, and the operators
// written as words (read by the expression that they follow).
const char* const kClauseWords[] = {
    "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "WHEN", "THEN", "ELSE", "END", "AS", "ON", "JOIN",
    "INNER", "LEFT", "RIGHT", "OUTER", "CROSS", "FULL", "GROUP", "ORDER", "BY", "HAVING", "SET", "VALUES",
    "IS", "IN", "BETWEEN", "LIKE", "ESCAPE", "UNION", "ALL", "DISTINCT", "LIMIT", "OFFSET", "INTO",
    "UPDATE", "DELETE", "INSERT", "EXISTS", "ASC", "DESC", "EXCEPT", "INTERSECT", "USING", "RETURNING",
    "GLOB", "REGEXP", "MATCH", "WITH", "OVER", "PARTITION", "FILTER", "WINDOW", "ROWS", "RANGE",
    "DEFAULT", "CHECK", "DO", "CONFLICT", "NOTHING", "COLLATE", "ANY", "SOME"};

bool isClauseWord(const SqlToken& t)
{
    if (t.kind != Kind::Word)
        return false;
    for (const char* w : kClauseWords)
        if (t.isWord(w))
            return true;
    return false;
}

bool isComparison(const SqlToken& t)
{
    static const char* const ops[] = {"=", "==", "<", ">", "<=", ">=", "<>", "!=", "!<", "!>"};
    for (const char* o : ops)
        if (t.isOp(o))
            return true;
    return false;
}

[[noreturn]] void nestedTooDeeply()
{
    throw DbException(QStringLiteral("Some part of your SQL statement is nested too deeply. "
                                     "Rewrite the query or break it up into smaller queries."),
                      QStringLiteral("42000"), 191);
}

QString quoted(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// A piece of SQL built from the inside out, f(g(h(x ...: the openers
// (innermost first) and the rest, so that wrapping a long chain of
// operators copies nothing that it wraps.
class Text {
public:
    Text() = default;
    explicit Text(QString body) : m_body(std::move(body)) {}
    void wrap(const QString& open, const QString& close)
    {
        m_openers.push_back(open);
        m_body += close;
    }
    void append(const QString& text) { m_body += text; }
    QChar first() const
    {
        const QString& s = m_openers.empty() ? m_body : m_openers.back();
        return s.isEmpty() ? QChar() : s.front();
    }
    QString str() const
    {
        QString s;
        for (auto it = m_openers.rbegin(); it != m_openers.rend(); ++it)
            s += *it;
        return s + m_body;
    }

private:
    std::vector<QString> m_openers;
    QString m_body;
};

// Unconverted: a CAST or CONVERT left out because it changes nothing; SQLite
// would name it by the column it holds, where the server gives it no name.
enum class Origin { Other, Column, Collated, StringLiteral, NumberLiteral, Parameter, Null, Star, Unconverted };

struct Operand {
    Text text;
    SqlType type;
    Origin origin = Origin::Other;
    int digits = 0;  // an integer literal's digits: in decimal arithmetic it is a decimal of that precision
};

// A declared type as a value of it is: a character type declared without a length holds one.
SqlType declared(const QString& text)
{
    SqlType t = SqlType::parse(text);
    if ((t.kind == TK::Char || t.kind == TK::VarChar || t.kind == TK::NChar || t.kind == TK::NVarChar) && t.length == 0)
        t.length = 1;
    return t;
}

// A numeric constant of more digits than a double holds exactly (and no
// integer of 64 bits): SQLite would read it as the nearest double.
bool beyondDouble(const QString& text)
{
    if (text.contains(QLatin1Char('e'), Qt::CaseInsensitive) || text.startsWith(QLatin1String("X'"), Qt::CaseInsensitive))
        return false;
    const bool fraction = text.contains(QLatin1Char('.'));
    bool integer = false;
    (void)text.toLongLong(&integer);
    if (!fraction && integer)
        return false;
    QString digits = text;
    digits.remove(QLatin1Char('.'));
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    while (fraction && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return digits.size() > 15;
}

// An exact numeric constant, with the sign written before it when negative
// (folded into a constant that SQLite could not read exactly).
Operand numberLiteral(const QString& text, bool negative = false)
{
    Operand o;
    o.text = Text(negative ? QLatin1Char('-') + text : text);
    o.origin = Origin::NumberLiteral;
    if (text.startsWith(QLatin1String("X'"), Qt::CaseInsensitive)) {
        o.type = SqlType(TK::VarBinary, 0, 0, int(text.size() - 3) / 2);
        return o;
    }
    if (text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        o.type = SqlType(TK::Float);
        return o;
    }
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    const auto exact = [&] {
        if (beyondDouble(text))
            o.text = Text(QStringLiteral("tsql_convert('%1', '%2%3')").arg(o.type.text(), negative ? QStringLiteral("-") : QString(), text));
    };
    if (point >= 0) {
        const int scale = int(text.size() - point - 1);
        const int integral = whole == QLatin1String("0") || whole.isEmpty() ? 0 : int(whole.size());
        o.type = SqlType::decimal(std::min(SqlType::kMaxPrecision, std::max(1, integral + scale)), std::min(scale, SqlType::kMaxPrecision));
        exact();
        return o;
    }
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    o.digits = int(std::max<qsizetype>(1, whole.size()));
    if (ok && n <= std::numeric_limits<qint32>::max()) {
        o.type = SqlType(TK::Int);
    } else if (o.digits <= SqlType::kMaxPrecision) {
        o.type = SqlType::decimal(o.digits, 0);
        exact();
    } else {
        o.type = SqlType(TK::Float);
    }
    return o;
}

Operand stringLiteral(const SqlToken& tok)
{
    Operand o;
    const bool unicode = !tok.text.startsWith(QLatin1Char('\''));
    o.text = Text(unicode ? tok.text.mid(1) : tok.text);
    const int length = int(std::max<qsizetype>(1, tok.stringValue().size()));
    o.type = unicode ? SqlType::nvarchar(length) : SqlType::varchar(length);
    o.origin = Origin::StringLiteral;
    return o;
}

// A conversion whose result is the value itself: the engine leaves it out.
bool changesNothing(const SqlType& from, const SqlType& to)
{
    // Texts are carried alike whatever their character type: one that fits is
    // unchanged, unless it goes into the code page of varchar.
    if (from.isUnicode() && to.isCharacter() && !to.isUnicode())
        return false;
    if (from.isCharacter() && to.isCharacter() && to.kind != TK::Char && to.kind != TK::NChar)
        return to.length == SqlType::kMax || (from.length > 0 && from.length <= to.length);
    if (from.kind != to.kind)
        return false;
    if (to.isBinary())
        return to.length == SqlType::kMax || (from.length > 0 && from.length <= to.length);
    return from.precision == to.precision && from.scale == to.scale;
}

// ---- the statement's tables ---------------------------------------------------------------

class Tables {
public:
    Tables(const Tokens& t, const std::vector<int>& partner, const Schema* schema) : m_schema(schema)
    {
        if (!schema)
            return;
        for (int i = 0; i < int(t.size()); ++i) {
            const SqlToken& tok = t[size_t(i)];
            if (tok.isWord("FROM") || tok.isWord("JOIN") || tok.isWord("UPDATE") || tok.isWord("INTO"))
                readReferences(t, partner, i + 1, tok.isWord("FROM"));
        }
    }

    SqlType column(const QStringList& parts) const
    {
        if (!m_schema || parts.isEmpty())
            return SqlType();
        const QString& column = parts.last();
        if (parts.size() >= 2) {
            const QString qualifier = parts.at(parts.size() - 2).toLower();
            const auto it = m_aliases.find(qualifier);
            const QString table = it != m_aliases.end() ? it.value() : parts.at(parts.size() - 2);
            return table.isEmpty() ? SqlType() : declared(m_schema->declaredType(table, column));
        }
        QString found;
        for (const QString& table : m_tables) {
            const QString type = m_schema->declaredType(table, column);
            if (type.isEmpty())
                continue;
            if (!found.isEmpty() && found != type)
                return SqlType();  // the same name in two tables: the statement says which
            found = type;
        }
        return declared(found);
    }

    // Whether a column of the name is sure not to exist: every table the
    // statement names is known and has none (a derived table has no such
    // column either). SQLite reads a few names of its own (rowid) there.
    bool surelyLacks(const QStringList& parts) const
    {
        if (!m_schema || m_tables.isEmpty() || !m_derived.isEmpty())
            return false;
        QStringList tables;
        if (parts.size() >= 2) {
            const auto it = m_aliases.find(parts.at(parts.size() - 2).toLower());
            tables << (it != m_aliases.end() ? it.value() : parts.at(parts.size() - 2));
        } else {
            tables = QStringList(m_tables.begin(), m_tables.end());
        }
        for (const QString& table : tables) {
            const SchemaTable* known = m_schema->table(table);
            if (!known || known->column(parts.last()))
                return false;
        }
        return true;
    }

    // Whether the '(' at i opens a table of the FROM clause.
    bool isDerivedTable(int i) const { return m_derived.contains(i); }
    // The derived tables by where they open, with their aliases (lower-cased; empty when none).
    const QHash<int, QString>& derivedTables() const { return m_derived; }

    // A derived table's column, typed as its query types it.
    void setDerivedColumn(const QString& alias, const QString& column, const SqlType& type)
    {
        m_derivedColumns[alias].insert(column.toLower(), type);
    }
    SqlType derivedColumn(const QStringList& parts) const
    {
        const QString column = parts.last().toLower();
        if (parts.size() >= 2)
            return m_derivedColumns.value(parts.at(parts.size() - 2).toLower()).value(column);
        SqlType found;
        for (const auto& columns : m_derivedColumns) {
            const auto it = columns.find(column);
            if (it == columns.end())
                continue;
            if (found.isKnown() && !(found == it.value()))
                return SqlType();  // the same name in two tables: the statement says which
            found = it.value();
        }
        return found;
    }

private:
    static int next(const Tokens& t, int i)
    {
        while (i < int(t.size()) && t[size_t(i)].isBlank())
            ++i;
        return i;
    }

    static QString bare(const SqlToken& tok)
    {
        QString s = tok.text;
        if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
            s = s.mid(1, s.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return s;
    }

    // "name [AS] alias" or "(subquery) [AS] alias", and after FROM more of them after commas.
    void readReferences(const Tokens& t, const std::vector<int>& partner, int i, bool list)
    {
        for (;;) {
            i = next(t, i);
            if (i >= int(t.size()))
                return;
            QString table;
            int derived = -1;
            if (t[size_t(i)].isOp("(")) {
                if (partner[size_t(i)] < 0)
                    return;
                derived = i;
                m_derived.insert(i, QString());
                i = partner[size_t(i)] + 1;  // a derived table: typed by its own query (see Typer)
            } else if (t[size_t(i)].kind == Kind::Word && !isClauseWord(t[size_t(i)])) {
                table = bare(t[size_t(i)]);
                ++i;
                while (i + 1 < int(t.size()) && t[size_t(i)].isOp(".") && t[size_t(i + 1)].kind == Kind::Word) {
                    table = bare(t[size_t(i + 1)]);
                    i += 2;
                }
                m_tables.insert(table);
                m_aliases.insert(table.toLower(), table);
            } else {
                return;
            }
            int a = next(t, i);
            if (a < int(t.size()) && t[size_t(a)].isWord("AS"))
                a = next(t, a + 1);
            if (a < int(t.size()) && t[size_t(a)].kind == Kind::Word && !isClauseWord(t[size_t(a)])) {
                m_aliases.insert(bare(t[size_t(a)]).toLower(), table);
                if (derived >= 0)
                    m_derived.insert(derived, bare(t[size_t(a)]).toLower());
                i = a + 1;
            }
            const int comma = next(t, i);
            if (!list || comma >= int(t.size()) || !t[size_t(comma)].isOp(","))
                return;
            i = comma + 1;
        }
    }

    const Schema* m_schema;
    QSet<QString> m_tables;
    QHash<QString, QString> m_aliases;  // lower-cased alias -> table ("" for a derived table)
    QHash<int, QString> m_derived;      // where the FROM clause's derived tables open -> alias
    QHash<QString, QHash<QString, SqlType>> m_derivedColumns;  // alias -> lower-cased column -> type
};

// ---- the pass -------------------------------------------------------------------------------

class Typer {
public:
    Typer(const Tokens& t, const Schema* schema, const VariableTypes* variables)
        : m_t(t), m_partner(bracketPartners(t)), m_tables(t, m_partner, schema), m_variables(variables)
    {
    }

    TypedSql run()
    {
        typeCommonTables();
        typeDerivedTables();
        Sequence info;
        info.collectSelect = true;
        info.statement = true;
        TypedSql out;
        out.sql = sequence(0, int(m_t.size()), info, 0).trimmed();
        for (const SelectItem& item : info.selectItems) {
            // The server gives an expression without an alias no name, where SQLite names it by its text.
            if (item.alias.isEmpty() && !item.named)
                out.unnamedColumns.insert(item.text);
            if (!item.type.isKnown() || item.origin == Origin::Column)
                continue;
            const QString key = (item.alias.isEmpty() ? item.text.trimmed() : item.alias).toLower();
            if (!key.isEmpty())
                out.columnTypes.insert(key, item.type.text());
        }
        return out;
    }

private:
    // The columns of the statement's common table expressions ("WITH name
    // [(columns)] AS (query), ..."), each typed as its query types it.
    void typeCommonTables()
    {
        const int n = int(m_t.size());
        int k = next(0, n);
        if (k >= n || !at(k).isWord("WITH"))
            return;
        for (k = next(k + 1, n); k < n && at(k).kind == Kind::Word && !isClauseWord(at(k));) {
            const QString name = bareName(at(k).text).toLower();
            QStringList columns;
            k = next(k + 1, n);
            if (k < n && at(k).isOp("(")) {
                const int close = partner(k, n);
                if (close < 0)
                    return;
                for (int c = k + 1; c < close; ++c)
                    if (at(c).kind == Kind::Word)
                        columns << bareName(at(c).text);
                k = next(close + 1, n);
            }
            if (k >= n || !at(k).isWord("AS"))
                return;
            const int open = next(k + 1, n);
            const int close = open < n && at(open).isOp("(") ? partner(open, n) : -1;
            if (close < 0)
                return;
            Sequence query;
            query.collectSelect = true;
            (void)sequence(open + 1, close, query, 1);
            for (size_t c = 0; c < query.selectItems.size(); ++c) {
                const SelectItem& item = query.selectItems[c];
                const QString column = c < size_t(columns.size()) ? columns[qsizetype(c)] : itemName(item);
                if (!column.isEmpty() && item.type.isKnown())
                    m_tables.setDerivedColumn(name, column, item.type);
            }
            k = next(close + 1, n);
            if (k >= n || !at(k).isOp(","))
                return;
            k = next(k + 1, n);
        }
    }

    // The columns of the derived tables, each typed as its query types it;
    // the inner ones first, which the outer ones may select from.
    void typeDerivedTables()
    {
        std::vector<int> opens(m_tables.derivedTables().keyBegin(), m_tables.derivedTables().keyEnd());
        std::sort(opens.begin(), opens.end(), std::greater<>());
        for (const int open : opens) {
            const int close = m_partner[size_t(open)];
            const QString alias = m_tables.derivedTables().value(open);
            if (close < 0 || alias.isEmpty())
                continue;
            Sequence query;
            query.collectSelect = true;
            (void)sequence(open + 1, close, query, 1);
            for (const SelectItem& item : query.selectItems) {
                const QString name = itemName(item);
                if (!name.isEmpty() && item.type.isKnown())
                    m_tables.setDerivedColumn(alias, name, item.type);
            }
        }
    }

    struct SelectItem {
        QString text;
        SqlType type;
        Origin origin = Origin::Other;
        QString alias;
        bool named = false;  // a column named as it stands ("t.Nimi")
    };
    // What a sequence of tokens held.
    struct Sequence {
        bool collectSelect = false;
        bool statement = false;                // the statement itself, not a subquery of it
        std::vector<SelectItem> selectItems;  // of the first SELECT list
        std::vector<SqlType> caseResults;     // of the expressions after THEN and ELSE
        std::vector<Origin> caseOrigins;      // beside them
        // The columns' types of each SELECT list of UNION, EXCEPT and INTERSECT,
        // read before the lists are written; and then what each column converts to.
        std::vector<std::vector<std::pair<SqlType, Origin>>> lists;
        std::vector<SqlType> listTypes;    // each column's type
        std::vector<SqlType> listTargets;  // what each column's values convert to, Unknown for none
        bool readingLists = false;
        int expressions = 0;
        bool other = false;                   // anything besides expressions and blanks
        Operand last;
        bool single() const { return expressions == 1 && !other; }
    };

    // The name a result column takes: its alias, or the column it names.
    static QString itemName(const SelectItem& item)
    {
        return !item.alias.isEmpty() ? item.alias : item.named ? bareName(item.text.section(QLatin1Char('.'), -1)) : QString();
    }

    const SqlToken& at(int i) const { return m_t[size_t(i)]; }

    // The type of the select list's item that a lone name in [begin, end) names by its alias.
    SqlType aliasedType(const Sequence& info, int begin, int end) const
    {
        const int name = next(begin, end);
        if (name >= end || next(name + 1, end) < end || !(at(name).kind == Kind::Word || at(name).kind == Kind::QuotedName))
            return SqlType();
        const QString wanted = bareName(at(name).text);
        for (const SelectItem& item : info.selectItems)
            if (!item.alias.isEmpty() && item.alias.compare(wanted, Qt::CaseInsensitive) == 0)
                return item.type;
        return SqlType();
    }

    // SQLite's own names of a row's number, which the server does not have.
    static bool isRowNumberName(const QString& name)
    {
        for (const char* n : {"rowid", "oid", "_rowid_"})
            if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    int next(int i, int end) const
    {
        while (i < end && at(i).isBlank())
            ++i;
        return i;
    }

    int partner(int open, int end) const
    {
        const int close = m_partner[size_t(open)];
        return close < 0 || close >= end ? -1 : close;
    }

    static void guard(int depth)
    {
        if (depth > kMaxDepth)
            nestedTooDeeply();
    }

    bool startsOperand(int i, int end) const
    {
        if (i >= end)
            return false;
        const SqlToken& tok = at(i);
        switch (tok.kind) {
        case Kind::Number:
        case Kind::String:
        case Kind::Param:
        case Kind::Variable:
            return true;
        case Kind::Operator:
            return tok.isOp("(") || tok.isOp("-") || tok.isOp("+") || tok.isOp("~") || tok.isOp("*");
        case Kind::Word: {
            const int n = next(i + 1, end);
            if ((tok.isWord("LEFT") || tok.isWord("RIGHT")) && n < end && at(n).isOp("("))
                return true;
            return !isClauseWord(tok);
        }
        default:
            return false;
        }
    }

    // ---- sequences of clauses and expressions ------------------------------------------

    QString sequence(int begin, int end, Sequence& info, int depth)
    {
        guard(depth);
        const bool combined = combinesQueries(begin, end);
        if (combined && m_readingLists == 0)
            combineColumnTypes(begin, end, depth, info);
        const std::map<int, QString> inserted = combined ? intersectionsFirst(begin, end) : std::map<int, QString>();
        QString out;
        enum class SelectList { Before, In, Done } select = SelectList::Before;
        bool firstList = true;  // the items of the first SELECT list are collected
        int list = -1;          // which SELECT list of this level, and which column of it
        int column = 0;
        bool itemStart = false;
        QString assignedAlias;  // of "alias = expression"
        SelectItem item;
        bool haveItem = false;
        bool afterExpression = false;
        bool aliasNext = false;
        bool caseResult = false;
        // Where SQLite compares the rows or the items, a decimal carried as its digits is refused.
        const bool rowsCompared = combined && comparesRows(begin, end);
        bool distinctList = false;
        bool afterOrderOrGroup = false;
        bool byList = false;
        auto finishItem = [&] {
            if (haveItem && info.collectSelect && firstList)
                info.selectItems.push_back(item);
            if (haveItem && info.readingLists && list >= 0 && size_t(list) < info.lists.size())
                info.lists[size_t(list)].emplace_back(item.type, item.origin);
            haveItem = false;
            item = SelectItem();
        };
        for (int i = begin; i < end;) {
            const SqlToken& tok = at(i);
            if (tok.isBlank()) {
                out += tok.text;
                ++i;
                continue;
            }
            if (const auto it = inserted.find(i); it != inserted.end())
                out += it->second;
            const bool aliasWord = (tok.kind == Kind::Word && !isClauseWord(tok)) || tok.kind == Kind::String;
            const int equals = next(i + 1, end);
            if (select == SelectList::In && itemStart && aliasWord && equals < end && at(equals).isOp("=")
                && startsOperand(next(equals + 1, end), end)) {
                // SELECT clause: column_alias = expression
                assignedAlias = tok.kind == Kind::String ? tok.stringValue() : bareName(tok.text);
                i = next(equals + 1, end);
                itemStart = false;
                continue;
            }
            if ((aliasNext || afterExpression) && aliasWord) {
                if (haveItem)
                    item.alias = tok.kind == Kind::String ? tok.stringValue() : bareName(tok.text);
                // "x'41'" is the column x named '41'; written together, SQLite would read bytes.
                if (!out.isEmpty() && !out.back().isSpace())
                    out += QLatin1Char(' ');
                out += tok.kind == Kind::String && !tok.text.startsWith(QLatin1Char('\'')) ? tok.text.mid(1) : tok.text;
                aliasNext = afterExpression = false;
                info.other = true;
                ++i;
                continue;
            }
            if (startsOperand(i, end)) {
                const int start = i;
                Operand e = predicate(i, end, depth + 1);
                if (select == SelectList::In)
                    refuseCondition(start, i);
                if (select == SelectList::In && column < int(info.listTargets.size()))
                    convertListColumn(e, info.listTargets[size_t(column)]);
                if (select == SelectList::In && (distinctList || rowsCompared))
                    heldExactly(e, "a decimal in rows made distinct or sorted");
                else if (select != SelectList::In && byList && !combined && e.origin != Origin::Column
                         && (e.type.isKnown() ? e.type : aliasedType(info, start, i)).carriesDigits())
                    e.text.wrap(QStringLiteral("tamme_order_key("), QStringLiteral(")"));
                const bool aliased = !assignedAlias.isEmpty() || aliasFollows(i, end);
                // The statement's own unaliased columns keep their names unwrapped.
                if (select == SelectList::In && (!info.statement || !firstList || aliased))
                    collateResult(e);
                else if (select == SelectList::In && e.origin == Origin::Unconverted)
                    e.text.wrap(QStringLiteral("+"), QString());  // named by its text, its value and collation kept
                const QString text = e.text.str();
                out += text;
                ++info.expressions;
                if (caseResult) {
                    info.caseResults.push_back(e.type);
                    info.caseOrigins.push_back(e.origin);
                }
                if (select == SelectList::In) {
                    const SqlType type = column < int(info.listTypes.size()) ? info.listTypes[size_t(column)] : e.type;
                    item = SelectItem{text, type, e.origin, QString(), namesAColumn(start, i)};
                    haveItem = true;
                    itemStart = false;
                    if (!assignedAlias.isEmpty()) {
                        out += QStringLiteral(" AS ") + quotedName(assignedAlias);
                        item.alias = assignedAlias;
                        assignedAlias.clear();
                    }
                }
                info.last = std::move(e);
                afterExpression = item.alias.isEmpty();
                caseResult = aliasNext = false;
                continue;
            }
            if (select == SelectList::In && (tok.isWord("AND") || tok.isWord("OR") || tok.isWord("NOT")))
                throw DbException(QStringLiteral("Incorrect syntax near the keyword '%1'.").arg(tok.text.toUpper()),
                                  QStringLiteral("42000"), 156);
            info.other = true;
            if (tok.kind == Kind::Word && !tok.isWord("ASC") && !tok.isWord("DESC"))
                byList = tok.isWord("BY") && afterOrderOrGroup;
            afterOrderOrGroup = tok.isWord("ORDER") || tok.isWord("GROUP") || tok.isWord("PARTITION");
            if (tok.isWord("SELECT"))
                distinctList = false;
            else if (select == SelectList::In && tok.isWord("DISTINCT"))
                distinctList = true;
            afterExpression = false;
            aliasNext = tok.isWord("AS");
            caseResult = tok.isWord("THEN") || tok.isWord("ELSE");
            if (select != SelectList::In && tok.isWord("SELECT")) {
                firstList = select == SelectList::Before;
                select = SelectList::In;
                ++list;
                column = 0;
                itemStart = true;
                if (info.readingLists)
                    info.lists.emplace_back();
            } else if (select == SelectList::In && !aliasNext) {
                if (tok.isOp(",")) {
                    finishItem();
                    ++column;
                    itemStart = true;
                } else if (!tok.isWord("DISTINCT") && !tok.isWord("ALL")) {
                    finishItem();
                    select = SelectList::Done;
                }
            }
            out += tok.text;
            ++i;
        }
        if (select == SelectList::In)
            finishItem();
        if (const auto it = inserted.find(end); it != inserted.end())
            out += it->second;
        return out;
    }

    // INTERSECT is evaluated before UNION and EXCEPT, which SQLite evaluates
    // from left to right with it: a run of INTERSECTs after the first query
    // becomes a derived table of its own. Answers the text to put before
    // the tokens at which each such run begins and ends.
    std::map<int, QString> intersectionsFirst(int begin, int end) const
    {
        std::vector<int> operators;
        std::vector<int> starts;  // of each query after the first
        int stop = end;
        for (int k = begin; k < end; ++k) {
            const SqlToken& t = at(k);
            if ((t.isOp("(") || t.isWord("CASE")) && m_partner[size_t(k)] > k) {
                k = m_partner[size_t(k)];
            } else if (t.isWord("UNION") || t.isWord("EXCEPT") || t.isWord("INTERSECT")) {
                operators.push_back(k);
                int first = next(k + 1, end);
                if (first < end && at(first).isWord("ALL"))
                    first = next(first + 1, end);
                starts.push_back(first);
            } else if (t.isWord("ORDER") && !operators.empty()) {
                stop = k;
            }
        }
        std::map<int, QString> inserted;
        for (size_t a = 1; a < operators.size(); ++a) {
            if (!at(operators[a]).isWord("INTERSECT") || at(operators[a - 1]).isWord("INTERSECT"))
                continue;
            size_t b = a;
            while (b + 1 < operators.size() && at(operators[b + 1]).isWord("INTERSECT"))
                ++b;
            inserted[starts[a - 1]] += QStringLiteral("SELECT * FROM (");
            inserted[b + 1 < operators.size() ? operators[b + 1] : stop] += QStringLiteral(") ");
        }
        return inserted;
    }

    // A select list holds expressions; a comparison or another predicate in
    // one is a syntax error on the server, where SQLite answers 1 or 0.
    void refuseCondition(int begin, int end) const
    {
        for (int k = begin; k < end; k = pastNested(k) + 1) {
            const SqlToken& t = at(k);
            if (isComparison(t))
                throw DbException(QStringLiteral("Incorrect syntax near '%1'.").arg(t.text), QStringLiteral("42000"), 102);
            for (const char* w : {"IS", "LIKE", "BETWEEN", "IN", "NOT"})
                if (t.isWord(w))
                    throw DbException(QStringLiteral("Incorrect syntax near the keyword '%1'.").arg(t.text.toUpper()),
                                      QStringLiteral("42000"), 156);
        }
    }

    // Whether [begin, end) is "t.a": a column named as it stands.
    bool namesAColumn(int begin, int end) const
    {
        bool name = false;
        for (int k = begin; k < end; ++k) {
            const SqlToken& t = at(k);
            if (t.isBlank() || t.isOp("."))
                continue;
            const int after = next(k + 1, end);
            if (t.kind != Kind::Word || isClauseWord(t) || t.isWord("NULL") || (after < end && at(after).isOp("(")))
                return false;
            name = true;
        }
        return name;
    }

    // The end of what opens at k (a parenthesis, a CASE), else k itself.
    int pastNested(int k) const
    {
        const SqlToken& t = at(k);
        return (t.isOp("(") || t.isWord("CASE")) && m_partner[size_t(k)] > k ? m_partner[size_t(k)] : k;
    }

    // Whether the queries combined at the level of [begin, end) are compared
    // row by row: UNION without ALL, EXCEPT, INTERSECT, or an ORDER BY.
    bool comparesRows(int begin, int end) const
    {
        for (int k = begin; k < end; k = pastNested(k) + 1) {
            const SqlToken& t = at(k);
            if (t.isWord("EXCEPT") || t.isWord("INTERSECT") || t.isWord("ORDER"))
                return true;
            if (t.isWord("UNION")) {
                const int after = next(k + 1, end);
                if (after >= end || !at(after).isWord("ALL"))
                    return true;
            }
        }
        return false;
    }

    // UNION, EXCEPT or INTERSECT at the level of [begin, end).
    bool combinesQueries(int begin, int end) const
    {
        for (int k = begin; k < end; k = pastNested(k) + 1) {
            const SqlToken& t = at(k);
            if (t.isWord("UNION") || t.isWord("EXCEPT") || t.isWord("INTERSECT"))
                return true;
        }
        return false;
    }

    // Data type precedence over the queries' columns: each column's type,
    // and what its values convert to (Unknown where none converts).
    void combineColumnTypes(int begin, int end, int depth, Sequence& info)
    {
        Sequence reading;
        reading.readingLists = true;
        {
            // The queries nested in these are read once, without a reading of their own.
            const struct Nested {
                int& depth;
                explicit Nested(int& d) : depth(++d) {}
                ~Nested() { --depth; }
            } nested(m_readingLists);
            (void)sequence(begin, end, reading, depth);
        }
        if (reading.lists.size() < 2)
            return;
        const size_t columns = reading.lists.front().size();
        for (const auto& l : reading.lists)
            if (l.size() != columns)
                return;  // SQLite's 205 says so
        info.listTypes.resize(columns);
        info.listTargets.resize(columns);
        for (size_t c = 0; c < columns; ++c) {
            std::vector<std::pair<SqlType, Origin>> types;
            SqlType type;
            bool known = true;
            for (const auto& l : reading.lists) {
                types.push_back(l[c]);
                if (l[c].second != Origin::Null) {
                    known = known && l[c].first.isKnown();
                    type = dominantType(type, l[c].first);
                }
            }
            info.listTypes[c] = known ? type : SqlType();
            info.listTargets[c] = commonType(types);
        }
    }

    // The type of highest precedence among results, when a result of another
    // kind must convert to it (one that is not text); Unknown otherwise, and
    // when a result's type is not known.
    static SqlType commonType(const std::vector<std::pair<SqlType, Origin>>& results)
    {
        SqlType common;
        for (const auto& [type, origin] : results) {
            if (origin == Origin::Null)
                continue;
            if (!type.isKnown())
                return SqlType();
            common = dominantType(common, type);
        }
        if (!common.isKnown() || common.isCharacter())
            return SqlType();
        for (const auto& [type, origin] : results)
            if (origin != Origin::Null && type.kind != common.kind)
                return common;
        return SqlType();
    }

    static void convertListColumn(Operand& e, const SqlType& target)
    {
        if (target.isKnown() && e.origin != Origin::Null && e.type.kind != target.kind)
            convertTo(e, target);
    }

    static QString bareName(const QString& text)
    {
        if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
            return text.mid(1, text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return text;
    }

    static QString quotedName(const QString& name)
    {
        return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    }

    // ---- expressions, in the server's order of precedence ------------------------------------

    Operand predicate(int& i, int end, int depth)
    {
        const int leftStart = i;
        Operand left = additive(i, end, depth);
        const int j = next(i, end);
        if (j >= end)
            return left;
        const SqlToken& tok = at(j);
        if (isComparison(tok)) {
            const int r = next(j + 1, end);
            if (r < end && (at(r).isWord("ANY") || at(r).isWord("SOME") || at(r).isWord("ALL")))
                return quantified(std::move(left), leftStart, j, r, i, end, depth);
            if (!startsOperand(r, end) || at(r).isOp("*"))
                return left;  // nothing to compare with: SQLite's syntax error says so
            i = r;
            Operand right = additive(i, end, depth);
            return compare(std::move(left), tok.text, std::move(right));
        }
        int k = j;
        bool negated = false;
        if (tok.isWord("NOT")) {
            const int n = next(j + 1, end);
            if (n >= end || !(at(n).isWord("BETWEEN") || at(n).isWord("IN") || at(n).isWord("LIKE")))
                return left;
            negated = true;
            k = n;
        }
        const SqlToken& word = at(k);
        const QString no = negated ? QStringLiteral(" NOT") : QString();
        if (word.isWord("BETWEEN"))
            return between(std::move(left), i = k + 1, end, no, depth);
        if (word.isWord("IN")) {
            const int open = next(k + 1, end);
            const int close = open < end && at(open).isOp("(") ? partner(open, end) : -1;
            if (close < 0)
                return left;
            i = close + 1;
            return inList(std::move(left), open, close, no, depth);
        }
        if (word.isWord("LIKE")) {
            // Without a pattern the LIKE stays where it is, for SQLite's syntax error.
            if (!startsOperand(next(k + 1, end), end))
                return left;
            i = next(k + 1, end);
            Operand pattern = additive(i, end, depth);
            // LIKE matches text: a number or a date is made text first.
            madeText(left);
            madeText(pattern);
            // Matching character (not Unicode) data, the server ignores the
            // trailing blanks of the matched text, not those of the pattern.
            auto byteText = [](const SqlType& t) { return t.isCharacter() && !t.isUnicode(); };
            if (byteText(left.type) && byteText(pattern.type))
                left.text.wrap(QStringLiteral("rtrim("), QStringLiteral(")"));
            left.text.append(no + QStringLiteral(" LIKE ") + pattern.text.str());
            const int e = next(i, end);
            if (e < end && at(e).isWord("ESCAPE") && startsOperand(next(e + 1, end), end)) {
                i = next(e + 1, end);
                if (at(i).kind == Kind::String && at(i).stringValue().size() != 1)
                    invalidEscape(at(i).stringValue());
                left.text.append(QStringLiteral(" ESCAPE ") + additive(i, end, depth).text.str());
            }
            return settled(std::move(left));
        }
        if (word.isWord("IS")) {
            int n = next(k + 1, end);
            QString text = QStringLiteral(" IS");
            if (n < end && at(n).isWord("NOT")) {
                text += QStringLiteral(" NOT");
                n = next(n + 1, end);
            }
            if (n >= end || !at(n).isWord("NULL"))
                return left;
            i = n + 1;
            left.text.append(text + QStringLiteral(" NULL"));
            return settled(std::move(left));
        }
        return left;
    }

    // "x op ANY (subquery)", SOME the same, "x op ALL (subquery)": TRUE when
    // the comparison is TRUE for some (every) value, FALSE when it is FALSE
    // for every (some) value, an empty subquery included; UNKNOWN otherwise.
    Operand quantified(Operand left, int leftStart, int op, int quantifier, int& i, int end, int depth)
    {
        const int open = next(quantifier + 1, end);
        const int close = open < end && at(open).isOp("(") ? partner(open, end) : -1;
        if (close < 0 || !at(next(open + 1, close)).isWord("SELECT"))
            return left;  // SQLite's syntax error says so
        for (int k = leftStart; k < op; ++k)
            if (isAggregateCall(k, op))
                refuse(QStringLiteral("an aggregate compared with ANY, SOME or ALL"));
        Sequence inner;
        inner.collectSelect = true;
        const QString query = sequence(open + 1, close, inner, depth + 1);
        const SqlType type = inner.selectItems.size() == 1 ? inner.selectItems.front().type : SqlType();
        const Operand test = compare(std::move(left), at(op).text, Operand{Text(QStringLiteral("v")), type, Origin::Other, 0});
        const bool all = at(quantifier).isWord("ALL");
        i = close + 1;
        const QString text = QStringLiteral("(WITH tamme_subquery(v) AS (%1) SELECT CASE WHEN %2(c) = %3 THEN %3 WHEN count(*) = count(c) "
                                            "THEN %4 END FROM (SELECT %5 AS c FROM tamme_subquery))")
                                 .arg(query, all ? QStringLiteral("min") : QStringLiteral("max"), all ? QStringLiteral("0") : QStringLiteral("1"),
                                      all ? QStringLiteral("1") : QStringLiteral("0"), test.text.str());
        return Operand{Text(text), SqlType(), Origin::Other, 0};
    }

    [[noreturn]] static void invalidEscape(const QString& escape)
    {
        throw DbException(QStringLiteral("The invalid escape character \"%1\" was specified in a LIKE predicate.").arg(escape),
                          QStringLiteral("42000"), 506);
    }

    [[noreturn]] static void refuse(const QString& construct)
    {
        throw DbException(QStringLiteral("'%1' is not supported by the embedded database.").arg(construct), QStringLiteral("42000"), 40517);
    }

    Operand additive(int& i, int end, int depth)
    {
        Operand left = multiplicative(i, end, depth);
        for (;;) {
            const int j = next(i, end);
            if (j >= end)
                return left;
            const SqlToken& tok = at(j);
            const bool arithmetic = tok.isOp("+") || tok.isOp("-");
            const bool literal = tok.isOp("||") || tok.isOp("&") || tok.isOp("|") || tok.isOp("^");
            if ((!arithmetic && !literal) || !startsOperand(next(j + 1, end), end))
                return left;
            i = next(j + 1, end);
            Operand right = multiplicative(i, end, depth);
            left = arithmetic ? binary(tok.text.at(0).toLatin1(), std::move(left), std::move(right))
                              : plainOperator(tok.text, std::move(left), std::move(right));
        }
    }

    Operand multiplicative(int& i, int end, int depth)
    {
        Operand left = unary(i, end, depth);
        for (;;) {
            const int j = next(i, end);
            if (j >= end)
                return left;
            const SqlToken& tok = at(j);
            if (!(tok.isOp("*") || tok.isOp("/") || tok.isOp("%")) || !startsOperand(next(j + 1, end), end)
                || at(next(j + 1, end)).isOp("*"))
                return left;
            i = next(j + 1, end);
            Operand right = unary(i, end, depth);
            left = binary(tok.text.at(0).toLatin1(), std::move(left), std::move(right));
        }
    }

    Operand unary(int& i, int end, int depth)
    {
        guard(depth);
        const SqlToken& tok = at(i);
        if (tok.isOp("-") || tok.isOp("+") || tok.isOp("~")) {
            const int n = next(i + 1, end);
            if (tok.isOp("-") && n < end && at(n).kind == Kind::Number && beyondDouble(at(n).text)) {
                i = n + 1;
                return numberLiteral(at(n).text, true);
            }
            if (!startsOperand(n, end) || at(n).isOp("*")) {
                ++i;
                return Operand{Text(tok.text), SqlType(), Origin::Other, 0};
            }
            i = n;
            Operand o = unary(i, end, depth + 1);
            if (tok.isOp("-") && o.type.kind == TK::Decimal && o.type.precision > 15) {
                // SQLite would negate a decimal it cannot hold exactly as the nearest double.
                o.text.wrap(QStringLiteral("tsql_sub(0, "), QStringLiteral(", %1)").arg(quoted(o.type.text())));
                o.origin = Origin::Other;
                return o;
            }
            // ~ takes the integer types and bit alone.
            if (tok.isOp("~") && o.type.isKnown() && !o.type.isInteger() && o.type.kind != TK::Bit)
                throw DbException(QStringLiteral("Operand data type %1 is invalid for '~' operator.").arg(o.type.messageName()),
                                  QStringLiteral("42000"), 8117);
            // ~ keeps the value within its type: of a tinyint 0 to 255, of a bit 0 or 1.
            if (tok.isOp("~") && (o.type.kind == TK::TinyInt || o.type.kind == TK::Bit)) {
                o.text.wrap(o.type.kind == TK::Bit ? QStringLiteral("(1 - ") : QStringLiteral("(255 - "), QStringLiteral(")"));
                o.origin = Origin::Other;
                return o;
            }
            // "- -1" must not become "--1", which SQLite reads as a comment.
            const bool sign = o.text.first() == QLatin1Char('-') || o.text.first() == QLatin1Char('+');
            o.text.wrap(sign ? tok.text + QLatin1Char(' ') : tok.text, QString());
            if (o.origin != Origin::NumberLiteral)
                o.origin = Origin::Other;
            return o;
        }
        Operand o = primary(i, end, depth);
        const int c = next(i, end);
        if (c < end && at(c).isWord("COLLATE")) {
            const int name = next(c + 1, end);
            if (name < end) {
                o.text.append(QStringLiteral(" COLLATE ") + at(name).text);
                o.origin = Origin::Collated;
                i = name + 1;
            }
        }
        return o;
    }

    Operand primary(int& i, int end, int depth)
    {
        const SqlToken& tok = at(i);
        switch (tok.kind) {
        case Kind::Number:
            ++i;
            return numberLiteral(tok.text);
        case Kind::String:
            ++i;
            return stringLiteral(tok);
        case Kind::Param:
            ++i;
            return Operand{Text(tok.text), SqlType(), Origin::Parameter, 0};
        case Kind::Variable: {
            ++i;
            const SqlType type = m_variables ? declared(m_variables->value(tok.name().toLower())) : SqlType();
            return Operand{Text(tok.text), type, Origin::Parameter, 0};
        }
        case Kind::Operator:
            if (tok.isOp("*")) {
                ++i;
                return Operand{Text(tok.text), SqlType(), Origin::Star, 0};
            }
            return group(i, end, depth);
        default:
            break;
        }
        if (tok.isWord("NULL")) {
            ++i;
            return Operand{Text(tok.text), SqlType(), Origin::Null, 0};
        }
        if (tok.isWord("CASE"))
            return caseExpression(i, end, depth);
        return nameOrCall(i, end, depth);
    }

    // "( ... )": an expression in parentheses keeps its type; a subquery has the type of its one column.
    Operand group(int& i, int end, int depth)
    {
        const int open = i;
        const int close = partner(open, end);
        if (close < 0) {
            ++i;
            return Operand{Text(at(open).text), SqlType(), Origin::Other, 0};
        }
        i = close + 1;
        const int first = next(open + 1, close);
        // Its columns would be named and typed otherwise than on the server, and their text not ordered in the collation.
        if (first < close && at(first).isWord("VALUES"))
            refuseConstruct(QStringLiteral("VALUES as a derived table (a table value constructor in FROM)"));
        Sequence inner;
        inner.collectSelect = first < close && at(first).isWord("SELECT");
        const QString text = QLatin1Char('(') + sequence(open + 1, close, inner, depth + 1) + QLatin1Char(')');
        Operand o{Text(text), SqlType(), Origin::Other, 0};
        if (inner.collectSelect) {
            if (inner.selectItems.size() == 1)
                o.type = inner.selectItems.front().type;
            if (standsAsValue(open) && !yieldsOneRow(first, close))
                o.text = Text(oneValue(text.mid(1, text.size() - 2)));
        } else if (inner.single()) {
            o.type = inner.last.type;
            o.origin = inner.last.origin == Origin::NumberLiteral ? Origin::Other : inner.last.origin;
        }
        return o;
    }

    // A subquery in the place of a value (not a table of FROM, nor the rows
    // of IN, EXISTS, ANY/SOME/ALL, or a common table expression).
    bool standsAsValue(int open) const
    {
        if (m_tables.isDerivedTable(open))
            return false;
        int k = open - 1;
        while (k >= 0 && at(k).isBlank())
            --k;
        static const char* const tables[] = {"FROM", "JOIN", "EXISTS", "IN", "AS", "ANY", "SOME", "ALL",
                                             "UNION", "EXCEPT", "INTERSECT", "APPLY", "MATERIALIZED"};
        if (k >= 0)
            for (const char* w : tables)
                if (at(k).isWord(w))
                    return false;
        return true;
    }

    // A query that cannot give more than one row: no FROM; an aggregate
    // without GROUP BY; TOP 1. Any other is read through tamme_single.
    bool yieldsOneRow(int select, int end) const
    {
        bool from = false;
        bool aggregate = false;
        for (int k = select + 1; k < end; ++k) {
            const SqlToken& t = at(k);
            if ((t.isOp("(") || t.isWord("CASE")) && m_partner[size_t(k)] > k) {
                k = m_partner[size_t(k)];
                continue;
            }
            if (t.isWord("UNION") || t.isWord("EXCEPT") || t.isWord("INTERSECT") || t.isWord("GROUP"))
                return false;
            if (t.isWord("LIMIT")) {
                const SqlToken& n = at(next(k + 1, end));
                if (n.kind == Kind::Number && (n.text == QLatin1String("1") || n.text == QLatin1String("0")))
                    return true;
            }
            from = from || t.isWord("FROM");
            if (!from && isAggregateCall(k, end))
                aggregate = true;
        }
        return !from || aggregate;
    }

    bool isAggregateCall(int k, int end) const
    {
        const int open = next(k + 1, end);
        if (!isAggregateName(at(k)) || open >= end || !at(open).isOp("(") || m_partner[size_t(open)] < 0)
            return false;
        const int after = next(m_partner[size_t(open)] + 1, end);
        return after >= end || !at(after).isWord("OVER");
    }

    // The one value of the query, or the server's 512 when it has more rows.
    static QString oneValue(const QString& query)
    {
        return QStringLiteral("(WITH tamme_subquery(v) AS (%1) SELECT tamme_single(v) FROM tamme_subquery)").arg(query);
    }

    Operand caseExpression(int& i, int end, int depth)
    {
        const int close = partner(i, end);
        if (close < 0) {
            ++i;
            return Operand{Text(QStringLiteral("CASE")), SqlType(), Origin::Other, 0};
        }
        Sequence inner;
        const QString text = QStringLiteral("CASE") + sequence(i + 1, close, inner, depth + 1) + at(close).text;
        i = close + 1;
        SqlType type;
        for (const SqlType& t : inner.caseResults)
            type = dominantType(type, t);
        std::vector<std::pair<SqlType, Origin>> results;
        for (size_t k = 0; k < inner.caseResults.size(); ++k)
            results.emplace_back(inner.caseResults[k], inner.caseOrigins[k]);
        requireNonNull(results, 8133, "At least one of the result expressions in a CASE specification must be an expression other than the NULL constant.");
        return inResultType(Operand{Text(text), type, Origin::Other, 0}, results);
    }

    // CASE, COALESCE and IIF need a result that is not the NULL constant, which has no type.
    static void requireNonNull(const std::vector<std::pair<SqlType, Origin>>& results, int number, const char* text)
    {
        for (const auto& result : results)
            if (result.second != Origin::Null)
                return;
        if (!results.empty())
            throw DbException(QString::fromLatin1(text), QStringLiteral("42000"), number);
    }

    // CASE, COALESCE and IIF answer in the type of highest precedence among
    // their results: the one that is returned converts to it (245 for a text
    // that is no number).
    static Operand inResultType(Operand o, const std::vector<std::pair<SqlType, Origin>>& results)
    {
        const SqlType common = commonType(results);
        if (common.isKnown()) {
            o.text.wrap(QStringLiteral("tsql_convert(%1, ").arg(quoted(common.text())), QStringLiteral(")"));
            o.type = common;
        }
        return o;
    }

    Operand nameOrCall(int& i, int end, int depth)
    {
        QStringList parts{at(i).text};
        QString text = at(i).text;
        int j = i + 1;
        while (j + 1 < end && at(j).isOp(".") && (at(j + 1).kind == Kind::Word || at(j + 1).isOp("*"))) {
            parts << at(j + 1).text;
            text += QLatin1Char('.') + at(j + 1).text;
            j += 2;
        }
        const int open = next(j, end);
        if (parts.size() == 1 && open < end && at(open).isOp("(")) {
            const int close = partner(open, end);
            if (close >= 0) {
                i = close + 1;
                return windowed(parts.front(), call(parts.front(), open, close, depth), i, end, depth);
            }
        }
        i = j;
        if (parts.last() == QLatin1String("*"))
            return Operand{Text(text), SqlType(), Origin::Star, 0};
        QStringList bare;
        for (const QString& p : parts)
            bare << (p.startsWith(QLatin1Char('"')) ? p.mid(1, p.size() - 2) : p);
        if (isRowNumberName(bare.last()) && !m_rowNumberCall && m_tables.surelyLacks(bare))
            throw DbException(QStringLiteral("Invalid column name '%1'.").arg(bare.last()), QStringLiteral("42S22"), 207);
        const SqlType type = m_tables.column(bare);
        if (!type.isKnown())
            return Operand{Text(text), m_tables.derivedColumn(bare), Origin::Other, 0};
        return Operand{Text(text), type, Origin::Column, 0};
    }

    // "function(...) OVER (window)": the call and its window are one operand,
    // a ranking function's number a bigint, COUNT's an int.
    Operand windowed(const QString& name, Operand call, int& i, int end, int depth)
    {
        const int over = next(i, end);
        const int open = next(over + 1, end);
        if (over >= end || !at(over).isWord("OVER") || open >= end || !at(open).isOp("("))
            return call;
        const int close = partner(open, end);
        if (close < 0)
            return call;
        Sequence window;
        call.text.append(QStringLiteral(" OVER (") + sequence(open + 1, close, window, depth + 1) + QLatin1Char(')'));
        i = close + 1;
        const QString upper = name.toUpper();
        if (upper == QLatin1String("ROW_NUMBER") || upper == QLatin1String("RANK") || upper == QLatin1String("DENSE_RANK")
            || upper == QLatin1String("NTILE") || upper == QLatin1String("COUNT_BIG"))
            call.type = SqlType(TK::BigInt);
        else if (upper == QLatin1String("COUNT"))
            call.type = SqlType(TK::Int);
        else if (upper == QLatin1String("PERCENT_RANK") || upper == QLatin1String("CUME_DIST"))
            call.type = SqlType(TK::Float);
        call.origin = Origin::Other;
        return call;
    }

    // ---- calls ---------------------------------------------------------------------------------

    struct Argument {
        QString text;
        Operand operand;  // meaningful when single or distinct
        bool single = false;
        bool distinct = false;  // "DISTINCT expression"
    };

    std::vector<Argument> arguments(int open, int close, int depth)
    {
        std::vector<Argument> out;
        int start = open + 1;
        auto add = [&](int b, int e) {
            Sequence s;
            Argument a;
            a.text = sequence(b, e, s, depth + 1).trimmed();
            a.single = s.single();
            const int first = next(b, e);
            a.distinct = first < e && at(first).isWord("DISTINCT") && s.expressions == 1;
            if (a.single || a.distinct)
                a.operand = std::move(s.last);
            out.push_back(std::move(a));
        };
        for (int k = open + 1; k < close; ++k) {
            if ((at(k).isOp("(") || at(k).isWord("CASE")) && m_partner[size_t(k)] > k) {
                k = m_partner[size_t(k)];
            } else if (at(k).isOp(",")) {
                add(start, k);
                start = k + 1;
            }
        }
        if (next(start, close) < close || !out.empty())
            add(start, close);
        return out;
    }

    static QString joined(const std::vector<Argument>& args, size_t from = 0)
    {
        QStringList parts;
        for (size_t k = from; k < args.size(); ++k)
            parts << args[k].text;
        return parts.join(QStringLiteral(", "));
    }

    static SqlType typeOf(const std::vector<Argument>& args, size_t k)
    {
        return k < args.size() && args[k].single ? args[k].operand.type : SqlType();
    }

    Operand call(const QString& name, int open, int close, int depth)
    {
        guard(depth);
        const QString upper = name.toUpper().remove(QLatin1Char('"'));
        // TEXTPTR and a write through a common table expression name their rows
        // by SQLite's row number, written by the engine itself.
        const bool outer = m_rowNumberCall;
        m_rowNumberCall = upper == QLatin1String("TSQL_TEXTPTR") || upper == QLatin1String("TAMME_ROWID");
        std::vector<Argument> args = arguments(open, close, depth);
        m_rowNumberCall = outer;
        if (upper == QLatin1String("RAND") && !args.empty())
            refuseConstruct(QStringLiteral("RAND(seed)"));
        if (upper == QLatin1String("SUSER_SNAME") && !args.empty())
            refuseConstruct(QStringLiteral("SUSER_SNAME(server_user_sid)"));
        madeText(upper, args);
        if (upper == QLatin1String("ISNULL"))
            return isNull(args);
        if (upper == QLatin1String("TSQL_CONVERT") || upper == QLatin1String("TSQL_TRY_CONVERT"))
            return convert(name, args);
        if (upper == QLatin1String("TAMME_FIT") && args.size() == 2 && args[0].operand.origin == Origin::StringLiteral)
            return writtenValue(name, args);
        if (upper == QLatin1String("TAMME_SETVAR") && args.size() == 2 && args[0].operand.origin == Origin::StringLiteral)
            return assignedVariable(name, args);
        if (upper == QLatin1String("TAMME_TOP") && (typeOf(args, 0).isApproximate() || typeOf(args, 0).kind == TK::Decimal || typeOf(args, 0).isMoney()))
            throw DbException(QStringLiteral("The number of rows provided for a TOP or FETCH clauses row count parameter must be an integer."),
                              QStringLiteral("42000"), 1060);
        checkAggregateOperand(upper, args);
        QString called = name;
        if (const QString exact = aggregateOfDigits(upper, args, close); !exact.isEmpty())
            called = exact;
        else if (args.size() == 1 && (args[0].single || args[0].distinct)
                 && (upper == QLatin1String("SUM") || upper == QLatin1String("AVG") || upper == QLatin1String("MIN")
                     || upper == QLatin1String("MAX"))
                 && heldExactly(args[0].operand, "a decimal summed, averaged or ordered by an aggregate"))
            args[0].text = (args[0].distinct ? QStringLiteral("DISTINCT ") : QString()) + args[0].operand.text.str();
        if (upper == QLatin1String("SUM") || upper == QLatin1String("AVG"))
            return aggregate(name, upper, args);
        if (upper == QLatin1String("NULLIF") && args.size() == 2 && args[0].single && args[1].single)
            return nullIf(args);
        // LAG and LEAD answer in their value's type, their default converted to it.
        if ((upper == QLatin1String("LAG") || upper == QLatin1String("LEAD")) && args.size() == 3 && typeOf(args, 0).isKnown())
            args[2].text = QStringLiteral("tsql_convert(%1, %2)").arg(quoted(typeOf(args, 0).text()), args[2].text);
        // COUNT_BIG counts as COUNT does, in a bigint.
        if (upper == QLatin1String("COUNT_BIG"))
            called = QStringLiteral("count");
        Operand o{Text(called + QLatin1Char('(') + joined(args) + QLatin1Char(')')), builtinType(upper, args), Origin::Other, 0};
        if (upper == QLatin1String("COALESCE") || upper == QLatin1String("IIF")) {
            std::vector<std::pair<SqlType, Origin>> results;
            for (size_t k = upper == QLatin1String("IIF") ? 1 : 0; k < args.size(); ++k)
                results.emplace_back(typeOf(args, k), args[k].single ? args[k].operand.origin : Origin::Other);
            if (upper == QLatin1String("IIF") && !args.empty() && args[0].single && !isCondition(args[0].operand))
                throw DbException(QStringLiteral("An expression of non-boolean type specified in a context where a condition is expected, near ','."),
                                  QStringLiteral("42000"), 4145);
            if (upper == QLatin1String("IIF"))
                requireNonNull(results, 8133, "At least one of the result expressions in a CASE specification must be an expression other than the NULL constant.");
            else
                requireNonNull(results, 4127, "At least one of the arguments to COALESCE must be an expression that is not the NULL constant.");
            return inResultType(std::move(o), results);
        }
        if (const std::vector<size_t> dates = dateArguments(upper); !dates.empty()) {
            refuseTimeZoneOffset(upper, args);
            return withDeclaredTypes(name, args, dates, o.type);
        }
        if (upper == QLatin1String("CONCAT") || upper == QLatin1String("CONCAT_WS"))
            concatenated(o, args);
        if (upper == QLatin1String("REPLACE") || upper == QLatin1String("STUFF"))
            replaced(upper, o, args);
        if (upper == QLatin1String("REPLICATE") && args.size() == 2 && typeOf(args, 0).isCharacter())
            o.text = Text(name + QLatin1Char('(') + joined(args) + QStringLiteral(", ") + quoted(typeOf(args, 0).text()) + QLatin1Char(')'));
        if (upper == QLatin1String("DATALENGTH") && typeOf(args, 0).isKnown())
            o.text = Text(name + QLatin1Char('(') + args[0].text + QStringLiteral(", ") + quoted(typeOf(args, 0).text()) + QLatin1Char(')'));
        return inMathResultType(upper, std::move(o), args);
    }

    // MIN and MAX of a decimal that may be carried as its digits, outside a
    // window, by value (tamme_min, tamme_max); SUM adds such decimals exactly
    // as it is (tsql_sum). Answers the aggregate to call, else nothing.
    QString aggregateOfDigits(const QString& upper, const std::vector<Argument>& args, int close) const
    {
        const int after = next(close + 1, int(m_t.size()));
        const bool window = after < int(m_t.size()) && at(after).isWord("OVER");
        if (window || args.size() != 1 || !args[0].single || !args[0].operand.type.carriesDigits())
            return QString();
        if (upper == QLatin1String("SUM"))
            return QStringLiteral("SUM");
        if (args[0].operand.origin == Origin::Column)
            return QString();
        return upper == QLatin1String("MIN") ? QStringLiteral("tamme_min") : upper == QLatin1String("MAX") ? QStringLiteral("tamme_max") : QString();
    }

    // A comparison or another predicate leaves no type; a value, a column or a
    // variable standing alone is no condition.
    static bool isCondition(const Operand& o)
    {
        switch (o.origin) {
        case Origin::Column:
        case Origin::Collated:
        case Origin::StringLiteral:
        case Origin::NumberLiteral:
        case Origin::Parameter:
        case Origin::Null:
            return false;
        default:
            return !o.type.isKnown();
        }
    }

    // The aggregates take no operand of a type they cannot add or order: 8117.
    static void checkAggregateOperand(const QString& upper, const std::vector<Argument>& args)
    {
        static const QSet<QString> adding{QStringLiteral("SUM"), QStringLiteral("AVG"), QStringLiteral("STDEV"),
                                          QStringLiteral("STDEVP"), QStringLiteral("VAR"), QStringLiteral("VARP")};
        static const QSet<QString> ordering{QStringLiteral("MIN"), QStringLiteral("MAX")};
        const bool adds = adding.contains(upper);
        if (args.size() != 1 || !(adds || ordering.contains(upper)))
            return;
        const SqlType t = args[0].distinct ? args[0].operand.type : typeOf(args, 0);
        const bool invalid = t.kind == TK::Bit || t.kind == TK::Text || t.kind == TK::NText || t.kind == TK::Image
            || (adds && !t.isNumeric() && t.isKnown());
        if (invalid)
            throw DbException(QStringLiteral("Operand data type %1 is invalid for %2 operator.").arg(t.messageName(), upper.toLower()),
                              QStringLiteral("42000"), 8117);
    }

    // NULLIF(a, b): NULL when a = b as the comparison has it (data type
    // precedence, the collation), else a in its own type.
    Operand nullIf(const std::vector<Argument>& args)
    {
        const Operand& value = args[0].operand;
        const Operand equal = compare(value, QStringLiteral("="), args[1].operand);
        return Operand{Text(QStringLiteral("CASE WHEN ") + equal.text.str() + QStringLiteral(" THEN NULL ELSE ") + value.text.str()
                            + QStringLiteral(" END")),
                       value.type, Origin::Other, 0};
    }

    // The arguments that the server's string functions take as text: -1 for all of them.
    static std::vector<int> textArguments(const QString& upper)
    {
        static const QHash<QString, std::vector<int>> positions{
            {QStringLiteral("LEN"), {0}}, {QStringLiteral("LEFT"), {0}}, {QStringLiteral("RIGHT"), {0}},
            {QStringLiteral("UPPER"), {0}}, {QStringLiteral("LOWER"), {0}}, {QStringLiteral("LTRIM"), {0}},
            {QStringLiteral("RTRIM"), {0}}, {QStringLiteral("TRIM"), {0}}, {QStringLiteral("TSQL_TRIM"), {0, 1}},
            {QStringLiteral("REVERSE"), {0}},
            {QStringLiteral("REPLACE"), {0, 1, 2}}, {QStringLiteral("CHARINDEX"), {0, 1}}, {QStringLiteral("PATINDEX"), {0, 1}},
            {QStringLiteral("REPLICATE"), {0}}, {QStringLiteral("STUFF"), {0, 3}}, {QStringLiteral("QUOTENAME"), {0}},
            {QStringLiteral("ASCII"), {0}}, {QStringLiteral("UNICODE"), {0}}, {QStringLiteral("TRANSLATE"), {0, 1, 2}},
            {QStringLiteral("SUBSTRING"), {0}}, {QStringLiteral("CONCAT"), {-1}}, {QStringLiteral("CONCAT_WS"), {-1}},
        };
        return positions.value(upper);
    }

    // A number or a date given to a function that takes text is made text
    // as the server converts it: a decimal keeps its scale ('1.50'), money
    // has two digits after the point, a datetime is 'Jan 15 2024 10:00AM'.
    // SUBSTRING takes text or bytes only.
    static void madeText(const QString& upper, std::vector<Argument>& args)
    {
        const std::vector<int> positions = textArguments(upper);
        for (size_t k = 0; k < args.size(); ++k) {
            if (positions.empty() || (positions.front() >= 0 && std::find(positions.begin(), positions.end(), int(k)) == positions.end()))
                continue;
            const SqlType t = typeOf(args, k);
            if (!t.isKnown() || t.isCharacter() || t.isBinary())
                continue;
            if (upper == QLatin1String("SUBSTRING"))
                throw DbException(QStringLiteral("Argument data type %1 is invalid for argument 1 of substring function.")
                                      .arg(t.messageName()),
                                  QStringLiteral("42000"), 8116);
            if (t.isInteger() || t.kind == TK::Bit)
                continue;  // an integer's text is SQLite's own
            args[k].text = QStringLiteral("tsql_convert('VARCHAR(MAX)', %1, 0, %2)").arg(args[k].text, quoted(t.text()));
            args[k].operand.type = SqlType::varchar(SqlType::kMax);
        }
    }

    static void madeText(Operand& o)
    {
        if (!o.type.isKnown() || o.type.isCharacter() || o.type.isBinary() || o.type.isInteger() || o.type.kind == TK::Bit)
            return;
        o.text.wrap(QStringLiteral("tsql_convert('VARCHAR(MAX)', "), QStringLiteral(", 0, %1)").arg(quoted(o.type.text())));
        o.type = SqlType::varchar(SqlType::kMax);
        o.origin = Origin::Other;
    }

    // ABS, CEILING, FLOOR, ROUND and POWER answer in a type given by their
    // first argument's; SQLite answers in its own, so its answer is converted
    // to the server's type, which also overflows where the server does
    // (ABS of the lowest int, a carry of ROUND past the precision).
    static Operand inMathResultType(const QString& upper, Operand o, const std::vector<Argument>& args)
    {
        static const QSet<QString> math{QStringLiteral("ABS"), QStringLiteral("CEILING"), QStringLiteral("FLOOR"),
                                        QStringLiteral("ROUND"), QStringLiteral("POWER"), QStringLiteral("RADIANS"),
                                        QStringLiteral("DEGREES")};
        if (!math.contains(upper))
            return o;
        const SqlType first = typeOf(args, 0);
        SqlType result = first;
        if (upper == QLatin1String("RADIANS") || upper == QLatin1String("DEGREES"))
            result = angleResult(upper, first);
        if ((upper == QLatin1String("CEILING") || upper == QLatin1String("FLOOR")) && first.kind == TK::Decimal)
            result = SqlType::decimal(first.precision, 0);
        if (upper == QLatin1String("POWER")) {
            if (first.kind == TK::Decimal)
                result = SqlType::decimal(SqlType::kMaxPrecision, first.scale);
            else if (first.kind == TK::TinyInt || first.kind == TK::SmallInt)
                result = SqlType(TK::Int);
            else if (first.isKnown() && !first.isInteger() && !first.isMoney())
                result = SqlType(TK::Float);
        }
        o.type = result;
        if (result.isInteger() || result.kind == TK::Decimal || result.isMoney())
            o.text.wrap(QStringLiteral("tsql_convert(%1, ").arg(quoted(result.text())), QStringLiteral(")"));
        return o;
    }

    // RADIANS and DEGREES answer in an integer type of an integer, in money
    // of money and in float of the others. Of a decimal the documentation's
    // decimal(38, s) and the digits the server gives are not known to agree:
    // refused by name.
    static SqlType angleResult(const QString& upper, const SqlType& argument)
    {
        switch (argument.kind) {
        case TK::TinyInt:
        case TK::SmallInt:
        case TK::Int:
            return SqlType(TK::Int);
        case TK::BigInt:
            return argument;
        case TK::Money:
        case TK::SmallMoney:
            return SqlType(TK::Money);
        case TK::Decimal:
            refuseConstruct(QStringLiteral("%1 of a decimal").arg(upper));
        case TK::Unknown:
            return argument;
        default:
            return SqlType(TK::Float);
        }
    }

    static std::vector<size_t> dateArguments(const QString& upper)
    {
        if (upper == QLatin1String("DATEADD"))
            return {2};
        if (upper == QLatin1String("DATEDIFF") || upper == QLatin1String("DATEDIFF_BIG"))
            return {1, 2};
        if (upper == QLatin1String("DATEPART") || upper == QLatin1String("DATENAME") || upper == QLatin1String("DATETRUNC"))
            return {1};
        if (upper == QLatin1String("YEAR") || upper == QLatin1String("MONTH") || upper == QLatin1String("DAY"))
            return {0};
        return {};
    }

    // The time zone offset of a string is the offset a datetimeoffset keeps,
    // and the engine keeps none: DATEPART and DATENAME of tzoffset of a
    // string are refused by name (of a declared date type they answer).
    static void refuseTimeZoneOffset(const QString& upper, const std::vector<Argument>& args)
    {
        if ((upper != QLatin1String("DATEPART") && upper != QLatin1String("DATENAME")) || args.size() < 2)
            return;
        const QString part = args[0].text.toLower();
        const bool offset = part == QLatin1String("'tzoffset'") || part == QLatin1String("'tz'");
        if (offset && !typeOf(args, 1).isTemporal())
            refuseConstruct(QStringLiteral("%1(tzoffset, ...) of a string (datetimeoffset)").arg(upper));
    }

    // A date function is told the declared types of its date arguments when
    // any is other than datetime: a string is read in the session's formats, a
    // date or time answers as one.
    static Operand withDeclaredTypes(const QString& name, const std::vector<Argument>& args, const std::vector<size_t>& dates,
                                     const SqlType& result)
    {
        bool needed = false;
        for (size_t k : dates)
            needed = needed || (typeOf(args, k).isKnown() && typeOf(args, k).kind != TK::DateTime);
        QString text = name + QLatin1Char('(') + joined(args);
        if (needed && dates.back() < args.size()) {
            for (size_t k : dates)
                text += QStringLiteral(", ") + quoted(typeOf(args, k).text());
        }
        return Operand{Text(text + QLatin1Char(')')), result, Origin::Other, 0};
    }

    // ISNULL answers in the type of its first argument: the second is converted to it.
    Operand isNull(const std::vector<Argument>& args)
    {
        if (args.size() != 2)
            throw DbException(QStringLiteral("The isnull function requires 2 argument(s)."), QStringLiteral("42000"), 174);
        const SqlType check = typeOf(args, 0);
        const SqlType replacement = typeOf(args, 1);
        QString second = args[1].text;
        const bool convert = check.isKnown() && replacement.isKnown() && args[1].operand.origin != Origin::Null
            && !changesNothing(replacement, check) && !(check.isTemporal() && replacement.kind == check.kind);
        if (convert)
            second = QStringLiteral("tsql_convert(%1, %2, 0, %3)").arg(quoted(check.text()), second, quoted(replacement.text()));
        // NULL first answers in the second's type; a first of unknown type keeps it unknown.
        const SqlType type = args[0].single && args[0].operand.origin == Origin::Null ? replacement : check;
        return Operand{Text(QStringLiteral("ifnull(") + args[0].text + QStringLiteral(", ") + second + QLatin1Char(')')), type,
                       Origin::Other, 0};
    }

    // tsql_convert('type', value[, style]): told the value's declared type,
    // and left out where it would change nothing.
    Operand convert(const QString& name, const std::vector<Argument>& args)
    {
        if (args.size() < 2 || !args[0].single || args[0].operand.origin != Origin::StringLiteral)
            return Operand{Text(name + QLatin1Char('(') + joined(args) + QLatin1Char(')')), SqlType(), Origin::Other, 0};
        QString typeText = args[0].text.mid(1, args[0].text.size() - 2);
        SqlType target = SqlType::parse(typeText);
        if (target.isCharacter() && target.length == 0 && target.kind != TK::Text && target.kind != TK::NText)
            target.length = 30;
        const SqlType source = typeOf(args, 1);
        if (target.kind == TK::DateTimeOffset)
            refuseConstruct(QStringLiteral("datetimeoffset"));
        refuseUnknownByteLayout(source, target);
        if (args.size() == 2 && source.isKnown() && changesNothing(source, target))
            return Operand{Text(QLatin1Char('(') + args[1].text + QLatin1Char(')')), target, Origin::Unconverted, 0};
        QString text = name + QLatin1Char('(') + joined(args);
        if (source.isKnown() && args.size() <= 3)
            text += (args.size() == 2 ? QStringLiteral(", 0, ") : QStringLiteral(", ")) + quoted(source.text());
        return Operand{Text(text + QLatin1Char(')')), target, Origin::Other, 0};
    }

    // The server keeps decimals, uniqueidentifiers and the newer date and
    // time types in bytes of a layout of its own: converting them to binary,
    // or binary to anything but text and integers, is refused by name.
    static void refuseUnknownByteLayout(const SqlType& source, const SqlType& target)
    {
        auto ownLayout = [](const SqlType& t) {
            return t.kind == TK::Decimal || t.kind == TK::UniqueIdentifier || (t.isTemporal() && !t.isClassicDateTime());
        };
        const bool readable = target.isBinary() || target.isCharacter() || target.isInteger() || target.kind == TK::Bit;
        if ((target.isBinary() && ownLayout(source)) || (source.isBinary() && target.isKnown() && !readable))
            refuseConstruct(QStringLiteral("CAST or CONVERT between %1 and %2")
                                .arg(source.messageName(), target.messageName()));
    }

    // tamme_fit('type', value): a value written into a column. A number or a
    // date written into a character column is made text as the server
    // converts it ('1.50'); into a varchar or nvarchar column nothing else is
    // done on the way.
    Operand writtenValue(const QString& name, std::vector<Argument>& args)
    {
        const SqlType column = SqlType::parse(args[0].text.mid(1, args[0].text.size() - 2));
        if (!column.isCharacter())
            return Operand{Text(name + QLatin1Char('(') + joined(args) + sourceTypeArgument(args[1]) + QLatin1Char(')')), column,
                           Origin::Other, 0};
        Operand value = args[1].single ? args[1].operand : Operand{Text(args[1].text), SqlType(), Origin::Other, 0};
        madeText(value);
        // Into varchar only the characters of its code page go.
        if (!column.isUnicode() && (!value.type.isKnown() || value.type.isUnicode()))
            value.text.wrap(QStringLiteral("tsql_codepage("), QStringLiteral(")"));
        if (column.kind != TK::Char && column.kind != TK::NChar)
            return Operand{Text(value.text.str()), column, Origin::Other, 0};
        return Operand{Text(name + QLatin1Char('(') + args[0].text + QStringLiteral(", ") + value.text.str() + QLatin1Char(')')),
                       column, Origin::Other, 0};
    }

    // ", 'TYPE'": the declared type of a value converted on its way into a
    // column or a variable, where the conversion depends on it (money is
    // rounded to an integer, a decimal cut).
    static QString sourceTypeArgument(const Argument& value)
    {
        const SqlType t = value.single ? value.operand.type : SqlType();
        return t.isKnown() && !t.isCharacter() ? QStringLiteral(", ") + quoted(t.text()) : QString();
    }

    // tamme_setvar('name', value): SELECT @name = value, converted to the variable's declared type.
    Operand assignedVariable(const QString& name, std::vector<Argument>& args)
    {
        const QString key = args[0].text.mid(1, args[0].text.size() - 2);
        const SqlType variable = m_variables ? SqlType::parse(m_variables->value(key)) : SqlType();
        QString value = args[1].text;
        if (variable.isCharacter() && args[1].single) {
            Operand v = args[1].operand;
            madeText(v);
            value = v.text.str();
        } else if (variable.isKnown()) {
            value += sourceTypeArgument(args[1]);
        }
        return Operand{Text(name + QLatin1Char('(') + args[0].text + QStringLiteral(", ") + value + QLatin1Char(')')), variable,
                       Origin::Other, 0};
    }

    // SUM and AVG of an exact numeric column in the server's result types.
    static Operand aggregate(const QString& name, const QString& upper, const std::vector<Argument>& args)
    {
        const bool distinct = args.size() == 1 && args[0].distinct;
        const SqlType t = distinct ? args[0].operand.type : typeOf(args, 0);
        const bool sum = upper == QLatin1String("SUM");
        const SqlType result = sum ? sumResult(t) : averageResult(t);
        const QString plain = name + QLatin1Char('(') + joined(args) + QLatin1Char(')');
        if (args.size() != 1 || !(t.isInteger() || t.kind == TK::Decimal || t.isMoney()))
            return Operand{Text(plain), result, Origin::Other, 0};
        // SQLite keeps DISTINCT to aggregates of one argument: its own, converted to the result type.
        if (distinct)
            return Operand{Text(QStringLiteral("tsql_convert(%1, %2)").arg(quoted(result.text()), plain)), result, Origin::Other, 0};
        const QString fn = sum ? QStringLiteral("tsql_sum(") : QStringLiteral("tsql_avg(");
        return Operand{Text(fn + args[0].text + QStringLiteral(", ") + quoted(t.text()) + QLatin1Char(')')), result, Origin::Other, 0};
    }

    static SqlType builtinType(const QString& f, const std::vector<Argument>& args)
    {
        static const QSet<QString> integers{
            QStringLiteral("DATEDIFF"), QStringLiteral("DATEPART"), QStringLiteral("YEAR"), QStringLiteral("MONTH"),
            QStringLiteral("DAY"), QStringLiteral("ISDATE"), QStringLiteral("LEN"), QStringLiteral("CHARINDEX"),
            QStringLiteral("DATALENGTH"), QStringLiteral("COUNT"), QStringLiteral("USER_ID"), QStringLiteral("IS_MEMBER"),
            QStringLiteral("IS_SRVROLEMEMBER"), QStringLiteral("CHANGES"), QStringLiteral("ASCII"), QStringLiteral("UNICODE"),
            QStringLiteral("PATINDEX")};
        static const QSet<QString> names{
            QStringLiteral("SYSTEM_USER"), QStringLiteral("USER_NAME"), QStringLiteral("SUSER_SNAME"),
            QStringLiteral("DB_NAME"), QStringLiteral("APP_NAME"), QStringLiteral("HOST_NAME")};
        static const QSet<QString> texts{
            QStringLiteral("UPPER"), QStringLiteral("LOWER"), QStringLiteral("LTRIM"), QStringLiteral("RTRIM"),
            QStringLiteral("TRIM"), QStringLiteral("TSQL_TRIM"), QStringLiteral("REVERSE"), QStringLiteral("LEFT"), QStringLiteral("RIGHT"),
            QStringLiteral("SUBSTRING"), QStringLiteral("REPLACE"), QStringLiteral("STUFF"), QStringLiteral("REPLICATE"),
            QStringLiteral("TRANSLATE")};
        static const QSet<QString> newTexts{QStringLiteral("CONCAT"), QStringLiteral("CONCAT_WS"), QStringLiteral("STR"),
                                            QStringLiteral("SPACE")};
        static const QSet<QString> sameAsFirst{
            QStringLiteral("ABS"), QStringLiteral("CEILING"), QStringLiteral("FLOOR"), QStringLiteral("ROUND"),
            QStringLiteral("SIGN"), QStringLiteral("MIN"), QStringLiteral("MAX"), QStringLiteral("NULLIF")};
        if (integers.contains(f))
            return SqlType(TK::Int);
        if (names.contains(f))
            return SqlType::nvarchar(128);
        if (sameAsFirst.contains(f))
            return typeOf(args, 0);
        if (texts.contains(f)) {
            // A text no longer than its argument, except where REPLACE and STUFF put in more.
            const SqlType t = typeOf(args, 0);
            const bool longer = f == QLatin1String("REPLACE") || f == QLatin1String("STUFF") || f == QLatin1String("REPLICATE");
            const int length = t.length == SqlType::kMax ? SqlType::kMax : t.isCharacter() && !longer ? t.length : 0;
            return SqlType(t.isUnicode() ? TK::NVarChar : TK::VarChar, 0, 0, length);
        }
        if (newTexts.contains(f))
            return SqlType::varchar(0);
        if (f == QLatin1String("QUOTENAME"))
            return SqlType::nvarchar(258);
        if (f == QLatin1String("GETDATE") || f == QLatin1String("GETUTCDATE"))
            return SqlType(TK::DateTime);
        if (f == QLatin1String("SYSDATETIME") || f == QLatin1String("SYSUTCDATETIME"))
            return SqlType(TK::DateTime2);
        if (f == QLatin1String("DATEDIFF_BIG"))
            return SqlType(TK::BigInt);
        if (f == QLatin1String("DATETRUNC"))
            return typeOf(args, 1).isTemporal() ? typeOf(args, 1) : SqlType(TK::DateTime2);
        if (f == QLatin1String("DATETIMEFROMPARTS"))
            return SqlType(TK::DateTime);
        if (f == QLatin1String("SMALLDATETIMEFROMPARTS"))
            return SqlType(TK::SmallDateTime);
        if (f == QLatin1String("DATETIME2FROMPARTS") || f == QLatin1String("TIMEFROMPARTS")) {
            // The precision is the last argument, a constant.
            const int precision = args.empty() ? 7 : args.back().text.toInt();
            return SqlType(f == QLatin1String("TIMEFROMPARTS") ? TK::Time : TK::DateTime2, precision);
        }
        if (f == QLatin1String("DATEADD"))
            return typeOf(args, 2).isTemporal() ? typeOf(args, 2) : SqlType(TK::DateTime);
        if (f == QLatin1String("DATENAME"))
            return SqlType::nvarchar(30);
        if (f == QLatin1String("EOMONTH") || f == QLatin1String("DATEFROMPARTS"))
            return SqlType(TK::Date);
        if (f == QLatin1String("COUNT_BIG"))
            return SqlType(TK::BigInt);
        if (f == QLatin1String("STDEV") || f == QLatin1String("STDEVP") || f == QLatin1String("VAR") || f == QLatin1String("VARP"))
            return SqlType(TK::Float);
        if (f == QLatin1String("NEWID"))
            return SqlType(TK::UniqueIdentifier);
        if (f == QLatin1String("COALESCE") || f == QLatin1String("IIF")) {
            SqlType t;
            for (size_t k = f == QLatin1String("IIF") ? 1 : 0; k < args.size(); ++k)
                t = dominantType(t, typeOf(args, k));
            return t;
        }
        return SqlType();
    }

    // ---- operators -------------------------------------------------------------------------------

    // + - * / %: computed by the engine in the result type of the operands'
    // types; of an operand's type unknown, in the type the values have.
    static Operand binary(char op, Operand left, Operand right)
    {
        auto asOperand = [](const Operand& x, const SqlType& other) {
            // An integer literal in decimal arithmetic counts as a decimal of its
            // digits; with money it stays an int, which money outranks.
            return x.digits > 0 && other.kind == TK::Decimal ? SqlType::decimal(x.digits, 0) : x.type;
        };
        SqlType result;
        if (left.type.isKnown() && right.type.isKnown())
            result = arithmeticResult(op, asOperand(left, right.type), asOperand(right, left.type));
        if (op == '+' && result.isCharacter()) {
            left.text.wrap(QStringLiteral("("), QStringLiteral(" || ") + right.text.str() + QLatin1Char(')'));
            endWhereTheTypeEnds(left.text, result, left.type.isUnicode() != right.type.isUnicode(), QStringLiteral("+"));
        } else {
            static const char* const names[] = {"tsql_add(", "tsql_sub(", "tsql_mul(", "tsql_div(", "tsql_mod("};
            const int which = op == '+' ? 0 : op == '-' ? 1 : op == '*' ? 2 : op == '/' ? 3 : 4;
            QString close = QStringLiteral(", ") + right.text.str();
            if (result.isKnown())
                close += QStringLiteral(", ") + quoted(result.text());
            left.text.wrap(QLatin1String(names[which]), close + QLatin1Char(')'));
        }
        left.type = result;
        left.origin = Origin::Other;
        left.digits = 0;
        return left;
    }

    // A string result of a type other than (max) ends at 8,000 bytes, as the
    // server cuts it: 8,000 characters of varchar, 4,000 of nvarchar. Of
    // varchar and nvarchar together the documentation does not say for
    // certain where it ends: a result beyond 4,000 characters is refused.
    static void endWhereTheTypeEnds(Text& text, const SqlType& result, bool mixed, const QString& what)
    {
        if (!result.isCharacter() || result.length == SqlType::kMax || result.kind == TK::Text || result.kind == TK::NText)
            return;
        if (mixed) {
            text.wrap(QStringLiteral("tsql_limit("),
                      QStringLiteral(", 4000, %1)").arg(quoted(QStringLiteral("%1 of varchar and nvarchar longer than 4,000 characters").arg(what))));
            return;
        }
        text.wrap(QStringLiteral("tsql_limit("), QStringLiteral(", %1)").arg(result.isUnicode() ? 4000 : 8000));
    }

    // CONCAT and CONCAT_WS answer in nvarchar when an argument is nvarchar,
    // in (max) when one is; what is not (max) ends at 8,000 bytes. Of an
    // argument of unknown type the length is not known.
    static void concatenated(Operand& o, const std::vector<Argument>& args)
    {
        bool unicode = false;
        bool bytes = false;
        bool large = false;
        bool known = true;
        for (size_t k = 0; k < args.size(); ++k) {
            const SqlType t = typeOf(args, k);
            const bool null = args[k].single && args[k].operand.origin == Origin::Null;
            known = known && (t.isKnown() || null);
            unicode = unicode || t.isUnicode();
            bytes = bytes || (t.isCharacter() && !t.isUnicode());
            large = large || t.length == SqlType::kMax || t.kind == TK::Text || t.kind == TK::NText || t.kind == TK::Image;
        }
        o.type = SqlType(unicode ? TK::NVarChar : TK::VarChar, 0, 0, large ? SqlType::kMax : 0);
        if (known)
            endWhereTheTypeEnds(o.text, o.type, unicode && bytes, QStringLiteral("CONCAT"));
    }

    // REPLACE answers in nvarchar when an argument is nvarchar; of a text
    // other than (max) its result is cut at 8,000 bytes. STUFF raises an error
    // of a number the documentation does not give: refused by name.
    static void replaced(const QString& upper, Operand& o, const std::vector<Argument>& args)
    {
        const std::vector<size_t> texts = upper == QLatin1String("STUFF") ? std::vector<size_t>{0, 3} : std::vector<size_t>{0, 1, 2};
        bool unicode = false;
        bool bytes = false;
        for (size_t k : texts) {
            const SqlType t = typeOf(args, k);
            unicode = unicode || t.isUnicode();
            bytes = bytes || (t.isCharacter() && !t.isUnicode());
        }
        const SqlType first = typeOf(args, 0);
        if (!first.isCharacter())
            return;
        o.type = SqlType(unicode ? TK::NVarChar : TK::VarChar, 0, 0, first.length == SqlType::kMax ? SqlType::kMax : 0);
        if (upper == QLatin1String("STUFF")) {
            if (o.type.length != SqlType::kMax)
                o.text.wrap(QStringLiteral("tsql_limit("), QStringLiteral(", %1, 'STUFF with a result longer than its type holds')")
                                                              .arg(unicode ? 4000 : 8000));
            return;
        }
        endWhereTheTypeEnds(o.text, o.type, unicode && bytes, upper);
    }

    // ||, & and | as SQLite reads them; ^, which it has not, by a function.
    static Operand plainOperator(const QString& op, Operand left, Operand right)
    {
        if (op == QLatin1String("^"))
            left.text.wrap(QStringLiteral("tsql_xor("), QStringLiteral(", ") + right.text.str() + QLatin1Char(')'));
        else
            left.text.append(QLatin1Char(' ') + op + QLatin1Char(' ') + right.text.str());
        if (op != QLatin1String("||"))
            left.type = bitwiseResult(op, left.type, right.type);
        else if (left.type.isCharacter() && right.type.isCharacter())
            left.type = arithmeticResult('+', left.type, right.type);
        else
            left.type = SqlType(TK::NVarChar);
        left.origin = Origin::Other;
        left.digits = 0;
        return left;
    }

    static Operand settled(Operand o)
    {
        o.type = SqlType();
        o.origin = Origin::Other;
        o.digits = 0;
        return o;
    }

    static bool hasCollation(const Operand& o) { return o.origin == Origin::Column || o.origin == Origin::Collated; }

    bool aliasFollows(int i, int end) const
    {
        const int k = next(i, end);
        return k < end && (at(k).isWord("AS") || at(k).kind == Kind::String || (at(k).kind == Kind::Word && !isClauseWord(at(k))));
    }

    // A text the SELECT list makes of literals or variables carries the
    // database's collation, as on the server: DISTINCT, UNION, GROUP BY,
    // ORDER BY, MIN and MAX over it compare as the database does.
    static void collateResult(Operand& o)
    {
        if (hasCollation(o) || !(o.type.isCharacter() || o.origin == Origin::StringLiteral))
            return;
        o.text.wrap(QStringLiteral("("), QStringLiteral(") COLLATE ") + QLatin1String(kCollationName));
        o.origin = Origin::Collated;
    }
    static bool mayBeText(const Operand& o)
    {
        return o.origin != Origin::Null && o.origin != Origin::Star && (!o.type.isKnown() || o.type.isCharacter());
    }

    static void convertTo(Operand& o, const SqlType& target)
    {
        QString close = QStringLiteral(", 0");
        if (o.type.isKnown())
            close += QStringLiteral(", ") + quoted(o.type.text());
        o.text.wrap(QStringLiteral("tsql_convert(%1, ").arg(quoted(target.text())), close + QLatin1Char(')'));
        o.type = target;
        o.origin = Origin::Other;
    }

    // Data type precedence for a comparison: the operand of the lower type is
    // converted to the other's type (text to a date, text to a number, a date
    // to a datetime).
    static void reconcile(Operand& a, Operand& b)
    {
        if (a.origin == Origin::Null || b.origin == Origin::Null)
            return;
        const SqlType& ta = a.type;
        const SqlType& tb = b.type;
        auto temporalConverts = [](const Operand& x, const SqlType& to) {
            return !x.type.isKnown() || x.type.isCharacter() || x.type.isNumeric()
                || (x.type.isTemporal() && x.type.kind != to.kind && x.type.precedence() < to.precedence());
        };
        if (ta.isTemporal() && temporalConverts(b, ta))
            convertTo(b, ta);
        else if (tb.isTemporal() && temporalConverts(a, tb))
            convertTo(a, tb);
        else if ((ta.isNumeric() || ta.kind == TK::UniqueIdentifier) && tb.isCharacter())
            convertTo(b, ta);
        else if ((tb.isNumeric() || tb.kind == TK::UniqueIdentifier) && ta.isCharacter())
            convertTo(a, tb);
        else if ((ta.isNumeric() || ta.kind == TK::UniqueIdentifier) && untypedParameter(b))
            textParameterAs(b, ta);
        else if ((tb.isNumeric() || tb.kind == TK::UniqueIdentifier) && untypedParameter(a))
            textParameterAs(a, tb);
    }

    static bool untypedParameter(const Operand& o) { return o.origin == Origin::Parameter && !o.type.isKnown(); }

    // A parameter's value is of the program's type: text (the server's
    // nvarchar) converts to the other side's type as text does, 245 and all;
    // a number or a date compares as it is.
    static void textParameterAs(Operand& o, const SqlType& target)
    {
        o.text.wrap(QStringLiteral("tsql_param(%1, ").arg(quoted(target.text())), QStringLiteral(")"));
        o.type = SqlType();
        o.origin = Origin::Other;
    }

    // A bound of BETWEEN or an item of IN against the tested value: the one of
    // the lower type is converted to the other's.
    static void convertBound(Operand& tested, Operand& bound)
    {
        Operand probe{Text(), tested.type, tested.origin, tested.digits};
        reconcile(probe, bound);
        if (probe.type.isKnown() && probe.type != tested.type)
            convertTo(tested, probe.type);
    }

    // Text compared where neither side is a column is compared in the
    // database's collation, as the server compares literals and variables.
    static void collate(Operand& left, const Operand& right)
    {
        if (hasCollation(left) || hasCollation(right) || !mayBeText(left) || !mayBeText(right))
            return;
        left.text.wrap(QStringLiteral("("), QStringLiteral(") COLLATE ") + QLatin1String(kCollationName));
        left.origin = Origin::Collated;
    }

    // Decimals of more digits than a double holds are compared digit by
    // digit (tsql_compare), also with a column, which keeps a double of at
    // most 15 significant digits; two columns SQLite compares with its own.
    static bool comparedExactly(const std::vector<const Operand*>& operands)
    {
        bool wide = false;
        for (const Operand* o : operands) {
            if (o->origin == Origin::Null)
                continue;  // compared with NULL: unknown, as the server's
            if (!o->type.isNumeric() || (o->origin == Origin::Column && o->type.isApproximate()))
                return false;
            wide = wide || (o->type.carriesDigits() && o->origin != Origin::Column);
        }
        return wide;
    }

    // The items of IN each compared exactly with the value, where it or an
    // item is a decimal of many digits and each is a number; else none.
    static std::optional<QStringList> exactEqualities(const Operand& left, const std::vector<Argument>& items)
    {
        std::vector<const Operand*> compared{&left};
        QStringList equalities;
        for (const Argument& item : items) {
            if (!item.single)
                return std::nullopt;
            compared.push_back(&item.operand);
            equalities << exactComparison(left, QStringLiteral("="), item.operand);
        }
        return comparedExactly(compared) ? std::optional<QStringList>(equalities) : std::nullopt;
    }

    static QString exactComparison(const Operand& a, const QString& op, const Operand& b)
    {
        return QStringLiteral("tsql_compare(%1, %2) %3 0").arg(a.text.str(), b.text.str(), op);
    }

    // [NOT] (conditions): the exact comparisons of BETWEEN and IN.
    static Operand exactCondition(Operand left, const QString& no, const QStringList& conditions, const char* joiner)
    {
        left.text = Text((no.isEmpty() ? QString() : QStringLiteral("NOT ")) + QLatin1Char('(')
                         + conditions.join(QLatin1String(joiner)) + QLatin1Char(')'));
        return settled(std::move(left));
    }

    // A decimal carried as its digits where SQLite would compare, sort or
    // group it as text: refused by name when it comes (tamme_exact). A
    // table's column never holds one.
    static bool heldExactly(Operand& o, const char* what)
    {
        if (!o.type.carriesDigits() || o.origin == Origin::Column)
            return false;
        o.text.wrap(QStringLiteral("tamme_exact("), QStringLiteral(", '%1')").arg(QLatin1String(what)));
        return true;
    }

    static Operand compare(Operand left, const QString& op, Operand right)
    {
        reconcile(left, right);
        collate(left, right);
        const QString written = op == QLatin1String("!<") ? QStringLiteral(">=") : op == QLatin1String("!>") ? QStringLiteral("<=") : op;
        if (comparedExactly({&left, &right})) {
            left.text = Text(exactComparison(left, written, right));
            return settled(std::move(left));
        }
        heldExactly(left, "a decimal compared");
        heldExactly(right, "a decimal compared");
        left.text.append(QLatin1Char(' ') + written + QLatin1Char(' ') + right.text.str());
        return settled(std::move(left));
    }

    Operand between(Operand left, int& i, int end, const QString& no, int depth)
    {
        i = next(i, end);
        if (!startsOperand(i, end))
            return left;
        Operand low = additive(i, end, depth);
        const int a = next(i, end);
        if (a >= end || !at(a).isWord("AND") || !startsOperand(next(a + 1, end), end)) {
            left.text.append(no + QStringLiteral(" BETWEEN ") + low.text.str());
            return settled(std::move(left));
        }
        i = next(a + 1, end);
        Operand high = additive(i, end, depth);
        convertBound(left, low);
        convertBound(left, high);
        if (comparedExactly({&left, &low, &high})) {
            const QStringList bounds{exactComparison(left, QStringLiteral(">="), low), exactComparison(left, QStringLiteral("<="), high)};
            return exactCondition(std::move(left), no, bounds, " AND ");
        }
        for (Operand* o : {&left, &low, &high})
            heldExactly(*o, "a decimal compared");
        collate(left, low.origin == Origin::Null ? high : low);
        left.text.append(no + QStringLiteral(" BETWEEN ") + low.text.str() + QStringLiteral(" AND ") + high.text.str());
        return settled(std::move(left));
    }

    Operand inList(Operand left, int open, int close, const QString& no, int depth)
    {
        const int first = next(open + 1, close);
        if (first < close && at(first).isWord("SELECT")) {
            int k = open;
            Operand sub = group(k, close + 1, depth + 1);
            heldExactly(left, "a decimal compared");
            left.text.append(no + QStringLiteral(" IN ") + sub.text.str());
            return settled(std::move(left));
        }
        std::vector<Argument> items = arguments(open, close, depth);
        if (const std::optional<QStringList> equalities = exactEqualities(left, items))
            return exactCondition(std::move(left), no, *equalities, " OR ");
        QStringList texts;
        bool text = false;
        for (Argument& item : items) {
            if (item.single) {
                convertBound(left, item.operand);
                text = text || mayBeText(item.operand);
                heldExactly(item.operand, "a decimal compared");
                item.text = item.operand.text.str();
            }
            texts << item.text;
        }
        heldExactly(left, "a decimal compared");
        if (text) {
            Operand anyText{Text(), SqlType(TK::VarChar), Origin::StringLiteral, 0};
            collate(left, anyText);
        }
        left.text.append(no + QStringLiteral(" IN (") + texts.join(QStringLiteral(", ")) + QLatin1Char(')'));
        return settled(std::move(left));
    }

    const Tokens& m_t;
    std::vector<int> m_partner;
    Tables m_tables;
    const VariableTypes* m_variables;
    bool m_rowNumberCall = false;  // typing the arguments of the engine's own TEXTPTR or row number
    int m_readingLists = 0;  // how deep in readings of combined queries' types
};

}  // namespace

std::vector<int> bracketPartners(const std::vector<SqlToken>& t)
{
    std::vector<int> partner(t.size(), -1);
    std::vector<int> parens;
    std::vector<int> cases;
    for (int i = 0; i < int(t.size()); ++i) {
        const SqlToken& tok = t[size_t(i)];
        if (tok.isOp("(")) {
            parens.push_back(i);
        } else if (tok.isOp(")")) {
            if (!parens.empty()) {
                partner[size_t(parens.back())] = i;
                parens.pop_back();
            }
        } else if (tok.isWord("CASE")) {
            cases.push_back(i);
        } else if (tok.isWord("END") && !cases.empty()) {
            partner[size_t(cases.back())] = i;
            cases.pop_back();
        }
    }
    return partner;
}

TypedSql typeExpressions(const std::vector<SqlToken>& tokens, const Schema* schema, const VariableTypes* variables)
{
    return Typer(tokens, schema, variables).run();
}

}  // namespace tamme::db::embedded
