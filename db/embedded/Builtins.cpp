#include "db/embedded/Builtins.h"

#include "db/embedded/Collation.h"
#include "db/embedded/Logins.h"
#include "db/embedded/Sqlite.h"
#include "db/embedded/Values.h"

#include <QUuid>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace tamme::db::embedded {

namespace {

Session& sessionOf(sqlite3_context* c)
{
    return *static_cast<Session*>(sqlite3_user_data(c));
}

QVariant arg(sqlite3_value** argv, int i)
{
    return fromSqliteValue(argv[i]);
}

bool anyNull(int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

// Fails the statement with a native number the caller will see.
void raise(sqlite3_context* c, const QString& text, int number, const QString& state = QStringLiteral("42000"))
{
    sessionOf(c).raised = DbError{state, number, text, kErrorSource};
    sqlite3_result_error(c, text.toUtf8().constData(), -1);
}

void raise(sqlite3_context* c, const DbException& e)
{
    const DbError first = e.errors().value(0);
    raise(c, e.message(), e.nativeError(), first.sqlState.isEmpty() ? QStringLiteral("42000") : first.sqlState);
}

// No exception may cross SQLite's C frames: each function's failure becomes
// the statement's error.
template <void (*F)(sqlite3_context*, int, sqlite3_value**)>
void guarded(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    try {
        F(c, argc, argv);
    } catch (const DbException& e) {
        raise(c, e);
    } catch (const std::exception& e) {
        raise(c, QString::fromLocal8Bit(e.what()), 50000);
    }
}

[[noreturn]] void overflowConverting(const char* what, const char* type)
{
    throw DbException(QStringLiteral("Arithmetic overflow error converting %1 to data type %2.")
                          .arg(QLatin1String(what), QLatin1String(type)),
                      QStringLiteral("22003"), 8115);
}

// An integer argument as the server converts it: a float is cut towards
// zero, and one outside the type's range overflows.
qint64 integerArg(sqlite3_value* v, qint64 low = std::numeric_limits<qint64>::min(),
                  qint64 high = std::numeric_limits<qint64>::max(), const char* type = "bigint")
{
    qint64 n = 0;
    if (sqlite3_value_type(v) == SQLITE_FLOAT) {
        const double d = sqlite3_value_double(v);
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            overflowConverting("expression", type);
        n = qint64(d);
    } else {
        n = sqlite3_value_int64(v);
    }
    if (n < low || n > high)
        overflowConverting("expression", type);
    return n;
}

qint64 intArg(sqlite3_value* v)
{
    return integerArg(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), "int");
}

void resultText(sqlite3_context* c, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(c, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString textArg(sqlite3_value** argv, int i)
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
    return t ? QString::fromUtf8(t, sqlite3_value_bytes(argv[i])) : QString();
}

QDateTime dateArg(sqlite3_value* v)
{
    if (sqlite3_value_type(v) == SQLITE_TEXT)
        return parseDateTime(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    if (sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT)
        return tsqlConvert(QStringLiteral("DATETIME"), fromSqliteValue(v), 0).toDateTime();
    return QDateTime();
}

// The range of the server's datetime.
bool isDateTimeInRange(const QDateTime& d)
{
    return d.isValid() && d.date() >= QDate(1753, 1, 1) && d.date() <= QDate(9999, 12, 31);
}

// A date moved by a number of days, as datetime arithmetic does.
QDateTime addDayFraction(const QDateTime& d, double days)
{
    const double ms = days * 86400000.0;
    if (!(std::abs(ms) < 1e17))  // beyond any datetime; NaN too
        overflowConverting("expression", "datetime");
    const QDateTime r = d.addMSecs(qint64(ms));
    if (!isDateTimeInRange(r))
        overflowConverting("expression", "datetime");
    return r;
}

QDateTime storedDate(const QVariant& v)
{
    if (v.typeId() != QMetaType::QString)
        return QDateTime();
    const QByteArray utf8 = v.toString().toUtf8();
    return parseDateTime(utf8.constData(), int(utf8.size()));
}

// ---- the functions --------------------------------------------------------

void fnGetDate(sqlite3_context* c, int, sqlite3_value**)
{
    resultText(c, formatDateTime(QDateTime::currentDateTime()));
}

void fnGetUtcDate(sqlite3_context* c, int, sqlite3_value**)
{
    resultText(c, formatDateTime(QDateTime::currentDateTimeUtc()));
}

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
        return resultText(c, s.language);
    if (name == QLatin1String("SPID"))
        return sqlite3_result_int(c, 51);
    if (name == QLatin1String("TRANCOUNT"))
        return sqlite3_result_int(c, sqlite3_get_autocommit(sqlite3_context_db_handle(c)) ? 0 : 1);
    if (name == QLatin1String("DATEFIRST"))
        return sqlite3_result_int(c, 1);
    if (name == QLatin1String("MAX_PRECISION"))
        return sqlite3_result_int(c, 38);
    raise(c, QStringLiteral("Must declare the scalar variable \"@@%1\".").arg(name), 137);
}

void fnDataLength(sqlite3_context* c, int, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        return sqlite3_result_null(c);
    case SQLITE_BLOB:
        return sqlite3_result_int(c, sqlite3_value_bytes(argv[0]));
    case SQLITE_INTEGER:
        return sqlite3_result_int(c, 4);
    case SQLITE_FLOAT:
        return sqlite3_result_int(c, 8);
    default:
        return sqlite3_result_int(c, int(textArg(argv, 0).size()));
    }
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
    resultText(c, textArg(argv, 0).left(std::max<qint64>(integerArg(argv[1]), 0)));
}

void fnRight(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(c);
    resultText(c, textArg(argv, 0).right(std::max<qint64>(integerArg(argv[1]), 0)));
}

void fnAdd(sqlite3_context* c, int, sqlite3_value** argv)
{
    resultValue(c, tsqlAdd(arg(argv, 0), arg(argv, 1)));
}

void fnConvert(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    // The common case of a list query: a stored date converted to DATETIME.
    if (sqlite3_value_type(argv[1]) == SQLITE_TEXT
        && looksLikeStoredDateTime(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])), sqlite3_value_bytes(argv[1]))
        && sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), "DATETIME") == 0)
        return sqlite3_result_value(c, argv[1]);
    resultValue(c, tsqlConvert(textArg(argv, 0), arg(argv, 1), argc > 2 ? int(intArg(argv[2])) : 0));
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

