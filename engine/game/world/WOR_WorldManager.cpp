// The world manager record: the project record it is read from, its lists of
// loaded worlds, the loaded-world set, the cross-world link buffers and the
// small services around them. The requests and their end-of-frame steps are
// in WOR_Requests.cpp.
#include "engine/game/world/detail/WOR_WorldManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/text/TXT.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/joints/JOC.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/sequences/SEQ.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/world/detail/WOR_Release.h"
#include "engine/game/world/detail/WOR_World.h"
#include "platform/window/window.h"

WOR_st_WorldManager* WOR_g_pstWorldManager = nullptr;
uint32_t WOR_g_ulUnloadingWorldKey = 0xFFFFFFFFu;

namespace {

constexpr uint32_t kNoKey = 0xFFFFFFFFu;

// The project's two streams: the record's leading key table and the data
// after it. Each read counts against the record size; a stream that runs
// dry gives "no key" (or 0) rather than bytes of the other stream.
struct ProjectStreams {
    ByteReader keys;
    ByteReader data;
    uint32_t consumed = 0;

    uint32_t key() {
        consumed += 4;
        const uint32_t value = keys.u32();
        return keys.ok() ? value : kNoKey;
    }
    uint32_t u32() {
        consumed += 4;
        const uint32_t value = data.u32();
        return data.ok() ? value : 0;
    }
    uint16_t u16() {
        consumed += 2;
        const uint16_t value = data.u16();
        return data.ok() ? value : 0;
    }
};

// The loader's entry of a key, or null.
BIG_st_Entry* EntryOf(uint32_t key) {
    if (key == kNoKey || !BIG_g_pstReader) return nullptr;
    const int32_t index = BIG_fn_lFindKey(BIG_g_pstReader, key);
    return index < 0 ? nullptr : &BIG_g_pstReader->m_pstEntries[index];
}

// The world's key as the loader knows it (by its loaded address), -1 when the
// loader does not know the world.
uint32_t LoadedKeyOf(const WOR_cl_World* world) {
    if (!BIG_g_pstReader) return kNoKey;
    const int32_t index = BIG_fn_lFindAddress(BIG_g_pstReader, world);
    return index < 0 ? kNoKey : BIG_g_pstReader->m_pstEntries[index].m_ulKey;
}

// The fields the project's keys load into are typed: a key that names a
// record of another type would hand them a record they cannot use. False
// (with a message) for such a key; a key the bigfile does not hold is left
// to the loader, which refuses it, and so is an untyped entry, which the
// loader follows to the record it names.
bool OfType(uint32_t key, uint16_t type, const char* what) {
    BIG_st_Entry* entry = EntryOf(key);
    if (!entry) return true;
    const uint16_t actual = BIG_fn_uwTypeAtIndex(BIG_g_pstReader, entry->m_ucTypeIndex);
    if (actual == type || actual == LOA_k_NoType) return true;
    DBG_fn_vError("Project: key %08X is not a %s (type 0x%04X); it is not loaded\n", key, what, actual);
    return false;
}

void ReleaseTexture(MAT_cl_Texture*& texture) {
    if (!texture) return;
    MAT_fn_vReleaseTexture(texture);
    texture = nullptr;
}

void ReleaseWorldList(WOR_st_WorldManager* manager) {
    if (!manager->m_pstWorldList) return;
    WOR_fn_vReleaseWorldKeyList(manager->m_pstWorldList);
    manager->m_pstWorldList = nullptr;
}

static_assert(WOR_k_WorldListCount / 32 == OBJ_k_MaskWords, "the world mask is the loaded-world set");

}  // namespace

// ---- What the object module asks of the manager ----------------------------------------------

uint32_t WOR_fn_ulGetObjectLoadMask() {
    return WOR_g_pstWorldManager ? WOR_g_pstWorldManager->m_ulObjectLoadMask : 0xFFFFFFFFu;
}

const uint32_t* WOR_fn_pulGetLoadedWorldSet() {
    return WOR_g_pstWorldManager ? WOR_g_pstWorldManager->m_aulLoadedWorldSet : nullptr;
}

