// Conversions, operators and string functions the statements are rewritten
// to: CONVERT and CAST, the arithmetic operators in their result type,
// DATALENGTH by type, the aggregates whose result type is the server's, and
// the string functions that follow the database's collation.

#include "db/embedded/CodePage.h"
#include "db/embedded/Conversions.h"
#include "db/embedded/FunctionSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace tamme::db::embedded::functions {

namespace {

// tsql_convert(type, value[, style[, declared type of value]])
void fnConvert(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    const SqlType target = typeArg(c, argv, 0);
    if (!target.isKnown())
        throw DbException(QStringLiteral("Type %1 is not a defined system type.").arg(textArg(argv, 0)), QStringLiteral("42000"), 243);
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const SqlType source = optionalTypeArg(c, argc, argv, 3);
    // A list's common case: a stored datetime converted to datetime.
    if (target.kind == SqlType::Kind::DateTime && sqlite3_value_type(argv[1]) == SQLITE_TEXT
        && (!source.isKnown() || source.isTemporal()) && sqlite3_value_bytes(argv[1]) == kStoredDateTimeLength) {
        const std::optional<WallClock> stored = parseStored(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])),
                                                            kStoredDateTimeLength);
        if (stored && roundToDateTime(*stored) == *stored)
            return sqlite3_result_value(c, argv[1]);
    }
    const int style = argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL ? int(intArg(argv[2])) : 0;
    resultValue(c, convertValue(valueArg(argv, 1), target, source, style, sessionOf(c).dateReading()));
}

// tsql_try_convert(type, value[, style[, declared type of value]]): Null
// where the conversion fails; a conversion the server does not allow at all
// is an error all the same.
void fnTryConvert(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    try {
        fnConvert(c, argc, argv);
    } catch (const DbException& e) {
        static const int failed[] = {220, 232, 241, 242, 244, 245, 248, 293, 517, 8114, 8115, 8169};
        if (std::find(std::begin(failed), std::end(failed), e.nativeError()) == std::end(failed))
            throw;
        sqlite3_result_null(c);
    }
}

// tsql_param(type, value): a parameter compared with a value of the type;
// text converts to the type as the server converts nvarchar, any other value
// is left as it is.
void fnParameterAs(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[1]) != SQLITE_TEXT)
        return sqlite3_result_value(c, argv[1]);
    resultValue(c, convertValue(valueArg(argv, 1), typeArg(c, argv, 0), SqlType::nvarchar(4000), 0, sessionOf(c).dateReading()));
}

template <char Op>
void fnArithmetic(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    const SqlType result = optionalTypeArg(c, argc, argv, 2);
    resultValue(c, arithmetic(Op, valueArg(argv, 0), valueArg(argv, 1), result, sessionOf(c).dateReading()));
}

// tsql_xor(a, b): the bitwise exclusive or, for which SQLite has no operator.
void fnExclusiveOr(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    sqlite3_result_int64(c, sqlite3_value_int64(argv[0]) ^ sqlite3_value_int64(argv[1]));
}

// tsql_compare(a, b): -1, 0 or 1, exact for decimals beyond a double's digits.
void fnCompare(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    sqlite3_result_int(c, compareNumbers(valueArg(argv, 0), valueArg(argv, 1)));
}

// datalength(value[, declared type]): bytes as the server stores the type.
void fnDataLength(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    const int storage = sqlite3_value_type(argv[0]);
    if (storage == SQLITE_NULL)
        return sqlite3_result_null(c);
    const SqlType type = optionalTypeArg(c, argc, argv, 1);
    if (const int fixed = fixedDataLength(type))
        return sqlite3_result_int(c, fixed);
    if (type.kind == SqlType::Kind::Decimal)
        return sqlite3_result_int(c, decimalDataLength(type.precision));
    if (storage == SQLITE_BLOB || type.isBinary())
        return sqlite3_result_int(c, sqlite3_value_bytes(argv[0]));
    if (type.isCharacter()) {
        const int characters = int(textArg(argv, 0).size());
        return sqlite3_result_int(c, type.isUnicode() ? 2 * characters : characters);
    }
    // Of unknown origin: the type the value's own kind is.
    const SqlType judged = typeOfValue(valueArg(argv, 0));
    if (const int fixed = fixedDataLength(judged))
        return sqlite3_result_int(c, fixed);
    sqlite3_result_int(c, 2 * int(textArg(argv, 0).size()));
}

// UPPER and LOWER for every letter, õ ä ö ü š ž included.
void fnUpper(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    resultText(c, textArg(argv, 0).toUpper());
}

void fnLower(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    resultText(c, textArg(argv, 0).toLower());
}

// REPLACE finds the pattern as the collation compares: case-insensitive,
// accent-sensitive.
void fnReplace(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    QString text = textArg(argv, 0);
    const QString pattern = textArg(argv, 1);
    if (pattern.isEmpty())
        return resultText(c, text);
    resultText(c, text.replace(pattern, textArg(argv, 2), Qt::CaseInsensitive));
}

