#pragma once
// What one embedded connection knows about its session: the login, the
// options set with SET, and an error raised by a procedure.

#include "db/Database.h"
#include "db/embedded/DateTime.h"
#include "db/embedded/Language.h"

#include <QDateTime>
#include <QSet>

#include <chrono>
#include <optional>

namespace tamme::db::embedded {

struct Session {
    QString loginName;
    QString userName;         // the database user the login maps to
    int userId = 0;
    QSet<QString> roles;      // database and server roles, lower-cased
    QString databaseName;     // the file's base name
    QString serverName;       // the computer name
    QString applicationName;  // "Application Name" of the connection string
    QString hostName;         // "Host name" / "Workstation ID" of the connection string
    const Language* language = &defaultLanguage();
    QString dateFormat = QStringLiteral("mdy");  // SET DATEFORMAT; SET LANGUAGE sets the language's
    int dateFirst = 7;                           // SET DATEFIRST; SET LANGUAGE sets the language's
    bool noCount = false;
    qint64 textSize = 2147483647;

    // Set by raiserror() (and the password functions) so the statement's
    // failure carries the native number and text the procedure chose.
    std::optional<DbError> raised;

    // SET LANGUAGE, SET DATEFORMAT and SET DATEFIRST, refusing what the server refuses.
    void setLanguage(const QString& nameOrAlias);
    void setDateFormat(const QString& order);
    void setDateFirst(const QString& value);
    DateReading dateReading() const { return DateReading{dateFormat, language}; }

    // Command time-out of the statement running now; none when unlimited.
    std::optional<std::chrono::steady_clock::time_point> deadline;

    // The time as the statement running now reads it: on the server GETDATE()
    // and its kin are constants of the statement, however often it names
    // them. The clock is read at the first use; each statement starts afresh.
    QDateTime now();
    void startStatement() { m_clockReading.reset(); }

private:
    std::optional<QDateTime> m_clockReading;
};

// Texts the embedded server answers with, shaped like SQL Server's.
inline constexpr const char* kProductVersion = "16.0.1000.6";
QString versionBanner();

}  // namespace tamme::db::embedded
