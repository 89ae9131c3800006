// Dates read from the embedded database are the same local date-times that
// Qt builds itself, also on the days the clocks change.

#include "tests/support/TempDatabase.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

using namespace tamme;

TEST(Kuupaevad, LocalTimesAroundClockChangesReadBackUnchanged)
{
    // A zone with clock changes, set before anything reads the local zone.
    qputenv("TZ", "Europe/Tallinn");
    tzset();

    test::TempDatabase tdb;
    tdb.exec(QStringLiteral("CREATE TABLE AJAD (Nr INTEGER, Aeg DATETIME)"));
    const QStringList ajad{
        QStringLiteral("2026-03-29T02:59:59.000"), QStringLiteral("2026-03-29T03:00:00.000"),
        QStringLiteral("2026-03-29T03:30:00.000"), QStringLiteral("2026-03-29T04:00:00.000"),
        QStringLiteral("2026-10-25T02:59:59.000"), QStringLiteral("2026-10-25T03:00:00.000"),
        QStringLiteral("2026-10-25T03:30:00.000"), QStringLiteral("2026-10-25T04:00:00.000"),
        QStringLiteral("2026-12-12T12:00:00.500"), QStringLiteral("1999-12-31T23:59:59.999"),
        QStringLiteral("2026-03-27T12:00:00.000"), QStringLiteral("2026-10-27T12:00:00.000"),
    };
    for (int i = 0; i < ajad.size(); ++i)
        tdb.exec(QStringLiteral("INSERT INTO AJAD VALUES (%1, '%2')").arg(i).arg(ajad[i]));

    auto c = tdb.connect();
    db::Query q(c.get());
    q.setSql(QStringLiteral("SELECT Nr, Aeg FROM AJAD ORDER BY Nr"));
    q.open();
    for (int i = 0; i < ajad.size(); ++i, q.next()) {
        ASSERT_FALSE(q.eof());
        const QDateTime oodatud = QDateTime::fromString(ajad[i], Qt::ISODateWithMs);
        const QDateTime loetud = q.value(QStringLiteral("Aeg")).toDateTime();
        // The wall-clock reading is what the program shows.
        EXPECT_EQ(loetud.date(), oodatud.date()) << ajad[i].toStdString();
        EXPECT_EQ(loetud.time(), oodatud.time()) << ajad[i].toStdString();
        // The hour that happens twice when the clocks go back has two readings;
        // every other local time is one instant.
        if (!ajad[i].startsWith(QLatin1String("2026-10-25T03:"))) {
            EXPECT_EQ(loetud, oodatud) << ajad[i].toStdString();
        }
    }
}
