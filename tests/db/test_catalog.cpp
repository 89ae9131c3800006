// The catalog's property functions: each property the engine answers is
// answered, never refused (a refusal fails here as plainly as a wrong value
// does), and one it does not answer is refused by name.

#include "db/Database.h"
#include "tests/db/TsqlProbe.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

using tamme::test::TempDatabase;

TEST(TsqlCatalog, PropertiesAnsweredAndOthersRefusedByName)
{
    TempDatabase tdb;
    tdb.exec(QStringLiteral("CREATE TABLE Mootmed (Summa DECIMAL(9,2), Nimi VARCHAR(10) NOT NULL)"));
    auto c = tdb.connectIntegrated();
    tamme::test::probe::expectAnswers(*c, {
        {"SELECT OBJECTPROPERTY(OBJECT_ID('RTELLIMUS'), 'IsUserTable'), OBJECTPROPERTY(OBJECT_ID('RTELLIMUS'), 'IsView'), "
         "OBJECTPROPERTY(OBJECT_ID('RTELLIMUS'), 'TableHasIdentity')",
         "1,0,1"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('V_KASDIALYKS'), 'IsView'), OBJECTPROPERTY(OBJECT_ID('V_KASDIALYKS'), 'IsTable')", "1,0"},
        {"SELECT COLUMNPROPERTY(OBJECT_ID('RTELLIMUS'), 'RTellId', 'IsIdentity'), "
         "COLUMNPROPERTY(OBJECT_ID('RTELLIMUS'), 'VastuvotuYksusID', 'AllowsNull'), COLUMNPROPERTY(OBJECT_ID('RTELLIMUS'), 'Algus', 'AllowsNull')",
         "1,0,1"},
        {"SELECT COLUMNPROPERTY(OBJECT_ID('Mootmed'), 'Summa', 'Precision'), COLUMNPROPERTY(OBJECT_ID('Mootmed'), 'Summa', 'Scale'), "
         "COLUMNPROPERTY(OBJECT_ID('Mootmed'), 'Summa', 'AllowsNull'), COLUMNPROPERTY(OBJECT_ID('Mootmed'), 'Nimi', 'AllowsNull')",
         "9,2,1,0"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('sp_SessiooniParameetrid'), 'IsProcedure'), "
         "OBJECTPROPERTY(OBJECT_ID('fn_LeiaSisestajaID'), 'IsScalarFunction'), OBJECTPROPERTY(OBJECT_ID('fn_LeiaKasutaja'), 'IsInlineFunction'), "
         "OBJECTPROPERTY(OBJECT_ID('fn_LeiaKasutaja'), 'IsScalarFunction'), OBJECTPROPERTY(OBJECT_ID('sp_SessiooniParameetrid'), 'IsUserTable'), "
         "OBJECTPROPERTY(OBJECT_ID('RTELLIMUS'), 'IsMSShipped')",
         "1,1,1,0,0,0"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('Mootmed'), 'TableHasIdentity'), OBJECTPROPERTY(OBJECT_ID('V_KASDIALYKS'), 'TableHasIdentity'), "
         "OBJECTPROPERTY(-1, 'IsView'), OBJECT_NAME(-1), OBJECT_NAME(OBJECT_ID('fn_LeiaKasutaja'))",
         "0,NULL,NULL,NULL,fn_LeiaKasutaja"},
        {"SELECT SCHEMA_NAME(1), SCHEMA_NAME(4), SCHEMA_NAME(16384), SCHEMA_NAME(5), SCHEMA_ID('INFORMATION_SCHEMA'), SCHEMA_ID('DB_OWNER')",
         "dbo,sys,db_owner,NULL,3,16384"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('RTELLIMUS'), 'IsQuotedIdentOn')", "E40517"},
        {"SELECT COLUMNPROPERTY(OBJECT_ID('RTELLIMUS'), 'Algus', 'ColumnId')", "E40517"},
        // A name of another schema is no object here; dbo's, however written, is.
        {"SELECT OBJECT_ID('muu.YKSUS'), CASE WHEN OBJECT_ID('[dbo].[YKSUS]') = OBJECT_ID('test.dbo.YKSUS') THEN 1 END", "NULL,1"},
        // Of the catalog views, a column or a view not answered is refused by name, and so is "*" but in EXISTS.
        {"SELECT * FROM sys.tables", "E40517"},
        {"SELECT t.* FROM sys.tables t", "E40517"},
        {"SELECT create_date FROM sys.tables", "E40517"},
        {"SELECT name FROM sys.triggers", "E40517"},
        {"IF EXISTS (SELECT * FROM sys.tables WHERE name = 'YKSUS') SELECT 1", "1"},
        {"SELECT sys.x FROM (SELECT 2 AS x) AS sys", "2"},
    });
}

