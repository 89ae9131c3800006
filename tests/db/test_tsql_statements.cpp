// T-SQL statements on the embedded database, each beside the rule of SQL
// Server's documentation that gives its answer: batches, control flow,
// transactions, identities, procedure calls, writes into typed columns and
// the server's errors.

#include "db/Database.h"
#include "db/embedded/Builtins.h"
#include "db/embedded/Schema.h"
#include "db/embedded/ServerErrors.h"
#include "db/embedded/Sqlite.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

using namespace tamme::db;
using namespace tamme::db::embedded;
using tamme::test::TempDatabase;

TEST(TsqlSchema, DeclaredTypesByTableFollowChangesOfTheFile)
{
    TempDatabase tdb;
    SqliteHandle db = openExistingFile(tdb.path());
    Session session;
    registerBuiltins(db.get(), &session);  // the views call them
    Schema schema(db.get());
    EXPECT_TRUE(schema.refreshIfChanged());
    EXPECT_FALSE(schema.refreshIfChanged());
    EXPECT_EQ(schema.declaredType(QStringLiteral("RTELLIMUS"), QStringLiteral("Algus")), QStringLiteral("DATETIME"));
    EXPECT_EQ(schema.declaredType(QStringLiteral("dbo.[rtellimus]"), QStringLiteral("[raviarst]")), QStringLiteral("NVARCHAR(200)"));
    EXPECT_EQ(schema.declaredType(QStringLiteral("V_KASDIALYKS"), QStringLiteral("YksusId")), QStringLiteral("INT"));
    EXPECT_EQ(schema.declaredType(QStringLiteral("RTELLIMUS"), QStringLiteral("Puudub")), QString());
    EXPECT_EQ(schema.table(QStringLiteral("PUUDUB")), nullptr);
    ASSERT_NE(schema.table(QStringLiteral("RTELLIMUS"))->identityColumn(), nullptr);
    EXPECT_EQ(schema.table(QStringLiteral("RTELLIMUS"))->identityColumn()->name, QStringLiteral("RTellId"));
    EXPECT_TRUE(schema.table(QStringLiteral("RTELLIMUS"))->column(QStringLiteral("VastuvotuYksusID"))->notNull);
    EXPECT_EQ(schema.table(QStringLiteral("ALGPARAMEETRID"))->identityColumn(), nullptr);  // a text key numbers nothing

    // Another connection changes the file; a temporary table of this one hides nothing else.
    tdb.exec(QStringLiteral("ALTER TABLE RTELLIMUS ADD COLUMN Lopp DATETIME"));
    execScript(db.get(), QStringLiteral("CREATE TEMP TABLE Ajutine (Id INTEGER PRIMARY KEY, Paev DATE)"));
    EXPECT_TRUE(schema.refreshIfChanged());
    EXPECT_EQ(schema.declaredType(QStringLiteral("RTELLIMUS"), QStringLiteral("lopp")), QStringLiteral("DATETIME"));
    EXPECT_EQ(schema.declaredType(QStringLiteral("Ajutine"), QStringLiteral("Paev")), QStringLiteral("DATE"));
    const quint64 generation = schema.generation();
    EXPECT_FALSE(schema.refreshIfChanged());
    EXPECT_EQ(schema.generation(), generation);
}

namespace {

QString rendered(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

// The batch's first result as text (rows by '|', values by ','), "ok" when
// it has none, "E<number>" when it fails.
QString answer(Connection& c, const QString& batch)
{
    Parameters params;
    try {
        qint64 affected = 0;
        const RecordSetPtr rows = c.execute(batch, params, &affected);
        if (!rows)
            return QStringLiteral("ok");
        QStringList out;
        for (const auto& row : rows->rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << rendered(v);
            out << cells.join(QLatin1Char(','));
        }
        return out.join(QLatin1Char('|'));
    } catch (const DbException& e) {
        return QStringLiteral("E%1").arg(e.nativeError());
    }
}

struct Case {
    const char* rule;    // what SQL Server's documentation says the answer is
    const char* batch;
    const char* answer;  // as answer() renders it
};

const char* const kThreeRows = "(SELECT 1 AS n UNION ALL SELECT 3 UNION ALL SELECT 2)";

QString withRows(const char* batch)
{
    return QString::fromUtf8(batch).replace(QStringLiteral("ROWS3"), QString::fromUtf8(kThreeRows));
}

// Runs the cases in order on one connection; a case may rely on the ones before it.
void runCases(Connection& c, std::initializer_list<Case> cases)
{
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rule);
        SCOPED_TRACE(k.batch);
        EXPECT_EQ(answer(c, withRows(k.batch)).toStdString(), std::string(k.answer));
    }
}

// A table made through the engine as an IT person's script makes it.
void makeTestTable(Connection& c)
{
    ASSERT_EQ(answer(c, QStringLiteral("CREATE TABLE Proov (Id INT IDENTITY(1,1) PRIMARY KEY, Nimi NVARCHAR(20), "
                                       "Aeg DATETIME, Arv INT, Summa DECIMAL(5,2), Lipp BIT)")),
              QStringLiteral("ok"));
}

class TsqlStatements : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Procedures for the cases that call one (the database keeps them as its scripts do).
        m_db.exec(QStringLiteral(
            "INSERT INTO tamme_routines (name, kind, definition) VALUES "
            "('pr_LisaTeade', 'P', 'CREATE PROCEDURE pr_LisaTeade @Tekst NVARCHAR(100) = ''teade'' AS "
            "INSERT INTO INFOTEADE (Tekst) VALUES (@Tekst); RETURN 7'), "
            "('pr_AvaTehing', 'P', 'CREATE PROCEDURE pr_AvaTehing AS BEGIN TRAN'), "
            "('pr_Kahekordne', 'P', 'CREATE PROCEDURE pr_Kahekordne @Arv INT, @Tulem INT OUTPUT AS "
            "BEGIN IF @Arv IS NULL RETURN 1 SET @Tulem = @Arv * 2 RETURN 0 END')"));
        // The integrated login of the database's maker: it may make tables and set IDENTITY_INSERT.
        m_c = std::make_unique<Connection>();
        m_c->setConnectionString(m_db.integratedConnectionString());
        m_c->open();
        makeTestTable(*m_c);
    }

    Connection& c() { return *m_c; }

    TempDatabase m_db;
    std::unique_ptr<Connection> m_c;
};

}  // namespace

