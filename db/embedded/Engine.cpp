#include "db/embedded/Engine.h"

#include "db/embedded/Catalog.h"
#include "db/embedded/ColumnRecords.h"
#include "db/embedded/CompiledStatement.h"
#include "db/embedded/Conversions.h"
#include "db/embedded/DefinitionChecks.h"
#include "db/embedded/Logins.h"
#include "db/embedded/RaisedMessage.h"
#include "db/embedded/TableDefinitions.h"
#include "db/embedded/TypedWrites.h"
#include "db/embedded/Values.h"

#include <QScopeGuard>

namespace tamme::db::embedded {

namespace {

constexpr int kMaxNesting = 32;

using Kind = SqlToken::Kind;
using Stmt = ScriptStatement;

bool truthy(const QVariant& v)
{
    return !v.isNull() && v.toDouble() != 0.0;
}

[[noreturn]] void fail(int number, const QString& text)
{
    throw DbException(QList<DbError>{serverErrorRecord(number, text)});
}

[[noreturn]] void undeclared(const QString& name)
{
    fail(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(name));
}

// A value read back for a parameter of the given declared type.
QVariant typedForParameter(const QVariant& value, const QString& declaredType)
{
    if (value.isNull())
        return value;
    switch (fieldFromDeclaredType(QString(), declaredType.toUtf8().constData()).type) {
    case FieldType::DateTime:
    case FieldType::Date:
        if (value.typeId() == QMetaType::QString) {
            const QByteArray text = value.toString().toUtf8();
            const QDateTime d = parseDateTime(text.constData(), int(text.size()));
            return d.isValid() ? QVariant(d) : value;
        }
        return value;
    case FieldType::Integer:
    case FieldType::SmallInt:
        return value.toInt();
    case FieldType::BigInt:
        return value.toLongLong();
    case FieldType::Boolean:
        return value.toBool();
    case FieldType::Float:
        return value.toDouble();
    case FieldType::Decimal:
    case FieldType::Currency:
        return value.typeId() == QMetaType::QString ? decimalVariant(value.toString()) : QVariant(value.toDouble());
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::WideMemo:
        return value.toString();
    default:
        return value;
    }
}

int progressCheck(void* data)
{
    const auto* session = static_cast<const Session*>(data);
    return session->deadline && std::chrono::steady_clock::now() > *session->deadline ? 1 : 0;
}

using make::op;
using make::space;
using make::stringLiteral;
using make::word;

// "SELECT <tokens>"
Tokens selecting(const Tokens& value)
{
    Tokens t{word(QStringLiteral("SELECT")), space()};
    t.insert(t.end(), value.begin(), value.end());
    return t;
}

Tokens parenthesized(const Tokens& value)
{
    Tokens t{op(QStringLiteral("("))};
    t.insert(t.end(), value.begin(), value.end());
    t.push_back(op(QStringLiteral(")")));
    return t;
}

// A value assigned to a variable of a declared type: tamme_fit('type', value),
// so that the statement converts it from its own type as the server does
// (money to int rounds, a decimal made text keeps its scale).
Tokens fittedTo(const QString& type, Tokens value)
{
    if (type.isEmpty())
        return value;
    Tokens t{word(QStringLiteral("tamme_fit")), op(QStringLiteral("(")), stringLiteral(type), op(QStringLiteral(","))};
    t.insert(t.end(), value.begin(), value.end());
    t.push_back(op(QStringLiteral(")")));
    return t;
}

// @v op= x is @v = @v op (x)
Tokens assignedValue(const QString& variable, const QString& op, const Tokens& value)
{
    if (op == QLatin1String("="))
        return value;
    Tokens t{SqlToken{Kind::Variable, QLatin1Char('@') + variable}, space(), make::op(op.left(1)), space(),
             make::op(QStringLiteral("("))};
    t.insert(t.end(), value.begin(), value.end());
    t.push_back(make::op(QStringLiteral(")")));
    return t;
}

// A variable assigned by the SELECT is read live, so each row sees the value the row before left.
Tokens readLive(const Tokens& t, const QSet<QString>& assigned)
{
    Tokens out;
    out.reserve(t.size());
    for (const SqlToken& tok : t) {
        if (tok.kind == Kind::Variable && assigned.contains(variableKey(tok.text))) {
            out.push_back(word(QStringLiteral("tamme_getvar")));
            out.push_back(op(QStringLiteral("(")));
            out.push_back(stringLiteral(variableKey(tok.text)));
            out.push_back(op(QStringLiteral(")")));
        } else {
            out.push_back(tok);
        }
    }
    return out;
}

bool orderedAtTop(const Tokens& t)
{
    int depth = 0;
    for (const SqlToken& tok : t) {
        depth += tok.isOp("(") ? 1 : tok.isOp(")") ? -1 : 0;
        if (depth == 0 && tok.isWord("ORDER"))
            return true;
    }
    return false;
}

// SELECT @a = x, @b = y FROM ...: each row sets the variables in turn
// (tamme_setvar), so that a value that reads one of them sees the row
// before's. With ORDER BY the rows are put in order first, as SQLite would
// otherwise compute the values before sorting (such values read no variable
// the SELECT assigns: the reader refuses those).
Tokens selectAssignment(const ScriptStatement& s)
{
    QSet<QString> assigned;
    for (const Stmt::Variable& v : s.variables)
        assigned.insert(variableKey(v.name));
    const Tokens prefix = s.arguments.empty() ? Tokens() : s.arguments.front();
    const bool ordered = orderedAtTop(s.tokens);  // the reader refused an ordered one that reads itself
    const auto setter = [](Tokens& t, const Stmt::Variable& v, const Tokens& value) {
        t.push_back(word(QStringLiteral("tamme_setvar")));
        t.push_back(op(QStringLiteral("(")));
        t.push_back(stringLiteral(variableKey(v.name)));
        t.push_back(op(QStringLiteral(",")));
        t.insert(t.end(), value.begin(), value.end());
        t.push_back(op(QStringLiteral(")")));
    };
    Tokens t;
    if (!ordered) {
        t = {word(QStringLiteral("SELECT")), space()};
        t.insert(t.end(), prefix.begin(), prefix.end());
        for (size_t i = 0; i < s.variables.size(); ++i) {
            if (i)
                t.push_back(op(QStringLiteral(",")));
            setter(t, s.variables[i], readLive(assignedValue(s.variables[i].name, s.variables[i].op, s.variables[i].initial), assigned));
        }
        t.push_back(space());
        const Tokens tail = readLive(s.tokens, assigned);
        t.insert(t.end(), tail.begin(), tail.end());
        return t;
    }
    t = tokenizeSql(QStringLiteral("WITH tamme_assigned AS MATERIALIZED (SELECT "));
    t.insert(t.end(), prefix.begin(), prefix.end());
    for (size_t i = 0; i < s.variables.size(); ++i) {
        if (i)
            t.push_back(op(QStringLiteral(",")));
        t.insert(t.end(), s.variables[i].initial.begin(), s.variables[i].initial.end());
        t.push_back(space());
        t.push_back(word(QStringLiteral("AS tamme_value%1").arg(i + 1)));
    }
    t.push_back(space());
    t.insert(t.end(), s.tokens.begin(), s.tokens.end());
    t.push_back(op(QStringLiteral(")")));
    t.push_back(space());
    t.push_back(word(QStringLiteral("SELECT")));
    t.push_back(space());
    for (size_t i = 0; i < s.variables.size(); ++i) {
        if (i)
            t.push_back(op(QStringLiteral(",")));
        setter(t, s.variables[i], Tokens{word(QStringLiteral("tamme_value%1").arg(i + 1))});
    }
    for (SqlToken& tok : tokenizeSql(QStringLiteral(" FROM tamme_assigned")))
        t.push_back(std::move(tok));
    return t;
}

bool callsPasswordFunctions(const QString& sql)
{
    return sql.contains(QLatin1String("tamme_change_password"), Qt::CaseInsensitive)
        || sql.contains(QLatin1String("tamme_reset_password"), Qt::CaseInsensitive);
}

bool isOnOff(const QString& upper) { return upper == QLatin1String("ON") || upper == QLatin1String("OFF"); }

}  // namespace

struct Engine::Frame {
    Variables vars;
    VariableTypes types;
    Parameters* params = nullptr;  // the layer's ":Name" values (a batch's frame)
    QVariant scopeIdentity;
    int depth = 0;
    RecordSetPtr rows;       // the first result
    qint64 rowsAffected = -1;
    QVariant returnValue;
};

// The variables and the identity that functions called from SQL see are the
// scope's running now; a call gives way to the callee's and takes them back.
class ScopeGuard {
public:
    ScopeGuard(ExecutionState& state, Variables& vars, const VariableTypes& types, QVariant& scopeIdentity)
        : m_state(state), m_vars(state.variables), m_types(state.variableTypes), m_identity(state.scopeIdentity)
    {
        state.variables = &vars;
        state.variableTypes = &types;
        state.scopeIdentity = &scopeIdentity;
    }
    ~ScopeGuard()
    {
        m_state.variables = m_vars;
        m_state.variableTypes = m_types;
        m_state.scopeIdentity = m_identity;
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

private:
    ExecutionState& m_state;
    Variables* m_vars;
    const VariableTypes* m_types;
    QVariant* m_identity;
};

Engine::Engine(SqliteHandle db, std::unique_ptr<Session> session)
    : m_db(std::move(db))
    , m_session(std::move(session))
    , m_statements(m_db.get())
    , m_schema(m_db.get())
    , m_rewriter([this](const QString& name) { return inlineFunction(name); }, &m_schema)
{
    m_state.session = m_session.get();
    registerStatementFunctions(m_db.get(), &m_state);
    registerCatalogFunctions(m_db.get(), m_session.get());
    createCatalogViews(m_db.get());
    sqlite3_progress_handler(m_db.get(), 2000, progressCheck, m_session.get());
}

Engine::~Engine()
{
    sqlite3_progress_handler(m_db.get(), 0, nullptr, nullptr);
}

void Engine::exec(const QString& sql)
{
    execScript(m_db.get(), sql);
}

// ---- routines ------------------------------------------------------------------

namespace {

QString routinesFingerprint(sqlite3* db)
{
    StatementHandle s = prepare(db, QStringLiteral("SELECT group_concat(name || ':' || length(definition) || ':' || kind, ',') FROM tamme_routines"));
    return sqlite3_step(s.get()) == SQLITE_ROW ? columnText(s.get(), 0) : QString();
}

}  // namespace

void Engine::loadRoutines()
{
    m_routines.clear();
    m_batches.clear();
    m_brokenRoutines.clear();
    ++m_generation;
    m_routinesRead = routinesFingerprint(m_db.get());
    m_routinesMayHaveChanged = false;
    StatementHandle s = prepare(m_db.get(), QStringLiteral("SELECT name, definition FROM tamme_routines"));
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        // A routine that cannot be read fails where it is called; the rest of
        // the database stays usable.
        try {
            Routine r = parseRoutine(columnText(s.get(), 1));
            const QString key = r.name.toLower();
            m_routines.emplace(key, std::move(r));
        } catch (const DbException& e) {
            DbError error = e.errors().value(0);
            error.text = QStringLiteral("%1: %2").arg(columnText(s.get(), 0), error.text);
            m_brokenRoutines.emplace(columnText(s.get(), 0).toLower(), error);
        }
    }
    if (rc != SQLITE_DONE)
        throwSqliteError(m_db.get());
}

// A command starts with the routines another connection may have made,
// changed or dropped: read again when they are not what was read.
void Engine::followRoutines()
{
    if (!m_routinesMayHaveChanged)
        return;
    m_routinesMayHaveChanged = false;
    if (routinesFingerprint(m_db.get()) != m_routinesRead)
        loadRoutines();
}

void Engine::refuseBrokenRoutine(const QString& key) const
{
    if (const auto it = m_brokenRoutines.find(key); it != m_brokenRoutines.end())
        throw DbException(QList<DbError>{it->second});
}

std::optional<InlineFunction> Engine::inlineFunction(const QString& name) const
{
    refuseBrokenRoutine(name.toLower());
    const auto it = m_routines.find(name.toLower());
    if (it == m_routines.end() || it->second.kind == Routine::Kind::Procedure)
        return std::nullopt;
    InlineFunction f;
    f.isTable = it->second.kind == Routine::Kind::TableFunction;
    f.body = it->second.body;
    for (const RoutineParameter& p : it->second.parameters)
        f.parameters.push_back(p.name);
    return f;
}

const Routine& Engine::procedure(const QString& name) const
{
    QString key = bareObjectName(name.section(QLatin1Char(';'), 0, 0)).toLower();
    refuseBrokenRoutine(key);
    const auto it = m_routines.find(key);
    if (it == m_routines.end() || it->second.kind != Routine::Kind::Procedure)
        fail(2812, QStringLiteral("Could not find stored procedure '%1'.").arg(name));
    return it->second;
}

// ---- commands ------------------------------------------------------------------

// Statements compiled under an older schema may read a column's type
// wrongly: they are compiled again.
void Engine::followSchema()
{
    if (m_schema.refreshIfChanged()) {
        m_batches.clear();
        ++m_generation;
        m_routinesMayHaveChanged = true;
    }
}

void Engine::startCommand(int timeoutSeconds)
{
    followSchema();
    followRoutines();
    m_session->raised.reset();
    m_session->startStatement();
    m_errorsGoneOnFrom.clear();
    if (timeoutSeconds > 0)
        m_session->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    else
        m_session->deadline.reset();
    int busyMs = timeoutSeconds > 0 ? timeoutSeconds * 1000 : 30000;
    if (m_state.lockTimeoutMs >= 0)
        busyMs = std::min(busyMs, m_state.lockTimeoutMs);
    sqlite3_busy_timeout(m_db.get(), busyMs);
}

void Engine::checkDeadline() const
{
    if (m_session->deadline && std::chrono::steady_clock::now() > *m_session->deadline)
        throw DbException(QList<DbError>{DbError{QStringLiteral("HYT00"), 0, QStringLiteral("Query timeout expired"), kErrorSource}});
}

// Work done with no transaction of the server's open is durable once the
// command ends, as each statement is durable on the server.
void Engine::finishCommand()
{
    if (m_state.tranCount > 0 || sqlite3_get_autocommit(m_db.get()))
        return;
    try {
        exec(QStringLiteral("COMMIT"));
    } catch (const DbException&) {
        rollbackAll();
        throw;
    }
}

// After an error, what ran before it stays; an open transaction stays open
// unless XACT_ABORT is on or the failure was the file's (the server then
// ends the transaction, or the connection).
void Engine::abandonCommand(const DbException& e) noexcept
{
    if (sqlite3_get_autocommit(m_db.get())) {
        m_state.tranCount = 0;  // SQLite undid the transaction itself
        m_state.transactionName.clear();
        m_savepoints.clear();
        return;
    }
    const int number = e.nativeError();
    const bool severe = number == 823 || number == 824 || number == 1105 || number == 701 || number == 3906;
    if (severe) {
        rollbackAll();
        return;
    }
    if (m_state.xactAbort && m_state.tranCount > 0) {
        // Only the transaction goes: what the command ran before its BEGIN TRAN
        // shares the file's transaction but was durable on the server.
        try {
            rollbackTran(QString());
        } catch (const DbException&) {
            rollbackAll();
            return;
        }
    }
    if (m_state.tranCount == 0) {
        try {
            exec(QStringLiteral("COMMIT"));
        } catch (const DbException&) {
            rollbackAll();
        }
    }
}

template <class F> auto Engine::command(int timeoutSeconds, F&& body) -> decltype(body())
{
    startCommand(timeoutSeconds);
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            finishCommand();
        } else {
            auto result = body();
            finishCommand();
            if (m_errorsGoneOnFrom.isEmpty())
                return result;
        }
    } catch (const DbException& e) {
        if (!m_errorsGoneOnFrom.isEmpty()) {
            // The statements went on from earlier errors: the batch's errors are all of them.
            QList<DbError> errors;
            errors.swap(m_errorsGoneOnFrom);
            errors.append(e.errors());
            const DbException all(errors);
            abandonCommand(all);
            throw all;
        }
        abandonCommand(e);
        throw;
    }
    // The work stands as the statements left it: only the errors remain to be told.
    raiseErrorsGoneOnFrom();
    if constexpr (!std::is_void_v<decltype(body())>)
        return {};
}

