// Compiling a whole batch or procedure before any of it runs, as the server
// does: every statement is read, rewritten and prepared, whether the flow of
// control will reach it or not, and a variable must be declared above the
// place that uses it. An error the server finds while compiling runs none of
// the batch. What the server finds only when a statement runs stays a
// run-time error of that statement: a table that does not exist yet (deferred
// name resolution: an earlier statement of the batch may make it), a
// conversion, a key, and what depends on the session's state as it runs.

#include "db/embedded/CompiledStatement.h"
#include "db/embedded/Engine.h"
#include "db/embedded/FromClauseRules.h"
#include "db/embedded/QueryRules.h"

#include <QSet>

#include <optional>

namespace tamme::db::embedded {

namespace {

using Kind = SqlToken::Kind;
using Stmt = ScriptStatement;

[[noreturn]] void undeclared(const QString& name)
{
    throwDbError(QStringLiteral("Must declare the scalar variable \"%1\".").arg(name), QStringLiteral("42000"), 137);
}

void requireDeclared(const QString& variable, const VariableTypes& declared)
{
    if (!declared.contains(variableKey(variable)))
        undeclared(variable.startsWith(QLatin1Char('@')) ? variable : QLatin1Char('@') + variable);
}

// A variable where a table stands is read as a table variable, which the server names so.
bool leadsToTable(const SqlToken* before)
{
    for (const char* w : {"FROM", "JOIN", "INTO", "UPDATE", "DELETE"})
        if (before && before->isWord(w))
            return true;
    return false;
}

void requireDeclared(const Tokens& tokens, const VariableTypes& declared)
{
    const SqlToken* before = nullptr;
    for (const SqlToken& t : tokens) {
        if (t.kind == Kind::Variable && leadsToTable(before) && !declared.contains(variableKey(t.text)))
            throwDbError(QStringLiteral("Must declare the table variable \"%1\".").arg(t.text), QStringLiteral("42000"), 1087);
        if (t.kind == Kind::Variable)
            requireDeclared(t.text, declared);
        if (!t.isBlank())
            before = &t;
    }
}

// The variables a statement reads or sets, each declared above it.
void requireDeclaredVariables(const Stmt& s, const VariableTypes& declared)
{
    requireDeclared(s.tokens, declared);
    for (const Tokens& argument : s.arguments)
        requireDeclared(argument, declared);
    switch (s.kind) {
    case Stmt::Kind::Assign:
        requireDeclared(s.name, declared);
        break;
    case Stmt::Kind::SelectAssign:
        for (const Stmt::Variable& v : s.variables) {
            requireDeclared(v.name, declared);
            requireDeclared(v.initial, declared);
        }
        break;
    case Stmt::Kind::Exec:
        for (const ExecArgument& a : s.call.arguments)
            if (a.kind == ExecArgument::Kind::Variable)
                requireDeclared(a.value.text, declared);
        if (!s.call.returnTarget.isEmpty())
            requireDeclared(s.call.returnTarget, declared);
        break;
    case Stmt::Kind::BeginTran:
    case Stmt::Kind::RollbackTran:
    case Stmt::Kind::SaveTran:
        if (s.name.startsWith(QLatin1Char('@')))
            requireDeclared(s.name, declared);
        break;
    default:
        break;
    }
}

bool isCompiled(const Stmt& s)
{
    switch (s.kind) {
    case Stmt::Kind::Sql:
    case Stmt::Kind::SelectAssign:
    case Stmt::Kind::Assign:
    case Stmt::Kind::If:
    case Stmt::Kind::While:
    case Stmt::Kind::Print:
    case Stmt::Kind::Return:
    case Stmt::Kind::Declare:
    case Stmt::Kind::Raise:
    case Stmt::Kind::Throw:
        return true;
    default:
        return false;
    }
}

// The server's own procedures an IT person calls.
const QSet<QString>& systemProcedures()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const QString& n : QStringLiteral(
                 "sp_help sp_helptext sp_helpindex sp_helpconstraint sp_helpdb sp_helpfile sp_helplogins sp_helpuser "
                 "sp_helprole sp_helprolemember sp_helprotect sp_helptrigger sp_columns sp_tables sp_stored_procedures "
                 "sp_pkeys sp_fkeys sp_statistics sp_special_columns sp_databases sp_datatype_info sp_server_info "
                 "sp_rename sp_who sp_who2 sp_lock sp_spaceused sp_depends sp_configure sp_monitor sp_recompile "
                 "sp_refreshview sp_refreshsqlmodule sp_updatestats sp_autostats sp_addlogin sp_droplogin sp_password "
                 "sp_adduser sp_dropuser sp_grantdbaccess sp_revokedbaccess sp_addrole sp_droprole sp_addrolemember "
                 "sp_droprolemember sp_addsrvrolemember sp_dropsrvrolemember sp_changedbowner sp_setapprole "
                 "sp_addmessage sp_dropmessage sp_altermessage sp_procoption sp_addtype sp_droptype sp_bindrule "
                 "sp_unbindrule sp_bindefault sp_unbindefault sp_getapplock sp_releaseapplock sp_set_session_context "
                 "sp_describe_first_result_set sp_describe_undeclared_parameters sp_sequence_get_range sp_prepare "
                 "sp_prepexec sp_execute sp_unprepare sp_attach_db sp_detach_db sp_readerrorlog sp_msforeachtable "
                 "sp_msforeachdb xp_cmdshell xp_msver xp_fixeddrives xp_logininfo xp_readerrorlog xp_regread")
                 .split(QLatin1Char(' ')))
            set.insert(n);
        return set;
    }();
    return names;
}

