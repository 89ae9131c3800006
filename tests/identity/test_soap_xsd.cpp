#include "identity/soap/SoapError.h"
#include "identity/soap/XsdTypes.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace tamme::identity::soap;

// The texts come back exactly as given: the service's own digits and zones must survive.
TEST(XsdTypes, LexicalFormsAreKeptVerbatim) {
    for (const char* text : {"2024-02-29T23:59:59Z", "2024-03-01T00:00:00.123456+02:00", "2024-03-01T08:15:00",
                             "-0044-03-15T12:00:00-14:00", "12024-01-01T00:00:00Z", "2024-01-01T24:00:00Z"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TXSDateTime::fromLexical(QString::fromLatin1(text)).lexical(), QString::fromLatin1(text));
    }
    for (const char* text : {"0", "-1.50", "+.5", "7.", "123456789012345678901234567890.000000000001"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TXSDecimal::fromLexical(QString::fromLatin1(text)).lexical(), QString::fromLatin1(text));
    }
}

TEST(XsdTypes, TextsOutsideTheLexicalSpaceAreRejected) {
    for (const char* text : {"", "2024-02-29", "2024-13-01T00:00:00Z", "2024-01-32T00:00:00Z", "2024-01-01T25:00:00Z",
                             "2024-01-01 10:00:00", "2024-01-01T10:00:00+2:00", "0024-1-01T00:00:00Z",
                             " 2024-01-01T10:00:00Z"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TXSDateTime::fromLexical(QString::fromLatin1(text)), SoapTypeError);
    }
    for (const char* text : {"", ".", "1e5", "1,5", "--1", "0x10", " 1", "NaN"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TXSDecimal::fromLexical(QString::fromLatin1(text)), SoapTypeError);
    }
}

TEST(XsdTypes, DateTimeFromMomentKeepsMillisecondsAndOffset) {
    const QDateTime moment(QDate(2024, 5, 6), QTime(7, 8, 9, 45), QTimeZone(3 * 3600));
    const TXSDateTime value = TXSDateTime::fromDateTime(moment);
    EXPECT_EQ(value.lexical(), QStringLiteral("2024-05-06T07:08:09.045+03:00"));
    EXPECT_EQ(value.toDateTime(), moment);

    EXPECT_EQ(TXSDateTime::fromDateTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8), QTimeZone::utc())).lexical(),
              QStringLiteral("2024-05-06T07:08:00.000Z"));
    // A zone at offset 0 is written as UTC too.
    EXPECT_EQ(TXSDateTime::fromDateTime(QDateTime(QDate(2024, 1, 6), QTime(7, 8), QTimeZone("Europe/London"))).lexical(),
              QStringLiteral("2024-01-06T07:08:00.000Z"));
    // An old mean-time offset in seconds has no place in the text: UTC keeps the instant.
    const QDateTime meanTime(QDate(1930, 5, 6), QTime(7, 8, 9, 45), QTimeZone(19 * 60 + 32));
    const TXSDateTime inUtc = TXSDateTime::fromDateTime(meanTime);
    EXPECT_EQ(inUtc.lexical(), QStringLiteral("1930-05-06T06:48:37.045Z"));
    EXPECT_EQ(inUtc.toDateTime(), meanTime);
    EXPECT_TRUE(TXSDateTime::fromDateTime(QDateTime()).isEmpty());
    EXPECT_FALSE(TXSDateTime().toDateTime().isValid());
}
