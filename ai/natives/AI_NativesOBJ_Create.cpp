// Creating, cloning and collecting game objects for the current object, its
// place on the screen, and the records loaded from the bigfile (OBJ).
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesOBJ.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/WOR.h"

using namespace objn;

namespace {

constexpr uint32_t kNoKey = 0xFFFFFFFFu;

// The key the object's key id stands for; -1 when the table lacks the id.
uint32_t KeyOf(const OBJ_cl_GameObject* o) {
    uint32_t index = 0;
    if (!o || !OBJ_fn_bFindKeyValue(&OBJ_g_stIdToKey, o->m_ucWorldId, &index)) return kNoKey;
    return OBJ_g_stIdToKey.m_pstData[index].ulValue;
}

// A copy of the model at the position, given the key's id.
OBJ_cl_GameObject* CloneAt(OBJ_cl_GameObject* model, const MATH_st_Vector* position, AI_Word placement, uint32_t key) {
    OBJ_cl_GameObject* clone = OBJ_fn_poDuplicateGameObject(model, nullptr, position, AI_fn_ucWordByte(placement));
    if (clone && key != kNoKey) OBJ_fn_ucGetKeyId(clone, key);
    return clone;
}

// The eight corners of the current object's world box projected through the
// viewport's view, the smallest or largest x and y kept, as fractions of the
// viewport's pixel size.
AI_Word ScreenBoxCorner(const AI_Word* args, bool largest) {
    float result[2] = {0.0f, 0.0f};
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const OBJ_st_BoundingVolume* v = VolumeOf(o);
    const WOR_cl_World* w = WOR_g_pstCurrentWorld;
    const GFX_st_View* view = w && v && args[1] < w->mst_Viewports.m_ulCount
                                  ? BAS_fn_pGetElement(&w->mst_Viewports, args[1])->pstView
                                  : nullptr;
    GFX_st_ViewRect rect{};
    if (view && view->m_pstCamera) GFX_fn_vGetViewRect(view, &rect);
    if (rect.m_uwWidth && rect.m_uwHeight) {
        const GEO_st_Box& b = v->stWorldBox;
        float x = largest ? -HUGE_VALF : HUGE_VALF, y = x;
        for (uint32_t c = 0; c < 8; ++c) {
            const MATH_st_Vector corner{(c & 1) ? b.stMax.x : b.stMin.x, (c & 2) ? b.stMax.y : b.stMin.y,
                                        (c & 4) ? b.stMax.z : b.stMin.z};
            MATH_st_Vector p;
            GFX_fn_vProjectPoint(view, &p, &corner);
            x = largest ? std::fmax(x, p.x) : std::fmin(x, p.x);
            y = largest ? std::fmax(y, p.y) : std::fmin(y, p.y);
        }
        result[0] = x / float(rect.m_uwWidth);
        result[1] = y / float(rect.m_uwHeight);
    }
    AI_fn_ulWriteWordValue(args[0], result);
    return 0;
}

}  // namespace

// ---- Creating and cloning -------------------------------------------------------------

// A new run-time object at the current object's place, in the current
// world's active tables.
AI_Word AI_Function_OBJ_CreateHere(const AI_Word* args) {
    OBJ_cl_GameObject* current = AI_fn_poCurrentObject();
    if (!current) return 0;
    const uint32_t key = args[1] == kNoKey ? KeyOf(current) : args[1];
    const MATH_st_Vector at = *OBJ_fn_pGetPosition(current);
    OBJ_cl_GameObject* o = OBJ_fn_poNewRuntimeObject(&at);
    if (!o) return 0;
    // Created hidden and inactive, or taking part at once.
    constexpr uint32_t kAlways = OBJ_k_St_AlwaysActive | OBJ_k_St_AlwaysVisible;
    constexpr uint32_t kOff = OBJ_k_St_Inactive | OBJ_k_St_NeverVisible;
    const OBJ_fl_Status status = AI_fn_ucWordByte(args[0])
                                     ? static_cast<OBJ_fl_Status>((o->m_uwStatus & ~kAlways) | kOff)
                                     : static_cast<OBJ_fl_Status>(o->m_uwStatus & ~kOff);
    OBJ_fn_vChangeStatusFlags(o, status);
    if (WOR_cl_World* w = WOR_g_pstCurrentWorld) WOR_fn_vAddGameObject(w, o, WOR_k_SlotActive, WOR_k_SlotActive);
    else OBJ_fn_vAddReference(o);   // kept by its own reference, as text objects are without a world
    o->m_uwStatus = static_cast<OBJ_fl_Status>(o->m_uwStatus & ~OBJ_k_St_AIDriven);
    if (key != kNoKey) OBJ_fn_ucGetKeyId(o, key);
    return AI_fn_ulPointerWord(o);
}