bool WOR_fn_bIsWorldLoaded(uint32_t key) {
    const WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    if (WOR_g_pstCurrentWorld && WOR_g_pstCurrentWorld->m_ulKey == key) return true;
    if (!m) return false;
    for (int32_t i = 0; i < m->m_lActiveCount; ++i)
        if (m->m_apoWorlds[i] && m->m_apoWorlds[i]->m_ulKey == key) return true;
    for (int32_t i = m->m_lStackTop; i < static_cast<int32_t>(WOR_k_ManagerWorldCount); ++i)
        if (m->m_apoWorlds[i] && m->m_apoWorlds[i]->m_ulKey == key) return true;
    return false;
}

WOR_cl_World* WOR_fn_poGetCurrentWorld() { return WOR_g_pstCurrentWorld; }

// ---- Creation and records ------------------------------------------------------------------

void WOR_fn_vResetProjectKeys(WOR_st_WorldManager* pstManager) {
    pstManager->m_ulParamTableKey = kNoKey;
    pstManager->m_ulDefaultWorldKey = kNoKey;
    pstManager->m_ulPreloadKey = kNoKey;
    pstManager->m_ulKey4 = kNoKey;
    pstManager->m_ulKey5 = kNoKey;
    pstManager->m_ulDefaultTextureKey = WOR_k_DefaultTextureKey;
}

WOR_st_WorldManager* WOR_fn_poNewWorldManager() {
    auto* manager = static_cast<WOR_st_WorldManager*>(MEM_fn_pvAlloc(sizeof(WOR_st_WorldManager)));
    std::memset(static_cast<void*>(manager), 0, sizeof(*manager));
    WOR_fn_vResetProjectKeys(manager);
    manager->m_ulObjectLoadMask = 0xFFFFFFFFu;
    manager->m_lStackTop = int32_t(WOR_k_ManagerWorldCount);
    manager->m_bCrossWorld = 1;
    manager->m_ulWorldListKey = kNoKey;
    return manager;
}

void WOR_fn_vDestroyWorldManager(WOR_st_WorldManager* pstManager) {
    if (!pstManager) return;
    WOR_fn_vReleaseLinkBuffers(pstManager);
    if (WOR_cl_World* extra = pstManager->m_poExtraWorld) {
        pstManager->m_poExtraWorld = nullptr;
        WOR_fn_vReleaseWorldAtOnce(extra, 1);
    }
    ReleaseTexture(pstManager->m_pstDefaultTexture);
    if (pstManager->m_pstParamTable) {
        PRM_fn_vReleaseTable(pstManager->m_pstParamTable);
        pstManager->m_pstParamTable = nullptr;
    }
    // Worlds still waiting on the stack were never handed to anyone. A main
    // world among them may already be the next main world: its one reference
    // goes here, not a second time below.
    while (pstManager->m_lStackTop < int32_t(WOR_k_ManagerWorldCount)) {
        WOR_cl_World* world = pstManager->m_apoWorlds[pstManager->m_lStackTop];
        pstManager->m_apoWorlds[pstManager->m_lStackTop++] = nullptr;
        if (world && world == pstManager->m_poNextMainWorld) pstManager->m_poNextMainWorld = nullptr;
        if (world) WOR_fn_vReleaseWorldAtOnce(world, 1);
    }
    // Loaded worlds that no world holds any more (a next main world never
    // switched to, a main world switched away from without being released)
    // would outlive the manager: once the current world is gone they go with
    // it. Main worlds first, since each releases the sub-worlds it keeps or
    // includes; each release takes its world out of the active part, and a
    // world someone else still holds is only dropped from it.
    WOR_fn_vReleaseNextMainWorld(pstManager);
    if (!WOR_g_pstCurrentWorld) {
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t i = 0; i < pstManager->m_lActiveCount;) {
                WOR_cl_World* world = pstManager->m_apoWorlds[i];
                if (world && pass == 0 && world->m_ulKind != 0) {
                    ++i;
                    continue;
                }
                if (world) WOR_fn_vReleaseWorldAtOnce(world, 1);
                if (i < pstManager->m_lActiveCount && pstManager->m_apoWorlds[i] == world) {
                    std::memmove(&pstManager->m_apoWorlds[i], &pstManager->m_apoWorlds[i + 1],
                                 size_t(pstManager->m_lActiveCount - i - 1) * sizeof(void*));
                    pstManager->m_apoWorlds[--pstManager->m_lActiveCount] = nullptr;
                }
            }
    }
    ReleaseWorldList(pstManager);
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pstManager, BIG_g_pstReader);
    if (WOR_g_pstWorldManager == pstManager) WOR_g_pstWorldManager = nullptr;
    MEM_fn_vFree(pstManager);
}

