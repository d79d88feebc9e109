// The forced refresh of a world, the navshape assignment it drives, and the
// network queries of the current world.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/world/detail/WOR_Loaders.h"
#include "engine/game/world/detail/WOR_Refresh.h"
#include "tests/kit/WorldKit.h"
#include "tests/kit/ProgramTablesKit.h"

namespace {

// A square outline from (0, 0) to (size, size), counter-clockwise, whose
// vertex directions point along -x (into the square on its x = size side).
struct Square {
    explicit Square(float size) {
        points[0] = {0.0f, 0.0f, 0.0f};
        points[1] = {size, 0.0f, 0.0f};
        points[2] = {size, size, 0.0f};
        points[3] = {0.0f, size, 0.0f};
        // All four vertices share one direction, so it leads inward only from the x = size side;
        // on the x = 0 side it would lead out of the square.
        for (MATH_st_Vector& d : directions) d = {-1.0f, 0.0f, 0.0f};
    }
    MATH_st_Vector points[4];
    MATH_st_Vector directions[4];
    uint16_t counts[1] = {4};
};

// Fixture that builds navshapes and networks by hand and keeps each in a vector until the
// destructor gives it back. The service tables are declared before the world kit, so they are
// filled first and outlive it.
class RefreshTest : public ::testing::Test {
protected:
    // The service tables as the program fills them, so that the modules
    // below the world module reach it as in the running program.
    servicekit::ProgramTables m_programTables;

    // The body runs before any member is destroyed, so the tables and the world still exist here.
    // The element array is freed before the navshape that holds it, and the networks are released
    // through their own list, never through a navshape.
    ~RefreshTest() override {
        for (NAV_st_Navshape* n : m_navshapes) {
            BAS_fn_vFreeArray(&n->m_stElements);
            MEM_fn_vFree(n);
        }
        for (NAV_st_Network* n : m_networks) NAV_fn_vReleaseNetwork(n);
    }

    // A null square gives a network without a contour, enough for tests that look only at its
    // type, stamps or flags. The result belongs to the fixture.
    NAV_st_Network* Network(uint16_t type, const Square* square, float minHeight, float maxHeight) {
        NAV_st_Network* n = NAV_fn_pstNewNetwork();
        n->m_uwType = type;
        n->m_stOwnSet.fBandLow = minHeight;
        n->m_stOwnSet.fBandHigh = maxHeight;
        if (square) {
            NAV_fn_vAddContour(&n->m_stOwnSet, square->points, nullptr, 4);
            // This must follow the contour call: the loop overwrites slots 0 to 3, which in a
            // fresh network belong to the contour just added.
            for (uint32_t i = 0; i < 4; ++i) *BAS_fn_pGetElement(&n->m_stOwnSet.stNormals, i) = square->directions[i];
        }
        m_networks.push_back(n);
        return n;
    }
    // A navshape of the world's table; its network or referenced navshape.
    NAV_st_Navshape* Navshape(uint16_t flags, void* target, uint16_t typeMask = 0xFFFF) {
        auto* n = static_cast<NAV_st_Navshape*>(MEM_fn_pvAlloc(sizeof(NAV_st_Navshape)));
        // No constructor runs on this memory, so the zeroing is what gives an empty element array
        // and a cleared m_ucProcessed.
        std::memset(static_cast<void*>(n), 0, sizeof(*n));
        n->m_uwReferenceCount = 1;
        n->m_uwFlags = flags;
        n->m_uwTypeMask = typeMask;
        // The pointer is untyped and the flags decide how it is read: a network with
        // NAV_k_NavshapeOwnsNetwork, another navshape with NAV_k_NavshapeRefersToOther. Callers
        // must pass a matching pair, as nothing checks it here.
        n->m_pvNetworkOrNavshape = target;
        // In a test that starts with an empty table, the order of these calls gives the slot
        // numbers that it later checks.
        WOR_fn_ulPushPointer(&kit.w->mo_NavshapeTable, n);
        m_navshapes.push_back(n);
        return n;
    }
    // Gives the navshape an anchor object at the position with a box around it.
    void Anchor(NAV_st_Navshape* n, MATH_st_Vector at, float half) {
        OBJ_cl_GameObject* o = kit.Make(0.0f, false, OBJ_k_Id_WorldBox);
        *static_cast<MATH_st_Vector*>(o->m_pvTransform) = at;
        // The object keeps the address of this vector element, so the vector must never
        // reallocate. SetUp reserves 16 places; a test that anchors more must raise that number.
        m_boxes.push_back({});
        OBJ_st_BoundingVolume& v = m_boxes.back();
        v.stWorldBox.stMin = {at.x - half, at.y - half, at.z - half};
        v.stWorldBox.stMax = {at.x + half, at.y + half, at.z + half};
        o->m_pstBoundingVolume = &v;
        NAV_st_Element e{};
        e.poAnchor = o;
        BAS_fn_ulPushValue(&n->m_stElements, &e);
    }
    // The keys are copied into strings, so the result stays usable after the scope table is freed.
    static std::vector<std::string> ScopeNames(const PRF_st_ScopeTable& t) {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < t.m_ulCount; ++i) names.emplace_back(t.m_astEntries[i].m_szKey);
        return names;
    }
    static bool Has(const std::vector<std::string>& names, const std::string& name) {
        for (const std::string& n : names)
            if (n == name) return true;
        return false;
    }

