#include "db/embedded/SqlType.h"

#include "db/Database.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace tamme::db::embedded {

namespace {

using Kind = SqlType::Kind;

struct Name {
    const char* text;
    Kind kind;
};

// The names a declaration may use, SQLite's own spellings of the schema included.
const Name kNames[] = {
    {"BIT", Kind::Bit}, {"BOOLEAN", Kind::Bit}, {"TINYINT", Kind::TinyInt}, {"SMALLINT", Kind::SmallInt},
    {"INT", Kind::Int}, {"INTEGER", Kind::Int}, {"BIGINT", Kind::BigInt},
    {"DECIMAL", Kind::Decimal}, {"NUMERIC", Kind::Decimal}, {"DEC", Kind::Decimal},
    {"SMALLMONEY", Kind::SmallMoney}, {"MONEY", Kind::Money}, {"REAL", Kind::Real}, {"FLOAT", Kind::Float},
    {"DOUBLE", Kind::Float},
    {"CHAR", Kind::Char}, {"CHARACTER", Kind::Char}, {"VARCHAR", Kind::VarChar}, {"NCHAR", Kind::NChar},
    {"NVARCHAR", Kind::NVarChar}, {"SYSNAME", Kind::NVarChar}, {"TEXT", Kind::Text}, {"NTEXT", Kind::NText},
    {"DATE", Kind::Date}, {"TIME", Kind::Time}, {"SMALLDATETIME", Kind::SmallDateTime},
    {"DATETIME", Kind::DateTime}, {"DATETIME2", Kind::DateTime2}, {"DATETIMEOFFSET", Kind::DateTimeOffset},
    {"BINARY", Kind::Binary}, {"VARBINARY", Kind::VarBinary}, {"IMAGE", Kind::Image}, {"BLOB", Kind::VarBinary},
    {"TIMESTAMP", Kind::Binary}, {"ROWVERSION", Kind::Binary}, {"UNIQUEIDENTIFIER", Kind::UniqueIdentifier},
};

const char* kindName(Kind k)
{
    switch (k) {
    case Kind::Unknown: return "";
    case Kind::Bit: return "BIT";
    case Kind::TinyInt: return "TINYINT";
    case Kind::SmallInt: return "SMALLINT";
    case Kind::Int: return "INT";
    case Kind::BigInt: return "BIGINT";
    case Kind::Decimal: return "DECIMAL";
    case Kind::SmallMoney: return "SMALLMONEY";
    case Kind::Money: return "MONEY";
    case Kind::Real: return "REAL";
    case Kind::Float: return "FLOAT";
    case Kind::Char: return "CHAR";
    case Kind::VarChar: return "VARCHAR";
    case Kind::NChar: return "NCHAR";
    case Kind::NVarChar: return "NVARCHAR";
    case Kind::Text: return "TEXT";
    case Kind::NText: return "NTEXT";
    case Kind::Date: return "DATE";
    case Kind::Time: return "TIME";
    case Kind::SmallDateTime: return "SMALLDATETIME";
    case Kind::DateTime: return "DATETIME";
    case Kind::DateTime2: return "DATETIME2";
    case Kind::DateTimeOffset: return "DATETIMEOFFSET";
    case Kind::Binary: return "BINARY";
    case Kind::VarBinary: return "VARBINARY";
    case Kind::Image: return "IMAGE";
    case Kind::UniqueIdentifier: return "UNIQUEIDENTIFIER";
    }
    return "";
}

bool hasLength(Kind k)
{
    return (k >= Kind::Char && k <= Kind::NVarChar) || k == Kind::Binary || k == Kind::VarBinary;
}

// Reads "(a[, b])" after the name; answers the numbers given (MAX as kMax).
QList<int> typeArguments(QStringView rest)
{
    QList<int> out;
    rest = rest.trimmed();
    if (!rest.startsWith(QLatin1Char('(')))
        return out;
    const qsizetype close = rest.indexOf(QLatin1Char(')'));
    if (close < 0)
        return out;
    for (QStringView part : rest.mid(1, close - 1).split(QLatin1Char(','))) {
        part = part.trimmed();
        if (part.compare(QLatin1String("MAX"), Qt::CaseInsensitive) == 0) {
            out << SqlType::kMax;
            continue;
        }
        bool ok = false;
        const int n = part.toInt(&ok);
        out << (ok ? n : 0);
    }
    return out;
}

[[noreturn]] void invalidOperand(const SqlType& t, char op)
{
    const char* name = op == '+' ? "add" : op == '-' ? "subtract" : op == '*' ? "multiply" : op == '/' ? "divide" : "modulo";
    throw DbException(QStringLiteral("Operand data type %1 is invalid for %2 operator.").arg(t.messageName(), QLatin1String(name)),
                      QStringLiteral("42000"), 8117);
}

[[noreturn]] void incompatible(const SqlType& a, const SqlType& b, const QString& op)
{
    throw DbException(QStringLiteral("The data types %1 and %2 are incompatible in the %3 operator.")
                          .arg(a.messageName(), b.messageName(), op),
                      QStringLiteral("42000"), 402);
}

[[noreturn]] void clash(const SqlType& a, const SqlType& b)
{
    throw DbException(QStringLiteral("Operand type clash: %1 is incompatible with %2").arg(a.messageName(), b.messageName()),
                      QStringLiteral("22005"), 206);
}

// A decimal result whose precision passed 38 keeps its integral digits and
// gives up scale, as the server's rules for the operator say.
SqlType boundedDecimal(int precision, int scale, int integralDigits, bool multiplicative)
{
    if (precision <= SqlType::kMaxPrecision)
        return SqlType::decimal(precision, scale);
    if (multiplicative) {
        const int integral = precision - scale;
        scale = integral < 32 ? std::min(scale, SqlType::kMaxPrecision - integral) : std::min(scale, 6);
    } else {
        scale = std::max(0, std::min(scale, SqlType::kMaxPrecision - integralDigits));
    }
    return SqlType::decimal(SqlType::kMaxPrecision, scale);
}

SqlType decimalArithmetic(char op, const SqlType& x, const SqlType& y)
{
    const SqlType a = x.asDecimal();
    const SqlType b = y.asDecimal();
    const int p1 = a.precision, s1 = a.scale, p2 = b.precision, s2 = b.scale;
    const int integral = std::max(p1 - s1, p2 - s2);
    switch (op) {
    case '+':
    case '-':
        return boundedDecimal(std::max(s1, s2) + integral + 1, std::max(s1, s2), integral + 1, false);
    case '*':
        return boundedDecimal(p1 + p2 + 1, s1 + s2, 0, true);
    case '/': {
        const int scale = std::max(6, s1 + p2 + 1);
        return boundedDecimal(p1 - s1 + s2 + scale, scale, 0, true);
    }
    default:
        return boundedDecimal(std::min(p1 - s1, p2 - s2) + std::max(s1, s2), std::max(s1, s2), integral, false);
    }
}

SqlType concatenation(const SqlType& a, const SqlType& b)
{
    const bool unicode = a.isUnicode() || b.isUnicode();
    const int limit = unicode ? 4000 : 8000;
    int length = 0;
    if (a.length == SqlType::kMax || b.length == SqlType::kMax || a.kind == Kind::Text || a.kind == Kind::NText
        || b.kind == Kind::Text || b.kind == Kind::NText)
        length = SqlType::kMax;
    else
        length = std::min(limit, std::max(a.length, 1) + std::max(b.length, 1));
    return SqlType(unicode ? Kind::NVarChar : Kind::VarChar, 0, 0, length);
}

// The types' names of several words, as the one word they stand for.
QString oneWordName(QStringView declared)
{
    static const std::pair<QRegularExpression, QString> names[] = {
        {QRegularExpression(QStringLiteral("^NATIONAL\\s+CHAR(ACTER)?\\s+VARYING\\b"), QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("NVARCHAR")},
        {QRegularExpression(QStringLiteral("^NATIONAL\\s+CHAR(ACTER)?\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("NCHAR")},
        {QRegularExpression(QStringLiteral("^CHAR(ACTER)?\\s+VARYING\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("VARCHAR")},
        {QRegularExpression(QStringLiteral("^BINARY\\s+VARYING\\b"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("VARBINARY")},
    };
    QString text = declared.toString();
    // The server takes any blank between the words: a tab or a line break as well as a space.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
        return text;
    for (const auto& [pattern, name] : names) {
        const QRegularExpressionMatch m = pattern.match(text);
        if (m.hasMatch())
            return text.replace(0, m.capturedLength(), name);
    }
    return text;
}

}  // namespace

SqlType SqlType::parse(QStringView given)
{
    const QString named = oneWordName(given.trimmed());
    QStringView declared = named;
    qsizetype end = 0;
    while (end < declared.size() && (declared[end].isLetterOrNumber() || declared[end] == QLatin1Char('_')))
        ++end;
    const QStringView word = declared.left(end);
    QStringView rest = declared.mid(end);
    const Name* found = nullptr;
    for (const Name& n : kNames)
        if (word.compare(QLatin1String(n.text), Qt::CaseInsensitive) == 0)
            found = &n;
    if (!found)
        return SqlType();
    SqlType t(found->kind);
    // "DOUBLE PRECISION" is read as its first word.
    const QList<int> args = typeArguments(rest);
    if (word.compare(QLatin1String("SYSNAME"), Qt::CaseInsensitive) == 0) {
        t.length = 128;
    } else if (t.kind == Kind::Decimal) {
        t.precision = args.value(0, 18);
        t.scale = args.value(1, 0);
        if (t.precision < 1 || t.precision > kMaxPrecision || t.scale < 0 || t.scale > t.precision)
            return SqlType();
    } else if (t.kind == Kind::Float) {
        if (!args.isEmpty() && args.front() >= 1 && args.front() <= 24)
            t.kind = Kind::Real;
    } else if (t.kind == Kind::Time || t.kind == Kind::DateTime2 || t.kind == Kind::DateTimeOffset) {
        t.precision = args.value(0, 7);
    } else if (hasLength(t.kind)) {
        t.length = args.value(0, 0);
    }
    if (word.compare(QLatin1String("TIMESTAMP"), Qt::CaseInsensitive) == 0
        || word.compare(QLatin1String("ROWVERSION"), Qt::CaseInsensitive) == 0)
        t.length = 8;
    return t;
}

QString SqlType::ofStoredColumn(const QString& stored)
{
    const QString bare = stored.trimmed();
    for (const char* t : {"VARCHAR", "NVARCHAR", "VARBINARY"})
        if (bare.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return bare + QStringLiteral("(MAX)");
    return stored;
}

QString SqlType::text() const
{
    QString name = QLatin1String(kindName(kind));
    if (kind == Kind::Decimal)
        return name + QStringLiteral("(%1,%2)").arg(precision).arg(scale);
    if ((kind == Kind::Time || kind == Kind::DateTime2 || kind == Kind::DateTimeOffset) && precision != 7)
        return name + QStringLiteral("(%1)").arg(precision);
    if (hasLength(kind) && length == kMax)
        return name + QStringLiteral("(MAX)");
    if (hasLength(kind) && length > 0)
        return name + QStringLiteral("(%1)").arg(length);
    return name;
}

int SqlType::precedence() const
{
    switch (kind) {
    case Kind::DateTimeOffset: return 25;
    case Kind::DateTime2: return 24;
    case Kind::DateTime: return 23;
    case Kind::SmallDateTime: return 22;
    case Kind::Date: return 21;
    case Kind::Time: return 20;
    case Kind::Float: return 19;
    case Kind::Real: return 18;
    case Kind::Decimal: return 17;
    case Kind::Money: return 16;
    case Kind::SmallMoney: return 15;
    case Kind::BigInt: return 14;
    case Kind::Int: return 13;
    case Kind::SmallInt: return 12;
    case Kind::TinyInt: return 11;
    case Kind::Bit: return 10;
    case Kind::NText: return 9;
    case Kind::Text: return 8;
    case Kind::Image: return 7;
    case Kind::UniqueIdentifier: return 6;
    case Kind::NVarChar: return 5;
    case Kind::NChar: return 4;
    case Kind::VarChar: return 3;
    case Kind::Char: return 2;
    case Kind::VarBinary: return 1;
    case Kind::Binary: return 0;
    case Kind::Unknown: return -1;
    }
    return -1;
}

qint64 SqlType::minimum() const
{
    switch (kind) {
    case Kind::Bit:
    case Kind::TinyInt: return 0;
    case Kind::SmallInt: return -32768;
    case Kind::Int: return std::numeric_limits<qint32>::min();
    default: return std::numeric_limits<qint64>::min();
    }
}

qint64 SqlType::maximum() const
{
    switch (kind) {
    case Kind::Bit: return 1;
    case Kind::TinyInt: return 255;
    case Kind::SmallInt: return 32767;
    case Kind::Int: return std::numeric_limits<qint32>::max();
    default: return std::numeric_limits<qint64>::max();
    }
}

SqlType SqlType::asDecimal() const
{
    switch (kind) {
    case Kind::Bit: return decimal(1, 0);
    case Kind::TinyInt: return decimal(3, 0);
    case Kind::SmallInt: return decimal(5, 0);
    case Kind::Int: return decimal(10, 0);
    case Kind::BigInt: return decimal(19, 0);
    case Kind::SmallMoney: return decimal(10, 4);
    case Kind::Money: return decimal(19, 4);
    default: return *this;
    }
}

QString SqlType::messageName() const
{
    if (kind == Kind::Decimal)
        return QStringLiteral("numeric");
    return QString::fromLatin1(kindName(kind)).toLower();
}

SqlType dominantType(const SqlType& a, const SqlType& b)
{
    if (!a.isKnown())
        return b;
    if (!b.isKnown())
        return a;
    if (a.kind == Kind::Decimal && b.isExactNumeric() && !b.isMoney()) {
        const SqlType x = a;
        const SqlType y = b.asDecimal();
        const int scale = std::max(x.scale, y.scale);
        const int precision = std::min(SqlType::kMaxPrecision, scale + std::max(x.precision - x.scale, y.precision - y.scale));
        return SqlType::decimal(precision, scale);
    }
    if (b.kind == Kind::Decimal && a.isExactNumeric() && !a.isMoney())
        return dominantType(b, a);
    if (a.kind == b.kind) {
        SqlType t = a;
        if (a.length == SqlType::kMax || b.length == SqlType::kMax)
            t.length = SqlType::kMax;
        else
            t.length = std::max(a.length, b.length);
        t.precision = std::max(a.precision, b.precision);
        return t;
    }
    return a.precedence() >= b.precedence() ? a : b;
}

SqlType arithmeticResult(char op, const SqlType& a, const SqlType& b)
{
    if (!a.isKnown() || !b.isKnown())
        return SqlType();
    if (op == '+' && a.isCharacter() && b.isCharacter())
        return concatenation(a, b);
    for (const SqlType* t : {&a, &b}) {
        if (t->kind == Kind::Text || t->kind == Kind::NText || t->isBinary() || t->kind == Kind::UniqueIdentifier)
            invalidOperand(*t, op);
        if (t->kind == Kind::Bit && (&a == t ? b : a).kind == Kind::Bit)
            invalidOperand(*t, op);
    }
    if (a.isTemporal() || b.isTemporal()) {
        if (op != '+' && op != '-')
            invalidOperand(a.isTemporal() ? a : b, op);
        const SqlType& date = a.isTemporal() ? a : b;
        const SqlType& other = &date == &a ? b : a;
        if (!date.isClassicDateTime())
            other.isTemporal() && other.kind == date.kind ? invalidOperand(date, op) : clash(date, other);
        if (other.isTemporal() && !other.isClassicDateTime())
            clash(other, date);
        return dominantType(a, b);
    }
    if (a.isCharacter() && b.isCharacter())
        invalidOperand(a, op);
    if (op == '%' && (a.isApproximate() || b.isApproximate()))
        incompatible(a, b, QStringLiteral("modulo"));
    const SqlType result = dominantType(a.isCharacter() ? b : a, b.isCharacter() ? a : b);
    if (result.kind == Kind::Decimal)
        return decimalArithmetic(op, a.isCharacter() ? b : a, b.isCharacter() ? a : b);
    if (result.isInteger() && (a.kind == Kind::Bit || b.kind == Kind::Bit))
        return result.kind == Kind::Bit ? SqlType(Kind::Int) : result;
    return result;
}

SqlType bitwiseResult(const QString& op, const SqlType& a, const SqlType& b)
{
    if (!a.isKnown() || !b.isKnown())
        return SqlType();
    for (const SqlType* t : {&a, &b})
        if (t->kind == Kind::Decimal || t->isMoney() || t->isApproximate())
            incompatible(a, b, QLatin1Char('\'') + op + QLatin1Char('\''));
    return dominantType(a, b);
}

SqlType sumResult(const SqlType& t)
{
    switch (t.kind) {
    case Kind::TinyInt:
    case Kind::SmallInt:
    case Kind::Int: return SqlType(Kind::Int);
    case Kind::BigInt: return SqlType(Kind::BigInt);
    case Kind::Decimal: return SqlType::decimal(SqlType::kMaxPrecision, t.scale);
    case Kind::SmallMoney:
    case Kind::Money: return SqlType(Kind::Money);
    case Kind::Real:
    case Kind::Float: return SqlType(Kind::Float);
    default: return SqlType();
    }
}

SqlType averageResult(const SqlType& t)
{
    if (t.kind == Kind::Decimal)
        return SqlType::decimal(SqlType::kMaxPrecision, std::max(t.scale, 6));
    return sumResult(t);
}

int decimalDataLength(int precision)
{
    return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

int fixedDataLength(const SqlType& t)
{
    switch (t.kind) {
    case Kind::Bit:
    case Kind::TinyInt: return 1;
    case Kind::SmallInt: return 2;
    case Kind::Int:
    case Kind::SmallMoney:
    case Kind::Real:
    case Kind::SmallDateTime: return 4;
    case Kind::BigInt:
    case Kind::Money:
    case Kind::Float:
    case Kind::DateTime: return 8;
    case Kind::Date: return 3;
    case Kind::Time: return t.precision <= 2 ? 3 : t.precision <= 4 ? 4 : 5;
    case Kind::DateTime2: return t.precision <= 2 ? 6 : t.precision <= 4 ? 7 : 8;
    case Kind::DateTimeOffset: return t.precision <= 2 ? 8 : t.precision <= 4 ? 9 : 10;
    case Kind::UniqueIdentifier: return 16;
    default: return 0;
    }
}

}  // namespace tamme::db::embedded
