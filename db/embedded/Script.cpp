#include "db/embedded/Script.h"

#include "db/embedded/Catalog.h"
#include "db/embedded/NameRules.h"
#include "db/embedded/Sqlite.h"
#include "db/embedded/TableDefinitions.h"

#include <QSet>

namespace tamme::db::embedded {

namespace {

using Kind = SqlToken::Kind;
using Stmt = ScriptStatement;

const QSet<QString>& reservedWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w :
             {"ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUTHORIZATION", "BACKUP", "BEGIN", "BETWEEN", "BREAK",
              "BROWSE", "BULK", "BY", "CASCADE", "CASE", "CHECK", "CHECKPOINT", "CLOSE", "CLUSTERED", "COALESCE",
              "COLLATE", "COLUMN", "COMMIT", "COMPUTE", "CONSTRAINT", "CONTAINS", "CONTAINSTABLE", "CONTINUE",
              "CONVERT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
              "CURRENT_USER", "CURSOR", "DATABASE", "DBCC", "DEALLOCATE", "DECLARE", "DEFAULT", "DELETE", "DENY",
              "DESC", "DISK", "DISTINCT", "DISTRIBUTED", "DOUBLE", "DROP", "DUMP", "ELSE", "END", "ERRLVL", "ESCAPE",
              "EXCEPT", "EXEC", "EXECUTE", "EXISTS", "EXIT", "EXTERNAL", "FETCH", "FILE", "FILLFACTOR", "FOR",
              "FOREIGN", "FREETEXT", "FREETEXTTABLE", "FROM", "FULL", "FUNCTION", "GOTO", "GRANT", "GROUP", "HAVING",
              "HOLDLOCK", "IDENTITY", "IDENTITY_INSERT", "IDENTITYCOL", "IF", "IN", "INDEX", "INNER", "INSERT",
              "INTERSECT", "INTO", "IS", "JOIN", "KEY", "KILL", "LEFT", "LIKE", "LINENO", "LOAD", "MERGE", "NATIONAL",
              "NOCHECK", "NONCLUSTERED", "NOT", "NULL", "NULLIF", "OF", "OFF", "OFFSETS", "ON", "OPEN",
              "OPENDATASOURCE", "OPENQUERY", "OPENROWSET", "OPENXML", "OPTION", "OR", "ORDER", "OUTER", "OVER",
              "PERCENT", "PIVOT", "PLAN", "PRECISION", "PRIMARY", "PRINT", "PROC", "PROCEDURE", "PUBLIC",
              "RAISERROR", "READ", "READTEXT", "RECONFIGURE", "REFERENCES", "REPLICATION", "RESTORE", "RESTRICT",
              "RETURN", "REVERT", "REVOKE", "RIGHT", "ROLLBACK", "ROWCOUNT", "ROWGUIDCOL", "RULE", "SAVE", "SCHEMA",
              "SECURITYAUDIT", "SELECT", "SESSION_USER", "SET", "SETUSER", "SHUTDOWN", "SOME", "STATISTICS",
              "SYSTEM_USER", "TABLE", "TABLESAMPLE", "TEXTSIZE", "THEN", "TO", "TOP", "TRAN", "TRANSACTION",
              "TRIGGER", "TRUNCATE", "TRY_CONVERT", "TSEQUAL", "UNION", "UNIQUE", "UNPIVOT", "UPDATE", "UPDATETEXT",
              "USE", "USER", "VALUES", "VARYING", "VIEW", "WAITFOR", "WHEN", "WHERE", "WHILE", "WITH", "WRITETEXT"})
            s.insert(QLatin1String(w));
        return s;
    }();
    return words;
}

// Words that begin a statement wherever they stand outside parentheses and CASE.
const QSet<QString>& statementStarts()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w :
             {"SELECT", "INSERT", "UPDATE", "DELETE", "MERGE", "EXEC", "EXECUTE", "SET", "DECLARE", "IF", "ELSE",
              "WHILE", "BEGIN", "END", "RETURN", "PRINT", "RAISERROR", "COMMIT", "ROLLBACK", "SAVE", "CREATE",
              "ALTER", "DROP", "TRUNCATE", "WITH", "USE", "GOTO", "WAITFOR", "BREAK", "CONTINUE", "OPEN", "FETCH",
              "CLOSE", "DEALLOCATE", "GRANT", "REVOKE", "DENY", "READTEXT", "WRITETEXT", "UPDATETEXT", "BULK", "DBCC",
              "CHECKPOINT", "KILL", "BACKUP", "RESTORE", "SHUTDOWN", "RECONFIGURE", "REVERT", "SETUSER", "THROW"})
            s.insert(QLatin1String(w));
        return s;
    }();
    return words;
}

// Statements the embedded database does not run, by their first word.
const QSet<QString>& refusedStatements()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w : {"MERGE", "GOTO", "WAITFOR", "OPEN", "FETCH", "CLOSE", "DEALLOCATE", "GRANT", "REVOKE",
                              "DENY", "WRITETEXT", "UPDATETEXT", "BULK", "DBCC", "CHECKPOINT", "KILL", "BACKUP",
                              "RESTORE", "SHUTDOWN", "RECONFIGURE", "REVERT", "SETUSER"})
            s.insert(QLatin1String(w));
        return s;
    }();
    return words;
}

// Functions and table sources that the embedded database does not have.
const QSet<QString>& refusedWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w : {"PIVOT", "UNPIVOT", "OPENQUERY", "OPENROWSET", "OPENXML", "OPENJSON", "OPENDATASOURCE",
                              "CONTAINSTABLE", "FREETEXTTABLE", "CONTAINS", "FREETEXT", "TABLESAMPLE", "COMPUTE",
                              "GROUPING", "ROLLUP", "CUBE", "FORMAT", "TRY_PARSE", "PARSE", "SYSDATETIMEOFFSET",
                              "SWITCHOFFSET", "TODATETIMEOFFSET", "DATETIMEOFFSETFROMPARTS", "DATE_BUCKET", "STRING_ESCAPE",
                              "FORMATMESSAGE"})
            s.insert(QLatin1String(w));
        return s;
    }();
    return words;
}

[[noreturn]] void refuse(const QString& construct)
{
    throwDbError(QStringLiteral("'%1' is not supported by the embedded database.").arg(construct),
                 QStringLiteral("42000"), 40517);
}

[[noreturn]] void syntaxErrorNear(const SqlToken& tok)
{
    const QString text = tok.kind == Kind::String ? tok.stringValue() : tok.text;
    if (tok.kind == Kind::Word && isReservedWord(tok.text))
        throwDbError(QStringLiteral("Incorrect syntax near the keyword '%1'.").arg(tok.text.toUpper()), QStringLiteral("42000"), 156);
    throwDbError(QStringLiteral("Incorrect syntax near '%1'.").arg(text), QStringLiteral("42000"), 102);
}

constexpr int kMaxStatementNesting = 200;

enum class Verb { Select, Insert, Update, Delete, With, Create, Alter, Drop, Other, Condition, Expression };

struct Boundary {
    Verb verb;
    bool sourceSeen = false;  // INSERT: its VALUES, SELECT or EXEC
    bool setSeen = false;     // UPDATE: its SET
    bool mainSeen = false;    // WITH: the statement after the common table expressions
};

class Parser : private TokenView {
public:
    Parser(const Tokens& tokens, bool batch) : TokenView(tokens), m_t(tokens), m_n(int(tokens.size())), m_batch(batch) {}

    Stmt run()
    {
        Stmt block;
        block.kind = Stmt::Kind::Block;
        for (;;) {
            skipSeparators();
            if (m_pos >= m_n)
                break;
            block.body.push_back(statement());
        }
        return block;
    }

private:
    // ---- navigation ------------------------------------------------------

