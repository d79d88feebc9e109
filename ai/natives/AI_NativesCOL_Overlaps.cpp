// Overlap walks and zone masks of the current object (COL): one step per
// call through the objects of its overlap list whose boxes touch its own,
// or pair by pair through the collision zones of both; and the two masks
// and four value bytes of its zone mask record.
//
// The walk keeps no state here: AI code holds the cursor and hands it back.
// An object without an overlap list, a shape set or a zone mask record
// gives a done cursor, 0, false or 255; indices past a list or a set name
// nothing.
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY_Dynamics.h"

namespace {

uint32_t zonen_Done(uint32_t c, uint32_t index) {
    return ((c | COL_k_CursorDone) & ~(COL_k_CursorHold | COL_k_CursorIndex)) | (index & COL_k_CursorIndex);
}

MATH_st_Vector zonen_Position(OBJ_cl_GameObject* o) {
    if (!o->m_pvTransform) return {0.0f, 0.0f, 0.0f};
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) return OBJ_fn_pstMatrix(o)->T;
    return *OBJ_fn_pstPositionVector(o);
}

// The object's oriented box, moved by its position when its box is relative
// to it; false without one.
bool zonen_OrientedBox(OBJ_cl_GameObject* o, GEO_st_OrientedBox* out) {
    if (!(o->m_ulIdentity & OBJ_k_Id_OrientedBox) || !o->m_pstBoundingVolume) return false;
    *out = o->m_pstBoundingVolume->stOrientedBox;
    if (o->m_ulIdentity & OBJ_k_Id_Position) {
        const MATH_st_Vector at = zonen_Position(o);
        out->stMatrix.T = {out->stMatrix.T.x + at.x, out->stMatrix.T.y + at.y, out->stMatrix.T.z + at.z};
    }
    return true;
}

// Whether the boxes of the current object and the other touch: oriented
// against oriented, an axis-aligned box against an oriented one, and two
// axis-aligned boxes always (the overlap list already says they do).
bool zonen_BoxesTouch(OBJ_cl_GameObject* c, OBJ_cl_GameObject* o) {
    GEO_st_OrientedBox cb, ob;
    const bool cOriented = zonen_OrientedBox(c, &cb), oOriented = zonen_OrientedBox(o, &ob);
    if (cOriented && oOriented) return GEO_fn_bOrientedBoxesOverlap(&cb, &ob);
    if (!cOriented && !oOriented) return true;
    const OBJ_cl_GameObject* plain = cOriented ? o : c;
    if (!plain->m_pstBoundingVolume) return false;
    return GEO_fn_bOrientedBoxesOverlapSAT(cOriented ? &cb : &ob, &plain->m_pstBoundingVolume->stWorldBox);
}

using zonen_tdpfnFilter = bool (*)(OBJ_cl_GameObject* current, OBJ_cl_GameObject* other, AI_Word argument);

// The box step: the next object of the overlap list, after the cursor's
// (at it with hold), that passes the filter and whose box touches.
uint32_t zonen_BoxStep(uint32_t c, AI_Word argument, zonen_tdpfnFilter filter) {
    OBJ_cl_GameObject* C = AI_fn_poCurrentObject();
    OBJ_cl_GameObject* const* list = nullptr;
    uint32_t n = 0;
    if (!COL_fn_bGetOverlapList(C, &list, &n)) return zonen_Done(c, 0);
    if (c & COL_k_CursorDone) return c;
    n = n < COL_k_CursorIndex + 1 ? n : COL_k_CursorIndex + 1;
    uint32_t i = (c & COL_k_CursorIndex) + ((c & COL_k_CursorHold) ? 0 : 1);
    for (; i < n; ++i) {
        OBJ_cl_GameObject* O = list[i];
        if (!O || !filter(C, O, argument) || !zonen_BoxesTouch(C, O)) continue;
        return (c & ~(COL_k_CursorHold | COL_k_CursorIndex)) | i;
    }
    return zonen_Done(c, i);
}

bool zonen_Any(OBJ_cl_GameObject*, OBJ_cl_GameObject*, AI_Word) { return true; }
bool zonen_AnyIdentity(OBJ_cl_GameObject*, OBJ_cl_GameObject* o, AI_Word m) { return (o->m_ulIdentity & m) != 0; }
bool zonen_AllIdentity(OBJ_cl_GameObject*, OBJ_cl_GameObject* o, AI_Word m) { return (o->m_ulIdentity & m) == m; }
bool zonen_Status(OBJ_cl_GameObject*, OBJ_cl_GameObject* o, AI_Word m) { return (o->m_uwStatus & m & 0xFFFF) != 0; }
bool zonen_OwnFlags(OBJ_cl_GameObject* c, OBJ_cl_GameObject*, AI_Word m) { return (c->m_ulControl & m & 0xFF) != 0; }
bool zonen_Kind(OBJ_cl_GameObject*, OBJ_cl_GameObject* o, AI_Word k) { return o->m_ucKind == (k & 0xFF); }

