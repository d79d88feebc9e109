#pragma once
// A world with one drawn viewport looking from the origin, and game objects
// built by hand in slots of the object table with just what the world's
// tables read: a position, optionally a visual with a one-element model.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/graphics/GFX.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/WOR.h"
#include "engine/game/world/WOR_Scene.h"
#include "tests/kit/TableKit.h"

namespace worldkit {

// The view range of the kit's camera: far 100 with a field of view of pi / 2.
constexpr float kRange = 100.0f;

class World {
public:
    explicit World(bool withCamera = true) {
        BAS_fn_vInitScratchArea();
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        m_model.m_ucElementCount = 1;
        w = WOR_fn_poNewWorld(0);
        w->m_afBandThresholds[0] = 4.0f;
        w->m_afBandThresholds[1] = 2.0f;
        WOR_g_pstCurrentWorld = w;
        if (withCamera) {
            const uint8_t index = w->uc_CreateViewport(0.0f, 0.0f, 1.0f, 1.0f, 0, 0);
            view = BAS_fn_pGetElement(&w->mst_Viewports, index)->pstView;
            // A short camera keeps the kit's distances small.
            view->m_pstCamera->m_fFar = view->m_pstCamera->m_fFarLimit = kRange;
            WOR_fn_vSetViewportDrawn(w, index);
        }
    }
    ~World() {
        for (OBJ_cl_GameObject* o : m_objects) Destroy(o);
        for (uint32_t i = 0; i < w->mst_Viewports.m_ulCount; ++i) WOR_fn_vDeleteViewport(w, uint8_t(i));
        WOR_fn_vFreeWorldRecord(w);
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // An object at distance x along the camera's forward axis (y).
    OBJ_cl_GameObject* Make(float y, bool visual = false, OBJ_fl_Identity extra = 0) {
        OBJ_cl_GameObject* o = OBJ_fn_poTakeSlot();
        std::memset(o, 0, sizeof(*o));
        o->m_uwReferenceCount = 1;   // the test's own reference
        o->m_uwStatus = OBJ_k_St_OutOfBroadPhase;
        o->m_ucDistanceClasses = 0x33;   // class 3: factor 1
        o->m_uwActivationIndex = o->m_uwVisibilityIndex = 0xFFFF;
        auto* p = static_cast<MATH_st_Vector*>(MEM_fn_pvAlloc(sizeof(MATH_st_Vector)));
        *p = {0.0f, y, 0.0f};
        o->m_pvTransform = p;
        o->m_ulIdentity = OBJ_k_Id_Position | extra;
        if (visual) {
            o->m_pstVisual = GFX_fn_pstCreateVisual();
            o->m_pstVisual->m_pvTransform = p;
            o->m_pstVisual->m_ulFlags |= GFX_k_VisualPositionOnly;
            o->m_pstVisual->m_pstModel = &m_model;
            o->m_ulIdentity |= OBJ_k_Id_Visual;
        }
        m_objects.push_back(o);
        return o;
    }

    static void MoveTo(OBJ_cl_GameObject* o, float y) { static_cast<MATH_st_Vector*>(o->m_pvTransform)->y = y; }

    // One frame of the world's tasks, in the frame graph's order.
    void Frame() {
        WOR_fn_vComputeActivation(w);
        WOR_fn_vUpdateGameObjectTable(w);
        WOR_fn_vDeleteGameObjects(w);
        WOR_fn_vUpdateAABoxes(w);
        WOR_fn_vVisibility();
        WOR_fn_vUpdateVisibleTables();
        WOR_fn_vUpdateAIObjectTable(w);
    }

    WOR_cl_World* w = nullptr;
    GFX_st_View* view = nullptr;
    std::vector<OBJ_cl_GameObject*> m_objects;

private:
    static void Destroy(OBJ_cl_GameObject* o) {
        if (o->m_pstVisual) GFX_fn_vDestroyVisual(o->m_pstVisual);
        if (o->m_pvTransform) MEM_fn_vFree(o->m_pvTransform);
        std::memset(o, 0, sizeof(*o));
        OBJ_fn_vFreeSlotOfObject(o);
    }
    GRO_st_Model m_model{};
};

using tablekit::Live;

inline uint8_t ActivitySlot(const OBJ_cl_GameObject* o) { return o->m_ucTableStates & 0xF; }
inline uint8_t VisibilitySlot(const OBJ_cl_GameObject* o) { return o->m_ucTableStates >> 4; }

}  // namespace worldkit
