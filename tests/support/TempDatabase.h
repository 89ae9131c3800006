#pragma once
// tamme::test::TempDatabase — a fresh embedded database for one test.
//
// It is made from the project's scripts (db/sql/*.sql, the same ones the demo
// database comes from) in a temporary directory that goes away with the
// object. It holds the demo rows and two logins:
//   - "demo" / "demo" (a SQL login), and
//   - an integrated login for the operating-system user running the test.
//
//   tamme::test::TempDatabase tdb;
//   tamme::db::Connection c;
//   c.setConnectionString(tdb.connectionString());   // logs in as demo/demo
//   c.open();
//   // or: auto c = tdb.connect();
//
// To simulate the server going away, takeOffline() moves the file aside: open
// connections then fail with a lost-connection error (SQLSTATE 08S01) and new
// ones cannot open; bringOnline() puts it back.
// exec() runs plain SQLite SQL on the file as the administrator, for setting
// up rows; it bypasses the login and the T-SQL translation.

#include "db/Database.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tamme::test {

class TempDatabase {
public:
    struct Options {
        bool demoPatients = true;  // the demo patient rows (the board's list)
        QString name = QStringLiteral("test");  // the file's base name (DB_NAME())
        QString applicationName = QStringLiteral("Kiirvaade");  // APP_NAME() of its connections
    };

    TempDatabase();
    explicit TempDatabase(const Options& options);
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    const QString& path() const { return m_path; }  // the database file
    QString dir() const { return m_dir.path(); }    // its temporary directory

    // "Provider=SQLOLEDB.1;Data Source=(embedded);Initial Catalog=<path>;Application Name=Kiirvaade;
    //  User ID=...;Password=..."
    QString connectionString(const QString& user = QStringLiteral("demo"),
                             const QString& password = QStringLiteral("demo")) const;
    // The same without user and password, with "Integrated Security=SSPI".
    QString integratedConnectionString() const;
    // Without any credentials (for tests of the login paths).
    QString bareConnectionString() const;

    // An open connection as the given SQL login.
    std::unique_ptr<db::Connection> connect(const QString& user = QStringLiteral("demo"),
                                            const QString& password = QStringLiteral("demo")) const;
    // An open connection of the integrated login: the database's maker (sysadmin, db_owner).
    std::unique_ptr<db::Connection> connectIntegrated() const;

    void exec(const QString& sqliteSql) const;

    void takeOffline();
    void bringOnline();

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_applicationName;
};

// The folder of the SQL scripts.
QString sqlScriptsDir();

// The DbException that f raises; a test failure (and an empty exception) when it raises none.
db::DbException dbExceptionOf(const std::function<void()>& f);

}  // namespace tamme::test
