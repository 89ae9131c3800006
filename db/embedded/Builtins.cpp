#include "db/embedded/Builtins.h"

#include "db/embedded/Collation.h"
#include "db/embedded/FunctionSupport.h"
#include "db/embedded/Logins.h"
#include "db/embedded/Sqlite.h"
#include "db/embedded/Values.h"

#include <QUuid>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace tamme::db::embedded {

namespace functions {

void raise(sqlite3_context* c, const QString& text, int number, const QString& state)
{
    sessionOf(c).raised = DbError{state, number, text, kErrorSource};
    sqlite3_result_error(c, text.toUtf8().constData(), -1);
}

void raise(sqlite3_context* c, const DbException& e)
{
    const DbError first = e.errors().value(0);
    raise(c, e.message(), e.nativeError(), first.sqlState.isEmpty() ? QStringLiteral("42000") : first.sqlState);
}

void overflowConverting(const char* what, const char* type)
{
    throw DbException(QStringLiteral("Arithmetic overflow error converting %1 to data type %2.")
                          .arg(QLatin1String(what), QLatin1String(type)),
                      QStringLiteral("22003"), 8115);
}

qint64 integerArg(sqlite3_value* v, qint64 low, qint64 high, const char* type)
{
    qint64 n = 0;
    if (sqlite3_value_type(v) == SQLITE_FLOAT) {
        const double d = sqlite3_value_double(v);
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            overflowConverting("expression", type);
        n = qint64(d);
    } else if (sqlite3_value_type(v) == SQLITE_TEXT) {
        bool ok = false;
        n = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)).trimmed().toLongLong(&ok);
        if (!ok)
            throw DbException(QStringLiteral("Conversion failed when converting the varchar value '%1' to data type %2.")
                                  .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v))), QLatin1String(type)),
                              QStringLiteral("22018"), 245);
    } else {
        n = sqlite3_value_int64(v);
    }
    if (n < low || n > high)
        overflowConverting("expression", type);
    return n;
}

SqlType typeArg(sqlite3_context* c, sqlite3_value** argv, int i)
{
    if (const auto* cached = static_cast<const SqlType*>(sqlite3_get_auxdata(c, i)))
        return *cached;
    const SqlType t = SqlType::parse(textArg(argv, i));
    // SQLite may drop the copy at once; the answer is the value read here.
    sqlite3_set_auxdata(c, i, new SqlType(t), [](void* p) { delete static_cast<SqlType*>(p); });
    return t;
}

void registerFunctions(sqlite3* db, Session* session, std::span<const FunctionDef> list)
{
    for (const FunctionDef& f : list) {
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, f.name, f.argc, flags, session, f.fn, nullptr, nullptr, nullptr);
    }
}

}  // namespace functions

