#include "db/embedded/TypedWrites.h"

#include "db/embedded/ServerErrors.h"
#include "db/embedded/TokenView.h"
#include "db/embedded/Values.h"

#include <optional>

namespace tamme::db::embedded {

namespace {

using Kind = SqlToken::Kind;
using namespace make;

[[noreturn]] void fail(int number, const QString& text)
{
    throw DbException(QList<DbError>{serverErrorRecord(number, text)});
}

class WriteRewriter : private TokenView {
public:
    WriteRewriter(const Tokens& t, const Schema& schema, const QSet<QString>& identityInsert)
        : TokenView(t), m_t(t), m_n(int(t.size())), m_schema(schema), m_identityInsert(identityInsert)
    {
    }

    Tokens run(WriteTarget& target)
    {
        const int verb = mainVerb();
        if (verb >= m_n)
            return m_t;
        target.verb = at(verb).text.toUpper();
        if (target.verb == QLatin1String("INSERT"))
            return insert(verb, target);
        if (target.verb == QLatin1String("UPDATE"))
            return update(verb, target);
        if (target.verb == QLatin1String("DELETE"))
            describeDelete(verb, target);
        const int object = sig(verb + 1);
        if ((target.verb == QLatin1String("CREATE") || target.verb == QLatin1String("ALTER") || target.verb == QLatin1String("DROP"))
            && wordAt(object, "TABLE")) {
            QString name;
            readName(sig(object + 1), name);
            target.table = name;
        }
        return m_t;
    }

private:
    // The statement's own verb, after any common table expressions.
    int mainVerb() const
    {
        int i = sig(0);
        if (!wordAt(i, "WITH"))
            return i;
        for (;;) {
            int k = sig(i + 1);  // the expression's name
            k = sig(k + 1);
            if (opAt(k, "("))
                k = sig(matchParen(k) + 1);
            if (!wordAt(k, "AS"))
                return m_n;
            k = sig(k + 1);
            if (!opAt(k, "("))
                return m_n;
            k = sig(matchParen(k) + 1);
            if (!opAt(k, ","))
                return k;
            i = k;
        }
    }

    // A table hint after the table's name: "WITH (TABLOCK)".
    int skipHints(int k) const
    {
        k = sig(k);
        if (wordAt(k, "WITH") && opAt(sig(k + 1), "("))
            return sig(matchParen(sig(k + 1)) + 1);
        return k;
    }

    const SchemaTable* describe(const QString& name, WriteTarget& target) const
    {
        const SchemaTable* table = m_schema.table(name);
        target.table = table ? table->name : name;
        target.hasIdentity = table && table->identityColumn();
        return table;
    }

    void describeDelete(int verb, WriteTarget& target) const
    {
        int k = sig(verb + 1);
        if (wordAt(k, "FROM"))
            k = sig(k + 1);
        QString name;
        readName(k, name);
        describe(name, target);
    }

    bool identityInsertOn(const SchemaTable& table) const { return m_identityInsert.contains(table.name.toLower()); }

    // value -> tamme_fit('TYPE', value) where the column's type converts what
    // is written. A character column is named too: the second pass makes a
    // number or a date written into it text as the server does, and leaves
    // the call out where the value is text already.
    static void appendFitted(Tokens& out, const SchemaColumn* column, const Tokens& value)
    {
        const bool converts = column && (convertsOnWrite(column->declaredType) || SqlType::parse(column->declaredType).isCharacter());
        // The column keeps a double: a decimal of more digits is refused by name, not rounded.
        const bool wide = column && SqlType::parse(column->declaredType).carriesDigits();
        if (wide) {
            out.push_back(word(QStringLiteral("tamme_exact")));
            out.push_back(op(QStringLiteral("(")));
        }
        if (converts) {
            out.push_back(word(QStringLiteral("tamme_fit")));
            out.push_back(op(QStringLiteral("(")));
            out.push_back(stringLiteral(column->declaredType));
            out.push_back(op(QStringLiteral(",")));
        }
        out.insert(out.end(), value.begin(), value.end());
        if (converts)
            out.push_back(op(QStringLiteral(")")));
        if (wide) {
            out.push_back(op(QStringLiteral(",")));
            out.push_back(stringLiteral(QStringLiteral("a decimal value written into a column")));
            out.push_back(op(QStringLiteral(")")));
        }
    }

