#include "identity/soap/XsdTypes.h"

#include "identity/soap/SoapError.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace tamme::identity::soap {

namespace {

bool matchesWhole(const QRegularExpression& pattern, const QString& text) {
    return pattern.match(text).hasMatch();
}

bool isDateTimeLexical(const QString& text) {
    // Year of four or more digits (no leading zero beyond four), optional fraction and zone.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^-?(?:[1-9][0-9]{4,}|[0-9]{4})-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])T)"
        R"((?:([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9](?:\.[0-9]+)?|24:00:00(?:\.0+)?))"
        R"((?:Z|[+-](?:(?:0[0-9]|1[0-3]):[0-5][0-9]|14:00))?$)"));
    return matchesWhole(pattern, text);
}

bool isDecimalLexical(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)$)"));
    return matchesWhole(pattern, text);
}

}  // namespace

TXSDateTime TXSDateTime::fromLexical(const QString& text) {
    if (!isDateTimeLexical(text))
        throw SoapTypeError(QStringLiteral("Vigane XML-skeemi kuupäev ja kellaaeg: \"%1\"").arg(text));
    return TXSDateTime(text);
}

TXSDateTime TXSDateTime::fromDateTime(const QDateTime& moment) {
    if (!moment.isValid())
        return {};
    // A fixed offset (Z for UTC) says the same instant as the zone did, and
    // the peer need not know our time-zone names. The text holds whole
    // minutes only: an offset with seconds (an old mean time) goes as UTC.
    const int offset = moment.offsetFromUtc();
    const bool inUtc = offset == 0 || offset % 60 != 0;
    const QDateTime fixed = inUtc ? moment.toUTC() : moment.toOffsetFromUtc(offset);
    return TXSDateTime(fixed.toString(Qt::ISODateWithMs));
}

QDateTime TXSDateTime::toDateTime() const {
    return isEmpty() ? QDateTime() : QDateTime::fromString(m_lexical, Qt::ISODateWithMs);
}

TXSDecimal TXSDecimal::fromLexical(const QString& text) {
    if (!isDecimalLexical(text))
        throw SoapTypeError(QStringLiteral("Vigane XML-skeemi kümnendarv: \"%1\"").arg(text));
    return TXSDecimal(text);
}

}  // namespace tamme::identity::soap
