#include "tests/support/TempDatabase.h"

#include "db/ConnectionString.h"
#include "db/embedded/Builtins.h"
#include "db/embedded/DatabaseBuilder.h"
#include "db/embedded/Logins.h"
#include "db/embedded/Sqlite.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stdexcept>

namespace tamme::test {

namespace {

// Building runs the scripts and hashes passwords; each kind of database is
// built once per test process and copied for every test.
class Templates {
public:
    QString templateFor(bool demoPatients)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_paths.find(demoPatients);
        if (it != m_paths.end())
            return it->second;
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary directory for database templates");
        const QString path = m_dir.filePath(demoPatients ? QStringLiteral("full.db") : QStringLiteral("base.db"));
        db::embedded::BuildOptions options;
        options.scriptsDir = sqlScriptsDir();
        options.integratedUser = db::embedded::operatingSystemUser();
        if (!demoPatients)
            options.include = [](const QString& file) { return !file.contains(QLatin1String("demo_patients")); };
        db::embedded::buildDatabase(path, options);
        m_paths.emplace(demoPatients, path);
        return path;
    }

private:
    std::mutex m_mutex;
    QTemporaryDir m_dir;
    std::map<bool, QString> m_paths;
};

Templates& templates()
{
    static Templates instance;
    return instance;
}

QString offlinePath(const QString& path)
{
    return path + QStringLiteral(".offline");
}

}  // namespace

QString sqlScriptsDir()
{
    const QByteArray fromEnv = qgetenv("TAMME_SOURCE_DIR");
    if (!fromEnv.isEmpty())
        return QDir(QString::fromLocal8Bit(fromEnv)).filePath(QStringLiteral("db/sql"));
    return QStringLiteral(TAMME_SQL_SCRIPTS_DIR);
}

TempDatabase::TempDatabase() : TempDatabase(Options{}) {}

TempDatabase::TempDatabase(const Options& options) : m_applicationName(options.applicationName)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary directory for a test database");
    m_path = m_dir.filePath(options.name + QStringLiteral(".db"));
    if (!QFile::copy(templates().templateFor(options.demoPatients), m_path))
        throw std::runtime_error("cannot copy the test database");
    QFile(m_path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

TempDatabase::~TempDatabase() = default;

QString TempDatabase::bareConnectionString() const
{
    db::ConnectionString cs;
    cs.set(QStringLiteral("Provider"), QStringLiteral("SQLOLEDB.1"));
    cs.set(QStringLiteral("Data Source"), QString::fromLatin1(db::kEmbeddedDataSource));
    cs.set(QStringLiteral("Initial Catalog"), m_path);
    if (!m_applicationName.isEmpty())
        cs.set(QStringLiteral("Application Name"), m_applicationName);
    return cs.toString();
}

QString TempDatabase::connectionString(const QString& user, const QString& password) const
{
    db::ConnectionString cs(bareConnectionString());
    cs.set(QStringLiteral("User ID"), user);
    cs.set(QStringLiteral("Password"), password);
    return cs.toString();
}

QString TempDatabase::integratedConnectionString() const
{
    db::ConnectionString cs(bareConnectionString());
    cs.set(QStringLiteral("Integrated Security"), QStringLiteral("SSPI"));
    return cs.toString();
}

namespace {

std::unique_ptr<db::Connection> openedWith(const QString& connectionString)
{
    auto c = std::make_unique<db::Connection>();
    c->setConnectionString(connectionString);
    c->open();
    return c;
}

}  // namespace

std::unique_ptr<db::Connection> TempDatabase::connect(const QString& user, const QString& password) const
{
    return openedWith(connectionString(user, password));
}

std::unique_ptr<db::Connection> TempDatabase::connectIntegrated() const
{
    return openedWith(integratedConnectionString());
}

void TempDatabase::exec(const QString& sqliteSql) const
{
    const db::embedded::SqliteHandle db = db::embedded::openExistingFile(m_path);
    sqlite3_busy_timeout(db.get(), 5000);
    db::embedded::Session admin;
    admin.loginName = QStringLiteral("sa");
    admin.userName = QStringLiteral("dbo");
    admin.userId = 1;
    admin.roles = {QStringLiteral("public"), QStringLiteral("sysadmin"), QStringLiteral("db_owner")};
    db::embedded::registerBuiltins(db.get(), &admin);
    db::embedded::execScript(db.get(), sqliteSql);
}

db::DbException dbExceptionOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const db::DbException& e) {
        return e;
    }
    ADD_FAILURE() << "no database error was raised";
    return db::DbException(QStringLiteral("none"));
}

void TempDatabase::takeOffline()
{
    QFile::rename(m_path, offlinePath(m_path));
}

void TempDatabase::bringOnline()
{
    QFile::rename(offlinePath(m_path), m_path);
}

}  // namespace tamme::test
