#include "db/embedded/Builtins.h"

#include "db/embedded/Logins.h"
#include "db/embedded/Sqlite.h"
#include "db/embedded/Values.h"

#include <QUuid>

#include <cstring>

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
    QString s = textArg(argv, 0);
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
    qsizetype from = argc > 2 ? std::max<qsizetype>(sqlite3_value_int64(argv[2]) - 1, 0) : 0;
    if (needle.isEmpty())
        return sqlite3_result_int(c, 0);
    const qsizetype at = hay.indexOf(needle, from, Qt::CaseInsensitive);
    sqlite3_result_int(c, int(at + 1));
}

// SUBSTRING counts positions from 1; characters before position 1 use up the length.
void fnSubstring(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (anyNull(3, argv))
        return sqlite3_result_null(c);
    const qint64 start = sqlite3_value_int64(argv[1]);
    const qint64 length = sqlite3_value_int64(argv[2]);
    if (length < 0)
        return raise(c, QStringLiteral("Invalid length parameter passed to the substring function."), 537);
    const qint64 first = std::max<qint64>(start, 1);
    const qint64 last = start + length;  // one past the end
    const qint64 count = std::max<qint64>(last - first, 0);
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
    resultText(c, textArg(argv, 0).left(std::max<qint64>(sqlite3_value_int64(argv[1]), 0)));
}

void fnRight(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(c);
    resultText(c, textArg(argv, 0).right(std::max<qint64>(sqlite3_value_int64(argv[1]), 0)));
}

void fnAdd(sqlite3_context* c, int, sqlite3_value** argv)
{
    try {
        resultValue(c, tsqlAdd(arg(argv, 0), arg(argv, 1)));
    } catch (const DbException& e) {
        raise(c, e.message(), e.nativeError());
    }
}

void fnConvert(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    // The common case of a list query: a stored date converted to DATETIME.
    if (sqlite3_value_type(argv[1]) == SQLITE_TEXT
        && looksLikeStoredDateTime(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])), sqlite3_value_bytes(argv[1]))
        && sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), "DATETIME") == 0)
        return sqlite3_result_value(c, argv[1]);
    try {
        resultValue(c, tsqlConvert(textArg(argv, 0), arg(argv, 1), argc > 2 ? sqlite3_value_int(argv[2]) : 0));
    } catch (const DbException& e) {
        raise(c, e.message(), e.nativeError());
    }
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
    const int total = sqlite3_value_bytes(argv[0]);
    const char* data = static_cast<const char*>(sqlite3_value_blob(argv[0]));
    if (offset < 0 || offset > total || size < 0)
        return raise(c, QStringLiteral("The offset and length specified in the READTEXT statement is greater than the actual data length of %1.").arg(total), 7124);
    const qint64 count = size == 0 ? total - offset : std::min<qint64>(size, total - offset);
    sqlite3_result_blob(c, data + offset, int(count), SQLITE_TRANSIENT);
}

void fnRaiseError(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    const QString text = textArg(argv, 0);
    const int number = argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL ? sqlite3_value_int(argv[1]) : 50000;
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
    const qint64 n = sqlite3_value_int64(argv[1]);
    const QDateTime d = dateArg(argv[2]);
    if (!d.isValid())
        return raise(c, QStringLiteral("Conversion failed when converting date and/or time from character string."), 241);
    QDateTime r;
    if (part == QLatin1String("day") || part == QLatin1String("dd") || part == QLatin1String("d"))
        r = d.addDays(n);
    else if (part == QLatin1String("month") || part == QLatin1String("mm") || part == QLatin1String("m"))
        r = d.addMonths(int(n));
    else if (part == QLatin1String("year") || part == QLatin1String("yy") || part == QLatin1String("yyyy"))
        r = d.addYears(int(n));
    else if (part == QLatin1String("week") || part == QLatin1String("wk") || part == QLatin1String("ww"))
        r = d.addDays(7 * n);
    else if (const qint64 ms = partMilliseconds(part))
        r = QDateTime(d.date(), d.time()).addMSecs(n * ms);
    else
        return raise(c, QStringLiteral("'%1' is not a recognized dateadd option.").arg(part), 155);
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
    try {
        Session& s = sessionOf(c);
        changeOwnPassword(sqlite3_context_db_handle(c), s.loginName, textArg(argv, 0), textArg(argv, 1));
        sqlite3_result_int(c, 0);
    } catch (const DbException& e) {
        raise(c, e.message(), e.nativeError());
    }
}