std::shared_ptr<const ScriptStatement> Engine::batchScript(const QString& sql)
{
    if (const auto it = m_batches.find(sql); it != m_batches.end())
        return it->second;
    auto script = std::make_shared<const ScriptStatement>(parseScript(sql));
    checkWrittenQueries(*script);
    if (m_batches.size() < 512)
        m_batches.emplace(sql, script);
    return script;
}

ExecResult Engine::executeBatch(const QString& sql, Parameters& params, int timeoutSeconds, BatchAnswers* answers)
{
    m_answers = answers;
    const auto unhook = qScopeGuard([this] { m_answers = nullptr; });
    return command(timeoutSeconds, [&] {
        const auto script = batchScript(sql);
        Frame f;
        f.params = &params;
        const ScopeGuard scope(m_state, f.vars, f.types, f.scopeIdentity);
        compileAll(*script, f.types);
        run(*script, f);
        ExecResult result;
        result.rows = std::move(f.rows);
        result.rowsAffected = f.rowsAffected;
        return result;
    });
}

// ---- compiling ------------------------------------------------------------------

const CompiledStatement& Engine::compile(const ScriptStatement& s)
{
    if (s.compiled && s.compiledGeneration == m_generation)
        return *s.compiled;
    auto c = std::make_shared<CompiledStatement>();
    switch (s.kind) {
    case Stmt::Kind::Sql: {
        Tokens t = typedWrites(s.tokens, m_schema, m_state.identityInsert, c->target);
        c->definition = c->target.verb == QLatin1String("CREATE") || c->target.verb == QLatin1String("ALTER")
            || c->target.verb == QLatin1String("DROP");
        if (c->definition) {
            c->made = definitionTarget(s.tokens);
            t = tableDefinition(t);
            if (c->made.verb == QLatin1String("CREATE") && c->made.object == QLatin1String("VIEW"))
                c->viewColumnTypes = viewColumnTypes(s.tokens);
        } else if (s.op == QLatin1String("TRUNCATE")) {
            c->made.verb = s.op;
            c->made.object = QStringLiteral("TABLE");
            c->made.name = c->made.table = c->target.table;
        }
        c->columnTypes = columnTypeHints(s.tokens);
        c->sql = m_rewriter.rewriteTokens(std::move(t), m_state.variableTypes, &c->columnTypes, &c->unnamed);
        break;
    }
    case Stmt::Kind::SelectAssign:
        c->sql = m_rewriter.rewriteTokens(selectAssignment(s), m_state.variableTypes);
        break;
    case Stmt::Kind::Assign:
    {
        // A subquery's value too is converted in the statement, from the type of its column: a
        // number written into a character variable is made text as CAST makes it.
        const QString type = m_state.variableTypes ? m_state.variableTypes->value(variableKey(s.name)) : QString();
        c->sql = m_rewriter.rewriteTokens(selecting(fittedTo(type, assignedValue(s.name, s.op, s.tokens))), m_state.variableTypes);
        break;
    }
    case Stmt::Kind::Print:
        // PRINT shows its value as nvarchar, converted from the expression's own type.
        c->sql = m_rewriter.rewriteTokens(selecting(fittedTo(QStringLiteral("NVARCHAR(MAX)"), s.tokens)), m_state.variableTypes);
        break;
    case Stmt::Kind::If:
    case Stmt::Kind::While:
        // In parentheses: a search condition, which no select list of a user's holds.
        if (!s.tokens.empty())
            c->sql = m_rewriter.rewriteTokens(selecting(parenthesized(s.tokens)), m_state.variableTypes);
        break;
    case Stmt::Kind::Return:
        if (!s.tokens.empty())
            c->sql = m_rewriter.rewriteTokens(selecting(s.tokens), m_state.variableTypes);
        break;
    case Stmt::Kind::Declare:
        for (const Stmt::Variable& v : s.variables) {
            if (v.initial.empty())
                c->values.emplace_back();
            else
                c->values.push_back(m_rewriter.rewriteTokens(selecting(fittedTo(v.type, v.initial)), m_state.variableTypes));
        }
        break;
    case Stmt::Kind::Raise:
    case Stmt::Kind::Throw: {
        Tokens t{word(QStringLiteral("SELECT")), space()};
        for (size_t i = 0; i < s.arguments.size(); ++i) {
            if (i)
                t.push_back(op(QStringLiteral(",")));
            t.insert(t.end(), s.arguments[i].begin(), s.arguments[i].end());
        }
        c->sql = m_rewriter.rewriteTokens(std::move(t), m_state.variableTypes);
        break;
    }
    case Stmt::Kind::ReadText:
        c->sql = s.sql;
        break;
    default:
        break;
    }
    s.compiled = std::move(c);
    s.compiledGeneration = m_generation;
    return *s.compiled;
}

