#include "db/embedded/Logins.h"

#include "db/embedded/Sqlite.h"
#include "db/embedded/Values.h"
#include "platform/Platform.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <atomic>
#include <map>
#include <mutex>

namespace tamme::db::embedded {

namespace {

constexpr int kIterations = 60000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int kMinimumLength = 9;
constexpr int kMaximumLength = 128;

std::atomic<int> g_hashedVerifications{0};

QByteArray pbkdf2(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throwDbError(QStringLiteral("Password hashing failed"));
    return out;
}

// The passwords this process has verified, by database file and login. The
// hash is slow on purpose, and the program logs in with the same password
// several times as it starts (its own connection, the version check's, the
// workers'); one verification per process and database is enough. An entry
// holds no password, only a keyed digest of it under a key that lives and
// dies with the process, and counts only while the login's stored hash is
// the one it was verified against: a change made by anyone shows there.
class VerifiedLogins {
public:
    static VerifiedLogins& instance()
    {
        static VerifiedLogins verified;
        return verified;
    }

    bool contains(sqlite3* db, const QString& login, const QString& storedHash, const QString& password) const
    {
        const QByteArray d = digest(storedHash, password);
        const std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(key(db, login));
        return it != m_entries.end() && it->second.size() == d.size()
            && CRYPTO_memcmp(it->second.constData(), d.constData(), size_t(d.size())) == 0;
    }

    void remember(sqlite3* db, const QString& login, const QString& storedHash, const QString& password)
    {
        QByteArray d = digest(storedHash, password);
        const std::lock_guard lock(m_mutex);
        m_entries[key(db, login)] = std::move(d);
    }

    void forget(sqlite3* db, const QString& login)
    {
        const std::lock_guard lock(m_mutex);
        m_entries.erase(key(db, login));
    }

private:
    VerifiedLogins() : m_key(32, '\0')
    {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(m_key.data()), int(m_key.size())) != 1)
            throwDbError(QStringLiteral("No random bytes for the verified-login key"));
    }

    using Key = std::pair<QString, QString>;  // database file, login in lower case

    static Key key(sqlite3* db, const QString& login)
    {
        const char* file = sqlite3_db_filename(db, "main");
        return {QString::fromUtf8(file ? file : ""), login.toLower()};
    }

    QByteArray digest(const QString& storedHash, const QString& password) const
    {
        const QByteArray message = storedHash.toUtf8() + '\0' + password.toUtf8();
        QByteArray out(EVP_MAX_MD_SIZE, '\0');
        unsigned int length = 0;
        if (!HMAC(EVP_sha256(), m_key.constData(), int(m_key.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                  size_t(message.size()), reinterpret_cast<unsigned char*>(out.data()), &length))
            throwDbError(QStringLiteral("Password digest failed"));
        out.truncate(int(length));
        return out;
    }

    QByteArray m_key;
    mutable std::mutex m_mutex;
    std::map<Key, QByteArray> m_entries;
};

// A wrong password drops what was verified for the login before.
bool passwordMatches(sqlite3* db, const QString& login, const QString& password, const QString& storedHash)
{
    VerifiedLogins& verified = VerifiedLogins::instance();
    if (verified.contains(db, login, storedHash, password))
        return true;
    if (!verifyPassword(password, storedHash)) {
        verified.forget(db, login);
        return false;
    }
    verified.remember(db, login, storedHash, password);
    return true;
}

[[noreturn]] void loginFailed(int number, const QString& text)
{
    throwDbError(text, QStringLiteral("28000"), number);
}

QString plainLoginFailed(const QString& name)
{
    return QStringLiteral("Login failed for user '%1'.").arg(name);
}

struct LoginRow {
    QString name;
    QString passwordHash;
    bool locked = false;
    bool mustChange = false;
    bool expired = false;
    bool checkPolicy = true;
    int userId = 0;
    QString userName;
};

std::optional<LoginRow> findLogin(sqlite3* db, const QString& name, bool integrated)
{
    StatementHandle s = prepare(db, QStringLiteral(
        "SELECT name, password_hash, locked, must_change, "
        "       expired OR (password_expires IS NOT NULL AND password_expires <= getdate()), "
        "       check_policy, user_id, user_name "
        "FROM tamme_logins WHERE name = ?1 AND integrated = ?2"));
    bindValue(s.get(), 1, name);
    sqlite3_bind_int(s.get(), 2, integrated ? 1 : 0);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        throwSqliteError(db);
    LoginRow row;
    row.name = columnText(s.get(), 0);
    row.passwordHash = columnText(s.get(), 1);
    row.locked = sqlite3_column_int(s.get(), 2) != 0;
    row.mustChange = sqlite3_column_int(s.get(), 3) != 0;
    row.expired = sqlite3_column_int(s.get(), 4) != 0;
    row.checkPolicy = sqlite3_column_int(s.get(), 5) != 0;
    row.userId = sqlite3_column_int(s.get(), 6);
    row.userName = columnText(s.get(), 7);
    return row;
}

void storePassword(sqlite3* db, const QString& login, const QString& newPassword)
{
    StatementHandle s = prepare(db, QStringLiteral(
        "UPDATE tamme_logins SET password_hash = ?1, must_change = 0, expired = 0, password_expires = NULL "
        "WHERE name = ?2 AND integrated = 0"));
    bindValue(s.get(), 1, hashPassword(newPassword));
    bindValue(s.get(), 2, login);
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        throwSqliteError(db);
    VerifiedLogins::instance().forget(db, login);
    if (sqlite3_changes(db) == 0)
        throwDbError(QStringLiteral("Cannot alter the login '%1', because it does not exist or you do not have permission.")
                         .arg(login), QStringLiteral("42000"), 15151);
}

QSet<QString> loadRoles(sqlite3* db, const QString& login)
{
    StatementHandle s = prepare(db, QStringLiteral("SELECT lower(role) FROM tamme_role_members WHERE login = ?1"));
    bindValue(s.get(), 1, login);
    QSet<QString> roles{QStringLiteral("public")};
    while (sqlite3_step(s.get()) == SQLITE_ROW)
        roles.insert(columnText(s.get(), 0));
    return roles;
}

}  // namespace

