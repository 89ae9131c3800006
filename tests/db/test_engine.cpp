// The embedded engine on input it cannot run: statements that come to
// nothing, a stored routine it cannot read, nesting beyond the server's
// limits. Each is an error with a clear text, and the connection goes on.

#include "db/Database.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

using namespace tamme::db;
using tamme::test::TempDatabase;

namespace {

QVariant scalar(Connection& c, const QString& sql)
{
    Query q(&c);
    q.setSql(sql);
    q.open();
    return q.value(0);
}

QString withNul(const char* before, const char* after)
{
    return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
}

}  // namespace

TEST(Engine, StatementsThatComeToNothingAreErrorsAndTheConnectionGoesOn)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    const int messages = scalar(*c, QStringLiteral("SELECT COUNT(*) FROM INFOTEADE")).toInt();
    const struct {
        const char* what;
        QString batch;
        int native;
        const char* text;  // a part of the message
    } table[] = {
        {"a table hint alone", QStringLiteral("WITH (NOLOCK)"), 102, "Incorrect syntax near '('."},
        {"a NUL first", withNul("", "SELECT 1"), 102, "NUL character at position 1"},
        {"a NUL hiding a statement", withNul("SELECT 1", "; DELETE FROM INFOTEADE"), 102, "NUL character at position 9"},
        {"a call with a condition", QStringLiteral("EXEC sp_LeiaJooksvaNadalaKuupaev 1 WHERE 0"), 156,
         "Incorrect syntax near the keyword 'WHERE'."},
        {"a named argument without a value", QStringLiteral("EXEC sp_LeiaJooksvaNadalaKuupaev @PaevaNr ="), 102,
         "Incorrect syntax near '='."},
    };
    for (const auto& k : table) {
        SCOPED_TRACE(k.what);
        Query q(c.get());
        q.setSql(k.batch);
        const DbException e = tamme::test::dbExceptionOf([&] { q.execSql(); });
        EXPECT_EQ(e.nativeError(), k.native);
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(k.text))) << e.message().toStdString();
        EXPECT_EQ(scalar(*c, QStringLiteral("SELECT 1 AS yks")).toInt(), 1);
    }
    EXPECT_EQ(scalar(*c, QStringLiteral("SELECT COUNT(*) FROM INFOTEADE")).toInt(), messages);
}

TEST(Engine, AnUnreadableRoutineFailsWhereItIsCalled)
{
    TempDatabase tdb;
    tdb.exec(QStringLiteral("INSERT INTO tamme_routines (name, kind, definition) VALUES ('pr_Poolik', 'P', "
                            "'CREATE PROCEDURE pr_Poolik AS SELECT 1; IF 1 = 1')"));
    auto c = tdb.connect();  // the rest of the database stays usable
    for (const QString& call : {QStringLiteral("EXEC pr_Poolik"), QStringLiteral("EXEC dbo.PR_POOLIK")}) {
        Query q(c.get());
        q.setSql(call);
        const DbException e = tamme::test::dbExceptionOf([&] { q.execSql(); });
        EXPECT_EQ(e.nativeError(), 102);
        EXPECT_EQ(e.message(), QStringLiteral("pr_Poolik: Incorrect syntax near '1'."));
    }
    StoredProc sp(c.get());
    sp.setProcedureName(QStringLiteral("pr_Poolik"));
    EXPECT_EQ(tamme::test::dbExceptionOf([&] { sp.execProc(); }).nativeError(), 102);
    Query other(c.get());
    other.setSql(QStringLiteral("EXEC sp_LeiaJooksvaNadalaKuupaev 1"));
    EXPECT_NO_THROW(other.execSql());
}