TEST_F(TsqlStatements, ControlFlowAtBatchLevel)
{
    runCases(c(), {
        // IF...ELSE: the statement after the condition runs when it is TRUE; else the ELSE statement.
        {"IF...ELSE: TRUE", "IF 1 = 1 SELECT 'jah' ELSE SELECT 'ei'", "jah"},
        {"IF...ELSE: NULL is not TRUE", "IF NULL = NULL SELECT 'jah' ELSE SELECT 'ei'", "ei"},
        {"IF without ELSE, no semicolons", "DECLARE @n INT = 1 IF @n = 2 SET @n = 3 SELECT @n", "1"},
        {"ELSE IF", "DECLARE @n INT = 2; IF @n = 1 SELECT 'üks' ELSE IF @n = 2 SELECT 'kaks' ELSE SELECT 'muu'", "kaks"},
        {"IF EXISTS", "IF EXISTS (SELECT 1 FROM YKSUS WHERE YksusId = 111) SELECT 'on' ELSE SELECT 'pole'", "on"},
        // BEGIN...END encloses a series of statements so that a group of them can run.
        {"BEGIN...END", "DECLARE @n INT = 0; IF @n = 0 BEGIN SET @n = 5; SET @n = @n + 1 END; SELECT @n", "6"},
        // The semicolon statement terminator is optional in most statements.
        {"statements on lines of their own", "DECLARE @a INT\nSET @a = 2\nSELECT @a * 3", "6"},
        // WHILE repeats while the condition is TRUE; BREAK leaves the loop, CONTINUE starts it over.
        {"WHILE, BREAK, CONTINUE",
         "DECLARE @i INT = 0, @s INT = 0 WHILE @i < 10 BEGIN SET @i += 1 IF @i = 3 CONTINUE IF @i = 6 BREAK SET @s += @i END SELECT @s",
         "12"},
        // RETURN exits unconditionally; the statements after it do not run.
        {"RETURN ends the batch", "SELECT 1 AS a; RETURN; SELECT 2", "1"},
        {"RETURN with a value is for procedures: 178", "RETURN 1", "E178"},
        {"BREAK outside WHILE: 135", "BREAK", "E135"},
        {"ELSE without IF: 156", "ELSE SELECT 1", "E156"},
    });
    // Nesting the reading cannot follow is the server's 191, never a crash.
    const QString deep = QStringLiteral("IF 1 = 1 ").repeated(100000) + QStringLiteral("SELECT 1");
    EXPECT_EQ(answer(c(), deep), QStringLiteral("E191"));
    const QString fine = QStringLiteral("IF 1 = 1 BEGIN ").repeated(50) + QStringLiteral("SELECT 'sees'") + QStringLiteral(" END").repeated(50);
    EXPECT_EQ(answer(c(), fine), QStringLiteral("sees"));
}

TEST_F(TsqlStatements, Variables)
{
    runCases(c(), {
        // DECLARE: a variable is NULL until it is given a value.
        {"DECLARE: NULL", "DECLARE @x INT; SELECT @x", "NULL"},
        {"DECLARE several with values", "DECLARE @a INT = 2, @b VARCHAR(10) = 'x'; SELECT @a, @b", "2,x"},
        // SET @local_variable: compound assignment (+=, -=, *=, ...) applies the operator to the value it holds.
        {"SET *=", "DECLARE @x INT = 5; SET @x *= 3; SELECT @x", "15"},
        {"SET += appends to a text", "DECLARE @s VARCHAR(10) = 'ab'; SET @s += 'cd'; SELECT @s", "abcd"},
        {"a text longer than the variable is cut to it", "DECLARE @x VARCHAR(3) = 'abcdef'; SELECT @x", "abc"},
        {"(MAX) holds all of it", "DECLARE @x NVARCHAR(MAX) = N'Õunapuu'; SELECT @x", "Õunapuu"},
        {"a text given to a DATETIME variable is a datetime", "DECLARE @d DATETIME = '20261113'; SELECT @d", "2026-11-13T00:00:00.000"},
        // SELECT @local_variable: with several rows the variable keeps the last one's value.
        {"SELECT @v: the last row", "DECLARE @v INT = 0; SELECT @v = n FROM ROWS3 t ORDER BY n; SELECT @v", "3"},
        // ...and with no row it keeps the value it had.
        {"SELECT @v: no row", "DECLARE @v INT = 7; SELECT @v = n FROM ROWS3 t WHERE n = 9; SELECT @v", "7"},
        {"SELECT @v = @v + x: row by row", "DECLARE @s VARCHAR(20) = ''; SELECT @s = @s + CAST(n AS VARCHAR(2)) FROM ROWS3 t WHERE n > 1; SELECT LEN(@s)", "2"},
        {"SELECT TOP (1) @v = ... ORDER BY: the first in that order", "DECLARE @v INT; SELECT TOP (1) @v = n FROM ROWS3 t ORDER BY n DESC; SELECT @v", "3"},
        {"... a variable from itself in an order is refused", "DECLARE @s VARCHAR(20) = ''; SELECT @s = @s + 'x' FROM ROWS3 t ORDER BY n", "E40517"},
        // A SELECT that assigns a variable must not also return data: 141.
        {"assigning and returning at once: 141", "DECLARE @v INT; SELECT @v = 1, 2", "E141"},
        {"an undeclared variable: 137", "SELECT @puudub", "E137"},
        {"SET of an undeclared variable: 137", "SET @puudub = 1", "E137"},
        // A subquery used as an expression must return one value: 512 when it returns more, NULL when none.
        {"SET @v = (subquery) of one row", "DECLARE @v INT; SET @v = (SELECT n FROM ROWS3 t WHERE n = 2); SELECT @v", "2"},
        {"... of no row", "DECLARE @v INT = 5; SET @v = (SELECT n FROM ROWS3 t WHERE n = 9); SELECT @v", "NULL"},
        {"... of several rows: 512", "DECLARE @v INT = (SELECT n FROM ROWS3 t)", "E512"},
    });
}