    Tokens slice(int begin, int end) const
    {
        return Tokens(m_t.begin() + begin, m_t.begin() + std::max(begin, end));
    }
    void skipSeparators()
    {
        while (m_pos < m_n && (m_t[size_t(m_pos)].isBlank() || m_t[size_t(m_pos)].isOp(";")))
            ++m_pos;
    }
    // The last significant token before i (for "near" in an error at the end).
    [[noreturn]] void syntaxErrorAt(int i) const
    {
        int k = std::min(i, m_n - 1);
        if (i >= m_n)
            while (k > 0 && m_t[size_t(k)].isBlank())
                --k;
        syntaxErrorNear(k >= 0 ? m_t[size_t(k)] : SqlToken{Kind::Word, QString()});
    }
    // The text ends where more is wanted: the server names the last word, a keyword too.
    [[noreturn]] void endedEarly() const
    {
        int k = m_n - 1;
        while (k > 0 && m_t[size_t(k)].isBlank())
            --k;
        throwDbError(QStringLiteral("Incorrect syntax near '%1'.").arg(k >= 0 ? m_t[size_t(k)].text : QString()),
                     QStringLiteral("42000"), 102);
    }
    // ---- where a statement ends ---------------------------------------------

    // "WITH name [(columns)] AS (" begins a statement; "WITH (NOLOCK)" and
    // "WITH TIES" belong to the one before.
    bool startsCommonTableExpression(int i) const
    {
        int k = sig(i + 1);
        if (k >= m_n || !isName(k))
            return false;
        k = sig(k + 1);
        if (opAt(k, "(")) {
            const int close = matchParen(k);
            if (close >= m_n)
                return false;
            k = sig(close + 1);
        }
        return wordAt(k, "AS");
    }

    bool startsStatementAt(int i) const
    {
        const SqlToken& tok = at(i);
        if (tok.kind != Kind::Word || !statementStarts().contains(tok.text.toUpper()))
            return false;
        if (tok.isWord("THROW")) {
            const int k = sig(i + 1);
            return k >= m_n || at(k).kind == Kind::Number || at(k).kind == Kind::Variable || opAt(k, ";");
        }
        if (tok.isWord("WITH"))
            return startsCommonTableExpression(i);
        return true;
    }

    // Whether the statement word at i belongs to the statement being read.
    bool belongs(int i, Boundary& b, const SqlToken* prev) const
    {
        const SqlToken& tok = at(i);
        const auto prevIs = [prev](const char* w) { return prev && prev->isWord(w); };
        const bool definition = b.verb == Verb::Create || b.verb == Verb::Alter;
        if (tok.isWord("SELECT")) {
            if (prevIs("UNION") || prevIs("ALL") || prevIs("EXCEPT") || prevIs("INTERSECT"))
                return true;
            if (b.verb == Verb::Insert && !b.sourceSeen)
                return b.sourceSeen = true;
            if (b.verb == Verb::With && !b.mainSeen) {
                b.verb = Verb::Select;
                return b.mainSeen = true;
            }
            return b.verb == Verb::Create && prevIs("AS");
        }
        if (tok.isWord("INSERT") || tok.isWord("UPDATE") || tok.isWord("DELETE") || tok.isWord("MERGE")) {
            if (b.verb == Verb::With && !b.mainSeen) {
                b.verb = tok.isWord("INSERT") ? Verb::Insert : tok.isWord("UPDATE") ? Verb::Update : Verb::Delete;
                return b.mainSeen = true;
            }
            return prevIs("ON") || prevIs("FOR") || prevIs("AFTER") || prevIs("OF");
        }
        if (tok.isWord("SET")) {
            if (b.verb == Verb::Update && !b.setSeen)
                return b.setSeen = true;
            return definition;
        }
        if (tok.isWord("EXEC") || tok.isWord("EXECUTE")) {
            if (b.verb == Verb::Insert && !b.sourceSeen)
                return b.sourceSeen = true;
            return definition;
        }
        if (tok.isWord("WITH") || tok.isWord("ALTER") || tok.isWord("DROP") || tok.isWord("CREATE"))
            return b.verb == Verb::Alter || (tok.isWord("WITH") && definition);
        if (tok.isWord("IF"))
            return b.verb == Verb::Drop || b.verb == Verb::Alter;
        return false;
    }

    // The index of the first token after the statement (or expression, or
    // condition) that starts at begin: a ";" or the next statement's word.
    int statementEnd(int begin, Verb verb) const
    {
        Boundary b{verb};
        int depth = 0;
        int cases = 0;
        const SqlToken* prev = nullptr;
        for (int i = begin; i < m_n; ++i) {
            const SqlToken& tok = m_t[size_t(i)];
            if (tok.isBlank())
                continue;
            if (tok.isOp("(")) {
                ++depth;
            } else if (tok.isOp(")")) {
                depth = std::max(depth - 1, 0);
            } else if (tok.isWord("CASE")) {
                ++cases;
            } else if (tok.isWord("END") && cases > 0) {
                --cases;
            } else if (depth == 0 && cases == 0) {
                if (tok.isOp(";"))
                    return i;
                if (b.verb == Verb::Insert && tok.isWord("VALUES"))
                    b.sourceSeen = true;
                if (startsStatementAt(i) && !belongs(i, b, prev))
                    return i;
            }
            prev = &tok;
        }
        return m_n;
    }

    static Verb verbOf(const SqlToken& first)
    {
        if (first.isWord("SELECT"))
            return Verb::Select;
        if (first.isWord("INSERT"))
            return Verb::Insert;
        if (first.isWord("UPDATE"))
            return Verb::Update;
        if (first.isWord("DELETE"))
            return Verb::Delete;
        if (first.isWord("WITH"))
            return Verb::With;
        if (first.isWord("CREATE"))
            return Verb::Create;
        if (first.isWord("ALTER"))
            return Verb::Alter;
        if (first.isWord("DROP"))
            return Verb::Drop;
        return Verb::Other;
    }

    // ---- statements ----------------------------------------------------------

    // Statements nest (IF, WHILE, BEGIN ... END) no deeper than the reading
    // can follow without running out of stack.
    Stmt statement()
    {
        if (++m_nesting > kMaxStatementNesting)
            throwDbError(QStringLiteral("Some part of your SQL statement is nested too deeply. "
                                        "Rewrite the query or break it up into smaller queries."),
                         QStringLiteral("42000"), 191);
        Stmt s = oneStatement();
        --m_nesting;
        return s;
    }

    Stmt oneStatement()
    {
        const int i = sig(m_pos);
        const SqlToken& tok = at(i);
        const bool firstOfBatch = m_first && m_batch;
        m_first = false;
        m_firstOfBatch = firstOfBatch;
        if (tok.kind != Kind::Word) {
            if (firstOfBatch && tok.kind == Kind::QuotedName)
                return exec(i);
            syntaxErrorAt(i);
        }
        const QString w = tok.text.toUpper();
        if (w == QLatin1String("IF"))
            return ifStatement(i);
        if (w == QLatin1String("WHILE"))
            return whileStatement(i);
        if (w == QLatin1String("BEGIN"))
            return begin(i);
        if (w == QLatin1String("ELSE") || w == QLatin1String("END"))
            syntaxErrorAt(i);
        if (w == QLatin1String("BREAK") || w == QLatin1String("CONTINUE"))
            return loopControl(i);
        if (w == QLatin1String("DECLARE"))
            return declare(i);
        if (w == QLatin1String("SET"))
            return set(i);
        if (w == QLatin1String("SELECT"))
            return select(i);
        if (w == QLatin1String("EXEC") || w == QLatin1String("EXECUTE"))
            return exec(sig(i + 1));
        if (w == QLatin1String("RETURN"))
            return returnStatement(i);
        if (w == QLatin1String("RAISERROR"))
            return raise(i);
        if (w == QLatin1String("THROW"))
            return throwStatement(i);
        if (w == QLatin1String("PRINT"))
            return expressionStatement(i, Stmt::Kind::Print);
        if (w == QLatin1String("COMMIT") || w == QLatin1String("ROLLBACK") || w == QLatin1String("SAVE"))
            return transactionEnd(i);
        if (w == QLatin1String("USE"))
            return use(i);
        if (w == QLatin1String("READTEXT"))
            return readText(sig(i + 1));
        if (w == QLatin1String("TRUNCATE"))
            return truncate(i);
        if (w == QLatin1String("UPDATE") && wordAt(sig(i + 1), "STATISTICS"))
            refuse(QStringLiteral("UPDATE STATISTICS"));
        if ((w == QLatin1String("CREATE") || w == QLatin1String("ALTER")) && routineWord(i) >= 0)
            return routineDefinition(i, firstOfBatch);
        if (w == QLatin1String("DROP") && routineWord(i) >= 0)
            return dropRoutine(i);
        if (refusedStatements().contains(w))
            refuse(w == QLatin1String("OPEN") || w == QLatin1String("FETCH") || w == QLatin1String("CLOSE")
                           || w == QLatin1String("DEALLOCATE")
                       ? QStringLiteral("%1 (cursors)").arg(w)
                       : w == QLatin1String("BULK") ? QStringLiteral("BULK INSERT") : w);
        if (statementStarts().contains(w))
            return sql(i);
        if (opAt(sig(i + 1), ":"))
            refuse(QStringLiteral("GOTO labels"));
        // The first statement of a batch may name a procedure without EXEC.
        if (firstOfBatch && !isReservedWord(w))
            return exec(i);
        syntaxErrorAt(i);
    }