    worldkit::World kit{false};
    std::vector<NAV_st_Navshape*> m_navshapes;
    std::vector<NAV_st_Network*> m_networks;
    std::vector<OBJ_st_BoundingVolume> m_boxes = std::vector<OBJ_st_BoundingVolume>();

    void SetUp() override { m_boxes.reserve(16); }
};

TEST_F(RefreshTest, DeferredAssignmentRunsWhenEnabledAgain) {
    WOR_cl_World* w = kit.w;
    NAV_st_Navshape* dummy = Navshape(0, nullptr);
    NAV_st_Network* network = Network(1, nullptr, 0.0f, 1.0f);
    NAV_st_Navshape* owner = Navshape(NAV_k_NavshapeOwnsNetwork, network);
    NAV_st_Navshape* sub = Navshape(NAV_k_NavshapeRefersToOther, owner);
    // The slots are now hole, owner, sub. With the hole in front, a sort leaves a visible trace.
    WOR_fn_vMarkFree(&w->mo_NavshapeTable, 0);   // a hole first
    (void)dummy;
    w->m_ucNavshapeAutoAssign = 0;
    // Read before the refresh to compare afterwards. The stamp is a byte, so the expected value is
    // cast back and 255 is followed by 0.
    const uint8_t stamp = WOR_g_ucRefreshStamp;

    WOR_fn_vForceFullRefresh(w);
    // Every other step ran.
    EXPECT_EQ(WOR_g_ucRefreshStamp, uint8_t(stamp + 1));
    EXPECT_EQ(network->m_ucPassStamp, WOR_g_ucRefreshStamp);
    EXPECT_EQ(network->m_ucConnectorsDone, 1);
    EXPECT_EQ(owner->m_ucProcessed, 1);
    EXPECT_EQ(sub->m_ucProcessed, 1);
    // The assignment did not: the table is not sorted and the run is pending.
    EXPECT_EQ(w->m_ucAssignmentPending, 1);
    EXPECT_TRUE(WOR_fn_bIsHole(w->mo_NavshapeTable.m_ppvData[0]));

    // Switching the assignment on also carries out the pending run within this call. The sort then
    // moves the hole from slot 0 to slot 2, the last of three.
    WOR_fn_vSetNavshapeAutoAssign(w, 1);
    EXPECT_EQ(w->m_ucAssignmentPending, 0);
    EXPECT_EQ(w->m_ucNavshapeAutoAssign, 1);
    EXPECT_TRUE(WOR_fn_bIsHole(w->mo_NavshapeTable.m_ppvData[2])) << "holes sort after the navshapes";
    EXPECT_FALSE(WOR_fn_bIsHole(w->mo_NavshapeTable.m_ppvData[0]));
}