// ---- running ------------------------------------------------------------------

Engine::Flow Engine::runAll(const std::vector<ScriptStatement>& statements, Frame& f)
{
    for (const ScriptStatement& s : statements) {
        const Flow flow = runGoingOn(s, f);
        if (flow != Flow::Next)
            return flow;
    }
    return Flow::Next;
}

// A statement whose error ends only the statement (its work undone) leaves
// the batch going on with the next one, as the server does; @@ERROR then
// holds its number. Every other error ends the batch.
Engine::Flow Engine::runGoingOn(const ScriptStatement& s, Frame& f)
{
    try {
        const Flow flow = run(s, f);
        if (s.kind != Stmt::Kind::Block)
            m_state.error = 0;
        return flow;
    } catch (const DbException& e) {
        if (!goesOnAfter(s, e))
            throw;
        m_errorsGoneOnFrom.append(e.errors());
        m_state.error = e.nativeError();
        m_state.rowCount = 0;
        return Flow::Next;
    }
}

// RAISERROR of severity 11 to 18 does not stop the batch, with XACT_ABORT
// too; a key, a reference, a NULL refused by a column, a value too long for
// its column and a subquery of several rows end their statement only, unless
// XACT_ABORT is on (SET XACT_ABORT: the whole transaction is then rolled back).
bool Engine::goesOnAfter(const ScriptStatement& s, const DbException& e) const
{
    if (s.kind == Stmt::Kind::Raise)
        return s.arguments.size() > 2;  // the database's own RAISERROR(message, number) ends it
    if (m_state.xactAbort || s.kind == Stmt::Kind::Block || s.kind == Stmt::Kind::If || s.kind == Stmt::Kind::While)
        return false;
    switch (e.nativeError()) {
    case 515: case 547: case 2601: case 2627: case 2628: case 8152: case 512:
        return true;
    default:
        return false;
    }
}

