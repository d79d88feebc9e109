// Walls of 2D collision sets: building them from network elements, the edit
// brackets, adding and removing them.
#include "engine/simulation/collision2d/detail/COL_Shape2D.h"

#include <cfloat>
#include <cstring>
#include <initializer_list>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/detail/COL_Disk2D.h"
#include "engine/simulation/collision2d/detail/COL_EdgeLink.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

extern constexpr COL_st_NavshapeServices COL_k_stDefaultNavshapeServices = {COL_NAVSHAPE_SERVICES(ENG_SERVICE_DEFAULT, COL_st_NavshapeServices)};
// The wall code reads navigation elements through this table alone. It is initialised at compile
// time, so it holds the defaults before any start-up code runs.
constinit COL_st_NavshapeServices COL_g_stNavshapeServices = COL_k_stDefaultNavshapeServices;

namespace {

// Sets the bounds inside out, so that the first point grown into the box replaces both of them and
// an axis that never receives a point can be told by its minimum lying above its maximum.
void ShapeEmptyBox(MATH_st_Vector* mn, MATH_st_Vector* mx) {
    *mn = {FLT_MAX, FLT_MAX, FLT_MAX};
    *mx = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
}

// Widens the box in x and y and leaves z alone. Growing an empty box by the points (3, -2) and (5,
// 1) gives x from 3 to 5 and y from -2 to 1, while z stays inside out. A wall without points
// changes nothing.
void ShapeGrowXY(MATH_st_Vector* mn, MATH_st_Vector* mx, const COL_st_Shape* sh) {
    for (uint32_t i = 0; i < sh->stPoints.m_ulCount; ++i) {
        const COL_st_ShapePoint* p = BAS_fn_pGetElement(&sh->stPoints, i);
        if (p->x < mn->x) mn->x = p->x;
        if (p->y < mn->y) mn->y = p->y;
        if (p->x > mx->x) mx->x = p->x;
        if (p->y > mx->y) mx->y = p->y;
    }
}

// Shifts the points and the box of a wall together, since one without the other would leave the
// box around the wrong place. A sign of 1 turns set coordinates into world coordinates, -1 turns
// them back.
void ShapeMove(COL_st_Shape* sh, const MATH_st_Vector& d, float sign) {
    for (uint32_t i = 0; i < sh->stPoints.m_ulCount; ++i) {
        COL_st_ShapePoint* p = BAS_fn_pGetElement(&sh->stPoints, i);
        p->x += sign * d.x;
        p->y += sign * d.y;
        p->z += sign * d.z;
    }
    sh->stBoxMin.x += sign * d.x;
    sh->stBoxMin.y += sign * d.y;
    sh->stBoxMin.z += sign * d.z;
    sh->stBoxMax.x += sign * d.x;
    sh->stBoxMax.y += sign * d.y;
    sh->stBoxMax.z += sign * d.z;
}

void ShapeMoveList(BAS_st_Array<COL_st_Shape*>* list, const MATH_st_Vector& d, float sign) {
    for (uint32_t i = 0; i < list->m_ulCount; ++i) ShapeMove(*BAS_fn_pGetElement(list, i), d, sign);
}

// Edges the walls of a set hold, as broad-phase entries.
uint32_t ShapeEdgeEntries(const COL_st_Set* s) {
    uint32_t n = 0;
    for (uint32_t l = 0; l < 4; ++l) {
        const bool closed = l == COL_k_ClosedBackground || l == COL_k_ClosedExtra;
        for (uint32_t i = 0; i < s->astShapes[l].m_ulCount; ++i) {
            const uint32_t points = (*BAS_fn_pGetElement(&s->astShapes[l], i))->stPoints.m_ulCount;
            // A closed wall has an edge from its last point back to its first, an open one has
            // not: four points give 4 edges closed and 3 open. The test for zero points keeps the
            // unsigned subtraction from wrapping round.
            n += closed ? points : (points ? points - 1 : 0);
        }
    }
    return n;
}

// Appends a wall unless the list or the set's entry numbers would overflow.
bool ShapeAppend(COL_st_Set* s, COL_en_ShapeList l, COL_st_Shape* sh) {
    // Takes ownership of the wall in both outcomes. When it returns false the wall has already
    // been freed, so the caller must not touch the pointer again.
    const bool closed = l == COL_k_ClosedBackground || l == COL_k_ClosedExtra;
    const uint32_t points = sh->stPoints.m_ulCount;
    const uint32_t edges = closed ? points : (points ? points - 1 : 0);
    // The new wall's index would be the present count, so a list whose count equals
    // COL_k_ShapeIndex_Max still takes one more.
    if (s->astShapes[l].m_ulCount > COL_k_ShapeIndex_Max) {
        DBG_fn_vError("2D collision: set %d refused a wall: a wall list holds at most %u walls\n", s->lSlot,
                      COL_k_ShapeIndex_Max + 1);
        COL_fn_vFreeShape(sh);
        return false;
    }
    // Disks count here as well as edges, because the limit covers both together.
    if (ShapeEdgeEntries(s) + edges + s->stDisks.m_ulCount > COL_k_SetEntry_Max) {
        DBG_fn_vError("2D collision: set %d refused a wall: its edges and disks would pass %u entries\n", s->lSlot,
                      COL_k_SetEntry_Max);
        COL_fn_vFreeShape(sh);
        return false;
    }
    BAS_fn_ulPushValue(&s->astShapes[l], &sh);
    // Whatever was built from the walls no longer matches the lists and has to be built again.
    s->ucStaticPartBuilt = 0;
    return true;
}

// One node with one bit of the mask is enough. An element without nodes, or a mask of 0, gives
// false.
bool ShapeNodesShareMask(const NAV_st_Navshape* e, uint32_t mask) {
    const uint32_t n = COL_g_stNavshapeServices.m_pfnNodeCount(e);
    for (uint32_t i = 0; i < n; ++i)
        if (COL_g_stNavshapeServices.m_pfnNodeTypeFlags(e, i) & mask) return true;
    return false;
}

// Calls fn(element, outline) for the element or for each member of a network.
template <class Fn> void ShapeForEachPart(NAV_st_Navshape* e, Fn&& fn) {
    // The members of a network are passed as outlines without a look at their own status, and null
    // members are skipped. A single element is passed with its own outline bit, which decides
    // between the closed and the open lists.
    const COL_st_NavshapeServices& n = COL_g_stNavshapeServices;
    if (n.m_pfnStatus(e) & COL_k_ElementNetwork) {
        const uint32_t count = n.m_pfnMemberCount(e);
        for (uint32_t i = 0; i < count; ++i)
            if (NAV_st_Navshape* m = n.m_pfnMember(e, i)) fn(m, true);
    } else {
        fn(e, (n.m_pfnStatus(e) & COL_k_ElementOutline) != 0);
    }
}

}  // namespace