namespace {

using namespace functions;

// ---- the functions --------------------------------------------------------

void fnSystemUser(sqlite3_context* c, int, sqlite3_value**)
{
    resultText(c, sessionOf(c).loginName);
}

void fnUserName(sqlite3_context* c, int, sqlite3_value**)
{
    resultText(c, sessionOf(c).userName);
}

void fnUserId(sqlite3_context* c, int, sqlite3_value**)
{
    sqlite3_result_int(c, sessionOf(c).userId);
}

// The database's own principals, by their fixed ids.
const std::pair<int, const char*> kFixedPrincipals[] = {{2, "guest"}, {3, "INFORMATION_SCHEMA"}, {4, "sys"}};

// USER_NAME(id): the name of a user of the database; NULL for an id that is none.
void fnUserNameOf(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const qint64 id = intArg(argv[0]);
    for (const auto& [fixed, name] : kFixedPrincipals)
        if (id == fixed)
            return resultText(c, QString::fromLatin1(name));
    StatementHandle s = prepare(sqlite3_context_db_handle(c), QStringLiteral("SELECT user_name FROM tamme_logins WHERE user_id = ?1"));
    sqlite3_bind_int64(s.get(), 1, id);
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        return sqlite3_result_null(c);
    resultText(c, columnText(s.get(), 0));
}

// USER_ID(name): the id of a user of the database; NULL for a name that is none.
void fnUserIdOf(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const QString name = textArg(argv, 0);
    for (const auto& [fixed, principal] : kFixedPrincipals)
        if (name.compare(QLatin1String(principal), Qt::CaseInsensitive) == 0)
            return sqlite3_result_int(c, fixed);
    StatementHandle s = prepare(sqlite3_context_db_handle(c),
                                QStringLiteral("SELECT user_id FROM tamme_logins WHERE user_name = ?1 COLLATE NOCASE"));
    const QByteArray utf8 = name.toUtf8();
    sqlite3_bind_text(s.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        return sqlite3_result_null(c);
    sqlite3_result_int(c, sqlite3_column_int(s.get(), 0));
}

// 1 member, 0 not, Null when no such role exists.
void answerRole(sqlite3_context* c, const QString& role)
{
    sqlite3* db = sqlite3_context_db_handle(c);
    const std::optional<bool> member = roleMembership(db, sessionOf(c), role);
    if (!member)
        sqlite3_result_null(c);
    else
        sqlite3_result_int(c, *member ? 1 : 0);
}

void fnIsMember(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    answerRole(c, textArg(argv, 0));
}

void fnAppName(sqlite3_context* c, int, sqlite3_value**)
{
    resultText(c, sessionOf(c).applicationName);
}

void fnHostName(sqlite3_context* c, int, sqlite3_value**)
{
    resultText(c, sessionOf(c).hostName);
}

void fnDbName(sqlite3_context* c, int, sqlite3_value**)
{
    resultText(c, sessionOf(c).databaseName);
}

void fnServerProperty(sqlite3_context* c, int, sqlite3_value** argv)
{
    const QString name = textArg(argv, 0).toUpper();
    if (name == QLatin1String("PRODUCTVERSION"))
        return resultText(c, QString::fromLatin1(kProductVersion));
    if (name == QLatin1String("PRODUCTMAJORVERSION"))
        return resultText(c, QString::fromLatin1(kProductVersion).section(QLatin1Char('.'), 0, 0));
    if (name == QLatin1String("PRODUCTLEVEL"))
        return resultText(c, QStringLiteral("RTM"));
    if (name == QLatin1String("EDITION"))
        return resultText(c, QStringLiteral("Express Edition (64-bit)"));
    if (name == QLatin1String("ENGINEEDITION"))
        return sqlite3_result_int(c, 4);
    if (name == QLatin1String("SERVERNAME") || name == QLatin1String("MACHINENAME"))
        return resultText(c, sessionOf(c).serverName);
    if (name == QLatin1String("COLLATION"))
        return resultText(c, QStringLiteral("Estonian_CI_AS"));
    sqlite3_result_null(c);
}

void fnGlobal(sqlite3_context* c, int, sqlite3_value** argv)
{
    Session& s = sessionOf(c);
    const QString name = textArg(argv, 0).toUpper();
    if (name == QLatin1String("VERSION"))
        return resultText(c, versionBanner());
    if (name == QLatin1String("SERVERNAME"))
        return resultText(c, s.serverName);
    if (name == QLatin1String("TEXTSIZE"))
        return sqlite3_result_int64(c, s.textSize);
    if (name == QLatin1String("LANGUAGE"))
        return resultText(c, QString::fromUtf8(s.language->name));
    if (name == QLatin1String("SPID"))
        return sqlite3_result_int(c, 51);
    if (name == QLatin1String("TRANCOUNT"))
        return sqlite3_result_int(c, sqlite3_get_autocommit(sqlite3_context_db_handle(c)) ? 0 : 1);
    if (name == QLatin1String("DATEFIRST"))
        return sqlite3_result_int(c, s.dateFirst);
    if (name == QLatin1String("MAX_PRECISION"))
        return sqlite3_result_int(c, 38);
    raise(c, QStringLiteral("Must declare the scalar variable \"@@%1\".").arg(name), 137);
}

// LEN leaves trailing blanks out, as the server does.
void fnLen(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const QString s = textArg(argv, 0);
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    sqlite3_result_int(c, int(n));
}

// CHARINDEX compares as the database's case-insensitive collation does.
void fnCharIndex(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(c);
    const QString needle = textArg(argv, 0);
    const QString hay = textArg(argv, 1);
    const qint64 start = argc > 2 ? integerArg(argv[2]) : 1;
    const qsizetype from = start > 1 ? qsizetype(start - 1) : 0;
    if (needle.isEmpty() || from >= hay.size())
        return sqlite3_result_int(c, 0);
    const qsizetype at = hay.indexOf(needle, from, Qt::CaseInsensitive);
    sqlite3_result_int(c, int(at + 1));
}

// SUBSTRING counts positions from 1; characters before position 1 use up the length.
void fnSubstring(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (anyNull(3, argv))
        return sqlite3_result_null(c);
    const qint64 start = integerArg(argv[1]);
    const qint64 length = integerArg(argv[2]);
    if (length < 0)
        return raise(c, QStringLiteral("Invalid length parameter passed to the substring function."), 537);
    const qint64 first = std::max<qint64>(start, 1);
    qint64 last = 0;  // one past the end
    if (__builtin_add_overflow(start, length, &last))
        last = std::numeric_limits<qint64>::max();
    const qint64 count = last > first ? last - first : 0;
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        const QByteArray b(static_cast<const char*>(sqlite3_value_blob(argv[0])), sqlite3_value_bytes(argv[0]));
        const QByteArray part = b.mid(first - 1, count);
        return sqlite3_result_blob(c, part.constData(), int(part.size()), SQLITE_TRANSIENT);
    }
    resultText(c, textArg(argv, 0).mid(first - 1, count));
}

void fnLeft(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(c);
    const qint64 length = integerArg(argv[1]);
    if (length < 0)
        return raise(c, QStringLiteral("Invalid length parameter passed to the left function."), 536);
    resultText(c, textArg(argv, 0).left(length));
}

void fnRight(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(c);
    const qint64 length = integerArg(argv[1]);
    if (length < 0)
        return raise(c, QStringLiteral("Invalid length parameter passed to the right function."), 536);
    resultText(c, textArg(argv, 0).right(length));
}

// A text pointer is 16 bytes: a marker and the row id.
constexpr char kPointerMarker[8] = {'T', 'A', 'M', 'M', 'E', 'P', 'T', 'R'};

void fnTextPtr(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    char bytes[16];
    std::memcpy(bytes, kPointerMarker, 8);
    const sqlite3_int64 row = sqlite3_value_int64(argv[0]);
    std::memcpy(bytes + 8, &row, 8);
    sqlite3_result_blob(c, bytes, 16, SQLITE_TRANSIENT);
}

void fnTextPtrRow(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_BLOB || sqlite3_value_bytes(argv[0]) != 16
        || std::memcmp(sqlite3_value_blob(argv[0]), kPointerMarker, 8) != 0)
        return raise(c, QStringLiteral("The text, ntext, or image pointer value conflicts with the column name specified."), 7124);
    sqlite3_int64 row = 0;
    std::memcpy(&row, static_cast<const char*>(sqlite3_value_blob(argv[0])) + 8, 8);
    sqlite3_result_int64(c, row);
}

