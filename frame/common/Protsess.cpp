#include "frame/common/Protsess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

#include <unistd.h>

namespace tamme {

namespace {

constexpr int kStopPollMs = 50;

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

[[noreturn]] void throwStartFailure()
{
    throw std::runtime_error("Protsessi loomine ebaõnnestus");
}

void configureChannels(QProcess& process, quint8 mode, bool hasInput)
{
    if (mode == kProcessCaptured) {
        process.setProcessChannelMode(QProcess::MergedChannels);
    } else {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    if (!hasInput) {
        process.setStandardInputFile(QProcess::nullDevice());
    }
    // A session of its own leaves the child without a controlling terminal, so a
    // tool that wants to prompt fails at once instead of waiting for a keyboard.
    process.setChildProcessModifier([] { ::setsid(); });
}

// Waits until the child has ended, or until stop is requested; true when it ended.
bool waitForEnd(QProcess& process, const std::stop_token* stop)
{
    if (stop == nullptr) {
        process.waitForFinished(-1);
        return process.state() == QProcess::NotRunning;
    }
    while (process.state() != QProcess::NotRunning) {
        if (stop->stop_requested()) {
            return false;
        }
        process.waitForFinished(kStopPollMs);
    }
    return true;
}

void run(const ProcessCommand& command, quint8 mode, const std::stop_token* stop,
         TProcessResult& result)
{
    result = TProcessResult{};
    if (mode != kProcessCaptured && mode != kProcessPlain) {
        return;
    }
    const std::optional<QString> program = resolveProgramPath(command.program);
    if (!program) {
        throwStartFailure();
    }

    QProcess process;
    process.setProgram(*program);
    process.setArguments(command.arguments);
    const bool hasInput = !command.standardInput.isEmpty();
    configureChannels(process, mode, hasInput);
    process.start(hasInput ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        throwStartFailure();
    }
    result.processID = static_cast<qint32>(process.processId());
    if (hasInput) {
        process.write(command.standardInput);
        process.closeWriteChannel();
    }

    const bool ended = waitForEnd(process, stop);
    if (!ended) {
        process.kill();
        process.waitForFinished(-1);
    }
    if (mode == kProcessCaptured) {
        result.cmdOutPut = QString::fromLocal8Bit(process.readAll());
    }
    if (ended && process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
}

}  // namespace

std::optional<QString> resolveProgramPath(const QString& program)
{
    if (program.isEmpty()) {
        return std::nullopt;
    }
    if (QDir::isAbsolutePath(program)) {
        return isExecutableFile(program) ? std::optional<QString>(program) : std::nullopt;
    }
    if (program.contains(QLatin1Char('/'))) {
        return std::nullopt;
    }
    const QStringList folders = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        if (!QDir::isAbsolutePath(folder)) {
            continue;
        }
        const QString candidate = QDir(folder).filePath(program);
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

void KaivitaProtsess(const ProcessCommand& command, quint8 mode, TProcessResult& result)
{
    run(command, mode, nullptr, result);
}

void KaivitaProtsess(const ProcessCommand& command, quint8 mode, std::stop_token stop,
                     TProcessResult& result)
{
    run(command, mode, &stop, result);
}

}  // namespace tamme
