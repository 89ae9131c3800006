/*
 * Implements the two process-wide registries: one maps C++ types to the wire names of data classes
 * and array types, and the other holds declared service interfaces with their operations and
 * parameters. Each registry guards its vectors with its own mutex. Registration appends and throws
 * SoapTypeError on duplicates. Lookups hand back copies, so a caller never holds a reference into
 * a vector that another thread may grow. Property wire names and parameter names can only be
 * adjusted once the owning class or interface is registered.
 */
#include "identity/soap/SoapRegistry.h"

#include <algorithm>

namespace tamme::identity::soap {

namespace {

// List is a vector of class or array records, const or not.
template <class List>
auto findByType(List& list, std::type_index type) {
    // The auto return keeps the list's constness, so a non-const list yields a mutable iterator
    // that addExternalName writes through.
    return std::find_if(list.begin(), list.end(), [type](const auto& info) { return info.type == type; });
}

bool contains(const std::vector<QString>& names, const QString& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Falls back to the property's own name, e.g. "Code" with no entry stays "Code", while an entry
// {"Code","code"} yields "code"; the first matching entry wins.
QString RemotableClassInfo::externalName(const QString& property) const {
    const auto found = std::find_if(externalNames.begin(), externalNames.end(),
                                    [&property](const ExternalPropName& entry) { return entry.property == property; });
    return found == externalNames.end() ? property : found->externalName;
}

// Classes and arrays share one name space per namespace URI, so class "Person" and array "Person"
// in one namespace clash, while the same name under two URIs is allowed. Does not lock; callers
// already hold m_mutex, which is not recursive.
void TRemotableTypeRegistry::requireNameIsFree(const QString& namespaceUri, const QString& name) const {
    const auto sameName = [&](const auto& info) { return info.name == name && info.namespaceUri == namespaceUri; };
    if (std::any_of(m_classes.begin(), m_classes.end(), sameName) ||
        std::any_of(m_arrays.begin(), m_arrays.end(), sameName))
        throw SoapTypeError(QStringLiteral("SOAP-tüüp %1 on juba registreeritud").arg(name));
}

template <class Info>
void TRemotableTypeRegistry::addUnique(std::vector<Info>& list, Info info) {
    // Both checks and the append happen under one lock, so two threads registering the same name
    // cannot both pass the checks.
    const std::lock_guard lock(m_mutex);
    requireNameIsFree(info.namespaceUri, info.name);
    // Registering the same C++ type again under a different free name also throws.
    if (findByType(list, info.type) != list.end())
        throw SoapTypeError(QStringLiteral("SOAP-tüüp %1 on juba registreeritud").arg(info.name));
    list.push_back(std::move(info));
}

void TRemotableTypeRegistry::addClass(RemotableClassInfo info) {
    addUnique(m_classes, std::move(info));
}

void TRemotableTypeRegistry::addArray(ArrayTypeInfo info) {
    addUnique(m_arrays, std::move(info));
}

// The class must already be registered and must declare the property, otherwise this throws before
// anything changes.
void TRemotableTypeRegistry::addExternalName(std::type_index type, ExternalPropName name) {
    const std::lock_guard lock(m_mutex);
    const auto cls = findByType(m_classes, type);
    if (cls == m_classes.end())
        throw SoapTypeError(QStringLiteral("SOAP-klass pole registreeritud: %1").arg(name.property));
    if (!contains(cls->properties, name.property))
        throw SoapTypeError(QStringLiteral("SOAP-klassil %1 pole omadust %2").arg(cls->name, name.property));
    // Dropping an earlier entry first makes a repeated registration replace the old wire name, so
    // externalName finds exactly one entry per property.
    std::erase_if(cls->externalNames, [&name](const ExternalPropName& old) { return old.property == name.property; });
    cls->externalNames.push_back(std::move(name));
}

std::optional<RemotableClassInfo> TRemotableTypeRegistry::classInfo(std::type_index type) const {
    const std::lock_guard lock(m_mutex);
    const auto found = findByType(m_classes, type);
    return found == m_classes.end() ? std::nullopt : std::optional(*found);
}

// Calls classInfo, which takes the lock itself; locking here as well would deadlock the
// non-recursive mutex. The message uses type.name(), whose text is implementation-defined.
RemotableClassInfo TRemotableTypeRegistry::requireClass(std::type_index type) const {
    auto info = classInfo(type);
    if (!info)
        throw SoapTypeError(QStringLiteral("SOAP-klass pole registreeritud: %1").arg(QString::fromLatin1(type.name())));
    return std::move(*info);
}

std::optional<ArrayTypeInfo> TRemotableTypeRegistry::arrayInfo(std::type_index type) const {
    const std::lock_guard lock(m_mutex);
    const auto found = findByType(m_arrays, type);
    return found == m_arrays.end() ? std::nullopt : std::optional(*found);
}

std::vector<RemotableClassInfo> TRemotableTypeRegistry::classes() const {
    const std::lock_guard lock(m_mutex);
    // Copies the whole vector while locked, in registration order.
    return m_classes;
}

std::vector<ArrayTypeInfo> TRemotableTypeRegistry::arrays() const {
    const std::lock_guard lock(m_mutex);
    return m_arrays;
}

// The pointer refers into this object's own operations vector; since interfaceInfo returns copies,
// it stays valid only while the caller's copy lives unchanged.
const OperationInfo* InvokableInterfaceInfo::operation(const QString& operationName) const {
    const auto found = std::find_if(operations.begin(), operations.end(),
                                    [&operationName](const OperationInfo& op) { return op.name == operationName; });
    return found == operations.end() ? nullptr : &*found;
}

// Duplicates are detected by name only. The namespace and encoding arguments overwrite whatever
// the declaration already carried.
void TInvokableClassRegistry::RegisterInterface(InvokableInterfaceInfo declaration, const QString& namespaceUri,
                                                const QString& encoding) {
    const std::lock_guard lock(m_mutex);
    const auto sameName = [&declaration](const InvokableInterfaceInfo& info) { return info.name == declaration.name; };
    if (std::any_of(m_interfaces.begin(), m_interfaces.end(), sameName))
        throw SoapTypeError(QStringLiteral("SOAP-liides %1 on juba registreeritud").arg(declaration.name));
    declaration.namespaceUri = namespaceUri;
    declaration.encoding = encoding;
    m_interfaces.push_back(std::move(declaration));
}

// Does not lock; callers hold m_mutex. The returned reference is valid only while that lock is
// held and nothing is appended.
InvokableInterfaceInfo& TInvokableClassRegistry::requireInterface(const QString& interfaceName) {
    const auto found = std::find_if(m_interfaces.begin(), m_interfaces.end(),
                                    [&](const InvokableInterfaceInfo& info) { return info.name == interfaceName; });
    if (found == m_interfaces.end())
        throw SoapTypeError(QStringLiteral("SOAP-liides pole registreeritud: %1").arg(interfaceName));
    return *found;
}

void TInvokableClassRegistry::RegisterDefaultSOAPAction(const QString& interfaceName, const QString& action) {
    const std::lock_guard lock(m_mutex);
    // Replaces any earlier action; an unregistered interface throws.
    requireInterface(interfaceName).defaultSoapAction = action;
}

void TInvokableClassRegistry::RegisterParamInfo(const QString& interfaceName, const QString& operationName,
                                                const QString& paramName, const QString& externalName,
                                                const QString& arrayItemName) {
    const std::lock_guard lock(m_mutex);
    InvokableInterfaceInfo& info = requireInterface(interfaceName);
    const auto op = std::find_if(info.operations.begin(), info.operations.end(),
                                 [&](const OperationInfo& candidate) { return candidate.name == operationName; });
    if (op == info.operations.end())
        throw SoapTypeError(QStringLiteral("SOAP-liidesel %1 pole operatsiooni %2").arg(interfaceName, operationName));
    const auto param = std::find_if(op->params.begin(), op->params.end(),
                                    [&](const ParamInfo& candidate) { return candidate.name == paramName; });
    if (param == op->params.end())
        throw SoapTypeError(QStringLiteral("SOAP-operatsioonil %1 pole parameetrit %2").arg(operationName, paramName));
    // An empty argument leaves the current value, so passing an empty externalName sets only the
    // item name. A name once set cannot be reset to empty here.
    if (!externalName.isEmpty())
        param->externalName = externalName;
    if (!arrayItemName.isEmpty())
        param->arrayItemName = arrayItemName;
}

std::optional<InvokableInterfaceInfo> TInvokableClassRegistry::interfaceInfo(const QString& interfaceName) const {
    const std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_interfaces.begin(), m_interfaces.end(),
                                    [&](const InvokableInterfaceInfo& info) { return info.name == interfaceName; });
    // Returns a copy taken under the lock; later registrations do not change it.
    return found == m_interfaces.end() ? std::nullopt : std::optional(*found);
}

std::vector<InvokableInterfaceInfo> TInvokableClassRegistry::interfaces() const {
    const std::lock_guard lock(m_mutex);
    return m_interfaces;
}

TRemotableTypeRegistry& RemTypeRegistry() {
    // A function-local static is constructed once on first call, and the language makes that
    // initialisation thread-safe.
    static TRemotableTypeRegistry registry;
    return registry;
}

TInvokableClassRegistry& InvRegistry() {
    static TInvokableClassRegistry registry;
    return registry;
}

}  // namespace tamme::identity::soap
