#pragma once
// Dates and times as the server keeps them: a wall-clock reading with no
// time zone. Arithmetic moves the reading itself, so a day that the local
// clocks shorten or lengthen is a day like any other, and no time-zone rules
// are read on the way.
//
// Values cross SQLite as text: a datetime (and smalldatetime, datetime2) as
// "YYYY-MM-DDTHH:MM:SS.mmm", which sorts and compares as the values do; a
// date as "YYYY-MM-DD"; a time of day as "HH:MM:SS.fffffff".

#include "db/embedded/SqlType.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace tamme::db::embedded {

struct Language;

// A wall-clock reading: days since 1900-01-01, milliseconds since midnight
// and the 100-nanosecond ticks past the millisecond that time and datetime2
// keep (0 for the other types).
struct WallClock {
    qint64 days = 0;
    qint64 ms = 0;
    int sub = 0;

    static constexpr qint64 kDayMs = 86400000;
    static constexpr qint64 kTicksPerMs = 10000;

    static WallClock fromDate(int year, int month, int day);
    static WallClock fromTotalMs(qint64 totalMs);
    static WallClock fromTotalTicks(qint64 totalTicks);
    static WallClock fromQDateTime(const QDateTime& value);  // its wall-clock reading
    qint64 totalMs() const { return days * kDayMs + ms; }
    qint64 totalTicks() const { return totalMs() * kTicksPerMs + sub; }
    void date(int& year, int& month, int& day) const;
    int year() const;
    int month() const;
    int hour() const { return int(ms / 3600000); }
    int minute() const { return int(ms / 60000 % 60); }
    int second() const { return int(ms / 1000 % 60); }
    int millisecond() const { return int(ms % 1000); }
    int isoDayOfWeek() const;  // Monday 1 ... Sunday 7
    int dayOfYear() const;
    QDate qdate() const;
    QTime qtime() const;

    friend bool operator==(const WallClock&, const WallClock&) = default;
};

// Readings of the server's ranges.
bool inDateTimeRange(const WallClock& v);       // datetime: 1753-01-01 ... 9999-12-31
bool inSmallDateTimeRange(const WallClock& v);  // 1900-01-01 ... 2079-06-06 23:59
bool inDateRange(const WallClock& v);           // 0001-01-01 ... 9999-12-31
bool inTypeRange(const WallClock& v, const SqlType& type);  // the range of the temporal type

// datetime keeps time in 1/300 s: the reading rounded as the server rounds it
// (.000, .003, .007); smalldatetime keeps whole minutes.
WallClock roundToDateTime(const WallClock& v);
WallClock roundToSmallDateTime(const WallClock& v);
WallClock roundToPrecision(const WallClock& v, int precision);  // time(n), datetime2(n): n fraction digits
// The reading held in a value of the type (rounded, time or date dropped).
WallClock fitTemporal(const WallClock& v, const SqlType& type);

// The text a value of the temporal type crosses SQLite as.
QString storedText(const WallClock& v, const SqlType& type);
// "YYYY-MM-DDTHH:MM:SS.mmm", and the four digits of ticks past the
// millisecond after it when there are any (a datetime2's).
QString storedDateTime(const WallClock& v);
constexpr int kStoredDateTimeLength = 23;
constexpr int kLongStoredDateTimeLength = 27;
void writeStoredDateTime(const WallClock& v, char* out);  // the milliseconds' form in kStoredDateTimeLength bytes
// Whether text is a stored datetime of either length (with 'T').
bool isStoredDateTimeText(const char* text, int length);
// Reads any stored text back: a datetime, a date or a time of day.
std::optional<WallClock> parseStored(const char* text, int length);
inline std::optional<WallClock> parseStored(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    return parseStored(utf8.constData(), int(utf8.size()));
}

// The settings that decide how text is read as a date: SET DATEFORMAT and
// SET LANGUAGE (month names).
struct DateReading {
    QString order = QStringLiteral("mdy");
    const Language* language = nullptr;  // null: us_english
};

enum class TextDateError { None, Syntax, OutOfRange };

// Reads text as the server reads a string converted to the temporal type
// (datetime, smalldatetime, date, time, datetime2): ISO 8601, "yyyymmdd",
// separated numeric dates in the session's DATEFORMAT, month names, and a
// time of day with an optional AM/PM. style 0 follows the session; a date
// style (101, 103, 104, ...) fixes the order of day, month and year.
std::optional<WallClock> parseTextDate(QStringView text, const SqlType& type, const DateReading& reading,
                                        int style, TextDateError* error = nullptr);

// CONVERT(<character type>, <temporal value>, style): the texts of the styles
// the server defines; the default style (0, 100) when style is 0.
// Answers an empty optional for a style the server has no date form for.
std::optional<QString> formatTemporal(const WallClock& v, const SqlType& type, int style, const Language* language);

// Date parts as DATEADD, DATEDIFF, DATEPART and DATENAME name them.
enum class DatePart {
    Year, Quarter, Month, DayOfYear, Day, Week, Weekday, Hour, Minute, Second, Millisecond,
    Microsecond, Nanosecond, IsoWeek, TzOffset
};
std::optional<DatePart> datePartFromName(QStringView name);

// DATEADD: moves the reading by n parts; a month or year keeps the day, or
// the last day of a shorter month. Empty when the result leaves the years 1..9999.
std::optional<WallClock> addDatePart(DatePart part, qint64 n, const WallClock& v);
// DATEDIFF: the part boundaries crossed from a to b (weeks counted from Sunday).
qint64 dateDifference(DatePart part, const WallClock& a, const WallClock& b);
// DATETRUNC: the start of the part the reading is in (a week starts on the
// session's first day); empty for a part that has no start (weekday,
// nanosecond, tzoffset).
std::optional<WallClock> truncatedTo(DatePart part, const WallClock& v, int dateFirst);
// DATEPART: the part's number; weekday counted from the session's first day.
qint64 datePartValue(DatePart part, const WallClock& v, int dateFirst);

// The local QDateTime the program is handed for a stored reading.
QDateTime toLocalDateTime(const WallClock& v);

}  // namespace tamme::db::embedded
