// The procedural record of an object whose skeleton carries a procedural
// list: its blocks and bind pose, the shape-bone mask, the object's frame,
// the step's time rule and order of calls into the cloth solver, the
// joint-control step that makes and steps the record, its release with the
// component, and its relocation under a real compaction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/ACT_Playback.h"
#include "engine/game/animation/joints/detail/ACT_Procedural.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/ServiceKit.h"

namespace {

// Node i rests at (i, 2i, 3i), turned about z by 0.1 i radians.
MATH_st_Matrix ProcNodeBind(uint32_t i) {
    // Node 5, for example, is turned by 0.5 rad and stands at (5, 10, 15). X and Y stay at right
    // angles and of unit length, so the matrix is rigid. No two nodes share a position, so a
    // particle read from the wrong bone shows in its coordinates.
    const float a = 0.1f * static_cast<float>(i);
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    m.X = {std::cos(a), std::sin(a), 0.0f};
    m.Y = {-std::sin(a), std::cos(a), 0.0f};
    m.T = {static_cast<float>(i), 2.0f * static_cast<float>(i), 3.0f * static_cast<float>(i)};
    return m;
}

// An animated object with a visual, its model and skeleton, an instance
// record, an animation component and, when asked, particles on bones.
struct ProcObject {
    OBJ_cl_GameObject object{};
    OBJ_st_Extended extension{};
    MATH_st_Matrix transform[2]{MATH_g_stIdentityMatrix, MATH_g_stIdentityMatrix};
    GFX_st_Visual* visual = nullptr;
    GRO_st_Skeleton* skeleton = nullptr;
    ACT_st_AnimComponent* component = nullptr;
    // The skeleton points at this list and the list at the vector's storage, so the fixture must
    // stay at one address. A test that resizes the particles has to set the list's pointer and
    // count again.
    GRO_st_ProceduralList list{};
    std::vector<GRO_st_ProceduralParticle> particles;

    // An empty bone vector gives an object without a procedural list. The second count goes into
    // the list unchecked, so a test may give more than there are particles.
    ProcObject(uint8_t nodes, const std::vector<uint8_t>& particleBones, uint8_t secondCount = 0) {
        skeleton = GRO_fn_pstCreateSkeleton(nodes, 0, 0);
        for (uint32_t i = 0; i < nodes; ++i) {
            GRO_st_SkeletonNode& n = skeleton->pstNodes()[i];
            std::memset(static_cast<void*>(&n), 0, sizeof n);
            n.m_ulId = 100 + i;
            n.m_ucParent = i ? static_cast<uint8_t>(i - 1) : GRO_C_NoNode;
            n.m_fScale = 1.0f;
            n.m_stLocalRotation = {0.0f, 0.0f, 0.0f, 1.0f};
            n.m_stBind = ProcNodeBind(i);
            n.m_stInverseBind = MATH_g_stIdentityMatrix;
        }
        particles.resize(particleBones.size());
        for (size_t i = 0; i < particleBones.size(); ++i) {
            std::memset(&particles[i], 0, sizeof particles[i]);
            particles[i].m_ucBone = particleBones[i];
        }
        list.m_ucCount = static_cast<uint8_t>(particleBones.size());
        list.m_ucSecondCount = secondCount;
        list.m_pstParticles = particles.data();
        skeleton->m_pstProceduralList = particleBones.empty() ? nullptr : &list;

        GRO_st_Model* model = GRO_fn_pstCreateModel(1);
        model->m_pstSkeleton = skeleton;
        // The model now holds a reference on the skeleton, and releasing the model gives it back,
        // so the destructor has no separate release for the skeleton.
        GRO_fn_vAddSkeletonRef(skeleton);
        visual = GFX_fn_pstCreateVisual();
        GFX_fn_vSetVisualModel(visual, model);
        GFX_fn_vSetVisualFlags(visual, visual->m_ulFlags | GFX_k_VisualInstance);

        component = ACT_fn_pNewAnimComponent();
        component->m_uwStateFlags = ACT_k_StateAnimated;
        // These bits say which of the pointers below count. Some tests clear a bit and leave its
        // pointer set, so code that looks at the pointer alone gives itself away. Shapes adds the
        // shape-set bit together with the set.
        object.m_ulIdentity = OBJ_k_Id_Matrix | OBJ_k_Id_Visual | OBJ_k_Id_Animation | OBJ_k_Id_Extended;
        object.m_pvTransform = transform;
        object.m_pstVisual = visual;
        object.m_pstExtended = &extension;
        extension.pstAnimation = component;
    }
    ~ProcObject() {
        // The component's record goes with it. Tests that install procedural services declare them
        // before the object, so the object is destroyed first, while they are still in place.
        ACT_fn_vDeleteAnimComponent(component);
        if (extension.pstShapeSet) PHY_fn_vReleaseShapeSet(extension.pstShapeSet);
        GFX_fn_vDestroyVisual(visual);   // releases the model, which releases the skeleton
    }
    ProcObject(const ProcObject&) = delete;
    ProcObject& operator=(const ProcObject&) = delete;

