// The tool that runs IT's T-SQL scripts on an embedded database, run as the
// built program against a database made from the project's scripts.

#include "db/Database.h"
#include "tests/support/TempDatabase.h"

#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tamme::test::TempDatabase;

struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

class Baasiskript : public ::testing::Test {
protected:
    // Runs the tool on the test database; without a user its login is the
    // integrated one of the user running the test.
    Outcome run(const QByteArray& script, const QStringList& more = {}, const QByteArray& input = {})
    {
        writeScript(script);
        return runWith(QStringList{QStringLiteral("--database"), m_db->path(), QStringLiteral("--script"), scriptPath()}
                       + more,
                       input);
    }

    // The build tree may lie in a folder that only its owner may enter (a
    // clone in a private temporary folder): another user runs a copy.
    QString toolOpenToEveryone()
    {
        if (!m_toolCopy) {
            m_toolCopy = std::make_unique<QTemporaryDir>();
            const QString copy = m_toolCopy->filePath(QStringLiteral("baasiskript"));
            EXPECT_TRUE(QFile::copy(QStringLiteral(TAMME_BAASISKRIPT), copy));
            EXPECT_EQ(::chmod(QFile::encodeName(m_toolCopy->path()).constData(), 0755), 0);
            EXPECT_EQ(::chmod(QFile::encodeName(copy).constData(), 0755), 0);
        }
        return m_toolCopy->filePath(QStringLiteral("baasiskript"));
    }

    // asUser: the tool runs as that user (the test runs as root).
    Outcome runWith(const QStringList& arguments, const QByteArray& input = {}, std::optional<uid_t> asUser = {})
    {
        QProcess tool;
        tool.setWorkingDirectory(m_db->dir());
        QString program = QStringLiteral(TAMME_BAASISKRIPT);
        if (asUser) {
            tool.setChildProcessModifier([uid = *asUser] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                    ::_exit(125);
            });
            program = toolOpenToEveryone();
        }
        tool.start(program, arguments);
        EXPECT_TRUE(tool.waitForStarted());
        tool.write(input);
        tool.closeWriteChannel();
        EXPECT_TRUE(tool.waitForFinished(60000));
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
                QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
    }

    void writeScript(const QByteArray& bytes) const
    {
        QFile f(scriptPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QString scriptPath() const { return m_db->dir() + QStringLiteral("/skript.sql"); }

    // The default refresh interval of new workstations.
    int interval() const { return number(QStringLiteral(
        "SELECT ParIntVal AS n FROM ALGVAARTUSED WHERE ToojaamId = 0 AND AlgParVoti = 'PatsNimekiriEkraanVarkendamiseIntervall'")); }
    int messages() const { return number(QStringLiteral("SELECT count(*) AS n FROM INFOTEADE")); }

    int number(const QString& select) const
    {
        auto c = m_db->connect();
        tamme::db::Query q(c.get());
        q.setSql(select);
        q.open();
        return q.value(QStringLiteral("n")).toInt();
    }

    QStringList messageTexts() const
    {
        auto c = m_db->connect();
        tamme::db::Query q(c.get());
        q.setSql(QStringLiteral("SELECT Tekst FROM INFOTEADE ORDER BY InfoTeadeId"));
        q.open();
        QStringList texts;
        for (q.first(); !q.eof(); q.next())
            texts << q.value(QStringLiteral("Tekst")).toString();
        return texts;
    }

    // A database of its own for each case that starts from the demo rows.
    void freshDatabase() { m_db = std::make_unique<TempDatabase>(); }

    std::unique_ptr<TempDatabase> m_db = std::make_unique<TempDatabase>();
    std::unique_ptr<QTemporaryDir> m_toolCopy;
};

const QString kSettingsScript = QStringLiteral(
    "-- Uue tööjaama seaded\r\n"
    "UPDATE ALGVAARTUSED SET ParIntVal = 60000\r\n"
    "WHERE ToojaamId = 0 AND AlgParVoti = 'PatsNimekiriEkraanVarkendamiseIntervall'\r\n"
    "GO\r\n"
    "INSERT INTO INFOTEADE (Tekst) VALUES (N'Öine hooldus: süsteem on 5 minutit väljas')\r\n"
    "GO 2\r\n"
    "SELECT AlgParVoti, ParIntVal FROM ALGVAARTUSED WHERE ToojaamId = 0 ORDER BY AlgParVoti\r\n"
    "GO\r\n");

}  // namespace

