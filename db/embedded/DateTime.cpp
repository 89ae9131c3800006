#include "db/embedded/DateTime.h"

#include "db/embedded/Language.h"

#include <QTimeZone>

#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <vector>

namespace tamme::db::embedded {

namespace {

constexpr qint64 kDayMs = WallClock::kDayMs;

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days from 1970-01-01 of a proleptic Gregorian date, and back (the
// well-known civil calendar algorithms; exact over the whole range).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

void civilFromDays(qint64 z, int& year, int& month, int& day)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 y = qint64(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(y + (month <= 2));
}

const qint64 kEpoch1900 = daysFromCivil(1900, 1, 1);

bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

bool validDate(int y, int m, int d)
{
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m);
}

int digitsAt(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

constexpr qint64 kTicksPerMs = WallClock::kTicksPerMs;

// "HH:MM[:SS[.f...]]" at p (n bytes); 100-nanosecond ticks since midnight,
// -1 when it is not one.
qint64 storedTime(const char* p, int n)
{
    if (n < 5 || p[2] != ':')
        return -1;
    const int h = digitsAt(p, 2);
    const int mi = digitsAt(p + 3, 2);
    int s = 0;
    qint64 ticks = 0;
    if (n > 5) {
        if (n < 8 || p[5] != ':')
            return -1;
        s = digitsAt(p + 6, 2);
        if (n > 8) {
            if (p[8] != '.' || n == 9)
                return -1;
            qint64 scale = 1000000;
            for (int i = 9; i < n; ++i) {
                if (p[i] < '0' || p[i] > '9')
                    return -1;
                ticks += (p[i] - '0') * scale;
                scale /= 10;
            }
        }
    }
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return -1;
    return (qint64(h) * 3600000 + mi * 60000 + s * 1000) * kTicksPerMs + ticks;
}

// ---- the local zone, for the program's QDateTime values --------------------------------

// The zone's offset on the days with no change of offset anywhere near them,
// so that a local time on such a day maps to its instant by subtraction. A
// zone lookup per value would cost more than the rest of reading a list.
class SteadyDays {
public:
    explicit SteadyDays(const QTimeZone& zone) : m_zone(zone) {}

    std::optional<qint64> offsetMs(QDate date)
    {
        const qint64 day = date.toJulianDay();
        if (const auto it = m_days.find(day); it != m_days.end())
            return it->second;
        if (m_days.size() >= kLimit)
            m_days.clear();
        return m_days.emplace(day, compute(date)).first->second;
    }

private:
    static constexpr size_t kLimit = 4096;
    static constexpr qint64 kUnixEpochJulianDay = 2440588;

    static qint64 wallClockMs(QDate date, QTime time)
    {
        return (date.toJulianDay() - kUnixEpochJulianDay) * kDayMs + time.msecsSinceStartOfDay();
    }

    std::optional<qint64> compute(QDate date) const
    {
        const QDateTime midnight(date, QTime(0, 0), m_zone);
        if (!midnight.isValid())
            return std::nullopt;
        const qint64 start = midnight.toMSecsSinceEpoch();
        const qint64 offset = wallClockMs(date, QTime(0, 0)) - start;
        if (offset != qint64(midnight.offsetFromUtc()) * 1000 || changesNear(start))
            return std::nullopt;
        return offset;
    }

    // Whether the offset may change within two days either side of the instant.
    bool changesNear(qint64 instant) const
    {
        const QDateTime before = QDateTime::fromMSecsSinceEpoch(instant - 2 * kDayMs, QTimeZone::utc());
        const QDateTime after = QDateTime::fromMSecsSinceEpoch(instant + 3 * kDayMs, QTimeZone::utc());
        if (!m_zone.hasTransitions())  // changes it cannot list: trust only a zone without any
            return m_zone.hasDaylightTime() || m_zone.offsetFromUtc(before) != m_zone.offsetFromUtc(after);
        const QTimeZone::OffsetData next = m_zone.nextTransition(before);
        return next.atUtc.isValid() && next.atUtc <= after;
    }

    QTimeZone m_zone;
    std::unordered_map<qint64, std::optional<qint64>> m_days;
};

// ---- reading text as a date -------------------------------------------------------------

struct Token {
    enum Kind { Number, Word, Separator } kind;
    QString text;
};

struct TimeOfDay {
    qint64 ms = 0;
    int sub = 0;  // ticks past the millisecond
    int fractionDigits = 0;
};

class TextDateReader {
public:
    TextDateReader(QStringView text, const SqlType& type, const DateReading& reading, int style)
        : m_text(text.trimmed()), m_type(type), m_reading(reading), m_style(style)
        , m_language(reading.language ? reading.language : &defaultLanguage())
    {
    }

    std::optional<WallClock> read(TextDateError& error)
    {
        error = TextDateError::Syntax;
        if (m_text.isEmpty()) {
            error = TextDateError::None;
            return WallClock{};  // the server's empty date: 1900-01-01 00:00
        }
        if (auto iso = readIso(error))
            return iso;
        if (error == TextDateError::OutOfRange)
            return std::nullopt;
        return readGeneral(error);
    }

private:
    bool newType() const
    {
        return m_type.kind == SqlType::Kind::Date || m_type.kind == SqlType::Kind::DateTime2
            || m_type.kind == SqlType::Kind::DateTimeOffset || m_type.kind == SqlType::Kind::Time;
    }
    int maxFractionDigits() const { return newType() ? 7 : 3; }

    // yyyy-mm-ddThh:mi[:ss[.fff]][Z]: the one form with a 'T', read the same in every session.
    std::optional<WallClock> readIso(TextDateError& error) const
    {
        const qsizetype t = m_text.indexOf(QLatin1Char('T'));
        if (t != 10 || m_text.size() < 16 || m_text[4] != QLatin1Char('-') || m_text[7] != QLatin1Char('-'))
            return std::nullopt;
        bool ok1 = false, ok2 = false, ok3 = false;
        const int y = m_text.left(4).toInt(&ok1);
        const int m = m_text.mid(5, 2).toInt(&ok2);
        const int d = m_text.mid(8, 2).toInt(&ok3);
        if (!ok1 || !ok2 || !ok3)
            return std::nullopt;
        QStringView rest = m_text.mid(11);
        if (rest.endsWith(QLatin1Char('Z')))
            rest.chop(1);
        TimeOfDay time;
        if (!readClock(rest, time))
            return std::nullopt;
        return finish(y, m, d, time, error);
    }

    // "hh:mi[:ss[.fff|:mmm]]" with nothing else; false when it is not that.
    bool readClock(QStringView s, TimeOfDay& out) const
    {
        const QList<QStringView> parts = s.split(QLatin1Char(':'));
        if (parts.size() < 2 || parts.size() > 4)
            return false;
        int values[3] = {0, 0, 0};
        for (int i = 0; i < std::min<int>(3, int(parts.size())); ++i) {
            QStringView p = parts[i];
            if (i == 2) {
                const qsizetype dot = p.indexOf(QLatin1Char('.'));
                if (dot >= 0) {
                    if (parts.size() == 4 || !readFraction(p.mid(dot + 1), out))
                        return false;
                    p = p.left(dot);
                }
            }
            if (p.isEmpty() || p.size() > 2 || !allDigits(p))
                return false;
            values[i] = p.toInt();
        }
        if (parts.size() == 4) {
            // "ss:mmm": milliseconds as a count, not a fraction.
            if (parts[3].isEmpty() || parts[3].size() > 3 || !allDigits(parts[3]))
                return false;
            out.ms += parts[3].toInt();
        }
        if (values[0] > 23 || values[1] > 59 || values[2] > 59)
            return false;
        out.ms += qint64(values[0]) * 3600000 + values[1] * 60000 + values[2] * 1000;
        return true;
    }

    bool readFraction(QStringView digits, TimeOfDay& out) const
    {
        if (digits.size() > maxFractionDigits() || !allDigits(digits))
            return false;
        qint64 ticks = 0;
        qint64 scale = 1000000;
        for (const QChar c : digits) {
            ticks += (c.unicode() - '0') * scale;
            scale /= 10;
        }
        out.ms += ticks / kTicksPerMs;
        out.sub = int(ticks % kTicksPerMs);
        out.fractionDigits = int(digits.size());
        return true;
    }

    static bool allDigits(QStringView s)
    {
        for (const QChar c : s)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        return true;
    }

    // Everything else: a date part and a time part in either order, separated by blanks.
    std::optional<WallClock> readGeneral(TextDateError& error) const
    {
        QStringList words = m_text.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        TimeOfDay time;
        bool haveTime = false;
        // The time of day: a word with ':' (an AM/PM after it), or a number with AM/PM.
        for (qsizetype i = 0; i < words.size(); ++i) {
            QString w = words[i];
            int meridian = meridianOf(w);
            const bool glued = meridian != 0 && w.size() > 2;
            if (glued)
                w.chop(2);
            else
                meridian = 0;
            if (!glued && i + 1 < words.size())
                meridian = meridianOf(words[i + 1], true);
            const bool clock = w.contains(QLatin1Char(':'));
            if (!clock && !(meridian != 0 && allDigits(w) && !w.isEmpty() && w.size() <= 2))
                continue;
            if (haveTime)
                return std::nullopt;
            if (clock ? !readClock(w, time) : !readHourOnly(w, time))
                return std::nullopt;
            if (meridian != 0 && !applyMeridian(time, meridian))
                return std::nullopt;
            words.remove(i, meridian != 0 && !glued ? 2 : 1);
            haveTime = true;
            --i;
        }
        int y = 1900, m = 1, d = 1;
        if (!words.isEmpty() && !readDate(words, y, m, d))
            return std::nullopt;
        if (words.isEmpty() && !haveTime)
            return std::nullopt;
        return finish(y, m, d, time, error);
    }

    static int meridianOf(const QString& w, bool whole = false)
    {
        const QString upper = w.toUpper();
        if (whole)
            return upper == QLatin1String("AM") ? 1 : upper == QLatin1String("PM") ? 2 : 0;
        return upper.endsWith(QLatin1String("AM")) ? 1 : upper.endsWith(QLatin1String("PM")) ? 2 : 0;
    }

    static bool readHourOnly(const QString& w, TimeOfDay& time)
    {
        const int h = w.toInt();
        if (h > 23)
            return false;
        time.ms = qint64(h) * 3600000;
        return true;
    }

    static bool applyMeridian(TimeOfDay& time, int meridian)
    {
        const qint64 hour = time.ms / 3600000;
        if (hour > 12 || (hour == 0 && meridian == 2))
            return false;
        if (meridian == 1 && hour == 12)
            time.ms -= 12 * 3600000;
        else if (meridian == 2 && hour < 12)
            time.ms += 12 * 3600000;
        return true;
    }

    bool readDate(const QStringList& words, int& y, int& m, int& d) const
    {
        if (words.size() == 1 && !containsLetter(words[0]))
            return readNumericDate(words[0], y, m, d);
        return readNamedDate(words, y, m, d);
    }

    static bool containsLetter(const QString& w)
    {
        for (const QChar c : w)
            if (c.isLetter())
                return true;
        return false;
    }

    // 20240115, 240115, 2024, or three numbers with one of / . - between them.
    bool readNumericDate(const QString& w, int& y, int& m, int& d) const
    {
        if (allDigits(w)) {
            if (w.size() == 8) {
                y = w.left(4).toInt(), m = w.mid(4, 2).toInt(), d = w.mid(6, 2).toInt();
                return true;
            }
            if (w.size() == 6) {
                y = twoDigitYear(w.left(2).toInt()), m = w.mid(2, 2).toInt(), d = w.mid(4, 2).toInt();
                return true;
            }
            if (w.size() == 4) {
                y = w.toInt(), m = 1, d = 1;
                return true;
            }
            return false;
        }
        QChar separator;
        for (const QChar c : w)
            if (c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-')) {
                separator = c;
                break;
            }
        if (separator.isNull())
            return false;
        const QStringList parts = w.split(separator);
        if (parts.size() != 3)
            return false;
        for (const QString& p : parts)
            if (p.isEmpty() || p.size() > 4 || !allDigits(p))
                return false;
        const QString order = yearFirstOrder(parts[0].size() == 4);
        int values[3] = {parts[0].toInt(), parts[1].toInt(), parts[2].toInt()};
        for (int i = 0; i < 3; ++i) {
            const QChar what = order[i];
            if (what == QLatin1Char('y')) {
                if (parts[i].size() == 3)
                    return false;
                y = parts[i].size() <= 2 ? twoDigitYear(values[i]) : values[i];
            } else if (parts[i].size() > 2) {
                return false;
            } else if (what == QLatin1Char('m')) {
                m = values[i];
            } else {
                d = values[i];
            }
        }
        return true;
    }

    // The order of the parts: a style's, else the session's. A four-digit
    // year written first keeps month and day in the session's order for
    // datetime and smalldatetime (so "2024-01-15" is read y-d-m under dmy),
    // and is always y-m-d for date and datetime2.
    QString yearFirstOrder(bool fourDigitYearFirst) const
    {
        QString order = styleOrder();
        // date and datetime2 know no ydm: a year first is followed by month and day.
        if (fourDigitYearFirst && newType())
            return QStringLiteral("ymd");
        if (!fourDigitYearFirst || order.startsWith(QLatin1Char('y')))
            return order;
        return order.indexOf(QLatin1Char('d')) < order.indexOf(QLatin1Char('m')) ? QStringLiteral("ydm") : QStringLiteral("ymd");
    }

    QString styleOrder() const
    {
        switch (m_style % 100) {
        case 1:
        case 10:
        case 22:
            return QStringLiteral("mdy");
        case 3:
        case 4:
        case 5:
        case 13:
            return QStringLiteral("dmy");
        case 2:
        case 11:
        case 12:
        case 20:
        case 21:
        case 23:
        case 26:
        case 27:
            return QStringLiteral("ymd");
        default:
            return m_reading.order;
        }
    }

    // "15 Jan 2024", "Jan 15, 2024", "January 2024", "2024 Jan 15", "15 jaanuar 2024".
    bool readNamedDate(const QStringList& words, int& y, int& m, int& d) const
    {
        QList<QString> numbers;
        int month = 0;
        for (QString w : words) {
            if (w.endsWith(QLatin1Char(',')))
                w.chop(1);
            if (w.endsWith(QLatin1Char('.')) && !allDigits(w.left(w.size() - 1)))
                w.chop(1);
            if (allDigits(w) && !w.isEmpty()) {
                numbers << w;
                continue;
            }
            const int named = m_language->monthFromName(w);
            if (named == 0 || month != 0)
                return false;
            month = named;
        }
        if (month == 0 || numbers.isEmpty() || numbers.size() > 2)
            return false;
        m = month;
        if (numbers.size() == 1) {
            if (numbers[0].size() != 4)
                return false;
            y = numbers[0].toInt();
            d = 1;
            return true;
        }
        const int yearAt = numbers[0].size() == 4 ? 0 : 1;
        if (numbers[1 - yearAt].size() > 2 || numbers[yearAt].size() == 3)
            return false;
        d = numbers[1 - yearAt].toInt();
        y = numbers[yearAt].size() == 4 ? numbers[yearAt].toInt() : twoDigitYear(numbers[yearAt].toInt());
        return true;
    }

    // The server's two-digit year cut-off: 49 is 2049, 50 is 1950.
    static int twoDigitYear(int yy) { return yy <= 49 ? 2000 + yy : 1900 + yy; }

    std::optional<WallClock> finish(int y, int m, int d, const TimeOfDay& time, TextDateError& error) const
    {
        if (!validDate(y, m, d)) {
            // A date that the reading named but the calendar lacks: the new
            // types call it a failed conversion, datetime an out-of-range value.
            error = newType() ? TextDateError::Syntax : TextDateError::OutOfRange;
            return std::nullopt;
        }
        WallClock v = WallClock::fromDate(y, m, d);
        v.ms = time.ms;
        v.sub = time.sub;
        const WallClock fitted = fitTemporal(v, m_type);
        const bool inRange = m_type.kind == SqlType::Kind::SmallDateTime ? inSmallDateTimeRange(fitted)
            : m_type.kind == SqlType::Kind::DateTime                      ? inDateTimeRange(fitted)
                                                                          : inDateRange(fitted);
        if (!inRange) {
            error = TextDateError::OutOfRange;
            return std::nullopt;
        }
        error = TextDateError::None;
        return fitted;
    }

    QStringView m_text;
    SqlType m_type;
    const DateReading& m_reading;
    int m_style;
    const Language* m_language;
};

QString padded(int v, int width, QChar fill = QLatin1Char('0'))
{
    return QStringLiteral("%1").arg(v, width, 10, fill);
}

QString twelveHour(const WallClock& v, bool seconds, bool milliseconds, QChar separator)
{
    int h = v.hour() % 12;
    if (h == 0)
        h = 12;
    QString s = padded(h, 2, QLatin1Char(' ')) + QLatin1Char(':') + padded(v.minute(), 2);
    if (seconds)
        s += QLatin1Char(':') + padded(v.second(), 2);
    if (milliseconds)
        s += separator + padded(v.millisecond(), 3);
    return s + (v.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString clock24(const WallClock& v, bool seconds = true)
{
    QString s = padded(v.hour(), 2) + QLatin1Char(':') + padded(v.minute(), 2);
    if (seconds)
        s += QLatin1Char(':') + padded(v.second(), 2);
    return s;
}

QString fraction7(const WallClock& v)
{
    return padded(v.millisecond(), 3) + padded(v.sub, 4);
}

// The fraction of a second in a type's precision of digits, with its point; none for precision 0.
QString fractionOf(const WallClock& v, int precision)
{
    return precision > 0 ? QLatin1Char('.') + fraction7(v).left(precision) : QString();
}

}  // namespace

// ---- WallClock -----------------------------------------------------------------------------

WallClock WallClock::fromDate(int year, int month, int day)
{
    return WallClock{daysFromCivil(year, unsigned(month), unsigned(day)) - kEpoch1900, 0};
}

WallClock WallClock::fromTotalMs(qint64 totalMs)
{
    const qint64 days = floorDiv(totalMs, kDayMs);
    return WallClock{days, totalMs - days * kDayMs};
}

WallClock WallClock::fromTotalTicks(qint64 totalTicks)
{
    const qint64 totalMs = floorDiv(totalTicks, kTicksPerMs);
    WallClock v = fromTotalMs(totalMs);
    v.sub = int(totalTicks - totalMs * kTicksPerMs);
    return v;
}

WallClock WallClock::fromQDateTime(const QDateTime& value)
{
    const QDate d = value.date();
    WallClock v = fromDate(d.year(), d.month(), d.day());
    v.ms = value.time().msecsSinceStartOfDay();
    return v;
}

void WallClock::date(int& y, int& m, int& d) const
{
    civilFromDays(days + kEpoch1900, y, m, d);
}

int WallClock::year() const
{
    int y, m, d;
    date(y, m, d);
    return y;
}

int WallClock::month() const
{
    int y, m, d;
    date(y, m, d);
    return m;
}

int WallClock::isoDayOfWeek() const
{
    // 1900-01-01 was a Monday.
    return int(((days % 7) + 7) % 7) + 1;
}

int WallClock::dayOfYear() const
{
    return int(days - (fromDate(year(), 1, 1).days)) + 1;
}

QDate WallClock::qdate() const
{
    int y, m, d;
    date(y, m, d);
    return QDate(y, m, d);
}

QTime WallClock::qtime() const
{
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

bool inDateTimeRange(const WallClock& v)
{
    static const qint64 first = WallClock::fromDate(1753, 1, 1).days;
    static const qint64 last = WallClock::fromDate(9999, 12, 31).days;
    return v.days >= first && v.days <= last;
}

bool inSmallDateTimeRange(const WallClock& v)
{
    static const qint64 last = WallClock::fromDate(2079, 6, 6).days;
    return v.days >= 0 && (v.days < last || (v.days == last && v.ms <= 23 * 3600000 + 59 * 60000));
}

bool inDateRange(const WallClock& v)
{
    static const qint64 first = WallClock::fromDate(1, 1, 1).days;
    static const qint64 last = WallClock::fromDate(9999, 12, 31).days;
    return v.days >= first && v.days <= last;
}

bool inTypeRange(const WallClock& v, const SqlType& type)
{
    switch (type.kind) {
    case SqlType::Kind::DateTime: return inDateTimeRange(v);
    case SqlType::Kind::SmallDateTime: return inSmallDateTimeRange(v);
    default: return inDateRange(v);
    }
}

WallClock roundToDateTime(const WallClock& v)
{
    const qint64 ticks = ((v.ms * kTicksPerMs + v.sub) * 3 + 50000) / 100000;  // 1/300 s, halves up
    return WallClock::fromTotalMs(v.days * kDayMs + (ticks * 10 + 1) / 3);
}

// time(n) and datetime2(n) keep n digits of the second's fraction, rounded.
WallClock roundToPrecision(const WallClock& v, int precision)
{
    qint64 unit = 1;
    for (int i = precision; i < 7; ++i)
        unit *= 10;
    return WallClock::fromTotalTicks(floorDiv(v.totalTicks() + unit / 2, unit) * unit);
}

WallClock roundToSmallDateTime(const WallClock& v)
{
    // 29.998 seconds round down, 29.999 up.
    const qint64 minutes = (v.ms + 30001) / 60000;
    return WallClock::fromTotalMs(v.days * kDayMs + minutes * 60000);
}

WallClock fitTemporal(const WallClock& v, const SqlType& type)
{
    switch (type.kind) {
    case SqlType::Kind::DateTime:
        return roundToDateTime(v);
    case SqlType::Kind::SmallDateTime:
        return roundToSmallDateTime(v);
    case SqlType::Kind::Date:
        return WallClock{v.days, 0};
    case SqlType::Kind::Time: {
        WallClock t = roundToPrecision(WallClock{0, v.ms, v.sub}, type.precision);
        t.days = 0;  // a time rounded up past midnight is midnight
        return t;
    }
    case SqlType::Kind::DateTime2:
    case SqlType::Kind::DateTimeOffset:
        return roundToPrecision(v, type.precision);
    default:
        return v;
    }
}

QString storedDateTime(const WallClock& v)
{
    char text[kStoredDateTimeLength];
    writeStoredDateTime(v, text);
    const QString milliseconds = QString::fromLatin1(text, kStoredDateTimeLength);
    return v.sub == 0 ? milliseconds : milliseconds + padded(v.sub, 4);
}

bool isStoredDateTimeText(const char* t, int n)
{
    return t && (n == kStoredDateTimeLength || n == kLongStoredDateTimeLength) && t[10] == 'T' && parseStored(t, n).has_value();
}

void writeStoredDateTime(const WallClock& v, char* p)
{
    int y, m, d;
    v.date(y, m, d);
    auto two = [](char* q, int x) {
        q[0] = char('0' + x / 10 % 10);
        q[1] = char('0' + x % 10);
    };
    two(p, y / 100);
    two(p + 2, y % 100);
    p[4] = '-';
    two(p + 5, m);
    p[7] = '-';
    two(p + 8, d);
    p[10] = 'T';
    two(p + 11, v.hour());
    p[13] = ':';
    two(p + 14, v.minute());
    p[16] = ':';
    two(p + 17, v.second());
    p[19] = '.';
    p[20] = char('0' + v.millisecond() / 100);
    two(p + 21, v.millisecond() % 100);
}

QString storedText(const WallClock& v, const SqlType& type)
{
    if (type.kind == SqlType::Kind::Date)
        return storedDateTime(v).left(10);
    if (type.kind == SqlType::Kind::Time)
        return clock24(v) + QLatin1Char('.') + fraction7(v);
    return storedDateTime(v);
}

std::optional<WallClock> parseStored(const char* t, int n)
{
    if (!t)
        return std::nullopt;
    if (n >= 5 && t[2] == ':') {
        const qint64 ticks = storedTime(t, n);
        return ticks < 0 ? std::nullopt : std::optional<WallClock>(WallClock::fromTotalTicks(ticks));
    }
    if (n < 10 || t[4] != '-' || t[7] != '-')
        return std::nullopt;
    const int y = digitsAt(t, 4), m = digitsAt(t + 5, 2), d = digitsAt(t + 8, 2);
    if (!validDate(y, m, d))
        return std::nullopt;
    WallClock v = WallClock::fromDate(y, m, d);
    if (n == 10)
        return v;
    if (t[10] != 'T' && t[10] != ' ')
        return std::nullopt;
    const qint64 ticks = storedTime(t + 11, n - 11);
    if (ticks < 0)
        return std::nullopt;
    v.ms = ticks / kTicksPerMs;
    v.sub = int(ticks % kTicksPerMs);
    return v;
}

std::optional<WallClock> parseTextDate(QStringView text, const SqlType& type, const DateReading& reading, int style,
                                        TextDateError* error)
{
    TextDateError e = TextDateError::None;
    std::optional<WallClock> v = TextDateReader(text, type, reading, style).read(e);
    if (error)
        *error = e;
    return v;
}

std::optional<QString> formatTemporal(const WallClock& v, const SqlType& type, int style, const Language* language)
{
    const Language& lang = language ? *language : defaultLanguage();
    int y, m, d;
    v.date(y, m, d);
    const bool century = style >= 100 || style == 0;
    const QString year = century ? padded(y, 4) : padded(y % 100, 2);
    const QString mm = padded(m, 2), dd = padded(d, 2);
    if (style == 0 && type.kind == SqlType::Kind::Date)
        return storedText(v, type);
    // time and datetime2 write the fraction in their precision of digits, by
    // default and in the ODBC canonical style.
    const bool canonical = style == 0 || style == 21 || style == 25 || style == 121;
    if (canonical && type.kind == SqlType::Kind::Time)
        return clock24(v) + fractionOf(v, type.precision);
    if (canonical && (type.kind == SqlType::Kind::DateTime2 || type.kind == SqlType::Kind::DateTimeOffset))
        return padded(y, 4) + QLatin1Char('-') + mm + QLatin1Char('-') + dd + QLatin1Char(' ') + clock24(v)
            + fractionOf(v, type.precision);
    switch (style) {
    case 0:
    case 100:
        return lang.shortMonthName(m).left(3) + QLatin1Char(' ') + padded(d, 2, QLatin1Char(' ')) + QLatin1Char(' ')
            + padded(y, 4) + QLatin1Char(' ') + twelveHour(v, false, false, QChar());
    case 1:
    case 101:
        return mm + QLatin1Char('/') + dd + QLatin1Char('/') + year;
    case 2:
    case 102:
        return year + QLatin1Char('.') + mm + QLatin1Char('.') + dd;
    case 3:
    case 103:
        return dd + QLatin1Char('/') + mm + QLatin1Char('/') + year;
    case 4:
    case 104:
        return dd + QLatin1Char('.') + mm + QLatin1Char('.') + year;
    case 5:
    case 105:
        return dd + QLatin1Char('-') + mm + QLatin1Char('-') + year;
    case 6:
    case 106:
        return dd + QLatin1Char(' ') + lang.shortMonthName(m).left(3) + QLatin1Char(' ') + year;
    case 7:
    case 107:
        return lang.shortMonthName(m).left(3) + QLatin1Char(' ') + dd + QStringLiteral(", ") + year;
    case 8:
    case 24:
    case 108:
        return clock24(v);
    case 9:
    case 109:
        return lang.shortMonthName(m).left(3) + QLatin1Char(' ') + padded(d, 2, QLatin1Char(' ')) + QLatin1Char(' ')
            + padded(y, 4) + QLatin1Char(' ') + twelveHour(v, true, true, QLatin1Char(':'));
    case 10:
    case 110:
        return mm + QLatin1Char('-') + dd + QLatin1Char('-') + year;
    case 11:
    case 111:
        return year + QLatin1Char('/') + mm + QLatin1Char('/') + dd;
    case 12:
    case 112:
        return year + mm + dd;
    case 13:
    case 113:
        return dd + QLatin1Char(' ') + lang.shortMonthName(m).left(3) + QLatin1Char(' ') + padded(y, 4) + QLatin1Char(' ')
            + clock24(v) + QLatin1Char(':') + padded(v.millisecond(), 3);
    case 14:
    case 114:
        return clock24(v) + QLatin1Char(':') + padded(v.millisecond(), 3);
    case 20:
    case 120:
        return padded(y, 4) + QLatin1Char('-') + mm + QLatin1Char('-') + dd + QLatin1Char(' ') + clock24(v);
    case 21:
    case 25:
    case 121:
        return padded(y, 4) + QLatin1Char('-') + mm + QLatin1Char('-') + dd + QLatin1Char(' ') + clock24(v)
            + QLatin1Char('.') + padded(v.millisecond(), 3);
    case 22:
        return mm + QLatin1Char('/') + dd + QLatin1Char('/') + padded(y % 100, 2) + QLatin1Char(' ')
            + twelveHour(v, true, false, QChar()).replace(QLatin1String("AM"), QLatin1String(" AM")).replace(QLatin1String("PM"), QLatin1String(" PM"));
    case 23:
        return padded(y, 4) + QLatin1Char('-') + mm + QLatin1Char('-') + dd;
    case 126:
    case 127: {
        // The fraction is left out when it is zero; time and datetime2 write it in their precision.
        QString s = padded(y, 4) + QLatin1Char('-') + mm + QLatin1Char('-') + dd + QLatin1Char('T') + clock24(v);
        const bool precise = type.kind == SqlType::Kind::DateTime2 || type.kind == SqlType::Kind::DateTimeOffset;
        if (v.millisecond() != 0 || (precise && v.sub != 0))
            s += precise ? fractionOf(v, type.precision) : QLatin1Char('.') + padded(v.millisecond(), 3);
        return style == 127 ? s + QLatin1Char('Z') : s;
    }
    default:
        return std::nullopt;
    }
}

std::optional<DatePart> datePartFromName(QStringView name)
{
    static const struct {
        const char* name;
        DatePart part;
    } names[] = {
        {"year", DatePart::Year}, {"yy", DatePart::Year}, {"yyyy", DatePart::Year},
        {"quarter", DatePart::Quarter}, {"qq", DatePart::Quarter}, {"q", DatePart::Quarter},
        {"month", DatePart::Month}, {"mm", DatePart::Month}, {"m", DatePart::Month},
        {"dayofyear", DatePart::DayOfYear}, {"dy", DatePart::DayOfYear}, {"y", DatePart::DayOfYear},
        {"day", DatePart::Day}, {"dd", DatePart::Day}, {"d", DatePart::Day},
        {"week", DatePart::Week}, {"wk", DatePart::Week}, {"ww", DatePart::Week},
        {"weekday", DatePart::Weekday}, {"dw", DatePart::Weekday}, {"w", DatePart::Weekday},
        {"hour", DatePart::Hour}, {"hh", DatePart::Hour},
        {"minute", DatePart::Minute}, {"mi", DatePart::Minute}, {"n", DatePart::Minute},
        {"second", DatePart::Second}, {"ss", DatePart::Second}, {"s", DatePart::Second},
        {"millisecond", DatePart::Millisecond}, {"ms", DatePart::Millisecond},
        {"microsecond", DatePart::Microsecond}, {"mcs", DatePart::Microsecond},
        {"nanosecond", DatePart::Nanosecond}, {"ns", DatePart::Nanosecond},
        {"iso_week", DatePart::IsoWeek}, {"isowk", DatePart::IsoWeek}, {"isoww", DatePart::IsoWeek},
        {"tzoffset", DatePart::TzOffset}, {"tz", DatePart::TzOffset},
    };
    for (const auto& n : names)
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.part;
    return std::nullopt;
}

std::optional<WallClock> addDatePart(DatePart part, qint64 n, const WallClock& v)
{
    // n is at most an int: no product below leaves qint64, only the ticks they make may.
    qint64 months = 0;
    qint64 ms = 0;
    qint64 ticks = 0;
    switch (part) {
    case DatePart::Year: months = n * 12; break;
    case DatePart::Quarter: months = n * 3; break;
    case DatePart::Month: months = n; break;
    case DatePart::DayOfYear:
    case DatePart::Day:
    case DatePart::Weekday: ms = n * kDayMs; break;
    case DatePart::Week: ms = n * 7 * kDayMs; break;
    case DatePart::Hour: ms = n * 3600000; break;
    case DatePart::Minute: ms = n * 60000; break;
    case DatePart::Second: ms = n * 1000; break;
    case DatePart::Millisecond: ms = n; break;
    case DatePart::Microsecond: ticks = n * 10; break;
    case DatePart::Nanosecond: ticks = (n + (n < 0 ? -50 : 50)) / 100; break;  // to the nearest 100 nanoseconds
    default: return std::nullopt;
    }
    WallClock r = v;
    if (months != 0) {
        int y, m, d;
        v.date(y, m, d);
        const qint64 total = qint64(y) * 12 + (m - 1) + months;
        const qint64 year = floorDiv(total, 12);
        if (year < 1 || year > 9999)
            return std::nullopt;
        const int month = int(total - year * 12) + 1;
        r = WallClock::fromDate(int(year), month, std::min(d, daysInMonth(int(year), month)));
        r.ms = v.ms;
        r.sub = v.sub;
    }
    qint64 moved = 0;
    if (__builtin_mul_overflow(ms, kTicksPerMs, &moved) || __builtin_add_overflow(moved, ticks, &moved)
        || __builtin_add_overflow(r.totalTicks(), moved, &moved))
        return std::nullopt;
    r = WallClock::fromTotalTicks(moved);
    if (!inDateRange(r))
        return std::nullopt;
    return r;
}

qint64 dateDifference(DatePart part, const WallClock& a, const WallClock& b)
{
    auto monthIndex = [](const WallClock& v) {
        int y, m, d;
        v.date(y, m, d);
        return qint64(y) * 12 + m - 1;
    };
    switch (part) {
    case DatePart::Year: return b.year() - a.year();
    case DatePart::Quarter: return monthIndex(b) / 3 - monthIndex(a) / 3;
    case DatePart::Month: return monthIndex(b) - monthIndex(a);
    case DatePart::DayOfYear:
    case DatePart::Day:
    case DatePart::Weekday: return b.days - a.days;
    case DatePart::Week: return floorDiv(b.days + 1, 7) - floorDiv(a.days + 1, 7);  // weeks begin on Sunday
    case DatePart::Hour: return floorDiv(b.totalMs(), 3600000) - floorDiv(a.totalMs(), 3600000);
    case DatePart::Minute: return floorDiv(b.totalMs(), 60000) - floorDiv(a.totalMs(), 60000);
    case DatePart::Second: return floorDiv(b.totalMs(), 1000) - floorDiv(a.totalMs(), 1000);
    case DatePart::Millisecond: return b.totalMs() - a.totalMs();
    case DatePart::Microsecond: return floorDiv(b.totalTicks(), 10) - floorDiv(a.totalTicks(), 10);
    case DatePart::Nanosecond: {
        // Far apart, this count leaves qint64: the largest says so as well as any.
        qint64 n = 0;
        if (__builtin_mul_overflow(b.totalTicks() - a.totalTicks(), 100, &n))
            return b.totalTicks() > a.totalTicks() ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
        return n;
    }
    default: return 0;
    }
}

std::optional<WallClock> truncatedTo(DatePart part, const WallClock& v, int dateFirst)
{
    int y, m, d;
    v.date(y, m, d);
    switch (part) {
    case DatePart::Year: return WallClock::fromDate(y, 1, 1);
    case DatePart::Quarter: return WallClock::fromDate(y, (m - 1) / 3 * 3 + 1, 1);
    case DatePart::Month: return WallClock::fromDate(y, m, 1);
    case DatePart::DayOfYear:
    case DatePart::Day: return WallClock{v.days, 0};
    case DatePart::Week: return WallClock{v.days - (v.isoDayOfWeek() - dateFirst + 7) % 7, 0};
    case DatePart::IsoWeek: return WallClock{v.days - (v.isoDayOfWeek() - 1), 0};
    case DatePart::Hour: return WallClock::fromTotalMs(floorDiv(v.totalMs(), 3600000) * 3600000);
    case DatePart::Minute: return WallClock::fromTotalMs(floorDiv(v.totalMs(), 60000) * 60000);
    case DatePart::Second: return WallClock::fromTotalMs(floorDiv(v.totalMs(), 1000) * 1000);
    case DatePart::Millisecond: return WallClock{v.days, v.ms};
    case DatePart::Microsecond: return WallClock::fromTotalTicks(floorDiv(v.totalTicks(), 10) * 10);
    default: return std::nullopt;
    }
}

qint64 datePartValue(DatePart part, const WallClock& v, int dateFirst)
{
    int y, m, d;
    v.date(y, m, d);
    const int weekday = (v.isoDayOfWeek() - dateFirst + 7) % 7 + 1;
    switch (part) {
    case DatePart::Year: return y;
    case DatePart::Quarter: return (m - 1) / 3 + 1;
    case DatePart::Month: return m;
    case DatePart::DayOfYear: return v.dayOfYear();
    case DatePart::Day: return d;
    case DatePart::Weekday: return weekday;
    case DatePart::Week: {
        // Week 1 holds January 1st; a week begins on the session's first day.
        const WallClock first = WallClock::fromDate(y, 1, 1);
        const int firstWeekday = (first.isoDayOfWeek() - dateFirst + 7) % 7;
        return (v.dayOfYear() - 1 + firstWeekday) / 7 + 1;
    }
    case DatePart::IsoWeek: return v.qdate().weekNumber();
    case DatePart::Hour: return v.hour();
    case DatePart::Minute: return v.minute();
    case DatePart::Second: return v.second();
    case DatePart::Millisecond: return v.millisecond();
    case DatePart::Microsecond: return qint64(v.millisecond()) * 1000 + v.sub / 10;
    case DatePart::Nanosecond: return qint64(v.millisecond()) * 1000000 + qint64(v.sub) * 100;
    case DatePart::TzOffset: return 0;
    }
    return 0;
}

QDateTime toLocalDateTime(const WallClock& v)
{
    thread_local const QTimeZone zone = QTimeZone::systemTimeZone();
    thread_local SteadyDays steady(zone);
    const QDate date = v.qdate();
    const QTime time = v.qtime();
    if (const std::optional<qint64> offset = steady.offsetMs(date)) {
        static const qint64 unixEpoch = daysFromCivil(1970, 1, 1) - kEpoch1900;
        return QDateTime::fromMSecsSinceEpoch((v.days - unixEpoch) * kDayMs + v.ms - *offset, zone);
    }
    return QDateTime(date, time, zone);
}

}  // namespace tamme::db::embedded