void fnRaiseError(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    const QString text = textArg(argv, 0);
    const int number = argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL ? int(intArg(argv[1])) : 50000;
    raise(c, text, number);
}

qint64 partMilliseconds(const QString& part)
{
    const QString p = part.toLower();
    if (p == QLatin1String("second") || p == QLatin1String("ss") || p == QLatin1String("s"))
        return 1000;
    if (p == QLatin1String("minute") || p == QLatin1String("mi") || p == QLatin1String("n"))
        return 60000;
    if (p == QLatin1String("hour") || p == QLatin1String("hh"))
        return 3600000;
    if (p == QLatin1String("millisecond") || p == QLatin1String("ms"))
        return 1;
    return 0;
}

void fnDateAdd(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (anyNull(3, argv))
        return sqlite3_result_null(c);
    const QString part = textArg(argv, 0).toLower();
    const qint64 n = intArg(argv[1]);
    const QDateTime d = dateArg(argv[2]);
    if (!d.isValid())
        return raise(c, QStringLiteral("Conversion failed when converting date and/or time from character string."), 241);
    // n is an int: no multiple below leaves qint64, and Qt's calendar
    // arithmetic is asked only for steps that can stay within the years 1..9999.
    constexpr qint64 kDaysInRange = 3660000;
    QDateTime r;
    if (part == QLatin1String("day") || part == QLatin1String("dd") || part == QLatin1String("d"))
        r = std::abs(n) < kDaysInRange ? d.addDays(n) : QDateTime();
    else if (part == QLatin1String("month") || part == QLatin1String("mm") || part == QLatin1String("m"))
        r = std::abs(n) < 12 * 10000 ? d.addMonths(int(n)) : QDateTime();
    else if (part == QLatin1String("year") || part == QLatin1String("yy") || part == QLatin1String("yyyy"))
        r = std::abs(n) < 10000 ? d.addYears(int(n)) : QDateTime();
    else if (part == QLatin1String("week") || part == QLatin1String("wk") || part == QLatin1String("ww"))
        r = std::abs(n) < kDaysInRange / 7 ? d.addDays(7 * n) : QDateTime();
    else if (const qint64 ms = partMilliseconds(part))
        r = QDateTime(d.date(), d.time()).addMSecs(n * ms);
    else
        return raise(c, QStringLiteral("'%1' is not a recognized dateadd option.").arg(part), 155);
    if (!isDateTimeInRange(r))
        return raise(c, QStringLiteral("Adding a value to a 'datetime' column caused an overflow."), 517, QStringLiteral("22008"));
    resultText(c, formatDateTime(r));
}

