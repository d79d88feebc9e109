// Verlet soft objects built by AI code (VRL): a chain hanging from a point,
// a sheet hanging from its top edge and a chain along a run of bones, and
// their force records, particles and settings.
//
// An entry is a byte index of the pool; 0x80 and above name no entry, and
// a free entry is refused too, so that nothing writes into arrays it does
// not hold. The builders answer 254 when the pool is full.
#include <cstdint>
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesPHY.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"

namespace {

using namespace phyn;

constexpr uint8_t vrln_kNone = VRL_k_ListEnd;
// The two constraint slots of every particle: its link along the chain or
// down the sheet's column, and its link across to the next row.
constexpr uint8_t vrln_kSlots = 2;
// Pinned at the top: the integration leaves the particle where it is.
constexpr uint8_t vrln_kTopKeep = 0xD0, vrln_kTopSet = 0x50;
// A free particle of a chain (force record 0 acts on it) and of a sheet (records 0 and 1).
constexpr uint8_t vrln_kChainKeep = 0xC9, vrln_kChainSet = 0x09;
constexpr uint8_t vrln_kSheetKeep = 0x8B, vrln_kSheetSet = 0x0B;
constexpr uint8_t vrln_kFlagBothSlots = 0x40;

// An entry that holds particles.
VRL_st_SoftObject* vrln_Entry(AI_Word w) {
    const uint8_t index = AI_fn_ucWordByte(w);
    if (index >= VRL_k_ObjectCount) return nullptr;
    VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(index);
    return o && o->m_ucParticleCount && o->m_pstParticles ? o : nullptr;
}

VRL_st_Force* vrln_Force(AI_Word entry, AI_Word index) {
    VRL_st_SoftObject* o = vrln_Entry(entry);
    const uint32_t i = index;
    return o && o->m_pstForces && i < VRL_fn_ucForceCount(o) ? &o->m_pstForces[i] : nullptr;
}

void vrln_Place(VRL_st_SoftObject* o, uint32_t i, const MATH_st_Vector& p) {
    o->m_pstParticles[i].m_astHalf[0] = o->m_pstParticles[i].m_astHalf[1] = p;
}

void vrln_Link(VRL_st_Constraint* c, uint8_t kind, uint32_t target, float rest, float share) {
    c->m_ucKind = kind;
    c->m_ucTarget = uint8_t(target);
    c->m_fRest = rest;
    c->m_fShare = share;
}

// The two solver records of a built entry: the first gives its particles
// actors of the current object, the second holds nothing.
void vrln_AddSolverRecords(uint8_t entry, VRL_st_SoftObject* o) {
    VRL_fn_ulAddSolverRecord(entry, AI_fn_poCurrentObject(), o->m_ucParticleCount);
    VRL_fn_ulAddSolverRecord(entry, AI_fn_poCurrentObject(), o->m_ucParticleCount);
}

// Every particle's actor at the particle, at rest and without force.
void vrln_PlaceActors(VRL_st_SoftObject* o) {
    VRL_st_Pool* pool = VRL_g_pstPool;
    if (pool && o->m_wActorLink >= 0 && o->m_wActorLink < int16_t(pool->m_uwLinkCount))
        VRL_fn_vPlaceLinkActors(o, &pool->m_astLinks[o->m_wActorLink]);
}

}  // namespace

// A chain of n segments of the spacing, hanging straight down from the
// matrix's translation; its top particle is pinned.
AI_Word AI_Function_VRL_CreateChain(const AI_Word* args) {
    const uint32_t segments = AI_fn_ucWordByte(args[0]);
    const float spacing = AI_fn_fWordFloat(args[1]);
    MATH_st_Matrix m;
    if (!AI_fn_bReadWordValue(args[3], &m)) return vrln_kNone;
    const uint8_t entry = VRL_fn_ucAllocSoftObject(uint8_t(segments + 1 > 255 ? 0 : segments + 1), 1,
                                                   AI_fn_ucWordByte(args[2]), vrln_kSlots, 1);
    VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(entry);
    if (!o) return vrln_kNone;
    o->m_fColumnSpacing = spacing;
    for (uint32_t i = 0; i <= segments; ++i) {
        vrln_Place(o, i, {m.T.x, m.T.y, m.T.z - float(i) * spacing});
        uint8_t& flags = o->m_pucFlags[i];
        flags = i == 0 ? uint8_t((flags & vrln_kTopKeep) | vrln_kTopSet) : uint8_t((flags & vrln_kChainKeep) | vrln_kChainSet);
        VRL_st_Constraint* c = &o->m_pstConstraints[i * vrln_kSlots];
        if (i < segments) vrln_Link(&c[0], VRL_k_ConstraintRigid, i + 1, spacing, 0.0f);
        else vrln_Link(&c[0], VRL_k_ConstraintNone, 0, 0.0f, 0.0f);
        vrln_Link(&c[1], VRL_k_ConstraintNone, 0, 0.0f, 0.0f);
    }
    vrln_AddSolverRecords(entry, o);
    vrln_PlaceActors(o);
    return entry;
}

