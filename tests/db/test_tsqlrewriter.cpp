// Translation of T-SQL text into SQLite text, token by token.

#include "db/SqlTokenizer.h"
#include "db/embedded/Script.h"
#include "db/embedded/TsqlRewriter.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

using namespace tamme::db;
using namespace tamme::db::embedded;

// Each case is the text after rewriting. String literals keep their contents and only lose the N
// prefix. "dbo." is dropped, brackets become double quotes, and INSERT gains INTO. +, - and *
// become nested calls by precedence, left to right. TOP moves to a LIMIT at the end, and table
// hints are dropped.
TEST(TsqlRewriter, RewritesOutsideLiteralsOnly)
{
    // Only fn_Kahekordne, in any letter case, is an inline function; every other name gives
    // nullopt and stays a plain call. Its body "@x * 2" is used with x replaced by the
    // parenthesised argument: dbo.fn_Kahekordne(a + 1) becomes (tsql_mul((tsql_add(a, 1)), 2)).
    const TsqlRewriter rw([](const QString& name) -> std::optional<InlineFunction> {
        if (name.compare(QLatin1String("fn_Kahekordne"), Qt::CaseInsensitive) == 0)
            return InlineFunction{{QStringLiteral("x")}, QStringLiteral("@x * 2"), false};
        return std::nullopt;
    });
    const struct {
        const char* tsql;
        const char* sqlite;
    } cases[] = {
        {"INSERT INTO DEBUG (a) VALUES ('dbo.x + @@Version')", "INSERT INTO DEBUG (a) VALUES ('dbo.x + @@Version')"},
        {"INSERT INTO DEBUG (a) VALUES (N'Õun')", "INSERT INTO DEBUG (a) VALUES ('Õun')"},
        {"SELECT a FROM dbo.T", "SELECT a FROM T"},
        {"SELECT [a b] FROM [dbo].[T]", "SELECT \"a b\" FROM \"T\""},
        {"INSERT DEBUG (a) VALUES (1)", "INSERT INTO DEBUG (a) VALUES (1)"},
        {"INSERT INTO DEBUG (a) VALUES (1)", "INSERT INTO DEBUG (a) VALUES (1)"},
        {"SELECT a + b AS s FROM t", "SELECT tsql_add(a , b) AS s FROM t"},
        {"SELECT a - b + c FROM t", "SELECT tsql_add(tsql_sub(a, b), c) FROM t"},
        {"SELECT a * b + c x", "SELECT tsql_add(tsql_mul(a, b), c) x"},
        {"SELECT -a + b", "SELECT tsql_add(-a , b)"},
        {"SELECT CASE WHEN a > 0 THEN a + ' ' ELSE '' END + b",
         "SELECT tsql_add(CASE WHEN a > 0 THEN tsql_add(a , ' ') ELSE '' END , b)"},
        {"SELECT f(a + 1, b)", "SELECT f(tsql_add(a , 1), b)"},
        {"SELECT ISNULL(a, 1)", "SELECT ifnull(a, 1)"},
        {"SELECT SYSTEM_USER", "SELECT system_user()"},
        {"SELECT @@IDENTITY", "SELECT tamme_identity()"},
        {"SELECT TOP 5 a FROM t ORDER BY a", "SELECT a FROM t ORDER BY a LIMIT 5"},
        {"SELECT a FROM (SELECT TOP (2) b FROM t) x", "SELECT a FROM (SELECT b FROM t LIMIT tamme_top(2)) x"},
        {"SELECT CONVERT(VARCHAR(10), d, 104)", "SELECT tsql_convert('VARCHAR(10)', d, 104)"},
        {"SELECT DATEADD(day, 1, d)", "SELECT DATEADD('day', 1, d)"},
        {"SELECT a FROM t WITH (NOLOCK)", "SELECT a FROM t"},
        {"SELECT dbo.fn_Kahekordne(a + 1) AS k", "SELECT (tsql_mul((tsql_add(a, 1)), 2)) AS k"},
        {"SELECT 0x0A1", "SELECT X'00A1'"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.tsql);
        // Removes every space from both sides, so "tsql_add(a , b)" and "tsql_add(a, b)" compare
        // equal. Only spaces are removed; line breaks still count.
        auto squeezed = [](QString text) { return text.remove(QLatin1Char(' ')).toStdString(); };
        EXPECT_EQ(squeezed(rw.rewriteSql(QString::fromUtf8(k.tsql))), squeezed(QString::fromUtf8(k.sqlite)));
    }
}