// What the catalog views tell of each type, at the lengths where the server's
// storage grows a size: a program reading the columns' sizes off sys.columns
// or INFORMATION_SCHEMA (as a report or a copy tool does) sees the server's
// figures.
class TsqlCatalogTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        c = tdb.connectIntegrated();
        make(QStringLiteral(
            "CREATE TABLE Arvud (B BIT, Ti TINYINT, Si SMALLINT, I INT, Bi BIGINT, D9 DECIMAL(9,2), D10 DECIMAL(10,0), "
            "D19 DECIMAL(19,5), N20 NUMERIC(20,4), N28 NUMERIC(28), D29 DECIMAL(29,3), D DECIMAL, Sm SMALLMONEY, Mo MONEY, "
            "Re REAL, F7 FLOAT(7), F24 FLOAT(24), F25 FLOAT(25), Fl FLOAT, Cc AS (I * 2))"));
        make(QStringLiteral(
            "CREATE TABLE Ajad (Da DATE, T0 TIME(0), T2 TIME(2), T3 TIME(3), T4 TIME(4), T5 TIME(5), T TIME, Sd SMALLDATETIME, "
            "Dt DATETIME, D0 DATETIME2(0), D2 DATETIME2(2), D3 DATETIME2(3), D4 DATETIME2(4), D5 DATETIME2(5), D7 DATETIME2, "
            "O0 DATETIMEOFFSET(0), O2 DATETIMEOFFSET(2), O3 DATETIMEOFFSET(3), O4 DATETIMEOFFSET(4), O5 DATETIMEOFFSET(5), "
            "O DATETIMEOFFSET)"));
        make(QStringLiteral(
            "CREATE TABLE Tekstid (Ch CHAR(5), C1 CHAR, V9 VARCHAR(9), Nc NCHAR(4), Nv NVARCHAR(10), Bn BINARY(4), Vb VARBINARY(20), Tx TEXT, Nt NTEXT, Im IMAGE, Ui UNIQUEIDENTIFIER, Sn SYSNAME, "
            "Rv ROWVERSION)"));
    }

    void make(const QString& table) { ASSERT_EQ(tamme::test::probe::answer(*c, table), QStringLiteral("ok")); }

    // The query ("%1" for the table's name) answers each table's rows as given.
    void expectPerTable(const char* query, const char* arvud, const char* ajad, const char* tekstid)
    {
        const std::pair<const char*, const char*> tables[] = {{"Arvud", arvud}, {"Ajad", ajad}, {"Tekstid", tekstid}};
        for (const auto& [table, rows] : tables)
            EXPECT_EQ(tamme::test::probe::answer(*c, QString::fromLatin1(query).arg(QLatin1String(table))).toStdString(), rows)
                << table;
    }

    TempDatabase tdb;
    std::unique_ptr<tamme::db::Connection> c;
};

