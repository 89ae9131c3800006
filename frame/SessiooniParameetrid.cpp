#include "frame/SessiooniParameetrid.h"

#include "frame/Abaas.h"
#include "frame/ServeriTeenused.h"
#include "frame/common/Vead.h"

namespace tamme {

namespace {

QVariant loigatud(const QString& tekst, int pikkus)
{
    return tekst.left(pikkus);
}

QString loeTekst(const db::Query& q, const char* veerg)
{
    const QVariant v = q.value(QString::fromLatin1(veerg));
    return v.isNull() ? QString() : v.toString();
}

int loeTaisarv(const db::Query& q, const char* veerg)
{
    return VariantTaisarvuks(q.value(QString::fromLatin1(veerg)));
}

}  // namespace

const QString sql::kSessiooniParameetrid =
    QStringLiteral("EXEC sp_SessiooniParameetrid :RaviasutusId, :Versioon, :hostname, :WindowsEdition, :SystemType, "
                   ":MonitorsCount, :MonitorsResolution");

SessiooniParameetrid::SessiooniParameetrid(TdmAbaas& dm) : m_dm(dm), quSessiooniParameetrid(&dm.dbRaAndm)
{
    using db::FieldType;
    quSessiooniParameetrid.setSql(sql::kSessiooniParameetrid);
    auto& p = quSessiooniParameetrid.params();
    const auto kuuluta = [&p](const char* nimi, FieldType tyyp, int suurus) {
        db::Parameter& par = p.byName(QString::fromLatin1(nimi));
        par.type = tyyp;
        par.size = suurus;
    };
    kuuluta("RaviasutusId", FieldType::Integer, 0);
    kuuluta("Versioon", FieldType::String, kVersiooniPikkus);
    kuuluta("hostname", FieldType::String, kArvutiNimePikkus);
    kuuluta("WindowsEdition", FieldType::String, kWindowsEditioniPikkus);
    kuuluta("SystemType", FieldType::String, kSysteemiTyybiPikkus);
    kuuluta("MonitorsCount", FieldType::Integer, 0);
    kuuluta("MonitorsResolution", FieldType::String, kMonitorideResolutsiooniPikkus);
}

void SessiooniParameetrid::seaParameetrid()
{
    auto& p = quSessiooniParameetrid.params();
    p.setValue(QStringLiteral("RaviasutusId"), m_dm.RaviasutusId);
    p.setValue(QStringLiteral("hostname"), loigatud(m_dm.ArvutiNimi, kArvutiNimePikkus));
    QString versioon;
    try {
        versioon = m_dm.ProgrammiVersioon();
    } catch (...) {
    }
    p.setValue(QStringLiteral("Versioon"), loigatud(versioon, kVersiooniPikkus));

    // Parameters that the facts could not fill keep the previous load's values.
    try {
        TTervikonSystemInformation info;
        loeSysteemiInfo(info);
        p.setValue(QStringLiteral("WindowsEdition"), loigatud(info.WindowsEdition, kWindowsEditioniPikkus));
        p.setValue(QStringLiteral("SystemType"), loigatud(info.SystemType, kSysteemiTyybiPikkus));
        p.setValue(QStringLiteral("MonitorsCount"), info.MonitorsCount);
        p.setValue(QStringLiteral("MonitorsResolution"), loigatud(info.MonitorsResolution, kMonitorideResolutsiooniPikkus));
    } catch (...) {
    }
}

void SessiooniParameetrid::loeRida()
{
    const db::Query& q = quSessiooniParameetrid;
    TdmAbaas& dm = m_dm;
    dm.SetDialoogId(loeTaisarv(q, "DialoogId"));
    dm.SetSisestajaId(loeTaisarv(q, "IsikId"));
    dm.SisestajaPersonaliKood = loeTekst(q, "PersonaliKood");
    dm.SisestTunnus = loeTekst(q, "SisestTunnus");
    dm.SIsikukood = loeTekst(q, "Isikukood");
    dm.SPerenimi = loeTekst(q, "Perenimi");
    dm.SEesnimi = loeTekst(q, "Eesnimi");
    dm.RAAriKood = loeTekst(q, "RAAriKood");
    dm.YksusPeamineAriKood = dm.RAAriKood;
    dm.RANimetus = loeTekst(q, "RANimetus");
    dm.YksusPeamineNimetus = dm.RANimetus;
    dm.RAAadress = loeTekst(q, "RAAadress");
    dm.YksusPeamineYksTypId = loeTaisarv(q, "RAYksTypId");
    dm.RATelefon = loeTekst(q, "RATelefon");
    dm.SetToojaamId(loeTaisarv(q, "ToojaamId"));
    dm.LubatudTegevused = loeTaisarv(q, "LubatudTegevused");
    dm.Tootelefon = loeTekst(q, "Tootelefon");

    if (q.hasField(QStringLiteral("MuudaParooli"))) {
        if (VariantToevaartuseks(q.value(QStringLiteral("MuudaParooli"))) && !VaikneRezhiim) {
            dm.VajaParooliVahetada = true;
            dm.PaeviParooliAegumiseni = loeTaisarv(q, "PaeviParooliAegumiseni");
        } else {
            dm.VajaParooliVahetada = false;
        }
    }
    if (q.hasField(QStringLiteral("DialoogKuupaev")))
        dm.DialoogKuupaev = VariantAjaks(q.value(QStringLiteral("DialoogKuupaev")));
    if (q.hasField(QStringLiteral("Proxy")))
        dm.Toojaam.Proxy = loeTekst(q, "Proxy");
    if (q.hasField(QStringLiteral("ProxyPort")))
        dm.Toojaam.ProxyPort = loeTaisarv(q, "ProxyPort");
}

void SessiooniParameetrid::LaeSessiooniParameetrid()
{
    if (!m_dm.Options.LoeSessiooniParameetrid)
        return;
    quSessiooniParameetrid.close();
    seaParameetrid();
    try {
        quSessiooniParameetrid.open();
    } catch (const std::exception& e) {
        throw Exception(exceptionMessage(e));
    }
    try {
        loeRida();
    } catch (const std::exception& e) {
        m_dm.Katkesta(exceptionMessage(e));
        return;
    }
    quSessiooniParameetrid.close();
}

}  // namespace tamme
