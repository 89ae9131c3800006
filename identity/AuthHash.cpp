#include "identity/AuthHash.h"

#include "identity/IdentityErrors.h"

#include <QCryptographicHash>
#include <QUuid>

#include <algorithm>

namespace tamme::identity {

QByteArray authenticationHashOf(const QString& guidText) {
    return QCryptographicHash::hash(guidText.toUtf8(), QCryptographicHash::Sha256);
}

QByteArray newAuthenticationHash() {
    const QUuid guid = QUuid::createUuid();
    if (guid.isNull())
        throw IdentityError(QStringLiteral("GUID loomine ebaõnnestus"));
    return authenticationHashOf(guid.toString(QUuid::WithBraces).toUpper());
}

void checkHashType(const QString& hashType) {
    if (hashType != QLatin1String("SHA256") && hashType != QLatin1String("SHA384") &&
        hashType != QLatin1String("SHA512"))
        throw IdentityError(QStringLiteral("Toetatud hashtype väärtused on SHA256, SHA384, SHA512"));
}

int digestBytes(const QString& hashType) {
    if (hashType == QLatin1String("SHA384"))
        return 48;
    if (hashType == QLatin1String("SHA512"))
        return 64;
    return 32;
}

QByteArray bytesOfHex(const QString& hex) {
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if (!std::all_of(hex.begin(), hex.end(), isHexDigit))
        throw IdentityError(QStringLiteral("Pole hexadecimal"));
    if (hex.size() % 2 != 0)
        throw IdentityError(QStringLiteral("Räsis on paaritu arv kuueteistkümnendnumbreid"));
    return QByteArray::fromHex(hex.toLatin1());
}

}  // namespace tamme::identity