TEST(TsqlScript, SplitsBatchesIntoOptionsCallsAndStatements)
{
    // CRLF and ';' both end a statement. The three SET options become option items and the
    // trailing SELECT one SQL item, four in all.
    const ScriptStatement batch = parseScript(QStringLiteral("SET NOCOUNT ON\r\nSET DATEFORMAT DMY\r\nSET LANGUAGE eesti; SELECT 1"));
    ASSERT_EQ(batch.body.size(), 4u);
    // An option item keeps the option's name in name and its argument in value, as the next two
    // checks show.
    EXPECT_EQ(batch.body[0].name, QStringLiteral("NOCOUNT"));
    EXPECT_EQ(batch.body[1].value, QStringLiteral("DMY"));
    EXPECT_EQ(batch.body[2].value, QStringLiteral("eesti"));
    EXPECT_EQ(batch.body[3].kind, ScriptStatement::Kind::Sql);

    // The ';' in "proc;1" and the one inside 'x;y' end nothing, so the batch is a single EXEC.
    const ScriptStatement call = parseScript(QStringLiteral("EXEC @rc = dbo.proc;1 :a, @b = 'x;y', @c = :c OUTPUT"));
    ASSERT_EQ(call.body.size(), 1u);
    const ExecCall& c = call.body[0].call;
    EXPECT_EQ(call.body[0].kind, ScriptStatement::Kind::Exec);
    // The owner "dbo." and the ";1" suffix are removed from the procedure name, and the return
    // target loses its '@'.
    EXPECT_EQ(c.procedure, QStringLiteral("proc"));
    EXPECT_EQ(c.returnTarget, QStringLiteral("rc"));
    ASSERT_EQ(c.arguments.size(), 3u);
    // value.text keeps the token as written, colon included; stringValue gives a literal's
    // contents without quotes.
    EXPECT_EQ(c.arguments[0].value.text, QStringLiteral(":a"));
    EXPECT_EQ(c.arguments[1].parameter, QStringLiteral("b"));
    EXPECT_EQ(c.arguments[1].value.stringValue(), QStringLiteral("x;y"));
    // OUTPUT marks the third argument, whose value is the marker :c.
    EXPECT_TRUE(c.arguments[2].output);
    EXPECT_EQ(c.arguments[2].value.text, QStringLiteral(":c"));
}

TEST(SqlTokenizer, ParameterMarkersOutsideLiteralsAndComments)
{
    // Only two names come out. Markers inside quotes, brackets, line comments and the nested block
    // comment are skipped, and :A adds nothing beside :a.
    const QString sql = QStringLiteral("SELECT :a, ':b', \"c:d\", [e:f] -- :g\n/* :h /* :i */ */ , :A, :j_2 FROM t WHERE x = '12:30'");
    const std::vector<QString> names = sqlParameterNames(sql);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], QStringLiteral("a"));
    EXPECT_EQ(names[1], QStringLiteral("j_2"));
    // Only the marker outside the quoted literal is replaced; ':a' in quotes stays.
    EXPECT_EQ(replaceSqlParameters(QStringLiteral("a = :a AND b = ':a'"), [](const QString&) { return QStringLiteral("?"); }),
              QStringLiteral("a = ? AND b = ':a'"));
}

