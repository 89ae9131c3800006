#include "db/odbc/OdbcStatement.h"

#include "db/odbc/OdbcHandles.h"

#include <QDateTime>
#include <QUuid>

#include <cstring>

namespace tamme::db::odbc {

namespace {

// Output texts and binaries without a declared size get this much room.
constexpr int kDefaultOutputChars = 4000;
constexpr int kDefaultOutputBytes = 8000;
// Above this, SQL Server needs the long (max) types.
constexpr qsizetype kMaxShortChars = 4000;
constexpr qsizetype kMaxShortBytes = 8000;
// Chunk size for reading long values.
constexpr SQLLEN kChunkBytes = 8192;

FieldType typeOfValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return FieldType::Boolean;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar: return FieldType::SmallInt;
    case QMetaType::Int:
    case QMetaType::UInt: return FieldType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong: return FieldType::BigInt;
    case QMetaType::Double:
    case QMetaType::Float: return FieldType::Float;
    case QMetaType::QDateTime: return FieldType::DateTime;
    case QMetaType::QDate: return FieldType::Date;
    case QMetaType::QTime: return FieldType::Time;
    case QMetaType::QByteArray: return FieldType::Blob;
    case QMetaType::QUuid: return FieldType::Guid;
    default: return FieldType::WideString;
    }
}

bool isOutput(ParamDirection d)
{
    return d != ParamDirection::Input;
}

SQLSMALLINT ioTypeOf(ParamDirection d)
{
    switch (d) {
    case ParamDirection::Input: return SQL_PARAM_INPUT;
    case ParamDirection::InputOutput: return SQL_PARAM_INPUT_OUTPUT;
    case ParamDirection::Output:
    case ParamDirection::ReturnValue: return SQL_PARAM_OUTPUT;
    }
    return SQL_PARAM_INPUT;
}

SQL_TIMESTAMP_STRUCT toTimestamp(const QVariant& v, FieldType type)
{
    QDateTime dt;
    if (v.typeId() == QMetaType::QTime)
        dt = QDateTime(QDate(1899, 12, 30), v.toTime());
    else if (v.typeId() == QMetaType::QDate)
        dt = QDateTime(v.toDate(), QTime(0, 0));
    else
        dt = v.toDateTime();
    if (type == FieldType::Date)
        dt.setTime(QTime(0, 0));
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = SQLSMALLINT(dt.date().year());
    ts.month = SQLUSMALLINT(dt.date().month());
    ts.day = SQLUSMALLINT(dt.date().day());
    ts.hour = SQLUSMALLINT(dt.time().hour());
    ts.minute = SQLUSMALLINT(dt.time().minute());
    ts.second = SQLUSMALLINT(dt.time().second());
    ts.fraction = SQLUINTEGER(dt.time().msec()) * 1000000u;
    return ts;
}

QVariant fromTimestamp(const SQL_TIMESTAMP_STRUCT& ts, FieldType type)
{
    const QDate date(ts.year, ts.month, ts.day);
    const QTime time(ts.hour, ts.minute, ts.second, int(ts.fraction / 1000000u));
    if (type == FieldType::Date)
        return date;
    if (type == FieldType::Time)
        return time;
    return QDateTime(date, time);
}

// One bound "?": its buffer lives as long as the statement.
class Slot {
public:
    explicit Slot(Parameter* p) : m_param(p)
    {
        m_type = p->type == FieldType::Unknown ? typeOfValue(p->value) : p->type;
        fill();
    }

    void bind(SQLHSTMT stmt, SQLUSMALLINT position, const QString& source)
    {
        check(SQLBindParameter(stmt, position, ioTypeOf(m_param->direction), m_cType, m_sqlType, m_columnSize,
                               m_decimals, m_buffer.data(), SQLLEN(m_buffer.size()), &m_indicator),
              SQL_HANDLE_STMT, stmt, source);
    }

    void readBack() const
    {
        if (!isOutput(m_param->direction))
            return;
        m_param->value = m_indicator == SQL_NULL_DATA ? QVariant() : value();
    }

private:
    template <class T> void store(const T& v, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN columnSize = 0)
    {
        m_buffer.resize(sizeof(T));
        std::memcpy(m_buffer.data(), &v, sizeof(T));
        m_cType = cType;
        m_sqlType = sqlType;
        m_columnSize = columnSize;
        m_indicator = sizeof(T);
    }