    void appendValue(Tokens& out, const SchemaColumn* column, int begin, int end) const
    {
        Tokens value;
        append(value, begin, end);
        appendFitted(out, column, value);
    }

    // ---- INSERT ----------------------------------------------------------------

    Tokens insert(int verb, WriteTarget& target) const
    {
        int k = sig(verb + 1);
        if (wordAt(k, "INTO"))
            k = sig(k + 1);
        const int nameBegin = k;
        QString name;
        const int nameEnd = readName(k, name);
        const SchemaTable* table = describe(name, target);
        k = skipHints(nameEnd);
        std::vector<const SchemaColumn*> columns;
        bool listed = false;
        if (opAt(k, "(") && !wordAt(sig(k + 1), "SELECT") && !wordAt(sig(k + 1), "WITH")) {
            listed = true;
            const int close = matchParen(k);
            for (const auto& [b, e] : items(k + 1, close)) {
                QString column;
                readName(sig(b), column);
                const SchemaColumn* c = table ? table->column(column) : nullptr;
                if (table && !c)
                    return m_t;  // the column is unknown: the statement fails with the server's 207
                columns.push_back(c);
            }
            k = sig(close + 1);
        }
        if (!table || table->isView)
            return m_t;
        checkIdentity(*table, columns, listed);
        if (!listed)
            for (const SchemaColumn& c : table->columns)
                if (!c.identity || identityInsertOn(*table))
                    columns.push_back(&c);
        Tokens out;
        append(out, 0, verb);
        const int source = k;
        if (wordAt(source, "VALUES"))
            return insertValues(out, nameBegin, nameEnd, columns, listed, source);
        if (wordAt(source, "SELECT") || wordAt(source, "WITH") || opAt(source, "("))
            return insertSelect(out, verb, nameBegin, nameEnd, columns, source);
        return m_t;  // DEFAULT VALUES, or what SQLite refuses with its own error
    }

    void checkIdentity(const SchemaTable& table, const std::vector<const SchemaColumn*>& columns, bool listed) const
    {
        const SchemaColumn* identity = table.identityColumn();
        if (!identity)
            return;
        const bool given = std::find(columns.begin(), columns.end(), identity) != columns.end();
        if (identityInsertOn(table)) {
            if (!listed)
                fail(8101, QStringLiteral("An explicit value for the identity column in table '%1' can only be specified "
                                          "when a column list is used and IDENTITY_INSERT is ON.").arg(table.name));
            if (!given)
                fail(545, QStringLiteral("Explicit value must be specified for identity column in table '%1' either when "
                                         "IDENTITY_INSERT is set to ON or when a replication user is inserting into a "
                                         "NOT FOR REPLICATION identity column.").arg(table.name));
        } else if (given) {
            fail(544, QStringLiteral("Cannot insert explicit value for identity column in table '%1' when IDENTITY_INSERT "
                                     "is set to OFF.").arg(table.name));
        }
    }

    void appendTarget(Tokens& out, int nameBegin, int nameEnd, const std::vector<const SchemaColumn*>& columns) const
    {
        out.push_back(word(QStringLiteral("INSERT")));
        out.push_back(space());
        out.push_back(word(QStringLiteral("INTO")));
        out.push_back(space());
        append(out, nameBegin, nameEnd);
        out.push_back(space());
        out.push_back(op(QStringLiteral("(")));
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i)
                out.push_back(op(QStringLiteral(",")));
            out.push_back(quotedName(columns[i]->name));
        }
        out.push_back(op(QStringLiteral(")")));
        out.push_back(space());
    }