    // Shapes in slots 0, 1, ...: {bone, on-bone flag}; a bone of -1 leaves the slot empty.
    void Shapes(const std::vector<std::pair<int, bool>>& shapes) {
        PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(static_cast<uint16_t>(shapes.size()));
        set->m_uwReferenceCount = 1;
        for (size_t i = 0; i < shapes.size(); ++i) {
            // The slot index still advances, so shapes after an empty slot keep their places:
            // bones -1, 127, -1 put bone 127 in slot 1.
            if (shapes[i].first < 0) continue;
            COL_st_Primitive* p = COL_fn_poNewPrimitive();
            p->m_ucBone = static_cast<uint8_t>(shapes[i].first);
            if (shapes[i].second) p->m_uwFlags |= COL_k_PrimOnBone;
            PHY_fn_vSetShape(set, p, static_cast<uint16_t>(i));
        }
        extension.pstShapeSet = set;
        object.m_ulIdentity |= OBJ_k_Id_ShapeSet;
    }
};

// The size word of a heap block, to compare a block with one of a known size.
uint32_t ProcBlockSize(const void* payload) {
    // The header lies directly in front of the payload, so one step back reaches it, and the mask
    // strips the bits that are not size. The pointer must be the start of a live block; one into
    // its middle would read payload as a header.
    return *(static_cast<const MEM_st_BlockHeader*>(payload) - 1) & MEM_k_SizeMask;
}
// Asks the allocator itself what it makes of a request, so the tests need not know its rounding.
// The size has to be read before the block is freed.
uint32_t ProcSizeOfRequest(uint32_t bytes) {
    void* p = MEM_fn_pvAlloc(bytes);
    const uint32_t size = ProcBlockSize(p);
    MEM_fn_vFree(p);
    return size;
}

bool ProcHasNaN(const MATH_st_Vector& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

// Release frees the position and rotation blocks but leaves the record itself, which needs its own
// free. A unique_ptr does not call its deleter for null, so a refused creation needs no check
// here.
struct ProcRecordDeleter {
    void operator()(ACT_st_ProceduralRecord* r) const {
        ACT_fn_vReleaseProceduralRecord(r);
        MEM_fn_vFree(r);
    }
};
using ProcRecordPtr = std::unique_ptr<ACT_st_ProceduralRecord, ProcRecordDeleter>;

// Starts from the services in force and replaces the four entries for procedural records; the
// other entries keep what they had.
ACT_st_Services ProcServices() {
    ACT_st_Services s = ACT_g_stServices;
    s.m_pfnNewProceduralRecord = &ACT_fn_pCreateProceduralRecord;
    s.m_pfnProceduralStep = &ACT_fn_vProceduralStep;
    s.m_pfnReleaseProceduralRecord = &ACT_fn_vReleaseProceduralRecord;
    s.m_pfnRelocateProceduralRecord = &ACT_fn_vRelocateProceduralRecord;
    return s;
}

// Counts the messages of the error channel while it lives.
struct ProcMessages {
    std::vector<std::string> lines;
    DBG_tdpfn_Sink saved;
    // Setting a sink hands back the former one, which the destructor reinstalls. The sink gets
    // this object as its user pointer, so the object must not move, and it has to exist before the
    // calls whose messages are to be counted.
    ProcMessages() { saved = DBG_fn_pSetSink(&Sink, this); }
    ~ProcMessages() { DBG_fn_pSetSink(saved, nullptr); }
    static void Sink(DBG_en_Channel channel, const char* text, void* user) {
        if (channel == DBG_k_Error) static_cast<ProcMessages*>(user)->lines.emplace_back(text);
    }
};

}  // namespace

// The bones skip 4, so a particle that took its pose by its own index would be caught: particle 3
// sits on bone 5 and must rest at (5, 10, 15).
TEST(ProceduralRecord, InitialisationFromTheBindPose) {
    // 6 particles: positions and previous positions share one block of
    // 6 x 24 bytes, the rotations have one of 6 x 16.
    ProcObject o(8, {1, 2, 3, 5, 6, 7}, 2);
    ProcRecordPtr r(ACT_fn_pCreateProceduralRecord(&o.object));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_poObject, &o.object);
    EXPECT_EQ(ProcBlockSize(r->m_pstPositions), ProcSizeOfRequest(144));
    // The unequal comparison gives the equal one its worth: if 144 and 176 bytes were rounded to
    // the same size, a block that is too large would pass unnoticed.
    EXPECT_NE(ProcBlockSize(r->m_pstPositions), ProcSizeOfRequest(144 + 32));
    EXPECT_EQ(ProcBlockSize(r->m_pstRotations), ProcSizeOfRequest(96));
    EXPECT_NE(ProcBlockSize(r->m_pstRotations), ProcSizeOfRequest(96 + 32));
    EXPECT_EQ(r->m_pstPreviousPositions, r->m_pstPositions + 6);
    const uint8_t bones[] = {1, 2, 3, 5, 6, 7};
    for (uint32_t i = 0; i < 6; ++i) {
        const MATH_st_Matrix bind = ProcNodeBind(bones[i]);
        EXPECT_FLOAT_EQ(r->m_pstPositions[i].x, bind.T.x) << i;
        EXPECT_FLOAT_EQ(r->m_pstPositions[i].y, bind.T.y) << i;
        EXPECT_FLOAT_EQ(r->m_pstPositions[i].z, bind.T.z) << i;
        EXPECT_EQ(std::memcmp(&r->m_pstPreviousPositions[i], &r->m_pstPositions[i], sizeof(MATH_st_Vector)), 0) << i;
        // A turn of 0.1 b about z: (0, 0, sin(0.05 b), cos(0.05 b)), either sign.
        const MATH_st_Quaternion q = r->m_pstRotations[i];
        const float half = 0.05f * static_cast<float>(bones[i]);
        // This is the dot product with the expected quaternion, whose x and y are zero. For bone 5
        // the expected z is sin 0.25 and w is cos 0.25. A quaternion and its negative are the same
        // turn, hence the absolute value.
        EXPECT_NEAR(std::fabs(q.z * std::sin(half) + q.w * std::cos(half)), 1.0f, 1e-5f) << i;
    }
    EXPECT_EQ(r->m_ulSolverWord, 0u);
    for (const MATH_st_Matrix& m : r->m_astCollision) EXPECT_EQ(std::memcmp(&m, &MATH_g_stIdentityMatrix, sizeof m), 0);
    for (uint32_t w : r->m_aulShapeBones) EXPECT_EQ(w, 0u);   // no shape set

