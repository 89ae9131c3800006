#pragma once
// The per-run options of the command line. The reader only collects what was
// given; the data module applies it to its own state.

#include "frame/common/AuthMethod.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tamme {

// Every value option is set only when the option took a value; the flags are
// only ever switched on.
struct KasureaTulemus {
    std::optional<QString> UuendatavSysteem;   // -SYS
    std::optional<QString> KasutajaNimi;       // -U (decrypted with -CPT)
    std::optional<QString> Parool;             // -P (decrypted with -CPT)
    std::optional<QString> SessiooniLopuAeg;   // -SE, as written
    std::optional<QString> Server;             // -S
    std::optional<QString> Andmebaas;          // -D
    std::optional<TAuthMethod> XteeAuthMethod; // -XAUTH, a known method other than xamSmartID
    std::optional<QString> TeenuseNimi;        // -SERVICE
    std::optional<QString> AppName;            // -NIMI, the application's title
    std::optional<bool> VaikneRezhiim;         // the last of -SILENT (true) and -SHOW (false)

    bool OnKrypteeritudLoginAndmedLipp = false;  // -CPT
    bool KeelaTaraAutentimine = false;           // -DTARA
    bool AraUuenda = false;                      // -ARAUUENDA
    bool KoopiaLubatud = false;                  // -K, -KOOPIALUBATUD, -KOOPIA

    bool KasurealtAppName = false;
    bool KasurealtKasutajaJaParool = false;      // both -U and -P took a value
    bool KasurealtConnectionParams = false;      // both -S and -D took a value
    bool KasurealtServer = false;
    bool KasurealtAndmebaas = false;
};

class TKasureaLugeja {
public:
    // arguments as the process got them: the program's own path first.
    explicit TKasureaLugeja(QStringList arguments) : m_arguments(std::move(arguments)) {}

    // Options match whole arguments ignoring letter case; an option whose
    // value is missing (the next argument is absent or starts with "-") has
    // no effect; anything else unknown is ignored. Raises only when -CPT asks
    // for decryption and the login-data cipher cannot be set up.
    KasureaTulemus Loe();

    // Silent mode as the command line asks for it (the last of -SILENT and
    // -SHOW), read from the raw arguments alone. It cannot fail, so the
    // program knows the mode before anything that can.
    static std::optional<bool> VaikneRezhiimKasurealt(const QStringList& arguments);

private:
    bool LoeJargmineVaartus(QString& value);
    bool readValueInto(std::optional<QString>& target);
    void applyOption(const QString& option, KasureaTulemus& result);
    void applyAuthMethod(KasureaTulemus& result);
    static void decryptLogin(KasureaTulemus& result);

    QStringList m_arguments;
    qsizetype m_index = 0;
};

}  // namespace tamme
