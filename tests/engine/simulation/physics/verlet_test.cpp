// Verlet soft objects: the pool's lists, the builders of ropes and sheets,
// the fixed-rate step with its integration and relaxation, the link table
// and its physics actors, the meshes with the driver's device loss, and a
// heap compaction under all of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_Bodies.h"
#include "engine/simulation/physics/detail/VRL_Links.h"
#include "engine/simulation/physics/detail/VRL_Mesh.h"
#include "engine/simulation/physics/detail/VRL_Pool.h"
#include "engine/simulation/physics/detail/VRL_Step.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/engine/simulation/physics/PhysicsKit.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"

namespace {

// An owner's visual as the soft objects see it through the service table.
struct VerletFakeVisual {
    MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    GRO_st_Model* model = nullptr;
    // Starts at the fake's own matrix, so a test can tell whether a soft object has taken the
    // transform over or handed it back. A copy of the struct would keep pointing at the source's
    // matrix.
    void* transform = &matrix;
    bool positionOnly = false;
};
// Undoes the cast made by Owner(), so it is valid only for pointers that began as a
// VerletFakeVisual. The const is dropped because the getters share it with the setters.
VerletFakeVisual* VerletFake(const GFX_st_Visual* v) {
    return reinterpret_cast<VerletFakeVisual*>(const_cast<GFX_st_Visual*>(v));
}
bool VerletVisualMatrix(const GFX_st_Visual* v, MATH_st_Matrix* out) {
    *out = VerletFake(v)->matrix;
    return true;
}
GRO_st_Model* VerletVisualModel(const GFX_st_Visual* v) { return VerletFake(v)->model; }
// Keeps one model reference per visual, as the soft object's release and the fixture's TearDown
// both count on.
void VerletSetVisualModel(GFX_st_Visual* v, GRO_st_Model* model) {
    VerletFakeVisual* f = VerletFake(v);
    // The new reference is taken before the old one is dropped, so setting the model that is
    // already set cannot free it in between.
    if (model) GRO_fn_vAddModelRef(model);
    GRO_fn_vReleaseModel(f->model);
    f->model = model;
}
// Swaps the transform pointer and its flag together and hands both old values back, so that the
// caller can restore them later. A null wasPositionOnly means the caller does not want the old
// flag.
void* VerletSetVisualTransform(GFX_st_Visual* v, void* transform, bool positionOnly, bool* wasPositionOnly) {
    VerletFakeVisual* f = VerletFake(v);
    if (wasPositionOnly) *wasPositionOnly = f->positionOnly;
    void* old = f->transform;
    f->transform = transform;
    f->positionOnly = positionOnly;
    return old;
}

// Starts from the table installed at the time of the call and replaces four entries, so what the
// physics fixture set up before stays in force. This is why the fixtures call it only after the
// scene's own set-up.
PHY_st_WorldServices VerletServices() {
    PHY_st_WorldServices s = PHY_g_stWorldServices;
    s.m_pfnVisualMatrix = VerletVisualMatrix;
    s.m_pfnVisualModel = VerletVisualModel;
    s.m_pfnSetVisualModel = VerletSetVisualModel;
    s.m_pfnSetVisualTransform = VerletSetVisualTransform;
    return s;
}

// The rendering side's meshes, as the program fills the table.
constexpr VRL_st_MeshServices kVerletMeshServices = {
    .m_pfnCreateMesh = &GRO_fn_pstCreateDynamicMesh,
    .m_pfnVertexCount = &GRO_fn_ulDynamicMeshVertexCount,
    .m_pfnLock = &GRO_fn_pvLockDynamicMesh,
    .m_pfnUnlock = &GRO_fn_vUnlockDynamicMesh,
    .m_pfnAddModelRef = &GRO_fn_vAddModelRef,
    .m_pfnReleaseModel = &GRO_fn_vReleaseModel,
    .m_pfnReleaseMesh = &GRO_fn_vReleaseMesh,
    .m_pfnRelocateModel = &GRO_fn_vRelocateModel,
    .m_pfnRelocateMesh = &GRO_fn_vRelocateMesh,
    .m_pfnRegisterReset = &GRO_fn_bRegisterDynamicMeshReset,
    .m_pfnUnregisterReset = &GRO_fn_vUnregisterDynamicMeshReset,
    .m_pfnDropVertices = &GRO_fn_vDropDynamicMeshVertices,
    .m_pfnRestoreVertices = &GRO_fn_bRestoreDynamicMeshVertices,
};

float VerletDistance(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
// Each particle keeps two positions, and VRL_fn_ucHalf tells which is current. The other half
// holds the previous position until a step overwrites it with the new one.
const MATH_st_Vector& VerletNow(const VRL_st_SoftObject* o, uint32_t i) {
    return o->m_pstParticles[i].m_astHalf[VRL_fn_ucHalf(o)];
}
// Writing both halves leaves the particle at rest, because integration takes the speed from the
// difference between them.
void VerletPlace(VRL_st_SoftObject* o, uint32_t i, const MATH_st_Vector& p) {
    o->m_pstParticles[i].m_astHalf[0] = o->m_pstParticles[i].m_astHalf[1] = p;
}

class VerletTest : public physkit::SceneTest {
protected:
    void SetUp() override {
        // The base goes first: VerletServices() copies the service table as it stands after the
        // scene's set-up.
        physkit::SceneTest::SetUp();
        services = std::make_unique<servicekit::Scoped<PHY_st_WorldServices>>(PHY_g_stWorldServices, PHY_k_stDefaultWorldServices, VerletServices());
        meshes =
            std::make_unique<servicekit::Scoped<VRL_st_MeshServices>>(VRL_g_stMeshServices, VRL_k_stDefaultMeshServices, kVerletMeshServices);
        // The global is set before the two calls below, which take no pool argument and so have to
        // find it there.
        VRL_g_pstPool = VRL_fn_pstNewPool();
        VRL_fn_vInitPool();
        VRL_fn_vClearObjects();
    }
    // Runs in the reverse order of SetUp. Freeing the pool gives the owner its model and transform
    // back through the service tables, so both tables must still be installed at that point.
    void TearDown() override {
        VRL_fn_vFreePool(VRL_g_pstPool);
        VRL_g_pstPool = nullptr;
        // Drops the reference the fake visual may still hold on a model. The tables go only after
        // this.
        GRO_fn_vReleaseModel(owner.model);
        owner.model = nullptr;
        meshes.reset();
        services.reset();
        physkit::SceneTest::TearDown();
    }
    GFX_st_Visual* Owner() { return reinterpret_cast<GFX_st_Visual*>(&owner); }
    VRL_st_Pool* Pool() { return VRL_g_pstPool; }

    // A rope (one row) or sheet of the given grid, described and built.
    VRL_st_SoftObject* Build(uint8_t columns, uint8_t rows, float rowSpacing, float columnSpacing, uint8_t pinning = 0) {
        const uint8_t index = VRL_fn_ucNewSoftObject(Pool(), columns, rows, 2, 2, 1, Owner());
        // A refusal is answered with an index outside the pool's array, so it must be caught
        // before the lookup. Callers get null and assert on it.
        if (index >= VRL_k_ObjectCount) return nullptr;
        VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(index);
        // Spacings and pinning are inputs of the builders, which place the particles and choose
        // flags and constraints from them. Setting them after the build would leave the object
        // laid out by the old values.
        o->m_fRowSpacing = rowSpacing;
        o->m_fColumnSpacing = columnSpacing;
        o->m_ucPinning = pinning;
        // Set before the build, since the actors made there carry this pointer as their owner.
        VRL_fn_vSetUserValue(o, &user);
        if (rows == 1) VRL_fn_vBuildRope(o);
        else VRL_fn_vBuildSheet(o);
        return o;
    }

    // Two particles and one slot between them, at rest.
    VRL_st_SoftObject* Pair(float distance, uint8_t kind, float share) {
        // One slot per particle, no forces, no links and no owner, and no builder is run. That
        // leaves a bare pair whose movement comes from the one constraint or from what a test
        // writes itself.
        const uint8_t index = VRL_fn_ucNewSoftObject(Pool(), 2, 1, 0, 1, 0, nullptr);
        VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(index);
        VerletPlace(o, 0, {0, 0, 0});
        VerletPlace(o, 1, {distance, 0, 0});
        // Slot 0 belongs to particle 0 and ties it to particle 1 at rest length 1. The share is
        // the part of the correction that particle 0 takes: with 0.5 both move by half, with 0
        // only particle 1 moves, with 1 only particle 0.
        o->m_pstConstraints[0] = VRL_st_Constraint{1.0f, 1, kind, share};
        return o;
    }

    // Soft objects hold a pointer to this and write to it on release, so it has to outlive them.
    // TearDown frees the pool while the fixture's members still exist.
    VerletFakeVisual owner;
    OBJ_cl_GameObject user{};
    std::unique_ptr<servicekit::Scoped<PHY_st_WorldServices>> services;
    std::unique_ptr<servicekit::Scoped<VRL_st_MeshServices>> meshes;
};

// ---- The pool ----------------------------------------------------------------------------

TEST_F(VerletTest, EveryEntryIsTakenInOrderThenTheFullPoolAnswers254) {
    for (uint32_t i = 0; i < VRL_k_ObjectCount; ++i) {
        // Zero columns take an entry without allocating arrays, so the loop can use up the entries
        // without building anything.
        ASSERT_EQ(VRL_fn_ucNewSoftObject(Pool(), 0, 0, 0, 0, 0, Owner()), i);
        EXPECT_EQ(Pool()->m_ucActiveHead, i);   // each new entry heads the active list
        EXPECT_EQ(Pool()->m_astObjects[i].m_ucIndex, i);
    }
    // With the last entry taken the free list holds nothing but its end mark, and the next request
    // fails whatever its grid.
    EXPECT_EQ(Pool()->m_ucFreeHead, VRL_k_ListEnd);
    EXPECT_EQ(VRL_fn_ucNewSoftObject(Pool(), 4, 4, 2, 2, 1, Owner()), VRL_k_ListEnd);
    // Only bit 7 is compared. The end mark 254 is 0xFE and has that bit set, and
    // VRL_fn_vReleaseSoftObject refuses indices with it, so passing a failed result on to the
    // release does no harm to entry 126.
    EXPECT_EQ(VRL_fn_ucNewOwnedSoftObject(Pool(), Owner()) & 0x80, 0x80);
    // With columns 0 only the owner was stored: no arrays, no mesh.
    EXPECT_EQ(Pool()->m_astObjects[3].m_ucParticleCount, 0);
    EXPECT_EQ(Pool()->m_astObjects[3].m_pstMesh, nullptr);
    EXPECT_TRUE(VRL_fn_bHasSoftObject(Owner()));
}

TEST_F(VerletTest, AReleasedEntryIsReusedAtTheHeadOfTheActiveList) {
    // Each new entry goes in front, so after the loop the active list runs 7, 6, 5, 4 and on down
    // to 0, and the free list starts at 8.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(VRL_fn_ucNewSoftObject(Pool(), 3, 1, 0, 1, 0, nullptr), i);
    VRL_fn_vReleaseSoftObject(5);
    // The released entry goes to the front of the free list, ahead of 8, which is why the next
    // request below gets 5 again.
    EXPECT_EQ(Pool()->m_ucFreeHead, 5);
    EXPECT_EQ(Pool()->m_astObjects[5].m_ucParticleCount, 0);
    EXPECT_EQ(Pool()->m_astObjects[6].m_ucNext, 4);   // the active list skips it
    EXPECT_EQ(VRL_fn_ucNewSoftObject(Pool(), 3, 1, 0, 1, 0, nullptr), 5);
    EXPECT_EQ(Pool()->m_ucActiveHead, 5);
    // Entry 5 returns at the head and not in its old place between 6 and 4: its next is 7, the
    // head until now.
    EXPECT_EQ(Pool()->m_astObjects[5].m_ucNext, 7);
    EXPECT_EQ(Pool()->m_ucFreeHead, 8);
    // Indices with bit 7 set and entries without arrays are refused.
    VRL_fn_vReleaseSoftObject(0x80 | 2);
    EXPECT_NE(Pool()->m_astObjects[2].m_ucParticleCount, 0);
    // Entry 20 is still on the free list. Putting it there a second time would make it the head
    // and corrupt the chain, so the head must still be 8 afterwards.
    VRL_fn_vReleaseSoftObject(20);
    EXPECT_EQ(Pool()->m_ucFreeHead, 8);
}

TEST_F(VerletTest, AGridOfMoreThan255ParticlesOrOfNoRowsIsRefused) {
    kit::DbgCapture capture;
    // 16 x 16 is 256, one more than the 255 particles an object may have. 15 x 17 below is exactly
    // 255 and passes.
    EXPECT_EQ(VRL_fn_ucNewSoftObject(Pool(), 16, 16, 2, 2, 1, nullptr), VRL_k_ListEnd);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "16 x 16"));
    EXPECT_EQ(VRL_fn_ucNewSoftObject(Pool(), 8, 0, 2, 2, 1, nullptr), VRL_k_ListEnd);
    // The message gives rows before columns, the reverse of the argument order: 8 columns and 0
    // rows read as "0 x 8".
    EXPECT_TRUE(capture.contains(DBG_k_Error, "0 x 8"));
    // Refused requests must not use up an entry, so the free list still starts at 0 and the next
    // valid grid gets that index.
    EXPECT_EQ(Pool()->m_ucFreeHead, 0);
    EXPECT_EQ(VRL_fn_ucNewSoftObject(Pool(), 15, 17, 2, 2, 1, nullptr), 0);
    EXPECT_EQ(Pool()->m_astObjects[0].m_ucParticleCount, 255);
}