// INSERT's count of values against its columns.
bool isValueCountError(int number)
{
    return number == 109 || number == 110 || number == 120 || number == 121 || number == 213;
}

}  // namespace

// How many values an INSERT into a table with an IDENTITY column gives
// depends on SET IDENTITY_INSERT, which the server sets as the batch runs,
// not as it compiles: such an INSERT is counted when it runs.
bool Engine::writesIdentity(const ScriptStatement& s) const
{
    const TokenView v(s.tokens);
    int k = v.sig(0);
    if (!v.wordAt(k, "INSERT"))
        return false;
    k = v.sig(k + 1);
    if (v.wordAt(k, "INTO"))
        k = v.sig(k + 1);
    QString name;
    v.readName(k, name);
    const SchemaTable* table = m_schema.table(name);
    return table && table->identityColumn();
}

// The server's own procedures (sp_help, sp_rename, xp_cmdshell, ...) are not
// the database's: one that the database does not have is refused by name.
void Engine::refuseSystemProcedure(const QString& name) const
{
    const QString key = bareObjectName(name.section(QLatin1Char(';'), 0, 0)).toLower();
    if (m_routines.contains(key) || m_brokenRoutines.contains(key))
        return;
    if (systemProcedures().contains(key))
        throwDbError(QStringLiteral("'%1 (system procedures)' is not supported by the embedded database.").arg(name),
                     QStringLiteral("42000"), 40517);
}

namespace {

// The query of CREATE VIEW name [(columns)] AS query; none for another statement.
std::optional<Tokens> viewQuery(const Tokens& statement)
{
    const TokenView v(statement);
    const int create = v.sig(0);
    const int view = v.sig(create + 1);
    if (!v.wordAt(create, "CREATE") || !v.wordAt(view, "VIEW"))
        return std::nullopt;
    QString name;
    int k = v.sig(v.readName(v.sig(view + 1), name));
    if (v.opAt(k, "("))
        k = v.sig(v.matchParen(k) + 1);
    if (!v.wordAt(k, "AS"))
        return std::nullopt;
    return Tokens(statement.begin() + k + 1, statement.end());
}

}  // namespace

// CREATE VIEW binds its query to the objects that exist when it runs (a view
// has no deferred name resolution, and it begins its batch): an unknown
// table or column fails it.
void Engine::checkViewQuery(const Tokens& statement)
{
    if (const std::optional<Tokens> query = viewQuery(statement))
        (void)m_statements.acquire(m_rewriter.rewriteTokens(*query, m_state.variableTypes));
}

// The types of a new view's computed columns, as its query types them.
ColumnTypes Engine::viewColumnTypes(const Tokens& statement) const
{
    const std::optional<Tokens> query = viewQuery(statement);
    if (!query)
        return {};
    ColumnTypes types = columnTypeHints(*query);
    (void)m_rewriter.rewriteTokens(*query, m_state.variableTypes, &types);
    return types;
}

// The rules of what a query names and how it orders hold for what a user
// writes: a batch, a procedure or function being made (the engine's own
// routines of the build scripts are no user's text).
void Engine::checkWrittenQueries(const ScriptStatement& s) const
{
    checkQueryRules(s.tokens, &m_schema);
    checkFromClauseRules(s.tokens, &m_schema);
    for (const ScriptStatement::Variable& v : s.variables)
        checkQueryRules(v.initial, &m_schema);
    for (const Tokens& argument : s.arguments)
        checkQueryRules(argument, &m_schema);
    for (const ScriptStatement& inner : s.body)
        checkWrittenQueries(inner);
}

void Engine::compileAll(const ScriptStatement& script, const VariableTypes& known)
{
    if (script.checkedGeneration == m_generation)
        return;
    VariableTypes declared = known;
    const VariableTypes* running = m_state.variableTypes;
    m_state.variableTypes = &declared;
    try {
        compileEach(script, declared);
    } catch (...) {
        m_state.variableTypes = running;
        throw;
    }
    m_state.variableTypes = running;
    script.checkedGeneration = m_generation;
}

void Engine::compileEach(const ScriptStatement& s, VariableTypes& declared)
{
    if (s.kind == Stmt::Kind::Declare) {
        for (const Stmt::Variable& v : s.variables) {
            requireDeclared(v.initial, declared);
            declared.insert(variableKey(v.name), v.type);
        }
    } else {
        requireDeclaredVariables(s, declared);
    }
    if (s.kind == Stmt::Kind::Exec)
        refuseSystemProcedure(s.call.procedure);
    if (s.kind == Stmt::Kind::Sql)
        checkViewQuery(s.tokens);
    if (isCompiled(s)) {
        try {
            prepareCompiled(s);
        } catch (const DbException& e) {
            if (isCompileError(e.nativeError()) && !(isValueCountError(e.nativeError()) && writesIdentity(s)))
                throw;
            // Found when the statement runs, as the server finds it.
        }
    }
    for (const ScriptStatement& inner : s.body)
        compileEach(inner, declared);
}

void Engine::prepareCompiled(const ScriptStatement& s)
{
    const CompiledStatement& c = compile(s);
    // A definition's own errors (the object exists, or does not) are the statement's as it runs.
    if (c.definition || !c.made.verb.isEmpty())
        return;
    if (!c.sql.isEmpty())
        (void)m_statements.acquire(c.sql);
    for (const QString& value : c.values)
        if (!value.isEmpty())
            (void)m_statements.acquire(value);
}

}  // namespace tamme::db::embedded
