// Identity and status flags: each identity change creates or destroys
// exactly the components its bits name, and the status rules hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"

namespace {

// One bit per component a game object can hold.
enum Part : uint32_t {
    P_Transform = 1u << 0,
    P_Visual = 1u << 1,
    P_Dynamics = 1u << 2,
    P_Extension = 1u << 3,
    P_Bounds = 1u << 4,
    P_CollisionObject = 1u << 5,
    P_AI = 1u << 6,
    P_Light = 1u << 7,
    P_Animation = 1u << 8,
    P_Sound = 1u << 9,
    P_EffectSet = 1u << 10,
    P_ShapeSet = 1u << 11,
    P_Overlaps = 1u << 12,
    P_CollisionInfo = 1u << 13,
    P_Linked = 1u << 14,
    P_Sequences = 1u << 15,
    P_NavObject = 1u << 16,
    P_Environment = 1u << 17,
    P_GameStruct = 1u << 18,
    P_Particles = 1u << 19,
    P_View = 1u << 20,
};

// Reads the component pointers and ignores the identity word, so a test can tell a bit that is
// merely stored from one that made something. With identity 0x220 the result is P_Bounds alone,
// because the collision object bit creates no record. Parts held by the extension are looked at
// only when there is one.
uint32_t PartsOf(const OBJ_cl_GameObject* o) {
    uint32_t p = 0;
    if (o->m_pvTransform) p |= P_Transform;
    if (o->m_pstVisual) p |= P_Visual;
    if (o->m_pstDynamics) p |= P_Dynamics;
    if (o->m_pstBoundingVolume) p |= P_Bounds;
    if (o->m_pstCollisionObject) p |= P_CollisionObject;
    if (o->m_pstAIInstance) p |= P_AI;
    if (const OBJ_st_Extended* e = o->m_pstExtended) {
        p |= P_Extension;
        if (e->pstLight) p |= P_Light;
        if (e->pstAnimation) p |= P_Animation;
        if (e->pstSound) p |= P_Sound;
        if (e->pstEffectSet) p |= P_EffectSet;
        if (e->pstShapeSet) p |= P_ShapeSet;
        if (e->ppoOverlaps) p |= P_Overlaps;
        if (e->pstCollisionInfo) p |= P_CollisionInfo;
        if (e->pstLinkedObjects) p |= P_Linked;
        if (e->pstSequenceList) p |= P_Sequences;
        if (e->pstNavObject) p |= P_NavObject;
        if (e->pstLocalEnvironment) p |= P_Environment;
        if (e->pstGameStruct) p |= P_GameStruct;
        if (e->pstParticles) p |= P_Particles;
        if (e->pstView) p |= P_View;
    }
    return p;
}

// Gives each test a newly initialised object table and extension pool, closed in the reverse
// order. The tests strip their objects to identity 0 or release them so that components go before
// the pools do.
class Identity : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
    }
    void TearDown() override {
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
    }
    // Allocates a blank object and applies the identity in a single change. With the default of 0
    // no component is asked for.
    static OBJ_cl_GameObject* New(OBJ_fl_Identity identity = 0) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        OBJ_fn_vChangeIdentityFlags(o, identity);
        return o;
    }
};

// The requested and expected identities differ where a bit brings others with it or is refused.
// 0x2 is stored as 0x3, and 0x20 without a box is stored as 0.
struct IdentityCase {
    const char* name;
    OBJ_fl_Identity requested;
    OBJ_fl_Identity expected;
    uint32_t parts;
};