TEST_F(TsqlCatalogTypes, SysColumnsGiveEachTypesIdLengthPrecisionAndScale)
{
    const char* const query = "SELECT name, system_type_id, user_type_id, max_length, precision, scale FROM sys.columns "
                              "WHERE object_id = OBJECT_ID('%1') AND is_computed = 0 ORDER BY column_id";
    expectPerTable(query,
                   "B,104,104,1,1,0|Ti,48,48,1,3,0|Si,52,52,2,5,0|I,56,56,4,10,0|Bi,127,127,8,19,0|D9,106,106,5,9,2|D10,106,106,9,10,0|"
                   "D19,106,106,9,19,5|N20,108,108,13,20,4|N28,108,108,13,28,0|D29,106,106,17,29,3|D,106,106,9,18,0|Sm,122,122,4,10,4|"
                   "Mo,60,60,8,19,4|Re,59,59,4,24,0|F7,59,59,4,24,0|F24,59,59,4,24,0|F25,62,62,8,53,0|Fl,62,62,8,53,0",
                   "Da,40,40,3,10,0|T0,41,41,3,8,0|T2,41,41,3,11,2|T3,41,41,4,12,3|T4,41,41,4,13,4|T5,41,41,5,14,5|T,41,41,5,16,7|"
                   "Sd,58,58,4,16,0|Dt,61,61,8,23,3|D0,42,42,6,19,0|D2,42,42,6,22,2|D3,42,42,7,23,3|D4,42,42,7,24,4|D5,42,42,8,25,5|"
                   "D7,42,42,8,27,7|O0,43,43,8,26,0|O2,43,43,8,29,2|O3,43,43,9,30,3|O4,43,43,9,31,4|O5,43,43,10,32,5|O,43,43,10,34,7",
                   "Ch,175,175,5,0,0|C1,175,175,1,0,0|V9,167,167,9,0,0|Nc,239,239,8,0,0|Nv,231,231,20,0,0|"
                   "Bn,173,173,4,0,0|Vb,165,165,20,0,0|Tx,35,35,16,0,0|Nt,99,99,16,0,0|Im,34,34,16,0,0|"
                   "Ui,36,36,16,0,0|Sn,231,256,256,0,0|Rv,189,189,8,0,0");
    tamme::test::probe::expectAnswers(*c, {{"SELECT name FROM sys.columns WHERE object_id = OBJECT_ID('Arvud') AND is_computed = 1", "Cc"}});
}

