#pragma once
// What the statements of one session leave for the next ones: @@ROWCOUNT,
// @@TRANCOUNT, the identities, the session options that change how
// statements run, and the variables that a SELECT assigns row by row. The
// engine keeps it; functions registered on the connection read it from SQL.

#include "db/embedded/Session.h"

#include <QHash>
#include <QSet>
#include <QVariant>

#include <sqlite3.h>

namespace tamme::db::embedded {

using Variables = QHash<QString, QVariant>;      // by lower-cased name without '@'
using VariableTypes = QHash<QString, QString>;   // declared types, by the same key

struct ExecutionState {
    Session* session = nullptr;  // where a function's error is left for the statement
    qint64 rowCount = 0;         // @@ROWCOUNT
    int error = 0;               // @@ERROR: the last statement's error number, 0 when it had none
    int tranCount = 0;           // @@TRANCOUNT
    QString transactionName;     // the outermost BEGIN TRANSACTION's name
    QVariant identity;           // @@IDENTITY
    QVariant* scopeIdentity = nullptr;  // SCOPE_IDENTITY() of the scope running now
    Variables* variables = nullptr;     // the variables of the scope running now
    const VariableTypes* variableTypes = nullptr;
    bool xactAbort = false;             // SET XACT_ABORT
    QSet<QString> identityInsert;       // tables with SET IDENTITY_INSERT ON, lower-cased
    int lockTimeoutMs = -1;             // SET LOCK_TIMEOUT; -1 waits as long as the command may
};

// The lower-cased key of a variable or marker name ("@Nimi", ":Nimi").
QString variableKey(const QString& name);

// Registers the functions the rewritten statements call:
//   tamme_rowcount(), tamme_error(), tamme_trancount(), tamme_identity(), tamme_scope_identity(),
//   tamme_lock_timeout(), tamme_fit(type, value) (a value written into a column
//   of the type), tamme_top(n) (a TOP count, checked), tamme_getvar(name) and
//   tamme_setvar(name, value) (a variable assigned row by row).
void registerStatementFunctions(sqlite3* db, ExecutionState* state);

}  // namespace tamme::db::embedded
