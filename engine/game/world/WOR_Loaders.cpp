// Loaders of a world's records and their loader callbacks.
//
// Every record has two streams: the key stream (a 32-bit count, then that
// many keys) and the data stream (the rest). Each loader first reads all of
// its record into locals through the bounded reader and checks it; only a
// record that reads whole (or was cut to what it holds, with a message)
// changes the world and queues loads.
#include "engine/game/world/detail/WOR_Loaders.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/game/objects/OBJ.h"
#include "engine/rendering/streaming/STX.h"
#include "engine/game/world/detail/WOR_Environment.h"
#include "engine/game/world/detail/WOR_SlotRecord.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/game/world/detail/WOR_World.h"
#include "engine/game/world/detail/WOR_WorldManager.h"
#include "ui/binding/GUI.h"

namespace {

constexpr uint32_t kNoKey = 0xFFFFFFFFu;
constexpr uint32_t kSubWorldReserve = 64;

uint32_t KeyCount(const ByteReader& keys) { return static_cast<uint32_t>(keys.remaining() / 4); }

// What a world record holds, read before anything is created.
struct WorldItems {
    uint32_t objectListKey, navshapeListKey, recordKey, settingsKey;
    uint8_t includeCount, preloadCount;
    uint16_t recordFlags;
    ByteReader includeKeys;  // includeCount keys
    ByteReader slotKeys;     // slotCount keys
    uint32_t slotCount;
    uint16_t packageCount;
    uint16_t versionFlags;
    uint8_t environmentByte;
    bool hasEnvironmentByte;
    uint32_t streamingKey;
    ByteReader packageKeys;
    float floats[3];
    uint32_t firstSubWorldKey, environmentObjectKey, physicsKey;
};

bool ReadWorldItems(LOA_cl_Record& r, int32_t entry, WorldItems* w) {
    ByteReader& k = r.keys();
    ByteReader& d = r.data();
    w->objectListKey = k.u32();
    w->navshapeListKey = k.u32();
    w->recordKey = k.u32();
    w->settingsKey = k.u32();
    w->includeCount = d.u8();
    w->preloadCount = d.u8();
    w->recordFlags = d.u16();
    w->includeKeys = k.sub(size_t(w->includeCount) * 4);
    k.skip(size_t(w->preloadCount) * 4);
    w->slotCount = 0;
    if (!(w->recordFlags & WOR_k_RecordLeftOut)) {
        uint32_t slots = w->recordFlags & WOR_k_RecordSlotCountMask;
        if (slots > WOR_k_SlotRecordCount) {
            // The world has room for 512: the keys beyond are read past.
            DBG_fn_vError("World loader: record %d lists %u slot records, only %u are kept\n", entry, slots,
                          WOR_k_SlotRecordCount);
            w->slotKeys = k.sub(size_t(WOR_k_SlotRecordCount) * 4);
            k.skip(size_t(slots - WOR_k_SlotRecordCount) * 4);
            slots = WOR_k_SlotRecordCount;
        } else {
            w->slotKeys = k.sub(size_t(slots) * 4);
        }
        w->slotCount = slots;
    }
    w->packageCount = d.u16();
    w->versionFlags = d.u16();
    const uint32_t version = w->versionFlags & WOR_k_VersionMask;
    w->hasEnvironmentByte = version >= 3;
    w->environmentByte = w->hasEnvironmentByte ? d.u8() : 0;
    k.skip(4);
    w->streamingKey = version >= 2 ? k.u32() : kNoKey;
    w->packageKeys = k.sub(size_t(w->packageCount) * 4);
    if (w->versionFlags & WOR_k_SkipsKey) k.skip(4);
    for (float& f : w->floats) f = 0.0f;
    if (w->versionFlags & WOR_k_HasFloats)
        for (float& f : w->floats) f = d.f32();
    w->firstSubWorldKey = (w->versionFlags & WOR_k_HasFirstSubWorld) ? k.u32() : kNoKey;
    w->environmentObjectKey = (w->versionFlags & WOR_k_HasEnvironmentObject) ? k.u32() : kNoKey;
    w->physicsKey = (w->versionFlags & WOR_k_HasPhysicsKey) ? k.u32() : kNoKey;
    k.skip(4);
    if (!k.ok() || !d.ok()) {
        DBG_fn_vError("World loader: record %d (%u bytes) is shorter than its items; refused\n", entry, r.size());
        return false;
    }
    return true;
}

// Requests the sub-worlds of one key list, each into a new slot of the
// world's loaded-sub-world list; a refused key leaves its list. The kind
// travels as the loader's context: a key of another type (damaged data) is
// refused like a missing one, or its loader would take the number for its
// own context.
void RequestSubWorlds(WOR_cl_World* world, BAS_st_Array<uint32_t>* keys) {
    BAS_st_Array<WOR_cl_World*>* slots = &world->m_stKeptSubWorlds;
    uint32_t i = 0;
    while (i < keys->m_ulCount) {
        const uint32_t key = *BAS_fn_pGetElement(keys, i);
        WOR_cl_World* none = nullptr;
        const uint32_t slot = BAS_fn_ulPushValue(slots, &none);
        if (LOA_fn_bRequestLoadAs(key, WOR_k_WorldType, LOA_k_AddReference, 2,
                                  reinterpret_cast<void**>(BAS_fn_pGetElement(slots, slot)))) {
            ++i;
            continue;
        }
        slots->m_ulCount = slot;
        BAS_fn_vSwapRemoveAt(keys, i);
    }
}

// The slot a record belongs in: its second half-word.
uint32_t SlotIndex(const void* record) { return static_cast<const WOR_st_SlotRecord*>(record)->m_uwIndex; }

bool HoldsKey(uint32_t key) {
    return key != kNoKey && BIG_g_pstReader && BIG_fn_lFindKey(BIG_g_pstReader, key) >= 0;
}

}  // namespace

