#include "frame/common/Protsess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tamme {

namespace {

constexpr int kPipeSize = 8192;
constexpr int kReadBlock = 8192;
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

// A file descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// The descriptors of one run; each end closes with the object at the latest.
struct Streams {
    Fd outputRead;   // captured mode: the pipe both output streams of the child write to
    Fd outputWrite;
    Fd inputOurs;    // when the caller hands input: a socket, so that a child that stops
    Fd inputChilds;  // reading cannot raise SIGPIPE in the caller
};

void openStreams(quint8 mode, bool hasInput, Streams& s)
{
    if (mode == kProcessCaptured) {
        std::array<int, 2> ends{};
        if (::pipe2(ends.data(), O_CLOEXEC) != 0)
            throw std::runtime_error("CreatePipe failed");
        s.outputRead.reset(ends[0]);
        s.outputWrite.reset(ends[1]);
        ::fcntl(ends[1], F_SETPIPE_SZ, kPipeSize);  // a request; the system may keep a larger buffer
    }
    if (hasInput) {
        std::array<int, 2> ends{};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0)
            throw std::runtime_error("CreatePipe failed");
        s.inputOurs.reset(ends[0]);
        s.inputChilds.reset(ends[1]);
    }
}

class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&m_actions);
        posix_spawnattr_init(&m_attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Captured mode: standard output and error both go to the pipe; plain mode:
    // they stay the caller's own. Standard input is what the caller hands, else
    // nothing, so a tool never waits for a keyboard.
    void describeStreams(const Streams& s)
    {
        if (s.outputWrite.isOpen()) {
            posix_spawn_file_actions_adddup2(&m_actions, s.outputWrite.get(), STDOUT_FILENO);
            posix_spawn_file_actions_adddup2(&m_actions, s.outputWrite.get(), STDERR_FILENO);
        }
        if (s.inputChilds.isOpen())
            posix_spawn_file_actions_adddup2(&m_actions, s.inputChilds.get(), STDIN_FILENO);
        else
            posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }

    // A session of its own leaves the child without a controlling terminal, so a
    // tool that wants to prompt fails at once. Signals start as a fresh program's.
    void describeProcess()
    {
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        posix_spawnattr_setsigdefault(&m_attributes, &defaults);
        posix_spawnattr_setflags(&m_attributes,
                                 POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    pid_t spawn(const QString& program, const QStringList& arguments)
    {
        std::vector<QByteArray> texts;
        texts.push_back(QFile::encodeName(program));
        for (const QString& argument : arguments)
            texts.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, texts.front().constData(), &m_actions, &m_attributes, argv.data(), environ) != 0)
            throwStartFailure();
        return pid;
    }

private:
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attributes{};
};

bool stopRequested(const std::stop_token* stop)
{
    return stop != nullptr && stop->stop_requested();
}

// Appends one read's bytes; false at the end of data or when reading fails.
bool readBlock(int fd, std::vector<char>& block, QByteArray& output)
{
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), kReadBlock);
        if (n > 0) {
            output.append(block.data(), n);
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

// What is already in the pipe when the wait is given up.
void readWhatIsThere(Fd& fd, std::vector<char>& block, QByteArray& output)
{
    if (!fd.isOpen())
        return;
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    for (;;) {
        const qsizetype before = output.size();
        if (!readBlock(fd.get(), block, output) || output.size() == before)
            return;
    }
}

// Hands over the next piece of input; false once all is written or the child
// no longer reads.
bool writeInput(int fd, const QByteArray& input, qsizetype& written)
{
    const ssize_t n = ::send(fd, input.constData() + written, size_t(input.size() - written),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0)
        written += n;
    else if (n < 0 && errno != EINTR && errno != EAGAIN)
        return false;
    return written < input.size();
}

// Reads the child's output until the pipe reports the end of data, that is until
// every holder of its write end (the child and anything that inherited it) has
// closed it, and hands over the input meanwhile. False when stop came first.
bool exchange(Streams& s, const QByteArray& input, const std::stop_token* stop, QByteArray& output)
{
    std::vector<char> block(kReadBlock + 1);
    qsizetype written = 0;
    if (input.isEmpty())
        s.inputOurs.reset();
    while (s.outputRead.isOpen() || s.inputOurs.isOpen()) {
        if (stopRequested(stop)) {
            readWhatIsThere(s.outputRead, block, output);
            return false;
        }
        std::array<pollfd, 2> watched{pollfd{s.outputRead.get(), POLLIN, 0}, pollfd{s.inputOurs.get(), POLLOUT, 0}};
        const int ready = ::poll(watched.data(), watched.size(), stop != nullptr ? kStopPollMs : -1);
        if (ready < 0 && errno != EINTR)
            return true;
        if (ready <= 0)
            continue;
        if (watched[0].revents != 0 && !readBlock(s.outputRead.get(), block, output))
            s.outputRead.reset();
        if (watched[1].revents != 0 && !writeInput(s.inputOurs.get(), input, written))
            s.inputOurs.reset();
    }
    return true;
}

// Waits for the child's end; nothing when stop came first or it was not ours to
// collect. ended tells the two apart.
std::optional<int> waitForChild(pid_t pid, const std::stop_token* stop, bool& ended)
{
    ended = true;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, stop != nullptr ? WNOHANG : 0);
        if (r == pid)
            return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return std::nullopt;
        if (stopRequested(stop)) {
            ended = false;
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
    }
}

// A child the caller stopped waiting for runs on; a thread of its own collects
// its end, so that it does not stay behind as a zombie.
void leaveRunning(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

void run(const ProcessCommand& command, quint8 mode, const std::stop_token* stop, TProcessResult& result)
{
    result = TProcessResult{};
    if (mode != kProcessCaptured && mode != kProcessPlain)
        return;
    const std::optional<QString> program = resolveProgramPath(command.program);
    if (!program)
        throwStartFailure();

    Streams streams;
    openStreams(mode, !command.standardInput.isEmpty(), streams);
    pid_t pid = 0;
    {
        SpawnSetup setup;
        setup.describeStreams(streams);
        setup.describeProcess();
        pid = setup.spawn(*program, command.arguments);
    }
    result.processID = static_cast<qint32>(pid);
    // Only the child holds these now, so the pipe ends when the child's side does.
    streams.outputWrite.reset();
    streams.inputChilds.reset();

    QByteArray output;
    bool ended = exchange(streams, command.standardInput, stop, output);
    std::optional<int> exitCode;
    if (ended)
        exitCode = waitForChild(pid, stop, ended);
    if (!ended)
        leaveRunning(pid);
    if (mode == kProcessCaptured)
        result.cmdOutPut = QString::fromLocal8Bit(output);
    result.exitCode = exitCode;
}

}  // namespace

std::optional<QString> resolveProgramPath(const QString& program)
{
    if (program.isEmpty())
        return std::nullopt;
    if (QDir::isAbsolutePath(program))
        return isExecutableFile(program) ? std::optional<QString>(program) : std::nullopt;
    if (program.contains(QLatin1Char('/')))
        return std::nullopt;
    const QStringList folders = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        if (!QDir::isAbsolutePath(folder))
            continue;
        const QString candidate = QDir(folder).filePath(program);
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

void KaivitaProtsess(const ProcessCommand& command, quint8 mode, TProcessResult& result)
{
    run(command, mode, nullptr, result);
}

void KaivitaProtsess(const ProcessCommand& command, quint8 mode, std::stop_token stop, TProcessResult& result)
{
    run(command, mode, &stop, result);
}

}  // namespace tamme
