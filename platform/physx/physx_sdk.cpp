// The SDK object: one per process, its parameters and its scenes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/physx/detail/physx_internal.h"

namespace physx_layer {

namespace {

// Holds the one Sdk that callers share. The first successful NxCreatePhysicsSDK builds it, later
// calls add to its reference count and return the same pointer, and the release() that drops the
// last reference destroys it and sets this back to null, so a later create starts afresh.
Sdk* g_sdk = nullptr;  // guarded by LogMutex

std::string DescText(const NxPhysicsSDKDesc& desc) {
    std::string text = "{";
    Append(text, desc.hwPageSize); text += ", ";
    Append(text, desc.hwMaxPages); text += ", ";
    Append(text, desc.hwConvexMax); text += ", ";
    Append(text, desc.flags);
    return text + "}";
}

}  // namespace

// Null until an Sdk is created and again after the last release. The mutex is recursive, so a
// thread that already holds it can call this. No reference is added for the caller.
Sdk* CurrentSdk() {
    std::lock_guard<std::recursive_mutex> guard(LogMutex());
    return g_sdk;
}

Sdk::Sdk(NxUserAllocator* userAllocator, NxUserOutputStream* outputStream, const NxPhysicsSDKDesc& sdkDesc)
    : allocator(userAllocator), output(outputStream), desc(sdkDesc) {
    // Any parameter not set below starts at zero.
    std::fill(std::begin(parameters), std::end(parameters), 0.0f);
    parameters[NX_SKIN_WIDTH] = 0.025f;
    // The sleep thresholds are stored squared: 0.15 becomes 0.0225 and 0.14 becomes 0.0196.
    parameters[NX_DEFAULT_SLEEP_LIN_VEL_SQUARED] = 0.15f * 0.15f;
    parameters[NX_DEFAULT_SLEEP_ANG_VEL_SQUARED] = 0.14f * 0.14f;
    parameters[NX_BOUNCE_THRESHOLD] = -2.0f;
    parameters[NX_DYN_FRICT_SCALING] = 1.0f;
    parameters[NX_STA_FRICT_SCALING] = 1.0f;
    parameters[NX_MAX_ANGULAR_VELOCITY] = 7.0f;
    parameters[NX_CONTINUOUS_CD] = 0.0f;
    parameters[NX_ADAPTIVE_FORCE] = 1.0f;
    LiveCount()++;
}

Sdk::~Sdk() { LiveCount()--; }

void Sdk::release() {
    LogCall(nullptr, "NxPhysicsSDK::release", static_cast<const void*>(this));
    // Held through the whole teardown, so CurrentSdk() on another thread waits and then gets null,
    // not a half-destroyed object.
    std::lock_guard<std::recursive_mutex> guard(LogMutex());
    if (--references > 0) return;
    while (!scenes.empty()) releaseScene(*scenes.back());
    // The loop above ends because releaseScene() erases each scene from the list; meshes and
    // skeletons go only once no scene is left.
    for (TriangleMeshImpl* mesh : triangleMeshes) Destroy(mesh);
    for (ConvexMeshImpl* mesh : convexMeshes) Destroy(mesh);
    for (Skeleton* skeleton : skeletons) Destroy(skeleton);
    triangleMeshes.clear();
    convexMeshes.clear();
    skeletons.clear();
    // Copied to a local because the member can't be read once the destructor has run.
    NxUserAllocator* heap = allocator;
    DropLabel(this);
    // The object was built with placement new, so the destructor is called by hand and the memory
    // then goes back to where it came from, the user allocator or malloc. No member may be used
    // after this line.
    this->~Sdk();
    g_sdk = nullptr;
    if (heap)
        heap->free(this);
    else
        std::free(this);
}

bool Sdk::setParameter(NxParameter parameter, NxReal value) {
    LogCall(nullptr, "NxPhysicsSDK::setParameter", static_cast<const void*>(this), static_cast<NxI32>(parameter),
            value);
    // The cast to int catches negative values, which would index before the array.
    if (static_cast<int>(parameter) < 0 || parameter >= NX_PARAMS_NUM_VALUES) {
        Report(NXE_INVALID_PARAMETER, "NxPhysicsSDK::setParameter: unknown parameter " +
                                          std::to_string(static_cast<int>(parameter)));
        return false;
    }
    parameters[parameter] = value;
    return true;
}

NxReal Sdk::getParameter(NxParameter parameter) const {
    // An unknown parameter reads as 0 with no report, just like a stored 0.
    if (static_cast<int>(parameter) < 0 || parameter >= NX_PARAMS_NUM_VALUES) return 0;
    return parameters[parameter];
}

NxScene* Sdk::createScene(const NxSceneDesc& sceneDesc) {
    LogCall(nullptr, "NxPhysicsSDK::createScene", static_cast<const void*>(this), sceneDesc.gravity,
            sceneDesc.maxTimestep, sceneDesc.maxIter, sceneDesc.timeStepMethod, sceneDesc.simType,
            sceneDesc.flags);
    if (PHYSX_FAILS("NxPhysicsSDK::createScene")) return nullptr;
    if (sceneDesc.simType != NX_SIMULATION_SW) {
        Report(NXE_INVALID_PARAMETER, "NxPhysicsSDK::createScene: only software simulation is offered");
        return nullptr;
    }
    // Written as a negated comparison so that a NaN maxTimestep is rejected along with zero and
    // negative ones.
    if (!(sceneDesc.maxTimestep > 0) || sceneDesc.maxIter == 0 ||
        (sceneDesc.timeStepMethod != NX_TIMESTEP_FIXED && sceneDesc.timeStepMethod != NX_TIMESTEP_VARIABLE)) {
        Report(NXE_INVALID_PARAMETER, "NxPhysicsSDK::createScene: invalid timing in the descriptor");
        return nullptr;
    }
    Scene* scene = Make<Scene>(this, sceneDesc);
    if (!scene) return nullptr;
    scenes.push_back(scene);
    return scene;
}

void Sdk::releaseScene(NxScene& nxScene) {
    auto* scene = static_cast<Scene*>(&nxScene);
    LogCall(nullptr, "NxPhysicsSDK::releaseScene", static_cast<const void*>(this), static_cast<const void*>(scene));
    // A scene that isn't in this list is left untouched.
    const auto found = std::find(scenes.begin(), scenes.end(), scene);
    if (found == scenes.end()) return;
    scenes.erase(found);
    Destroy(scene);
}

NxU32 Sdk::getNbScenes() const { return static_cast<NxU32>(scenes.size()); }
// Indexes aren't stable: with three scenes, releasing scene 0 turns the former scene 1 into scene
// 0.
NxScene* Sdk::getScene(NxU32 i) { return i < scenes.size() ? scenes[i] : nullptr; }

}  // namespace physx_layer