    void fill()
    {
        const QVariant& v = m_param->value;
        switch (m_type) {
        case FieldType::Boolean: store<SQLCHAR>(v.toBool() ? 1 : 0, SQL_C_BIT, SQL_BIT, 1); break;
        case FieldType::SmallInt: store<SQLSMALLINT>(SQLSMALLINT(v.toInt()), SQL_C_SSHORT, SQL_SMALLINT, 5); break;
        case FieldType::Integer: store<SQLINTEGER>(SQLINTEGER(v.toInt()), SQL_C_SLONG, SQL_INTEGER, 10); break;
        case FieldType::BigInt: store<SQLBIGINT>(SQLBIGINT(v.toLongLong()), SQL_C_SBIGINT, SQL_BIGINT, 19); break;
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::Decimal: store<SQLDOUBLE>(v.toDouble(), SQL_C_DOUBLE, SQL_DOUBLE, 15); break;
        case FieldType::DateTime:
        case FieldType::Date:
        case FieldType::Time:
            store(toTimestamp(v, m_type), SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23);
            m_decimals = 3;
            break;
        case FieldType::Blob: fillBinary(); break;
        default: fillText(); break;
        }
        const bool sendsValue =
            m_param->direction == ParamDirection::Input || m_param->direction == ParamDirection::InputOutput;
        if (v.isNull() || !sendsValue)
            m_indicator = SQL_NULL_DATA;
    }

    void fillText()
    {
        const std::u16string text = m_param->value.toString().toStdU16String();
        const qsizetype chars = qsizetype(text.size());
        const qsizetype capacity =
            isOutput(m_param->direction) ? std::max<qsizetype>(chars, m_param->size > 0 ? m_param->size : kDefaultOutputChars)
                                         : chars;
        m_buffer.assign(size_t(capacity + 1) * sizeof(char16_t), 0);
        std::memcpy(m_buffer.data(), text.data(), text.size() * sizeof(char16_t));
        m_indicator = SQLLEN(text.size() * sizeof(char16_t));
        m_cType = SQL_C_WCHAR;
        const bool wide = m_type == FieldType::WideString || m_type == FieldType::WideMemo;
        const bool longText = m_type == FieldType::Memo || m_type == FieldType::WideMemo || capacity > kMaxShortChars;
        m_sqlType = longText ? (wide ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR) : (wide ? SQL_WVARCHAR : SQL_VARCHAR);
        m_columnSize = SQLULEN(std::max<qsizetype>(capacity, 1));
    }

    void fillBinary()
    {
        const QByteArray bytes = m_param->value.toByteArray();
        const qsizetype capacity =
            isOutput(m_param->direction)
                ? std::max<qsizetype>(bytes.size(), m_param->size > 0 ? m_param->size : kDefaultOutputBytes)
                : bytes.size();
        m_buffer.assign(size_t(std::max<qsizetype>(capacity, 1)), 0);
        std::memcpy(m_buffer.data(), bytes.constData(), size_t(bytes.size()));
        m_indicator = SQLLEN(bytes.size());
        m_cType = SQL_C_BINARY;
        m_sqlType = capacity > kMaxShortBytes ? SQL_LONGVARBINARY : SQL_VARBINARY;
        m_columnSize = SQLULEN(std::max<qsizetype>(capacity, 1));
    }

    template <class T> T load() const
    {
        T v{};
        std::memcpy(&v, m_buffer.data(), sizeof(T));
        return v;
    }

    QVariant value() const
    {
        switch (m_cType) {
        case SQL_C_BIT: return bool(load<SQLCHAR>());
        case SQL_C_SSHORT: return int(load<SQLSMALLINT>());
        case SQL_C_SLONG: return int(load<SQLINTEGER>());
        case SQL_C_SBIGINT: return qlonglong(load<SQLBIGINT>());
        case SQL_C_DOUBLE: return load<SQLDOUBLE>();
        case SQL_C_TYPE_TIMESTAMP: return fromTimestamp(load<SQL_TIMESTAMP_STRUCT>(), m_type);
        case SQL_C_BINARY:
            return QByteArray(m_buffer.data(), qsizetype(std::min<SQLLEN>(m_indicator, SQLLEN(m_buffer.size()))));
        default: {
            const auto maxChars = SQLLEN(m_buffer.size() / sizeof(char16_t)) - 1;
            const SQLLEN chars = std::min<SQLLEN>(m_indicator / SQLLEN(sizeof(char16_t)), maxChars);
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(m_buffer.data()), chars);
        }
        }
    }

    Parameter* m_param;
    FieldType m_type = FieldType::Unknown;
    SQLSMALLINT m_cType = SQL_C_WCHAR;
    SQLSMALLINT m_sqlType = SQL_WVARCHAR;
    SQLULEN m_columnSize = 0;
    SQLSMALLINT m_decimals = 0;
    std::vector<char> m_buffer;
    SQLLEN m_indicator = 0;
};

