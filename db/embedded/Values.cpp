#include "db/embedded/Values.h"

#include "db/embedded/Conversions.h"
#include "db/embedded/DateTime.h"

#include <cstring>
#include <optional>

namespace tamme::db::embedded {

namespace {

struct TypeRule {
    const char* prefix;
    FieldType type;
};

// Longer names first where one is the prefix of another.
const TypeRule kTypeRules[] = {
    {"SMALLDATETIME", FieldType::DateTime}, {"DATETIME2", FieldType::DateTime},
    {"DATETIMEOFFSET", FieldType::DateTime}, {"DATETIME", FieldType::DateTime},
    {"DATE", FieldType::Date}, {"TIMESTAMP", FieldType::DateTime}, {"TIME", FieldType::Time},
    {"BIGINT", FieldType::BigInt}, {"SMALLINT", FieldType::SmallInt}, {"TINYINT", FieldType::SmallInt},
    {"INTEGER", FieldType::Integer}, {"INT", FieldType::Integer}, {"BIT", FieldType::Boolean},
    {"BOOLEAN", FieldType::Boolean}, {"NVARCHAR(MAX)", FieldType::WideMemo}, {"VARCHAR(MAX)", FieldType::Memo},
    {"NVARCHAR", FieldType::WideString}, {"NCHAR", FieldType::WideString}, {"NTEXT", FieldType::WideMemo},
    {"VARCHAR", FieldType::String}, {"CHAR", FieldType::String}, {"TEXT", FieldType::Memo},
    {"SYSNAME", FieldType::WideString}, {"IMAGE", FieldType::Blob}, {"VARBINARY", FieldType::Blob},
    {"BINARY", FieldType::Blob}, {"BLOB", FieldType::Blob}, {"FLOAT", FieldType::Float},
    {"REAL", FieldType::Float}, {"DOUBLE", FieldType::Float}, {"MONEY", FieldType::Currency},
    {"SMALLMONEY", FieldType::Currency}, {"DECIMAL", FieldType::Decimal}, {"NUMERIC", FieldType::Decimal},
    {"UNIQUEIDENTIFIER", FieldType::Guid},
};

FieldType typeFromStorage(int storage, sqlite3_stmt* s, int column)
{
    switch (storage) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(s, column);
        return v >= INT32_MIN && v <= INT32_MAX ? FieldType::Integer : FieldType::BigInt;
    }
    case SQLITE_FLOAT:
        return FieldType::Float;
    case SQLITE_BLOB:
        return FieldType::Blob;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        return looksLikeStoredDateTime(text, sqlite3_column_bytes(s, column)) ? FieldType::DateTime
                                                                              : FieldType::WideString;
    }
    default:
        return FieldType::Unknown;
    }
}

QByteArray blobBytes(sqlite3_value* value)
{
    return QByteArray(static_cast<const char*>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
}

QVariant integerVariant(sqlite3_int64 v)
{
    if (v >= INT32_MIN && v <= INT32_MAX)
        return QVariant(int(v));
    return QVariant(qlonglong(v));
}

void appendInteger(Rows& rows, sqlite3_int64 v)
{
    if (v >= INT32_MIN && v <= INT32_MAX)
        rows.appendCell(int(v));
    else
        rows.appendCell(qlonglong(v));
}

}  // namespace

QString formatDateTime(const QDateTime& value)
{
    if (!value.date().isValid() || !value.time().isValid())
        return QString();
    char text[kStoredDateTimeLength];
    writeStoredDateTime(WallClock::fromQDateTime(value), text);
    return QString::fromLatin1(text, kStoredDateTimeLength);
}

bool looksLikeStoredDateTime(const char* t, int n)
{
    // The milliseconds' form only: a value of unknown type read back with
    // finer ticks stays text, so that nothing of it is lost on the way.
    return n == kStoredDateTimeLength && isStoredDateTimeText(t, n);
}

QDateTime parseDateTime(const char* t, int n)
{
    const std::optional<WallClock> v = n >= 10 ? parseStored(t, n) : std::nullopt;
    return v ? toLocalDateTime(*v) : QDateTime();
}