// The command ended: the errors its statements went on from are its errors.
void Engine::raiseErrorsGoneOnFrom()
{
    if (m_errorsGoneOnFrom.isEmpty())
        return;
    QList<DbError> errors;
    errors.swap(m_errorsGoneOnFrom);
    throw DbException(errors);
}

Engine::Flow Engine::run(const ScriptStatement& s, Frame& f)
{
    m_session->startStatement();
    switch (s.kind) {
    case Stmt::Kind::Block:
        return runAll(s.body, f);
    case Stmt::Kind::If: {
        const bool condition = truthy(evaluate(compile(s).sql, f));
        m_state.error = 0;
        if (condition)
            return runGoingOn(s.body.front(), f);
        return s.body.size() > 1 ? runGoingOn(s.body[1], f) : Flow::Next;
    }
    case Stmt::Kind::While:
        for (;;) {
            // Each test of the condition is a statement of its own.
            m_session->startStatement();
            if (!truthy(evaluate(compile(s).sql, f)))
                break;
            m_state.error = 0;
            checkDeadline();
            const Flow flow = runGoingOn(s.body.front(), f);
            if (flow == Flow::Break)
                break;
            if (flow == Flow::Return)
                return flow;
        }
        return Flow::Next;
    case Stmt::Kind::Break:
        return Flow::Break;
    case Stmt::Kind::Continue:
        return Flow::Continue;
    case Stmt::Kind::Return:
        if (!s.tokens.empty())
            f.returnValue = evaluate(compile(s).sql, f);
        m_state.rowCount = 1;
        return Flow::Return;
    case Stmt::Kind::Declare:
        declare(s, f);
        break;
    case Stmt::Kind::Assign:
        assign(s, f);
        break;
    case Stmt::Kind::SelectAssign:
        runSelectAssign(s, f);
        break;
    case Stmt::Kind::Sql:
    case Stmt::Kind::ReadText:
        runStatement(s, f);
        break;
    case Stmt::Kind::Exec:
        runExec(s.call, f);
        break;
    case Stmt::Kind::Raise:
        raise(s, f);
        break;
    case Stmt::Kind::Throw:
        throwError(s, f);
        break;
    case Stmt::Kind::Print:
        print(evaluate(compile(s).sql, f));
        m_state.rowCount = 0;
        break;
    case Stmt::Kind::SetOption:
        applyOption(s);
        m_state.rowCount = 0;
        break;
    case Stmt::Kind::BeginTran:
        beginTran(transactionName(s.name, f));
        m_state.rowCount = 0;
        break;
    case Stmt::Kind::CommitTran:
        commitTran();
        m_state.rowCount = 0;
        break;
    case Stmt::Kind::RollbackTran:
        rollbackTran(transactionName(s.name, f));
        break;
    case Stmt::Kind::SaveTran:
        saveTran(transactionName(s.name, f));
        break;
    case Stmt::Kind::Use:
        use(s);
        m_state.rowCount = 0;
        break;
    case Stmt::Kind::DefineRoutine:
        defineRoutine(s);
        m_state.rowCount = 0;
        break;
    case Stmt::Kind::DropRoutine:
        dropRoutine(s);
        m_state.rowCount = 0;
        break;
    }
    return Flow::Next;
}

void Engine::runStatement(const ScriptStatement& s, Frame& f)
{
    const CompiledStatement& c = compile(s);
    const StatementContext context{c.target.verb, c.target.table.isEmpty() ? c.made.table : c.target.table,
                                   m_session->databaseName, QString(), {}};
    checkDefinition(m_db.get(), *m_session, c.made);
    const int droppedColumnId = c.made.droppedColumn.isEmpty() ? 0 : columnIdOf(m_db.get(), c.made.table, c.made.droppedColumn);
    StatementResult r;
    try {
        r = runSql(c.sql, f, &c.columnTypes, true, context, &c.unnamed);
    } catch (const DbException& e) {
        if (c.definition)
            followSchema();
        if (e.nativeError() == 1913)
            fail(1913, QStringLiteral("The operation failed because an index or statistics with name '%1' already exists on table 'dbo.%2'.")
                           .arg(c.made.name, c.made.table));
        if (e.nativeError() == 208 && c.target.verb == QLatin1String("DROP"))
            fail(3701, QStringLiteral("Cannot drop the table '%1', because it does not exist or you do not have permission.")
                           .arg(c.target.table.isEmpty() ? e.message() : c.target.table));
        throw;
    }
    if (r.rows && !f.rows)
        f.rows = r.rows;
    const QString& verb = c.target.verb;
    const bool truncate = s.op == QLatin1String("TRUNCATE");
    if (truncate && c.target.hasIdentity)
        restartIdentity(m_db.get(), c.target.table);  // where DELETE keeps counting
    const bool dml = !truncate && (verb == QLatin1String("INSERT") || verb == QLatin1String("UPDATE") || verb == QLatin1String("DELETE"));
    m_state.rowCount = dml ? r.changes : r.rows || verb == QLatin1String("SELECT") ? r.rowsRead : 0;
    if (dml && f.depth == 0)
        f.rowsAffected = std::max<qint64>(f.rowsAffected, 0) + r.changes;
    // The server counts what a statement did unless NOCOUNT is on, inside procedures too.
    const qint64 counted = m_session->noCount ? -1 : r.rows ? qint64(r.rows->rows.size()) : r.changes;
    if (r.rows)
        answer({BatchAnswer::Kind::Rows, r.rows, counted, QString()});
    else if (dml && counted >= 0)
        answer({BatchAnswer::Kind::Changed, nullptr, counted, QString()});
    if (verb == QLatin1String("INSERT") && r.changes > 0) {
        m_state.identity = c.target.hasIdentity ? QVariant(qint64(sqlite3_last_insert_rowid(m_db.get()))) : QVariant();
        f.scopeIdentity = m_state.identity;
    }
    if (c.definition) {
        keepColumnRecords(c, droppedColumnId);
        completeDefinition(m_db.get(), c.made);
        if (verb != QLatin1String("DROP"))
            addSizeChecks(m_db.get(), c.target.table);
        followSchema();
    }
}

// What the catalog keeps of a table's or view's columns beside the file's schema.
void Engine::keepColumnRecords(const CompiledStatement& c, int droppedColumnId)
{
    const bool table = c.made.object == QLatin1String("TABLE");
    if (c.made.verb == QLatin1String("DROP") || (c.made.verb == QLatin1String("CREATE") && (table || c.made.object == QLatin1String("VIEW"))))
        forgetColumnRecords(m_db.get(), c.made.name);
    if (c.made.verb == QLatin1String("CREATE"))
        recordViewColumnTypes(m_db.get(), c.made.name, c.viewColumnTypes);
    if (droppedColumnId > 0)
        recordDroppedColumn(m_db.get(), c.made.table, droppedColumnId);
}

