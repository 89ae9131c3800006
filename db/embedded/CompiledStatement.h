#pragma once
// The engine's prepared form of one statement of a script.

#include "db/embedded/ExpressionTyper.h"
#include "db/embedded/TableDefinitions.h"
#include "db/embedded/TypedWrites.h"

#include <QSet>
#include <QString>

#include <vector>

namespace tamme::db::embedded {

struct CompiledStatement {
    QString sql;                  // the SQLite text; "SELECT <value>" for a value or a condition
    std::vector<QString> values;  // Declare: "SELECT <initial>" per variable, empty for none
    ColumnTypes columnTypes;      // types of the result's computed columns
    QSet<QString> unnamed;        // SQLite's names of the result columns the server gives none
    WriteTarget target;           // the verb and the written table
    bool definition = false;      // CREATE, ALTER or DROP: the schema is read again after it
    DefinitionTarget made;        // what a definition statement (or TRUNCATE) is about
    ColumnTypes viewColumnTypes;  // CREATE VIEW: the types of its computed columns
};

}  // namespace tamme::db::embedded
