/*
 * Turns serialized dynamics definitions into models and creates the dynamics objects that refer to
 * them. A definition is a configuration count, then for each configuration four header bytes
 * followed by its bodies, parts and joints. The model is either read in place from the stream or
 * requested by key from the loader, which is given the address of the object's pointer field. The
 * reading and skipping functions walk the same layout, so a change of size in one must be made in
 * the other.
 */
#include "engine/simulation/physics/detail/PHY_DynamicsRecord.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_ForceField.h"

namespace {

// Body definition, 16 bytes: three bytes, one skipped, the two dampings,
// the five unsigned floats.
void dynrec_ReadBody(ByteReader& r, PHY_st_BodyDef* b) {
    b->m_ucFlags = r.u8();
    b->m_ucSourceIndex = r.u8();
    b->m_ucParent = r.u8();
    r.skip(1);
    b->m_ucLinearDamping = r.u8();
    b->m_ucAngularDamping = r.u8();
    // These are two bytes each, so the five of them and the six bytes before make up the 16 used
    // in the size check.
    for (uint16_t& v : b->m_auwValues) v = r.u16();
}

// Part definition, 12 bytes and 8 more when the flags have bit 7: three
// bytes, one skipped, a 32-bit word whose low byte is the bone, four
// skipped; then the density and the four trailing bytes.
void dynrec_ReadPart(ByteReader& r, PHY_st_PartDef* p) {
    p->m_ucBodyIndex = r.u8();
    p->m_ucFlags = r.u8();
    p->m_ucSourceIndex = r.u8();
    r.skip(1);
    // All four bytes are consumed but only the low one is kept: 0x00000105 gives bone 5.
    p->m_ucBoneIndex = static_cast<uint8_t>(r.u32());
    r.skip(4);
    // The short form ends here after 12 bytes, and the density and trailing fields are not written
    // by this function.
    if (!(p->m_ucFlags & PHY_k_PartFlagWritten)) return;
    p->m_fDensity = r.f32();
    p->m_ucThree = r.u8();
    r.bytes(p->m_aucSpare, sizeof(p->m_aucSpare));
}

void dynrec_ReadFloats(ByteReader& r, float* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = r.f32();
}

// Joint definition, 100 bytes in the record's own order.
void dynrec_ReadJoint(ByteReader& r, PHY_st_JointDef* j) {
    // The sizes add up as 4 + 12 + 36 + 12 + 12 + 4 + 12 + 8 = 100 bytes, the figure that both the
    // size check and the skip function rely on.
    j->m_ucKind = r.u8();
    j->m_ucFirstBody = r.u8();
    j->m_ucSecondBody = r.u8();
    j->m_ucAnchorBone = r.u8();
    for (uint16_t& h : j->m_auwLowLimit) h = r.u16();
    for (uint16_t& h : j->m_auwHighLimit) h = r.u16();
    // Fills the 3 by 3 frame row by row as nine consecutive floats.
    dynrec_ReadFloats(r, &j->m_afFrame[0][0], 9);
    dynrec_ReadFloats(r, j->m_afAnchorOffset, 3);
    dynrec_ReadFloats(r, j->m_afSpringAngles, 3);
    j->m_uwSpring = r.u16();
    j->m_uwMotorVelocity = r.u16();
    dynrec_ReadFloats(r, j->m_afDamperSaturation, 3);
    j->m_uwDamper = r.u16();
    j->m_uwDamping = r.u16();
    j->m_uwBreakForce = r.u16();
    j->m_uwBreakTorque = r.u16();
}

}  // namespace

// Returns a complete model or null, never a partly read one. A count of zero gives a model without
// configurations.
PHY_st_DynamicsModel* PHY_fn_pReadJointSet(ByteReader& r) {
    const uint8_t count = r.u8();
    if (!r.ok()) {
        DBG_fn_vError("Dynamics: a dynamics definition ends before its configuration count\n");
        return nullptr;
    }
    PHY_st_DynamicsModel* m = PHY_fn_poNewDynamicsModel(count);
    for (uint32_t k = 0; k < count && r.ok(); ++k) {
        // Separate declarators are evaluated from left to right, so the four bytes are read in
        // stream order. As arguments of one call their order would not be fixed.
        const uint8_t bodies = r.u8(), parts = r.u8(), joints = r.u8(), flags = r.u8();
        // Refuse before allocating: every element needs at least its bytes.
        if (!r.ok() || !r.has(size_t(bodies) * 16 + size_t(parts) * 12 + size_t(joints) * 100)) {
            // Leaving the loop is not enough, since the reader may still be in order; failing it
            // sends control to the error path below. Two bodies, three parts and one joint need 32
            // + 36 + 100 = 168 bytes. The longer part form is not in that minimum, so running out
            // there shows up in the later check.
            r.fail();
            break;
        }
        PHY_st_DynamicsConfig* c = &m->m_pstConfigs[k];
        PHY_fn_vInitDynamicsArrays(c, bodies, parts, joints);
        c->m_ucFlags = flags & PHY_k_ConfigFlag;
        for (uint32_t i = 0; i < bodies; ++i) dynrec_ReadBody(r, &c->m_pstBodies[i]);
        for (uint32_t i = 0; i < parts; ++i) dynrec_ReadPart(r, &c->m_pstParts[i]);
        for (uint32_t i = 0; i < joints; ++i) dynrec_ReadJoint(r, &c->m_pstJoints[i]);
    }
    if (!r.ok()) {
        DBG_fn_vError("Dynamics: a dynamics definition is cut short; it is skipped\n");
        // The release drops a reference, so one is taken first for it to drop.
        ++m->m_uwReferenceCount;
        PHY_fn_vReleaseDynamicsModel(m);
        return nullptr;
    }
    return m;
}