TEST_F(VerletTest, TheDescriptionIsReadInItsOrderAndAShortOneChangesNothing) {
    ByteWriter w;
    // The two spacings come first, row before column, then two more floats, of which 8 ends up as
    // the second value of m_afDescription.
    for (float f : {0.25f, 0.5f, 7.0f, 8.0f}) w.f32(f);
    // Rows precede columns in the stream, although VRL_fn_ucNewSoftObject takes columns first.
    w.u8(3);
    w.u8(9);
    w.u8(0x41);
    for (float f : {-1.0f, -2.0f, -3.0f, 1.0f, 2.0f, 3.0f}) w.f32(f);
    const std::vector<uint8_t> bytes = w.take();
    VRL_st_SoftObject o{};
    ByteReader full(bytes.data(), bytes.size());
    ASSERT_TRUE(VRL_fn_bReadDescription(&o, full));
    EXPECT_EQ(o.m_fRowSpacing, 0.25f);
    EXPECT_EQ(o.m_fColumnSpacing, 0.5f);
    EXPECT_EQ(o.m_afDescription[1], 8.0f);
    EXPECT_EQ(o.m_ucRows, 3);
    EXPECT_EQ(o.m_ucColumns, 9);
    EXPECT_EQ(o.m_ucPinning, 0x41);
    EXPECT_EQ(o.m_stLow.z, -3.0f);
    EXPECT_EQ(o.m_stHigh.x, 1.0f);

    kit::DbgCapture capture;
    VRL_st_SoftObject shortOne{};
    // One byte is missing from the last float, so rows and columns lie well inside what can be
    // read. That m_ucRows still stays 0 shows that nothing is stored until the whole description
    // has been read.
    ByteReader cut(bytes.data(), bytes.size() - 1);
    EXPECT_FALSE(VRL_fn_bReadDescription(&shortOne, cut));
    EXPECT_EQ(shortOne.m_ucRows, 0);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "ends early"));
}

