#pragma once
// The security server's client certificate: a PKCS#12 image kept in the
// database (program-image row 1238, pass phrase in the settings table) that
// every login makes sure is in the user's personal certificate store.

#include <QByteArray>
#include <QString>

#include <vector>

namespace tamme::certs {
class TIdX509;
struct TCertInfo;
}

namespace tamme {

class TdmAbaas;

class TurvaserveriSertifikaat {
public:
    static constexpr int kSertifikaadiDialoogId = 1238;
    static const QString kParooliSeade;  // "TURVASERVER_AUTH_CERT_PWD"

    explicit TurvaserveriSertifikaat(TdmAbaas& dm) : m_dm(dm) {}

    // Reads the image and its pass phrase and installs the certificate unless
    // the store holds it. A missing or empty image row is a read failure like
    // any other: it raises, and neither aborts the program nor closes the
    // connection. Raises Exception on a failed read or import start; problems
    // the step can report itself are logged.
    void LaeTurvaserveriSertifikaat();

    // Installs the image's certificate into the user's store unless it is
    // there already. An image that does not open with the pass phrase is
    // logged and nothing is written.
    void InstalleeriSertifikaat(const QByteArray& PFXSertifikaat, const QString& SertifikaadiParool);

    // The issuer's values from OpenSSL's one-line form ("/C=EE/O=Org/CN=CA"),
    // joined by ";" ("EE;Org;CA").
    static QString ValjaandjaTekstiks(const QString& oneLine);

private:
    QByteArray loeSertifikaadiPilt();
    void kontrolliPildiRida();
    std::vector<certs::TCertInfo> hoidlaSertifikaadid() const;
    bool onHoidlas(const certs::TIdX509& sertifikaat) const;
    void lisaHoidlasse(const QByteArray& pilt, const QString& parool);
    void logiViga(const QString& teade) const;

    TdmAbaas& m_dm;
};

// The statements sent from here, as they are sent.
namespace sql {
extern const QString kPildiPikkus;
}  // namespace sql

}  // namespace tamme
