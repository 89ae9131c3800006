#include "db/embedded/CodePage.h"

#include "db/embedded/ServerErrors.h"

namespace tamme::db::embedded::codepage {

namespace {

// Bytes 0x80 to 0xFF of code page 1257 as Unicode; 0 where it defines none.
constexpr char16_t kUpperHalf[128] = {
    0x20AC, 0, 0x201A, 0, 0x201E, 0x2026, 0x2020, 0x2021,
    0, 0x2030, 0, 0x2039, 0, 0x00A8, 0x02C7, 0x00B8,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0, 0x2122, 0, 0x203A, 0, 0x00AF, 0x02DB, 0,
    0x00A0, 0, 0x00A2, 0x00A3, 0x00A4, 0, 0x00A6, 0x00A7,
    0x00D8, 0x00A9, 0x0156, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00C6,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00F8, 0x00B9, 0x0157, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00E6,
    0x0104, 0x012E, 0x0100, 0x0106, 0x00C4, 0x00C5, 0x0118, 0x0112,
    0x010C, 0x00C9, 0x0179, 0x0116, 0x0122, 0x0136, 0x012A, 0x013B,
    0x0160, 0x0143, 0x0145, 0x00D3, 0x014C, 0x00D5, 0x00D6, 0x00D7,
    0x0172, 0x0141, 0x015A, 0x016A, 0x00DC, 0x017B, 0x017D, 0x00DF,
    0x0105, 0x012F, 0x0101, 0x0107, 0x00E4, 0x00E5, 0x0119, 0x0113,
    0x010D, 0x00E9, 0x017A, 0x0117, 0x0123, 0x0137, 0x012B, 0x013C,
    0x0161, 0x0144, 0x0146, 0x00F3, 0x014D, 0x00F5, 0x00F6, 0x00F7,
    0x0173, 0x0142, 0x015B, 0x016B, 0x00FC, 0x017C, 0x017E, 0x02D9,
};

QString codePoint(QChar c)
{
    return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

std::optional<unsigned char> byteOf(QChar c)
{
    if (c.unicode() < 0x80)
        return static_cast<unsigned char>(c.unicode());
    for (int i = 0; i < 128; ++i)
        if (kUpperHalf[i] == c.unicode())
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

std::optional<QChar> characterOf(unsigned char byte)
{
    if (byte < 0x80)
        return QChar(byte);
    const char16_t c = kUpperHalf[byte - 0x80];
    return c ? std::optional<QChar>(QChar(c)) : std::nullopt;
}

void requireHeld(QStringView text, const QString& what)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80 && !byteOf(c))
            refuseConstruct(QStringLiteral("%1 with the character %2 (%3), which code page 1257 of varchar does not have")
                                .arg(what, QString(c), codePoint(c)));
}

QByteArray encoded(QStringView text)
{
    requireHeld(text, QStringLiteral("a text made bytes"));
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes.append(char(*byteOf(c)));
    return bytes;
}

QString decoded(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char b : bytes) {
        const std::optional<QChar> c = characterOf(static_cast<unsigned char>(b));
        if (!c)
            refuseConstruct(QStringLiteral("bytes made varchar with the byte 0x%1, which code page 1257 does not define")
                                .arg(QString::number(static_cast<unsigned char>(b), 16).toUpper()));
        text.append(*c);
    }
    return text;
}

}  // namespace tamme::db::embedded::codepage