TEST_F(VerletTest, AWorldChangeReleasesEveryObjectBuiltOrNot) {
    owner.matrix.T = MATH_st_Vector{0, 0, 2};
    VRL_st_SoftObject* rope = Build(4, 1, 0.05f, 0.5f);
    ASSERT_NE(rope, nullptr);
    VRL_fn_vUpdateAll(0.0f);   // built: the rope is built again, the sheet below is not
    // Has its arrays but has not been through a builder, so the reset must also free an object
    // that has particles and no mesh.
    const uint8_t sheet = VRL_fn_ucNewSoftObject(Pool(), 3, 3, 2, 2, 1, nullptr);
    ASSERT_NE(VRL_fn_pstGetSoftObject(sheet)->m_pstParticles, nullptr);
    VRL_fn_vResetPool();
    EXPECT_EQ(Pool()->m_ucActiveHead, VRL_k_ListEnd);
    EXPECT_EQ(Pool()->m_ucFreeHead, 0);
    EXPECT_EQ(Pool()->m_uwLinkCount, 0);
    EXPECT_EQ(Pool()->m_ucBuilt, 0);
    // The entries lie in the pool's own array, so a released one can still be looked up and its
    // cleared fields read. The same holds for the rope pointer below.
    EXPECT_EQ(VRL_fn_pstGetSoftObject(sheet)->m_pstParticles, nullptr);
    EXPECT_EQ(VRL_fn_pstGetSoftObject(sheet)->m_pstMesh, nullptr);
    EXPECT_EQ(rope->m_ucParticleCount, 0);
    EXPECT_EQ(owner.model, nullptr);   // the owner draws what it drew before

    // The physics reset of a world change runs it before the scene goes.
    VRL_st_SoftObject* again = Build(4, 1, 0.05f, 0.5f);
    ASSERT_NE(again, nullptr);
    PHY_fn_vResetPhysics();
    EXPECT_EQ(Pool()->m_ucActiveHead, VRL_k_ListEnd);
    EXPECT_EQ(again->m_pstParticles, nullptr);
}

// ---- Builders ----------------------------------------------------------------------------

TEST_F(VerletTest, ARopeOfTenSegmentsHangsWithElevenParticlesAndATubeOf200Vertices) {
    owner.matrix.T = MATH_st_Vector{1, 2, 3};
    // Eleven particles make ten segments. Each segment of the tube has 20 vertices and 20
    // triangles, which gives the 200 of each checked below.
    VRL_st_SoftObject* o = Build(11, 1, 0.05f, 0.5f);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_ucParticleCount, 11);
    int rigid = 0;
    for (uint32_t i = 0; i < 11; ++i) {
        const MATH_st_Vector& p = VerletNow(o, i);
        // The column spacing runs down z from the owner's position: particle 0 is at 3 and
        // particle 10 at 3 - 0.5 * 10 = -2.
        EXPECT_FLOAT_EQ(p.z, 3.0f - 0.5f * float(i));
        EXPECT_EQ(p.x, 1.0f);
        const VRL_st_Constraint& c = o->m_pstConstraints[i];
        if (c.m_ucKind == VRL_k_ConstraintRigid) {
            ++rigid;
            EXPECT_EQ(c.m_ucTarget, i + 1);
            // A share of 0 leaves the upper particle where it is and moves only its target, so
            // corrections run from the pinned end down the rope.
            EXPECT_EQ(c.m_fShare, 0.0f);
        }
        // Bit 7 is masked out and not checked. The first particle carries the pinned bit 0x40 and
        // does not have bit 0, which selects force 0; the hanging ones have bit 0 set and are not
        // pinned.
        EXPECT_EQ(o->m_pucFlags[i] & 0x7F, i == 0 ? 0x50 : 0x09) << i;
    }
    EXPECT_EQ(rigid, 10);
    // The last particle has no neighbour below, so its slot stays empty; a target of 11 would lie
    // past the array.
    EXPECT_EQ(o->m_pstConstraints[10].m_ucKind, VRL_k_ConstraintNone);
    ASSERT_NE(o->m_pstMesh, nullptr);
    EXPECT_EQ(o->m_pstMesh->m_uwVertexCount, 200);
    EXPECT_EQ(o->m_pstMesh->element(0).m_uwPrimitiveCount, 200);   // 20 triangles a segment
    EXPECT_EQ(o->m_pstMesh->m_ucVertexSize, 56);

    // The owner draws the rope's model from its anchor.
    EXPECT_EQ(owner.model, o->m_pstModel);
    EXPECT_TRUE(owner.positionOnly);
    // The owner now points into the pool entry itself. The release therefore has to put the old
    // transform back, or the owner would go on reading an entry that another object may take.
    EXPECT_EQ(owner.transform, &o->m_stAnchor);
    EXPECT_EQ(o->m_stAnchor.z, 3.0f);

    // One actor per particle, its sphere masked and placed at its particle.
    ASSERT_GE(o->m_wActorLink, 0);
    const VRL_st_Link& link = Pool()->m_astLinks[o->m_wActorLink];
    EXPECT_EQ(link.m_ucKind, VRL_k_LinkActors);
    EXPECT_EQ(link.m_ucActorCount, 11);
    auto** actors = static_cast<PHY_st_ActorRecord**>(link.m_pvTarget);
    // The link's target is an array of actor records indexed by particle. Entries can be null when
    // the actor pool runs short, hence the assert before each use.
    for (uint32_t i = 0; i < 11; ++i) {
        ASSERT_NE(actors[i], nullptr);
        EXPECT_EQ(actors[i]->m_poOwner, &user);
        ASSERT_NE(actors[i]->m_poActor, nullptr);
        EXPECT_FLOAT_EQ(actors[i]->m_poActor->getGlobalPosition().z, 3.0f - 0.5f * float(i));
        EXPECT_NEAR(actors[i]->m_poActor->getMass(), 0.0418879f, 1e-6f);
        ASSERT_EQ(actors[i]->m_poActor->getNbShapes(), 1u);
        const NxGroupsMask mask = actors[i]->m_poActor->getShapes()[0]->getGroupsMask();
        EXPECT_EQ(mask.bits0, 1u);
        EXPECT_EQ(mask.bits1, 0u);
        EXPECT_EQ(mask.bits2, 4u);
        EXPECT_EQ(mask.bits3, 0u);
    }

    // Freed: the owner has its model and transform back; the actors are gone.
    VRL_fn_vReleaseSoftObject(o->m_ucIndex);
    EXPECT_EQ(owner.model, nullptr);
    EXPECT_EQ(owner.transform, &owner.matrix);
    EXPECT_FALSE(owner.positionOnly);
    EXPECT_EQ(physx_testing::LiveObjectCount() > 0, true);   // the scene itself remains
}

// Without a rendering side (an empty mesh table) a soft object still hangs,
// steps and keeps its actors; it just has no mesh, and the owner keeps
// drawing what it drew.
TEST_F(VerletTest, WithoutTheRenderingSideObjectsStepWithNoMesh) {
    // Lies over the fixture's table for this test only. The objects are released inside the loop,
    // so none made without meshes is left when the full table returns at the end of the scope.
    servicekit::Scoped<VRL_st_MeshServices> none(VRL_g_stMeshServices, VRL_k_stDefaultMeshServices, VRL_st_MeshServices{});
    // One row goes through the rope builder and three through the sheet builder, so both have to
    // cope with the empty table.
    for (uint8_t rows : {1, 3}) {
        SCOPED_TRACE(rows);
        VRL_st_SoftObject* o = Build(4, rows, 0.1f, 0.5f);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->m_pstMesh, nullptr);
        EXPECT_EQ(o->m_pstModel, nullptr);
        // A reset callback exists to refill vertices after a device loss; with no mesh there is
        // nothing to register.
        EXPECT_EQ(o->m_ucResetCallbacks, 0);
        EXPECT_EQ(owner.model, nullptr);
        for (int frame = 0; frame < 3; ++frame) VRL_fn_vUpdateAll(VRL_k_StepLength);
        EXPECT_TRUE(std::isfinite(VerletNow(o, 3).z));
        EXPECT_GE(o->m_wActorLink, 0);
        VRL_fn_vUpdateMesh(o);   // box and anchor only
        // Indices 2 and 5 are the low and high z of the box.
        EXPECT_LE(o->m_afBox[2], o->m_afBox[5]);
        VRL_fn_vReleaseSoftObject(o->m_ucIndex);
    }
}

