#pragma once
// Fully set signature-service objects, every optional property specified,
// shared by the ownership and XML tests.

#include "identity/soap/DigidocService_2_3.h"

#include <memory>
#include <utility>

namespace soap_fixtures {

using namespace tamme::identity::soap;

template <class T, class... Items>
RemotableArray<T> arrayOf(Items... items) {
    RemotableArray<T> array;
    (array.push_back(std::move(items)), ...);
    return array;
}

inline std::unique_ptr<CertificatePolicy> policy(const QString& oid) {
    auto p = std::make_unique<CertificatePolicy>();
    p->SetOID(0, oid);
    p->SetURL(0, QStringLiteral("https://ca.example/cps"));
    p->SetDescription(0, QStringLiteral("Kvalifitseeritud sertifikaat"));
    return p;
}

inline std::unique_ptr<CertificateInfo> certificate(const QString& subject) {
    auto c = std::make_unique<CertificateInfo>();
    c->SetIssuer(0, QStringLiteral("CN=Test CA, O=Näidis & Co <AS>"));
    c->SetSubject(0, subject);
    c->SetValidFrom(0, TXSDateTime::fromLexical(QStringLiteral("2023-01-01T00:00:00Z")));
    c->SetValidTo(0, TXSDateTime::fromLexical(QStringLiteral("2028-01-01T00:00:00.5+02:00")));
    c->SetIssuerSerial(0, QStringLiteral("0123456789ABCDEF"));
    c->SetPolicies(0, arrayOf<CertificatePolicy>(policy(QStringLiteral("1.3.6.1.4.1.10015.1.1")),
                                                 policy(QStringLiteral("0.4.0.2042.1.2"))));
    return c;
}

inline std::unique_ptr<TstInfo> timestamp(const QString& id) {
    auto t = std::make_unique<TstInfo>();
    t->SetId(0, id);
    t->SetType_(0, QStringLiteral("ALL_DATA_OBJECTS_TIMESTAMP"));
    t->SetSerialNumber(0, QStringLiteral("42"));
    t->SetCreationTime(0, TXSDateTime::fromLexical(QStringLiteral("2024-06-01T12:00:00.123456Z")));
    t->SetPolicy(0, QStringLiteral("1.2.3"));
    t->SetErrorBound(0, QStringLiteral("1s"));
    t->SetOrdered(true);
    t->SetTSA(0, QStringLiteral("TSA"));
    t->SetCertificate(0, certificate(QStringLiteral("CN=TSA")));
    return t;
}

inline std::unique_ptr<RevokedInfo> revoked(const char* sequence) {
    auto r = std::make_unique<RevokedInfo>();
    r->SetSequence(TXSDecimal::fromLexical(QString::fromLatin1(sequence)));
    r->SetSerialNumber(0, QStringLiteral("DEAD"));
    r->SetRevocationDate(0, TXSDateTime::fromLexical(QStringLiteral("2024-01-02T03:04:05+03:00")));
    return r;
}

inline std::unique_ptr<SignerRole> role(std::int32_t certified, const QString& text) {
    auto r = std::make_unique<SignerRole>();
    r->SetCertified(certified);
    r->SetRole(0, text);
    return r;
}

inline std::unique_ptr<SignatureInfo> signature() {
    auto s = std::make_unique<SignatureInfo>();
    s->SetId(0, QStringLiteral("S0"));
    s->SetStatus(0, QStringLiteral("OK"));
    auto error = std::make_unique<Error>();
    error->SetCode(101);
    error->SetCategory(0, QStringLiteral("TECHNICAL"));
    error->SetDescription(0, QStringLiteral("Kehtivuskinnitus puudub"));
    s->SetError(0, std::move(error));
    s->SetSigningTime(0, TXSDateTime::fromLexical(QStringLiteral("2024-06-01T11:59:58Z")));
    s->SetSignerRole(0, arrayOf<SignerRole>(role(0, QStringLiteral("Arst")), role(1, QStringLiteral("Õde"))));
    auto place = std::make_unique<SignatureProductionPlace>();
    place->SetCity(0, QStringLiteral("Tartu"));
    place->SetStateOrProvince(0, QStringLiteral("Tartumaa"));
    place->SetPostalCode(0, QStringLiteral("50090"));
    place->SetCountryName(0, QStringLiteral("Eesti"));
    s->SetSignatureProductionPlace(0, std::move(place));
    auto signer = std::make_unique<SignerInfo>();
    signer->SetCommonName(0, QStringLiteral("TAMM,JÜRI,38001010000"));
    signer->SetIDCode(0, QStringLiteral("38001010000"));
    signer->SetCertificate(0, certificate(QStringLiteral("CN=TAMM,JÜRI")));
    s->SetSigner(0, std::move(signer));
    auto confirmation = std::make_unique<ConfirmationInfo>();
    confirmation->SetResponderID(0, QStringLiteral("OCSP responder"));
    confirmation->SetProducedAt(0, QStringLiteral("2024-06-01T12:00:01Z"));
    confirmation->SetResponderCertificate(0, certificate(QStringLiteral("CN=OCSP")));
    s->SetConfirmation(0, std::move(confirmation));
    s->SetTimestamps(0, arrayOf<TstInfo>(timestamp(QStringLiteral("T0")), timestamp(QStringLiteral("T1"))));
    auto crl = std::make_unique<CRLInfo>();
    crl->SetIssuer(0, QStringLiteral("CN=Test CA"));
    crl->SetLastUpdate(0, TXSDateTime::fromLexical(QStringLiteral("2024-05-01T00:00:00Z")));
    crl->SetNextUpdate(0, TXSDateTime::fromLexical(QStringLiteral("2024-07-01T00:00:00Z")));
    crl->SetRevocations(0, arrayOf<RevokedInfo>(revoked("1"), revoked("340282366920938463463374607431768211457")));
    s->SetCRLInfo(0, std::move(crl));
    return s;
}

inline std::unique_ptr<DataFileAttribute> attribute(const QString& name, const QString& value) {
    auto a = std::make_unique<DataFileAttribute>();
    a->SetName_(0, name);
    a->SetValue(0, value);
    return a;
}

inline std::unique_ptr<DataFileInfo> dataFile(const QString& id) {
    auto d = std::make_unique<DataFileInfo>();
    d->SetId(0, id);
    d->SetFilename(0, QStringLiteral("epikriis.pdf"));
    d->SetMimeType(0, QStringLiteral("application/pdf"));
    d->SetContentType(0, QStringLiteral("EMBEDDED_BASE64"));
    d->SetSize(1024);
    d->SetDigestType(0, QStringLiteral("sha1"));
    d->SetDigestValue(0, QStringLiteral("qZk+NkcGgWq6PiVxeFDCbJzQ2J0="));
    d->SetAttributes(0, arrayOf<DataFileAttribute>(attribute(QStringLiteral("keel"), QStringLiteral("et"))));
    return d;
}

inline std::unique_ptr<SignedDocInfo> signedDoc() {
    auto doc = std::make_unique<SignedDocInfo>();
    doc->SetFormat(0, QStringLiteral("DIGIDOC-XML"));
    doc->SetVersion(0, QStringLiteral("1.3"));
    doc->SetDataFileInfo(0, arrayOf<DataFileInfo>(dataFile(QStringLiteral("D0")), dataFile(QStringLiteral("D1"))));
    doc->SetSignatureInfo(0, arrayOf<SignatureInfo>(signature()));
    return doc;
}

}  // namespace soap_fixtures
