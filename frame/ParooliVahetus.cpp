#include "frame/ParooliVahetus.h"

#include "frame/Abaas.h"
#include "frame/AbaasGlobals.h"
#include "frame/Rakendus.h"
#include "frame/common/Vead.h"

#include <QLineEdit>

#include <functional>

namespace tamme {

namespace {

const QString kLukus = QStringLiteral(
    "Teie parool on tänaseks aegunud ja konto lukus. Palun pöörduge administraatori või kasutajatoe poole");
const QString kLiigaLihtne = QStringLiteral(
    "Parool peab sisaldama suur-väike tähti ning numbrit ja olema vähemalt 9 sümbolit pikk. "
    "Palun sisestage uus turvalisem parool");
const QString kKasutatud = QStringLiteral("Olete sisestatud parooli juba kasutanud. Palun sisestage uus parool");
const QString kValeParool = QStringLiteral("Vale parool või kasutajanimi");
const QString kEiOnnestunud = QStringLiteral("Parooli muutmine ei õnnestunud");

// The pending change is part of the connection string only for the one login
// that makes it.
class OotelMuutus {
public:
    OotelMuutus(TdmAbaas& dm, const QString& uus) : m_dm(dm)
    {
        m_dm.PeabVahetamaParooli = true;
        m_dm.UusParool = uus;
    }
    ~OotelMuutus()
    {
        m_dm.PeabVahetamaParooli = false;
        m_dm.UusParool.clear();
    }
    OotelMuutus(const OotelMuutus&) = delete;
    OotelMuutus& operator=(const OotelMuutus&) = delete;

private:
    TdmAbaas& m_dm;
};

// A change may take the server long; other commands keep their own limit.
class KasuAeg {
public:
    KasuAeg(db::Connection& c, int sekundid) : m_c(c), m_vana(c.commandTimeout()) { m_c.setCommandTimeout(sekundid); }
    ~KasuAeg() { m_c.setCommandTimeout(m_vana); }
    KasuAeg(const KasuAeg&) = delete;
    KasuAeg& operator=(const KasuAeg&) = delete;

private:
    db::Connection& m_c;
    int m_vana;
};

// Tells whether the server let the login in: what runs after it may still
// fail the open, but the server has taken the new password by then.
class SisselogimiseTunnistaja {
public:
    explicit SisselogimiseTunnistaja(db::Connection& c) : m_c(c), m_kasitleja(c.onAfterConnect)
    {
        m_c.onAfterConnect = [this] {
            m_sisse = true;
            if (m_kasitleja)
                m_kasitleja();
        };
    }
    ~SisselogimiseTunnistaja() { m_c.onAfterConnect = m_kasitleja; }
    SisselogimiseTunnistaja(const SisselogimiseTunnistaja&) = delete;
    SisselogimiseTunnistaja& operator=(const SisselogimiseTunnistaja&) = delete;