// Editors save scripts as UTF-8, with or without a byte-order mark, or as
// UTF-16 with one; the Estonian letters reach the database whole.
TEST_F(Baasiskript, RunsASettingsScriptInEachEncodingAndPrintsWhatItSelects)
{
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const struct {
        const char* name;
        QByteArray bytes;
    } encodings[] = {
        {"UTF-8", kSettingsScript.toUtf8()},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + kSettingsScript.toUtf8()},
        {"UTF-16 with its mark", utf16.encode(kSettingsScript)},
    };
    for (const auto& e : encodings) {
        SCOPED_TRACE(e.name);
        freshDatabase();
        const int before = messages();
        const Outcome o = run(e.bytes, {QStringLiteral("--user"), QStringLiteral("demo")}, "demo\n");
        EXPECT_EQ(o.status, 0) << qPrintable(o.err);
        EXPECT_EQ(interval(), 60000);
        EXPECT_EQ(messages(), before + 2) << "GO 2 runs its batch twice";
        EXPECT_EQ(messageTexts().last(), QStringLiteral("Öine hooldus: süsteem on 5 minutit väljas"));
        EXPECT_TRUE(o.out.contains(QStringLiteral("AlgParVoti\tParIntVal\n"
                                                  "PatsNimekiriEkraanVarkendamiseIntervall\t60000\n"
                                                  "PatsNimekiriEkraanYksusID\t111\n(2 rida)\n")))
            << qPrintable(o.out);
    }
}

// As the server's tools do with their stop-on-error switch: the batches before
// the failing one stay done, none after it runs, and the error names the lines.
TEST_F(Baasiskript, StopsAtTheFirstFailingBatchAndNamesItsLines)
{
    const Outcome o = run("INSERT INTO INFOTEADE (Tekst) VALUES ('esimene')\n"
                          "GO\n"
                          "\n"
                          "INSERT INTO INFOTEADE (Tekst)\n"
                          "VALUES (NULL)\n"
                          "GO\n"
                          "INSERT INTO INFOTEADE (Tekst) VALUES ('kolmas')\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.err.contains(QStringLiteral("viga skripti skript.sql ridadel 4–5 (2. partii)"))) << qPrintable(o.err);
    EXPECT_TRUE(o.err.contains(QStringLiteral("Msg "))) << "the server's own error records follow";
    const QStringList texts = messageTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("esimene")));
    EXPECT_FALSE(texts.contains(QStringLiteral("kolmas")));
}

// A script that begins a transaction gets all of it or nothing: a failure
// inside it, or a missing COMMIT, leaves the database as it was.
TEST_F(Baasiskript, AScriptsTransactionIsAllOrNothing)
{
    const QByteArray begin = "BEGIN TRANSACTION\nGO\n"
                             "UPDATE ALGVAARTUSED SET ParIntVal = 45000 WHERE ToojaamId = 0\n"
                             "GO\n"
                             "INSERT INTO INFOTEADE (Tekst) VALUES ('tehingus')\n"
                             "GO\n";
    const struct {
        const char* name;
        QByteArray script;
        int status;
        bool applied;
        const char* said;
    } cases[] = {
        {"committed", begin + "COMMIT\nGO\n", 0, true, ""},
        {"a batch fails before the commit", begin + "INSERT INTO INFOTEADE (Tekst) VALUES (NULL)\nGO\nCOMMIT\n", 1,
         false, "(4. partii)"},
        {"no commit", begin, 1, false, "jättis tehingu lõpetamata (COMMIT puudub); tehing tühistati"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDatabase();
        const int messagesBefore = messages();
        const Outcome o = run(c.script);
        EXPECT_EQ(o.status, c.status) << qPrintable(o.err);
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.said))) << qPrintable(o.err);
        EXPECT_EQ(interval(), c.applied ? 45000 : 30000);
        EXPECT_EQ(messages(), messagesBefore + (c.applied ? 1 : 0));
    }
}

