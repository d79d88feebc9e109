// Dynamics models: packed numbers, defaults, editing with reference repair,
// the default model built from an object, the stored definition reader and
// a heap compaction under a model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_DynamicsModel.h"
#include "engine/simulation/physics/detail/PHY_DynamicsRecord.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {

// A model with one configuration of the given counts; the caller releases it.
struct DynModelScope {
    // The constructor adds one reference to the new model, and the destructor gives that one back.
    // The counts go to configuration 0, the only one the model has, and a count of 0 leaves the
    // matching array pointer null.
    DynModelScope(uint8_t bodies, uint8_t parts, uint8_t joints) {
        model = PHY_fn_poNewDynamicsModel(1);
        ++model->m_uwReferenceCount;
        PHY_fn_vInitDynamicsArrays(&model->m_pstConfigs[0], bodies, parts, joints);
    }
    ~DynModelScope() { PHY_fn_vReleaseDynamicsModel(model); }
    // The address is taken from the model on each call and not stored in the scope.
    PHY_st_DynamicsConfig* config() const { return &model->m_pstConfigs[0]; }
    PHY_st_DynamicsModel* model;
};

// A word holds a 6-bit exponent above a 10-bit mantissa and reads as (1 + m/1024) * 2^(e - 31).
// 100 is 1.5625 * 2^6, so e = 37 and m = 0.5625 * 1024 = 576, which is exact. 0.14 is 1.12 * 2^-3,
// so e = 28 and m = 122.88 cut to 122, which reads back a little lower. There is no sign bit:
// negative input becomes 0, and input too large becomes 0xFFFF.
TEST(DynamicsUFloat, PacksAndUnpacksWithTruncatedMantissa) {
    struct Case {
        float value;
        uint16_t word;
        float decoded;
    };
    // The rows near 2^-31 and 2^33 sit at the two ends of the range. The "field" numbers are the
    // float's own exponent field, biased by 127: 2^-31 has 96 and would need e = 0 with m = 0,
    // which is the word already taken by zero.
    const Case cases[] = {
        {0.0f, 0, 0.0f},                                   // 0 is 0.0, not 2^-31
        {-1.0f, 0, 0.0f},
        {1.0f, 31u << 10, 1.0f},
        {0.14f, (28u << 10) | 122u, 0.13989258f},          // mantissa truncated
        {std::ldexp(1.0f, -32), 0, 0.0f},                  // exponent field 95
        {std::ldexp(1.0f, -31), 0x0000, 0.0f},             // field 96 with no mantissa packs to the zero word
        {std::ldexp(1.0f, 33), 0xFFFF, std::ldexp(2047.0f / 1024.0f, 32)},   // field 160
        {std::ldexp(1.0f, 40), 0xFFFF, std::ldexp(2047.0f / 1024.0f, 32)},
        {100.0f, (37u << 10) | 576u, 100.0f},
    };
    for (const Case& c : cases) {
        // The start value is none of the expected words, so a conversion that left its output
        // unwritten would show up.
        uint16_t w = 0x1234;
        MATH_fn_vFloatToUFloat16(&w, c.value);
        EXPECT_EQ(w, c.word) << c.value;
        EXPECT_FLOAT_EQ(MATH_fn_fUFloat16ToFloat(w), c.decoded) << c.value;
    }
    EXPECT_FLOAT_EQ(MATH_fn_fUFloat16ToFloat(0xFFFF), std::ldexp(2047.0f / 1024.0f, 32));
}

