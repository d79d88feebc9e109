/*
 * Builds, checks, reloads and frees the sound objects that the object manager hands out by id. A
 * load takes registered bytes or the object's file, checks the type word of the record against the
 * id, and passes the body to the builder for that type. Objects sit behind a 16-byte prefix
 * written by MallocAtomic, so they must be freed through FreeAtomic. Initialising an event turns
 * the ids in it into counted handles, and UnloadObject gives those back before the memory goes.
 * The dependency walks follow such handles to see whether an object's parts are loaded.
 */
#include "sound/core/detail/SNDfactory.h"

#include <cstdio>
#include <cstring>

#include "engine/foundation/base/ByteStream.h"
#include "sound/core/detail/SNDcoreservices.h"
#include "sound/core/detail/SNDdirectories.h"
#include "sound/core/detail/SNDobjectmanager.h"
#include "sound/core/detail/SNDpackage.h"
#include "sound/core/detail/SNDproject.h"
#include "sound/include/SNDinclude.h"

namespace {

// Every object the factory allocates carries its size before it, so that the
// list resolvers can bound what they read.
constexpr uint32_t k_ulAtomicMagic = 0x41444E53u;  // "SNDA"
// The prefix lies directly in front of the object: 4 + 4 + 8 = 16 bytes, so an object behind a
// 16-aligned prefix is 16-aligned itself. ulSize counts the object without the prefix.
struct AtomicPrefix {
    uint32_t ulMagic;
    uint32_t ulSize;
    uint64_t ullPad;
};
static_assert(sizeof(AtomicPrefix) == 16, "objects keep 16-byte alignment");

// Project descriptions: the fixed block and the word that locates its data.
constexpr uint32_t k_ulProjectDescSize = 348;
constexpr uint32_t k_ulProjectDataOffset = 184;

// Deeper than this, a dependency walk has met a cycle in its data.
constexpr uint32_t k_ulMaxDependencyDepth = 32;

// szFormat must consume exactly one unsigned 32-bit value; text beyond 255 characters is cut.
void reportFactory(uint32_t ulCode, const char* szFormat, uint32_t ulValue) {
    char acText[256];
    std::snprintf(acText, sizeof acText, szFormat, ulValue);
    SND_fn_vDisplayError(ulCode, acText);
}

SND_ObjectManagerBase* manager() { return SND_ObjectManagerBase::PeekInstance(); }

void releaseHandle(uint32_t ulIndex) {
    // Index 0 stands for no object, which lets callers pass a stored word on without a test.
    if (ulIndex != 0 && manager()) manager()->ReleaseEntry(ulIndex);
}

// The handles an event holds, by kind (the kind-11 list is left as stored).
void releaseEventHandles(void* pvEvent) {
    // Mirrors SND_fn_bInitBinEvent: a word that was turned from an id into a handle there owns a
    // reference, which is given back here. A kind added to one switch needs the same words in the
    // other, or references leak or plain ids are released as handles.
    switch (SND_fn_ulBlockWord(pvEvent, SND_k_ulEventKind)) {
    case 1: case 2: case 5: case 6: case 7: case 9:
        releaseHandle(SND_fn_ulBlockWord(pvEvent, 8));
        break;
    case 4:
        releaseHandle(SND_fn_ulBlockWord(pvEvent, 8));
        releaseHandle(SND_fn_ulBlockWord(pvEvent, 12));
        break;
    case 11:
        releaseHandle(SND_fn_ulBlockWord(pvEvent, SND_k_ulEventK11Event));
        break;
    case 12: {
        uint32_t ulCount = 0;
        uint8_t* pucList = SND_fn_pGetEventList(static_cast<_SND_tdstBlockEvent*>(pvEvent), &ulCount);
        for (uint32_t i = 0; i < ulCount; ++i) releaseHandle(SND_fn_ulBlockWord(pucList, i * 4));
        break;
    }
    default:
        break;
    }
}

// The handles a resource holds, by kind.
void releaseResourceHandles(void* pvResource) {
    auto* pResource = static_cast<_tdstBlockResourceMem*>(pvResource);
    const uint32_t ulKind = SND_fn_ulBlockWord(pResource, SND_k_ulResourceKind);
    if (ulKind == 1 || ulKind == 6) {
        // The layout is the same for both kinds, starting at byte 64 in kind 1 and byte 48 in kind
        // 6. For kind 1 a zero at 64 means one handle at 68; otherwise there is a handle at 72,
        // and a second at 76 if the word at 68 is not 0.
        const uint32_t ulSwitch = ulKind == 1 ? 64 : 48;
        if (SND_fn_ulBlockWord(pResource, ulSwitch) == 0) {
            releaseHandle(SND_fn_ulBlockWord(pResource, ulSwitch + 4));
        } else {
            releaseHandle(SND_fn_ulBlockWord(pResource, ulSwitch + 8));
            if (SND_fn_ulBlockWord(pResource, ulSwitch + 4) != 0)
                releaseHandle(SND_fn_ulBlockWord(pResource, ulSwitch + 12));
        }
        return;
    }
    uint32_t ulCount = 0;
    uint32_t ulEntrySize = 0;
    uint8_t* pucList = SND_fn_pGetResourceList(pResource, &ulCount, &ulEntrySize);
    for (uint32_t i = 0; i < ulCount; ++i) releaseHandle(SND_fn_ulBlockWord(pucList, i * ulEntrySize));
    // A theme's extra part is a handle of its own.
    if (uint8_t* pucExtra = SND_fn_pGetResourceExtraHandle(pResource)) releaseHandle(SND_fn_ulBlockWord(pucExtra, 0));
}

// ---- Dependency walks ----------------------------------------------------------------------

bool walkId(uint32_t ulId, bool bReport, uint32_t ulDepth);

const char* typeName(uint32_t ulId) {
    switch (ulId & SND_E_ADOT_MASK) {
    case SND_E_ADOT_EVENT: return "Event";
    case SND_E_ADOT_RESOURCE: return "Resource";
    default: return "SndData";
    }
}

// One dependency handle: 0 counts as present; else its object must be loaded
// and, for events and resources, walked in turn.
bool walkHandle(uint32_t ulIndex, bool bReport, uint32_t ulDepth) {
    if (ulIndex == 0) return true;
    // An index without an entry fails without a message, as there is no id to name; an entry whose
    // object is missing is reported with its id if bReport is set.
    const SND_tdstObjectEntry* pEntry = manager() ? manager()->GetEntry(ulIndex) : nullptr;
    if (!pEntry) return false;
    if (!manager()->GetObjectOf(ulIndex)) {
        if (bReport) {
            char acText[160];
            std::snprintf(acText, sizeof acText,
                          "ERROR: Atomic %s Object 0x%08x is required for playing an event and is not loaded !",
                          typeName(pEntry->ulId), pEntry->ulId);
            SND_fn_vDisplayErrorEx(SND_k_ulErrFatal, acText, 3);
        }
        return false;
    }
    return walkId(pEntry->ulId, bReport, ulDepth + 1);
}

bool walkEvent(void* pvEvent, bool bReport, uint32_t ulDepth) {
    bool bOk = true;
    switch (SND_fn_ulBlockWord(pvEvent, SND_k_ulEventKind)) {
    case 1: case 2: case 5: case 6: case 7: case 9:
        bOk = walkHandle(SND_fn_ulBlockWord(pvEvent, 8), bReport, ulDepth);
        break;
    case 4:
        if (SND_fn_ulBlockWord(pvEvent, 8) != 0) bOk = walkHandle(SND_fn_ulBlockWord(pvEvent, 8), bReport, ulDepth);
        // The walk comes before && bOk, so it runs even after an earlier failure; swapped, the
        // remaining missing objects would not be reported.
        bOk = walkHandle(SND_fn_ulBlockWord(pvEvent, 12), bReport, ulDepth) && bOk;
        break;
    case 12: {
        uint32_t ulCount = 0;
        uint8_t* pucList = SND_fn_pGetEventList(static_cast<_SND_tdstBlockEvent*>(pvEvent), &ulCount);
        for (uint32_t i = 0; i < ulCount; ++i)
            bOk = walkHandle(SND_fn_ulBlockWord(pucList, i * 4), bReport, ulDepth) && bOk;
        break;
    }
    // Kinds outside the switch, such as 11, count as complete and their handles are not followed.
    default:
        break;
    }
    return bOk;
}

bool walkResource(void* pvResource, bool bReport, uint32_t ulDepth) {
    auto* pResource = static_cast<_tdstBlockResourceMem*>(pvResource);
    const uint32_t ulKind = SND_fn_ulBlockWord(pResource, SND_k_ulResourceKind);
    // Kinds 1 and 6 depend on the one sound data handle that the getter picks, whereas
    // releaseResourceHandles may release two.
    if (ulKind == 1 || ulKind == 6) return walkHandle(SND_fn_ulGetResourceSndDataHandle(pResource), bReport, ulDepth);
    if (ulKind != 2 && ulKind != 4 && ulKind != 5 && ulKind != 7) return true;
    bool bOk = true;
    uint32_t ulCount = 0;
    uint32_t ulEntrySize = 0;
    uint8_t* pucList = SND_fn_pGetResourceList(pResource, &ulCount, &ulEntrySize);
    for (uint32_t i = 0; i < ulCount; ++i)
        bOk = walkHandle(SND_fn_ulBlockWord(pucList, i * ulEntrySize), bReport, ulDepth) && bOk;
    if (ulKind == 5) {
        if (uint8_t* pucExtra = SND_fn_pGetResourceExtraHandle(pResource))
            bOk = walkHandle(SND_fn_ulBlockWord(pucExtra, 0), bReport, ulDepth) && bOk;
    }
    return bOk;
}

// Calls walkEvent or walkResource, which come back here through walkHandle one level deeper. No
// list of visited ids is kept, so an object used twice is walked twice, and a cycle is ended by
// the depth limit alone: depth 32 is still walked, 33 is refused.
bool walkId(uint32_t ulId, bool bReport, uint32_t ulDepth) {
    if (ulDepth > k_ulMaxDependencyDepth) {
        reportFactory(SND_k_ulErrWarning, "Dependencies of atomic object 0x%08x run in a circle.", ulId);
        return false;
    }
    SND_ObjectManagerBase* pManager = manager();
    if (!pManager) return false;
    const uint32_t ulIndex = pManager->FindIndex(ulId);
    void* pvObject = pManager->GetObjectOf(ulIndex);
    if (ulIndex == 0 || !pvObject) return false;
    // The top four bits give the kind: 0x10000005 >> 28 is 1, an event. Kinds 3, 4, 5 and 8 have
    // no dependencies here, so being loaded is enough; other values fail.
    switch (ulId >> 28) {
    case 1: return walkEvent(pvObject, bReport, ulDepth);
    case 2: return walkResource(pvObject, bReport, ulDepth);
    case 3: case 4: case 5: case 8: return true;
    default: return false;
    }
}

// A kind of event the factory knows.
bool isKnownEventKind(uint32_t ulKind) { return ulKind >= 1 && ulKind <= 12; }

}  // namespace