// Implied bits add up within a row. The view component 0x40 also needs the extension 0x100 and a
// matrix transform 0x3, giving 0x143. The lit visual 0x8008 gains the overlap list 0x80000, the
// box 0x200 and the extension 0x100, giving 0x88308. Rows marked as flag only, attached later or
// made later keep their bit while the matching pointer stays null.
const IdentityCase k_Cases[] = {
    {"position", 0x00000001, 0x00000001, P_Transform},
    {"matrix", 0x00000002, 0x00000003, P_Transform},
    {"initial transform", 0x00000004, 0x00000005, P_Transform},
    {"visual", 0x00000008, 0x00000008, P_Visual},
    {"animation", 0x00000010, 0x00000110, P_Extension | P_Animation},
    {"collision object without box", 0x00000020, 0x00000000, 0},
    {"collision object (flag only)", 0x00000220, 0x00000220, P_Bounds},
    {"view component", 0x00000040, 0x00000143, P_Transform | P_Extension | P_View},
    {"dynamics (attached later)", 0x00000080, 0x00000083, P_Transform},
    {"extension alone", 0x00000100, 0x00000000, 0},
    {"world box", 0x00000200, 0x00000200, P_Bounds},
    {"game structure", 0x00000400, 0x00000500, P_Extension | P_GameStruct},
    {"shape set (flag only)", 0x00000800, 0x00000900, P_Extension},
    {"AI instance (attached later)", 0x00001000, 0x00001000, 0},
    {"sequence list (made later)", 0x00002000, 0x00002100, P_Extension},
    {"light", 0x00004000, 0x00004100, P_Extension | P_Light},
    {"lit without visual", 0x00008000, 0x00000000, 0},
    {"lit visual", 0x00008008, 0x00088308, P_Visual | P_Extension | P_Overlaps | P_Bounds},
    {"stored bit 0x10000", 0x00010000, 0x00010000, 0},
    {"particles", 0x00020000, 0x00020100, P_Extension | P_Particles},
    {"navigation object", 0x00040000, 0x000C0300, P_Extension | P_Bounds | P_Overlaps | P_NavObject},
    {"overlap list", 0x00080000, 0x00080100, P_Extension | P_Overlaps},
    {"local environment", 0x00100000, 0x00100100, P_Extension | P_Environment},
    {"collision info without box", 0x00200000, 0x00000000, 0},
    {"collision info", 0x00200200, 0x00200300, P_Extension | P_Bounds | P_CollisionInfo},
    {"stored bit 0x400000", 0x00400000, 0x00400000, 0},
    {"sound", 0x00800000, 0x00800100, P_Extension | P_Sound},
    {"stored bit 0x1000000", 0x01000000, 0x01000000, 0},
    {"linked objects (flag only)", 0x02000000, 0x02000100, P_Extension},
    {"stored bits 0x0C000000", 0x0C000000, 0x0C000000, 0},
    {"effect set", 0x10000000, 0x10000100, P_Extension | P_EffectSet},
    {"local box", 0x20000000, 0x20000200, P_Bounds},
    {"oriented box", 0x40000000, 0x60000200, P_Bounds},
    {"spawner data", 0x80000000, 0x80000100, P_Extension},
};

TEST_F(Identity, EachBitCreatesAndDestroysExactlyItsComponents) {
    for (const IdentityCase& c : k_Cases) {
        SCOPED_TRACE(c.name);
        // The number of navigation objects is compared with its value before the row, not with
        // zero, so the test does not depend on what existed earlier.
        const uint32_t navObjects = NAV_fn_ulGetNavObjectCount();
        OBJ_cl_GameObject* o = New();
        OBJ_fn_vChangeIdentityFlags(o, c.requested);
        EXPECT_EQ(o->m_ulIdentity, c.expected);
        EXPECT_EQ(PartsOf(o), c.parts);
        // Going to 0 must undo the implied components as well as the requested ones. The live
        // count of the pool shows that the extension record itself was given back.
        OBJ_fn_vChangeIdentityFlags(o, 0);
        EXPECT_EQ(o->m_ulIdentity, 0u);
        EXPECT_EQ(PartsOf(o), 0u);
        EXPECT_EQ(OBJ_g_stExtendedPool.m_ulLive, 0u);
        EXPECT_EQ(NAV_fn_ulGetNavObjectCount(), navObjects);
        // No reference was ever taken on this object, so its slot is freed directly instead of
        // through a release.
        OBJ_fn_vFreeSlotOfObject(o);
    }
    char message[256];
    EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof(message))) << message;
}