TEST_F(TsqlStatements, TopAndLeftRight)
{
    runCases(c(), {
        // TOP limits the rows to the first n of the ORDER BY.
        {"TOP n", "SELECT TOP 2 n FROM ROWS3 t ORDER BY n DESC", "3|2"},
        {"TOP (expression)", "DECLARE @k INT = 1; SELECT TOP (@k) n FROM ROWS3 t ORDER BY n", "1"},
        {"TOP (0)", "SELECT TOP (0) n FROM ROWS3 t", ""},
        {"TOP in a derived table", "SELECT COUNT(*) FROM (SELECT TOP 2 n FROM ROWS3 a ORDER BY n) b", "2"},
        // A TOP expression that is negative: 1014 "A TOP or FETCH clause contains an invalid value."
        {"a negative TOP: 1014", "DECLARE @k INT = -1; SELECT TOP (@k) n FROM ROWS3 t", "E1014"},
        {"TOP ... PERCENT is refused", "SELECT TOP 50 PERCENT n FROM ROWS3 t", "E40517"},
        // TOP limits its own query: with UNION it is refused rather than made a limit of all of them.
        {"TOP with UNION is refused", "SELECT TOP 1 n FROM ROWS3 a UNION ALL SELECT 9", "E40517"},
        {"TOP in a query inside a UNION's part", "SELECT COUNT(*) FROM (SELECT TOP 1 n FROM ROWS3 a) b UNION ALL SELECT 9", "1|9"},
        // LEFT/RIGHT return the left/right part of a text with the given number of characters.
        {"LEFT() and RIGHT()", "SELECT LEFT(N'Õunapuu', 3), RIGHT(N'Õunapuu', 3)", "Õun,puu"},
        {"LEFT() in a condition", "SELECT COUNT(*) FROM YKSUS WHERE LEFT(Nimetus, 0) = '' AND YksusId = 111", "1"},
        // LEFT [OUTER] JOIN keeps the left rows without a match, with NULLs on the right; RIGHT JOIN the right ones.
        {"LEFT OUTER JOIN", "SELECT a.n, b.m FROM ROWS3 a LEFT OUTER JOIN (SELECT 1 AS m) b ON b.m = a.n ORDER BY a.n", "1,1|2,NULL|3,NULL"},
        {"RIGHT JOIN", "SELECT a.n, b.m FROM (SELECT 1 AS n) a RIGHT JOIN (SELECT 1 AS m UNION ALL SELECT 2) b ON b.m = a.n ORDER BY b.m", "1,1|NULL,2"},
        {"TOP more than there are rows", "SELECT TOP 5 n FROM ROWS3 t ORDER BY n", "1|2|3"},
        // OFFSET is no reserved word: a name of that spelling is no refused OFFSET ... FETCH.
        {"A column named Offset", "SELECT n AS Offset FROM ROWS3 t ORDER BY Offset DESC", "3|2|1"},
        {"TOP (expression)", "SELECT TOP (1 + 1) n FROM ROWS3 t ORDER BY n DESC", "3|2"},
        {"DISTINCT TOP: the first distinct values", "SELECT DISTINCT TOP 2 n % 2 AS r FROM ROWS3 t ORDER BY r", "0|1"},
        // ROW_NUMBER numbers the rows in the OVER clause's order.
        {"ROW_NUMBER() OVER", "SELECT n, ROW_NUMBER() OVER (ORDER BY n DESC) FROM ROWS3 t ORDER BY n", "1,3|2,2|3,1"},
    });
}

TEST_F(TsqlStatements, RowCountAndIdentities)
{
    runCases(c(), {
        // INSERT without a column list: the IDENTITY column is numbered, the values go to the others in order.
        {"INSERT without a column list", "INSERT INTO Proov VALUES ('a', NULL, 1, NULL, NULL); SELECT Id FROM Proov WHERE Nimi = 'a'", "1"},
        // @@IDENTITY and SCOPE_IDENTITY(): the last identity value made in the session / in this scope.
        {"@@IDENTITY, SCOPE_IDENTITY()", "INSERT INTO Proov (Nimi, Arv) VALUES ('b', 1); SELECT @@IDENTITY, SCOPE_IDENTITY()", "2,2"},
        // A procedure's insert is another scope: SCOPE_IDENTITY() keeps this one's, @@IDENTITY takes the procedure's.
        {"scopes", "INSERT INTO Proov (Nimi) VALUES ('c'); EXEC pr_LisaTeade; "
                   "SELECT SCOPE_IDENTITY(), CASE WHEN @@IDENTITY = (SELECT MAX(InfoTeadeId) FROM INFOTEADE) THEN 'teade' END", "3,teade"},
        // An INSERT into a table with no identity column leaves @@IDENTITY NULL.
        {"no identity column", "INSERT INTO ALGPARAMEETRID (Nimetus) VALUES ('proov'); SELECT @@IDENTITY", "NULL"},
        // An explicit value for an identity column: 544, unless IDENTITY_INSERT is ON for the table.
        {"explicit identity: 544", "INSERT INTO Proov (Id, Nimi) VALUES (9, 'x')", "E544"},
        {"IDENTITY_INSERT ON", "SET IDENTITY_INSERT Proov ON; INSERT INTO Proov (Id, Nimi) VALUES (10, 'd'); SET IDENTITY_INSERT Proov OFF; SELECT @@IDENTITY", "10"},
        {"IDENTITY_INSERT ON wants the column list: 8101", "SET IDENTITY_INSERT Proov ON; INSERT INTO Proov VALUES (11, 'e', NULL, NULL, NULL, NULL)", "E8101"},
        {"... and the identity among it: 545", "INSERT INTO Proov (Nimi) VALUES ('e')", "E545"},
        {"the next number follows the highest", "SET IDENTITY_INSERT Proov OFF; INSERT INTO Proov (Nimi) VALUES ('f'); SELECT SCOPE_IDENTITY()", "11"},
        {"an identity column is not updated: 8102", "UPDATE Proov SET Id = 5 WHERE Id = 1", "E8102"},
        // @@ROWCOUNT: DML sets the rows affected; SET @v sets 1; SELECT @v = c FROM t the rows read;
        // BEGIN TRANSACTION and SET options set 0.
        {"@@ROWCOUNT after UPDATE", "UPDATE Proov SET Arv = 2 WHERE Id <= 2; SELECT @@ROWCOUNT", "2"},
        {"IF @@ROWCOUNT = 0", "UPDATE Proov SET Arv = 1 WHERE Id = -1 IF @@ROWCOUNT = 0 SELECT 'muutmata'", "muutmata"},
        {"@@ROWCOUNT after SET @v", "DECLARE @v INT; UPDATE Proov SET Arv = 1 WHERE 1 = 0; SET @v = 5; SELECT @@ROWCOUNT", "1"},
        {"@@ROWCOUNT after SELECT @v = ... FROM", "DECLARE @v INT; SELECT @v = n FROM ROWS3 t; SELECT @@ROWCOUNT", "3"},
        {"@@ROWCOUNT after BEGIN TRAN", "UPDATE Proov SET Arv = Arv; BEGIN TRAN; SELECT @@ROWCOUNT; ROLLBACK", "0"},
        {"@@ROWCOUNT of a VALUES list of several rows", "INSERT INTO Proov (Nimi) VALUES ('m1'), ('m2'); SELECT @@ROWCOUNT", "2"},
        // TRUNCATE TABLE removes every row and resets the identity to its seed; it counts no rows.
        {"TRUNCATE TABLE", "TRUNCATE TABLE dbo.Proov; SELECT @@ROWCOUNT, COUNT(*) FROM Proov", "0,0"},
        {"... the identity starts over", "INSERT INTO Proov (Nimi) VALUES ('uus'); SELECT SCOPE_IDENTITY()", "1"},
    });
}

