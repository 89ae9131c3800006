#include "db/Database.h"

#include "db/Driver.h"
#include "db/SqlTokenizer.h"

namespace tamme::db {

namespace {

QString paramKey(const QString& name)
{
    QString key = name.trimmed();
    while (key.startsWith(QLatin1Char('@')) || key.startsWith(QLatin1Char(':')))
        key.remove(0, 1);
    return key;
}

bool sameParamName(const QString& a, const QString& b)
{
    return paramKey(a).compare(paramKey(b), Qt::CaseInsensitive) == 0;
}

bool valuesEqual(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
    return QVariant::compare(a, b) == QPartialOrdering::Equivalent;
}

}  // namespace

// ---- DbException ----------------------------------------------------------

QVariant decimalVariant(QString digits)
{
    digits = digits.trimmed();
    // Some drivers write a value below one without its leading zero (".50").
    if (digits.startsWith(QLatin1Char('.')))
        digits.prepend(QLatin1Char('0'));
    else if (digits.startsWith(QLatin1String("-.")))
        digits.insert(1, QLatin1Char('0'));
    qsizetype first = -1;  // the first significant digit
    qsizetype last = -1;   // the last one: trailing zeros after the point are none
    bool point = false;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const QChar c = digits.at(i);
        if (c == QLatin1Char('.') && !point) {
            point = true;
        } else if (c.isDigit()) {
            if (first < 0 && c != QLatin1Char('0'))
                first = i;
            if (first >= 0 && (!point || c != QLatin1Char('0')))
                last = i;
        } else if (i > 0 || (c != QLatin1Char('-') && c != QLatin1Char('+'))) {
            return digits;
        }
    }
    bool number = false;
    const double value = digits.toDouble(&number);
    if (!number)
        return digits;
    const qsizetype dot = first < 0 ? -1 : digits.indexOf(QLatin1Char('.'), first);
    const qsizetype significant = first < 0 ? 0 : last - first + 1 - (dot >= 0 && dot < last ? 1 : 0);
    return significant <= 15 ? QVariant(value) : QVariant(digits);
}

DbException::DbException(QList<DbError> errors)
    : std::runtime_error(errors.isEmpty() ? std::string("andmebaasi viga") : errors.first().text.toStdString())
    , m_errors(std::move(errors))
{
    if (m_errors.isEmpty())
        m_errors.append(DbError{QStringLiteral("HY000"), 0, QStringLiteral("andmebaasi viga"), QString()});
}

DbException::DbException(const QString& text, const QString& sqlState, int nativeError)
    : DbException(QList<DbError>{DbError{sqlState.isEmpty() ? QStringLiteral("HY000") : sqlState, nativeError, text, QStringLiteral("tamme.db")}})
{
}

QString DbException::message() const
{
    return m_errors.first().text;
}

int DbException::nativeError() const
{
    for (const DbError& e : m_errors)
        if (e.nativeError != 0)
            return e.nativeError;
    return 0;
}

bool DbException::isLostConnection() const
{
    for (const DbError& e : m_errors)
        if (e.sqlState == QLatin1String("08S01") || e.sqlState == QLatin1String("08003")
            || e.sqlState == QLatin1String("08007"))
            return true;
    return false;
}

// ---- Parameters -----------------------------------------------------------

Parameter& Parameters::add(const QString& name, FieldType type, ParamDirection direction, int size)
{
    Parameter p;
    p.name = name;
    p.type = type;
    p.direction = direction;
    p.size = size;
    m_items.push_back(p);
    return m_items.back();
}

Parameter* Parameters::find(const QString& name)
{
    for (Parameter& p : m_items)
        if (sameParamName(p.name, name))
            return &p;
    return nullptr;
}

const Parameter* Parameters::find(const QString& name) const
{
    for (const Parameter& p : m_items)
        if (sameParamName(p.name, name))
            return &p;
    return nullptr;
}

Parameter& Parameters::byName(const QString& name)
{
    Parameter* p = find(name);
    if (!p)
        throw DbException(QStringLiteral("Parameetrit '%1' ei leitud").arg(name));
    return *p;
}

QVariant Parameters::value(const QString& name) const
{
    const Parameter* p = find(name);
    return p ? p->value : QVariant();
}

void Parameters::setValue(const QString& name, const QVariant& value)
{
    byName(name).value = value;
}