// ---- The zone mask record: mask A, mask B, then the four value bytes ------------------------------

OBJ_st_GameStruct* zonen_Masks(OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_GameStruct) || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended)
        return nullptr;
    return o->m_pstExtended->pstGameStruct;
}

// The record, made first when the object has none.
OBJ_st_GameStruct* zonen_MakeMasks() {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!o) return nullptr;
    if (!(o->m_ulIdentity & OBJ_k_Id_GameStruct)) OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_GameStruct);
    return zonen_Masks(o);
}

uint8_t* zonen_Bytes(OBJ_st_GameStruct* g) { return reinterpret_cast<uint8_t*>(&g->auwValues[2]); }

AI_Word zonen_TestMask(uint32_t which, AI_Word mask) {
    const OBJ_st_GameStruct* g = zonen_Masks(AI_fn_poCurrentObject());
    return g && (g->auwValues[which] & mask & 0xFFFF) ? 1 : 0;
}

void zonen_ChangeMask(uint32_t which, AI_Word set, AI_Word clear) {
    if (OBJ_st_GameStruct* g = zonen_MakeMasks())
        g->auwValues[which] = static_cast<uint16_t>((set & 0xFFFF) | (g->auwValues[which] & ~clear & 0xFFFF));
}

}  // namespace

// ---- Cursors ---------------------------------------------------------------------------------------

AI_Word AI_Function_COL_StartOverlapScan(const AI_Word*) { return COL_k_CursorBegin; }
AI_Word AI_Function_COL_HoldOverlapScan(const AI_Word* args) { return args[0] | COL_k_CursorHold; }
AI_Word AI_Function_COL_IsOverlapScanDone(const AI_Word* args) { return (args[0] & COL_k_CursorDone) ? 1 : 0; }

AI_Word AI_Function_COL_GetOverlapObject(const AI_Word* args) {
    OBJ_cl_GameObject* const* list = nullptr;
    uint32_t n = 0;
    const uint32_t i = args[0] & COL_k_CursorIndex;
    if ((args[0] & COL_k_CursorDone) || !COL_fn_bGetOverlapList(AI_fn_poCurrentObject(), &list, &n) || i >= n) return 0;
    return AI_fn_ulPointerWord(list[i]);
}

// Columns past the last read the last.
AI_Word AI_Function_COL_GetZoneContactValue(const AI_Word* args) {
    const uint32_t c = args[0];
    OBJ_cl_GameObject* C = AI_fn_poCurrentObject();
    OBJ_cl_GameObject* const* list = nullptr;
    uint32_t n = 0;
    if ((c & COL_k_CursorDone) || !C) return 0;
    OBJ_cl_GameObject* owner = C;
    uint32_t zone = (c & COL_k_CursorOwnZone) >> 14;
    if (args[1] & 0xFF) {
        const uint32_t i = c & COL_k_CursorIndex;
        if (!COL_fn_bGetOverlapList(C, &list, &n) || i >= n || !list[i]) return 0;
        owner = list[i];
        zone = (c & COL_k_CursorOtherZone) >> 8;
    }
    const bool hasSet = (owner->m_ulIdentity & OBJ_k_Id_ShapeSet) && (owner->m_ulIdentity & OBJ_k_Id_Extended) &&
                        owner->m_pstExtended;
    const COL_st_Primitive* shape = hasSet ? PHY_fn_pstGetShape(owner->m_pstExtended->pstShapeSet, zone) : nullptr;
    if (!shape) return 0;
    const uint32_t column = (args[2] & 0xFF) > 7 ? 7 : (args[2] & 0xFF);
    return shape->m_auwSurfaceIds[column];
}

// ---- Box overlap steps -------------------------------------------------------------------------------

AI_Word AI_Function_COL_NextBoxOverlap(const AI_Word* args) { return zonen_BoxStep(args[0], 0, zonen_Any); }
AI_Word AI_Function_COL_NextBoxOverlapWithAnyIdentity(const AI_Word* args) {
    return zonen_BoxStep(args[0], args[1], zonen_AnyIdentity);
}
AI_Word AI_Function_COL_NextBoxOverlapWithAllIdentity(const AI_Word* args) {
    return zonen_BoxStep(args[0], args[1], zonen_AllIdentity);
}
AI_Word AI_Function_COL_NextBoxOverlapWithStatus(const AI_Word* args) {
    return zonen_BoxStep(args[0], args[1], zonen_Status);
}
AI_Word AI_Function_COL_NextBoxOverlapIfOwnFlags(const AI_Word* args) {
    return zonen_BoxStep(args[0], args[1], zonen_OwnFlags);
}
AI_Word AI_Function_COL_NextBoxOverlapOfKind(const AI_Word* args) { return zonen_BoxStep(args[0], args[1], zonen_Kind); }