// Copies the nodes into a new wall in the coordinates the element reports, without taking off a
// set's offset. Such a wall must therefore be appended between the opening and the closing of an
// edit, where the lists are in world coordinates. The caller owns the result; null means no
// element or too many nodes.
COL_st_Shape* COL_fn_pstBuildShape(const NAV_st_Navshape* pstElement) {
    if (!pstElement) return nullptr;
    const COL_st_NavshapeServices& n = COL_g_stNavshapeServices;
    const uint32_t count = n.m_pfnNodeCount(pstElement);
    // An edge number takes 16 bits of an entry key, so a wall cannot have more points than that
    // can count.
    if (count > 0xFFFF) {
        DBG_fn_vError("2D collision: an element of %u nodes cannot be a wall (at most 65535)\n", count);
        return nullptr;
    }
    auto* sh = static_cast<COL_st_Shape*>(MEM_fn_pvAlloc(sizeof(COL_st_Shape)));
    std::memset(static_cast<void*>(sh), 0, sizeof(*sh));
    if (count) BAS_fn_vSetCapacity(&sh->stPoints, count);
    for (uint32_t i = 0; i < count; ++i) {
        const MATH_st_Vector p = n.m_pfnNodePosition(pstElement, i);
        COL_st_ShapePoint* pt = BAS_fn_pAppend(&sh->stPoints);
        // The appended slot is cleared first, so that the point fields not filled here start at
        // zero.
        std::memset(pt, 0, sizeof(*pt));
        pt->x = p.x;
        pt->y = p.y;
        pt->z = p.z;
        pt->uwFlags = n.m_pfnNodeTypeFlags(pstElement, i);
    }
    ShapeEmptyBox(&sh->stBoxMin, &sh->stBoxMax);
    ShapeGrowXY(&sh->stBoxMin, &sh->stBoxMax, sh);
    // Kept as the key by which COL_fn_bSetHasSource and COL_fn_lRemoveShapeByKey find the wall
    // again.
    sh->pstSource = const_cast<NAV_st_Navshape*>(pstElement);
    return sh;
}

