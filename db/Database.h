#pragma once
// The program's database layer: one connection per thread, datasets with
// ":Name" parameters, stored procedures with directed parameters, fields
// read by name ignoring letter case, and the driver's error list after every
// failure. A connection string whose Data Source is "(embedded)" selects the
// embedded database; any other goes through ODBC.

#include "platform/RaisedStack.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace tamme::db {

class Driver;

// One record of a connection's error list.
struct DbError {
    QString sqlState;
    int nativeError = 0;
    QString text;
    QString source;
};

// Raised by every failing database call; carries the whole error list.
// what() is the text of the first record (the driver's main message).
class DbException : public std::runtime_error, public platform::RaisedStack {
public:
    explicit DbException(QList<DbError> errors);
    DbException(const QString& text, const QString& sqlState = QString(), int nativeError = 0);
    const QList<DbError>& errors() const { return m_errors; }
    QString message() const;
    int nativeError() const;  // first non-zero native number, or 0
    bool isLostConnection() const;  // by SQLSTATE (08S01, 08003, 08007)
private:
    QList<DbError> m_errors;
};

enum class FieldType {
    Unknown, Boolean, SmallInt, Integer, BigInt, Float, Currency, Decimal,
    String, WideString, Memo, WideMemo, DateTime, Date, Time, Blob, Guid
};

enum class ParamDirection { Input, Output, InputOutput, ReturnValue };

struct Parameter {
    QString name;           // as written, without the leading ':' ("@Kuupaev", "Nimi")
    FieldType type = FieldType::Unknown;  // Unknown: taken from the value
    ParamDirection direction = ParamDirection::Input;
    int size = 0;           // text length for output texts, 0 = driver default
    QVariant value;         // a null QVariant is SQL Null
};

// Ordered parameter collection; names compared ignoring case.
class Parameters {
public:
    Parameter& add(const QString& name, FieldType type = FieldType::Unknown,
                   ParamDirection direction = ParamDirection::Input, int size = 0);
    Parameter* find(const QString& name);
    const Parameter* find(const QString& name) const;
    Parameter& byName(const QString& name);  // throws DbException when missing
    QVariant value(const QString& name) const;
    void setValue(const QString& name, const QVariant& value);  // throws when missing
    int count() const { return int(m_items.size()); }
    Parameter& at(int i) { return m_items.at(size_t(i)); }
    const Parameter& at(int i) const { return m_items.at(size_t(i)); }
    void clear() { m_items.clear(); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
private:
    std::vector<Parameter> m_items;
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0;
    int scale = 0;  // Decimal and Currency: the digits after the point (money: 4)
};

// A decimal, numeric or money value as both drivers deliver it: a double
// where a double holds every digit (15 significant digits or fewer), else the
// exact digits as text ("12345678901234567891.00"), which toDouble() and
// toLongLong() still read. Text that is no number stays text.
QVariant decimalVariant(QString digits);

// The rows of a result set, read like a vector of rows. Their cells lie one
// after another in one block: a list of thousands of rows is one allocation,
// not one per row, and it goes back to the allocator in one piece.
class Rows {
public:
    using Row = std::span<const QVariant>;
    using MutableRow = std::span<QVariant>;

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    size_t columns() const { return m_columns; }

    Row operator[](size_t row) const { return {m_cells.constData() + row * m_columns, m_columns}; }
    MutableRow operator[](size_t row) { return {m_cells.data() + row * m_columns, m_columns}; }
    Row front() const { return (*this)[0]; }
    Row back() const { return (*this)[m_count - 1]; }

    // A row whose cells are made as a std::vector<QVariant> would be made of
    // the arguments: {cells...}, or a count of Nulls. Every row of a set has
    // the first row's width; another width throws std::invalid_argument.
    void push_back(const std::vector<QVariant>& row);
    template <class... Args> void emplace_back(Args&&... args)
    {
        push_back(std::vector<QVariant>(std::forward<Args>(args)...));
    }

    // Builds a row in place: its cells one by one, then endRow().
    template <class... Args> void appendCell(Args&&... args) { m_cells.emplace_back(std::forward<Args>(args)...); }
    const QVariant& lastCell() const { return m_cells.back(); }
    void endRow();

    class const_iterator {
    public:
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const_iterator(const Rows* rows, size_t row) : m_rows(rows), m_row(row) {}
        Row operator*() const { return (*m_rows)[m_row]; }
        const_iterator& operator++() { ++m_row; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++m_row; return old; }
        bool operator==(const const_iterator& other) const { return m_row == other.m_row; }
    private:
        const Rows* m_rows = nullptr;
        size_t m_row = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_count}; }

private:
    // A QList, not a std::vector: it grows by reallocating its block, as
    // QVariant may be moved bytewise, instead of moving every cell over.
    QList<QVariant> m_cells;
    size_t m_columns = 0;
    size_t m_count = 0;
};

// A fully fetched result set. Shared so that a set opened on one thread can
// be handed to a dataset on another.
struct RecordSet {
    QList<FieldDef> fields;
    Rows rows;
    int fieldIndex(const QString& name) const;  // ignoring case, -1 when missing
};
using RecordSetPtr = std::shared_ptr<const RecordSet>;