TEST_F(Identity, RemovingOneBitLeavesTheOthers) {
    // Everything at once, then each extension-borne bit taken away alone.
    const OBJ_fl_Identity all = 0x92BEEC50 | 0x0000020B;
    // These bits each stand for one component in the extension that no other bit here relies on. A
    // bit such as the world box would not do, since other components depend on it.
    for (OBJ_fl_Identity bit : {0x00000010u, 0x00000400u, 0x00004000u, 0x00020000u, 0x00100000u, 0x00800000u,
                                0x10000000u, 0x00200000u}) {
        SCOPED_TRACE(bit);
        OBJ_cl_GameObject* o = New(all);
        const uint32_t before = PartsOf(o);
        OBJ_st_Extended* extension = o->m_pstExtended;
        // Starts from the stored identity and not from the requested one, so that implied bits
        // such as the extension's 0x100 are kept and a single bit changes.
        OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity & ~bit);
        EXPECT_EQ(o->m_ulIdentity & bit, 0u);
        // The other components still live in the extension, so the same record must stay in place
        // and not be rebuilt.
        EXPECT_EQ(o->m_pstExtended, extension);
        // Parts present before and absent now. If before were 1011 in binary and the parts now
        // 1001, gone would be 0010 and its bit count 1.
        const uint32_t gone = before & ~PartsOf(o);
        EXPECT_EQ(__builtin_popcount(gone), 1);
        OBJ_fn_vChangeIdentityFlags(o, 0);
        EXPECT_EQ(PartsOf(o), 0u);
        OBJ_fn_vFreeSlotOfObject(o);
    }
    EXPECT_EQ(OBJ_g_stExtendedPool.m_ulLive, 0u);
}

TEST_F(Identity, SameValueChangesNothing) {
    OBJ_cl_GameObject* o = New(0x00000208);
    void* visual = o->m_pstVisual;
    void* bounds = o->m_pstBoundingVolume;
    // A box freed and made again could land at the same address, so equal pointers alone would not
    // prove that nothing happened. This global value staying put is the further evidence.
    const float placeholder = OBJ_g_fPlaceholderBox;
    OBJ_fn_vChangeIdentityFlags(o, 0x00000208);
    EXPECT_EQ(o->m_pstVisual, visual);
    EXPECT_EQ(o->m_pstBoundingVolume, bounds);
    EXPECT_EQ(OBJ_g_fPlaceholderBox, placeholder);
    OBJ_fn_vChangeIdentityFlags(o, 0);
}

TEST_F(Identity, TransformKeepsThePositionAcrossKinds) {
    OBJ_cl_GameObject* o = New(0x3);
    MATH_st_Matrix* m = OBJ_fn_pstMatrix(o);
    // The rotation is here to be lost: a position has no room for it, so the matrix made again
    // later must have identity axes and still the translation 1, 2, 3.
    MATH_fn_vRotateMatrixZ(m, 0.5f);
    m->T = {1.0f, 2.0f, 3.0f};
    OBJ_fn_vChangeIdentityFlags(o, 0x1);
    const MATH_st_Vector* p = OBJ_fn_pstPositionVector(o);
    EXPECT_EQ(p->x, 1.0f);
    EXPECT_EQ(p->y, 2.0f);
    EXPECT_EQ(p->z, 3.0f);
    OBJ_fn_vChangeIdentityFlags(o, 0x3);
    // Differs from the identity because the translation survived the round trip.
    EXPECT_TRUE(MATH_fn_bEqualMatrix(OBJ_fn_pstMatrix(o), &MATH_g_stIdentityMatrix) == false);
    MATH_st_Matrix expected = MATH_g_stIdentityMatrix;
    expected.T = {1.0f, 2.0f, 3.0f};
    EXPECT_TRUE(MATH_fn_bEqualMatrix(OBJ_fn_pstMatrix(o), &expected));
    // The initial copy starts as the identity at the origin.
    OBJ_fn_vChangeIdentityFlags(o, 0x7);
    // Adding the initial transform must not disturb the current matrix, although the block that
    // holds both is a larger one.
    EXPECT_TRUE(MATH_fn_bEqualMatrix(OBJ_fn_pstMatrix(o), &expected));
    EXPECT_TRUE(MATH_fn_bEqualMatrix(OBJ_fn_pstInitialMatrix(o), &MATH_g_stIdentityMatrix));
    // The visual follows the new block.
    OBJ_fn_vChangeIdentityFlags(o, 0xD);
    // 0xD is visual, initial transform and position without the matrix bit, so the kind of
    // transform changes again. The visual keeps a pointer to the transform and would be left with
    // the old block if it were not updated.
    EXPECT_EQ(o->m_pstVisual->m_pvTransform, o->m_pvTransform);
    EXPECT_NE(o->m_pstVisual->m_ulFlags & GFX_k_VisualPositionOnly, 0u);
    OBJ_fn_vChangeIdentityFlags(o, 0);
}

