// Worlds by key, the current world's settings, objects, pause, fog and day
// time (WOR). Requests only record what the world manager carries out at
// the end of the frame; AI code polls for their completion.
#include "ai/natives/AI_Natives.h"

#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/WOR.h"
#include "engine/game/world/WOR_Documents.h"

namespace {

constexpr uint32_t kNoKey = 0xFFFFFFFFu;

WOR_cl_World* World() { return WOR_g_pstCurrentWorld; }
float Clamp01(float t) { return t > 1.0f ? 1.0f : (t > 0.0f ? t : 0.0f); }   // a value that is not a number: 0

// A key the AI names that the bigfile does not hold is only traced here; the
// request itself then answers with its own code.
void TraceMissingWorld(uint32_t key) {
    if (key != kNoKey && (!BIG_g_pstReader || BIG_fn_lFindKey(BIG_g_pstReader, key) < 0))
        DBG_fn_vTrace("The given world file is missing in the bigfile! (filekey 0x%08X)", key);
}

bool Accepted(int32_t code) { return code == WOR_k_ResultOk || code == WOR_k_ResultWaiting || code == WOR_k_ResultLoaded; }

// The elements of an array as keys: a 1- or 2-byte element sign-extended, a
// 4-byte one as it is, any other the element's address.
template <class Visit> void ForEachKey(AI_Word handle, Visit visit) {
    AI_st_Array* a = AI_fn_pObjectFromHandle(handle);
    if (!a || !a->m_pucData) return;
    for (int32_t i = 0; i < a->m_lCount; ++i) {
        const uint8_t* e = a->m_pucData + size_t(i) * a->m_uwElementSize;
        uint32_t key;
        if (a->m_uwElementSize == 1) {
            key = uint32_t(int32_t(int8_t(e[0])));
        } else if (a->m_uwElementSize == 2) {
            int16_t h;
            std::memcpy(&h, e, 2);
            key = uint32_t(int32_t(h));
        } else if (a->m_uwElementSize == 4) {
            std::memcpy(&key, e, 4);
        } else {
            key = AI_fn_ulPointerWord(e);
        }
        visit(key);
    }
}

void AppendKey(BAS_st_Array<uint32_t>* list, uint32_t key) { BAS_fn_ulPushValue(list, &key); }

// The keys of a list of worlds into the array, emptied first; empty entries
// are skipped.
void WorldKeysInto(AI_Word handle, const BAS_st_Array<WOR_cl_World*>* worlds) {
    AI_st_Array* a = AI_fn_pObjectFromHandle(handle);
    if (!a) return;
    AI_fn_vArrayClear(a);
    for (uint32_t i = 0; worlds && i < worlds->m_ulCount; ++i)
        if (const WOR_cl_World* w = *BAS_fn_pGetElement(worlds, i)) AI_fn_vArraySetAt(a, a->m_lCount, w->m_ulKey);
}

// The directory location word of a loaded record; -1 when the directory has
// no entry for it.
AI_Word LocationOf(const void* record) {
    if (!record || !BIG_g_pstReader) return kNoKey;
    const int32_t index = BIG_fn_lFindAddress(BIG_g_pstReader, record);
    return index < 0 ? kNoKey : BIG_g_pstReader->m_pstEntries[index].m_ulLocation;
}

// The key the current object's key id stands for; -1 when none.
uint32_t CurrentObjectKey() {
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    uint32_t index = 0;
    if (!o || !OBJ_fn_bFindKeyValue(&OBJ_g_stIdToKey, o->m_ucWorldId, &index)) return kNoKey;
    return OBJ_g_stIdToKey.m_pstData[index].ulValue;
}

// The current world's environment, which the renderer draws with.
GDRV_st_Environment* Environment() {
    WOR_cl_World* w = World();
    WOR_st_EnvironmentHolder* h = w ? w->m_stSettings.pstCurrentHolder : nullptr;
    return h ? h->m_pstEnvironment : nullptr;
}

// Writes the first day key through the setter, then evaluates the day keys
// at the world's day time, so that what the getters read follows at once.
template <class Set> void SetFirstFogKey(Set set) {
    GDRV_st_Environment* e = Environment();
    if (!e) return;
    set(e);
    GDRV_fn_vEvaluateDayTime(e, World()->m_fDayTime);
}

// The pause natives leave the project's first world alone, and a world
// that is not there. The pause list names the current object: without one
// there is nothing to list.
WOR_cl_World* PausableWorld() {
    WOR_cl_World* w = AI_fn_poCurrentObject() ? World() : nullptr;
    const WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    if (!w || (m && w->m_ulKey == m->m_ulDefaultWorldKey)) return nullptr;
    return w;
}

// A search filter AI code lays out: its 38 bytes, copied out when they are
// readable where the word points (the in-memory record pads them to 40).
const OBJ_st_SearchFilter* wor_Filter(AI_Word w, OBJ_st_SearchFilter* pstOut) {
    constexpr size_t kFilterBytes = 38;
    const void* p = AI_fn_pWordBytes(w, kFilterBytes);
    if (!p) return nullptr;
    std::memset(static_cast<void*>(pstOut), 0, sizeof(*pstOut));
    std::memcpy(static_cast<void*>(pstOut), p, kFilterBytes);
    return pstOut;
}

}  // namespace