// One answer of a batch, in the order its statements gave them: a result
// set, the rows a statement changed, or a message (PRINT, and RAISERROR of
// severity 10 or less), as the server sends them to a script tool.
struct BatchAnswer {
    enum class Kind { Rows, Changed, Message };
    Kind kind = Kind::Rows;
    RecordSetPtr rows;  // Rows
    qint64 count = -1;  // Rows: how many, -1 under SET NOCOUNT ON; Changed: the rows changed
    QString text;       // Message
};
using BatchAnswers = std::vector<BatchAnswer>;

// What the will-connect event may change before the driver connects.
struct ConnectRequest {
    QString connectionString;
    QString userId;
    QString password;
    QString newPassword;  // non-empty: change the password while connecting
    // The connection's command time-out: drivers also bound with it the
    // requests that are no command (commit, rollback). 0: no bound.
    int commandTimeoutSeconds = 0;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setConnectionString(const QString& text) { m_connectionString = text; }
    const QString& connectionString() const { return m_connectionString; }
    void setCommandTimeout(int seconds) { m_commandTimeout = seconds; }
    int commandTimeout() const { return m_commandTimeout; }
    void setConnectionTimeout(int seconds) { m_connectionTimeout = seconds; }
    int connectionTimeout() const { return m_connectionTimeout; }

    // Events, in the order they fire. Any of them may be empty.
    std::function<void(ConnectRequest&)> onWillConnect;
    std::function<void()> onAfterConnect;
    std::function<void()> onBeforeDisconnect;
    std::function<void()> onWillExecute;      // before each command
    std::function<void()> onExecuteComplete;  // after each command, also a failed one

    // Runs the driver's connect, which can block for the whole login time-out.
    // Empty: on the calling thread. A runner may run it elsewhere and wait;
    // when it stops waiting it throws, and the call it was given keeps the
    // driver until the connect returns.
    std::function<void(std::function<void()> connect)> connectRunner;

    void open();   // throws DbException; the error list stays in errors()
    void close();  // runs onBeforeDisconnect when open; never throws
    bool connected() const;

    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    bool inTransaction() const { return m_transactionLevel > 0; }

    // The error list of the last failed call on this connection.
    const QList<DbError>& errors() const { return m_errors; }
    void clearErrors() { m_errors.clear(); }

    // Runs a statement or procedure call for a dataset; used by Query and StoredProc.
    RecordSetPtr execute(const QString& sql, Parameters& params, qint64* rowsAffected);
    RecordSetPtr callProcedure(const QString& name, Parameters& params, bool wantRows);
    // Runs a batch for a script tool: each answer is appended to answers as
    // it comes, so those before a failing statement are there too.
    void executeBatch(const QString& sql, BatchAnswers& answers);

    // The driver for tests that inject faults; null while closed.
    Driver* driver() const { return m_driver.get(); }

private:
    template <class F> auto runCommand(F&& f) -> decltype(f());
    void openDriver(const std::shared_ptr<Driver>& driver, const ConnectRequest& request);
    QString m_connectionString;
    int m_commandTimeout = 30;
    int m_connectionTimeout = 15;
    int m_transactionLevel = 0;
    std::shared_ptr<Driver> m_driver;
    QList<DbError> m_errors;
};

// A dataset over a SQL statement with ":Name" parameters. Rows are fetched
// whole on open(); the cursor moves over them.
class Query {
public:
    explicit Query(Connection* connection = nullptr);
    virtual ~Query();

    void setConnection(Connection* connection) { m_connection = connection; }
    Connection* connection() const { return m_connection; }

    // Setting the text parses its ":Name" parameters into params(), keeping the
    // values of parameters whose names stay.
    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }
    Parameters& params() { return m_params; }
    const Parameters& params() const { return m_params; }

    virtual void open();   // needs a result set; throws DbException
    qint64 execSql();      // a command; returns rows affected
    void close();
    bool isOpen() const { return bool(m_rows); }

    // Puts an already fetched result set in place (opened elsewhere).
    void attach(RecordSetPtr rows);
    RecordSetPtr recordSet() const { return m_rows; }

    bool eof() const;
    bool bof() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recordCount() const;
    int recNo() const { return m_pos; }  // 0-based, -1 when empty
    void first();
    void next();
    void prior();
    void last();
    void moveTo(int row);
    // Moves to the first row whose field equals value (ignoring case for texts).
    bool locate(const QString& field, const QVariant& value);

    const QList<FieldDef>& fieldDefs() const;
    bool hasField(const QString& name) const;
    // Current row's value; a null QVariant for SQL Null. Throws DbException
    // "Välja 'X' ei leitud" when the result has no such column.
    QVariant value(const QString& name) const;
    QVariant value(int column) const;
    bool isNull(const QString& name) const { return value(name).isNull(); }

protected:
    Connection* m_connection = nullptr;
    QString m_sql;
    Parameters m_params;
    RecordSetPtr m_rows;
    int m_pos = -1;
};

// A stored procedure; its parameters are declared by the caller (or left
// empty), with directions. Output values are in params() after the call.
class StoredProc : public Query {
public:
    explicit StoredProc(Connection* connection = nullptr) : Query(connection) {}
    void setProcedureName(const QString& name) { m_procedure = name; }
    const QString& procedureName() const { return m_procedure; }
    void open() override;  // the procedure's first result set
    void execProc();       // no result set needed
private:
    QString m_procedure;
};

}  // namespace tamme::db