TEST_F(Identity, FreshBoxesArePlaceholdersHalfAUnitApart) {
    OBJ_cl_GameObject* a = New(0x200);
    OBJ_cl_GameObject* b = New(0x200);
    // The starting value depends on how many boxes were made before, so the checks are relative to
    // it. If va were 2.0, the second box would start at 2.5 and the first would end at 2.1.
    const float va = a->m_pstBoundingVolume->stWorldBox.stMin.x;
    EXPECT_EQ(b->m_pstBoundingVolume->stWorldBox.stMin.x, va + 0.5f);
    EXPECT_FLOAT_EQ(a->m_pstBoundingVolume->stWorldBox.stMax.y, va + 0.1f);
    // An index of -1 means that the new box has no place in the broad phase yet.
    EXPECT_EQ(a->m_pstBoundingVolume->lBroadPhaseIndex, -1);
    OBJ_fn_vChangeIdentityFlags(a, 0);
    OBJ_fn_vChangeIdentityFlags(b, 0);
}

TEST_F(Identity, OrientedBoxBringsLocalAndWorldBoxes) {
    OBJ_cl_GameObject* o = New(0x201);
    *OBJ_fn_pstPositionVector(o) = {10.0f, 0.0f, 0.0f};
    // The box surrounds the object at x = 10, so the local box is the world box less the position:
    // 9 - 10 = -1 for the lowest x, and 2 - 0 = 2 for the highest z.
    o->m_pstBoundingVolume->stWorldBox = {{9.0f, -1.0f, -2.0f}, {11.0f, 1.0f, 2.0f}};
    o->m_uwStatus |= OBJ_k_St_BoxFromContent;
    OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | 0x40000000);
    EXPECT_EQ(o->m_ulIdentity, 0x60000201u);
    const OBJ_st_BoundingVolume* b = o->m_pstBoundingVolume;
    EXPECT_EQ(b->stLocalBox.stMin.x, -1.0f);
    EXPECT_EQ(b->stLocalBox.stMax.z, 2.0f);
    // Extents are full sizes and not halves: y runs from -1 to 1, which gives 2.
    EXPECT_EQ(b->stOrientedBox.stExtents.y, 2.0f);
    // The status bit set above must be cleared by the change to an oriented box.
    EXPECT_EQ(o->m_uwStatus & OBJ_k_St_BoxFromContent, 0);
    OBJ_fn_vChangeIdentityFlags(o, 0);
}

TEST_F(Identity, AddingAnAIInstanceMarksTheObjectAIDriven) {
    OBJ_cl_GameObject* a = New(0x1000);
    EXPECT_NE(a->m_uwStatus & OBJ_k_St_AIDriven, 0);
    OBJ_cl_GameObject* b = OBJ_fn_poAllocGameObject();
    // Set before the identity changes, because the AI bit looks at the status at that moment: an
    // object already marked this way does not become AI-driven.
    b->m_uwStatus |= OBJ_k_St_CreatedForAI;
    OBJ_fn_vChangeIdentityFlags(b, 0x1000);
    EXPECT_EQ(b->m_uwStatus & OBJ_k_St_AIDriven, 0);
    // The identity bit alone creates no instance, so one is attached by hand. Clearing the bit
    // then has to destroy it and null the pointer.
    a->m_pstAIInstance = AI_fn_pstNewInstance(16);
    OBJ_fn_vChangeIdentityFlags(a, 0);
    EXPECT_EQ(a->m_pstAIInstance, nullptr);
}

// The status before is written straight into the field, requested goes through the function, and
// stored is what the rules leave of it.
struct StatusCase {
    const char* name;
    OBJ_fl_Identity identity;
    OBJ_fl_Status before;
    OBJ_fl_Status requested;
    OBJ_fl_Status stored;
};

// The first row asks for 0x21, inactive 0x20 with always active 0x01, and keeps 0x20. Visibility
// bits depend on the identity too: 0x42 becomes 0x40 on an object with a visual or an effect set,
// but 0 on one with nothing to show.
const StatusCase k_StatusCases[] = {
    {"inactive drops always-active", 0, 0x0000, 0x0021, 0x0020},
    {"never-visible drops always-visible", 0x8, 0x0000, 0x0042, 0x0040},
    {"nothing to show: no visibility bits", 0, 0x0000, 0x0042, 0x0000},
    {"always-visible replaces never-visible", 0x8, 0x0040, 0x0002, 0x0002},
    {"never-visible replaces always-visible", 0x10000000, 0x0002, 0x0042, 0x0040},
    {"a light is never static", 0x4000, 0x0000, 0x4008, 0x0008},
    {"an animated object is never static", 0x10, 0x0000, 0x4000, 0x0000},
    {"static kept otherwise", 0x8, 0x0000, 0x4000, 0x4000},
};