TEST_F(TsqlStatements, ProcedureCalls)
{
    runCases(c(), {
        // EXECUTE: @return_status takes the procedure's RETURN value; OUTPUT arguments take the parameters' values.
        {"EXEC @rc = ..., OUTPUT", "DECLARE @rc INT, @t INT; EXEC @rc = pr_Kahekordne 21, @t OUTPUT; SELECT @rc, @t", "0,42"},
        {"named arguments in any order", "DECLARE @t INT; EXEC dbo.pr_Kahekordne @Tulem = @t OUTPUT, @Arv = 5; SELECT @t", "10"},
        {"RETURN from inside BEGIN...END", "DECLARE @rc INT; EXECUTE @rc = pr_Kahekordne NULL, NULL; SELECT @rc", "1"},
        {"a default for a parameter left out", "DECLARE @rc INT; EXEC @rc = pr_LisaTeade; SELECT @rc", "7"},
        {"DEFAULT for a parameter", "EXEC pr_LisaTeade @Tekst = DEFAULT; SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = 'teade'", "2"},
        // The first statement of a batch may name a procedure without EXECUTE.
        {"a batch that is a procedure's name", "pr_LisaTeade N'ilma'", "ok"},
        // After the form @name = value, all later arguments must be named: 119.
        {"a positional argument after a named one: 119", "EXEC pr_Kahekordne @Arv = 1, 2", "E119"},
        {"OUTPUT of a constant: 179", "EXEC pr_Kahekordne 1, 2 OUTPUT", "E179"},
        {"OUTPUT of a parameter that is none: 8162", "DECLARE @a INT = 1; EXEC pr_Kahekordne @a OUTPUT", "E8162"},
        {"too many arguments: 8144", "EXEC pr_LisaTeade 'a', 'b'", "E8144"},
        {"no such procedure: 2812", "EXEC pr_Puudub", "E2812"},
        // A procedure that ends with another @@TRANCOUNT than it began with: 266; the transaction stays open.
        {"BEGIN TRAN left open: 266", "EXEC pr_AvaTehing", "E266"},
        {"... and stays open", "SELECT @@TRANCOUNT; ROLLBACK", "1"},
        {"an expression is no argument", "EXEC pr_Kahekordne 1 + 1", "E102"},
        // A value that does not convert to the parameter's type: 8114 "Error converting data type varchar to int."
        {"an argument of the wrong type: 8114", "DECLARE @t INT; EXEC pr_Kahekordne 'abc', @t OUTPUT", "E8114"},
        {"a parameter without a default left out: 201", "EXEC pr_Kahekordne", "E201"},
        {"a name that is no parameter: 8145", "EXEC pr_Kahekordne @Puudub = 1", "E8145"},
    });
}

TEST_F(TsqlStatements, TransactionsInABatch)
{
    runCases(c(), {
        // BEGIN TRANSACTION adds 1 to @@TRANCOUNT; COMMIT takes 1 off and makes the work durable at 0.
        {"nested BEGIN, one COMMIT", "BEGIN TRAN; BEGIN TRANSACTION; COMMIT; SELECT @@TRANCOUNT; COMMIT", "1"},
        {"no transaction", "SELECT @@TRANCOUNT", "0"},
        // ROLLBACK undoes everything back to the outermost BEGIN TRANSACTION and sets @@TRANCOUNT to 0.
        {"ROLLBACK undoes the nested ones too",
         "BEGIN TRAN; INSERT INTO Proov (Nimi) VALUES ('r'); BEGIN TRAN; INSERT INTO Proov (Nimi) VALUES ('r'); ROLLBACK; "
         "SELECT @@TRANCOUNT, COUNT(*) FROM Proov WHERE Nimi = 'r'", "0,0"},
        {"COMMIT keeps the work", "BEGIN TRANSACTION; INSERT INTO Proov (Nimi) VALUES ('c'); COMMIT TRANSACTION; SELECT COUNT(*) FROM Proov WHERE Nimi = 'c'", "1"},
        // An inner COMMIT only lowers @@TRANCOUNT: the outer ROLLBACK undoes its work too.
        {"inner COMMIT, outer ROLLBACK", "BEGIN TRAN; INSERT INTO Proov (Nimi) VALUES ('i'); BEGIN TRAN; COMMIT; ROLLBACK; "
                                         "SELECT @@TRANCOUNT, COUNT(*) FROM Proov WHERE Nimi = 'i'", "0,0"},
        {"IF @@TRANCOUNT > 0 COMMIT", "BEGIN TRANSACTION; INSERT INTO Proov (Nimi) VALUES ('j'); IF @@TRANCOUNT > 0 COMMIT TRANSACTION; "
                                      "SELECT @@TRANCOUNT, COUNT(*) FROM Proov WHERE Nimi = 'j'", "0,1"},
        {"a named transaction", "BEGIN TRAN t1; INSERT INTO Proov (Nimi) VALUES ('n'); ROLLBACK TRAN t1; SELECT COUNT(*) FROM Proov WHERE Nimi = 'n'", "0"},
        // Only the outermost name rolls back; another name that is no savepoint: 6401.
        {"the inner name: 6401", "BEGIN TRAN t1; BEGIN TRAN t2; ROLLBACK TRAN t2", "E6401"},
        {"... the transaction stays open", "SELECT @@TRANCOUNT; ROLLBACK", "2"},
        // SAVE TRANSACTION: a rollback to a savepoint undoes back to it and leaves @@TRANCOUNT as it is.
        {"SAVE TRAN", "BEGIN TRAN; INSERT INTO Proov (Nimi) VALUES ('s1'); SAVE TRAN sp; INSERT INTO Proov (Nimi) VALUES ('s2'); "
                      "ROLLBACK TRAN sp; SELECT @@TRANCOUNT, COUNT(*) FROM Proov WHERE Nimi IN ('s1', 's2'); COMMIT", "1,1"},
        {"COMMIT with no transaction: 3902", "COMMIT", "E3902"},
        {"ROLLBACK with no transaction: 3903", "ROLLBACK TRAN", "E3903"},
        {"SAVE TRAN with no transaction: 628", "SAVE TRAN x", "E628"},
        // Without a transaction every statement is its own: what ran before an error stays.
        {"an error after an insert", "INSERT INTO Proov (Nimi) VALUES ('k'); INSERT INTO ALGPARAMEETRID (Nimetus) VALUES ('Õigekirja kontroll')", "E2627"},
        {"... the insert stays", "SELECT COUNT(*) FROM Proov WHERE Nimi = 'k'", "1"},
        // An error inside a transaction leaves it open (XACT_ABORT OFF) with the work done so far.
        {"an error in a transaction", "BEGIN TRAN; INSERT INTO Proov (Nimi) VALUES ('o'); INSERT INTO ALGPARAMEETRID (Nimetus) VALUES ('Õigekirja kontroll')", "E2627"},
        {"... it is open with its work", "SELECT @@TRANCOUNT, COUNT(*) FROM Proov WHERE Nimi = 'o'", "1,1"},
        {"... until ROLLBACK", "ROLLBACK; SELECT COUNT(*) FROM Proov WHERE Nimi = 'o'", "0"},
        // SET XACT_ABORT ON: a run-time error rolls the whole transaction back.
        {"XACT_ABORT ON", "SET XACT_ABORT ON; BEGIN TRAN; INSERT INTO Proov (Nimi) VALUES ('x'); INSERT INTO ALGPARAMEETRID (Nimetus) VALUES ('Õigekirja kontroll')", "E2627"},
        {"... nothing is left", "SET XACT_ABORT OFF; SELECT @@TRANCOUNT, COUNT(*) FROM Proov WHERE Nimi = 'x'", "0,0"},
    });
}