void COL_fn_vFreeShape(COL_st_Shape* pstShape) {
    if (!pstShape) return;
    BAS_fn_vFreeArray(&pstShape->stPoints);
    MEM_fn_vFree(pstShape);
}

// ---- Edit brackets ----

void COL_fn_vOpenSetEdit(COL_st_Set* s) {
    // Walls are stored relative to stOffset. Opening brings the extra walls to world coordinates,
    // so walls fresh from COL_fn_pstBuildShape can join them, and the background walls stay
    // relative. Each opening needs exactly one closing: a second opening would add the offset
    // twice.
    ShapeMoveList(&s->astShapes[COL_k_ClosedExtra], s->stOffset, 1.0f);
    ShapeMoveList(&s->astShapes[COL_k_OpenExtra], s->stOffset, 1.0f);
}

void COL_fn_vCloseSetEdit(COL_st_Set* s) {
    // The old box is saved before the extra walls widen it. The box can only grow in this
    // function; COL_fn_vCloseBackgroundEdit is where it starts again from empty.
    s->stPreviousBoxMin = s->stBoxMin;
    s->stPreviousBoxMax = s->stBoxMax;
    for (uint32_t l : {COL_k_ClosedExtra, COL_k_OpenExtra})
        for (uint32_t i = 0; i < s->astShapes[l].m_ulCount; ++i)
            ShapeGrowXY(&s->stBoxMin, &s->stBoxMax, *BAS_fn_pGetElement(&s->astShapes[l], i));
    // The walls go back to relative coordinates after the box has been grown, because the box is
    // kept in world coordinates.
    ShapeMoveList(&s->astShapes[COL_k_ClosedExtra], s->stOffset, -1.0f);
    ShapeMoveList(&s->astShapes[COL_k_OpenExtra], s->stOffset, -1.0f);
}

void COL_fn_vOpenBackgroundEdit(COL_st_Set* s) {
    ShapeMoveList(&s->astShapes[COL_k_ClosedBackground], s->stOffset, 1.0f);
    ShapeMoveList(&s->astShapes[COL_k_OpenBackground], s->stOffset, 1.0f);
    COL_fn_vOpenSetEdit(s);
}

