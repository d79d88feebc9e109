#pragma once
// Base of the framework's services (engine, file factory, string server, ...):
// a run-time type of its own per service, so that CastTo answers on the
// service objects. Each is a root type named "Singleton<T>" (a template name,
// so none is found by name). Instance pointers are globals set by whoever
// creates the service.
//
// The type record of Singleton<T> is declared by QUARN_DECLARE_SINGLETON(T)
// in the service's header and defined by QUARN_DEFINE_SINGLETON(T) in the .cpp
// of the service (or, for a service not built yet, of the module
// that registers its record), so that it exists exactly once.
#include "ui/core/detail/Memory.h"
#include "ui/core/detail/TypeInfo.h"

namespace quarn {

template <class T>
class Singleton {
    QUARN_ROOT_TYPE_INFO(Singleton)
    QUARN_HOOK_OPERATORS()

public:
    Singleton() = default;
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;
    virtual const TypeInfo* GetTypeInfo() const { return &s_TypeInfo; }
    virtual Singleton* CastTo(const TypeInfo* type) { return type == &s_TypeInfo ? this : nullptr; }
    virtual const Singleton* CastTo(const TypeInfo* type) const { return const_cast<Singleton*>(this)->CastTo(type); }
    virtual ~Singleton() = default;
};

}  // namespace quarn

// In the header of a service, inside namespace quarn: the record exists (once).
#define QUARN_DECLARE_SINGLETON(T)                                                   \
    template <>                                                                      \
    ::quarn::TypeInfo::Description Singleton<T>::ObjectTypeInfo::s_Description;     \
    template <>                                                                      \
    Singleton<T>::ObjectTypeInfo Singleton<T>::s_TypeInfo;

#define QUARN_DEFINE_SINGLETON(T)                                                                     \
    template <>                                                                                       \
    ::quarn::TypeInfo::Description Singleton<T>::ObjectTypeInfo::s_Description = {                   \
        "Singleton<T>", nullptr, nullptr, nullptr, 0, 0, 0, 1, 0};                                   \
    template <>                                                                                       \
    Singleton<T>::ObjectTypeInfo Singleton<T>::s_TypeInfo{};
