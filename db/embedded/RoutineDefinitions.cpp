// CREATE, ALTER and DROP of procedures and functions. The database keeps a
// routine as its CREATE text (tamme_routines); a new or changed one is
// compiled as the server compiles it when it is made (its columns of tables
// that exist must exist) and every connection reads the routines again.

#include "db/embedded/CompiledStatement.h"
#include "db/embedded/DefinitionChecks.h"
#include "db/embedded/Engine.h"
#include "db/embedded/QueryRules.h"
#include "db/embedded/Values.h"

namespace tamme::db::embedded {

namespace {

[[noreturn]] void routineError(int number, const QString& text)
{
    throw DbException(QList<DbError>{serverErrorRecord(number, text)});
}

bool namesProcedure(const QString& kind)
{
    return kind == QLatin1String("PROCEDURE");
}

}  // namespace

// What the file keeps besides the routines' text: a table or view of the name.
bool Engine::tableOrViewNamed(const QString& name) const
{
    return m_schema.table(name) != nullptr;
}

void Engine::defineRoutine(const ScriptStatement& s)
{
    const QString key = s.name.toLower();
    const auto existing = m_routines.find(key);
    const bool exists = existing != m_routines.end() || m_brokenRoutines.contains(key);
    if (!mayChangeDefinitions(m_db.get(), *m_session)) {
        if (s.op == QLatin1String("ALTER"))
            routineError(3701, QStringLiteral("Cannot alter the %1 '%2', because it does not exist or you do not have permission.")
                           .arg(s.value.toLower(), s.name));
        routineError(262, QStringLiteral("CREATE %1 permission denied in database '%2'.").arg(s.value, m_session->databaseName));
    }
    if (s.op == QLatin1String("CREATE") && (exists || tableOrViewNamed(s.name)))
        routineError(2714, QStringLiteral("There is already an object named '%1' in the database.").arg(s.name));
    if (s.op == QLatin1String("ALTER") && !exists)
        routineError(208, QStringLiteral("Invalid object name '%1'.").arg(s.name));
    if (existing != m_routines.end() && (existing->second.kind == Routine::Kind::Procedure) != namesProcedure(s.value))
        routineError(2010, QStringLiteral("Cannot perform alter on '%1' because it is an incompatible object type.").arg(s.name));
    const Routine r = parseRoutine(s.sql);
    checkRoutineCompiles(r);
    StatementHandle store = prepare(m_db.get(), QStringLiteral(
        "INSERT OR REPLACE INTO tamme_routines (name, kind, definition) VALUES (?1, ?2, ?3)"));
    bindValue(store.get(), 1, r.name);
    bindValue(store.get(), 2, namesProcedure(s.value) ? QStringLiteral("P") : QStringLiteral("F"));
    bindValue(store.get(), 3, s.sql);
    ensureWriteTransaction();
    if (sqlite3_step(store.get()) != SQLITE_DONE)
        throwSqliteError(m_db.get());
    routinesChanged();
}

void Engine::dropRoutine(const ScriptStatement& s)
{
    const QString key = s.name.toLower();
    const auto existing = m_routines.find(key);
    const bool ofKind = (existing != m_routines.end() && (existing->second.kind == Routine::Kind::Procedure) == namesProcedure(s.value))
        || (existing == m_routines.end() && m_brokenRoutines.contains(key));
    if (!mayChangeDefinitions(m_db.get(), *m_session) || (!ofKind && s.op.isEmpty()))
        routineError(3701, QStringLiteral("Cannot drop the %1 '%2', because it does not exist or you do not have permission.")
                       .arg(s.value.toLower(), s.name));
    if (!ofKind)
        return;  // IF EXISTS
    StatementHandle remove = prepare(m_db.get(), QStringLiteral("DELETE FROM tamme_routines WHERE name = ?1"));
    bindValue(remove.get(), 1, s.name);
    ensureWriteTransaction();
    if (sqlite3_step(remove.get()) != SQLITE_DONE)
        throwSqliteError(m_db.get());
    routinesChanged();
}

// The server binds a new procedure's statements to the tables that exist
// (deferred name resolution covers only those that do not); a function's
// expression or query is bound as well.
void Engine::checkRoutineCompiles(const Routine& r)
{
    VariableTypes parameters;
    for (const RoutineParameter& p : r.parameters)
        parameters.insert(p.name.toLower(), p.type);
    if (r.script) {
        checkWrittenQueries(*r.script);
        compileAll(*r.script, parameters);
        return;
    }
    checkQueryRules(tokenizeSql(r.body), &m_schema);
    const VariableTypes* running = m_state.variableTypes;
    m_state.variableTypes = &parameters;
    try {
        const QString body = r.kind == Routine::Kind::TableFunction ? r.body : QStringLiteral("SELECT ") + r.body;
        (void)m_statements.acquire(m_rewriter.rewriteSql(body, &parameters));
    } catch (const DbException& e) {
        m_state.variableTypes = running;
        if (isCompileError(e.nativeError()))
            throw;
        return;  // what is found as it runs: a table made later, a value that does not convert
    }
    m_state.variableTypes = running;
}

// Every connection, this one at once and the others at their next command
// (the schema's version moves), reads the routines again.
void Engine::routinesChanged()
{
    execScript(m_db.get(), QStringLiteral("CREATE TABLE tamme_routines_changed (x INT); DROP TABLE tamme_routines_changed"));
    loadRoutines();
    m_schema.refreshIfChanged();
}

}  // namespace tamme::db::embedded