// Recentres the set on its background walls. The box is rebuilt while the walls are in world
// coordinates, its middle becomes the new offset, and then walls, links and disks are expressed
// against that offset. The disks' world positions have to be read before stOffset changes, or the
// old offset would be lost.
void COL_fn_vCloseBackgroundEdit(COL_st_Set* s) {
    const uint32_t n = s->stDisks.m_ulCount;
    // The members' world positions, given back relative to the new offset.
    MATH_st_Vector* world = n ? static_cast<MATH_st_Vector*>(MEM_fn_pvAlloc(sizeof(MATH_st_Vector) * n)) : nullptr;
    for (uint32_t i = 0; i < n; ++i) world[i] = COL_fn_stDiskWorldPosition(*BAS_fn_pGetElement(&s->stDisks, i));
    ShapeEmptyBox(&s->stBoxMin, &s->stBoxMax);
    for (uint32_t l : {COL_k_ClosedBackground, COL_k_OpenBackground})
        for (uint32_t i = 0; i < s->astShapes[l].m_ulCount; ++i)
            ShapeGrowXY(&s->stBoxMin, &s->stBoxMax, *BAS_fn_pGetElement(&s->astShapes[l], i));
    // An axis the walls do not cover (z always, x and y without walls) centres on 0.
    auto centre = [](float mn, float mx) { return mn > mx ? 0.0f : (mn + mx) * 0.5f; };
    // Background walls reaching from 10 to 30 in x give an offset of 20: a wall point at 10 is
    // then stored as -10, and a disk at world 25 as 5.
    s->stOffset = {centre(s->stBoxMin.x, s->stBoxMax.x), centre(s->stBoxMin.y, s->stBoxMax.y), 0.0f};
    for (uint32_t i = 0; i < s->stLinks.m_ulCount; ++i) COL_fn_vUpdateLinkOffset(*BAS_fn_pGetElement(&s->stLinks, i));
    ShapeMoveList(&s->astShapes[COL_k_ClosedBackground], s->stOffset, -1.0f);
    ShapeMoveList(&s->astShapes[COL_k_OpenBackground], s->stOffset, -1.0f);
    // Comes after the new offset is set, because it takes that offset off the extra walls, which
    // are still in world coordinates. They widen the box but have no say in the centre.
    COL_fn_vCloseSetEdit(s);
    for (uint32_t i = 0; i < n; ++i) {
        COL_st_Disk* d = *BAS_fn_pGetElement(&s->stDisks, i);
        d->stPosition = {world[i].x - s->stOffset.x, world[i].y - s->stOffset.y, world[i].z - s->stOffset.z};
    }
    if (world) MEM_fn_vFree(world);
}

// ---- Adding and removing walls ----

void COL_fn_vAddBackground(int32_t lSetSlot, NAV_st_Navshape* pstElement, uint32_t ulMask) {
    // Builds one wall for each part of the element inside a background edit, then asks for the
    // edge links. An element that is already a source in the set is left alone, so adding it twice
    // has no further effect.
    COL_st_Set* s = COL_fn_pstGetSet(lSetSlot, "add background walls");
    if (!s || !pstElement) return;
    if (COL_fn_bSetHasSource(s, pstElement)) return;
    // The walls that ask for edge links, asked once the set is recentred.
    struct Asked {
        COL_st_Shape* polygon;
        uint32_t mask;
    };
    BAS_st_Array<Asked> linkRequests{};
    COL_fn_vOpenBackgroundEdit(s);
    ShapeForEachPart(pstElement, [&](NAV_st_Navshape* part, bool outline) {
        COL_st_Shape* sh = COL_fn_pstBuildShape(part);
        if (!sh) return;
        if (outline) {
            const bool shares = ShapeNodesShareMask(part, ulMask);
            sh->ulStoredMask = shares ? ulMask : 0;
            const Asked a{sh, ulMask};
            // ShapeAppend stands first in the test, so the wall is added whether or not its nodes
            // share the mask. A refused wall has been freed and must not reach the list of
            // requests.
            if (ShapeAppend(s, COL_k_ClosedBackground, sh) && shares) BAS_fn_ulPushValue(&linkRequests, &a);
        } else {
            sh->ulStoredMask = 0;
            const Asked a{sh, ulMask};
            // Open walls ask for links without a look at their nodes' flags.
            if (ShapeAppend(s, COL_k_OpenBackground, sh)) BAS_fn_ulPushValue(&linkRequests, &a);
        }
    });
    COL_fn_vCloseBackgroundEdit(s);
    for (uint32_t i = 0; i < linkRequests.m_ulCount; ++i) {
        const Asked* a = BAS_fn_pGetElement(&linkRequests, i);
        COL_fn_vRegisterEdgeLinks(a->polygon, a->mask, s);
    }
    BAS_fn_vFreeArray(&linkRequests);
}

