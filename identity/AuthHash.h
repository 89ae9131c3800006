#pragma once
// Hashes that an identity session starts from.

#include <QByteArray>
#include <QString>

namespace tamme::identity {

// SHA-256 of the UTF-8 text of a fresh random GUID in its braced, upper-case
// form; raises "GUID loomine ebaõnnestus" when no GUID could be made.
QByteArray newAuthenticationHash();
// The same from a given GUID text, so the derivation can be checked.
QByteArray authenticationHashOf(const QString& guidText);

// Raises "Toetatud hashtype väärtused on SHA256, SHA384, SHA512" for any other
// type (the names are case-sensitive).
void checkHashType(const QString& hashType);
// Bytes of a digest of the type; the type must have passed checkHashType.
int digestBytes(const QString& hashType);

// Bytes of a hexadecimal text (either letter case); raises "Pole hexadecimal"
// for a character that is no hexadecimal digit, and refuses an odd count.
QByteArray bytesOfHex(const QString& hex);

}  // namespace tamme::identity
