// Window titles as the window system sees them: the built program runs on a
// real X server (Xvfb) on a fresh database, and its mapped windows' names are
// read back from the server with xprop.

#include "tests/app/ProgrammiKaust.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using tamme::test::ProgrammiKaust;

namespace {

// An X server of its own on a free display; it goes with the object.
class XvfbServer {
public:
    XvfbServer()
    {
        // -displayfd writes the display number once the server takes clients.
        // Without -noreset the server starts over whenever its last client
        // leaves, and drops a client that connects meanwhile: the program
        // starting while an xprop ends.
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        const QDeadlineTimer deadline(30000);
        QByteArray number;
        while (!number.contains('\n') && !deadline.hasExpired() && m_server.waitForReadyRead(int(deadline.remainingTime())))
            number += m_server.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return;
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~XvfbServer()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
        m_server.waitForFinished(10000);
    }
    const QString& display() const { return m_display; }
    QString diagnostics()
    {
        m_server.waitForFinished(0);
        return (m_server.state() == QProcess::Running ? QStringLiteral("runs") : QStringLiteral("has ended")) +
               QStringLiteral("; its messages:\n") + QString::fromLocal8Bit(m_server.readAllStandardError());
    }

private:
    QProcess m_server;
    QString m_display;
};

// Runs an X client tool on the display and returns its standard output.
QString xTool(const QString& display, const QString& tool, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));  // names come back as UTF-8 text
    process.setProcessEnvironment(env);
    process.start(tool, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of a string property as xprop prints it: NAME(TYPE) = "text".
std::optional<QString> propertyText(const QString& xpropOutput, const QString& property)
{
    for (const QString& line : xpropOutput.split(QLatin1Char('\n'))) {
        if (!line.startsWith(property + QLatin1Char('(')))
            continue;
        const qsizetype first = line.indexOf(QLatin1Char('"'));
        const qsizetype last = line.lastIndexOf(QLatin1Char('"'));
        if (first < 0 || last <= first)
            return std::nullopt;
        return line.mid(first + 1, last - first - 1);
    }
    return std::nullopt;
}

struct XWindow {
    QString id;
    std::optional<QString> wmName;
    std::optional<QString> netWmName;
};

// The program's windows that are mapped on the screen now.
std::vector<XWindow> viewableProgramWindows(const QString& display)
{
    std::vector<XWindow> windows;
    const QString tree = xTool(display, QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    for (const QString& line : tree.split(QLatin1Char('\n'))) {
        const QString id = line.trimmed().section(QLatin1Char(' '), 0, 0);
        if (!id.startsWith(QLatin1String("0x")))
            continue;
        const QString properties = xTool(display, QStringLiteral("xprop"),
                                         {QStringLiteral("-id"), id, QStringLiteral("WM_CLASS"),
                                          QStringLiteral("WM_NAME"), QStringLiteral("_NET_WM_NAME")});
        if (!propertyText(properties, QStringLiteral("WM_CLASS")).value_or(QString()).contains(QLatin1String("Kiirvaade")))
            continue;
        const QString state = xTool(display, QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        if (!state.contains(QLatin1String("Map State: IsViewable")))
            continue;
        windows.push_back(XWindow{id, propertyText(properties, QStringLiteral("WM_NAME")),
                                  propertyText(properties, QStringLiteral("_NET_WM_NAME"))});
    }
    return windows;
}

struct TitleCase {
    const char* name;
    QStringList arguments;
    QString title;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class XTitles : public ::testing::TestWithParam<TitleCase> {};

TEST_P(XTitles, WindowManagerNameIsTheWindowsOwnTitle)
{
    XvfbServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    ProgrammiKaust program;
    // The information message would open a window of its own beside the board.
    program.baas().exec(QStringLiteral("UPDATE ALGPARAMEETRID SET IntVal = 0 WHERE Nimetus = 'InfoteadeteKuvamine'"));
    program.seaKeskkond(QStringLiteral("DISPLAY"), server.display());
    program.seaKeskkond(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.kaivita(GetParam().arguments);

    std::vector<XWindow> windows;
    const QDeadlineTimer deadline(60000);
    while (windows.empty() && !deadline.hasExpired() && program.kaib()) {
        QThread::msleep(200);
        windows = viewableProgramWindows(server.display());
    }

    ASSERT_EQ(windows.size(), 1u) << "the program's mapped windows; the program "
                                  << (program.kaib() ? "still runs" : "has ended")
                                  << "; its output:\n"
                                  << program.valjund().toStdString() << "\nits log:\n" << program.logiFail().toStdString()
                                  << "\nthe X server " << server.diagnostics().toStdString()
                                  << "\nthe screen's windows:\n"
                                  << xTool(server.display(), QStringLiteral("xwininfo"),
                                           {QStringLiteral("-root"), QStringLiteral("-tree")})
                                         .toStdString();
    const std::string title = GetParam().title.toStdString();
    EXPECT_EQ(windows[0].netWmName.value_or(QStringLiteral("(none)")).toStdString(), title);
    EXPECT_EQ(windows[0].wmName.value_or(QStringLiteral("(none)")).toStdString(), title);
}

INSTANTIATE_TEST_SUITE_P(
    Program, XTitles,
    ::testing::Values(
        TitleCase{"Board", {QStringLiteral("-U"), QStringLiteral("demo"), QStringLiteral("-P"), QStringLiteral("demo")},
                  QStringLiteral("ZAV")},
        TitleCase{"LoginDialog", {}, QStringLiteral("Programmi 'VOR odevura' sisenemine")},
        TitleCase{"LoginDialogWithGivenTitle", {QStringLiteral("-NIMI"), QStringLiteral("Tamme Õde")},
                  QStringLiteral("Programmi 'Tamme Õde' sisenemine")},
        TitleCase{"BoardWithGivenTitle",
                  {QStringLiteral("-NIMI"), QStringLiteral("Tamme Õde"), QStringLiteral("-U"), QStringLiteral("demo"),
                   QStringLiteral("-P"), QStringLiteral("demo")},
                  QStringLiteral("ZAV")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