TEST_F(TsqlCatalogTypes, InformationSchemaGivesLengthsInCharactersAndBytesAndNumericFacets)
{
    const char* const query =
        "SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, CHARACTER_OCTET_LENGTH, NUMERIC_PRECISION, "
        "NUMERIC_PRECISION_RADIX, NUMERIC_SCALE, DATETIME_PRECISION FROM INFORMATION_SCHEMA.COLUMNS "
        "WHERE TABLE_NAME = '%1' AND COLUMN_NAME NOT IN ('Cc', 'Rv') ORDER BY ORDINAL_POSITION";
    expectPerTable(query,
                   "B,bit,NULL,NULL,NULL,NULL,NULL,NULL|Ti,tinyint,NULL,NULL,3,10,0,NULL|Si,smallint,NULL,NULL,5,10,0,NULL|"
                   "I,int,NULL,NULL,10,10,0,NULL|Bi,bigint,NULL,NULL,19,10,0,NULL|D9,decimal,NULL,NULL,9,10,2,NULL|"
                   "D10,decimal,NULL,NULL,10,10,0,NULL|D19,decimal,NULL,NULL,19,10,5,NULL|N20,numeric,NULL,NULL,20,10,4,NULL|"
                   "N28,numeric,NULL,NULL,28,10,0,NULL|D29,decimal,NULL,NULL,29,10,3,NULL|D,decimal,NULL,NULL,18,10,0,NULL|"
                   "Sm,smallmoney,NULL,NULL,10,10,4,NULL|Mo,money,NULL,NULL,19,10,4,NULL|Re,real,NULL,NULL,24,2,NULL,NULL|"
                   "F7,real,NULL,NULL,24,2,NULL,NULL|F24,real,NULL,NULL,24,2,NULL,NULL|F25,float,NULL,NULL,53,2,NULL,NULL|"
                   "Fl,float,NULL,NULL,53,2,NULL,NULL",
                   "Da,date,NULL,NULL,NULL,NULL,NULL,0|T0,time,NULL,NULL,NULL,NULL,NULL,0|T2,time,NULL,NULL,NULL,NULL,NULL,2|"
                   "T3,time,NULL,NULL,NULL,NULL,NULL,3|T4,time,NULL,NULL,NULL,NULL,NULL,4|T5,time,NULL,NULL,NULL,NULL,NULL,5|"
                   "T,time,NULL,NULL,NULL,NULL,NULL,7|Sd,smalldatetime,NULL,NULL,NULL,NULL,NULL,0|Dt,datetime,NULL,NULL,NULL,NULL,NULL,3|"
                   "D0,datetime2,NULL,NULL,NULL,NULL,NULL,0|D2,datetime2,NULL,NULL,NULL,NULL,NULL,2|D3,datetime2,NULL,NULL,NULL,NULL,NULL,3|"
                   "D4,datetime2,NULL,NULL,NULL,NULL,NULL,4|D5,datetime2,NULL,NULL,NULL,NULL,NULL,5|D7,datetime2,NULL,NULL,NULL,NULL,NULL,7|"
                   "O0,datetimeoffset,NULL,NULL,NULL,NULL,NULL,0|O2,datetimeoffset,NULL,NULL,NULL,NULL,NULL,2|"
                   "O3,datetimeoffset,NULL,NULL,NULL,NULL,NULL,3|O4,datetimeoffset,NULL,NULL,NULL,NULL,NULL,4|"
                   "O5,datetimeoffset,NULL,NULL,NULL,NULL,NULL,5|O,datetimeoffset,NULL,NULL,NULL,NULL,NULL,7",
                   "Ch,char,5,5,NULL,NULL,NULL,NULL|C1,char,1,1,NULL,NULL,NULL,NULL|V9,varchar,9,9,NULL,NULL,NULL,NULL|"
                   "Nc,nchar,4,8,NULL,NULL,NULL,NULL|Nv,nvarchar,10,20,NULL,NULL,NULL,NULL|Bn,binary,4,4,NULL,NULL,NULL,NULL|"
                   "Vb,varbinary,20,20,NULL,NULL,NULL,NULL|"
                   "Tx,text,2147483647,2147483647,NULL,NULL,NULL,NULL|Nt,ntext,1073741823,2147483646,NULL,NULL,NULL,NULL|"
                   "Im,image,2147483647,2147483647,NULL,NULL,NULL,NULL|Ui,uniqueidentifier,NULL,NULL,NULL,NULL,NULL,NULL|"
                   "Sn,nvarchar,128,256,NULL,NULL,NULL,NULL");
}

