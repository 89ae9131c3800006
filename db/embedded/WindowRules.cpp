#include "db/embedded/WindowRules.h"

#include "db/Database.h"
#include "db/embedded/QueryReader.h"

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

    void checkCall(int name, int open, int over) const
    {
        const SqlToken& function = at(name);
        if (at(sig(open + 1)).isWord("DISTINCT"))
            fail(10759, QStringLiteral("Use of DISTINCT is not allowed with the OVER clause."));
        const bool unframed = isOneOf(function, kUnframed);
        if (!unframed && !isOneOf(function, kFramedOrdered))
            return;
        const int windowOpen = sig(over + 1);
        const int windowEnd = at(windowOpen).isOp("(") ? after(windowOpen, m_n) : -1;
        if (windowEnd < 0)
            return;  // a syntax error of its own
        bool ordered = false;
        bool framed = false;
        for (int k = windowOpen + 1; k < windowEnd - 1; ++k) {
            if (at(k).isOp("(")) {
                k = after(k, m_n) - 1;
                continue;
            }
            ordered = ordered || (at(k).isWord("ORDER") && at(sig(k + 1)).isWord("BY"));
            framed = framed || at(k).isWord("ROWS") || at(k).isWord("RANGE");
        }
        const QString upper = function.text.toUpper();
        if (!ordered)
            fail(4112, QStringLiteral("The function '%1' must have an OVER clause with ORDER BY.").arg(upper));
        if (unframed && framed)
            fail(10752, QStringLiteral("The function '%1' may not have a window frame.").arg(upper));
    }

    std::vector<Query> m_queries;
};

}  // namespace

void checkWindowRules(const std::vector<SqlToken>& tokens)
{
    Windows(tokens).run();
}

}  // namespace tamme::db::embedded
