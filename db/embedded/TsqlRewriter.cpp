#include "db/embedded/TsqlRewriter.h"

#include "db/embedded/ExpressionTyper.h"
#include "db/embedded/FromClauseRules.h"
#include "db/embedded/GroupingRules.h"
#include "db/embedded/ServerErrors.h"
#include "db/embedded/Sqlite.h"

#include <map>

namespace tamme::db::embedded {

namespace {

using Kind = SqlToken::Kind;
using Tokens = std::vector<SqlToken>;

// Parentheses and CASE open at once; SQLite's parser gives up not far above.
constexpr int kMaxBracketNesting = 100;
constexpr int kMaxCaseNesting = 10;
// Tokens one statement may grow by when its functions are expanded in place.
constexpr size_t kExpansionBudget = 1000000;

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
const char* const kKeywordFirstArgument[] = {"DATEADD", "DATEDIFF", "DATEDIFF_BIG", "DATEPART", "DATENAME", "DATETRUNC"};

// Niladic built-ins written without parentheses.
const std::map<QString, QString>& niladicReplacements()
{
    static const std::map<QString, QString> map{
        {QStringLiteral("SYSTEM_USER"), QStringLiteral("system_user()")},
        {QStringLiteral("SESSION_USER"), QStringLiteral("user_name()")},
        {QStringLiteral("CURRENT_USER"), QStringLiteral("user_name()")},
        {QStringLiteral("USER"), QStringLiteral("user_name()")},
        {QStringLiteral("CURRENT_TIMESTAMP"), QStringLiteral("getdate()")},
    };
    return map;
}

// The session's counters are the engine's (see ExecutionState.h).
QString globalReplacement(const QString& name)
{
    const QString upper = name.toUpper();
    if (upper == QLatin1String("IDENTITY"))
        return QStringLiteral("tamme_identity()");
    if (upper == QLatin1String("ROWCOUNT"))
        return QStringLiteral("tamme_rowcount()");
    if (upper == QLatin1String("TRANCOUNT"))
        return QStringLiteral("tamme_trancount()");
    if (upper == QLatin1String("LOCK_TIMEOUT"))
        return QStringLiteral("tamme_lock_timeout()");
    if (upper == QLatin1String("ERROR"))
        return QStringLiteral("tamme_error()");
    return QStringLiteral("tsql_global('%1')").arg(upper);
}

// ---- nesting ------------------------------------------------------------------

[[noreturn]] void nestedTooDeeply()
{
    throwDbError(QStringLiteral("Some part of your SQL statement is nested too deeply. "
                                "Rewrite the query or break it up into smaller queries."),
                 QStringLiteral("42000"), 191);
}

// The server's own limits on nesting, checked before anything walks the
// statement, so that no statement can drive a walk into a stack overflow.
void checkNesting(const Tokens& t)
{
    int parens = 0;
    int cases = 0;
    for (const SqlToken& tok : t) {
        if (tok.isOp("("))
            ++parens;
        else if (tok.isOp(")"))
            parens = std::max(parens - 1, 0);
        else if (tok.isWord("CASE"))
            ++cases;
        else if (tok.isWord("END"))
            cases = std::max(cases - 1, 0);
        else
            continue;
        if (cases > kMaxCaseNesting)
            throwDbError(QStringLiteral("Case expressions may only be nested to level %1.").arg(kMaxCaseNesting),
                         QStringLiteral("42000"), 125);
        if (parens + cases > kMaxBracketNesting)
            nestedTooDeeply();
    }
}

// ---- pass 1: token rewrites -------------------------------------------------

// Rewrites the tokens in one pass over the statement: a construct that is
// replaced puts its replacement on a work list (tokens that are final, and
// ranges of the statement still to be read) instead of editing the token
// list in place, so the work stays proportional to the statement's length.
class Expander {
public:
    Expander(const FunctionLookup& functions, int depth) : m_functions(functions), m_depth(depth) {}