// ---- Objects ---------------------------------------------------------------------------------

void* VeskObjectFactory::MallocAtomic(uint32_t ulSize, uint32_t ulType, uint32_t* pulTypeOut) {
    if (pulTypeOut) *pulTypeOut = ulType;
    // The sum is made in size_t; with 100 requested bytes the block has 116, and the caller gets
    // the address 16 bytes in.
    auto* pstPrefix = static_cast<AtomicPrefix*>(
        SND_fn_pvMallocSnd(sizeof(AtomicPrefix) + static_cast<size_t>(ulSize), 16, 0, 0, 0, "AtomicObject"));
    if (!pstPrefix) return nullptr;
    pstPrefix->ulMagic = k_ulAtomicMagic;
    pstPrefix->ulSize = ulSize;
    pstPrefix->ullPad = 0;
    return pstPrefix + 1;
}

void VeskObjectFactory::FreeAtomic(void* pvObject, uint32_t* pulType) {
    if (pulType) *pulType = 0;
    if (!pvObject) return;
    // pvObject must come from MallocAtomic, as the prefix is taken to lie directly before it. The
    // mark is wiped before the block is freed.
    AtomicPrefix* pstPrefix = static_cast<AtomicPrefix*>(pvObject) - 1;
    pstPrefix->ulMagic = 0;
    SND_fn_vFreeSnd(pstPrefix);
}

