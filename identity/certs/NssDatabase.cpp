#include "identity/certs/NssDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <map>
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

QStringList NssListEntry::candidateNicknames() const
{
    QStringList candidates;
    for (int blanks = 0; blanks <= uncertainTrailingBlanks; ++blanks)
        candidates << nickname + QString(blanks, QLatin1Char(' '));
    return candidates;
}

std::vector<NssListEntry> parseNssCertificateList(const QString& output)
{
    // The tool writes the nickname padded to the column, one blank, then the flags.
    static const QRegularExpression row(QStringLiteral("^(.*) ([A-Za-z]*,[A-Za-z]*,[A-Za-z]*)\\s*$"));
    constexpr qsizetype kNicknameColumnBytes = 60;
    std::vector<NssListEntry> entries;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line.remove(QLatin1Char('\r'));
        if (line.trimmed().isEmpty() || isTableHeading(line)) {
            continue;
        }
        const QRegularExpressionMatch match = row.match(line);
        const QString field = match.captured(1);
        QString nickname = field;
        while (nickname.endsWith(QLatin1Char(' '))) {
            nickname.chop(1);
        }
        if (!match.hasMatch() || nickname.trimmed().isEmpty()) {
            throw std::runtime_error(QStringLiteral("Ootamatu certutil väljund: %1").arg(line).toStdString());
        }
        // Only a field no wider than the column may hold padding (the column counts bytes).
        const bool padded = field.toUtf8().size() <= kNicknameColumnBytes;
        entries.push_back(NssListEntry{padded ? nickname : field, match.captured(2),
                                       padded ? int(field.size() - nickname.size()) : 0});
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
    // A row stands for one certificate, and one export brings every certificate of a
    // nickname, so the rows an export covered beyond its own are skipped.
    QStringList exported;
    std::map<QString, qsizetype> coveredRows;  // by the row's nickname as printed
    for (const NssListEntry& entry : entries) {
        qsizetype& covered = coveredRows[entry.nickname];
        if (covered > 0) {
            --covered;
            continue;
        }
        std::vector<NssCertificate> certificates = exportRow(entry, exported, lastOutput);
        if (certificates.empty()) {
            continue;
        }
        covered += qsizetype(certificates.size()) - 1;
        for (NssCertificate& certificate : certificates) {
            found.push_back(std::move(certificate));
        }
    }
    return found;
}

std::vector<NssCertificate> NssDatabase::exportRow(const NssListEntry& entry, QStringList& exported,
                                                   QString& lastOutput) const
{
    bool sharesAnExportedName = false;
    for (const QString& nickname : entry.candidateNicknames()) {
        if (exported.contains(nickname)) {
            sharesAnExportedName = true;
            continue;
        }
        std::vector<NssCertificate> certificates = exportCertificates(nickname, entry.hasPrivateKey(), lastOutput);
        if (!certificates.empty()) {
            exported << nickname;
            return certificates;
        }
    }
    // A further row of a nickname already exported brings nothing new.
    if (!sharesAnExportedName) {
        throwReadFailure(QStringLiteral("%1: %2").arg(entry.nickname, lastOutput.trimmed()));
    }
    return {};
}

std::vector<NssCertificate> NssDatabase::exportCertificates(const QString& nickname, bool hasPrivateKey,
                                                            QString& lastOutput) const
{
    const TProcessResult run = certutil({QStringLiteral("-L"), QStringLiteral("-n"), nickname, QStringLiteral("-a")});
    lastOutput = run.cmdOutPut;
    std::vector<X509Ptr> certificates = certificatesFromPem(run.cmdOutPut.toUtf8());
    std::vector<NssCertificate> result;
    if (!succeeded(run)) {
        return result;
    }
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
