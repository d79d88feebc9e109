#pragma once
// The framework engine: the root of the framework that loads and unloads
// packages. Only its type record is here; its behaviour comes with package
// loading.
#include "ui/core/Singleton.h"
#include "ui/core/TypeInfo.h"

namespace quarn {

class Engine;
QUARN_DECLARE_SINGLETON(Engine)

class Engine : public Singleton<Engine> {
    QUARN_TYPE_INFO(Engine, Singleton<Engine>)

public:
    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    Singleton<Engine>* CastTo(const TypeInfo* type) override {
        return type == &s_TypeInfo ? this : Singleton<Engine>::CastTo(type);
    }
};

// Services of package loading whose classes come later; their singleton
// type records are registered already.
class DuplicateAreaManager;
class GenericObjectServer;

}  // namespace quarn