TEST_F(RefreshTest, ProcessedNavshapesSkipTheAssignmentPhases) {
    NAV_st_Network* network = Network(1, nullptr, 0.0f, 1.0f);
    NAV_st_Navshape* owner = Navshape(NAV_k_NavshapeOwnsNetwork, network);
    // The flag is set anew in each round, so whatever the first pass leaves in it does not affect
    // the second.
    for (uint8_t processed : {0, 1}) {
        SCOPED_TRACE(processed);
        owner->m_ucProcessed = processed;
        // Each round gets its own table; otherwise the phases recorded in the first round would
        // still be found in the second.
        auto* scopes = static_cast<PRF_st_ScopeTable*>(MEM_fn_pvAlloc(sizeof(PRF_st_ScopeTable)));
        PRF_fn_vInitScopeTable(scopes);
        AutoAssignAllSubnavshapesToNavshapes(kit.w, scopes);
        const std::vector<std::string> names = ScopeNames(*scopes);
        MEM_fn_vFree(scopes);
        EXPECT_TRUE(Has(names, "AutoAssignAllSubnavshapesToNavshapes:Reinit"));
        for (const char* phase : {"AutoAssignAllSubnavshapesToNavshapes:First update",
                                  "AutoAssignAllSubnavshapesToNavshapes:TryToAssign",
                                  "AutoAssignAllSubnavshapesToNavshapes:Extend area",
                                  "AutoAssignAllSubnavshapesToNavshapes:ComputeNavshapeData"})
            EXPECT_EQ(Has(names, phase), processed == 0) << phase;
    }
}

TEST_F(RefreshTest, OverlappingNetworksAtAPosition) {
    Square square(10.0f);
    NAV_st_Navshape* first = Navshape(NAV_k_NavshapeOwnsNetwork, Network(1, &square, 0.0f, 4.0f));
    NAV_st_Navshape* second = Navshape(NAV_k_NavshapeOwnsNetwork, Network(1, &square, 0.0f, 4.0f));
    // With half size 6 this box runs from (-1, -1, -5) to (11, 11, 7). The second is one unit
    // higher, so p lies in both boxes and in both height bands.
    Anchor(first, {5.0f, 5.0f, 1.0f}, 6.0f);
    Anchor(second, {5.0f, 5.0f, 2.0f}, 6.0f);   // inside the first's band
    const MATH_st_Vector p{5.0f, 5.0f, 1.5f};
    EXPECT_EQ(NAV_fn_poFindNetworkAtPosition(&p, 1, 0), second);
    // The last argument changes which of two overlapping navshapes wins. It does not demand a
    // second match: at the end of the test, 1 still yields the only one left.
    EXPECT_EQ(NAV_fn_poFindNetworkAtPosition(&p, 1, 1), first);
    EXPECT_EQ(NAV_fn_poFindNetworkContaining(&p, 1), second);
    // A mask the navshapes do not meet, or a position outside every box.
    EXPECT_EQ(NAV_fn_poFindNetworkAtPosition(&p, 0, 0), nullptr);
    const MATH_st_Vector far{50.0f, 5.0f, 1.5f};
    EXPECT_EQ(NAV_fn_poFindNetworkAtPosition(&far, 1, 0), nullptr);
    // A navshape that refers to another is never returned.
    first->m_uwFlags |= NAV_k_NavshapeRefersToOther;
    EXPECT_EQ(NAV_fn_poFindNetworkAtPosition(&p, 1, 1), second);
}