// ---- World record -----------------------------------------------------------------------

void* WOR_fn_pLoadWorld(int32_t lEntry, const LOA_st_LoadContext& roContext) {
    LOA_cl_Record r = LOA_fn_oOpenRecord(lEntry, WOR_k_WorldType, "World loader", LOA_k_RecordView);
    WorldItems items{};
    if (!r.ok() || !ReadWorldItems(r, lEntry, &items)) return nullptr;

    WOR_cl_World* world = WOR_fn_poNewWorld(roContext.number());
    world->m_ulKey = BIG_g_pstReader->m_pstEntries[lEntry].m_ulKey;
    const bool mainWorld = world->m_ulKind == 0;
    if (mainWorld && WOR_g_pstWorldManager) {
        WOR_fn_vSetUpLinkBuffers(WOR_g_pstWorldManager);
        WOR_g_pstWorldManager->m_poNextMainWorld = world;
    }
    if (mainWorld) {
        WOR_fn_vHandOverRequestKeys(world);
        SND_fn_vSetSoundModuleRecord(static_cast<uint32_t>(lEntry), world->m_ulKey);
    }
    LOA_fn_bSetEntryAddress(lEntry, BIG_g_pstReader, world);

    // A main world that received no start-up keys includes the worlds its
    // own record names.
    WOR_fn_vReserveKeyArray(&world->m_stIncludeKeys, kSubWorldReserve);
    if (mainWorld && world->m_stIncludeKeys.m_ulCount == 0)
        for (uint32_t i = 0; i < items.includeCount; ++i) {
            const uint32_t key = items.includeKeys.u32();
            WOR_fn_ulAppendKey(&world->m_stIncludeKeys, &key);
        }
    world->m_ucLeftOutOfLoadedSet = (items.recordFlags & WOR_k_RecordLeftOut) ? 1 : 0;
    world->m_ucEnvironmentByte = items.hasEnvironmentByte ? items.environmentByte : world->m_ucEnvironmentByte;
    WOR_fn_vPushLoadedWorld(world);

    // These loaders take the world as their context: each key must name a
    // record of its part's type (a damaged key would hand the world to the
    // loader of another type).
    LOA_fn_bRequestLoadAs(items.objectListKey, WOR_k_ObjectListType, 0, reinterpret_cast<uintptr_t>(world), nullptr);
    LOA_fn_bRequestLoadAs(items.navshapeListKey, WOR_k_NavshapeListType, 0, reinterpret_cast<uintptr_t>(world),
                          nullptr);
    LOA_fn_bRequestLoadAs(items.settingsKey, WOR_k_SettingsBlockType, 0, reinterpret_cast<uintptr_t>(world), nullptr);
    world->m_pvLoadedRecord = nullptr;
    world->m_ulLoadedRecordKey = items.recordKey;
    LOA_fn_bRequestLoad(items.recordKey, 0, 0, &world->m_pvLoadedRecord);

    // The loader writes each sub-world into its slot later: the list must
    // not move while those loads are pending, so it holds them all from now.
    const uint32_t subWorlds = world->m_stIncludeKeys.m_ulCount + world->m_stPreloadKeys.m_ulCount;
    BAS_fn_vReserveAtLeast(&world->m_stKeptSubWorlds,
                           world->m_stKeptSubWorlds.m_ulCount + (subWorlds > kSubWorldReserve ? subWorlds : kSubWorldReserve));
    RequestSubWorlds(world, &world->m_stIncludeKeys);
    RequestSubWorlds(world, &world->m_stPreloadKeys);

    if (items.slotCount) {
        LOA_fn_vSetGroupCallback(static_cast<int32_t>(items.slotCount), WOR_fn_vOnSlotRecordsLoaded,
                                 reinterpret_cast<uintptr_t>(world), 0, 0, 0);
        for (uint32_t i = 0; i < items.slotCount; ++i) {
            world->m_apvSlotRecords[i] = nullptr;
            LOA_fn_bRequestLoad(items.slotKeys.u32(), LOA_k_AddReference, 0, &world->m_apvSlotRecords[i]);
        }
    }

    // A reference of the world's own: two worlds naming one grid each release theirs.
    LOA_fn_bRequestLoadAs(items.streamingKey, STX_k_RevudOdoruvaType, LOA_k_AddReference,
                          reinterpret_cast<uintptr_t>(world), &world->m_pvSuperTexture);
    world->m_ulUIPackageCount = 0;
    for (uint32_t i = 0; i < items.packageCount; ++i) {
        const uint32_t key = items.packageKeys.u32();
        if (!HoldsKey(key)) continue;
        if (world->m_ulUIPackageCount == WOR_k_UIPackageKeyCount) {
            DBG_fn_vError("World loader: record %d names more than %u UI packages; the rest are dropped\n", lEntry,
                          WOR_k_UIPackageKeyCount);
            break;
        }
        world->m_aulUIPackageKeys[world->m_ulUIPackageCount++] = key;
    }
    // The keys stay in the world record while their loads complete.
    GUI_fn_lAcquirePackages(static_cast<int32_t>(world->m_ulUIPackageCount), world->m_aulUIPackageKeys);
    if (items.versionFlags & WOR_k_HasFirstSubWorld)
        if (world->m_ulFirstSubWorldKey == kNoKey) world->m_ulFirstSubWorldKey = items.firstSubWorldKey;
    if (items.versionFlags & WOR_k_HasEnvironmentObject) world->m_ulEnvironmentObjectKey = items.environmentObjectKey;
    // No record type of this engine's bigfiles builds physics links, so a
    // physics key can only name a record of another kind: loaded here, the
    // world would enable and edit it as its links and free it on release
    // while its real owner still used it. The key is said and not loaded.
    if (items.physicsKey != kNoKey)
        DBG_fn_vError("World loader: record %d names physics links (key %08X), which no record type of the bigfile "
                      "holds; they are not loaded\n",
                      lEntry, items.physicsKey);

    const uint32_t defaultObject = HoldsKey(WOR_k_DefaultObjectKey) ? WOR_k_DefaultObjectKey : WOR_k_FallbackDefaultObjectKey;
    // The fallback is optional: when the bigfile lacks it too, the request
    // names no key (still counted by an open group) and no missing key is
    // reported.
    const uint32_t askFor = defaultObject == WOR_k_DefaultObjectKey || HoldsKey(defaultObject) ? defaultObject : kNoKey;
    LOA_fn_bRequestLoadAs(askFor, WOR_k_GameObjectType, LOA_k_AddReference, reinterpret_cast<uintptr_t>(world),
                          reinterpret_cast<void**>(&world->m_poWorldObject));
    return world;
}

