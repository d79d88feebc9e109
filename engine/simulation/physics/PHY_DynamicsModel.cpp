/*
 * Builds, edits, shares and frees dynamics models. A model owns an array of configurations, and
 * each configuration owns separate arrays of body, part and joint definitions, where parts and
 * joints name bodies by index. Inserting or removing an element reallocates its array, so pointers
 * obtained earlier go stale, and removing or swapping bodies can renumber the indices that refer
 * to them. A model can also be derived from an object's skeleton and flagged shapes. Models are
 * reference counted, and the last release frees everything they own.
 */
#include "engine/simulation/physics/detail/PHY_DynamicsModel.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_Half.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"

// PHY_fn_vReleaseDynamicsModel resets this when the model it names is freed, so the pointer does
// not outlast it.
PHY_st_DynamicsModel* PHY_g_pstDefaultDynamicsModel = nullptr;

namespace {

// Configuration, body, part and joint counts are stored in single bytes, so 255 is the most any of
// them can hold.
constexpr uint32_t dynmodel_kMaxCount = 255;

// Object kinds whose default model counts only shapes flagged for them.
bool dynmodel_IsShapeKind(uint8_t kind) {
    return kind == 224 || kind == 225 || kind == 226 || kind == 228 || kind == 229 || kind == 230 || kind == 232;
}

// Shape-entry flags the default model reads.
constexpr uint16_t dynmodel_kShapeFollowsBone = 0x0008;   // bit 3
constexpr uint16_t dynmodel_kShapeSimulated = 0x0010;     // bit 4
constexpr uint16_t dynmodel_kShapeKindSimulated = 0x0020; // bit 5

// Reallocates an array of `count` elements of `size` bytes to `newCount`,
// opening (grow) or closing (shrink) a gap at `at`. Answers the new block,
// null when it became empty.
void* dynmodel_Resize(void* array, uint32_t count, uint32_t size, uint32_t at, bool grow) {
    // Shrinking needs a count of at least 1, since 0 - 1 would wrap to a huge size; the remove
    // functions return early on an empty array.
    const uint32_t newCount = grow ? count + 1 : count - 1;
    if (newCount == 0) {
        if (array) MEM_fn_vFree(array);
        return nullptr;
    }
    auto* fresh = static_cast<uint8_t*>(MEM_fn_pvAlloc(newCount * size));
    const auto* old = static_cast<const uint8_t*>(array);
    if (old) {
        // With 3 elements and at = 1, growing copies element 0, then moves 1 and 2 to places 2 and
        // 3; shrinking copies element 0, then moves 2 to place 1. Growing at the end makes the
        // second copy zero bytes long.
        std::memcpy(fresh, old, at * size);
        if (grow) std::memcpy(fresh + (at + 1) * size, old + at * size, (count - at) * size);
        else std::memcpy(fresh + at * size, old + (at + 1) * size, (count - at - 1) * size);
        MEM_fn_vFree(array);
    }
    if (grow) std::memset(fresh + at * size, 0, size);
    return fresh;
}

// A count of 0 gives a null array, so a null pointer and a zero count go together throughout a
// configuration.
template <class T> T* dynmodel_NewArray(uint32_t count, void (*init)(T*)) {
    if (!count) return nullptr;
    T* a = static_cast<T*>(MEM_fn_pvAlloc(count * uint32_t(sizeof(T))));
    // The body and part defaults assign fields one by one; the zero fill gives whatever they leave
    // out, padding included, a fixed value.
    std::memset(static_cast<void*>(a), 0, count * sizeof(T));
    for (uint32_t i = 0; i < count; ++i) init(&a[i]);
    return a;
}

// Body values use this 16-bit format while joint values are halves, so a raw word must not be
// copied from one to the other.
uint16_t dynmodel_UFloat(float value) {
    uint16_t w = 0;
    MATH_fn_vFloatToUFloat16(&w, value);
    return w;
}

// The low and high limits are absent because they are stored as halves and have no float array to
// point at. They answer null here like an unknown selector, so callers must handle them first.
float* dynmodel_FloatVector(PHY_st_JointDef* j, PHY_en_JointVector which) {
    switch (which) {
    case PHY_k_JointFrameRow0: return j->m_afFrame[0];
    case PHY_k_JointFrameRow1: return j->m_afFrame[1];
    case PHY_k_JointFrameRow2: return j->m_afFrame[2];
    case PHY_k_JointAnchorOffset: return j->m_afAnchorOffset;
    case PHY_k_JointSpringAngles: return j->m_afSpringAngles;
    case PHY_k_JointDamperSaturation: return j->m_afDamperSaturation;
    default: return nullptr;
    }
}

// Null for an unknown selector, which the getter turns into 0 and the setter into no change.
uint16_t* dynmodel_Half(PHY_st_JointDef* j, PHY_en_JointHalf which) {
    switch (which) {
    case PHY_k_JointSpring: return &j->m_uwSpring;
    case PHY_k_JointMotorVelocity: return &j->m_uwMotorVelocity;
    case PHY_k_JointDamper: return &j->m_uwDamper;
    case PHY_k_JointDamping: return &j->m_uwDamping;
    case PHY_k_JointBreakForce: return &j->m_uwBreakForce;
    case PHY_k_JointBreakTorque: return &j->m_uwBreakTorque;
    default: return nullptr;
    }
}

}  // namespace

