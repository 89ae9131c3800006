// The server's string functions that SQLite lacks or answers otherwise.
// Their arguments arrive as text: the statement converts a number or a date
// given to a function that takes text the way the server converts it (a
// decimal keeps its scale, a datetime reads 'Jan 15 2024 10:00AM').

#include "db/embedded/CodePage.h"
#include "db/embedded/Collation.h"
#include "db/embedded/Conversions.h"
#include "db/embedded/FunctionSupport.h"
#include "db/embedded/ServerErrors.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tamme::db::embedded::functions {

namespace {

// A value of unknown origin made text as CAST(value AS VARCHAR(MAX)) makes it.
QString textOf(sqlite3_context* c, sqlite3_value* v)
{
    if (sqlite3_value_type(v) == SQLITE_TEXT || sqlite3_value_type(v) == SQLITE_BLOB)
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    return convertValue(fromSqliteValue(v), SqlType::varchar(SqlType::kMax), SqlType(), 0, sessionOf(c).dateReading()).toString();
}

void requireArguments(int argc, int least, const char* function)
{
    if (argc < least || argc > 254)
        throw DbException(QStringLiteral("The %1 function requires %2 to 254 arguments.").arg(QLatin1String(function)).arg(least),
                          QStringLiteral("42000"), 189);
}

// CONCAT(a, b, ...): a Null is an empty text.
void fnConcat(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    requireArguments(argc, 2, "concat");
    QString out;
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) != SQLITE_NULL)
            out += textOf(c, argv[i]);
    resultText(c, out);
}

// CONCAT_WS(separator, a, b, ...): Nulls are left out, separator and all.
void fnConcatWithSeparator(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    requireArguments(argc, 3, "concat_ws");
    const QString separator = sqlite3_value_type(argv[0]) == SQLITE_NULL ? QString() : textOf(c, argv[0]);
    QStringList parts;
    for (int i = 1; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) != SQLITE_NULL)
            parts << textOf(c, argv[i]);
    resultText(c, parts.join(separator));
}

void fnReverse(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    QString text = textOf(c, argv[0]);
    std::reverse(text.begin(), text.end());
    resultText(c, text);
}

// REPLICATE(text, n[, declared type of text]): Null for a negative count; a
// text of a type other than varchar(max) and nvarchar(max) is cut at 8,000
// bytes (4,000 characters of nvarchar).
void fnReplicate(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(c);
    const qint64 n = integerArg(argv[1]);
    if (n < 0)
        return sqlite3_result_null(c);
    const QString text = textOf(c, argv[0]);
    const SqlType type = optionalTypeArg(c, argc, argv, 2);
    const bool large = type.length == SqlType::kMax || type.kind == SqlType::Kind::Text || type.kind == SqlType::Kind::NText;
    const qint64 limit = large ? 2147483647 / 4 : type.isUnicode() ? 4000 : 8000;
    if (!text.isEmpty() && n > (limit + text.size() - 1) / text.size()) {
        if (large)
            throw DbException(QStringLiteral("Attempting to grow LOB beyond maximum allowed size of 2147483647 bytes."),
                              QStringLiteral("42000"), 1131);
        return resultText(c, text.repeated((limit + text.size() - 1) / text.size()).left(limit));
    }
    resultText(c, text.repeated(n));
}

void fnSpace(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const qint64 n = intArg(argv[0]);
    if (n < 0)
        return sqlite3_result_null(c);
    resultText(c, QString(qsizetype(std::min<qint64>(n, 8000)), QLatin1Char(' ')));
}

// STR(number[, length[, decimals]]): right-aligned in length characters
// (10), rounded to the decimals (0, at most 16); fewer decimals when they do
// not fit, asterisks when the whole part does not.
void fnStr(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    const double x = sqlite3_value_type(argv[0]) == SQLITE_TEXT
        ? convertValue(textOf(c, argv[0]), SqlType(SqlType::Kind::Float), SqlType::varchar(0), 0, sessionOf(c).dateReading()).toDouble()
        : sqlite3_value_double(argv[0]);
    const qint64 length = argc > 1 ? intArg(argv[1]) : 10;
    qint64 decimals = argc > 2 ? std::min<qint64>(intArg(argv[2]), 16) : 0;
    if (length <= 0 || length > 8000 || decimals < 0)
        return sqlite3_result_null(c);
    // Rounded half away from zero, as the server rounds; printf would round half to even.
    auto formatted = [x](qint64 places) {
        const double scale = std::pow(10.0, double(places));
        const double rounded = std::round(x * scale) / scale;
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", int(places), rounded);
        QString s = QString::fromLatin1(buf);
        return s == QLatin1String("-0") ? QStringLiteral("0") : s;
    };
    const QString whole = formatted(0);
    if (whole.size() > length || !std::isfinite(x))
        return resultText(c, QString(qsizetype(length), QLatin1Char('*')));
    if (decimals > 0 && whole.size() + 1 + decimals > length)
        decimals = std::max<qint64>(0, length - whole.size() - 1);
    resultText(c, formatted(decimals).rightJustified(qsizetype(length), QLatin1Char(' ')));
}