void WOR_fn_vOnSlotRecordsLoaded(uintptr_t ulWorld, uintptr_t, uintptr_t, uintptr_t) {
    WOR_cl_World* world = reinterpret_cast<WOR_cl_World*>(ulWorld);
    uint32_t i = 0;
    while (i < WOR_k_SlotRecordCount) {
        void* record = world->m_apvSlotRecords[i];
        if (!record) {
            ++i;
            continue;
        }
        const uint32_t index = SlotIndex(record);
        if (index >= WOR_k_SlotRecordCount) {
            DBG_fn_vError("World loader: slot record of index %u is beyond the %u slots; released\n", index,
                          WOR_k_SlotRecordCount);
            world->m_apvSlotRecords[i] = nullptr;
            WOR_fn_vReleaseSlotRecord(record);
            ++i;
            continue;
        }
        if (index == i) {
            world->m_aucSlotUsed[index] = 1;
            ++i;
            continue;
        }
        void* there = world->m_apvSlotRecords[index];
        if (there && SlotIndex(there) == index) {
            // Two records claim one slot: the walk would swap them forever.
            DBG_fn_vError("World loader: two slot records of index %u; the second is released\n", index);
            world->m_apvSlotRecords[i] = nullptr;
            WOR_fn_vReleaseSlotRecord(record);
            ++i;
            continue;
        }
        world->m_aucSlotUsed[index] = 1;
        // The record moves to its own slot; whatever was there is looked at next.
        world->m_apvSlotRecords[i] = world->m_apvSlotRecords[index];
        world->m_apvSlotRecords[index] = record;
    }
}