void fnDateDiff(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (anyNull(3, argv))
        return sqlite3_result_null(c);
    const QString part = textArg(argv, 0).toLower();
    const QDateTime a = dateArg(argv[1]);
    const QDateTime b = dateArg(argv[2]);
    if (!a.isValid() || !b.isValid())
        return raise(c, QStringLiteral("Conversion failed when converting date and/or time from character string."), 241);
    if (part == QLatin1String("day") || part == QLatin1String("dd") || part == QLatin1String("d"))
        return sqlite3_result_int64(c, a.date().daysTo(b.date()));
    if (part == QLatin1String("month") || part == QLatin1String("mm") || part == QLatin1String("m"))
        return sqlite3_result_int64(c, (b.date().year() - a.date().year()) * 12 + b.date().month() - a.date().month());
    if (part == QLatin1String("year") || part == QLatin1String("yy") || part == QLatin1String("yyyy"))
        return sqlite3_result_int64(c, b.date().year() - a.date().year());
    if (const qint64 ms = partMilliseconds(part)) {
        const qint64 fa = a.toMSecsSinceEpoch() / ms;
        const qint64 fb = b.toMSecsSinceEpoch() / ms;
        return sqlite3_result_int64(c, fb - fa);
    }
    raise(c, QStringLiteral("'%1' is not a recognized datediff option.").arg(part), 155);
}

void fnDatePart(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(c);
    const QString part = textArg(argv, 0).toLower();
    const QDateTime d = dateArg(argv[1]);
    if (!d.isValid())
        return raise(c, QStringLiteral("Conversion failed when converting date and/or time from character string."), 241);
    if (part == QLatin1String("year") || part == QLatin1String("yy") || part == QLatin1String("yyyy"))
        return sqlite3_result_int(c, d.date().year());
    if (part == QLatin1String("month") || part == QLatin1String("mm") || part == QLatin1String("m"))
        return sqlite3_result_int(c, d.date().month());
    if (part == QLatin1String("day") || part == QLatin1String("dd") || part == QLatin1String("d"))
        return sqlite3_result_int(c, d.date().day());
    if (part == QLatin1String("weekday") || part == QLatin1String("dw"))
        return sqlite3_result_int(c, d.date().dayOfWeek());  // DATEFIRST 1: Monday is 1
    if (part == QLatin1String("hour") || part == QLatin1String("hh"))
        return sqlite3_result_int(c, d.time().hour());
    if (part == QLatin1String("minute") || part == QLatin1String("mi"))
        return sqlite3_result_int(c, d.time().minute());
    if (part == QLatin1String("second") || part == QLatin1String("ss"))
        return sqlite3_result_int(c, d.time().second());
    raise(c, QStringLiteral("'%1' is not a recognized datepart option.").arg(part), 155);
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

struct FunctionDef {
    const char* name;
    int argc;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    bool deterministic;
};

const FunctionDef kFunctions[] = {
    {"getdate", 0, guarded<fnGetDate>, false},
    {"sysdatetime", 0, guarded<fnGetDate>, false},
    {"getutcdate", 0, guarded<fnGetUtcDate>, false},
    {"system_user", 0, guarded<fnSystemUser>, false},
    {"suser_sname", 0, guarded<fnSystemUser>, false},
    {"user_name", 0, guarded<fnUserName>, false},
    {"user_id", 0, guarded<fnUserId>, false},
    {"is_member", 1, guarded<fnIsMember>, false},
    {"is_srvrolemember", 1, guarded<fnIsMember>, false},
    {"db_name", 0, guarded<fnDbName>, false},
    {"app_name", 0, guarded<fnAppName>, false},
    {"host_name", 0, guarded<fnHostName>, false},
    {"serverproperty", 1, guarded<fnServerProperty>, false},
    {"tsql_global", 1, guarded<fnGlobal>, false},
    {"datalength", 1, guarded<fnDataLength>, true},
    {"len", 1, guarded<fnLen>, true},
    {"charindex", 2, guarded<fnCharIndex>, true},
    {"charindex", 3, guarded<fnCharIndex>, true},
    {"substring", 3, guarded<fnSubstring>, true},
    {"left", 2, guarded<fnLeft>, true},
    {"right", 2, guarded<fnRight>, true},
    {"tsql_add", 2, guarded<fnAdd>, true},
    {"tsql_convert", 2, guarded<fnConvert>, true},
    {"tsql_convert", 3, guarded<fnConvert>, true},
    {"tsql_textptr", 2, guarded<fnTextPtr>, true},
    {"tsql_textptr_row", 1, guarded<fnTextPtrRow>, false},
    {"tsql_readtext", 3, guarded<fnReadText>, true},
    {"raiserror", 1, guarded<fnRaiseError>, false},
    {"raiserror", 2, guarded<fnRaiseError>, false},
    {"dateadd", 3, guarded<fnDateAdd>, true},
    {"datediff", 3, guarded<fnDateDiff>, true},
    {"datepart", 2, guarded<fnDatePart>, true},
    {"newid", 0, guarded<fnNewId>, false},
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
    for (const FunctionDef& f : kFunctions) {
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, f.name, f.argc, flags, session, f.fn, nullptr, nullptr, nullptr);
    }
}

