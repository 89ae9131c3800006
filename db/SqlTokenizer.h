#pragma once
// A tokenizer for the T-SQL the program sends: it keeps string literals,
// quoted names and comments whole, so that parameter markers and rewrites
// never touch text inside them.

#include <QString>

#include <functional>
#include <vector>

namespace tamme::db {

struct SqlToken {
    enum class Kind {
        Space,       // blanks and line breaks
        Comment,     // -- line or /* block */
        Word,        // identifier or keyword
        QuotedName,  // [name] or "name"
        String,      // 'text' or N'text'
        Number,      // 12, 1.5, 0x1F
        Param,       // :Name
        Variable,    // @Name
        Global,      // @@Name
        Operator     // punctuation and operators (<=, <>, ||, ...)
    };
    Kind kind = Kind::Space;
    QString text;  // as written

    bool is(Kind k) const { return kind == k; }
    bool isWord(const char* word) const;     // a Word equal to word, ignoring case
    bool isOp(const char* op) const;         // an Operator equal to op
    bool isBlank() const { return kind == Kind::Space || kind == Kind::Comment; }
    QString name() const;                    // Param/Variable/Global without its markers; QuotedName unquoted
    QString stringValue() const;             // a String's content with '' undoubled
};

std::vector<SqlToken> tokenizeSql(const QString& sql);

// Names of the ":Name" markers in order of first appearance (duplicates once).
std::vector<QString> sqlParameterNames(const QString& sql);

// The text with every ":Name" marker replaced by what the callback returns for it.
QString replaceSqlParameters(const QString& sql, const std::function<QString(const QString&)>& replacement);

}  // namespace tamme::db