// STUFF(text, start, length, insert): Null for a start outside the text or a negative length.
void fnStuff(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (anyNull(3, argv))
        return sqlite3_result_null(c);
    const QString text = textOf(c, argv[0]);
    const qint64 start = intArg(argv[1]);
    const qint64 length = intArg(argv[2]);
    if (start < 1 || start > text.size() || length < 0)
        return sqlite3_result_null(c);
    const QString insert = sqlite3_value_type(argv[3]) == SQLITE_NULL ? QString() : textOf(c, argv[3]);
    resultText(c, text.left(start - 1) + insert + text.mid(std::min<qint64>(text.size(), start - 1 + length)));
}

// QUOTENAME(name[, quote]): a name of at most 128 characters between the
// brackets, quotes or braces asked for, its closing character doubled.
void fnQuoteName(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    const QString name = textOf(c, argv[0]);
    const QString quote = argc > 1 ? textOf(c, argv[1]) : QStringLiteral("[");
    // Either character of a pair names the pair.
    static const QString pairs = QStringLiteral("[]\"\"''()<>{}``");
    const qsizetype at = quote.size() == 1 ? pairs.indexOf(quote) : -1;
    if (name.size() > 128 || at < 0)
        return sqlite3_result_null(c);
    const QChar open = pairs.at(at - at % 2);
    const QChar close = pairs.at(at - at % 2 + 1);
    resultText(c, open + QString(name).replace(close, QString(2, close)) + close);
}

void fnAscii(sqlite3_context* c, int, sqlite3_value** argv)
{
    const QString text = sqlite3_value_type(argv[0]) == SQLITE_NULL ? QString() : textOf(c, argv[0]);
    if (text.isEmpty())
        return sqlite3_result_null(c);
    // The code of the character in varchar's code page: an nvarchar is made varchar first.
    codepage::requireHeld(text.left(1), QStringLiteral("ASCII of a character"));
    sqlite3_result_int(c, *codepage::byteOf(text.at(0)));
}

// tsql_codepage(text): a text written into varchar, where the code page must hold it.
void fnCodePage(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT)
        codepage::requireHeld(textArg(argv, 0), QStringLiteral("a text written into varchar"));
    sqlite3_result_value(c, argv[0]);
}

void fnNChar(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const qint64 code = intArg(argv[0]);
    if (code < 0 || code > 0xffff)
        return sqlite3_result_null(c);
    resultText(c, QString(QChar(char16_t(code))));
}

// PATINDEX(pattern, text): where the first match of the LIKE pattern begins, 0 when none does.
void fnPatIndex(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(c);
    const QString pattern = textOf(c, argv[0]);
    const QString text = textOf(c, argv[1]);
    if (!pattern.startsWith(QLatin1Char('%')))
        return sqlite3_result_int(c, likeMatches(text, pattern) ? 1 : 0);
    const QStringView rest = QStringView(pattern).mid(1);
    for (qsizetype i = 0; i <= text.size(); ++i)
        if (likeMatches(QStringView(text).mid(i), rest))
            return sqlite3_result_int(c, int(i + 1));
    sqlite3_result_int(c, 0);
}

// TRANSLATE(text, characters, translations): each character of the second
// argument replaced by the one in the same place of the third.
void fnTranslate(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (anyNull(3, argv))
        return sqlite3_result_null(c);
    QString text = textOf(c, argv[0]);
    const QString from = textOf(c, argv[1]);
    const QString to = textOf(c, argv[2]);
    if (from.size() != to.size())
        throw DbException(QStringLiteral("The second and third arguments of the TRANSLATE built-in function must contain an "
                                         "equal number of characters."),
                          QStringLiteral("42000"), 9828);
    for (QChar& ch : text)
        if (const qsizetype at = from.indexOf(ch); at >= 0)
            ch = to.at(at);
    resultText(c, text);
}

// SOUNDEX: the first letter, then the digits of the consonants that follow
// it (b f p v 1; c g j k q s x z 2; d t 3; l 4; m n 5; r 6); a letter with
// the digit of the one before it is left out, also across h and w, but not
// across a vowel; four characters, filled with zeros.
QString soundexOf(const QString& text)
{
    static const char* const digits = "01230120022455012623010202";  // a ... z
    auto digitOf = [](QChar ch) -> char {
        const char16_t u = ch.toUpper().unicode();
        return u >= 'A' && u <= 'Z' ? digits[u - 'A'] : '\0';
    };
    qsizetype i = 0;
    while (i < text.size() && digitOf(text.at(i)) == '\0')
        ++i;
    if (i >= text.size())
        return QString();
    QString code(text.at(i).toUpper());
    char previous = digitOf(text.at(i));
    for (++i; i < text.size() && code.size() < 4; ++i) {
        const QChar ch = text.at(i).toUpper();
        const char digit = digitOf(ch);
        if (digit == '\0')
            break;  // the code is made of the first word
        if (ch == QLatin1Char('H') || ch == QLatin1Char('W'))
            continue;
        if (digit != '0' && digit != previous)
            code += QLatin1Char(digit);
        previous = digit;
    }
    return code.leftJustified(4, QLatin1Char('0'));
}