// Moves past a definition without allocating, and reports only whether the data lasted.
bool PHY_fn_bSkipJointSet(ByteReader& r) {
    const uint8_t count = r.u8();
    for (uint32_t k = 0; k < count && r.ok(); ++k) {
        const uint8_t bodies = r.u8(), parts = r.u8(), joints = r.u8();
        r.skip(1);
        r.skip(size_t(bodies) * 16);
        // Bodies and joints have fixed sizes and are skipped in one step, but a part's length
        // depends on its flags, so parts are walked singly.
        for (uint32_t i = 0; i < parts && r.ok(); ++i) {
            r.skip(1);
            const uint8_t flags = r.u8();
            // Two bytes are already consumed, so 10 more complete the 12-byte form and 18 the
            // 20-byte form.
            r.skip(10 + ((flags & PHY_k_PartFlagWritten) ? 8 : 0));
        }
        r.skip(size_t(joints) * 100);
    }
    return r.ok();
}

// A definition that cannot be read gives null, so no object is created without a model.
PHY_st_DynamicsObject* PHY_fn_pNewEmbeddedDynamicsRef(ByteReader& data) {
    PHY_st_DynamicsModel* model = PHY_fn_pReadJointSet(data);
    return model ? PHY_fn_poNewDynamicsObject(model) : nullptr;
}

void* PHY_fn_pLoadJointSetDefinition(int32_t entry, const LOA_st_LoadContext&) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(entry, PHY_k_JointSetType, "joint set", LOA_k_RecordCursors);
    if (!record.ok()) return nullptr;
    ByteReader& in = record.data();
    if (in.size() == 0) return nullptr;   // an empty entry: no definition
    PHY_st_DynamicsModel* model = PHY_fn_pReadJointSet(in);
    // The record is marked as read only after a complete model came out of it.
    if (model) LOA_fn_vRecordRead(record);
    return model;
}

// The object has to exist before the request because the loader is given the address of its zone
// field. If the request is refused, the object is released again.
PHY_st_DynamicsObject* PHY_fn_pNewZoneRef(uint32_t key, OBJ_cl_GameObject* object) {
    PHY_st_DynamicsObject* d = PHY_fn_poNewZoneDynamics(nullptr);
    if (!LOA_fn_bRequestLoad(key, LOA_k_AddReference, reinterpret_cast<uintptr_t>(object),
                             reinterpret_cast<void**>(&d->m_pstZone))) {
        PHY_fn_vReleaseDynamicsObject(d);
        return nullptr;
    }
    return d;
}

PHY_st_DynamicsObject* PHY_fn_pReadDynamicsRef(OBJ_cl_GameObject* object, ByteReader& keys) {
    const uint32_t key = keys.u32();
    // The key is taken from the stream before any test, so the reader has moved on even when null
    // is returned. All bits set means there is no dynamics.
    if (!keys.ok() || key == 0xFFFFFFFFu || !BIG_g_pstReader) return nullptr;
    const uint16_t type = BIG_fn_uwGetEntryType(key);
    if (type == PHY_k_DynamicsZoneType) return PHY_fn_pNewZoneRef(key, object);
    // Neither a zone nor a joint set (or not there at all): the object goes
    // without dynamics, and the key is named.
    if (!LOA_fn_bKeyIsOfType(key, PHY_k_JointSetType)) return nullptr;
    // Same pattern as for the zone, but the loader's target is the model field.
    PHY_st_DynamicsObject* d = PHY_fn_poNewDynamicsObject(nullptr);
    if (!LOA_fn_bRequestLoad(key, LOA_k_AddReference, reinterpret_cast<uintptr_t>(object),
                             reinterpret_cast<void**>(&d->m_pstModel))) {
        PHY_fn_vReleaseDynamicsObject(d);
        return nullptr;
    }
    return d;
}