uint32_t SND_fn_ulGetAtomicObjectSize(const void* pvObject) {
    if (!pvObject) return 0;
    // Reads the 16 bytes before pvObject, so they must be readable. A block without the mark gives
    // 0, the same as a null pointer, and 0 is also the size of an empty object.
    const AtomicPrefix* pstPrefix = static_cast<const AtomicPrefix*>(pvObject) - 1;
    return pstPrefix->ulMagic == k_ulAtomicMagic ? pstPrefix->ulSize : 0;
}

void VeskObjectFactory::RegisterNextLoadData(uint32_t ulId, const void* pvData, uint32_t ulLength) {
    // The pointer is kept and the bytes are not copied, so they must stay valid until the load of
    // that id has used them. There is one slot: a second call replaces the first.
    m_ulRegisteredId = ulId;
    m_pvRegisteredData = pvData;
    m_ulRegisteredLength = ulLength;
}

void VeskObjectFactory::ResetRegisteredInfo() {
    m_ulRegisteredId = 0;
    m_pvRegisteredData = nullptr;
    m_ulRegisteredLength = 0;
}

void* VeskObjectFactory::LoadObject(uint32_t ulId, uint32_t* pulType) {
    void* pvObject = nullptr;
    uint32_t ulType = 0;
    const HRESULT hr = VeskLoadObject(ulId, &pvObject, &ulType);
    // The type is reported on failure too, and may be non-zero then if a builder had already
    // allocated its block.
    if (pulType) *pulType = ulType;
    return FAILED(hr) ? nullptr : pvObject;
}

HRESULT VeskObjectFactory::VeskLoadObject(uint32_t ulId, void** ppvObject, uint32_t* pulType) {
    // Registered bytes are the record of the id they came with; any other id
    // is read from its own file.
    if (m_pvRegisteredData && m_ulRegisteredId == ulId) {
        // Taken into locals and cleared before the load starts: the registration is used up even
        // if the load fails, and a load started from within this one does not meet it again.
        const auto* pucData = static_cast<const uint8_t*>(m_pvRegisteredData);
        const uint32_t ulLength = m_ulRegisteredLength;
        ResetRegisteredInfo();
        return LoadObjectFromMemory(ulId, pucData, ulLength, ppvObject, pulType);
    }
    return LoadObjectFromFile(ulId, ppvObject, pulType);
}

HRESULT VeskObjectFactory::LoadObjectFromMemory(uint32_t ulId, const uint8_t* pucData, uint32_t ulLength,
                                                void** ppvObject, uint32_t* pulType) {
    ByteReader oReader(pucData, pucData ? ulLength : 0);
    oReader.skip(SND_k_ulBaoTypeOffset);
    const uint32_t ulType = oReader.u32();
    if (!oReader.ok()) {
        SND_fn_vDisplayErrorEx(SND_k_ulErrObsoleteFile,
                               "Invalid object size: you have probably loaded an old version of the data", 3);
        return E_INVALIDARG;
    }
    // An id names the kind of its object: a record of another type would be
    // read later as what its id says it is.
    if (!SND_fn_bAtomicTypeMatches(ulId, ulType) || SND_fn_bIsStreamedSndDataId(ulId)) {
        reportFactory(SND_k_ulErrObsoleteFile, "The record of atomic object 0x%08x holds another type of object.",
                      ulId);
        return E_INVALIDARG;
    }
    // Each type's builder bounds its own reads by the body's length.
    const uint8_t* pucBody = oReader.cursor();
    const uint32_t ulBody = static_cast<uint32_t>(oReader.remaining());
    // The type check above compares the masked bits, but this switch compares the whole word, so a
    // type with extra bits outside the mask passes there and ends in the default case.
    switch (ulType) {
    case SND_E_ADOT_EVENT: return LoadAtomicObjectEvent(pucBody, ulBody, ppvObject, pulType);
    case SND_E_ADOT_RESOURCE: return LoadAtomicObjectResource(pucBody, ulBody, ppvObject, pulType);
    case SND_E_ADOT_MEMORY_SNDDATA: return LoadAtomicObjectMemorySoundData(pucBody, ulBody, ppvObject, pulType);
    case SND_E_ADOT_PROJECT_SETTINGS: return LoadAtomicObjectProjectSettings(pucBody, ulBody, ppvObject, pulType);
    default:
        reportFactory(SND_k_ulErrWarning, "Invalid atomic object type 0x%08x.", ulType);
        return E_FAIL;
    }
}