    Stmt ifStatement(int i)
    {
        Stmt s;
        s.kind = Stmt::Kind::If;
        const int end = conditionEnd(i);
        s.tokens = slice(i + 1, end);
        m_pos = end;
        m_guardedStart = sig(end);
        s.body.push_back(statement());
        const int k = sig(m_pos);
        if (wordAt(k, "ELSE")) {
            m_pos = k + 1;
            s.body.push_back(statement());
        }
        return s;
    }

    Stmt whileStatement(int i)
    {
        Stmt s;
        s.kind = Stmt::Kind::While;
        const int end = conditionEnd(i);
        s.tokens = slice(i + 1, end);
        m_pos = end;
        m_guardedStart = sig(end);
        ++m_loops;
        s.body.push_back(statement());
        --m_loops;
        return s;
    }

    // The condition of IF/WHILE runs up to the statement it guards.
    int conditionEnd(int keyword) const
    {
        const int first = sig(keyword + 1);
        if (first >= m_n || opAt(first, ";"))
            syntaxErrorAt(keyword);
        const int end = statementEnd(first, Verb::Condition);
        if (end >= m_n || opAt(end, ";") || sig(first) == end)
            syntaxErrorAt(end);
        return end;
    }

    Stmt loopControl(int i)
    {
        if (m_loops == 0) {
            if (at(i).isWord("BREAK"))
                throwDbError(QStringLiteral("Cannot use a BREAK statement outside the scope of a WHILE statement."), QStringLiteral("42000"), 135);
            throwDbError(QStringLiteral("Cannot use a CONTINUE statement outside the scope of a WHILE statement."), QStringLiteral("42000"), 136);
        }
        Stmt s;
        s.kind = at(i).isWord("BREAK") ? Stmt::Kind::Break : Stmt::Kind::Continue;
        m_pos = i + 1;
        return s;
    }

    Stmt begin(int i)
    {
        const int k = sig(i + 1);
        if (wordAt(k, "TRAN") || wordAt(k, "TRANSACTION"))
            return beginTransaction(k);
        for (const char* w : {"TRY", "CATCH", "DISTRIBUTED", "DIALOG", "CONVERSATION", "ATOMIC"})
            if (wordAt(k, w))
                refuse(QStringLiteral("BEGIN %1").arg(QLatin1String(w)));
        Stmt block;
        block.kind = Stmt::Kind::Block;
        m_pos = i + 1;
        for (;;) {
            skipSeparators();
            if (m_pos >= m_n)
                syntaxErrorAt(m_pos);
            if (at(m_pos).isWord("END")) {
                if (block.body.empty())
                    syntaxErrorAt(m_pos);
                ++m_pos;
                return block;
            }
            block.body.push_back(statement());
        }
    }

    // An optional transaction or savepoint name: a word, [name] or @variable.
    QString transactionName(int& k) const
    {
        const SqlToken& tok = at(k);
        if (tok.kind == Kind::Variable || tok.kind == Kind::QuotedName
            || (tok.kind == Kind::Word && !statementStarts().contains(tok.text.toUpper()) && !isReservedWord(tok.text))) {
            ++k;
            return tok.kind == Kind::QuotedName ? tok.name() : tok.text;
        }
        return QString();
    }

    Stmt beginTransaction(int tranWord)
    {
        Stmt s;
        s.kind = Stmt::Kind::BeginTran;
        int k = sig(tranWord + 1);
        s.name = transactionName(k);
        k = sig(k);
        if (wordAt(k, "WITH")) {
            const int mark = sig(k + 1);
            if (!wordAt(mark, "MARK"))
                syntaxErrorAt(mark);
            k = sig(mark + 1);
            if (at(k).kind == Kind::String)
                ++k;
        }
        m_pos = k;
        return s;
    }

    Stmt transactionEnd(int i)
    {
        Stmt s;
        const SqlToken& verb = at(i);
        s.kind = verb.isWord("COMMIT") ? Stmt::Kind::CommitTran
            : verb.isWord("ROLLBACK")  ? Stmt::Kind::RollbackTran
                                       : Stmt::Kind::SaveTran;
        int k = sig(i + 1);
        if (wordAt(k, "TRAN") || wordAt(k, "TRANSACTION")) {
            k = sig(k + 1);
            s.name = transactionName(k);
        } else if (s.kind != Stmt::Kind::SaveTran && wordAt(k, "WORK")) {
            k = k + 1;
        }
        if (s.kind == Stmt::Kind::SaveTran && s.name.isEmpty())
            syntaxErrorAt(k);
        k = sig(k);
        if (wordAt(k, "WITH"))
            refuse(QStringLiteral("%1 WITH").arg(verb.text.toUpper()));
        m_pos = k;
        return s;
    }

    Stmt use(int i)
    {
        const int k = sig(i + 1);
        if (!isName(k))
            syntaxErrorAt(k);
        // Another database of the server is another catalog and other objects.
        for (const char* system : {"master", "tempdb", "model", "msdb"})
            if (at(k).name().compare(QLatin1String(system), Qt::CaseInsensitive) == 0)
                refuse(QStringLiteral("USE %1 (another database)").arg(at(k).name()));
        Stmt s;
        s.kind = Stmt::Kind::Use;
        s.name = at(k).name();
        m_pos = k + 1;
        return s;
    }

    // TRUNCATE TABLE t empties the table as DELETE does; the identity starts over as well.
    Stmt truncate(int i)
    {
        const int table = sig(i + 1);
        if (!wordAt(table, "TABLE"))
            syntaxErrorAt(table);
        const int end = statementEnd(table + 1, Verb::Other);
        Stmt s;
        s.kind = Stmt::Kind::Sql;
        s.op = QStringLiteral("TRUNCATE");
        s.tokens = tokenizeSql(QStringLiteral("DELETE FROM "));
        for (const SqlToken& t : slice(table + 1, end))
            s.tokens.push_back(t);
        m_pos = end;
        return s;
    }

    // ---- procedures and functions --------------------------------------------------

    // The index of PROCEDURE, PROC or FUNCTION after CREATE [OR ALTER], ALTER or DROP; -1 for another object.
    int routineWord(int verb) const
    {
        int k = sig(verb + 1);
        if (at(verb).isWord("CREATE") && wordAt(k, "OR") && wordAt(sig(k + 1), "ALTER"))
            k = sig(sig(k + 1) + 1);
        return wordAt(k, "PROCEDURE") || wordAt(k, "PROC") || wordAt(k, "FUNCTION") ? k : -1;
    }