// Extra walls use the lighter edit: the set keeps its centre, so the disks' stored positions stay
// as they are, and no edge links are asked for.
void COL_fn_vAddExtra(int32_t lSetSlot, NAV_st_Navshape* pstElement) {
    COL_st_Set* s = COL_fn_pstGetSet(lSetSlot, "add extra walls");
    if (!s || !pstElement) return;
    if (COL_fn_bSetHasSource(s, pstElement)) return;
    COL_fn_vOpenSetEdit(s);
    ShapeForEachPart(pstElement, [&](NAV_st_Navshape* part, bool outline) {
        if (COL_st_Shape* sh = COL_fn_pstBuildShape(part)) ShapeAppend(s, outline ? COL_k_ClosedExtra : COL_k_OpenExtra, sh);
    });
    COL_fn_vCloseSetEdit(s);
}

// Opens and closes an edit for each part, and looks the part up by pointer in the list its outline
// flag chooses.
void COL_fn_vRemoveExtra(int32_t lSetSlot, NAV_st_Navshape* pstElement) {
    COL_st_Set* s = COL_fn_pstGetSet(lSetSlot, "remove extra walls");
    if (!s || !pstElement) return;
    ShapeForEachPart(pstElement, [&](NAV_st_Navshape* part, bool outline) {
        COL_fn_vOpenSetEdit(s);
        COL_fn_lRemoveShapeByKey(&s->astShapes[outline ? COL_k_ClosedExtra : COL_k_OpenExtra], part);
        s->ucStaticPartBuilt = 0;
        COL_fn_vCloseSetEdit(s);
    });
}

// Removes the first wall built from the source and returns its stored mask. A result of 0 can mean
// either that no wall matched or that the wall stored no mask.
uint32_t COL_fn_lRemoveShapeByKey(BAS_st_Array<COL_st_Shape*>* pstList, const NAV_st_Navshape* pstSource) {
    for (uint32_t i = 0; i < pstList->m_ulCount; ++i) {
        COL_st_Shape* sh = *BAS_fn_pGetElement(pstList, i);
        if (sh->pstSource != pstSource) continue;
        const uint32_t mask = sh->ulStoredMask;
        // The swap puts the last wall into the gap and so changes its index. Entry keys name walls
        // by index, which is why the callers here clear ucStaticPartBuilt afterwards.
        BAS_fn_vSwapRemoveAt(pstList, i);
        COL_fn_vFreeShape(sh);
        return mask;
    }
    return 0;
}

namespace {
struct ShapeRemoval {
    NAV_st_Navshape* element;
    bool outline;
};
void ShapeRemoveFromSet(void* pv, void* user) {
    auto* s = static_cast<COL_st_Set*>(pv);
    const auto* r = static_cast<const ShapeRemoval*>(user);
    // The background walls stay relative during this edit. Finding them needs just the source
    // pointer, and the set is not recentred after the removal.
    COL_fn_vOpenSetEdit(s);
    COL_fn_lRemoveShapeByKey(&s->astShapes[r->outline ? COL_k_ClosedBackground : COL_k_OpenBackground], r->element);
    COL_fn_lRemoveShapeByKey(&s->astShapes[r->outline ? COL_k_ClosedExtra : COL_k_OpenExtra], r->element);
    s->ucStaticPartBuilt = 0;
    COL_fn_vCloseSetEdit(s);
}
}  // namespace