// ---- Requests ------------------------------------------------------------------------------

// Queues the load of a world; with the byte set it is loaded as the next main
// world. True when the request was taken or the world is already there.
AI_Word AI_Function_WOR_LoadWorld(const AI_Word* args) {
    TraceMissingWorld(args[0]);
    return Accepted(WOR_fn_lRequestLoad(args[0], static_cast<uint8_t>(args[1]))) ? 1 : 0;
}

// The pending key lists and alias key go to the world loaded next.
AI_Word AI_Function_WOR_LoadWorldWithKeys(const AI_Word* args) {
    BAS_fn_vClearArray(&WOR_g_stIncludeRequestKeys);
    BAS_fn_vClearArray(&WOR_g_stPreloadRequestKeys);
    TraceMissingWorld(args[3]);
    WOR_fn_vSetRequestFirstKey(args[3]);
    ForEachKey(args[1], [](uint32_t key) {
        TraceMissingWorld(key);
        AppendKey(&WOR_g_stIncludeRequestKeys, key);
    });
    ForEachKey(args[2], [](uint32_t key) {
        TraceMissingWorld(key);
        AppendKey(&WOR_g_stPreloadRequestKeys, key);
    });
    TraceMissingWorld(args[0]);
    return Accepted(WOR_fn_lRequestLoad(args[0], 1)) ? 1 : 0;
}

// True only for a world loaded and not running. The manager's status
// answers "loaded" for the running world too, which would tell AI code
// polling before a switch that the world it runs in still waits to start.
AI_Word AI_Function_WOR_IsWorldLoaded(const AI_Word* args) {
    TraceMissingWorld(args[0]);
    if (WOR_fn_lGetLoadStatus(args[0]) != WOR_k_ResultLoaded) return 0;
    const WOR_cl_World* w = World();
    return w && w->m_ulKey == args[0] ? 0 : 1;
}

// Asks the world manager to switch to the world of the key at the end of the
// frame; the result is the manager's request code. The third argument, a
// value byte, has no use in the manager's request.
AI_Word AI_Function_WOR_SwitchToWorld(const AI_Word* args) {
    return static_cast<AI_Word>(WOR_fn_lRequestSwitch(args[0], static_cast<uint8_t>(args[1])));
}

AI_Word AI_Function_WOR_UnloadWorld(const AI_Word* args) {
    TraceMissingWorld(args[0]);
    return static_cast<AI_Word>(WOR_fn_lRequestUnload(args[0]));
}

