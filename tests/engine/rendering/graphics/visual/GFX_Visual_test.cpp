// The visual: its initial values, the side effects of its flags, the bone and
// element matrix counts it keeps through its instance record, and its
// projected screen size.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>

#include "engine/rendering/graphics/detail/GFX_Visual.h"
#include "engine/rendering/graphics/detail/GFX_VisualInstance.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"

namespace {

// The tests drive one visual at a time through the GFX calls and read the results straight from
// its fields. Small holder structs create the visual, and some also give it a model; the visual's
// destruction then releases what it holds, which several tests confirm by live or reference counts
// read around an inner scope. Much of the behaviour hangs on the flag word, whose bits decide
// which side records exist and how the placement pointer is read. The later tests build on this to
// check boxes, element matrices and skeleton nodes. Vectors are compared within 1e-5, boxes byte
// for byte.
void ExpectVector(const MATH_st_Vector& a, const MATH_st_Vector& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// Ties the visual to a scope, so it is also destroyed when an ASSERT leaves the test early.
struct VisualHolder {
    GFX_st_Visual* v = GFX_fn_pstCreateVisual();
    ~VisualHolder() { GFX_fn_vDestroyVisual(v); }
};

TEST(Visual, StartsWithTheInitialValuesAndIsCounted) {
    const uint32_t before = GFX_fn_ulVisualCount();
    {
        VisualHolder h;
        const GFX_st_Visual* v = h.v;
        EXPECT_EQ(GFX_fn_ulVisualCount(), before + 1);
        EXPECT_EQ(v->m_ulFlags, 0u);
        EXPECT_EQ(v->m_ucFadeA, 255);
        EXPECT_EQ(v->m_ucFadeB, 255);
        // The product of the two fade bytes: 255 * 255 = 65025, which still fits in 16 bits.
        EXPECT_EQ(v->m_uwFadeProduct, 65025);
        EXPECT_EQ(v->m_uwLightMask, 7);
        EXPECT_EQ(v->m_fNearestLightDistance, FLT_MAX);
        EXPECT_EQ(v->m_uwCurrentWord, 1);
        EXPECT_EQ(v->m_uwFileWord, 1);
        EXPECT_EQ(v->m_ucScreenSize, 255);
        EXPECT_EQ(v->m_fDrawFactor, 1.0f);
        EXPECT_EQ(v->m_uwDrawWord, 3072);
        EXPECT_EQ(v->m_ulWordMinus1, 0xFFFFFFFFu);
        EXPECT_EQ(v->m_fLodBlend, -1.0f);
        EXPECT_EQ(v->m_lImpactChain, -1);
        EXPECT_EQ(v->m_lQueryIndex, -1);
        EXPECT_EQ(v->m_lLastQueryResult, -1);
        EXPECT_EQ(v->m_fBiasFactor, 1.0f);
        EXPECT_EQ(v->m_ulOcclusionWord, 0u);
        EXPECT_EQ(v->m_ulSettingsWord, 887u);
        EXPECT_EQ(v->m_fSecondSetting, 1.0f);
        // A new visual is its own owner, so the field is never null at the start.
        EXPECT_EQ(v->m_pstOwner, v);
        EXPECT_EQ(v->m_pstLights, nullptr);
        EXPECT_EQ(v->m_pstInstance, nullptr);
    }
    EXPECT_EQ(GFX_fn_ulVisualCount(), before);
}

TEST(Visual, LightListFlagAllocatesEightEntriesAndClearingLeavesNoList) {
    VisualHolder h;
    GFX_fn_vSetVisualFlags(h.v, GFX_k_VisualLitByLights);
    ASSERT_NE(h.v->m_pstLights, nullptr);
    EXPECT_EQ(h.v->m_ucLightCapacity, 8);
    EXPECT_EQ(h.v->m_ucLightCount, 0);
    // The argument is the complete new flag word, not a set of bits to add. A bit left out is
    // cleared and its storage released, so callers that want to keep the others pass m_ulFlags
    // back in.
    GFX_fn_vSetVisualFlags(h.v, 0);
    EXPECT_EQ(h.v->m_pstLights, nullptr);
    EXPECT_EQ(h.v->m_ucLightCapacity, 0);
    EXPECT_EQ(h.v->m_ucLightCount, 0);
}

TEST(Visual, InstanceFlagMakesOneOwnedRecordAndClearingFreesIt) {
    VisualHolder h;
    GFX_fn_vSetVisualFlags(h.v, GFX_k_VisualInstance);
    GFX_st_VisualInstance* first = h.v->m_pstInstance;
    ASSERT_NE(first, nullptr);
    // Ownership is kept in the state word, apart from the flag. The flag says that a record is
    // present; this bit says that the visual must free it.
    EXPECT_TRUE(h.v->m_uwState & GFX_k_VisualStateOwnsInstance);
    GFX_fn_vSetVisualFlags(h.v, GFX_k_VisualInstance);
    EXPECT_EQ(h.v->m_pstInstance, first);   // set twice: still the one record
    GFX_fn_vSetVisualFlags(h.v, 0);
    EXPECT_EQ(h.v->m_pstInstance, nullptr);
    EXPECT_FALSE(h.v->m_uwState & GFX_k_VisualStateOwnsInstance);
}

TEST(Visual, AnInstalledRecordIsNotOwnedAndSurvivesTheVisual) {
    // The test owns this record and destroys it at the end. Installing it sets the instance flag
    // but not the ownership bit, which is what keeps the visual from freeing it.
    GFX_st_VisualInstance* shared = GFX_fn_pstCreateVisualInstance();
    GFX_fn_vSetElementEntryCount(shared, 2);
    {
        VisualHolder h;
        GFX_fn_vSetVisualInstance(h.v, shared);
        EXPECT_TRUE(h.v->m_ulFlags & GFX_k_VisualInstance);
        EXPECT_FALSE(h.v->m_uwState & GFX_k_VisualStateOwnsInstance);
        GFX_fn_vSetVisualInstance(h.v, nullptr);
        EXPECT_FALSE(h.v->m_ulFlags & GFX_k_VisualInstance);
        // Installed again so that the visual is destroyed while it still points to the record;
        // after the null call above, the destructor would have nothing to spare.
        GFX_fn_vSetVisualInstance(h.v, shared);
    }
    EXPECT_EQ(shared->m_ucElementCount, 2);   // still alive and whole
    GFX_fn_vDestroyVisualInstance(shared);
}

TEST(Visual, FlagsResetTheValuesTheirBitsKeep) {
    VisualHolder h;
    GFX_st_Visual* v = h.v;
    // Both bytes start away from 255 to show which one the screen placement bit resets: B returns
    // to 255, A stays at 100, and the product becomes 100 * 255 = 25500.
    v->m_ucFadeA = 100;
    v->m_ucFadeB = 20;
    GFX_fn_vSetVisualFlags(v, GFX_k_VisualScreenPlacement | GFX_k_VisualHidden);
    EXPECT_EQ(v->m_ucFadeB, 255);
    EXPECT_EQ(v->m_uwFadeProduct, 100 * 255);
    EXPECT_FALSE(v->m_ulFlags & GFX_k_VisualHidden);   // bit 10 clears bit 8

    // The keep bits are set first and the values changed afterwards. The second call with the same
    // bits must leave 0.5 and 9 alone, and the call with 0 puts the defaults back.
    GFX_fn_vSetVisualFlags(v, GFX_k_VisualKeepsDrawFactor | GFX_k_VisualKeepsGroupByte);
    v->m_fDrawFactor = 0.5f;
    v->m_ucGroupByte = 9;
    GFX_fn_vSetVisualFlags(v, GFX_k_VisualKeepsDrawFactor | GFX_k_VisualKeepsGroupByte);
    EXPECT_EQ(v->m_fDrawFactor, 0.5f);
    EXPECT_EQ(v->m_ucGroupByte, 9);
    GFX_fn_vSetVisualFlags(v, 0);
    EXPECT_EQ(v->m_fDrawFactor, 1.0f);
    EXPECT_EQ(v->m_ucGroupByte, 0);
}

TEST(Visual, BoneAndElementCountsMakeAndDropTheRecord) {
    VisualHolder h;
    GFX_st_Visual* v = h.v;
    GFX_fn_vSetVisualMatrixCount(v, 0);
    EXPECT_EQ(v->m_pstInstance, nullptr);   // nothing to drop, nothing made

    GFX_fn_vSetVisualMatrixCount(v, 3);
    ASSERT_NE(v->m_pstInstance, nullptr);
    EXPECT_EQ(GFX_fn_ucVisualBoneCount(v), 3);
    // The mask 0x18 looks at bits 3 and 4 together: with bone matrices just made, bit 4 is set and
    // bit 3 is clear. Removing the bones clears both.
    EXPECT_EQ(v->m_ulMatrixPresence & 0x18u, 0x10u);
    // This visual has no model, so the bones start as identity; with a skeleton they start from
    // the bind pose instead. The 64 bytes are the sixteen floats of a matrix.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, std::memcmp(&v->m_pstInstance->m_pstBones[i], &MATH_g_stIdentityMatrix, 64));

    GFX_fn_vSetVisualElementMatrixCount(v, 2);
    // The record serves both counts, so it goes only when the second of them reaches zero.
    // Dropping it on the first would lose the fade entries.
    GFX_fn_vSetVisualMatrixCount(v, 0);   // fade entries remain: the record stays
    ASSERT_NE(v->m_pstInstance, nullptr);
    EXPECT_EQ(GFX_fn_ucVisualBoneCount(v), 0);
    EXPECT_EQ(v->m_ulMatrixPresence & 0x18u, 0u);

    GFX_fn_vSetVisualElementMatrixCount(v, 0);   // nothing remains: the record goes
    EXPECT_EQ(v->m_pstInstance, nullptr);
    EXPECT_FALSE(v->m_ulFlags & GFX_k_VisualInstance);
}

TEST(Visual, ScreenSizeFollowsTheBoxAndTheCameraDistance) {
    struct Case {
        const char* name;
        GEO_st_Box box;
        MATH_st_Vector camera;
        // The squared distance from the camera to the nearest point of the box, not to its centre.
        // For the box 0..1 and the camera (2, 2, 3) the gaps are 1, 1 and 2, giving 1 + 1 + 4 = 6.
        float distance;
        uint8_t size;
    };
    const float h = 0.57735027f;   // a cube of diagonal 2 has half-side 1/sqrt(3)
    // The sizes agree with 128 * diagonal / distance, rounded and limited to 255. Diagonal 2 at
    // distance 2 gives 128 and at distance 4 gives 64; the last case gives 128 * 1.732 / 2.449 =
    // 90.5, so 91. A camera in or on the box has distance 0 and gets 255.
    const Case cases[] = {
        {"camera inside", {{-1, -1, -1}, {1, 1, 1}}, {0.5f, 0, -0.5f}, 0.0f, 255},
        {"on a face", {{-1, -1, -1}, {1, 1, 1}}, {1, 0, 0}, 0.0f, 255},
        {"diagonal 2 at squared distance 4", {{-h, -h, -h}, {h, h, h}}, {h + 2.0f, 0, 0}, 4.0f, 128},
        {"diagonal 2 at squared distance 16", {{-h, -h, -h}, {h, h, h}}, {0, -h - 4.0f, 0}, 16.0f, 64},
        {"very near: limited to 255", {{-h, -h, -h}, {h, h, h}}, {0, 0, h + 0.5f}, 0.25f, 255},
        {"a corner counts every axis", {{0, 0, 0}, {1, 1, 1}}, {2, 2, 3}, 6.0f, 91},
    };
    for (const Case& c : cases) {
        VisualHolder holder;
        GEO_st_Box box = c.box;
        holder.v->m_pvBoundingVolume = &box;
        GFX_fn_vComputeVisualScreenSize(holder.v, &c.camera);
        EXPECT_NEAR(holder.v->m_fLodMetric, c.distance, 1e-4f) << c.name;
        EXPECT_EQ(holder.v->m_ucScreenSize, c.size) << c.name;
        // Cleared so that a stale result cannot pass: the update has to work the size out again
        // from m_fLodMetric and the box.
        holder.v->m_ucScreenSize = 0;
        GFX_fn_vUpdateVisualScreenSize(holder.v);   // from the stored distance alone
        EXPECT_EQ(holder.v->m_ucScreenSize, c.size) << c.name;
    }
    // A box or camera that is not finite (damaged data, a broken transform)
    // gives a size of 0 or 255, never an undefined conversion.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Odd {
        const char* name;
        GEO_st_Box box;
        MATH_st_Vector camera;
        uint8_t size;
    };
    const Odd odd[] = {
        {"a box that is not a number", {{nan, nan, nan}, {1, 1, 1}}, {5, 0, 0}, 0},
        {"an endless box", {{-inf, -1, -1}, {1, 1, 1}}, {5, 0, 0}, 255},
        {"a camera that is not a number", {{-1, -1, -1}, {1, 1, 1}}, {nan, 0, 0}, 0},
    };
    for (const Odd& c : odd) {
        VisualHolder holder;
        GEO_st_Box box = c.box;
        holder.v->m_pvBoundingVolume = &box;
        GFX_fn_vComputeVisualScreenSize(holder.v, &c.camera);
        EXPECT_EQ(holder.v->m_ucScreenSize, c.size) << c.name;
    }
}

// A visual whose model has a two-node skeleton: node 0 a root with the bind
// matrix below, node 1 its child.
struct NodeVisual {
    VisualHolder h;
    GRO_st_Model* model = GRO_fn_pstCreateModel(1);
    GRO_st_Skeleton* skeleton = GRO_fn_pstCreateSkeleton(2, 0, 0);
    // A quarter turn about Z with the translation (5, 6, 7). It has no scale, as the rigid inverse
    // below requires, and its rows differ from each other, so a swapped or negated axis shows up.
    static constexpr MATH_st_Matrix k_Bind{{0, 1, 0}, 0, {-1, 0, 0}, 0, {0, 0, 1}, 0, {5, 6, 7}, 1};
    NodeVisual() {
        for (uint8_t i = 0; i < 2; ++i) {
            GRO_st_SkeletonNode& n = skeleton->pstNodes()[i];
            // Clears the fields that are not set below, so it has to come before the assignments.
            std::memset(&n, 0, sizeof(n));
            n.m_ucParent = i == 0 ? GRO_C_NoNode : 0;
            n.m_stLocalRotation = {0, 0, 0, 1};
            // Both nodes share one bind matrix, so by the bind pose the child would sit at
            // distance 0 from its parent. The local position of 2 along Y therefore reveals which
            // source a result came from.
            n.m_stLocalPosition = {0, 2, 0};
            n.m_stBind = k_Bind;
            MATH_fn_vInvertRigidMatrix(&n.m_stInverseBind, &n.m_stBind);
        }
        GRO_fn_vSetModelSkeleton(model, skeleton);
        GFX_fn_vSetVisualModel(h.v, model);
    }
};


TEST(VisualModel, APrivateCopyIsDrawnUntilARefreshGivesTheSharedModelBack) {
    // Counted before the inner scope, so the checks inside read as one shared model plus one copy,
    // and the last check sees the effect of the visual's destruction.
    const uint32_t live = GRO_g_ulLiveModels;
    {
        VisualHolder h;
        GRO_st_Model* shared = GRO_fn_pstCreateModel(2);
        GFX_fn_vSetVisualModel(h.v, shared);
        EXPECT_EQ(shared->m_uwReferenceCount, 2);   // source and drawn
        GFX_fn_vMakeVisualModelPrivate(h.v);
        GRO_st_Model* copy = h.v->m_pstModel;
        EXPECT_NE(copy, shared);
        EXPECT_EQ(h.v->m_pstSourceModel, shared);
        EXPECT_EQ(shared->m_uwReferenceCount, 1);   // the drawn reference went to the copy
        EXPECT_EQ(copy->m_uwReferenceCount, 1);
        EXPECT_TRUE(h.v->m_uwState & GFX_k_VisualStatePrivateModel);
        GFX_fn_vMakeVisualModelPrivate(h.v);        // already private: no second copy
        EXPECT_EQ(h.v->m_pstModel, copy);
        EXPECT_EQ(GRO_g_ulLiveModels, live + 2);

        GFX_fn_vRefreshVisual(h.v);
        EXPECT_EQ(h.v->m_pstModel, shared);
        EXPECT_EQ(shared->m_uwReferenceCount, 2);
        EXPECT_FALSE(h.v->m_uwState & GFX_k_VisualStatePrivateModel);
        EXPECT_EQ(GRO_g_ulLiveModels, live + 1);   // the private copy is gone
    }
    EXPECT_EQ(GRO_g_ulLiveModels, live);   // and the shared model with the visual
}

TEST(VisualModel, ANewSourceModelRefreshesAndTakesItsReferences) {
    VisualHolder h;
    GRO_st_Model* a = GRO_fn_pstCreateModel(1);
    GRO_st_Model* b = GRO_fn_pstCreateModel(3);
    // A new model starts without a reference. This one and the two the visual takes, as source and
    // as drawn model, make the 3 checked below; setting a null model takes two off and leaves this
    // one.
    GRO_fn_vAddModelRef(b);   // the test's own, so that b outlives the visual's
    GFX_fn_vSetVisualModel(h.v, a);
    // Gives the visual state that belongs to the first model, colour streams and an instance
    // record, which must not carry over to the second.
    GFX_fn_vSetVisualFlags(h.v, h.v->m_ulFlags | GFX_k_VisualInstance | GFX_k_VisualColorStreams);
    GFX_fn_vSetVisualElementMatrixCount(h.v, 1);
    GFX_fn_vSetVisualModel(h.v, b);   // a is freed; bits 3 and 22 cleared; no skeleton: no instance
    EXPECT_EQ(h.v->m_pstModel, b);
    EXPECT_EQ(h.v->m_pstSourceModel, b);
    EXPECT_EQ(b->m_uwReferenceCount, 3);
    EXPECT_FALSE(h.v->m_ulFlags & (GFX_k_VisualColorStreams | GFX_k_VisualModelChanged));
    EXPECT_EQ(h.v->m_pstInstance, nullptr);
    GFX_fn_vSetVisualModel(h.v, nullptr);
    EXPECT_EQ(b->m_uwReferenceCount, 1);
    GRO_fn_vReleaseModel(b);
}

TEST(VisualColorStreams, OnlyAStreamOfOneColourPerVertexIsAttached) {
    VisualHolder h;
    GRO_st_Model* model = GRO_fn_pstCreateModel(2);
    GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(1);
    // Sizes are in bytes and a colour takes four, so four vertices need 16 bytes; the 12-byte
    // buffer holds only three colours.
    mesh->m_uwVertexCount = 4;
    GRO_fn_vSetModelMesh(model, mesh);   // element 0; element 1 has no mesh
    GFX_fn_vSetVisualModel(h.v, model);
    GDRV_st_BufferHandle* fits = GDRV_fn_pstCreateVertexBuffer(16, 0);
    GDRV_st_BufferHandle* tooShort = GDRV_fn_pstCreateVertexBuffer(12, 0);
    // The test's own references. They keep both buffers alive when the visual lets go, and make
    // its share visible as the count above 1.
    GDRV_fn_vAddBufferRef(fits);
    GDRV_fn_vAddBufferRef(tooShort);
    struct Case {
        const char* name;
        uint8_t element;
        GDRV_st_BufferHandle* stream;
        bool accepted;
    };
    // The accepted case comes last, so the refusals run against a visual that has no stream yet.
    const Case cases[] = {
        {"three colours for four vertices", 0, tooShort, false},
        {"an element without a mesh", 1, fits, false},
        {"past the model's elements", 2, fits, false},
        {"no stream", 0, nullptr, false},
        {"one colour per vertex", 0, fits, true},
    };
    for (const Case& c : cases) EXPECT_EQ(GFX_fn_bSetVisualColorStream(h.v, c.element, c.stream), c.accepted) << c.name;
    // The test's reference plus the visual's. The two refused offers of this buffer left no
    // reference behind.
    EXPECT_EQ(fits->m_uwRefCount, 2);
    EXPECT_EQ(tooShort->m_uwRefCount, 1);
    EXPECT_TRUE(h.v->m_ulFlags & GFX_k_VisualColorStreams);
    EXPECT_TRUE(h.v->m_ulFileFlags & GFX_k_VisualColorStreams);
    // This is the number of slots, one for each element of the model, not the number of attached
    // streams, which is 1 here.
    EXPECT_EQ(h.v->m_ucColorStreamCount, 2);

    GFX_fn_vDropVisualColorStream(h.v, 0);   // the last stream: the array goes with it
    EXPECT_EQ(fits->m_uwRefCount, 1);
    EXPECT_EQ(h.v->m_ppstColorStreams, nullptr);
    EXPECT_FALSE(h.v->m_ulFlags & GFX_k_VisualColorStreams);

    // Attached again so that the second way of releasing, through the flag word, has a stream to
    // release.
    ASSERT_TRUE(GFX_fn_bSetVisualColorStream(h.v, 0, fits));
    GFX_fn_vSetVisualFlags(h.v, h.v->m_ulFlags & ~GFX_k_VisualColorStreams);   // clearing bit 3 releases them
    EXPECT_EQ(fits->m_uwRefCount, 1);
    EXPECT_EQ(h.v->m_ppstColorStreams, nullptr);
    GDRV_fn_vReleaseVertexBuffer(fits);
    GDRV_fn_vReleaseVertexBuffer(tooShort);
}

// A visual at (10, 0, 0) whose model has two elements over meshes of boxes
// {0..1} and {-2..-1} on every axis.
struct BoxVisual {
    // The visual keeps a plain pointer to the position or matrix stored beside it here, so a
    // copied or moved BoxVisual would leave that pointer at the old object.
    VisualHolder h;
    MATH_st_Vector position{10, 0, 0};
    MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    BoxVisual() {
        GRO_st_Model* model = GRO_fn_pstCreateModel(2);
        // Minimum x, y, z and then maximum x, y, z, copied as they stand into the mesh's box.
        const float boxes[2][6] = {{0, 0, 0, 1, 1, 1}, {-2, -2, -2, -1, -1, -1}};
        for (uint8_t e = 0; e < 2; ++e) {
            GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(1);
            std::memcpy(mesh->m_afBox, boxes[e], sizeof(boxes[e]));
            GRO_st_ModelElement element{};
            element.m_pstMesh = mesh;
            GRO_fn_vSetModelElement(model, e, &element);
        }
        GFX_fn_vSetVisualModel(h.v, model);
        h.v->m_pvTransform = &position;
        // m_pvTransform is untyped, and this flag says that it points to a vector rather than a
        // matrix. Pointer and flag must change together, or a position of three floats would be
        // read as a full matrix.
        h.v->m_ulFlags |= GFX_k_VisualPositionOnly;
        matrix.T = {0, 0, 5};
    }
};

// Compares the bytes, so there is no tolerance and even 0.0 and -0.0 differ. That works here
// because the expected coordinates are exact in floating point.
void ExpectBox(const GEO_st_Box& b, const GEO_st_Box& want, const char* what) {
    EXPECT_EQ(0, std::memcmp(&b, &want, sizeof b)) << what << ": (" << b.stMin.x << ", " << b.stMin.y << ", "
                                                   << b.stMin.z << ") - (" << b.stMax.x << ", " << b.stMax.y << ", "
                                                   << b.stMax.z << ")";
}

TEST(VisualBoxes, WorldAndLocalBoxesMergeTheShownElements) {
    BoxVisual b;
    GEO_st_Box box;
    GFX_fn_vGetVisualWorldBox(b.h.v, &box);
    // The two meshes merge to -2..1 on each axis, and the position adds 10 on x only: 8..11.
    ExpectBox(box, {{8, -2, -2}, {11, 1, 1}}, "both elements moved by the position");
    GFX_fn_vGetModelLocalBox(&box, b.h.v);
    ExpectBox(box, {{-2, -2, -2}, {1, 1, 1}}, "model space");

    // Makes the instance record with one fade entry for each element. A product of 0 then hides
    // element 1, and only the box 0..1 remains.
    GFX_fn_vSetVisualElementMatrixCount(b.h.v, 2);
    b.h.v->m_pstInstance->m_pstFades[1].uwProduct = 0;   // a hidden element is left out
    GFX_fn_vGetVisualWorldBox(b.h.v, &box);
    ExpectBox(box, {{10, 0, 0}, {11, 1, 1}}, "the faded element left out");

    b.h.v->m_pvTransform = &b.matrix;
    b.h.v->m_ulFlags &= ~GFX_k_VisualPositionOnly;
    MATH_st_Vector lo, hi, centre;
    // Element 1 is still faded out here, yet its box is returned: asking for a single element does
    // not look at the fade. The matrix moves z by 5, so -2 becomes 3 and the centre -1.5 becomes
    // 3.5.
    ASSERT_TRUE(GFX_fn_bGetElementBox(b.h.v, 1, &lo, &hi, &centre));
    ExpectVector(lo, {-2, -2, 3}, "min through the matrix");
    ExpectVector(centre, {-1.5f, -1.5f, 3.5f}, "centre");
    EXPECT_FALSE(GFX_fn_bGetElementBox(b.h.v, 2, &lo, &hi, nullptr));

    VisualHolder bare;
    MATH_st_Vector at{1, 2, 3};
    bare.v->m_pvTransform = &at;
    bare.v->m_ulFlags |= GFX_k_VisualPositionOnly;
    GFX_fn_vGetVisualWorldBox(bare.v, &box);
    // Without a model the box reaches half a unit to both sides of the position.
    ExpectBox(box, {{0.5f, 1.5f, 2.5f}, {1.5f, 2.5f, 3.5f}}, "no model: a unit cube at the position");
}

TEST(VisualBoxes, ElementMatricesFollowThePlacementAndTheReference) {
    BoxVisual b;
    MATH_st_Matrix reference = MATH_g_stIdentityMatrix;
    // Reference, position, matrix and element offset each move along x, y or z by a different
    // amount, so the result shows which of them took part.
    reference.T = {0, 100, 0};
    MATH_st_Matrix out;
    struct Case {
        const char* name;
        bool matrixPlacement;
        bool relative;
        bool elementMatrices;
        MATH_st_Vector translation;
    };
    // Normally the element offset, placement and reference add up: 1 + 10 on x and 100 on y give
    // (11, 100, 0). In relative mode the placement drops out and the reference is inverted, hence
    // -100 on y, and both kinds of placement give the same result.
    const Case cases[] = {
        {"position, no element matrices", false, false, false, {10, 100, 0}},
        {"position with an element offset", false, false, true, {11, 100, 0}},
        {"position, relative: the position does not count", false, true, true, {1, -100, 0}},
        {"matrix placement", true, false, false, {0, 100, 5}},
        {"matrix placement with an element offset", true, false, true, {1, 100, 5}},
        {"matrix placement, relative", true, true, true, {1, -100, 0}},
    };
    for (const Case& c : cases) {
        GFX_st_Visual* v = b.h.v;
        v->m_pvTransform = c.matrixPlacement ? static_cast<void*>(&b.matrix) : static_cast<void*>(&b.position);
        v->m_ulFlags = (v->m_ulFlags & ~(GFX_k_VisualPositionOnly | GFX_k_VisualRelativeElements)) |
                       (c.matrixPlacement ? 0 : GFX_k_VisualPositionOnly) | (c.relative ? GFX_k_VisualRelativeElements : 0);
        // Drops the record of the previous case; otherwise its element offset would carry over
        // into cases that expect none.
        GFX_fn_vSetVisualFlags(v, v->m_ulFlags & ~GFX_k_VisualInstance);
        if (c.elementMatrices) {
            GFX_fn_vSetVisualFlags(v, v->m_ulFlags | GFX_k_VisualInstance);
            GFX_fn_vSetElementMatrixCount(v->m_pstInstance, 2);
            v->m_pstInstance->m_pstElementMatrices[0].T = {1, 0, 0};
        }
        GFX_fn_vGetElementMatrix(v, 0, &reference, &out);
        ExpectVector(out.T, c.translation, c.name);
    }
}

TEST(VisualNodes, AxisCodesReturnOrRemapTheRows) {
    NodeVisual n;
    const MATH_st_Matrix& b = NodeVisual::k_Bind;
    struct Case {
        uint16_t code;
        MATH_st_Vector rows[3];
    };
    // The three hex digits name the source of rows 0, 1 and 2 from left to right: 1, 2 and 3 are
    // X, Y and Z, while 6 and 7 are Y and Z negated. So 0x721 gives -Z, Y, X.
    const Case cases[] = {
        {GFX_k_AxisCodeAsIs, {b.X, b.Y, b.Z}},
        {0x721, {{-b.Z.x, -b.Z.y, -b.Z.z}, b.Y, b.X}},
        {0x312, {b.Z, b.X, b.Y}},
        {0x163, {b.X, {-b.Y.x, -b.Y.y, -b.Y.z}, b.Z}},
    };
    for (const Case& c : cases) {
        MATH_st_Vector a[3], p;
        // The world matrix may be null here because model space does not use it.
        GFX_fn_vGetNodeTransform(n.h.v, 0, nullptr, c.code, GFX_k_SpaceModel, &a[0], &a[1], &a[2], &p);
        for (int i = 0; i < 3; ++i) ExpectVector(a[i], c.rows[i], "axis row");
        ExpectVector(p, b.T, "position");
    }
}

TEST(VisualNodes, SpacesUseTheBindPoseOrTheBoneMatrices) {
    NodeVisual n;
    const MATH_st_Matrix world{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0, {100, 0, 0}, 1};
    MATH_st_Vector p;
    // Without bone matrices the bind pose is used: 5 + 100 = 105 on x.
    GFX_fn_vGetNodePosition(n.h.v, 1, &world, GFX_k_SpaceWorld, &p);
    ExpectVector(p, {105, 6, 7}, "bind pose in the world");
    GFX_fn_vGetNodePosition(n.h.v, 1, &world, GFX_k_SpaceParent, &p);
    ExpectVector(p, {0, 2, 0}, "local position");
    EXPECT_EQ(GFX_fn_ucVisualNodeCount(n.h.v), 2);

    GFX_fn_vSetVisualMatrixCount(n.h.v, 2);   // bone matrices filled from the bind pose
    // Written after the count call, which fills the bones and would overwrite it. The bone now
    // stands 3 above its parent on Y; the parent's X row is (0, 1, 0), so in the parent's frame
    // that offset reads (3, 0, 0).
    n.h.v->m_pstInstance->m_pstBones[1].T = {5, 9, 7};
    GFX_fn_vGetNodePosition(n.h.v, 1, &world, GFX_k_SpaceParent, &p);
    ExpectVector(p, {3, 0, 0}, "relative to the parent's bone");   // (0, 3, 0) in the parent's rotated frame
    // Changes the form in which the bones are stored, not the pose. Node queries have to allow for
    // the form, so the same question must give the same answer as before.
    GFX_fn_vInitInstanceBoneMatrices(n.h.v->m_pstInstance, n.skeleton);
    MATH_st_Vector q;
    GFX_fn_vGetNodePosition(n.h.v, 1, &world, GFX_k_SpaceParent, &q);
    ExpectVector(q, p, "the same in skinning form");
    GFX_fn_vGetNodePosition(n.h.v, 1, &world, GFX_k_SpaceWorld, &p);
    ExpectVector(p, {105, 9, 7}, "the bone in the world");

    MATH_st_Vector a[3];
    // Node 9 lies past the two nodes of the skeleton. The call still fills its outputs, so a
    // caller cannot tell a missing node from one at the model's origin by the position alone.
    GFX_fn_vGetNodeTransform(n.h.v, 9, &world, GFX_k_AxisCodeAsIs, GFX_k_SpaceWorld, &a[0], &a[1], &a[2], &p);
    ExpectVector(p, world.T, "a node the skeleton lacks gives the world matrix");
}

}  // namespace