    static QString routineKind(const SqlToken& word) { return word.isWord("FUNCTION") ? QStringLiteral("FUNCTION") : QStringLiteral("PROCEDURE"); }

    // CREATE [OR ALTER] | ALTER PROCEDURE/FUNCTION: the rest of the batch is the definition.
    Stmt routineDefinition(int verb, bool firstOfBatch)
    {
        const int kindWord = routineWord(verb);
        const QString kind = routineKind(at(kindWord));
        QString op = at(verb).text.toUpper();
        if (at(verb).isWord("CREATE") && wordAt(sig(verb + 1), "OR"))
            op = QStringLiteral("CREATE OR ALTER");
        if (!m_batch)
            refuse(QStringLiteral("%1 %2 inside a procedure").arg(op, kind));
        if (!firstOfBatch)
            throwDbError(QStringLiteral("'%1 %2' must be the first statement in a query batch.")
                             .arg(op == QLatin1String("CREATE OR ALTER") ? QStringLiteral("CREATE/ALTER") : op, kind),
                         QStringLiteral("42000"), 111);
        const int name = sig(kindWord + 1);
        int k = name;
        QString routine;
        k = readName(k, routine);
        if (routine.isEmpty())
            syntaxErrorAt(name);
        const bool function = kind == QLatin1String("FUNCTION");
        const int as = routineBodyStart(k, function);
        const int body = sig(at(as).isWord("AS") ? as + 1 : as);
        if (body >= m_n)
            endedEarly();
        Stmt s;
        s.kind = Stmt::Kind::DefineRoutine;
        s.op = op;
        s.name = routine;
        s.value = kind;
        // A function's AS is optional; the definition kept has it.
        s.sql = QStringLiteral("CREATE ") + kind + QLatin1Char(' ') + text(name, at(as).isWord("AS") ? as + 1 : as)
            + (at(as).isWord("AS") ? QStringLiteral(" ") : QStringLiteral("AS "));
        const bool scalar = function && !returnsTable(k, as);
        if (function && !scalar && wordAt(body, "RETURN") && sig(body + 1) >= m_n)
            endedEarly();
        s.sql += scalar ? scalarFunctionBody(body) : text(body, m_n);
        m_pos = m_n;
        return s;
    }

    QString text(int begin, int end) const
    {
        QString out;
        for (int j = begin; j < end; ++j)
            out += at(j).text;
        return out;
    }

    // The AS that begins the body (a function's BEGIN or RETURN when it has
    // none); what the embedded database cannot keep is refused.
    int routineBodyStart(int afterName, bool function) const
    {
        int depth = 0;
        bool returns = false;
        for (int j = afterName; j < m_n; ++j) {
            depth += opAt(j, "(") ? 1 : opAt(j, ")") ? -1 : 0;
            if (depth != 0)
                continue;
            if (wordAt(j, "WITH") || wordAt(j, "FOR"))
                refuse(QStringLiteral("%1 (procedure and function options)").arg(at(j).text.toUpper()));
            if (wordAt(j, "RETURNS") && at(sig(j + 1)).kind == Kind::Variable)
                refuse(QStringLiteral("RETURNS @table TABLE (multi-statement table-valued functions)"));
            if (wordAt(j, "AS") && !(j > 0 && at(sig(j + 1)).kind == Kind::Word && isTypeAfterParameter(j)))
                return j;
            returns = returns || wordAt(j, "RETURNS");
            if (function && returns && (wordAt(j, "BEGIN") || wordAt(j, "RETURN")))
                return j;
        }
        syntaxErrorAt(m_n);
    }

    // "@a AS INT": the AS of a parameter, not of the body.
    bool isTypeAfterParameter(int as) const
    {
        int k = as - 1;
        while (k > 0 && at(k).isBlank())
            --k;
        return at(k).kind == Kind::Variable;
    }

    bool returnsTable(int afterName, int as) const
    {
        for (int j = afterName; j < as; ++j)
            if (wordAt(j, "RETURNS"))
                return wordAt(sig(j + 1), "TABLE");
        return false;
    }

    // A scalar function's body is BEGIN RETURN <expression> END; the database keeps the expression.
    QString scalarFunctionBody(int begin) const
    {
        if (!wordAt(begin, "BEGIN"))
            syntaxErrorAt(begin);
        const int ret = sig(begin + 1);
        if (!wordAt(ret, "RETURN"))
            refuse(QStringLiteral("CREATE FUNCTION with a body of statements"));
        int end = m_n;
        while (end > ret && (at(end - 1).isBlank() || opAt(end - 1, ";")))
            --end;
        if (!wordAt(end - 1, "END"))
            syntaxErrorAt(m_n);
        int last = end - 1;
        while (last > ret && (at(last - 1).isBlank() || opAt(last - 1, ";")))
            --last;
        const int expression = sig(ret + 1);
        if (expression >= last || statementEnd(expression, Verb::Expression) < last)
            refuse(QStringLiteral("CREATE FUNCTION with a body of statements"));
        return QStringLiteral(" RETURN ") + text(expression, last);
    }

    // DROP PROCEDURE/FUNCTION [IF EXISTS] name
    Stmt dropRoutine(int verb)
    {
        const int kindWord = routineWord(verb);
        Stmt s;
        s.kind = Stmt::Kind::DropRoutine;
        s.value = routineKind(at(kindWord));
        if (!m_batch)
            refuse(QStringLiteral("DROP %1 inside a procedure").arg(s.value));
        int k = sig(kindWord + 1);
        if (wordAt(k, "IF") && wordAt(sig(k + 1), "EXISTS")) {
            s.op = QStringLiteral("IF EXISTS");
            k = sig(sig(k + 1) + 1);
        }
        k = readName(k, s.name);
        if (s.name.isEmpty())
            syntaxErrorAt(k);
        if (opAt(sig(k), ","))
            refuse(QStringLiteral("DROP %1 of several at once").arg(s.value));
        m_pos = k;
        return s;
    }

    // ---- variables ------------------------------------------------------------

    // A declared type: a name with an optional "(n[, m])" or "(MAX)".
    QString readType(int& k) const
    {
        const SqlToken& first = at(k);
        if (!isName(k))
            syntaxErrorAt(k);
        QString type = first.name().toUpper();
        k = sig(k + 1);
        if (type == QLatin1String("DOUBLE") && wordAt(k, "PRECISION")) {
            type = QStringLiteral("FLOAT");
            k = sig(k + 1);
        }
        if (opAt(k, "(")) {
            const int close = matchParen(k);
            if (close >= m_n)
                syntaxErrorAt(m_n);
            type += QLatin1Char('(');
            for (int j = k + 1; j < close; ++j)
                if (!at(j).isBlank())
                    type += at(j).text.toUpper();
            type += QLatin1Char(')');
            k = sig(close + 1);
        }
        return type;
    }

    Stmt declare(int i)
    {
        int k = sig(i + 1);
        if (isName(k) && wordAt(sig(k + 1), "CURSOR"))
            refuse(QStringLiteral("DECLARE CURSOR"));
        const int end = statementEnd(k, Verb::Expression);
        Stmt s;
        s.kind = Stmt::Kind::Declare;
        for (;;) {
            if (at(k).kind != Kind::Variable)
                syntaxErrorAt(k);
            Stmt::Variable v;
            v.name = at(k).name();
            k = sig(k + 1);
            if (wordAt(k, "AS"))
                k = sig(k + 1);
            if (wordAt(k, "TABLE"))
                refuse(QStringLiteral("DECLARE @%1 TABLE (table variables)").arg(v.name));
            if (wordAt(k, "CURSOR"))
                refuse(QStringLiteral("DECLARE CURSOR"));
            v.type = readType(k);
            if (v.type.startsWith(QLatin1String("DATETIMEOFFSET"), Qt::CaseInsensitive))
                refuse(QStringLiteral("datetimeoffset"));
            if (opAt(k, "=")) {
                const int valueEnd = itemEnd(k + 1, end);
                v.initial = slice(k + 1, valueEnd);
                if (sig(k + 1) >= valueEnd)
                    syntaxErrorAt(k);
                k = valueEnd;
            }
            s.variables.push_back(std::move(v));
            k = sig(k);
            if (k >= end)
                break;
            if (!opAt(k, ","))
                syntaxErrorAt(k);
            k = sig(k + 1);
        }
        m_pos = end;
        return s;
    }

