#include "frame/common/Yldine.h"

#include "frame/common/Vead.h"
#include "platform/Platform.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStringEncoder>
#include <QSysInfo>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace tamme {

bool isNullVariant(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

// ---------------------------------------------------------------- TParameetrid

const db::Parameter* TParameetrid::findExact(const QString& name) const
{
    for (const auto& p : FParams) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

db::Parameter* TParameetrid::findExact(const QString& name)
{
    return const_cast<db::Parameter*>(std::as_const(*this).findExact(name));
}

QVariant TParameetrid::GetValue(const QString& Name) const
{
    if (Name.isEmpty())
        return {};
    const db::Parameter* found = findExact(Name);
    if (!found) {
        const QString otherForm = Name.startsWith(u'@') ? Name.mid(1) : u'@' + Name;
        found = findExact(otherForm);
    }
    return found ? found->value : QVariant();
}

QVariant TParameetrid::GetValueDef(const QString& Name, const QVariant& DefaultIfNull) const
{
    return NvlVariant(GetValue(Name), DefaultIfNull);
}

void TParameetrid::SetValue(const QString& Name, const QVariant& Value)
{
    if (db::Parameter* existing = findExact(Name)) {
        existing->value = Value;
        return;
    }
    db::Parameter added;
    added.name = Name;
    added.value = Value;
    FParams.push_back(std::move(added));
}

bool TParameetrid::ParamExists(const QString& Name) const
{
    return findExact(Name) != nullptr;
}

void TParameetrid::NulliParameetrid()
{
    for (auto& p : FParams)
        p.value = QVariant();
}

void TParameetrid::OmistaADOParameetritele(db::Parameters& ADOParams) const
{
    for (auto& p : ADOParams)
        p.value = GetValue(p.name);
}

void TParameetrid::AssignTo(TParameetrid& Dest) const
{
    if (&Dest == this)
        return;
    for (const auto& p : FParams)
        Dest.SetValue(p.name, p.value);
}

// ------------------------------------------------------------- TBoundedStrList

QString TBoundedStrList::Text() const
{
    QString text;
    for (const auto& item : m_items)
        text += item + QStringLiteral("\r\n");
    return text;
}

void TBoundedStrList::Insert(int index, const QString& item)
{
    if (index < 0 || index > Count())
        throw std::out_of_range("TBoundedStrList: index out of range");
    if (m_capacity <= 0)
        return;
    if (Count() >= m_capacity) {
        m_items.removeFirst();
        if (index > 0)
            --index;
    }
    m_items.insert(index, item);
}

// ------------------------------------------------------------------- versions

namespace {

// Splits like a delimited text list: the delimiter and white space both
// separate parts, a part may be quoted, and an empty part between two
// delimiters (or after a trailing one) counts.
QStringList splitVersionParts(const QString& text, QChar delimiter)
{
    QStringList parts;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto isBlank = [&](qsizetype k) { return k < n && text.at(k).unicode() <= u' '; };
    while (isBlank(i))
        ++i;
    while (i < n) {
        QString part;
        if (text.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (text.at(i) == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        part += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part += text.at(i++);
            }
        } else {
            const qsizetype start = i;
            while (i < n && text.at(i).unicode() > u' ' && text.at(i) != delimiter)
                ++i;
            part = text.mid(start, i - start);
        }
        parts << part;
        while (isBlank(i))
            ++i;
        if (i < n && text.at(i) == delimiter) {
            if (i + 1 == n)
                parts << QString();
            do {
                ++i;
            } while (isBlank(i));
        }
    }
    return parts;
}

int versionPartNumber(const QString& part)
{
    bool ok = false;
    const int value = part.toInt(&ok, 10);
    return ok ? value : -1;
}

}  // namespace

bool KasVersioonVanem(const QString& A, const QString& B)
{
    const QStringList partsA = splitVersionParts(A, u'.');
    const QStringList partsB = splitVersionParts(B, u'.');
    if (partsA.size() != partsB.size())
        return false;
    for (qsizetype i = 0; i < partsA.size(); ++i) {
        const int a = versionPartNumber(partsA.at(i));
        const int b = versionPartNumber(partsB.at(i));
        if (a != b)
            return a < b;
    }
    return false;
}

QVariant NvlVariant(const QVariant& value, const QVariant& defaultValue)
{
    return isNullVariant(value) ? defaultValue : value;
}

// --------------------------------------------------------------- process start

namespace {

class SpawnFileActions {
public:
    SpawnFileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }
private:
    posix_spawn_file_actions_t m_actions;
};

[[noreturn]] void throwStartFailed()
{
    throw Exception(QStringLiteral("Välise programmi käivitamine ebaõnnestus"));
}

void waitForChild(pid_t pid)
{
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

pid_t spawnProcess(const QString& program, const QStringList& arguments, const QString& directory)
{
    std::vector<std::string> argStorage;
    argStorage.push_back(QFile::encodeName(program).toStdString());
    for (const auto& a : arguments)
        argStorage.push_back(QFile::encodeName(a).toStdString());
    std::vector<char*> argv;
    for (auto& a : argStorage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    SpawnFileActions actions;
    // The child gets none of our descriptors beyond the standard three.
    if (posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1) != 0)
        throwStartFailed();
    const std::string dir = QFile::encodeName(directory).toStdString();
    if (!directory.isEmpty() && posix_spawn_file_actions_addchdir_np(actions.get(), dir.c_str()) != 0)
        throwStartFailed();

    pid_t pid = 0;
    if (program.isEmpty()
        || posix_spawnp(&pid, argv.front(), actions.get(), nullptr, argv.data(), environ) != 0)
        throwStartFailed();
    return pid;
}

}  // namespace

void KaivitaValisProgramm(const QString& program, const QStringList& arguments, bool wait,
                          bool closeHandles, const QString& directory)
{
    Q_UNUSED(closeHandles);
    const pid_t pid = spawnProcess(program, arguments, directory);
    if (wait) {
        waitForChild(pid);
        return;
    }
    // Reaped in the background so that a long-lived caller collects no zombies.
    std::thread([pid] { waitForChild(pid); }).detach();
}

// ------------------------------------------------------------- computer names

QString LeiaRDPKliendiNimi()
{
    const QString session = qEnvironmentVariable("SESSIONNAME");
    if (session.left(4).toUpper() != QLatin1String("RDP-"))
        return {};
    return qEnvironmentVariable("CLIENTNAME");
}

QString LeiaArvutiNimi()
{
    QString name = platform::computerName();
    const QString client = LeiaRDPKliendiNimi();
    if (!client.isEmpty())
        name += u'_' + client;
    return name;
}

QDateTime FailiAeg(const QString& fileName)
{
    const auto time = platform::fileModificationTime(fileName);
    return time ? time->toLocalTime() : QDateTime();
}

// --------------------------------------------------------- system information

namespace {

QString systemWordSize()
{
    return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")) ? QStringLiteral("64bit")
                                                                             : QStringLiteral("32bit");
}

QString operatingSystemDescription()
{
    return QStringLiteral("%1 (%2 %3) %4")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
             systemWordSize() == QLatin1String("64bit") ? QStringLiteral("64-bit") : QStringLiteral("32-bit"));
}

QList<QSize> monitorPixelSizes()
{
    QList<QSize> sizes;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return sizes;
    for (const QScreen* screen : QGuiApplication::screens())
        sizes << screen->geometry().size() * screen->devicePixelRatio();
    return sizes;
}

}  // namespace

QString monitorsResolutionText(const QList<QSize>& sizes)
{
    QString text;
    for (qsizetype i = 0; i < sizes.size(); ++i)
        text += QStringLiteral("%1=>%2x%3 ").arg(i).arg(sizes.at(i).width()).arg(sizes.at(i).height());
    return text;
}

void LoeSysteemiInfo(TTervikonSystemInformation& info)
{
    const QList<QSize> monitors = monitorPixelSizes();
    info.WindowsEdition = operatingSystemDescription();
    info.SystemType = systemWordSize();
    info.MonitorsCount = qint32(monitors.size());
    info.MonitorsResolution = monitorsResolutionText(monitors);
}

// --------------------------------------------------------------- text files

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { if (m_fd >= 0) ::close(m_fd); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now so that a failing close is reported, not lost.
    int close() { const int rc = ::close(m_fd); m_fd = -1; return rc; }
private:
    int m_fd;
};

[[noreturn]] void throwIoError(int code)
{
    throw Exception(QString::fromStdString(std::generic_category().message(code)) + u' ' + QString::number(code));
}

QByteArray encodeForCodePage(const QString& text, quint16 codePage)
{
    std::optional<QStringConverter::Encoding> known;
    switch (codePage) {
    case 0: known = QStringConverter::System; break;
    case 1200: known = QStringConverter::Utf16LE; break;
    case 1201: known = QStringConverter::Utf16BE; break;
    case 12000: known = QStringConverter::Utf32LE; break;
    case 12001: known = QStringConverter::Utf32BE; break;
    case 28591: known = QStringConverter::Latin1; break;
    case 65001: known = QStringConverter::Utf8; break;
    default: break;
    }
    QStringEncoder encoder = known ? QStringEncoder(*known, QStringConverter::Flag::Stateless)
                                   : QStringEncoder(("windows-" + QByteArray::number(codePage)).constData());
    if (!known && !encoder.isValid())
        encoder = QStringEncoder(("cp" + QByteArray::number(codePage)).constData());
    if (!encoder.isValid())
        throw Exception(QStringLiteral("Koodilehte %1 ei toetata").arg(codePage));
    return encoder.encode(text);
}

void writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwIoError(errno);
        }
        written += n;
    }
}

}  // namespace