// Defaults are checked both as stored bytes and through the accessors, so a changed default and a
// changed decoding can be told apart. The angular velocity limit, for example, is 0xFFFF when
// stored and 2^32 * 2047/1024 when read.
TEST(DynamicsDefinitions, NewElementsReadBackTheirDefaults) {
    DynModelScope m(1, 1, 1);
    const PHY_st_BodyDef* b = PHY_fn_pstGetBodyDef(m.config(), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_ucFlags, 0x81) << "kinematic, gravity off, the object as pose source";
    EXPECT_EQ(PHY_fn_ucGetPoseSource(b), PHY_k_PoseObject);
    EXPECT_EQ(b->m_auwValues[PHY_k_BodyMaxAngularVelocity], 0xFFFF);
    EXPECT_FLOAT_EQ(PHY_fn_fGetBodyValue(b, PHY_k_BodyValueUnused), 100.0f);
    EXPECT_FLOAT_EQ(PHY_fn_fGetBodyValue(b, PHY_k_BodyMaxAngularVelocity), std::ldexp(2047.0f / 1024.0f, 32));
    EXPECT_FLOAT_EQ(PHY_fn_fGetBodyValue(b, PHY_k_BodySleepLinearVelocity), 0.13989258f);
    EXPECT_FLOAT_EQ(PHY_fn_fGetBodyValue(b, PHY_k_BodySleepAngularVelocity), 0.13989258f);
    EXPECT_EQ(PHY_fn_fGetBodyValue(b, PHY_k_BodyValueLast), 0.0f);
    EXPECT_EQ(PHY_fn_fGetLinearDamping(b), 0.0f);

    const PHY_st_PartDef* p = PHY_fn_pstGetPartDef(m.config(), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_ucBodyIndex, 0);
    // Bit 7 is set along with the shape kind. The stored form depends on that bit: a part written
    // without it takes fewer bytes and carries no density.
    EXPECT_EQ(p->m_ucFlags, 0x82);
    EXPECT_EQ(p->m_ucBoneIndex, 0xFF);
    EXPECT_EQ(p->m_fDensity, 1.0f);
    EXPECT_EQ(p->m_ucThree, 3);
    EXPECT_EQ(PHY_fn_ucGetPartKind(p), PHY_k_PartShape);

    const PHY_st_JointDef* j = PHY_fn_pstGetJointDef(m.config(), 0);
    ASSERT_NE(j, nullptr);
    MATH_st_Vector v;
    PHY_fn_vGetJointVector(j, PHY_k_JointLowLimit, &v);
    EXPECT_EQ(v.x, -1000.0f);
    EXPECT_EQ(v.z, -1000.0f);
    PHY_fn_vGetJointVector(j, PHY_k_JointHighLimit, &v);
    EXPECT_EQ(v.y, 1000.0f);
    PHY_fn_vGetJointVector(j, PHY_k_JointFrameRow2, &v);
    EXPECT_EQ(v.x, -1.0f);
    PHY_fn_vGetJointVector(j, PHY_k_JointAnchorOffset, &v);
    EXPECT_EQ(v.x + v.y + v.z, 0.0f);
    EXPECT_GE(PHY_fn_fGetJointHalf(j, PHY_k_JointBreakForce), 65504.0f) << "the largest float as a half";
    EXPECT_EQ(PHY_fn_fGetJointHalf(j, PHY_k_JointSpring), 0.0f);
}

// The counts 2, 1 and 0 make the indices 2, 1 and 0 the first ones past the end of each array. The
// accessors answer these with null, so a caller has to test the result before using it.
TEST(DynamicsDefinitions, AccessorsAndKindsStayInTheirBounds) {
    DynModelScope m(2, 1, 0);
    EXPECT_EQ(PHY_fn_pstGetBodyDef(m.config(), 2), nullptr);
    EXPECT_EQ(PHY_fn_pstGetPartDef(m.config(), 1), nullptr);
    EXPECT_EQ(PHY_fn_pstGetJointDef(m.config(), 0), nullptr);
    EXPECT_EQ(PHY_fn_pstGetDynamicsConfig(m.model, 1), nullptr);
    EXPECT_EQ(m.config()->m_pstJoints, nullptr) << "no array for a count of 0";

    PHY_st_PartDef* p = PHY_fn_pstGetPartDef(m.config(), 0);
    PHY_fn_vSetPartKind(p, PHY_k_PartBone);
    EXPECT_EQ(p->m_ucFlags, 0x83);
    EXPECT_EQ(PHY_fn_ucGetPartKind(p), PHY_k_PartBone);
    // This kind is marked by the special body index 253 and not by flags alone, so setting it
    // overwrites the body the part referred to.
    PHY_fn_vSetPartKind(p, PHY_k_PartOther);
    EXPECT_EQ(p->m_ucBodyIndex, PHY_k_PartKindTwoBody);
    EXPECT_EQ(PHY_fn_ucGetPartKind(p), PHY_k_PartOther) << "body 253 reads as kind 2 whatever the flags";

    PHY_st_BodyDef* b = PHY_fn_pstGetBodyDef(m.config(), 1);
    // The default 0x81 becomes 0x89: the shape pose source adds 0x08, while the kinematic bit and
    // bit 7 keep their values.
    PHY_fn_vSetPoseSource(b, PHY_k_PoseShape);
    EXPECT_EQ(b->m_ucFlags, 0x89);
    EXPECT_EQ(PHY_fn_ucGetPoseSource(b), PHY_k_PoseShape);
    b->m_ucLinearDamping = 255;
    EXPECT_NEAR(PHY_fn_fGetLinearDamping(b), 1.0f, 1e-6f);

    // The table is indexed by kind. Kinds 7 and 8 have no type and give -1, while type 0 is a real
    // answer, that of kind 3; so failure has to be tested as -1 and not as zero.
    const int32_t types[] = {3, 1, 2, 0, 4, 6, 8, -1, -1};
    for (uint8_t kind = 0; kind < 9; ++kind) EXPECT_EQ(PHY_fn_lJointKindToType(kind), types[kind]) << int(kind);
    EXPECT_EQ(PHY_fn_lJointKindToType(0x83), 0) << "bit 7 is not part of the kind";
}