HRESULT VeskObjectFactory::LoadObjectFromFile(uint32_t ulId, void** ppvObject, uint32_t* pulType) {
    char acName[SND_k_ulMaxDataPath];
    if (!SND_fn_bGetAtomicFileName(ulId, acName, sizeof acName)) return E_FAIL;
    char acPath[SND_k_ulMaxDataPath];
    SND_fn_vResolveFileName(acName, acPath, sizeof acPath);
    const SND_hFile hFile = SND_fn_hOpenFileReadSnd(acPath);
    // A file that was not found comes back from the resolver as its bare name, so its absence
    // shows at this open.
    if (hFile == SND_k_hNoFile) return E_FAIL;
    const uint32_t ulSize = SND_fn_ulGetFileSize(hFile);
    auto* pucBuffer = static_cast<uint8_t*>(SND_fn_pvMallocSnd(ulSize ? ulSize : 1, 4, 0, 0, 0, "AtomicFile"));
    const uint32_t ulRead = ulSize ? SND_fn_ulReadFileSnd(hFile, ulSize, pucBuffer) : 0;
    SND_fn_vCloseFileSnd(hFile);
    if (ulRead != ulSize || ulSize == 0) {
        SND_fn_vFreeSnd(pucBuffer);
        return E_FAIL;
    }
    const HRESULT hr = LoadObjectFromMemory(ulId, pucBuffer, ulSize, ppvObject, pulType);
    // The buffer is temporary, so nothing in the new object may point into it.
    SND_fn_vFreeSnd(pucBuffer);
    return hr;
}

HRESULT VeskObjectFactory::LoadAtomicObjectEvent(const uint8_t* pucBody, uint32_t ulLength, void** ppvObject,
                                                 uint32_t* pulType) {
    if (ulLength < SND_k_ulEventBlockSize) {
        reportFactory(SND_k_ulErrObsoleteFile, "Event body of %u bytes is shorter than its block.", ulLength);
        return E_INVALIDARG;
    }
    // The body is kept whole in one block, the fixed part first and its data directly after it, so
    // one FreeAtomic frees both.
    void* pvBlock = MallocAtomic(ulLength, SND_E_ADOT_EVENT, pulType);
    if (!pvBlock) return E_OUTOFMEMORY;
    SND_fn_vMemCopySnd(pvBlock, pucBody, ulLength);
    const uint32_t ulKind = SND_fn_ulBlockWord(pvBlock, SND_k_ulEventKind);
    const uint32_t ulDataSize = ulLength - SND_k_ulEventBlockSize;
    const bool bListsFit =
        (ulKind != 11 || SND_fn_bBlockListFits(pvBlock, SND_k_ulEventK11List, SND_k_ulEventK11Count,
                                               SND_k_ulEventK11EntrySize, ulDataSize)) &&
        (ulKind != 12 || SND_fn_bBlockListFits(pvBlock, SND_k_ulEventK12List, SND_k_ulEventK12Count, 4, ulDataSize));
    if (!bListsFit) {
        reportFactory(SND_k_ulErrObsoleteFile, "Event of kind %u has a list outside its data.", ulKind);
        FreeAtomic(pvBlock, nullptr);
        return E_INVALIDARG;
    }
    // A refusal comes before the ids are turned into handles, so there is no reference to give
    // back and freeing the block is enough.
    if (!SND_fn_bInitBinEvent(pvBlock, static_cast<uint8_t*>(pvBlock) + SND_k_ulEventBlockSize, ulDataSize)) {
        FreeAtomic(pvBlock, nullptr);
        return E_FAIL;
    }
    *ppvObject = pvBlock;
    return S_OK;
}

HRESULT VeskObjectFactory::LoadAtomicObjectResource(const uint8_t* pucBody, uint32_t ulLength, void** ppvObject,
                                                    uint32_t* pulType) {
    if (ulLength < SND_k_ulResourceDiskSize) {
        reportFactory(SND_k_ulErrObsoleteFile, "Resource body of %u bytes is shorter than its block.", ulLength);
        return E_INVALIDARG;
    }
    const uint32_t ulDataSize = ulLength - SND_k_ulResourceDiskSize;
    // 0xFFFFFFFB + 4 is the largest sum that fits in 32 bits; one more would wrap to 0 and give a
    // block far too small.
    if (ulLength > 0xFFFFFFFBu) return E_OUTOFMEMORY;
    // The block in memory may be up to 4 bytes larger than the one on disk, and these 4 bytes make
    // room for that. If SND_k_ulResourceBlockSize grows beyond SND_k_ulResourceDiskSize + 4, the
    // data copy below runs past the allocation.
    void* pvBlock = MallocAtomic(ulLength + 4, SND_E_ADOT_RESOURCE, pulType);
    if (!pvBlock) return E_OUTOFMEMORY;
    SND_fn_vMemSetSnd(pvBlock, 0, SND_k_ulResourceBlockSize);
    uint8_t* pucData = static_cast<uint8_t*>(pvBlock) + SND_k_ulResourceBlockSize;
    SND_fn_vMemCopySnd(pucData, pucBody + SND_k_ulResourceDiskSize, ulDataSize);
    auto* pResource = static_cast<_tdstBlockResourceMem*>(pvBlock);
    if (!SND_g_stCoreServices.m_pfnLoadResBinarySnd(reinterpret_cast<const _tdstBlockResourceDisk*>(pucBody), pResource,
                                                    nullptr, pucData, ulDataSize)) {
        FreeAtomic(pvBlock, nullptr);
        return E_FAIL;
    }
    // The loader bounds its copies by the data size; a list it left outside
    // the data would be read past the object later, so the resource goes.
    SND_tdstResourceListField stField;
    const uint32_t ulKind = SND_fn_ulBlockWord(pResource, SND_k_ulResourceKind);
    if (SND_fn_bGetResourceListField(ulKind, &stField) &&
        !SND_fn_bBlockListFits(pResource, stField.ulOffsetField, stField.ulCountField, stField.ulEntrySize,
                               ulDataSize)) {
        reportFactory(SND_k_ulErrObsoleteFile, "Resource of kind %u has a list outside its data.", ulKind);
        // The loader has already succeeded, so its counterpart has to run before the memory is
        // freed.
        SND_g_stCoreServices.m_pfnUnloadResourceBlock(pResource);
        FreeAtomic(pvBlock, nullptr);
        return E_INVALIDARG;
    }
    *ppvObject = pvBlock;
    return S_OK;
}