using namespace physx_layer;

NxPhysicsSDK* NxCreatePhysicsSDK(NxU32 sdkVersion, NxUserAllocator* allocator, NxUserOutputStream* outputStream,
                                 const NxPhysicsSDKDesc& desc, NxSDKCreateError* errorCode) {
    std::lock_guard<std::recursive_mutex> guard(LogMutex());
    // The longest text is 0xffffffff, 10 characters plus the terminator.
    char version[16];
    std::snprintf(version, sizeof version, "%#x", sdkVersion);
    LogCall(nullptr, "NxCreatePhysicsSDK", version, static_cast<const void*>(allocator),
            static_cast<const void*>(outputStream), DescText(desc));
    if (errorCode) *errorCode = NXCE_NO_ERROR;
    if (PHYSX_FAILS("NxCreatePhysicsSDK")) {
        if (errorCode) *errorCode = NXCE_PHYSX_NOT_FOUND;
        return nullptr;
    }
    if (sdkVersion != NX_PHYSICS_SDK_VERSION) {
        if (errorCode) *errorCode = NXCE_WRONG_VERSION;
        const std::string message = std::string("NxCreatePhysicsSDK: version ") + version + " is not offered";
        Report(NXE_INVALID_PARAMETER, message);
        // With no Sdk yet there is no stored output stream, so the message goes straight to the
        // one passed in.
        if (!g_sdk && outputStream) outputStream->reportError(NXE_INVALID_PARAMETER, message.c_str(), __FILE__, __LINE__);
        return nullptr;
    }
    // The existing Sdk keeps its first allocator, stream and descriptor; those passed here are
    // ignored. Each such call needs its own release().
    if (g_sdk) {
        ++g_sdk->references;
        return g_sdk;
    }
    void* memory = allocator ? allocator->malloc(sizeof(Sdk), NX_MEMORY_PERSISTENT) : std::malloc(sizeof(Sdk));
    if (!memory) {
        if (errorCode) *errorCode = NXCE_DESCRIPTOR_INVALID;
        return nullptr;
    }
    ResetLabelCounters();
    g_sdk = new (memory) Sdk(allocator, outputStream, desc);
    MakeLabel(g_sdk, "sdk");
    return g_sdk;
}
