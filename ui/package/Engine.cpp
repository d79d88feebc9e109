/*
 * Starts and stops the shared services of the UI framework and keeps the list of loaded packages.
 * The constructor installs the services as global instances, which the rest of the code reaches
 * through Get(). LoadPackage has Factory make an empty package, lets a load visitor fill it, and
 * only then lists it, publishes its display size and object table and runs two post-load walks.
 * Unload withdraws the tables and copies before deleting the package. A Factory must exist before
 * the first load, or LoadPackage returns null.
 */
#include "ui/package/detail/Engine.h"

#include <algorithm>

#include "engine/foundation/debug/DBG.h"
#include "ui/core/Core.h"
#include "ui/package/detail/Duplication.h"
#include "ui/package/detail/Factory.h"
#include "ui/package/detail/PackageVisitors.h"
#include "ui/package/detail/StringServer.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

QUARN_DEFINE_SINGLETON(Engine)
QUARN_DEFINE_SINGLETON(GenericObjectServer)
QUARN_DEFINE_TYPE_INFO(Engine, Singleton<Engine>)

Engine* Engine::s_pInstance = nullptr;

Engine::Engine() {
    CompleteRegistration();
    MemoryPoolImpl::PrimeAllPools();
    DisplayStack::SetInstance(new DisplayStack());
    // The main page stack is a member, so only its address is shared; the other services are heap
    // objects that the destructor deletes.
    PageStack::SetMainStack(&m_MainStack);
    TimingStrategyManager::SetInstance(new TimingStrategyManager());
    StringServer::SetInstance(new StringServer());
    GenericObjectServer::SetInstance(new GenericObjectServer());
    DuplicateAreaManager::SetInstance(new DuplicateAreaManager());
    MaterialManager::SetInstance(new MaterialManager());
    ActionServer::SetInstance(new ActionServer());
    // Goes through Get(), so the instance must be set first.
    ActionServer::Get()->RegisterDefaultActions();
}

Engine::~Engine() {
    delete ActionServer::Get();
    ActionServer::SetInstance(nullptr);
    delete GenericObjectServer::Get();
    GenericObjectServer::SetInstance(nullptr);
    delete DuplicateAreaManager::Get();
    DuplicateAreaManager::SetInstance(nullptr);
    delete DisplayStack::Get();
    DisplayStack::SetInstance(nullptr);
    // Detaches the stack only if it is still this engine's own; a stack set by someone else stays
    // in place.
    if (PageStack::GetMainStack() == &m_MainStack) PageStack::SetMainStack(nullptr);
    delete TimingStrategyManager::Get();
    TimingStrategyManager::SetInstance(nullptr);
    delete StringServer::Get();
    StringServer::SetInstance(nullptr);
    delete MaterialManager::Get();
    MaterialManager::SetInstance(nullptr);
}

Package* Engine::LoadPackage(const FileName* name, int32_t* error) { return LoadPackage(name, name, error); }

Package* Engine::LoadPackage(const FileName* base, const FileName* name, int32_t* error) {
    int32_t ignored = 0;
    // Lets the code below write the error without testing the pointer each time.
    if (!error) error = &ignored;
    Factory* factory = Factory::Get();
    Package* package = factory ? factory->CreatePackage() : nullptr;
    if (!package || !name) {
        delete package;
        return nullptr;
    }
    package->SetFileName(name->GetText().c_str());
    if (name->GetKind() == kFileKindTextPackage) {
        *error = kTextPackage;
        delete package;
        return nullptr;
    }
    // The visitor is given the packages loaded so far; the new one is not among them yet.
    BaseLoadVisitor* visitor = factory->CreateLoadVisitor(package, base, &m_Packages);
    if (!visitor) {
        *error = kNoLoadVisitor;
        delete package;
        return nullptr;
    }
    *error = static_cast<int32_t>(visitor->Open(name));
    if (*error == 0) {
        package->Accept(*visitor);
        visitor->Close();
        *error = static_cast<int32_t>(visitor->m_uiResult);
    }
    delete visitor;
    // A package that opens but fails while being read also ends here. It was never listed, so
    // Unload would refuse it and the cleanup is done by hand, copies first.
    if (*error != 0) {
        if (DuplicateAreaManager* manager = DuplicateAreaManager::Get()) {
            manager->ClearRequests();
            manager->ReleasePackageCopies(package);
        }
        delete package;
        return nullptr;
    }
    m_Packages.push_back(package);
    // The package loaded last decides the display size.
    if (DisplayStack* display = DisplayStack::Get())
        display->SetDisplaySize(static_cast<int16_t>(package->GetDisplayWidth()),
                                static_cast<int16_t>(package->GetDisplayHeight()));
    if (package->m_pGenericObjectTable && GenericObjectServer::Get())
        GenericObjectServer::Get()->AddTable(package->m_pGenericObjectTable);
    // The first walk covers the whole package before the second starts.
    PostLoadVisitor actions(1);
    package->Accept(actions);
    PostLoadVisitor callers(0);
    package->Accept(callers);
    return package;
}

Package* Engine::LoadPackageRelative(const FileName* base, const char* text, int32_t* error) {
    FileFactory* files = FileFactory::Get();
    FileName* name = files ? files->CreateFileName(1) : nullptr;
    if (!name) {
        DBG_fn_vError("quarn: no file factory to name the package \"%s\"\n", text ? text : "");
        if (error) *error = 2;
        return nullptr;
    }
    // A null text counts as empty. The name lives only for this call and is deleted whether or not
    // the load succeeds.
    name->SetRelative(base, text ? text : "");
    Package* package = LoadPackage(base, name, error);
    delete name;
    return package;
}

// Takes the caller's pointer by reference to null it, so a second call with the same variable is
// logged and ignored.
void Engine::Unload(Package*& package) {
    if (!package || std::find(m_Packages.begin(), m_Packages.end(), package) == m_Packages.end()) {
        DBG_fn_vError("quarn: unload of a package that is not loaded\n");
        return;
    }
    if (package->m_pStringTable && StringServer::Get()) StringServer::Get()->RemoveStringTable(package->m_pStringTable);
    if (package->m_pGenericObjectTable && GenericObjectServer::Get())
        GenericObjectServer::Get()->RemoveTable(package->m_pGenericObjectTable);
    Package* doomed = package;
    // Copies share elements with their sources, so they go before the package.
    if (DuplicateAreaManager* manager = DuplicateAreaManager::Get()) manager->ReleasePackageCopies(doomed);
    m_Packages.erase(std::remove(m_Packages.begin(), m_Packages.end(), doomed), m_Packages.end());
    delete doomed;
    package = nullptr;
}

void Engine::UnloadAll() {
    while (!m_Packages.empty()) {
        // A copy is passed because Unload erases from the list and nulls its argument. With A, B
        // and C loaded, the order is C, B, A.
        Package* last = m_Packages.back();
        Unload(last);
    }
}

}  // namespace quarn