// With fixing, whatever refers to the removed body goes too, and references to later bodies drop
// by one. Removing body 2 turns the part bodies 2, 3, 0 into 2, 0 and the joint pairs 1-2, 0-3
// into 0-2. The source indices 7 and 33 only serve to recognise the part and the body after they
// have moved.
TEST(DynamicsEditing, RemovingABodyWithFixingRepairsPartsAndJoints) {
    DynModelScope m(4, 3, 2);
    PHY_st_DynamicsConfig* c = m.config();
    c->m_pstParts[0].m_ucBodyIndex = 2;
    c->m_pstParts[1].m_ucBodyIndex = 3;
    c->m_pstParts[2].m_ucBodyIndex = 0;
    c->m_pstParts[1].m_ucSourceIndex = 7;
    c->m_pstJoints[0].m_ucFirstBody = 1;
    c->m_pstJoints[0].m_ucSecondBody = 2;
    c->m_pstJoints[1].m_ucFirstBody = 0;
    c->m_pstJoints[1].m_ucSecondBody = 3;
    c->m_pstBodies[3].m_ucSourceIndex = 33;

    PHY_fn_vRemoveBodyDef(c, 2, true);
    ASSERT_EQ(c->m_ucBodyCount, 3);
    EXPECT_EQ(c->m_pstBodies[2].m_ucSourceIndex, 33) << "later bodies move down";
    ASSERT_EQ(c->m_ucPartCount, 2) << "the part on body 2 is gone";
    EXPECT_EQ(c->m_pstParts[0].m_ucBodyIndex, 2);
    EXPECT_EQ(c->m_pstParts[0].m_ucSourceIndex, 7);
    EXPECT_EQ(c->m_pstParts[1].m_ucBodyIndex, 0);
    ASSERT_EQ(c->m_ucJointCount, 1) << "the joint between 1 and 2 is gone";
    EXPECT_EQ(c->m_pstJoints[0].m_ucFirstBody, 0);
    EXPECT_EQ(c->m_pstJoints[0].m_ucSecondBody, 2);

    // Without fixing nothing else changes; the index is clamped to the last.
    PHY_fn_vRemoveBodyDef(c, 200, false);
    EXPECT_EQ(c->m_ucBodyCount, 2);
    // Two bodies are left, with indices 0 and 1, yet the part still names body 2. A caller that
    // removes without fixing has to deal with such references itself.
    EXPECT_EQ(c->m_pstParts[0].m_ucBodyIndex, 2);
    PHY_fn_vRemoveBodyDef(c, 0, false);
    PHY_fn_vRemoveBodyDef(c, 0, false);
    EXPECT_EQ(c->m_ucBodyCount, 0);
    EXPECT_EQ(c->m_pstBodies, nullptr) << "the array is freed when it becomes empty";
    // Fixing is asked for here as well, to show that an empty body array ends the call even while
    // parts and a joint remain.
    PHY_fn_vRemoveBodyDef(c, 0, true);
    EXPECT_EQ(c->m_ucBodyCount, 0) << "removing from an empty array does nothing";
}

