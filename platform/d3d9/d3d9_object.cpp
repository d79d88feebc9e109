// Object bookkeeping of the Direct3D 9 layer: reference counts, the registry
// of live objects, call counts and injected failures.
#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/d3d9/d3d9_internal.h"

namespace d3d9 {

std::recursive_mutex& Mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {

struct Injection {
    std::string key;
    HRESULT result;
    unsigned count;
    unsigned skip;
};

struct Registry {
    std::vector<CallSite*> sites;
    std::vector<Injection> injections;
    std::set<Object*> live;
    uint64_t serial = 0;
};

// The call sites have a lock of their own: a site is made on the first call
// of its method, possibly while another thread holds the layer's lock.
std::mutex& SitesMutex() {
    static std::mutex mutex;
    return mutex;
}

Registry& Reg() {
    static Registry* registry = new Registry;  // outlives every static object
    return *registry;
}

std::atomic<bool> g_injecting{false};

bool Matches(const std::string& key, const CallSite& site) {
    return key == site.name || key == site.method;
}

}  // namespace

CallSite::CallSite(const char* fullName) : name(fullName), method(fullName) {
    if (const char* colon = std::strstr(fullName, "::")) method = colon + 2;
    std::lock_guard<std::mutex> guard(SitesMutex());
    Reg().sites.push_back(this);
}

HRESULT Enter(CallSite& site) {
    site.count.fetch_add(1, std::memory_order_relaxed);
    if (!g_injecting.load(std::memory_order_acquire)) return D3D_OK;
    Guard guard(Mutex());
    auto& injections = Reg().injections;
    for (auto it = injections.begin(); it != injections.end(); ++it) {
        if (!Matches(it->key, site)) continue;
        if (it->skip > 0) {
            --it->skip;
            return D3D_OK;
        }
        const HRESULT result = it->result;
        if (--it->count == 0) injections.erase(it);
        if (injections.empty()) g_injecting.store(false, std::memory_order_release);
        return result;
    }
    return D3D_OK;
}

// ---- Objects ------------------------------------------------------------------------------------
Object::Object(const char* kind_, Device* device_, Object* container_, bool implicit_)
    : kind(kind_), device(device_), container(container_), implicit(implicit_), external_(implicit_ ? 0 : 1) {
    Guard guard(Mutex());
    serial = ++Reg().serial;
    if (device && !container && !implicit) static_cast<Object*>(device)->AddInternal();
    RegisterObject(this);
}

Object::~Object() {
    UnregisterObject(this);
    if (videoBytes && device) device->RefundVideoMemory(videoBytes);
    if (device && !container && !implicit) static_cast<Object*>(device)->ReleaseInternal();
}

ULONG Object::AddExternal() {
    if (container) return container->AddExternal();
    ++external_;
    if (implicit && external_ == 1 && device) static_cast<Object*>(device)->AddInternal();
    return external_;
}

ULONG Object::ReleaseExternal() {
    if (container) return container->ReleaseExternal();
    if (external_ == 0) return 0;  // released more often than referenced: ignored
    const ULONG left = --external_;
    if (left == 0) {
        if (implicit) {
            if (device) static_cast<Object*>(device)->ReleaseInternal();  // may delete the owner and this
        } else {
            ++internal_;  // stays alive while it drops what it holds
            LastExternalGone();
            --internal_;
            DeleteIfDead();
        }
    }
    return left;
}

void Object::AddInternal() {
    if (container) return container->AddInternal();
    ++internal_;
}

void Object::ReleaseInternal() {
    if (container) return container->ReleaseInternal();
    if (internal_ > 0) --internal_;
    DeleteIfDead();
}

ULONG Object::External() const { return container ? container->External() : external_; }

void Object::DeleteIfDead() {
    if (!implicit && external_ == 0 && internal_ == 0) delete this;
}

void RegisterObject(Object* object) { Reg().live.insert(object); }
std::vector<Object*> AllObjects() {
    Guard guard(Mutex());
    return {Reg().live.begin(), Reg().live.end()};
}

void UnregisterObject(Object* object) {
    Guard guard(Mutex());
    Reg().live.erase(object);
}

}  // namespace d3d9

// ---- Test side ----------------------------------------------------------------------------------------
namespace d3d9_testing {

using d3d9::Guard;
using d3d9::Mutex;
using d3d9::Reg;

void FailCall(const char* method, HRESULT result, unsigned count, unsigned skip) {
    if (!method || count == 0) return;
    Guard guard(Mutex());
    Reg().injections.push_back({method, result, count, skip});
    d3d9::g_injecting.store(true, std::memory_order_release);
}

void ClearFailures() {
    Guard guard(Mutex());
    Reg().injections.clear();
    d3d9::g_injecting.store(false, std::memory_order_release);
}

uint64_t CallCount(const char* method) {
    std::lock_guard<std::mutex> guard(d3d9::SitesMutex());
    uint64_t total = 0;
    const std::string key = method ? method : "";
    for (const d3d9::CallSite* site : Reg().sites)
        if (d3d9::Matches(key, *site)) total += site->count.load(std::memory_order_relaxed);
    return total;
}

void ClearCallCounts() {
    std::lock_guard<std::mutex> guard(d3d9::SitesMutex());
    for (d3d9::CallSite* site : Reg().sites) site->count.store(0, std::memory_order_relaxed);
}

std::vector<LiveObject> LiveObjects() {
    Guard guard(Mutex());
    std::vector<LiveObject> objects;
    for (const d3d9::Object* object : Reg().live) {
        if (object->container || object->External() == 0) continue;
        objects.push_back({object->kind, object->Describe(), object->External(), object->serial});
    }
    std::sort(objects.begin(), objects.end(),
              [](const LiveObject& a, const LiveObject& b) { return a.serial < b.serial; });
    return objects;
}

size_t LiveObjectCount() { return LiveObjects().size(); }

std::string LeakReport() {
    std::ostringstream text;
    for (const LiveObject& object : LiveObjects())
        text << "#" << object.serial << " " << object.kind << " (" << object.description << "), "
             << object.references << (object.references == 1 ? " reference\n" : " references\n");
    return text.str();
}

}  // namespace d3d9_testing