FieldDef fieldFromDeclaredType(const QString& name, const char* declaredType)
{
    FieldDef f;
    f.name = name;
    if (!declaredType)
        return f;
    const QByteArray upper = QByteArray(declaredType).trimmed().toUpper();
    for (const TypeRule& rule : kTypeRules) {
        if (upper.startsWith(rule.prefix)) {
            f.type = rule.type;
            break;
        }
    }
    const int open = upper.indexOf('(');
    if (open > 0)
        f.size = upper.mid(open + 1, upper.indexOf(')') - open - 1).toInt();
    if (f.type == FieldType::Currency)
        f.scale = 4;
    else if (f.type == FieldType::Decimal && open > 0 && upper.indexOf(',') > open)
        f.scale = upper.mid(upper.indexOf(',') + 1, upper.indexOf(')') - upper.indexOf(',') - 1).trimmed().toInt();
    return f;
}

QVariant fitToDeclaredType(const QVariant& value, const QString& declaredType, const DateReading& reading, const QString& sourceType)
{
    if (value.isNull() || declaredType.isEmpty())
        return value;
    SqlType type = SqlType::parse(declaredType);
    if (!type.isKnown())
        return value;
    // A character or binary type declared without a length holds one.
    const bool sized = type.isCharacter() || type.kind == SqlType::Kind::Binary || type.kind == SqlType::Kind::VarBinary;
    if (sized && type.length == 0 && type.kind != SqlType::Kind::Text && type.kind != SqlType::Kind::NText)
        type.length = 1;
    return convertValue(value, type, SqlType::parse(sourceType), 0, reading);
}