    bool sisse() const { return m_sisse; }

private:
    db::Connection& m_c;
    std::function<void()> m_kasitleja;
    bool m_sisse = false;
};

}  // namespace

ServeriVastus LoeServeriVastus(const db::DbException& e)
{
    for (const db::DbError& viga : e.errors())
        if (viga.nativeError > 0)
            return {viga.nativeError, viga.text};
    // No number to go by: the driver's own words are still better than nothing.
    for (const db::DbError& viga : e.errors())
        if (!viga.text.isEmpty())
            return {0, viga.text};
    const QString tekst = QString::fromUtf8(e.what());
    return {0, tekst.isEmpty() ? kEiOnnestunud : tekst};
}

void ViskaParooliMuutmiseViga(const ServeriVastus& vastus, bool sisselogimisel)
{
    switch (vastus.kood) {
    case 18487:
        if (!sisselogimisel)
            throw EKasutusviga(kLukus);
        break;
    case 15116:
    case 15118:
        throw EKasutusviga(kLiigaLihtne);
    case 15115:
    case 18463:
        throw EKasutusviga(sisselogimisel ? kKasutatud + QLatin1Char('.') : kKasutatud);
    case 18456:
        throw EKasutusviga(kValeParool);
    default:
        break;
    }
    throw Exception(vastus.tekst.isEmpty() ? kEiOnnestunud : vastus.tekst);
}

const QString sql::kMuudaParooli = QStringLiteral("EXEC sp_MuudaParooli :vana, :uus");

ParooliVahetus::ParooliVahetus(TdmAbaas& dm) : m_dm(dm), quMuudaParooli(&dm.dbRaAndm)
{
    quMuudaParooli.setSql(sql::kMuudaParooli);
    // Unicode, so that a password is stored as typed.
    quMuudaParooli.params().byName(QStringLiteral("vana")).type = db::FieldType::WideString;
    quMuudaParooli.params().byName(QStringLiteral("uus")).type = db::FieldType::WideString;
}

ParooliVahetus::~ParooliVahetus() = default;

bool ParooliVahetus::VahetaParooli(bool TyhistaLubatud)
{
    if (VaikneRezhiim)
        return false;
    forms::TfmParooliVahetusImplementation dialoog(*this);
    if (!TyhistaLubatud)
        dialoog.edVana()->setText(m_dm.Parool);
    return dialoog.MuudaParooli(TyhistaLubatud, m_dm.KasutajaNimi());
}

bool ParooliVahetus::MuudaParool(const QString& kasutaja, const QString& vana, const QString& uus)
{
    // The workers get the password the change leaves, whether it succeeds or not.
    const ToolisteAvaldus avaldus(m_dm);
    m_dm.SetKasutajaNimi(kasutaja);
    try {
        muudaAndmebaasis(vana, uus);
    } catch (const db::DbException& e) {
        const ServeriVastus vastus = LoeServeriVastus(e);
        if (vastus.kood != kPeabVahetama)
            ViskaParooliMuutmiseViga(vastus, false);
        muudaSisselogimisel(uus);
    }
    m_dm.Parool = uus;
    avaUueParooliga();
    return true;
}

void ParooliVahetus::muudaAndmebaasis(const QString& vana, const QString& uus)
{
    db::Connection& c = m_dm.dbRaAndm;
    // From the login dialog before any login the typed old password opens the
    // connection. An open connection keeps the password it was opened with, so
    // that a mistyped old password cannot spoil the next reconnect.
    if (!c.connected()) {
        m_dm.Parool = vana;
        c.open();
    }
    quMuudaParooli.params().setValue(QStringLiteral("vana"), vana);
    quMuudaParooli.params().setValue(QStringLiteral("uus"), uus);
    const KasuAeg aeg(c, kMuutmiseAegSek);
    quMuudaParooli.execSql();
}

void ParooliVahetus::muudaSisselogimisel(const QString& uus)
{
    db::Connection& c = m_dm.dbRaAndm;
    const OotelMuutus ootel(m_dm, uus);
    const SisselogimiseTunnistaja tunnistaja(c);
    try {
        c.open();
    } catch (const db::DbException& e) {
        if (tunnistaja.sisse())
            m_dm.Parool = uus;
        ViskaParooliMuutmiseViga(LoeServeriVastus(e), true);
    } catch (...) {
        if (tunnistaja.sisse())
            m_dm.Parool = uus;
        throw;
    }
}

void ParooliVahetus::avaUueParooliga()
{
    db::Connection& c = m_dm.dbRaAndm;
    if (!c.connected())
        return;
    c.close();
    c.open();
}

db::Connection& ParooliVahetus::Yhendus() { return m_dm.dbRaAndm; }

void ParooliVahetus::LopetaRakendus() { SooviLopetamist(); }

void ParooliVahetus::NaitaErind(const QObject* saatja, const std::exception& e) { TRakendus::NaitaErind(saatja, e); }

bool TdmAbaas::VahetaParooli(bool TyhistaLubatud) { return parooliVahetus().VahetaParooli(TyhistaLubatud); }

}  // namespace tamme