void Engine::runSelectAssign(const ScriptStatement& s, Frame& f)
{
    for (const Stmt::Variable& v : s.variables)
        if (!f.vars.contains(variableKey(v.name)))
            undeclared(QLatin1Char('@') + v.name);
    const StatementResult r = runSql(compile(s).sql, f, nullptr, false);
    m_state.rowCount = r.rowsRead;
}

void Engine::declare(const ScriptStatement& s, Frame& f)
{
    const CompiledStatement& c = compile(s);
    for (size_t i = 0; i < s.variables.size(); ++i) {
        const QString key = variableKey(s.variables[i].name);
        f.types.insert(key, s.variables[i].type);
        f.vars.insert(key, c.values[i].isEmpty() ? QVariant()
                                                 : fitToDeclaredType(evaluate(c.values[i], f), s.variables[i].type,
                                                                     m_session->dateReading()));
    }
}

void Engine::assign(const ScriptStatement& s, Frame& f)
{
    const QString key = variableKey(s.name);
    if (!f.vars.contains(key))
        undeclared(QLatin1Char('@') + s.name);
    const CompiledStatement& c = compile(s);
    const QVariant value = evaluate(c.sql, f);
    f.vars.insert(key, fitToDeclaredType(value, f.types.value(key), m_session->dateReading()));
    m_state.rowCount = 1;
}

// RAISERROR(message, severity, state[, argument ...]); the database's own
// procedures also use RAISERROR(message, number), which raises that number.
void Engine::raise(const ScriptStatement& s, Frame& f)
{
    const std::vector<QVariant> values = evaluateRow(compile(s).sql, f);
    m_state.rowCount = 0;
    if (values.size() == 2) {
        const int number = values[1].isNull() ? 50000 : values[1].toInt();
        throw DbException(QList<DbError>{DbError{QStringLiteral("42000"), number, values[0].toString(), kErrorSource}});
    }
    // A severity below 0 counts as 0, one above 25 as 25.
    const int severity = std::clamp(values[1].toInt(), 0, 25);
    const bool withLog = s.value.contains(QLatin1String("LOG"));
    if (withLog && !roleMembership(m_db.get(), *m_session, QStringLiteral("sysadmin")).value_or(false))
        fail(2778, QStringLiteral("Only System Administrator can specify WITH LOG option for RAISERROR command."));
    if (severity > 18 && !withLog)
        fail(2754, QStringLiteral("Error severity levels greater than 18 can only be specified by members of the sysadmin "
                                  "role, using the WITH LOG option."));
    if (severity >= 20)
        refuseConstruct(QStringLiteral("RAISERROR of severity 20 or more (it ends the connection)"));
    QString text;
    int number = 50000;
    if (values[0].typeId() == QMetaType::QString) {
        text = formatRaisedMessage(values[0].toString(), std::vector<QVariant>(values.begin() + 3, values.end()));
    } else {
        const qint64 id = values[0].toLongLong();
        if (id < 13000 || id == 50000)
            fail(2732, QStringLiteral("Error number %1 is invalid. The number must be from 13000 through 2147483647 and it "
                                      "cannot be 50000.").arg(id));
        number = 18054;
        text = QStringLiteral("Error %1, severity %2, state %3 was raised, but no message with that error number was found "
                              "in sys.messages. If error is larger than 50000, make sure the user-defined message is added "
                              "using sp_addmessage.").arg(id).arg(severity).arg(values[2].toInt());
    }
    if (severity <= 10) {
        answer({BatchAnswer::Kind::Message, nullptr, -1, text});  // a message, no error
        return;
    }
    throw DbException(QList<DbError>{DbError{QStringLiteral("42000"), number, text, kErrorSource}});
}

void Engine::throwError(const ScriptStatement& s, Frame& f)
{
    const std::vector<QVariant> values = evaluateRow(compile(s).sql, f);
    // The server takes the number as int and the state as tinyint; what it
    // answers for a value neither holds, or for a NULL, is not built.
    const qint64 number = values[0].toLongLong();
    const qint64 state = values[2].toLongLong();
    if (values[0].isNull() || values[2].isNull() || number != qint64(qint32(number)) || state < 0 || state > 255)
        refuseConstruct(QStringLiteral("THROW with a NULL argument, a number beyond int or a state outside 0 to 255"));
    if (number < 50000)
        fail(35100, QStringLiteral("Error number %1 in the THROW statement is outside the valid range. Specify an error "
                                   "number in the valid range of 50000 to 2147483647.").arg(number));
    throw DbException(QList<DbError>{DbError{QStringLiteral("42000"), int(number), values[1].toString(), kErrorSource}});
}

void Engine::use(const ScriptStatement& s)
{
    if (s.name.compare(m_session->databaseName, Qt::CaseInsensitive) != 0)
        fail(911, QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.").arg(s.name));
}

// ---- answers ------------------------------------------------------------------

void Engine::answer(BatchAnswer a)
{
    if (m_answers)
        m_answers->push_back(std::move(a));
}

// PRINT shows its value as text, as CAST to nvarchar makes it; NULL as an empty line.
void Engine::print(const QVariant& value)
{
    if (!m_answers)
        return;
    const QVariant text = value.isNull() ? QVariant(QString())
                                         : convertValue(value, SqlType::parse(u"nvarchar(4000)"), typeOfValue(value), 0,
                                                        m_session->dateReading());
    answer({BatchAnswer::Kind::Message, nullptr, -1, text.toString()});
}

// ---- SQL ---------------------------------------------------------------------

// @name is a variable of the scope; :name a value the caller gave with the batch.
QVariant Engine::bound(const QString& marker, const Frame& f) const
{
    if (marker.startsWith(QLatin1Char('@'))) {
        const auto it = f.vars.constFind(variableKey(marker));
        if (it != f.vars.constEnd())
            return it.value();
    } else if (f.params) {
        if (const Parameter* p = f.params->find(marker))
            return p->value;
    }
    undeclared(marker);
}

void Engine::ensureWriteTransaction()
{
    if (sqlite3_get_autocommit(m_db.get()))
        exec(QStringLiteral("BEGIN IMMEDIATE"));
}

Engine::StatementResult Engine::runSql(const QString& sql, Frame& f, const ColumnTypes* hints, bool wantRows,
                                       const StatementContext& context, const QSet<QString>* unnamed)
{
    StatementCache::Lease lease = m_statements.acquire(sql);
    sqlite3_stmt* s = lease.get();
    const int count = sqlite3_bind_parameter_count(s);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(s, i);
        if (!name)
            fail(102, QStringLiteral("Incorrect syntax near '?'."));
        bindValue(s, i, bound(QString::fromUtf8(name), f));
    }
    if (!sqlite3_stmt_readonly(s) || callsPasswordFunctions(sql))
        ensureWriteTransaction();
    StatementResult result;
    std::shared_ptr<RecordSet> rows;
    std::optional<RowReader> reader;
    if (wantRows && sqlite3_column_count(s) > 0) {
        rows = std::make_shared<RecordSet>();
        reader.emplace(s, hints);
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        ++result.rowsRead;
        if (!reader)
            continue;
        reader->readRow(rows->rows);
    }
    if (rc != SQLITE_DONE) {
        if ((sqlite3_extended_errcode(m_db.get())) == SQLITE_CONSTRAINT_FOREIGNKEY && !m_session->raised)
            throwForeignKeyConflict(sql, f, context);
        throwStatementError(context);
    }
    if (reader) {
        rows->fields = reader->fields();
        if (unnamed && !unnamed->isEmpty())
            for (FieldDef& field : rows->fields)
                if (unnamed->contains(field.name))
                    field.name.clear();
        result.rows = std::move(rows);
    }
    if (!sqlite3_stmt_readonly(s))
        result.changes = sqlite3_changes64(m_db.get());
    return result;
}

