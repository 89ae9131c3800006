#pragma once
// Conversions and arithmetic as the server does them: text read as a
// number or a date the way CAST reads it, numbers rounded to a decimal's
// scale, integer ranges, and the server's error numbers and texts where it
// refuses (245, 241, 242, 8114, 8115, 8134, 529).
//
// Values are the ones crossing SQLite (see DateTime.h for the temporal
// texts): integers, doubles (float and decimal values), texts and bytes. The
// source type says what a value is when the statement knows it; unknown, the
// value's own kind decides (a stored date-time text counts as a datetime).

#include "db/embedded/DateTime.h"
#include "db/embedded/SqlType.h"

#include <QVariant>

#include <optional>

namespace tamme::db::embedded {

// The type a value of unknown origin counts as.
SqlType typeOfValue(const QVariant& value);

// CAST/CONVERT(target, value[, style]) and the implicit conversions that
// follow data type precedence. A character target without a length is 30
// characters long, as in CAST; callers that declare (variables, columns)
// pass the length 1 themselves.
QVariant convertValue(const QVariant& value, const SqlType& target, const SqlType& source, int style,
                      const DateReading& reading);

// a op b for op one of + - * / %, computed in the result type (see
// arithmeticResult); an unknown result type is decided from the values.
QVariant arithmetic(char op, const QVariant& a, const QVariant& b, const SqlType& result, const DateReading& reading);

// ROUND(value, length[, function]): rounded half away from zero (cut when
// truncate) to length digits after the point, before it when negative.
QVariant roundedValue(const QVariant& value, int length, bool truncate);

// -1, 0 or 1 as a is less than, equal to or greater than b: exact over
// integers, doubles and the decimals carried as text.
int compareNumbers(const QVariant& a, const QVariant& b);

// A decimal value as a count of 10^-scale, exact over the server's 38
// digits (none beyond), and back as the type's value as SQLite carries it
// (a sum's: 8115 beyond its precision).
std::optional<__int128> decimalUnits(const QVariant& value, int scale);
QVariant decimalOfUnits(__int128 units, const SqlType& type);

// Bytes that sort (memcmp) as the numbers do, equal for equal values of any
// scale: a number carried as its digits sorts and groups by value.
QByteArray numberOrderKey(const QVariant& value);

// The text of a decimal value with exactly the scale's digits ("2.50").
QString decimalText(double value, int scale);

}  // namespace tamme::db::embedded
