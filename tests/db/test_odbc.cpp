#include "db/odbc/OdbcConnectionString.h"
#include "db/odbc/OdbcDriver.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

// Readable failures for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tamme::db {
namespace {

// ---- OLE DB -> ODBC ----

TEST(OdbcConnectionString, MapsTheOleDbString)
{
    struct Case {
        const char* name;
        ConnectRequest request;
        bool microsoftRegistered;
        QString expected;
        std::optional<QString> oldPassword;
    };
    const QString freeTdsTail = QStringLiteral(
        "ClientCharset={UTF-8};Encryption={require};ca file={/etc/ssl/certs/ca-certificates.crt};"
        "check certificate hostname={yes};");
    const QString msTail = QStringLiteral("Encrypt={yes};TrustServerCertificate={no};");
    const Case cases[] = {
        {"FreeTDS by default",
         {"Provider=SQLNCLI11.1;Data Source=srv\\inst;Initial Catalog=haigla;USER ID=arst;PASSWORD=p;APP=Kiirvaade;"
          "Host name=PC1", "", "", ""},
         true,
         "Driver={FreeTDS};Server={srv\\inst};Database={haigla};UID={arst};PWD={p};APP={Kiirvaade};WSID={PC1};"
             + freeTdsTail,
         std::nullopt},
        {"Microsoft's driver when registered",
         {"Provider=MSOLEDBSQL.1;Data Source=srv,1433;Initial Catalog=db;Integrated Security=SSPI;"
          "Application Name=K;Workstation ID=PC2", "", "", ""},
         true,
         "Driver={ODBC Driver 18 for SQL Server};Server={srv,1433};Database={db};Trusted_Connection={yes};APP={K};"
         "WSID={PC2};" + msTail,
         std::nullopt},
        {"MSOLEDBSQL without Microsoft's driver", {"Provider=MSOLEDBSQL;Data Source=srv", "", "", ""}, false,
         "Driver={FreeTDS};Server={srv};" + freeTdsTail, std::nullopt},
        {"local server aliases for FreeTDS", {"Provider=SQLNCLI11;Data Source=.\\SQLEXPRESS", "", "", ""}, false,
         "Driver={FreeTDS};Server={localhost\\SQLEXPRESS};" + freeTdsTail, std::nullopt},
        {"braces and ; in values cannot add a key",
         {"Provider=SQLNCLI11;Data Source=srv", "u};Server={evil", "p;Database=x}", ""}, false,
         "Driver={FreeTDS};Server={srv};UID={u}};Server={evil};PWD={p;Database=x}}};" + freeTdsTail, std::nullopt},
        {"the request's password change", {"Provider=MSOLEDBSQL;Data Source=s;User ID=u;Password=vana", "", "", "uus"},
         true, "Driver={ODBC Driver 18 for SQL Server};Server={s};UID={u};PWD={uus};" + msTail, QString("vana")},
        {"the string's password change",
         {"Provider=MSOLEDBSQL;Data Source=s;User ID=u;OLD PASSWORD=vana;PASSWORD=uus;", "", "", ""}, true,
         "Driver={ODBC Driver 18 for SQL Server};Server={s};UID={u};PWD={uus};" + msTail, QString("vana")},
        {"certificate checking stays on",
         {"Provider=MSOLEDBSQL;Data Source=s;Trust Server Certificate=True;Use Encryption for Data=False", "", "", ""},
         true, "Driver={ODBC Driver 18 for SQL Server};Server={s};" + msTail, std::nullopt},
        {"a raw ODBC string", {"ODBC Connect String=\"DRIVER={SQLite3};Database=/tmp/x.db\"", "", "", ""}, true,
         "DRIVER={SQLite3};Database=/tmp/x.db", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto target = odbc::toOdbcTarget(c.request, [&](const QString& name) {
            return c.microsoftRegistered && name == QLatin1String(odbc::kMicrosoftDriver);
        });
        EXPECT_EQ(target.connectionString, c.expected) << c.name;
        EXPECT_EQ(target.oldPassword, c.oldPassword) << c.name;
    }
}

// ---- a real ODBC driver ----

// A private driver registry, so the test does not depend on the machine's.
class OdbcEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QFile ini(m_dir.filePath(QStringLiteral("odbcinst.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n\n"
                  "[FreeTDS]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n");
        ini.close();
        QFile(m_dir.filePath(QStringLiteral("odbc.ini"))).open(QIODevice::WriteOnly);
        setenv("ODBCSYSINI", m_dir.path().toLocal8Bit().constData(), 1);
        setenv("ODBCINSTINI", "odbcinst.ini", 1);
        setenv("ODBCINI", m_dir.filePath(QStringLiteral("odbc.ini")).toLocal8Bit().constData(), 1);
    }

private:
    QTemporaryDir m_dir;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new OdbcEnvironment);

class SqliteOdbcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConnectRequest request;
        request.connectionString = QStringLiteral("ODBC Connect String=\"DRIVER={SQLite3};Database=%1\"")
                                       .arg(m_dir.filePath(QStringLiteral("t.db")));
        m_driver->open(request, 5);
        run("CREATE TABLE t (id INTEGER PRIMARY KEY, nimi NVARCHAR(50), arv FLOAT, aeg TIMESTAMP, pilt BLOB, "
            "pikk TEXT)");
    }

