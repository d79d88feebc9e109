// The world record: creation, the global world-request key lists and the
// environment and settings accessors.
#include "engine/game/world/detail/WOR_World.h"

#include <cstring>

#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/world/detail/COL_QuadTree.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/game/world/detail/GFX_WorldDrawLists.h"

// May be null. Freeing the record it points to clears it.
WOR_cl_World* WOR_g_pstCurrentWorld;
BAS_st_Array<uint32_t> WOR_g_stIncludeRequestKeys;
BAS_st_Array<uint32_t> WOR_g_stPreloadRequestKeys;
uint32_t WOR_g_ulFirstWorldRequestKey = 0xFFFFFFFFu;

namespace {

// Gives the buckets one shared pointer block, cut up by start and count. Zero counts make each
// bucket empty; the block itself is not filled here.
void InitBuckets(WOR_st_Buckets* b) {
    b->ulCapacity = WOR_k_BucketBlockCapacity;
    b->ppoBlock = static_cast<OBJ_cl_GameObject**>(MEM_fn_pvAlloc(WOR_k_BucketBlockCapacity * sizeof(void*)));
    std::memset(b->aulStart, 0, sizeof(b->aulStart));
    std::memset(b->aulCount, 0, sizeof(b->aulCount));
}

WOR_st_EnvironmentHolder* NewHolder() {
    WOR_st_EnvironmentHolder* h = GDRV_fn_pstNewLocalEnvironment();
    // This reference belongs to the world record being built and is given back when that record is
    // freed.
    h->m_uwReferenceCount = 1;
    return h;
}

// Every object table of the world, in record order.
uint32_t Tables(WOR_cl_World* w, WOR_st_ObjectTable** out) {
    uint32_t n = 0;
    out[n++] = &w->mo_AllGameObjectTable;
    out[n++] = &w->mo_NavshapeTable;
    out[n++] = &w->mao_InactiveGameObjectTable;
    out[n++] = &w->mo_DeleteGameObjectTable;
    out[n++] = &w->mo_UpdateAABoxGameObjectTable;
    out[n++] = &w->mo_ActiveGameObjectTable;
    out[n++] = &w->mo_NeverActiveGameObjectTable;
    for (WOR_st_ObjectTable& t : w->mao_InvisibleGameObjectTable) out[n++] = &t;
    out[n++] = &w->mo_VisibleGameObjectTable;
    out[n++] = &w->mo_NeverVisibleGameObjectTable;
    return n;
}
// Nine single tables plus three invisible ones. Tables() does not check its output array, so a
// table added there needs this count raised too, or the stack arrays of its callers overflow.
constexpr uint32_t k_TableCount = 12;

}  // namespace

// Builds a record in the created state, without making it current or listing it with the manager.
WOR_cl_World* WOR_fn_poNewWorld(uint32_t kind) {
    auto* w = static_cast<WOR_cl_World*>(MEM_fn_pvAlloc(sizeof(WOR_cl_World)));
    // Must come before any field is set: the array headers and the fields not named below rely on
    // starting at zero.
    std::memset(static_cast<void*>(w), 0, sizeof(*w));
    w->m_ulKind = kind;
    w->m_ulState = WOR_k_StateCreated;
    w->m_ulKey = 0xFFFFFFFFu;
    w->m_ulLoadedRecordKey = 0xFFFFFFFFu;
    w->m_ulFreezeMask = 0xFFFFFFFFu;
    w->m_ucEnvironmentByte = 0xFF;
    w->m_ucNavshapeAutoAssign = 1;
    w->m_ucViewportsChanged = 1;
    // An inverted box, so that a first min/max merge takes over the other box: min(3.4e38, 5) and
    // max(-3.4e38, 5) both give 5.
    w->m_stWorldBox.stMin = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    w->m_stWorldBox.stMax = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    w->m_ulFirstSubWorldKey = 0xFFFFFFFFu;
    w->m_ulEnvironmentObjectKey = 0xFFFFFFFFu;

    BAS_fn_vSetCapacity(&w->m_stDrawCommands, 64);
    COL_fn_vCreateQuadTree(w);
    BAS_fn_vSetCapacity(&w->mst_Viewports, 8);
    BAS_fn_vSetCapacity(&w->m_stObjectValuesA, 2);
    BAS_fn_vSetCapacity(&w->m_stObjectValuesB, 2);
    BAS_fn_vSetCapacity(&w->m_stActivators, 2);
    BAS_fn_vSetCapacity(&w->m_stFreezeList, 32);
    BAS_fn_vSetCapacity(&w->m_stKeptSubWorlds, 64);
    BAS_fn_vSetCapacity(&w->m_stIncludedWorlds, 64);
    WOR_fn_vReserveKeyArray(&w->m_stPreloadKeys, 64);
    WOR_fn_vReserveKeyArray(&w->m_stIncludeKeys, 64);

    WOR_st_ObjectTable* tables[k_TableCount];
    const uint32_t n = Tables(w, tables);
    for (uint32_t i = 0; i < n; ++i) GEO_fn_vInitPointerList(tables[i]);

    // The physics scene of a main world belongs to the physics side, which
    // has no scene record in this build: the field stays null.
    InitBuckets(&w->m_stCategoryBuckets);
    InitBuckets(&w->m_stVisibleBuckets);

    w->m_fDayTime = 0.0f;
    w->m_fFirstHour = 0.0f;
    w->m_fLastHour = 24.0f;
    WOR_st_SettingsBlock& s = w->m_stSettings;
    s.ulColor = 0xFF000000u;
    s.afFloats[0] = 12.0f;
    s.afFloats[1] = 22.0f;
    s.afFloats[2] = 0.0f;
    s.ulDefaultKey = 0xFFFFFFFFu;
    // Unused pairs hold no id, so a search for a real id passes them and ends at the default key.
    for (WOR_st_SettingsPair& p : s.astPairs) p = {0xFFFFFFFFu, 0xFFFFFFFFu};
    // Two separate holders: colour edits and blends write into the current one and leave the
    // default intact for a later reset.
    s.pstDefaultHolder = NewHolder();
    s.pstCurrentHolder = NewHolder();
    return w;
}

