#pragma once
// The server's data types as the embedded engine types an expression: the
// declared types of columns, variables and parameters, CAST and CONVERT
// targets, and what an operator or a built-in makes of its operands. The
// rules are the server's own (data type precedence; precision, scale and
// length of results), so that an expression converts, rounds and overflows
// where the server's does.

#include <QString>
#include <QStringView>

#include <cstdint>

namespace tamme::db::embedded {

struct SqlType {
    enum class Kind : std::uint8_t {
        Unknown,
        Bit, TinyInt, SmallInt, Int, BigInt,
        Decimal, SmallMoney, Money, Real, Float,
        Char, VarChar, NChar, NVarChar, Text, NText,
        Date, Time, SmallDateTime, DateTime, DateTime2, DateTimeOffset,
        Binary, VarBinary, Image, UniqueIdentifier,
    };
    static constexpr int kMax = -1;  // length of "(MAX)"
    static constexpr int kMaxPrecision = 38;

    Kind kind = Kind::Unknown;
    int precision = 0;  // Decimal: digits; Time, DateTime2: fractional digits
    int scale = 0;      // Decimal
    int length = 0;     // character and binary types: characters or bytes; kMax; 0 when not given

    SqlType() = default;
    // time, datetime2 and datetimeoffset named without a precision keep seven digits of the second's fraction.
    constexpr explicit SqlType(Kind k, int p = -1, int s = 0, int len = 0)
        : kind(k), precision(p >= 0 ? p : k == Kind::Time || k == Kind::DateTime2 || k == Kind::DateTimeOffset ? 7 : 0)
        , scale(s), length(len)
    {
    }
    static SqlType decimal(int precision, int scale) { return SqlType(Kind::Decimal, precision, scale); }
    static SqlType varchar(int length) { return SqlType(Kind::VarChar, 0, 0, length); }
    static SqlType nvarchar(int length) { return SqlType(Kind::NVarChar, 0, 0, length); }

    // "DECIMAL(5,2)", "nvarchar(max)", "INT", "sysname"; Unknown when no type is named.
    static SqlType parse(QStringView declared);
    // A table column's type as SQLite keeps it: a varying type without a size
    // was declared (MAX), as a sizeless declaration is stored with its (1).
    static QString ofStoredColumn(const QString& stored);
    // The type as T-SQL names it, upper-cased ("DECIMAL(9,6)", "NVARCHAR(MAX)").
    QString text() const;

    bool isKnown() const { return kind != Kind::Unknown; }
    bool isInteger() const { return kind >= Kind::TinyInt && kind <= Kind::BigInt; }
    bool isExactNumeric() const { return kind >= Kind::Bit && kind <= Kind::Money; }
    bool isNumeric() const { return kind >= Kind::Bit && kind <= Kind::Float; }
    bool isApproximate() const { return kind == Kind::Real || kind == Kind::Float; }
    bool isMoney() const { return kind == Kind::Money || kind == Kind::SmallMoney; }
    // Values beyond a double's 15 significant digits are carried as their digits (text).
    bool carriesDigits() const { return (kind == Kind::Decimal && precision > 15) || kind == Kind::Money; }
    bool isCharacter() const { return kind >= Kind::Char && kind <= Kind::NText; }
    bool isUnicode() const { return kind == Kind::NChar || kind == Kind::NVarChar || kind == Kind::NText; }
    bool isBinary() const { return kind >= Kind::Binary && kind <= Kind::Image; }
    // Types that hold a date, a time of day or both.
    bool isTemporal() const { return kind >= Kind::Date && kind <= Kind::DateTimeOffset; }
    // datetime and smalldatetime: the two that take "+ number of days".
    bool isClassicDateTime() const { return kind == Kind::DateTime || kind == Kind::SmallDateTime; }
    bool hasDate() const { return isTemporal() && kind != Kind::Time; }

    // Data type precedence: the operand of the lower type is converted to the higher.
    int precedence() const;
    // Range of an integer type.
    qint64 minimum() const;
    qint64 maximum() const;
    // The decimal an exact numeric operand counts as in decimal arithmetic (int: DECIMAL(10,0)).
    SqlType asDecimal() const;
    // The server's lower-case name for messages ("int", "numeric", "datetime", "varchar").
    QString messageName() const;

    friend bool operator==(const SqlType&, const SqlType&) = default;
};

// The type of the higher precedence, with the length, precision and scale the
// server gives a result of both (the longer text; the wider decimal).
SqlType dominantType(const SqlType& a, const SqlType& b);

// The type of a op b for the arithmetic operators + - * / %; Unknown when an
// operand is unknown (the engine then decides by the values themselves).
SqlType arithmeticResult(char op, const SqlType& a, const SqlType& b);

// The type of a op b for the bitwise operators & | ^: the higher of two
// integer types (bit included); 402 for a decimal, money or float operand.
SqlType bitwiseResult(const QString& op, const SqlType& a, const SqlType& b);

// Result types of SUM and AVG over a column of the type.
SqlType sumResult(const SqlType& argument);
SqlType averageResult(const SqlType& argument);

// Bytes a value of the type takes, as DATALENGTH counts them, for types
// whose values all take the same; 0 for character and binary types and decimals.
int fixedDataLength(const SqlType& type);
// Bytes of a decimal of the precision.
int decimalDataLength(int precision);

}  // namespace tamme::db::embedded
