#include "identity/certs/PrivateTempDir.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace tamme::certs {

PrivateTempDir::PrivateTempDir() : m_dir(QDir(QDir::tempPath()).filePath(QStringLiteral("kiirvaade-XXXXXX")))
{
    // QTemporaryDir makes its folder with owner-only rights.
    if (!m_dir.isValid()) {
        throw std::runtime_error(
            QStringLiteral("Ajutise kausta loomine ebaõnnestus: %1").arg(m_dir.errorString()).toStdString());
    }
}

QString PrivateTempDir::writeFile(const QString& name, const QByteArray& content) const
{
    const QString filePath = QDir(path()).filePath(name);
    QFile file(filePath);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner) &&
                         file.write(content) == content.size() && file.flush();
    if (!written) {
        throw std::runtime_error(QStringLiteral("Ajutise faili kirjutamine ebaõnnestus: %1: %2")
                                     .arg(filePath, file.errorString())
                                     .toStdString());
    }
    return filePath;
}

}  // namespace tamme::certs
