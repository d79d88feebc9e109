/*
 * Gives a test the engine's broad phase and game objects built block by block from a Recipe.
 * SweepAndPrune swaps its instance and its callbacks in for its lifetime, while Objects opens the
 * object table and the extended pool, builds in Make and takes everything down again in its
 * destructor. Make sets an identity bit beside each block it attaches, so bits and pointers have
 * to be kept in step by hand. Destroying an object whose box is entered calls the broad phase, so
 * a test that uses both must declare SweepAndPrune before Objects, to have it destroyed after
 * them.
 */
#pragma once
// Game objects assembled by hand in slots of the object table, with just the
// blocks a test needs: the transform, broad-phase and light-link code is
// exercised without going through the identity change.
#include <cstring>
#include <vector>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/game/objects/detail/OBJ_BroadPhase.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "tests/kit/ServiceKit.h"

namespace objectkit {

// The engine's broad phase for a test's lifetime, calling back into the
// object module through the entries the program installs.
class SweepAndPrune {
public:
    // As a member, m_services is built before this body runs and destroyed after the destructor's
    // body, so the callbacks are in place both when the sweep is created and when it is deleted.
    SweepAndPrune() : m_services(COL_g_stSweepServices, COL_k_stDefaultSweepServices, Services()) {
        m_saved = COL_g_poSweepAndPrune;
        m_sap = COL_fn_poCreateSweepAndPrune();
        COL_g_poSweepAndPrune = m_sap;
    }
    ~SweepAndPrune() {
        COL_fn_vDeleteSweepAndPrune(m_sap);
        COL_g_poSweepAndPrune = m_saved;
    }
    SweepAndPrune(const SweepAndPrune&) = delete;
    SweepAndPrune& operator=(const SweepAndPrune&) = delete;
    COL_st_SweepAndPrune* get() const { return m_sap; }

    static COL_st_SweepServices Services() {
        // Entries not named below stay null.
        COL_st_SweepServices t{};
        t.m_pfnAddOverlapLink = &OBJ_fn_vAddOverlapLink;
        t.m_pfnRemoveOverlapLink = &OBJ_fn_vRemoveOverlapLink;
        t.m_pfnClearOverlapLinks = &OBJ_fn_vClearOverlapLinks;
        t.m_pfnReleaseGameObject = &OBJ_fn_vReleaseGameObject;
        t.m_pfnObjectBySlot = &OBJ_fn_poGetObjectBySlot;
        t.m_pfnSlotOfObject = &OBJ_fn_lGetSlotOfObject;
        return t;
    }

private:
    servicekit::Scoped<COL_st_SweepServices> m_services;
    COL_st_SweepAndPrune* m_sap = nullptr;
    COL_st_SweepAndPrune* m_saved = nullptr;
};

// With both matrix and position set, Make builds the matrix alone. The defaults give a shown
// object without any blocks.
struct Recipe {
    bool position = false;        // a position vector
    bool matrix = false;          // a full matrix (identity rotation)
    MATH_st_Vector at{0.0f, 0.0f, 0.0f};
    bool visual = false;
    bool lit = false;             // identity 0x8000; the visual owns a light list
    bool light = false;           // a light object
    uint8_t lightKind = 0;
    uint16_t lightFlags = 0;
    bool effectSet = false;
    bool overlapList = false;
    bool worldBox = false;
    GEO_st_Box box{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};   // placed at `at`
    bool shown = true;            // visibility nibble 0xE
    uint8_t worldMember = 1;
};

class Objects {
public:
    Objects() {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
    }
    ~Objects() {
        // Destroy hands extended records and slots back, so it has to run before the pools close.
        for (OBJ_cl_GameObject* o : m_objects) Destroy(o);
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
    }
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;