namespace {

QVariant addChecked(qlonglong a, qlonglong b)
{
    qlonglong sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        overflowConverting("expression", "bigint");
    return sum;
}

QVariant addChecked(double a, double b)
{
    const double sum = a + b;
    if (std::isinf(sum) && !std::isinf(a) && !std::isinf(b))
        overflowConverting("expression", "float");
    return sum;
}

}  // namespace

QVariant tsqlAdd(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return QVariant();
    const bool aText = a.typeId() == QMetaType::QString;
    const bool bText = b.typeId() == QMetaType::QString;
    if (aText && bText)
        return a.toString() + b.toString();
    if (a.typeId() == QMetaType::QByteArray && b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() + b.toByteArray();
    // A stored date plus a number of days.
    if (aText || bText) {
        const QVariant& text = aText ? a : b;
        const QVariant& number = aText ? b : a;
        if (const QDateTime d = storedDate(text); d.isValid())
            return formatDateTime(addDayFraction(d, number.toDouble()));
        const QString digits = text.toString().trimmed();
        bool ok = false;
        const qlonglong whole = digits.toLongLong(&ok);
        if (ok && number.typeId() != QMetaType::Double)
            return addChecked(whole, number.toLongLong());
        const double n = digits.toDouble(&ok);
        if (!ok)
            throw DbException(QStringLiteral("Conversion failed when converting the varchar value '%1' to data type int.")
                                  .arg(text.toString()), QStringLiteral("22018"), 245);
        if (number.typeId() == QMetaType::Double)
            return addChecked(n, number.toDouble());
        if (!(n >= -9223372036854775808.0 && n < 9223372036854775808.0))
            overflowConverting("expression", "bigint");
        return addChecked(qlonglong(n), number.toLongLong());
    }
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
        return addChecked(a.toDouble(), b.toDouble());
    return addChecked(a.toLongLong(), b.toLongLong());
}

namespace {

QDateTime parseStyledDate(const QString& text, int style)
{
    const QString t = text.trimmed();
    const QByteArray utf8 = t.toUtf8();
    if (QDateTime d = parseDateTime(utf8.constData(), int(utf8.size())); d.isValid())
        return d;
    const char* formats104[] = {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy", "d.M.yyyy"};
    const char* formats103[] = {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy"};
    const char* formats101[] = {"MM/dd/yyyy HH:mm:ss", "MM/dd/yyyy"};
    auto tryFormats = [&](const auto& list) {
        for (const char* f : list)
            if (QDateTime d = QDateTime::fromString(t, QLatin1String(f)); d.isValid())
                return d;
        return QDateTime();
    };
    if (style == 103)
        return tryFormats(formats103);
    if (style == 101)
        return tryFormats(formats101);
    if (QDateTime d = tryFormats(formats104); d.isValid())
        return d;
    return QDateTime::fromString(t, QStringLiteral("yyyyMMdd"));
}

QString formatStyled(const QDateTime& d, int style)
{
    switch (style) {
    case 101: return d.toString(QStringLiteral("MM/dd/yyyy"));
    case 103: return d.toString(QStringLiteral("dd/MM/yyyy"));
    case 104: return d.toString(QStringLiteral("dd.MM.yyyy"));
    case 108: return d.toString(QStringLiteral("HH:mm:ss"));
    case 112: return d.toString(QStringLiteral("yyyyMMdd"));
    case 120: return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case 121: return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case 126: return d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    default: return QLocale::c().toString(d, QStringLiteral("MMM d yyyy h:mmAP"));
    }
}

int declaredLength(const QString& type)
{
    const qsizetype open = type.indexOf(QLatin1Char('('));
    if (open < 0)
        return 30;  // the server's default length for a conversion to text
    const QString inside = type.mid(open + 1, type.indexOf(QLatin1Char(')')) - open - 1).trimmed();
    return inside.compare(QLatin1String("MAX"), Qt::CaseInsensitive) == 0 ? -1 : inside.toInt();
}

[[noreturn]] void conversionFailed(const QVariant& value, const QString& type)
{
    throw DbException(QStringLiteral("Conversion failed when converting the varchar value '%1' to data type %2.")
                          .arg(value.toString(), type.toLower()), QStringLiteral("22018"), 245);
}

struct IntegerType {
    const char* name;
    qint64 low;
    qint64 high;
};

std::optional<IntegerType> integerType(const QString& type)
{
    static const IntegerType types[] = {
        {"bigint", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()},
        {"smallint", -32768, 32767},
        {"tinyint", 0, 255},
        {"int", std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()},
        {"bit", 0, 1},
    };
    for (const IntegerType& t : types)
        if (type.startsWith(QLatin1String(t.name), Qt::CaseInsensitive))
            return t;
    return std::nullopt;
}

// The integer the server's CONVERT gives: text must be a whole number, a
// float is cut towards zero, anything outside the type's range overflows.
QVariant convertToInteger(const QVariant& value, const IntegerType& target, const QString& type)
{
    const bool bit = std::strcmp(target.name, "bit") == 0;
    qint64 n = 0;
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        n = value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            conversionFailed(value, type);
        if (!bit && (n < target.low || n > target.high))
            throw DbException(QStringLiteral("The conversion of the varchar value '%1' overflowed an %2 column.")
                                  .arg(value.toString(), QLatin1String(target.name)), QStringLiteral("22003"), 248);
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        if (bit)
            return qlonglong(d != 0.0);
        // long double holds every bound and its neighbour exactly.
        const long double x = d;
        if (!(x > static_cast<long double>(target.low) - 1 && x < static_cast<long double>(target.high) + 1))
            overflowConverting("float", target.name);
        n = qint64(d);
    } else {
        n = value.toLongLong();
        if (!bit && (n < target.low || n > target.high))
            overflowConverting("expression", target.name);
    }
    return bit ? qlonglong(n != 0) : qlonglong(n);
}

}  // namespace

QVariant tsqlConvert(const QString& typeText, const QVariant& value, int style)
{
    if (value.isNull())
        return QVariant();
    const QString type = typeText.trimmed().toUpper();
    if (type.contains(QLatin1String("DATE")) || type.startsWith(QLatin1String("TIME"))) {
        if (type != QLatin1String("DATE") && value.typeId() == QMetaType::QString) {
            const QByteArray utf8 = value.toString().toUtf8();
            if (looksLikeStoredDateTime(utf8.constData(), int(utf8.size())))
                return value;  // already in the stored form
        }
        QDateTime d;
        if (value.typeId() == QMetaType::QString)
            d = parseStyledDate(value.toString(), style);
        else if (value.canConvert<double>() && value.typeId() != QMetaType::QByteArray)
            d = addDayFraction(QDateTime(QDate(1900, 1, 1), QTime(0, 0)), value.toDouble());
        if (!d.isValid())
            throw DbException(QStringLiteral("Conversion failed when converting date and/or time from character string."),
                              QStringLiteral("22007"), 241);
        if (type == QLatin1String("DATE"))
            d.setTime(QTime(0, 0));
        return formatDateTime(d);
    }
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("TEXT"))) {
        QString text = value.toString();
        if (value.typeId() == QMetaType::QString)
            if (const QDateTime d = storedDate(value); d.isValid() && style != 0)
                text = formatStyled(d, style);
        const int length = declaredLength(type);
        return length < 0 ? text : text.left(length);
    }
    if (const std::optional<IntegerType> integer = integerType(type))
        return convertToInteger(value, *integer, type);
    if (type.startsWith(QLatin1String("FLOAT")) || type.startsWith(QLatin1String("REAL"))
        || type.startsWith(QLatin1String("DECIMAL")) || type.startsWith(QLatin1String("NUMERIC"))
        || type.contains(QLatin1String("MONEY"))) {
        bool ok = true;
        const double n = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble();
        if (!ok)
            conversionFailed(value, type);
        return n;
    }
    if (type.contains(QLatin1String("BINARY")) || type == QLatin1String("IMAGE"))
        return value.typeId() == QMetaType::QByteArray ? value : QVariant(value.toString().toUtf8());
    return value;
}

}  // namespace tamme::db::embedded
