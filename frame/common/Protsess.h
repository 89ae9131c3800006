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
inline constexpr quint8 kProcessPlain = 1;     // output discarded

struct TProcessResult {
    qint32 processID = 0;  // 0 when nothing was started
    QString cmdOutPut;     // standard output and error in the order written (captured mode only)
    std::optional<int> exitCode;  // none when not started or ended by a signal
};

struct ProcessCommand {
    // An absolute path, or a bare name looked up in the absolute folders of PATH.
    // Relative paths are refused, so a tool is never picked up from the current folder.
    QString program;
    QStringList arguments;
    // Written to the child's standard input, which is then closed; empty: closed from the start.
    QByteArray standardInput;
};

// Starts the program detached from any terminal and waits until it has ended.
// Throws std::runtime_error "Protsessi loomine ebaõnnestus" when it cannot be started.
// A mode other than kProcessCaptured or kProcessPlain starts nothing.
void KaivitaProtsess(const ProcessCommand& command, quint8 mode, TProcessResult& result);

// As above, but the wait also ends when stop is requested. The output read so far is
// returned and the child is then killed: nobody would read what it writes afterwards.
void KaivitaProtsess(const ProcessCommand& command, quint8 mode, std::stop_token stop,
                     TProcessResult& result);

// Where the program would be started from; nothing when it cannot be found.
std::optional<QString> resolveProgramPath(const QString& program);

}  // namespace tamme