TEST(DynamicsEditing, SwapsAtTheEndsChangeNothingAndFixingFollowsTheBodies) {
    DynModelScope m(3, 1, 1);
    PHY_st_DynamicsConfig* c = m.config();
    for (uint8_t i = 0; i < 3; ++i) c->m_pstBodies[i].m_ucSourceIndex = uint8_t(10 + i);
    c->m_pstParts[0].m_ucBodyIndex = 1;
    c->m_pstJoints[0].m_ucFirstBody = 0;
    c->m_pstJoints[0].m_ucSecondBody = 1;

    struct Case {
        uint32_t index;
        bool up;
        uint8_t sources[3];
    };
    // These are the first body moved up, the last moved down and an index past the end. Index 5 is
    // ignored and not clamped as in removal: clamped to 2 and moved up, it would have given 10,
    // 12, 11.
    const Case unchanged[] = {{0, true, {10, 11, 12}}, {2, false, {10, 11, 12}}, {5, true, {10, 11, 12}}};
    for (const Case& k : unchanged) {
        PHY_fn_vSwapBodyDefs(c, k.index, k.up, true);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c->m_pstBodies[i].m_ucSourceIndex, k.sources[i]) << k.index;
        EXPECT_EQ(c->m_pstParts[0].m_ucBodyIndex, 1);
    }
    // Moving body 1 up exchanges it with body 0, so the sources 10, 11, 12 become 11, 10, 12.
    // References to either body are exchanged as well, which turns the joint 0-1 into 1-0.
    PHY_fn_vSwapBodyDefs(c, 1, true, true);
    EXPECT_EQ(c->m_pstBodies[0].m_ucSourceIndex, 11);
    EXPECT_EQ(c->m_pstBodies[1].m_ucSourceIndex, 10);
    EXPECT_EQ(c->m_pstParts[0].m_ucBodyIndex, 0) << "the part follows its body";
    EXPECT_EQ(c->m_pstJoints[0].m_ucFirstBody, 1);
    EXPECT_EQ(c->m_pstJoints[0].m_ucSecondBody, 0);
    // Moving body 1 down exchanges it with body 2, which leaves the sources 11, 12, 10.
    PHY_fn_vSwapBodyDefs(c, 1, false, false);
    EXPECT_EQ(c->m_pstBodies[2].m_ucSourceIndex, 10);
    EXPECT_EQ(c->m_pstParts[0].m_ucBodyIndex, 0) << "without fixing the references stay";
}

TEST(DynamicsEditing, InsertionsClampKeepExactArraysAndStopAt255) {
    DynModelScope m(0, 0, 0);
    PHY_st_DynamicsConfig* c = m.config();
    // Index 9 in an empty array is clamped to the end, so the new part becomes part 0. The next
    // insertion, at index 0, pushes it up to 1. The returned pointer is used before that insertion
    // and not kept across it.
    PHY_st_PartDef* p = PHY_fn_pInsertPartDef(c, 9);
    ASSERT_NE(p, nullptr);
    p->m_ucSourceIndex = 1;
    PHY_fn_pInsertPartDef(c, 0)->m_ucSourceIndex = 0;
    ASSERT_EQ(c->m_ucPartCount, 2);
    EXPECT_EQ(c->m_pstParts[0].m_ucSourceIndex, 0);
    EXPECT_EQ(c->m_pstParts[1].m_ucSourceIndex, 1);
    EXPECT_EQ(c->m_pstParts[0].m_fDensity, 1.0f) << "insertion writes the defaults";
    PHY_fn_vRemovePartDef(c, 0);
    PHY_fn_vRemovePartDef(c, 0);
    EXPECT_EQ(c->m_pstParts, nullptr);

    // 255 is the most a byte count can hold. The next insertion gives null and leaves the count as
    // it was, where one more would have wrapped it to 0.
    for (int i = 0; i < 255; ++i) ASSERT_NE(PHY_fn_pInsertJointDef(c, 0), nullptr);
    EXPECT_EQ(PHY_fn_pInsertJointDef(c, 0), nullptr) << "a full configuration takes no more";
    EXPECT_EQ(c->m_ucJointCount, 255);

    // One call adds a body and a part that belong together: both take the source index 6, and the
    // part names the new body's index, here 0. From the default 0x81 the kinematic bit is cleared
    // and 0x08 set, which gives 0x88.
    PHY_fn_vAddShapeBody(c, 6);
    ASSERT_EQ(c->m_ucBodyCount, 1);
    EXPECT_EQ(c->m_pstBodies[0].m_ucFlags, 0x88) << "shape pose source, not kinematic, bit 7 kept";
    EXPECT_EQ(c->m_pstBodies[0].m_ucSourceIndex, 6);
    ASSERT_EQ(c->m_ucPartCount, 1);
    EXPECT_EQ(c->m_pstParts[0].m_ucBodyIndex, 0);
    EXPECT_EQ(c->m_pstParts[0].m_ucSourceIndex, 6);
    EXPECT_EQ(PHY_fn_ucGetPartKind(&c->m_pstParts[0]), PHY_k_PartShape);
    ASSERT_NE(PHY_fn_pstAddDynamicsConfig(m.model), nullptr);
    EXPECT_EQ(m.model->m_ucConfigCount, 2);
    EXPECT_EQ(m.model->m_pstConfigs[1].m_ucBodyCount, 0) << "an added configuration is empty";
}