// ---- Values ----------------------------------------------------------------------
int32_t PHY_fn_lJointKindToType(uint8_t kind) {
    static constexpr int32_t types[PHY_k_JointKindCount] = {3, 1, 2, 0, 4, 6, 8};
    // The top bit is not part of the kind: 0x83 is reduced to 3 and answers type 0. Since 0 is a
    // valid type, a kind outside the table answers -1.
    kind &= 0x7F;
    return kind < PHY_k_JointKindCount ? types[kind] : -1;
}

void PHY_fn_vVec3ToHalf3(uint16_t* halves, const MATH_st_Vector* v) {
    halves[0] = PHY_fn_uwFloatToHalf(v->x);
    halves[1] = PHY_fn_uwFloatToHalf(v->y);
    halves[2] = PHY_fn_uwFloatToHalf(v->z);
}

void PHY_fn_vHalf3ToVec3(MATH_st_Vector* v, const uint16_t* halves) {
    v->x = PHY_fn_fHalfToFloat(halves[0]);
    v->y = PHY_fn_fHalfToFloat(halves[1]);
    v->z = PHY_fn_fHalfToFloat(halves[2]);
}

// ---- Defaults ---------------------------------------------------------------------
void PHY_fn_vDefaultBodyDef(PHY_st_BodyDef* b) {
    // A new body starts kinematic; PHY_fn_vAddShapeBody takes that bit away again for the bodies
    // it adds.
    b->m_ucFlags = PHY_k_BodyKinematic | PHY_k_BodyKeep;
    b->m_ucSourceIndex = 0;
    b->m_ucParent = 0;
    b->m_ucLinearDamping = 0;
    b->m_ucAngularDamping = 0;
    b->m_auwValues[PHY_k_BodyValueUnused] = dynmodel_UFloat(100.0f);
    // Written as a raw bit pattern, not converted from a number like its neighbours.
    b->m_auwValues[PHY_k_BodyMaxAngularVelocity] = 0xFFFF;
    b->m_auwValues[PHY_k_BodySleepLinearVelocity] = dynmodel_UFloat(0.14f);
    b->m_auwValues[PHY_k_BodySleepAngularVelocity] = dynmodel_UFloat(0.14f);
    b->m_auwValues[PHY_k_BodyValueLast] = 0;
}

void PHY_fn_vDefaultPartDef(PHY_st_PartDef* p) {
    // A new part belongs to the first body until its index is set, even if the configuration has
    // no bodies.
    p->m_ucBodyIndex = 0;
    p->m_ucFlags = PHY_k_PartFlagWritten | PHY_k_PartFlagCopied;
    p->m_ucSourceIndex = 0;
    // PHY_fn_poNewDefaultDynamicsModel leaves this value on shapes that do not follow a bone.
    p->m_ucBoneIndex = 0xFF;
    p->m_fDensity = 1.0f;
    p->m_ucThree = 3;
}