// ---- mathematical functions whose SQLite namesakes answer otherwise ----------------------------

// ROUND(value, length[, function]): a negative length rounds before the
// point, a function other than 0 cuts instead of rounding. The statement
// converts the result to the value's type, where a carry may overflow.
void fnRound(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(c);
    const bool truncate = argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL && intArg(argv[2]) != 0;
    resultValue(c, roundedValue(valueArg(argv, 0), int(intArg(argv[1])), truncate));
}

[[noreturn]] void invalidFloatingPoint()
{
    throw DbException(QStringLiteral("An invalid floating point operation occurred."), QStringLiteral("22003"), 3623);
}

// LOG(x) is the natural logarithm and LOG(x, base) takes the base second;
// SQLite's log is decimal and takes the base first.
void fnLog(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    const double x = sqlite3_value_double(argv[0]);
    if (!(x > 0))
        invalidFloatingPoint();
    double r = std::log(x);
    if (argc > 1) {
        const double base = sqlite3_value_double(argv[1]);
        if (!(base > 0) || base == 1)
            invalidFloatingPoint();
        r /= std::log(base);
    }
    sqlite3_result_double(c, r);
}

// SQRT, LOG10, ASIN and ACOS outside their domain fail, where SQLite's answer Null.
template <double (*F)(double), bool (*InDomain)(double)>
void fnDomainChecked(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const double x = sqlite3_value_double(argv[0]);
    if (!InDomain(x))
        invalidFloatingPoint();
    sqlite3_result_double(c, F(x));
}

bool notNegative(double x)
{
    return x >= 0;
}

bool positive(double x)
{
    return x > 0;
}

bool withinOne(double x)
{
    return x >= -1 && x <= 1;
}

double squareRoot(double x)
{
    return std::sqrt(x);
}

double decimalLogarithm(double x)
{
    return std::log10(x);
}

double arcSine(double x)
{
    return std::asin(x);
}

double arcCosine(double x)
{
    return std::acos(x);
}

// a ^ b: the bits set in one of two integers, which SQLite has no operator for.
// SQUARE, ATN2 and COT, which SQLite lacks.
void fnSquare(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const double x = sqlite3_value_double(argv[0]);
    sqlite3_result_double(c, x * x);
}

void fnAtn2(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    sqlite3_result_double(c, std::atan2(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1])));
}

void fnCot(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const double t = std::tan(sqlite3_value_double(argv[0]));
    if (t == 0)
        invalidFloatingPoint();
    sqlite3_result_double(c, 1 / t);
}

// RAND(): a float from 0 up to 1. (A seed's sequence is the server's own:
// RAND(seed) is refused by name.)
void fnRand(sqlite3_context* c, int, sqlite3_value**)
{
    quint64 bits = 0;
    sqlite3_randomness(int(sizeof bits), &bits);
    sqlite3_result_double(c, double(bits >> 11) / double(quint64(1) << 53));
}

// CHAR(n): the character of the code n of 0 to 255, Null for any other.
void fnChar(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const qint64 code = intArg(argv[0]);
    if (code < 0 || code > 255)
        return sqlite3_result_null(c);
    // The character of the code in varchar's code page, 1257: 208 is Š.
    resultText(c, codepage::decoded(QByteArray(1, char(code))));
}

// ---- SUM and AVG in the server's result types ------------------------------------------------

struct Accumulator {
    bool any = false;
    bool failed = false;
    qint64 whole = 0;
    double real = 0;
    qint64 count = 0;
    SqlType type;
    // A decimal's sum as a count of 10^-scale, exact where a double is not;
    // bytes, as the state is aligned for eight only.
    unsigned char units[sizeof(__int128)];
    bool inexact = false;
};

// SQLite hands out the state zero-filled, which is an empty Accumulator.
static_assert(std::is_trivially_destructible_v<Accumulator>);

Accumulator* accumulatorOf(sqlite3_context* c, bool create)
{
    return static_cast<Accumulator*>(sqlite3_aggregate_context(c, create ? int(sizeof(Accumulator)) : 0));
}

void addUnits(Accumulator& a, const QVariant& value)
{
    const SqlType sum = sumResult(a.type);
    const std::optional<__int128> units = decimalUnits(value, sum.isMoney() ? 4 : sum.scale);
    __int128 total;
    std::memcpy(&total, a.units, sizeof total);
    if (!units || __builtin_add_overflow(total, *units, &total))
        a.inexact = true;
    std::memcpy(a.units, &total, sizeof total);
}

