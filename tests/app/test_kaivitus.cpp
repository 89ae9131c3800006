// The program itself, started unattended against a SQL Server that accepts the
// connection and never answers: it gives up after its three login attempts,
// each within the data-link file's login time-out, and its log says why.

#include "tests/app/ProgrammiKaust.h"
#include "tests/support/LoopbackTdsServer.h"
#include "tests/support/OdbcRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using tamme::test::LoopbackTdsServer;
using tamme::test::ProgrammiKaust;

constexpr int kLoginTimeout = 2;

QByteArray dataLinkTo(int port)
{
    const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                                        "Provider=SQLNCLI11.1;Data Source=127.0.0.1,%1;Initial Catalog=haigla;"
                                        "Connect Timeout=%2\r\n")
                             .arg(port)
                             .arg(kLoginTimeout);
    return QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

TEST(UnattendedStart, EndsAfterItsLoginAttemptsAgainstAServerThatNeverAnswers)
{
    LoopbackTdsServer server(LoopbackTdsServer::Mode::Silent, true);
    ProgrammiKaust program;
    program.kirjuta(QStringLiteral("Tamme.udl"), dataLinkTo(server.port()));
    const QString registry = program.tee(QStringLiteral("odbc"));
    ASSERT_TRUE(QDir().mkdir(registry));
    ASSERT_TRUE(tamme::test::writeOdbcRegistry(registry));
    for (const auto& [name, value] : tamme::test::odbcRegistryEnvironment(registry))
        program.seaKeskkond(QString::fromLatin1(name), QFile::decodeName(value));
    program.kaivita({QStringLiteral("-SILENT"), QStringLiteral("-U"), QStringLiteral("demo"), QStringLiteral("-P"),
                     QStringLiteral("demo")});
    // Three attempts of two seconds each; the rest is a generous margin, short
    // of the three times fifteen seconds of the default login time-out.
    const auto end = program.ootaLoppu(30000);
    ASSERT_TRUE(end.loppes) << "still running";
    EXPECT_EQ(end.olek, QProcess::NormalExit);

    const QString log = program.logiFail();
    const QString failure = QStringLiteral("Ühenduse loomisel tekkis viga.\r\nVõimalik, et sisestasite vale parooli või "
                                           "kasutajanime.\r\nTäpsem inglisekeelne veateade:\r\n");
    EXPECT_EQ(log.count(failure + QStringLiteral("[FreeTDS][SQL Server]Timeout expired")), 3) << log.toStdString();
    // Only the login's own attempts: logging a failure tries no login of its own.
    EXPECT_EQ(server.connections(), 3);
}

}  // namespace
