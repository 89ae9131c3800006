#pragma once
// The characters of char, varchar and text under the database's collation,
// Estonian_CI_AS: those of code page 1257, one byte each. A character the
// code page lacks becomes '?' or a letter of the code page's own choosing on
// the server (its best fit), which its documentation does not list: the
// engine refuses such a character by name where the server would change it,
// instead of keeping or guessing it.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace tamme::db::embedded::codepage {

// The code page's byte of a character; none when the code page lacks it.
std::optional<unsigned char> byteOf(QChar c);
// The character of a byte; none for the few bytes the code page leaves undefined.
std::optional<QChar> characterOf(unsigned char byte);

// The text as it is kept in a varchar: refused by name (40517) when a
// character is none of the code page's; what: how the text came there.
void requireHeld(QStringView text, const QString& what);

// varchar's bytes of a text the code page holds, and the text of bytes
// (refused by name for a byte the code page leaves undefined).
QByteArray encoded(QStringView text);
QString decoded(const QByteArray& bytes);

}  // namespace tamme::db::embedded::codepage
