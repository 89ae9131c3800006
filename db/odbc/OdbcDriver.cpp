#include "db/odbc/OdbcDriver.h"

#include "db/SqlTokenizer.h"
#include "db/odbc/OdbcConnectionString.h"
#include "db/odbc/OdbcHandles.h"
#include "db/odbc/OdbcStatement.h"

#include <QRegularExpression>

#include <cstring>

namespace tamme::db {

namespace {

using namespace odbc;

// Microsoft's driver takes the current password through this attribute while
// PWD carries the new one.
constexpr SQLINTEGER kSqlCoptSsOldPwd = 1226;
const QString kManagerSource = QStringLiteral("ODBC");

bool driverRegistered(SQLHENV env, const QString& name)
{
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLWCHAR description[512] = {};
        SQLWCHAR attributes[2048] = {};
        SQLSMALLINT descriptionLength = 0;
        SQLSMALLINT attributesLength = 0;
        const SQLRETURN rc = SQLDriversW(env, direction, description, SQLSMALLINT(std::size(description)),
                                         &descriptionLength, attributes, SQLSMALLINT(std::size(attributes)),
                                         &attributesLength);
        if (!succeeded(rc))
            return false;
        if (QString::fromUtf16(reinterpret_cast<const char16_t*>(description)).compare(name, Qt::CaseInsensitive) == 0)
            return true;
        direction = SQL_FETCH_NEXT;
    }
}

// Secrets in connection strings do not outlive the call that needs them.
void wipe(std::u16string& text)
{
    explicit_bzero(text.data(), text.size() * sizeof(char16_t));
}

bool isLostConnection(const DbException& e)
{
    return e.isLostConnection();
}

QString procedureName(const QString& name)
{
    QString proc = name.trimmed();
    // Version 1 is the procedure itself; the call escape has no place for ";1".
    if (proc.endsWith(QLatin1String(";1")))
        proc.chop(2);
    static const QRegularExpression valid(QStringLiteral(R"(^[\w.\[\]#$@ ]+$)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    if (!valid.match(proc).hasMatch())
        throw DbException(QStringLiteral("Invalid procedure name '%1'").arg(name), QStringLiteral("42000"));
    return proc;
}

class OdbcDriver final : public Driver {
public:
    ~OdbcDriver() override { close(); }

    void open(const ConnectRequest& request, int loginTimeoutSeconds) override
    {
        close();
        m_env = EnvHandle(nullptr, SQL_HANDLE_ENV, kManagerSource);
        check(SQLSetEnvAttr(m_env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, m_env.get(), kManagerSource);
        m_dbc = DbcHandle(m_env.get(), SQL_HANDLE_ENV, kManagerSource);
        const SQLHENV env = m_env.get();
        OdbcTarget target = toOdbcTarget(request, [env](const QString& name) { return driverRegistered(env, name); });
        m_source = target.driverName;
        if (loginTimeoutSeconds > 0)
            SQLSetConnectAttr(m_dbc.get(), SQL_ATTR_LOGIN_TIMEOUT,
                              reinterpret_cast<SQLPOINTER>(SQLULEN(loginTimeoutSeconds)), 0);
        if (target.oldPassword)
            setOldPassword(*target.oldPassword);
        connect(target.connectionString);
        m_open = true;
    }

    void close() override
    {
        if (m_open && m_transactionDepth > 0)
            SQLEndTran(SQL_HANDLE_DBC, m_dbc.get(), SQL_ROLLBACK);
        if (m_open)
            SQLDisconnect(m_dbc.get());
        m_open = false;
        m_transactionDepth = 0;
        m_dbc.reset();
        m_env.reset();
    }

    bool isOpen() const override { return m_open; }

    ExecResult execute(const QString& sql, Parameters& params, int timeoutSeconds) override
    {
        requireOpen();
        std::vector<Parameter*> markers;
        const QString odbcSql = replaceSqlParameters(sql, [&](const QString& name) {
            markers.push_back(&params.byName(name));
            return QStringLiteral("?");
        });
        return guarded([&] { return runStatement(m_dbc.get(), m_source, odbcSql, markers, timeoutSeconds); });
    }

    ExecResult callProcedure(const QString& name, Parameters& params, int timeoutSeconds) override
    {
        requireOpen();
        Parameter internalReturn;
        internalReturn.type = FieldType::Integer;
        internalReturn.direction = ParamDirection::ReturnValue;
        std::vector<Parameter*> markers{&internalReturn};
        for (Parameter& p : params) {
            if (p.direction == ParamDirection::ReturnValue)
                markers.front() = &p;
            else
                markers.push_back(&p);
        }
        QStringList placeholders;
        for (size_t i = 1; i < markers.size(); ++i)
            placeholders << QStringLiteral("?");
        QString call = QStringLiteral("{? = call ") + procedureName(name);
        if (!placeholders.isEmpty())
            call += QLatin1Char('(') + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
        call += QLatin1Char('}');
        return guarded([&] { return runStatement(m_dbc.get(), m_source, call, markers, timeoutSeconds); });
    }

    void beginTransaction() override
    {
        requireOpen();
        if (m_transactionDepth == 0)
            setAutoCommit(false);
        ++m_transactionDepth;
    }

    void commitTransaction() override { endTransaction(SQL_COMMIT); }
    void rollbackTransaction() override { endTransaction(SQL_ROLLBACK); }

private:
    void requireOpen() const
    {
        if (!m_open)
            throw DbException(QStringLiteral("Connection is closed"), QStringLiteral("08003"));
    }

    template <class F> auto guarded(F&& f) -> decltype(f())
    {
        try {
            return f();
        } catch (const DbException& e) {
            if (isLostConnection(e))
                close();
            throw;
        }
    }

    void setOldPassword(const QString& oldPassword)
    {
        if (m_source != QLatin1String(kMicrosoftDriver))
            throw DbException(QStringLiteral("Changing the password while connecting needs the driver \"%1\"")
                                  .arg(QLatin1String(kMicrosoftDriver)),
                              QStringLiteral("HYC00"));
        std::u16string text = toSqlWide(oldPassword);
        const SQLRETURN rc = SQLSetConnectAttrW(m_dbc.get(), kSqlCoptSsOldPwd, sqlWide(text), SQL_NTS);
        wipe(text);
        check(rc, SQL_HANDLE_DBC, m_dbc.get(), m_source);
    }

    void connect(QString connectionString)
    {
        std::u16string text = toSqlWide(connectionString);
        connectionString.fill(QLatin1Char(' '));
        SQLSMALLINT outLength = 0;
        const SQLRETURN rc = SQLDriverConnectW(m_dbc.get(), nullptr, sqlWide(text), SQL_NTS, nullptr, 0, &outLength,
                                               SQL_DRIVER_NOPROMPT);
        wipe(text);
        guardedConnectCheck(rc);
    }

    void guardedConnectCheck(SQLRETURN rc)
    {
        if (succeeded(rc))
            return;
        QList<DbError> errors = diagnostics(SQL_HANDLE_DBC, m_dbc.get(), m_source);
        close();
        if (errors.isEmpty())
            errors.append(DbError{QStringLiteral("08001"), 0, QStringLiteral("Could not connect"), m_source});
        throw DbException(std::move(errors));
    }

    void setAutoCommit(bool on)
    {
        check(SQLSetConnectAttr(m_dbc.get(), SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(SQLULEN(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)), 0),
              SQL_HANDLE_DBC, m_dbc.get(), m_source);
    }

    // Nested transactions end together: only the outermost commit commits;
    // any rollback rolls back all of it.
    void endTransaction(SQLSMALLINT completion)
    {
        requireOpen();
        if (m_transactionDepth == 0)
            return;
        m_transactionDepth = completion == SQL_ROLLBACK ? 0 : m_transactionDepth - 1;
        if (m_transactionDepth > 0)
            return;
        guarded([&] {
            check(SQLEndTran(SQL_HANDLE_DBC, m_dbc.get(), completion), SQL_HANDLE_DBC, m_dbc.get(), m_source);
            setAutoCommit(true);
            return 0;
        });
    }

    EnvHandle m_env;
    DbcHandle m_dbc;
    QString m_source = kManagerSource;
    bool m_open = false;
    int m_transactionDepth = 0;
};

}  // namespace

std::unique_ptr<Driver> makeOdbcDriver()
{
    return std::make_unique<OdbcDriver>();
}

}  // namespace tamme::db