void* WOR_fn_pLoadProject(int32_t lEntry, const LOA_st_LoadContext&) {
    // Everything is read before the first request: a view is enough. A key
    // list that does not fit is reported and leaves a project of no bytes.
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, WOR_k_ProjectType, "project", LOA_k_RecordView);
    // The fields are read in order, key or word, and their sizes count
    // against everything after the key count.
    const uint32_t n = record.ok() ? record.size() - 4 : 0;
    ProjectStreams in{record.keys(), record.data()};

    if (!WOR_g_pstWorldManager) WOR_g_pstWorldManager = WOR_fn_poNewWorldManager();
    WOR_st_WorldManager* manager = WOR_g_pstWorldManager;
    WOR_fn_vResetProjectKeys(manager);
    manager->m_ulFlags = 0;
    manager->m_uwIdCount = 0;
    manager->m_ulWorldListKey = kNoKey;
    WOR_fn_vRecomputeLoadedWorldSet();

    if (in.consumed < n) manager->m_ulDefaultWorldKey = in.key();
    if (in.consumed < n) manager->m_ulParamTableKey = in.key();
    if (in.consumed < n) manager->m_ulPreloadKey = in.key();
    if (in.consumed < 12 || n < 12) {
        // Refused, not ended here: the program stops in order and reports
        // (exit code WOR_k_ExitNoDefaultWorld), as for a bigfile it cannot use.
        MessageBoxA(nullptr, "The open project does not have a default world", "Error", MB_ICONERROR);
        DBG_fn_vError("project: %u bytes hold no default world, parameter table and preload keys (12 bytes)\n", n);
        manager->m_bNoDefaultWorld = 1;
        return manager;
    }
    manager->m_bNoDefaultWorld = 0;
    if (in.consumed < n) manager->m_ulWorldListKey = in.key();
    if (in.consumed < n) manager->m_ulFlags = in.u32();
    if (in.consumed < n) manager->m_ulKey4 = in.key();
    if (in.consumed < n) {
        const uint16_t count = in.u16();
        // Only ten ids fit: the rest of the list is read past and dropped.
        manager->m_uwIdCount = count < WOR_k_ProjectIdMax ? count : WOR_k_ProjectIdMax;
        for (uint16_t i = 0; i < count && in.consumed < n; ++i) {
            const uint16_t id = in.u16();
            if (i < WOR_k_ProjectIdMax) manager->m_auwIds[i] = id;
        }
    }
    if (in.consumed < n) manager->m_ulKey5 = in.key();
    if (in.consumed < n) manager->m_ulDefaultTextureKey = in.key();

    // The checks above pass a link entry; the typed requests judge what the
    // link leads to, so that a link to a record of another type fills no field.
    if (OfType(manager->m_ulParamTableKey, PRM_k_TableType, "parameter table"))
        LOA_fn_bRequestLoadAs(manager->m_ulParamTableKey, PRM_k_TableType, 0, 0,
                              reinterpret_cast<void**>(&manager->m_pstParamTable));
    // Only loaded, with its reference: the record is delivered after this
    // function has returned, so no local may receive it.
    LOA_fn_bRequestLoad(manager->m_ulPreloadKey, LOA_k_AddReference, 0, nullptr);
    ReleaseTexture(manager->m_pstDefaultTexture);
    if (OfType(manager->m_ulDefaultTextureKey, LOA_k_TypeTexture, "texture"))
        LOA_fn_bRequestLoadAs(manager->m_ulDefaultTextureKey, LOA_k_TypeTexture, LOA_k_AddReference, 0,
                              reinterpret_cast<void**>(&manager->m_pstDefaultTexture));
    if (EntryOf(manager->m_ulWorldListKey) && OfType(manager->m_ulWorldListKey, WOR_k_WorldKeyListType, "world list")) {
        ReleaseWorldList(manager);
        LOA_fn_bRequestLoadAs(manager->m_ulWorldListKey, WOR_k_WorldKeyListType, LOA_k_AddReference, 0,
                              reinterpret_cast<void**>(&manager->m_pstWorldList));
    }
    return manager;
}