void Engine::throwStatementError(const StatementContext& context)
{
    if (m_session->raised) {
        DbError e = *m_session->raised;
        m_session->raised.reset();
        throw DbException(QList<DbError>{e});
    }
    StatementContext c = context;
    c.database = m_session->databaseName;
    throwServerError(m_db.get(), c);
}

// SQLite says only that a foreign key failed; the server names the key, the
// other table and its column. The statement runs once more with the keys
// checked at the end instead, the broken key is read off, and all of it is undone.
void Engine::throwForeignKeyConflict(const QString& sql, Frame& f, const StatementContext& context)
{
    StatementContext c = context;
    c.database = m_session->databaseName;
    DbError error = serverError(SQLITE_CONSTRAINT_FOREIGNKEY, QString(), c, m_db.get());
    const bool removing = c.verb == QLatin1String("DELETE");
    try {
        exec(QStringLiteral("SAVEPOINT tamme_keys; PRAGMA defer_foreign_keys = ON"));
        try {
            StatementCache::Lease lease = m_statements.acquire(sql);
            sqlite3_stmt* s = lease.get();
            for (int i = 1; i <= sqlite3_bind_parameter_count(s); ++i)
                bindValue(s, i, bound(QString::fromUtf8(sqlite3_bind_parameter_name(s, i)), f));
            while (sqlite3_step(s) == SQLITE_ROW) {
            }
            StatementHandle check = prepare(m_db.get(), QStringLiteral(
                "SELECT c.\"table\", c.parent, k.\"from\", k.\"to\" FROM pragma_foreign_key_check c "
                "JOIN pragma_foreign_key_list(c.\"table\") k ON k.id = c.fkid "
                "WHERE c.\"table\" = ?1 COLLATE NOCASE OR c.parent = ?1 COLLATE NOCASE"));
            const QByteArray table = c.table.toUtf8();
            sqlite3_bind_text(check.get(), 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(check.get()) == SQLITE_ROW) {
                const QString child = columnText(check.get(), 0);
                const QString parent = columnText(check.get(), 1);
                const bool referencing = removing || child.compare(c.table, Qt::CaseInsensitive) != 0;
                error = foreignKeyConflict(c.verb, c.database, child, parent,
                                           referencing ? columnText(check.get(), 2) : columnText(check.get(), 3), referencing);
            }
        } catch (const DbException&) {
            // The first account of the failure stands.
        }
        exec(QStringLiteral("ROLLBACK TO tamme_keys; RELEASE tamme_keys; PRAGMA defer_foreign_keys = OFF"));
    } catch (const DbException&) {
    }
    m_session->raised.reset();
    throw DbException(QList<DbError>{error});
}

QVariant Engine::evaluate(const QString& selectSql, Frame& f)
{
    const StatementResult r = runSql(selectSql, f, nullptr, true);
    if (!r.rows || r.rows->rows.empty() || r.rows->rows.front().empty())
        return QVariant();
    return r.rows->rows.front().front();
}

// A value that is a subquery of its own is one row of one column, as the
// server has it: more rows are 512, more columns 116, no row is NULL.
std::vector<QVariant> Engine::evaluateRow(const QString& selectSql, Frame& f)
{
    const StatementResult r = runSql(selectSql, f, nullptr, true);
    if (!r.rows || r.rows->rows.empty())
        return {};
    const Rows::Row first = r.rows->rows.front();
    return {first.begin(), first.end()};
}

// ---- transactions ------------------------------------------------------------------

QString Engine::transactionName(const QString& written, const Frame& f) const
{
    if (!written.startsWith(QLatin1Char('@')))
        return written;
    return bound(written, f).toString();
}

void Engine::beginTran(const QString& name)
{
    if (m_state.tranCount == 0) {
        ensureWriteTransaction();
        exec(QStringLiteral("SAVEPOINT tamme_tran"));
        m_state.transactionName = name;
    }
    ++m_state.tranCount;
}

namespace {

// The server never gives an identity value back: a rollback undoes the rows,
// not the counters. SQLite keeps its counters in a table that a rollback
// undoes with the rest, so each counter read before one is set forward
// again after it (where its table is still there).
class IdentityCounters {
public:
    explicit IdentityCounters(sqlite3* db) : m_db(db), m_before(read(db)) {}

