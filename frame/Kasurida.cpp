#include "frame/Kasurida.h"

#include "frame/LoginCipher.h"

namespace tamme {

bool TKasureaLugeja::LoeJargmineVaartus(QString& value)
{
    value.clear();
    if (m_index + 1 >= m_arguments.size())
        return false;
    if (m_arguments.at(m_index + 1).startsWith(u'-'))
        return false;
    ++m_index;
    value = m_arguments.at(m_index);
    return true;
}

bool TKasureaLugeja::readValueInto(std::optional<QString>& target)
{
    QString value;
    if (!LoeJargmineVaartus(value))
        return false;
    target = value;
    return true;
}

void TKasureaLugeja::applyAuthMethod(KasureaTulemus& result)
{
    QString name;
    if (!LoeJargmineVaartus(name))
        return;
    // A name of no method is dropped: the method is handed on by name later,
    // so only real methods may be stored.
    const auto method = authMethodFromName(name);
    if (method && *method != TAuthMethod::xamSmartID)
        result.XteeAuthMethod = method;
}

void TKasureaLugeja::applyOption(const QString& option, KasureaTulemus& result)
{
    if (option == u"-SYS")
        readValueInto(result.UuendatavSysteem);
    else if (option == u"-CPT")
        result.OnKrypteeritudLoginAndmedLipp = true;
    else if (option == u"-DTARA")
        result.KeelaTaraAutentimine = true;
    else if (option == u"-U")
        readValueInto(result.KasutajaNimi);
    else if (option == u"-P")
        readValueInto(result.Parool);
    else if (option == u"-XAUTH")
        applyAuthMethod(result);
    else if (option == u"-SE")
        readValueInto(result.SessiooniLopuAeg);
    else if (option == u"-S")
        readValueInto(result.Server);
    else if (option == u"-D")
        readValueInto(result.Andmebaas);
    else if (option == u"-ARAUUENDA")
        result.AraUuenda = true;
    else if (option == u"-K" || option == u"-KOOPIALUBATUD" || option == u"-KOOPIA")
        result.KoopiaLubatud = true;
    else if (option == u"-NIMI") {
        if (readValueInto(result.AppName))
            result.KasurealtAppName = true;
    } else if (option == u"-SHOW")
        result.VaikneRezhiim = false;
    else if (option == u"-SILENT")
        result.VaikneRezhiim = true;
    else if (option == u"-SERVICE")
        readValueInto(result.TeenuseNimi);
}

void TKasureaLugeja::decryptLogin(KasureaTulemus& result)
{
    if (result.KasutajaNimi && !result.KasutajaNimi->isEmpty())
        result.KasutajaNimi = TDCPCrypt::DeKrypteeriSHA256(*result.KasutajaNimi);
    if (result.Parool && !result.Parool->isEmpty())
        result.Parool = TDCPCrypt::DeKrypteeriSHA256(*result.Parool);
}

std::optional<bool> TKasureaLugeja::VaikneRezhiimKasurealt(const QStringList& arguments)
{
    // No option value begins with "-", so either option is never taken as a value.
    std::optional<bool> vaikne;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString option = arguments.at(i).toUpper();
        if (option == u"-SILENT")
            vaikne = true;
        else if (option == u"-SHOW")
            vaikne = false;
    }
    return vaikne;
}

KasureaTulemus TKasureaLugeja::Loe()
{
    KasureaTulemus result;
    for (m_index = 1; m_index < m_arguments.size(); ++m_index)
        applyOption(m_arguments.at(m_index).toUpper(), result);
    if (result.OnKrypteeritudLoginAndmedLipp)
        decryptLogin(result);
    result.KasurealtKasutajaJaParool = result.KasutajaNimi.has_value() && result.Parool.has_value();
    result.KasurealtServer = result.Server.has_value();
    result.KasurealtAndmebaas = result.Andmebaas.has_value();
    result.KasurealtConnectionParams = result.KasurealtServer && result.KasurealtAndmebaas;
    return result;
}

}  // namespace tamme
