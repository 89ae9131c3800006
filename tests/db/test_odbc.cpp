#include "db/odbc/FreeTdsSections.h"
#include "db/odbc/OdbcConnectionString.h"
#include "db/odbc/OdbcDriver.h"
#include "tests/support/LoopbackTdsServer.h"
#include "tests/support/OdbcRegistry.h"
#include "tests/support/FileMode.h"
#include "tests/support/Watchdog.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>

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
        std::optional<int> loginTimeout = std::nullopt;
    };
    // FreeTDS reaches the server through the section of the program's own
    // configuration file that names it (see FreeTdsSections below).
    const auto freeTds = [](const char* dataSource) {
        return QStringLiteral("Driver={FreeTDS};Servername={%1};")
            .arg(odbc::freeTdsSectionName(odbc::parseFreeTdsServer(QString::fromUtf8(dataSource))));
    };
    const QString freeTdsTail = QStringLiteral("ClientCharset={UTF-8};Encryption={require};TDS_Version={7.4};");
    const QString msTail = QStringLiteral("Encrypt={yes};TrustServerCertificate={no};");
    const Case cases[] = {
        {"FreeTDS by default",
         {"Provider=SQLNCLI11.1;Data Source=srv\\inst;Initial Catalog=haigla;USER ID=arst;PASSWORD=p;APP=Kiirvaade;"
          "Host name=PC1", "", "", ""},
         true,
         freeTds("srv\\inst") + "Database={haigla};UID={arst};PWD={p};APP={Kiirvaade};WSID={PC1};" + freeTdsTail,
         std::nullopt},
        {"Microsoft's driver when registered",
         {"Provider=MSOLEDBSQL.1;Data Source=srv,1433;Initial Catalog=db;Integrated Security=SSPI;"
          "Application Name=K;Workstation ID=PC2", "", "", ""},
         true,
         "Driver={ODBC Driver 18 for SQL Server};Server={srv,1433};Database={db};Trusted_Connection={yes};APP={K};"
         "WSID={PC2};" + msTail,
         std::nullopt},
        {"MSOLEDBSQL without Microsoft's driver", {"Provider=MSOLEDBSQL;Data Source=srv", "", "", ""}, false,
         freeTds("srv") + freeTdsTail, std::nullopt},
        {"braces and ; in values cannot add a key",
         {"Provider=SQLNCLI11;Data Source=srv", "u};Server={evil", "p;Database=x}", ""}, false,
         freeTds("srv") + "UID={u}};Server={evil};PWD={p;Database=x}}};" + freeTdsTail, std::nullopt},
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
        {"the command time-out and the string's login time-out",
         {"Provider=SQLNCLI11;Data Source=srv;Connect Timeout=4", "", "", "", 60}, false,
         freeTds("srv") + freeTdsTail + "Timeout={60};", std::nullopt, 4},
        {"a raw FreeTDS string gets what bounds its waits",
         {"ODBC Connect String=\"Driver={FreeTDS};Server=s;Encryption=off\"", "", "", "", 30}, false,
         "Driver={FreeTDS};Server=s;Encryption=off;TDS_Version={7.4};Timeout={30};", std::nullopt},
        {"unless it sets them itself",
         {"ODBC Connect String=\"Driver=/usr/lib/libtdsodbc.so;TDS_Version=7.3;Timeout=5;\"", "", "", "", 30},
         false, "Driver=/usr/lib/libtdsodbc.so;TDS_Version=7.3;Timeout=5;", std::nullopt},
        {"a raw string of another driver stays as it is",
         {"ODBC Connect String=\"DRIVER={SQLite3};Database={a;Timeout=1}\"", "", "", "", 30}, true,
         "DRIVER={SQLite3};Database={a;Timeout=1}", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto target = odbc::toOdbcTarget(c.request, [&](const QString& name) {
            return c.microsoftRegistered && name == QLatin1String(odbc::kMicrosoftDriver);
        });
        EXPECT_EQ(target.connectionString, c.expected) << c.name;
        EXPECT_EQ(target.oldPassword, c.oldPassword) << c.name;
        EXPECT_EQ(target.loginTimeoutSeconds, c.loginTimeout) << c.name;
    }
    ConnectRequest bad;
    bad.connectionString = QStringLiteral("Provider=SQLNCLI11;Data Source=srv;Connect Timeout=pikk");
    try {
        odbc::toOdbcTarget(bad, {});
        ADD_FAILURE() << "a time-out that is no number was taken";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Connect Timeout peab olema sekundite arv, mitte 'pikk'"));
    }
    bad.connectionString = QStringLiteral("Provider=SQLNCLI11;Data Source=\"srv\n\tca file = /tmp/x\"");
    EXPECT_THROW(odbc::toOdbcTarget(bad, {}), DbException) << "a Data Source that would add a line to FreeTDS's file";
}