// Frees the record and the storage it owns. The arrays of kept and included worlds go as plain
// storage: no reference to the worlds in them is given back here.
void WOR_fn_vFreeWorldRecord(WOR_cl_World* w) {
    if (!w) return;
    WOR_st_ObjectTable* tables[k_TableCount];
    const uint32_t n = Tables(w, tables);
    for (uint32_t i = 0; i < n; ++i) WOR_fn_vFreeTable(tables[i]);
    BAS_fn_vFreeArray(&w->m_stDrawCommands);
    BAS_fn_vFreeArray(&w->mst_Viewports);
    BAS_fn_vFreeArray(&w->m_stFreeViewports);
    BAS_fn_vFreeArray(&w->m_stObjectValuesA);
    BAS_fn_vFreeArray(&w->m_stObjectValuesB);
    BAS_fn_vFreeArray(&w->m_stActivators);
    BAS_fn_vFreeArray(&w->m_stLightObjects);
    BAS_fn_vFreeArray(&w->m_stFreezeList);
    // No reset step may name a world that is gone.
    for (uint32_t i = 0; i < w->m_stRenderTargetViewports.m_ulCount; ++i)
        GFX_fn_vForgetRenderTargetLink(w, BAS_fn_pGetElement(&w->m_stRenderTargetViewports, i));
    BAS_fn_vFreeArray(&w->m_stRenderTargetViewports);
    BAS_fn_vFreeArray(&w->m_stVisualList);
    BAS_fn_vFreeArray(&w->m_stGraphicsRecords);
    BAS_fn_vFreeArray(&w->m_stKeptSubWorlds);
    BAS_fn_vFreeArray(&w->m_stIncludedWorlds);
    BAS_fn_vFreeArray(&w->m_stPreloadKeys);
    BAS_fn_vFreeArray(&w->m_stIncludeKeys);
    BAS_fn_vFreeArray(&w->m_stPendingBroadPhase);
    MEM_fn_vFree(w->m_stCategoryBuckets.ppoBlock);
    MEM_fn_vFree(w->m_stVisibleBuckets.ppoBlock);
    if (w->m_stSettings.pstDefaultHolder) GDRV_fn_vReleaseLocalEnvironment(w->m_stSettings.pstDefaultHolder);
    if (w->m_stSettings.pstCurrentHolder) GDRV_fn_vReleaseLocalEnvironment(w->m_stSettings.pstCurrentHolder);
    COL_fn_vDeleteQuadTree(w);
    // Without this the null tests on the current world would let a freed record through.
    if (WOR_g_pstCurrentWorld == w) WOR_g_pstCurrentWorld = nullptr;
    MEM_fn_vFree(w);
}

// ---- World-request key lists --------------------------------------------------------
void WOR_fn_vInitRequestKeyLists() {
    BAS_fn_vClearArray(&WOR_g_stIncludeRequestKeys);
    BAS_fn_vClearArray(&WOR_g_stPreloadRequestKeys);
    WOR_fn_vReserveKeyArray(&WOR_g_stIncludeRequestKeys, 64);
    WOR_fn_vReserveKeyArray(&WOR_g_stPreloadRequestKeys, 64);
}