HRESULT VeskObjectFactory::LoadAtomicObjectMemorySoundData(const uint8_t* pucBody, uint32_t ulLength,
                                                           void** ppvObject, uint32_t* pulType) {
    void* pvBlock = MallocAtomic(ulLength, SND_E_ADOT_MEMORY_SNDDATA, pulType);
    if (!pvBlock) return E_OUTOFMEMORY;
    if (ulLength) SND_fn_vMemCopySnd(pvBlock, pucBody, ulLength);
    *ppvObject = pvBlock;
    return S_OK;
}

HRESULT VeskObjectFactory::LoadAtomicObjectProjectSettings(const uint8_t* pucBody, uint32_t ulLength,
                                                           void** ppvObject, uint32_t* pulType) {
    if (ulLength < k_ulProjectDescSize) {
        reportFactory(SND_k_ulErrObsoleteFile, "Project description of %u bytes is shorter than its block.", ulLength);
        return E_INVALIDARG;
    }
    // The offset counts from the start of the body: with 1000 bytes and an offset of 400 the data
    // has 600 bytes. An offset equal to the length means no data.
    const uint32_t ulOffset = SND_fn_ulBlockWord(pucBody, k_ulProjectDataOffset);
    if (ulOffset > ulLength) {
        reportFactory(SND_k_ulErrObsoleteFile, "Project data offset %u lies past the description.", ulOffset);
        return E_INVALIDARG;
    }
    _tdstProjectDesc stDesc;
    if (!SND_fn_bReadProjectDesc(pucBody, k_ulProjectDescSize, &stDesc)) return E_INVALIDARG;
    // The description record, then the variable data; the relocation points
    // the record's lists into that copy.
    const uint32_t ulDataSize = ulLength - ulOffset;
    if (ulDataSize > 0xFFFFFFFFu - sizeof(_tdstProjectDesc)) return E_OUTOFMEMORY;
    void* pvObject = MallocAtomic(static_cast<uint32_t>(sizeof(_tdstProjectDesc)) + ulDataSize,
                                  SND_E_ADOT_PROJECT_SETTINGS, pulType);
    if (!pvObject) return E_OUTOFMEMORY;
    auto* pDesc = static_cast<_tdstProjectDesc*>(pvObject);
    *pDesc = stDesc;
    uint8_t* pucData = reinterpret_cast<uint8_t*>(pDesc + 1);
    if (ulDataSize) SND_fn_vMemCopySnd(pucData, pucBody + ulOffset, ulDataSize);
    // SND_LoadProject gets pointers into the final object, so the record must already be in its
    // place; the local stDesc would be gone after the return.
    const HRESULT hr = SND_LoadProject(pDesc, pucData, ulDataSize);
    if (FAILED(hr)) {
        FreeAtomic(pvObject, nullptr);
        return hr;
    }
    *ppvObject = pvObject;
    return S_OK;
}

void* VeskObjectFactory::CreateObject(uint32_t* pulType) {
    // pulType is input as well as output here. Only events can be created; the zeroed block has
    // kind 0, which SND_fn_bInitBinEvent refuses until a kind from 1 to 12 is set.
    const uint32_t ulType = pulType ? *pulType : 0;
    if (ulType != SND_E_ADOT_EVENT) return nullptr;
    void* pvBlock = MallocAtomic(SND_k_ulEventBlockSize, SND_E_ADOT_EVENT, pulType);
    if (pvBlock) SND_fn_vMemSetSnd(pvBlock, 0, SND_k_ulEventBlockSize);
    return pvBlock;
}

uint32_t VeskObjectFactory::GenerateUniqueId(void*) { return m_ulNextRuntimeId++; }

