#pragma once
// The object factory: turns the bytes of a .bao record into an atomic object
// in memory, frees objects with their dependencies, replaces an object in
// place by a newer version of itself and walks the objects an event or a
// resource depends on. A member of the object manager; every method expects
// the sound mutex held.
//
// A .bao record: 32 header bytes the loader does not interpret, the object
// type at 32, then the body.
#include <cstddef>
#include <cstdint>

#include "platform/kernel/kernel_api.h"

constexpr uint32_t SND_k_ulBaoHeaderSize = 36;
constexpr uint32_t SND_k_ulBaoTypeOffset = 32;

class VeskObjectFactory {
public:
    VeskObjectFactory() = default;

    // The bytes (header included) that the next load of this id reads in
    // place of the object's file. They are read during that load only: the
    // caller keeps them alive until then.
    void RegisterNextLoadData(uint32_t ulId, const void* pvData, uint32_t ulLength);
    void ResetRegisteredInfo();
    uint32_t GetRegisteredId() const { return m_ulRegisteredId; }
    bool HasRegisteredData() const { return m_pvRegisteredData != nullptr; }

    // The object of the id, or null; *pulType receives its type word.
    void* LoadObject(uint32_t ulId, uint32_t* pulType);
    // Only events can be made blank: a zeroed 100-byte block. Null otherwise.
    void* CreateObject(uint32_t* pulType);
    uint32_t GenerateUniqueId(void* pvObject);
    uint32_t PeekNextUniqueId() const { return m_ulNextRuntimeId; }
    // Releases the object's dependencies and frees it; objects whose type
    // word has 1 in its two lowest bits stay their owner's.
    void UnloadObject(uint32_t ulId, void* pvObject, uint32_t ulType);
    // 0 when the new version differed only where a reload may change the
    // object and has been copied over it; E_FAIL otherwise (unchanged).
    HRESULT SoftReloadObject(uint32_t ulId, void* pvObject, void* pvNewObject);
    // 1 when the object and everything it depends on are loaded; silent.
    int LoadDependencies(uint32_t ulId);

    // Frees an object that MallocAtomic made.
    static void FreeAtomic(void* pvObject, uint32_t* pulType);
    // An object of the size and type with its size kept before it, so that
    // list resolvers can bound their reads; null for sizes that do not fit.
    static void* MallocAtomic(uint32_t ulSize, uint32_t ulType, uint32_t* pulTypeOut);

private:
    HRESULT VeskLoadObject(uint32_t ulId, void** ppvObject, uint32_t* pulType);
    HRESULT LoadObjectFromMemory(uint32_t ulId, const uint8_t* pucData, uint32_t ulLength, void** ppvObject,
                                 uint32_t* pulType);
    HRESULT LoadObjectFromFile(uint32_t ulId, void** ppvObject, uint32_t* pulType);
    HRESULT LoadAtomicObjectEvent(const uint8_t* pucBody, uint32_t ulLength, void** ppvObject, uint32_t* pulType);
    HRESULT LoadAtomicObjectResource(const uint8_t* pucBody, uint32_t ulLength, void** ppvObject,
                                     uint32_t* pulType);
    HRESULT LoadAtomicObjectMemorySoundData(const uint8_t* pucBody, uint32_t ulLength, void** ppvObject,
                                            uint32_t* pulType);
    HRESULT LoadAtomicObjectProjectSettings(const uint8_t* pucBody, uint32_t ulLength, void** ppvObject,
                                            uint32_t* pulType);

    uint32_t m_ulNextRuntimeId = 0x80000001u;
    uint32_t m_ulRegisteredId = 0;
    const void* m_pvRegisteredData = nullptr;
    uint32_t m_ulRegisteredLength = 0;
};

// Turns the stored ids of a loaded event block into handles (-1: none),
// checks that its lists lie inside its data and marks it initialised. False
// for an unknown kind or a list outside the data, with nothing kept.
bool SND_fn_bInitBinEvent(void* pvBlock, void* pvData, uint32_t ulDataSize);
// The file name of an atomic object: its id as "%08x.bao".
bool SND_fn_bGetAtomicFileName(uint32_t ulId, char* szBuffer, size_t ulSize);
// The reporting dependency walk: each missing object is reported.
bool SND_fn_bCheckAtomicDependencies(uint32_t ulId);
// Stops and reads again, from the current language's directory, every loaded
// localised resource and its sound data.
void SND_fn_vReloadLocalisedAtomicObjects();
