#pragma once
// The data-link file ("Tamme.udl") and the connection string built from it:
// the base string read once per login, and the full string (user, password,
// application) computed anew on every read.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tamme::db {

// ---- Data-link files ------------------------------------------------------

// Reads a data-link file: UTF-16LE with byte-order mark (the standard form)
// or UTF-8, an "[oledb]" line, comment lines starting with ";", then the
// initialization string. Nothing when the file is missing, empty, truncated,
// of another encoding or without the header; error then says why.
std::optional<QString> LoadStringFromStorage(const QString& path, QString* error = nullptr);

// Writes the standard form, replacing the file as a whole (never half).
bool SaveStringToStorage(const QString& path, const QString& initString, QString* error = nullptr);

// ---- Key=value text routines ----------------------------------------------

// The value text of Key's first entry (as written, quotes included); empty
// when Key does not occur.
QString AnnaYhendusstringiVaartus(const QString& S, const QString& Key);

// Puts Value into Key's own entry, or appends ";Key=Value" when Key does not
// occur. Value is quoted when it could otherwise end the entry.
void SeaYhendusstringiVaartus(QString& S, const QString& Key, const QString& Value);

QString LisaSemikoolon(const QString& S);
QString LisaKasutajaNimi(const QString& S, const QString& KasutajaNimi);
QString LisaParool(const QString& S, const QString& Parool, const QString& UusParool,
                   bool PeabVahetamaParooli);
QString LisaRakenduseNimi(const QString& S, const QString& ProgrammiSisemineNimi);

// The file name in a "FILE NAME=..." connection text; empty otherwise.
QString AnnaUDLFailiNimi(const QString& componentConnectionString);

// ---- Building the connection string ---------------------------------------

struct TConnectionParams {
    QString Server;
    QString Database;
};

// Server and database supplied by a host program (launcher mode).
class TKU2ConnectionParams {
public:
    virtual ~TKU2ConnectionParams() = default;
    virtual void AnnaParameetrid(bool KysiParameetreid, QString& Server, QString& Database) = 0;
};

// The abort routine: raises with the text, or in silent mode logs it and returns.
using Katkesta = std::function<void(const QString& text)>;

// The data module's fields that the connection string is built from and into.
struct ConnectionStringFields {
    // The connection component's own string: the data-link file reference.
    QString componentConnectionString = QStringLiteral("FILE NAME=Tamme.udl");
    // Where a relative data-link file name is looked up (ignoring letter
    // case); empty: the current directory.
    QString programDir;

    bool KasurealtConnectionParams = false;
    std::shared_ptr<TKU2ConnectionParams> Kuusik2ConnectionParams;
    QString UuendatavSysteem;
    QString ArvutiNimi;
    bool OnTARAAutentimine = false;
    QString ProgrammiSisemineNimi = QStringLiteral("Kiirvaade");

    QString KasutajaNimi;
    QString Parool;
    QString UusParool;
    bool PeabVahetamaParooli = false;

    // Written by InitConnectionString.
    QString AlgneUDLConnStr;
    // Why the data-link file could not be read (AlgneUDLConnStr then keeps its
    // value); empty when it was read or not looked at.
    QString dataLinkError;
    bool WindowsSecurity = false;
    TConnectionParams ConnectionParams;
    bool KaivitajaRezhiim = false;
};

// Builds the base string AlgneUDLConnStr (once per login).
void InitConnectionString(ConnectionStringFields& f, bool KysiParameetreid, const Katkesta& katkesta);

// The full string for the driver: base string, ";", user, password, application;
// the data module's ConnectionString property reads through this.
QString KoostaConnectionString(const ConnectionStringFields& f, const Katkesta& katkesta);

}  // namespace tamme::db