void PHY_fn_vDefaultJointDef(PHY_st_JointDef* j) {
    std::memset(j, 0, sizeof(*j));
    const MATH_st_Vector low{-1000.0f, -1000.0f, -1000.0f}, high{1000.0f, 1000.0f, 1000.0f};
    PHY_fn_vVec3ToHalf3(j->m_auwLowLimit, &low);
    PHY_fn_vVec3ToHalf3(j->m_auwHighLimit, &high);
    // The rows are unit length, perpendicular and of determinant 1, so the default frame is a pure
    // rotation, a quarter turn about y.
    static constexpr float rows[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    std::memcpy(j->m_afFrame, rows, sizeof(rows));
    // The largest float is far above 65504, the largest finite half, so the stored word is the
    // conversion's overflow result and does not read back as the same number.
    j->m_uwBreakForce = j->m_uwBreakTorque = PHY_fn_uwFloatToHalf(3.4028235e38f);
}

// ---- Models and configurations ---------------------------------------------------
PHY_st_DynamicsModel* PHY_fn_poNewDynamicsModel(uint8_t count) {
    // The new model has a reference count of 0; whoever keeps it must add a reference.
    auto* m = static_cast<PHY_st_DynamicsModel*>(MEM_fn_pvAlloc(sizeof(PHY_st_DynamicsModel)));
    std::memset(m, 0, sizeof(*m));
    m->m_ucConfigCount = count;
    if (count) {
        const uint32_t bytes = count * uint32_t(sizeof(PHY_st_DynamicsConfig));
        m->m_pstConfigs = static_cast<PHY_st_DynamicsConfig*>(MEM_fn_pvAlloc(bytes));
        // All zero is a valid empty configuration, with null arrays and zero counts, which
        // PHY_fn_vInitDynamicsArrays relies on when it frees the old arrays first.
        std::memset(m->m_pstConfigs, 0, bytes);
    }
    return m;
}

PHY_st_DynamicsConfig* PHY_fn_pstAddDynamicsConfig(PHY_st_DynamicsModel* m) {
    if (!m || m->m_ucConfigCount >= dynmodel_kMaxCount) return nullptr;
    // The whole array moves to a new block, so configuration pointers taken before this call are
    // no longer valid. The added configuration is zeroed, not filled with defaults.
    m->m_pstConfigs = static_cast<PHY_st_DynamicsConfig*>(dynmodel_Resize(
        m->m_pstConfigs, m->m_ucConfigCount, sizeof(PHY_st_DynamicsConfig), m->m_ucConfigCount, true));
    return &m->m_pstConfigs[m->m_ucConfigCount++];
}

// Frees what the configuration owns but not the configuration itself. Pointers and counts are
// reset together, so a second call finds nothing left to free.
void PHY_fn_vFreeDynamicsArrays(PHY_st_DynamicsConfig* c) {
    if (c->m_pstBodies) MEM_fn_vFree(c->m_pstBodies);
    if (c->m_pstParts) MEM_fn_vFree(c->m_pstParts);
    if (c->m_pstJoints) MEM_fn_vFree(c->m_pstJoints);
    c->m_pstBodies = nullptr;
    c->m_pstParts = nullptr;
    c->m_pstJoints = nullptr;
    c->m_ucBodyCount = c->m_ucPartCount = c->m_ucJointCount = 0;
    c->m_ucFlags &= uint8_t(~PHY_k_ConfigFlag);
}

// Old arrays are freed first, so the configuration must be zeroed or previously set up; stray
// pointers would be passed to the allocator. Each new element gets its defaults.
void PHY_fn_vInitDynamicsArrays(PHY_st_DynamicsConfig* c, uint8_t bodies, uint8_t parts, uint8_t joints) {
    PHY_fn_vFreeDynamicsArrays(c);
    c->m_ucBodyCount = bodies;
    c->m_ucPartCount = parts;
    c->m_ucJointCount = joints;
    c->m_ucFlags = 0;
    c->m_pstBodies = dynmodel_NewArray<PHY_st_BodyDef>(bodies, PHY_fn_vDefaultBodyDef);
    c->m_pstParts = dynmodel_NewArray<PHY_st_PartDef>(parts, PHY_fn_vDefaultPartDef);
    c->m_pstJoints = dynmodel_NewArray<PHY_st_JointDef>(joints, PHY_fn_vDefaultJointDef);
}

void PHY_fn_vReleaseDynamicsModel(PHY_st_DynamicsModel* m) {
    if (!m) return;
    // A count of 2 drops to 1 and the model lives on; 1 drops to 0 and it is freed. A model that
    // was not referenced at all stays at 0 and is freed too.
    if (m->m_uwReferenceCount) --m->m_uwReferenceCount;
    if (m->m_uwReferenceCount) return;
    // The address is withdrawn before the memory goes, so neither the default pointer nor the
    // reader can hand out a freed model.
    if (m == PHY_g_pstDefaultDynamicsModel) PHY_g_pstDefaultDynamicsModel = nullptr;
    else if (BIG_g_pstReader) LOA_fn_bForgetAddress(m, BIG_g_pstReader);
    for (uint32_t i = 0; i < m->m_ucConfigCount; ++i) PHY_fn_vFreeDynamicsArrays(&m->m_pstConfigs[i]);
    if (m->m_pstConfigs) MEM_fn_vFree(m->m_pstConfigs);
    MEM_fn_vFree(m);
}

// Turns bones and flagged shapes into parts of a single configuration, in two passes: count, then
// fill. Null means there was nothing to simulate or too much for one configuration. The model
// comes back with no references, and it is not stored in the default pointer here.
PHY_st_DynamicsModel* PHY_fn_poNewDefaultDynamicsModel(OBJ_cl_GameObject* o) {
    if (!o) return nullptr;
    PHY_st_DynamicsModel* m = PHY_fn_poNewDynamicsModel(0);
    // Bones: every non-null entry of the skeleton's table.
    const COL_st_CollisionModel* skeleton = nullptr;
    if ((o->m_ulIdentity & OBJ_k_Id_CollisionObject) && o->m_pstCollisionObject)
        skeleton = o->m_pstCollisionObject->pstModel;
    const PHY_st_ShapeSet* shapes = nullptr;
    if ((o->m_ulIdentity & OBJ_k_Id_ShapeSet) && (o->m_ulIdentity & OBJ_k_Id_Extended) && o->m_pstExtended)
        shapes = o->m_pstExtended->pstShapeSet;
    const bool kindPath = dynmodel_IsShapeKind(o->m_ucKind);
    // The kind picks which flag makes a shape count: bit 5 for the listed kinds, bit 4 for others.
    // The listed kinds also ignore the skeleton's bones.
    const uint16_t shapeBit = kindPath ? dynmodel_kShapeKindSimulated : dynmodel_kShapeSimulated;

    uint32_t bones = 0, counted = 0;
    bool body = false;
    if (!kindPath && skeleton && skeleton->m_ppvEntries)
        for (uint32_t i = 0; i < skeleton->m_uwEntryCount; ++i) bones += skeleton->m_ppvEntries[i] != nullptr;
    const uint32_t shapeCount = shapes ? shapes->m_ucShapeCount : 0;
    for (uint32_t i = 0; i < shapeCount; ++i) {
        const COL_st_Primitive* s = shapes->m_ppstShapes[i];
        if (!s || !(s->m_uwFlags & shapeBit)) continue;
        ++counted;
        // One counted shape that follows a bone is enough to give the configuration a body; bones
        // alone do not.
        if (s->m_uwFlags & dynmodel_kShapeFollowsBone) body = true;
    }
    // One configuration holds at most 255 parts.
    if ((bones == 0 && counted == 0) || bones + counted > dynmodel_kMaxCount) {
        // Raised to 1 so that the release brings it back to 0 and frees the empty model. For
        // example, 200 bones and 56 shapes make 256 parts, which would become 0 in a byte.
        ++m->m_uwReferenceCount;
        PHY_fn_vReleaseDynamicsModel(m);
        return nullptr;
    }
    PHY_st_DynamicsConfig* c = PHY_fn_pstAddDynamicsConfig(m);
    // The part array is sized from the counting pass. The loops below must apply the same tests as
    // that pass, or p would run past the end or leave default parts behind.
    PHY_fn_vInitDynamicsArrays(c, body ? 1 : 0, uint8_t(bones + counted), 0);
    if (body) PHY_fn_vSetPoseSource(&c->m_pstBodies[0], PHY_k_PoseObject);   // kinematic bit kept from the default
    // Without a body, each part is marked as having none, in place of the default index 0.
    const uint8_t bodyIndex = body ? 0 : PHY_k_NoBody;
    uint32_t p = 0;
    if (bones)
        for (uint32_t i = 0; i < skeleton->m_uwEntryCount; ++i) {
            if (!skeleton->m_ppvEntries[i]) continue;
            PHY_st_PartDef& part = c->m_pstParts[p++];
            part.m_ucFlags = PHY_k_PartFlagWritten | PHY_k_PartFlagCopied | PHY_k_PartFlagBone;
            // For a bone part the source is the entry's place in the skeleton table, so null
            // entries are skipped without closing up the numbers.
            part.m_ucSourceIndex = uint8_t(i);
            part.m_ucBodyIndex = bodyIndex;
        }
    for (uint32_t i = 0; i < shapeCount; ++i) {
        const COL_st_Primitive* s = shapes->m_ppstShapes[i];
        if (!s || !(s->m_uwFlags & shapeBit)) continue;
        PHY_st_PartDef& part = c->m_pstParts[p++];
        part.m_ucSourceIndex = uint8_t(i);
        part.m_ucBodyIndex = bodyIndex;
        if (s->m_uwFlags & dynmodel_kShapeFollowsBone) {
            // Shapes that do not follow a bone keep the default bone index and flags. For those
            // that do, only objects outside the listed kinds lose the copied flag.
            part.m_ucBoneIndex = s->m_ucBone;
            if (!kindPath) part.m_ucFlags = PHY_k_PartFlagWritten;
        }
    }
    return m;
}

// ---- Editing ---------------------------------------------------------------------
PHY_st_BodyDef* PHY_fn_pInsertBodyDef(PHY_st_DynamicsConfig* c, uint32_t index) {
    if (c->m_ucBodyCount >= dynmodel_kMaxCount) return nullptr;
    // An index past the end appends. Body indices in parts and joints are left alone, so only an
    // insertion at the end keeps each of them on the body it named.
    if (index > c->m_ucBodyCount) index = c->m_ucBodyCount;
    c->m_pstBodies = static_cast<PHY_st_BodyDef*>(
        dynmodel_Resize(c->m_pstBodies, c->m_ucBodyCount, sizeof(PHY_st_BodyDef), index, true));
    // Raised after the resize, which needs the old count to know how much to copy.
    ++c->m_ucBodyCount;
    PHY_fn_vDefaultBodyDef(&c->m_pstBodies[index]);
    return &c->m_pstBodies[index];
}

// With fix set, parts and joints of the removed body go too and higher body indices close up by
// one. Without it they keep their old numbers, and the caller has to deal with them.
void PHY_fn_vRemoveBodyDef(PHY_st_DynamicsConfig* c, uint32_t index, bool fix) {
    if (c->m_ucBodyCount == 0) return;
    // An index past the end removes the last body; the clamped value is also what the fixes below
    // compare against.
    if (index >= c->m_ucBodyCount) index = c->m_ucBodyCount - 1u;
    c->m_pstBodies = static_cast<PHY_st_BodyDef*>(
        dynmodel_Resize(c->m_pstBodies, c->m_ucBodyCount, sizeof(PHY_st_BodyDef), index, false));
    --c->m_ucBodyCount;
    if (!fix) return;
    // Walk backwards so that removals do not skip an element.
    for (uint32_t i = c->m_ucPartCount; i-- > 0;) {
        // When body 1 is removed, parts on bodies 0, 1 and 2 become 0, removed and 1, while the
        // two special markers stay as they are. The reference points into the array that
        // PHY_fn_vRemovePartDef replaces, so it is not used after that call.
        uint8_t& b = c->m_pstParts[i].m_ucBodyIndex;
        if (b == index) PHY_fn_vRemovePartDef(c, i);
        else if (b > index && b != PHY_k_NoBody && b != PHY_k_PartKindTwoBody) --b;
    }
    for (uint32_t i = c->m_ucJointCount; i-- > 0;) {
        PHY_st_JointDef& j = c->m_pstJoints[i];
        // A joint needs both its bodies, so losing either end removes it. The continue matters:
        // the removal replaces the joint array, and j must not be touched afterwards. Removing
        // body 1 turns a joint between 2 and 3 into one between 1 and 2.
        if (j.m_ucFirstBody == index || j.m_ucSecondBody == index) {
            PHY_fn_vRemoveJointDef(c, i);
            continue;
        }
        if (j.m_ucFirstBody > index) --j.m_ucFirstBody;
        if (j.m_ucSecondBody > index) --j.m_ucSecondBody;
    }
}

void PHY_fn_vSwapBodyDefs(PHY_st_DynamicsConfig* c, uint32_t index, bool up, bool fix) {
    if (index >= c->m_ucBodyCount) return;
    // The first body cannot move up nor the last one down; such a call changes nothing.
    if (up ? index == 0 : index + 1 >= c->m_ucBodyCount) return;
    const uint32_t other = up ? index - 1 : index + 1;
    const PHY_st_BodyDef held = c->m_pstBodies[index];
    c->m_pstBodies[index] = c->m_pstBodies[other];
    c->m_pstBodies[other] = held;
    if (!fix) return;
    // The else keeps a value from being exchanged twice: without it, an index just changed to
    // other would be changed straight back.
    auto swap = [index, other](uint8_t& v) {
        if (v == index) v = uint8_t(other);
        else if (v == other) v = uint8_t(index);
    };
    for (uint32_t i = 0; i < c->m_ucPartCount; ++i) swap(c->m_pstParts[i].m_ucBodyIndex);
    for (uint32_t i = 0; i < c->m_ucJointCount; ++i) {
        swap(c->m_pstJoints[i].m_ucFirstBody);
        swap(c->m_pstJoints[i].m_ucSecondBody);
    }
}

// PHY_fn_vSnapPartShapes pairs parts with instances by position, so editing the parts of a
// configuration already in use puts the two out of step.
PHY_st_PartDef* PHY_fn_pInsertPartDef(PHY_st_DynamicsConfig* c, uint32_t index) {
    if (c->m_ucPartCount >= dynmodel_kMaxCount) return nullptr;
    if (index > c->m_ucPartCount) index = c->m_ucPartCount;
    c->m_pstParts = static_cast<PHY_st_PartDef*>(
        dynmodel_Resize(c->m_pstParts, c->m_ucPartCount, sizeof(PHY_st_PartDef), index, true));
    ++c->m_ucPartCount;
    PHY_fn_vDefaultPartDef(&c->m_pstParts[index]);
    return &c->m_pstParts[index];
}

void PHY_fn_vRemovePartDef(PHY_st_DynamicsConfig* c, uint32_t index) {
    if (c->m_ucPartCount == 0) return;
    // An index past the end removes the last part. The empty case has returned above, so the
    // subtraction cannot go below zero.
    if (index >= c->m_ucPartCount) index = c->m_ucPartCount - 1u;
    c->m_pstParts = static_cast<PHY_st_PartDef*>(
        dynmodel_Resize(c->m_pstParts, c->m_ucPartCount, sizeof(PHY_st_PartDef), index, false));
    --c->m_ucPartCount;
}

PHY_st_JointDef* PHY_fn_pInsertJointDef(PHY_st_DynamicsConfig* c, uint32_t index) {
    if (c->m_ucJointCount >= dynmodel_kMaxCount) return nullptr;
    if (index > c->m_ucJointCount) index = c->m_ucJointCount;
    c->m_pstJoints = static_cast<PHY_st_JointDef*>(
        dynmodel_Resize(c->m_pstJoints, c->m_ucJointCount, sizeof(PHY_st_JointDef), index, true));
    ++c->m_ucJointCount;
    // Replaces the zero fill, under which the joint would have a null frame and zero limits and
    // break values.
    PHY_fn_vDefaultJointDef(&c->m_pstJoints[index]);
    return &c->m_pstJoints[index];
}

void PHY_fn_vRemoveJointDef(PHY_st_DynamicsConfig* c, uint32_t index) {
    if (c->m_ucJointCount == 0) return;
    // Past the end means the last joint, as with bodies and parts; the joints behind the gap move
    // down by one.
    if (index >= c->m_ucJointCount) index = c->m_ucJointCount - 1u;
    c->m_pstJoints = static_cast<PHY_st_JointDef*>(
        dynmodel_Resize(c->m_pstJoints, c->m_ucJointCount, sizeof(PHY_st_JointDef), index, false));
    --c->m_ucJointCount;
}

void PHY_fn_vAddShapeBody(PHY_st_DynamicsConfig* c, uint8_t shape) {
    // Both limits are checked before anything changes, so neither insertion can answer null and no
    // body is left without its part.
    if (c->m_ucBodyCount >= dynmodel_kMaxCount || c->m_ucPartCount >= dynmodel_kMaxCount) return;
    // Taken before the insertion raises the count, so it is the index the new body will have.
    const uint8_t bodyIndex = c->m_ucBodyCount;
    PHY_st_BodyDef* b = PHY_fn_pInsertBodyDef(c, bodyIndex);
    // Clears the kinematic bit and the old pose source and keeps the rest. 0x08 is 2 << 2, which
    // is source 2 in the packing PHY_fn_vSetPoseSource uses.
    b->m_ucFlags = uint8_t((b->m_ucFlags & ~(PHY_k_BodyKinematic | PHY_k_BodyPoseSourceMask)) | 0x08);
    b->m_ucSourceIndex = shape;
    PHY_st_PartDef* p = PHY_fn_pInsertPartDef(c, c->m_ucPartCount);
    PHY_fn_vSetPartKind(p, PHY_k_PartShape);
    p->m_ucSourceIndex = shape;
    p->m_ucBodyIndex = bodyIndex;
}

// ---- Accessors ---------------------------------------------------------------------
PHY_st_DynamicsConfig* PHY_fn_pstGetDynamicsConfig(const PHY_st_DynamicsModel* m, uint32_t i) {
    // Answers null for a null model as well as a bad index, so lookups can be nested and checked
    // once at the end. The pointer leads into the array and lasts until the array is next resized.
    return m && i < m->m_ucConfigCount ? &m->m_pstConfigs[i] : nullptr;
}
PHY_st_BodyDef* PHY_fn_pstGetBodyDef(const PHY_st_DynamicsConfig* c, uint32_t i) {
    return c && i < c->m_ucBodyCount ? &c->m_pstBodies[i] : nullptr;
}
PHY_st_PartDef* PHY_fn_pstGetPartDef(const PHY_st_DynamicsConfig* c, uint32_t i) {
    return c && i < c->m_ucPartCount ? &c->m_pstParts[i] : nullptr;
}
PHY_st_JointDef* PHY_fn_pstGetJointDef(const PHY_st_DynamicsConfig* c, uint32_t i) {
    return c && i < c->m_ucJointCount ? &c->m_pstJoints[i] : nullptr;
}

// The two-body kind is stored in the body index, not in the flags, so it is tested first and
// overrides the bone flag.
uint8_t PHY_fn_ucGetPartKind(const PHY_st_PartDef* p) {
    if (p->m_ucBodyIndex == PHY_k_PartKindTwoBody) return PHY_k_PartOther;
    return p->m_ucFlags & PHY_k_PartFlagBone;
}

// Choosing PHY_k_PartOther overwrites the body index. Choosing another kind later changes only the
// flag, so the caller must also set a real body index to leave the two-body kind.
void PHY_fn_vSetPartKind(PHY_st_PartDef* p, uint8_t kind) {
    if (kind == PHY_k_PartOther) p->m_ucBodyIndex = PHY_k_PartKindTwoBody;
    else p->m_ucFlags = uint8_t((p->m_ucFlags & ~PHY_k_PartFlagBone) | (kind & PHY_k_PartFlagBone));
}

uint8_t PHY_fn_ucGetPoseSource(const PHY_st_BodyDef* b) { return (b->m_ucFlags & PHY_k_BodyPoseSourceMask) >> 2; }

void PHY_fn_vSetPoseSource(PHY_st_BodyDef* b, uint8_t source) {
    // The shifted source is masked, so a value too large for its field cannot spill into the other
    // flags.
    b->m_ucFlags = uint8_t((b->m_ucFlags & ~PHY_k_BodyPoseSourceMask) | ((source << 2) & PHY_k_BodyPoseSourceMask));
}

// A selector past the last value answers 0, and the setter below ignores it, so neither reaches
// outside the array.
float PHY_fn_fGetBodyValue(const PHY_st_BodyDef* b, PHY_en_BodyValue which) {
    return which <= PHY_k_BodyValueLast ? MATH_fn_fUFloat16ToFloat(b->m_auwValues[which]) : 0.0f;
}

void PHY_fn_vSetBodyValue(PHY_st_BodyDef* b, PHY_en_BodyValue which, float value) {
    // The value is squeezed into 16 bits, so reading it back may give a slightly different number.
    if (which <= PHY_k_BodyValueLast) b->m_auwValues[which] = dynmodel_UFloat(value);
}

// The factor is 1/255, which maps the byte onto 0 to 1: 255 reads as 1 and 51 as about 0.2.
float PHY_fn_fGetLinearDamping(const PHY_st_BodyDef* b) { return b->m_ucLinearDamping * 0.003921569f; }
float PHY_fn_fGetAngularDamping(const PHY_st_BodyDef* b) { return b->m_ucAngularDamping * 0.003921569f; }

void PHY_fn_vGetJointVector(const PHY_st_JointDef* j, PHY_en_JointVector which, MATH_st_Vector* out) {
    // The const is dropped only to share the selector function with the setter; nothing is written
    // through this pointer.
    auto* jj = const_cast<PHY_st_JointDef*>(j);
    // The limits go first because they need converting from halves and dynmodel_FloatVector
    // answers null for them. A selector neither path knows gives a zero vector.
    if (which == PHY_k_JointLowLimit) return PHY_fn_vHalf3ToVec3(out, j->m_auwLowLimit);
    if (which == PHY_k_JointHighLimit) return PHY_fn_vHalf3ToVec3(out, j->m_auwHighLimit);
    if (const float* f = dynmodel_FloatVector(jj, which)) *out = {f[0], f[1], f[2]};
    else *out = {0.0f, 0.0f, 0.0f};
}

// Mirrors the getter: limits are rounded to halves, the other vectors are stored as full floats,
// and an unknown selector changes nothing.
void PHY_fn_vSetJointVector(PHY_st_JointDef* j, PHY_en_JointVector which, const MATH_st_Vector* v) {
    if (which == PHY_k_JointLowLimit) return PHY_fn_vVec3ToHalf3(j->m_auwLowLimit, v);
    if (which == PHY_k_JointHighLimit) return PHY_fn_vVec3ToHalf3(j->m_auwHighLimit, v);
    if (float* f = dynmodel_FloatVector(j, which)) f[0] = v->x, f[1] = v->y, f[2] = v->z;
}

float PHY_fn_fGetJointHalf(const PHY_st_JointDef* j, PHY_en_JointHalf which) {
    const uint16_t* h = dynmodel_Half(const_cast<PHY_st_JointDef*>(j), which);
    return h ? PHY_fn_fHalfToFloat(*h) : 0.0f;
}

void PHY_fn_vSetJointHalf(PHY_st_JointDef* j, PHY_en_JointHalf which, float value) {
    // An unknown selector is ignored; a known one stores the value rounded to a half.
    if (uint16_t* h = dynmodel_Half(j, which)) *h = PHY_fn_uwFloatToHalf(value);
}

// ---- Relocation --------------------------------------------------------------------
void PHY_fn_vRelocateDynamicsModel(PHY_st_DynamicsModel* m) {
    // If the relocation is refused, no pointer inside the model is touched.
    if (!m || !MEM_fn_bBeginRelocation(m)) return;
    // The array's own address must be corrected before the loop reaches the configurations through
    // it.
    MEM_fn_vRelocate(m->m_pstConfigs);
    for (uint32_t i = 0; i < m->m_ucConfigCount; ++i) {
        PHY_st_DynamicsConfig& c = m->m_pstConfigs[i];
        MEM_fn_vRelocate(c.m_pstBodies);
        MEM_fn_vRelocate(c.m_pstParts);
        MEM_fn_vRelocate(c.m_pstJoints);
    }
}

void PHY_fn_vRelocateDynamicsModelRef(PHY_st_DynamicsModel** slot) {
    // Small values, null among them, are handles and not addresses, so they are left as they are.
    if (reinterpret_cast<uintptr_t>(*slot) <= MEM_k_SmallHandleLimit) return;
    // The slot is corrected first, because the model's contents can only be reached through its
    // new address.
    MEM_fn_vRelocate(*slot);
    PHY_fn_vRelocateDynamicsModel(*slot);
}