void fnSoundex(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    resultText(c, soundexOf(textOf(c, argv[0])));
}

// DIFFERENCE: how many of the four characters of the SOUNDEX codes agree.
void fnDifference(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(c);
    const QString a = soundexOf(textOf(c, argv[0]));
    const QString b = soundexOf(textOf(c, argv[1]));
    int same = 0;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        same += a.at(i) == b.at(i) ? 1 : 0;
    sqlite3_result_int(c, same);
}

// ISNUMERIC: 1 for text the server converts to one of its number types
// (int, decimal, money, float), and for a lone sign, point or currency symbol.
bool numericText(const QString& text)
{
    static const QRegularExpression number(QStringLiteral(
        "^[+-]?[$\\x{00A2}\\x{00A3}\\x{00A4}\\x{00A5}\\x{20AC}]?[+-]?(?:\\d[\\d,]*)?(?:\\.\\d*)?$"));
    static const QRegularExpression scientific(QStringLiteral("^[+-]?(?:\\d+\\.?\\d*|\\.\\d+)[eE][+-]?\\d+$"));
    const QString t = text.trimmed();
    return !t.isEmpty() && (number.match(t).hasMatch() || scientific.match(t).hasMatch());
}

void fnIsNumeric(sqlite3_context* c, int, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_result_int(c, 1);
    case SQLITE_TEXT:
        return sqlite3_result_int(c, numericText(textArg(argv, 0)) ? 1 : 0);
    default:
        return sqlite3_result_int(c, 0);
    }
}

// tsql_trim(text, characters, side): TRIM(characters FROM text) and its
// LEADING, TRAILING and BOTH.
void fnTrim(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(c);
    const QString text = textOf(c, argv[0]);
    const QString characters = textOf(c, argv[1]);
    const QString side = textArg(argv, 2);
    qsizetype begin = 0;
    qsizetype end = text.size();
    if (side != QLatin1String("TRAILING"))
        while (begin < end && characters.contains(text.at(begin)))
            ++begin;
    if (side != QLatin1String("LEADING"))
        while (end > begin && characters.contains(text.at(end - 1)))
            --end;
    resultText(c, text.mid(begin, end - begin));
}

// tsql_limit(text, characters[, construct]): a string result of a type
// other than (max) ends where its type does, 8,000 bytes; with a construct
// named, a longer result is refused by name instead (the server's answer is
// not documented for certain).
void fnLimit(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const QString text = textOf(c, argv[0]);
    const qint64 limit = integerArg(argv[1]);
    if (text.size() <= limit)
        return sqlite3_result_value(c, argv[0]);
    if (argc > 2)
        refuseConstruct(textArg(argv, 2));
    resultText(c, text.left(qsizetype(limit)));
}

const FunctionDef kStringFunctions[] = {
    {"tsql_limit", 2, guarded<fnLimit>, true},
    {"tsql_codepage", 1, guarded<fnCodePage>, true},
    {"tsql_limit", 3, guarded<fnLimit>, true},
    {"tsql_trim", 3, guarded<fnTrim>, true},
    {"soundex", 1, guarded<fnSoundex>, true},
    {"difference", 2, guarded<fnDifference>, true},
    {"isnumeric", 1, guarded<fnIsNumeric>, true},
    {"concat", -1, guarded<fnConcat>, true},
    {"concat_ws", -1, guarded<fnConcatWithSeparator>, true},
    {"reverse", 1, guarded<fnReverse>, true},
    {"replicate", 2, guarded<fnReplicate>, true},
    {"replicate", 3, guarded<fnReplicate>, true},
    {"space", 1, guarded<fnSpace>, true},
    {"str", 1, guarded<fnStr>, true},
    {"str", 2, guarded<fnStr>, true},
    {"str", 3, guarded<fnStr>, true},
    {"stuff", 4, guarded<fnStuff>, true},
    {"quotename", 1, guarded<fnQuoteName>, true},
    {"quotename", 2, guarded<fnQuoteName>, true},
    {"ascii", 1, guarded<fnAscii>, true},
    {"nchar", 1, guarded<fnNChar>, true},
    {"patindex", 2, guarded<fnPatIndex>, true},
    {"translate", 3, guarded<fnTranslate>, true},
};

}  // namespace

void registerStringFunctions(sqlite3* db, Session* session)
{
    registerFunctions(db, session, kStringFunctions);
}

}  // namespace tamme::db::embedded::functions
