#pragma once
// Reading a statement's T-SQL tokens by position: the next significant
// token, words and operators at an index, matching parentheses, names with
// an owner, and comma-separated items; and making tokens to put in place.

#include "db/SqlTokenizer.h"

#include <utility>
#include <vector>

namespace tamme::db::embedded {

using Tokens = std::vector<SqlToken>;

class TokenView {
public:
    explicit TokenView(const Tokens& tokens) : m_t(tokens), m_n(int(tokens.size())) {}

    int size() const { return m_n; }

    // The first index from i that holds no blank or comment (size() when none).
    int sig(int i) const
    {
        while (i < m_n && m_t[size_t(i)].isBlank())
            ++i;
        return i;
    }
    const SqlToken& at(int i) const
    {
        static const SqlToken none;
        return i >= 0 && i < m_n ? m_t[size_t(i)] : none;
    }
    bool wordAt(int i, const char* w) const { return at(i).isWord(w); }
    bool opAt(int i, const char* o) const { return at(i).isOp(o); }
    bool isName(int i) const
    {
        return at(i).kind == SqlToken::Kind::Word || at(i).kind == SqlToken::Kind::QuotedName;
    }

    // The ')' that closes the '(' at open; size() when none does.
    int matchParen(int open) const;
    // A possibly owner-qualified name from i ("dbo.[X]"): its last part, and the index after it.
    int readName(int i, QString& name) const;
    // Ranges [begin, end) of the comma-separated items between begin and end,
    // commas inside parentheses and CASE ... END left alone.
    std::vector<std::pair<int, int>> items(int begin, int end) const;
    // The tokens [begin, end) appended to out.
    void append(Tokens& out, int begin, int end) const;

private:
    const Tokens& m_t;
    int m_n;
};

// Tokens to put in place.
namespace make {
inline SqlToken word(const QString& text) { return SqlToken{SqlToken::Kind::Word, text}; }
inline SqlToken op(const QString& text) { return SqlToken{SqlToken::Kind::Operator, text}; }
inline SqlToken space() { return SqlToken{SqlToken::Kind::Space, QStringLiteral(" ")}; }
SqlToken stringLiteral(const QString& value);
SqlToken quotedName(const QString& name);
}  // namespace make

}  // namespace tamme::db::embedded