// What the tool cannot take is refused with a clear word and an error status,
// before anything reaches the database.
TEST_F(Baasiskript, RefusesWhatItCannotRunAndChangesNothing)
{
    const QByteArray update = "UPDATE ALGVAARTUSED SET ParIntVal = 1 WHERE ToojaamId = 0\nGO\n";
    const QString textFile = m_db->dir() + QStringLiteral("/baas.txt");
    QFile::copy(m_db->path(), textFile);
    const QString textDatabase = m_db->dir() + QStringLiteral("/tekst.db");
    {
        QFile f(textDatabase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("See ei ole andmebaas.\n");
    }
    const struct {
        const char* name;
        QByteArray script;
        QStringList arguments;  // after the script's
        QByteArray input;
        int status;
        const char* said;
    } cases[] = {
        {"a script that is no UTF-8 text", "UPDATE ALGVAARTUSED SET ParIntVal = 1 -- \xF5ige\n", {}, {}, 2,
         "ei ole UTF-8 ega UTF-16 tekst"},
        {"a script without statements", "GO\n\n  \nGO\n", {}, {}, 2, "ei ole ühtki lauset"},
        {"a wrong password", update, {QStringLiteral("--user"), QStringLiteral("demo")}, "vale\n", 1,
         "Login failed for user 'demo'."},
        {"no password at all", update, {QStringLiteral("--user"), QStringLiteral("demo")}, {}, 1, "Login failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = run(c.script, c.arguments, c.input);
        EXPECT_EQ(o.status, c.status) << qPrintable(o.err);
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.said))) << qPrintable(o.err);
        EXPECT_EQ(interval(), 30000);
    }

    writeScript(update);
    const struct {
        const char* name;
        QStringList arguments;
        const char* said;
    } calls[] = {
        {"no database file", {QStringLiteral("--database"), m_db->dir() + QStringLiteral("/puudub.db"), QStringLiteral("--script"), scriptPath()},
         "andmebaasi faili"},
        {"a file that is not named as a database", {QStringLiteral("--database"), textFile, QStringLiteral("--script"), scriptPath()},
         "laiendiga .db"},
        {"a file that is no database", {QStringLiteral("--database"), textDatabase, QStringLiteral("--script"), scriptPath()},
         "ei saa lugeda sisseehitatud andmebaasina"},
        {"no script file", {QStringLiteral("--database"), m_db->path(), QStringLiteral("--script"), m_db->dir() + QStringLiteral("/puudub.sql")},
         "ei saa lugeda"},
        {"no script named", {QStringLiteral("--database"), m_db->path()}, "kasutus: baasiskript"},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        const Outcome o = runWith(c.arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.said))) << qPrintable(o.err);
    }
    EXPECT_EQ(interval(), 30000);
}

// A database file that the user may not read or change, or whose folder
// takes no -wal and -shm files, is named a matter of permission, not a
// damaged database: status 2, nothing changed.
TEST_F(Baasiskript, SaysWhenTheUserMayNotReadOrChangeTheDatabase)
{
    const bool root = ::geteuid() == 0;
    const QByteArray file = QFile::encodeName(m_db->path());
    const QByteArray folder = QFile::encodeName(m_db->dir());
    writeScript("UPDATE ALGVAARTUSED SET ParIntVal = 1 WHERE ToojaamId = 0\nGO\n");
    // As root the tool runs as a user that owns nothing here; the folder
    // and the script are open to it.
    const std::optional<uid_t> other = root ? std::optional<uid_t>(4242) : std::nullopt;
    if (root) {
        ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(scriptPath()).constData(), 0644), 0);
    }
    const uid_t owner = other.value_or(::geteuid());
    const struct {
        const char* name;
        mode_t fileMode;
        mode_t folderMode;
        const char* said;
    } cases[] = {
        {"no read permission", 0200, 0755, "pole õigust andmebaasi faili"},
        {"no write permission", 0400, 0755, "pole õigust andmebaasi faili"},
        {"a folder it may not write", 0600, 0555, "pole õigust kirjutada kausta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chown(file.constData(), owner, gid_t(-1)), 0);
        ASSERT_EQ(::chmod(file.constData(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.constData(), c.folderMode), 0);
        const Outcome o = runWith({QStringLiteral("--database"), m_db->path(), QStringLiteral("--script"), scriptPath(),
                                   QStringLiteral("--user"), QStringLiteral("demo")},
                                  "demo\n", other);
        ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
        ASSERT_EQ(::chown(file.constData(), ::geteuid(), gid_t(-1)), 0);
        ASSERT_EQ(::chmod(file.constData(), 0600), 0);
        EXPECT_EQ(o.status, 2) << qPrintable(o.err);
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.said))) << qPrintable(o.err);
        EXPECT_FALSE(o.err.contains(QStringLiteral("Msg "))) << "the database's own words stay out";
        EXPECT_EQ(interval(), 30000);
    }
}