void KirjutaFaili(const QString& fileName, const QString& text, bool overwrite, quint16 codePage)
{
    const QByteArray bytes = encodeForCodePage(text, codePage);
    const int mode = overwrite ? O_TRUNC : O_APPEND;
    FileDescriptor fd(platform::openOwnerOnlyFile(QFile::encodeName(fileName).constData(), O_WRONLY | mode));
    if (fd.get() < 0)
        throwIoError(errno);
    writeAll(fd.get(), bytes);
    if (fd.close() != 0)
        throwIoError(errno);
}

// ------------------------------------------------------------ process checks

namespace {

std::mutex& singleInstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Locks this process holds until it ends, so later starts find them taken.
std::vector<std::unique_ptr<platform::SingleInstanceLock>>& heldInstanceLocks()
{
    static std::vector<std::unique_ptr<platform::SingleInstanceLock>> locks;
    return locks;
}

}  // namespace

bool KasProgrammJubaKaivitatud(const QString& name, QString* whyNoLock)
{
    const std::lock_guard<std::mutex> guard(singleInstanceMutex());
    std::unique_ptr<platform::SingleInstanceLock> lock;
    try {
        lock = platform::SingleInstanceLock::tryAcquire(name);
    } catch (const std::exception& e) {
        // No lock could be made: nothing tells of another instance.
        if (whyNoLock)
            *whyNoLock = QString::fromLocal8Bit(e.what());
        return false;
    }
    if (!lock)
        return true;
    if (whyNoLock)
        *whyNoLock = lock->whyNotHeld();
    heldInstanceLocks().push_back(std::move(lock));
    return false;
}

bool KasProtsessKaib(const QString& programPath, bool quiet)
{
    const QString wantedPath = programPath.toUpper();
    const QString wantedName = QFileInfo(programPath).fileName().toUpper();
    for (const auto& process : platform::runningProcesses()) {
        if (process.exePath.isEmpty() || QFileInfo(process.exePath).fileName().toUpper() != wantedName)
            continue;
        if (LeiaProtsessiFailitee(process.pid, quiet).toUpper() == wantedPath)
            return true;
    }
    return false;
}

QString LeiaExeNimi()
{
    return QFileInfo(platform::executablePath()).fileName();
}

QString LeiaProtsessiFailitee(qint64 processId, bool quiet)
{
    try {
        return platform::processImagePath(processId);
    } catch (const std::system_error&) {
        if (quiet)
            return {};
        throw;
    }
}

}  // namespace tamme
