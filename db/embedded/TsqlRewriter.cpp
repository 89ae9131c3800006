#include "db/embedded/TsqlRewriter.h"

#include "db/embedded/Sqlite.h"

#include <map>

namespace tamme::db::embedded {

namespace {

using Kind = SqlToken::Kind;
using Tokens = std::vector<SqlToken>;

SqlToken word(const QString& text) { return SqlToken{Kind::Word, text}; }
SqlToken op(const QString& text) { return SqlToken{Kind::Operator, text}; }
SqlToken space() { return SqlToken{Kind::Space, QStringLiteral(" ")}; }
SqlToken stringLiteral(const QString& value)
{
    QString doubled = value;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return SqlToken{Kind::String, QLatin1Char('\'') + doubled + QLatin1Char('\'')};
}

int nextSignificant(const Tokens& t, int i)
{
    while (i < int(t.size()) && t[size_t(i)].isBlank())
        ++i;
    return i;
}

bool isSignificantAt(const Tokens& t, int i, auto pred)
{
    return i < int(t.size()) && pred(t[size_t(i)]);
}

// Index of the ')' that closes the '(' at open, or -1.
int matchParen(const Tokens& t, int open)
{
    int depth = 0;
    for (int i = open; i < int(t.size()); ++i) {
        if (t[size_t(i)].isOp("("))
            ++depth;
        else if (t[size_t(i)].isOp(")") && --depth == 0)
            return i;
    }
    return -1;
}

// Index of the END that closes the CASE at start, or -1.
int matchCase(const Tokens& t, int start)
{
    int depth = 0;
    for (int i = start; i < int(t.size()); ++i) {
        if (t[size_t(i)].isWord("CASE"))
            ++depth;
        else if (t[size_t(i)].isWord("END") && --depth == 0)
            return i;
    }
    return -1;
}

// Ranges [begin, end) of the comma-separated pieces between open and close.
std::vector<std::pair<int, int>> splitArguments(const Tokens& t, int begin, int end)
{
    std::vector<std::pair<int, int>> out;
    int depth = 0;
    int start = begin;
    for (int i = begin; i < end; ++i) {
        const SqlToken& tok = t[size_t(i)];
        if (tok.isOp("("))
            ++depth;
        else if (tok.isOp(")"))
            --depth;
        else if (depth == 0 && tok.isOp(",")) {
            out.emplace_back(start, i);
            start = i + 1;
        }
    }
    if (start < end || !out.empty())
        out.emplace_back(start, end);
    return out;
}

Tokens slice(const Tokens& t, int begin, int end)
{
    return Tokens(t.begin() + begin, t.begin() + end);
}

QString joinText(const Tokens& t, int begin, int end)
{
    QString s;
    for (int i = begin; i < end; ++i)
        s += t[size_t(i)].text;
    return s.trimmed();
}

// The tokens with single blanks between words, none around parentheses and commas: "VARCHAR(10)".
QString joinSignificantWords(const Tokens& t, int begin, int end)
{
    QString s;
    bool glue = true;
    for (int i = begin; i < end; ++i) {
        const SqlToken& tok = t[size_t(i)];
        if (tok.isBlank())
            continue;
        const bool punct = tok.isOp("(") || tok.isOp(")") || tok.isOp(",");
        if (!s.isEmpty() && !glue && !punct)
            s += QLatin1Char(' ');
        s += tok.text;
        glue = tok.isOp("(") || tok.isOp(",");
    }
    return s;
}

const char* const kStatementStarts[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "EXEC", "EXECUTE", "SET",
                                        "READTEXT", "IF", "BEGIN", "DECLARE", "WITH", "CREATE", "DROP",
                                        "ALTER", "RETURN", "PRINT", "COMMIT", "ROLLBACK"};

bool startsStatement(const SqlToken& t)
{
    for (const char* w : kStatementStarts)
        if (t.isWord(w))
            return true;
    return false;
}

const char* const kTableHints[] = {"NOLOCK", "READUNCOMMITTED", "ROWLOCK", "UPDLOCK", "HOLDLOCK", "READPAST",
                                   "TABLOCK", "TABLOCKX", "XLOCK", "PAGLOCK", "NOWAIT", "READCOMMITTED"};

bool isTableHint(const SqlToken& t)
{
    for (const char* w : kTableHints)
        if (t.isWord(w))
            return true;
    return false;
}

// Functions whose first argument is a keyword (a type or a date part) that
// SQLite would read as a column name; it is passed as text instead.
const char* const kKeywordFirstArgument[] = {"DATEADD", "DATEDIFF", "DATEPART", "DATENAME"};

// Niladic built-ins written without parentheses.
const std::map<QString, QString>& niladicReplacements()
{
    static const std::map<QString, QString> map{
        {QStringLiteral("SYSTEM_USER"), QStringLiteral("system_user()")},
        {QStringLiteral("SESSION_USER"), QStringLiteral("user_name()")},
        {QStringLiteral("CURRENT_USER"), QStringLiteral("user_name()")},
        {QStringLiteral("CURRENT_TIMESTAMP"), QStringLiteral("getdate()")},
    };
    return map;
}

QString globalReplacement(const QString& name)
{
    const QString upper = name.toUpper();
    if (upper == QLatin1String("IDENTITY"))
        return QStringLiteral("last_insert_rowid()");
    if (upper == QLatin1String("ROWCOUNT"))
        return QStringLiteral("changes()");
    return QStringLiteral("tsql_global('%1')").arg(upper);
}

// ---- pass 1: token rewrites -------------------------------------------------

class Expander {
public:
    Expander(const FunctionLookup& functions, int depth) : m_functions(functions), m_depth(depth) {}