AI_Word AI_Function_WOR_IncludeWorld(const AI_Word* args) {
    TraceMissingWorld(args[0]);
    return static_cast<AI_Word>(WOR_fn_lRequestInclude(args[0]));
}

AI_Word AI_Function_WOR_IsWorldIncluded(const AI_Word* args) {
    TraceMissingWorld(args[0]);
    return WOR_fn_lGetIncludeStatus(args[0]) == WOR_k_ResultIncluded ? 1 : 0;
}

AI_Word AI_Function_WOR_ExcludeWorld(const AI_Word* args) {
    TraceMissingWorld(args[0]);
    return static_cast<AI_Word>(WOR_fn_lRequestExclude(args[0]));
}

// A restart is taken only while no other world request is pending; the
// manager lists the objects whose AI survives it when it takes it.
AI_Word AI_Function_WOR_RestartWorld(const AI_Word* args) {
    WOR_fn_lRequestRestart(args[0], 1);
    return 0;
}

AI_Word AI_Function_WOR_RestartWorldKeepAttached(const AI_Word* args) {
    WOR_fn_lRequestRestart(args[0], 0);
    return 0;
}

AI_Word AI_Function_WOR_GetRestartKey(const AI_Word*) {
    const WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    return m ? m->m_ulRestartArgument : kNoKey;
}

AI_Word AI_Function_WOR_IsRequestDone(const AI_Word*) {
    const WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    return !m || m->m_ulRequestState == WOR_k_RequestIdle ? 1 : 0;
}

AI_Word AI_Function_WOR_IsLoaderIdle(const AI_Word*) {
    const LOA_st_Loader* l = LOA_g_pstLoader;
    return !l || l->m_ulPendingCount == 0 ? 1 : 0;
}

AI_Word AI_Function_WOR_GetLoadedRecord(const AI_Word* args) {
    if (args[0] == kNoKey || !BIG_g_pstReader) return 0;
    const int32_t index = BIG_fn_lFindKey(BIG_g_pstReader, args[0]);
    return index < 0 ? 0 : AI_fn_ulPointerWord(BIG_g_pstReader->m_pstEntries[index].m_pvAddress);
}

// ---- Worlds, keys and lists of the current world -------------------------------------------

AI_Word AI_Function_WOR_GetIncludedWorlds(const AI_Word* args) {
    const WOR_cl_World* w = World();
    WorldKeysInto(args[0], w ? &w->m_stIncludedWorlds : nullptr);
    return 0;
}

AI_Word AI_Function_WOR_GetAttachedWorlds(const AI_Word* args) {
    const WOR_cl_World* w = World();
    WorldKeysInto(args[0], w ? &w->m_stKeptSubWorlds : nullptr);
    return 0;
}

// The current world's two extra key lists, which a restart loads again.
AI_Word AI_Function_WOR_SetAttachedWorldKeys(const AI_Word* args) {
    WOR_cl_World* w = World();
    if (!w) return 0;
    BAS_fn_vClearArray(&w->m_stIncludeKeys);
    ForEachKey(args[0], [w](uint32_t key) { AppendKey(&w->m_stIncludeKeys, key); });
    BAS_fn_vClearArray(&w->m_stPreloadKeys);
    ForEachKey(args[1], [w](uint32_t key) { AppendKey(&w->m_stPreloadKeys, key); });
    return 0;
}

AI_Word AI_Function_WOR_GetWorldKey(const AI_Word*) {
    const WOR_cl_World* w = World();
    if (!w) return kNoKey;
    return w->m_ulFirstSubWorldKey != kNoKey ? w->m_ulFirstSubWorldKey : w->m_ulKey;
}

AI_Word AI_Function_WOR_SetWorldAliasKey(const AI_Word* args) {
    if (WOR_cl_World* w = World()) w->m_ulFirstSubWorldKey = args[0];
    return 0;
}

AI_Word AI_Function_WOR_GetLoadedWorldCount(const AI_Word*) {
    const WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    return m && m->m_lActiveCount > 0 ? static_cast<AI_Word>(m->m_lActiveCount) : 0;
}

