/*
 * Converts between schema values and XML elements for SOAP data. The writeValue overloads emit one
 * text element per value, and the readValue overloads consume the element the reader currently
 * stands on. Empty date-times and decimals are written as xsi:nil elements, and on reading, nil or
 * empty text turns back into the empty value. Reader errors become SoapTypeError through
 * throwIfBroken. requireRoot checks that the first element matches a registered class's name and
 * namespace before its properties are read.
 */
#include "identity/soap/SoapXml.h"

#include "identity/soap/SoapError.h"

namespace tamme::identity::soap::xml_detail {

namespace {

const QString& xsiNamespace() {
    static const QString ns = QString::fromLatin1(kXsiNamespace);
    return ns;
}

// After readElementText the reader stands on the end element, which still carries the element's
// name for the message.
[[noreturn]] void throwBadValue(const QXmlStreamReader& reader, const QString& text) {
    throw SoapTypeError(QStringLiteral("SOAP-elemendi %1 väärtus \"%2\" on vigane").arg(reader.name(), text));
}

// The element's text; a schema value of any type other than string has its
// surrounding white space collapsed away.
QString readTrimmedText(QXmlStreamReader& reader) {
    QString text;
    // Nil reads as empty text, which the date and decimal readers accept as the empty value, while
    // the int and bool readers reject it.
    readValue(reader, text);
    return text.trimmed();
}

// Characters that XML 1.0 cannot carry at all, not even as references.
bool isXmlChar(char32_t c) {
    // Excludes the surrogate range, U+FFFE, U+FFFF and every control character except tab, line
    // feed and carriage return.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

void requireXmlText(const QString& element, const QString& text) {
    const auto codePoints = text.toUcs4();
    for (const char32_t c : codePoints) {
        // The code point is printed as at least four hex digits, e.g. 0x1 gives U+0001.
        if (!isXmlChar(c))
            throw SoapTypeError(
                QStringLiteral("SOAP-elemendi %1 tekstis on märk, mida XML ei luba (U+%2)")
                    .arg(element)
                    .arg(static_cast<unsigned>(c), 4, 16, QLatin1Char('0')));
    }
}

}  // namespace

void writeValue(QXmlStreamWriter& writer, const QString& element, const QString& text) {
    // The check runs before the element is started, so nothing is written for a rejected text.
    requireXmlText(element, text);
    writer.writeTextElement(element, text);
}

void writeValue(QXmlStreamWriter& writer, const QString& element, std::int32_t number) {
    writer.writeTextElement(element, QString::number(number));
}

void writeValue(QXmlStreamWriter& writer, const QString& element, bool flag) {
    // Always writes the literal words; the reader also accepts 1 and 0.
    writer.writeTextElement(element, flag ? QStringLiteral("true") : QStringLiteral("false"));
}

void writeValue(QXmlStreamWriter& writer, const QString& element, const TXSDateTime& moment) {
    // An empty value is sent as nil because empty text is not a valid date-time lexical form.
    if (moment.isEmpty())
        writeNil(writer, element);
    else
        writer.writeTextElement(element, moment.lexical());
}

void writeValue(QXmlStreamWriter& writer, const QString& element, const TXSDecimal& number) {
    if (number.isEmpty())
        writeNil(writer, element);
    else
        writer.writeTextElement(element, number.lexical());
}

void writeNil(QXmlStreamWriter& writer, const QString& element) {
    writer.writeStartElement(element);
    writer.writeAttribute(xsiNamespace(), QStringLiteral("nil"), QStringLiteral("true"));
    writer.writeEndElement();
}

bool readNil(QXmlStreamReader& reader) {
    // Only "true" or "1" (trimmed) mean nil. Any other value, including "false", leaves the reader
    // on the start element for normal reading.
    const auto nil = reader.attributes().value(xsiNamespace(), QStringLiteral("nil")).trimmed();
    if (nil != QLatin1String("true") && nil != QLatin1String("1"))
        return false;
    // Consumes the whole element, including any content, so the reader ends past it just as
    // readElementText would.
    reader.skipCurrentElement();
    return true;
}

void readValue(QXmlStreamReader& reader, QString& text) {
    if (readNil(reader)) {
        text.clear();
        return;
    }
    text = reader.readElementText();
    // readElementText signals a problem such as a child element through the reader's error state
    // instead of throwing, so it is checked here.
    throwIfBroken(reader);
}

void readValue(QXmlStreamReader& reader, std::int32_t& number) {
    const QString text = readTrimmedText(reader);
    bool ok = false;
    // Fails on empty text and on values outside the int range, e.g. "2147483648" throws.
    const int value = text.toInt(&ok);
    if (!ok)
        throwBadValue(reader, text);
    number = value;
}

void readValue(QXmlStreamReader& reader, bool& flag) {
    const QString text = readTrimmedText(reader);
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        flag = true;
    else if (text == QLatin1String("false") || text == QLatin1String("0"))
        flag = false;
    else
        throwBadValue(reader, text);
}

void readValue(QXmlStreamReader& reader, TXSDateTime& moment) {
    const QString text = readTrimmedText(reader);
    // Empty or nil text gives the default-constructed, empty value, which writeValue sends back as
    // nil.
    moment = text.isEmpty() ? TXSDateTime() : TXSDateTime::fromLexical(text);
}

void readValue(QXmlStreamReader& reader, TXSDecimal& number) {
    const QString text = readTrimmedText(reader);
    number = text.isEmpty() ? TXSDecimal() : TXSDecimal::fromLexical(text);
}

void throwIfBroken(const QXmlStreamReader& reader) {
    // The reader's line number is included to locate the fault in the message.
    if (reader.hasError())
        throw SoapTypeError(QStringLiteral("Vigane SOAP-sõnum (rida %1): %2")
                                .arg(reader.lineNumber())
                                .arg(reader.errorString()));
}

void requireRoot(QXmlStreamReader& reader, const RemotableClassInfo& info) {
    const bool found = reader.readNextStartElement();
    // A malformed document reports its parse error rather than a misleading missing-element
    // message.
    throwIfBroken(reader);
    // Both the local name and the namespace URI must match the registered class.
    if (!found || reader.name() != info.name || reader.namespaceUri() != info.namespaceUri)
        throw SoapTypeError(QStringLiteral("SOAP-sõnumis pole oodatud elementi %1").arg(info.name));
}

}  // namespace tamme::identity::soap::xml_detail
