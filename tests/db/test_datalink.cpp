#include "db/ConnectionString.h"
#include "db/DataLink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <stdexcept>

// Readable failures for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tamme::db {
namespace {

QByteArray utf16le(const QString& text)
{
    QByteArray out("\xFF\xFE", 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

const QString kStandardBody = QStringLiteral(
    "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
    "Provider=MSOLEDBSQL.1;Persist Security Info=False;Data Source=srv;Initial Catalog=Tõnu\r\n");

// ---- reading and writing the file ----

struct FileCase {
    const char* name;
    QByteArray bytes;
    std::optional<QString> expected;
};

TEST(DataLinkFile, ReadsTheStandardFormAndRejectsBadFiles)
{
    const QString init = QStringLiteral(
        "Provider=MSOLEDBSQL.1;Persist Security Info=False;Data Source=srv;Initial Catalog=Tõnu");
    const FileCase cases[] = {
        {"utf16 with mark", utf16le(kStandardBody), init},
        {"utf8", kStandardBody.toUtf8(), init},
        {"utf8 with mark", QByteArray("\xEF\xBB\xBF") + kStandardBody.toUtf8(), init},
        {"lf line ends, header in capitals", QStringLiteral("[OLEDB]\n;c\nProvider=X\n").toUtf8(),
         QStringLiteral("Provider=X")},
        {"empty", QByteArray(), std::nullopt},
        {"only the mark", QByteArray("\xFF\xFE", 2), std::nullopt},
        {"truncated mid character", utf16le(kStandardBody).chopped(1), std::nullopt},
        {"header and comment only", utf16le(QStringLiteral("[oledb]\r\n; comment\r\n")), std::nullopt},
        {"no header", QStringLiteral("Provider=MSOLEDBSQL;Data Source=x\r\n").toUtf8(), std::nullopt},
        {"utf16 without mark", utf16le(kStandardBody).mid(2), std::nullopt},
        {"latin-1", QByteArray("[oledb]\r\nProvider=MSOLEDBSQL;Initial Catalog=T\xF5nu\r\n"), std::nullopt},
    };
    QTemporaryDir dir;
    for (const FileCase& c : cases) {
        const QString path = dir.filePath(QStringLiteral("t.udl"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        QString error;
        EXPECT_EQ(LoadStringFromStorage(path, &error), c.expected) << c.name;
        EXPECT_EQ(error.isEmpty(), c.expected.has_value()) << c.name << ": " << error.toStdString();
    }
    EXPECT_FALSE(LoadStringFromStorage(dir.filePath(QStringLiteral("missing.udl"))));
}

TEST(DataLinkFile, WriterWritesTheStandardFormThatTheReaderReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tamme.udl"));
    const QString init = QStringLiteral("Provider=MSOLEDBSQL;Data Source=(embedded);Initial Catalog=Tõnu ja Ülle");
    ASSERT_TRUE(SaveStringToStorage(path, init));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), utf16le(QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB "
                                                   "initstring\r\n")
                                   + init + QStringLiteral("\r\n")));
    EXPECT_EQ(LoadStringFromStorage(path), init);

    QString error;
    EXPECT_FALSE(SaveStringToStorage(path, QStringLiteral("a=b\r\n[x]"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(LoadStringFromStorage(path), init) << "a refused write leaves the file as it was";
}

// ---- key=value routines ----

TEST(ConnectionStringText, AnnaYhendusstringiVaartus)
{
    struct Case { QString s, key, expected; };
    const Case cases[] = {
        {"Data Source=srv;Initial Catalog=db", "Data Source", "srv"},
        {"Data Source=srv;Initial Catalog=db", "Initial Catalog", "db"},
        {"Data Source=srv;Initial Catalog=db;", "Initial Catalog", "db"},
        {"Initial Catalog=\"\";Data Source=x", "Initial Catalog", "\"\""},
        {"Data Source=srv", "Initial Catalog", ""},
        {"Data Source=", "Data Source", ""},
        {"Password=\"a;b\";Data Source=s", "Password", "\"a;b\""},
        // A quote doubled inside a quoted value is part of it, and so is the ";" after it.
        {"Password='it''s;x';Data Source=s", "Password", "'it''s;x'"},
        {"Password='it''s;x';Data Source=s", "Data Source", "s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnnaYhendusstringiVaartus(c.s, c.key), c.expected) << c.s.toStdString();
}

TEST(ConnectionStringText, SeaYhendusstringiVaartusChangesOnlyTheKeysOwnEntry)
{
    struct Case { QString s, key, value, expected; };
    const Case cases[] = {
        {"Provider=MSOLEDBSQL;Initial Catalog=db", "Data Source", "srv",
         "Provider=MSOLEDBSQL;Initial Catalog=db;Data Source=srv"},
        {"Data Source=;Initial Catalog=db", "Data Source", "srv", "Data Source=srv;Initial Catalog=db"},
        {"Initial Catalog=\"\";Data Source=s", "Initial Catalog", "db", "Initial Catalog=db;Data Source=s"},
        // "." also occurs in the provider's version.
        {"Provider=SQLNCLI11.1;Data Source=.;Initial Catalog=db", "Data Source", "srv",
         "Provider=SQLNCLI11.1;Data Source=srv;Initial Catalog=db"},
        // Server and database share a name.
        {"Data Source=abc;Initial Catalog=abc", "Initial Catalog", "def", "Data Source=abc;Initial Catalog=def"},
        {"Data Source=old", "Data Source", "a;Provider=evil", "Data Source=\"a;Provider=evil\""},
    };
    for (const Case& c : cases) {
        QString s = c.s;
        SeaYhendusstringiVaartus(s, c.key, c.value);
        EXPECT_EQ(s, c.expected) << c.s.toStdString();
    }
}

// A data-link file may end in a quote it never closes; what is appended must
// still be an entry of its own, and no quote of a value may end that one.
TEST(ConnectionStringText, AValueNeverAddsAKeyAfterAnUnclosedQuote)
{
    const QString base = QStringLiteral("Provider=MSOLEDBSQL;Data Source=\"srv;x");
    const QString value = QStringLiteral("a\";Integrated Security=SSPI");
    const auto keysOf = [](const QString& text) {
        QStringList keys;
        const ConnectionString parsed(text);
        for (const auto& entry : parsed.entries())
            keys << entry.first;
        return keys;
    };

    QString s = base;
    SeaYhendusstringiVaartus(s, QStringLiteral("Initial Catalog"), value);
    EXPECT_EQ(keysOf(s), (QStringList{"Provider", "Data Source", "Initial Catalog"})) << s.toStdString();
    EXPECT_EQ(ConnectionString(s).value(QStringLiteral("Initial Catalog")), value);
    EXPECT_EQ(ConnectionString(s).value(QStringLiteral("Data Source")), QStringLiteral("srv;x"));

    const QString full = LisaParool(LisaKasutajaNimi(LisaSemikoolon(base), QStringLiteral("mari")), value, {}, false);
    EXPECT_EQ(keysOf(full), (QStringList{"Provider", "Data Source", "USER ID", "PASSWORD"})) << full.toStdString();
    EXPECT_EQ(ConnectionString(full).value(QStringLiteral("Password")), value);
    EXPECT_EQ(LisaSemikoolon(QStringLiteral("Data Source='a;")), QStringLiteral("Data Source='a;';"));
    EXPECT_EQ(LisaSemikoolon(QStringLiteral("Data Source='a'';")), QStringLiteral("Data Source='a'';';"));
}

TEST(ConnectionStringText, AnnaUDLFailiNimi)
{
    EXPECT_EQ(AnnaUDLFailiNimi(QStringLiteral("FILE NAME=Tamme.udl")), QStringLiteral("Tamme.udl"));
    EXPECT_EQ(AnnaUDLFailiNimi(QStringLiteral("file name=Tamme.udl;")), QStringLiteral("Tamme.udl"));
    EXPECT_EQ(AnnaUDLFailiNimi(QStringLiteral("Provider=X")), QString());
    EXPECT_EQ(AnnaUDLFailiNimi(QStringLiteral("FILE NAME=") + QString(300, QLatin1Char('a'))).size(), 260);
}

// ---- the full string ----

ConnectionStringFields withBase(const QString& base)
{
    ConnectionStringFields f;
    f.AlgneUDLConnStr = base;
    f.KasutajaNimi = QStringLiteral("arst");
    f.Parool = QStringLiteral("salasõna");
    return f;
}

void refuse(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

TEST(ConnectionStringReader, AddsUserPasswordAndApplication)
{
    struct Case {
        const char* name;
        ConnectionStringFields f;
        QString expected;
    };
    auto pending = [](ConnectionStringFields f) {
        f.PeabVahetamaParooli = true;
        f.UusParool = QStringLiteral("uus");
        return f;
    };
    auto integrated = [](ConnectionStringFields f) {
        f.WindowsSecurity = true;
        return f;
    };
    auto user = [](ConnectionStringFields f, const QString& name, const QString& password) {
        f.KasutajaNimi = name;
        f.Parool = password;
        return f;
    };
    const Case cases[] = {
        {"example", withBase("Provider=MSOLEDBSQL.1;Persist Security Info=True;User ID=muu;Initial Catalog=db;Data Source=srv"),
         "Provider=MSOLEDBSQL.1;Persist Security Info=True;USER ID=arst;Initial Catalog=db;Data Source=srv;"
         "PASSWORD=salasõna;APP=Kiirvaade;"},
        {"password entry while a change is pending", pending(withBase("Provider=MSOLEDBSQL;password=vana;")),
         "Provider=MSOLEDBSQL;PASSWORD=salasõna;USER ID=arst;APP=Kiirvaade;"},
        {"change pending", pending(withBase("Provider=MSOLEDBSQL")),
         "Provider=MSOLEDBSQL;USER ID=arst;OLD PASSWORD=salasõna;PASSWORD=uus;APP=Kiirvaade;"},
        {"ends with ; and names another program", withBase("Provider=MSOLEDBSQL;App=Muu;"),
         "Provider=MSOLEDBSQL;APP=Kiirvaade;USER ID=arst;PASSWORD=salasõna;"},
        {"integrated security", integrated(withBase("Provider=MSOLEDBSQL;Integrated Security=SSPI")),
         "Provider=MSOLEDBSQL;Integrated Security=SSPI;APP=Kiirvaade;"},
        {"no user, no password", user(withBase("Provider=MSOLEDBSQL"), "", ""), "Provider=MSOLEDBSQL;APP=Kiirvaade;"},
        {"old password key is not the password key", withBase("Provider=MSOLEDBSQL;Old Password=x;"),
         "Provider=MSOLEDBSQL;Old Password=x;USER ID=arst;PASSWORD=salasõna;APP=Kiirvaade;"},
        {"quotes, ; and = in user and password",
         user(withBase("Provider=MSOLEDBSQL;Data Source=srv"), "a;Data Source=evil", "p=\"1\";x"),
         "Provider=MSOLEDBSQL;Data Source=srv;USER ID=\"a;Data Source=evil\";PASSWORD=\"p=\"\"1\"\";x\";"
         "APP=Kiirvaade;"},
        {"replaced user entry is quoted too", user(withBase("User ID=x;Data Source=srv"), "b;Data Source=evil", ""),
         "USER ID=\"b;Data Source=evil\";Data Source=srv;APP=Kiirvaade;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KoostaConnectionString(c.f, refuse), c.expected) << c.name;

    // What the provider reads back is what the user typed, and the server stays.
    const ConnectionString parsed(KoostaConnectionString(cases[7].f, refuse));
    EXPECT_EQ(parsed.value(QStringLiteral("User ID")), QStringLiteral("a;Data Source=evil"));
    EXPECT_EQ(parsed.value(QStringLiteral("Password")), QStringLiteral("p=\"1\";x"));
    EXPECT_EQ(parsed.value(QStringLiteral("Data Source")), QStringLiteral("srv"));
}

TEST(ConnectionStringReader, EmptyBaseAborts)
{
    ConnectionStringFields f;
    EXPECT_THROW(
        {
            try {
                KoostaConnectionString(f, refuse);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Andmebaasiga ühendamise ConnectionString on tühi!");
                throw;
            }
        },
        std::runtime_error);
    QStringList logged;
    EXPECT_EQ(KoostaConnectionString(f, [&](const QString& t) { logged << t; }), QString());
    EXPECT_EQ(logged.size(), 1);
}

// ---- building the base string ----

class InitConnectionStringTest : public ::testing::Test {
protected:
    void writeUdl(const QString& name, const QString& init)
    {
        ASSERT_TRUE(SaveStringToStorage(dir.filePath(name), init));
    }
    ConnectionStringFields fields()
    {
        ConnectionStringFields f;
        f.programDir = dir.path();
        return f;
    }
    // Runs the build; the abort text, or empty when it did not abort.
    QString run(ConnectionStringFields& f, bool silent = false)
    {
        QString aborted;
        InitConnectionString(f, false, [&](const QString& text) {
            aborted = text;
            if (!silent)
                throw std::runtime_error(text.toStdString());
        });
        return aborted;
    }
    QString runCatching(ConnectionStringFields& f)
    {
        try {
            return run(f);
        } catch (const std::runtime_error& e) {
            return QString::fromStdString(e.what());
        }
    }
    QTemporaryDir dir;
};

TEST_F(InitConnectionStringTest, MissingFileAbortsWithItsName)
{
    auto f = fields();
    EXPECT_EQ(runCatching(f), QStringLiteral("Ei leitud andmebaasiühenduse konfiguratsioonifaili Tamme.udl"));
    EXPECT_TRUE(f.AlgneUDLConnStr.isEmpty());
}

TEST_F(InitConnectionStringTest, FindsTheFileIgnoringLetterCaseAndReadsServerAndDatabase)
{
    writeUdl(QStringLiteral("TAMME.UDL"),
             QStringLiteral("Provider=MSOLEDBSQL;Data Source=srv\\inst,1433;Initial Catalog=haigla"));
    auto f = fields();
    f.componentConnectionString = QStringLiteral("FILE NAME=Tamme.udl;");
    EXPECT_EQ(run(f), QString());
    EXPECT_EQ(f.componentConnectionString, QStringLiteral("FILE NAME=Tamme.udl"));
    EXPECT_EQ(f.AlgneUDLConnStr, QStringLiteral("Provider=MSOLEDBSQL;Data Source=srv\\inst,1433;Initial Catalog=haigla"));
    EXPECT_EQ(f.ConnectionParams.Server, QStringLiteral("srv\\inst,1433"));
    EXPECT_EQ(f.ConnectionParams.Database, QStringLiteral("haigla"));
    EXPECT_FALSE(f.WindowsSecurity);
    EXPECT_FALSE(f.KaivitajaRezhiim);
}

TEST_F(InitConnectionStringTest, CommandLineServerAndDatabase)
{
    struct Case {
        const char* name;
        QString file;
        bool both;
        QString expected;
        TConnectionParams params;
    };
    const Case cases[] = {
        {"both replace", "Provider=MSOLEDBSQL;Data Source=srv;Initial Catalog=db", true,
         "Provider=MSOLEDBSQL;Data Source=cmdsrv;Initial Catalog=cmddb", {"cmdsrv", "cmddb"}},
        {"only one given: the file wins", "Provider=MSOLEDBSQL;Data Source=srv;Initial Catalog=db", false,
         "Provider=MSOLEDBSQL;Data Source=srv;Initial Catalog=db", {"srv", "db"}},
        {"no Data Source entry", "Provider=MSOLEDBSQL;Initial Catalog=db", true,
         "Provider=MSOLEDBSQL;Initial Catalog=cmddb;Data Source=cmdsrv", {"cmdsrv", "cmddb"}},
        {"empty quoted catalog", "Provider=MSOLEDBSQL;Initial Catalog=\"\";Data Source=srv", true,
         "Provider=MSOLEDBSQL;Initial Catalog=cmddb;Data Source=cmdsrv", {"cmdsrv", "cmddb"}},
        {"server named like the provider version", "Provider=SQLNCLI11.1;Data Source=.;Initial Catalog=db", true,
         "Provider=SQLNCLI11.1;Data Source=cmdsrv;Initial Catalog=cmddb", {"cmdsrv", "cmddb"}},
    };
    for (const Case& c : cases) {
        writeUdl(QStringLiteral("Tamme.udl"), c.file);
        auto f = fields();
        f.KasurealtConnectionParams = c.both;
        f.ConnectionParams = c.both ? TConnectionParams{"cmdsrv", "cmddb"} : TConnectionParams{"cmdsrv", ""};
        EXPECT_EQ(run(f), QString()) << c.name;
        EXPECT_EQ(f.AlgneUDLConnStr, c.expected) << c.name;
        EXPECT_EQ(f.ConnectionParams.Server, c.params.Server) << c.name;
        EXPECT_EQ(f.ConnectionParams.Database, c.params.Database) << c.name;
    }
}

TEST_F(InitConnectionStringTest, IntegratedSecurity)
{
    struct Case {
        const char* name;
        QString file;
        bool tara;
        bool windowsSecurity;
        QString expected;
    };
    const Case cases[] = {
        {"integrated", "Provider=MSOLEDBSQL;Integrated Security=SSPI;Data Source=s", false, true,
         "Provider=MSOLEDBSQL;Integrated Security=SSPI;Data Source=s"},
        {"state login on", "Provider=MSOLEDBSQL;Integrated Security=SSPI;Data Source=s", true, false,
         "Provider=MSOLEDBSQL;;Data Source=s"},
        {"lower case", "Provider=MSOLEDBSQL;integrated security=sspi;Data Source=s", false, false,
         "Provider=MSOLEDBSQL;;Data Source=s"},
    };
    for (const Case& c : cases) {
        writeUdl(QStringLiteral("Tamme.udl"), c.file);
        auto f = fields();
        f.OnTARAAutentimine = c.tara;
        EXPECT_EQ(run(f), QString()) << c.name;
        EXPECT_EQ(f.WindowsSecurity, c.windowsSecurity) << c.name;
        EXPECT_EQ(f.AlgneUDLConnStr, c.expected) << c.name;
    }
}

TEST_F(InitConnectionStringTest, WrongProviderAbortsAndKeepsTheRejectedText)
{
    writeUdl(QStringLiteral("Tamme.udl"), QStringLiteral("Provider=SQLOLEDB.1;Data Source=s"));
    auto f = fields();
    f.ConnectionParams = {"keep", "these"};
    EXPECT_EQ(runCatching(f), QStringLiteral("Andmebaasiga ühendamise konfiguratsioon on failis Tamme.udl vale. "
                                             "Provider peab olema MSOLEDBSQL või SQL Native Client!"));
    EXPECT_EQ(f.AlgneUDLConnStr, QStringLiteral("Provider=SQLOLEDB.1;Data Source=s"));
    EXPECT_EQ(f.ConnectionParams.Server, QStringLiteral("keep"));

    // Silent mode: the abort returns and the build stops all the same.
    auto silent = fields();
    EXPECT_FALSE(run(silent, true).isEmpty());
    EXPECT_EQ(silent.ConnectionParams.Server, QString());
}

TEST_F(InitConnectionStringTest, UnreadableFileKeepsThePreviousBaseString)
{
    QFile file(dir.filePath(QStringLiteral("Tamme.udl")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a data-link file");
    file.close();
    auto f = fields();
    EXPECT_EQ(run(f), QString());
    EXPECT_EQ(f.AlgneUDLConnStr, QString());
    EXPECT_THROW(KoostaConnectionString(f, refuse), std::runtime_error);
}

TEST_F(InitConnectionStringTest, ComponentStringWithoutFileIsTheBaseString)
{
    auto f = fields();
    f.componentConnectionString = QStringLiteral("Provider=MSOLEDBSQL;Data Source=(embedded);Initial Catalog=demo");
    EXPECT_EQ(run(f), QString());
    EXPECT_EQ(f.AlgneUDLConnStr, f.componentConnectionString);
    EXPECT_EQ(f.ConnectionParams.Server, QStringLiteral("(embedded)"));
}

class Host : public TKU2ConnectionParams {
public:
    void AnnaParameetrid(bool KysiParameetreid, QString& Server, QString& Database) override
    {
        asked = KysiParameetreid;
        Server = QStringLiteral("hostsrv");
        Database = QStringLiteral("hostdb");
    }
    bool asked = false;
};

TEST_F(InitConnectionStringTest, LauncherModeUsesTheHostsParameters)
{
    auto host = std::make_shared<Host>();
    auto f = fields();  // no data-link file: launcher mode never reads it
    f.Kuusik2ConnectionParams = host;
    f.ArvutiNimi = QStringLiteral("PC1");
    f.WindowsSecurity = true;
    InitConnectionString(f, true, refuse);
    EXPECT_TRUE(host->asked);
    EXPECT_TRUE(f.KaivitajaRezhiim);
    EXPECT_TRUE(f.WindowsSecurity) << "launcher mode leaves the security mode as it was";
    EXPECT_EQ(f.AlgneUDLConnStr, QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=True;Data Source=hostsrv;"
                                                "Initial Catalog=hostdb;Host name=PC1;Application Name=Kiirvaade"));

    // With -SYS the data-link file is used even when a host is present.
    auto withSystem = fields();
    withSystem.Kuusik2ConnectionParams = host;
    withSystem.UuendatavSysteem = QStringLiteral("X");
    EXPECT_FALSE(runCatching(withSystem).isEmpty());
    EXPECT_FALSE(withSystem.KaivitajaRezhiim);
}

}  // namespace
}  // namespace tamme::db