// A transaction opened by a batch stays open for the next batches and for
// the layer's commit or rollback, as one connection's transaction does on the server.
TEST_F(TsqlStatements, TransactionsAcrossBatchesAndTheLayer)
{
    EXPECT_EQ(answer(c(), QStringLiteral("BEGIN TRAN; INSERT INTO Proov (Nimi) VALUES ('üle')")), QStringLiteral("ok"));
    EXPECT_EQ(answer(c(), QStringLiteral("SELECT @@TRANCOUNT")), QStringLiteral("1"));
    {
        auto other = m_db.connect();  // another session sees no uncommitted row
        EXPECT_EQ(answer(*other, QStringLiteral("SELECT COUNT(*) FROM Proov WHERE Nimi = 'üle'")), QStringLiteral("0"));
    }
    c().rollbackTransaction();
    EXPECT_EQ(answer(c(), QStringLiteral("SELECT @@TRANCOUNT, COUNT(*) FROM Proov WHERE Nimi = 'üle'")), QStringLiteral("0,0"));

    c().beginTransaction();
    EXPECT_EQ(answer(c(), QStringLiteral("INSERT INTO Proov (Nimi) VALUES ('kiht'); SELECT @@TRANCOUNT")), QStringLiteral("1"));
    c().commitTransaction();
    auto other = m_db.connect();
    EXPECT_EQ(answer(*other, QStringLiteral("SELECT COUNT(*) FROM Proov WHERE Nimi = 'kiht'")), QStringLiteral("1"));
    EXPECT_THROW(c().commitTransaction(), DbException);
}

TEST_F(TsqlStatements, WritesIntoTypedColumnsConvertAsTheServerDoes)
{
    runCases(c(), {
        // Data type conversion: a character value written into a datetime column is converted to datetime.
        {"text into DATETIME", "INSERT INTO Proov (Nimi, Aeg) VALUES ('aeg', '20261113'); SELECT Aeg FROM Proov WHERE Nimi = 'aeg'", "2026-11-13T00:00:00.000"},
        {"... equal to CAST of the same text", "SELECT COUNT(*) FROM Proov WHERE Aeg = CAST('2026-11-13T00:00:00' AS DATETIME)", "1"},
        // 'abc' into an int column: 245 "Conversion failed when converting the varchar value 'abc' to data type int."
        {"'abc' into INT: 245", "INSERT INTO Proov (Nimi, Arv) VALUES ('x', 'abc')", "E245"},
        {"... nothing was written", "SELECT COUNT(*) FROM Proov WHERE Nimi = 'x'", "0"},
        {"text digits into INT", "INSERT INTO Proov (Nimi, Arv) VALUES ('arv', ' 42 '); SELECT Arv FROM Proov WHERE Nimi = 'arv'", "42"},
        // decimal(5,2) keeps two digits after the point, rounding.
        {"DECIMAL(5,2) rounds", "INSERT INTO Proov (Nimi, Summa) VALUES ('dec', 2.567); SELECT Summa FROM Proov WHERE Nimi = 'dec'", "2.57"},
        {"DECIMAL(5,2) overflow: 8115", "INSERT INTO Proov (Nimi, Summa) VALUES ('suur', 1000)", "E8115"},
        // bit: any non-zero value is 1.
        {"BIT", "INSERT INTO Proov (Nimi, Lipp) VALUES ('bit', 2); SELECT Lipp FROM Proov WHERE Nimi = 'bit'", "1"},
        {"INSERT ... SELECT converts", "INSERT INTO Proov (Nimi, Aeg) SELECT 'valik', '2026-11-14'; SELECT Aeg FROM Proov WHERE Nimi = 'valik'", "2026-11-14T00:00:00.000"},
        {"UPDATE ... SET converts", "UPDATE Proov SET Aeg = '20261115 10:30' WHERE Nimi = 'valik'; SELECT Aeg FROM Proov WHERE Nimi = 'valik'", "2026-11-15T10:30:00.000"},
        {"UPDATE ... SET +=", "UPDATE Proov SET Arv = 1 WHERE Nimi = 'valik'; UPDATE Proov SET Arv += 2 WHERE Nimi = 'valik'; SELECT Arv FROM Proov WHERE Nimi = 'valik'", "3"},
        {"a qualified column in SET", "UPDATE Proov SET Proov.Arv = 4 WHERE Nimi = 'valik'; SELECT Arv FROM Proov WHERE Nimi = 'valik'", "4"},
        {"VALUES with DEFAULT", "INSERT INTO Proov (Nimi, Arv) VALUES ('vaikimisi', DEFAULT); SELECT Arv FROM Proov WHERE Nimi = 'vaikimisi'", "NULL"},
        // INSERT: values and columns must match in number: 109, 110; without a column list 213.
        {"fewer values: 109", "INSERT INTO Proov (Nimi, Arv) VALUES ('x')", "E109"},
        {"more values: 110", "INSERT INTO Proov (Nimi) VALUES ('x', 1)", "E110"},
        {"no column list: 213", "INSERT INTO Proov VALUES ('x')", "E213"},
        {"INSERT ... SELECT with too few: 120", "INSERT INTO Proov (Nimi, Aeg) SELECT 'x'", "E120"},
        {"a text too long for its column: 8152", "INSERT INTO Proov (Nimi) VALUES ('123456789012345678901')", "E8152"},
    });
}