TEST_F(VerletTest, SegmentFramesScaleTheCrossAxesByThicknessAndTheThirdByLength) {
    struct Case {
        MATH_st_Vector from, to;
    };
    // The segments run down z, along y, along x and askew. A frame builder that takes its cross
    // axes from one fixed helper direction would fail on the segment parallel to it.
    const Case cases[] = {{{0, 0, 0}, {0, 0, -2}}, {{1, 1, 1}, {1, 4, 1}}, {{0, 0, 0}, {3, 0, 0}}, {{0, 1, 2}, {1, 2, 4}}};
    for (const Case& c : cases) {
        MATH_st_Matrix f;
        VRL_fn_vSetSegmentFrame(&f, &c.from, &c.to, 0.1f);
        // Local z 1 lands on the segment's end.
        EXPECT_NEAR(f.T.x + f.Z.x, c.to.x, 1e-5f);
        EXPECT_NEAR(f.T.y + f.Z.y, c.to.y, 1e-5f);
        EXPECT_NEAR(f.T.z + f.Z.z, c.to.z, 1e-5f);
        // The two cross axes have the length of the thickness, 0.1, however long the segment is.
        // Only the third axis carries the segment's length, so a unit tube drawn through this
        // frame keeps its radius.
        EXPECT_NEAR(VerletDistance(f.X, {0, 0, 0}), 0.1f, 1e-6f);
        EXPECT_NEAR(VerletDistance(f.Y, {0, 0, 0}), 0.1f, 1e-6f);
        EXPECT_NEAR(f.X.x * f.Z.x + f.X.y * f.Z.y + f.X.z * f.Z.z, 0.0f, 1e-5f);
        EXPECT_NEAR(f.Y.x * f.Z.x + f.Y.y * f.Z.y + f.Y.z * f.Z.z, 0.0f, 1e-5f);
    }
}

TEST_F(VerletTest, PinningRulesDecideInTheirOrder) {
    // {pinning, row, column, pinned, slot 0 kind, slot 1 kind} on a 3 x 4 sheet.
    struct Case {
        uint8_t pinning, row, column;
        bool pinned;
        uint8_t slot0, slot1;
    };
    const Case cases[] = {
        {0x00, 1, 1, false, 5, 5}, {0x00, 2, 3, false, 0, 0}, {0x01, 1, 0, true, 5, 1}, {0x08, 1, 3, true, 0, 1},
        {0x40, 0, 2, true, 1, 5},  {0x80, 2, 1, true, 1, 0},  {0x02, 0, 0, true, 5, 5}, {0x04, 2, 0, true, 5, 1},
        {0x20, 2, 3, true, 1, 1},  {0x10, 0, 3, true, 1, 5},  {0x02, 0, 1, false, 5, 5},
        // Bit 0 is tried before bit 1: the corner follows the column rule.
        {0x03, 0, 0, true, 5, 1},
        // Bit 3 before bit 6 on the first row's last particle.
        {0x48, 0, 3, true, 0, 1},
    };
    for (const Case& c : cases) {
        VRL_st_SoftObject* o = Build(4, 3, 1.0f, 0.5f, c.pinning);
        ASSERT_NE(o, nullptr);
        // Particles are stored row by row: row 2, column 3 of the four columns is particle 11, and
        // its two slots are 22 and 23.
        const uint32_t i = c.row * 4u + c.column;
        EXPECT_EQ((o->m_pucFlags[i] & VRL_k_ParticlePinned) != 0, c.pinned) << int(c.pinning) << " " << i;
        EXPECT_EQ(o->m_pucFlags[i] & 0x7F, c.pinned ? 0x50 : 0x0B);
        // Where several bits apply, the slot kinds show which rule won. On the first row bit 6
        // alone gives 1 and 5, and bit 3 alone on the last column gives 0 and 1; pinning 0x48 at
        // row 0, column 3 gives 0 and 1, so bit 3 was taken.
        EXPECT_EQ(o->m_pstConstraints[2 * i].m_ucKind, c.slot0) << int(c.pinning) << " " << i;
        EXPECT_EQ(o->m_pstConstraints[2 * i + 1].m_ucKind, c.slot1) << int(c.pinning) << " " << i;
        // A pinned particle's join leaves the whole correction to the neighbour.
        if (c.slot0 == 5) {
            EXPECT_EQ(o->m_pstConstraints[2 * i].m_fShare, c.pinned ? 0.0f : 0.5f);
        }
        // Released every round, so each case starts from a newly taken entry and the active list
        // does not grow with the cases.
        VRL_fn_vReleaseSoftObject(o->m_ucIndex);
    }
}

// Without a scene the link has no actors to pull the particles back to
// where the (unstepped) scene left them.
class VerletSceneless : public VerletTest {
protected:
    bool StartScene() const override { return false; }
};