    // The record still belongs to the unique pointer, whose deleter releases it again at the end,
    // so release has to leave both block pointers null.
    ACT_fn_vReleaseProceduralRecord(r.get());
    EXPECT_EQ(r->m_pstPositions, nullptr);
    EXPECT_EQ(r->m_pstRotations, nullptr);
    ACT_fn_vReleaseProceduralRecord(r.get());   // a second release frees nothing twice
}

TEST(ProceduralRecord, NoRecordWithoutAProceduralList) {
    struct Case {
        const char* what;
        bool list;
        bool visual;
    };
    const Case cases[] = {{"no list", false, true}, {"no visual", true, false}};
    for (const Case& c : cases) {
        ProcObject o(4, c.list ? std::vector<uint8_t>{1} : std::vector<uint8_t>{});
        // The visual pointer stays set, so the refusal has to come from the identity bits.
        if (!c.visual) o.object.m_ulIdentity &= ~OBJ_k_Id_Visual;
        EXPECT_EQ(ACT_fn_pCreateProceduralRecord(&o.object), nullptr) << c.what;
    }
}

// Bone b has bit b % 32 of word b / 32: bone 40 is bit 8 of word 1, and bone 127 is bit 31 of word
// 3. A shape without the on-bone flag, like the one with bone 7, leaves its bit clear.
TEST(ProceduralRecord, ShapeBoneMask) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, bool>> shapes;
        uint32_t words[4];
    };
    const Case cases[] = {
        {"bones 3 and 40, one shape off the bones", {{3, true}, {7, false}, {40, true}}, {1u << 3, 1u << 8, 0, 0}},
        {"empty slots and bone 127", {{-1, false}, {127, true}, {-1, false}}, {0, 0, 0, 1u << 31}},
        // The mask has 128 bits: later bones (and 255, no bone) set none.
        {"bones 128 and 255", {{128, true}, {255, true}, {0, true}}, {1u, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ProcObject o(4, {1, 2});
        // The mask is read right after creation, so the shapes have to be attached before the
        // record is made.
        o.Shapes(c.shapes);
        ProcRecordPtr r(ACT_fn_pCreateProceduralRecord(&o.object));
        ASSERT_NE(r, nullptr) << c.what;
        for (int w = 0; w < 4; ++w) EXPECT_EQ(r->m_aulShapeBones[w], c.words[w]) << c.what << " word " << w;
    }
}

TEST(ProceduralRecord, ReferenceMatrixIsTheObjectsFrame) {
    MATH_st_Matrix turned = ProcNodeBind(4);
    turned.T = {7.0f, 8.0f, 9.0f};
    struct Case {
        const char* what;
        uint32_t identity;   // transform bits
        MATH_st_Vector translation;
        bool rotated;
    };
    const Case cases[] = {
        {"full matrix", OBJ_k_Id_Matrix, {7, 8, 9}, true},
        {"position only", OBJ_k_Id_Position, {7, 8, 9}, false},
        {"no transform", 0, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        ProcObject o(4, {1});
        // Both transform bits are cleared first, so a case has at most one of them. The case with
        // neither still has a non-null transform pointer, which must be ignored in favour of the
        // identity matrix.
        o.object.m_ulIdentity = (o.object.m_ulIdentity & ~(OBJ_k_Id_Matrix | OBJ_k_Id_Position)) | c.identity;
        // With the position bit the transform pointer leads to plain vectors, not matrices. The
        // zero second entry makes a read of the wrong one show.
        MATH_st_Vector position[2] = {{7.0f, 8.0f, 9.0f}, {0.0f, 0.0f, 0.0f}};
        if (c.identity == OBJ_k_Id_Matrix) o.transform[0] = turned;
        else o.object.m_pvTransform = position;
        ProcRecordPtr r(ACT_fn_pCreateProceduralRecord(&o.object));
        ASSERT_NE(r, nullptr) << c.what;
        MATH_st_Matrix expected = c.rotated ? turned : MATH_g_stIdentityMatrix;
        expected.T = c.translation;
        EXPECT_EQ(std::memcmp(&r->m_stReference, &expected, sizeof expected), 0) << c.what;
    }
}

TEST(ProceduralRecord, ParticleOnABonePastTheSkeletonRestsAtTheOrigin) {
    ProcMessages messages;
    // Four nodes make bones 0 to 3 valid, so 9 and 255 have no bind pose to copy. Their particles
    // still exist, unturned at the origin, and one message reports both.
    ProcObject o(4, {1, 9, 255});
    ProcRecordPtr r(ACT_fn_pCreateProceduralRecord(&o.object));
    ASSERT_NE(r, nullptr);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(ProcHasNaN(r->m_pstPositions[i])) << i;
        EXPECT_FALSE(std::isnan(r->m_pstRotations[i].w)) << i;
    }
    EXPECT_FLOAT_EQ(r->m_pstPositions[0].x, 1.0f);
    EXPECT_FLOAT_EQ(r->m_pstPositions[1].x, 0.0f);
    EXPECT_FLOAT_EQ(r->m_pstRotations[2].w, 1.0f);
    ASSERT_EQ(messages.lines.size(), 1u);
    EXPECT_NE(messages.lines[0].find("2 of 3 particles"), std::string::npos) << messages.lines[0];
}

TEST(ProceduralStep, TimeRuleAndOrderOfCalls) {
    struct Case {
        float dt;
        float simulated;
        bool steps;
    };
    // The sign is dropped before the limit is applied: -0.05 becomes 0.05 and then one thirtieth.
    // A microsecond passes through unchanged yet is too short to step, and NaN becomes zero, so it
    // does not reach the solver.
    const Case cases[] = {
        {0.05f, 0.033333335f, true},    // cut to one thirtieth
        {0.02f, 0.02f, true},
        {-0.05f, 0.033333335f, true},   // a backward frame is cut like a forward one
        {-0.02f, 0.02f, true},
        {0.0f, 0.0f, false},            // only the final stage
        {0.000001f, 0.000001f, false},
        {NAN, 0.0f, false},
    };
    ProcObject o(8, {1, 2, 3, 4, 5, 6}, 2);
    ProcRecordPtr r(ACT_fn_pCreateProceduralRecord(&o.object));
    ASSERT_NE(r, nullptr);
    for (const Case& c : cases) {
        // The log is global and numbers its calls from one after a reset, which is what lets the
        // solver step be expected at 1.
        CLO_fn_vResetCallLog();
        ACT_st_ProceduralContext context{};
        context.m_fTimeStep = c.dt;
        context.m_pstSkeleton = o.skeleton;
        context.m_pstRecord = r.get();
        ACT_fn_vProceduralStep(&context, r.get());
        EXPECT_EQ(context.m_fTimeStep, c.simulated) << c.dt;
        // The context came in with neither list nor particles; the step fills them in from the
        // skeleton.
        EXPECT_EQ(context.m_pstList, &o.list) << c.dt;
        EXPECT_EQ(context.m_pstParticles, o.particles.data()) << c.dt;
        for (MATH_st_Vector* scratch : context.m_apstScratch) EXPECT_EQ(scratch, nullptr) << c.dt;
        const CLO_st_CallLog& log = CLO_g_stCallLog;
        EXPECT_EQ(log.m_ulStepCalls, c.steps ? 1u : 0u) << c.dt;
        EXPECT_EQ(log.m_ulWriteCalls, 1u) << c.dt;
        EXPECT_EQ(log.m_ulWriteAt, log.m_ulSequence) << c.dt;   // the bone write comes last
        EXPECT_EQ(log.m_pstLastRecord, r.get()) << c.dt;
        EXPECT_EQ(log.m_fLastTimeStep, c.simulated) << c.dt;   // the solver is handed the limited step
        if (c.steps) {
            EXPECT_EQ(log.m_ulStepAt, 1u) << c.dt;
            EXPECT_EQ(log.m_ulLastAnimated, 2u) << c.dt;
            EXPECT_EQ(log.m_ulLastCount, 6u) << c.dt;
        }
    }
}

TEST(ProceduralStep, ListsThatDoNotFitTheRecordAreNotStepped) {
    ProcMessages messages;
    ProcObject o(8, {1, 2, 3}, 9);   // a second count above the particle count
    ProcRecordPtr r(ACT_fn_pCreateProceduralRecord(&o.object));
    ASSERT_NE(r, nullptr);
    CLO_fn_vResetCallLog();
    ACT_st_ProceduralContext context{};
    context.m_fTimeStep = 0.02f;
    context.m_pstSkeleton = o.skeleton;
    // The record's blocks were sized for three particles, so a second count of 9 handed to the
    // solver would lead past their end.
    ACT_fn_vProceduralStep(&context, r.get());
    EXPECT_EQ(CLO_g_stCallLog.m_ulLastAnimated, 3u);   // never more animated particles than particles

    // The skeleton's list grew after the record was made: its blocks hold 3.
    o.particles.resize(5);
    // Resizing may move the vector's storage, which would leave the list with the old address.
    o.list.m_pstParticles = o.particles.data();
    o.list.m_ucCount = 5;
    CLO_fn_vResetCallLog();
    // Here not even the bone write runs, unlike with a zero time step. The second pass checks that
    // the report is not repeated.
    for (int i = 0; i < 2; ++i) ACT_fn_vProceduralStep(&context, r.get());
    EXPECT_EQ(CLO_g_stCallLog.m_ulSequence, 0u);
    // One line in the whole test also means that cutting the second count earlier reported
    // nothing.
    EXPECT_EQ(messages.lines.size(), 1u);   // said once
}

TEST(JointControlStep, MakesTheRecordAndStepsAnimatedObjects) {
    servicekit::Scoped<ACT_st_Services> services(ACT_g_stServices, ACT_k_stDefaultServices, ProcServices());
    struct Case {
        const char* what;
        bool animated;
        bool instance;
        bool list;
        bool steps;
    };
    const Case cases[] = {
        {"animated, with an instance record and a list", true, true, true, true},
        {"not animated this frame", false, true, true, false},
        {"no instance record", true, false, true, false},
        {"no procedural list", true, true, false, false},
    };
    for (const Case& c : cases) {
        ProcObject o(5, c.list ? std::vector<uint8_t>{2, 3, 4} : std::vector<uint8_t>{}, 1);
        if (!c.animated) o.component->m_uwStateFlags = 0;
        if (!c.instance) GFX_fn_vDeleteVisualInstance(o.visual);
        // The joint-control call takes no time argument; this is the time it finds on the
        // component. A zero step would bring the bone write alone, without the solver step
        // expected here.
        o.component->m_fLastStep = 0.02f;
        CLO_fn_vResetCallLog();
        ACT_fn_vJointControlObject(o.component, &o.object);
        EXPECT_EQ(o.component->m_pstProcedural != nullptr, c.steps) << c.what;
        EXPECT_EQ(CLO_g_stCallLog.m_ulStepCalls, c.steps ? 1u : 0u) << c.what;
        EXPECT_EQ(CLO_g_stCallLog.m_ulWriteCalls, c.steps ? 1u : 0u) << c.what;
        if (c.steps) {
            EXPECT_EQ(CLO_g_stCallLog.m_pstLastRecord, o.component->m_pstProcedural) << c.what;
            ASSERT_NE(o.visual->m_pstInstance->m_pstBones, nullptr) << c.what;
            EXPECT_EQ(o.visual->m_pstInstance->m_ucBoneCount, 5) << c.what;
        }
    }
}

TEST(JointControlStep, RecordIsKeptAcrossFramesAndFreedWithTheComponent) {
    servicekit::Scoped<ACT_st_Services> services(ACT_g_stServices, ACT_k_stDefaultServices, ProcServices());
    ProcObject o(4, {1, 2});
    ACT_fn_vJointControlObject(o.component, &o.object);
    ACT_st_ProceduralRecord* first = o.component->m_pstProcedural;
    ASSERT_NE(first, nullptr);
    // No bone of this skeleton rests at x = 42, so finding the value again next frame proves that
    // the record was not rebuilt.
    first->m_pstPositions[0].x = 42.0f;   // the simulation's state carries over
    ACT_fn_vJointControlObject(o.component, &o.object);
    EXPECT_EQ(o.component->m_pstProcedural, first);
    EXPECT_FLOAT_EQ(o.component->m_pstProcedural->m_pstPositions[0].x, 42.0f);
    // The reset releases it (LeakSanitizer checks the blocks); the next step makes a new one.
    ACT_fn_vResetAnimComponent(o.component, &o.object);
    EXPECT_EQ(o.component->m_pstProcedural, nullptr);
    // The step passes over objects that are not animated, so the bit is set again after the reset.
    o.component->m_uwStateFlags |= ACT_k_StateAnimated;
    ACT_fn_vJointControlObject(o.component, &o.object);
    ASSERT_NE(o.component->m_pstProcedural, nullptr);
    EXPECT_FLOAT_EQ(o.component->m_pstProcedural->m_pstPositions[0].x, 1.0f);
    // ~ProcObject deletes the component with its record.
}

TEST(JointControlStep, WithoutTheServicesNoRecordIsMade) {
    // The object below has all that a record needs, so the null entries are the sole reason for
    // none being made.
    ACT_st_Services none = ACT_g_stServices;
    none.m_pfnNewProceduralRecord = nullptr;
    none.m_pfnProceduralStep = nullptr;
    none.m_pfnReleaseProceduralRecord = nullptr;
    servicekit::Scoped<ACT_st_Services> services(ACT_g_stServices, ACT_k_stDefaultServices, none);
    ProcObject o(4, {1, 2});
    CLO_fn_vResetCallLog();
    ACT_fn_vJointControlObject(o.component, &o.object);
    EXPECT_EQ(o.component->m_pstProcedural, nullptr);
    EXPECT_EQ(CLO_g_stCallLog.m_ulSequence, 0u);
}

TEST(JointControlStep, ThePhaseRunsOverTheSelectionAndKeepsIt) {
    servicekit::Scoped<ACT_st_Services> services(ACT_g_stServices, ACT_k_stDefaultServices, ProcServices());
    ACT_g_pstFrameManager = ACT_fn_poCreateFrameManager();
    ProcObject a(4, {1, 2});
    ProcObject b(4, {3});
    ProcObject c(4, {});
    ACT_st_FrameManager* m = ACT_g_pstFrameManager;
    m->m_apoSelected[0] = &a.object;
    // The object without a list stands between the others, so b gets its record only if the phase
    // carries on past it.
    m->m_apoSelected[1] = &c.object;
    m->m_apoSelected[2] = &b.object;
    m->m_lSelectedCount = 3;
    CLO_fn_vResetCallLog();
    ACT_fn_vJointControlPhase(0.02f);
    EXPECT_EQ(CLO_g_stCallLog.m_ulWriteCalls, 2u);
    EXPECT_NE(a.component->m_pstProcedural, nullptr);
    EXPECT_NE(b.component->m_pstProcedural, nullptr);
    EXPECT_EQ(c.component->m_pstProcedural, nullptr);
    EXPECT_EQ(m->m_lSelectedCount, 3);   // the selection stays until the next begin
    EXPECT_EQ(m->m_lBatchCount, 0);
    EXPECT_EQ(m->m_apstBatches[0], nullptr);
    ACT_fn_vDeleteFrameManager(ACT_g_pstFrameManager);
    ACT_g_pstFrameManager = nullptr;
}

namespace {

// The relocation callback is given just a number, so the component reaches it through this global,
// and its new address comes back the same way.
ACT_st_AnimComponent* g_pstProcRelocComponent = nullptr;

void ProcRelocateAll(uint32_t) {
    // The order matters: the heap first puts the component's new address into the global, and only
    // then can the pointers inside the component be brought up to date through it.
    MEM_fn_vRelocate(g_pstProcRelocComponent);
    ACT_fn_vRelocateAnimComponent(g_pstProcRelocComponent);
}

bool ProcCompactAndCheck() {
    ProcObject o(6, {1, 2, 3, 4});
    // The visual's bone matrices stay below the hole: only the record's
    // owners are relocated here.
    GFX_fn_vSetBoneMatrixCount(o.visual->m_pstInstance, 6, o.skeleton);
    // The old component goes before the hole is taken: a block freed below
    // the hole would let the compaction move the bones, which nothing here
    // relocates.
    ACT_fn_vDeleteAnimComponent(o.component);
    void* hole = compactionkit::takeCompactionHole();
    // The component and the record's blocks lie above the hole.
    o.component = ACT_fn_pNewAnimComponent();
    o.component->m_uwStateFlags = ACT_k_StateAnimated;
    o.extension.pstAnimation = o.component;
    ACT_fn_vJointControlObject(o.component, &o.object);
    ACT_st_ProceduralRecord* before = o.component->m_pstProcedural;
    KIT_CHECK(before != nullptr);
    if (!before) return false;
    for (uint32_t i = 0; i < 4; ++i) {
        // The previous positions get 10 to 13 while the positions keep 1 to 4, so the two halves
        // of their shared block can be told apart after the move.
        before->m_pstPreviousPositions[i].x = 10.0f + static_cast<float>(i);
        before->m_pstRotations[i].x = 0.5f * static_cast<float>(i);
    }
    // After the compaction the old addresses, the record's included, may be compared but no longer
    // read through.
    const void* oldPositions = before->m_pstPositions;
    const void* oldRotations = before->m_pstRotations;
    g_pstProcRelocComponent = o.component;
    compactionkit::compactThroughHole(hole, &ProcRelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;
    // The fixture has to take over the new address, since the next joint-control step and the
    // destructor both go through it.
    o.component = g_pstProcRelocComponent;
    o.extension.pstAnimation = o.component;
    ACT_st_ProceduralRecord* r = o.component->m_pstProcedural;
    KIT_CHECK(r && r != before, "the record moved");
    if (!r) return false;
    KIT_CHECK(r->m_poObject == &o.object);
    KIT_CHECK(r->m_pstPositions != oldPositions, "the positions moved");
    KIT_CHECK(r->m_pstRotations != oldRotations, "the rotations moved");
    // The previous positions point into the middle of the positions block, not at a block of their
    // own, so relocation has to shift them together with its start: four particles, hence plus 4.
    KIT_CHECK(r->m_pstPreviousPositions == r->m_pstPositions + 4, "the previous positions kept their place");
    for (uint32_t i = 0; i < 4; ++i) {
        KIT_CHECK(r->m_pstPositions[i].x == static_cast<float>(i + 1));
        KIT_CHECK(r->m_pstPreviousPositions[i].x == 10.0f + static_cast<float>(i));
        KIT_CHECK(r->m_pstRotations[i].x == 0.5f * static_cast<float>(i));
    }
    // The next joint-control step runs on the moved record.
    CLO_fn_vResetCallLog();
    ACT_fn_vJointControlObject(o.component, &o.object);
    KIT_CHECK(CLO_g_stCallLog.m_pstLastRecord == r);
    return compactionkit::checksHeld();
}

}  // namespace

TEST(ProceduralRecord, CompactionMovesTheRecordAndItsBlocks) {
    // The check function does not install the procedural services itself; it relies on these.
    servicekit::Scoped<ACT_st_Services> services(ACT_g_stServices, ACT_k_stDefaultServices, ProcServices());
    KIT_EXPECT_PASSES_IN_CHILD(ProcCompactAndCheck);
}
