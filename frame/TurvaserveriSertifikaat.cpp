#include "frame/TurvaserveriSertifikaat.h"

#include "frame/Abaas.h"
#include "frame/common/Pildid.h"
#include "frame/common/Vead.h"
#include "frame/log/TLogger.h"
#include "identity/certs/CertStore.h"
#include "identity/certs/CertUtil.h"
#include "identity/certs/Pkcs12.h"

#include <memory>
#include <vector>

namespace tamme {

const QString TurvaserveriSertifikaat::kParooliSeade = QStringLiteral("TURVASERVER_AUTH_CERT_PWD");

const QString sql::kPildiPikkus = QStringLiteral(
    "SELECT DATALENGTH(programm) pikkus FROM DIALOOG WHERE DialoogId = :DialoogID");

namespace {


}  // namespace

void TurvaserveriSertifikaat::LaeTurvaserveriSertifikaat()
{
    QByteArray pilt;
    try {
        pilt = loeSertifikaadiPilt();
    } catch (const std::exception& e) {
        throw Exception(QStringLiteral("Turvaserveri sertifikaati lugemine andmebaasist ebaõnnestus! Täpsemalt: ")
                        + exceptionMessage(e));
    }
    InstalleeriSertifikaat(pilt, m_dm.AlgParameeter(kParooliSeade).toString());
}

QByteArray TurvaserveriSertifikaat::loeSertifikaadiPilt()
{
    // The image download answers a missing row with the abort routine, which
    // would close the connection of a login that has just succeeded.
    if (!m_dm.programmiPildid().kasMalus(kSertifikaadiDialoogId))
        kontrolliPildiRida();
    return m_dm.programmiPildid()
        .TombaDialoogServeristToMemoryStream(kSertifikaadiDialoogId, true)
        .value_or(QByteArray());
}

void TurvaserveriSertifikaat::kontrolliPildiRida()
{
    db::Query query(&m_dm.dbRaAndm);
    query.setSql(sql::kPildiPikkus);
    query.params().setValue(QStringLiteral("DialoogID"), kSertifikaadiDialoogId);
    query.open();
    if (query.isEmpty())
        throw Exception(QStringLiteral("Ei leitud programmi id-ga %1").arg(kSertifikaadiDialoogId));
    const QVariant pikkus = query.value(QStringLiteral("pikkus"));
    if (pikkus.isNull() || pikkus.toLongLong() <= 0)
        throw Exception(QStringLiteral("Programmi DialoogID-ga %1 suurus oli tabelis DIALOOG 0 baiti")
                            .arg(kSertifikaadiDialoogId));
}

void TurvaserveriSertifikaat::InstalleeriSertifikaat(const QByteArray& PFXSertifikaat,
                                                     const QString& SertifikaadiParool)
{
    std::unique_ptr<certs::TIdX509> sertifikaat;
    try {
        sertifikaat = certs::LoadPKCS12(PFXSertifikaat, SertifikaadiParool);
    } catch (const std::exception& e) {
        throw Exception(QStringLiteral("Sertifikaati töötlemine ebaõnnestus! Täpsemalt: ") + exceptionMessage(e));
    }
    if (!sertifikaat) {
        logiViga(QStringLiteral("Sertifikaadi leidmine ebaõnnestus! Kas vigane sertifikaat või sertifikaadi parool?!"));
        return;
    }
    if (!onHoidlas(*sertifikaat))
        lisaHoidlasse(PFXSertifikaat, SertifikaadiParool);
}

// Everything in the user's store. A store that cannot be read is logged and has
// nothing to compare with, so the certificate is imported and the import reports.
std::vector<certs::TCertInfo> TurvaserveriSertifikaat::hoidlaSertifikaadid() const
{
    std::vector<certs::TCertInfo> loend;
    try {
        certs::TWindowsCertStoreCertificates().GetCertificates(loend);
    } catch (const std::exception& e) {
        logiViga(exceptionMessage(e));
        loend.clear();
    }
    return loend;
}

bool TurvaserveriSertifikaat::onHoidlas(const certs::TIdX509& sertifikaat) const
{
    // The one-line form escapes characters outside printable ASCII while the
    // store gives them as text, so the decoded values are compared as well.
    const QString valjaandja = ValjaandjaTekstiks(sertifikaat.issuerOneLine());
    const QString valjaandjaVaartused = certs::issuerValuesText(sertifikaat.certificate());
    const QString seerianumber = sertifikaat.serialNumber().remove(QLatin1Char(':'));
    for (const certs::TCertInfo& info : hoidlaSertifikaadid()) {
        const bool samaValjaandja = info.Issuer == valjaandja || info.Issuer == valjaandjaVaartused;
        if (samaValjaandja && certs::serialTextsMatch(info.SerialNum, seerianumber))
            return true;
    }
    return false;
}

void TurvaserveriSertifikaat::lisaHoidlasse(const QByteArray& pilt, const QString& parool)
{
    certs::TCertUtil certUtil;
    bool lisatud = false;
    try {
        lisatud = certUtil.importPFXData_CurrentUser(pilt, false, parool);
    } catch (const std::exception& e) {
        throw Exception(QStringLiteral("Sertifikaadi lisamine ebaõnnestus! Täpsemalt: ") + exceptionMessage(e)
                        + QLatin1Char('\n') + certUtil.GetLastCMDOutput());
    }
    if (!lisatud)
        logiViga(QStringLiteral("Sertifikaadi lisamine ebaõnnestus: ") + certUtil.GetLastCMDOutput());
}

QString TurvaserveriSertifikaat::ValjaandjaTekstiks(const QString& oneLine)
{
    QString tekst;
    for (const QString& osa : oneLine.split(QLatin1Char('/'))) {
        if (osa.trimmed().isEmpty())
            continue;
        const qsizetype vordus = osa.indexOf(QLatin1Char('='));
        const QString vaartus = vordus < 0 ? osa : osa.mid(vordus + 1);
        if (!tekst.isEmpty())
            tekst += QLatin1Char(';');
        tekst += vaartus;
    }
    return tekst;
}

void TurvaserveriSertifikaat::logiViga(const QString& teade) const
{
    if (log::TLogger* logija = m_dm.Logija())
        logija->Error(teade);
}

void TdmAbaas::InstalleeriSertifikaat(const QByteArray& PFXSertifikaat, const QString& Parool)
{
    m_turvaserveriSertifikaat->InstalleeriSertifikaat(PFXSertifikaat, Parool);
}

}  // namespace tamme