void VeskObjectFactory::UnloadObject(uint32_t, void* pvObject, uint32_t ulType) {
    // Types whose low two bits are 1 are left untouched: no handle is released and no memory
    // freed.
    if (!pvObject || (ulType & 3u) == 1u) return;
    switch (ulType & SND_E_ADOT_MASK) {
    case SND_E_ADOT_EVENT:
        releaseEventHandles(pvObject);
        break;
    case SND_E_ADOT_RESOURCE:
        // The handles are read out of the block, so they are released before the service unloads
        // it and FreeAtomic frees it.
        releaseResourceHandles(pvObject);
        SND_g_stCoreServices.m_pfnUnloadResourceBlock(static_cast<_tdstBlockResourceMem*>(pvObject));
        break;
    case SND_E_ADOT_MEMORY_SNDDATA:
        SND_g_stCoreServices.m_pfnUnloadSoundDataObject(pvObject);
        break;
    default:
        break;
    }
    FreeAtomic(pvObject, nullptr);
}

HRESULT VeskObjectFactory::SoftReloadObject(uint32_t ulId, void* pvObject, void* pvNewObject) {
    struct Range {
        uint32_t ulStart, ulEnd;
    };
    // Overwrites the live object in place, so pointers to it stay valid. That is allowed only if
    // old and new agree byte for byte in the compared part outside a few ranges; otherwise E_FAIL
    // comes back before the first write and the old object is unchanged. pvNewObject stays with
    // the caller.
    const uint32_t ulType = ulId & SND_E_ADOT_MASK;
    if (ulType != SND_E_ADOT_EVENT && ulType != SND_E_ADOT_RESOURCE) return E_FAIL;
    const int32_t lKind = static_cast<int32_t>(SND_fn_ulBlockWord(pvObject, 4));
    if (SND_fn_ulBlockWord(pvNewObject, 4) != static_cast<uint32_t>(lKind)) return E_FAIL;

    uint32_t ulCompared = 0;
    uint32_t ulCopied = 0;
    // Half-open ranges of byte offsets that may differ: {28, 44} covers bytes 28 to 43, and {0, 0}
    // covers none.
    Range a_stAllowed[2] = {{0, 0}, {0, 0}};
    if (ulType == SND_E_ADOT_EVENT) {
        ulCompared = ulCopied = SND_k_ulEventBlockSize;
        if (lKind == 1) a_stAllowed[0] = {28, 44};
        else if (lKind == 7 || lKind == 9) a_stAllowed[0] = {24, 40};
    } else {
        // ulCompared is the part checked for the kind, while the whole fixed block is copied;
        // bytes past ulCompared go over without a comparison. Bytes 8 to 11 may differ in every
        // resource kind.
        ulCopied = SND_k_ulResourceBlockSize;
        a_stAllowed[0] = {8, 12};
        switch (lKind) {
        // The run-time words from 104 on may differ; the block ends at 132.
        case 1: ulCompared = 132; a_stAllowed[1] = {104, 132}; break;
        case 2: ulCompared = 56; break;
        case 3: ulCompared = 44; break;
        case 4: ulCompared = 60; break;
        case 5: ulCompared = 84; break;
        case 6: case 9: ulCompared = 100; break;
        case 7: ulCompared = 32; break;
        case 8: ulCompared = 24; break;
        default: ulCompared = 20; break;
        }
    }
    const auto* pucOld = static_cast<const uint8_t*>(pvObject);
    const auto* pucNew = static_cast<const uint8_t*>(pvNewObject);
    for (uint32_t i = 0; i < ulCompared; ++i) {
        if (pucOld[i] == pucNew[i]) continue;
        bool bAllowed = false;
        for (const Range& r : a_stAllowed) bAllowed = bAllowed || (i >= r.ulStart && i < r.ulEnd);
        if (!bAllowed) return E_FAIL;
    }
    uint32_t ulWord104 = 0;
    uint32_t ulWord108 = 0;
    // Saved before the copy and put back after it, so a kind 1 resource keeps its own words at 104
    // and 108, while 112 to 131 come from the new object.
    const bool bKeepRunTime = ulType == SND_E_ADOT_RESOURCE && lKind == 1;
    if (bKeepRunTime) {
        ulWord104 = SND_fn_ulBlockWord(pvObject, 104);
        ulWord108 = SND_fn_ulBlockWord(pvObject, 108);
    }
    // Data behind the fixed block is not copied and stays as it was.
    SND_fn_vMemCopySnd(pvObject, pvNewObject, ulCopied);
    if (bKeepRunTime) {
        SND_fn_vSetBlockWord(pvObject, 104, ulWord104);
        SND_fn_vSetBlockWord(pvObject, 108, ulWord108);
    }
    return S_OK;
}

// Loads nothing: it walks the objects already in the manager and returns 1 if the ones it follows
// are there, without naming those that are missing. SND_fn_bCheckAtomicDependencies makes the same
// walk and reports them.
int VeskObjectFactory::LoadDependencies(uint32_t ulId) { return walkId(ulId, false, 0) ? 1 : 0; }

bool SND_fn_bCheckAtomicDependencies(uint32_t ulId) { return walkId(ulId, true, 0); }

bool SND_fn_bGetAtomicFileName(uint32_t ulId, char* szBuffer, size_t ulSize) {
    if (!szBuffer || ulSize == 0) return false;
    // In the package mode the files are the ones the packages named.
    if (SND_fn_lGetDataLoadMode() == SND_k_eLoadPackage) {
        const sndCString oName = SND_fn_vGetPackagedResourceName(ulId);
        if (oName.IsEmpty() || oName.GetLength() >= ulSize) return false;
        std::memcpy(szBuffer, oName.GetString(), oName.GetLength() + 1);
        return true;
    }
    // The id 0x2000001A gives "2000001a.bao", 12 characters, so the buffer needs 13 bytes; a
    // return value of ulSize or more shows that the text was cut.
    const int lLength = std::snprintf(szBuffer, ulSize, "%08x.bao", ulId);
    return lLength > 0 && static_cast<size_t>(lLength) < ulSize;
}