// ---- Object list ------------------------------------------------------------------------

void* WOR_fn_pLoadObjectList(int32_t lEntry, const LOA_st_LoadContext& roContext) {
    WOR_cl_World* world = roContext.object<WOR_cl_World>();
    if (!world) return nullptr;
    WOR_st_ObjectTable* table = &world->mo_AllGameObjectTable;
    LOA_cl_Record r = LOA_fn_oOpenRecord(lEntry, WOR_k_ObjectListType, "Object list", LOA_k_RecordView);
    if (!r.ok()) return table;
    uint32_t m = r.size() >= 12 ? (r.size() - 4) / 8 - 1 : 0;
    r.data().skip(8);
    const uint32_t held = r.data().ok() && KeyCount(r.keys()) < r.data().remaining() / 4 ? KeyCount(r.keys())
                                                                                   : static_cast<uint32_t>(r.data().remaining() / 4);
    if (m > held) {
        DBG_fn_vError("Object list: record %d holds %u of its %u entries; the rest are dropped\n", lEntry, held, m);
        m = held;
    }
    // Each loaded object is written into its slot later: the table must not
    // move while those loads are pending.
    const uint32_t needed = table->m_ulCount + m;
    if (needed > table->m_ulCapacity) {
        const uint32_t bytes = needed * static_cast<uint32_t>(sizeof(WOR_st_TablePair));
        table->m_ppvData = static_cast<void**>(table->m_ppvData ? MEM_fn_pvRealloc(table->m_ppvData, bytes)
                                                                : MEM_fn_pvAlloc(bytes));
        table->m_ulCapacity = needed;
    }
    for (uint32_t i = 0; i < m; ++i) {
        const uint32_t key = r.keys().u32();
        const uint16_t type = r.data().u16();
        r.data().u16();
        if (type != WOR_k_GameObjectType) {
            // Entries of other types are not loaded; a game object listed
            // as another type is a damaged list, and goes missing unless named.
            if (BIG_fn_uwGetEntryType(key) == WOR_k_GameObjectType)
                DBG_fn_vError("Object list: entry %u names game object %08X as a record of type 0x%04X; it is not "
                              "loaded\n",
                              i, key, type);
            continue;
        }
        const uint32_t index = WOR_fn_ulPushPairIndex(table, nullptr, 0);
        WOR_st_TablePair* slot = &WOR_fn_pstPairs(table)[index];
        LOA_fn_vPushLoadCallback(WOR_fn_vOnObjectLoaded, reinterpret_cast<uintptr_t>(slot));
        // The list's word says what the entry should be; the bigfile says
        // what the key is. A key that names a record of another type (a
        // damaged list) leaves the slot empty: the world would treat that
        // record as an object.
        LOA_fn_bRequestLoadAs(key, WOR_k_GameObjectType, LOA_k_AddReference, reinterpret_cast<uintptr_t>(world),
                              reinterpret_cast<void**>(&slot->poObject));
    }
    return table;
}