// ---- Rows -----------------------------------------------------------------

void Rows::push_back(const std::vector<QVariant>& row)
{
    if (m_count > 0 && row.size() != m_columns)
        throw std::invalid_argument("a row of another width than the set's");
    m_cells.append(QList<QVariant>(row.begin(), row.end()));
    m_columns = row.size();
    ++m_count;
}

void Rows::endRow()
{
    const size_t width = size_t(m_cells.size()) - m_count * m_columns;
    if (m_count > 0 && width != m_columns) {
        m_cells.resize(qsizetype(m_count * m_columns));
        throw std::invalid_argument("a row of another width than the set's");
    }
    m_columns = width;
    ++m_count;
}

// ---- RecordSet ------------------------------------------------------------

int RecordSet::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---- Connection -----------------------------------------------------------

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

template <class F> auto Connection::runCommand(F&& f) -> decltype(f())
{
    if (!connected()) {
        const DbException e(QStringLiteral("Toiming pole lubatud, kui andmestik on suletud."),
                            QStringLiteral("08003"));
        m_errors = e.errors();
        throw e;
    }
    if (onWillExecute)
        onWillExecute();
    try {
        auto result = f();
        if (onExecuteComplete)
            onExecuteComplete();
        return result;
    } catch (const DbException& e) {
        m_errors = e.errors();
        if (onExecuteComplete)
            onExecuteComplete();
        throw;
    }
}

void Connection::open()
{
    if (connected())
        return;
    m_errors.clear();
    ConnectRequest request;
    request.connectionString = m_connectionString;
    request.commandTimeoutSeconds = m_commandTimeout;
    try {
        if (onWillConnect)
            onWillConnect(request);
        std::shared_ptr<Driver> driver = createDriver(request.connectionString);
        openDriver(driver, request);
        m_driver = std::move(driver);
        m_transactionLevel = 0;
    } catch (const DbException& e) {
        m_errors = e.errors();
        throw;
    }
    if (!onAfterConnect)
        return;
    try {
        onAfterConnect();
    } catch (const DbException& e) {
        // What has to happen after every connect did not: the open fails.
        const QList<DbError> errors = e.errors();
        close();
        m_errors = errors;
        throw;
    } catch (...) {
        close();
        throw;
    }
}

void Connection::openDriver(const std::shared_ptr<Driver>& driver, const ConnectRequest& request)
{
    if (!connectRunner) {
        driver->open(request, m_connectionTimeout);
        return;
    }
    connectRunner([driver, request, timeout = m_connectionTimeout] { driver->open(request, timeout); });
}

void Connection::close()
{
    if (!m_driver)
        return;
    if (m_driver->isOpen() && onBeforeDisconnect) {
        try {
            onBeforeDisconnect();
        } catch (...) {
            // Closing must go on whatever the handler does.
        }
    }
    try {
        m_driver->close();
    } catch (...) {
    }
    m_driver.reset();
    m_transactionLevel = 0;
}

bool Connection::connected() const
{
    return m_driver && m_driver->isOpen();
}

void Connection::beginTransaction()
{
    runCommand([this] {
        m_driver->beginTransaction();
        return ++m_transactionLevel;
    });
}

void Connection::commitTransaction()
{
    runCommand([this] {
        m_driver->commitTransaction();
        m_transactionLevel = std::max(0, m_transactionLevel - 1);
        return 0;
    });
}

void Connection::rollbackTransaction()
{
    runCommand([this] {
        m_transactionLevel = std::max(0, m_transactionLevel - 1);
        m_driver->rollbackTransaction();
        return 0;
    });
}

RecordSetPtr Connection::execute(const QString& sql, Parameters& params, qint64* rowsAffected)
{
    return runCommand([&] {
        ExecResult r = m_driver->execute(sql, params, m_commandTimeout);
        if (rowsAffected)
            *rowsAffected = r.rowsAffected;
        return r.rows;
    });
}

void Connection::executeBatch(const QString& sql, BatchAnswers& answers)
{
    runCommand([&] {
        Parameters none;
        return m_driver->executeAnswering(sql, none, m_commandTimeout, answers);
    });
}