AI_Word AI_Function_WOR_GetLoadedWorldLocation(const AI_Word* args) {
    const WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    if (!m || m->m_lActiveCount <= 0 || args[0] >= static_cast<uint32_t>(m->m_lActiveCount)) return kNoKey;
    return LocationOf(m->m_apoWorlds[args[0]]);
}

AI_Word AI_Function_WOR_GetCurrentWorldLocation(const AI_Word*) { return LocationOf(World()); }

// ---- Objects of the current world -------------------------------------------------------------

// An index of 8 or more stores nothing; the first {object, value} pair takes
// the object in every case.
AI_Word AI_Function_WOR_SetMainObject(const AI_Word* args) {
    WOR_cl_World* w = World();
    if (!w) return 0;
    OBJ_cl_GameObject* o = AI_fn_poWordObject(args[0], "WOR_SetMainObject");
    if (args[0] && !o) return 0;
    if (args[1] < WOR_k_AIObjectSlotCount) w->m_apoAIObjectSlots[args[1]] = o;
    if (w->m_stObjectValuesA.m_ulCount) BAS_fn_pGetElement(&w->m_stObjectValuesA, 0)->poObject = o;
    return 0;
}

AI_Word AI_Function_WOR_GetMainObject(const AI_Word* args) {
    const WOR_cl_World* w = World();
    return w && args[0] < WOR_k_AIObjectSlotCount ? AI_fn_ulPointerWord(w->m_apoAIObjectSlots[args[0]]) : 0;
}

// The zero vector for an empty slot or a larger index.
AI_Word AI_Function_WOR_GetMainObjectPosition(const AI_Word* args) {
    const WOR_cl_World* w = World();
    OBJ_cl_GameObject* o = w && args[1] < WOR_k_AIObjectSlotCount ? w->m_apoAIObjectSlots[args[1]] : nullptr;
    const MATH_st_Vector p = o ? *OBJ_fn_pGetPosition(o) : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    AI_fn_ulWriteWordValue(args[0], p);
    return args[0];
}

AI_Word AI_Function_WOR_HasObjectGroup(const AI_Word* args) {
    const WOR_cl_World* w = World();
    const uint16_t index = static_cast<uint16_t>(args[0]);
    return w && index < WOR_k_SlotRecordCount && w->m_apvSlotRecords[index] ? 1 : 0;
}

// Only the first 256 groups and objects are reachable (byte indexes). A
// found object takes the key, or the current object's key for -1.
AI_Word AI_Function_WOR_GetGroupObject(const AI_Word* args) {
    const WOR_cl_World* w = World();
    if (!w) return 0;
    const auto* group = static_cast<const WOR_st_SlotRecord*>(w->m_apvSlotRecords[static_cast<uint8_t>(args[0])]);
    const uint8_t index = static_cast<uint8_t>(args[1]);
    if (!group || index >= group->m_uwObjectCount) return 0;
    OBJ_cl_GameObject* o = group->m_apoObjects[index];
    if (!o) return 0;
    const uint32_t key = args[2] == kNoKey ? CurrentObjectKey() : args[2];
    if (key != kNoKey) OBJ_fn_ucGetKeyId(o, key);
    return AI_fn_ulPointerWord(o);
}

// The objects of the current world that pass the filter (and use the model,
// 0 for any) appended to the array; the array's count after. An array
// handle naming no live array, or a filter address naming nothing, collects
// nothing.
AI_Word AI_Function_WOR_FindObjectsOfModel(const AI_Word* args) {
    AI_st_Array* a = AI_fn_pObjectFromHandle(args[0]);
    if (!a) return 0;
    OBJ_st_SearchFilter filter;
    OBJ_fn_vCollectObjectsInSphere(a, wor_Filter(args[2], &filter), args[1]);
    return static_cast<AI_Word>(a->m_lCount);
}