void WOR_fn_vOnObjectLoaded(uintptr_t ulSlot, uintptr_t, uintptr_t, uintptr_t) {
    WOR_st_TablePair* slot = reinterpret_cast<WOR_st_TablePair*>(ulSlot);
    slot->ulIdentity = slot->poObject ? slot->poObject->m_ulIdentity : 0;
}

// ---- Navshape list ------------------------------------------------------------------------

void* WOR_fn_pLoadNavshapeList(int32_t lEntry, const LOA_st_LoadContext& roContext) {
    WOR_cl_World* world = roContext.object<WOR_cl_World>();
    if (!world) return nullptr;
    WOR_st_ObjectTable* table = &world->mo_NavshapeTable;
    LOA_cl_Record r = LOA_fn_oOpenRecord(lEntry, WOR_k_NavshapeListType, "Navshape list", LOA_k_RecordView);
    if (!r.ok()) return table;
    const uint32_t n = KeyCount(r.keys());
    if (n == 0) return table;
    GEO_fn_vReservePointerArray(table, table->m_ulCount + n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t key = r.keys().u32();
        const uint32_t index = WOR_fn_ulPushPointer(table, nullptr);
        if (!LOA_fn_bRequestLoadAs(key, NAV_k_NavshapeTypeId, 0, reinterpret_cast<uintptr_t>(world),
                                   &table->m_ppvData[index]))
            WOR_fn_vMarkFree(table, index);
    }
    return table;
}

// ---- Settings block ------------------------------------------------------------------------

