#pragma once
// Procedures and functions kept in the database file as their CREATE text
// (table tamme_routines), parsed into parameters and body statements.
//
// Accepted forms:
//   CREATE PROCEDURE name @a INT, @b DATETIME = NULL OUTPUT AS <statements>
//   CREATE FUNCTION name(@a INT) RETURNS INT AS RETURN <expression>
//   CREATE FUNCTION name(@a VARCHAR(128)) RETURNS TABLE AS RETURN <select>
// A procedure body is statements separated by ";": DECLARE @x TYPE [= expr],
// SET @x = expr, RETURN [expr], IF <condition> <statement>,
// RAISERROR(message, number), EXEC other_procedure ..., and any other SQL
// statement (the first SELECT that yields columns is the procedure's result).

#include <QString>

#include <vector>

namespace tamme::db::embedded {

struct RoutineParameter {
    QString name;          // without '@'
    QString type;          // as declared, upper-cased
    bool output = false;
    bool hasDefault = false;
    QString defaultExpression;  // SQLite expression text
};

struct BodyStatement {
    enum class Kind { Sql, Select, Assign, Return, Raise, Exec };
    Kind kind = Kind::Sql;
    QString variable;       // Assign: the variable without '@'
    QString declaredType;   // Assign of a DECLARE: the variable's type, upper-cased
    QString text;           // the SQL, the expression, or (Exec) the EXEC batch text
    QString condition;      // non-empty: run only when this expression is true
};

struct Routine {
    enum class Kind { Procedure, ScalarFunction, TableFunction };
    Kind kind = Kind::Procedure;
    QString name;
    std::vector<RoutineParameter> parameters;
    QString body;                        // functions: the expression or SELECT
    std::vector<BodyStatement> statements;  // procedures
    int findParameter(const QString& name) const;  // ignoring '@' and case; -1 when none
};

// Parses a CREATE PROCEDURE/FUNCTION text; throws DbException on a bad one.
// The SQL inside is kept as written (the engine rewrites it when it runs).
Routine parseRoutine(const QString& definition);

// Whether a script batch is a routine definition.
bool isRoutineDefinition(const QString& batch);

}  // namespace tamme::db::embedded
