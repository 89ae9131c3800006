#pragma once
// The data module's connection string: the base string built once per login
// from the data-link file (or a host's parameters), and the full string with
// the user's credentials and the program name, built anew on every read.

#include "db/DataLink.h"

#include <QString>

#include <memory>

namespace tamme {

class TdmAbaas;

class Yhendusstring {
public:
    explicit Yhendusstring(TdmAbaas& dm);

    // Writes AlgneUDLConnStr, WindowsSecurity, ConnectionParams and the
    // launcher-mode flag; failures go through the abort routine.
    void InitConnectionString(bool KysiParameetreid);
    // Base string + ";" + user, password (or old and new while a change is
    // pending) + application; empty after an abort in silent mode.
    QString ConnectionString() const;
    // The same string for the workers' snapshot: never a pending change, never
    // an abort or a question to the server; empty when there is none yet.
    QString ToolisteYhendusstring() const;

    // The data-link file named by the connection's own "FILE NAME=" text.
    QString AnnaUDLFailiNimi() const;

    static void SeaYhendusstringiVaartus(QString& S, const QString& Key, const QString& Value)
    {
        db::SeaYhendusstringiVaartus(S, Key, Value);
    }
    static QString AnnaYhendusstringiVaartus(const QString& S, const QString& Key)
    {
        return db::AnnaYhendusstringiVaartus(S, Key);
    }

    // The data-link file's string, the base of every connection string.
    // Written by InitConnectionString, the state login's server and database,
    // and the first connect of a connection given a full string of its own.
    QString AlgneUDLConnStr;

private:
    db::ConnectionStringFields loeValjad() const;
    db::Katkesta katkestaja() const;
    void logiAndmelingiViga(const db::ConnectionStringFields& f) const;

    TdmAbaas& m_dm;
};

}  // namespace tamme
