#pragma once
// The certificates of the user's personal store: those whose private key is in the user's database.

#include "identity/certs/NssDatabase.h"

#include <QString>

#include <vector>

namespace tamme::certs {

struct TCertInfo {
    QString Issuer;     // attribute values in encoded order joined by ";": "EE;Example Org;Example CA"
    QString SerialNum;  // upper-case hexadecimal of the encoded serial, most significant byte first
};

// Each value's ordinal is the position of its bit in the first byte of the key-usage bits.
enum class TKeyUsage : int {
    kuEncipherOnly = 0,
    kuCRLSign = 1,
    kuKeyCertSign = 2,
    kuKeyAgreement = 3,
    kuDataEncipherment = 4,
    kuKeyEncipherment = 5,
    kuNonRepudiation = 6,
    kuDigitalSignature = 7,
};

class TWindowsCertStoreCertificates {
public:
    explicit TWindowsCertStoreCertificates(const QString& nssDatabaseDir = userNssDatabaseDir());

    // Appends one entry per certificate of the store. A database that does not exist
    // yet is an empty store; one that cannot be read throws std::runtime_error.
    void GetCertificates(std::vector<TCertInfo>& certListOut) const;
    // Empties the list, then appends the certificates whose key-usage extension has the
    // bit. Throws std::runtime_error "Ootamatu key_usage pikkus!" at a certificate whose
    // key-usage bits are not one byte long; entries appended before it stay.
    void GetCertificatesByKeyUsage(TKeyUsage CertKeyUsage, std::vector<TCertInfo>& certListOut) const;

private:
    std::vector<NssCertificate> personalCertificates() const;

    NssDatabase m_database;
};

TCertInfo certInfo(const X509* certificate);

// Whether a store's serial text names the certificate whose serial, ":" removed, is
// certSerial. The store keeps the sign byte that the certificate's text drops, so
// "00" before it still matches; anything else must be equal. Empty texts never match.
bool serialTextsMatch(const QString& storeSerial, const QString& certSerial);

}  // namespace tamme::certs