    void restore() const noexcept
    {
        if (m_before.isEmpty())
            return;
        try {
            const QHash<QString, qint64> after = read(m_db);
            for (auto it = m_before.constBegin(); it != m_before.constEnd(); ++it)
                if (after.value(it.key(), -1) < it.value())
                    setForward(it.key(), it.value(), after.contains(it.key()));
        } catch (const DbException&) {
            // A counter that cannot be set keeps what the rollback left.
        }
    }

private:
    static QHash<QString, qint64> read(sqlite3* db)
    {
        QHash<QString, qint64> counters;
        StatementHandle exists = prepare(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'"));
        if (sqlite3_step(exists.get()) != SQLITE_ROW)
            return counters;
        StatementHandle s = prepare(db, QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
        while (sqlite3_step(s.get()) == SQLITE_ROW)
            counters.insert(columnText(s.get(), 0), sqlite3_column_int64(s.get(), 1));
        return counters;
    }

    void setForward(const QString& table, qint64 value, bool rowKept) const
    {
        StatementHandle s = prepare(m_db, rowKept ? QStringLiteral("UPDATE sqlite_sequence SET seq = ?2 WHERE name = ?1")
                                                  : QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ?2 WHERE EXISTS "
                                                                   "(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1)"));
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(s.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(s.get(), 2, value);
        if (sqlite3_step(s.get()) != SQLITE_DONE)
            throwSqliteError(m_db);
    }

    sqlite3* m_db;
    QHash<QString, qint64> m_before;
};

}  // namespace

void Engine::commitTran()
{
    if (m_state.tranCount == 0)
        fail(3902, QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."));
    if (--m_state.tranCount > 0)
        return;
    exec(QStringLiteral("RELEASE tamme_tran"));
    m_state.transactionName.clear();
    m_savepoints.clear();
}

void Engine::rollbackTran(const QString& name)
{
    if (m_state.tranCount == 0)
        fail(3903, QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."));
    if (!name.isEmpty() && name != m_state.transactionName) {
        if (!m_savepoints.contains(name))
            fail(6401, QStringLiteral("Cannot roll back %1. No transaction or savepoint of that name was found.").arg(name));
        const IdentityCounters counters(m_db.get());
        exec(QStringLiteral("ROLLBACK TO \"tamme_save_%1\"").arg(QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
        counters.restore();
        return;
    }
    const IdentityCounters counters(m_db.get());
    exec(QStringLiteral("ROLLBACK TO tamme_tran; RELEASE tamme_tran"));
    counters.restore();
    m_state.tranCount = 0;
    m_state.transactionName.clear();
    m_savepoints.clear();
}

void Engine::saveTran(const QString& name)
{
    if (m_state.tranCount == 0)
        fail(628, QStringLiteral("Cannot issue SAVE TRANSACTION when there is no active transaction."));
    exec(QStringLiteral("SAVEPOINT \"tamme_save_%1\"").arg(QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
    m_savepoints.insert(name);
}

void Engine::rollbackAll() noexcept
{
    try {
        if (!sqlite3_get_autocommit(m_db.get())) {
            const IdentityCounters counters(m_db.get());
            exec(QStringLiteral("ROLLBACK"));
            counters.restore();
        }
    } catch (const DbException&) {
    }
    m_state.tranCount = 0;
    m_state.transactionName.clear();
    m_savepoints.clear();
}

void Engine::beginTransaction()
{
    command(0, [this] { beginTran(QString()); });
}

void Engine::commitTransaction()
{
    command(0, [this] { commitTran(); });
}

void Engine::rollbackTransaction()
{
    command(0, [this] { rollbackTran(QString()); });
}

// ---- procedures ------------------------------------------------------------------

void Engine::runRoutine(const Routine& r, Frame& f)
{
    if (f.depth > kMaxNesting)
        fail(217, QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32)."));
    const ScopeGuard scope(m_state, f.vars, f.types, f.scopeIdentity);
    compileAll(*r.script, f.types);
    f.returnValue = 0;
    const int transactions = m_state.tranCount;
    run(*r.script, f);
    if (m_state.tranCount != transactions)
        fail(266, QStringLiteral("Transaction count after EXECUTE indicates a mismatching number of BEGIN and COMMIT "
                                 "statements. Previous count = %1, current count = %2.").arg(transactions).arg(m_state.tranCount));
    if (f.returnValue.isNull())
        f.returnValue = 0;
    f.returnValue = f.returnValue.toInt();
}

void Engine::fillDefaults(const Routine& r, Frame& inner, const std::vector<bool>& given)
{
    Frame none;
    for (size_t i = 0; i < r.parameters.size(); ++i) {
        const RoutineParameter& p = r.parameters[i];
        const QString key = p.name.toLower();
        inner.types.insert(key, p.type);
        if (given[i])
            continue;
        if (p.hasDefault)
            inner.vars.insert(key, fitToDeclaredType(evaluate(QStringLiteral("SELECT ") + m_rewriter.rewriteSql(p.defaultExpression), none), p.type, m_session->dateReading()));
        else if (p.output)
            inner.vars.insert(key, QVariant());
        else
            fail(201, QStringLiteral("Procedure or function '%1' expects parameter '@%2', which was not supplied.").arg(r.name, p.name));
    }
}

QVariant Engine::argumentValue(const ExecArgument& a, const Frame& f) const
{
    const SqlToken& v = a.value;
    switch (a.kind) {
    case ExecArgument::Kind::Variable:
    case ExecArgument::Kind::Marker:
        return bound(v.text, f);
    case ExecArgument::Kind::Default:
        return QVariant();
    case ExecArgument::Kind::Literal:
        break;
    }
    if (v.kind == Kind::String)
        return v.stringValue();
    if (v.kind == Kind::QuotedName)
        return v.name();
    if (v.kind == Kind::Word)
        return v.isWord("NULL") ? QVariant() : QVariant(v.text);
    // A number: an integer when it is one, else a decimal or a float.
    if (v.text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return QByteArray::fromHex(v.text.mid(2).toLatin1());
    bool ok = false;
    const qint64 n = v.text.toLongLong(&ok);
    if (ok) {
        const qint64 signedValue = a.negative ? -n : n;
        if (signedValue >= std::numeric_limits<qint32>::min() && signedValue <= std::numeric_limits<qint32>::max())
            return int(signedValue);
        return signedValue;
    }
    const double d = v.text.toDouble(&ok);
    return a.negative ? -d : d;
}

// An argument that does not convert to its parameter's type fails as the
// server fails it: 8114, naming both types, whatever the conversion's own error.
QVariant Engine::argumentFor(const ExecArgument& a, const RoutineParameter& p, const Frame& f) const
{
    const QVariant value = argumentValue(a, f);
    const QString sourceType = a.kind == ExecArgument::Kind::Variable ? f.types.value(variableKey(a.value.text)) : QString();
    try {
        return fitToDeclaredType(value, p.type, m_session->dateReading(), sourceType);
    } catch (const DbException& e) {
        static const QSet<int> conversionFailures{241, 242, 245, 248, 8114, 8115};
        if (!conversionFailures.contains(e.nativeError()))
            throw;
        QString source;
        if (a.kind == ExecArgument::Kind::Variable)
            source = SqlType::parse(f.types.value(variableKey(a.value.text))).messageName();
        else if (a.value.kind == Kind::String)
            source = a.value.text.startsWith(QLatin1Char('N'), Qt::CaseInsensitive) ? QStringLiteral("nvarchar") : QStringLiteral("varchar");
        if (source.isEmpty())
            source = typeOfValue(value).kind == SqlType::Kind::Int ? QStringLiteral("int") : QStringLiteral("numeric");
        fail(8114, QStringLiteral("Error converting data type %1 to %2.").arg(source, SqlType::parse(p.type).messageName()));
    }
}

void Engine::runExec(const ExecCall& call, Frame& f)
{
    const Routine& r = procedure(call.procedure);
    Frame inner;
    inner.depth = f.depth + 1;
    std::vector<bool> given(r.parameters.size(), false);
    std::vector<int> targets(call.arguments.size(), -1);
    bool named = false;
    for (size_t i = 0; i < call.arguments.size(); ++i) {
        const ExecArgument& a = call.arguments[i];
        int index;
        if (a.parameter.isEmpty()) {
            if (named)
                fail(119, QStringLiteral("Must pass parameter number %1 and subsequent parameters as '@name = value'. After the "
                                         "form '@name = value' has been used, all subsequent parameters must be passed in the "
                                         "form '@name = value'.").arg(i + 1));
            index = int(i);
            if (index >= int(r.parameters.size()))
                fail(8144, QStringLiteral("Procedure or function %1 has too many arguments specified.").arg(r.name));
        } else {
            named = true;
            index = r.findParameter(a.parameter);
            if (index < 0)
                fail(8145, QStringLiteral("@%1 is not a parameter for procedure %2.").arg(a.parameter, r.name));
        }
        const RoutineParameter& p = r.parameters[size_t(index)];
        if (a.output) {
            if (a.kind == ExecArgument::Kind::Literal)
                fail(179, QStringLiteral("Cannot use the OUTPUT option when passing a constant to a stored procedure."));
            if (!p.output)
                fail(8162, QStringLiteral("The formal parameter \"@%1\" was not declared as an OUTPUT parameter, but the actual "
                                          "parameter passed in requested output.").arg(p.name));
            targets[i] = index;
        }
        if (a.kind == ExecArgument::Kind::Default)
            continue;
        given[size_t(index)] = true;
        inner.vars.insert(p.name.toLower(), argumentFor(a, p, f));
    }
    fillDefaults(r, inner, given);
    runRoutine(r, inner);
    for (size_t i = 0; i < call.arguments.size(); ++i) {
        if (targets[i] < 0)
            continue;
        const ExecArgument& a = call.arguments[i];
        const RoutineParameter& p = r.parameters[size_t(targets[i])];
        const QVariant value = inner.vars.value(p.name.toLower());
        if (a.kind == ExecArgument::Kind::Variable) {
            const QString key = variableKey(a.value.text);
            if (!f.vars.contains(key))
                undeclared(a.value.text);
            f.vars.insert(key, fitToDeclaredType(value, f.types.value(key), m_session->dateReading(), p.type));
        } else if (f.params) {
            if (Parameter* target = f.params->find(a.value.text))
                target->value = typedForParameter(value, p.type);
        }
    }
    if (!call.returnTarget.isEmpty()) {
        const QString key = variableKey(call.returnTarget);
        if (!f.vars.contains(key))
            undeclared(QLatin1Char('@') + call.returnTarget);
        f.vars.insert(key, fitToDeclaredType(inner.returnValue, f.types.value(key), m_session->dateReading()));
    }
    if (!f.rows)
        f.rows = std::move(inner.rows);
}

ExecResult Engine::callProcedure(const QString& name, Parameters& params, int timeoutSeconds)
{
    return command(timeoutSeconds, [&] {
        const Routine& r = procedure(name);
        const bool declareAll = params.count() == 0;
        Frame f;
        std::vector<bool> given(r.parameters.size(), false);
        std::vector<int> bound(size_t(params.count()), -1);
        for (int i = 0; i < params.count(); ++i) {
            const Parameter& p = params.at(i);
            if (p.direction == ParamDirection::ReturnValue)
                continue;
            int index = r.findParameter(p.name);
            if (index < 0 || given[size_t(index)]) {
                const auto free = std::find(given.begin(), given.end(), false);
                if (free == given.end())
                    fail(8144, QStringLiteral("Procedure or function %1 has too many arguments specified.").arg(r.name));
                index = int(free - given.begin());
            }
            given[size_t(index)] = true;
            bound[size_t(i)] = index;
            const RoutineParameter& declared = r.parameters[size_t(index)];
            f.vars.insert(declared.name.toLower(),
                          p.direction == ParamDirection::Output ? QVariant() : fitToDeclaredType(p.value, declared.type, m_session->dateReading()));
        }
        fillDefaults(r, f, given);
        runRoutine(r, f);

        const QVariant returnValue = f.returnValue;
        if (declareAll) {
            params.add(QStringLiteral("@RETURN_VALUE"), FieldType::Integer, ParamDirection::ReturnValue).value = returnValue;
            for (const RoutineParameter& p : r.parameters)
                params.add(QLatin1Char('@') + p.name, fieldFromDeclaredType(QString(), p.type.toUtf8().constData()).type,
                           p.output ? ParamDirection::InputOutput : ParamDirection::Input)
                    .value = typedForParameter(f.vars.value(p.name.toLower()), p.type);
        }
        for (int i = 0; i < params.count() && !declareAll; ++i) {
            Parameter& p = params.at(i);
            if (p.direction == ParamDirection::ReturnValue) {
                p.value = returnValue;
            } else if (p.direction != ParamDirection::Input && bound[size_t(i)] >= 0) {
                const RoutineParameter& rp = r.parameters[size_t(bound[size_t(i)])];
                p.value = typedForParameter(f.vars.value(rp.name.toLower()), rp.type);
            }
        }
        ExecResult result;
        result.rows = std::move(f.rows);
        return result;
    });
}

// ---- session options ------------------------------------------------------------------

void Engine::setIdentityInsert(const QString& value)
{
    const QString tableName = value.section(QLatin1Char(' '), 0, -2).remove(QLatin1Char(' '));
    const QString onOff = value.section(QLatin1Char(' '), -1).toUpper();
    if (tableName.isEmpty() || !isOnOff(onOff))
        fail(102, QStringLiteral("Incorrect syntax near '%1'.").arg(value));
    const SchemaTable* table = m_schema.table(tableName);
    if (!table || table->isView || !mayChangeDefinitions(m_db.get(), *m_session))
        fail(1088, QStringLiteral("Cannot find the object \"%1\" because it does not exist or you do not have permissions.")
                       .arg(bareObjectName(tableName)));
    if (!table->identityColumn())
        fail(8106, QStringLiteral("Table '%1' does not have the identity property. Cannot perform SET operation.").arg(table->name));
    const QString key = table->name.toLower();
    if (onOff == QLatin1String("ON")) {
        if (!m_state.identityInsert.isEmpty() && !m_state.identityInsert.contains(key))
            fail(8107, QStringLiteral("IDENTITY_INSERT is already ON for table '%1.dbo.%2'. Cannot perform SET operation for table '%3'.")
                           .arg(m_session->databaseName, *m_state.identityInsert.begin(), table->name));
        m_state.identityInsert.insert(key);
    } else {
        m_state.identityInsert.remove(key);
    }
    ++m_generation;  // INSERTs compile differently
}

void Engine::applyOption(const ScriptStatement& s)
{
    const QString option = s.name;
    const QString value = s.value.trimmed();
    const QString upper = value.toUpper();
    if (option == QLatin1String("NOCOUNT")) {
        m_session->noCount = upper == QLatin1String("ON");
    } else if (option == QLatin1String("DATEFORMAT")) {
        m_session->setDateFormat(value);
    } else if (option == QLatin1String("LANGUAGE")) {
        m_session->setLanguage(value);
    } else if (option == QLatin1String("DATEFIRST")) {
        m_session->setDateFirst(value);
    } else if (option == QLatin1String("TEXTSIZE")) {
        bool ok = false;
        const qint64 size = value.toLongLong(&ok);
        if (!ok || size < 0 || size > 2147483647)
            throwDbError(QStringLiteral("Incorrect syntax near '%1'.").arg(value), QStringLiteral("42000"), 102);
        m_session->textSize = size == 0 ? 4096 : size;
    } else if (option == QLatin1String("XACT_ABORT")) {
        if (!isOnOff(upper))
            fail(102, QStringLiteral("Incorrect syntax near '%1'.").arg(value));
        m_state.xactAbort = upper == QLatin1String("ON");
    } else if (option == QLatin1String("IDENTITY_INSERT")) {
        setIdentityInsert(value);
    } else if (option == QLatin1String("LOCK_TIMEOUT")) {
        bool ok = false;
        const int ms = value.toInt(&ok);
        if (!ok || ms < -1)
            fail(102, QStringLiteral("Incorrect syntax near '%1'.").arg(value));
        m_state.lockTimeoutMs = ms;
        if (ms >= 0)
            sqlite3_busy_timeout(m_db.get(), ms);
    } else {
        // Values that change answers were refused when the batch was read.
        static const QStringList accepted{
            QStringLiteral("ARITHABORT"), QStringLiteral("DEADLOCK_PRIORITY"), QStringLiteral("TRANSACTION"),
            QStringLiteral("CURSOR_CLOSE_ON_COMMIT"), QStringLiteral("STATISTICS"), QStringLiteral("QUERY_GOVERNOR_COST_LIMIT"),
            QStringLiteral("REMOTE_PROC_TRANSACTIONS"), QStringLiteral("FORCEPLAN"), QStringLiteral("ROWCOUNT"),
            QStringLiteral("ANSI_NULLS"), QStringLiteral("ANSI_WARNINGS"), QStringLiteral("ANSI_PADDING"),
            QStringLiteral("ANSI_NULL_DFLT_ON"), QStringLiteral("QUOTED_IDENTIFIER"), QStringLiteral("CONCAT_NULL_YIELDS_NULL"),
            QStringLiteral("NUMERIC_ROUNDABORT"), QStringLiteral("IMPLICIT_TRANSACTIONS"), QStringLiteral("FMTONLY"),
            QStringLiteral("NOEXEC"), QStringLiteral("PARSEONLY"), QStringLiteral("SHOWPLAN_ALL"), QStringLiteral("SHOWPLAN_TEXT"),
            QStringLiteral("SHOWPLAN_XML"), QStringLiteral("ARITHIGNORE"), QStringLiteral("ANSI_NULL_DFLT_OFF")};
        if (!accepted.contains(option))
            throwDbError(QStringLiteral("'%1' is not a recognized SET option.").arg(option), QStringLiteral("42000"), 195);
    }
}

}  // namespace tamme::db::embedded