    Tokens insertValues(Tokens& out, int nameBegin, int nameEnd, std::vector<const SchemaColumn*> columns, bool listed,
                        int values) const
    {
        struct Row {
            std::vector<std::pair<int, int>> values;
        };
        std::vector<Row> rows;
        int k = sig(values + 1);
        for (;;) {
            if (!opAt(k, "("))
                return m_t;
            const int close = matchParen(k);
            rows.push_back(Row{items(k + 1, close)});
            if (rows.back().values.size() != rows.front().values.size())
                fail(10709, QStringLiteral("The number of columns for each row in a table value constructor must be the same."));
            k = sig(close + 1);
            if (!opAt(k, ","))
                break;
            k = sig(k + 1);
        }
        // The rows are of one length: it is checked against the columns only then.
        const size_t given = rows.front().values.size();
        if (given != columns.size()) {
            if (!listed)
                fail(213, QStringLiteral("Column name or number of supplied values does not match table definition."));
            fail(given > columns.size() ? 110 : 109,
                 QStringLiteral("There are %1 columns in the INSERT statement than values specified in the VALUES clause. "
                                "The number of values in the VALUES clause must match the number of columns specified in the INSERT statement.")
                     .arg(given > columns.size() ? QStringLiteral("fewer") : QStringLiteral("more")));
        }
        dropDefaults(&rows.front().values, columns, rows.size());
        appendTarget(out, nameBegin, nameEnd, columns);
        out.push_back(word(QStringLiteral("VALUES")));
        out.push_back(space());
        for (size_t r = 0; r < rows.size(); ++r) {
            if (r)
                out.push_back(op(QStringLiteral(",")));
            out.push_back(op(QStringLiteral("(")));
            for (size_t c = 0; c < columns.size(); ++c) {
                if (c)
                    out.push_back(op(QStringLiteral(",")));
                const auto [b, e] = rows[r].values[c];
                appendValue(out, columns[c], b, e);
            }
            out.push_back(op(QStringLiteral(")")));
        }
        append(out, k, m_n);
        return out;
    }

    bool isDefault(int b, int e) const
    {
        const int k = sig(b);
        return wordAt(k, "DEFAULT") && sig(k + 1) >= e;
    }

    // VALUES (..., DEFAULT): the column takes its default, as if it were not named.
    void dropDefaults(std::vector<std::pair<int, int>>* single, std::vector<const SchemaColumn*>& columns, size_t rowCount) const
    {
        if (rowCount > 1)
            return;  // the reader refused DEFAULT among several rows
        for (size_t c = columns.size(); c-- > 0;) {
            const auto [b, e] = (*single)[c];
            if (!isDefault(b, e))
                continue;
            columns.erase(columns.begin() + qsizetype(c));
            single->erase(single->begin() + qsizetype(c));
        }
    }

    // The end of the select list of the SELECT at select: the first word at
    // its level that begins another clause; -1 where the rows are combined
    // with another query's or made distinct (the items are then left alone).
    int selectListEnd(int select) const
    {
        static const char* const clauses[] = {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "OPTION", "FOR"};
        int listEnd = -1;
        for (int k = sig(select + 1); k < m_n; k = sig(k + 1)) {
            if (opAt(k, "(")) {
                k = matchParen(k);
                continue;
            }
            if (k == sig(select + 1) && (wordAt(k, "DISTINCT") || wordAt(k, "TOP")))
                return -1;
            if (wordAt(k, "UNION") || wordAt(k, "EXCEPT") || wordAt(k, "INTERSECT"))
                return -1;
            for (const char* c : clauses)
                if (listEnd < 0 && wordAt(k, c))
                    listEnd = k;
        }
        return listEnd < 0 ? m_n : listEnd;
    }

