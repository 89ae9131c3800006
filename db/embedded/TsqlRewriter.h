#pragma once
// Turns one T-SQL statement or expression into the SQL SQLite runs, token by
// token (string literals stay intact).

#include "db/SqlTokenizer.h"
#include "db/embedded/ExpressionTyper.h"
#include "db/embedded/Schema.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tamme::db::embedded {

// A scalar or table function kept in the database, expanded in place.
struct InlineFunction {
    std::vector<QString> parameters;  // names without '@', in order
    QString body;                     // the expression (scalar) or SELECT (table)
    bool isTable = false;
};
using FunctionLookup = std::function<std::optional<InlineFunction>(const QString& name)>;

// Result columns that SQLite cannot type (expressions) by lower-cased name:
// the type a CAST/CONVERT gives them, or the type of a built-in.
ColumnTypes columnTypeHints(const std::vector<SqlToken>& tokens);

class TsqlRewriter {
public:
    // schema: the declared types of the database's columns (may be null).
    explicit TsqlRewriter(FunctionLookup functions = {}, const Schema* schema = nullptr)
        : m_functions(std::move(functions)), m_schema(schema)
    {
    }
    // One expression or statement (a batch is split into them by Script.h).
    // Throws DbException on text it cannot read.
    // variables: the declared types of the variables it may use; columnTypes
    // gets the types of the computed result columns it does not hold yet;
    // unnamed the names SQLite gives the result columns the server leaves
    // without one (expressions without an alias).
    QString rewriteSql(const QString& sql, const VariableTypes* variables = nullptr, ColumnTypes* columnTypes = nullptr) const;
    QString rewriteTokens(std::vector<SqlToken> tokens, const VariableTypes* variables = nullptr,
                          ColumnTypes* columnTypes = nullptr, QSet<QString>* unnamed = nullptr) const;

private:
    FunctionLookup m_functions;
    const Schema* m_schema;
};

}  // namespace tamme::db::embedded