    ExecResult run(const QString& sql, Parameters params = {}) { return m_driver->execute(sql, params, 10); }
    ExecResult run(const char* sql) { return run(QString::fromUtf8(sql)); }

    QTemporaryDir m_dir;
    std::unique_ptr<Driver> m_driver = makeOdbcDriver();
};

TEST_F(SqliteOdbcTest, ParametersAndTypesRoundTrip)
{
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58, 123));
    const QString longText = QString(20000, QChar(u'õ')) + QStringLiteral("lõpp");
    const QByteArray picture = QByteArray(30000, '\x01') + QByteArray("\x00\xFF", 2);
    Parameters p;
    p.add(QStringLiteral("id")).value = 7;
    p.add(QStringLiteral("nimi"), FieldType::WideString).value = QStringLiteral("Šõäöüž Ülle");
    p.add(QStringLiteral("arv")).value = 2.5;
    p.add(QStringLiteral("aeg"), FieldType::DateTime).value = when;
    p.add(QStringLiteral("pilt"), FieldType::Blob).value = picture;
    p.add(QStringLiteral("pikk"), FieldType::WideMemo).value = longText;
    const ExecResult inserted =
        run("INSERT INTO t (id, nimi, arv, aeg, pilt, pikk) VALUES (:id, :nimi, :arv, :aeg, :pilt, :pikk)", p);
    EXPECT_EQ(inserted.rowsAffected, 1);
    EXPECT_FALSE(inserted.rows);

    Parameters q;
    q.add(QStringLiteral("id")).value = 7;
    const ExecResult r = run("SELECT id, nimi, arv, aeg, pilt, pikk, ':id' AS literal FROM t WHERE id = :id OR id = :id", q);
    ASSERT_TRUE(r.rows);
    ASSERT_EQ(r.rows->rows.size(), 1u);
    const auto& row = r.rows->rows.front();
    EXPECT_EQ(r.rows->fields.at(0).name, QStringLiteral("id"));
    EXPECT_EQ(r.rows->fields.at(0).type, FieldType::Integer);
    EXPECT_EQ(row.at(0).toInt(), 7);
    EXPECT_EQ(row.at(1).toString(), QStringLiteral("Šõäöüž Ülle"));
    EXPECT_DOUBLE_EQ(row.at(2).toDouble(), 2.5);
    EXPECT_EQ(r.rows->fields.at(3).type, FieldType::DateTime);
    EXPECT_EQ(row.at(3).toDateTime(), when);
    EXPECT_EQ(row.at(4).toByteArray(), picture);
    EXPECT_EQ(row.at(5).toString(), longText);
    EXPECT_EQ(row.at(6).toString(), QStringLiteral(":id")) << "markers inside literals stay";
}

TEST_F(SqliteOdbcTest, NullsGoInAndComeOut)
{
    Parameters p;
    p.add(QStringLiteral("nimi"), FieldType::WideString);
    p.add(QStringLiteral("pilt"), FieldType::Blob);
    p.add(QStringLiteral("aeg"), FieldType::DateTime);
    run("INSERT INTO t (id, nimi, pilt, aeg) VALUES (1, :nimi, :pilt, :aeg)", p);
    const ExecResult r = run("SELECT nimi, arv, aeg, pilt, pikk FROM t");
    ASSERT_EQ(r.rows->rows.size(), 1u);
    for (const QVariant& v : r.rows->rows.front())
        EXPECT_TRUE(v.isNull());
    const ExecResult empty = run("SELECT id FROM t WHERE id = 99");
    ASSERT_TRUE(empty.rows);
    EXPECT_TRUE(empty.rows->rows.empty());
    EXPECT_EQ(empty.rows->fields.size(), 1);
}

TEST_F(SqliteOdbcTest, ErrorsCarryTheDriversRecords)
{
    try {
        run("SELECT * FROM puudub");
        FAIL() << "no error";
    } catch (const DbException& e) {
        ASSERT_FALSE(e.errors().isEmpty());
        const DbError& first = e.errors().first();
        EXPECT_EQ(first.sqlState.size(), 5);
        EXPECT_TRUE(first.text.contains(QLatin1String("puudub"))) << first.text.toStdString();
        EXPECT_EQ(first.source, QStringLiteral("SQLite3"));
        EXPECT_FALSE(e.isLostConnection());
    }
    EXPECT_TRUE(m_driver->isOpen());
    Parameters missing;
    EXPECT_THROW(run("SELECT :puudub", missing), DbException);
    run("INSERT INTO t (id) VALUES (1)");
    EXPECT_THROW(run("INSERT INTO t (id) VALUES (1)"), DbException);
    EXPECT_EQ(run("UPDATE t SET arv = 1 WHERE id > 0").rowsAffected, 1);
}