    // The end of the comma-separated item that starts at begin.
    int itemEnd(int begin, int end) const { return items(begin, end).front().second; }

    // "=", or a compound assignment ("+=", ...) written as two tokens; answers
    // the index after it, or -1.
    int assignmentOperator(int k, QString& op) const
    {
        if (opAt(k, "=")) {
            op = QStringLiteral("=");
            return k + 1;
        }
        static const char* const compound[] = {"+", "-", "*", "/", "%", "&", "|", "^"};
        for (const char* c : compound) {
            if (opAt(k, c) && opAt(k + 1, "=")) {
                op = QLatin1String(c) + QLatin1Char('=');
                return k + 2;
            }
        }
        return -1;
    }

    Stmt set(int i)
    {
        const int k = sig(i + 1);
        if (at(k).kind == Kind::Variable) {
            Stmt s;
            s.kind = Stmt::Kind::Assign;
            s.name = at(k).name();
            const int valueStart = assignmentOperator(sig(k + 1), s.op);
            if (valueStart < 0)
                syntaxErrorAt(sig(k + 1));
            const int first = sig(valueStart);
            if (wordAt(first, "CURSOR"))
                refuse(QStringLiteral("SET @variable = CURSOR"));
            const int end = statementEnd(valueStart, Verb::Expression);
            if (first >= end)
                syntaxErrorAt(valueStart - 1);
            s.tokens = slice(valueStart, end);
            m_pos = end;
            return s;
        }
        if (at(k).kind != Kind::Word)
            syntaxErrorAt(k);
        return setOptions(k);
    }

    // SET option[, option ...] value
    Stmt setOptions(int k)
    {
        QStringList options{at(k).text.toUpper()};
        int j = sig(k + 1);
        while (opAt(j, ",")) {
            const int next = sig(j + 1);
            if (at(next).kind != Kind::Word)
                syntaxErrorAt(next);
            options << at(next).text.toUpper();
            j = sig(next + 1);
        }
        QStringList values;
        int end = j;
        for (;;) {
            const int n = sig(end);
            if (n >= m_n || opAt(n, ";") || startsStatementAt(n))
                break;
            const SqlToken& tok = at(n);
            values << (tok.kind == Kind::String ? tok.stringValue() : tok.kind == Kind::QuotedName ? tok.name() : tok.text);
            end = n + 1;
        }
        m_pos = end;
        Stmt block;
        block.kind = Stmt::Kind::Block;
        for (const QString& option : options)
            checkOptionValue(option, values.join(QLatin1Char(' ')).toUpper());
        for (const QString& option : options) {
            Stmt s;
            s.kind = Stmt::Kind::SetOption;
            s.name = option;
            s.value = values.join(QLatin1Char(' '));
            block.body.push_back(std::move(s));
        }
        return block.body.size() == 1 ? std::move(block.body.front()) : block;
    }

    // Options whose other setting changes what statements answer, and which
    // the embedded database keeps at the server's defaults.
    static void checkOptionValue(const QString& option, const QString& value)
    {
        static const QSet<QString> mustBeOn{QStringLiteral("ANSI_NULLS"), QStringLiteral("ANSI_WARNINGS"),
                                            QStringLiteral("ANSI_PADDING"), QStringLiteral("ANSI_NULL_DFLT_ON"),
                                            QStringLiteral("QUOTED_IDENTIFIER"), QStringLiteral("CONCAT_NULL_YIELDS_NULL")};
        static const QSet<QString> mustBeOff{QStringLiteral("NUMERIC_ROUNDABORT"), QStringLiteral("IMPLICIT_TRANSACTIONS"),
                                             QStringLiteral("FMTONLY"), QStringLiteral("NOEXEC"), QStringLiteral("PARSEONLY"),
                                             QStringLiteral("SHOWPLAN_ALL"), QStringLiteral("SHOWPLAN_TEXT"),
                                             QStringLiteral("SHOWPLAN_XML"), QStringLiteral("ARITHIGNORE"),
                                             QStringLiteral("ANSI_NULL_DFLT_OFF")};
        const bool refused = (mustBeOn.contains(option) && value != QLatin1String("ON"))
            || (mustBeOff.contains(option) && value != QLatin1String("OFF"))
            || (option == QLatin1String("ROWCOUNT") && value != QLatin1String("0"))
            || option == QLatin1String("ANSI_DEFAULTS") || option == QLatin1String("CONTEXT_INFO")
            || (option == QLatin1String("STATISTICS") && !value.startsWith(QLatin1String("IO"))
                && !value.startsWith(QLatin1String("TIME")) && !value.endsWith(QLatin1String("OFF")));
        if (refused)
            refuse(QStringLiteral("SET %1 %2").arg(option, value));
    }

    // ---- SELECT ------------------------------------------------------------

    // The first token of the select list (after DISTINCT/ALL and TOP).
    int selectListStart(int select) const
    {
        int k = sig(select + 1);
        if (wordAt(k, "DISTINCT") || wordAt(k, "ALL"))
            k = sig(k + 1);
        if (wordAt(k, "TOP")) {
            k = sig(k + 1);
            if (opAt(k, "("))
                k = matchParen(k);
            k = sig(k + 1);
        }
        return k;
    }

    Stmt select(int i)
    {
        const int end = statementEnd(i + 1, Verb::Select);
        Stmt s;
        s.tokens = slice(i, end);
        checkRefusals(s.tokens, Verb::Select);
        const int first = selectListStart(i);
        QString op;
        if (at(first).kind == Kind::Variable && assignmentOperator(sig(first + 1), op) >= 0) {
            selectAssignments(s, first, end);
            s.arguments = {slice(i + 1, first)};  // DISTINCT, TOP (n)
            checkOrderedAssignments(s);
        }
        m_pos = end;
        return s;
    }

    // SQLite computes a row's values before it sorts: a value that reads a
    // variable the same SELECT assigns cannot see the rows in their order.
    static void checkOrderedAssignments(const Stmt& s)
    {
        QSet<QString> assigned;
        for (const Stmt::Variable& v : s.variables)
            assigned.insert(v.name.toLower());
        bool readsAssigned = false;
        for (const Stmt::Variable& v : s.variables) {
            readsAssigned = readsAssigned || v.op != QLatin1String("=");
            for (const SqlToken& tok : v.initial)
                readsAssigned = readsAssigned || (tok.kind == Kind::Variable && assigned.contains(tok.name().toLower()));
        }
        int depth = 0;
        bool ordered = false;
        for (const SqlToken& tok : s.tokens) {
            depth += tok.isOp("(") ? 1 : tok.isOp(")") ? -1 : 0;
            ordered = ordered || (depth == 0 && tok.isWord("ORDER"));
        }
        if (ordered && readsAssigned)
            refuse(QStringLiteral("SELECT @variable = ... @variable ... ORDER BY (assigning a variable from itself row by row in an order)"));
    }