// ---- Event initialisation ------------------------------------------------------------------

bool SND_fn_bInitBinEvent(void* pvBlock, void* pvData, uint32_t ulDataSize) {
    // Must run once per block: it replaces ids by handles in place, so a second run would take the
    // handles for ids.
    const uint32_t ulKind = SND_fn_ulBlockWord(pvBlock, SND_k_ulEventKind);
    if (!isKnownEventKind(ulKind)) {
        SND_fn_vDisplayError(SND_k_ulErrWarning, "ERROR: Cannot init binary event, unknown event type.");
        SND_fn_vSetBlockWord(pvBlock, SND_k_ulEventInitialised, 0);
        return false;
    }
    // The lists are checked before any id becomes a handle, so a refused
    // block holds no reference.
    if ((ulKind == 11 && !SND_fn_bBlockListFits(pvBlock, SND_k_ulEventK11List, SND_k_ulEventK11Count,
                                                 SND_k_ulEventK11EntrySize, pvData ? ulDataSize : 0)) ||
        (ulKind == 12 &&
         !SND_fn_bBlockListFits(pvBlock, SND_k_ulEventK12List, SND_k_ulEventK12Count, 4, pvData ? ulDataSize : 0))) {
        SND_fn_vDisplayError(SND_k_ulErrWarning, "ERROR: Cannot init binary event, its list lies outside its data.");
        SND_fn_vSetBlockWord(pvBlock, SND_k_ulEventInitialised, 0);
        return false;
    }
    // Detach hands the reference to the block, which holds it until releaseEventHandles gives it
    // back. The id 0xFFFFFFFF means none and becomes handle 0.
    auto toEvent = [](uint32_t ulId) {
        return ulId == 0xFFFFFFFFu ? 0u : SND_fn_pGetBinEvent(ulId).Detach();
    };
    auto toResource = [](uint32_t ulId) {
        return ulId == 0xFFFFFFFFu ? 0u : SND_fn_pGetBinRes(ulId).Detach();
    };
    // Kinds 3, 8 and 10 pass the check above but have nothing converted here, and are marked
    // initialised like the rest.
    switch (ulKind) {
    case 1: case 5: case 6: case 7: case 9:
        SND_fn_vSetBlockWord(pvBlock, 8, toResource(SND_fn_ulBlockWord(pvBlock, 8)));
        break;
    case 2:
        SND_fn_vSetBlockWord(pvBlock, 8, toEvent(SND_fn_ulBlockWord(pvBlock, 8)));
        break;
    case 4:
        SND_fn_vSetBlockWord(pvBlock, 8, toEvent(SND_fn_ulBlockWord(pvBlock, 8)));
        SND_fn_vSetBlockWord(pvBlock, 12, toEvent(SND_fn_ulBlockWord(pvBlock, 12)));
        break;
    case 11:
        // The list keeps its data offset; SND_fn_pGetEventList resolves it.
        SND_fn_vSetBlockWord(pvBlock, SND_k_ulEventK11Event,
                             toEvent(SND_fn_ulBlockWord(pvBlock, SND_k_ulEventK11Event)));
        break;
    case 12: {
        const uint32_t ulCount = pvData ? SND_fn_ulBlockWord(pvBlock, SND_k_ulEventK12Count) : 0;
        // The stored list word is an offset into the data: with an offset of 16, the third entry
        // is at data byte 16 + 2 * 4 = 24.
        uint8_t* pucList = static_cast<uint8_t*>(pvData) + (ulCount ? SND_fn_ulBlockWord(pvBlock, SND_k_ulEventK12List) : 0);
        for (uint32_t i = 0; i < ulCount; ++i)
            SND_fn_vSetBlockWord(pucList, i * 4, toEvent(SND_fn_ulBlockWord(pucList, i * 4)));
        break;
    }
    default:
        break;
    }
    SND_fn_vSetBlockWord(pvBlock, SND_k_ulEventInitialised, 1);
    return true;
}

// ---- Getters -----------------------------------------------------------------------------------

SND_tdhSndDataRef SND_fn_pGetBinSndData(uint32_t ulId) {
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::GetInstance();
    if (!pManager) return SND_tdhSndDataRef();
    SNDObjectHandle hHandle = pManager->GetHandle(ulId, 0);
    SND_tdhSndDataRef oRef(hHandle);
    // The handle is released after oRef has been built from it; in the other order oRef would be
    // made from a released handle.
    hHandle.Release();
    return oRef;
}

// ---- Language change -------------------------------------------------------------------------

void SND_fn_vReloadLocalisedAtomicObjects() {
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    if (!pManager) return;
    for (uint32_t ulIndex = 0;;) {
        // NextLiveIndex moves ulIndex forward itself; the loop has no step of its own, so the
        // continue statements below rely on that.
        pManager->NextLiveIndex(ulIndex);
        if (ulIndex >= pManager->GetTableCount()) break;
        const uint32_t ulId = pManager->GetEntry(ulIndex)->ulId;
        void* pvObject = pManager->GetObjectOf(ulIndex);
        if ((ulId & SND_E_ADOT_MASK) != SND_E_ADOT_RESOURCE || !pvObject) continue;
        if (SND_fn_ulBlockWord(pvObject, SND_k_ulResourceLocalised) == 0) continue;
        // The resource and its sound data get an extra reference for the whole step, as stopping
        // the events that use them may drop the last other one and unload them in the middle of
        // the reload.
        pManager->AddReference(ulIndex);
        const uint32_t ulDataIndex = SND_fn_ulGetResourceSndDataHandle(static_cast<_tdstBlockResourceMem*>(pvObject));
        pManager->AddReference(ulDataIndex);
        SND_g_stCoreServices.m_pfnStopEventsUsingAtomicObject(ulId, true);
        if (ulDataIndex && pManager->GetObjectOf(ulDataIndex)) {
            const uint32_t ulDataId = pManager->GetEntry(ulDataIndex)->ulId;
            SND_g_stCoreServices.m_pfnStopEventsUsingAtomicObject(ulDataId, true);
            pManager->SoftReloadEntry(ulDataId);
        }
        pManager->SoftReloadEntry(ulId);
        pManager->ReleaseEntry(ulDataIndex);
        pManager->ReleaseEntry(ulIndex);
    }
}

