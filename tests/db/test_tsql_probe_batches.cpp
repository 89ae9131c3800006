// Ordinary T-SQL of batches and statements, as an IT person or a new user
// writes it, each case beside the rule of SQL Server's documentation that
// gives the server's answer: a batch that does not compile runs none of it,
// transactions around that rule, the DDL of tables, views and indexes,
// identities, the permissions of the fixed roles, the catalog views, and the
// engine's own objects, which no user reaches.

#include "db/Database.h"
#include "tests/db/TsqlProbe.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

using namespace tamme::db;
using namespace tamme::test::probe;
using tamme::test::TempDatabase;

TEST(TsqlProbeBatches, ABatchThatDoesNotCompileRunsNoneOfIt)
{
    TempDatabase tdb;
    tdb.exec(QStringLiteral(
        "INSERT INTO tamme_routines (name, kind, definition) VALUES "
        "('pr_Pooleli', 'P', 'CREATE PROCEDURE pr_Pooleli AS INSERT INTO INFOTEADE (Tekst) VALUES (N''protseduur 1''); "
        "SELECT Puudub FROM YKSUS'), "
        "('pr_Edasi', 'P', 'CREATE PROCEDURE pr_Edasi AS INSERT INTO INFOTEADE (Tekst) VALUES (N''protseduur 2''); "
        "SELECT * FROM PUUDUV_TABEL')"));
    auto c = tdb.connect();
    runProbe(*c, "batches", {
        // Batches: a compile error, such as a syntax error, prevents the execution plan; no statement of the batch runs.
        {"a syntax error on the third line runs none of the batch",
         "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 1');\nUPDATE YKSUS SET Telefon = '+372 600 1099' WHERE YksusId = 100;\n"
         "SELECT Nimetus FROM YKSUS WHERE",
         "E102", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 1'", "0"},
        {"... the UPDATE before it changed nothing", "SELECT Telefon FROM YKSUS WHERE YksusId = 100", "+372 600 1000"},
        {"a keyword where a name stands: 156", "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 2'); SELECT Nimetus, FROM YKSUS",
         "E156", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 2'", "0"},
        {"an expression cut short: 102", "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 3'); SELECT 1 +",
         "E102", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 3'", "0"},
        // Deferred name resolution covers tables that do not exist; a column missing from an existing table
        // fails when the statement compiles: 207.
        {"an unknown column of an existing table: 207", "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 4'); SELECT Puudub FROM YKSUS",
         "E207", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 4'", "0"},
        {"an unknown column in an UPDATE's SET: 207", "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 5'); UPDATE YKSUS SET Puudub = 1",
         "E207", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 5'", "0"},
        // Variables must be declared before they are used: 137 "Must declare the scalar variable".
        {"an undeclared variable: 137", "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 6'); SELECT @puudub",
         "E137", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 6'", "0"},
        {"a variable used before its DECLARE: 137",
         "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 7'); SET @hiljem = 1; DECLARE @hiljem INT",
         "E137", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 7'", "0"},
        // 195: '<name>' is not a recognized built-in function name.
        {"an unknown function: 195", "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 8'); SELECT POLE_SELLIST(1)",
         "E195", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 8'", "0"},
        // 174: the function requires a given number of arguments.
        {"a built-in with the wrong number of arguments: 174", "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 9'); SELECT LEN('a', 'b')",
         "E174", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 9'", "0"},
        // INSERT: the number of values must match the columns listed: 110 when there are more values.
        {"more values than columns: 110",
         "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 10'); INSERT INTO YKSTYYP (YksTypId) VALUES (8, N'x')",
         "E110", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 10'", "0"},
        // 209: ambiguous column name, when two tables of the FROM have it.
        {"an ambiguous column: 209",
         "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 11'); SELECT YksusId FROM YKSUS JOIN ASUKOHT ON 1 = 1",
         "E209", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 11'", "0"},
        // 4104: the multi-part identifier could not be bound (an unknown table or alias before the dot).
        {"an unknown qualifier: 4104", "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 12'); SELECT x.Nimetus FROM YKSUS y",
         "E4104", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 12'", "0"},
        {"a known alias with an unknown column: 207", "SELECT y.Puudub FROM YKSUS y", "E207"},
        // UNION: all queries must have the same number of expressions: 205.
        {"a UNION of unequal lists: 205", "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 13'); SELECT 1 UNION SELECT 1, 2",
         "E205", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 13'", "0"},
        // ORDER BY position beyond the select list: 108.
        {"ORDER BY a position out of range: 108", "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 14'); SELECT Nimetus FROM YKSUS ORDER BY 5",
         "E108", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 14'", "0"},
        // 116: only one expression in the select list of a subquery not introduced with EXISTS.
        {"a subquery of two columns where one value stands: 116",
         "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 22'); SELECT Nimetus FROM YKSUS WHERE YksusId = (SELECT 1, 2)",
         "E116", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 22'", "0"},
        // A statement is compiled whether or not the flow of control reaches it.
        {"an error in an IF branch that is not taken", "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 15'); IF 1 = 0 SELECT Puudub FROM YKSUS",
         "E207", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 15'", "0"},
        {"an error in a WHILE body that never runs",
         "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 16'); WHILE 1 = 0 UPDATE YKSUS SET Puudub = 1",
         "E207", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 16'", "0"},
        // 105: unclosed quotation mark after the character string.
        {"an unclosed quotation mark: 105", "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 17'); SELECT 'lõpetamata",
         "E105", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 17'", "0"},
        // What is not supported is refused before any of the batch runs.
        {"a refused construct later in the batch",
         "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 18'); SELECT Nimetus FROM YKSUS FOR XML AUTO",
         "E40517", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 18'", "0"},
        // Deferred name resolution: a table that does not exist is looked up when its statement runs (208);
        // the statements before it have run.
        {"a missing table is found when its statement runs: 208",
         "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 19'); SELECT * FROM PUUDUV_TABEL",
         "E208", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 19'", "1"},
        // A run-time error stops the batch; the statements before it are not affected.
        {"a conversion error at run time keeps what ran before it",
         "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 20'); SELECT CAST('abc' AS INT)",
         "E245", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 20'", "1"},
        {"a statement that compiles and runs before a later one's run-time error",
         "UPDATE YKSUS SET Telefon = '+372 600 1098' WHERE YksusId = 100; SELECT 1 / 0",
         "E8134", "SELECT Telefon FROM YKSUS WHERE YksusId = 100", "+372 600 1098"},
        // A procedure is compiled when it first runs: a column missing from an existing table runs none of it.
        {"a procedure whose body does not compile runs none of it", "EXEC pr_Pooleli",
         "E207", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'protseduur 1'", "0"},
        {"... a missing table in a procedure is found when its statement runs", "EXEC pr_Edasi",
         "E208", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'protseduur 2'", "1"},
        // A batch of correct statements runs them all, in order.
        {"a batch that compiles", "INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 21'); SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 21'",
         "1"},
    });
    // A comma after WHERE is a syntax error (102), however like an assignment what follows it looks.
    expectAnswers(*c, {
        {"DECLARE @x INT; INSERT INTO INFOTEADE (Tekst) VALUES (N'partii 23'); "
         "UPDATE YKSUS SET Telefon = '+372 600 1097' WHERE YksusId = 100, @x = 2",
         "E102"},
        {"SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'partii 23'", "0"},
    });
}

TEST(TsqlProbeBatches, TransactionsBesideTheBatchRule)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    runProbe(*c, "transactions", {
        // A batch that does not compile does not begin its transaction either.
        {"BEGIN TRAN in a batch that does not compile",
         "BEGIN TRAN; INSERT INTO INFOTEADE (Tekst) VALUES (N'tehing 1'); SELECT Puudub FROM YKSUS",
         "E207", "SELECT @@TRANCOUNT", "0"},
        // ROLLBACK TRANSACTION erases the modifications made since the start of the transaction.
        {"ROLLBACK undoes the batch's insert",
         "BEGIN TRAN; INSERT INTO INFOTEADE (Tekst) VALUES (N'tehing 2'); ROLLBACK; SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'tehing 2'",
         "0"},
        // BEGIN TRANSACTION increments @@TRANCOUNT by 1; COMMIT decrements it.
        {"nested BEGIN TRAN counts", "BEGIN TRAN; BEGIN TRAN; SELECT @@TRANCOUNT; COMMIT; COMMIT", "2", "SELECT @@TRANCOUNT", "0"},
        // COMMIT or ROLLBACK without BEGIN TRANSACTION: 3902, 3903.
        {"COMMIT without BEGIN: 3902", "COMMIT TRANSACTION", "E3902"},
        {"ROLLBACK without BEGIN: 3903", "ROLLBACK TRANSACTION", "E3903"},
        // SAVE TRANSACTION without a transaction: 628.
        {"SAVE TRAN without a transaction: 628", "SAVE TRAN s1", "E628"},
        // ROLLBACK TRANSACTION savepoint_name rolls back to the savepoint; the transaction goes on.
        {"ROLLBACK to a savepoint",
         "BEGIN TRAN; INSERT INTO INFOTEADE (Tekst) VALUES (N'tehing 6a'); SAVE TRAN s1; "
         "INSERT INTO INFOTEADE (Tekst) VALUES (N'tehing 6b'); ROLLBACK TRAN s1; COMMIT; "
         "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst LIKE N'tehing 6_'",
         "1"},
        // SET XACT_ABORT ON: a run-time error rolls back the entire transaction.
        {"XACT_ABORT ON rolls back at a conversion error",
         "SET XACT_ABORT ON; BEGIN TRAN; INSERT INTO INFOTEADE (Tekst) VALUES (N'tehing 7'); SELECT CAST('x' AS INT); COMMIT",
         "E245", "SELECT @@TRANCOUNT, (SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'tehing 7')", "0,0"},
        {"XACT_ABORT ON rolls back at a constraint violation",
         "BEGIN TRAN; INSERT INTO INFOTEADE (Tekst) VALUES (N'tehing 8'); INSERT INTO YKSTYYP (YksTypId, Nimetus) VALUES (1, N'topelt')",
         "E2627", "SELECT @@TRANCOUNT, (SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'tehing 8')", "0,0"},
        // SET XACT_ABORT OFF: only the statement that raised the error is rolled back; the transaction goes on.
        {"XACT_ABORT OFF keeps the transaction at a constraint violation",
         "SET XACT_ABORT OFF; BEGIN TRAN; INSERT INTO INFOTEADE (Tekst) VALUES (N'tehing 9'); "
         "INSERT INTO YKSTYYP (YksTypId, Nimetus) VALUES (1, N'topelt')",
         "E2627", "SELECT @@TRANCOUNT", "1"},
        {"... and COMMIT keeps what it did", "COMMIT; SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'tehing 9'", "1"},
        // A transaction may span batches.
        {"BEGIN TRAN in one batch", "BEGIN TRAN; INSERT INTO INFOTEADE (Tekst) VALUES (N'tehing 10')", "ok",
         "ROLLBACK; SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'tehing 10'", "0"},
        // A batch that does not compile leaves an open transaction as it was.
        {"a compile error inside an open transaction", "BEGIN TRAN", "ok", "INSERT INTO INFOTEADE (Tekst) VALUES (N'tehing 11'); SELECT Puudub FROM YKSUS", "E207"},
        {"... the transaction is still open", "SELECT @@TRANCOUNT", "1", "ROLLBACK; SELECT @@TRANCOUNT", "0"},
        // When nesting transactions, the name must be the outermost BEGIN TRANSACTION's: 6401.
        {"ROLLBACK of an inner transaction's name: 6401", "BEGIN TRAN valis; BEGIN TRAN sees; ROLLBACK TRAN sees",
         "E6401", "SELECT @@TRANCOUNT", "2"},
        {"ROLLBACK of the outermost name ends it", "ROLLBACK TRAN valis; SELECT @@TRANCOUNT", "0"},
    });
}

TEST(TsqlProbeBatches, TablesAndIdentitiesAnItPersonMakes)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "tables", {
        // CREATE TABLE: IDENTITY (seed, increment); DEFAULT constant_expression, where a function call is a constant expression.
        {"CREATE TABLE with IDENTITY and DEFAULT GETDATE()",
         "CREATE TABLE Tootaja (Id INT IDENTITY(1,1) PRIMARY KEY, Nimi NVARCHAR(50) NOT NULL, Loodud DATETIME DEFAULT GETDATE())",
         "ok"},
        {"the identity numbers the row, the default dates it",
         "INSERT INTO Tootaja (Nimi) VALUES (N'Mari'); SELECT Id, Nimi, DATEDIFF(minute, Loodud, GETDATE()) FROM Tootaja", "1,Mari,0"},
        // An explicit value for an identity column needs IDENTITY_INSERT ON: 544.
        {"an explicit identity value: 544", "INSERT INTO Tootaja (Id, Nimi) VALUES (5, N'Jüri')", "E544"},
        // SET IDENTITY_INSERT: a value larger than the current identity becomes the current identity.
        {"IDENTITY_INSERT and the next number",
         "SET IDENTITY_INSERT Tootaja ON; INSERT INTO Tootaja (Id, Nimi) VALUES (5, N'Jüri'); SET IDENTITY_INSERT Tootaja OFF; "
         "INSERT INTO Tootaja (Nimi) VALUES (N'Tiit'); SELECT Id FROM Tootaja WHERE Nimi = N'Tiit'",
         "6"},
        // IDENT_CURRENT returns the last identity value generated for the table; @@IDENTITY the session's last.
        {"IDENT_CURRENT and @@IDENTITY", "SELECT IDENT_CURRENT('Tootaja'), @@IDENTITY", "6,6"},
        // TRUNCATE TABLE resets the identity to its seed; DELETE keeps the counter.
        {"TRUNCATE TABLE starts the identity over",
         "TRUNCATE TABLE Tootaja; INSERT INTO Tootaja (Nimi) VALUES (N'Uus'); SELECT Id FROM Tootaja", "1"},
        {"DELETE does not", "DELETE FROM Tootaja; INSERT INTO Tootaja (Nimi) VALUES (N'Veel'); SELECT Id FROM Tootaja", "2"},
        // IDENTITY (seed, increment): the first row gets the seed.
        {"IDENTITY with a seed",
         "CREATE TABLE Seeme (Nr INT IDENTITY(100, 1) PRIMARY KEY, Nimi VARCHAR(10)); INSERT INTO Seeme (Nimi) VALUES ('a'); "
         "SELECT Nr FROM Seeme",
         "100"},
        {"... and after TRUNCATE the seed again",
         "TRUNCATE TABLE Seeme; INSERT INTO Seeme (Nimi) VALUES ('b'); SELECT Nr FROM Seeme", "100"},
        // IDENT_SEED: the seed given when the column was made; IDENT_CURRENT of a table that never held a row is the seed.
        {"IDENT_SEED of a seed other than 1", "SELECT IDENT_SEED('Seeme'), IDENT_INCR('Seeme'), IDENT_CURRENT('Seeme')", "100,1,100"},
        {"IDENT_SEED and IDENT_CURRENT of a table that never held a row",
         "CREATE TABLE Viiskymmend (Nr INT IDENTITY(50, 1) PRIMARY KEY, x INT); SELECT IDENT_SEED('Viiskymmend'), IDENT_CURRENT('Viiskymmend')",
         "50,50"},
        // IDENTITY (seed, increment): any seed of the column's type, 0 and negative ones too.
        {"IDENTITY with a negative seed",
         "CREATE TABLE Miinus (Nr INT IDENTITY(-10, 1) PRIMARY KEY, x INT); INSERT INTO Miinus (x) VALUES (1), (2); "
         "SELECT MIN(Nr), MAX(Nr), IDENT_SEED('Miinus'), IDENT_CURRENT('Miinus') FROM Miinus",
         "-10,-9,-10,-9"},
        {"IDENTITY with the seed 0",
         "CREATE TABLE Null0 (Nr INT IDENTITY(0, 1) PRIMARY KEY, x INT); INSERT INTO Null0 (x) VALUES (1); SELECT Nr FROM Null0", "0"},
        // INTEGER is a synonym of int; only the IDENTITY property makes an identity column.
        {"INTEGER PRIMARY KEY is a plain key", "CREATE TABLE Paev (Id INTEGER PRIMARY KEY, Nimi VARCHAR(10))", "ok"},
        {"... that takes the value given", "INSERT INTO Paev (Id, Nimi) VALUES (9001, 'a'); SELECT Id FROM Paev", "9001"},
        // PRIMARY KEY columns do not allow NULL: 515.
        {"... and wants one: 515", "INSERT INTO Paev (Nimi) VALUES ('b')", "E515"},
        {"... NULL given: 515", "INSERT INTO Paev (Id, Nimi) VALUES (NULL, 'b')", "E515"},
        {"... a duplicate: 2627", "INSERT INTO Paev (Id, Nimi) VALUES (9001, 'c')", "E2627"},
        // SET IDENTITY_INSERT on a table without an identity column: 8106.
        {"IDENTITY_INSERT on a table without identity: 8106", "SET IDENTITY_INSERT Paev ON", "E8106"},
        // The project's tables: a person's id is a plain key that the row is given.
        {"the project's ISIK takes its id", "INSERT INTO ISIK (IsikId, Perenimi) VALUES (9001, N'Uus'); SELECT Perenimi FROM ISIK WHERE IsikId = 9001",
         "Uus"},
        // UNIQUE constraints allow NULL, but only one null value per column: 2627.
        {"a UNIQUE column", "CREATE TABLE Kood (Id INT PRIMARY KEY, Kood VARCHAR(10) UNIQUE)", "ok"},
        {"... takes one NULL, not two: 2627", "INSERT INTO Kood VALUES (1, NULL); INSERT INTO Kood VALUES (2, NULL)",
         "E2627", "SELECT COUNT(*) FROM Kood", "1"},
        {"... compares in the column's collation, case-insensitive", "INSERT INTO Kood VALUES (3, 'x'); INSERT INTO Kood VALUES (4, 'X')",
         "E2627", "SELECT COUNT(*) FROM Kood", "2"},
        {"... an UPDATE to a second NULL: 2627", "UPDATE Kood SET Kood = NULL WHERE Id = 3", "E2627", "SELECT COUNT(*) FROM Kood WHERE Kood IS NULL", "1"},
        // A unique index: 2601 for a duplicate key row, NULLs included.
        {"a UNIQUE index", "CREATE TABLE Kood2 (Id INT, K INT); CREATE UNIQUE INDEX IX_Kood2_K ON Kood2 (K)", "ok"},
        {"... takes one NULL, not two: 2601", "INSERT INTO Kood2 VALUES (1, NULL); INSERT INTO Kood2 VALUES (2, NULL)",
         "E2601", "SELECT COUNT(*) FROM Kood2", "1"},
        {"a UNIQUE constraint of two columns",
         "CREATE TABLE Paar (A INT, B INT, CONSTRAINT UQ_Paar UNIQUE (A, B)); INSERT INTO Paar VALUES (1, NULL)", "ok"},
        {"... (1, NULL) once only: 2627", "INSERT INTO Paar VALUES (1, NULL)", "E2627", "SELECT COUNT(*) FROM Paar", "1"},
        {"... (2, NULL) is another key", "INSERT INTO Paar VALUES (2, NULL); SELECT COUNT(*) FROM Paar", "2"},
        // TRUNCATE TABLE removes all rows from a table.
        {"TRUNCATE TABLE on a table of the project", "TRUNCATE TABLE KIRJELUKK", "ok", "SELECT COUNT(*) FROM KIRJELUKK", "0"},
        {"TRUNCATE TABLE of a table with identity",
         "TRUNCATE TABLE INFOTEADE; INSERT INTO INFOTEADE (Tekst) VALUES (N'esimene'); SELECT InfoTeadeId FROM INFOTEADE", "1"},
        // TRUNCATE TABLE cannot be used on a table that a FOREIGN KEY references: 4712.
        {"TRUNCATE TABLE of a referenced table: 4712", "TRUNCATE TABLE YKSUS", "E4712", "SELECT COUNT(*) FROM YKSUS", "4"},
        // TRUNCATE TABLE applies to tables: 4708 for a view.
        {"TRUNCATE TABLE of a view: 4708", "TRUNCATE TABLE V_KASDIALYKS", "E4708"},
        // DEFAULT CURRENT_TIMESTAMP is GETDATE(): the local date and time.
        {"DEFAULT CURRENT_TIMESTAMP",
         "CREATE TABLE Aeg (Id INT, Millal DATETIME DEFAULT CURRENT_TIMESTAMP); INSERT INTO Aeg (Id) VALUES (1); "
         "SELECT DATEDIFF(minute, Millal, GETDATE()) FROM Aeg",
         "0"},
        // A named DEFAULT constraint.
        {"CONSTRAINT ... DEFAULT",
         "CREATE TABLE Vaikimisi (Id INT NOT NULL, Olek SMALLINT CONSTRAINT DF_Vaikimisi_Olek DEFAULT 1); "
         "INSERT INTO Vaikimisi (Id) VALUES (1); SELECT Olek FROM Vaikimisi",
         "1"},
        // INSERT ... DEFAULT VALUES: a NOT NULL column without a default fails: 515.
        {"DEFAULT VALUES and a NOT NULL column: 515", "INSERT INTO Vaikimisi DEFAULT VALUES", "E515"},
        // A CHECK constraint: 547 for a value it refuses.
        {"a CHECK constraint: 547", "CREATE TABLE Kontroll (Arv INT CHECK (Arv > 0)); INSERT INTO Kontroll VALUES (5); INSERT INTO Kontroll VALUES (-1)",
         "E547", "SELECT COUNT(*) FROM Kontroll", "1"},
        // ALTER TABLE ADD: a NOT NULL column with a default gives the existing rows the default ...
        {"ALTER TABLE ADD ... NOT NULL DEFAULT", "ALTER TABLE Kontroll ADD Lisa INT NOT NULL DEFAULT 7", "ok",
         "SELECT Lisa FROM Kontroll", "7"},
        // ... a column that allows NULL gets NULL in the existing rows, unless WITH VALUES is given.
        {"ALTER TABLE ADD ... NULL DEFAULT", "ALTER TABLE Kontroll ADD Lisa2 INT NULL DEFAULT 3", "ok",
         "SELECT Lisa2 FROM Kontroll", "NULL"},
        {"ALTER TABLE ADD ... DEFAULT ... WITH VALUES", "ALTER TABLE Kontroll ADD Lisa3 INT NULL DEFAULT 3 WITH VALUES", "ok",
         "SELECT Lisa3 FROM Kontroll", "3"},
        // A table cannot be changed and its new columns used in the same batch.
        {"ALTER TABLE and the new column in one batch: 207", "ALTER TABLE Kontroll ADD Uus INT; UPDATE Kontroll SET Uus = 1",
         "E207", "SELECT COL_LENGTH('Kontroll', 'Uus')", "NULL"},
        // DROP TABLE of a table that does not exist: 3701; with IF EXISTS, nothing.
        {"DROP TABLE of no table: 3701", "DROP TABLE Puudub", "E3701"},
        {"DROP TABLE IF EXISTS of no table", "DROP TABLE IF EXISTS Puudub", "ok"},
        // CREATE TABLE of a name that is taken: 2714.
        {"CREATE TABLE of an existing name: 2714", "CREATE TABLE YKSUS (Id INT)", "E2714"},
        // CREATE VIEW; a view is read as a table.
        {"CREATE VIEW", "CREATE VIEW V_Asutus AS SELECT YksusId, Nimetus FROM YKSUS WHERE YlemYksusId IS NULL", "ok",
         "SELECT Nimetus FROM V_Asutus", "Tamme Haigla SA"},
        // CREATE VIEW must be the first statement in a query batch: 111.
        {"CREATE VIEW after another statement: 111", "SELECT 1; CREATE VIEW V_Kaks AS SELECT 2 AS n", "E111",
         "SELECT OBJECT_ID('V_Kaks')", "NULL"},
        {"DROP VIEW", "DROP VIEW V_Asutus", "ok", "SELECT OBJECT_ID('V_Asutus')", "NULL"},
        {"DROP VIEW of no view: 3701", "DROP VIEW V_Puudub", "E3701"},
        // CREATE INDEX; a second index of the same name on the table: 1913.
        {"CREATE INDEX", "CREATE INDEX IX_Tootaja_Nimi ON Tootaja (Nimi)", "ok"},
        {"CREATE INDEX of a name that is taken: 1913", "CREATE INDEX IX_Tootaja_Nimi ON Tootaja (Loodud)", "E1913"},
        // DROP INDEX index_name ON table_name.
        {"DROP INDEX ... ON", "DROP INDEX IX_Tootaja_Nimi ON Tootaja", "ok", "CREATE INDEX IX_Tootaja_Nimi ON Tootaja (Nimi)", "ok"},
        // DROP INDEX table_name.index_name, kept for backward compatibility.
        {"DROP INDEX table.index", "CREATE INDEX IX_Tootaja_Loodud ON Tootaja (Loodud); DROP INDEX Tootaja.IX_Tootaja_Loodud", "ok"},
        // A FOREIGN KEY: 547 for a value the referenced table does not have.
        {"a FOREIGN KEY: 547", "CREATE TABLE Laps (Id INT PRIMARY KEY, TootajaId INT REFERENCES Tootaja (Id)); INSERT INTO Laps VALUES (1, 999)",
         "E547", "SELECT COUNT(*) FROM Laps", "0"},
        // DROP TABLE cannot drop a table that a FOREIGN KEY references: 3726.
        {"DROP TABLE of a referenced table: 3726", "DROP TABLE Tootaja", "E3726", "SELECT COUNT(*) FROM Tootaja", "1"},
        {"DROP TABLE of the referencing one first", "DROP TABLE Laps; DROP TABLE Tootaja", "ok", "SELECT OBJECT_ID('Tootaja')", "NULL"},
        // The form a generated script uses: IDENTITY NOT NULL, a named clustered key with ASC, ON [PRIMARY].
        {"CREATE TABLE as a generated script writes it",
         "CREATE TABLE [dbo].[Skriptist] ([Id] [int] IDENTITY(1,1) NOT NULL, [Nimi] [nvarchar](20) NULL, "
         "CONSTRAINT [PK_Skriptist] PRIMARY KEY CLUSTERED ([Id] ASC)) ON [PRIMARY]",
         "ok", "INSERT INTO Skriptist (Nimi) VALUES (N'a'); SELECT Id FROM Skriptist", "1"},
        // A column constraint: [FOREIGN KEY] REFERENCES ... ON DELETE NO ACTION.
        {"a column's FOREIGN KEY REFERENCES ... ON DELETE NO ACTION",
         "CREATE TABLE Puu (Id INT PRIMARY KEY, Vanem INT FOREIGN KEY REFERENCES Puu (Id) ON DELETE NO ACTION)", "ok",
         "INSERT INTO Puu VALUES (1, NULL); INSERT INTO Puu VALUES (2, 1); DELETE FROM Puu WHERE Id = 1", "E547"},
        // DROP TABLE table_name [ ,...n ]
        {"DROP TABLE of two tables", "CREATE TABLE Kaks1 (x INT); CREATE TABLE Kaks2 (y INT)", "ok",
         "DROP TABLE Kaks1, Kaks2; SELECT OBJECT_ID('Kaks1'), OBJECT_ID('Kaks2')", "NULL,NULL"},
        // A view's query is bound when it is made: an unknown column 207, an unknown table 208.
        {"CREATE VIEW of a column the table lacks: 207", "CREATE VIEW V_Vigane AS SELECT Puudub FROM YKSUS", "E207",
         "SELECT OBJECT_ID('V_Vigane')", "NULL"},
        {"CREATE VIEW of no table: 208", "CREATE VIEW V_Puuduv AS SELECT x FROM PuuduvTabel", "E208"},
        // ALTER TABLE DROP COLUMN of a column an index depends on: 5074.
        {"DROP COLUMN of an indexed column: 5074", "CREATE TABLE Veerg (x INT, y INT); CREATE INDEX IX_Veerg_y ON Veerg (y)", "ok",
         "ALTER TABLE Veerg DROP COLUMN y", "E5074"},
        {"... the column stays", "SELECT COL_LENGTH('Veerg', 'y')", "4"},
        // Definitions are part of the transaction: ROLLBACK undoes a CREATE TABLE and a TRUNCATE TABLE.
        {"CREATE TABLE rolled back", "BEGIN TRAN; CREATE TABLE Tehingus (x INT); ROLLBACK", "ok", "SELECT OBJECT_ID('Tehingus')", "NULL"},
        {"TRUNCATE TABLE rolled back", "BEGIN TRAN; TRUNCATE TABLE Skriptist; ROLLBACK", "ok",
         "INSERT INTO Skriptist (Nimi) VALUES (N'b'); SELECT COUNT(*), MAX(Id) FROM Skriptist", "2,2"},
        // UPDATE STATISTICS updates query optimization statistics.
        {"UPDATE STATISTICS", "UPDATE STATISTICS YKSUS", "ok"},
        // A computed column: column_name AS computed_column_expression.
        {"a computed column", "CREATE TABLE Arvutus (a INT, b INT, s AS a + b); INSERT INTO Arvutus (a, b) VALUES (2, 3); SELECT s FROM Arvutus",
         "5"},
    });
}

TEST(TsqlProbeBatches, WhatTheFixedRolesMayDo)
{
    TempDatabase tdb;
    auto c = tdb.connect();  // demo: db_datareader and db_datawriter
    runProbe(*c, "permissions", {
        // db_datareader reads all user tables; db_datawriter adds, deletes and changes their data.
        {"reading", "SELECT COUNT(*) FROM YKSUS", "4"},
        {"writing", "INSERT INTO INFOTEADE (Tekst) VALUES (N'lubatud'); SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'lubatud'", "1"},
        {"the login's roles", "SELECT IS_MEMBER('db_datareader'), IS_MEMBER('db_datawriter'), IS_MEMBER('db_ddladmin'), IS_MEMBER('db_owner')",
         "1,1,0,0"},
        // CREATE TABLE requires CREATE TABLE permission in the database: 262.
        {"CREATE TABLE: 262", "CREATE TABLE Keelatud (Id INT)", "E262", "SELECT OBJECT_ID('Keelatud')", "NULL"},
        // CREATE VIEW requires CREATE VIEW permission in the database: 262.
        {"CREATE VIEW: 262", "CREATE VIEW V_Keelatud AS SELECT 1 AS n", "E262", "SELECT OBJECT_ID('V_Keelatud')", "NULL"},
        // SET IDENTITY_INSERT: the user must own the table or have ALTER permission on it: 1088.
        {"SET IDENTITY_INSERT: 1088", "SET IDENTITY_INSERT RTELLIMUS ON", "E1088"},
        // DROP TABLE requires ALTER permission on the schema or CONTROL on the table: 3701.
        {"DROP TABLE: 3701", "DROP TABLE KIRJELUKK", "E3701", "SELECT COUNT(*) FROM KIRJELUKK", "0"},
        {"DROP VIEW: 3701", "DROP VIEW V_KASDIALYKS", "E3701", "SELECT CASE WHEN OBJECT_ID('V_KASDIALYKS') IS NULL THEN 0 ELSE 1 END", "1"},
        // ALTER TABLE requires ALTER permission on the table: 4902.
        {"ALTER TABLE: 4902", "ALTER TABLE YKSUS ADD Lisa INT", "E4902", "SELECT COL_LENGTH('YKSUS', 'Lisa')", "NULL"},
        // CREATE INDEX requires ALTER permission on the table: 1088.
        {"CREATE INDEX: 1088", "CREATE INDEX IX_Keelatud ON YKSUS (Nimetus)", "E1088"},
        // The denial is the statement's: the batch's statements before it have run.
        {"a denied statement after an allowed one",
         "INSERT INTO INFOTEADE (Tekst) VALUES (N'enne keeldu'); CREATE TABLE Keelatud2 (Id INT)", "E262",
         "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'enne keeldu'", "1"},
    });
}

TEST(TsqlProbeBatches, CatalogViewsAndMetadataFunctions)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    runProbe(*c, "catalog", {
        // sys.tables: a row for each user table.
        {"sys.tables", "SELECT name FROM sys.tables WHERE name = 'YKSUS'", "YKSUS"},
        {"sys.tables lists no table of the engine's own",
         "SELECT COUNT(*) FROM sys.tables WHERE name LIKE 'tamme%' OR name LIKE 'sqlite%'", "0"},
        {"sys.tables with its schema", "SELECT s.name FROM sys.tables t JOIN sys.schemas s ON s.schema_id = t.schema_id WHERE t.name = 'YKSUS'",
         "dbo"},
        // sys.columns: a row for each column of an object that has columns; column_id in order.
        {"sys.columns in order", "SELECT name FROM sys.columns WHERE object_id = OBJECT_ID('MAAKOND') ORDER BY column_id",
         "MaakondId|Maakond"},
        {"sys.columns joined to sys.tables",
         "SELECT COUNT(*) FROM sys.columns c JOIN sys.tables t ON t.object_id = c.object_id WHERE t.name = 'YKSTYYP'", "2"},
        // max_length: in bytes; nvarchar takes two per character.
        {"sys.columns.max_length", "SELECT max_length FROM sys.columns WHERE object_id = OBJECT_ID('YKSUS') AND name = 'Nimetus'", "200"},
        {"sys.columns.is_nullable", "SELECT is_nullable FROM sys.columns WHERE object_id = OBJECT_ID('ASUKOHT') AND name = 'YksusId'", "0"},
        {"sys.columns.is_identity",
         "SELECT c.is_identity FROM sys.columns c WHERE c.object_id = OBJECT_ID('RTELLIMUS') AND c.name = 'RTellId' "
         "UNION ALL SELECT c.is_identity FROM sys.columns c WHERE c.object_id = OBJECT_ID('ISIK') AND c.name = 'IsikId'",
         "1|0"},
        // TYPE_NAME returns the unqualified type name of a type ID.
        {"TYPE_NAME of a column's type",
         "SELECT TYPE_NAME(system_type_id) FROM sys.columns WHERE object_id = OBJECT_ID('YKSUS') AND name IN ('VRegi', 'Nimetus') "
         "ORDER BY column_id",
         "nvarchar|datetime"},
        // OBJECT_ID: NULL for an object that does not exist or is not of the type given.
        {"OBJECT_ID of no object", "SELECT OBJECT_ID('Puudub')", "NULL"},
        {"OBJECT_ID with owner and type",
         "SELECT CASE WHEN OBJECT_ID('dbo.YKSUS', 'U') IS NOT NULL THEN 1 ELSE 0 END, "
         "CASE WHEN OBJECT_ID('YKSUS', 'V') IS NULL THEN 1 ELSE 0 END, CASE WHEN OBJECT_ID('V_KASDIALYKS', 'V') IS NOT NULL THEN 1 ELSE 0 END",
         "1,1,1"},
        {"OBJECT_ID of a procedure", "SELECT CASE WHEN OBJECT_ID('sp_SessiooniParameetrid', 'P') IS NOT NULL THEN 1 ELSE 0 END", "1"},
        {"IF OBJECT_ID(...) IS NULL", "IF OBJECT_ID('Puudub') IS NULL SELECT 'pole' ELSE SELECT 'on'", "pole"},
        // OBJECT_NAME returns the name of the object of an ID.
        {"OBJECT_NAME(OBJECT_ID(...))", "SELECT OBJECT_NAME(OBJECT_ID('YKSUS'))", "YKSUS"},
        // COL_LENGTH: the defined length in bytes; NULL for a column that does not exist.
        {"COL_LENGTH", "SELECT COL_LENGTH('YKSUS', 'Nimetus'), COL_LENGTH('YKSUS', 'Arikood'), COL_LENGTH('YKSUS', 'YksusId')", "200,20,4"},
        {"COL_LENGTH of no column", "SELECT COL_LENGTH('YKSUS', 'Puudub')", "NULL"},
        // COLUMNPROPERTY ... 'IsIdentity'; OBJECTPROPERTY ... 'IsUserTable', 'IsView'.
        {"COLUMNPROPERTY IsIdentity",
         "SELECT COLUMNPROPERTY(OBJECT_ID('RTELLIMUS'), 'RTellId', 'IsIdentity'), COLUMNPROPERTY(OBJECT_ID('ISIK'), 'IsikId', 'IsIdentity')",
         "1,0"},
        {"OBJECTPROPERTY", "SELECT OBJECTPROPERTY(OBJECT_ID('YKSUS'), 'IsUserTable'), OBJECTPROPERTY(OBJECT_ID('V_KASDIALYKS'), 'IsView')",
         "1,1"},
        {"COLUMNPROPERTY IsFulltextIndexed", "SELECT COLUMNPROPERTY(OBJECT_ID('YKSUS'), 'Nimetus', 'IsFulltextIndexed')", "0"},
        // sys.objects.type_desc.
        {"sys.objects.type_desc",
         "SELECT type_desc FROM sys.objects WHERE name IN ('YKSUS', 'V_KASDIALYKS', 'sp_SessiooniParameetrid', 'fn_LeiaSisestajaID', "
         "'fn_LeiaKasutaja') ORDER BY type_desc",
         "SQL_INLINE_TABLE_VALUED_FUNCTION|SQL_SCALAR_FUNCTION|SQL_STORED_PROCEDURE|USER_TABLE|VIEW"},
        {"sys.procedures", "SELECT COUNT(*) FROM sys.procedures WHERE name = 'pr_PatsientideNimekiriEkraanil'", "1"},
        {"sys.views", "SELECT name FROM sys.views WHERE name = 'V_KASDIALYKS'", "V_KASDIALYKS"},
        {"sys.indexes", "SELECT name FROM sys.indexes WHERE object_id = OBJECT_ID('RTELLIMUS') AND name = 'RTELLIMUS_Yksus'",
         "RTELLIMUS_Yksus"},
        // SCHEMA_NAME() with no argument: the default schema of the caller.
        {"SCHEMA_NAME()", "SELECT SCHEMA_NAME()", "dbo"},
        {"SCHEMA_ID(): the caller's default schema, a schema's id, NULL for none",
         "SELECT SCHEMA_ID(), SCHEMA_ID('dbo'), SCHEMA_ID('sys'), SCHEMA_ID('puudub')", "1,1,4,NULL"},
        // TYPE_ID: the id of a type by its name (sys.types), NULL for none.
        {"TYPE_ID", "SELECT TYPE_ID('int'), TYPE_ID('nvarchar'), TYPE_ID('puudub')", "56,231,NULL"},
        // IDENT_SEED and IDENT_INCR: the identity column's seed and increment, NULL for a table without one.
        {"IDENT_SEED and IDENT_INCR", "SELECT IDENT_SEED('DEBUG'), IDENT_INCR('DEBUG'), IDENT_SEED('YKSUS'), IDENT_INCR('YKSUS')",
         "1,1,NULL,NULL"},
        // sys.columns.collation_name: the column's collation (the database's), NULL for a type that is not character.
        {"sys.columns.collation_name",
         "SELECT name, collation_name FROM sys.columns WHERE object_id = OBJECT_ID('YKSUS') AND name IN ('Nimetus', 'YksusId') ORDER BY name",
         "Nimetus,Estonian_CI_AS|YksusId,NULL"},
        {"INFORMATION_SCHEMA.COLUMNS.COLLATION_NAME",
         "SELECT COLLATION_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'YKSUS' AND COLUMN_NAME = 'Nimetus'", "Estonian_CI_AS"},
        // INFORMATION_SCHEMA.TABLES: TABLE_TYPE is BASE TABLE or VIEW.
        {"INFORMATION_SCHEMA.TABLES", "SELECT TABLE_NAME, TABLE_SCHEMA, TABLE_TYPE FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'ASUKOHT'",
         "ASUKOHT,dbo,BASE TABLE"},
        {"INFORMATION_SCHEMA.TABLES of a view", "SELECT TABLE_TYPE FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'V_KASDIALYKS'", "VIEW"},
        // INFORMATION_SCHEMA.COLUMNS: DATA_TYPE, CHARACTER_MAXIMUM_LENGTH in characters, IS_NULLABLE YES or NO.
        {"INFORMATION_SCHEMA.COLUMNS",
         "SELECT DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE FROM INFORMATION_SCHEMA.COLUMNS "
         "WHERE TABLE_NAME = 'YKSUS' AND COLUMN_NAME = 'Nimetus'",
         "nvarchar,100,YES"},
        {"INFORMATION_SCHEMA.COLUMNS in order", "SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'VALD' ORDER BY ORDINAL_POSITION",
         "VallaId|MaakondId|Vald|AsukKood"},
        {"INFORMATION_SCHEMA.COLUMNS of a key and a smallint",
         "SELECT IS_NULLABLE, DATA_TYPE, NUMERIC_PRECISION FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'YKSUS' AND COLUMN_NAME = 'YksusId' "
         "UNION ALL SELECT IS_NULLABLE, DATA_TYPE, NUMERIC_PRECISION FROM INFORMATION_SCHEMA.COLUMNS "
         "WHERE TABLE_NAME = 'RTELLIMUS' AND COLUMN_NAME = 'Olek'",
         "NO,int,10|NO,smallint,5"},
        // EXISTS (subquery): the subquery's select list is not read, so * is the usual way to write it.
        {"IF NOT EXISTS (SELECT * FROM sys.tables ...)",
         "IF NOT EXISTS (SELECT * FROM sys.tables WHERE name = 'Uus2') SELECT 'puudub' ELSE SELECT 'olemas'", "puudub"},
        {"IF EXISTS (SELECT * FROM INFORMATION_SCHEMA.COLUMNS ...)",
         "IF EXISTS (SELECT * FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'YKSUS' AND COLUMN_NAME = 'Email') SELECT 1 ELSE SELECT 0",
         "1"},
        // A table made in the session shows at once.
        {"a new table in the catalog", "CREATE TABLE Uustabel (Nr INT NOT NULL, Tekst VARCHAR(30))", "ok",
         "SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Uustabel'", "2"},
        // sys.columns.column_id: unique within the object; ids of dropped columns are not used again.
        {"column_id after DROP COLUMN", "CREATE TABLE Veerud (a INT, b INT, c INT); ALTER TABLE Veerud DROP COLUMN b", "ok",
         "SELECT name, column_id FROM sys.columns WHERE object_id = OBJECT_ID('Veerud') ORDER BY column_id", "a,1|c,3"},
        {"... and of a column added after it", "ALTER TABLE Veerud ADD d INT", "ok",
         "SELECT COLUMN_NAME, ORDINAL_POSITION FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Veerud' ORDER BY ORDINAL_POSITION",
         "a,1|c,3|d,4"},
        {"... a table made again under the name numbers from 1",
         "DROP TABLE Veerud; CREATE TABLE Veerud (x INT, y INT)", "ok",
         "SELECT name, column_id FROM sys.columns WHERE object_id = OBJECT_ID('Veerud') ORDER BY column_id", "x,1|y,2"},
        // sys.columns of a view: each column's type, a computed one's the type of its expression.
        {"the types of a view's computed columns",
         "CREATE VIEW V_Arvutus AS SELECT YksusId, YksusId * 2 AS Kaks, CAST(Nimetus AS VARCHAR(10)) AS Lyhike, "
         "COUNT(*) OVER () AS Kokku, CAST(YksusId AS DECIMAL(9,2)) AS Murd FROM YKSUS",
         "ok",
         "SELECT name, TYPE_NAME(system_type_id), max_length, precision, scale FROM sys.columns WHERE object_id = OBJECT_ID('V_Arvutus') "
         "ORDER BY column_id",
         "YksusId,int,4,10,0|Kaks,int,4,10,0|Lyhike,varchar,10,0,0|Kokku,int,4,10,0|Murd,decimal,5,9,2"},
    });
}

TEST(TsqlProbeBatches, TheEnginesOwnObjectsAreNoUsersNames)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    runProbe(*c, "internal names", {
        // A name that is no object of the database: 208 "Invalid object name".
        {"the file's own catalog: 208", "SELECT * FROM sqlite_master", "E208"},
        {"the engine's logins: 208", "SELECT name FROM tamme_logins", "E208"},
        {"the engine's routines: 208", "SELECT name FROM tamme_routines", "E208"},
        {"writing the engine's tables: 208", "UPDATE tamme_logins SET locked = 0", "E208"},
        {"a table-valued function of the file: 208", "SELECT * FROM pragma_table_info('YKSUS')", "E208"},
        {"a schema that does not exist: 208", "SELECT Nimetus FROM main.YKSUS", "E208"},
        // A function that is no built-in: 195.
        {"the file's own function: 195", "SELECT sqlite_version()", "E195"},
        {"the engine's helper: 195", "SELECT tamme_trancount()", "E195"},
        {"the engine's conversion: 195", "SELECT tsql_convert('INT', '1')", "E195"},
        // A variable where a table stands is a table variable: 1087 when undeclared, whatever its name.
        {"an undeclared table variable: 1087", "SELECT * FROM @tamme_t", "E1087"},
        {"... written into: 1087", "INSERT INTO @tsql_t VALUES (1)", "E1087"},
        {"... updated: 1087", "UPDATE @t SET a = 1", "E1087"},
        {"a variable of such a name elsewhere is the batch's own", "DECLARE @tamme_x INT = 1; SELECT @tamme_x", "1"},
        // An unknown column of an existing table is 207 whatever the table is.
        {"an unknown column of a derived table: 207", "SELECT x FROM (SELECT 1 AS y) t", "E207"},
        // An aggregate may not appear in the WHERE clause: 147.
        {"an aggregate in WHERE: 147", "SELECT COUNT(*) FROM YKSUS WHERE COUNT(*) > 1", "E147"},
        // INSERT without a column list must give every column: 213.
        {"fewer values than the table's columns: 213", "INSERT INTO YKSTYYP VALUES (9)", "E213"},
        // INSERT with a column list: fewer values than columns: 109.
        {"fewer values than listed columns: 109", "INSERT INTO YKSTYYP (YksTypId, Nimetus) VALUES (9)", "E109"},
    });
}

TEST(TsqlProbeBatches, WhatOnlySqliteWouldReadIsTheServersError)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    runProbe(*c, "sqlite dialect", {
        // 195: a name that is no built-in function of the server.
        {"LENGTH is no built-in (LEN is): 195", "SELECT LENGTH(N'Õun')", "E195"},
        {"IFNULL is no built-in (ISNULL is): 195", "SELECT IFNULL(NULL, 1)", "E195"},
        {"SUBSTR is no built-in (SUBSTRING is): 195", "SELECT SUBSTR('abc', 1, 1)", "E195"},
        {"GROUP_CONCAT is no built-in: 195", "SELECT GROUP_CONCAT(Nimetus) FROM YKSUS", "E195"},
        {"DATETIME is no built-in: 195", "SELECT DATETIME('now')", "E195"},
        {"... but a type", "DECLARE @t TIME(0) = '10:00:00'; SELECT CONVERT(VARCHAR(8), CAST(@t AS TIME(0)))", "10:00:00"},
        // 174: the function requires a given number of arguments.
        {"MAX takes one argument: 174", "SELECT MAX(1, 2)", "E174"},
        {"SUBSTRING takes three: 174", "SELECT SUBSTRING('abc', 2)", "E174"},
        {"ROUND takes two or three: 174", "SELECT ROUND(1.5)", "E174"},
        {"CONVERT takes two or three: 174", "SELECT CONVERT(INT, 1, 2, 3)", "E174"},
        {"SCOPE_IDENTITY takes none: 174", "SELECT SCOPE_IDENTITY(1)", "E174"},
        // 10753: a ranking function must have an OVER clause.
        {"ROW_NUMBER without OVER: 10753", "SELECT ROW_NUMBER() FROM YKSUS", "E10753"},
        // LIMIT is no clause of the server's SELECT: the number after it is a syntax error.
        {"LIMIT: 102", "SELECT Nimetus FROM YKSUS LIMIT 1", "E102"},
        // + concatenates strings; || is no operator of the server's.
        {"||: 102", "SELECT 'a' || 'b'", "E102"},
        // IS [NOT] NULL tests for NULL; IS before another value is a syntax error.
        {"IS NOT <value>: 102", "SELECT 1 WHERE 1 IS NOT 2", "E102"},
        // GLOB is no operator of the server's: after an expression it is the expression's alias, then a string is out of place.
        {"GLOB: an alias, then a string (102)", "SELECT 'x' GLOB 'x'", "E102"},
        {"IS [NOT] DISTINCT FROM compares with NULLs as values", "SELECT CASE WHEN NULL IS NOT DISTINCT FROM NULL THEN 1 ELSE 0 END", "1"},
        // COLLATE takes a collation of the server's: 448 for a name it does not have.
        {"COLLATE NOCASE: 448", "SELECT Nimetus FROM YKSUS ORDER BY Nimetus COLLATE NOCASE", "E448"},
        // LIKE wants a pattern.
        {"LIKE without a pattern: 102", "INSERT INTO INFOTEADE (Tekst) VALUES (N'murre 1'); SELECT Nimetus FROM YKSUS WHERE Nimetus LIKE",
         "E102", "SELECT COUNT(*) FROM INFOTEADE WHERE Tekst = N'murre 1'", "0"},
    });
}

TEST(TsqlProbeBatches, ProceduresAndFunctionsAnItPersonMakes)
{
    TempDatabase tdb;
    auto c = tdb.connectIntegrated();
    auto demo = tdb.connect();
    runProbe(*c, "routines", {
        // CREATE PROCEDURE; EXECUTE runs it with the arguments given.
        {"CREATE PROCEDURE", "CREATE PROCEDURE pr_Kahekordne @n INT AS SELECT @n * 2", "ok", "EXEC pr_Kahekordne 21", "42"},
        {"... in the catalog", "SELECT COUNT(*) FROM sys.procedures WHERE name = 'pr_Kahekordne'", "1"},
        // CREATE of a name that is taken: 2714.
        {"CREATE PROCEDURE of a name that is taken: 2714", "CREATE PROCEDURE pr_Kahekordne AS SELECT 1", "E2714"},
        // ALTER PROCEDURE changes it.
        {"ALTER PROCEDURE", "ALTER PROCEDURE pr_Kahekordne @n INT AS SELECT @n * 3", "ok", "EXEC pr_Kahekordne 2", "6"},
        // CREATE OR ALTER makes it or changes it.
        {"CREATE OR ALTER PROCEDURE", "CREATE OR ALTER PROCEDURE dbo.pr_Kahekordne @n INT AS SELECT @n * 4", "ok", "EXEC pr_Kahekordne 2", "8"},
        // A procedure's statements are bound to the tables that exist: a column they lack fails the CREATE.
        {"CREATE PROCEDURE naming a column a table lacks: 207", "CREATE PROCEDURE pr_Vigane AS SELECT Puudub FROM YKSUS", "E207",
         "SELECT OBJECT_ID('pr_Vigane')", "NULL"},
        // Deferred name resolution: a table that does not exist yet is looked up when the procedure runs.
        {"CREATE PROCEDURE naming a table made later", "CREATE PROCEDURE pr_Hiline AS SELECT COUNT(*) FROM Tulevane", "ok",
         "EXEC pr_Hiline", "E208"},
        {"... which it reads once it is there", "CREATE TABLE Tulevane (n INT)", "ok", "EXEC pr_Hiline", "0"},
        // CREATE PROCEDURE must be the first statement in a query batch: 111.
        {"CREATE PROCEDURE after another statement: 111", "SELECT 1; CREATE PROCEDURE pr_Teine AS SELECT 1", "E111",
         "SELECT OBJECT_ID('pr_Teine')", "NULL"},
        // A scalar function: RETURNS type AS BEGIN RETURN expression END, called with its schema.
        {"CREATE FUNCTION (scalar)", "CREATE FUNCTION dbo.fn_Kolmekordne (@x INT) RETURNS INT AS BEGIN RETURN @x * 3 END", "ok",
         "SELECT dbo.fn_Kolmekordne(5)", "15"},
        // Scalar-valued functions must be invoked by using at least the two-part name.
        {"a scalar function without its schema: 195", "SELECT fn_Kolmekordne(5)", "E195"},
        // An inline table-valued function: RETURNS TABLE AS RETURN (select).
        {"CREATE FUNCTION (inline table)",
         "CREATE FUNCTION fn_Yksus (@id INT) RETURNS TABLE AS RETURN (SELECT Nimetus FROM YKSUS WHERE YksusId = @id)", "ok",
         "SELECT Nimetus FROM fn_Yksus(100)", "Tamme Haigla SA"},
        // DROP PROCEDURE; EXECUTE of a procedure that is not there: 2812.
        {"DROP PROCEDURE", "DROP PROCEDURE pr_Kahekordne", "ok", "EXEC pr_Kahekordne 1", "E2812"},
        {"DROP PROCEDURE of none: 3701", "DROP PROCEDURE pr_Kahekordne", "E3701"},
        {"DROP PROCEDURE IF EXISTS of none", "DROP PROCEDURE IF EXISTS pr_Kahekordne", "ok"},
        {"DROP FUNCTION", "DROP FUNCTION fn_Kolmekordne", "ok", "SELECT OBJECT_ID('fn_Kolmekordne')", "NULL"},
        // CREATE PROCEDURE ... AS sql_statement [;] [ ...n ]: a body of at least one statement.
        {"CREATE PROCEDURE without a body: 102", "CREATE PROCEDURE pr_Tyhi AS", "E102", "SELECT OBJECT_ID('pr_Tyhi')", "NULL"},
        // CREATE FUNCTION ... RETURNS return_data_type [ AS ] BEGIN function_body RETURN scalar_expression END.
        {"CREATE FUNCTION without AS", "CREATE FUNCTION dbo.fn_IlmaAs (@x INT) RETURNS INT BEGIN RETURN @x + 1 END", "ok",
         "SELECT dbo.fn_IlmaAs(1)", "2"},
        {"CREATE FUNCTION (inline table) whose RETURN has no query: 102",
         "CREATE FUNCTION fn_Tyhi (@x INT) RETURNS TABLE AS RETURN", "E102", "SELECT OBJECT_ID('fn_Tyhi')", "NULL"},
    });
    runProbe(*demo, "routines (permissions)", {
        // CREATE PROCEDURE requires CREATE PROCEDURE permission in the database: 262.
        {"CREATE PROCEDURE as a login that reads and writes data: 262", "CREATE PROCEDURE pr_Keelatud AS SELECT 1", "E262"},
        {"DROP PROCEDURE as such a login: 3701", "DROP PROCEDURE pr_Hiline", "E3701", "EXEC pr_Hiline", "0"},
        // Another connection's new procedure is there at the next batch.
        {"a procedure another connection made", "EXEC pr_Hiline", "0"},
    });
}