// ---- result columns ----

FieldType fieldTypeOf(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_BIT: return FieldType::Boolean;
    case SQL_TINYINT:
    case SQL_SMALLINT: return FieldType::SmallInt;
    case SQL_INTEGER: return FieldType::Integer;
    case SQL_BIGINT: return FieldType::BigInt;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return FieldType::Float;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return FieldType::Decimal;
    case SQL_CHAR:
    case SQL_VARCHAR: return FieldType::String;
    case SQL_LONGVARCHAR: return FieldType::Memo;
    case SQL_WCHAR:
    case SQL_WVARCHAR: return FieldType::WideString;
    case SQL_WLONGVARCHAR: return FieldType::WideMemo;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
    case SQL_DATETIME: return FieldType::DateTime;
    case SQL_TYPE_DATE: return FieldType::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME: return FieldType::Time;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return FieldType::Blob;
    case SQL_GUID: return FieldType::Guid;
    default: return FieldType::Unknown;
    }
}

class Fetcher {
public:
    Fetcher(SQLHSTMT stmt, const QString& source) : m_stmt(stmt), m_source(source) {}

    RecordSetPtr fetchAll(SQLSMALLINT columns)
    {
        auto set = std::make_shared<RecordSet>();
        for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c)
            set->fields.append(describe(c));
        for (;;) {
            const SQLRETURN rc = SQLFetch(m_stmt);
            if (rc == SQL_NO_DATA)
                break;
            check(rc, SQL_HANDLE_STMT, m_stmt, m_source);
            std::vector<QVariant> row;
            row.reserve(size_t(columns));
            for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c)
                row.push_back(read(c, set->fields.at(c - 1).type));
            set->rows.push_back(std::move(row));
        }
        return set;
    }

