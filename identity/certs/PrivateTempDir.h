#pragma once
// A temporary folder only its owner may enter, removed with everything in it when the object dies.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace tamme::certs {

class PrivateTempDir {
public:
    // Throws std::runtime_error "Ajutise kausta loomine ebaõnnestus: ..." when it cannot be made.
    PrivateTempDir();
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    QString path() const { return m_dir.path(); }
    // Writes a new owner-only file into this folder and returns its path. Throws
    // std::runtime_error "Ajutise faili kirjutamine ebaõnnestus: ..." when it cannot.
    QString writeFile(const QString& name, const QByteArray& content) const;

private:
    QTemporaryDir m_dir;
};

}  // namespace tamme::certs
