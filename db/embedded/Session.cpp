#include "db/embedded/Session.h"

#include "db/embedded/Sqlite.h"

namespace tamme::db::embedded {

void Session::setLanguage(const QString& nameOrAlias)
{
    const Language* found = findLanguage(nameOrAlias.trimmed());
    if (!found)
        throwDbError(QStringLiteral("'%1' is not an officially supported language.").arg(nameOrAlias.trimmed()),
                     QStringLiteral("42000"), 2732);
    language = found;
    dateFormat = QString::fromLatin1(found->dateFormat);
    dateFirst = found->dateFirst;
}

void Session::setDateFormat(const QString& order)
{
    static const QStringList formats{QStringLiteral("mdy"), QStringLiteral("dmy"), QStringLiteral("ymd"),
                                     QStringLiteral("ydm"), QStringLiteral("myd"), QStringLiteral("dym")};
    const QString value = order.trimmed().toLower();
    if (!formats.contains(value))
        throwDbError(QStringLiteral("'%1' is an invalid date format.").arg(order.trimmed()), QStringLiteral("42000"), 2741);
    dateFormat = value;
}

void Session::setDateFirst(const QString& value)
{
    bool ok = false;
    const int day = value.trimmed().toInt(&ok);
    if (!ok || day < 1 || day > 7)
        throwDbError(QStringLiteral("Incorrect syntax near '%1'. SET DATEFIRST takes 1 (Monday) through 7 (Sunday).")
                         .arg(value.trimmed()), QStringLiteral("42000"), 102);
    dateFirst = day;
}

QDateTime Session::now()
{
    if (!m_clockReading)
        m_clockReading = QDateTime::currentDateTime();
    return *m_clockReading;
}

}  // namespace tamme::db::embedded