// ---- Zone contact steps ------------------------------------------------------------------------------

AI_Word AI_Function_COL_NextZoneContact(const AI_Word* args) {
    return COL_fn_ulNextZoneContact(args[0], AI_fn_poCurrentObject(), COL_k_AnyIdentity);
}

AI_Word AI_Function_COL_NextZoneContactWithIdentity(const AI_Word* args) {
    // An empty mask asks nothing beyond the zone bit itself.
    return COL_fn_ulNextZoneContact(args[0], AI_fn_poCurrentObject(), args[1] | OBJ_k_Id_ShapeSet);
}

// ---- Zone masks ----------------------------------------------------------------------------------------

AI_Word AI_Function_COL_TestZoneMaskA(const AI_Word* args) { return zonen_TestMask(0, args[0]); }
AI_Word AI_Function_COL_TestZoneMaskB(const AI_Word* args) { return zonen_TestMask(1, args[0]); }

AI_Word AI_Function_COL_ChangeZoneMaskA(const AI_Word* args) {
    zonen_ChangeMask(0, args[0], args[1]);
    return 0;
}

AI_Word AI_Function_COL_ChangeZoneMaskB(const AI_Word* args) {
    zonen_ChangeMask(1, args[0], args[1]);
    return 0;
}

// The record is made even for an index past the four bytes.
AI_Word AI_Function_COL_SetZoneByte(const AI_Word* args) {
    OBJ_st_GameStruct* g = zonen_MakeMasks();
    const uint32_t index = args[0] & 0xFF;
    if (g && index < 4) zonen_Bytes(g)[index] = static_cast<uint8_t>(args[1]);
    return 0;
}

AI_Word AI_Function_COL_GetZoneByte(const AI_Word* args) {
    OBJ_st_GameStruct* g = zonen_Masks(AI_fn_poCurrentObject());
    const uint32_t index = args[0] & 0xFF;
    return g && index < 4 ? zonen_Bytes(g)[index] : 255;
}

AI_Word AI_Function_COL_SetZoneWord(const AI_Word* args) {
    if (OBJ_st_GameStruct* g = zonen_Masks(AI_fn_poCurrentObject())) std::memcpy(zonen_Bytes(g), &args[0], 4);
    return 0;
}

AI_Word AI_Function_COL_GetZoneWord(const AI_Word*) {
    AI_Word word = 0;
    if (OBJ_st_GameStruct* g = zonen_Masks(AI_fn_poCurrentObject())) std::memcpy(&word, zonen_Bytes(g), 4);
    return word;
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesCOL_Overlaps(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x240, COL_StartOverlapScan, "i:"),
        AI_NATIVE(0x241, COL_HoldOverlapScan, "i:i"),
        AI_NATIVE(0x242, COL_IsOverlapScanDone, "b:i"),
        AI_NATIVE(0x243, COL_GetOverlapObject, "o:i"),
        AI_NATIVE(0x244, COL_GetZoneContactValue, "h:iii"),
        AI_NATIVE(0x245, COL_NextBoxOverlap, "i:i"),
        AI_NATIVE(0x246, COL_NextBoxOverlapWithAnyIdentity, "i:ii"),
        AI_NATIVE(0x247, COL_NextBoxOverlapWithAllIdentity, "i:ii"),
        AI_NATIVE(0x248, COL_NextBoxOverlapWithStatus, "i:ii"),
        AI_NATIVE(0x249, COL_NextBoxOverlapIfOwnFlags, "i:ii"),
        AI_NATIVE(0x24A, COL_NextBoxOverlapOfKind, "i:ii"),
        AI_NATIVE(0x24B, COL_NextZoneContact, "i:i"),
        AI_NATIVE(0x24C, COL_NextZoneContactWithIdentity, "i:ii"),
        AI_NATIVE(0xAF2, COL_TestZoneMaskA, "b:i"),
        AI_NATIVE(0xAF3, COL_ChangeZoneMaskA, "n:ii"),
        AI_NATIVE(0xAF4, COL_TestZoneMaskB, "b:i"),
        AI_NATIVE(0xAF5, COL_ChangeZoneMaskB, "n:ii"),
        AI_NATIVE(0xAF6, COL_SetZoneByte, "n:ii"),
        AI_NATIVE(0xAF7, COL_GetZoneByte, "c:i"),
        AI_NATIVE(0xAF8, COL_SetZoneWord, "n:i"),
        AI_NATIVE(0xAF9, COL_GetZoneWord, "i:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