TEST_F(VerletSceneless, ASheetPinnedByItsFirstRowHangsFromIt) {
    kit::DbgCapture capture;   // no actors for the link
    owner.matrix.T = MATH_st_Vector{0, 0, 10};
    VRL_st_SoftObject* o = Build(4, 4, 0.5f, 0.5f, 0x40);
    ASSERT_NE(o, nullptr);
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(o->m_pucFlags[c] & 0x7F, 0x50);
    // Row r lies along the owner's first axis, column c down its third.
    EXPECT_FLOAT_EQ(VerletNow(o, 2 * 4 + 1).x, 1.0f);
    // Particle 9 is row 2, column 1: two row spacings along x give 1.0, and one column spacing
    // down from 10 gives 9.5.
    EXPECT_FLOAT_EQ(VerletNow(o, 2 * 4 + 1).z, 10.0f - 0.5f);
    o->m_pstForces[0] = VRL_st_Force{{0, 0, -9.81f}, {0, 0, 0}, -1.0f, 1.0f, 1.0f, 0, 0, VRL_k_ForceUniform};
    // Copies, not references, because the steps below rewrite the particle array.
    std::vector<MATH_st_Vector> first(4);
    for (uint32_t c = 0; c < 4; ++c) first[c] = VerletNow(o, c);
    // Each call is handed exactly one step length, so the loop makes 90 steps and leaves nothing
    // over.
    for (int frame = 0; frame < 90; ++frame) VRL_fn_vStepSoftObject(o, o->m_fStepLength);
    for (uint32_t c = 0; c < 4; ++c) {
        // Compared exactly and not with a tolerance: a pinned particle is skipped, not moved and
        // put back, so not even rounding may change it.
        EXPECT_EQ(VerletNow(o, c).z, first[c].z);
        EXPECT_EQ(VerletNow(o, c).x, first[c].x);
    }
    // The rest fell, held near their rest distances by the constraints.
    for (uint32_t i = 4; i < 16; ++i) EXPECT_LT(VerletNow(o, i).z, 10.0f - 0.5f * float(i % 4) - 0.01f) << i;
    // Checks each particle against the one in the row before it. The sheet may stretch, but by no
    // more than a quarter of the 0.5 spacing, so the distance stays below 0.625.
    for (uint32_t r = 1; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_LT(VerletDistance(VerletNow(o, r * 4 + c), VerletNow(o, (r - 1) * 4 + c)), 0.5f * 1.25f) << r << c;
    // The mesh's box follows the particles.
    EXPECT_FLOAT_EQ(o->m_afBox[5], 10.0f);
    // The lowest particles started at 10 - 3 * 0.5 = 8.5, so a box that had stayed at its built
    // size would not pass.
    EXPECT_LT(o->m_afBox[2], 10.0f - 1.5f);
}

// ---- Stepping ----------------------------------------------------------------------------

TEST_F(VerletTest, AtMostOneStepIsMadePerCallAndTheRestIsKept) {
    // The empty constraint leaves the accumulator and the half as the only things that change.
    VRL_st_SoftObject* o = Pair(1.0f, VRL_k_ConstraintNone, 0.5f);
    struct Case {
        float frame;
        bool steps;
        float kept;
    };
    // With a step of 1/30 the third call holds 0.0333 + 0.2 = 0.2333, enough for seven steps, yet
    // makes one and keeps 0.2. The fourth call adds no time and still steps on what was kept, down
    // to 0.1667. A long frame is thus worked off over later calls and not in a burst.
    const Case cases[] = {{0.05f, true, 0.05f - 1.0f / 30}, {0.05f, true, 0.1f - 2.0f / 30}, {0.2f, true, 0.3f - 3.0f / 30},
                          {0.0f, true, 0.3f - 4.0f / 30}, {0.01f, true, 0.31f - 5.0f / 30}};
    for (const Case& c : cases) {
        const uint8_t half = VRL_fn_ucHalf(o);
        VRL_fn_vStepSoftObject(o, c.frame);
        // A step ends by switching the current half, so a changed half is the sign that one was
        // made.
        EXPECT_EQ(VRL_fn_ucHalf(o) != half, c.steps) << c.frame;
        EXPECT_NEAR(o->m_fAccumulator, c.kept, 1e-5f) << c.frame;
    }
    // 0.01 more does not reach a step.
    o->m_fAccumulator = 0.0f;
    const uint8_t half = VRL_fn_ucHalf(o);
    VRL_fn_vStepSoftObject(o, 0.01f);
    EXPECT_EQ(VRL_fn_ucHalf(o), half);
}

TEST_F(VerletTest, ConstraintKindsCorrectTheNewPositions) {
    struct Case {
        uint8_t kind;
        float distance, share, expected, firstX;
    };
    // Rest length is 1. Rigid at 1.1 with share 0.5 moves both ends by 0.05; a maximum at 1.2 with
    // share 1 moves only the first, by 0.2. Minimum and maximum act on one side only. A band
    // leaves 1.04 alone and pulls 1.1 back to 1.055, not all the way to 1: of the 0.045 the first
    // particle takes 0.0225. The unknown kind 6 changes nothing.
    const Case cases[] = {
        {VRL_k_ConstraintNone, 1.5f, 0.5f, 1.5f, 0.0f},     {VRL_k_ConstraintRigid, 1.1f, 0.5f, 1.0f, 0.05f},
        {VRL_k_ConstraintRigid, 1.1f, 0.0f, 1.0f, 0.0f},    {VRL_k_ConstraintMinimum, 1.1f, 0.5f, 1.1f, 0.0f},
        {VRL_k_ConstraintMinimum, 0.9f, 0.5f, 1.0f, -0.05f}, {VRL_k_ConstraintMaximum, 0.9f, 0.5f, 0.9f, 0.0f},
        {VRL_k_ConstraintMaximum, 1.2f, 1.0f, 1.0f, 0.2f},  {VRL_k_ConstraintBand, 1.04f, 0.5f, 1.04f, 0.0f},
        {VRL_k_ConstraintBand, 1.1f, 0.5f, 1.055f, 0.0225f}, {VRL_k_ConstraintBand, 0.9f, 0.5f, 0.955f, -0.0275f},
        {6, 1.5f, 0.5f, 1.5f, 0.0f},
        // Coincident particles have no direction: left as they are.
        {VRL_k_ConstraintRigid, 0.0f, 0.5f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        VRL_st_SoftObject* o = Pair(c.distance, c.kind, c.share);
        // The relaxation corrects the half that is not current and returns its index without
        // switching, so the result has to be read through that index; VerletNow would still give
        // the old positions.
        const uint8_t work = VRL_fn_ucRelaxConstraints(o);
        EXPECT_EQ(work, VRL_fn_ucHalf(o) ^ 1);
        const MATH_st_Vector& a = o->m_pstParticles[0].m_astHalf[work];
        const MATH_st_Vector& b = o->m_pstParticles[1].m_astHalf[work];
        EXPECT_NEAR(b.x - a.x, c.expected, 1e-4f) << int(c.kind) << " at " << c.distance;
        EXPECT_NEAR(a.x, c.firstX, 1e-4f) << int(c.kind) << " at " << c.distance;
        // The coincident pair would divide by a zero distance. A NaN written here would spread to
        // the neighbours in later steps.
        EXPECT_FALSE(std::isnan(a.x));
        VRL_fn_vReleaseSoftObject(o->m_ucIndex);
    }
}

TEST_F(VerletTest, AHoldSlotPutsTheParticleBackWhereItWas) {
    VRL_st_SoftObject* o = Pair(1.0f, VRL_k_ConstraintHold, 0.5f);
    o->m_ucSlotsHalf ^= 0x10;
    // Displaces the particle only in the half the relaxation works on. The current half still has
    // it at the origin, and that is the place the hold slot restores.
    o->m_pstParticles[0].m_astHalf[VRL_fn_ucHalf(o) ^ 1] = MATH_st_Vector{5, 5, 5};
    const uint8_t work = VRL_fn_ucRelaxConstraints(o);
    EXPECT_EQ(o->m_pstParticles[0].m_astHalf[work].x, 0.0f);
}

TEST_F(VerletTest, IntegrationFollowsForcesDampingAndPins) {
    // {flags, damping, force kind, particle x, expected dx, expected dz} for a
    // particle moving +0.1 in x a step, under a force of -10 in z along the
    // z axis (inner radius 1, outer 3) for kind 1.
    const float h2 = VRL_k_StepLength * VRL_k_StepLength;
    struct Case {
        uint8_t flags;
        float damping;
        uint8_t kind;
        float x, dx, dz;
    };
    // Bit 0 of the flags selects force 0. A force adds acceleration times step length squared: -10
    // / 900 is about -0.0111 in z. The cylindrical kind is at full strength up to radius 1 and
    // falls linearly to nothing at 3, so at distance 2 it gives (3 - 2) / (3 - 1) = 0.5 of that.
    const Case cases[] = {
        {0x00, 1.0f, VRL_k_ForceUniform, 0.0f, 0.1f, 0.0f},         // no force selected: coasts
        {0x00, 0.0f, VRL_k_ForceUniform, 0.0f, 0.0f, 0.0f},         // damping 0 stops it
        {0x01, 1.0f, VRL_k_ForceUniform, 5.0f, 0.1f, -10.0f * h2},  // uniform everywhere
        {0x01, 1.0f, VRL_k_ForceCylindrical, 0.5f, 0.1f, -10.0f * h2},
        {0x01, 1.0f, VRL_k_ForceCylindrical, 2.0f, 0.1f, -5.0f * h2},   // half strength at 2
        {0x01, 1.0f, VRL_k_ForceCylindrical, 3.5f, 0.1f, 0.0f},
        {0x41, 1.0f, VRL_k_ForceUniform, 0.0f, 0.0f, 0.0f},         // pinned: both halves kept
    };
    for (const Case& c : cases) {
        const uint8_t index = VRL_fn_ucNewSoftObject(Pool(), 1, 1, 1, 0, 0, nullptr);
        VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(index);
        o->m_fDamping = c.damping;
        o->m_pucFlags[0] = c.flags;
        o->m_pstForces[0] = VRL_st_Force{{0, 0, -10}, {0, 0, 0}, -1.0f, 1.0f, 1.0f, 1.0f, 3.0f, c.kind};
        const uint8_t cur = VRL_fn_ucHalf(o);
        o->m_pstParticles[0].m_astHalf[cur] = MATH_st_Vector{c.x, 0, 0};
        // The previous position is 0.1 behind the current one, which is how a speed of 0.1 a step
        // is expressed.
        o->m_pstParticles[0].m_astHalf[cur ^ 1] = MATH_st_Vector{c.x - 0.1f, 0, 0};
        VRL_fn_vIntegrate(o);
        // The new position overwrites the previous one and the halves are not switched by the
        // integration itself, so the result is in the half that was not current.
        const MATH_st_Vector& out = o->m_pstParticles[0].m_astHalf[cur ^ 1];
        if (c.flags & VRL_k_ParticlePinned) {
            // A pinned particle is skipped altogether: the other half still holds the previous x
            // that was written above, not the current one.
            EXPECT_FLOAT_EQ(out.x, c.x - 0.1f);
        } else {
            EXPECT_NEAR(out.x - c.x, c.dx, 1e-6f) << int(c.kind) << " " << c.x;
            EXPECT_NEAR(out.z, c.dz, 1e-6f) << int(c.kind) << " " << c.x;
        }
        VRL_fn_vReleaseSoftObject(index);
    }
}

TEST_F(VerletTest, AFadingForceIsOffAfterAboutThirtySteps) {
    const uint8_t index = VRL_fn_ucNewSoftObject(Pool(), 1, 1, 1, 0, 0, nullptr);
    VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(index);
    o->m_pucFlags[0] = 0x01;
    VRL_st_Force& f = o->m_pstForces[0];
    // The timer starts at 1, and each step takes about 1/30 off it, which gives the thirty steps
    // expected.
    f = VRL_st_Force{{0, 0, -10}, {0, 0, 0}, 1.0f, 0.0f, 1.0f, 0, 0, VRL_k_ForceUniform};
    int steps = 0;
    float previous = f.m_fScale;
    // The limit of 100 ends the loop if the timer should never come to exactly 0; the step count
    // check then fails instead of the test hanging.
    while (f.m_fTimer != 0.0f && steps < 100) {
        VRL_fn_vIntegrate(o);
        ++steps;
        EXPECT_LE(f.m_fScale, previous + 1e-5f);
        EXPECT_FALSE(std::isnan(f.m_fScale));
        previous = f.m_fScale;
    }
    // One step either way is allowed, because 1/30 has no exact float value and the rounding adds
    // up over the countdown.
    EXPECT_GE(steps, 29);
    EXPECT_LE(steps, 31);
    EXPECT_EQ(f.m_fScale, 0.0f);
    // Off: the particle no longer accelerates.
    const uint8_t cur = VRL_fn_ucHalf(o);
    // Both halves are set equal to wipe out the speed gained during the fade. A change in z after
    // the next step could then only come from the force itself.
    o->m_pstParticles[0].m_astHalf[0] = o->m_pstParticles[0].m_astHalf[1] = MATH_st_Vector{0, 0, 0};
    VRL_fn_vIntegrate(o);
    EXPECT_EQ(o->m_pstParticles[0].m_astHalf[cur ^ 1].z, 0.0f);
}

// ---- Links -------------------------------------------------------------------------------

TEST_F(VerletTest, The257thLinkIsRefusedAndBuildersGoOnWithoutIt) {
    // Fills the table to its last entry, with indices handed out in order from 0.
    for (uint32_t i = 0; i < VRL_k_LinkCount; ++i) ASSERT_EQ(VRL_fn_uwNewInertLink(Pool(), 0), i);
    kit::DbgCapture capture;
    EXPECT_EQ(VRL_fn_uwNewInertLink(Pool(), 0), VRL_k_NoLink);
    EXPECT_EQ(VRL_fn_uwNewBoneLink(Pool(), 0, &user, 3), VRL_k_NoLink);
    EXPECT_EQ(Pool()->m_uwLinkCount, VRL_k_LinkCount);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "link table is full"));
    VRL_st_SoftObject* o = Build(5, 1, 0.05f, 0.5f);
    ASSERT_NE(o, nullptr);
    // The link index is signed, and -1 stands for no actors. Code that uses it has to test for
    // that before indexing the table, as this object goes on being stepped.
    EXPECT_EQ(o->m_wActorLink, -1);
    EXPECT_EQ(o->m_ucParticleCount, 5);
    VRL_fn_vStepSoftObject(o, 0.05f);
    EXPECT_EQ(o->m_pucFlags[0] & 0x7F, 0x50);
}