    Tokens run(Tokens t)
    {
        std::vector<QString> pendingLimits{QString()};
        Tokens out;
        out.reserve(t.size());
        for (int i = 0; i < int(t.size()); ++i) {
            if (rewriteAt(t, i)) {
                --i;  // t changed at i; look at the new token again
                continue;
            }
            SqlToken tok = t[size_t(i)];
            if (tok.isOp("(")) {
                pendingLimits.emplace_back();
            } else if (tok.isOp(")") && pendingLimits.size() > 1) {
                appendLimit(out, pendingLimits.back());
                pendingLimits.pop_back();
            } else if (tok.isWord("TOP") && isTopPosition(out)) {
                i = readTop(t, i, pendingLimits.back());
                continue;
            }
            out.push_back(std::move(tok));
        }
        appendLimit(out, pendingLimits.front());
        return out;
    }

private:
    static void appendLimit(Tokens& out, const QString& limit)
    {
        if (limit.isEmpty())
            return;
        out.push_back(space());
        out.push_back(word(QStringLiteral("LIMIT")));
        out.push_back(space());
        for (SqlToken& tok : tokenizeSql(limit))
            out.push_back(std::move(tok));
    }

    static bool isTopPosition(const Tokens& out)
    {
        for (int i = int(out.size()) - 1; i >= 0; --i) {
            const SqlToken& tok = out[size_t(i)];
            if (tok.isBlank())
                continue;
            return tok.isWord("SELECT") || tok.isWord("DISTINCT") || tok.isWord("ALL");
        }
        return false;
    }

    // Reads "TOP n" or "TOP (expr)"; returns the index of its last token.
    static int readTop(const Tokens& t, int i, QString& limit)
    {
        const int n = nextSignificant(t, i + 1);
        if (n >= int(t.size()))
            throwDbError(QStringLiteral("Incorrect syntax near 'TOP'."), QStringLiteral("42000"), 102);
        if (t[size_t(n)].isOp("(")) {
            const int close = matchParen(t, n);
            if (close < 0)
                throwDbError(QStringLiteral("Incorrect syntax near 'TOP'."), QStringLiteral("42000"), 102);
            limit = joinText(t, n, close + 1);
            return close;
        }
        limit = t[size_t(n)].text;
        return n;
    }