    Tokens run(Tokens t)
    {
        m_t = std::move(t);
        m_partner = bracketPartners(m_t);
        m_budget = kExpansionBudget + 4 * m_t.size();
        m_pendingLimits = {QString()};
        m_out.reserve(m_t.size());
        m_work.push_back(Piece{0, int(m_t.size()), std::nullopt});
        while (!m_work.empty()) {
            Piece p = std::move(m_work.back());
            m_work.pop_back();
            if (p.token)
                put(std::move(*p.token));
            else
                readRange(p.begin, p.end);
        }
        appendLimit(m_pendingLimits.front());
        return std::move(m_out);
    }

private:
    // A final token, or the range [begin, end) of the statement still to be read.
    struct Piece {
        int begin = 0;
        int end = 0;
        std::optional<SqlToken> token;
    };
    using Pieces = std::vector<Piece>;

    static Piece finalToken(SqlToken tok) { return Piece{0, 0, std::move(tok)}; }
    static Piece range(int begin, int end) { return Piece{begin, end, std::nullopt}; }

    // Queues the pieces to be handled next, in their order.
    void queue(Pieces pieces)
    {
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
            m_work.push_back(std::move(*it));
    }

    void readRange(int begin, int end)
    {
        for (int i = begin; i < end;) {
            i = readAt(i, end);
            if (i < 0)
                return;  // the rest of the range went to the work list
        }
    }

    // Emits the construct at i; answers where reading goes on, -1 when the rest was queued.
    int readAt(int i, int end)
    {
        const SqlToken& tok = m_t[size_t(i)];
        switch (tok.kind) {
        case Kind::QuotedName:
            if (tok.name().compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0 && ownerPrefix(i, end))
                return i + 2;
            put(quotedAsWord(tok));
            return i + 1;
        case Kind::String:
            put(tok);  // an N'' literal keeps its N: the second pass types it nvarchar
            return i + 1;
        case Kind::Number:
            if (tok.text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
                const QString hex = tok.text.mid(2);
                put(SqlToken{Kind::Number, QStringLiteral("X'%1'").arg(hex.size() % 2 ? QLatin1Char('0') + hex : hex)});
            } else {
                put(tok);
            }
            return i + 1;
        case Kind::Global:
            putAll(tokenizeSql(globalReplacement(tok.name())));
            return i + 1;
        case Kind::Word:
            return readWord(i, end);
        default:
            if (tok.isOp("{"))
                return readOdbcEscape(i, end);
            // $12.50: a money constant.
            if (tok.isOp("$") && i + 1 < end && m_t[size_t(i + 1)].kind == Kind::Number
                && !m_t[size_t(i + 1)].text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
                putAll(tokenizeSql(QStringLiteral("tsql_convert('MONEY', %1)").arg(m_t[size_t(i + 1)].text)));
                return i + 2;
            }
            put(tok);
            return i + 1;
        }
    }

    // { d 'yyyy-mm-dd' } and { ts 'yyyy-mm-dd hh:mm:ss' }: the ODBC escapes of
    // a datetime. The others ({ t }, whose date is today's, { fn }, { call },
    // { oj }) are refused by name.
    int readOdbcEscape(int i, int end)
    {
        const int kind = nextSignificantBefore(i + 1, end);
        const int value = nextSignificantBefore(kind + 1, end);
        const int close = nextSignificantBefore(value + 1, end);
        const bool shape = close < end && m_t[size_t(kind)].kind == Kind::Word && m_t[size_t(value)].kind == Kind::String
            && m_t[size_t(close)].isOp("}");
        const bool dateTime = shape && (m_t[size_t(kind)].isWord("d") || m_t[size_t(kind)].isWord("ts"));
        if (!dateTime) {
            const QString word = kind < end && m_t[size_t(kind)].kind == Kind::Word ? m_t[size_t(kind)].text.toLower() : QString();
            refuseConstruct(QStringLiteral("{%1 ...} (ODBC escape sequences)").arg(word));
        }
        queue({finalToken(word(QStringLiteral("tsql_convert"))), finalToken(op(QStringLiteral("("))),
               finalToken(stringLiteral(QStringLiteral("DATETIME"))), finalToken(op(QStringLiteral(","))),
               finalToken(m_t[size_t(value)]), finalToken(op(QStringLiteral(")"))), range(close + 1, end)});
        return -1;
    }