TEST_F(VerletTest, AnExhaustedActorPoolLeavesTheLastParticlesWithoutActors) {
    std::vector<PHY_st_ActorRecord*> taken;
    while (PHY_st_ActorRecord* r = PHY_fn_pTakeActorRecord()) taken.push_back(r);
    // Give three back: a rope of six gets three actors.
    for (int i = 0; i < 3; ++i) {
        // Returned straight to the pool, so exactly three records are free when the rope asks for
        // six.
        PHY_fn_vReturnPoolEntry(PHY_g_pstScene->m_pstActorPool, taken.back());
        taken.pop_back();
    }
    kit::DbgCapture capture;
    VRL_st_SoftObject* o = Build(6, 1, 0.05f, 0.5f);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "3 of 6 particles"));
    const VRL_st_Link& link = Pool()->m_astLinks[o->m_wActorLink];
    auto** actors = static_cast<PHY_st_ActorRecord**>(link.m_pvTarget);
    // Records are handed out from the first particle on, so the gap is at the free end of the
    // rope.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(actors[i] != nullptr, i < 3) << i;
    // Steps skip the particles without actors: they keep their own
    // positions (they are not taken to the origin) and follow the rope.
    o->m_pstForces[0] = VRL_st_Force{{0, 0, -9.81f}, {0, 0, 0}, -1.0f, 1.0f, 1.0f, 0, 0, VRL_k_ForceUniform};
    for (int frame = 0; frame < 5; ++frame) VRL_fn_vStepSoftObject(o, VRL_k_StepLength);
    for (uint32_t i = 3; i < 6; ++i) {
        // The rope already hangs straight at its rest distances, so gravity only pulls against the
        // rigid constraints and the rest positions hold: particle 3 stays at -1.5. Had it been
        // taken to the origin it would read 0.
        EXPECT_NEAR(VerletNow(o, i).z, -0.5f * float(i), 1e-4f) << i;
        EXPECT_EQ(VerletNow(o, i).x, 0.0f) << i;
    }
    VRL_fn_vReleaseSoftObject(o->m_ucIndex);
    for (PHY_st_ActorRecord* r : taken) PHY_fn_vReturnPoolEntry(PHY_g_pstScene->m_pstActorPool, r);
    // The full count shows that the rope returned its three records and that the three failed
    // requests cost the pool nothing.
    EXPECT_EQ(PHY_g_pstScene->m_pstActorPool->m_uwFreeCount, PHY_k_ActorPoolSize);
}

TEST_F(VerletTest, ActorsFollowTheirParticlesAndGetARandomForceEachStep) {
    VRL_st_SoftObject* o = Build(3, 1, 0.05f, 1.0f);
    ASSERT_NE(o, nullptr);
    // With equal low and high bounds the random force can have only one value.
    o->m_stLow = MATH_st_Vector{1, 2, 3};
    o->m_stHigh = MATH_st_Vector{1, 2, 3};
    physx_testing::ClearCallLog();
    VRL_fn_vStepSoftObject(o, 0.0f);   // no step: the actors are placed again
    EXPECT_EQ(physkit::Calls("NxActor::setGlobalPosition").size(), 3u);
    // Placing an actor also adds a force to it, so three calls appear even without a step.
    EXPECT_EQ(physkit::Calls("NxActor::addForce").size(), 3u);
    physx_testing::ClearCallLog();
    VRL_fn_vStepSoftObject(o, VRL_k_StepLength);   // a step: a random force each, then placed
    const std::vector<std::string> forces = physkit::Calls("NxActor::addForce");
    // Three random forces, one per actor, and three more from placing the actors afterwards.
    ASSERT_EQ(forces.size(), 6u);
    EXPECT_NE(forces[0].find("1"), std::string::npos);
    // A moved actor carries its particle before the step.
    auto** actors = static_cast<PHY_st_ActorRecord**>(Pool()->m_astLinks[o->m_wActorLink].m_pvTarget);
    actors[2]->m_poActor->setGlobalPosition(NxVec3(4, 0, -2));
    // Clears the time left over from the earlier calls, so the next call has exactly one step to
    // make.
    o->m_fAccumulator = 0.0f;
    VRL_fn_vStepSoftObject(o, VRL_k_StepLength);
    EXPECT_NEAR(VerletNow(o, 2).x, 4.0f, 0.5f);
}

TEST_F(VerletTest, ThePoolOutlivesTheSceneWithoutTouchingItsRecords) {
    // The engine's stop releases physics before the Verlet pool.
    VRL_st_SoftObject* o = Build(4, 1, 0.05f, 0.5f);
    ASSERT_NE(o, nullptr);
    // The actor records go away with the scene while the rope's link still points at them. The
    // step and the release that follow must notice this and leave those pointers alone.
    PHY_fn_vClosePhysics();
    VRL_fn_vStepSoftObject(o, VRL_k_StepLength);
    VRL_fn_vReleaseSoftObject(o->m_ucIndex);
    EXPECT_EQ(o->m_ucParticleCount, 0);
    EXPECT_EQ(Pool()->m_ucFreeHead, o->m_ucIndex);
}