    // SELECT @a = x, @b += y [FROM ...]: every item assigns.
    void selectAssignments(Stmt& s, int first, int end)
    {
        static const char* const clauses[] = {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "EXCEPT",
                                              "INTERSECT", "INTO", "FOR", "OPTION"};
        int listEnd = end;
        int depth = 0;
        for (int j = first; j < end && listEnd == end; ++j) {
            const SqlToken& t = at(j);
            depth += t.isOp("(") || t.isWord("CASE") ? 1 : t.isOp(")") || (t.isWord("END") && depth > 0) ? -1 : 0;
            if (depth == 0)
                for (const char* c : clauses)
                    if (t.isWord(c))
                        listEnd = j;
        }
        s.kind = Stmt::Kind::SelectAssign;
        int k = first;
        for (;;) {
            const int itemStop = itemEnd(k, listEnd);
            QString op;
            const int valueStart = at(k).kind == Kind::Variable ? assignmentOperator(sig(k + 1), op) : -1;
            if (valueStart < 0)
                throwDbError(QStringLiteral("A SELECT statement that assigns a value to a variable must not be combined "
                                            "with data-retrieval operations."), QStringLiteral("42000"), 141);
            if (sig(valueStart) >= itemStop)
                syntaxErrorAt(valueStart - 1);
            Stmt::Variable target;
            target.name = at(k).name();
            target.op = op;
            target.initial = slice(valueStart, itemStop);
            s.variables.push_back(std::move(target));
            if (itemStop >= listEnd)
                break;
            k = sig(itemStop + 1);
        }
        s.tokens = slice(sig(listEnd), end);  // the clauses after the list
    }

    // ---- other statements ------------------------------------------------------

    Stmt sql(int i)
    {
        const Verb verb = verbOf(at(i));
        if (verb == Verb::Create || verb == Verb::Alter || verb == Verb::Drop)
            checkDefinition(i);
        const int end = statementEnd(i + 1, verb);
        Stmt s;
        s.tokens = slice(i, end);
        const Verb main = verb == Verb::With ? mainVerbAfterCommonTables(i, end) : verb;
        checkRefusals(s.tokens, main);
        if (verb == Verb::With && main == Verb::Select && assignsVariables(i, end))
            refuse(QStringLiteral("WITH ... SELECT @variable = ..."));
        if (verb == Verb::Create || verb == Verb::Alter)
            (void)tableDefinition(s.tokens);  // refuses what a table cannot keep here
        if (verb == Verb::Update)
            checkUpdateAssignments(i, end);
        if (verb == Verb::Insert)
            checkInsertDefaults(i, end);
        m_pos = end;
        if (verb == Verb::Drop)
            return dropEach(i, end, std::move(s));
        return s;
    }

    // DROP TABLE a, b (and DROP VIEW): each object is dropped in turn, as its own statement.
    Stmt dropEach(int drop, int end, Stmt whole) const
    {
        const int object = sig(drop + 1);
        int first = sig(object + 1);
        if (wordAt(first, "IF") && wordAt(sig(first + 1), "EXISTS"))
            first = sig(sig(first + 1) + 1);
        const auto names = items(first, end);
        if (names.size() < 2 || !(wordAt(object, "TABLE") || wordAt(object, "VIEW")))
            return whole;
        Stmt block;
        block.kind = Stmt::Kind::Block;
        for (const auto& [b, e] : names) {
            if (sig(b) >= e)
                syntaxErrorAt(b);
            Stmt one;
            one.tokens = slice(drop, first);
            one.tokens.push_back(make::space());
            for (const SqlToken& t : slice(b, e))
                one.tokens.push_back(t);
            block.body.push_back(std::move(one));
        }
        return block;
    }

    // UPDATE t SET @v = ...: a variable assigned row by row is not kept.
    void checkUpdateAssignments(int i, int end) const
    {
        int depth = 0;
        int set = -1;
        for (int j = i + 1; j < end; ++j) {
            depth += opAt(j, "(") ? 1 : opAt(j, ")") ? -1 : 0;
            if (depth != 0)
                continue;
            if (set < 0 && wordAt(j, "SET")) {
                set = j;
            } else if (set >= 0 && (wordAt(j, "WHERE") || wordAt(j, "FROM") || wordAt(j, "OPTION") || wordAt(j, "OUTPUT"))) {
                end = j;
                break;
            }
        }
        if (set < 0)
            return;
        for (const auto& [b, e] : items(set + 1, end))
            if (at(sig(b)).kind == Kind::Variable)
                refuse(QStringLiteral("UPDATE ... SET @variable"));
    }

    // VALUES (...), (...) with DEFAULT: each row would want its own column list.
    void checkInsertDefaults(int i, int end) const
    {
        int depth = 0;
        int rows = 0;
        bool values = false;
        bool defaults = false;
        for (int j = i + 1; j < end; ++j) {
            if (depth == 0 && wordAt(j, "VALUES"))
                values = true;
            if (values && depth == 0 && opAt(j, "("))
                ++rows;
            if (values && wordAt(j, "DEFAULT"))
                defaults = true;
            depth += opAt(j, "(") ? 1 : opAt(j, ")") ? -1 : 0;
        }
        if (rows > 1 && defaults)
            refuse(QStringLiteral("DEFAULT in a VALUES list of several rows"));
    }

    bool assignsVariables(int begin, int end) const
    {
        int depth = 0;
        for (int j = begin + 1; j < end; ++j) {
            depth += at(j).isOp("(") ? 1 : at(j).isOp(")") ? -1 : 0;
            if (depth == 0 && at(j).isWord("SELECT")) {
                const int first = selectListStart(j);
                QString op;
                return at(first).kind == Kind::Variable && assignmentOperator(sig(first + 1), op) >= 0;
            }
        }
        return false;
    }

    // The statement that common table expressions lead to.
    Verb mainVerbAfterCommonTables(int begin, int end) const
    {
        int depth = 0;
        for (int j = begin + 1; j < end; ++j) {
            const SqlToken& t = at(j);
            depth += t.isOp("(") ? 1 : t.isOp(")") ? -1 : 0;
            if (depth == 0 && t.kind == Kind::Word) {
                const Verb v = verbOf(t);
                if (v == Verb::Select || v == Verb::Insert || v == Verb::Update || v == Verb::Delete)
                    return v;
            }
        }
        return Verb::Other;
    }

    // Routines are kept by the database's scripts; the embedded database
    // makes and changes tables, views and indexes only.
    void checkDefinition(int i) const
    {
        int k = sig(i + 1);
        if (at(i).isWord("CREATE") && wordAt(k, "OR"))
            refuse(QStringLiteral("CREATE OR ALTER"));
        while (wordAt(k, "UNIQUE") || wordAt(k, "CLUSTERED") || wordAt(k, "NONCLUSTERED"))
            k = sig(k + 1);
        const bool create = at(i).isWord("CREATE");
        if (create && m_batch && !m_firstOfBatch)
            for (const char* w : {"VIEW", "PROCEDURE", "PROC", "FUNCTION", "TRIGGER", "DEFAULT", "RULE", "SCHEMA"})
                if (wordAt(k, w))
                    throwDbError(QStringLiteral("'CREATE %1' must be the first statement in a query batch.")
                                     .arg(QLatin1String(w == QLatin1String("PROC") ? "PROCEDURE" : w)),
                                 QStringLiteral("42000"), 111);
        if (wordAt(k, "TABLE") || (wordAt(k, "VIEW") && !at(i).isWord("ALTER")) || (wordAt(k, "INDEX") && !at(i).isWord("ALTER")))
            return;
        refuse(QStringLiteral("%1 %2").arg(at(i).text.toUpper(), at(k).text.toUpper()));
    }

    Stmt expressionStatement(int i, Stmt::Kind kind)
    {
        const int end = statementEnd(i + 1, Verb::Expression);
        if (sig(i + 1) >= end)
            syntaxErrorAt(i);
        Stmt s;
        s.kind = kind;
        s.tokens = slice(i + 1, end);
        m_pos = end;
        return s;
    }