TEST_F(Identity, StatusRules) {
    for (const StatusCase& c : k_StatusCases) {
        SCOPED_TRACE(c.name);
        OBJ_cl_GameObject* o = New(c.identity);
        // Assigned directly, after New, so that any status bits the identity change set do not
        // leak into the row.
        o->m_uwStatus = c.before;
        OBJ_fn_vChangeStatusFlags(o, c.requested);
        EXPECT_EQ(o->m_uwStatus, c.stored);
        OBJ_fn_vChangeIdentityFlags(o, 0);
        OBJ_fn_vFreeSlotOfObject(o);
    }
}

TEST_F(Identity, StatusSideEffectsOnComponents) {
    OBJ_cl_GameObject* o = New(0x8);
    EXPECT_EQ(o->m_uwStatus & OBJ_k_St_OutOfBroadPhase, 0);   // a visual takes the object into the broad phase
    // The status has to reach the visual as well, which carries its own state bits.
    OBJ_fn_vChangeStatusFlags(o, OBJ_k_St_CreatedForAI);
    EXPECT_NE(o->m_pstVisual->m_uwState & 0x0004, 0);
    OBJ_cl_GameObject* e = New(0x00100000);
    EXPECT_NE(e->m_uwStatus & OBJ_k_St_OutOfBroadPhase, 0);   // a local environment stays out
    OBJ_cl_GameObject* v = New(0x40);
    EXPECT_EQ(v->m_ucKind, OBJ_k_Kind_View);
    OBJ_fn_vChangeIdentityFlags(o, 0);
    OBJ_fn_vChangeIdentityFlags(e, 0);
    OBJ_fn_vChangeIdentityFlags(v, 0);
}

TEST_F(Identity, LitByLightsGivesTheVisualItsLightList) {
    OBJ_cl_GameObject* o = New(0x8);
    OBJ_fn_vChangeIdentityFlags(o, 0x8008);
    EXPECT_NE(o->m_pstVisual->m_ulFlags & GFX_k_VisualLitByLights, 0u);
    OBJ_fn_vChangeIdentityFlags(o, 0x8);
    EXPECT_EQ(o->m_pstVisual->m_ulFlags & GFX_k_VisualLitByLights, 0u);
    // The overlap list, box and extension that came with the lit bit leave with it, since nothing
    // else asked for them: 0x88308 goes back to 0x8.
    EXPECT_EQ(o->m_ulIdentity, 0x8u);
    OBJ_fn_vChangeIdentityFlags(o, 0);
}

TEST_F(Identity, NetworkElementKeepsAnExtension) {
    OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
    // The kind must be set before the identity changes. It makes 0x1 come out as 0x101, where an
    // ordinary object keeps 0x1 and gets no extension.
    o->m_ucKind = OBJ_k_Kind_NetworkElement;
    OBJ_fn_vChangeIdentityFlags(o, 0x1);
    EXPECT_EQ(o->m_ulIdentity, 0x101u);
    EXPECT_NE(o->m_pstExtended, nullptr);
    // Identity 0 removes the extension even though the kind is still that of a network element.
    OBJ_fn_vChangeIdentityFlags(o, 0);
    EXPECT_EQ(o->m_pstExtended, nullptr);
}

TEST_F(Identity, CollisionInfoDefaults) {
    OBJ_cl_GameObject* o = New(0x00200200);
    const OBJ_st_CollisionInfo* c = o->m_pstExtended->pstCollisionInfo;
    EXPECT_EQ(c->fScale1, 1.0f);
    EXPECT_EQ(c->fScale3, 1.0f);
    EXPECT_EQ(c->stInputA.x, 0.0f);
    EXPECT_FLOAT_EQ(c->afSlopes[0], 0.809017f);
    EXPECT_FLOAT_EQ(c->afSlopes[3], -0.809017f);
    EXPECT_EQ(c->stUp.z, 1.0f);
    // Collision info does not bring the game structure. Adding 0x400 in the next step creates it,
    // so its defaults are seen fresh: the first value 0, the last one checked 0xFFFF.
    EXPECT_EQ(o->m_pstExtended->pstGameStruct, nullptr);
    OBJ_fn_vChangeIdentityFlags(o, 0x00200600);
    const OBJ_st_GameStruct* g = o->m_pstExtended->pstGameStruct;
    EXPECT_EQ(g->auwValues[0], 0);
    EXPECT_EQ(g->auwValues[3], 0xFFFF);
    OBJ_fn_vChangeIdentityFlags(o, 0);
}