// A sheet of r rows of c particles hanging from its column 0, the top edge:
// rows run along the matrix's first axis, columns down its third.
AI_Word AI_Function_VRL_CreateSheet(const AI_Word* args) {
    const uint32_t rows = AI_fn_ucWordByte(args[0]), columns = AI_fn_ucWordByte(args[1]);
    const float width = AI_fn_fWordFloat(args[2]), height = AI_fn_fWordFloat(args[3]);
    MATH_st_Matrix m;
    if (!rows || !columns || !AI_fn_bReadWordValue(args[5], &m)) return vrln_kNone;
    const uint8_t entry =
        VRL_fn_ucAllocSoftObject(uint8_t(columns), uint8_t(rows), AI_fn_ucWordByte(args[4]), vrln_kSlots, 2);
    VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(entry);
    if (!o) return vrln_kNone;
    o->m_ucRows = uint8_t(rows);
    o->m_ucColumns = uint8_t(columns);
    const float across = width / float(rows), down = height / float(columns);
    o->m_fRowSpacing = across;
    o->m_fColumnSpacing = down;
    vrln_AddSolverRecords(entry, o);
    for (uint32_t i = 0; i < rows; ++i) {
        for (uint32_t j = 0; j < columns; ++j) {
            const uint32_t p = i * columns + j;
            const float a = float(i) * across, b = float(j) * down;
            vrln_Place(o, p, {m.T.x + a * m.X.x - b * m.Z.x, m.T.y + a * m.X.y - b * m.Z.y, m.T.z + a * m.X.z - b * m.Z.z});
            uint8_t& flags = o->m_pucFlags[p];
            VRL_st_Constraint* c = &o->m_pstConstraints[p * vrln_kSlots];
            if (j == 0) {
                flags = uint8_t((flags & vrln_kTopKeep) | vrln_kTopSet);
                vrln_Link(&c[0], VRL_k_ConstraintBand, p + 1, down, 0.0f);
                vrln_Link(&c[1], VRL_k_ConstraintHold, 0, 0.0f, 0.0f);
                continue;
            }
            flags = uint8_t((flags & vrln_kSheetKeep) | vrln_kSheetSet);
            if (j + 1 < columns) vrln_Link(&c[0], VRL_k_ConstraintBand, p + 1, down, 0.5f);
            else vrln_Link(&c[0], VRL_k_ConstraintNone, 0, 0.0f, 0.0f);
            if (i + 1 < rows) vrln_Link(&c[1], VRL_k_ConstraintBand, p + columns, across, 0.5f);
            else vrln_Link(&c[1], VRL_k_ConstraintNone, 0, 0.0f, 0.0f);
        }
    }
    vrln_PlaceActors(o);
    return entry;
}

// A chain along n bones of an object's skeleton from the first bone: each
// next particle takes the first child of the bone before it (or that bone
// again at the end of the run). It follows the bones; it has no actors.
AI_Word AI_Function_VRL_CreateBoneChain(const AI_Word* args) {
    OBJ_cl_GameObject* object = AI_fn_poWordObject(args[0], "VRL_CreateBoneChain");
    const uint32_t bones = AI_fn_ucWordByte(args[1]);
    PHY_st_SkeletonView skeleton;
    if (!object || !PHY_fn_bGetSkeleton(object, &skeleton) || bones + 1 > 255) return vrln_kNone;
    const uint8_t entry = VRL_fn_ucAllocSoftObject(uint8_t(bones + 1), 1, 2, vrln_kSlots, 2);
    VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(entry);
    if (!o) return vrln_kNone;
    const uint32_t boneLink = VRL_fn_ulRegisterBoneChain(entry, object, uint8_t(bones + 1));
    VRL_fn_uwNewInertLink(VRL_g_pstPool, entry);
    VRL_st_Link* link = boneLink < VRL_g_pstPool->m_uwLinkCount ? &VRL_g_pstPool->m_astLinks[boneLink] : nullptr;
    MATH_st_Matrix world;
    PHY_fn_vGetObjectMatrix(object, &world);
    uint8_t bone = AI_fn_ucWordByte(args[2]);
    for (uint32_t i = 0; i <= bones; ++i) {
        if (i > 0) {
            for (uint32_t k = uint32_t(bone) + 1; k < skeleton.ucBoneCount; ++k)
                if (skeleton.pucParents[size_t(k) * skeleton.ulParentStride] == bone) {
                    bone = uint8_t(k);
                    break;
                }
        }
        if (link && link->m_pucBones) link->m_pucBones[i] = bone;
        MATH_st_Matrix pose, global;
        PHY_fn_vGetBoneMatrix(object, bone, false, &pose);
        MATH_fn_vMulMatrixAffine(&global, &pose, &world);
        vrln_Place(o, i, global.T);
        uint8_t& flags = o->m_pucFlags[i];
        flags = i == 0 ? uint8_t((flags & vrln_kTopKeep) | vrln_kTopSet) : uint8_t((flags & vrln_kChainKeep) | vrln_kChainSet);
    }
    for (uint32_t i = 0; i <= bones; ++i) {
        VRL_st_Constraint* c = &o->m_pstConstraints[i * vrln_kSlots];
        if (i < bones) {
            const MATH_st_Vector& a = o->m_pstParticles[i].m_astHalf[0];
            const MATH_st_Vector& b = o->m_pstParticles[i + 1].m_astHalf[0];
            const MATH_st_Vector d{b.x - a.x, b.y - a.y, b.z - a.z};
            vrln_Link(&c[0], VRL_k_ConstraintRigid, i + 1, MATH_fn_fSqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0.0f);
        } else {
            vrln_Link(&c[0], VRL_k_ConstraintNone, 0, 0.0f, 0.0f);
        }
        vrln_Link(&c[1], VRL_k_ConstraintNone, 0, 0.0f, 0.0f);
    }
    return entry;
}