void WOR_fn_vFreeRequestKeyLists() {
    BAS_fn_vFreeArray(&WOR_g_stIncludeRequestKeys);
    BAS_fn_vFreeArray(&WOR_g_stPreloadRequestKeys);
}

void WOR_fn_vFreeGlobalLists() {
    // The first key is in neither list; left set, it would keep WOR_fn_bRequestKeysPending true.
    WOR_g_ulFirstWorldRequestKey = 0xFFFFFFFFu;
    WOR_fn_vFreeRequestKeyLists();
}

void WOR_fn_vRelocateRequestKeyLists() {
    BAS_fn_vRelocateArrayData(&WOR_g_stIncludeRequestKeys);
    BAS_fn_vRelocateArrayData(&WOR_g_stPreloadRequestKeys);
}

uint32_t WOR_fn_vAppendRequestKeyA(uint32_t key) { return WOR_fn_ulAppendKey(&WOR_g_stIncludeRequestKeys, &key); }
uint32_t WOR_fn_vAppendRequestKeyB(uint32_t key) { return WOR_fn_ulAppendKey(&WOR_g_stPreloadRequestKeys, &key); }
void WOR_fn_vSetRequestFirstKey(uint32_t key) { WOR_g_ulFirstWorldRequestKey = key; }

bool WOR_fn_bRequestKeysPending() {
    return WOR_g_stIncludeRequestKeys.m_ulCount != 0 || WOR_g_stPreloadRequestKeys.m_ulCount != 0 ||
           WOR_g_ulFirstWorldRequestKey != 0xFFFFFFFFu;
}

// True when the host lists the world as kept or included and the world's total count is one. A
// listed world with two references gives false, and so does one with a single reference that the
// host does not list.
bool WOR_fn_bIsSubWorldHeldOnce(WOR_cl_World* host, WOR_cl_World* world) {
    uint32_t index;
    if (!BAS_fn_bFindValue(&host->m_stKeptSubWorlds, &world, &index) &&
        !BAS_fn_bFindValue(&host->m_stIncludedWorlds, &world, &index))
        return false;
    return world->m_uwReferenceCount == 1;
}

// ---- Environment and settings -------------------------------------------------------
void WOR_fn_vCopyEnvironment(WOR_cl_World* world, WOR_st_EnvironmentHolder* holder) {
    WOR_st_EnvironmentHolder* current = world->m_stSettings.pstCurrentHolder;
    // Only the contents are copied below. The current holder keeps its environment pointer and
    // reference count, so a colour pointer obtained earlier stays valid.
    if (!holder || holder == current) return;
    *current->m_pstEnvironment = *holder->m_pstEnvironment;
    current->m_ucByte = holder->m_ucByte;
    current->m_ulKey = holder->m_ulKey;
}

// Returns a pointer into the live environment, so writing through it changes the world. A slot
// above 5 reads slot 0.
float* WOR_fn_pGetEnvironmentColor(WOR_cl_World* world, uint32_t slot) {
    if (slot > 5) slot = 0;
    return world->m_stSettings.pstCurrentHolder->m_pstEnvironment->stAmbient.m_aafColors[slot];
}

// Works on the current world. A slot above 5 writes all six colours, unlike the getter, which
// falls back to slot 0.
void WOR_fn_vSetEnvironmentColor(const float* color, uint32_t slot) {
    if (!WOR_g_pstCurrentWorld) return;
    GDRV_st_Environment* e = WOR_g_pstCurrentWorld->m_stSettings.pstCurrentHolder->m_pstEnvironment;
    for (uint32_t k = 0; k < 6; ++k)
        if (slot > 5 || k == slot) std::memcpy(e->stAmbient.m_aafColors[k], color, 4 * sizeof(float));
}

void WOR_fn_vSetEnvironmentColorARGB(uint32_t argb, uint32_t slot) {
    // The array runs red, green, blue, alpha: 0x80FF0000 becomes {1, 0, 0, 0.502}.
    const float c[4] = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                        float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f};
    WOR_fn_vSetEnvironmentColor(c, slot);
}