void COL_fn_vRemoveElementShapes(NAV_st_Navshape* pstElement) {
    if (!pstElement || !COL_g_poSetTable) return;
    ShapeRemoval r{pstElement, (COL_g_stNavshapeServices.m_pfnStatus(pstElement) & COL_k_ElementOutline) != 0};
    COL_fn_vForEachSlot(COL_g_poSetTable, ShapeRemoveFromSet, &r);
    // The element is going away: every link and waiting edge that names it
    // goes too, whether or not its walls stored a mask (open walls ask for
    // links but store 0).
    COL_fn_vRemoveOutlineLinks(pstElement);
}

namespace {
struct ShapePointEdit {
    const NAV_st_Navshape* element;
    uint32_t point;
    uint16_t set;
    uint16_t clear;
};
void ShapeEditPoints(void* pv, void* user) {
    auto* s = static_cast<COL_st_Set*>(pv);
    const auto* e = static_cast<const ShapePointEdit*>(user);
    for (auto& list : s->astShapes)
        for (uint32_t i = 0; i < list.m_ulCount; ++i) {
            COL_st_Shape* sh = *BAS_fn_pGetElement(&list, i);
            // The point number is tested against each wall, so a number past the end changes
            // nothing.
            if (sh->pstSource != e->element || e->point >= sh->stPoints.m_ulCount) continue;
            COL_st_ShapePoint* p = BAS_fn_pGetElement(&sh->stPoints, e->point);
            // Clearing comes last and wins when a bit is in both masks. Flags 0x0003 with set
            // 0x0004 and clear 0x0001 become 0x0007, then 0x0006.
            p->uwFlags = static_cast<uint16_t>((p->uwFlags | e->set) & ~e->clear);
        }
}
}  // namespace

void COL_fn_vSetElementPointFlags(const NAV_st_Navshape* pstElement, uint32_t ulPoint, uint16_t uwSetBits,
                                  uint16_t uwClearBits) {
    if (!pstElement) return;
    ShapePointEdit e{pstElement, ulPoint, uwSetBits, uwClearBits};
    COL_fn_vForEachSlot(COL_g_poSetTable, ShapeEditPoints, &e);
}

// Adds the single edge between two nodes as an open wall of two points. The wall's source stays
// null, so lookups by element pass it over, and no edge links are asked for.
void COL_fn_vAddLinkBackground(COL_st_Set* s, const NAV_st_Navshape* pstElement, uint32_t ulNodeA, uint32_t ulNodeB) {
    if (!s || !pstElement) return;
    const COL_st_NavshapeServices& n = COL_g_stNavshapeServices;
    const uint32_t count = n.m_pfnNodeCount(pstElement);
    if (ulNodeA >= count || ulNodeB >= count) return;
    auto* sh = static_cast<COL_st_Shape*>(MEM_fn_pvAlloc(sizeof(COL_st_Shape)));
    std::memset(static_cast<void*>(sh), 0, sizeof(*sh));
    BAS_fn_vSetCapacity(&sh->stPoints, 2);
    for (uint32_t node : {ulNodeA, ulNodeB}) {
        const MATH_st_Vector p = n.m_pfnNodePosition(pstElement, node);
        COL_st_ShapePoint* pt = BAS_fn_pAppend(&sh->stPoints);
        std::memset(pt, 0, sizeof(*pt));
        pt->x = p.x;
        pt->y = p.y;
        pt->z = p.z;
        pt->uwFlags = n.m_pfnNodeTypeFlags(pstElement, node);
    }
    ShapeEmptyBox(&sh->stBoxMin, &sh->stBoxMax);
    ShapeGrowXY(&sh->stBoxMin, &sh->stBoxMax, sh);
    COL_fn_vOpenBackgroundEdit(s);
    // The result needs no test: a refused wall is already freed, and the edit must be closed
    // either way.
    ShapeAppend(s, COL_k_OpenBackground, sh);
    COL_fn_vCloseBackgroundEdit(s);
}