// Three bones in a row, their current matrices in the object's frame.
struct VerletSkeleton {
    // 255 marks the root; the other two bones each hang from the one before.
    uint8_t parents[3] = {255, 0, 1};
    MATH_st_Matrix rest[3], current[3];
    VerletSkeleton() {
        for (int i = 0; i < 3; ++i) {
            rest[i] = current[i] = MATH_g_stIdentityMatrix;
            // Bone i stands at (1, 0, -i), so the offset in x shows whether the bone's own
            // position was used or only the object's.
            current[i].T = {1.0f, 0.0f, -float(i)};
        }
    }
};
// The service callback is given no context to carry the skeleton, so it is passed through this
// pointer. It is valid only while the test's local skeleton exists.
VerletSkeleton* g_pstVerletSkeleton = nullptr;
bool VerletGetSkeleton(OBJ_cl_GameObject*, PHY_st_SkeletonView* out) {
    *out = PHY_st_SkeletonView{};
    out->ucBoneCount = out->ucCurrentCount = 3;
    out->pucParents = g_pstVerletSkeleton->parents;
    // Strides are in bytes: 1 for the uint8_t parents, a whole matrix for the two matrix arrays.
    out->ulParentStride = 1;
    out->pstRest = g_pstVerletSkeleton->rest;
    out->ulRestStride = sizeof(MATH_st_Matrix);
    out->pstCurrent = g_pstVerletSkeleton->current;
    return true;
}

TEST_F(VerletTest, ASkeletonLinkPinsToItsBoneAndTurnsTheFollowersAlongTheParticles) {
    VerletSkeleton skeleton;
    g_pstVerletSkeleton = &skeleton;
    PHY_st_WorldServices withSkeleton = PHY_g_stWorldServices;
    withSkeleton.m_pfnGetSkeleton = VerletGetSkeleton;
    servicekit::Scoped<PHY_st_WorldServices> scoped(PHY_g_stWorldServices, PHY_k_stDefaultWorldServices, withSkeleton);
    MATH_st_Matrix place[2] = {MATH_g_stIdentityMatrix, MATH_g_stIdentityMatrix};
    // Puts the object at z 5. World positions and positions in the object's frame then differ, and
    // a missing conversion in either direction would show.
    place[0].T = {0, 0, 5};
    OBJ_cl_GameObject character{};
    character.m_ulIdentity = OBJ_k_Id_Matrix;
    character.m_pvTransform = place;

    const uint8_t index = VRL_fn_ucNewSoftObject(Pool(), 3, 1, 0, 1, 1, nullptr);
    VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(index);
    const uint16_t l = VRL_fn_uwNewBoneLink(Pool(), index, &character, 3);
    ASSERT_EQ(o->m_puwLinks[0], l);
    VRL_st_Link& link = Pool()->m_astLinks[l];
    // Gives one bone to each particle, in order.
    link.m_pucBones[0] = 0;
    link.m_pucBones[1] = 1;
    link.m_pucBones[2] = 2;
    link.m_pucLinkedParticles[0] = 0;
    // Bones from this index on follow the particles; the one before it leads and drives its
    // particle instead.
    link.m_ucFirstFollower = 1;
    // Set by hand because no builder is run here; a pinned particle is the one that takes its
    // position from the bone.
    o->m_pucFlags[0] = VRL_k_ParticlePinned;
    // Particle 1 hangs off towards +x, particle 2 off particle 1 towards +y.
    VerletPlace(o, 0, {0, 0, 0});
    VerletPlace(o, 1, {2, 0, 4});
    VerletPlace(o, 2, {2, 1, 4});

    VRL_fn_vStepSoftObject(o, VRL_k_StepLength);
    // The pinned particle took bone 0's world position.
    EXPECT_FLOAT_EQ(VerletNow(o, 0).x, 1.0f);
    EXPECT_FLOAT_EQ(VerletNow(o, 0).z, 5.0f);
    // Bone 1 now stands on particle 1 (in the object's frame) with its x
    // axis towards particle 2; its axes stay orthonormal.
    const MATH_st_Matrix& b1 = skeleton.current[1];
    // Particle 1 is at (2, 0, 4) in the world, and taking the object's z of 5 off gives (2, 0, -1)
    // in its frame.
    EXPECT_FLOAT_EQ(b1.T.x, 2.0f);
    EXPECT_FLOAT_EQ(b1.T.z, -1.0f);
    // Particle 2 lies one unit in +y from particle 1, so the bone's x axis must become (0, 1, 0).
    EXPECT_NEAR(b1.X.y, 1.0f, 1e-5f);
    EXPECT_NEAR(b1.X.x * b1.Y.x + b1.X.y * b1.Y.y + b1.X.z * b1.Y.z, 0.0f, 1e-5f);
    EXPECT_NEAR(b1.Z.x * b1.Z.x + b1.Z.y * b1.Z.y + b1.Z.z * b1.Z.z, 1.0f, 1e-5f);
    // Bone 0 leads and is not turned.
    EXPECT_EQ(skeleton.current[0].X.x, 1.0f);
    // The skeleton is a local of this test, and the pointer would dangle after the return.
    g_pstVerletSkeleton = nullptr;
}

// ---- Device loss -------------------------------------------------------------------------

class VerletDeviceTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        driverkit::DriverTest::SetUp();
        // The device has to exist before a sheet is built, since the build creates and fills a
        // vertex buffer.
        ASSERT_TRUE(create());
        meshes = std::make_unique<servicekit::Scoped<VRL_st_MeshServices>>(VRL_g_stMeshServices, VRL_k_stDefaultMeshServices, kVerletMeshServices);
        VRL_g_pstPool = VRL_fn_pstNewPool();
        VRL_fn_vInitPool();
        VRL_fn_vClearObjects();
    }
    void TearDown() override {
        // Freed while the mesh table and the driver are still there, as the release of meshes and
        // reset callbacks goes through both.
        VRL_fn_vFreePool(VRL_g_pstPool);
        VRL_g_pstPool = nullptr;
        meshes.reset();
        driverkit::DriverTest::TearDown();
    }
    std::unique_ptr<servicekit::Scoped<VRL_st_MeshServices>> meshes;
    // Copies the whole vertex buffer out. A missing buffer or a failed lock gives an empty vector,
    // which the size checks in the test turn into a failure.
    static std::vector<VRL_st_Vertex> Read(GRO_cl_Mesh* mesh) {
        std::vector<VRL_st_Vertex> out(mesh->m_uwVertexCount);
        IDirect3DVertexBuffer9* vb = GDRV_fn_pVertexBuffer(mesh->m_pstVertexBuffer);
        void* data = nullptr;
        // Offset 0 and size 0 lock the entire buffer.
        if (!vb || FAILED(vb->Lock(0, 0, &data, D3DLOCK_READONLY))) return {};
        std::memcpy(out.data(), data, out.size() * sizeof(VRL_st_Vertex));
        vb->Unlock();
        return out;
    }
};