TEST_F(SqliteOdbcTest, Transactions)
{
    m_driver->beginTransaction();
    run("INSERT INTO t (id) VALUES (1)");
    m_driver->rollbackTransaction();
    EXPECT_TRUE(run("SELECT id FROM t").rows->rows.empty());

    m_driver->beginTransaction();
    m_driver->beginTransaction();
    run("INSERT INTO t (id) VALUES (2)");
    m_driver->commitTransaction();  // inner: nothing is final yet
    m_driver->rollbackTransaction();
    EXPECT_TRUE(run("SELECT id FROM t").rows->rows.empty());

    m_driver->beginTransaction();
    run("INSERT INTO t (id) VALUES (3)");
    m_driver->commitTransaction();
    run("INSERT INTO t (id) VALUES (4)");  // autocommit again
    m_driver->close();
    ConnectRequest again;
    again.connectionString = QStringLiteral("ODBC Connect String=\"DRIVER={SQLite3};Database=%1\"")
                                 .arg(m_dir.filePath(QStringLiteral("t.db")));
    m_driver->open(again, 5);
    EXPECT_EQ(run("SELECT id FROM t ORDER BY id").rows->rows.size(), 2u);
}

TEST_F(SqliteOdbcTest, ClosedDriverAndBadProcedureNamesFailClearly)
{
    Parameters none;
    EXPECT_THROW(m_driver->callProcedure(QStringLiteral("x; DROP TABLE t"), none, 5), DbException);
    m_driver->close();
    EXPECT_FALSE(m_driver->isOpen());
    try {
        run("SELECT 1");
        FAIL() << "no error";
    } catch (const DbException& e) {
        EXPECT_TRUE(e.isLostConnection());
    }
}

TEST(OdbcConnect, ReachedThroughTheDatabaseLayer)
{
    QTemporaryDir dir;
    Connection c;
    c.setConnectionString(QStringLiteral("ODBC Connect String=\"DRIVER={SQLite3};Database=%1\"")
                              .arg(dir.filePath(QStringLiteral("k.db"))));
    c.open();
    ASSERT_TRUE(c.connected());
    Query q(&c);
    q.setSql(QStringLiteral("SELECT :Nimi AS Nimi, :Arv + 1 AS Arv"));
    q.params().setValue(QStringLiteral("nimi"), QStringLiteral("Jüri"));
    q.params().setValue(QStringLiteral("Arv"), 41);
    q.open();
    EXPECT_EQ(q.value(QStringLiteral("NIMI")).toString(), QStringLiteral("Jüri"));
    EXPECT_EQ(q.value(QStringLiteral("arv")).toInt(), 42);
    c.close();
    EXPECT_FALSE(c.connected());
}

TEST(OdbcConnect, UnknownDriverIsReported)
{
    auto driver = makeOdbcDriver();
    ConnectRequest request;
    request.connectionString = QStringLiteral("ODBC Connect String=\"DRIVER={Puudub};Database=x\"");
    try {
        driver->open(request, 5);
        FAIL() << "no error";
    } catch (const DbException& e) {
        ASSERT_FALSE(e.errors().isEmpty());
        EXPECT_TRUE(e.message().contains(QLatin1String("Puudub"))) << e.message().toStdString();
    }
    EXPECT_FALSE(driver->isOpen());
}

// A loopback port with nobody listening.
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t length = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    ::close(fd);
    return ntohs(addr.sin_port);
}

TEST(OdbcConnect, FreeTdsOnAClosedPortGivesTheErrorList)
{
    auto driver = makeOdbcDriver();
    ConnectRequest request;
    request.connectionString = QStringLiteral("Provider=SQLNCLI11.1;Data Source=127.0.0.1,%1;Initial Catalog=db;"
                                              "User ID=arst;Password=salajane")
                                   .arg(closedPort());
    try {
        driver->open(request, 5);
        FAIL() << "no error";
    } catch (const DbException& e) {
        ASSERT_FALSE(e.errors().isEmpty());
        for (const DbError& error : e.errors()) {
            EXPECT_EQ(error.source, QStringLiteral("FreeTDS"));
            EXPECT_FALSE(error.text.isEmpty());
            EXPECT_FALSE(error.text.contains(QLatin1String("salajane")));
        }
        EXPECT_TRUE(e.errors().first().sqlState.startsWith(QLatin1String("08")))
            << e.errors().first().sqlState.toStdString() << " " << e.message().toStdString();
    }
    EXPECT_FALSE(driver->isOpen());
}

}  // namespace
}  // namespace tamme::db