TEST_F(TsqlCatalogTypes, PropertyFunctionsReadTheSameFigures)
{
    tamme::test::probe::expectAnswers(*c, {
        {"SELECT COLUMNPROPERTY(OBJECT_ID('Ajad'), 'Dt', 'Precision'), COLUMNPROPERTY(OBJECT_ID('Ajad'), 'Dt', 'Scale'), "
         "COLUMNPROPERTY(OBJECT_ID('Ajad'), 'T3', 'Precision'), COLUMNPROPERTY(OBJECT_ID('Ajad'), 'T3', 'Scale'), "
         "COLUMNPROPERTY(OBJECT_ID('Arvud'), 'D29', 'Precision'), COLUMNPROPERTY(OBJECT_ID('Arvud'), 'Mo', 'Scale')",
         "23,3,12,3,29,4"},
        {"SELECT COLUMNPROPERTY(OBJECT_ID('Arvud'), 'Cc', 'IsComputed'), COLUMNPROPERTY(OBJECT_ID('Arvud'), 'I', 'IsComputed'), "
         "COLUMNPROPERTY(OBJECT_ID('Arvud'), 'Puudub', 'Precision'), COLUMNPROPERTY(OBJECT_ID('sp_SessiooniParameetrid'), 'I', 'Scale')",
         "1,0,NULL,NULL"},
        {"SELECT COL_LENGTH('Tekstid', 'Nc'), COL_LENGTH('Tekstid', 'Vb'), COL_LENGTH('Arvud', 'D29'), COL_LENGTH('Ajad', 'O3'), "
         "COL_LENGTH('sp_SessiooniParameetrid', 'I')",
         "8,20,17,9,NULL"},
        {"SELECT TYPE_ID('sysname'), TYPE_ID('numeric'), TYPE_ID('datetimeoffset'), TYPE_ID('varchar(10)'), "
         "TYPE_NAME(256), TYPE_NAME(108), TYPE_NAME(189), TYPE_NAME(239), TYPE_NAME(1)",
         "256,108,43,NULL,sysname,numeric,timestamp,nchar,NULL"},
    });
}

// A size left out of a column's type is 1; (MAX) is no limit, and both are
// told apart in the catalog and when a longer value is written.
TEST_F(TsqlCatalogTypes, ASizelessColumnHoldsOneCharacterAndAMaxColumnHasNoLimit)
{
    make(QStringLiteral("CREATE TABLE Pikad (V VARCHAR, Vm VARCHAR(MAX), N NVARCHAR, Nm NVARCHAR(MAX), B VARBINARY, "
                        "Bm VARBINARY(MAX), C NCHAR)"));
    tamme::test::probe::expectAnswers(*c, {
        {"SELECT name, TYPE_NAME(system_type_id), max_length FROM sys.columns WHERE object_id = OBJECT_ID('Pikad') "
         "ORDER BY column_id",
         "V,varchar,1|Vm,varchar,-1|N,nvarchar,2|Nm,nvarchar,-1|B,varbinary,1|Bm,varbinary,-1|C,nchar,2"},
        {"SELECT COL_LENGTH('Pikad', 'V'), COL_LENGTH('Pikad', 'Vm'), COL_LENGTH('Pikad', 'Nm'), "
         "COLUMNPROPERTY(OBJECT_ID('Pikad'), 'Bm', 'Precision'), COLUMNPROPERTY(OBJECT_ID('Pikad'), 'N', 'Precision'), "
         "COLUMNPROPERTY(OBJECT_ID('Tekstid'), 'Nv', 'Precision'), COLUMNPROPERTY(OBJECT_ID('Tekstid'), 'Bn', 'Precision')",
         "1,-1,-1,-1,1,10,4"},
        {"SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Pikad' "
         "AND COLUMN_NAME IN ('V', 'Vm') ORDER BY COLUMN_NAME",
         "V,1|Vm,-1"},
        {"INSERT INTO Pikad (V) VALUES ('ab')", "E8152"},
        {"INSERT INTO Pikad (N) VALUES (N'ab')", "E8152"},
        {"INSERT INTO Pikad (V, Vm, Nm) VALUES ('a', REPLICATE(CAST('a' AS VARCHAR(MAX)), 9000), N'pikk')", "ok"},
        {"SELECT V, LEN(Vm), Nm FROM Pikad", "a,9000,pikk"},
    });
}

