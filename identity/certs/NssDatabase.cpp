#include "identity/certs/NssDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include <sys/stat.h>

namespace tamme::certs {

namespace {

std::mutex overrideMutex;
std::optional<QString> dirOverride;

[[noreturn]] void throwReadFailure(const QString& detail)
{
    throw std::runtime_error(QStringLiteral("Sertifikaadihoidla lugemine ebaõnnestus: %1").arg(detail).toStdString());
}

[[noreturn]] void throwCreateFailure(const QString& detail)
{
    throw std::runtime_error(QStringLiteral("Sertifikaadihoidla loomine ebaõnnestus: %1").arg(detail).toStdString());
}

bool isTableHeading(const QString& line)
{
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(QLatin1String("Certificate Nickname")) || trimmed == QLatin1String("SSL,S/MIME,JAR/XPI");
}

TProcessResult runTool(const QString& tool, const QStringList& arguments)
{
    TProcessResult result;
    KaivitaProtsess(ProcessCommand{tool, arguments, {}}, kProcessCaptured, result);
    return result;
}

// Missing folders are made one by one, each with owner-only rights from the start.
void makePrivateFolders(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir()) {
        return;
    }
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath()) {
        makePrivateFolders(parent);
    }
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        const int error = errno;
        if (error != EEXIST) {
            throwCreateFailure(QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(error))));
        }
    }
}

}  // namespace

QString userNssDatabaseDir()
{
    {
        const std::lock_guard lock(overrideMutex);
        if (dirOverride) {
            return *dirOverride;
        }
    }
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        home = QDir::homePath();
    }
    return QDir(home).filePath(QStringLiteral(".pki/nssdb"));
}

void setUserNssDatabaseDirForTesting(std::optional<QString> dir)
{
    const std::lock_guard lock(overrideMutex);
    dirOverride = std::move(dir);
}

std::vector<NssListEntry> parseNssCertificateList(const QString& output)
{
    static const QRegularExpression row(QStringLiteral("^(\\S.*?)\\s+([A-Za-z]*,[A-Za-z]*,[A-Za-z]*)\\s*$"));
    std::vector<NssListEntry> entries;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line.remove(QLatin1Char('\r'));
        if (line.trimmed().isEmpty() || isTableHeading(line)) {
            continue;
        }
        const QRegularExpressionMatch match = row.match(line);
        if (!match.hasMatch()) {
            throw std::runtime_error(QStringLiteral("Ootamatu certutil väljund: %1").arg(line).toStdString());
        }
        entries.push_back(NssListEntry{match.captured(1), match.captured(2)});
    }
    return entries;
}

bool succeeded(const TProcessResult& run)
{
    return run.exitCode == 0;
}

NssDatabase::NssDatabase(QString dir) : m_dir(std::move(dir)) {}

QString NssDatabase::specifier() const
{
    return QStringLiteral("sql:") + m_dir;
}

bool NssDatabase::exists() const
{
    return QFileInfo(QDir(m_dir).filePath(QStringLiteral("cert9.db"))).isFile();
}

void NssDatabase::create() const
{
    if (exists()) {
        return;
    }
    if (m_dir.isEmpty()) {
        throwCreateFailure(QStringLiteral("kaust puudub"));
    }
    makePrivateFolders(QDir::cleanPath(m_dir));
    const TProcessResult run = certutil({QStringLiteral("-N"), QStringLiteral("--empty-password")});
    if (!succeeded(run) || !exists()) {
        throwCreateFailure(QStringLiteral("%1: %2").arg(m_dir, run.cmdOutPut.trimmed()));
    }
}

std::vector<NssCertificate> NssDatabase::certificates(QString& lastOutput) const
{
    lastOutput.clear();
    std::vector<NssCertificate> found;
    if (!exists()) {
        return found;
    }
    const TProcessResult listing = certutil({QStringLiteral("-L")});
    lastOutput = listing.cmdOutPut;
    if (!succeeded(listing)) {
        throwReadFailure(listing.cmdOutPut.trimmed());
    }
    std::vector<NssListEntry> entries;
    try {
        entries = parseNssCertificateList(listing.cmdOutPut);
    } catch (const std::runtime_error& e) {
        throwReadFailure(QString::fromUtf8(e.what()));
    }
    // One export brings every certificate of a nickname, so each nickname is asked once.
    QStringList exported;
    for (const NssListEntry& entry : entries) {
        if (exported.contains(entry.nickname)) {
            continue;
        }
        exported << entry.nickname;
        for (NssCertificate& certificate : exportCertificates(entry.nickname, entry.hasPrivateKey(), lastOutput)) {
            found.push_back(std::move(certificate));
        }
    }
    return found;
}

std::vector<NssCertificate> NssDatabase::exportCertificates(const QString& nickname, bool hasPrivateKey,
                                                            QString& lastOutput) const
{
    const TProcessResult run = certutil({QStringLiteral("-L"), QStringLiteral("-n"), nickname, QStringLiteral("-a")});
    lastOutput = run.cmdOutPut;
    std::vector<X509Ptr> certificates = certificatesFromPem(run.cmdOutPut.toUtf8());
    if (!succeeded(run) || certificates.empty()) {
        throwReadFailure(QStringLiteral("%1: %2").arg(nickname, run.cmdOutPut.trimmed()));
    }
    std::vector<NssCertificate> result;
    for (X509Ptr& certificate : certificates) {
        result.push_back(NssCertificate{nickname, hasPrivateKey, std::move(certificate)});
    }
    return result;
}

TProcessResult NssDatabase::certutil(const QStringList& arguments) const
{
    return runTool(QStringLiteral("certutil"), QStringList{QStringLiteral("-d"), specifier()} + arguments);
}

TProcessResult NssDatabase::pk12util(const QStringList& arguments) const
{
    return runTool(QStringLiteral("pk12util"), QStringList{QStringLiteral("-d"), specifier()} + arguments);
}

}  // namespace tamme::certs
