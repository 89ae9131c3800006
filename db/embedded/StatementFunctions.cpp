#include "db/embedded/ExecutionState.h"

#include "db/embedded/Conversions.h"
#include "db/embedded/ServerErrors.h"
#include "db/embedded/Sqlite.h"
#include "db/embedded/TypedWrites.h"
#include "db/embedded/Values.h"

namespace tamme::db::embedded {

namespace {

ExecutionState& stateOf(sqlite3_context* c)
{
    return *static_cast<ExecutionState*>(sqlite3_user_data(c));
}

// The failure becomes the statement's error, with the server's number.
void raise(sqlite3_context* c, const DbException& e)
{
    const DbError first = e.errors().value(0);
    if (Session* session = stateOf(c).session)
        session->raised = DbError{first.sqlState.isEmpty() ? QStringLiteral("42000") : first.sqlState, e.nativeError(),
                                  e.message(), kErrorSource};
    sqlite3_result_error(c, e.message().toUtf8().constData(), -1);
}

template <void (*F)(sqlite3_context*, int, sqlite3_value**)>
void guarded(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    try {
        F(c, argc, argv);
    } catch (const DbException& e) {
        raise(c, e);
    } catch (const std::exception& e) {
        raise(c, DbException(QString::fromLocal8Bit(e.what()), QStringLiteral("42000"), 50000));
    }
}

QString textArg(sqlite3_value** argv, int i)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[i])), sqlite3_value_bytes(argv[i]));
}

void fnRowCount(sqlite3_context* c, int, sqlite3_value**)
{
    sqlite3_result_int64(c, stateOf(c).rowCount);
}

void fnError(sqlite3_context* c, int, sqlite3_value**)
{
    sqlite3_result_int(c, stateOf(c).error);
}

void fnTranCount(sqlite3_context* c, int, sqlite3_value**)
{
    sqlite3_result_int(c, stateOf(c).tranCount);
}

void fnIdentity(sqlite3_context* c, int, sqlite3_value**)
{
    resultValue(c, stateOf(c).identity);
}

void fnScopeIdentity(sqlite3_context* c, int, sqlite3_value**)
{
    const QVariant* scope = stateOf(c).scopeIdentity;
    resultValue(c, scope ? *scope : QVariant());
}

void fnLockTimeout(sqlite3_context* c, int, sqlite3_value**)
{
    sqlite3_result_int(c, stateOf(c).lockTimeoutMs);
}

// A value written into a column becomes the column's type as the server
// converts it; a text that is too long for its column is refused by the
// column's own size check, never cut here.
void fnFit(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    const QString type = textArg(argv, 0);
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || !convertsOnWrite(type)) {
        sqlite3_result_value(c, argv[1]);
        return;
    }
    const SqlType declared = SqlType::parse(type);
    if (declared.kind == SqlType::Kind::Char || declared.kind == SqlType::Kind::NChar) {
        // Padded, never cut: a text too long for its column is refused by the column's size check.
        const QString text = textArg(argv, 1);
        return resultValue(c, text.size() < declared.length ? text.leftJustified(declared.length, QLatin1Char(' ')) : text);
    }
    const Session* session = stateOf(c).session;
    resultValue(c, fitToDeclaredType(fromSqliteValue(argv[1]), type, session ? session->dateReading() : DateReading(),
                                     argc > 2 ? textArg(argv, 2) : QString()));
}

// tamme_exact(value, 'what'): a decimal of more significant digits than a
// double holds is carried as its digits, which SQLite would store as a
// double, or sort, group and compare as text; where it would, it is
// refused by name instead of answering otherwise than the server.
void fnExact(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT)
        refuseConstruct(textArg(argv, 1) + QStringLiteral(" of more than 15 significant digits"));
    sqlite3_result_value(c, argv[0]);
}

// tamme_order_key(number): sorts and groups as the number's value does,
// whether SQLite carries it as an integer, a double or its digits.
void fnOrderKey(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const QByteArray key = numberOrderKey(fromSqliteValue(argv[0]));
    sqlite3_result_blob(c, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

[[noreturn]] void invalidTop()
{
    throw DbException(QStringLiteral("A TOP or FETCH clause contains an invalid value."), QStringLiteral("42000"), 1014);
}

// TOP (n): a count of rows, never negative; SQLite would read -1 as no limit.
void fnTop(sqlite3_context* c, int, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        invalidTop();
    case SQLITE_INTEGER: {
        const qint64 n = sqlite3_value_int64(argv[0]);
        if (n < 0)
            invalidTop();
        sqlite3_result_int64(c, n);
        return;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(argv[0]);
        if (d < 0)
            invalidTop();
        sqlite3_result_int64(c, qint64(d));
        return;
    }
    default: {
        bool ok = false;
        const qint64 n = textArg(argv, 0).trimmed().toLongLong(&ok);
        if (!ok)
            throw DbException(QStringLiteral("Conversion failed when converting the varchar value '%1' to data type bigint.")
                                  .arg(textArg(argv, 0)), QStringLiteral("22018"), 245);
        if (n < 0)
            invalidTop();
        sqlite3_result_int64(c, n);
    }
    }
}

void fnGetVar(sqlite3_context* c, int, sqlite3_value** argv)
{
    const ExecutionState& s = stateOf(c);
    resultValue(c, s.variables ? s.variables->value(textArg(argv, 0)) : QVariant());
}

// SELECT @v = expression: the variable takes the value of each row in turn,
// so that the next row's expression sees it.
void fnSetVar(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    ExecutionState& s = stateOf(c);
    const QString key = textArg(argv, 0);
    if (!s.variables)
        return sqlite3_result_null(c);
    const QVariant value = fitToDeclaredType(fromSqliteValue(argv[1]), s.variableTypes ? s.variableTypes->value(key) : QString(),
                                             s.session ? s.session->dateReading() : DateReading(),
                                             argc > 2 ? textArg(argv, 2) : QString());
    s.variables->insert(key, value);
    resultValue(c, value);
}

struct Function {
    const char* name;
    int argc;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    bool deterministic;
};

const Function kFunctions[] = {
    {"tamme_rowcount", 0, guarded<fnRowCount>, false},
    {"tamme_error", 0, guarded<fnError>, false},
    {"tamme_trancount", 0, guarded<fnTranCount>, false},
    {"tamme_identity", 0, guarded<fnIdentity>, false},
    {"tamme_scope_identity", 0, guarded<fnScopeIdentity>, false},
    {"tamme_lock_timeout", 0, guarded<fnLockTimeout>, false},
    {"tamme_fit", 2, guarded<fnFit>, true},
    {"tamme_fit", 3, guarded<fnFit>, true},
    {"tamme_exact", 2, guarded<fnExact>, true},
    {"tamme_order_key", 1, guarded<fnOrderKey>, true},
    {"tamme_top", 1, guarded<fnTop>, true},
    {"tamme_getvar", 1, guarded<fnGetVar>, false},
    {"tamme_setvar", 2, guarded<fnSetVar>, false},
    {"tamme_setvar", 3, guarded<fnSetVar>, false},
};

}  // namespace

QString variableKey(const QString& name)
{
    qsizetype start = 0;
    while (start < name.size() && (name.at(start) == QLatin1Char('@') || name.at(start) == QLatin1Char(':')))
        ++start;
    return name.mid(start).toLower();
}

void registerStatementFunctions(sqlite3* db, ExecutionState* state)
{
    for (const Function& f : kFunctions) {
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, f.name, f.argc, flags, state, f.fn, nullptr, nullptr, nullptr);
    }
}

}  // namespace tamme::db::embedded