TEST_F(RefreshTest, NearestNetworkMovesOffTheWallWhenTheWayIsFree) {
    Square square(10.0f);
    NAV_st_Navshape* n = Navshape(NAV_k_NavshapeOwnsNetwork, Network(1, &square, 0.0f, 4.0f), 1);
    const MATH_st_Vector p{15.0f, 5.0f, 9.0f};
    MATH_st_Vector q{};
    // Neither 0 nor 1, so the checks below can pass only if the query writes the flag.
    uint8_t flag = 7;
    // The nearest edge point is (10, 5). Two units along -x give x = 8, still inside, and the
    // height 9 drops to the band's top, 4.
    EXPECT_EQ(NAV_fn_poFindNearestNetwork(&p, &q, 1, 2.0f, &flag), n);
    EXPECT_EQ(flag, 0);
    EXPECT_NEAR(q.x, 8.0f, 1e-5f);
    EXPECT_NEAR(q.y, 5.0f, 1e-5f);
    EXPECT_EQ(q.z, 4.0f) << "the height is clamped into the band";
    // A clearance that reaches the far wall keeps the point on the edge.
    EXPECT_EQ(NAV_fn_poFindNearestNetwork(&p, &q, 1, 20.0f, &flag), n);
    EXPECT_EQ(flag, 1);
    EXPECT_NEAR(q.x, 10.0f, 1e-5f);
    // The navshape was made with type mask 1, which shares no bit with 2, so nothing is found.
    EXPECT_EQ(NAV_fn_poFindNearestNetwork(&p, &q, 2, 2.0f, &flag), nullptr);
}

TEST_F(RefreshTest, NetworksByType) {
    Navshape(NAV_k_NavshapeOwnsNetwork, Network(0x0011, nullptr, 0.0f, 1.0f));
    NAV_st_Navshape* b = Navshape(NAV_k_NavshapeOwnsNetwork, Network(0x0102, nullptr, 0.0f, 1.0f));
    // The arguments form three pairs of mask and value. Under 0xFF00 the types give 0x0000 and
    // 0x0100, not 0x0200, and the other pairs fail too. No match yields null, not an empty list.
    EXPECT_EQ(NAV_fn_poCollectNetworksByType(0xFF00, 0x0200, 0x00FF, 0x0004, 0xF000, 0x1000), nullptr);
    // One matching pair is enough: 0x0102 under 0xFF00 is 0x0100, while the two 0xFFFF pairs match
    // neither type.
    GEO_st_PointerList* list = NAV_fn_poCollectNetworksByType(0xFF00, 0x0100, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_ulCount, 1u);
    EXPECT_EQ(list->m_ppvData[0], b);
    // The caller owns the list and frees its data before the list itself.
    GEO_fn_vFreeArrayData(list);
    MEM_fn_vFree(list);
}

}  // namespace

// ---- Object preparation at world start --------------------------------------------------------

namespace {

TEST(PrepareObject, ObjectsWithoutLivingPartsStartDormant) {
    worldkit::World kit(false);
    struct Case {
        const char* name;
        OBJ_fl_Identity identity;
        uint8_t kind;
        bool dormant;
        bool keepsVisual;
    };
    const Case cases[] = {
        {"position only", OBJ_k_Id_Position, 0, true, false},
        {"visual", OBJ_k_Id_Position | OBJ_k_Id_Visual, 0, false, true},
        {"visual of kind 3", OBJ_k_Id_Position | OBJ_k_Id_Visual, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        // This reference is given back by the release at the end of the round.
        OBJ_fn_vAddReference(o);
        OBJ_fn_vChangeIdentityFlags(o, c.identity);
        o->m_ucKind = c.kind;
        WOR_fn_vPrepareObject(kit.w, o, 0);
        // Never-visible is the object's own to refuse when it has nothing to show.
        const OBJ_fl_Status dormant = OBJ_k_St_Inactive | OBJ_k_St_HiddenAtReset;
        // Dormant means that both bits are set; an object with only one of them counts as not
        // dormant.
        EXPECT_EQ((o->m_uwStatus & dormant) == dormant, c.dormant);
        EXPECT_EQ((o->m_ulIdentity & OBJ_k_Id_Visual) != 0, c.keepsVisual);
        OBJ_fn_vReleaseGameObject(o, 0);
    }
}

}  // namespace
