#pragma once
// A main world that is current and sub-worlds built the way the loader leaves
// them: real game objects (made by identity changes, so that their last
// release destroys them), each held once by the sub-world's all-objects
// table, reference-counted navshapes and slot records.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/detail/WOR_Activation.h"
#include "engine/game/world/detail/WOR_Include.h"
#include "engine/game/world/detail/WOR_Release.h"
#include "engine/game/world/detail/WOR_SlotRecord.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/game/world/detail/WOR_World.h"
#include "tests/kit/TableKit.h"
#include "tests/kit/ProgramTablesKit.h"

namespace hostkit {

class Worlds : public ::testing::Test {
protected:
    // The service tables as the program fills them, so that the modules
    // below the world module reach it as in the running program.
    servicekit::ProgramTables m_programTables;

    void SetUp() override {
        BAS_fn_vInitScratchArea();
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        host = WOR_fn_poNewWorld(0);
        host->m_uwReferenceCount = 1;
        host->m_ulKey = 0x100;
        WOR_g_pstCurrentWorld = host;
    }
    void TearDown() override {
        if (host) WOR_fn_vReleaseWorldAtOnce(host, 0);
        WOR_g_pstCurrentWorld = nullptr;
        EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u) << "objects left after the worlds were released";
        EXPECT_EQ(OBJ_g_stExtendedPool.m_ulLive, 0u);
        EXPECT_EQ(LIG_fn_ulRegisteredLightCount(), 0u);
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
        LIG_fn_vFreeLightTable();
        char message[256];
        EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof(message))) << message;
    }

    // A loaded sub-world (state 3), held once.
    WOR_cl_World* SubWorld(uint32_t key) {
        WOR_cl_World* w = WOR_fn_poNewWorld(1);
        w->m_uwReferenceCount = 1;
        w->m_ulKey = key;
        w->m_ulState = WOR_k_StateLoaded;
        return w;
    }

    // An object of the world's all-objects table, which holds its only reference.
    static OBJ_cl_GameObject* Add(WOR_cl_World* w, OBJ_fl_Identity identity, OBJ_fl_Status status = 0) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        OBJ_fn_vChangeIdentityFlags(o, identity);
        if (status) OBJ_fn_vChangeStatusFlags(o, status);
        OBJ_fn_vAddReference(o);
        WOR_fn_vPushPair(&w->mo_AllGameObjectTable, o, o->m_ulIdentity);
        return o;
    }

    // A light object (identity 0x4000) of the given kind.
    static OBJ_cl_GameObject* AddLight(WOR_cl_World* w, uint8_t kind) {
        OBJ_cl_GameObject* o = Add(w, OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Light);
        OBJ_fn_pstGetLight(o)->m_ucKind = kind;
        OBJ_fn_pstGetLight(o)->m_uwFlags = LIG_k_FlagTouchesVisuals;   // it may touch visuals
        return o;
    }

    // A navshape held once by the world's navshape table.
    static NAV_st_Navshape* AddNavshape(WOR_cl_World* w, uint16_t flags) {
        auto* n = static_cast<NAV_st_Navshape*>(MEM_fn_pvAlloc(sizeof(NAV_st_Navshape)));
        std::memset(static_cast<void*>(n), 0, sizeof(*n));
        n->m_uwReferenceCount = 1;
        n->m_uwFlags = flags;
        WOR_fn_ulPushPointer(&w->mo_NavshapeTable, n);
        return n;
    }

    // A slot record at the index, held by the world (one use).
    static WOR_st_SlotRecord* AddSlotRecord(WOR_cl_World* w, uint16_t index) {
        WOR_st_SlotRecord* r = WOR_fn_pstNewSlotRecord(index, 0);
        Hold(w, r);
        return r;
    }
    static void Hold(WOR_cl_World* w, WOR_st_SlotRecord* r) {
        ++r->m_uwReferenceCount;
        w->m_apvSlotRecords[r->m_uwIndex] = r;
        ++w->m_aucSlotUsed[r->m_uwIndex];
    }

    WOR_cl_World* host = nullptr;
};

using tablekit::Live;

// What a world's tables hold, for before-and-after comparisons.
struct Counts {
    uint32_t all, active, inactive, neverActive, visible, neverVisible, invisible, navshapes, valuesA, lights;
    uint32_t slotUsed, worldLights;
    bool operator==(const Counts&) const = default;
};

inline Counts CountsOf(const WOR_cl_World* w) {
    Counts c{};
    c.all = Live(w->mo_AllGameObjectTable, true);
    c.active = Live(w->mo_ActiveGameObjectTable, true);
    c.inactive = Live(w->mao_InactiveGameObjectTable, false);
    c.neverActive = Live(w->mo_NeverActiveGameObjectTable, false);
    c.visible = Live(w->mo_VisibleGameObjectTable, true);
    c.neverVisible = Live(w->mo_NeverVisibleGameObjectTable, false);
    for (const WOR_st_ObjectTable& t : w->mao_InvisibleGameObjectTable) c.invisible += Live(t, false);
    c.navshapes = Live(w->mo_NavshapeTable, false);
    c.valuesA = w->m_stObjectValuesA.m_ulCount;
    c.lights = w->m_stLightObjects.m_ulCount;
    for (uint8_t u : w->m_aucSlotUsed) c.slotUsed += u;
    c.worldLights = w->m_ulLightCount;
    return c;
}

inline std::ostream& operator<<(std::ostream& s, const Counts& c) {
    return s << "all " << c.all << " active " << c.active << " inactive " << c.inactive << " never-active "
             << c.neverActive << " visible " << c.visible << " never-visible " << c.neverVisible << " invisible "
             << c.invisible << " navshapes " << c.navshapes << " values " << c.valuesA << " lights " << c.lights
             << " slot uses " << c.slotUsed << " world lights " << c.worldLights;
}

}  // namespace hostkit