    Stmt returnStatement(int i)
    {
        const int k = sig(i + 1);
        Stmt s;
        s.kind = Stmt::Kind::Return;
        if (k >= m_n || opAt(k, ";") || startsStatementAt(k)) {
            m_pos = i + 1;
            return s;
        }
        if (m_batch)
            throwDbError(QStringLiteral("A RETURN statement with a return value cannot be used in this context."),
                         QStringLiteral("42000"), 178);
        return expressionStatement(i, Stmt::Kind::Return);
    }

    // The arguments of RAISERROR(...) / THROW a, b, c.
    std::vector<Tokens> argumentList(int begin, int end) const
    {
        std::vector<Tokens> out;
        int k = begin;
        while (k < end) {
            const int stop = itemEnd(k, end);
            if (sig(k) >= stop)
                syntaxErrorAt(stop);
            out.push_back(slice(k, stop));
            k = stop + 1;
        }
        return out;
    }

    Stmt raise(int i)
    {
        const int open = sig(i + 1);
        if (!opAt(open, "("))
            syntaxErrorAt(open);
        const int close = matchParen(open);
        if (close >= m_n)
            syntaxErrorAt(m_n);
        Stmt s;
        s.kind = Stmt::Kind::Raise;
        s.arguments = argumentList(open + 1, close);
        if (s.arguments.size() < 2)
            syntaxErrorAt(close);
        int k = sig(close + 1);
        if (wordAt(k, "WITH")) {
            k = sig(k + 1);
            while (wordAt(k, "LOG") || wordAt(k, "NOWAIT") || wordAt(k, "SETERROR")) {
                s.value += at(k).text.toUpper() + QLatin1Char(' ');
                k = sig(k + 1);
                if (opAt(k, ","))
                    k = sig(k + 1);
            }
        }
        m_pos = k;
        return s;
    }

    // THROW: the statement before it ends with a semicolon (the server reads
    // the word otherwise as part of that statement), unless THROW begins the
    // batch, a block or what IF, ELSE or WHILE run.
    bool throwMayStart(int i) const
    {
        int p = i - 1;
        while (p >= 0 && m_t[size_t(p)].isBlank())
            --p;
        return p < 0 || m_t[size_t(p)].isOp(";") || m_t[size_t(p)].isWord("BEGIN") || m_t[size_t(p)].isWord("ELSE")
            || m_t[size_t(p)].isWord("AS") || i == m_guardedStart;
    }

    Stmt throwStatement(int i)
    {
        if (!throwMayStart(i))
            syntaxErrorAt(sig(i + 1));
        const int end = statementEnd(i + 1, Verb::Expression);
        Stmt s;
        s.kind = Stmt::Kind::Throw;
        if (sig(i + 1) >= end)
            refuse(QStringLiteral("THROW without arguments (outside a CATCH block)"));
        s.arguments = argumentList(i + 1, end);
        if (s.arguments.size() != 3)
            syntaxErrorAt(end);
        m_pos = end;
        return s;
    }

    // ---- EXEC ------------------------------------------------------------------

    Stmt exec(int i)
    {
        Stmt s;
        s.kind = Stmt::Kind::Exec;
        if (opAt(i, "("))
            refuse(QStringLiteral("EXEC of a string (dynamic SQL)"));
        if (wordAt(i, "AS"))
            refuse(QStringLiteral("EXECUTE AS"));
        if (at(i).kind == Kind::Variable) {
            const int eq = sig(i + 1);
            if (!opAt(eq, "="))
                refuse(QStringLiteral("EXEC of a procedure named by a variable"));
            s.call.returnTarget = at(i).name();
            i = sig(eq + 1);
        }
        i = procedureName(i, s.call.procedure);
        if (s.call.procedure.compare(QLatin1String("sp_executesql"), Qt::CaseInsensitive) == 0)
            refuse(QStringLiteral("sp_executesql (dynamic SQL)"));
        const int end = statementEnd(i, Verb::Other);
        int k = sig(i);
        while (k < end) {
            const int stop = itemEnd(k, end);
            s.call.arguments.push_back(argument(k, stop));
            k = stop < end ? sig(stop + 1) : end;
            if (stop < end && k >= end)
                syntaxErrorAt(stop);
        }
        m_pos = end;
        return s;
    }