void bindValue(sqlite3_stmt* s, int index, const QVariant& value)
{
    if (value.isNull()) {
        sqlite3_bind_null(s, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(s, index, value.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        sqlite3_bind_int64(s, index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(s, index, value.toDouble());
        return;
    case QMetaType::QDateTime: {
        const QByteArray text = formatDateTime(value.toDateTime()).toUtf8();
        sqlite3_bind_text(s, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDate: {
        // The date's midnight as a wall-clock reading: no local time is built for it.
        const QDate d = value.toDate();
        const QByteArray text = d.isValid() ? storedDateTime(WallClock::fromDate(d.year(), d.month(), d.day())).toLatin1() : QByteArray();
        sqlite3_bind_text(s, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(s, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(s, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

void resultValue(sqlite3_context* context, const QVariant& value)
{
    if (value.isNull()) {
        sqlite3_result_null(context);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        sqlite3_result_int64(context, value.toLongLong());
        return;
    case QMetaType::Double:
        sqlite3_result_double(context, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_result_blob(context, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime: {
        const QByteArray text = formatDateTime(value.toDateTime()).toUtf8();
        sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

QVariant fromSqliteValue(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return integerVariant(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
    default:
        return QVariant();
    }
}

RowReader::RowReader(sqlite3_stmt* statement, const QHash<QString, QString>* hints) : m_stmt(statement)
{
    const int n = sqlite3_column_count(statement);
    m_fields.reserve(n);
    m_types.resize(size_t(n));
    m_undeclared.resize(size_t(n));
    m_last.resize(size_t(n));
    for (int c = 0; c < n; ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(statement, c));
        const char* declared = sqlite3_column_decltype(statement, c);
        QByteArray hinted;
        if (!declared && hints) {
            hinted = hints->value(name.toLower()).toUtf8();
            if (!hinted.isEmpty())
                declared = hinted.constData();
        }
        m_fields.append(fieldFromDeclaredType(name, declared));
        m_types[size_t(c)] = m_fields.back().type;
        m_undeclared[size_t(c)] = m_fields.back().type == FieldType::Unknown;
    }
}

void RowReader::readRow(Rows& rows)
{
    const size_t n = m_types.size();
    for (size_t c = 0; c < n; ++c) {
        // One handle per cell: the value's accessors skip the statement's
        // per-call bookkeeping that the column accessors repeat.
        sqlite3_value* value = sqlite3_column_value(m_stmt, int(c));
        const int storage = sqlite3_value_type(value);
        if (m_undeclared[c] && storage != SQLITE_NULL) {
            m_types[c] = typeFromStorage(storage, m_stmt, int(c));
            m_fields[qsizetype(c)].type = m_types[c];
            m_undeclared[c] = false;
        }
        append(rows, c, value, storage);
    }
    rows.endRow();
}

// Builds each value in its place in the row: a row is many cells, and a
// temporary per cell costs as much as the cell itself.
void RowReader::append(Rows& rows, size_t c, sqlite3_value* value, int storage)
{
    if (storage == SQLITE_NULL) {
        rows.appendCell();
        return;
    }
    const FieldType type = m_types[c];
    switch (type) {
    case FieldType::Boolean:
        rows.appendCell(sqlite3_value_int64(value) != 0);
        return;
    case FieldType::SmallInt:
    case FieldType::Integer:
        if (storage == SQLITE_INTEGER) {
            appendInteger(rows, sqlite3_value_int64(value));
            return;
        }
        break;
    case FieldType::BigInt:
        if (storage == SQLITE_INTEGER) {
            rows.appendCell(qlonglong(sqlite3_value_int64(value)));
            return;
        }
        break;
    case FieldType::Float:
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
            rows.appendCell(sqlite3_value_double(value));
            return;
        }
        break;
    case FieldType::Currency:
    case FieldType::Decimal:
        appendDecimal(rows, c, value, storage);
        return;
    case FieldType::DateTime:
    case FieldType::Date:
    case FieldType::Time:
        if (storage == SQLITE_TEXT) {
            appendText(rows, c, value, type);
            return;
        }
        break;
    case FieldType::Blob:
        if (storage == SQLITE_BLOB || storage == SQLITE_TEXT) {
            rows.appendCell(blobBytes(value));
            return;
        }
        break;
    default:
        break;
    }
    switch (storage) {
    case SQLITE_INTEGER:
        appendInteger(rows, sqlite3_value_int64(value));
        return;
    case SQLITE_FLOAT:
        rows.appendCell(sqlite3_value_double(value));
        return;
    case SQLITE_BLOB:
        rows.appendCell(blobBytes(value));
        return;
    default:
        appendText(rows, c, value, FieldType::String);
        return;
    }
}

// A decimal of more digits than a double holds travels as its text, and
// arrives so: exact, as the server's does (see decimalVariant).
void RowReader::appendDecimal(Rows& rows, size_t c, sqlite3_value* value, int storage)
{
    constexpr sqlite3_int64 kExactInDouble = sqlite3_int64(1) << 53;
    switch (storage) {
    case SQLITE_FLOAT:
        rows.appendCell(sqlite3_value_double(value));
        return;
    case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_value_int64(value);
        if (v > -kExactInDouble && v < kExactInDouble) {
            rows.appendCell(double(v));
            return;
        }
        const int scale = m_fields[qsizetype(c)].scale;
        rows.appendCell(QString::number(v) + (scale > 0 ? QLatin1Char('.') + QString(scale, QLatin1Char('0')) : QString()));
        return;
    }
    case SQLITE_TEXT:
        rows.appendCell(decimalVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)), sqlite3_value_bytes(value))));
        return;
    default:
        rows.appendCell(blobBytes(value));
        return;
    }
}

void RowReader::appendText(Rows& rows, size_t c, sqlite3_value* value, FieldType type)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int length = sqlite3_value_bytes(value);
    const bool isDate = type == FieldType::DateTime || type == FieldType::Date || type == FieldType::Time;
    LastText& last = isDate ? m_lastDate : m_last[c];
    const bool cached = last.worthIt();
    if (cached && last.type == type && last.bytes.size() == size_t(length)
        && std::memcmp(last.bytes.data(), text, size_t(length)) == 0) {
        ++last.hits;
        rows.appendCell(last.value);
        return;
    }
    ++last.misses;
    if (type == FieldType::Time) {
        const std::optional<WallClock> time = parseStored(text, length);
        if (time)
            rows.appendCell(time->qtime());
        else
            rows.appendCell(QString::fromUtf8(text, length));
    } else if (isDate) {
        const QDateTime dt = parseDateTime(text, length);
        if (!dt.isValid()) {
            rows.appendCell(QString::fromUtf8(text, length));
            return;
        }
        if (type == FieldType::Date)
            rows.appendCell(dt.date());
        else
            rows.appendCell(dt);
    } else {
        rows.appendCell(QString::fromUtf8(text, length));
    }
    if (cached) {
        last.bytes.assign(text, size_t(length));
        last.value = rows.lastCell();
        last.type = type;
    }
}

}  // namespace tamme::db::embedded