// A copy of the model at the model's own place. The copy's AI runs with the
// world's AI from the next frame on: running it inside the native would run
// AI code inside the AI code that called it.
AI_Word AI_Function_OBJ_Clone(const AI_Word* args) {
    OBJ_cl_GameObject* model = AI_fn_poWordObject(args[0], "OBJ natives");
    if (!model) return 0;
    const MATH_st_Vector at = *OBJ_fn_pGetPosition(model);
    OBJ_cl_GameObject* clone = CloneAt(model, &at, args[1], args[2] == kNoKey ? KeyOf(model) : args[2]);
    if (clone && AI_fn_ucWordByte(args[3]) && (clone->m_ulIdentity & OBJ_k_Id_AIInstance))
        OBJ_fn_vChangeIdentityFlags(clone, clone->m_ulIdentity & ~OBJ_k_Id_AIInstance);
    return AI_fn_ulPointerWord(clone);
}

// The object at the index of a world slot's list, copied at the current
// object's place; 0 for an empty slot or an index past its list.
AI_Word AI_Function_OBJ_CloneFromWorld(const AI_Word* args) {
    OBJ_cl_GameObject* current = AI_fn_poCurrentObject();
    const WOR_cl_World* w = WOR_g_pstCurrentWorld;
    const uint16_t slot = static_cast<uint16_t>(args[0]), index = static_cast<uint16_t>(args[1]);
    if (!current || !w || slot >= WOR_k_SlotRecordCount) return 0;
    const auto* record = static_cast<const WOR_st_SlotRecord*>(w->m_apvSlotRecords[slot]);
    if (!record || index >= record->m_uwObjectCount || !record->m_apoObjects[index]) return 0;
    const MATH_st_Vector at = *OBJ_fn_pGetPosition(current);
    return AI_fn_ulPointerWord(CloneAt(record->m_apoObjects[index], &at, args[2], args[3]));
}

// The objects with a game structure within the radius of the centre, into
// the array: every one is kept, however many there are.
AI_Word AI_Function_OBJ_CollectInRadius(const AI_Word* args) {
    AI_st_Array* a = AI_fn_pObjectFromHandle(args[2]);
    if (!a) return 0;
    AI_fn_vArrayClear(a);
    MATH_st_Vector centre;
    const WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w || !AI_fn_bReadWordValue(args[0], &centre)) return 0;
    const float radius = AI_fn_fWordFloat(args[1]);
    const float limit = radius * radius;
    const uint32_t flags = args[3];
    const bool plane = flags & 2;
    struct Found {
        float fDistance;
        OBJ_cl_GameObject* poObject;
    };
    std::vector<Found> found;
    const WOR_st_ObjectTable& table = w->mo_AllGameObjectTable;
    const WOR_st_TablePair* pairs = WOR_fn_pstPairs(&table);
    for (uint32_t i = 0; pairs && i < table.m_ulCount; ++i) {
        OBJ_cl_GameObject* o = pairs[i].poObject;
        if (!o || WOR_fn_bIsHole(o) || !(o->m_ulIdentity & OBJ_k_Id_GameStruct)) continue;
        if (!o->m_pstExtended || !o->m_pstExtended->pstGameStruct) continue;
        const MATH_st_Vector* p = OBJ_fn_pGetPosition(o);
        const float dx = p->x - centre.x, dy = p->y - centre.y, dz = plane ? 0.0f : p->z - centre.z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (d <= limit) found.push_back({d, o});
    }
    if ((flags & 1) && found.size() > 1)
        std::stable_sort(found.begin(), found.end(),
                         [](const Found& x, const Found& y) { return x.fDistance < y.fDistance; });
    AI_fn_vArrayReserve(a, static_cast<int32_t>(found.size()));
    for (const Found& f : found) {
        AI_Word value;
        if (flags & 4) {
            value = AI_fn_ulPointerWord(f.poObject);
        } else {
            // The component's first word: its first two 16-bit values.
            const uint16_t* v = f.poObject->m_pstExtended->pstGameStruct->auwValues;
            value = AI_Word(v[0]) | (AI_Word(v[1]) << 16);
        }
        AI_fn_vArraySetAt(a, a->m_lCount, value);
    }
    return 0;
}

