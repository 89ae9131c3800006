#pragma once
// Base of the SOAP data classes and the building blocks of their properties.
//
// A data object owns everything its properties refer to: nested objects and
// array items are held by std::unique_ptr, so replacing a value frees the old
// one and no object can sit in two places. Objects are created with
// std::make_unique and handed over by moving the pointer.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tamme::identity::soap {

class TRemotable {
public:
    TRemotable() { ++s_live; }
    virtual ~TRemotable() { --s_live; }
    TRemotable(const TRemotable&) = delete;
    TRemotable& operator=(const TRemotable&) = delete;

    // Objects alive in the process; lets a caller check that a tree of
    // objects was freed whole.
    static std::int64_t liveInstances() { return s_live.load(); }

private:
    static inline std::atomic<std::int64_t> s_live{0};
};

// A property that may be absent from a message: written only once it has been
// set (even to the empty value); reading a message sets it for each element present.
template <class T>
struct OptionalProperty {
    T value{};
    bool specified = false;

    void set(T newValue) {
        value = std::move(newValue);
        specified = true;
    }
};

// An array property: its items travel as repeated elements named after the property.
template <class T>
using RemotableArray = std::vector<std::unique_ptr<T>>;

}  // namespace tamme::identity::soap

// The accessor family of one property. The setters keep the property-index
// argument of the published interface; it carries nothing and is ignored.

// Optional text, number, date, decimal or array.
#define TAMME_SOAP_OPTIONAL(Type, Name)                                                                  \
public:                                                                                                  \
    const Type& Name() const { return F##Name.value; }                                                   \
    void Set##Name(int /*Index*/, Type Value) { F##Name.set(std::move(Value)); }                         \
    bool Name##_Specified(int /*Index*/) const { return F##Name.specified; }                             \
                                                                                                         \
private:                                                                                                 \
    ::tamme::identity::soap::OptionalProperty<Type> F##Name;

// Optional nested object, owned by this one.
#define TAMME_SOAP_OPTIONAL_OBJECT(Class, Name)                                                          \
public:                                                                                                  \
    const Class* Name() const { return F##Name.value.get(); }                                            \
    Class* Name() { return F##Name.value.get(); }                                                        \
    void Set##Name(int /*Index*/, std::unique_ptr<Class> Value) { F##Name.set(std::move(Value)); }       \
    bool Name##_Specified(int /*Index*/) const { return F##Name.specified; }                             \
                                                                                                         \
private:                                                                                                 \
    ::tamme::identity::soap::OptionalProperty<std::unique_ptr<Class>> F##Name;

// Required value, always written; a new object holds the type's zero value.
#define TAMME_SOAP_REQUIRED(Type, Name)                                                                  \
public:                                                                                                  \
    const Type& Name() const { return F##Name; }                                                         \
    void Set##Name(Type Value) { F##Name = std::move(Value); }                                           \
                                                                                                         \
private:                                                                                                 \
    Type F##Name{};