// Every result set, change count and message of every statement, in the
// order the statements gave them, as the server's own tool prints them; the
// answers before a failing statement are printed before its error.
TEST_F(Baasiskript, PrintsEveryAnswerOfABatchInOrder)
{
    const Outcome o = run("UPDATE ALGVAARTUSED SET ParIntVal = 45000 WHERE ToojaamId = 0\n"
                          "SELECT 1 AS yks\n"
                          "PRINT N'Öö ' + 'algab'\n"
                          "PRINT 42\n"
                          "RAISERROR('hoiatus %d', 10, 1, 7)\n"
                          "SELECT AlgParVoti FROM ALGVAARTUSED WHERE ToojaamId = 0 ORDER BY AlgParVoti\n"
                          "DELETE FROM INFOTEADE WHERE 1 = 0\n"
                          "SET NOCOUNT ON\n"
                          "UPDATE ALGVAARTUSED SET ParIntVal = 30000 WHERE ToojaamId = 0\n"
                          "SELECT 2 AS kaks\n"
                          "GO\n"
                          "SET NOCOUNT OFF\n"
                          "INSERT INTO INFOTEADE (Tekst) VALUES ('enne viga')\n"
                          "SELECT 1 / 0 AS viga\n"
                          "PRINT 'pärast viga'\n"
                          "GO\n");
    EXPECT_EQ(o.status, 1) << qPrintable(o.err);
    EXPECT_EQ(o.out, QStringLiteral("(2 rida muudetud)\n"
                                    "yks\n1\n(1 rida)\n"
                                    "Öö algab\n"
                                    "42\n"
                                    "hoiatus 7\n"
                                    "AlgParVoti\nPatsNimekiriEkraanVarkendamiseIntervall\nPatsNimekiriEkraanYksusID\n(2 rida)\n"
                                    "(0 rida muudetud)\n"
                                    "kaks\n2\n"
                                    "(1 rida muudetud)\n"));
    EXPECT_TRUE(o.err.contains(QStringLiteral("Msg 8134"))) << qPrintable(o.err);
}

// decimal, numeric and money print with their scale's digits, as the
// server's own tool prints them, and a numeric of more digits than a double
// holds prints whole.
TEST_F(Baasiskript, PrintsExactNumericsWithTheirScale)
{
    const Outcome o = run("SELECT CAST(1.5 AS DECIMAL(5,2)) AS kumnend, CAST(2 AS MONEY) AS raha, 12345678901234567891 AS suur,\n"
                          "  CAST(0.5 AS FLOAT) AS ujuv, CAST(-0.25 AS NUMERIC(9,4)) AS arv, CAST(NULL AS MONEY) AS tuhi\n"
                          "GO\n");
    EXPECT_EQ(o.status, 0) << qPrintable(o.err);
    EXPECT_EQ(o.out, QStringLiteral("kumnend\traha\tsuur\tujuv\tarv\ttuhi\n"
                                    "1.50\t2.0000\t12345678901234567891\t0.5\t-0.2500\tNULL\n(1 rida)\n"));
}