void fnReadText(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const qint64 offset = sqlite3_value_int64(argv[1]);
    const qint64 size = sqlite3_value_int64(argv[2]);
    const char* data = static_cast<const char*>(sqlite3_value_blob(argv[0]));
    const int total = sqlite3_value_bytes(argv[0]);
    if (offset < 0 || offset > total || size < 0)
        return raise(c, QStringLiteral("The offset and length specified in the READTEXT statement is greater than the actual data length of %1.").arg(total), 7124);
    const qint64 count = size == 0 ? total - offset : std::min<qint64>(size, total - offset);
    if (count == 0)
        return sqlite3_result_zeroblob(c, 0);
    sqlite3_result_blob(c, data + offset, int(count), SQLITE_TRANSIENT);
}

// raiserror(text[, number]): an error of the server's raised from SQL the tests write into the file itself.
void fnRaiseError(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    const QString text = textArg(argv, 0);
    const int number = argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL ? int(intArg(argv[1])) : 50000;
    raise(c, text, number);
}

// tamme_rowid(rowid): SQLite's row number, as the engine names a row it writes through a common table expression.
void fnRowId(sqlite3_context* c, int, sqlite3_value** argv)
{
    sqlite3_result_value(c, argv[0]);
}

// The level a recursive common table expression's row is made at, under the server's limit of levels.
void fnRecursionLevel(sqlite3_context* c, int, sqlite3_value** argv)
{
    const qint64 level = sqlite3_value_int64(argv[0]);
    const qint64 limit = sqlite3_value_int64(argv[1]);
    if (limit > 0 && level > limit)
        return raise(c, QStringLiteral("The statement terminated. The maximum recursion %1 has been exhausted before statement "
                                       "completion.").arg(limit), 530);
    sqlite3_result_int64(c, level);
}