AI_Word AI_Function_WOR_FindObjects(const AI_Word* args) {
    AI_st_Array* a = AI_fn_pObjectFromHandle(args[0]);
    if (!a) return 0;
    OBJ_st_SearchFilter filter;
    OBJ_fn_vCollectObjectsInSphere(a, wor_Filter(args[1], &filter), 0);
    return static_cast<AI_Word>(a->m_lCount);
}

// The objects of the current world that are neither always active nor
// inactive, whose activation table is below the limit, not visible, and
// (with the byte) static, are asked for deletion: the world's own deletion
// pass takes them out of every table at its next activation step, so no
// table keeps an object that is gone.
AI_Word AI_Function_WOR_DeleteObjects(const AI_Word* args) {
    WOR_cl_World* w = World();
    if (!w) return 0;
    const uint32_t limit = args[0];
    const bool staticOnly = static_cast<uint8_t>(args[1]) != 0;
    const WOR_st_ObjectTable& table = w->mo_AllGameObjectTable;
    const WOR_st_TablePair* pairs = WOR_fn_pstPairs(&table);
    for (uint32_t i = 0; pairs && i < table.m_ulCount; ++i) {
        OBJ_cl_GameObject* o = pairs[i].poObject;
        if (!o || WOR_fn_bIsHole(o) || !o->m_ucWorldMember) continue;
        if (o->m_uwStatus & (OBJ_k_St_AlwaysActive | OBJ_k_St_Inactive)) continue;
        if ((o->m_ucTableStates & 0x0F) >= limit || (o->m_ucTableStates >> 4) == WOR_k_SlotActive) continue;
        if (staticOnly && !(o->m_uwStatus & OBJ_k_St_Static)) continue;
        o->m_ucRuntimeFlags |= OBJ_k_Rt_DeleteRequested | OBJ_k_Rt_DeleteDeferred;
    }
    return 0;
}

// Visibility and activation in full over the current world, then its tables.
AI_Word AI_Function_WOR_ForceFullActivation(const AI_Word*) {
    WOR_fn_vForceFullActivation();
    return 0;
}

// ---- Pause ----------------------------------------------------------------------------------

AI_Word AI_Function_WOR_PauseWorld(const AI_Word* args) {
    if (WOR_cl_World* w = PausableWorld()) WOR_fn_vFreezeWorld(w, static_cast<uint8_t>(args[0]), AI_fn_poCurrentObject(), kNoKey);
    return 0;
}

AI_Word AI_Function_WOR_PauseWorldMask(const AI_Word* args) {
    if (WOR_cl_World* w = PausableWorld()) WOR_fn_vFreezeWorld(w, static_cast<uint8_t>(args[0]), AI_fn_poCurrentObject(), args[1]);
    return 0;
}

AI_Word AI_Function_WOR_ResumeWorld(const AI_Word*) {
    WOR_cl_World* w = PausableWorld();
    if (w && w->m_ucFreezeMode) WOR_fn_vFreezeWorld(w, 0, AI_fn_poCurrentObject(), kNoKey);
    return 0;
}

AI_Word AI_Function_WOR_AddPauseEntry(const AI_Word* args) {
    if (WOR_cl_World* w = AI_fn_poCurrentObject() ? World() : nullptr)
        WOR_fn_vAddFreezeEntry(w, static_cast<uint8_t>(args[0]), AI_fn_poCurrentObject(), static_cast<uint8_t>(args[1]));
    return 0;
}

AI_Word AI_Function_WOR_KeepRunningInPause(const AI_Word*) {
    if (WOR_cl_World* w = AI_fn_poCurrentObject() ? World() : nullptr) WOR_fn_vAddFreezeEntry(w, 0, AI_fn_poCurrentObject(), 1);
    return 0;
}

// ---- Fog and day time -------------------------------------------------------------------------

AI_Word AI_Function_WOR_SetFogStart(const AI_Word* args) {
    const float v = AI_fn_fWordFloat(args[0]);
    SetFirstFogKey([v](GDRV_st_Environment* e) { GDRV_fn_vSetFogKeyStart(e, 0, v); });
    return 0;
}