    // The expression of a select-list item without its alias: "alias = x",
    // "x AS alias" and "x alias" are x.
    std::pair<int, int> itemExpression(int b, int e) const
    {
        int first = sig(b);
        if (isName(first) && opAt(sig(first + 1), "="))
            first = sig(first + 1) + 1;
        int last = -1;
        int beforeLast = -1;
        for (int k = sig(first); k < e; k = sig(k + 1)) {
            if (wordAt(k, "AS"))
                return {first, k};
            beforeLast = last;
            last = k;
            if (opAt(k, "("))
                k = matchParen(k);
        }
        const bool alias = last >= 0 && beforeLast >= 0 && isName(last) && !wordAt(last, "END") && !wordAt(last, "NULL")
            && (at(beforeLast).kind != SqlToken::Kind::Operator || opAt(beforeLast, ")"));
        return {first, alias ? last : e};
    }

    // The select list of INSERT ... SELECT with each item that goes into a
    // character column as tamme_fit('type', item): the second pass makes a
    // number or a date text as the server does (an alias of the item is left out).
    // Empty where the items cannot be told (UNION, DISTINCT, TOP, another source).
    std::optional<Tokens> sourceWithTextItems(int source, const std::vector<const SchemaColumn*>& columns) const
    {
        Tokens out;
        const int listEnd = wordAt(source, "SELECT") ? selectListEnd(source) : -1;
        const auto list = listEnd < 0 ? std::vector<std::pair<int, int>>() : items(source + 1, listEnd);
        if (list.size() != columns.size())
            return std::nullopt;
        append(out, source, source + 1);
        out.push_back(space());
        for (size_t i = 0; i < list.size(); ++i) {
            if (i)
                out.push_back(op(QStringLiteral(",")));
            auto [b, e] = list[i];
            const bool text = columns[i] && SqlType::parse(columns[i]->declaredType).isCharacter();
            if (!text) {
                append(out, b, e);
                continue;
            }
            const auto [from, to] = itemExpression(b, e);
            Tokens value;
            append(value, from, to);
            appendFitted(out, columns[i], value);
        }
        out.push_back(space());
        append(out, listEnd, m_n);
        return out;
    }

