// The program itself, started unattended against a SQL Server that accepts the
// connection and never answers: it gives up after its three login attempts,
// each within the data-link file's login time-out, and its log says why.

#include "tests/support/LoopbackTdsServer.h"
#include "tests/support/OdbcRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tamme::test::LoopbackTdsServer;

constexpr int kLoginTimeout = 2;

// The program and what it reads beside itself, in a folder of their own.
bool installProgram(const QDir& dir, int port)
{
    const QDir build(qEnvironmentVariable("TAMME_BINARY_DIR") + QStringLiteral("/bin"));
    for (const char* name : {"Kiirvaade", "config.properties"})
        if (!QFile::copy(build.filePath(QLatin1String(name)), dir.filePath(QLatin1String(name))))
            return false;
    QFile udl(dir.filePath(QStringLiteral("Tamme.udl")));
    if (!udl.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                                        "Provider=SQLNCLI11.1;Data Source=127.0.0.1,%1;Initial Catalog=haigla;"
                                        "Connect Timeout=%2\r\n")
                             .arg(port)
                             .arg(kLoginTimeout);
    udl.write("\xff\xfe", 2);
    udl.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return true;
}

TEST(UnattendedStart, EndsAfterItsLoginAttemptsAgainstAServerThatNeverAnswers)
{
    LoopbackTdsServer server(LoopbackTdsServer::Mode::Silent, true);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(installProgram(QDir(dir.path()), server.port()));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("odbc")));
    const QString registry = dir.filePath(QStringLiteral("odbc"));
    ASSERT_TRUE(tamme::test::writeOdbcRegistry(registry));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : tamme::test::odbcRegistryEnvironment(registry))
        environment.insert(QString::fromLatin1(name), QFile::decodeName(value));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("et_EE.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("et_EE.UTF-8"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    environment.insert(QStringLiteral("HOME"), dir.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir.path());
    program.start(dir.filePath(QStringLiteral("Kiirvaade")),
                  {QStringLiteral("-SILENT"), QStringLiteral("-U"), QStringLiteral("demo"), QStringLiteral("-P"),
                   QStringLiteral("demo")});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Three attempts of two seconds each; the rest is a generous margin, short
    // of the three times fifteen seconds of the default login time-out.
    const bool ended = program.waitForFinished(30000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "still running";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);

    QFile logFile(dir.filePath(QStringLiteral("Kiirvaade_logi.txt")));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(logFile.readAll());
    const QString failure = QStringLiteral("Ühenduse loomisel tekkis viga.\r\nVõimalik, et sisestasite vale parooli või "
                                           "kasutajanime.\r\nTäpsem inglisekeelne veateade:\r\n");
    EXPECT_EQ(log.count(failure + QStringLiteral("[FreeTDS][SQL Server]Timeout expired")), 3) << log.toStdString();
    // Only the login's own attempts: logging a failure tries no login of its own.
    EXPECT_EQ(server.connections(), 3);
}

}  // namespace