void WOR_fn_vRelocateWorldManager(WOR_st_WorldManager* pstManager) {
    if (!MEM_fn_bBeginRelocation(pstManager)) return;
    PRM_fn_vRelocateTableRef(&pstManager->m_pstParamTable);
    for (WOR_cl_World*& world : pstManager->m_apoWorlds) {
        MEM_fn_vRelocate(world);
        if (world && MEM_fn_bShouldFollow(world)) WOR_fn_vRelocateWorld(world);
    }
    MEM_fn_vRelocate(pstManager->m_poSwitchTarget);
    MEM_fn_vRelocate(pstManager->m_poNextMainWorld);
    MEM_fn_vRelocate(pstManager->m_poUnloadWorld);
    MEM_fn_vRelocate(pstManager->m_poIncludeWorld);
    MEM_fn_vRelocate(pstManager->m_poIncludingWorld);
    MEM_fn_vRelocate(pstManager->m_poExcludeWorld);
    MEM_fn_vRelocate(pstManager->m_poRestartWorld);
    MEM_fn_vRelocate(pstManager->m_poExtraWorld);
    if (pstManager->m_poExtraWorld && MEM_fn_bShouldFollow(pstManager->m_poExtraWorld))
        WOR_fn_vRelocateWorld(pstManager->m_poExtraWorld);
    MEM_fn_vRelocate(pstManager->m_pstDefaultTexture);
    MEM_fn_vRelocate(pstManager->m_pvAIPointer);
    MEM_fn_vRelocate(pstManager->m_pstObjectLinks);
    for (uint32_t i = 0; pstManager->m_pstObjectLinks && i < pstManager->m_ulObjectLinkCount; ++i)
        MEM_fn_vRelocate(pstManager->m_pstObjectLinks[i].pvObject);
    MEM_fn_vRelocate(pstManager->m_pstEntryLinks);
    for (uint32_t i = 0; pstManager->m_pstEntryLinks && i < pstManager->m_ulEntryLinkCount; ++i)
        MEM_fn_vRelocate(pstManager->m_pstEntryLinks[i].pvEntry);
    MEM_fn_vRelocate(pstManager->m_pstWorldList);
}

// ---- World lists -------------------------------------------------------------------------------

void WOR_fn_vPushLoadedWorld(WOR_cl_World* world) {
    WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    if (!m || !world) return;
    if (m->m_lStackTop <= m->m_lActiveCount) {
        // The shared array is full: the world stays out of the manager's lists.
        DBG_fn_vError("World manager: %u worlds loaded, world %08X not kept\n", WOR_k_ManagerWorldCount,
                      world->m_ulKey);
        return;
    }
    m->m_apoWorlds[--m->m_lStackTop] = world;
    WOR_fn_vRecomputeLoadedWorldSet();
}

void WOR_fn_vOnLoadsComplete() {
    WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    if (!m) return;
    while (m->m_lStackTop < int32_t(WOR_k_ManagerWorldCount)) {
        WOR_cl_World* world = m->m_apoWorlds[m->m_lStackTop];
        m->m_apoWorlds[m->m_lStackTop++] = nullptr;
        if (!world) continue;
        world->m_ulState = WOR_k_StateLoaded;
        WOR_fn_vKeepInHostWorld(world);
        // Popping freed a slot, so the active part always has room.
        m->m_apoWorlds[m->m_lActiveCount++] = world;
    }
    WOR_fn_vRecomputeLoadedWorldSet();
    WOR_fn_vFreeGlobalLists();
    m->m_ulRequestState = WOR_k_RequestIdle;
    m->m_ucLoadPending = 0;
}

void WOR_fn_vRemoveActiveWorld(WOR_cl_World* world) {
    WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    if (!m || !world) return;
    for (int32_t i = 0; i < m->m_lActiveCount; ++i) {
        if (m->m_apoWorlds[i] != world) continue;
        std::memmove(&m->m_apoWorlds[i], &m->m_apoWorlds[i + 1], size_t(m->m_lActiveCount - i - 1) * sizeof(void*));
        m->m_apoWorlds[--m->m_lActiveCount] = nullptr;
        break;
    }
    WOR_fn_vRecomputeLoadedWorldSet();
}

bool WOR_fn_bIsActiveWorld(const WOR_cl_World* world) {
    const WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    if (!m || !world) return false;
    for (int32_t i = 0; i < m->m_lActiveCount; ++i)
        if (m->m_apoWorlds[i] == world) return true;
    return false;
}

