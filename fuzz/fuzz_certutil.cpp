// What the certificate tools print: the table of "certutil -L", and the PEM
// certificates a listing exports, read into the fields a listing shows.

#include "identity/certs/CertUtil.h"
#include "identity/certs/NssDatabase.h"
#include "identity/certs/X509Texts.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamme::certs;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        for (const NssListEntry& entry : parseNssCertificateList(QString::fromUtf8(bytes)))
            (void)entry.hasPrivateKey();
    } catch (const std::runtime_error&) {
        // An unexpected line is a clear error.
    }
    for (const X509Ptr& certificate : certificatesFromPem(bytes)) {
        (void)certFields(certificate.get(), QStringLiteral("nimi"));
        (void)issuerValuesText(certificate.get());
        try {
            (void)hasKeyUsageBit(certificate.get(), 0);
        } catch (const std::runtime_error&) {
            // A key usage of another length is a clear error.
        }
    }
    discardOpenSslErrors();
    return 0;
}