    int readWord(int i, int end)
    {
        const SqlToken& tok = m_t[size_t(i)];
        const QString upper = tok.text.toUpper();
        if (upper == QLatin1String("CASE"))
            if (const int searched = simpleCaseAsSearched(i, end); searched != 0)
                return searched;
        const int n = nextSignificantBefore(i + 1, end);
        const bool call = n < end && m_t[size_t(n)].isOp("(");
        if (upper == QLatin1String("DBO") && ownerPrefix(i, end))
            return i + 2;
        if (upper == QLatin1String("WITH")) {
            if (const int close = tableHintEnd(n, end); close >= 0) {
                put(space());
                return close + 1;
            }
        }
        if (!call)
            return readPlainWord(i, n, end);
        const int close = m_partner[size_t(n)];
        if (close < 0 || close >= end)
            throwDbError(QStringLiteral("Incorrect syntax near '%1'.").arg(tok.text), QStringLiteral("42000"), 102);
        if (upper == QLatin1String("CONVERT") || upper == QLatin1String("TRY_CONVERT"))
            return rewriteConvert(n, close, end, convertFunction(upper));
        if ((upper == QLatin1String("CAST") || upper == QLatin1String("TRY_CAST")) && rewriteCast(n, close, end, convertFunction(upper)))
            return -1;
        if (upper == QLatin1String("TEXTPTR"))
            return rewriteTextPointer(n, close, end);
        if (upper == QLatin1String("TRIM") && !afterDot())
            if (const int from = trimFrom(n, close); from >= 0)
                return rewriteTrim(n, from, close, end);
        if (upper == QLatin1String("SCOPE_IDENTITY")) {
            put(word(QStringLiteral("tamme_scope_identity")));
            return i + 1;
        }
        // LEFT( and RIGHT( are the functions; LEFT and RIGHT before JOIN or OUTER join.
        if ((upper == QLatin1String("LEFT") || upper == QLatin1String("RIGHT")) && !afterDot()) {
            put(word(QLatin1Char('"') + upper.toLower() + QLatin1Char('"')));
            return i + 1;
        }
        for (const char* f : kKeywordFirstArgument)
            if (upper == QLatin1String(f))
                return quoteFirstArgument(i, n, close, end);
        // A scalar function of the database is called with its owner ("dbo.f(...)"); a table function may be called without.
        if (m_functions && !afterDot())
            if (const auto fn = m_functions(tok.text); fn && (fn->isTable || ownerWrittenBefore(i)))
                return inlineFunction(tok, n, close, end, *fn);
        if (upper == QLatin1String("TOP") && isTopPosition())
            return readTop(i, end) + 1;
        put(tok);
        return i + 1;
    }

    int readPlainWord(int i, int n, int end)
    {
        const SqlToken& tok = m_t[size_t(i)];
        const QString upper = tok.text.toUpper();
        const auto& niladic = niladicReplacements();
        if (const auto it = niladic.find(upper); it != niladic.end() && !afterDot() && !namesPrincipal()) {
            putAll(tokenizeSql(it->second));
            return i + 1;
        }
        if (upper == QLatin1String("TOP") && isTopPosition())
            return readTop(i, end) + 1;
        if (isJoinHint(upper, n, end))
            return i + 1;  // a hint of the plan: the rows are the same
        // "ON DELETE NO ACTION" of a foreign key is no DELETE statement.
        const bool action = lastEmitted() && lastEmitted()->isWord("ON");
        put(tok);
        const SqlToken* next = n < end ? &m_t[size_t(n)] : nullptr;
        if (upper == QLatin1String("INSERT") && !(next && next->isWord("INTO"))) {
            put(space());
            put(word(QStringLiteral("INTO")));
        } else if (upper == QLatin1String("DELETE") && !action && next && next->kind == Kind::Word && !next->isWord("FROM")) {
            put(space());
            put(word(QStringLiteral("FROM")));
        }
        return i + 1;
    }

