#pragma once
// The cipher of the login data that our programs hand each other on the
// command line (-U/-P with -CPT). AES in 8-bit cipher feedback under a key
// hashed from a pass phrase shared by every program of the family; the
// result is Base64 text. Equal texts always give equal cipher texts.
//
// The pass phrase is a setting, [Turve] LOGIN_KRYPTO_VOTI in
// config.properties, never part of the code; without it the calls with a
// non-empty text raise an error.

#include <QString>

namespace tamme {

class TDCPCrypt {
public:
    enum class Hash { SHA1, SHA256 };

    static QString KrypteeriSHA1(const QString& Krypteeritav);
    static QString KrypteeriSHA256(const QString& Krypteeritav);
    static QString DeKrypteeriSHA1(const QString& DeKrypteeritav);
    static QString DeKrypteeriSHA256(const QString& DeKrypteeritav);

    // The same with the pass phrase given.
    static QString Krypteeri(const QString& text, Hash hash, const QString& passPhrase);
    // Text that is not Base64 decrypts without an error into meaningless text.
    static QString DeKrypteeri(const QString& text, Hash hash, const QString& passPhrase);

    // The pass phrase from the settings file; throws when it is not set.
    static QString passPhrase();

    TDCPCrypt() = delete;
};

}  // namespace tamme