TEST_F(VerletDeviceTest, LossAndResetRecreateAndRefillTheVertexBuffer) {
    const uint8_t index = VRL_fn_ucNewSoftObject(VRL_g_pstPool, 3, 2, 2, 2, 1, nullptr);
    VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(index);
    o->m_fRowSpacing = 1.0f;
    o->m_fColumnSpacing = 1.0f;
    VRL_fn_vBuildSheet(o);
    ASSERT_NE(o->m_pstMesh, nullptr);
    EXPECT_EQ(o->m_pstMesh->m_uwVertexCount, 12u);   // 2 cells x 6
    EXPECT_EQ(o->m_ucResetCallbacks, 1);
    const std::vector<VRL_st_Vertex> before = Read(o->m_pstMesh);
    ASSERT_EQ(before.size(), 12u);
    // The first triangle's corners are particles 0, 1 and 3, facing one way
    // with its partner.
    EXPECT_EQ(before[1].m_afPosition[2], -1.0f);
    // The sheet has three columns, so particle 3 is the start of row 1 and lies one row spacing
    // along x.
    EXPECT_EQ(before[2].m_afPosition[0], 1.0f);
    EXPECT_FLOAT_EQ(before[0].m_afNormal[1], before[3].m_afNormal[1]);
    // The sheet lies flat in the x-z plane, so its normal must be along y; which of the two ways
    // it faces is left open.
    EXPECT_FLOAT_EQ(std::fabs(before[0].m_afNormal[1]), 1.0f);

    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    d3d9_testing::LoseDevice(device, 0);
    GDRV_fn_vCheckDevice(false);
    EXPECT_EQ(d3d9_testing::SuccessfulResets(device), 1u);
    ASSERT_NE(o->m_pstMesh->m_pstVertexBuffer, nullptr);
    // The mesh's own handle can survive the loss while the buffer behind it is gone, so both are
    // checked.
    ASSERT_NE(GDRV_fn_pVertexBuffer(o->m_pstMesh->m_pstVertexBuffer), nullptr);
    const std::vector<VRL_st_Vertex> after = Read(o->m_pstMesh);
    ASSERT_EQ(after.size(), before.size());
    // No step is made between the two reads, so refilling from the same particles must give the
    // same bytes.
    EXPECT_EQ(std::memcmp(after.data(), before.data(), before.size() * sizeof(VRL_st_Vertex)), 0);

    // Released objects leave no callback behind.
    VRL_fn_vReleaseSoftObject(index);
    EXPECT_EQ(BAS_fn_ulGetCount(&GDRV_g_pstDriver->m_stResetCallbacks), 0u);
}

// ---- Compaction --------------------------------------------------------------------------

// The owner's visual of the compaction run; its own relocation step would
// translate its model and transform.
VerletFakeVisual g_stVerletRelocatedOwner;

// Has no way to receive the owner as an argument, hence the global. It translates the pointers
// held outside the pool as well as the pool's own.
void VerletRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_stVerletRelocatedOwner.model);
    MEM_fn_vRelocate(g_stVerletRelocatedOwner.transform);
    // The global pool pointer must be translated first, because VRL_fn_vRelocatePool is then given
    // the new address and works on the contents there.
    MEM_fn_vRelocate(VRL_g_pstPool);
    VRL_fn_vRelocatePool(VRL_g_pstPool);
    PHY_fn_vRelocatePhysics();
}

class VerletRelocation : public physkit::SceneTest {
protected:
    // The scene is made inside CompactAndCheck, after the hole has been taken, and not by the
    // fixture's set-up.
    bool StartScene() const override { return false; }

    bool CompactAndCheck() {
        // Taken before the scene, the pool and the user object are allocated, so that the
        // compaction has room to move them into.
        void* hole = compactionkit::takeCompactionHole();
        PHY_fn_vCreateCommandQueue();
        KIT_CHECK(Scene() != nullptr);
        // KIT_CHECK only records a failure, so the function has to leave by itself before the
        // missing scene is used.
        if (!Scene()) return false;
        VerletFakeVisual& s_stOwner = g_stVerletRelocatedOwner;
        servicekit::Scoped<PHY_st_WorldServices> services(PHY_g_stWorldServices, PHY_k_stDefaultWorldServices, VerletServices());
        servicekit::Scoped<VRL_st_MeshServices> meshes(VRL_g_stMeshServices, VRL_k_stDefaultMeshServices, kVerletMeshServices);
        VRL_g_pstPool = VRL_fn_pstNewPool();
        VRL_fn_vInitPool();
        VRL_fn_vClearObjects();
        // Allocated on the engine's heap and not as a local, because a block outside that heap
        // would not move and the translation of the user pointer could not be seen.
        auto* user = static_cast<OBJ_cl_GameObject*>(MEM_fn_pvAlloc(sizeof(OBJ_cl_GameObject)));
        std::memset(static_cast<void*>(user), 0, sizeof(OBJ_cl_GameObject));
        const uint8_t rope = VRL_fn_ucNewSoftObject(VRL_g_pstPool, 4, 1, 2, 1, 1,
                                                    reinterpret_cast<GFX_st_Visual*>(&s_stOwner));
        // Two links are asked for: one for the skeleton link made below, one for the actors that
        // the build adds.
        const uint8_t sheet = VRL_fn_ucNewSoftObject(VRL_g_pstPool, 3, 3, 2, 2, 2, nullptr);
        for (uint8_t i : {rope, sheet}) {
            VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(i);
            o->m_fRowSpacing = 0.1f;
            o->m_fColumnSpacing = 0.5f;
            VRL_fn_vSetUserValue(o, user);
        }
        // Made before the build adds the actor links, so it gets index 0, the index it is read
        // back from after the compaction.
        VRL_fn_uwNewBoneLink(VRL_g_pstPool, sheet, user, 2);
        VRL_fn_vUpdateAll(0.0f);   // builds both
        // The old addresses are kept only to be compared; they must not be followed once the heap
        // has been compacted. The tip is copied by value for the same reason.
        const VRL_st_Pool* oldPool = VRL_g_pstPool;
        const VRL_st_Particle* oldParticles = VRL_fn_pstGetSoftObject(rope)->m_pstParticles;
        const MATH_st_Vector tip = VRL_fn_pstGetSoftObject(rope)->m_pstParticles[3].m_astHalf[0];

        compactionkit::compactThroughHole(hole, VerletRelocateAll);
        KIT_CHECK(VRL_g_pstPool != oldPool, "the pool moved");
        // Looked up afresh, since an object pointer taken before the compaction would point into
        // the old pool.
        VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(rope);
        KIT_CHECK(o->m_pstParticles != oldParticles, "the particles moved");
        KIT_CHECK(o->m_pstParticles[3].m_astHalf[0].z == tip.z);
        KIT_CHECK(o->m_pvUser != user, "the user value moved");
        KIT_CHECK(s_stOwner.transform == &o->m_stAnchor, "the owner reads the moved anchor");
        KIT_CHECK(s_stOwner.model == o->m_pstModel);
        KIT_CHECK(o->m_pstModel->pstElements()[0].m_pstMesh == o->m_pstMesh);
        const VRL_st_Link& link = VRL_g_pstPool->m_astLinks[o->m_wActorLink];
        auto** actors = static_cast<PHY_st_ActorRecord**>(link.m_pvTarget);
        // The owner pointer in the actor record and the user value in the soft object are
        // translated separately, and both have to end at the same new address.
        KIT_CHECK(actors[1]->m_poOwner == o->m_pvUser);
        // The PhysX actor points back at its record. A stale pointer here would only be followed
        // later, when a callback reports the actor.
        KIT_CHECK(static_cast<PHY_st_ActorRecord*>(actors[1]->m_poActor->userData) == actors[1]);
        const VRL_st_Link& bones = VRL_g_pstPool->m_astLinks[0];
        KIT_CHECK(bones.m_ucKind == VRL_k_LinkSkeleton && bones.m_pvTarget == o->m_pvUser);

        // Everything works after it: steps, then release of both.
        for (int frame = 0; frame < 3; ++frame) VRL_fn_vUpdateAll(VRL_k_StepLength);
        // After a step the actors are placed at their particles, so the two agree exactly. It also
        // shows that the moved link, records and particles still refer to one another.
        KIT_CHECK(actors[3]->m_poActor->getGlobalPosition().z == VRL_fn_pstGetSoftObject(rope)->m_pstParticles[3].m_astHalf[VRL_fn_ucHalf(o)].z);
        // The two service tables are locals of this function and still installed here, so the
        // release can give the owner its model back, which the check below confirms.
        VRL_fn_vFreePool(VRL_g_pstPool);
        VRL_g_pstPool = nullptr;
        KIT_CHECK(s_stOwner.model == nullptr);
        MEM_g_stServices = MEM_k_stDefaultServices;
        PHY_fn_vClosePhysics();
        return compactionkit::checksHeld();
    }
};

TEST_F(VerletRelocation, ThePoolItsObjectsAndLinksMoveAndWorkAfterACompaction) {
    // Run in a child process, so that the compacted heap and the changed globals end with it and
    // do not reach the other tests.
    KIT_EXPECT_PASSES_IN_CHILD([this] { return CompactAndCheck(); });
}

}  // namespace
