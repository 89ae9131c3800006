#pragma once
// XML form of the registered SOAP data classes. A class is written as an
// element whose children are its properties in publish order, under their
// registered external names; optional properties only once set, array items
// as repeated elements named after the property, an absent date, decimal or
// object as an xsi:nil element. Reading sets each property whose element is
// present and passes over elements it does not know, as a newer service
// version may add them.
//
// Writing or reading a class that was never registered throws SoapTypeError,
// as does a malformed document or a value that is not of its property's type.

#include "identity/soap/Remotable.h"
#include "identity/soap/SoapRegistry.h"
#include "identity/soap/XsdTypes.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdint>
#include <memory>
#include <typeinfo>

namespace tamme::identity::soap {

inline constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// The object as the element `element` (no namespace), its properties as children.
template <class T>
void writeObject(QXmlStreamWriter& writer, const QString& element, const T& object);

// Reads the object whose start element the reader stands on, through its end element.
template <class T>
std::unique_ptr<T> readObject(QXmlStreamReader& reader);

// A whole document: the root element is the class's registered name in its namespace.
template <class T>
QByteArray toXml(const T& object);

template <class T>
std::unique_ptr<T> fromXml(const QByteArray& xml);

namespace xml_detail {

void writeValue(QXmlStreamWriter& writer, const QString& element, const QString& text);
void writeValue(QXmlStreamWriter& writer, const QString& element, std::int32_t number);
void writeValue(QXmlStreamWriter& writer, const QString& element, bool flag);
void writeValue(QXmlStreamWriter& writer, const QString& element, const TXSDateTime& moment);
void writeValue(QXmlStreamWriter& writer, const QString& element, const TXSDecimal& number);
void writeNil(QXmlStreamWriter& writer, const QString& element);

void readValue(QXmlStreamReader& reader, QString& text);
void readValue(QXmlStreamReader& reader, std::int32_t& number);
void readValue(QXmlStreamReader& reader, bool& flag);
void readValue(QXmlStreamReader& reader, TXSDateTime& moment);
void readValue(QXmlStreamReader& reader, TXSDecimal& number);
// True, with the element consumed, when the current element is marked xsi:nil.
bool readNil(QXmlStreamReader& reader);
void throwIfBroken(const QXmlStreamReader& reader);
void requireRoot(QXmlStreamReader& reader, const RemotableClassInfo& info);

template <class T>
void writeValue(QXmlStreamWriter& writer, const QString& element, const std::unique_ptr<T>& object) {
    if (object)
        writeObject(writer, element, *object);
    else
        writeNil(writer, element);
}

template <class T>
void writeValue(QXmlStreamWriter& writer, const QString& element, const RemotableArray<T>& items) {
    for (const auto& item : items)
        writeValue(writer, element, item);
}

template <class T>
void writeField(QXmlStreamWriter& writer, const QString& element, const OptionalProperty<T>& property) {
    if (property.specified)
        writeValue(writer, element, property.value);
}

template <class T>
void writeField(QXmlStreamWriter& writer, const QString& element, const T& required) {
    writeValue(writer, element, required);
}

template <class T>
void readValue(QXmlStreamReader& reader, std::unique_ptr<T>& object) {
    object = readNil(reader) ? nullptr : readObject<T>(reader);
}

template <class T>
void readValue(QXmlStreamReader& reader, RemotableArray<T>& items) {
    std::unique_ptr<T> item;
    readValue(reader, item);
    items.push_back(std::move(item));
}

template <class T>
void readField(QXmlStreamReader& reader, OptionalProperty<T>& property) {
    readValue(reader, property.value);
    property.specified = true;
}

template <class T>
void readField(QXmlStreamReader& reader, T& required) {
    readValue(reader, required);
}

template <class T>
void writeProperties(QXmlStreamWriter& writer, const RemotableClassInfo& info, const T& object) {
    T::eachProperty(object, [&](const char* property, const auto& field) {
        writeField(writer, info.externalName(QString::fromLatin1(property)), field);
    });
}

// Hands the current child element to the property it names; false if none does.
template <class T>
bool readProperty(QXmlStreamReader& reader, const RemotableClassInfo& info, T& object) {
    bool known = false;
    T::eachProperty(object, [&](const char* property, auto& field) {
        if (!known && reader.name() == info.externalName(QString::fromLatin1(property))) {
            known = true;
            readField(reader, field);
        }
    });
    return known;
}

}  // namespace xml_detail

template <class T>
void writeObject(QXmlStreamWriter& writer, const QString& element, const T& object) {
    const RemotableClassInfo info = RemTypeRegistry().requireClass(typeid(T));
    writer.writeStartElement(element);
    xml_detail::writeProperties(writer, info, object);
    writer.writeEndElement();
}

template <class T>
std::unique_ptr<T> readObject(QXmlStreamReader& reader) {
    const RemotableClassInfo info = RemTypeRegistry().requireClass(typeid(T));
    auto object = std::make_unique<T>();
    while (reader.readNextStartElement()) {
        if (!xml_detail::readProperty(reader, info, *object))
            reader.skipCurrentElement();
    }
    xml_detail::throwIfBroken(reader);
    return object;
}

template <class T>
QByteArray toXml(const T& object) {
    const RemotableClassInfo info = RemTypeRegistry().requireClass(typeid(T));
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartDocument();
    writer.writeNamespace(info.namespaceUri, QStringLiteral("ns1"));
    writer.writeNamespace(QString::fromLatin1(kXsiNamespace), QStringLiteral("xsi"));
    writer.writeStartElement(info.namespaceUri, info.name);
    xml_detail::writeProperties(writer, info, object);
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

template <class T>
std::unique_ptr<T> fromXml(const QByteArray& xml) {
    const RemotableClassInfo info = RemTypeRegistry().requireClass(typeid(T));
    QXmlStreamReader reader(xml);
    xml_detail::requireRoot(reader, info);
    auto object = readObject<T>(reader);
    while (!reader.atEnd())
        reader.readNext();
    xml_detail::throwIfBroken(reader);
    return object;
}

}  // namespace tamme::identity::soap