// Every kind of token as the server reads it, and the name or the text each
// one stands for: a statement's words, literals and names are read where
// they begin and end, whatever stands next to them.
TEST(SqlTokenizer, EachKindOfTokenEndsWhereTheServerEndsIt)
{
    // Tokens often touch with no space: "0x1Fg" is the number 0x1F and the word g, and
    // "<=!<||<<>>a.b" is five operators, then a, '.', b.
    const QString sql = QStringLiteral("SELECT N'a''b',0x1Fg 1.5e-3 .5,7e2 @@ROWCOUNT @v_1 :p$ [a]]b] \"q\"\"r\" #t x$1 "
                                       "<=!<||<<>>a.b-- c\n/* d /* e */ f */;'open");
    // The letter is indexed by the kind's integer value, so this string must follow the enum's
    // order. Index 0 stands for Space, which is skipped.
    const char kinds[] = " CWQSNPVGO";
    QStringList read;
    for (const SqlToken& t : tokenizeSql(sql))
        if (t.kind != SqlToken::Kind::Space)
            read << QLatin1Char(kinds[int(t.kind)]) + t.text + QLatin1Char('=') + (t.kind == SqlToken::Kind::String ? t.stringValue() : t.name());
    // N'a''b' has value a'b, @@ROWCOUNT has name ROWCOUNT, [a]]b] is a]b and "q""r" is q"r. The
    // unclosed 'open is still a string, with value open.
    EXPECT_EQ(read.join(QLatin1Char(' ')),
              QStringLiteral("WSELECT=SELECT SN'a''b'=a'b O,=, N0x1F=0x1F Wg=g N1.5e-3=1.5e-3 N.5=.5 O,=, N7e2=7e2 "
                             "G@@ROWCOUNT=ROWCOUNT V@v_1=v_1 P:p$=p$ Q[a]]b]=a]b Q\"q\"\"r\"=q\"r W#t=#t Wx$1=x$1 "
                             "O<==<= O!<=!< O||=|| O<<=<< O>>=>> Wa=a O.=. Wb=b C-- c=-- c C/* d /* e */ f */=/* d /* e */ f */ "
                             "O;=; S'open=open"));
}

TEST(TsqlRewriter, DeepNestingIsRefusedWithTheServersErrors)
{
    // No function lookup is given, since only nesting is tested here.
    const TsqlRewriter rw;
    // parens(n) wraps 1 in n pairs of parentheses; parens(2) is "SELECT ((1))".
    auto parens = [](int n) { return QStringLiteral("SELECT ") + QString(n, QLatin1Char('(')) + QStringLiteral("1") + QString(n, QLatin1Char(')')); };
    // cases(n) nests n CASE expressions, each THEN holding the next one, closed by n END words.
    auto cases = [](int n) {
        return QStringLiteral("SELECT ") + QStringLiteral("CASE WHEN a = 1 THEN ").repeated(n) + QStringLiteral("1")
            + QStringLiteral(" END").repeated(n);
    };
    const struct {
        const char* what;
        QString sql;
        int native;  // 0: rewritten
    } table[] = {
        {"50,000 parentheses", parens(50000), 191},
        {"101 parentheses", parens(101), 191},
        {"100 parentheses", parens(100), 0},
        {"5,000 nested CASE", cases(5000), 125},
        {"11 nested CASE", cases(11), 125},
        {"10 nested CASE", cases(10), 0},
        {"500 unary minus signs", QStringLiteral("SELECT ") + QStringLiteral("- ").repeated(500) + QStringLiteral("1"), 191},
        {"50 unary minus signs", QStringLiteral("SELECT ") + QStringLiteral("- ").repeated(50) + QStringLiteral("1"), 0},
        {"CASE after CASE is no nesting", QStringLiteral("SELECT ") + QStringLiteral("CASE WHEN a = 1 THEN 1 END + ").repeated(50) + QStringLiteral("0"), 0},
    };
    for (const auto& k : table) {
        SCOPED_TRACE(k.what);
        if (k.native == 0) {
            EXPECT_NO_THROW(rw.rewriteSql(k.sql));
            continue;
        }
        // Each refused text must raise a DbException carrying the row's native number, sqlState
        // "42000" in its first error and some message.
        const DbException e = tamme::test::dbExceptionOf([&] { rw.rewriteSql(k.sql); });
        EXPECT_EQ(e.nativeError(), k.native);
        EXPECT_EQ(e.errors().value(0).sqlState, QStringLiteral("42000"));
        EXPECT_FALSE(e.message().isEmpty());
    }
}