    // Rewrites the construct that starts at t[i] in place; true when it did.
    bool rewriteAt(Tokens& t, int i)
    {
        SqlToken& tok = t[size_t(i)];
        switch (tok.kind) {
        case Kind::QuotedName: {
            QString name = tok.name();
            if (name.compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0 && dropOwner(t, i))
                return true;
            tok = SqlToken{Kind::Word, QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"')};
            return false;
        }
        case Kind::String:
            if (!tok.text.startsWith(QLatin1Char('\'')))
                tok.text = tok.text.mid(1);
            return false;
        case Kind::Number:
            if (tok.text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
                tok.text = QStringLiteral("X'%1'").arg(tok.text.mid(2).size() % 2 ? QLatin1Char('0') + tok.text.mid(2) : tok.text.mid(2));
            return false;
        case Kind::Global:
            splice(t, i, i + 1, tokenizeSql(globalReplacement(tok.name())));
            return false;
        case Kind::Word:
            return rewriteWord(t, i);
        default:
            return false;
        }
    }

    bool rewriteWord(Tokens& t, int i)
    {
        const QString upper = t[size_t(i)].text.toUpper();
        const int n = nextSignificant(t, i + 1);
        const bool call = isSignificantAt(t, n, [](const SqlToken& x) { return x.isOp("("); });
        if (upper == QLatin1String("DBO"))
            return dropOwner(t, i);
        if (upper == QLatin1String("WITH")) {
            dropTableHint(t, i, n);
            return false;
        }
        if (!call) {
            const auto& niladic = niladicReplacements();
            if (const auto it = niladic.find(upper); it != niladic.end() && !afterDot(t, i)) {
                splice(t, i, i + 1, tokenizeSql(it->second));
                return false;
            }
            if (upper == QLatin1String("INSERT") && !isSignificantAt(t, n, [](const SqlToken& x) { return x.isWord("INTO"); }))
                insertAfter(t, i, word(QStringLiteral("INTO")));
            else if (upper == QLatin1String("DELETE") && isSignificantAt(t, n, [](const SqlToken& x) { return x.kind == Kind::Word && !x.isWord("FROM"); }))
                insertAfter(t, i, word(QStringLiteral("FROM")));
            return false;
        }
        const int close = matchParen(t, n);
        if (close < 0)
            throwDbError(QStringLiteral("Incorrect syntax near '%1'.").arg(t[size_t(i)].text), QStringLiteral("42000"), 102);
        if (upper == QLatin1String("ISNULL")) {
            t[size_t(i)].text = QStringLiteral("ifnull");
            return false;
        }
        if (upper == QLatin1String("CONVERT"))
            return rewriteConvert(t, i, n, close);
        if (upper == QLatin1String("CAST"))
            return rewriteCast(t, i, n, close);
        if (upper == QLatin1String("TEXTPTR"))
            return rewriteTextPointer(t, i, n, close);
        for (const char* f : kKeywordFirstArgument)
            if (upper == QLatin1String(f))
                return quoteFirstArgument(t, n, close);
        if (m_functions && !afterDot(t, i))
            if (const auto fn = m_functions(t[size_t(i)].text))
                return inlineFunction(t, i, n, close, *fn);
        return false;
    }

    static bool afterDot(const Tokens& t, int i)
    {
        for (int j = i - 1; j >= 0; --j) {
            if (t[size_t(j)].isBlank())
                continue;
            return t[size_t(j)].isOp(".");
        }
        return false;
    }

    // "dbo.name": the owner goes, the name stays.
    static bool dropOwner(Tokens& t, int i)
    {
        if (i + 2 < int(t.size()) && t[size_t(i + 1)].isOp(".")
            && (t[size_t(i + 2)].kind == Kind::Word || t[size_t(i + 2)].kind == Kind::QuotedName)) {
            t.erase(t.begin() + i, t.begin() + i + 2);
            return true;
        }
        return false;
    }

    static void splice(Tokens& t, int begin, int end, Tokens replacement)
    {
        t.erase(t.begin() + begin, t.begin() + end);
        t.insert(t.begin() + begin, replacement.begin(), replacement.end());
    }

    static void insertAfter(Tokens& t, int i, SqlToken tok)
    {
        t.insert(t.begin() + i + 1, {space(), std::move(tok)});
    }

    static void dropTableHint(Tokens& t, int i, int n)
    {
        if (!isSignificantAt(t, n, [](const SqlToken& x) { return x.isOp("("); }))
            return;
        const int first = nextSignificant(t, n + 1);
        if (!isSignificantAt(t, first, isTableHint))
            return;
        const int close = matchParen(t, n);
        if (close > 0)
            t.erase(t.begin() + i + 1, t.begin() + close + 1), t[size_t(i)] = space();
    }

    // CONVERT(type, expr[, style]) -> tsql_convert('type', expr[, style])
    static bool rewriteConvert(Tokens& t, int i, int open, int close)
    {
        const auto args = splitArguments(t, open + 1, close);
        if (args.size() < 2)
            throwDbError(QStringLiteral("The convert function requires 2 to 3 arguments."), QStringLiteral("42000"), 174);
        Tokens repl{word(QStringLiteral("tsql_convert")), op(QStringLiteral("(")),
                    stringLiteral(joinSignificantWords(t, args[0].first, args[0].second)), op(QStringLiteral(","))};
        const Tokens rest = slice(t, args[1].first, close + 1);
        repl.insert(repl.end(), rest.begin(), rest.end());
        splice(t, i, close + 1, std::move(repl));
        return true;
    }

    // CAST(expr AS <date type>) -> tsql_convert('<type>', expr); other casts stay SQLite's own.
    static bool rewriteCast(Tokens& t, int i, int open, int close)
    {
        int depth = 0;
        for (int j = open + 1; j < close; ++j) {
            const SqlToken& tok = t[size_t(j)];
            depth += tok.isOp("(") ? 1 : tok.isOp(")") ? -1 : 0;
            if (depth != 0 || !tok.isWord("AS"))
                continue;
            const QString type = joinSignificantWords(t, j + 1, close);
            if (!type.toUpper().contains(QLatin1String("DATE")) && !type.toUpper().startsWith(QLatin1String("TIME")))
                return false;
            Tokens repl{word(QStringLiteral("tsql_convert")), op(QStringLiteral("(")), stringLiteral(type), op(QStringLiteral(","))};
            const Tokens expr = slice(t, open + 1, j);
            repl.insert(repl.end(), expr.begin(), expr.end());
            repl.push_back(op(QStringLiteral(")")));
            splice(t, i, close + 1, std::move(repl));
            return true;
        }
        return false;
    }

    // TEXTPTR(col) -> tsql_textptr(rowid, col): the pointer names the row.
    static bool rewriteTextPointer(Tokens& t, int i, int open, int close)
    {
        const Tokens column = slice(t, open + 1, close);
        QString qualifier;
        for (size_t k = 0; k + 1 < column.size(); ++k)
            if (column[k + 1].isOp("."))
                qualifier = column[k].text + QLatin1Char('.');
        Tokens repl = tokenizeSql(QStringLiteral("tsql_textptr(%1rowid, ").arg(qualifier));
        repl.insert(repl.end(), column.begin(), column.end());
        repl.push_back(op(QStringLiteral(")")));
        splice(t, i, close + 1, std::move(repl));
        return true;
    }

    static bool quoteFirstArgument(Tokens& t, int open, int close)
    {
        const auto args = splitArguments(t, open + 1, close);
        if (args.empty())
            return false;
        const QString part = joinSignificantWords(t, args[0].first, args[0].second);
        if (part.startsWith(QLatin1Char('\'')))
            return false;
        splice(t, args[0].first, args[0].second, Tokens{stringLiteral(part)});
        return false;
    }

    bool inlineFunction(Tokens& t, int i, int open, int close, const InlineFunction& fn)
    {
        if (m_depth > 16)
            throwDbError(QStringLiteral("Maximum function nesting level exceeded (limit 16)."), QStringLiteral("42000"), 217);
        const auto args = splitArguments(t, open + 1, close);
        if (args.size() != fn.parameters.size())
            throwDbError(QStringLiteral("An insufficient number of arguments were supplied for the procedure or function %1.")
                             .arg(t[size_t(i)].text), QStringLiteral("42000"), 313);
        Tokens body = Expander(m_functions, m_depth + 1).run(tokenizeSql(fn.body));
        Tokens repl{op(QStringLiteral("("))};
        for (SqlToken& tok : body) {
            const int arg = tok.kind == Kind::Variable ? parameterIndex(fn, tok.name()) : -1;
            if (arg < 0) {
                repl.push_back(std::move(tok));
                continue;
            }
            repl.push_back(op(QStringLiteral("(")));
            const Tokens value = slice(t, args[size_t(arg)].first, args[size_t(arg)].second);
            repl.insert(repl.end(), value.begin(), value.end());
            repl.push_back(op(QStringLiteral(")")));
        }
        repl.push_back(op(QStringLiteral(")")));
        splice(t, i, close + 1, std::move(repl));
        // The inlined text is final except for the arguments, which the caller's
        // loop meets again and rewrites in turn.
        return true;
    }

    static int parameterIndex(const InlineFunction& fn, const QString& name)
    {
        for (size_t k = 0; k < fn.parameters.size(); ++k)
            if (fn.parameters[k].compare(name, Qt::CaseInsensitive) == 0)
                return int(k);
        return -1;
    }

    const FunctionLookup& m_functions;
    int m_depth;
};

// ---- pass 2: "+" as SQL Server reads it -------------------------------------

const char* const kBoundaryWords[] = {
    "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "WHEN", "THEN", "ELSE", "END", "AS", "ON", "JOIN",
    "INNER", "LEFT", "RIGHT", "OUTER", "CROSS", "FULL", "GROUP", "ORDER", "BY", "HAVING", "SET", "VALUES",
    "IS", "IN", "BETWEEN", "LIKE", "ESCAPE", "UNION", "ALL", "DISTINCT", "LIMIT", "OFFSET", "INTO",
    "UPDATE", "DELETE", "INSERT", "EXISTS", "ASC", "DESC", "EXCEPT", "INTERSECT", "USING", "RETURNING",
    "GLOB", "REGEXP", "MATCH", "WITH", "OVER", "PARTITION", "FILTER", "WINDOW", "ROWS", "RANGE",
    "DEFAULT", "CHECK", "DO", "CONFLICT", "NOTHING"};

bool isBoundaryWord(const SqlToken& t)
{
    for (const char* w : kBoundaryWords)
        if (t.isWord(w))
            return true;
    return false;
}

bool isComparisonOrSeparator(const SqlToken& t)
{
    static const char* const ops[] = {",", ";", "=", "==", "<", ">", "<=", ">=", "<>", "!=", "!<", "!>"};
    for (const char* o : ops)
        if (t.isOp(o))
            return true;
    return false;
}

struct Item {
    enum Kind { Term, Plus, Minus, Operator, Boundary };
    Kind kind;
    QString text;
};

class AdditionFolder {
public:
    explicit AdditionFolder(const Tokens& t) : m_t(t) {}

    QString renderLevel(int begin, int end) const
    {
        std::vector<Item> items;
        for (int i = begin; i < end; ++i) {
            const SqlToken& tok = m_t[size_t(i)];
            if (tok.isBlank()) {
                appendBlank(items, tok.text);
                continue;
            }
            if (tok.isOp("(")) {
                const int close = matchParenBounded(i, end);
                items.push_back(Item{Item::Term, QLatin1Char('(') + renderLevel(i + 1, close) + QLatin1Char(')')});
                i = close;
                continue;
            }
            if (tok.isWord("CASE")) {
                const int close = matchCaseBounded(i, end);
                items.push_back(Item{Item::Term, QStringLiteral("CASE") + renderLevel(i + 1, close) + QStringLiteral("END")});
                i = close;
                continue;
            }
            items.push_back(classify(items, tok));
        }
        return fold(items);
    }

private:
    int matchParenBounded(int open, int end) const
    {
        const int close = matchParen(m_t, open);
        return close < 0 || close >= end ? end - 1 : close;
    }

    int matchCaseBounded(int start, int end) const
    {
        const int close = matchCase(m_t, start);
        return close < 0 || close >= end ? end - 1 : close;
    }

    static void appendBlank(std::vector<Item>& items, const QString& text)
    {
        if (items.empty())
            items.push_back(Item{Item::Boundary, text});
        else
            items.back().text += text;
    }

    static const Item* lastSignificant(const std::vector<Item>& items)
    {
        return items.empty() ? nullptr : &items.back();
    }

    static Item classify(const std::vector<Item>& items, const SqlToken& tok)
    {
        const Item* prev = lastSignificant(items);
        const bool afterOperand = prev && prev->kind == Item::Term;
        if (isBoundaryWord(tok) || isComparisonOrSeparator(tok))
            return Item{Item::Boundary, tok.text};
        if (tok.isOp("+"))
            return Item{afterOperand ? Item::Plus : Item::Operator, tok.text};
        if (tok.isOp("-"))
            return Item{afterOperand ? Item::Minus : Item::Operator, tok.text};
        if (tok.kind == Kind::Operator)
            return Item{Item::Operator, tok.text};
        if (tok.isWord("COLLATE"))
            return Item{Item::Operator, tok.text};
        // A name right after a complete operand is its alias.
        if (afterOperand && tok.kind == Kind::Word)
            return Item{Item::Boundary, tok.text};
        return Item{Item::Term, tok.text};
    }

    static QString fold(const std::vector<Item>& items)
    {
        QString out;
        QString acc;
        QString term;
        bool pendingPlus = false;
        bool hasPlus = false;
        QString plain;  // the segment as written, used when it has no "+"
        auto closeTerm = [&] {
            if (pendingPlus)
                acc = QStringLiteral("tsql_add(%1, %2)").arg(acc, term);
            else
                acc += term;
            term.clear();
        };
        auto flush = [&] {
            closeTerm();
            out += hasPlus ? acc : plain;
            acc.clear();
            plain.clear();
            pendingPlus = false;
            hasPlus = false;
        };
        for (const Item& item : items) {
            switch (item.kind) {
            case Item::Boundary:
                flush();
                out += item.text;
                continue;
            case Item::Plus:
                closeTerm();
                pendingPlus = true;
                hasPlus = true;
                break;
            case Item::Minus:
                closeTerm();
                pendingPlus = false;
                acc += item.text;
                break;
            default:
                term += item.text;
                break;
            }
            plain += item.text;
        }
        flush();
        return out;
    }

    const Tokens& m_t;
};

// ---- statement splitting ------------------------------------------------------

class BatchReader {
public:
    BatchReader(const TsqlRewriter& rewriter, Tokens t) : m_rw(rewriter), m_t(std::move(t)) {}

    std::vector<TsqlStatement> run()
    {
        std::vector<TsqlStatement> out;
        for (;;) {
            m_pos = skipSeparators(m_pos);
            if (m_pos >= int(m_t.size()))
                break;
            out.push_back(readStatement());
        }
        return out;
    }

private:
    int skipSeparators(int i) const
    {
        while (i < int(m_t.size()) && (m_t[size_t(i)].isBlank() || m_t[size_t(i)].isOp(";")))
            ++i;
        return i;
    }

    TsqlStatement readStatement()
    {
        const SqlToken& first = m_t[size_t(m_pos)];
        const int n = nextSignificant(m_t, m_pos + 1);
        if (first.isWord("SET") && isSignificantAt(m_t, n, [](const SqlToken& x) { return x.kind == Kind::Word; }))
            return readSetOption(n);
        if (first.isWord("EXEC") || first.isWord("EXECUTE"))
            return readExec(n);
        if (first.isWord("READTEXT"))
            return readReadText(n);
        const int end = statementEnd(m_pos);
        TsqlStatement s;
        s.columnTypes = columnTypeHints(slice(m_t, m_pos, end));
        s.sql = m_rw.rewriteTokens(slice(m_t, m_pos, end));
        m_pos = end;
        return s;
    }

    int statementEnd(int i) const
    {
        int depth = 0;
        for (; i < int(m_t.size()); ++i) {
            const SqlToken& tok = m_t[size_t(i)];
            depth += tok.isOp("(") ? 1 : tok.isOp(")") ? -1 : 0;
            if (depth == 0 && tok.isOp(";"))
                break;
        }
        return i;
    }

    TsqlStatement readSetOption(int optionIndex)
    {
        TsqlStatement s;
        s.kind = TsqlStatement::Kind::SetOption;
        s.option = m_t[size_t(optionIndex)].text.toUpper();
        int i = optionIndex + 1;
        QStringList values;
        for (;;) {
            const int n = nextSignificant(m_t, i);
            if (n >= int(m_t.size()))
                break;
            const SqlToken& tok = m_t[size_t(n)];
            if (tok.isOp(";") || startsStatement(tok))
                break;
            if (tok.kind == Kind::String || tok.kind == Kind::QuotedName)
                values << (tok.kind == Kind::String ? tok.stringValue() : tok.name());
            else
                values << tok.text;
            i = n + 1;
        }
        s.optionValue = values.join(QLatin1Char(' '));
        m_pos = i;
        return s;
    }

    TsqlStatement readExec(int i)
    {
        TsqlStatement s;
        s.kind = TsqlStatement::Kind::Exec;
        if (isSignificantAt(m_t, i, [](const SqlToken& x) { return x.kind == Kind::Variable; })) {
            const int eq = nextSignificant(m_t, i + 1);
            if (!isSignificantAt(m_t, eq, [](const SqlToken& x) { return x.isOp("="); }))
                throwDbError(QStringLiteral("Incorrect syntax near '%1'.").arg(m_t[size_t(i)].text), QStringLiteral("42000"), 102);
            s.returnTarget = m_t[size_t(i)].text;
            i = nextSignificant(m_t, eq + 1);
        }
        i = readProcedureName(i, s.procedure);
        const int end = statementEnd(i);
        for (const auto& [b, e] : splitArguments(m_t, i, end)) {
            if (nextSignificant(m_t, b) >= e)
                continue;
            s.arguments.push_back(readArgument(b, e));
        }
        m_pos = end;
        return s;
    }

    int readProcedureName(int i, QString& name) const
    {
        while (i < int(m_t.size())) {
            const SqlToken& tok = m_t[size_t(i)];
            if (tok.kind != Kind::Word && tok.kind != Kind::QuotedName)
                break;
            name = tok.name();
            if (i + 1 < int(m_t.size()) && m_t[size_t(i + 1)].isOp(".")) {
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        if (name.isEmpty())
            throwDbError(QStringLiteral("Incorrect syntax near 'EXEC'."), QStringLiteral("42000"), 102);
        // "name;1": the procedure's group number, always 1 here.
        if (i + 1 < int(m_t.size()) && m_t[size_t(i)].isOp(";") && m_t[size_t(i + 1)].kind == Kind::Number)
            i += 2;
        return i;
    }

    ExecArgument readArgument(int b, int e) const
    {
        ExecArgument a;
        int first = nextSignificant(m_t, b);
        if (m_t[size_t(first)].kind == Kind::Variable) {
            const int eq = nextSignificant(m_t, first + 1);
            if (eq < e && m_t[size_t(eq)].isOp("=")) {
                a.parameter = m_t[size_t(first)].name();
                first = nextSignificant(m_t, eq + 1);
            }
        }
        int last = e - 1;
        while (last > first && m_t[size_t(last)].isBlank())
            --last;
        if (m_t[size_t(last)].isWord("OUTPUT") || m_t[size_t(last)].isWord("OUT")) {
            a.output = true;
            --last;
            while (last > first && m_t[size_t(last)].isBlank())
                --last;
        }
        if (last == first && (m_t[size_t(first)].kind == Kind::Param || m_t[size_t(first)].kind == Kind::Variable))
            a.outputTarget = m_t[size_t(first)].text;
        if (!(last == first && m_t[size_t(first)].isWord("DEFAULT")))
            a.expression = m_rw.rewriteTokens(slice(m_t, first, last + 1));
        return a;
    }

    // READTEXT table.column pointer offset size
    TsqlStatement readReadText(int i)
    {
        QStringList parts;
        while (i < int(m_t.size()) && (m_t[size_t(i)].kind == Kind::Word || m_t[size_t(i)].kind == Kind::QuotedName)) {
            parts << m_t[size_t(i)].name();
            if (i + 1 < int(m_t.size()) && m_t[size_t(i + 1)].isOp("."))
                i += 2;
            else
                ++i;
        }
        QStringList operands;
        for (int k = 0; k < 3; ++k) {
            i = nextSignificant(m_t, i);
            if (i >= int(m_t.size()) || m_t[size_t(i)].isOp(";"))
                break;
            operands << m_t[size_t(i++)].text;
        }
        if (parts.size() < 2 || operands.size() != 3)
            throwDbError(QStringLiteral("Incorrect syntax near 'READTEXT'."), QStringLiteral("42000"), 102);
        const QString column = parts.last();
        const QString table = parts.at(parts.size() - 2);
        const int hint = nextSignificant(m_t, i);
        if (isSignificantAt(m_t, hint, [](const SqlToken& x) { return x.isWord("HOLDLOCK"); }))
            i = hint + 1;
        TsqlStatement s;
        s.sql = QStringLiteral("SELECT tsql_readtext(\"%1\", %3, %4) AS \"%1\" FROM \"%2\" WHERE rowid = tsql_textptr_row(%5)")
                    .arg(column, table, operands[1], operands[2], operands[0]);
        m_pos = i;
        return s;
    }

    const TsqlRewriter& m_rw;
    Tokens m_t;
    int m_pos = 0;
};

// Types of built-ins that SQLite returns untyped.
QString builtinType(const Tokens& item)
{
    QString text;
    for (const SqlToken& t : item)
        if (!t.isBlank())
            text += t.text.toUpper();
    static const QHash<QString, QString> known{
        {QStringLiteral("SYSTEM_USER"), QStringLiteral("NVARCHAR(128)")},
        {QStringLiteral("SUSER_SNAME()"), QStringLiteral("NVARCHAR(128)")},
        {QStringLiteral("CURRENT_USER"), QStringLiteral("NVARCHAR(128)")},
        {QStringLiteral("USER_NAME()"), QStringLiteral("NVARCHAR(128)")},
        {QStringLiteral("GETDATE()"), QStringLiteral("DATETIME")},
        {QStringLiteral("CURRENT_TIMESTAMP"), QStringLiteral("DATETIME")},
        {QStringLiteral("@@VERSION"), QStringLiteral("NVARCHAR(300)")},
        {QStringLiteral("@@SERVERNAME"), QStringLiteral("NVARCHAR(128)")},
        {QStringLiteral("@@TEXTSIZE"), QStringLiteral("INT")},
        {QStringLiteral("@@IDENTITY"), QStringLiteral("NUMERIC(38)")},
        {QStringLiteral("DB_NAME()"), QStringLiteral("NVARCHAR(128)")},
        {QStringLiteral("USER_ID()"), QStringLiteral("SMALLINT")},
        {QStringLiteral("APP_NAME()"), QStringLiteral("NVARCHAR(128)")},
        {QStringLiteral("HOST_NAME()"), QStringLiteral("NVARCHAR(128)")},
    };
    if (const auto it = known.find(text); it != known.end())
        return it.value();
    if (text.startsWith(QLatin1String("IS_MEMBER(")) || text.startsWith(QLatin1String("IS_SRVROLEMEMBER(")))
        return QStringLiteral("INT");
    return QString();
}

// The type a CAST(x AS type) or CONVERT(type, x) item declares.
QString castType(const Tokens& item)
{
    std::vector<int> sig;
    for (int i = 0; i < int(item.size()); ++i)
        if (!item[size_t(i)].isBlank())
            sig.push_back(i);
    if (sig.size() < 4 || !item[size_t(sig[1])].isOp("(") || matchParen(item, sig[1]) != sig.back())
        return QString();
    const int open = sig[1];
    const int close = sig.back();
    if (item[size_t(sig[0])].isWord("CONVERT")) {
        const auto args = splitArguments(item, open + 1, close);
        return args.empty() ? QString() : joinSignificantWords(item, args[0].first, args[0].second).toUpper();
    }
    if (!item[size_t(sig[0])].isWord("CAST"))
        return QString();
    int depth = 0;
    for (int i = open + 1; i < close; ++i) {
        depth += item[size_t(i)].isOp("(") ? 1 : item[size_t(i)].isOp(")") ? -1 : 0;
        if (depth == 0 && item[size_t(i)].isWord("AS"))
            return joinSignificantWords(item, i + 1, close).toUpper().remove(QLatin1Char(' '));
    }
    return QString();
}

void addHint(ColumnTypes& hints, const Tokens& t, int begin, int end)
{
    std::vector<int> sig;
    for (int i = begin; i < end; ++i)
        if (!t[size_t(i)].isBlank())
            sig.push_back(i);
    if (sig.size() < 2)
        return;
    const SqlToken& last = t[size_t(sig.back())];
    if (last.kind != Kind::Word && last.kind != Kind::QuotedName)
        return;
    const SqlToken& before = t[size_t(sig[sig.size() - 2])];
    if (before.isOp("."))
        return;
    const int exprEnd = before.isWord("AS") ? sig[sig.size() - 2] : sig.back();
    const Tokens expr = slice(t, sig.front(), exprEnd);
    QString type = castType(expr);
    if (type.isEmpty())
        type = builtinType(expr);
    if (!type.isEmpty())
        hints.insert(last.name().toLower(), type);
}

}  // namespace

ColumnTypes columnTypeHints(const std::vector<SqlToken>& t)
{
    ColumnTypes hints;
    int i = nextSignificant(t, 0);
    if (i >= int(t.size()) || !t[size_t(i)].isWord("SELECT"))
        return hints;
    int depth = 0;
    int start = i + 1;
    for (++i; i < int(t.size()); ++i) {
        const SqlToken& tok = t[size_t(i)];
        depth += tok.isOp("(") ? 1 : tok.isOp(")") ? -1 : 0;
        if (depth != 0)
            continue;
        if (tok.isOp(",") || tok.isWord("FROM") || tok.isWord("UNION")) {
            addHint(hints, t, start, i);
            start = i + 1;
            if (!tok.isOp(","))
                return hints;
        }
    }
    addHint(hints, t, start, int(t.size()));
    return hints;
}

std::vector<TsqlStatement> TsqlRewriter::rewriteBatch(const QString& batch) const
{
    return BatchReader(*this, tokenizeSql(batch)).run();
}

QString TsqlRewriter::rewriteSql(const QString& sql) const
{
    return rewriteTokens(tokenizeSql(sql));
}

QString TsqlRewriter::rewriteTokens(std::vector<SqlToken> tokens) const
{
    const Tokens expanded = Expander(m_functions, 0).run(std::move(tokens));
    return AdditionFolder(expanded).renderLevel(0, int(expanded.size())).trimmed();
}

}  // namespace tamme::db::embedded