AI_Word AI_Function_WOR_GetFogStart(const AI_Word*) {
    const GDRV_st_Environment* e = Environment();
    return AI_fn_ulFloatWord(e ? e->fFogStart : 0.0f);
}

AI_Word AI_Function_WOR_BlendFogStart(const AI_Word* args) {
    const float a = AI_fn_fWordFloat(args[0]), b = AI_fn_fWordFloat(args[1]), t = Clamp01(AI_fn_fWordFloat(args[2]));
    SetFirstFogKey([=](GDRV_st_Environment* e) { GDRV_fn_vSetFogKeyStart(e, 0, a + t * (b - a)); });
    return 0;
}

AI_Word AI_Function_WOR_SetFogDensity(const AI_Word* args) {
    const float v = AI_fn_fWordFloat(args[0]);
    SetFirstFogKey([v](GDRV_st_Environment* e) { GDRV_fn_vSetFogKeyDensity(e, 0, v); });
    return 0;
}

AI_Word AI_Function_WOR_GetFogDensity(const AI_Word*) {
    const GDRV_st_Environment* e = Environment();
    return AI_fn_ulFloatWord(e ? e->fFogDensity : 0.0f);
}

AI_Word AI_Function_WOR_BlendFogDensity(const AI_Word* args) {
    const float a = AI_fn_fWordFloat(args[0]), b = AI_fn_fWordFloat(args[1]), t = Clamp01(AI_fn_fWordFloat(args[2]));
    SetFirstFogKey([=](GDRV_st_Environment* e) { GDRV_fn_vSetFogKeyDensity(e, 0, a + t * (b - a)); });
    return 0;
}

AI_Word AI_Function_WOR_SetFogColor(const AI_Word* args) {
    const uint32_t c = args[0];
    SetFirstFogKey([c](GDRV_st_Environment* e) { GDRV_fn_vSetFogKeyColour(e, 0, c); });
    return 0;
}

AI_Word AI_Function_WOR_GetFogColor(const AI_Word*) {
    const GDRV_st_Environment* e = Environment();
    return e ? e->ulFogColour : kNoKey;
}

namespace {
// Red, green and blue blended on their own, each truncated toward zero; the
// result is opaque.
uint32_t BlendFogColour(uint32_t a, uint32_t b, float t) {
    t = Clamp01(t);
    uint32_t out = 0xFF000000u;
    for (uint32_t shift : {16u, 8u, 0u}) {
        const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        out |= (uint32_t(int32_t(ca + t * (cb - ca))) & 0xFF) << shift;
    }
    return out;
}
}  // namespace

AI_Word AI_Function_WOR_BlendFogColor(const AI_Word* args) {
    const uint32_t c = BlendFogColour(args[0], args[1], AI_fn_fWordFloat(args[2]));
    SetFirstFogKey([c](GDRV_st_Environment* e) { GDRV_fn_vSetFogKeyColour(e, 0, c); });
    return 0;
}

AI_Word AI_Function_WOR_GetFogMode(const AI_Word*) {
    const GDRV_st_Environment* e = Environment();
    return e ? (e->ucFogFlags & 3u) : 0;
}

AI_Word AI_Function_WOR_SetDayTimeBlend(const AI_Word* args) {
    if (WOR_cl_World* w = World()) w->m_fDayTime = Clamp01(AI_fn_fWordFloat(args[0]));
    return 0;
}