// Long statements with a rewrite every few tokens and a long chain of "+":
// rewriting costs in proportion to the length (a rewrite that searched or
// moved the rest of the statement would take minutes here).
TEST(TsqlRewriter, LongStatementsRewriteInOnePass)
{
    const TsqlRewriter rw([](const QString& name) -> std::optional<InlineFunction> {
        if (name.compare(QLatin1String("fn_Kahekordne"), Qt::CaseInsensitive) == 0)
            return InlineFunction{{QStringLiteral("x")}, QStringLiteral("@x * 2"), false};
        return std::nullopt;
    });
    // Each item holds six rewrites: an inline call, CONVERT, ISNULL, a bracketed name, CAST and
    // @@IDENTITY.
    const int items = 10000;
    const QString rewrites = QStringLiteral("SELECT ")
        + QStringLiteral("dbo.fn_Kahekordne(CONVERT(INT, ISNULL([a], 1))), CAST(b AS DATETIME), @@IDENTITY, ").repeated(items)
        + QStringLiteral("1 FROM dbo.T WITH (NOLOCK)");
    // 100000 "+ a" terms give 100000 nested tsql_add calls, opened left to right at the start of
    // the output.
    const QString chain = QStringLiteral("SELECT 1") + QStringLiteral(" + a").repeated(100000);

    // A rewrite that went over the text again per item would not end within
    // the test's time-out.
    const QString out = rw.rewriteSql(rewrites);
    // The CONVERT, ISNULL and bracket rewrites all sit inside the inline function's argument. One
    // exact count of items shows each was rewritten once.
    EXPECT_EQ(out.count(QStringLiteral("tsql_convert('INT', ifnull(\"a\", 1))")), items);
    EXPECT_EQ(out.count(QStringLiteral("tamme_identity()")), items);
    // The dbo. prefix and WITH (NOLOCK) are also rewritten at the far end of the long text.
    EXPECT_TRUE(out.endsWith(QStringLiteral("FROM T")));
    const QString added = rw.rewriteSql(chain);
    EXPECT_TRUE(added.startsWith(QStringLiteral("SELECT tsql_add(tsql_add(")));
    EXPECT_EQ(added.count(QStringLiteral("tsql_add(")), 100000);
}

// An EXEC argument is a constant, a variable or a marker, never an
// expression (EXECUTE: "[@parameter =] {value | @variable [OUTPUT] | [DEFAULT]}").
TEST(TsqlScript, ExecArgumentsAreSingleValues)
{
    const struct {
        const char* batch;
        int native;
        const char* text;
    } table[] = {
        {"EXEC sp_LeiaJooksvaNadalaKuupaev 1 WHERE 0", 156, "Incorrect syntax near the keyword 'WHERE'."},
        {"EXEC p 1 FROM t", 156, "Incorrect syntax near the keyword 'FROM'."},
        {"EXEC p @a =", 102, "Incorrect syntax near '='."},
        {"EXEC p @a = /* nothing */ , 2", 102, "Incorrect syntax near '='."},
        {"EXEC p (SELECT 1 WHERE 0), @b = 'FROM'", 102, "Incorrect syntax near '('."},
        {"EXEC p 1 + 1", 102, "Incorrect syntax near '+'."},
    };
    for (const auto& k : table) {
        SCOPED_TRACE(k.batch);
        const DbException e = tamme::test::dbExceptionOf([&] { parseScript(QString::fromUtf8(k.batch)); });
        EXPECT_EQ(e.nativeError(), k.native);
        EXPECT_EQ(e.message(), QString::fromUtf8(k.text));
    }
    // Accepted values: a negative number, an N string, DEFAULT, a variable with OUTPUT, NULL and a
    // bare word.
    EXPECT_NO_THROW(parseScript(QStringLiteral("EXEC p -1, N'x', @b = DEFAULT, @c = @d OUTPUT, @e = NULL, @f = sana")));
}