// tsql_sum(value, declared type) and tsql_avg(value, declared type): an
// integer column sums in its integer type and averages to a whole number.
void stepSum(sqlite3_context* c, int, sqlite3_value** argv)
{
    Accumulator* a = accumulatorOf(c, true);
    if (!a || a->failed || sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    if (!a->type.isKnown())
        a->type = typeArg(c, argv, 1);
    a->any = true;
    ++a->count;
    try {
        if (a->type.isInteger()) {
            const qint64 n = integerArg(argv[0]);
            if (__builtin_add_overflow(a->whole, n, &a->whole))
                overflowConverting("expression", "bigint");
            const SqlType sum = sumResult(a->type);
            if (a->whole < sum.minimum() || a->whole > sum.maximum())
                overflowConverting("expression", sum.kind == SqlType::Kind::BigInt ? "bigint" : "int");
        } else {
            a->real += sqlite3_value_double(argv[0]);
            if (a->type.kind == SqlType::Kind::Decimal || a->type.isMoney())
                addUnits(*a, valueArg(argv, 0));
        }
    } catch (const DbException& e) {
        a->failed = true;
        raise(c, e);
    }
}

void finalSum(sqlite3_context* c, bool average)
{
    Accumulator* a = accumulatorOf(c, false);
    if (!a || !a->any)
        return sqlite3_result_null(c);
    if (a->failed)
        return;
    const SqlType result = average ? averageResult(a->type) : sumResult(a->type);
    if (a->type.isInteger())
        return sqlite3_result_int64(c, average ? a->whole / a->count : a->whole);
    if (!average && !a->inexact && (a->type.kind == SqlType::Kind::Decimal || a->type.isMoney())) {
        __int128 total;
        std::memcpy(&total, a->units, sizeof total);
        try {
            return resultValue(c, decimalOfUnits(total, result));
        } catch (const DbException& e) {
            return raise(c, e);
        }
    }
    const double value = average ? a->real / double(a->count) : a->real;
    if (result.kind == SqlType::Kind::Decimal || result.isMoney())
        return sqlite3_result_double(c, decimalText(value, result.isMoney() ? 4 : result.scale).toDouble());
    sqlite3_result_double(c, value);
}

void finalSumOnly(sqlite3_context* c)
{
    finalSum(c, false);
}

void finalAverage(sqlite3_context* c)
{
    finalSum(c, true);
}

const FunctionDef kValueFunctions[] = {
    {"tsql_convert", 2, guarded<fnConvert>, true},
    {"tsql_convert", 3, guarded<fnConvert>, true},
    {"tsql_convert", 4, guarded<fnConvert>, true},
    {"tsql_param", 2, guarded<fnParameterAs>, true},
    {"tsql_try_convert", 2, guarded<fnTryConvert>, true},
    {"tsql_try_convert", 3, guarded<fnTryConvert>, true},
    {"tsql_try_convert", 4, guarded<fnTryConvert>, true},
    {"tsql_add", 2, guarded<fnArithmetic<'+'>>, true},
    {"tsql_add", 3, guarded<fnArithmetic<'+'>>, true},
    {"tsql_sub", 2, guarded<fnArithmetic<'-'>>, true},
    {"tsql_sub", 3, guarded<fnArithmetic<'-'>>, true},
    {"tsql_mul", 2, guarded<fnArithmetic<'*'>>, true},
    {"tsql_mul", 3, guarded<fnArithmetic<'*'>>, true},
    {"tsql_div", 2, guarded<fnArithmetic<'/'>>, true},
    {"tsql_div", 3, guarded<fnArithmetic<'/'>>, true},
    {"tsql_mod", 2, guarded<fnArithmetic<'%'>>, true},
    {"tsql_mod", 3, guarded<fnArithmetic<'%'>>, true},
    {"tsql_xor", 2, guarded<fnExclusiveOr>, true},
    {"tsql_compare", 2, guarded<fnCompare>, true},
    {"datalength", 1, guarded<fnDataLength>, true},
    {"datalength", 2, guarded<fnDataLength>, true},
    {"upper", 1, guarded<fnUpper>, true},
    {"lower", 1, guarded<fnLower>, true},
    {"replace", 3, guarded<fnReplace>, true},
    {"round", 2, guarded<fnRound>, true},
    {"round", 3, guarded<fnRound>, true},
    {"square", 1, guarded<fnSquare>, true},
    {"atn2", 2, guarded<fnAtn2>, true},
    {"cot", 1, guarded<fnCot>, true},
    {"rand", 0, guarded<fnRand>, false},
    {"char", 1, guarded<fnChar>, true},
    {"log", 1, guarded<fnLog>, true},
    {"sqrt", 1, guarded<fnDomainChecked<squareRoot, notNegative>>, true},
    {"log10", 1, guarded<fnDomainChecked<decimalLogarithm, positive>>, true},
    {"asin", 1, guarded<fnDomainChecked<arcSine, withinOne>>, true},
    {"acos", 1, guarded<fnDomainChecked<arcCosine, withinOne>>, true},
    {"log", 2, guarded<fnLog>, true},
};

}  // namespace

void registerValueFunctions(sqlite3* db, Session* session)
{
    registerFunctions(db, session, kValueFunctions);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "tsql_sum", 2, flags, session, nullptr, stepSum, finalSumOnly, nullptr);
    sqlite3_create_function_v2(db, "tsql_avg", 2, flags, session, nullptr, stepSum, finalAverage, nullptr);
}

}  // namespace tamme::db::embedded::functions
