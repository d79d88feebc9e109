#pragma once
// The framework engine: the root of the framework. Its construction
// completes the class registration and makes the framework's services; it
// keeps the loaded packages, and is the one place that loads packages from
// files and unloads them.
#include <cstdint>

#include "ui/core/Core.h"
#include "ui/package/detail/Package.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

class Engine;
QUARN_DECLARE_SINGLETON(Engine)

class Engine : public Singleton<Engine> {
    QUARN_TYPE_INFO(Engine, Singleton<Engine>)

public:
    // Load codes beside the loader's (0 loaded, 2 cannot open, 3 damaged,
    // 4 tag, 5 version, 6 byte-order marker).
    static constexpr int32_t kNoLoadVisitor = 1;
    static constexpr int32_t kTextPackage = 7;

    // Completes the registration, primes the recurrent pools and makes the
    // display stack, timing-strategy manager, string server, generic-object
    // server, duplication manager, material manager and action server (with
    // its built-in actions), each into its instance pointer.
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    // Destroys the services it made and clears their pointers. Packages
    // still loaded are the caller's to unload first.
    ~Engine() override;

    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    Singleton<Engine>* CastTo(const TypeInfo* type) override {
        return type == &s_TypeInfo ? this : Singleton<Engine>::CastTo(type);
    }

    // LoadPackage(name, name, error).
    virtual Package* LoadPackage(const FileName* name, int32_t* error);
    // The new package, appended to the list, or none with the code in
    // `error`; a failed load leaves the list and the display size as they
    // were. None without touching `error` when no package can be made.
    virtual Package* LoadPackage(const FileName* base, const FileName* name, int32_t* error);
    // Loads the file named by `text` relative to `base`.
    virtual Package* LoadPackageRelative(const FileName* base, const char* text, int32_t* error);
    // Takes the package's string table out of the string server, releases
    // the copies its load made, destroys it, takes it off the list and
    // clears the reference. None or a package
    // not in the list: nothing but a message.
    virtual void Unload(Package*& package);
    // Unload of the newest package until none is left.
    virtual void UnloadAll();

    // Display stack 0, the main stack: published to the widgets
    // (PageStack::GetMainStack) for as long as the engine lives.
    PageStack& GetMainStack() { return m_MainStack; }

    PackageList& GetPackages() { return m_Packages; }
    uint32_t GetPackageCount() const { return static_cast<uint32_t>(m_Packages.size()); }

    int32_t m_iScreenWidth = 640;
    int32_t m_iScreenHeight = 480;

    static Engine* Get() { return s_pInstance; }
    static void SetInstance(Engine* engine) { s_pInstance = engine; }

private:
    PackageList m_Packages;
    PageStack m_MainStack{1, 1};
    static Engine* s_pInstance;
};

// Services of package loading the engine makes (Duplication.h, Package.h).
class DuplicateAreaManager;
class GenericObjectServer;

}  // namespace quarn