TEST(Engine, NestingBeyondTheLimitsIsTheServersError)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    const struct {
        const char* what;
        QString sql;
        int native;
    } table[] = {
        {"50,000 parentheses", QStringLiteral("SELECT ") + QString(50000, QLatin1Char('(')) + QStringLiteral("1")
                                   + QString(50000, QLatin1Char(')')), 191},
        {"5,000 nested CASE", QStringLiteral("SELECT ") + QStringLiteral("CASE WHEN 1 = 1 THEN ").repeated(5000)
                                  + QStringLiteral("1") + QStringLiteral(" END").repeated(5000), 125},
        // Within the rewriter's limits, but deeper than SQLite's parser goes.
        {"60 nested queries", QStringLiteral("SELECT 1 AS a FROM (").repeated(60) + QStringLiteral("SELECT 1 AS a")
                                  + QStringLiteral(") t").repeated(60), 191},
        {"a chain of 5,000 additions", QStringLiteral("SELECT 0") + QStringLiteral(" + 1").repeated(5000), 191},
        {"a chain of 1,100 conditions", QStringLiteral("SELECT 1 WHERE 1 = 1") + QStringLiteral(" AND 1 = 1").repeated(1100), 191},
    };
    for (const auto& k : table) {
        SCOPED_TRACE(k.what);
        Query q(c.get());
        q.setSql(k.sql);
        const DbException e = tamme::test::dbExceptionOf([&] { q.open(); });
        EXPECT_EQ(e.nativeError(), k.native);
        EXPECT_EQ(e.errors().value(0).sqlState, QStringLiteral("42000"));
    }
    EXPECT_EQ(scalar(*c, QStringLiteral("SELECT 1 + 1 AS kaks")).toInt(), 2);
}

// A READTEXT without its column's table or without all three of pointer,
// offset and size is the server's syntax error, whatever comes after it.
TEST(Engine, AnIncompleteReadTextIsASyntaxError)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    for (const char* batch :
         {"READTEXT", "READTEXT DIALOOG", "READTEXT DIALOOG.", "READTEXT programm 0x00 0 10", "READTEXT DIALOOG.programm",
          "READTEXT DIALOOG.programm 0x00 0", "READTEXT DIALOOG.programm 0x00 0; SELECT 1 AS yks",
          "READTEXT [DIALOOG] 0x00 0 10"}) {
        SCOPED_TRACE(batch);
        Query q(c.get());
        q.setSql(QString::fromUtf8(batch));
        const DbException e = tamme::test::dbExceptionOf([&] { q.open(); });
        EXPECT_EQ(e.nativeError(), 102);
        EXPECT_EQ(e.message(), QStringLiteral("Incorrect syntax near 'READTEXT'."));
    }
    EXPECT_EQ(scalar(*c, QStringLiteral("SELECT 1 AS yks")).toInt(), 1);
}

// A table hint goes, and the punctuation right after it stays: the query
// reads the same rows as without the hint.
TEST(Engine, ATableHintFollowedAtOnceByPunctuationKeepsIt)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    const auto rows = [&](const QString& sql) {
        Query q(c.get());
        q.setSql(sql);
        q.open();
        QStringList all;
        for (q.first(); !q.eof(); q.next())
            all << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
        return all;
    };
    const struct {
        const char* hinted;
        const char* plain;
    } table[] = {
        {"SELECT n, m FROM (SELECT DialoogId AS n, Nimi AS m FROM DIALOOG WITH (NOLOCK)) x",
         "SELECT n, m FROM (SELECT DialoogId AS n, Nimi AS m FROM DIALOOG) x"},
        {"SELECT d.DialoogId, y.YksusId FROM DIALOOG d WITH (NOLOCK), YKSUS y WITH (NOLOCK)ORDER BY 1, 2",
         "SELECT d.DialoogId, y.YksusId FROM DIALOOG d, YKSUS y ORDER BY 1, 2"},
        {"SELECT COUNT(*), MAX(n) FROM (SELECT YksusId AS n FROM YKSUS WITH (NOLOCK, ROWLOCK)) x",
         "SELECT COUNT(*), MAX(n) FROM (SELECT YksusId AS n FROM YKSUS) x"},
    };
    for (const auto& k : table) {
        SCOPED_TRACE(k.hinted);
        const QStringList expected = rows(QString::fromUtf8(k.plain));
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(rows(QString::fromUtf8(k.hinted)), expected);
    }
    // A word in the parentheses that is no table hint is an error, not dropped as one.
    Query unknown(c.get());
    unknown.setSql(QStringLiteral("SELECT DialoogId FROM DIALOOG WITH (KIIRESTI)"));
    EXPECT_FALSE(tamme::test::dbExceptionOf([&] { unknown.open(); }).message().isEmpty());
    // A statement ended at once by ';' is followed by the next one.
    EXPECT_EQ(scalar(*c, QStringLiteral("SELECT COUNT(*) AS n FROM YKSUS WITH (NOLOCK);SELECT 0 AS n")),
              scalar(*c, QStringLiteral("SELECT COUNT(*) AS n FROM YKSUS")));
}