// ---- FreeTDS's sections ----

TEST(FreeTdsSections, DataSourcesNameAHostWithAPortOrAnInstance)
{
    const struct {
        const char* dataSource;
        odbc::FreeTdsServer server;
    } named[] = {
        {"srv", {"srv", "", 0}},
        {" srv.haigla.ee , 1433 ", {"srv.haigla.ee", "", 1433}},
        {"10.1.2.3\\SQLEXPRESS", {"10.1.2.3", "SQLEXPRESS", 0}},
        {".\\SQLEXPRESS", {"localhost", "SQLEXPRESS", 0}},
        {"(LOCAL),1500", {"localhost", "", 1500}},
        {"srv\\inst,1500", {"srv", "", 1500}},  // the port wins, as with Microsoft's driver
    };
    for (const auto& n : named)
        EXPECT_EQ(odbc::parseFreeTdsServer(QString::fromUtf8(n.dataSource)), n.server) << n.dataSource;

    for (const char* refused : {"", "srv,0", "srv,70000", "srv,abc", "srv,+1", "srv\n\tca file = /tmp/x", "srv;x",
                                "srv\\in st", "-srv", "srv\\", "[srv]"})
        EXPECT_THROW(odbc::parseFreeTdsServer(QString::fromUtf8(refused)), DbException) << refused;
}

TEST(FreeTdsSections, TheProgramsFileIsItsUsersOnlyAndChecksEveryServer)
{
    const odbc::FreeTdsServer byPort{"srv", "", 1433};
    const odbc::FreeTdsServer byInstance{"srv", "inst", 0};
    const QString first = odbc::freeTdsSectionName(byPort);
    const QString second = odbc::freeTdsSectionName(byInstance);
    EXPECT_NE(first, second);
    EXPECT_EQ(odbc::freeTdsSectionName({"srv", "", 1433}), first) << "one section a server";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9-]+$")).match(first).hasMatch()) << first.toStdString();
    for (const auto& server : {byPort, byInstance, byPort})
        odbc::writeFreeTdsSection(server);

    const QString path = qEnvironmentVariable("FREETDSCONF");
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(test::fileMode(path), mode_t(0600));
    // In a folder no one else may write to, wherever the program was started.
    ASSERT_TRUE(QFileInfo(path).isAbsolute()) << path.toStdString();
    EXPECT_EQ(test::fileMode(QFileInfo(path).absolutePath()) & 022, mode_t(0));
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).ownerId(), ::geteuid());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text.count(QLatin1Char('[')), 2) << "each server once";
    for (const QString& section : {first, second}) {
        const qsizetype at = text.indexOf(QLatin1Char('[') + section + QStringLiteral("]\n"));
        ASSERT_GE(at, 0) << section.toStdString();
        const QString body = text.mid(at).section(QStringLiteral("\n["), 0, 0) + QLatin1Char('\n');
        EXPECT_TRUE(body.contains(QStringLiteral("\thost = srv\n")));
        EXPECT_TRUE(body.contains(QStringLiteral("\tca file = /etc/ssl/certs/ca-certificates.crt\n")));
        EXPECT_TRUE(body.contains(QStringLiteral("\tcheck certificate hostname = yes\n")));
        EXPECT_TRUE(body.contains(QStringLiteral("\tencryption = require\n")));
    }
    EXPECT_TRUE(text.contains(QStringLiteral("\tport = 1433\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\tinstance = inst\n")));
}