AI_Word AI_Function_WOR_GetDayTimeBlend(const AI_Word*) {
    const WOR_cl_World* w = World();
    return AI_fn_ulFloatWord(w ? w->m_fDayTime : 0.0f);
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesWOR(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x42E, WOR_RestartWorld, "n:i"),
        AI_NATIVE(0x42F, WOR_GetRestartKey, "i:"),
        AI_NATIVE(0x430, WOR_SetMainObject, "n:oi"),
        AI_NATIVE(0x431, WOR_GetMainObject, "o:i"),
        AI_NATIVE(0x433, WOR_GetCurrentWorldLocation, "i:"),
        AI_NATIVE(0x434, WOR_GetMainObjectPosition, "V:i"),
        AI_NATIVE(0x43B, WOR_ForceFullActivation, "n:"),
        AI_NATIVE(0x43C, WOR_FindObjectsOfModel, "i:iip"),
        AI_NATIVE(0x43D, WOR_GetWorldKey, "i:"),
        AI_NATIVE(0x43E, WOR_SetWorldAliasKey, "n:i"),
        AI_NATIVE(0x440, WOR_DeleteObjects, "n:ii"),
        AI_NATIVE(0x442, WOR_GetIncludedWorlds, "n:i"),
        AI_NATIVE(0x443, WOR_SetAttachedWorldKeys, "n:ii"),
        AI_NATIVE(0x444, WOR_LoadWorldWithKeys, "b:iiii"),
        AI_NATIVE(0x445, WOR_SetFogDensity, "n:f"),
        AI_NATIVE(0x446, WOR_GetFogDensity, "f:"),
        AI_NATIVE(0x447, WOR_BlendFogDensity, "n:fff"),
        AI_NATIVE(0x448, WOR_PauseWorld, "n:i"),
        AI_NATIVE(0x449, WOR_PauseWorldMask, "n:ii"),
        AI_NATIVE(0x44A, WOR_AddPauseEntry, "n:ii"),
        AI_NATIVE(0x44B, WOR_ResumeWorld, "n:"),
        AI_NATIVE(0x44C, WOR_KeepRunningInPause, "n:"),
        AI_NATIVE(0x44D, WOR_IsRequestDone, "b:"),
        AI_NATIVE(0x44E, WOR_LoadWorld, "b:ii"),
        AI_NATIVE(0x44F, WOR_IsWorldLoaded, "b:i"),
        AI_NATIVE(0x450, WOR_SwitchToWorld, "i:iii"),
        AI_NATIVE(0x451, WOR_UnloadWorld, "i:i"),
        AI_NATIVE(0x452, WOR_IncludeWorld, "i:i"),
        AI_NATIVE(0x453, WOR_IsWorldIncluded, "b:i"),
        AI_NATIVE(0x454, WOR_ExcludeWorld, "i:i"),
        AI_NATIVE(0x45C, WOR_GetLoadedWorldCount, "i:"),
        AI_NATIVE(0x45D, WOR_GetLoadedWorldLocation, "i:i"),
        AI_NATIVE(0x467, WOR_FindObjects, "i:ip"),
        AI_NATIVE(0x468, WOR_HasObjectGroup, "b:i"),
        AI_NATIVE(0x469, WOR_GetGroupObject, "o:iii"),
        AI_NATIVE(0x46A, WOR_IsLoaderIdle, "b:"),
        AI_NATIVE(0x46C, WOR_SetFogStart, "n:f"),
        AI_NATIVE(0x46D, WOR_GetFogStart, "f:"),
        AI_NATIVE(0x46E, WOR_BlendFogStart, "n:fff"),
        AI_NATIVE(0x46F, WOR_SetFogColor, "n:i"),
        AI_NATIVE(0x470, WOR_GetFogColor, "i:"),
        AI_NATIVE(0x471, WOR_BlendFogColor, "n:iif"),
        AI_NATIVE(0x472, WOR_GetFogMode, "i:"),
        AI_NATIVE(0x473, WOR_SetDayTimeBlend, "n:f"),
        AI_NATIVE(0x474, WOR_GetLoadedRecord, "p:i"),
        AI_NATIVE(0x475, WOR_RestartWorldKeepAttached, "n:i"),
        AI_NATIVE(0x476, WOR_GetDayTimeBlend, "f:"),
        AI_NATIVE(0x477, WOR_GetAttachedWorlds, "n:i"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
