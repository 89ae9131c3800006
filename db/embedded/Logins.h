#pragma once
// The embedded database's logins: salted PBKDF2 password hashes kept in the
// file itself, account flags, roles, and password changes under a policy,
// answered with SQL Server's native numbers and texts.

#include "db/embedded/Session.h"

#include <sqlite3.h>

namespace tamme::db::embedded {

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" with a fresh random salt.
QString hashPassword(const QString& password);
bool verifyPassword(const QString& password, const QString& stored);
// How many passwords this process has checked against their slow hash. A
// login verifies its password once per process and database; later logins
// with the same password match a keyed digest of it, until the password
// changes or a login with another one fails.
int hashedVerifications();

// The name of the operating-system user running this process.
QString operatingSystemUser();

struct LoginRequest {
    QString userId;
    QString password;
    QString newPassword;  // non-empty: change the password while logging in
    bool integrated = false;
};

// Checks the login against the file's logins table and fills the session's
// login, user and roles. Throws DbException 18456/18486/18487/18488 (28000)
// or a policy error when a requested change is refused.
void authenticate(sqlite3* db, const LoginRequest& request, Session& session);

// The password policy: 15116 too short, 15115 too long, 15118 not complex.
void checkPasswordPolicy(const QString& password);

// The login's own change: checks the old password (18456 when wrong) and the policy.
void changeOwnPassword(sqlite3* db, const QString& login, const QString& oldPassword, const QString& newPassword);
// An administrator's reset: policy checked, flags cleared.
void resetPassword(sqlite3* db, const QString& login, const QString& newPassword);

// 1/0 membership of the session's login in a database or server role; none
// when no such role exists.
std::optional<bool> roleMembership(sqlite3* db, const Session& session, const QString& role);

}  // namespace tamme::db::embedded
