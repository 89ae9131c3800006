#include "db/embedded/WindowRules.h"

#include "db/Database.h"
#include "db/embedded/QueryReader.h"
#include "db/embedded/ServerErrors.h"

namespace tamme::db::embedded {

namespace {

// Functions whose window must be ordered; the first ones of them take no frame either.
const char* const kUnframed[] = {"ROW_NUMBER", "RANK", "DENSE_RANK", "NTILE", "LAG", "LEAD", "PERCENT_RANK", "CUME_DIST"};
const char* const kFramedOrdered[] = {"FIRST_VALUE", "LAST_VALUE"};

bool isOneOf(const SqlToken& t, const auto& words)
{
    for (const char* w : words)
        if (t.isWord(w))
            return true;
    return false;
}

[[noreturn]] void fail(int number, const QString& text)
{
    throw DbException(text, QStringLiteral("42000"), number);
}

class Windows : public QueryReader {
public:
    explicit Windows(const Tokens& t) : QueryReader(t, nullptr) {}

    void run()
    {
        for (int i = 0; i < m_n; ++i)
            if (at(i).isWord("SELECT"))
                m_queries.push_back(clauses(i));
        for (int open = 0; open < m_n; ++open) {
            const int close = at(open).isOp("(") ? m_partner[size_t(open)] : -1;
            const int over = close < 0 ? -1 : sig(close + 1);
            const int name = previous(open);
            if (over < 0 || !at(over).isWord("OVER") || !isNameToken(at(name)))
                continue;
            if (!inSelectListOrOrder(over))
                fail(4108, QStringLiteral("Windowed functions can only appear in the SELECT or ORDER BY clauses."));
            checkCall(name, open, over);
        }
    }

private:
    // The innermost query around the OVER decides: its select list or its ORDER BY.
    bool inSelectListOrOrder(int over) const
    {
        const Query* inner = nullptr;
        for (const Query& q : m_queries)
            if (q.select < over && over < q.end && (!inner || q.select > inner->select))
                inner = &q;
        if (!inner)
            return false;
        return (inner->listBegin <= over && over < inner->listEnd)
            || (inner->orderBegin >= 0 && inner->orderBegin <= over && over < inner->orderEnd);
    }

    // What an OVER clause holds at its own level.
    struct Window {
        int orderBegin = -1, orderEnd = -1;  // its ORDER BY items
        int frame = -1;                      // ROWS or RANGE
        int frameEnd = -1;
    };

    Window readWindow(int begin, int end) const
    {
        Window w;
        for (int k = begin; k < end; ++k) {
            if (at(k).isOp("(")) {
                k = after(k, end) - 1;
                if (k < 0)
                    break;
                continue;
            }
            if (at(k).isWord("GROUPS") || at(k).isWord("EXCLUDE"))
                refuseConstruct(at(k).text.toUpper() + QStringLiteral(" (in a window frame)"));
            if (at(k).isWord("ORDER") && at(sig(k + 1)).isWord("BY")) {
                w.orderBegin = sig(k + 1) + 1;
                w.orderEnd = end;
            } else if ((at(k).isWord("ROWS") || at(k).isWord("RANGE")) && w.frame < 0) {
                w.frame = k;
                w.frameEnd = end;
                if (w.orderBegin >= 0)
                    w.orderEnd = k;
            }
        }
        return w;
    }

    void checkCall(int name, int open, int over) const
    {
        const SqlToken& function = at(name);
        if (at(sig(open + 1)).isWord("DISTINCT"))
            fail(10759, QStringLiteral("Use of DISTINCT is not allowed with the OVER clause."));
        const int windowOpen = sig(over + 1);
        const int windowEnd = at(windowOpen).isOp("(") ? after(windowOpen, m_n) : -1;
        if (windowEnd < 0)
            return;  // a syntax error of its own
        const Window w = readWindow(windowOpen + 1, windowEnd - 1);
        const bool unframed = isOneOf(function, kUnframed);
        const QString upper = function.text.toUpper();
        if ((unframed || isOneOf(function, kFramedOrdered)) && w.orderBegin < 0)
            fail(4112, QStringLiteral("The function '%1' must have an OVER clause with ORDER BY.").arg(upper));
        if (unframed && w.frame >= 0)
            fail(10752, QStringLiteral("The function '%1' may not have a window frame.").arg(upper));
        if (w.orderBegin >= 0)
            for (const auto& [b, e] : items(w.orderBegin, w.orderEnd))
                if (const int next = sig(sig(b) + 1);
                    at(sig(b)).kind == SqlToken::Kind::Number && (next >= e || at(next).isWord("ASC") || at(next).isWord("DESC")))
                    fail(5308, QStringLiteral("Windowed functions, aggregates and NEXT VALUE FOR functions do not support "
                                              "integer indices as ORDER BY clause expressions."));
        checkFrame(w);
        if ((function.isWord("LAG") || function.isWord("LEAD")) && at(nextArgument(open)).isOp("-"))
            refuseConstruct(upper + QStringLiteral(" with a negative offset"));
    }

    // SQLite takes a frame without an order, and RANGE with a distance of
    // values; the server has neither.
    void checkFrame(const Window& w) const
    {
        if (w.frame < 0)
            return;
        if (w.orderBegin < 0)
            refuseConstruct(at(w.frame).text.toUpper() + QStringLiteral(" without ORDER BY (in a window frame)"));
        if (!at(w.frame).isWord("RANGE"))
            return;
        for (int k = w.frame + 1; k < w.frameEnd; ++k)
            if (at(k).isWord("PRECEDING") || at(k).isWord("FOLLOWING"))
                if (!at(previous(k)).isWord("UNBOUNDED"))
                    refuseConstruct(QStringLiteral("RANGE with a distance (in a window frame)"));
    }

    // The first significant token of a call's second argument; the end when it has none.
    int nextArgument(int open) const
    {
        const int close = after(open, m_n) - 1;
        for (int k = open + 1; k < close; ++k) {
            if (at(k).isOp("(")) {
                k = after(k, close + 1) - 1;
                if (k < 0)
                    break;
            } else if (at(k).isOp(",")) {
                return sig(k + 1);
            }
        }
        return m_n;
    }

    std::vector<Query> m_queries;
};

}  // namespace

void checkWindowRules(const std::vector<SqlToken>& tokens)
{
    Windows(tokens).run();
}

}  // namespace tamme::db::embedded