void fnNewId(sqlite3_context* c, int, sqlite3_value**)
{
    resultText(c, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

void fnPasswordHash(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    resultText(c, hashPassword(textArg(argv, 0)));
}

// tamme_change_password(old, new): the session's own login.
void fnChangePassword(sqlite3_context* c, int, sqlite3_value** argv)
{
    const Session& s = sessionOf(c);
    changeOwnPassword(sqlite3_context_db_handle(c), s.loginName, textArg(argv, 0), textArg(argv, 1));
    sqlite3_result_int(c, 0);
}

// tamme_reset_password(login, new): administrators only.
void fnResetPassword(sqlite3_context* c, int, sqlite3_value** argv)
{
    const Session& s = sessionOf(c);
    sqlite3* db = sqlite3_context_db_handle(c);
    if (!roleMembership(db, s, QStringLiteral("sysadmin")).value_or(false)
        && !roleMembership(db, s, QStringLiteral("securityadmin")).value_or(false))
        throw DbException(QStringLiteral("User does not have permission to perform this action."),
                          QStringLiteral("42000"), 15247);
    resetPassword(db, textArg(argv, 0), textArg(argv, 1));
    sqlite3_result_int(c, 0);
}

const FunctionDef kFunctions[] = {
    {"system_user", 0, guarded<fnSystemUser>, false},
    {"suser_sname", 0, guarded<fnSystemUser>, false},
    {"user_name", 0, guarded<fnUserName>, false},
    {"user_id", 0, guarded<fnUserId>, false},
    {"user_name", 1, guarded<fnUserNameOf>, false},
    {"user_id", 1, guarded<fnUserIdOf>, false},
    {"is_member", 1, guarded<fnIsMember>, false},
    {"is_srvrolemember", 1, guarded<fnIsMember>, false},
    {"db_name", 0, guarded<fnDbName>, false},
    {"app_name", 0, guarded<fnAppName>, false},
    {"host_name", 0, guarded<fnHostName>, false},
    {"serverproperty", 1, guarded<fnServerProperty>, false},
    {"tsql_global", 1, guarded<fnGlobal>, false},
    {"len", 1, guarded<fnLen>, true},
    {"charindex", 2, guarded<fnCharIndex>, true},
    {"charindex", 3, guarded<fnCharIndex>, true},
    {"substring", 3, guarded<fnSubstring>, true},
    {"left", 2, guarded<fnLeft>, true},
    {"right", 2, guarded<fnRight>, true},
    {"tsql_textptr", 2, guarded<fnTextPtr>, true},
    {"tsql_textptr_row", 1, guarded<fnTextPtrRow>, false},
    {"tsql_readtext", 3, guarded<fnReadText>, true},
    {"raiserror", 1, guarded<fnRaiseError>, false},
    {"raiserror", 2, guarded<fnRaiseError>, false},
    {"newid", 0, guarded<fnNewId>, false},
    {"tamme_recursion_level", 2, guarded<fnRecursionLevel>, true},
    {"tamme_rowid", 1, guarded<fnRowId>, true},
    {"tamme_password_hash", 1, guarded<fnPasswordHash>, false},
    {"tamme_change_password", 2, guarded<fnChangePassword>, false},
    {"tamme_reset_password", 2, guarded<fnResetPassword>, false},
};

}  // namespace

QString versionBanner()
{
    return QStringLiteral("Microsoft SQL Server 2022 (RTM) - %1 (X64) \n\tTamme embedded database (SQLite %2)\n\t"
                          "Express Edition (64-bit) on Linux")
        .arg(QLatin1String(kProductVersion), QLatin1String(sqlite3_libversion()));
}

void registerBuiltins(sqlite3* db, Session* session)
{
    registerCollation(db);
    registerFunctions(db, session, kFunctions);
    registerDateFunctions(db, session);
    registerValueFunctions(db, session);
    registerAggregateFunctions(db, session);
    registerStringFunctions(db, session);
}

}  // namespace tamme::db::embedded
