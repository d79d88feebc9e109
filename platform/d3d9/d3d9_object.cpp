// Object bookkeeping of the Direct3D 9 layer: reference counts, the registry
// of live objects, call counts and injected failures.
#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/d3d9/detail/d3d9_internal.h"

namespace d3d9 {

// Keeps track of the layer's objects: who still refers to them, which are alive, and when they are
// deleted. External counts stand for the application's references and internal ones for the
// layer's own; an object that is not implicit is deleted once both reach zero. Objects inside a
// container pass their counting on to it, so it lives as long as a part is in use. The registry
// and the call book are created on first use and back the test functions. The mutex is recursive,
// so a thread that holds it can still create or destroy objects, which lock it again.
std::recursive_mutex& Mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

namespace {

struct Registry {
    std::set<Object*> live;
    uint64_t serial = 0;
};

Registry& Reg() {
    static Registry* registry = new Registry;  // outlives every static object
    return *registry;
}

}  // namespace

com_calls::CallBook& Book() {
    static com_calls::CallBook* book = new com_calls::CallBook;  // outlives every static object
    return *book;
}

// ---- Objects ------------------------------------------------------------------------------------
Object::Object(const char* kind_, Device* device_, Object* container_, bool implicit_)
    : kind(kind_), device(device_), container(container_), implicit(implicit_), external_(implicit_ ? 0 : 1) {
    Guard guard(Mutex());
    serial = ++Reg().serial;
    // A free-standing object holds an internal reference on its device for its whole life;
    // contained ones are covered by their container, implicit ones by AddExternal.
    if (device && !container && !implicit) static_cast<Object*>(device)->AddInternal();
    RegisterObject(this);
}

Object::~Object() {
    UnregisterObject(this);
    // The refund comes before the release, because dropping the last internal reference can delete
    // the device.
    if (videoBytes && device) device->RefundVideoMemory(videoBytes);
    if (device && !container && !implicit) static_cast<Object*>(device)->ReleaseInternal();
}

ULONG Object::AddExternal() {
    if (container) return container->AddExternal();
    ++external_;
    // An implicit object belongs to the device, so it holds the device only while the application
    // holds it; a permanent reference would keep both alive for ever.
    if (implicit && external_ == 1 && device) static_cast<Object*>(device)->AddInternal();
    return external_;
}

ULONG Object::ReleaseExternal() {
    if (container) return container->ReleaseExternal();
    if (external_ == 0) return 0;  // released more often than referenced: ignored
    // Kept in a local because this object may be gone by the time the count is returned.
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
    // Implicit objects are left out: their owner destroys them.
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
    if (!method) return;
    d3d9::Book().Fail(method, result, count, skip);
}

void ClearFailures() { d3d9::Book().ClearFailures(); }

uint64_t CallCount(const char* method) { return d3d9::Book().Count(method ? method : ""); }

void ClearCallCounts() { d3d9::Book().ClearCounts(); }

std::vector<LiveObject> LiveObjects() {
    Guard guard(Mutex());
    std::vector<LiveObject> objects;
    for (const d3d9::Object* object : Reg().live) {
        // A contained object answers with its container's count, so listing it would report the
        // same references twice.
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