    // Every token put out passes here: a "TOP n" read earlier becomes the
    // LIMIT of the query that the matching ')' (or the end) closes.
    void put(SqlToken tok)
    {
        if (tok.isOp("(")) {
            m_pendingLimits.emplace_back();
        } else if (tok.isOp(")") && m_pendingLimits.size() > 1) {
            appendLimit(m_pendingLimits.back());
            m_pendingLimits.pop_back();
        }
        m_out.push_back(std::move(tok));
        if (m_out.size() > m_budget)
            throwDbError(QStringLiteral("Internal error: An expression services limit has been reached. "
                                        "Please look for potentially complex expressions in your query, and try to simplify them."),
                         QStringLiteral("42000"), 8632);
    }

    void putAll(Tokens tokens)
    {
        for (SqlToken& tok : tokens)
            put(std::move(tok));
    }

    void appendLimit(const QString& limit)
    {
        if (limit.isEmpty())
            return;
        m_out.push_back(space());
        m_out.push_back(word(QStringLiteral("LIMIT")));
        m_out.push_back(space());
        for (SqlToken& tok : tokenizeSql(limit))
            m_out.push_back(std::move(tok));
    }

    int nextSignificantBefore(int i, int end) const
    {
        while (i < end && m_t[size_t(i)].isBlank())
            ++i;
        return i;
    }

    // INNER LOOP JOIN, LEFT OUTER HASH JOIN, ...: LOOP, HASH, MERGE and REMOTE between the kind of a join and JOIN.
    bool isJoinHint(const QString& upper, int n, int end) const
    {
        const bool hint = upper == QLatin1String("LOOP") || upper == QLatin1String("HASH") || upper == QLatin1String("MERGE")
            || upper == QLatin1String("REMOTE");
        const SqlToken* last = lastEmitted();
        return hint && n < end && m_t[size_t(n)].isWord("JOIN") && last
            && (last->isWord("INNER") || last->isWord("OUTER") || last->isWord("LEFT") || last->isWord("RIGHT")
                || last->isWord("FULL"));
    }

    const SqlToken* lastEmitted() const
    {
        for (auto it = m_out.rbegin(); it != m_out.rend(); ++it)
            if (!it->isBlank())
                return &*it;
        return nullptr;
    }

    bool isTopPosition() const
    {
        const SqlToken* last = lastEmitted();
        return last && (last->isWord("SELECT") || last->isWord("DISTINCT") || last->isWord("ALL"));
    }

    // "CREATE USER", "GRANT ... TO USER": the word names a principal, not the function.
    bool namesPrincipal() const
    {
        const SqlToken* last = lastEmitted();
        for (const char* w : {"CREATE", "ALTER", "DROP", "AS", "TO", "FOR", "GRANT", "DENY", "REVOKE"})
            if (last && last->isWord(w))
                return true;
        return false;
    }

    bool afterDot() const
    {
        const SqlToken* last = lastEmitted();
        return last && last->isOp(".");
    }