// ---- The default model of an object -----------------------------------------------------
struct DynDefaultObject {
    // Builds an object from short descriptions: each bone says whether its skeleton entry exists,
    // each shape gives a primitive's flags. An empty list leaves both the record and its identity
    // bit out, so the object has no skeleton or no shape set at all. The object points to the
    // records inside this struct, so a copy would still point into the original.
    DynDefaultObject(uint8_t kind, std::vector<bool> bones, std::vector<uint16_t> shapeFlags) {
        object.m_ucKind = kind;
        if (!bones.empty()) {
            skeleton = COL_fn_pstNewCollisionModel(uint16_t(bones.size()));
            // Only null or not null matters for an entry here, so the object's own address stands
            // for an existing bone.
            for (size_t i = 0; i < bones.size(); ++i) skeleton->m_ppvEntries[i] = bones[i] ? &object : nullptr;
            collision.pstModel = skeleton;
            object.m_pstCollisionObject = &collision;
            object.m_ulIdentity |= OBJ_k_Id_CollisionObject;
        }
        if (!shapeFlags.empty()) {
            set = PHY_fn_pstNewShapeSet(uint16_t(shapeFlags.size()));
            // This reference is the one the destructor releases.
            ++set->m_uwReferenceCount;
            for (size_t i = 0; i < shapeFlags.size(); ++i) {
                COL_st_Primitive* prim = COL_fn_poNewPrimitive();
                prim->m_uwFlags = shapeFlags[i];
                // Shape i gets bone 40 + i, so an expected bone also tells which shape it came
                // from: 42 can only be that of shape 2.
                prim->m_ucBone = uint8_t(40 + i);
                PHY_fn_vSetShape(set, prim, uint16_t(i));
            }
            extended.pstShapeSet = set;
            object.m_pstExtended = &extended;
            object.m_ulIdentity |= OBJ_k_Id_ShapeSet | OBJ_k_Id_Extended;
        }
    }
    // Each pointer is still null when its list was empty, and then there is nothing to release.
    ~DynDefaultObject() {
        if (skeleton) COL_fn_vReleaseCollisionModel(skeleton);
        if (set) PHY_fn_vReleaseShapeSet(set);
    }
    OBJ_cl_GameObject object{};
    OBJ_st_CollisionObject collision{};
    OBJ_st_Extended extended{};
    COL_st_CollisionModel* skeleton = nullptr;
    PHY_st_ShapeSet* set = nullptr;
};