// An operator's result type, and the one of CASE and UNION over several
// types, as a view's columns keep it: the sizes a program reads off the
// view's columns are the server's, and so are the digits kept (a decimal past
// 38 digits gives up scale).
TEST_F(TsqlCatalogTypes, AViewsComputedColumnsHaveTheOperatorsResultType)
{
    tamme::test::probe::expectAnswers(*c, {
        {"CREATE VIEW V_Arvud AS SELECT D9 + D19 AS Summa, D9 - I AS Vahe, D9 * D19 AS Korrutis, D9 / I AS Jagatis, "
         "D29 * D29 AS Suur, D19 * D19 AS Keskmine, D9 * Mo AS Raha, I * Sm AS Vaike, Ti + Ti AS Baidid, Ti + Si AS Lyhike, "
         "B + Ti AS Bitt, B + I AS Bitid, Bi % I AS Jaak, Re * I AS Ujuv, Re + Fl AS Topelt FROM Arvud",
         "ok"},
        {"SELECT name, TYPE_NAME(system_type_id), max_length, precision, scale FROM sys.columns "
         "WHERE object_id = OBJECT_ID('V_Arvud') ORDER BY column_id",
         "Summa,decimal,13,20,5|Vahe,decimal,9,13,2|Korrutis,decimal,17,29,7|Jagatis,decimal,13,20,13|Suur,decimal,17,38,6|"
         "Keskmine,decimal,17,38,9|Raha,decimal,17,29,6|Vaike,smallmoney,4,10,4|Baidid,tinyint,1,3,0|Lyhike,smallint,2,5,0|"
         "Bitt,tinyint,1,3,0|Bitid,int,4,10,0|Jaak,bigint,8,19,0|Ujuv,real,4,24,0|Topelt,float,8,53,0"},
        {"CREATE VIEW V_Valikud AS SELECT CASE WHEN I > 0 THEN D9 ELSE D19 END AS Murd, CASE WHEN I > 0 THEN I ELSE D9 END AS Segu, "
         "CASE WHEN I > 0 THEN Ti ELSE Si END AS Lyhike, CASE WHEN I > 0 THEN Sm ELSE Mo END AS Raha, "
         "CASE WHEN I > 0 THEN Re ELSE I END AS Ujuv FROM Arvud UNION ALL SELECT D19, D29, Bi, Mo, Fl FROM Arvud",
         "ok"},
        {"SELECT name, TYPE_NAME(system_type_id), max_length, precision, scale FROM sys.columns "
         "WHERE object_id = OBJECT_ID('V_Valikud') ORDER BY column_id",
         "Murd,decimal,9,19,5|Segu,decimal,17,29,3|Lyhike,bigint,8,19,0|Raha,money,8,19,4|Ujuv,float,8,53,0"},
        {"CREATE VIEW V_Tekstid AS SELECT Ch + V9 AS Kokku, Nc + V9 AS Lai, V9 + CAST(Ch AS VARCHAR(MAX)) AS Pikk, Ch + Ch AS Kaks FROM Tekstid", "ok"},
        {"SELECT name, TYPE_NAME(system_type_id), max_length FROM sys.columns WHERE object_id = OBJECT_ID('V_Tekstid') "
         "ORDER BY column_id",
         "Kokku,varchar,14|Lai,nvarchar,26|Pikk,varchar,-1|Kaks,varchar,10"},
        {"CREATE VIEW V_Ajad AS SELECT Dt + 1 AS Homme, Sd + 1 AS Lyhike, Dt - Sd AS Vahe, 1 + Sd AS Eile FROM Ajad", "ok"},
        {"SELECT name, TYPE_NAME(system_type_id), max_length, precision, scale FROM sys.columns WHERE object_id = OBJECT_ID('V_Ajad') "
         "ORDER BY column_id",
         "Homme,datetime,8,23,3|Lyhike,smalldatetime,4,16,0|Vahe,datetime,8,23,3|Eile,smalldatetime,4,16,0"},
        {"SELECT Da + Da FROM Ajad", "E8117"},
        {"SELECT Da + 1 FROM Ajad", "E206"},
        {"SELECT B + B FROM Arvud", "E8117"},
        {"SELECT Fl % I FROM Arvud", "E402"},
        {"SELECT Ui + Ui FROM Tekstid", "E8117"},
        {"SELECT Dt * 2 FROM Ajad", "E8117"},
        {"SELECT D2 + 1 FROM Ajad", "E206"},
    });
}