uint32_t WOR_fn_ulGetEnvironmentColorARGB(uint32_t slot) {
    if (!WOR_g_pstCurrentWorld) return 0;
    const float* c = WOR_fn_pGetEnvironmentColor(WOR_g_pstCurrentWorld, slot);
    auto byte = [](float v) -> uint32_t {
        if (v <= 0.0f) return 0;
        if (v >= 1.0f) return 255;
        // Adding one half rounds to nearest, so an unpacked byte comes back unchanged: 128 / 255 *
        // 255 gives 128 even when the product lands slightly below it.
        return uint32_t(v * 255.0f + 0.5f);
    };
    return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

uint32_t WOR_fn_ulGetSettingsKey(const WOR_cl_World* world, uint32_t id) {
    for (const WOR_st_SettingsPair& p : world->m_stSettings.astPairs)
        if (p.ulId == id) return p.ulKey;
    return world->m_stSettings.ulDefaultKey;
}

// ---- Loaded records ------------------------------------------------------------------------
void* WOR_fn_pFindLoadedRecord(uint32_t key) {
    // The entry's type is not checked here, so a caller that casts the result must know what kind
    // of record the key names.
    if (!BIG_g_pstReader || key == 0xFFFFFFFFu) return nullptr;
    const int32_t index = BIG_fn_lFindKey(BIG_g_pstReader, key);
    if (index < 0 || uint32_t(index) >= BIG_g_pstReader->m_ulEntryCount) return nullptr;
    return BIG_g_pstReader->m_pstEntries[index].m_pvAddress;
}

void WOR_fn_vSetWorldRecord(WOR_cl_World* world, void* record) {
    world->m_pvLoadedRecord = record;
    // Cleared first, so that a null record, a missing reader or an unknown address leaves no key
    // rather than the previous record's.
    world->m_ulLoadedRecordKey = 0xFFFFFFFFu;
    if (!record || !BIG_g_pstReader) return;
    const int32_t index = BIG_fn_lFindAddress(BIG_g_pstReader, record);
    if (index >= 0 && uint32_t(index) < BIG_g_pstReader->m_ulEntryCount)
        world->m_ulLoadedRecordKey = BIG_g_pstReader->m_pstEntries[index].m_ulKey;
}

uint32_t WOR_fn_ulGetWorldEnvironmentObjectKey(uint32_t worldKey) {
    const auto* world = static_cast<const WOR_cl_World*>(WOR_fn_pFindLoadedRecord(worldKey));
    return world ? world->m_ulEnvironmentObjectKey : 0xFFFFFFFFu;
}

// Follows two keys: the world key to its record, then that record's environment object key to the
// object. A world that is not found yields 0xFFFFFFFF, which the second lookup turns into null.
OBJ_cl_GameObject* WOR_fn_poGetWorldEnvironmentObject(uint32_t worldKey) {
    auto* o = static_cast<OBJ_cl_GameObject*>(WOR_fn_pFindLoadedRecord(WOR_fn_ulGetWorldEnvironmentObjectKey(worldKey)));
    // The lookup returns an untyped record; the identity bit rejects an object that is no local
    // environment.
    return o && (o->m_ulIdentity & OBJ_k_Id_LocalEnvironment) ? o : nullptr;
}

void WOR_fn_vResetCurrentEnvironment(WOR_cl_World* world) {
    // The first sub-world takes precedence. If it has no usable environment object, the default
    // holder is used; the world's own key is not tried as well.
    const uint32_t key = world->m_ulFirstSubWorldKey != 0xFFFFFFFFu ? world->m_ulFirstSubWorldKey : world->m_ulKey;
    OBJ_cl_GameObject* o = WOR_fn_poGetWorldEnvironmentObject(key);
    WOR_st_EnvironmentHolder* holder = world->m_stSettings.pstDefaultHolder;
    if (o && (o->m_ulIdentity & OBJ_k_Id_Extended) && o->m_pstExtended && o->m_pstExtended->pstLocalEnvironment)
        holder = o->m_pstExtended->pstLocalEnvironment;
    WOR_fn_vCopyEnvironment(world, holder);
}

// Returns the offset of the object's world, not a record, and never null. The object's world id is
// matched in the id-to-key table, and the key found there leads to the loaded world.
MATH_st_Vector* WOR_fn_poGetLoadedRecordByKey(OBJ_cl_GameObject* object) {
    static MATH_st_Vector s_zero{0.0f, 0.0f, 0.0f};
    // Reading the mapping must not add to it: walk the id-to-key table.
    const OBJ_st_KeyValueTable& t = OBJ_g_stIdToKey;
    for (uint32_t i = 0; i < t.m_ulCount; ++i) {
        if (t.m_pstData[i].ulKey != object->m_ucWorldId) continue;
        auto* world = static_cast<WOR_cl_World*>(WOR_fn_pFindLoadedRecord(t.m_pstData[i].ulValue));
        if (world) return &world->m_stWorldOffset;
        // The first entry with the id decides: if its world is not loaded, the result is the zero
        // vector.
        break;
    }
    // The static is shared and handed out writable, so it is zeroed again on each miss in case an
    // earlier caller changed it.
    s_zero = {0.0f, 0.0f, 0.0f};
    return &s_zero;
}

OBJ_cl_GameObject* WOR_fn_poGetWorldObject() {
    return WOR_g_pstCurrentWorld ? WOR_g_pstCurrentWorld->m_poWorldObject : nullptr;
}