TEST(DynamicsDefaultModel, BuildsOneConfigurationFromBonesAndFlaggedShapes) {
    // The expected fields of one part, in order. A body of 0xFF means the part has no body of the
    // model, and a bone of 0xFF means none was recorded.
    struct Part {
        uint8_t body, flags, source, bone;
    };
    struct Case {
        const char* what;
        // Kinds 224 and 232 leave the bones out and take only shapes with bit 0x20, so without
        // such a shape no model is made. Of the shapes 0x10, 0x20, 0x28 the first is skipped, and
        // the parts keep the source indices 1 and 2.
        uint8_t kind;
        std::vector<bool> bones;
        // On the ordinary path 0x10 selects a shape, and 0x08 makes it follow its bone. The shapes
        // 0x18 and 0x10 with one bone give three parts, the bone's first. Because one shape
        // follows a bone, a single body is made and all three parts sit on body 0; without such a
        // shape they would have 0xFF.
        std::vector<uint16_t> shapes;
        bool made;
        uint8_t bodies;
        std::vector<Part> parts;
    };
    const Case cases[] = {
        {"nothing to simulate", 0, {}, {}, false, 0, {}},
        {"no existing bone nor flagged shape", 0, {false, false}, {0x0000, 0x0020}, false, 0, {}},
        {"existing bones only", 0, {true, false, true}, {}, true, 0, {{0xFF, 0x83, 0, 0xFF}, {0xFF, 0x83, 2, 0xFF}}},
        {"a flagged shape without bone", 0, {}, {0x0010, 0x0000}, true, 0, {{0xFF, 0x82, 0, 0xFF}}},
        {"a shape following a bone gives one body", 0, {true}, {0x0018, 0x0010},
         true, 1, {{0, 0x83, 0, 0xFF}, {0, 0x80, 0, 40}, {0, 0x82, 1, 0xFF}}},
        {"kind 224 counts bit-5 shapes only", 224, {true}, {0x0010, 0x0020, 0x0028},
         true, 1, {{0, 0x82, 1, 0xFF}, {0, 0x82, 2, 42}}},
        {"kind 232 without a bit-5 shape fails", 232, {true, true}, {0x0010}, false, 0, {}},
        {"kind 227 takes the ordinary path", 227, {true}, {0x0020}, true, 0, {{0xFF, 0x83, 0, 0xFF}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DynDefaultObject o(k.kind, k.bones, k.shapes);
        PHY_st_DynamicsModel* m = PHY_fn_poNewDefaultDynamicsModel(&o.object);
        ASSERT_EQ(m != nullptr, k.made);
        // A case that expects no model has passed by now, and there is nothing to read or release.
        if (!m) continue;
        EXPECT_EQ(m->m_uwReferenceCount, 0);
        ASSERT_EQ(m->m_ucConfigCount, 1);
        const PHY_st_DynamicsConfig& c = m->m_pstConfigs[0];
        ASSERT_EQ(c.m_ucBodyCount, k.bodies);
        if (k.bodies) {
            EXPECT_EQ(PHY_fn_ucGetPoseSource(&c.m_pstBodies[0]), PHY_k_PoseObject);
            EXPECT_TRUE(c.m_pstBodies[0].m_ucFlags & PHY_k_BodyKinematic);
        }
        EXPECT_EQ(c.m_ucJointCount, 0);
        ASSERT_EQ(c.m_ucPartCount, k.parts.size());
        for (size_t i = 0; i < k.parts.size(); ++i) {
            EXPECT_EQ(c.m_pstParts[i].m_ucBodyIndex, k.parts[i].body) << i;
            EXPECT_EQ(c.m_pstParts[i].m_ucFlags, k.parts[i].flags) << i;
            EXPECT_EQ(c.m_pstParts[i].m_ucSourceIndex, k.parts[i].source) << i;
            EXPECT_EQ(c.m_pstParts[i].m_ucBoneIndex, k.parts[i].bone) << i;
            EXPECT_EQ(c.m_pstParts[i].m_fDensity, 1.0f);
        }
        // The model comes back with a count of 0, so a reference is taken before the release that
        // frees it.
        ++m->m_uwReferenceCount;
        PHY_fn_vReleaseDynamicsModel(m);
    }
}

// The first release takes the count from 2 to 1 and must leave the arrays alone, which is why the
// model may still be read after it. The second frees it, and from then on only the global is
// looked at.
TEST(DynamicsModels, ReleaseFreesOnlyAtTheLastReferenceAndForgetsTheDefault) {
    PHY_st_DynamicsModel* m = PHY_fn_poNewDynamicsModel(2);
    m->m_uwReferenceCount = 2;
    PHY_fn_vInitDynamicsArrays(&m->m_pstConfigs[1], 1, 1, 1);
    PHY_fn_vReleaseDynamicsModel(m);
    EXPECT_EQ(m->m_uwReferenceCount, 1);
    EXPECT_NE(m->m_pstConfigs[1].m_pstJoints, nullptr);
    // Storing the model as the default takes no reference. The last release therefore has to clear
    // the global, or it would point to freed memory.
    PHY_g_pstDefaultDynamicsModel = m;
    PHY_fn_vReleaseDynamicsModel(m);
    EXPECT_EQ(PHY_g_pstDefaultDynamicsModel, nullptr);
    PHY_fn_vReleaseDynamicsModel(nullptr);
}

// ---- The stored definition ----------------------------------------------------------------
std::vector<dynwrite::Config> DynSampleConfigs() {
    // The first configuration has one body and neither parts nor joints, so null arrays are
    // covered too. The second fills all three arrays and sets values unlike the defaults, which
    // the reader and compaction tests look for later.
    dynwrite::Config first = dynwrite::freeBody();
    first.flags = 1;
    dynwrite::Config second;
    second.bodies = {dynwrite::body(0x12), dynwrite::body(0x01), dynwrite::body(0x9E)};
    second.bodies[1].m_ucParent = 0;
    second.bodies[2].m_ucLinearDamping = 51;
    // The middle part has flags without bit 7 and is stored in the short form; the other two are
    // stored in full.
    second.parts = {dynwrite::part(0, 0x82, 4), dynwrite::part(2, 0x03, 9), dynwrite::part(1, 0x83, 1)};
    second.parts[0].m_fDensity = 2.5f;
    second.parts[0].m_ucBoneIndex = 17;
    second.joints = {dynwrite::joint(1, 0, 1), dynwrite::joint(6, 1, 7)};
    second.joints[1].m_afSpringAngles[2] = 45.0f;
    return {first, second};
}

TEST(DynamicsDefinitionReader, ReadsEveryFieldOfEveryConfiguration) {
    const std::vector<dynwrite::Config> configs = DynSampleConfigs();
    const std::vector<uint8_t> bytes = dynwrite::definition(configs);
    // The size is one byte for the number of configurations, then for each 4 bytes ahead of its
    // arrays. Bodies take 16 bytes, full parts 20, the short part 12 and joints 100. That is 1 +
    // 20 + 304 = 325 bytes.
    ASSERT_EQ(bytes.size(), 1u + (4 + 16) + (4 + 3 * 16 + 2 * 20 + 12 + 2 * 100));
    ByteReader r(bytes.data(), bytes.size());
    PHY_st_DynamicsObject* d = PHY_fn_pNewEmbeddedDynamicsRef(r);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(r.remaining(), 0u);
    PHY_st_DynamicsModel* m = d->m_pstModel;
    EXPECT_EQ(d->m_ucKind, PHY_k_DynamicsRigid);
    EXPECT_EQ(m->m_uwReferenceCount, 1) << "the embedded definition is held by its record";
    ASSERT_EQ(m->m_ucConfigCount, 2);
    EXPECT_EQ(m->m_pstConfigs[0].m_ucFlags, 1);
    for (size_t k = 0; k < configs.size(); ++k) {
        const PHY_st_DynamicsConfig& c = m->m_pstConfigs[k];
        ASSERT_EQ(c.m_ucBodyCount, configs[k].bodies.size());
        ASSERT_EQ(c.m_ucPartCount, configs[k].parts.size());
        ASSERT_EQ(c.m_ucJointCount, configs[k].joints.size());
        for (size_t i = 0; i < configs[k].bodies.size(); ++i) {
            PHY_st_BodyDef want = configs[k].bodies[i];
            // The spare byte is taken from the result, which leaves it out of the comparison while
            // every other byte must match.
            want.m_ucSpare = c.m_pstBodies[i].m_ucSpare;
            EXPECT_EQ(std::memcmp(&want, &c.m_pstBodies[i], sizeof want), 0) << k << " body " << i;
        }
        for (size_t i = 0; i < configs[k].joints.size(); ++i)
            EXPECT_EQ(std::memcmp(&configs[k].joints[i], &c.m_pstJoints[i], sizeof(PHY_st_JointDef)), 0) << i;
    }
    // Parts are checked field by field, since a short part gets values from the defaults that its
    // stored bytes do not hold.
    const PHY_st_PartDef* parts = m->m_pstConfigs[1].m_pstParts;
    EXPECT_EQ(parts[0].m_fDensity, 2.5f);
    EXPECT_EQ(parts[0].m_ucBoneIndex, 17);
    EXPECT_EQ(parts[1].m_ucFlags, 0x03) << "written without bit 7";
    EXPECT_EQ(parts[1].m_fDensity, 1.0f) << "a short part keeps its default density";
    EXPECT_EQ(parts[1].m_ucThree, 3);
    EXPECT_EQ(parts[2].m_ucSourceIndex, 1);
    // Releasing the record also gives up its reference to the model, so the model is not released
    // separately.
    PHY_fn_vReleaseDynamicsObject(d);
}

TEST(DynamicsDefinitionReader, RefusesEveryDamagedDefinitionWithAMessage) {
    for (const dynwrite::Damaged& bad : dynwrite::damagedDefinitions(DynSampleConfigs())) {
        // The capture lives for one damaged definition only, so a message from an earlier one
        // cannot satisfy this check.
        kit::DbgCapture capture;
        ByteReader r(bad.bytes.data(), bad.bytes.size());
        EXPECT_EQ(PHY_fn_pReadJointSet(r), nullptr) << bad.what;
        EXPECT_TRUE(capture.contains(DBG_k_Error, "Dynamics")) << bad.what;
        // Skipping gets a reader of its own, because the failed read may have moved the first one.
        ByteReader skipped(bad.bytes.data(), bad.bytes.size());
        EXPECT_FALSE(PHY_fn_bSkipJointSet(skipped)) << bad.what;
    }
    // Stepping over a whole definition ends where reading it ends.
    const std::vector<uint8_t> whole = dynwrite::definition(DynSampleConfigs());
    std::vector<uint8_t> followed = whole;
    // The extra byte makes the buffer one longer than the definition. Skipping must stop at offset
    // 325 of 326, so running to the end of the buffer would be noticed.
    followed.push_back(0xAB);
    ByteReader skipped(followed.data(), followed.size());
    EXPECT_TRUE(PHY_fn_bSkipJointSet(skipped));
    EXPECT_EQ(skipped.offset(), whole.size());
    // An empty definition is whole: a model without configurations.
    const uint8_t none[1] = {0};
    ByteReader r(none, 1);
    PHY_st_DynamicsModel* m = PHY_fn_pReadJointSet(r);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_ucConfigCount, 0);
    EXPECT_EQ(m->m_pstConfigs, nullptr);
    PHY_fn_vReleaseDynamicsModel(m);
}

// ---- Compaction ---------------------------------------------------------------------------------
PHY_st_DynamicsModel* g_pstDynModelHeld;   // a record's model pointer

// The relocation gets the address of the held pointer and not its value, so that it can write the
// new place back. The pointer is a global because the callback receives nothing but a number.
void DynModelRelocateAll(uint32_t) { PHY_fn_vRelocateDynamicsModelRef(&g_pstDynModelHeld); }

// The hole is taken before the model is read, and compacting through it lets the model and its
// arrays slide to lower addresses. Each must move by at least the size of the hole, and the values
// must then still be found through the repaired pointers.
bool DynModelCompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    const std::vector<uint8_t> bytes = dynwrite::definition(DynSampleConfigs());
    ByteReader r(bytes.data(), bytes.size());
    g_pstDynModelHeld = PHY_fn_pReadJointSet(r);
    KIT_CHECK(g_pstDynModelHeld != nullptr);
    if (!g_pstDynModelHeld) return false;
    // This reference stands for the record that would hold the model, and the release at the end
    // gives it back.
    ++g_pstDynModelHeld->m_uwReferenceCount;
    // The old addresses are kept as integers, since they are only compared and must not be
    // followed once the blocks have moved.
    const auto before = reinterpret_cast<uintptr_t>(g_pstDynModelHeld);
    const auto joints = reinterpret_cast<uintptr_t>(g_pstDynModelHeld->m_pstConfigs[1].m_pstJoints);
    PHY_st_DynamicsModel* small = reinterpret_cast<PHY_st_DynamicsModel*>(uintptr_t(0x1000));
    compactionkit::compactThroughHole(hole, DynModelRelocateAll);
    PHY_fn_vRelocateDynamicsModelRef(&small);
    MEM_g_stServices = MEM_k_stDefaultServices;
    // The pointer is read again after the compaction, because the callback has rewritten the
    // global.
    PHY_st_DynamicsModel* m = g_pstDynModelHeld;
    KIT_CHECK(before - reinterpret_cast<uintptr_t>(m) >= compactionkit::kCompactionHoleSize, "the model moved");
    KIT_CHECK(joints - reinterpret_cast<uintptr_t>(m->m_pstConfigs[1].m_pstJoints) >=
                  compactionkit::kCompactionHoleSize, "the joint array moved");
    KIT_CHECK(m->m_ucConfigCount == 2);
    KIT_CHECK(m->m_pstConfigs[1].m_pstBodies[2].m_ucLinearDamping == 51);
    KIT_CHECK(m->m_pstConfigs[1].m_pstParts[0].m_fDensity == 2.5f);
    KIT_CHECK(m->m_pstConfigs[1].m_pstJoints[1].m_afSpringAngles[2] == 45.0f);
    // The first configuration has no parts, and its null pointer must come through the relocation
    // as null.
    KIT_CHECK(m->m_pstConfigs[0].m_pstParts == nullptr);
    KIT_CHECK(small == reinterpret_cast<PHY_st_DynamicsModel*>(uintptr_t(0x1000)), "a small value is no pointer");
    PHY_fn_vReleaseDynamicsModel(m);
    return compactionkit::checksHeld();
}

TEST(DynamicsModelRelocation, AModelAndItsArraysMoveWithACompaction) {
    // The check compacts a heap and sets the global memory services, so it runs in a child process
    // where the other tests do not see these changes.
    KIT_EXPECT_PASSES_IN_CHILD(DynModelCompactAndCheck);
}

}  // namespace