bool WOR_fn_bIsActiveWorldKey(uint32_t key) {
    const WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    if (!m) return false;
    for (int32_t i = 0; i < m->m_lActiveCount; ++i)
        if (m->m_apoWorlds[i] && m->m_apoWorlds[i]->m_ulKey == key) return true;
    return false;
}

bool WOR_fn_bIsStackedWorld(const WOR_st_WorldManager* pstManager, const WOR_cl_World* world) {
    if (!pstManager || !world) return false;
    for (int32_t i = pstManager->m_lStackTop; i < int32_t(WOR_k_ManagerWorldCount); ++i)
        if (pstManager->m_apoWorlds[i] == world) return true;
    return false;
}

bool WOR_fn_bIsStackedWorldKey(const WOR_st_WorldManager* pstManager, uint32_t key) {
    if (!pstManager) return false;
    for (int32_t i = pstManager->m_lStackTop; i < int32_t(WOR_k_ManagerWorldCount); ++i)
        if (pstManager->m_apoWorlds[i] && pstManager->m_apoWorlds[i]->m_ulKey == key) return true;
    return false;
}

int32_t WOR_fn_lFindWorldListIndex(uint32_t key) {
    const WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    return m ? WOR_fn_lFindWorldKey(m->m_pstWorldList, key) : -1;
}

int32_t WOR_fn_lFindIncludedWorld(const WOR_cl_World* world, uint32_t key) {
    if (!world) return -1;
    for (uint32_t i = 0; i < world->m_stIncludedWorlds.m_ulCount; ++i) {
        const WOR_cl_World* included = *BAS_fn_pGetElement(&world->m_stIncludedWorlds, i);
        if (included && included->m_ulKey == key) return int32_t(i);
    }
    return -1;
}

void WOR_fn_vRecomputeLoadedWorldSet() {
    WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    if (!m) return;
    uint32_t* set = m->m_aulLoadedWorldSet;
    const uint32_t words = WOR_k_WorldListCount / 32;
    auto setAll = [&] { std::memset(set, 0xFF, words * sizeof(uint32_t)); };
    if (!m->m_pstWorldList) {
        if (m->m_lActiveCount > 0 || m->m_lStackTop < int32_t(WOR_k_ManagerWorldCount)) setAll();
        return;
    }
    std::memset(set, 0, words * sizeof(uint32_t));
    auto add = [&](const WOR_cl_World* world) {
        if (world && world->m_ucLeftOutOfLoadedSet) return true;
        const uint32_t key = world ? LoadedKeyOf(world) : kNoKey;
        const int32_t index = key == kNoKey ? -1 : WOR_fn_lFindWorldKey(m->m_pstWorldList, key);
        if (index < 0) {
            setAll();
            return false;
        }
        set[index / 32] |= 1u << (index % 32);
        return true;
    };
    for (int32_t i = 0; i < m->m_lActiveCount; ++i)
        if (!add(m->m_apoWorlds[i])) return;
    for (int32_t i = m->m_lStackTop; i < int32_t(WOR_k_ManagerWorldCount); ++i)
        if (!add(m->m_apoWorlds[i])) return;
}

void WOR_fn_vSetExtraWorld(WOR_st_WorldManager* pstManager, WOR_cl_World* world) {
    if (!pstManager || !world || pstManager->m_poExtraWorld) return;
    pstManager->m_poExtraWorld = world;
    ++world->m_uwReferenceCount;
}

void WOR_fn_vApplyWorldRenderSettings(WOR_cl_World* world) {
    if (!world) return;
    const WOR_st_SettingsBlock& s = world->m_stSettings;
    uint32_t* words = GFX_g_stWorldRenderSettings.aulSettings;
    words[0] = s.ulDefaultKey;
    for (uint32_t i = 0; i < 8; ++i) {
        words[1 + 2 * i] = s.astPairs[i].ulId;
        words[2 + 2 * i] = s.astPairs[i].ulKey;
    }
    // The same seventeen words are the world's fonts: its default font and
    // the fonts it names by id, which the text builders look up.
    GDRV_fn_vSetDefaultFontKey(s.ulDefaultKey);
    for (uint32_t i = 0; i < GDRV_C_FontSlotCount; ++i)
        GDRV_fn_vSetFontSlot(i, static_cast<int32_t>(s.astPairs[i].ulId), s.astPairs[i].ulKey);
}

