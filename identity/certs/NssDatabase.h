#pragma once
// The user's certificate database of the NSS tools, reached through certutil and pk12util.

#include "frame/common/Protsess.h"
#include "identity/certs/X509Texts.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tamme::certs {

// Folder of the current user's database: $HOME/.pki/nssdb unless a test chose another.
QString userNssDatabaseDir();
// Tests point every later default-constructed store at a folder of their own; nothing restores $HOME's.
void setUserNssDatabaseDirForTesting(std::optional<QString> dir);

// One row of the table that "certutil -L" prints: one certificate.
struct NssListEntry {
    // As printed, leading blanks kept, without the padding after it.
    QString nickname;
    QString trust;  // e.g. "u,u,u"; "u" marks a certificate whose private key is in the database
    // The tool pads names shorter than its column with blanks, so that many
    // blanks after the name may be the name's own.
    int uncertainTrailingBlanks = 0;
    bool hasPrivateKey() const { return trust.contains(QLatin1Char('u')); }
    // The nicknames this row may stand for, without trailing blanks first.
    QStringList candidateNicknames() const;
};

// Reads the table "certutil -L" prints. The trust flags are the last column, so
// nicknames may hold blanks anywhere and run past the column; a nickname shared by
// several certificates has a row for each. Throws std::runtime_error
// "Ootamatu certutil väljund: ..." on a line of any other form.
std::vector<NssListEntry> parseNssCertificateList(const QString& output);

struct NssCertificate {
    QString nickname;
    bool hasPrivateKey = false;
    X509Ptr certificate;
};

class NssDatabase {
public:
    explicit NssDatabase(QString dir);

    const QString& dir() const { return m_dir; }
    // "sql:<folder>", the form the tools take.
    QString specifier() const;
    bool exists() const;

    // Makes the folder (0700, like any parent it has to make) and an empty database
    // without a password when they are missing. Throws std::runtime_error
    // "Sertifikaadihoidla loomine ebaõnnestus: ..." when it cannot.
    void create() const;

    // Every certificate of the database with its nickname; none when the database does not
    // exist. lastOutput receives the last tool's output. Throws std::runtime_error
    // "Sertifikaadihoidla lugemine ebaõnnestus: ..." when a tool fails or answers unexpectedly.
    std::vector<NssCertificate> certificates(QString& lastOutput) const;

    // Runs certutil or pk12util on this database with further arguments.
    TProcessResult certutil(const QStringList& arguments) const;
    TProcessResult pk12util(const QStringList& arguments) const;

private:
    std::vector<NssCertificate> exportCertificates(const QString& nickname, bool hasPrivateKey,
                                                   QString& lastOutput) const;
    // The certificates of the first candidate nickname of the row that the tool
    // finds and that is not in exported yet; none when it finds none.
    std::vector<NssCertificate> exportRow(const NssListEntry& entry, QStringList& exported,
                                          QString& lastOutput) const;

    QString m_dir;
};

bool succeeded(const TProcessResult& run);

}  // namespace tamme::certs