// A force record: its kind and the two radii of a cylindrical force, with
// a permanent timer and full scales.
AI_Word AI_Function_VRL_InitConstraint(const AI_Word* args) {
    VRL_st_Force* f = vrln_Force(args[0], args[1]);
    if (!f) return 0;
    f->m_fTimer = -1.0f;
    f->m_fTargetScale = 1.0f;
    f->m_fScale = 1.0f;
    f->m_fInner = AI_fn_fWordFloat(args[3]);
    f->m_fOuter = AI_fn_fWordFloat(args[4]);
    f->m_ucKind = AI_fn_ucWordByte(args[2]);
    return 0;
}

AI_Word AI_Function_VRL_SetConstraintPoint(const AI_Word* args) {
    VRL_st_Force* f = vrln_Force(args[0], args[1]);
    MATH_st_Vector v;
    if (f && AI_fn_bReadWordValue(args[2], &v)) f->m_stVector = v;
    return 0;
}

AI_Word AI_Function_VRL_SetConstraintPoints(const AI_Word* args) {
    VRL_st_Force* f = vrln_Force(args[0], args[1]);
    MATH_st_Vector a, b;
    if (!f || !AI_fn_bReadWordValue(args[2], &a) || !AI_fn_bReadWordValue(args[3], &b)) return 0;
    f->m_stVector = a;
    f->m_stCentre = b;
    return 0;
}

AI_Word AI_Function_VRL_SetConstraintValues(const AI_Word* args) {
    if (VRL_st_Force* f = vrln_Force(args[0], args[1])) {
        f->m_fTimer = AI_fn_fWordFloat(args[2]);
        f->m_fTargetScale = AI_fn_fWordFloat(args[3]);
    }
    return 0;
}

// The position the next step starts from; a particle flagged for it has
// both of its slots moved, so that it does not fly off at the step.
AI_Word AI_Function_VRL_SetParticlePosition(const AI_Word* args) {
    VRL_st_SoftObject* o = vrln_Entry(args[0]);
    const uint8_t particle = AI_fn_ucWordByte(args[1]);
    MATH_st_Vector v;
    if (!o || particle >= o->m_ucParticleCount || !AI_fn_bReadWordValue(args[2], &v)) return 0;
    const uint8_t slot = VRL_fn_ucHalf(o) ^ 1;
    o->m_pstParticles[particle].m_astHalf[slot] = v;
    if (o->m_pucFlags[particle] & vrln_kFlagBothSlots) o->m_pstParticles[particle].m_astHalf[slot ^ 1] = v;
    return 0;
}

AI_Word AI_Function_VRL_SetNibble(const AI_Word* args) {
    if (VRL_st_SoftObject* o = vrln_Entry(args[0]))
        o->m_ucIterationsForces = uint8_t((o->m_ucIterationsForces & 0xF0) | (args[1] & 0x0F));
    return 0;
}

AI_Word AI_Function_VRL_SetValue(const AI_Word* args) {
    if (VRL_st_SoftObject* o = vrln_Entry(args[0])) o->m_fDamping = AI_fn_fWordFloat(args[1]);
    return 0;
}

const AI_st_NativePair* AI_fn_pNativesVRL(size_t* pCount) {
    static const AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x992, VRL_CreateChain, "c:ifip"),
        AI_NATIVE(0x993, VRL_CreateSheet, "c:iiffip"),
        AI_NATIVE(0x994, VRL_InitConstraint, "n:iiiff"),
        AI_NATIVE(0x995, VRL_SetConstraintPoint, "n:iip"),
        AI_NATIVE(0x996, VRL_SetConstraintPoints, "n:iipp"),
        AI_NATIVE(0x997, VRL_SetConstraintValues, "n:iiff"),
        AI_NATIVE(0x998, VRL_SetParticlePosition, "n:iip"),
        AI_NATIVE(0x999, VRL_SetNibble, "n:ii"),
        AI_NATIVE(0x99A, VRL_SetValue, "n:if"),
        AI_NATIVE(0x99B, VRL_CreateBoneChain, "c:oii"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