    OBJ_cl_GameObject* Make(const Recipe& s) {
        OBJ_cl_GameObject* o = OBJ_fn_poTakeSlot();
        // Blocks the recipe does not ask for stay null, which Destroy relies on when it decides
        // what to free.
        std::memset(o, 0, sizeof(*o));
        o->m_uwReferenceCount = 1;   // the test's own reference
        o->m_uwStatus = OBJ_k_St_OutOfBroadPhase;
        o->m_ucDistanceClasses = 0x33;
        // The object is in neither world table, and the zero left by the memset would name entry
        // 0.
        o->m_uwActivationIndex = o->m_uwVisibilityIndex = 0xFFFF;
        o->m_ulSafeDataEntry = 0xFFFFFFFFu;
        o->m_ulChangeFlags = 0x80000000u;
        o->m_ucWorldMember = s.worldMember;
        o->m_ucTableStates = s.shown ? 0xEE : 0x00;
        if (s.matrix) {
            auto* m = static_cast<MATH_st_Matrix*>(MEM_fn_pvAlloc(sizeof(MATH_st_Matrix)));
            *m = MATH_g_stIdentityMatrix;
            m->T = s.at;
            o->m_pvTransform = m;
            o->m_ulIdentity |= OBJ_k_Id_Position | OBJ_k_Id_Matrix;
        } else if (s.position) {
            auto* p = static_cast<MATH_st_Vector*>(MEM_fn_pvAlloc(sizeof(MATH_st_Vector)));
            *p = s.at;
            o->m_pvTransform = p;
            o->m_ulIdentity |= OBJ_k_Id_Position;
        }
        if (s.visual) {
            o->m_pstVisual = GFX_fn_pstCreateVisual();
            // The visual borrows the transform; the object stays its owner and Destroy frees it
            // once. Without a matrix the visual is flagged position-only, because the block is
            // then just a vector.
            o->m_pstVisual->m_pvTransform = o->m_pvTransform;
            if (!s.matrix) o->m_pstVisual->m_ulFlags |= GFX_k_VisualPositionOnly;
            if (s.lit) o->m_pstVisual->m_ulFlags |= GFX_k_VisualLitByLights;
            o->m_ulIdentity |= OBJ_k_Id_Visual;
        }
        if (s.lit) o->m_ulIdentity |= OBJ_k_Id_LitByLights;
        // One extended record serves all three parts, so it is made once, before any of them is
        // attached.
        if (s.light || s.effectSet || s.overlapList) {
            o->m_pstExtended = OBJ_fn_pstNewExtended();
            o->m_ulIdentity |= OBJ_k_Id_Extended;
        }
        if (s.light) {
            LIG_st_Light* l = LIG_fn_pstCreateLight();
            l->m_ucKind = s.lightKind;
            l->m_uwFlags = s.lightFlags;
            // A position block is a bare vector and cannot pass for a matrix, so a light without a
            // matrix gets null.
            l->m_pstMatrix = s.matrix ? static_cast<MATH_st_Matrix*>(o->m_pvTransform) : nullptr;
            o->m_pstExtended->pstLight = l;
            o->m_ulIdentity |= OBJ_k_Id_Light;
        }
        if (s.effectSet) {
            o->m_pstExtended->pstEffectSet = GFX_fn_pstCreateEffectSet(2);
            o->m_ulIdentity |= OBJ_k_Id_EffectSet;
        }
        if (s.overlapList) {
            o->m_ulIdentity |= OBJ_k_Id_OverlapList;
            OBJ_fn_vCreateOverlapList(o);
        }
        if (s.worldBox) {
            auto* v = static_cast<OBJ_st_BoundingVolume*>(MEM_fn_pvAlloc(sizeof(OBJ_st_BoundingVolume)));
            std::memset(v, 0, sizeof(*v));
            // -1 means not entered. The zero from the memset would make Destroy take the box out
            // of a sweep it never joined.
            v->lBroadPhaseIndex = -1;
            Place(v, s.box, s.at);
            o->m_pstBoundingVolume = v;
            o->m_ulIdentity |= OBJ_k_Id_WorldBox;
            // The status now allows the broad phase, but Make does not enter the box; that is left
            // to the test.
            o->m_uwStatus &= uint16_t(~OBJ_k_St_OutOfBroadPhase);
            o->m_ucRuntimeFlags |= OBJ_k_Rt_Active;
        }
        m_objects.push_back(o);
        return o;
    }

    // Moves the object's world box to the box placed at the point.
    static void MoveBox(OBJ_cl_GameObject* o, const MATH_st_Vector& at, const GEO_st_Box& box) {
        // The object needs a world box, since the volume is used unchecked. The box is relative to
        // the point: the default one placed at x = 2 spans 1.5 to 2.5.
        Place(o->m_pstBoundingVolume, box, at);
        OBJ_fn_vUpdateSweepEntry(o);
    }

private:
    static void Place(OBJ_st_BoundingVolume* v, const GEO_st_Box& b, const MATH_st_Vector& at) {
        v->stWorldBox.stMin = {b.stMin.x + at.x, b.stMin.y + at.y, b.stMin.z + at.z};
        v->stWorldBox.stMax = {b.stMax.x + at.x, b.stMax.y + at.y, b.stMax.z + at.z};
    }

    static void Destroy(OBJ_cl_GameObject* o) {
        // Leaving the broad phase comes first, while the box and the object are still whole.
        if (o->m_pstBoundingVolume && o->m_pstBoundingVolume->lBroadPhaseIndex >= 0) OBJ_fn_vRemoveFromSweepAndPrune(o);
        if (OBJ_st_Extended* e = o->m_pstExtended) {
            // The overlap list is reached through the object, so it goes before its extended
            // record is freed.
            OBJ_fn_vFreeOverlapList(o);
            if (e->pstLight) LIG_fn_vDestroyLight(e->pstLight);
            if (e->pstEffectSet) GFX_fn_vDestroyEffectSet(e->pstEffectSet);
            OBJ_fn_vFreeExtended(e);
        }
        if (o->m_pstVisual) GFX_fn_vDestroyVisual(o->m_pstVisual);
        if (o->m_pvTransform) MEM_fn_vFree(o->m_pvTransform);
        if (o->m_pstBoundingVolume) MEM_fn_vFree(o->m_pstBoundingVolume);
        // Cleared before the slot is given back, so that no pointer to a freed block stays behind
        // in the table.
        std::memset(o, 0, sizeof(*o));
        OBJ_fn_vFreeSlotOfObject(o);
    }

    std::vector<OBJ_cl_GameObject*> m_objects;
};

}  // namespace objectkit