    // INSERT ... SELECT: the selected rows pass through a common table
    // expression whose columns are converted on the way into the table.
    Tokens insertSelect(Tokens& out, int verb, int nameBegin, int nameEnd, const std::vector<const SchemaColumn*>& columns,
                        int source) const
    {
        const std::optional<Tokens> textItems = sourceWithTextItems(source, columns);
        Tokens selected = textItems.value_or(Tokens());
        if (!textItems)
            append(selected, source, m_n);
        // Where the items cannot be told, the rows pass through the common
        // table expression, typed by the query, into character columns too.
        bool converts = false;
        for (const SchemaColumn* c : columns)
            converts = converts || (c && (convertsOnWrite(c->declaredType) || (!textItems && SqlType::parse(c->declaredType).isCharacter())));
        if (!converts) {
            appendTarget(out, nameBegin, nameEnd, columns);
            out.insert(out.end(), selected.begin(), selected.end());
            return out;
        }
        const bool leadingWith = verb > sig(0);
        if (leadingWith) {
            out.push_back(op(QStringLiteral(",")));
        } else {
            out.push_back(word(QStringLiteral("WITH")));
            out.push_back(space());
        }
        QString list;
        for (size_t i = 0; i < columns.size(); ++i)
            list += (i ? QStringLiteral(", ") : QString()) + QStringLiteral("tamme_value%1").arg(i + 1);
        for (SqlToken& t : tokenizeSql(QStringLiteral("tamme_rows(%1) AS (").arg(list)))
            out.push_back(std::move(t));
        out.insert(out.end(), selected.begin(), selected.end());
        out.push_back(op(QStringLiteral(")")));
        out.push_back(space());
        appendTarget(out, nameBegin, nameEnd, columns);
        out.push_back(word(QStringLiteral("SELECT")));
        out.push_back(space());
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i)
                out.push_back(op(QStringLiteral(",")));
            appendFitted(out, columns[i], Tokens{word(QStringLiteral("tamme_value%1").arg(i + 1))});
        }
        for (SqlToken& t : tokenizeSql(QStringLiteral(" FROM tamme_rows")))
            out.push_back(std::move(t));
        return out;
    }

    // ---- UPDATE ------------------------------------------------------------------

    Tokens update(int verb, WriteTarget& target) const
    {
        QString name;
        const int nameBegin = sig(verb + 1);
        const int nameEnd = readName(nameBegin, name);
        const SchemaTable* table = describe(name, target);
        const int set = skipHints(nameEnd);
        if (!table || table->isView || !wordAt(set, "SET"))
            return m_t;
        const int listBegin = set + 1;
        int listEnd = m_n;
        int depth = 0;
        for (int i = listBegin; i < m_n && listEnd == m_n; ++i) {
            const SqlToken& t = at(i);
            depth += t.isOp("(") || t.isWord("CASE") ? 1 : t.isOp(")") || (t.isWord("END") && depth > 0) ? -1 : 0;
            if (depth == 0 && (t.isWord("WHERE") || t.isWord("FROM") || t.isWord("OPTION") || t.isWord("OUTPUT")))
                listEnd = i;
        }
        Tokens out;
        append(out, 0, listBegin);
        out.push_back(space());
        bool firstItem = true;
        QSet<const SchemaColumn*> assigned;
        for (const auto& [b, e] : items(listBegin, listEnd)) {
            if (!firstItem)
                out.push_back(op(QStringLiteral(",")));
            firstItem = false;
            appendAssignment(out, *table, b, e, assigned);
        }
        out.push_back(space());
        append(out, listEnd, m_n);
        return out;
    }

    void appendAssignment(Tokens& out, const SchemaTable& table, int b, int e, QSet<const SchemaColumn*>& assigned) const
    {
        const int first = sig(b);
        QString name;
        const int nameEnd = readName(first, name);
        const SchemaColumn* column = table.column(name);
        int k = sig(nameEnd);
        QString compound;
        if (!opAt(k, "=") && at(k).kind == Kind::Operator && opAt(k + 1, "=")) {
            compound = at(k).text;
            ++k;
        }
        if (!opAt(k, "=") || !column) {
            append(out, b, e);  // SQLite reads what is left, or fails with the server's error
            return;
        }
        if (column->identity)
            fail(8102, QStringLiteral("Cannot update identity column '%1'.").arg(column->name));
        if (assigned.contains(column))
            fail(264, QStringLiteral("The column name '%1' is specified more than once in the SET clause or column list of an INSERT. "
                                     "A column cannot be assigned more than one value in the same clause. Modify the clause to make "
                                     "sure that a column is updated only once. If this statement updates or inserts columns into a "
                                     "view, column aliasing can conceal the duplication in your code.")
                          .arg(column->name));
        assigned.insert(column);
        out.push_back(quotedName(column->name));
        out.push_back(space());
        out.push_back(op(QStringLiteral("=")));
        out.push_back(space());
        if (compound.isEmpty()) {
            appendValue(out, column, k + 1, e);
            return;
        }
        // col += x is col = col + (x)
        Tokens value{quotedName(column->name), space(), op(compound), space(), op(QStringLiteral("("))};
        append(value, k + 1, e);
        value.push_back(op(QStringLiteral(")")));
        appendFitted(out, column, value);
    }

    const Tokens& m_t;
    int m_n;
    const Schema& m_schema;
    const QSet<QString>& m_identityInsert;
};

}  // namespace

bool convertsOnWrite(const QString& declaredType)
{
    if (declaredType.isEmpty())
        return false;
    // char(n) and nchar(n) pad what is shorter with blanks.
    const SqlType type = SqlType::parse(declaredType);
    if ((type.kind == SqlType::Kind::Char || type.kind == SqlType::Kind::NChar) && type.length > 1)
        return true;
    switch (fieldFromDeclaredType(QString(), declaredType.toUtf8().constData()).type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::WideMemo:
    case FieldType::Blob:
    case FieldType::Unknown:
        return false;
    default:
        return true;
    }
}

Tokens typedWrites(const Tokens& statement, const Schema& schema, const QSet<QString>& identityInsert, WriteTarget& target)
{
    return WriteRewriter(statement, schema, identityInsert).run(target);
}

}  // namespace tamme::db::embedded
