#pragma once
// The process's record of SOAP types: data classes with their wire names,
// array types, and invokable interfaces with their operations. Registration
// happens at start-up; lookups may come from any thread.

#include "identity/soap/Remotable.h"
#include "identity/soap/SoapError.h"

#include <QString>

#include <mutex>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace tamme::identity::soap {

// Base of the service interfaces that a SOAP client can stand behind.
class IInvokable {
public:
    virtual ~IInvokable() = default;
};

struct ExternalPropName {
    QString property;
    QString externalName;
    bool operator==(const ExternalPropName&) const = default;
};

struct RemotableClassInfo {
    std::type_index type = typeid(void);
    QString name;
    QString namespaceUri;
    std::vector<QString> properties;  // publish order
    std::vector<ExternalPropName> externalNames;

    // The element name of a property on the wire.
    QString externalName(const QString& property) const;
};

struct ArrayTypeInfo {
    std::type_index type = typeid(void);
    std::type_index itemType = typeid(void);
    QString name;
    QString namespaceUri;
};

class TRemotableTypeRegistry {
public:
    // T is a TRemotable with a static eachProperty().
    template <class T>
    void RegisterXSClass(const QString& namespaceUri, const QString& name) {
        addClass(RemotableClassInfo{typeid(T), name, namespaceUri, propertyNamesOf<T>(), {}});
    }

    template <class Array>
    void RegisterXSInfo(const QString& namespaceUri, const QString& name) {
        using Item = typename Array::value_type::element_type;
        addArray(ArrayTypeInfo{typeid(Array), typeid(Item), name, namespaceUri});
    }

    // The class must be registered and have the property.
    template <class T>
    void RegisterExternalPropName(const QString& property, const QString& externalName) {
        addExternalName(typeid(T), ExternalPropName{property, externalName});
    }

    std::optional<RemotableClassInfo> classInfo(std::type_index type) const;
    // Throws SoapTypeError when the class was never registered.
    RemotableClassInfo requireClass(std::type_index type) const;
    std::optional<ArrayTypeInfo> arrayInfo(std::type_index type) const;

    // In registration order.
    std::vector<RemotableClassInfo> classes() const;
    std::vector<ArrayTypeInfo> arrays() const;

private:
    template <class T>
    static std::vector<QString> propertyNamesOf() {
        std::vector<QString> names;
        const T probe;
        T::eachProperty(probe, [&names](const char* property, const auto&) { names.push_back(QString::fromLatin1(property)); });
        return names;
    }

    template <class Info>
    void addUnique(std::vector<Info>& list, Info info);
    void addClass(RemotableClassInfo info);
    void addArray(ArrayTypeInfo info);
    void addExternalName(std::type_index type, ExternalPropName name);
    void requireNameIsFree(const QString& namespaceUri, const QString& name) const;

    mutable std::mutex m_mutex;
    std::vector<RemotableClassInfo> m_classes;
    std::vector<ArrayTypeInfo> m_arrays;
};

enum class ParamDirection { In, Out, InOut, Result };

struct ParamInfo {
    QString name;
    QString typeName;  // "string", "int", "boolean" or a registered type's name
    ParamDirection direction = ParamDirection::In;
    QString externalName;   // empty: travels under its own name
    QString arrayItemName;  // empty: items are named after the array type's item class

    QString wireName() const { return externalName.isEmpty() ? name : externalName; }
    bool operator==(const ParamInfo&) const = default;
};

struct OperationInfo {
    QString name;
    std::vector<ParamInfo> params;
};

struct InvokableInterfaceInfo {
    QString name;
    QString guid;
    std::vector<OperationInfo> operations;
    QString namespaceUri;
    QString encoding;
    std::optional<QString> defaultSoapAction;

    const OperationInfo* operation(const QString& operationName) const;
};

class TInvokableClassRegistry {
public:
    void RegisterInterface(InvokableInterfaceInfo declaration, const QString& namespaceUri, const QString& encoding);
    void RegisterDefaultSOAPAction(const QString& interfaceName, const QString& action);
    // Names an operation's parameter on the wire and the items of an array parameter.
    void RegisterParamInfo(const QString& interfaceName, const QString& operationName, const QString& paramName,
                           const QString& externalName, const QString& arrayItemName = QString());

    std::optional<InvokableInterfaceInfo> interfaceInfo(const QString& interfaceName) const;
    std::vector<InvokableInterfaceInfo> interfaces() const;

private:
    InvokableInterfaceInfo& requireInterface(const QString& interfaceName);

    mutable std::mutex m_mutex;
    std::vector<InvokableInterfaceInfo> m_interfaces;
};

TRemotableTypeRegistry& RemTypeRegistry();
TInvokableClassRegistry& InvRegistry();

}  // namespace tamme::identity::soap