RecordSetPtr Connection::callProcedure(const QString& name, Parameters& params, bool wantRows)
{
    return runCommand([&] {
        ExecResult r = m_driver->callProcedure(name, params, m_commandTimeout);
        if (wantRows && !r.rows)
            throw DbException(QStringLiteral("Protseduur '%1' ei tagastanud andmestikku").arg(name));
        return r.rows;
    });
}

// ---- Query ----------------------------------------------------------------

Query::Query(Connection* connection) : m_connection(connection) {}

Query::~Query() = default;

void Query::setSql(const QString& sql)
{
    close();
    m_sql = sql;
    Parameters fresh;
    for (const QString& name : sqlParameterNames(sql)) {
        const Parameter* old = m_params.find(name);
        if (old) {
            Parameter kept = *old;
            kept.name = name;
            fresh.add(name, kept.type, kept.direction, kept.size).value = kept.value;
        } else {
            fresh.add(name);
        }
    }
    m_params = std::move(fresh);
}

static Connection& requireConnection(Connection* connection)
{
    if (!connection)
        throw DbException(QStringLiteral("Andmestikul puudub ühendus või ühendusstring"));
    return *connection;
}

void Query::open()
{
    close();
    RecordSetPtr rows = requireConnection(m_connection).execute(m_sql, m_params, nullptr);
    if (!rows)
        throw DbException(QStringLiteral("Käsk ei tagastanud andmestikku"));
    attach(std::move(rows));
}

qint64 Query::execSql()
{
    close();
    qint64 affected = -1;
    requireConnection(m_connection).execute(m_sql, m_params, &affected);
    return affected;
}

void Query::close()
{
    m_rows.reset();
    m_pos = -1;
}

void Query::attach(RecordSetPtr rows)
{
    m_rows = std::move(rows);
    m_pos = m_rows && !m_rows->rows.empty() ? 0 : -1;
}

int Query::recordCount() const
{
    return m_rows ? int(m_rows->rows.size()) : 0;
}

bool Query::eof() const
{
    return m_pos < 0 || m_pos >= recordCount();
}

bool Query::bof() const
{
    return m_pos <= 0;
}

void Query::first()
{
    m_pos = recordCount() > 0 ? 0 : -1;
}

void Query::next()
{
    if (m_pos >= 0 && m_pos < recordCount())
        ++m_pos;
}

void Query::prior()
{
    if (m_pos > 0)
        --m_pos;
}

void Query::last()
{
    m_pos = recordCount() - 1;
}

void Query::moveTo(int row)
{
    if (row < 0 || row >= recordCount())
        throw DbException(QStringLiteral("Rida %1 on väljaspool andmestikku").arg(row));
    m_pos = row;
}

bool Query::locate(const QString& field, const QVariant& value)
{
    if (!m_rows)
        return false;
    const int col = m_rows->fieldIndex(field);
    if (col < 0)
        throw DbException(QStringLiteral("Välja '%1' ei leitud").arg(field));
    for (int r = 0; r < recordCount(); ++r) {
        if (valuesEqual(m_rows->rows[size_t(r)][size_t(col)], value)) {
            m_pos = r;
            return true;
        }
    }
    return false;
}

const QList<FieldDef>& Query::fieldDefs() const
{
    static const QList<FieldDef> none;
    return m_rows ? m_rows->fields : none;
}

bool Query::hasField(const QString& name) const
{
    return m_rows && m_rows->fieldIndex(name) >= 0;
}

QVariant Query::value(const QString& name) const
{
    const int col = m_rows ? m_rows->fieldIndex(name) : -1;
    if (col < 0)
        throw DbException(QStringLiteral("Välja '%1' ei leitud").arg(name));
    return value(col);
}

QVariant Query::value(int column) const
{
    if (!m_rows || column < 0 || column >= m_rows->fields.size())
        throw DbException(QStringLiteral("Välja indeks %1 on väljaspool andmestikku").arg(column));
    if (eof())
        throw DbException(QStringLiteral("Andmestikul pole jooksvat kirjet."));
    return m_rows->rows[size_t(m_pos)][size_t(column)];
}

// ---- StoredProc -----------------------------------------------------------

void StoredProc::open()
{
    close();
    attach(requireConnection(m_connection).callProcedure(m_procedure, m_params, true));
}

void StoredProc::execProc()
{
    close();
    requireConnection(m_connection).callProcedure(m_procedure, m_params, false);
}

}  // namespace tamme::db