    static SqlToken quotedAsWord(const SqlToken& tok)
    {
        QString name = tok.name();
        return SqlToken{Kind::Word, QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"')};
    }

    bool ownerWrittenBefore(int i) const
    {
        return i >= 2 && m_t[size_t(i - 1)].isOp(".")
            && m_t[size_t(i - 2)].name().compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0;
    }

    // "dbo.name": the owner and its dot go, the name stays.
    bool ownerPrefix(int i, int end) const
    {
        return i + 2 < end && m_t[size_t(i + 1)].isOp(".")
            && (m_t[size_t(i + 2)].kind == Kind::Word || m_t[size_t(i + 2)].kind == Kind::QuotedName);
    }

    // "name WITH (NOLOCK)": the index of the hint's ')', -1 when WITH is no table hint.
    int tableHintEnd(int open, int end) const
    {
        const SqlToken* before = lastEmitted();
        if (!before || before->kind != Kind::Word || open >= end || !m_t[size_t(open)].isOp("("))
            return -1;
        const int first = nextSignificantBefore(open + 1, end);
        const int close = m_partner[size_t(open)];
        if (first >= end || !isTableHint(m_t[size_t(first)]) || close < 0 || close >= end)
            return -1;
        return close;
    }

    // Reads "TOP n" or "TOP (expr)"; returns the index of its last token.
    int readTop(int i, int end)
    {
        const int n = nextSignificantBefore(i + 1, end);
        if (n >= end)
            throwDbError(QStringLiteral("Incorrect syntax near 'TOP'."), QStringLiteral("42000"), 102);
        QString& limit = m_pendingLimits.back();
        if (m_t[size_t(n)].isOp("(")) {
            const int close = m_partner[size_t(n)];
            if (close < 0 || close >= end)
                throwDbError(QStringLiteral("Incorrect syntax near 'TOP'."), QStringLiteral("42000"), 102);
            // A count in parentheses is an expression: SQLite would read a negative one as no limit.
            limit = QStringLiteral("tamme_top") + joinText(m_t, n, close + 1);
            return close;
        }
        // Without parentheses TOP takes only a number.
        if (m_t[size_t(n)].kind != Kind::Number)
            throwDbError(QStringLiteral("Incorrect syntax near '%1'.").arg(m_t[size_t(n)].text), QStringLiteral("42000"), 102);
        limit = m_t[size_t(n)].text;
        return n;
    }

    // Ranges [begin, end) of the comma-separated arguments of the group open..close.
    std::vector<std::pair<int, int>> arguments(int open, int close) const
    {
        std::vector<std::pair<int, int>> out;
        int start = open + 1;
        for (int i = open + 1; i < close; ++i) {
            const SqlToken& tok = m_t[size_t(i)];
            if (tok.isOp("(") && m_partner[size_t(i)] > i) {
                i = m_partner[size_t(i)];
            } else if (tok.isOp(",")) {
                out.emplace_back(start, i);
                start = i + 1;
            }
        }
        if (start < close || !out.empty())
            out.emplace_back(start, close);
        return out;
    }

    // The engine's conversion: TRY_CAST and TRY_CONVERT answer Null where the conversion fails.
    static QString convertFunction(const QString& upper)
    {
        return upper.startsWith(QLatin1String("TRY_")) ? QStringLiteral("tsql_try_convert") : QStringLiteral("tsql_convert");
    }

    // CONVERT(type, expr[, style]) -> tsql_convert('type', expr[, style])
    int rewriteConvert(int open, int close, int end, const QString& function)
    {
        const auto args = arguments(open, close);
        if (args.size() < 2 || args.size() > 3)
            throwDbError(QStringLiteral("The convert function requires 2 to 3 arguments."), QStringLiteral("42000"), 174);
        queue({finalToken(word(function)), finalToken(op(QStringLiteral("("))),
               finalToken(stringLiteral(joinSignificantWords(m_t, args[0].first, args[0].second))),
               finalToken(op(QStringLiteral(","))), range(args[1].first, end)});
        return -1;
    }

    // CAST(expr AS type) -> tsql_convert('type', expr): the server's conversion, not SQLite's.
    bool rewriteCast(int open, int close, int end, const QString& function)
    {
        for (int j = open + 1; j < close; ++j) {
            const SqlToken& tok = m_t[size_t(j)];
            if (tok.isOp("(") && m_partner[size_t(j)] > j) {
                j = m_partner[size_t(j)];
                continue;
            }
            if (!tok.isWord("AS"))
                continue;
            const QString type = joinSignificantWords(m_t, j + 1, close);
            if (type.isEmpty())
                throwDbError(QStringLiteral("Incorrect syntax near ')'."), QStringLiteral("42000"), 102);
            queue({finalToken(word(function)), finalToken(op(QStringLiteral("("))),
                   finalToken(stringLiteral(type)), finalToken(op(QStringLiteral(","))), range(open + 1, j),
                   finalToken(op(QStringLiteral(")"))), range(close + 1, end)});
            return true;
        }
        return false;
    }

    // CASE x WHEN a THEN ... is CASE WHEN (x) = (a) THEN ..., as the server
    // reads it: each WHEN compares with = (the text converted to the other
    // side's type, in the collation), and x is evaluated for each.
    // Answers 0 when the CASE is a searched one already.
    int simpleCaseAsSearched(int i, int end)
    {
        const int close = m_partner[size_t(i)];
        const int first = nextSignificantBefore(i + 1, end);
        if (close < 0 || close >= end || first >= close || m_t[size_t(first)].isWord("WHEN"))
            return 0;
        std::vector<int> clauses;  // the CASE's own WHEN, THEN and ELSE
        for (int k = first; k < close; ++k) {
            const SqlToken& t = m_t[size_t(k)];
            if ((t.isOp("(") || t.isWord("CASE")) && m_partner[size_t(k)] > k)
                k = m_partner[size_t(k)];
            else if (t.isWord("WHEN") || t.isWord("THEN") || t.isWord("ELSE"))
                clauses.push_back(k);
        }
        if (clauses.empty() || !m_t[size_t(clauses.front())].isWord("WHEN"))
            return 0;
        Pieces pieces{finalToken(m_t[size_t(i)])};
        for (size_t c = 0; c < clauses.size(); ++c) {
            const int at = clauses[c];
            const int next = c + 1 < clauses.size() ? clauses[c + 1] : close;
            if (!m_t[size_t(at)].isWord("WHEN")) {
                pieces.push_back(range(at, next));
                continue;
            }
            for (Piece& p : Pieces{finalToken(space()), finalToken(m_t[size_t(at)]), finalToken(space()), finalToken(op(QStringLiteral("("))),
                                   range(first, clauses.front()), finalToken(op(QStringLiteral(")"))), finalToken(space()),
                                   finalToken(op(QStringLiteral("="))), finalToken(space()), finalToken(op(QStringLiteral("("))),
                                   range(at + 1, next), finalToken(op(QStringLiteral(")"))), finalToken(space())})
                pieces.push_back(std::move(p));
        }
        pieces.push_back(range(close, end));
        queue(std::move(pieces));
        return -1;
    }

    // The FROM of TRIM([LEADING | TRAILING | BOTH] [characters] FROM text), -1 when it has none.
    int trimFrom(int open, int close) const
    {
        for (int k = open + 1; k < close; ++k) {
            if (m_t[size_t(k)].isOp("(") && m_partner[size_t(k)] > k)
                k = m_partner[size_t(k)];
            else if (m_t[size_t(k)].isWord("FROM"))
                return k;
        }
        return -1;
    }

    // TRIM([LEADING | TRAILING | BOTH] [characters] FROM text) -> tsql_trim(text, characters, 'LEADING'):
    // the characters (blanks when none are named) taken off the text's ends.
    int rewriteTrim(int open, int from, int close, int end)
    {
        int first = nextSignificantBefore(open + 1, from);
        QString side = QStringLiteral("BOTH");
        if (first < from && (m_t[size_t(first)].isWord("LEADING") || m_t[size_t(first)].isWord("TRAILING") || m_t[size_t(first)].isWord("BOTH"))) {
            side = m_t[size_t(first)].text.toUpper();
            first = nextSignificantBefore(first + 1, from);
        }
        Pieces pieces{finalToken(word(QStringLiteral("tsql_trim"))), finalToken(op(QStringLiteral("("))), range(from + 1, close),
                      finalToken(op(QStringLiteral(",")))};
        if (first < from)
            pieces.push_back(range(first, from));
        else
            pieces.push_back(finalToken(stringLiteral(QStringLiteral(" "))));
        pieces.push_back(finalToken(op(QStringLiteral(","))));
        pieces.push_back(finalToken(stringLiteral(side)));
        pieces.push_back(finalToken(op(QStringLiteral(")"))));
        pieces.push_back(range(close + 1, end));
        queue(std::move(pieces));
        return -1;
    }

    // TEXTPTR(col) -> tsql_textptr(rowid, col): the pointer names the row.
    int rewriteTextPointer(int open, int close, int end)
    {
        QString qualifier;
        for (int k = open + 1; k + 1 < close; ++k) {
            if (!m_t[size_t(k + 1)].isOp("."))
                continue;
            const SqlToken& name = m_t[size_t(k)];
            const bool owner = name.name().compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0;
            qualifier = owner ? QString() : (name.kind == Kind::QuotedName ? quotedAsWord(name).text : name.text) + QLatin1Char('.');
        }
        Pieces pieces;
        for (SqlToken& tok : tokenizeSql(QStringLiteral("tsql_textptr(%1rowid, ").arg(qualifier)))
            pieces.push_back(finalToken(std::move(tok)));
        pieces.push_back(range(open + 1, end));
        queue(std::move(pieces));
        return -1;
    }

    // DATEADD(day, ...) -> DATEADD('day', ...)
    int quoteFirstArgument(int i, int open, int close, int end)
    {
        const auto args = arguments(open, close);
        const QString part = args.empty() ? QString() : joinSignificantWords(m_t, args[0].first, args[0].second);
        put(m_t[size_t(i)]);
        if (args.empty() || part.startsWith(QLatin1Char('\'')))
            return i + 1;
        queue({range(i + 1, args[0].first), finalToken(stringLiteral(part)), range(args[0].second, end)});
        return -1;
    }

    // The function's body in parentheses, each parameter replaced by its
    // argument in parentheses; the arguments are read in turn as they come.
    int inlineFunction(const SqlToken& name, int open, int close, int end, const InlineFunction& fn)
    {
        if (m_depth > 16)
            throwDbError(QStringLiteral("Maximum function nesting level exceeded (limit 16)."), QStringLiteral("42000"), 217);
        const auto args = arguments(open, close);
        if (args.size() != fn.parameters.size())
            throwDbError(QStringLiteral("An insufficient number of arguments were supplied for the procedure or function %1.")
                             .arg(name.text), QStringLiteral("42000"), 313);
        Tokens body = Expander(m_functions, m_depth + 1).run(tokenizeSql(fn.body));
        Pieces pieces{finalToken(op(QStringLiteral("(")))};
        for (SqlToken& tok : body) {
            const int arg = tok.kind == Kind::Variable ? parameterIndex(fn, tok.name()) : -1;
            if (arg < 0) {
                pieces.push_back(finalToken(std::move(tok)));
                continue;
            }
            pieces.push_back(finalToken(op(QStringLiteral("("))));
            pieces.push_back(range(args[size_t(arg)].first, args[size_t(arg)].second));
            pieces.push_back(finalToken(op(QStringLiteral(")"))));
        }
        pieces.push_back(finalToken(op(QStringLiteral(")"))));
        pieces.push_back(range(close + 1, end));
        queue(std::move(pieces));
        return -1;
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
    Tokens m_t;
    std::vector<int> m_partner;
    Tokens m_out;
    std::vector<Piece> m_work;
    std::vector<QString> m_pendingLimits;
    size_t m_budget = 0;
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
        {QStringLiteral("SCOPE_IDENTITY()"), QStringLiteral("NUMERIC(38)")},
        {QStringLiteral("@@ROWCOUNT"), QStringLiteral("INT")},
        {QStringLiteral("@@TRANCOUNT"), QStringLiteral("INT")},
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
    // A CAST or CONVERT item is left to the expression typer, which knows the
    // type's synonyms and alias types (DEC, SYSNAME) and their sizes.
    const QString type = builtinType(expr);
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

QString TsqlRewriter::rewriteSql(const QString& sql, const VariableTypes* variables, ColumnTypes* columnTypes) const
{
    return rewriteTokens(tokenizeSql(sql), variables, columnTypes);
}

QString TsqlRewriter::rewriteTokens(std::vector<SqlToken> tokens, const VariableTypes* variables, ColumnTypes* columnTypes,
                                    QSet<QString>* unnamed) const
{
    checkNesting(tokens);
    tokens = withRecursionLimit(writesThroughCommonTables(std::move(tokens)));
    const Tokens expanded = Expander(m_functions, 0).run(withDerivedColumnNames(std::move(tokens)));
    checkGrouping(expanded, m_schema);
    TypedSql typed = typeExpressions(expanded, m_schema, variables);
    if (columnTypes)
        for (auto it = typed.columnTypes.cbegin(); it != typed.columnTypes.cend(); ++it)
            if (!columnTypes->contains(it.key()))
                columnTypes->insert(it.key(), it.value());
    if (unnamed)
        *unnamed = std::move(typed.unnamedColumns);
    return typed.sql;
}

}  // namespace tamme::db::embedded