// Objects keep no zone set of their own in this engine: the segment has
// nowhere to go and nothing changes.
AI_Word AI_Function_OBJ_SetZoneSegment(const AI_Word*) { return 0; }

// ---- Screen ------------------------------------------------------------------------------

AI_Word AI_Function_OBJ_GetScreenBoxMin(const AI_Word* args) { return ScreenBoxCorner(args, false); }
AI_Word AI_Function_OBJ_GetScreenBoxMax(const AI_Word* args) { return ScreenBoxCorner(args, true); }

// The world point under the screen point at the depth, through the inverse
// of the current view's view-projection.
AI_Word AI_Function_OBJ_PlaceAtScreenPoint(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    const GFX_st_View* view = GFX_g_pstCurrentView;
    MATH_st_Vector screen;
    if (!o || !view || !AI_fn_bReadFiniteVector(args[0], "placing the current object on the screen", &screen)) return 0;
    screen.z = AI_fn_fWordFloat(args[1]);
    MATH_st_Matrix inverse;
    MATH_fn_vInvertGeneralMatrix(&inverse, &view->m_stViewProjection);
    MATH_st_Vector p;
    MATH_fn_vTransformPointHomogeneous(&inverse, &screen, &p);
    if (!MATH_fn_bVectorIsFinite(&p)) return 0;
    WritePosition(o, p);
    return 0;
}

// ---- Records of the bigfile ----------------------------------------------------------------

AI_Word AI_Function_OBJ_GetBigfileKey(const AI_Word*) {
    const OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return o ? o->m_ulBigfileKey : kNoKey;
}

AI_Word AI_Function_OBJ_GetLoadedObject(const AI_Word* args) {
    if (args[0] == kNoKey || !BIG_g_pstReader) return 0;
    const int32_t index = BIG_fn_lFindKey(BIG_g_pstReader, args[0]);
    return index < 0 ? 0 : AI_fn_ulPointerWord(BIG_g_pstReader->m_pstEntries[index].m_pvAddress);
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesOBJ_Create(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x10C, OBJ_Clone, "o:oiii"),
        AI_NATIVE(0x10D, OBJ_CreateHere, "o:ii"),
        AI_NATIVE(0x10E, OBJ_CloneFromWorld, "o:iiii"),
        AI_NATIVE(0x116, OBJ_GetScreenBoxMin, "n:pi"),
        AI_NATIVE(0x117, OBJ_GetScreenBoxMax, "n:pi"),
        AI_NATIVE(0x14A, OBJ_PlaceAtScreenPoint, "n:pf"),
        AI_NATIVE(0x151, OBJ_GetBigfileKey, "i:"),
        AI_NATIVE(0x152, OBJ_GetLoadedObject, "p:i"),
        AI_NATIVE(0x153, OBJ_SetZoneSegment, "n:ippfi"),
        AI_NATIVE(0x15D, OBJ_CollectInRadius, "n:pfii"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