// ---- Locked entry points -----------------------------------------------------------------------

bool SND_fn_bAtomicTypeMatches(uint32_t ulId, uint32_t ulType) {
    // Memory and streamed sound data count as the same type, in either direction; other types must
    // have equal masked bits, and bits outside the mask are ignored.
    const uint32_t ulBits = ulId & SND_E_ADOT_MASK;
    const uint32_t ulWanted = ulType & SND_E_ADOT_MASK;
    const bool bDataType = ulWanted == SND_E_ADOT_MEMORY_SNDDATA || ulWanted == SND_E_ADOT_STREAMED_SNDDATA;
    if (bDataType) return ulBits == SND_E_ADOT_MEMORY_SNDDATA || ulBits == SND_E_ADOT_STREAMED_SNDDATA;
    return ulBits == ulWanted;
}

SNDObjectHandle SND_fn_hLoadAtomicObject(uint32_t ulId, const void* pvData, uint32_t ulLength) {
    if (SND_fn_bIsStreamedSndDataId(ulId)) {
        reportFactory(SND_k_ulErrWarning, "Can't load atomic object id (0x%X) because it's a streamed sound data.\n", ulId);
        return SNDObjectHandle();
    }
    SND_ThreadSndLock oLock;
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::GetInstance();
    if (!pManager) return SNDObjectHandle();
    return pManager->LoadHandle(ulId, pvData, ulLength);
}

bool SND_fn_bRegisterAtomicObjectData(uint32_t ulId, const void* pvData, uint32_t ulLength) {
    SND_ThreadSndLock oLock;
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::GetInstance();
    if (!pManager) return false;
    // The manager is told whether there are bytes and a length but is not given the bytes, so
    // nothing of pvData is kept.
    return SUCCEEDED(pManager->CheckObject(ulId, pvData != nullptr, ulLength != 0));
}

SNDObjectHandle SND_fn_hGetAtomicObjectHandle(uint32_t ulId) {
    SND_ThreadSndLock oLock;
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::GetInstance();
    if (!pManager) return SNDObjectHandle();
    return pManager->GetHandle(ulId, 0);
}

SNDObjectHandle SND_fn_hGetAtomicEventHandleFromEditorId(uint32_t ulEditorId) {
    // Tested first because this value also has the mask bits set and would otherwise get the
    // second message.
    if (ulEditorId == 0xFFFFFFFFu) {
        SND_fn_vDisplayError(SND_k_ulErrFatal, "Invalid Editor Id.");
        return SNDObjectHandle();
    }
    if (ulEditorId & SND_E_ADOT_MASK) {
        SND_fn_vDisplayError(SND_k_ulErrFatal, "Editor Id shouldn't have SND_E_ADOT_MASK bits set.");
        return SNDObjectHandle();
    }
    return SND_fn_hGetAtomicObjectHandle(ulEditorId | SND_E_ADOT_EVENT);
}

int32_t SND_fn_bUnloadAtomicObject(uint32_t ulId) {
    if (SND_fn_bIsStreamedSndDataId(ulId)) {
        SND_fn_vDisplayError(SND_k_ulErrWarning,
                             "Error: Atomic Unloading forbidden! This atomic object is streamed sound data.\n");
        // 1 is not a failure code, whereas a missing manager gives the negative E_FAIL, so a
        // caller must not read the result as a plain bool.
        return 1;
    }
    SND_ThreadSndLock oLock;
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::GetInstance();
    return pManager ? pManager->UnloadById(ulId) : E_FAIL;
}

HRESULT SND_fn_lReloadAtomicObject(uint32_t ulId, const void* pvData, uint32_t ulLength) {
    if (ulId == SND_E_ADOT_PROJECT_SETTINGS) {
        SND_fn_vDisplayError(SND_k_ulErrWarning,
                             "Cannot reload project settings. VESK must be restarted to apply a new project settings "
                             "configuration.");
        return E_ABORT;
    }
    SND_ThreadSndLock oLock;
    if (SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::GetInstance())
        pManager->ReloadById(ulId, pvData, ulLength);
    return S_OK;
}

HRESULT SND_fn_lChangeLoadingPolicy() {
    // Refuses in every case: the caller gets the message and E_UNEXPECTED, and no policy is
    // changed here.
    SND_fn_vDisplayError(SND_k_ulErrWarning,
                         "Changing the loading policy is only allowed when using the SwitchLoadingPolicy in "
                         "vesk_projectconfig !");
    return E_UNEXPECTED;
}

int SwitchOnAtomicLoadingPolicyPredicate::Predicate() {
    // The negation of the loading-policy word, which is 1 and never changes.
    const int lPolicyWord = 1;
    return !lPolicyWord;
}