// The board's procedure with text for its DATETIME parameters returns the
// rows of the period (EXECUTE: a value is converted to the parameter's type).
TEST_F(TsqlStatements, ProcedureParametersTakeTheirDeclaredTypes)
{
    // A period far from today's demo rows, which are minutes old.
    ASSERT_EQ(answer(c(), QStringLiteral("INSERT INTO RTELLIMUS (VastuvotuYksusID, Algus, Raviarst, Olek) "
                                         "VALUES (111, '20401120 08:00', N'dr Proov', 1)")), QStringLiteral("ok"));
    Query q(&c());
    q.setSql(QStringLiteral("EXEC pr_PatsientideNimekiriEkraanil @VastuvotuYksusID = 111, @Alates = '20401113', @Kuni = '20401213'"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.value(QStringLiteral("Raviarst")).toString(), QStringLiteral("dr Proov"));
    EXPECT_EQ(q.value(QStringLiteral("AlgusKuup")).toDateTime(), QDateTime(QDate(2040, 11, 20), QTime(8, 0)));
}

// The engine's failures reach the caller as the server's errors: number,
// SQLSTATE and text (Database engine events and errors).
TEST_F(TsqlStatements, FailuresAreTheServersErrors)
{
    // THROW takes its number as int and its state as tinyint (THROW); what the server answers otherwise is not built.
    const char* const kThrowRefused =
        "'THROW with a NULL argument, a number beyond int or a state outside 0 to 255' is not supported by the embedded database.";
    ASSERT_EQ(answer(c(), QStringLiteral("CREATE TABLE Kood (Kood VARCHAR(5)); CREATE UNIQUE INDEX IX_Kood ON Kood (Kood); "
                                         "INSERT INTO Kood VALUES ('a')")), QStringLiteral("ok"));
    const struct {
        const char* batch;
        int number;
        const char* sqlState;
        const char* text;
    } table[] = {
        {"SELECT * FROM RTELLIMUSED", 208, "42S02", "Invalid object name 'RTELLIMUSED'."},
        {"SELECT Puudub FROM YKSUS", 207, "42S22", "Invalid column name 'Puudub'."},
        {"SELECT y.Puudub FROM YKSUS x", 4104, "42000", "The multi-part identifier \"y.Puudub\" could not be bound."},
        {"INSERT INTO ALGPARAMEETRID (Nimetus) VALUES ('õIGEKIRJA KONTROLL')", 2627, "23000",
         "Violation of PRIMARY KEY constraint 'PK_ALGPARAMEETRID'. Cannot insert duplicate key in object 'dbo.ALGPARAMEETRID'."},
        // The column is Estonian_CI_AS: 'A' is the same key as 'a'.
        {"INSERT INTO Kood VALUES ('A')", 2601, "23000", "Cannot insert duplicate key row in object 'dbo.Kood' with unique index 'IX_Kood'."},
        {"INSERT INTO DEBUG (DialoogID, Teade, Level) VALUES (1, NULL, 1)", 515, "23000",
         "Cannot insert the value NULL into column 'Teade', table 'test.dbo.DEBUG'; column does not allow nulls. INSERT fails."},
        {"UPDATE KASUTAJA SET LoginNimi = NULL", 515, "23000",
         "Cannot insert the value NULL into column 'LoginNimi', table 'test.dbo.KASUTAJA'; column does not allow nulls. UPDATE fails."},
        // A table whose name holds a dot is still named whole.
        {"CREATE TABLE [Kood.Vana] (Nr INT NOT NULL); INSERT INTO [Kood.Vana] VALUES (NULL)", 515, "23000",
         "Cannot insert the value NULL into column 'Nr', table 'test.dbo.Kood.Vana'; column does not allow nulls. INSERT fails."},
        {"INSERT INTO RTELLIMUS (VastuvotuYksusID, PatsientIsikId, Olek) VALUES (999999, NULL, 1)", 547, "23000",
         "The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_RTELLIMUS_YKSUS\". The conflict occurred in "
         "database \"test\", table \"dbo.YKSUS\", column 'YksusId'."},
        {"DELETE FROM YKSTYYP", 547, "23000",
         "The DELETE statement conflicted with the REFERENCE constraint \"FK_YKSUS_YKSTYYP\". The conflict occurred in "
         "database \"test\", table \"dbo.YKSUS\", column 'YksTypId'."},
        {"SELECT * FROM", 102, "42000", "Incorrect syntax near 'FROM'."},
        {"SELECT CASE WHEN 1 = 1 THEN 1", 102, "42000", "Incorrect syntax near '1'."},
        {"SELECT * FROM YKSUS WHERE", 102, "42000", "Incorrect syntax near 'WHERE'."},
        {"SELECT * FROM YKSUS ORDER", 102, "42000", "Incorrect syntax near 'ORDER'."},
        {"SELECT FROM YKSUS", 156, "42000", "Incorrect syntax near the keyword 'FROM'."},
        {"SELECT PUUDUV_FUNKTSIOON(1)", 195, "42000", "'PUUDUV_FUNKTSIOON' is not a recognized built-in function name."},
        {"DROP TABLE Puudub", 3701, "42000", "Cannot drop the table 'Puudub', because it does not exist or you do not have permission."},
        {"CREATE TABLE Kood (x INT)", 2714, "42S01", "There is already an object named 'Kood' in the database."},
        {"SELECT 1 UNION SELECT 1, 2", 205, "42000",
         "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal number of expressions in their target lists."},
        // A known alias with a column it does not have is 207, not 4104.
        {"SELECT y.Puudub FROM YKSUS y", 207, "42S22", "Invalid column name 'Puudub'."},
        {"SELECT 'lõpetamata", 105, "42000", "Unclosed quotation mark after the character string 'lõpetamata'."},
        {"SELECT 1 /* kommentaar", 113, "42000", "Missing end comment mark '*/'."},
        {"SELECT 1; CREATE VIEW V_Teine AS SELECT 1 AS n", 111, "42000", "'CREATE VIEW' must be the first statement in a query batch."},
        {"CREATE INDEX IX_Kood ON Kood (Kood)", 1913, "42000",
         "The operation failed because an index or statistics with name 'IX_Kood' already exists on table 'dbo.Kood'."},
        {"TRUNCATE TABLE YKSUS", 4712, "42000", "Cannot truncate table 'YKSUS' because it is being referenced by a FOREIGN KEY constraint."},
        {"TRUNCATE TABLE V_KASDIALYKS", 4708, "42000", "Could not truncate object 'V_KASDIALYKS' because it is not a table."},
        {"DROP TABLE YKSTYYP", 3726, "42000", "Could not drop object 'YKSTYYP' because it is referenced by a FOREIGN KEY constraint."},
        {"SET IDENTITY_INSERT Puudub ON", 1088, "42000",
         "Cannot find the object \"Puudub\" because it does not exist or you do not have permissions."},
        {"SELECT ROW_NUMBER() FROM YKSUS", 10753, "42000", "The function 'ROW_NUMBER' must have an OVER clause."},
        // What is the engine's own or SQLite's is no built-in of the server's; what the server has and the engine not is refused.
        {"SELECT name FROM tamme_logins", 208, "42S02", "Invalid object name 'tamme_logins'."},
        {"SELECT tamme_trancount()", 195, "42000", "'tamme_trancount' is not a recognized built-in function name."},
        {"SELECT LENGTH('a')", 195, "42000", "'LENGTH' is not a recognized built-in function name."},
        {"SELECT XACT_STATE()", 40517, "42000", "'XACT_STATE' is not supported by the embedded database."},
        {"THROW 50001, N'x', 256", 40517, "42000", kThrowRefused},
        {"THROW 50001, N'x', -1", 40517, "42000", kThrowRefused},
        {"THROW 2147483648, N'x', 1", 40517, "42000", kThrowRefused},
        {"DECLARE @n INT; THROW @n, N'x', 1", 40517, "42000", kThrowRefused},
        {"SELECT SCOPE_IDENTITY(1)", 174, "42000", "The scope_identity function was given a number of arguments it does not take."},
    };
    for (const auto& k : table) {
        SCOPED_TRACE(k.batch);
        Parameters params;
        const DbException e = tamme::test::dbExceptionOf([&] { c().execute(QString::fromUtf8(k.batch), params, nullptr); });
        EXPECT_EQ(e.nativeError(), k.number);
        EXPECT_EQ(e.errors().value(0).sqlState, QString::fromLatin1(k.sqlState));
        EXPECT_EQ(e.message(), QString::fromUtf8(k.text));
    }
}

// Another session's write lock makes a writer wait up to its LOCK_TIMEOUT,
// then fail with 1222 "Lock request time out period exceeded."; its transaction goes on.
TEST_F(TsqlStatements, ABusyDatabaseIsTheLockTimeOut)
{
    auto other = m_db.connect();
    ASSERT_EQ(answer(*other, QStringLiteral("BEGIN TRAN; INSERT INTO Proov (Nimi) VALUES ('lukk')")), QStringLiteral("ok"));
    EXPECT_EQ(answer(c(), QStringLiteral("SET LOCK_TIMEOUT 50; SELECT @@LOCK_TIMEOUT")), QStringLiteral("50"));
    Parameters params;
    const DbException e = tamme::test::dbExceptionOf([&] { c().execute(QStringLiteral("INSERT INTO Proov (Nimi) VALUES ('oota')"), params, nullptr); });
    EXPECT_EQ(e.nativeError(), 1222);
    EXPECT_EQ(e.message(), QStringLiteral("Lock request time out period exceeded."));
    EXPECT_EQ(answer(*other, QStringLiteral("COMMIT; SELECT @@TRANCOUNT")), QStringLiteral("0"));
    EXPECT_EQ(answer(c(), QStringLiteral("INSERT INTO Proov (Nimi) VALUES ('oota'); SELECT COUNT(*) FROM Proov WHERE Nimi IN ('lukk', 'oota')")),
              QStringLiteral("2"));
}

// A login with db_datareader and db_datawriter only reads and writes data: the
// statements that make, change, drop or empty objects are refused as the
// server refuses them (CREATE TABLE, SET IDENTITY_INSERT, ALTER TABLE, ...: Permissions).
TEST_F(TsqlStatements, ALoginThatReadsAndWritesDataMakesNoObjects)
{
    auto demo = m_db.connect();
    const struct {
        const char* batch;
        int number;
        const char* text;
    } table[] = {
        {"CREATE TABLE Keelatud (Id INT)", 262, "CREATE TABLE permission denied in database 'test'."},
        {"CREATE VIEW V_Keelatud AS SELECT 1 AS n", 262, "CREATE VIEW permission denied in database 'test'."},
        {"CREATE INDEX IX_Keelatud ON Proov (Nimi)", 1088, "Cannot find the object \"Proov\" because it does not exist or you do not have permissions."},
        {"ALTER TABLE Proov ADD Lisa INT", 4902, "Cannot find the object \"Proov\" because it does not exist or you do not have permissions."},
        {"DROP TABLE Proov", 3701, "Cannot drop the table 'Proov', because it does not exist or you do not have permission."},
        {"TRUNCATE TABLE Proov", 1088, "Cannot find the object \"Proov\" because it does not exist or you do not have permissions."},
        {"SET IDENTITY_INSERT Proov ON", 1088, "Cannot find the object \"Proov\" because it does not exist or you do not have permissions."},
    };
    for (const auto& k : table) {
        SCOPED_TRACE(k.batch);
        Parameters params;
        const DbException e = tamme::test::dbExceptionOf([&] { demo->execute(QString::fromUtf8(k.batch), params, nullptr); });
        EXPECT_EQ(e.nativeError(), k.number);
        EXPECT_EQ(e.message(), QString::fromUtf8(k.text));
    }
    EXPECT_EQ(answer(*demo, QStringLiteral("INSERT INTO Proov (Nimi) VALUES ('demo'); SELECT COUNT(*) FROM Proov WHERE Nimi = 'demo'")),
              QStringLiteral("1"));
    EXPECT_EQ(answer(c(), QStringLiteral("SELECT COUNT(*) FROM Proov")), QStringLiteral("1"));
}

// The file's own failures map to the server's I/O and space errors; SQLite's words never pass.
TEST(TsqlErrors, FileFailuresAreTheServersErrors)
{
    const StatementContext context{QStringLiteral("INSERT"), QStringLiteral("DEBUG"), QStringLiteral("haigla"), QString(), {}};
    const struct {
        int code;
        int number;
        const char* sqlState;
        const char* begins;
    } table[] = {
        {SQLITE_FULL, 1105, "HY000", "Could not allocate space for object 'dbo.DEBUG' in database 'haigla'"},
        {SQLITE_READONLY, 3906, "HY000", "Failed to update database \"haigla\" because the database is read-only."},
        {SQLITE_IOERR_WRITE, 823, "08S01", "The operating system returned error"},
        {SQLITE_CORRUPT, 824, "08S01", "SQL Server detected a logical consistency-based I/O error"},
        {SQLITE_BUSY, 1222, "HY000", "Lock request time out period exceeded."},
        {SQLITE_NOMEM, 701, "HY001", "There is insufficient system memory"},
        {SQLITE_INTERRUPT, 0, "HYT00", "Query timeout expired"},
        {SQLITE_PERM, 0, "HY000", "The embedded database could not run the statement"},
    };
    for (const auto& k : table) {
        SCOPED_TRACE(k.code);
        const DbError e = serverError(k.code, QStringLiteral("sqlite's own words"), context);
        EXPECT_EQ(e.nativeError, k.number);
        EXPECT_EQ(e.sqlState, QString::fromLatin1(k.sqlState));
        EXPECT_TRUE(e.text.startsWith(QString::fromUtf8(k.begins))) << e.text.toStdString();
        EXPECT_FALSE(e.text.contains(QLatin1String("sqlite"), Qt::CaseInsensitive));
    }
}

// What the embedded database does not run is refused by name before any
// statement of the batch runs, never run as something else.
TEST_F(TsqlStatements, WhatIsNotBuiltIsRefusedByName)
{
    const struct {
        const char* batch;
        const char* named;
    } table[] = {
        {"MERGE Proov AS t USING YKSUS AS s ON t.Id = s.YksusId WHEN MATCHED THEN DELETE;", "'MERGE'"},
        {"DECLARE c CURSOR FOR SELECT Id FROM Proov", "'DECLARE CURSOR'"},
        {"OPEN c", "'OPEN (cursors)'"},
        {"BEGIN TRY SELECT 1 END TRY BEGIN CATCH SELECT 2 END CATCH", "'BEGIN TRY'"},
        {"DECLARE @t TABLE (a INT)", "'DECLARE @t TABLE (table variables)'"},
        {"SELECT * INTO Koopia FROM Proov", "'SELECT ... INTO'"},
        {"SELECT * FROM #ajutine", "'#ajutine (temporary tables)'"},
        {"CREATE TABLE #ajutine (a INT)", "'#ajutine (temporary tables)'"},
        {"INSERT INTO Proov (Nimi) OUTPUT inserted.Id VALUES ('x')", "'OUTPUT clause'"},
        {"UPDATE p SET Arv = 1 FROM Proov p JOIN YKSUS y ON y.YksusId = p.Arv", "'UPDATE ... FROM'"},
        {"DELETE p FROM Proov p JOIN YKSUS y ON y.YksusId = p.Arv", "'DELETE ... FROM with a second table source'"},
        {"SELECT * FROM YKSUS y CROSS APPLY (SELECT 1 AS a) x", "'CROSS APPLY'"},
        {"SELECT * FROM (SELECT 1 AS a, 2 AS b) s PIVOT (SUM(a) FOR b IN ([2])) p", "'PIVOT'"},
        {"SELECT Id FROM Proov ORDER BY Id OFFSET 1 ROWS FETCH NEXT 1 ROWS ONLY", "'OFFSET ... FETCH'"},
        {"SELECT Id FROM Proov FOR XML AUTO", "'FOR XML'"},
        {"EXEC ('SELECT 1')", "'EXEC of a string (dynamic SQL)'"},
        {"EXEC sp_executesql N'SELECT 1'", "'sp_executesql (dynamic SQL)'"},
        {"INSERT INTO Proov (Nimi) EXEC pr_LisaTeade", "'INSERT ... EXEC'"},
        {"SET ROWCOUNT 5", "'SET ROWCOUNT 5'"},
        {"SET ANSI_NULLS OFF", "'SET ANSI_NULLS OFF'"},
        {"SET IMPLICIT_TRANSACTIONS ON", "'SET IMPLICIT_TRANSACTIONS ON'"},
        {"ALTER TABLE Proov DROP CONSTRAINT DF_Proov", "'ALTER TABLE ... DROP'"},
        {"WAITFOR DELAY '00:00:01'", "'WAITFOR'"},
        {"GOTO loppu", "'GOTO'"},
        {"SELECT Arv, COUNT(*) FROM Proov GROUP BY Arv WITH ROLLUP", "'ROLLUP'"},
        {"SELECT NEXT VALUE FOR s", "'NEXT VALUE FOR (sequences)'"},
        {"SELECT Id FROM Proov OPTION (RECOMPILE)", "'OPTION (query hints)'"},
        {"SELECT FORMAT(Arv, 'N') FROM Proov", "'FORMAT'"},
        {"SELECT Id, SUM(Arv) OVER (ORDER BY Id) FROM Proov", "'SUM ... OVER (windowed SUM and AVG)'"},
        {"SELECT COUNT(*) OVER (ORDER BY Id RANGE BETWEEN 1 PRECEDING AND CURRENT ROW) FROM Proov",
         "'RANGE with a distance (in a window frame)'"},
        {"SELECT COUNT(*) OVER (ROWS UNBOUNDED PRECEDING) FROM Proov", "'ROWS without ORDER BY (in a window frame)'"},
        {"SELECT COUNT(*) OVER (ORDER BY Id GROUPS UNBOUNDED PRECEDING) FROM Proov", "'GROUPS (in a window frame)'"},
        {"SELECT MIN(Id) OVER (ORDER BY Id ROWS UNBOUNDED PRECEDING EXCLUDE CURRENT ROW) FROM Proov", "'EXCLUDE (in a window frame)'"},
        {"SELECT LEAD(Id, -1) OVER (ORDER BY Id) FROM Proov", "'LEAD with a negative offset'"},
        {"SELECT SYSDATETIMEOFFSET()", "'SYSDATETIMEOFFSET'"},
        {"DECLARE @d DATETIMEOFFSET = '2024-01-15 10:00 +02:00'", "'datetimeoffset'"},
        {"CREATE TABLE Teine (Id INT IDENTITY(100, 10) PRIMARY KEY)", "'IDENTITY(100,10)'"},
        {"ALTER TABLE Proov ALTER COLUMN Nimi NVARCHAR(40)", "'ALTER TABLE ... ALTER'"},
        {"UPDATE Proov SET @x = Arv", "'UPDATE ... SET @variable'"},
        {"INSERT INTO Proov (Nimi, Arv) VALUES ('a', DEFAULT), ('b', 1)", "'DEFAULT in a VALUES list of several rows'"},
        {"DECLARE @s VARCHAR(9) = ''; SELECT @s = @s + Nimi FROM Proov ORDER BY Nimi",
         "'SELECT @variable = ... @variable ... ORDER BY (assigning a variable from itself row by row in an order)'"},
    };
    for (const auto& k : table) {
        SCOPED_TRACE(k.batch);
        Parameters params;
        const QString batch = QStringLiteral("INSERT INTO Proov (Nimi) VALUES ('enne'); ") + QString::fromUtf8(k.batch);
        const DbException e = tamme::test::dbExceptionOf([&] { c().execute(batch, params, nullptr); });
        EXPECT_EQ(e.nativeError(), 40517);
        EXPECT_EQ(e.message(), QString::fromUtf8(k.named) + QStringLiteral(" is not supported by the embedded database."));
    }
    EXPECT_EQ(answer(c(), QStringLiteral("SELECT COUNT(*) FROM Proov WHERE Nimi = 'enne'")), QStringLiteral("0"));
}
