#pragma once
// One open embedded database session: runs T-SQL batches and the procedures
// kept in the file, with the session's built-ins, options, login, variables
// and transactions.
//
// Transactions are the server's: without BEGIN TRANSACTION every statement
// stands on its own (what ran before a failing statement stays); BEGIN
// TRANSACTION nests by counting (@@TRANCOUNT), COMMIT counts down and makes
// the work durable at 0, ROLLBACK undoes everything back to the outermost
// BEGIN and sets the count to 0. A transaction may stay open from one batch
// to the next. The layer's beginTransaction/commitTransaction/
// rollbackTransaction are the same three statements.
//
// Where the server would go on after an error, the engine ends the batch:
// the statements before the error keep their effect, those after it do not run.

#include "db/Driver.h"
#include "db/embedded/ExecutionState.h"
#include "db/embedded/Routines.h"
#include "db/embedded/Schema.h"
#include "db/embedded/ServerErrors.h"
#include "db/embedded/Session.h"
#include "db/embedded/StatementCache.h"
#include "db/embedded/TsqlRewriter.h"

#include <memory>
#include <unordered_map>

namespace tamme::db::embedded {

class Engine {
public:
    // Takes an open database handle whose built-ins are registered on session.
    Engine(SqliteHandle db, std::unique_ptr<Session> session);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The SQLite file itself, for the fuzzers that write routines into it directly.
    sqlite3* db() const { return m_db.get(); }

    // Reads the procedures and functions of the file (again).
    void loadRoutines();

    // answers, when given, gets every result set, change count and message
    // of the batch as it comes.
    ExecResult executeBatch(const QString& sql, Parameters& params, int timeoutSeconds, BatchAnswers* answers = nullptr);
    ExecResult callProcedure(const QString& name, Parameters& params, int timeoutSeconds);

    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();

    void exec(const QString& sql);  // a plain SQLite statement, no results

private:
    struct Frame;
    enum class Flow { Next, Break, Continue, Return };
    struct StatementResult {
        RecordSetPtr rows;   // when the statement yields columns and they are wanted
        qint64 rowsRead = 0;
        qint64 changes = 0;  // rows written by INSERT, UPDATE or DELETE
    };

    template <class F> auto command(int timeoutSeconds, F&& body) -> decltype(body());
    void startCommand(int timeoutSeconds);
    void finishCommand();
    void abandonCommand(const DbException& e) noexcept;
    void followSchema();
    void checkDeadline() const;

    const CompiledStatement& compile(const ScriptStatement& s);
    std::shared_ptr<const ScriptStatement> batchScript(const QString& sql);
    void checkWrittenQueries(const ScriptStatement& s) const;
    // The server compiles a whole batch (or procedure) before it runs any of
    // it: what fails to compile anywhere in it, run or not, runs none of it.
    void compileAll(const ScriptStatement& script, const VariableTypes& known);
    void compileEach(const ScriptStatement& s, VariableTypes& declared);
    void prepareCompiled(const ScriptStatement& s);
    bool writesIdentity(const ScriptStatement& s) const;
    void refuseSystemProcedure(const QString& name) const;
    void checkViewQuery(const Tokens& statement);
    ColumnTypes viewColumnTypes(const Tokens& statement) const;
    void defineRoutine(const ScriptStatement& s);
    void dropRoutine(const ScriptStatement& s);
    void checkRoutineCompiles(const Routine& r);
    void routinesChanged();
    void followRoutines();
    bool tableOrViewNamed(const QString& name) const;

    Flow run(const ScriptStatement& s, Frame& f);
    Flow runGoingOn(const ScriptStatement& s, Frame& f);
    bool goesOnAfter(const ScriptStatement& s, const DbException& e) const;
    void raiseErrorsGoneOnFrom();
    Flow runAll(const std::vector<ScriptStatement>& statements, Frame& f);
    void keepColumnRecords(const CompiledStatement& c, int droppedColumnId);
    void runStatement(const ScriptStatement& s, Frame& f);
    void runSelectAssign(const ScriptStatement& s, Frame& f);
    void declare(const ScriptStatement& s, Frame& f);
    void assign(const ScriptStatement& s, Frame& f);
    void raise(const ScriptStatement& s, Frame& f);
    [[noreturn]] void throwError(const ScriptStatement& s, Frame& f);
    void use(const ScriptStatement& s);
    void applyOption(const ScriptStatement& s);
    void setIdentityInsert(const QString& value);
    void answer(BatchAnswer a);
    void print(const QVariant& value);

    StatementResult runSql(const QString& sql, Frame& f, const ColumnTypes* hints, bool wantRows,
                           const StatementContext& context = {}, const QSet<QString>* unnamed = nullptr);
    QVariant evaluate(const QString& selectSql, Frame& f);
    std::vector<QVariant> evaluateRow(const QString& selectSql, Frame& f);
    QVariant bound(const QString& marker, const Frame& f) const;
    [[noreturn]] void throwStatementError(const StatementContext& context);
    [[noreturn]] void throwForeignKeyConflict(const QString& sql, Frame& f, const StatementContext& context);

    void ensureWriteTransaction();
    void beginTran(const QString& name);
    void commitTran();
    void rollbackTran(const QString& name);
    void saveTran(const QString& name);
    void rollbackAll() noexcept;
    QString transactionName(const QString& written, const Frame& f) const;

    const Routine& procedure(const QString& name) const;
    void runRoutine(const Routine& r, Frame& f);
    void runExec(const ExecCall& call, Frame& f);
    QVariant argumentValue(const ExecArgument& a, const Frame& f) const;
    QVariant argumentFor(const ExecArgument& a, const RoutineParameter& p, const Frame& f) const;
    void fillDefaults(const Routine& r, Frame& inner, const std::vector<bool>& given);
    std::optional<InlineFunction> inlineFunction(const QString& name) const;
    void refuseBrokenRoutine(const QString& key) const;

    SqliteHandle m_db;
    std::unique_ptr<Session> m_session;
    StatementCache m_statements;
    Schema m_schema;
    TsqlRewriter m_rewriter;
    ExecutionState m_state;
    quint64 m_generation = 1;  // what compiled statements were made under
    QSet<QString> m_savepoints;
    QList<DbError> m_errorsGoneOnFrom;  // the command's errors after which its statements went on
    BatchAnswers* m_answers = nullptr;  // the running batch's, when its caller wants them all
    std::unordered_map<QString, std::shared_ptr<const ScriptStatement>> m_batches;
    std::unordered_map<QString, Routine> m_routines;  // by lower-cased name
    std::unordered_map<QString, DbError> m_brokenRoutines;  // why each unreadable routine is refused
    QString m_routinesRead;      // what the routines were when they were read (names and sizes)
    bool m_routinesMayHaveChanged = false;  // the schema changed since: another connection may have changed them
};

}  // namespace tamme::db::embedded