void* WOR_fn_pLoadSettingsBlock(int32_t lEntry, const LOA_st_LoadContext& roContext) {
    WOR_cl_World* world = roContext.object<WOR_cl_World>();
    if (!world) return nullptr;
    LOA_cl_Record r = LOA_fn_oOpenRecord(lEntry, WOR_k_SettingsBlockType, "Settings block", LOA_k_RecordView);
    if (!r.ok()) return world;

    ByteReader& d = r.data();
    ByteReader& k = r.keys();
    const uint32_t version = r.size() > WOR_k_SettingsVersionlessSize ? d.u32() : 0;
    float floats[2] = {0.0f, 0.0f};
    if (version > 0) {
        floats[0] = d.f32();
        floats[1] = d.f32();
    }
    const uint32_t colour = d.u32();
    GDRV_st_Environment environment{};
    {
        // Read into a scratch holder first: a short record changes nothing.
        WOR_st_EnvironmentHolder scratch{};
        scratch.m_pstEnvironment = &environment;
        WOR_fn_vReadEnvironment(&scratch, version, &d);
    }
    const uint8_t pairCount = d.u8();
    struct Pair {
        uint32_t key;
        float value;
    } pairs[255];
    for (uint32_t i = 0; i < pairCount; ++i) {
        pairs[i].key = k.u32();
        pairs[i].value = d.f32();
    }
    const uint32_t defaultKey = k.u32();
    WOR_st_SettingsPair settings[WOR_k_SettingsPairCount];
    for (WOR_st_SettingsPair& pair : settings) {
        pair.ulId = d.u32();
        pair.ulKey = k.u32();
    }
    if (!d.ok() || !k.ok()) {
        DBG_fn_vError("Settings block: record %d (%u bytes) is shorter than its items; refused\n", lEntry, r.size());
        return world;
    }

    WOR_st_SettingsBlock* block = &world->m_stSettings;
    if (version > 0) {
        block->afFloats[0] = floats[0];
        block->afFloats[1] = floats[1];
    }
    block->ulColor = colour;
    if (!block->pstDefaultHolder) {
        block->pstDefaultHolder = GDRV_fn_pstNewLocalEnvironment();
        block->pstDefaultHolder->m_uwReferenceCount = 1;
    }
    if (!block->pstCurrentHolder) {
        block->pstCurrentHolder = GDRV_fn_pstNewLocalEnvironment();
        block->pstCurrentHolder->m_uwReferenceCount = 1;
    }
    WOR_st_EnvironmentHolder* current = block->pstCurrentHolder;
    WOR_st_EnvironmentHolder* fallback = block->pstDefaultHolder;
    *current->m_pstEnvironment = environment;
    if (fallback != current) {
        *fallback->m_pstEnvironment = *current->m_pstEnvironment;
        fallback->m_ucByte = current->m_ucByte;
        fallback->m_ulKey = current->m_ulKey;
    }

    BAS_st_Array<WOR_st_ObjectValue>* values = &world->m_stObjectValuesB;
    // The pairs' objects are written in later: the array must not move meanwhile.
    BAS_fn_vReserveAtLeast(values, values->m_ulCount + pairCount);
    for (uint32_t i = 0; i < pairCount; ++i) {
        WOR_st_ObjectValue* value = BAS_fn_pAppend(values);
        value->poObject = nullptr;
        value->fValue = pairs[i].value;
        // The pair is an object and its radius: a key naming a record of
        // another type (damaged data) leaves the object null.
        LOA_fn_bRequestLoadAs(pairs[i].key, WOR_k_GameObjectType, 0, 0, reinterpret_cast<void**>(&value->poObject));
    }
    // The default key and the pairs' keys name the fonts the world manager
    // selects: a key of another type (damaged data) takes no reference, and
    // the world's release gives none back.
    block->ulDefaultKey = defaultKey;
    if (defaultKey != kNoKey) LOA_fn_bRequestLoadAs(defaultKey, GDRV_C_FontType, LOA_k_AddReference, 0, nullptr);
    for (uint32_t i = 0; i < WOR_k_SettingsPairCount; ++i) {
        block->astPairs[i] = settings[i];
        if (settings[i].ulKey != kNoKey)
            LOA_fn_bRequestLoadAs(settings[i].ulKey, GDRV_C_FontType, LOA_k_AddReference, 0, nullptr);
    }
    return world;
}

// ---- Registration ----------------------------------------------------------------------------

void WOR_fn_vRegisterWorldLoaders() {
    LOA_fn_lRegisterLoader(WOR_k_WorldType, WOR_fn_pLoadWorld);
    LOA_fn_lRegisterLoader(WOR_k_ObjectListType, WOR_fn_pLoadObjectList);
    LOA_fn_lRegisterLoader(WOR_k_NavshapeListType, WOR_fn_pLoadNavshapeList);
    LOA_fn_lRegisterLoader(WOR_k_SettingsBlockType, WOR_fn_pLoadSettingsBlock);
    STX_fn_vRegisterLoaders();
    WOR_fn_vInitRequestKeyLists();
}
