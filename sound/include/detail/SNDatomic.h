#pragma once
// Atomic objects of the sound engine as the rest of the program sees them:
// the untyped object handle, the id functions and the locked entry points
// that load, look up and unload atomic objects.
//
// An atomic id's top four bits give its kind, the low 28 bits the editor id
// that the sound designer's tool gave the object.
#include <cstdint>

#include "platform/kernel/kernel_api.h"

enum _SND_AtomicVESKObjectType : uint32_t {
    SND_E_ADOT_MASK = 0xF0000000u,
    SND_E_ADOT_EVENT = 0x10000000u,
    SND_E_ADOT_RESOURCE = 0x20000000u,
    SND_E_ADOT_MEMORY_SNDDATA = 0x30000000u,
    SND_E_ADOT_PROJECT_SETTINGS = 0x40000000u,
    SND_E_ADOT_STREAMED_SNDDATA = 0x50000000u,
    SND_E_ADOT_RUNTIME = 0x80000000u,
};

// Not in the id table.
constexpr HRESULT SND_k_hrUnknownId = static_cast<HRESULT>(0x80005005u);

// A table index into the object manager's table; 0 is the empty handle. A
// live handle holds one reference of its entry. Destroying one releases
// nothing: its owner calls Release, as the exported interface always did.
// Every operation but the copy constructor expects the sound mutex held.
class SNDObjectHandle {
public:
    SNDObjectHandle() = default;
    // Adds one reference when the index is not 0.
    explicit SNDObjectHandle(uint32_t ulIndex);
    // Takes the sound mutex itself.
    SNDObjectHandle(const SNDObjectHandle& other);
    // Takes over the other's reference; the other becomes empty.
    SNDObjectHandle(SNDObjectHandle&& other) noexcept : m_ulIndex(other.m_ulIndex) { other.m_ulIndex = 0; }
    SNDObjectHandle& operator=(const SNDObjectHandle& other);
    SNDObjectHandle& operator=(SNDObjectHandle&& other) noexcept;
    ~SNDObjectHandle();

    // A handle that takes over a reference its maker already added.
    static SNDObjectHandle Adopt(uint32_t ulIndex) {
        SNDObjectHandle h;
        h.m_ulIndex = ulIndex;
        return h;
    }

    // Drops the handle's reference (which may free the entry) and empties it.
    void Release();
    // Null while the object is not loaded.
    void* GetObjectPtr() const;
    uint32_t GetId() const;
    uint32_t GetIndex() const { return m_ulIndex; }
    bool IsEmpty() const { return m_ulIndex == 0; }
    // True for the empty handle and for an entry that holds an object.
    bool IsUsable() const;
    // 0 for the empty handle; else the manager's added load.
    HRESULT AddLoad();
    // Drops one load; nothing for the empty handle.
    void Unload();
    // S_FALSE for the empty handle or an entry without object; E_FAIL for the
    // null id; else the manager's soft reload.
    HRESULT Reload();

private:
    uint32_t m_ulIndex = 0;
};

// ---- Id functions (no lock) ----------------------------------------------------------------
inline uint32_t SND_fn_ulGetEditorIdFromAtomicId(uint32_t ulId) { return ulId & 0x0FFFFFFFu; }
inline uint32_t SND_fn_ulMakeSndDataId(uint32_t ulId) { return (ulId & 0x0FFFFFFFu) | SND_E_ADOT_MEMORY_SNDDATA; }
inline bool SND_fn_bIsStreamedSndDataId(uint32_t ulId) { return (ulId & SND_E_ADOT_MASK) == SND_E_ADOT_STREAMED_SNDDATA; }
inline bool SND_fn_bIsMemorySndDataId(uint32_t ulId) { return (ulId & SND_E_ADOT_MASK) == SND_E_ADOT_MEMORY_SNDDATA; }
inline bool SND_fn_bIsSndDataId(uint32_t ulId) { return SND_fn_bIsStreamedSndDataId(ulId) || SND_fn_bIsMemorySndDataId(ulId); }
// Compares the type bits; either sound-data type matches an id of either.
bool SND_fn_bAtomicTypeMatches(uint32_t ulId, uint32_t ulType);

// ---- Locked entry points -------------------------------------------------------------------
// Loads the object from the bytes (or, with none, from its file), or adds one
// load to an object already loaded; a counted handle. Streamed sound data is
// refused with an empty handle.
SNDObjectHandle SND_fn_hLoadAtomicObject(uint32_t ulId, const void* pvData, uint32_t ulLength);
// With no data: true when the object is loaded. With data: also every object
// it depends on, walked with reports when the length is not 0. A length
// without data is refused.
bool SND_fn_bRegisterAtomicObjectData(uint32_t ulId, const void* pvData, uint32_t ulLength);
// The counted handle of the id; an id not in the table gets an entry without object.
SNDObjectHandle SND_fn_hGetAtomicObjectHandle(uint32_t ulId);
// The handle of the event of an editor id (the type bits must be clear, -1 is refused).
SNDObjectHandle SND_fn_hGetAtomicEventHandleFromEditorId(uint32_t ulEditorId);
// Drops one load: 0, SND_k_hrUnknownId, or E_UNEXPECTED without a load; 1 for
// streamed sound data, which is never loaded as an object.
int32_t SND_fn_bUnloadAtomicObject(uint32_t ulId);
// Reloads an object from the bytes or its file; always 0, except E_ABORT for
// the project settings, which only a restart replaces.
HRESULT SND_fn_lReloadAtomicObject(uint32_t ulId, const void* pvData, uint32_t ulLength);
// Only reports that the loading policy cannot change; E_UNEXPECTED.
HRESULT SND_fn_lChangeLoadingPolicy();
// True when the handle is of sound data and its entry has that id (for
// sound data in memory, also only while it is loaded).
bool SND_fn_bIsSndDataHandleOfId(const SNDObjectHandle& hHandle, uint32_t ulId);

struct SwitchOnAtomicLoadingPolicyPredicate {
    // Always 0: the loading policy never switches.
    static int Predicate();
};