void WOR_fn_vHandOverRequestKeys(WOR_cl_World* world) {
    if (!world) return;
    BAS_fn_vFreeArray(&world->m_stIncludeKeys);
    BAS_fn_vFreeArray(&world->m_stPreloadKeys);
    world->m_stIncludeKeys = WOR_g_stIncludeRequestKeys;
    world->m_stPreloadKeys = WOR_g_stPreloadRequestKeys;
    BAS_fn_vInitArray(&WOR_g_stIncludeRequestKeys);
    BAS_fn_vInitArray(&WOR_g_stPreloadRequestKeys);
    world->m_ulFirstSubWorldKey = WOR_g_ulFirstWorldRequestKey;
    WOR_g_ulFirstWorldRequestKey = kNoKey;
}

void WOR_fn_vSetUpLinkBuffers(WOR_st_WorldManager* pstManager) {
    if (!pstManager || !pstManager->m_bCrossWorld || pstManager->m_ucLinkBuffersAllocated) return;
    const uint32_t objectBytes = WOR_k_LinkRecordCount * sizeof(WOR_st_CrossObjectLink);
    const uint32_t entryBytes = WOR_k_LinkRecordCount * sizeof(WOR_st_CrossEntryLink);
    pstManager->m_pstObjectLinks = static_cast<WOR_st_CrossObjectLink*>(MEM_fn_pvAlloc(objectBytes));
    pstManager->m_pstEntryLinks = static_cast<WOR_st_CrossEntryLink*>(MEM_fn_pvAlloc(entryBytes));
    std::memset(static_cast<void*>(pstManager->m_pstObjectLinks), 0, objectBytes);
    std::memset(static_cast<void*>(pstManager->m_pstEntryLinks), 0, entryBytes);
    pstManager->m_ulObjectLinkCount = 0;
    pstManager->m_ulEntryLinkCount = 0;
    pstManager->m_ucLinkBuffersAllocated = 1;
}

void WOR_fn_vReleaseLinkBuffers(WOR_st_WorldManager* pstManager) {
    if (!pstManager) return;
    // Nothing fills the buffers while the cross-world flag is off, so there
    // are no references to give back: only the buffers go.
    if (pstManager->m_pstObjectLinks) MEM_fn_vFree(pstManager->m_pstObjectLinks);
    if (pstManager->m_pstEntryLinks) MEM_fn_vFree(pstManager->m_pstEntryLinks);
    pstManager->m_pstObjectLinks = nullptr;
    pstManager->m_pstEntryLinks = nullptr;
    pstManager->m_ulObjectLinkCount = 0;
    pstManager->m_ulEntryLinkCount = 0;
    pstManager->m_ucLinkBuffersAllocated = 0;
}

// Under the video mutex: no video pass or video frame task runs meanwhile.
void WOR_fn_vClearFrameData() {
    VID_fn_vLockVideo();
    GDRV_fn_vClearFrameLists();
    GFX_fn_vResetDeviceBindings();
    SAF_fn_vDiscardPendingCommands();
    NAV_fn_vClearFrameData();
    VID_fn_vUnlockVideo();
}

namespace {

struct WorldName {
    uint32_t ulKey;
    const char* pszName;
};

// The names of the game's worlds are content of the game, not of the
// engine: the table is empty and every key gets the formatted name.
constexpr WorldName* kWorldNames = nullptr;
constexpr uint32_t kWorldNameCount = 0;

char s_szUnknownWorld[32];

}  // namespace

const char* WOR_fn_pszGetWorldName(uint32_t key) {
    for (uint32_t i = 0; i < kWorldNameCount; ++i)
        if (kWorldNames[i].ulKey == key) return kWorldNames[i].pszName;
    std::snprintf(s_szUnknownWorld, sizeof(s_szUnknownWorld), "Unknown world (0x%08X)", key);
    return s_szUnknownWorld;
}

void WOR_fn_vCloseWorldModule() {
    SEQ_fn_vFreePlayerPool();
    NAV_fn_vReset();
    if (WOR_g_pstWorldManager) {
        WOR_fn_vDestroyWorldManager(WOR_g_pstWorldManager);
        WOR_g_pstWorldManager = nullptr;
    }
    JOC_fn_vDeleteAllControllerSets();
}
