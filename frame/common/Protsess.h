#pragma once
// Runs a console tool to its end and hands back its id and, when asked, all it wrote.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>

namespace tamme {

// How the child's output is treated.
inline constexpr quint8 kProcessCaptured = 0;  // standard output and error captured together
inline constexpr quint8 kProcessPlain = 1;     // output goes to the caller's standard output and error

struct TProcessResult {
    qint32 processID = 0;  // 0 when nothing was started
    QString cmdOutPut;     // standard output and error in the order written (captured mode only)
    std::optional<int> exitCode;  // none when not started, ended by a signal or left running
};

struct ProcessCommand {
    // An absolute path, or a bare name looked up in the absolute folders of PATH.
    // Relative paths are refused, so a tool is never picked up from the current folder.
    QString program;
    QStringList arguments;
    // Written to the child's standard input, which is then closed; empty: closed from the start.
    QByteArray standardInput;
};

// Starts the program detached from any terminal, reads its output until the
// pipe's end of data (so output of anything that inherited the pipe from the
// child is kept too) and waits until the child has ended. Throws
// std::runtime_error "Protsessi loomine ebaõnnestus" when it cannot be started,
// "CreatePipe failed" when its streams cannot be made. A mode other than
// kProcessCaptured or kProcessPlain starts nothing.
void KaivitaProtsess(const ProcessCommand& command, quint8 mode, TProcessResult& result);

// As above, but reading and waiting also end when stop is requested: what the
// pipe holds by then is returned, and the child runs on.
void KaivitaProtsess(const ProcessCommand& command, quint8 mode, std::stop_token stop,
                     TProcessResult& result);

// Where the program would be started from; nothing when it cannot be found.
std::optional<QString> resolveProgramPath(const QString& program);

}  // namespace tamme