TEST(OdbcConnectionString, ValuesOfAnOdbcString)
{
    const QString odbc = QStringLiteral("Driver={Free;TDS}; Server = s ;PWD={a}}b;c};Empty=;tds version=7.2");
    EXPECT_EQ(odbc::odbcValue(odbc, QStringLiteral("driver")), QStringLiteral("Free;TDS"));
    EXPECT_EQ(odbc::odbcValue(odbc, QStringLiteral("SERVER")), QStringLiteral("s"));
    EXPECT_EQ(odbc::odbcValue(odbc, QStringLiteral("pwd")), QStringLiteral("a}b;c"));
    EXPECT_EQ(odbc::odbcValue(odbc, QStringLiteral("Empty")), QString());
    EXPECT_EQ(odbc::odbcValue(odbc, QStringLiteral("TDS Version")), QStringLiteral("7.2"));
    EXPECT_EQ(odbc::odbcValue(odbc, QStringLiteral("c")), std::nullopt);
    // An entry without "=" is passed over, and a braced value ends at its brace.
    const QString odd = QStringLiteral("flag;Key=v;A={x} ;B=2;C");
    EXPECT_EQ(odbc::odbcValue(odd, QStringLiteral("Key")), QStringLiteral("v"));
    EXPECT_EQ(odbc::odbcValue(odd, QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(odbc::odbcValue(odd, QStringLiteral("A")), QStringLiteral("x"));
    EXPECT_EQ(odbc::odbcValue(odd, QStringLiteral("B")), QStringLiteral("2"));
    EXPECT_EQ(odbc::odbcValue(odd, QStringLiteral("C")), std::nullopt);
}

// ---- a real ODBC driver ----

// A private driver registry, so the test does not depend on the machine's.
class OdbcEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(test::writeOdbcRegistry(m_dir.path()));
        // Microsoft's driver by name only: the driver manager fails to load
        // it, which shows where it was chosen.
        QFile drivers(m_dir.filePath(QStringLiteral("odbcinst.ini")));
        ASSERT_TRUE(drivers.open(QIODevice::Append));
        drivers.write("\n[ODBC Driver 18 for SQL Server]\nDriver=/puudub/libmsodbcsql-18.so\n");
        for (const auto& [name, value] : test::odbcRegistryEnvironment(m_dir.path()))
            setenv(name.constData(), value.constData(), 1);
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
    EXPECT_EQ(row[0].toInt(), 7);
    EXPECT_EQ(row[1].toString(), QStringLiteral("Šõäöüž Ülle"));
    EXPECT_DOUBLE_EQ(row[2].toDouble(), 2.5);
    EXPECT_EQ(r.rows->fields.at(3).type, FieldType::DateTime);
    EXPECT_EQ(row[3].toDateTime(), when);
    EXPECT_EQ(row[4].toByteArray(), picture);
    EXPECT_EQ(row[5].toString(), longText);
    EXPECT_EQ(row[6].toString(), QStringLiteral(":id")) << "markers inside literals stay";
}

// Each kind of value goes in as its parameter's type, or the type its value
// has where none is given, and comes out as the type the driver reports for
// the column: a caller reads a bit as a bool, a small integer as an int, a
// date without a time and a time without a date.
TEST_F(SqliteOdbcTest, EachTypeGoesInAndComesOutAsItself)
{
    run("CREATE TABLE k (nr INTEGER, b BIT, ti TINYINT, si SMALLINT, bi BIGINT, r REAL, da DATE, tm TIME, tx TEXT, bl BLOB)");
    const QVariant values[] = {true, 200, -3, qlonglong(5000000000), 1.5, QDate(2024, 2, 29), QTime(13, 14, 15), QStringLiteral("pikk"),
                               QByteArray("\x00\x01", 2)};
    const FieldType types[] = {FieldType::Boolean, FieldType::SmallInt, FieldType::SmallInt, FieldType::BigInt, FieldType::Float,
                               FieldType::Date, FieldType::Time, FieldType::Memo, FieldType::Blob};
    const char* const insert = "INSERT INTO k VALUES (:nr, :b, :ti, :si, :bi, :r, :da, :tm, :tx, :bl)";
    const char* const names[] = {"b", "ti", "si", "bi", "r", "da", "tm", "tx", "bl"};
    for (const bool typed : {true, false}) {
        Parameters p;
        p.add(QStringLiteral("nr")).value = typed ? 1 : 2;
        for (size_t i = 0; i < std::size(names); ++i)
            p.add(QString::fromLatin1(names[i]), typed ? types[i] : FieldType::Unknown).value = values[i];
        run(insert, p);
    }
    const ExecResult r = run("SELECT b, ti, si, bi, r, da, tm, tx, bl FROM k ORDER BY nr");
    ASSERT_TRUE(r.rows);
    ASSERT_EQ(r.rows->rows.size(), 2u);
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(r.rows->fields.at(qsizetype(i)).type, types[i]);
        for (const auto& row : r.rows->rows) {
            EXPECT_EQ(row[i].typeId(), i == 1 || i == 2 ? QMetaType::Int : values[i].typeId());
            EXPECT_EQ(row[i], values[i]);
        }
    }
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

TEST(OdbcConnect, MsoledbsqlTakesMicrosoftsDriverWhereTheDriverManagerKnowsIt)
{
    const QString microsoftName = QLatin1String(odbc::kMicrosoftDriver);
    const QString changeRefused =
        QStringLiteral("Parooli vahetamiseks sisselogimisel on vaja draiverit \"%1\"").arg(microsoftName);
    struct Case {
        const char* name;
        const char* provider;
        QString newPassword;
        QString source;  // whose records the failure carries
    };
    // Only Microsoft's driver changes a password while connecting: FreeTDS is
    // refused before the driver manager is asked.
    const Case cases[] = {
        {"MSOLEDBSQL", "MSOLEDBSQL", {}, microsoftName},
        {"MSOLEDBSQL changing the password", "MSOLEDBSQL.1", QStringLiteral("Uus-parool1"), microsoftName},
        {"SQL Native Client", "SQLNCLI11", {}, QStringLiteral("FreeTDS")},
        {"SQL Native Client changing the password", "SQLNCLI11", QStringLiteral("Uus-parool1"),
         QStringLiteral("tamme.db")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto driver = makeOdbcDriver();
        ConnectRequest request;
        request.connectionString = QStringLiteral("Provider=%1;Data Source=127.0.0.1,%2;User ID=arst;Password=salajane")
                                       .arg(QLatin1String(c.provider))
                                       .arg(closedPort());
        request.newPassword = c.newPassword;
        try {
            driver->open(request, 5);
            ADD_FAILURE() << "no error";
        } catch (const DbException& e) {
            ASSERT_FALSE(e.errors().isEmpty());
            EXPECT_EQ(e.errors().first().source, c.source) << e.message().toStdString();
            const bool refused = c.source == QLatin1String("tamme.db");
            EXPECT_EQ(e.message() == changeRefused, refused) << e.message().toStdString();
            if (refused) {
                EXPECT_EQ(e.errors().first().sqlState, QStringLiteral("HYC00"));
            }
        }
        EXPECT_FALSE(driver->isOpen());
    }
}

// ---- a server that stops answering ----

using test::LoopbackTdsServer;
using Mode = LoopbackTdsServer::Mode;
using Clock = std::chrono::steady_clock;

constexpr int kTimeout = 2;
// Generous on purpose: the tests show that a call ends, not how fast.
constexpr auto kMargin = std::chrono::seconds(20);

// FreeTDS's own string, TLS required (trusting the server's certificate) or off.
QString freeTdsString(const LoopbackTdsServer& server, bool tls)
{
    QString odbc = QStringLiteral("Driver={FreeTDS};Server={127.0.0.1,%1};UID={arst};PWD={salajane};").arg(server.port());
    odbc += tls ? QStringLiteral("Encryption={require};ca file={%1};check certificate hostname={yes};")
                      .arg(server.certificateFile())
                : QStringLiteral("Encryption={off};");
    return QStringLiteral("ODBC Connect String=\"%1\"").arg(odbc);
}

// The data-link string the program would build for the server.
QString programsOwnString(const LoopbackTdsServer& server)
{
    return QStringLiteral("Provider=SQLNCLI11.1;Data Source=127.0.0.1,%1;Initial Catalog=haigla;User ID=arst;"
                          "Password=salajane")
        .arg(server.port());
}

ConnectRequest requestFor(const QString& connectionString)
{
    ConnectRequest request;
    request.connectionString = connectionString;
    request.commandTimeoutSeconds = kTimeout;
    return request;
}

bool namesTimeoutOrLostLink(const DbException& e)
{
    for (const DbError& error : e.errors())
        if (error.sqlState.startsWith(QLatin1String("HYT")) || error.sqlState.startsWith(QLatin1String("08")))
            return true;
    return false;
}

QString describe(const DbException& e)
{
    QStringList lines;
    for (const DbError& error : e.errors())
        lines << error.sqlState + QLatin1Char(' ') + error.text;
    return lines.join(QLatin1String(" | "));
}

// How a call ended and how long it took.
struct Ending {
    Clock::duration took{};
    std::optional<DbException> error;
};

// A call that never returns cannot fail an expectation: past this long the
// watchdog ends the process, rather than CTest's time-out.
template <class F> Ending timed(F&& call)
{
    Ending ending;
    const tamme::testing::Watchdog vahtkoer(std::chrono::seconds(kTimeout * 10));
    const auto start = Clock::now();
    try {
        call();
    } catch (const DbException& e) {
        ending.error = e;
    }
    ending.took = Clock::now() - start;
    return ending;
}

Ending openAgainst(const QString& connectionString)
{
    auto driver = makeOdbcDriver();
    Ending ending = timed([&] { driver->open(requestFor(connectionString), kTimeout); });
    EXPECT_FALSE(driver->isOpen());
    return ending;
}

enum class EndedBy { Driver, Deadline };

void expectEndedInTime(const Ending& ending, std::chrono::seconds bound, const std::string& what,
                       EndedBy endedBy = EndedBy::Driver)
{
    ASSERT_TRUE(ending.error) << what << ": no error";
    const std::string errors = describe(*ending.error).toStdString();
    EXPECT_TRUE(namesTimeoutOrLostLink(*ending.error)) << what << ": " << errors;
    EXPECT_LT(ending.took, bound + kMargin) << what;
    // The driver's own records carry its name; the deadline's do not.
    EXPECT_EQ(ending.error->message().startsWith(QLatin1String("[FreeTDS]")), endedBy == EndedBy::Driver)
        << what << ": " << errors;
}

TEST(OdbcTimeouts, EveryOpenEndsWithinTheLoginTimeout)
{
    struct Case {
        const char* name;
        Mode mode;
    };
    const Case cases[] = {
        {"accepts and stays silent", Mode::Silent},
        {"answers with bytes that are no TDS", Mode::Garbage},
        {"closes in the pre-login", Mode::CloseInPreLogin},
        {"stays silent in the TLS handshake", Mode::SilentInHandshake},
        {"closes in the TLS handshake", Mode::CloseInHandshake},
        {"stays silent after the login", Mode::SilentAfterLogin},
    };
    struct Run {
        std::string name;
        std::shared_ptr<LoopbackTdsServer> server;
        std::future<Ending> ending;
    };
    // The cases run side by side: each has a server and a connection of its own.
    std::vector<Run> runs;
    for (const Case& c : cases) {
        for (const bool tls : {true, false}) {
            auto server = std::make_shared<LoopbackTdsServer>(c.mode, tls);
            runs.push_back({std::string(c.name) + (tls ? ", TLS" : ", no TLS"), server,
                            std::async(std::launch::async, [server, tls] {
                                return openAgainst(freeTdsString(*server, tls));
                            })});
        }
    }
    for (Run& run : runs) {
        expectEndedInTime(run.ending.get(), std::chrono::seconds(kTimeout), run.name);
        // Over TLS too the login got as far as the server's silence.
        if (run.server->mode() == Mode::SilentAfterLogin) {
            EXPECT_EQ(run.server->loginsRead(), 1) << run.name;
        }
    }
}

TEST(OdbcTimeouts, TheProgramsOwnStringEndsAgainstASilentServer)
{
    LoopbackTdsServer server(Mode::Silent, true);
    const Ending ending = openAgainst(programsOwnString(server));
    expectEndedInTime(ending, std::chrono::seconds(kTimeout), "silent server");
    EXPECT_TRUE(ending.error->message().contains(QLatin1String("Timeout"))) << ending.error->message().toStdString();
}

// ---- the server's certificate, checked by FreeTDS ----

// FreeTDS's file: the sections given, for this scope (the process's own
// file comes back after it).
class OwnFreeTdsFile {
public:
    explicit OwnFreeTdsFile(const QString& sections) : m_before(qgetenv("FREETDSCONF"))
    {
        QFile file(m_dir.filePath(QStringLiteral("freetds.conf")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sections.toUtf8());
        file.close();
        qputenv("FREETDSCONF", QFile::encodeName(file.fileName()));
    }
    ~OwnFreeTdsFile() { qputenv("FREETDSCONF", m_before); }

private:
    QTemporaryDir m_dir;
    QByteArray m_before;
};

// What the program writes into a section is what FreeTDS checks: a server
// whose certificate the CA file does not vouch for, or that the name does not
// match, gets no login; the others get in.
TEST(FreeTdsCertificates, CheckedAgainstTheCaFileAndTheServersName)
{
    LoopbackTdsServer server(Mode::Session, true);
    const QString own = server.certificateFile();
    const struct {
        const char* section;
        odbc::FreeTdsServer target;
        QString caFile;
        bool connects;
    } cases[] = {
        {"by-address", {"127.0.0.1", "", server.port()}, own, true},
        {"by-name", {"localhost", "", server.port()}, own, true},
        // The same address under a name that the certificate does not hold.
        {"another-name", {"127.1", "", server.port()}, own, false},
        {"untrusted", {"127.0.0.1", "", server.port()}, QLatin1String(odbc::kSystemCaBundle), false},
    };
    QString sections;
    for (const auto& c : cases)
        sections += odbc::freeTdsSection(QString::fromLatin1(c.section), c.target, c.caFile);
    const OwnFreeTdsFile file(sections);

    for (const auto& c : cases) {
        const int loginsBefore = server.loginsRead();
        const int connectionsBefore = server.connections();
        auto driver = makeOdbcDriver();
        std::optional<DbException> error;
        try {
            driver->open(requestFor(QStringLiteral("ODBC Connect String=\"Driver={FreeTDS};Servername={%1};UID={arst};"
                                                   "PWD={salajane}\"")
                                        .arg(QString::fromLatin1(c.section))),
                         kTimeout);
        } catch (const DbException& e) {
            error = e;
        }
        EXPECT_EQ(driver->isOpen(), c.connects) << c.section << (error ? ": " + describe(*error).toStdString() : "");
        EXPECT_EQ(server.connections(), connectionsBefore + 1) << c.section << ": the server was reached";
        EXPECT_EQ(server.loginsRead(), loginsBefore + (c.connects ? 1 : 0)) << c.section;
    }
}

// The program's own string: a server without a certificate that the system
// trusts never sees the login and its password.
TEST(FreeTdsCertificates, TheProgramsOwnStringSendsNoLoginToAnUntrustedServer)
{
    LoopbackTdsServer server(Mode::Session, true);
    const Ending ending = openAgainst(programsOwnString(server));
    ASSERT_TRUE(ending.error) << "connected to a server whose certificate nothing vouches for";
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.loginsRead(), 0);
}

// A numeric arrives exactly: a double where one holds every digit, else its
// digits as text, which toDouble() still reads; the field carries its scale.
TEST(OdbcResults, NumericsArriveWithAllTheirDigitsAndTheirScale)
{
    LoopbackTdsServer server(Mode::Session, false);
    server.answerQueries({{QStringLiteral("suur"), 20, 0, QStringLiteral("12345678901234567891")},
                          {QStringLiteral("kumnend"), 5, 2, QStringLiteral("1.50")},
                          {QStringLiteral("murd"), 38, 19, QStringLiteral("-0.1234567890123456789")},
                          {QStringLiteral("tuhi"), 9, 2, QString()}});
    auto driver = makeOdbcDriver();
    driver->open(requestFor(freeTdsString(server, false)), kTimeout);
    Parameters none;
    const ExecResult r = driver->execute(QStringLiteral("SELECT suur, kumnend, murd, tuhi FROM ARVUD"), none, kTimeout);
    ASSERT_TRUE(r.rows);
    ASSERT_EQ(r.rows->rows.size(), 1u);
    const auto& row = r.rows->rows.front();
    EXPECT_EQ(r.rows->fields.at(0).type, FieldType::Decimal);
    EXPECT_EQ(row[0], QVariant(QStringLiteral("12345678901234567891")));
    EXPECT_EQ(row[1], QVariant(1.5));
    EXPECT_EQ(r.rows->fields.at(1).scale, 2);
    EXPECT_EQ(row[2], QVariant(QStringLiteral("-0.1234567890123456789")));
    EXPECT_DOUBLE_EQ(row[2].toDouble(), -0.1234567890123456789);
    EXPECT_EQ(r.rows->fields.at(2).scale, 19);
    EXPECT_TRUE(row[3].isNull());
}

// A procedure's return status and output parameters come back into the
// caller's parameters; its input parameters stay as they were.
TEST(OdbcProcedures, ReturnStatusAndOutputParametersAreReadBack)
{
    LoopbackTdsServer server(Mode::Session, false);
    server.answerProcedures(7, 42);
    auto driver = makeOdbcDriver();
    driver->open(requestFor(freeTdsString(server, false)), kTimeout);
    Parameters p;
    p.add(QStringLiteral("@RETURN_VALUE"), FieldType::Integer, ParamDirection::ReturnValue);
    p.add(QStringLiteral("@sisse"), FieldType::Integer).value = 5;
    p.add(QStringLiteral("@tulem"), FieldType::Integer, ParamDirection::InputOutput).value = 0;
    driver->callProcedure(QStringLiteral("pr_proov"), p, kTimeout);
    EXPECT_EQ(p.byName(QStringLiteral("@RETURN_VALUE")).value, QVariant(7));
    EXPECT_EQ(p.byName(QStringLiteral("@tulem")).value, QVariant(42));
    EXPECT_EQ(p.byName(QStringLiteral("@sisse")).value, QVariant(5));
}

// A binary or text output comes back whole, however much shorter its input
// was: the call declares the parameter with its declared size, or without one
// with the most a varbinary or an nvarchar holds (a text past that as the
// long type), and reads back as much. An output longer than the declared
// size the server cuts, as SQL Server does.
TEST(OdbcProcedures, AnOutputComesBackWholeWhateverItsInput)
{
    LoopbackTdsServer server(Mode::Session, false);
    auto driver = makeOdbcDriver();
    driver->open(requestFor(freeTdsString(server, false)), kTimeout);
    const struct {
        const char* name;
        bool text;
        ParamDirection direction;
        int size;      // declared by the caller; 0: none
        int answered;  // bytes or characters the procedure sets
        int declared;  // as the server sees the call; -1: max
        int back;
    } cases[] = {
        {"binary in and out, no size", false, ParamDirection::InputOutput, 0, 5000, 8000, 5000},
        {"binary in and out, a size", false, ParamDirection::InputOutput, 200, 150, 200, 150},
        {"binary out only", false, ParamDirection::Output, 0, 8000, 8000, 8000},
        {"binary longer than its declared size", false, ParamDirection::InputOutput, 50, 100, 50, 50},
        {"text in and out, no size", true, ParamDirection::InputOutput, 0, 3000, 4000, 3000},
        {"text in and out, a size", true, ParamDirection::InputOutput, 200, 150, 200, 150},
        {"text out only", true, ParamDirection::Output, 0, 4000, 4000, 4000},
        {"text longer than its declared size", true, ParamDirection::InputOutput, 50, 100, 50, 50},
        {"text of a size past the short types", true, ParamDirection::InputOutput, 5000, 4500, -1, 4500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes(c.answered, '\0');
        QString text;
        for (int i = 0; i < c.answered; ++i) {
            bytes[i] = char(i * 7 + 1);
            text += QChar(i % 7 == 0 ? u'õ' : char16_t(u'a' + i % 26));
        }
        server.answerProcedures(0, 0, c.text ? QByteArray() : bytes, c.text ? text : QString());
        Parameters p;
        const QVariant input = c.text ? QVariant(QStringLiteral("abc")) : QVariant(QByteArray("\x01\x02\x03", 3));
        p.add(QStringLiteral("@andmed"), c.text ? FieldType::WideString : FieldType::Blob, c.direction, c.size).value =
            c.direction == ParamDirection::Output ? QVariant() : input;
        driver->callProcedure(QStringLiteral("pr_proov"), p, kTimeout);
        EXPECT_EQ(c.text ? server.declaredTextSizes() : server.declaredBinarySizes(), std::vector<int>{c.declared});
        EXPECT_EQ(p.byName(QStringLiteral("@andmed")).value, c.text ? QVariant(text.left(c.back)) : QVariant(bytes.left(c.back)));
    }
}

// A session whose server stops answering between two commands.
class QuietSession : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        m_driver->open(requestFor(freeTdsString(m_server, GetParam())), kTimeout);
        ASSERT_TRUE(m_driver->isOpen());
    }

    ExecResult run(const char* sql)
    {
        Parameters none;
        return m_driver->execute(QString::fromUtf8(sql), none, kTimeout);
    }

    LoopbackTdsServer m_server{Mode::Session, GetParam()};
    std::unique_ptr<Driver> m_driver = makeOdbcDriver();
};

// The driver cancels a command that timed out and waits once more for the
// server to confirm: against a silent server that is twice the time-out.
TEST_P(QuietSession, ACommandEndsAndCountsAsALostConnection)
{
    run("SELECT 1");
    m_server.goQuiet();
    const Ending ending = timed([&] { run("SELECT 2"); });
    expectEndedInTime(ending, std::chrono::seconds(2 * kTimeout), "command");
    EXPECT_TRUE(ending.error->isLostConnection()) << describe(*ending.error).toStdString();
    EXPECT_FALSE(m_driver->isOpen());
}

TEST_P(QuietSession, TheEndOfATransactionEndsAndCountsAsALostConnection)
{
    m_driver->beginTransaction();
    run("UPDATE t SET a = 1");
    m_server.goQuiet();
    const Ending ending = timed([&] { m_driver->commitTransaction(); });
    expectEndedInTime(ending, std::chrono::seconds(kTimeout), "commit");
    EXPECT_TRUE(ending.error->isLostConnection()) << describe(*ending.error).toStdString();
    EXPECT_FALSE(m_driver->isOpen());
}

// A command runs with the time-out the connection has when the command
// runs, not with the one it connected with, which FreeTDS keeps as its
// default: set lower after the open, it still ends a command in its own time
// (a command left to the default would wait twice 60 s here, past the
// watchdog).
TEST(OdbcTimeouts, ACommandRunsWithTheTimeOutSetForItNotTheOneTheConnectionOpenedWith)
{
    LoopbackTdsServer server(Mode::Session, false);
    Connection c;
    c.setConnectionString(freeTdsString(server, false));
    c.setConnectionTimeout(kTimeout);
    c.setCommandTimeout(60);
    c.open();
    c.setCommandTimeout(kTimeout);
    Query q(&c);
    q.setSql(QStringLiteral("UPDATE t SET a = 1"));
    q.execSql();
    server.goQuiet();
    const Ending ending = timed([&] { q.execSql(); });
    expectEndedInTime(ending, std::chrono::seconds(2 * kTimeout), "command");
    EXPECT_FALSE(c.connected());
}

INSTANTIATE_TEST_SUITE_P(Tls, QuietSession, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

// A data source that names FreeTDS hides the driver from the mapping, which
// then adds none of the keys that bound its waits: the deadline gives up on
// the login (FreeTDS falls back to a login that hangs) and on the commit.
TEST(OdbcTimeouts, CallsTheDriverDoesNotEndAreGivenUp)
{
    const auto dsnString = [](const LoopbackTdsServer& server, const char* more) {
        return QStringLiteral("ODBC Connect String=\"DSN=FreeTdsDsn;Port=%1;UID=u;PWD=p;Encryption=off;%2\"")
            .arg(server.port())
            .arg(QLatin1String(more));
    };
    const auto bound = std::chrono::seconds(kTimeout) + std::chrono::seconds(3);
    {
        LoopbackTdsServer server(Mode::Silent, false);
        const Ending ending = openAgainst(dsnString(server, ""));
        expectEndedInTime(ending, bound, "login", EndedBy::Deadline);
        EXPECT_EQ(ending.error->errors().first().sqlState, QStringLiteral("HYT00"));
    }
    LoopbackTdsServer server(Mode::Session, false);
    auto driver = makeOdbcDriver();
    driver->open(requestFor(dsnString(server, "TDS_Version=7.4")), kTimeout);
    driver->beginTransaction();
    server.goQuiet();
    const Ending ending = timed([&] { driver->commitTransaction(); });
    expectEndedInTime(ending, bound, "commit", EndedBy::Deadline);
    ASSERT_EQ(ending.error->errors().size(), 2);
    EXPECT_EQ(ending.error->errors().first().sqlState, QStringLiteral("HYT01"));
    EXPECT_TRUE(ending.error->isLostConnection());
    EXPECT_FALSE(driver->isOpen());
}

}  // namespace
}  // namespace tamme::db