// tamme_reset_password(login, new): administrators only.
void fnResetPassword(sqlite3_context* c, int, sqlite3_value** argv)
{
    try {
        Session& s = sessionOf(c);
        sqlite3* db = sqlite3_context_db_handle(c);
        if (!roleMembership(db, s, QStringLiteral("sysadmin")).value_or(false)
            && !roleMembership(db, s, QStringLiteral("securityadmin")).value_or(false))
            throw DbException(QStringLiteral("User does not have permission to perform this action."),
                              QStringLiteral("42000"), 15247);
        resetPassword(db, textArg(argv, 0), textArg(argv, 1));
        sqlite3_result_int(c, 0);
    } catch (const DbException& e) {
        raise(c, e.message(), e.nativeError());
    }
}

struct FunctionDef {
    const char* name;
    int argc;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    bool deterministic;
};

const FunctionDef kFunctions[] = {
    {"getdate", 0, fnGetDate, false},
    {"sysdatetime", 0, fnGetDate, false},
    {"getutcdate", 0, fnGetUtcDate, false},
    {"system_user", 0, fnSystemUser, false},
    {"suser_sname", 0, fnSystemUser, false},
    {"user_name", 0, fnUserName, false},
    {"user_id", 0, fnUserId, false},
    {"is_member", 1, fnIsMember, false},
    {"is_srvrolemember", 1, fnIsMember, false},
    {"db_name", 0, fnDbName, false},
    {"app_name", 0, fnAppName, false},
    {"host_name", 0, fnHostName, false},
    {"serverproperty", 1, fnServerProperty, false},
    {"tsql_global", 1, fnGlobal, false},
    {"datalength", 1, fnDataLength, true},
    {"len", 1, fnLen, true},
    {"charindex", 2, fnCharIndex, true},
    {"charindex", 3, fnCharIndex, true},
    {"substring", 3, fnSubstring, true},
    {"left", 2, fnLeft, true},
    {"right", 2, fnRight, true},
    {"tsql_add", 2, fnAdd, true},
    {"tsql_convert", 2, fnConvert, true},
    {"tsql_convert", 3, fnConvert, true},
    {"tsql_textptr", 2, fnTextPtr, true},
    {"tsql_textptr_row", 1, fnTextPtrRow, false},
    {"tsql_readtext", 3, fnReadText, true},
    {"raiserror", 1, fnRaiseError, false},
    {"raiserror", 2, fnRaiseError, false},
    {"dateadd", 3, fnDateAdd, true},
    {"datediff", 3, fnDateDiff, true},
    {"datepart", 2, fnDatePart, true},
    {"newid", 0, fnNewId, false},
    {"tamme_password_hash", 1, fnPasswordHash, false},
    {"tamme_change_password", 2, fnChangePassword, false},
    {"tamme_reset_password", 2, fnResetPassword, false},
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
    for (const FunctionDef& f : kFunctions) {
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, f.name, f.argc, flags, session, f.fn, nullptr, nullptr, nullptr);
    }
}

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
            return formatDateTime(d.addMSecs(qint64(number.toDouble() * 86400000.0)));
        bool ok = false;
        const double n = text.toString().trimmed().toDouble(&ok);
        if (!ok)
            throw DbException(QStringLiteral("Conversion failed when converting the varchar value '%1' to data type int.")
                                  .arg(text.toString()), QStringLiteral("22018"), 245);
        return number.typeId() == QMetaType::Double ? QVariant(n + number.toDouble())
                                                    : QVariant(qlonglong(n) + number.toLongLong());
    }
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
        return a.toDouble() + b.toDouble();
    return a.toLongLong() + b.toLongLong();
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
            d = QDateTime(QDate(1900, 1, 1), QTime(0, 0)).addMSecs(qint64(value.toDouble() * 86400000.0));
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
    if (type.startsWith(QLatin1String("INT")) || type.startsWith(QLatin1String("BIGINT"))
        || type.startsWith(QLatin1String("SMALLINT")) || type.startsWith(QLatin1String("TINYINT"))
        || type.startsWith(QLatin1String("BIT"))) {
        bool ok = true;
        qlonglong n = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                          : qlonglong(value.toDouble());
        if (!ok)
            conversionFailed(value, type);
        if (type.startsWith(QLatin1String("BIT")))
            n = n != 0;
        return n;
    }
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