TEST_F(Identity, DynamicsRecordsByKind) {
    PHY_st_DynamicsModel* model = PHY_fn_poNewDynamicsModel(1);
    OBJ_cl_GameObject* o = New();
    OBJ_fn_vSetDynamics(o, PHY_fn_poNewSecondDynamics(model));
    // Attaching a record sets the dynamics bit 0x80 and the matrix transform 0x3 that goes with
    // it.
    EXPECT_EQ(o->m_ulIdentity, 0x83u);
    // The getters are typed by kind: the rigid one answers null for a second-kind record and does
    // not hand back the wrong type.
    EXPECT_EQ(OBJ_fn_pGetDynamics(o), nullptr);
    ASSERT_NE(OBJ_fn_pGetSecondDynamics(o), nullptr);
    o->m_pstDynamics->m_fTime = 3.0f;
    OBJ_fn_vRestartDynamics(o);
    EXPECT_EQ(o->m_pstDynamics->m_fTime, 0.0f);
    // A rigid record replaces it; the old one and its model reference go.
    OBJ_fn_vSetDynamics(o, PHY_fn_poNewDynamicsObject(model));
    // The count of 1 is the new record's own reference. It would be 2 if the replaced record had
    // kept its one.
    EXPECT_EQ(model->m_uwReferenceCount, 1);
    // Actors exist only once the record's configuration is instantiated.
    EXPECT_FALSE(OBJ_fn_bTestDynamicsActors(o));
    // The record points into the object's transform block, so the two must name the same address.
    EXPECT_EQ(o->m_pstDynamics->m_pvAttachment, o->m_pvTransform);
    OBJ_fn_vSetDynamics(o, nullptr);
    EXPECT_EQ(o->m_ulIdentity & OBJ_k_Id_Dynamics, 0u);
    EXPECT_EQ(o->m_pstDynamics, nullptr);
    // A new model is needed here: the old one had a single reference, which went with the record
    // removed above.
    PHY_st_DynamicsModel* keep = PHY_fn_poNewDynamicsModel(0);
    OBJ_fn_vSetDynamics(o, PHY_fn_poNewDynamicsObject(keep));
    EXPECT_FALSE(OBJ_fn_bTestDynamicsActors(o));
    OBJ_fn_vChangeIdentityFlags(o, 0);
}

TEST_F(Identity, CollisionModelSelectsItsDefaultEntry) {
    COL_st_CollisionModel* model = COL_fn_pstNewCollisionModel(3);
    // Local integers serve as entries, as the test compares just their addresses. Default index 2
    // must select the third.
    int entries[3];
    for (int i = 0; i < 3; ++i) model->m_ppvEntries[i] = &entries[i];
    model->m_uwDefaultIndex = 2;
    OBJ_cl_GameObject* o = New(0x220);
    OBJ_fn_vSetCollisionModel(o, model);
    EXPECT_NE(o->m_ucStateFlags & OBJ_k_Sf_CollisionAssigned, 0);
    EXPECT_EQ(o->m_pstCollisionObject->pvSelectedEntry, &entries[2]);
    EXPECT_EQ(model->m_uwReferenceCount, 1);
    OBJ_fn_vAddReference(o);
    // Raises the count from 1 to 2, so that removing the bit brings it to 1 and the model can
    // still be read for the check.
    model->m_uwReferenceCount++;   // held by its loader too
    OBJ_fn_vChangeIdentityFlags(o, 0x200);   // removing the bit releases the record and its reference
    EXPECT_EQ(o->m_pstCollisionObject, nullptr);
    EXPECT_EQ(o->m_ucStateFlags & OBJ_k_Sf_CollisionAssigned, 0);
    EXPECT_EQ(model->m_uwReferenceCount, 1);
    COL_fn_vReleaseCollisionModel(model);
    OBJ_fn_vReleaseGameObject(o, 0);
}

}  // namespace