    int procedureName(int i, QString& name) const
    {
        while (i < m_n && isName(i)) {
            name = at(i).name();
            if (opAt(i + 1, ".")) {
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        if (name.isEmpty())
            syntaxErrorAt(i);
        // "name;1": the procedure's group number, always 1 here.
        if (opAt(i, ";") && at(i + 1).kind == Kind::Number)
            i += 2;
        return i;
    }

    // An argument is one value: a constant, a variable or a marker, never an
    // expression ("EXEC p 1 WHERE 0" is no call with a condition).
    ExecArgument argument(int begin, int end) const
    {
        ExecArgument a;
        int k = sig(begin);
        if (at(k).kind == Kind::Variable && opAt(sig(k + 1), "=")) {
            a.parameter = at(k).name();
            k = sig(sig(k + 1) + 1);
            if (k >= end)
                syntaxErrorAt(sig(begin) + 1 < end ? sig(sig(begin) + 1) : begin);
        }
        if (opAt(k, "-") || opAt(k, "+")) {
            a.negative = at(k).isOp("-");
            k = sig(k + 1);
            if (at(k).kind != Kind::Number)
                syntaxErrorAt(k);
        }
        if (k >= end)
            syntaxErrorAt(k);
        a.value = at(k);
        switch (a.value.kind) {
        case Kind::Variable:
            a.kind = ExecArgument::Kind::Variable;
            break;
        case Kind::Param:
            a.kind = ExecArgument::Kind::Marker;
            break;
        case Kind::String:
        case Kind::Number:
        case Kind::QuotedName:
            break;
        case Kind::Word:
            if (a.value.isWord("DEFAULT"))
                a.kind = ExecArgument::Kind::Default;
            else if (isReservedWord(a.value.text) && !a.value.isWord("NULL"))
                syntaxErrorNear(a.value);
            break;
        default:
            syntaxErrorAt(k);
        }
        k = sig(k + 1);
        if (wordAt(k, "OUTPUT") || wordAt(k, "OUT")) {
            a.output = true;
            k = sig(k + 1);
        }
        if (k < end)
            syntaxErrorAt(k);
        return a;
    }

    // READTEXT table.column pointer offset size [HOLDLOCK]
    Stmt readText(int i)
    {
        QStringList parts;
        while (i < m_n && isName(i)) {
            parts << at(i).name();
            i += opAt(i + 1, ".") ? 2 : 1;
        }
        QStringList operands;
        for (int k = 0; k < 3; ++k) {
            i = sig(i);
            if (i >= m_n || opAt(i, ";"))
                break;
            operands << at(i++).text;
        }
        if (parts.size() < 2 || operands.size() != 3)
            throwDbError(QStringLiteral("Incorrect syntax near 'READTEXT'."), QStringLiteral("42000"), 102);
        const int hint = sig(i);
        if (wordAt(hint, "HOLDLOCK"))
            i = hint + 1;
        Stmt s;
        s.kind = Stmt::Kind::ReadText;
        const QString column = parts.last();
        const QString table = parts.at(parts.size() - 2);
        s.sql = QStringLiteral("SELECT tsql_readtext(\"%1\", %3, %4) AS \"%1\" FROM \"%2\" WHERE rowid = tsql_textptr_row(%5)")
                    .arg(column, table, operands[1], operands[2], operands[0]);
        m_pos = i;
        return s;
    }

    // ---- what is not run ----------------------------------------------------------

    // A TOP in a query combined by UNION, EXCEPT or INTERSECT limits that
    // query alone on the server; SQLite's LIMIT would limit them all.
    struct Group {
        bool top = false;
        bool combined = false;
    };
    static void checkGroup(const Group& g)
    {
        if (g.top && g.combined)
            refuse(QStringLiteral("TOP in a query combined with UNION, EXCEPT or INTERSECT"));
    }

    void checkRefusals(const Tokens& t, Verb verb) const
    {
        int depth = 0;
        int froms = 0;
        const SqlToken* prev = nullptr;
        std::vector<Group> groups(1);
        for (size_t j = 0; j < t.size(); ++j) {
            const SqlToken& tok = t[j];
            if (tok.isBlank())
                continue;
            if (tok.isOp("(")) {
                groups.emplace_back();
            } else if (tok.isOp(")") && groups.size() > 1) {
                checkGroup(groups.back());
                groups.pop_back();
            } else if (tok.isWord("TOP")) {
                groups.back().top = true;
            } else if (tok.isWord("UNION") || tok.isWord("EXCEPT") || tok.isWord("INTERSECT")) {
                groups.back().combined = true;
            }
            depth += tok.isOp("(") ? 1 : tok.isOp(")") ? -1 : 0;
            if (tok.kind == Kind::Word) {
                const QString w = tok.text.toUpper();
                if (w.startsWith(QLatin1Char('#')))
                    refuse(QStringLiteral("%1 (temporary tables)").arg(tok.text));
                if (refusedWords().contains(w) && nextIsParenOrWord(t, j, w))
                    refuse(w);
                if (w == QLatin1String("APPLY") && prev && (prev->isWord("CROSS") || prev->isWord("OUTER")))
                    refuse(prev->text.toUpper() + QStringLiteral(" APPLY"));
                if (w == QLatin1String("FOR") && nextWordIs(t, j, {"XML", "JSON", "BROWSE", "SYSTEM_TIME"}))
                    refuse(QStringLiteral("FOR ") + nextWord(t, j).toUpper());
                if (w == QLatin1String("NEXT") && nextWordIs(t, j, {"VALUE"}))
                    refuse(QStringLiteral("NEXT VALUE FOR (sequences)"));
                if (w == QLatin1String("OVER") && prev && prev->isOp(")"))
                    if (const QString f = functionClosedAt(t, prev); f == QLatin1String("SUM") || f == QLatin1String("AVG"))
                        refuse(f + QStringLiteral(" ... OVER (windowed SUM and AVG)"));
                if (w == QLatin1String("PERCENT"))
                    refuse(QStringLiteral("TOP ... PERCENT"));
                if (w == QLatin1String("TIES") && prev && prev->isWord("WITH"))
                    refuse(QStringLiteral("TOP ... WITH TIES"));
                if (w == QLatin1String("OFFSET") && nextIsCount(t, j))
                    refuse(QStringLiteral("OFFSET ... FETCH"));
                if (w == QLatin1String("TOP") && (verb == Verb::Insert || verb == Verb::Update || verb == Verb::Delete)
                    && prev && (prev->isWord("INSERT") || prev->isWord("UPDATE") || prev->isWord("DELETE")))
                    refuse(prev->text.toUpper() + QStringLiteral(" TOP"));
                if (depth == 0)
                    checkClause(w, verb, froms, prev);
            }
            prev = &tok;
        }
        for (const Group& g : groups)
            checkGroup(g);
    }

    // The upper-cased name of the function whose argument list the ')' closes.
    static QString functionClosedAt(const Tokens& t, const SqlToken* close)
    {
        int depth = 0;
        for (size_t k = size_t(close - t.data()) + 1; k-- > 0;) {
            depth += t[k].isOp(")") ? 1 : t[k].isOp("(") ? -1 : 0;
            if (depth > 0)
                continue;
            while (k-- > 0)
                if (!t[k].isBlank())
                    return t[k].kind == Kind::Word ? t[k].text.toUpper() : QString();
            return QString();
        }
        return QString();
    }

    // Clauses at the statement's own level that SQLite would read otherwise.
    static void checkClause(const QString& w, Verb verb, int& froms, const SqlToken* prev)
    {
        const bool writes = verb == Verb::Insert || verb == Verb::Update || verb == Verb::Delete;
        if (w == QLatin1String("OUTPUT") && writes)
            refuse(QStringLiteral("OUTPUT clause"));
        if (w == QLatin1String("OPTION"))
            refuse(QStringLiteral("OPTION (query hints)"));
        if (w == QLatin1String("INTO") && verb == Verb::Select)
            refuse(QStringLiteral("SELECT ... INTO"));
        if (w == QLatin1String("FROM")) {
            ++froms;
            if (verb == Verb::Update)
                refuse(QStringLiteral("UPDATE ... FROM"));
            if (verb == Verb::Delete && (froms > 1 || (prev && !prev->isWord("DELETE"))))
                refuse(QStringLiteral("DELETE ... FROM with a second table source"));
        }
        if (w == QLatin1String("EXEC") || w == QLatin1String("EXECUTE")) {
            if (verb == Verb::Insert)
                refuse(QStringLiteral("INSERT ... EXEC"));
        }
    }

    // "OFFSET 10 ROWS": a count follows (a column named Offset is no clause).
    static bool nextIsCount(const Tokens& t, size_t j)
    {
        const int k = nextSignificantIn(t, j);
        if (k >= int(t.size()))
            return false;
        const SqlToken& n = t[size_t(k)];
        return n.kind == Kind::Number || n.kind == Kind::Variable || n.kind == Kind::Param || n.isOp("(");
    }

    static int nextSignificantIn(const Tokens& t, size_t j)
    {
        size_t k = j + 1;
        while (k < t.size() && t[k].isBlank())
            ++k;
        return int(k);
    }
    static QString nextWord(const Tokens& t, size_t j)
    {
        const int k = nextSignificantIn(t, j);
        return k < int(t.size()) && t[size_t(k)].kind == Kind::Word ? t[size_t(k)].text : QString();
    }
    static bool nextWordIs(const Tokens& t, size_t j, std::initializer_list<const char*> words)
    {
        const QString next = nextWord(t, j);
        for (const char* w : words)
            if (next.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    // A refused word counts where it is used as what it names: PIVOT (, ROLLUP (, GROUPING SETS.
    static bool nextIsParenOrWord(const Tokens& t, size_t j, const QString& w)
    {
        const int k = nextSignificantIn(t, j);
        const bool paren = k < int(t.size()) && t[size_t(k)].isOp("(");
        if (w == QLatin1String("GROUPING"))
            return nextWordIs(t, j, {"SETS"});
        if (w == QLatin1String("ROLLUP") || w == QLatin1String("CUBE"))
            return paren || (j > 0 && [&] {
                       size_t p = j;
                       while (p > 0 && t[p - 1].isBlank())
                           --p;
                       return p > 0 && t[p - 1].isWord("WITH");
                   }());
        if (w == QLatin1String("COMPUTE") || w == QLatin1String("TABLESAMPLE"))
            return true;
        return paren;
    }

    const Tokens& m_t;
    int m_n;
    bool m_batch;
    int m_pos = 0;
    int m_loops = 0;
    int m_nesting = 0;
    bool m_first = true;
    bool m_firstOfBatch = false;  // the statement being read is the batch's first
    int m_guardedStart = -1;      // where the statement run by the last IF or WHILE begins
};

}  // namespace

bool isReservedWord(const QString& word)
{
    return reservedWords().contains(word.toUpper());
}

ScriptStatement parseScript(const Tokens& tokens)
{
    return Parser(tokens, true).run();
}

ScriptStatement parseRoutineBody(const Tokens& tokens)
{
    return Parser(tokens, false).run();
}

ScriptStatement parseScript(const QString& text)
{
    // SQLite reads up to a NUL and would run what comes before it as if it were all.
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        throwDbError(QStringLiteral("Incorrect syntax near the NUL character at position %1.").arg(nul + 1),
                     QStringLiteral("42000"), 102);
    const Tokens tokens = tokenizeSql(text);
    refuseUnclosedText(tokens);
    refuseEngineNames(tokens);
    refuseSqliteDialect(tokens);
    refuseTextOutsideCodePage(tokens);
    return parseScript(catalogNames(tokens));
}

}  // namespace tamme::db::embedded