private:
    FieldDef describe(SQLUSMALLINT column)
    {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT sqlType = 0;
        SQLULEN size = 0;
        SQLSMALLINT decimals = 0;
        SQLSMALLINT nullable = 0;
        check(SQLDescribeColW(m_stmt, column, name, SQLSMALLINT(std::size(name)), &nameLength, &sqlType, &size,
                              &decimals, &nullable),
              SQL_HANDLE_STMT, m_stmt, m_source);
        FieldDef def;
        def.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(name),
                                      std::min<qsizetype>(nameLength, qsizetype(std::size(name)) - 1));
        def.type = fieldTypeOf(sqlType);
        def.size = int(std::min<SQLULEN>(size, SQLULEN(INT_MAX)));
        if (def.type == FieldType::Decimal)
            def.scale = decimals;
        return def;
    }

    template <class T> std::optional<T> fixed(SQLUSMALLINT column, SQLSMALLINT cType)
    {
        T v{};
        SQLLEN indicator = 0;
        check(SQLGetData(m_stmt, column, cType, &v, sizeof(T), &indicator), SQL_HANDLE_STMT, m_stmt, m_source);
        if (indicator == SQL_NULL_DATA)
            return std::nullopt;
        return v;
    }

    template <class T> QVariant fixedVariant(SQLUSMALLINT column, SQLSMALLINT cType)
    {
        const auto v = fixed<T>(column, cType);
        return v ? QVariant::fromValue(*v) : QVariant();
    }

    // Long values arrive in pieces; terminator is the size of the driver's
    // closing zero (2 for wide text, 0 for binary).
    std::optional<QByteArray> chunked(SQLUSMALLINT column, SQLSMALLINT cType, SQLLEN terminator)
    {
        QByteArray out;
        std::vector<char> chunk(static_cast<size_t>(kChunkBytes));
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc = SQLGetData(m_stmt, column, cType, chunk.data(), kChunkBytes, &indicator);
            if (rc == SQL_NO_DATA)
                break;
            check(rc, SQL_HANDLE_STMT, m_stmt, m_source);
            if (indicator == SQL_NULL_DATA)
                return std::nullopt;
            const SQLLEN room = kChunkBytes - terminator;
            const bool more = rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room);
            out.append(chunk.data(), qsizetype(more ? room : std::min(indicator, room)));
            if (!more)
                break;
        }
        return out;
    }

    QVariant read(SQLUSMALLINT column, FieldType type)
    {
        switch (type) {
        case FieldType::Boolean: {
            const auto v = fixed<SQLCHAR>(column, SQL_C_BIT);
            return v ? QVariant(*v != 0) : QVariant();
        }
        case FieldType::SmallInt: {
            const auto v = fixed<SQLSMALLINT>(column, SQL_C_SSHORT);
            return v ? QVariant(int(*v)) : QVariant();
        }
        case FieldType::Integer: return fixedVariant<SQLINTEGER>(column, SQL_C_SLONG);
        case FieldType::BigInt: return fixedVariant<qlonglong>(column, SQL_C_SBIGINT);
        case FieldType::Float: return fixedVariant<double>(column, SQL_C_DOUBLE);
        case FieldType::Currency:
        case FieldType::Decimal: {
            // Read as the driver's text: a double would lose the digits past its fifteenth.
            const QVariant text = wideText(column);
            return text.isNull() ? text : decimalVariant(text.toString());
        }
        case FieldType::DateTime:
        case FieldType::Date:
        case FieldType::Time: {
            const auto v = fixed<SQL_TIMESTAMP_STRUCT>(column, SQL_C_TYPE_TIMESTAMP);
            return v ? fromTimestamp(*v, type) : QVariant();
        }
        case FieldType::Blob: {
            const auto v = chunked(column, SQL_C_BINARY, 0);
            return v ? QVariant(*v) : QVariant();
        }
        default:
            return wideText(column);
        }
    }

    QVariant wideText(SQLUSMALLINT column)
    {
        const auto v = chunked(column, SQL_C_WCHAR, SQLLEN(sizeof(char16_t)));
        if (!v)
            return QVariant();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(v->constData()), v->size() / qsizetype(sizeof(char16_t)));
    }

    SQLHSTMT m_stmt;
    const QString& m_source;
};

}  // namespace

ExecResult runStatement(SQLHDBC dbc, const QString& source, const QString& sql,
                        const std::vector<Parameter*>& markers, int timeoutSeconds)
{
    StmtHandle stmt(dbc, SQL_HANDLE_DBC, source);
    if (timeoutSeconds > 0)
        SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(timeoutSeconds)), 0);

    std::u16string text = toSqlWide(sql);
    check(SQLPrepareW(stmt.get(), sqlWide(text), SQL_NTS), SQL_HANDLE_STMT, stmt.get(), source);

    std::vector<Slot> bound;
    bound.reserve(markers.size());
    for (Parameter* p : markers)
        bound.emplace_back(p);
    for (size_t i = 0; i < bound.size(); ++i)
        bound[i].bind(stmt.get(), SQLUSMALLINT(i + 1), source);

    check(SQLExecute(stmt.get()), SQL_HANDLE_STMT, stmt.get(), source);

    // Output values are sent after the last result, so every result is read first.
    ExecResult result;
    Fetcher fetcher(stmt.get(), source);
    for (;;) {
        SQLSMALLINT columns = 0;
        check(SQLNumResultCols(stmt.get(), &columns), SQL_HANDLE_STMT, stmt.get(), source);
        if (columns > 0 && !result.rows) {
            result.rows = fetcher.fetchAll(columns);
        } else if (columns == 0 && result.rowsAffected < 0) {
            SQLLEN count = -1;
            if (succeeded(SQLRowCount(stmt.get(), &count)) && count >= 0)
                result.rowsAffected = count;
        }
        const SQLRETURN rc = SQLMoreResults(stmt.get());
        if (rc == SQL_NO_DATA)
            break;
        check(rc, SQL_HANDLE_STMT, stmt.get(), source);
    }
    for (const Slot& slot : bound)
        slot.readBack();
    return result;
}

}  // namespace tamme::db::odbc