QString hashPassword(const QString& password)
{
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throwDbError(QStringLiteral("No random bytes for a password salt"));
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(pbkdf2(password, salt, kIterations).toHex()));
}

bool verifyPassword(const QString& password, const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromHex(parts.at(3).toLatin1());
    const QByteArray actual = pbkdf2(password, salt, iterations);
    ++g_hashedVerifications;
    return expected.size() == actual.size() && CRYPTO_memcmp(expected.constData(), actual.constData(), size_t(actual.size())) == 0;
}

int hashedVerifications()
{
    return g_hashedVerifications;
}

QString operatingSystemUser()
{
    return platform::userName();
}

void checkPasswordPolicy(const QString& password)
{
    const QString prefix = QStringLiteral("Password validation failed. The password does not meet the operating system policy requirements because it is ");
    if (password.size() < kMinimumLength)
        throwDbError(prefix + QStringLiteral("too short."), QStringLiteral("42000"), 15116);
    if (password.size() > kMaximumLength)
        throwDbError(prefix + QStringLiteral("too long."), QStringLiteral("42000"), 15115);
    bool upper = false, lower = false, digit = false;
    for (const QChar c : password) {
        upper = upper || c.isUpper();
        lower = lower || c.isLower();
        digit = digit || c.isDigit();
    }
    if (!(upper && lower && digit))
        throwDbError(prefix + QStringLiteral("not complex enough."), QStringLiteral("42000"), 15118);
}

void authenticate(sqlite3* db, const LoginRequest& request, Session& session)
{
    const QString name = request.integrated ? operatingSystemUser() : request.userId;
    const std::optional<LoginRow> row = findLogin(db, name, request.integrated);
    if (!row)
        loginFailed(18456, plainLoginFailed(name));
    if (row->locked)
        loginFailed(18486, QStringLiteral("Login failed for user '%1' because the account is currently locked out. "
                                          "The system administrator can unlock it.").arg(name));
    if (!request.integrated && !passwordMatches(db, row->name, request.password, row->passwordHash))
        loginFailed(18456, plainLoginFailed(name));
    if (!request.integrated && !request.newPassword.isEmpty()) {
        if (row->checkPolicy)
            checkPasswordPolicy(request.newPassword);
        storePassword(db, row->name, request.newPassword);
    } else if (row->expired) {
        loginFailed(18487, QStringLiteral("Login failed for user '%1'. Reason: The password of the account has expired.").arg(name));
    } else if (row->mustChange) {
        loginFailed(18488, QStringLiteral("Login failed for user '%1'. Reason: The password of the account must be changed.").arg(name));
    }
    session.loginName = row->name;
    session.userName = row->userName;
    session.userId = row->userId;
    session.roles = loadRoles(db, row->name);
}

void changeOwnPassword(sqlite3* db, const QString& login, const QString& oldPassword, const QString& newPassword)
{
    const std::optional<LoginRow> row = findLogin(db, login, false);
    if (!row)
        throwDbError(QStringLiteral("Cannot alter the login '%1', because it does not exist or you do not have permission.")
                         .arg(login), QStringLiteral("42000"), 15151);
    // A wrong old password is refused as a failed login, the answer the
    // program's password change expects from the server.
    if (!passwordMatches(db, row->name, oldPassword, row->passwordHash))
        loginFailed(18456, plainLoginFailed(login));
    if (row->checkPolicy)
        checkPasswordPolicy(newPassword);
    storePassword(db, row->name, newPassword);
}

void resetPassword(sqlite3* db, const QString& login, const QString& newPassword)
{
    const std::optional<LoginRow> row = findLogin(db, login, false);
    if (row && row->checkPolicy)
        checkPasswordPolicy(newPassword);
    storePassword(db, login, newPassword);
}

std::optional<bool> roleMembership(sqlite3* db, const Session& session, const QString& role)
{
    const QString key = role.trimmed().toLower();
    if (session.roles.contains(key))
        return true;
    StatementHandle s = prepare(db, QStringLiteral("SELECT 1 FROM tamme_roles WHERE name = ?1"));
    bindValue(s.get(), 1, key);
    if (sqlite3_step(s.get()) == SQLITE_ROW)
        return false;
    return std::nullopt;
}

}  // namespace tamme::db::embedded
