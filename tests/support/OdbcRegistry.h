#pragma once
// A private ODBC driver registry, so that tests do not depend on the
// machine's: SQLite's driver as "SQLite3", FreeTDS as "FreeTDS", and a data
// source "FreeTdsDsn" that names FreeTDS and a server on loopback (the
// port comes with the connection string).

#include <QDir>
#include <QFile>
#include <QString>

namespace tamme::test {

// Writes the registry into dir; false when it could not.
inline bool writeOdbcRegistry(const QString& dir)
{
    QFile drivers(QDir(dir).filePath(QStringLiteral("odbcinst.ini")));
    QFile sources(QDir(dir).filePath(QStringLiteral("odbc.ini")));
    if (!drivers.open(QIODevice::WriteOnly) || !sources.open(QIODevice::WriteOnly))
        return false;
    drivers.write("[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n\n"
                  "[FreeTDS]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n");
    sources.write("[FreeTdsDsn]\nDriver=FreeTDS\nServer=127.0.0.1\n");
    return true;
}

// The environment that points unixODBC at a registry written there.
inline QList<std::pair<QByteArray, QByteArray>> odbcRegistryEnvironment(const QString& dir)
{
    return {{"ODBCSYSINI", QFile::encodeName(dir)},
            {"ODBCINSTINI", "odbcinst.ini"},
            {"ODBCINI", QFile::encodeName(QDir(dir).filePath(QStringLiteral("odbc.ini")))}};
}

}  // namespace tamme::test
