#pragma once
// XML-schema date-time and decimal values. Each keeps the lexical text it was
// given, so a value read from a message is written back exactly as it came:
// no time-zone shift, no lost fraction digits, no rounding of long decimals.
// The empty text stands for "no value" and travels as a nil element.

#include <QDateTime>
#include <QString>

namespace tamme::identity::soap {

class TXSDateTime {
public:
    TXSDateTime() = default;
    // Throws SoapTypeError unless the text is an xsd:dateTime lexical form.
    static TXSDateTime fromLexical(const QString& text);
    // Milliseconds and the offset from UTC are kept; a local time gets its offset.
    static TXSDateTime fromDateTime(const QDateTime& moment);

    const QString& lexical() const { return m_lexical; }
    bool isEmpty() const { return m_lexical.isEmpty(); }
    // Invalid for the empty value; a text without a zone reads as local time.
    QDateTime toDateTime() const;

    bool operator==(const TXSDateTime&) const = default;

private:
    explicit TXSDateTime(QString lexical) : m_lexical(std::move(lexical)) {}
    QString m_lexical;
};

class TXSDecimal {
public:
    TXSDecimal() = default;
    // Throws SoapTypeError unless the text is an xsd:decimal lexical form.
    static TXSDecimal fromLexical(const QString& text);

    const QString& lexical() const { return m_lexical; }
    bool isEmpty() const { return m_lexical.isEmpty(); }

    bool operator==(const TXSDecimal&) const = default;

private:
    explicit TXSDecimal(QString lexical) : m_lexical(std::move(lexical)) {}
    QString m_lexical;
};

}  // namespace tamme::identity::soap
