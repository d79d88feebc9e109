/*
 * Moves chains of particles with Verlet integration in the character's own space, pushes them out
 * of shapes carried by bones, and turns the result into bone matrices. A step runs four stages in
 * a fixed order: pin the animated particles and carry the others into the new frame, sum forces,
 * commit positions, then collide. The stages hand data on through the frame's start, force and
 * new-position arrays and its inverse world matrix, while positions, previous positions, rotations
 * and the last world matrix stay in the chain between steps. In each stage the first m particles
 * are animated and those from m up to n are simulated. Bone matrices are written by a separate
 * call after the step, since the step reads the same matrix array as its input.
 */
#include "engine/simulation/physics/detail/CLO_Cloth.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/records/skeleton/GRO_SkeletonRecord.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"

// One log per thread: a reader sees the calls made on its own thread, and a reset leaves the logs
// of other threads as they are.
thread_local CLO_st_CallLog CLO_g_stCallLog = {};

void CLO_fn_vResetCallLog() { CLO_g_stCallLog = {}; }

namespace {

// Below this a scale switches its term off and a length counts as none.
constexpr float clo_k_Small = 0.000001f;
// The tether and cone leave a particle this close to its parent alone.
constexpr float clo_k_TetherSlack = 0.0001f;
// Wider than the 8-bit parent indices, so it cannot be mistaken for a particle.
constexpr uint32_t clo_k_NoParticle = 0xFFFFFFFFu;

MATH_st_Vector CloAdd(const MATH_st_Vector& a, const MATH_st_Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
MATH_st_Vector CloSub(const MATH_st_Vector& a, const MATH_st_Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
MATH_st_Vector CloScale(const MATH_st_Vector& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
MATH_st_Vector CloAddScaled(const MATH_st_Vector& a, const MATH_st_Vector& d, float s) {
    return {a.x + d.x * s, a.y + d.y * s, a.z + d.z * s};
}
float CloDot(const MATH_st_Vector& a, const MATH_st_Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float CloLength(const MATH_st_Vector& a) { return std::sqrt(CloDot(a, a)); }

// For points, which take the matrix's translation; directions such as wind and gravity go through
// CloRotate, which leaves it out.
MATH_st_Vector CloTransform(const MATH_st_Matrix& m, const MATH_st_Vector& p) {
    MATH_st_Vector out;
    MATH_fn_vTransformPoint(&out, &m, &p);
    return out;
}
MATH_st_Vector CloRotate(const MATH_st_Matrix& m, const MATH_st_Vector& v) {
    MATH_st_Vector out;
    MATH_fn_vRotateVector(&out, &m, &v);
    return out;
}
MATH_st_Vector CloTurn(const MATH_st_Vector& v, const MATH_st_Quaternion& q) {
    MATH_st_Vector out = v;
    MATH_fn_vRotateVectorByQuaternion(&out, &q);
    return out;
}

// a (x) b as the Hamilton product: b first, then a. The math library's
// product takes its operands the other way round.
MATH_st_Quaternion CloHamilton(const MATH_st_Quaternion& a, const MATH_st_Quaternion& b) {
    MATH_st_Quaternion out;
    MATH_fn_vMulQuaternion(&out, &b, &a);
    return out;
}

// Unit length; a null or broken quaternion becomes the identity.
MATH_st_Quaternion CloUnit(const MATH_st_Quaternion& q) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // The comparison is negated so that a NaN length also takes the identity; the second test
    // catches a length that overflowed to infinity.
    if (!(length > clo_k_Small) || !std::isfinite(length)) return {0.0f, 0.0f, 0.0f, 1.0f};
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

MATH_st_Matrix CloPlacedRotation(const MATH_st_Quaternion& q, const MATH_st_Vector& at) {
    MATH_st_Matrix m;
    MATH_fn_vQuaternionToMatrix(&m, &q, 1);
    m.T = at;
    MATH_fn_vSetMatrixLastColumn(&m);
    return m;
}

// The particles a frame may touch: n cut to the description's and the
// chain's counts, m to n.
struct CloSpan {
    // Particles 0 to m - 1 are animated and m to n - 1 simulated; CloSpanOf ensures m <= n, so n -
    // m cannot wrap.
    uint32_t m;
    uint32_t n;
    const GRO_st_ProceduralList* list;
    const GRO_st_ProceduralParticle* particles;
    // The three array pointers are the chain's own storage: writing through a span changes the
    // chain.
    MATH_st_Vector* pos;
    MATH_st_Vector* prev;
    MATH_st_Quaternion* orient;
};

// With `scratch` set the caller also needs the force, new-position and start arrays. A span whose
// particles are all animated still succeeds; only an empty one is refused.
bool CloSpanOf(const CLO_st_Chain* c, uint32_t m, uint32_t n, const CLO_st_Frame* f, bool scratch, CloSpan* out) {
    if (!c || !f || !f->m_pstDescription || !f->m_pstDescription->m_pstParticles) return false;
    if (!c->m_pstPositions || !c->m_pstPreviousPositions || !c->m_pstRotations) return false;
    if (scratch && (!f->m_pstForces || !f->m_pstNew || !f->m_pstStart)) return false;
    const GRO_st_ProceduralList* list = f->m_pstDescription;
    if (n > list->m_ucCount) n = list->m_ucCount;
    if (n > c->m_ucParticleCount) n = c->m_ucParticleCount;
    // Cut after n has its final value. Asked for m 4 and n 20 with 12 described particles and a
    // chain of 3, the span becomes m 3, n 3: all animated.
    if (m > n) m = n;
    *out = {m, n, list, list->m_pstParticles, c->m_pstPositions, c->m_pstPreviousPositions, c->m_pstRotations};
    return n > 0;
}

// The parent of simulated particle i, or none (255, past the chain, itself).
uint32_t CloParentOf(const CloSpan& s, uint32_t i) {
    // Holds for simulated particles only: in an animated one the same field is the index of the
    // matrix that drives it, see CLO_fn_vBeginStep.
    const uint32_t p = s.particles[i].m_ucParent;
    return p == CLO_k_NoIndex || p >= s.n || p == i ? clo_k_NoParticle : p;
}

// The rest offset of a bone from its parent; none for a bone past the records.
MATH_st_Vector CloRestOffset(const CLO_st_Frame* f, uint8_t bone) {
    // With a zero offset the pose spring pulls the particle onto its parent, and the cone limit is
    // skipped because its axis has no length.
    if (!f->m_pstBones || bone >= f->m_ulBoneCount) return {0.0f, 0.0f, 0.0f};
    return f->m_pstBones[bone].m_stLocalPosition;
}

bool CloIsEndBone(const CLO_st_Frame* f, uint8_t bone) {
    return f->m_pstBones && bone < f->m_ulBoneCount && (f->m_pstBones[bone].m_ucFlags & CLO_k_EndBone);
}

// Up, the world z axis, in the character's space.
MATH_st_Vector CloUp(const CLO_st_Frame* f) { return f->m_stInverseWorld.Z; }

// Rotates v about the axis direction onto the cone of the given half-angle,
// keeping its length.
MATH_st_Vector CloOntoCone(const MATH_st_Vector& axis, const MATH_st_Vector& v, float halfAngle) {
    // The axis must not be null, as its length is divided by; the caller tests that. With axis
    // (0,0,1), v (2,0,0) and a half-angle of 60 degrees, lv is 2, the direction across is (1,0,0),
    // and the result is 2 * (0.87, 0, 0.5) = (1.73, 0, 1).
    const float lv = CloLength(v);
    const MATH_st_Vector a = CloScale(axis, 1.0f / CloLength(axis));
    // What remains of v without its part along the axis; it fixes the side of the cone on which v
    // lands, so the particle moves the short way.
    MATH_st_Vector across = CloAddScaled(v, a, -CloDot(v, a));
    float la = CloLength(across);
    if (la < clo_k_Small) {
        // Straight against the axis: any direction across it will do.
        const MATH_st_Vector tries[2] = {{0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}};
        // An axis close to z fails the first try and is then nearly square to x, so the loop ends
        // with a usable length for the division below.
        for (const MATH_st_Vector& t : tries) {
            across = CloAddScaled(t, a, -CloDot(t, a));
            la = CloLength(across);
            if (la >= 1e-3f) break;
        }
    }
    across = CloScale(across, 1.0f / la);
    return CloScale(CloAdd(CloScale(a, std::cos(halfAngle)), CloScale(across, std::sin(halfAngle))), lv);
}

// ---- Shapes ------------------------------------------------------------------------------------

GEO_st_Sphere CloSphere(const CLO_st_Shape& s) { return {{s.m_afWords[0], s.m_afWords[1], s.m_afWords[2]}, s.m_afWords[3]}; }
GEO_st_Box CloBox(const CLO_st_Shape& s) {
    return {{s.m_afWords[0], s.m_afWords[1], s.m_afWords[2]}, {s.m_afWords[3], s.m_afWords[4], s.m_afWords[5]}};
}
GEO_st_OrientedBox CloOrientedBox(const CLO_st_Shape& s) {
    GEO_st_OrientedBox b;
    // The words from index 3 on are the matrix, copied as bytes; the half-sizes come before it.
    std::memcpy(&b.stMatrix, &s.m_afWords[3], sizeof b.stMatrix);
    // The shape stores half-sizes and the geometry type takes full ones: a stored 1.5 becomes 3,
    // and CloSurfaceNormal halves it back.
    b.stExtents = {2.0f * s.m_afWords[0], 2.0f * s.m_afWords[1], 2.0f * s.m_afWords[2]};
    return b;
}
// Two end points, then the radius: the same word order that CLO_fn_ulGatherShapes builds for a
// capsule between two bones.
GEO_st_Capsule CloCapsule(const CLO_st_Shape& s) {
    return {{s.m_afWords[0], s.m_afWords[1], s.m_afWords[2]}, {s.m_afWords[3], s.m_afWords[4], s.m_afWords[5]}, s.m_afWords[6]};
}

// The outward normal of an axis-aligned box at a surface point: the face
// the point lies nearest to.
MATH_st_Vector CloBoxNormal(const GEO_st_Box& b, const MATH_st_Vector& q) {
    const float gaps[6] = {std::fabs(q.x - b.stMin.x), std::fabs(q.x - b.stMax.x), std::fabs(q.y - b.stMin.y),
                           std::fabs(q.y - b.stMax.y), std::fabs(q.z - b.stMin.z), std::fabs(q.z - b.stMax.z)};
    // Even gaps belong to the minimum faces and odd ones to the maximum faces, two per axis. If
    // gap 3 is the smallest, the sign is +1 and 3 / 2 = 1 selects y, giving (0,1,0). On an edge or
    // corner the lowest index wins.
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (gaps[i] < gaps[best]) best = i;
    const float sign = best & 1 ? 1.0f : -1.0f;
    switch (best / 2) {
        case 0: return {sign, 0.0f, 0.0f};
        case 1: return {0.0f, sign, 0.0f};
        default: return {0.0f, 0.0f, sign};
    }
}

// The outward unit normal of the shape at a point of its surface, in the
// shape's frame; none for other kinds.
MATH_st_Vector CloSurfaceNormal(const CLO_st_Shape& s, const MATH_st_Vector& q) {
    MATH_st_Vector n = {0.0f, 0.0f, 0.0f};
    switch (s.m_ucKind) {
        case CLO_k_ShapeSphere:
            n = CloSub(q, CloSphere(s).stCentre);
            break;
        case CLO_k_ShapeBox:
            return CloBoxNormal(CloBox(s), q);
        case CLO_k_ShapeOrientedBox: {
            const GEO_st_OrientedBox b = CloOrientedBox(s);
            MATH_st_Matrix inverse;
            // The inverse serves twice: it brings the point into the box's frame, and its rows,
            // each dotted with the local normal, give the product with its transpose.
            MATH_fn_vInvertMatrix(&inverse, &b.stMatrix);
            const MATH_st_Vector h = CloScale(b.stExtents, 0.5f);
            const MATH_st_Vector local = CloBoxNormal({{-h.x, -h.y, -h.z}, h}, CloTransform(inverse, q));
            // Normals go through the inverse transpose: a scaled box keeps them across its faces.
            n = {CloDot(local, inverse.X), CloDot(local, inverse.Y), CloDot(local, inverse.Z)};
            break;
        }
        case CLO_k_ShapeCapsule: {
            const GEO_st_Capsule c = CloCapsule(s);
            MATH_st_Vector onAxis;
            // Measuring from the nearest point of the axis covers the rounded ends and the
            // straight side alike.
            GEO_fn_vClosestPointOnSegment(&c.stA, &c.stB, &q, &onAxis);
            n = CloSub(q, onAxis);
            break;
        }
        default:
            return n;
    }
    const float length = CloLength(n);
    // A point on the centre or axis has no direction of its own; z is taken so that the result
    // keeps unit length.
    return length > clo_k_Small ? CloScale(n, 1.0f / length) : MATH_st_Vector{0.0f, 0.0f, 1.0f};
}

}  // namespace

// The point must be in the shape's own frame. An unknown kind has no inside, so CLO_fn_vCollide
// passes over it.
bool CLO_fn_bInsideShape(const CLO_st_Shape* pstShape, const MATH_st_Vector* pstPoint) {
    switch (pstShape->m_ucKind) {
        case CLO_k_ShapeSphere: {
            const GEO_st_Sphere s = CloSphere(*pstShape);
            return GEO_fn_bPointInSphereShape(&s, pstPoint);
        }
        case CLO_k_ShapeBox: {
            const GEO_st_Box b = CloBox(*pstShape);
            return GEO_fn_bPointInBoxShape(&b, pstPoint);
        }
        case CLO_k_ShapeOrientedBox: {
            const GEO_st_OrientedBox b = CloOrientedBox(*pstShape);
            return GEO_fn_bPointInOrientedBoxShape(&b, pstPoint);
        }
        case CLO_k_ShapeCapsule: {
            const GEO_st_Capsule c = CloCapsule(*pstShape);
            return GEO_fn_bPointInCapsuleShape(&c, pstPoint);
        }
        default:
            return false;
    }
}

// The point may lie outside the shape: CLO_fn_vCollide passes the last sample before the contact,
// not the end of the motion.
void CLO_fn_vClosestOnShape(const CLO_st_Shape* pstShape, const MATH_st_Vector* pstPoint, MATH_st_Vector* pstOut) {
    switch (pstShape->m_ucKind) {
        case CLO_k_ShapeSphere: {
            const GEO_st_Sphere s = CloSphere(*pstShape);
            GEO_fn_vClosestOnSphereShape(&s, pstPoint, pstOut);
            return;
        }
        case CLO_k_ShapeBox: {
            const GEO_st_Box b = CloBox(*pstShape);
            GEO_fn_vClosestOnBoxShape(&b, pstPoint, pstOut);
            return;
        }
        case CLO_k_ShapeOrientedBox: {
            const GEO_st_OrientedBox b = CloOrientedBox(*pstShape);
            GEO_fn_vClosestOnOrientedBoxShape(&b, pstPoint, pstOut);
            return;
        }
        case CLO_k_ShapeCapsule: {
            const GEO_st_Capsule c = CloCapsule(*pstShape);
            GEO_fn_vClosestOnCapsuleShape(&c, pstPoint, pstOut);
            return;
        }
        default:
            *pstOut = {0.0f, 0.0f, 0.0f};
    }
}

// Halves the segment between a start taken as outside and an end taken as inside; neither is
// tested here, so the caller must know that the end is inside. For a surface crossed at 0.4 the
// samples 8, 4, 6 and 7 come out inside, outside, outside, inside, and the result is 6. The result
// lies between 1 and 15.
int32_t CLO_fn_lFindFirstContact(const CLO_st_Shape* pstShape, const MATH_st_Vector* pstFrom, const MATH_st_Vector* pstTo) {
    // [outside, inside] in sixteenths of the segment.
    int32_t outside = 0;
    int32_t inside = 16;
    const MATH_st_Vector d = CloSub(*pstTo, *pstFrom);
    // Four halvings bring the gap from 16 down to 1, after which no whole sixteenth is left
    // between the two bounds.
    for (int halving = 0; halving < 4; ++halving) {
        const int32_t middle = (outside + inside) / 2;
        const MATH_st_Vector p = CloAddScaled(*pstFrom, d, static_cast<float>(middle) / 16.0f);
        if (CLO_fn_bInsideShape(pstShape, &p)) inside = middle;
        else outside = middle;
    }
    // When every sample was inside, the start may be inside too, or the contact lies in the first
    // sixteenth; both report 1.
    return outside > 0 ? outside : 1;
}

// Solves |f + t * d| = radius for the first crossing, with b as half the usual linear coefficient.
// From (-3,0,0) to (0,0,0) against a unit sphere at the origin: a 9, b -9, c 8, disc 9, t = (9 -
// 3) / 9 = 0.67, and the point is (-1,0,0).
void CLO_fn_vPushOutOfSphere(const CLO_st_Shape* pstShape, const MATH_st_Vector* pstFrom, const MATH_st_Vector* pstTo,
                             MATH_st_Vector* pstOut, float* pfFraction) {
    const GEO_st_Sphere s = CloSphere(*pstShape);
    const MATH_st_Vector d = CloSub(*pstTo, *pstFrom);
    const MATH_st_Vector f = CloSub(*pstFrom, s.stCentre);
    const float a = CloDot(d, d);
    const float b = CloDot(f, d);
    const float c = CloDot(f, f) - s.fRadius * s.fRadius;
    const float disc = b * b - a * c;
    // A negative disc means that the line misses the sphere. Testing a here also keeps the
    // division below from meeting zero.
    if (c <= 0.0f || a <= 0.0f || disc < 0.0f) {
        // Started inside (or did not move): out by the nearest way.
        GEO_fn_vClosestOnSphereShape(&s, pstTo, pstOut);
        *pfFraction = 0.0f;
        return;
    }
    float t = (-b - std::sqrt(disc)) / a;
    // Keeps the point on the segment when the crossing lies behind the start or beyond the end.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    *pstOut = CloAddScaled(*pstFrom, d, t);
    *pfFraction = t;
}

// Fills pstOut[k] and the chain's matrix k together, and returns a mask with a bit for each filled
// slot. Slots count the accepted shapes, not their places in the set: if shapes 0, 2 and 3 of a
// set are accepted they take slots 0, 1 and 2, and the mask is 7. The bits of a particle's
// collision mask refer to these slots.
uint32_t CLO_fn_ulGatherShapes(CLO_st_Chain* pstChain, const CLO_st_Frame* pstFrame, CLO_st_Shape* pstOut) {
    CLO_st_Chain* c = pstChain;
    const CLO_st_Frame* f = pstFrame;
    uint32_t mask = 0;
    const PHY_st_ShapeSet* set = f ? f->m_pstShapes : nullptr;
    if (c && set && set->m_ppstShapes && f->m_pstMatrices) {
        uint32_t k = 0;
        for (uint32_t slot = 0; slot < set->m_ucShapeCount && k < CLO_k_MaxShapes; ++slot) {
            const COL_st_Primitive* p = set->m_ppstShapes[slot];
            if (!p || !(p->m_uwFlags & COL_k_PrimOnBone)) continue;
            const uint8_t bone = p->m_ucBone;
            // The chain selects bones by a bit set in words of 32: bone 37 is bit 5 of word 1. The
            // range test comes first because it guards the read of the word.
            if (bone >= CLO_k_ShapeBones || !(c->m_aulShapeBones[bone >> 5] & (1u << (bone & 31)))) continue;
            if (bone >= f->m_ulMatrixCount) continue;
            CLO_st_Shape& s = pstOut[k];
            // A skipped shape leaves k unchanged, so its slot is used again; clearing also zeroes
            // the words that a two-bone capsule does not write.
            std::memset(&s, 0, sizeof s);
            if ((p->m_uwFlags & COL_k_PrimTwoBones) && (p->m_ucKind == COL_k_PrimCapsule || p->m_ucKind == COL_k_PrimSegment)) {
                // Between the two bones: a segment has no inside, a capsule runs
                // from one bone's place to the other's.
                const uint8_t second = p->m_ucSecondBone;
                if (p->m_ucKind != COL_k_PrimCapsule || second >= f->m_ulMatrixCount) continue;
                const MATH_st_Vector& a = f->m_pstMatrices[bone].T;
                const MATH_st_Vector& b = f->m_pstMatrices[second].T;
                const float words[7] = {a.x, a.y, a.z, b.x, b.y, b.z, p->m_afGeometry[6]};
                s.m_ucKind = CLO_k_ShapeCapsule;
                std::memcpy(s.m_afWords, words, sizeof words);
                // The end points are bone places, already in the character's space, so the shape
                // needs no further placing.
                c->m_astCollision[k] = MATH_g_stIdentityMatrix;
            } else {
                // The kinds from sphere to capsule form one unbroken range, and the primitive's
                // kind number is copied as the shape's, so the two sets of numbers must stay
                // equal. A two-bone flag on any other kind is ignored: such a shape follows its
                // first bone.
                if (p->m_ucKind < CLO_k_ShapeSphere || p->m_ucKind > CLO_k_ShapeCapsule) continue;
                s.m_ucKind = p->m_ucKind;
                std::memcpy(s.m_afWords, p->m_afGeometry, sizeof s.m_afWords);
                // This geometry is in the bone's frame; the matrix takes it to the character's
                // space.
                c->m_astCollision[k] = f->m_pstMatrices[bone];
            }
            mask |= 1u << k;
            ++k;
        }
    }
    // Written even when no shape was found, so that no mask from an earlier step remains.
    if (c) c->m_ulSolverWord = mask;
    return mask;
}

// First stage: it fills the start positions and the inverse world matrix that the later stages
// read.
void CLO_fn_vBeginStep(CLO_st_Chain* pstChain, uint32_t ulAnimated, uint32_t ulCount, CLO_st_Frame* pstFrame) {
    CloSpan s;
    if (!CloSpanOf(pstChain, ulAnimated, ulCount, pstFrame, true, &s)) return;
    CLO_st_Chain* c = pstChain;
    CLO_st_Frame* f = pstFrame;
    // Taken before the animated particles are pinned: the commit makes these the previous
    // positions, so for an animated particle that is where it stood before this step.
    for (uint32_t j = 0; j < s.n; ++j) f->m_pstStart[j] = s.pos[j];

    // Animated particles: pinned to their driving matrices.
    for (uint32_t j = 0; j < s.m; ++j) {
        const GRO_st_ProceduralParticle& p = s.particles[j];
        // An animated particle without a usable driving matrix keeps its position and rotation.
        if (p.m_ucParent == CLO_k_NoIndex || !f->m_pstMatrices || p.m_ucParent >= f->m_ulMatrixCount) continue;
        const MATH_st_Matrix& drive = f->m_pstMatrices[p.m_ucParent];
        s.pos[j] = CloTransform(drive, CloRestOffset(f, p.m_ucBone));
        MATH_st_Quaternion turn;
        MATH_fn_vMatrixToQuaternion(&turn, &drive);
        s.orient[j] = CloUnit(CloHamilton(turn, p.m_stRestRotation));
    }

    // Simulated particles: a point fixed in the world, seen from last frame's
    // character space, maps into this frame's by T; carry 1 keeps the
    // particle where it was in the character's space, 0 where it was in the
    // world. The starting positions go along, so that the previous positions
    // they become keep to this frame's space.
    MATH_fn_vInvertMatrix(&f->m_stInverseWorld, &f->m_stWorld);
    MATH_st_Matrix toThisFrame;
    // Last frame's world matrix first, then the inverse of this frame's: character space to world
    // and back into the new character space. The product must be built before the reference is
    // replaced below.
    MATH_fn_vMulMatrixAffine(&toThisFrame, &c->m_stReference, &f->m_stInverseWorld);
    for (uint32_t j = s.m; j < s.n; ++j) {
        const float carry = s.particles[j].m_fCarry;
        // Both positions go through the same map, so the character's shift adds nothing to their
        // difference, which is the particle's velocity. If the character moved by 1 along x, a
        // particle at 0 is fixed at -1; a carry of 0.25 puts it at -1 + 0.25 * 1 = -0.75.
        MATH_st_Vector* both[2] = {&s.pos[j], &s.prev[j]};
        for (MATH_st_Vector* v : both) {
            const MATH_st_Vector fixed = CloTransform(toThisFrame, *v);
            *v = CloAddScaled(fixed, CloSub(*v, fixed), carry);
        }
        f->m_pstStart[j] = s.pos[j];
    }
    c->m_stReference = f->m_stWorld;

    // Orientations, in particle order: a parent's is this frame's when it
    // comes first.
    for (uint32_t j = s.m; j < s.n; ++j) {
        const uint32_t parent = CloParentOf(s, j);
        if (parent == clo_k_NoParticle) continue;
        const GRO_st_ProceduralParticle& p = s.particles[j];
        const MATH_st_Quaternion& P = s.orient[parent];
        MATH_st_Quaternion R;
        const MATH_st_Vector rest = CloTurn(CloRestOffset(f, p.m_ucBone), P);
        const MATH_st_Vector actual = CloSub(s.pos[j], s.pos[parent]);
        // The turn that takes the rest offset, as the parent holds it, onto the link's present
        // direction.
        MATH_fn_vQuaternionFromTwoVectors(&R, &rest, &actual);
        // Brought back to unit length each step, because these rotations are read again later and
        // rounding would build up.
        s.orient[j] = CloUnit(CloHamilton(R, CloHamilton(p.m_stRestRotation, P)));
    }
}

// Sums the forces from the positions at the start of the step, which stay unchanged here. With the
// constraint switch set it also works out the new positions and limits them; otherwise
// CLO_fn_vCommitPositions integrates.
void CLO_fn_vComputeForces(CLO_st_Chain* pstChain, uint32_t ulAnimated, uint32_t ulCount, CLO_st_Frame* pstFrame) {
    CloSpan s;
    if (!CloSpanOf(pstChain, ulAnimated, ulCount, pstFrame, true, &s)) return;
    CLO_st_Frame* f = pstFrame;
    const CLO_st_Settings& k = f->m_stSettings;
    const float dt = f->m_fTimeStep;
    const float dt2 = dt * dt;
    // The forces of the simulated particles, by particle index.
    auto force = [f, &s](uint32_t i) -> MATH_st_Vector& { return f->m_pstForces[i - s.m]; };
    // Read from the inverse world matrix, so CLO_fn_vBeginStep must have run for this frame.
    const MATH_st_Vector up = CloUp(f);
    const bool wind = std::fabs(k.m_stWind.x) >= clo_k_Small || std::fabs(k.m_stWind.y) >= clo_k_Small ||
                      std::fabs(k.m_stWind.z) >= clo_k_Small;
    const MATH_st_Vector windHere = CloRotate(f->m_stInverseWorld, k.m_stWind);

    for (uint32_t i = s.m; i < s.n; ++i) {
        const GRO_st_ProceduralParticle& p = s.particles[i];
        MATH_st_Vector sum = {0.0f, 0.0f, 0.0f};
        // Gravity is multiplied by the mass and wind and lift are not, so the inverse mass applied
        // later makes light particles answer more strongly to those two.
        if (k.m_fGravityScale > clo_k_Small) sum = CloAddScaled(sum, up, -CLO_k_Gravity * k.m_fGravityScale * p.m_fMass);
        if (wind) sum = CloAddScaled(sum, windHere, p.m_fWindFactor);
        if (k.m_fLiftScale > clo_k_Small && s.pos[i].z < k.m_fFloorLevel)
            sum = CloAddScaled(sum, up, CLO_k_Gravity * k.m_fLiftScale * p.m_fLiftFactor);
        // An assignment, which clears the last step's value; the springs below add to it and so
        // must come after the whole loop.
        force(i) = sum;
    }

    // Springs between any two particles; animated ones take no force.
    if (s.list->m_pstSprings && k.m_fSpringScale > clo_k_Small) {
        for (uint32_t j = 0; j < s.list->m_uwSpringCount; ++j) {
            const GRO_st_ProceduralSpring& sp = s.list->m_pstSprings[j];
            const uint32_t a = sp.m_ucFirst;
            const uint32_t b = sp.m_ucSecond;
            // Particles beyond the cut count have no force slot, and their springs are dropped.
            if (a >= s.n || b >= s.n || a == b) continue;
            const MATH_st_Vector d = CloSub(s.pos[b], s.pos[a]);
            const float length = CloLength(d);
            if (!(length > clo_k_Small)) continue;
            const float stiffness = length < sp.m_fRestLength ? sp.m_fCompressionStiffness : sp.m_fStretchStiffness;
            // Multiplied by d this gives stiffness times the change in length. With rest length 2,
            // length 3, stiffness 6 and scale 1, c is 6 * (1 - 2/3) = 2, and 2 * 3 = 6. A
            // shortened spring gives a negative c, which pushes the ends apart.
            const float c = stiffness * k.m_fSpringScale * (1.0f - sp.m_fRestLength / length);
            if (a >= s.m) {
                force(a) = CloAddScaled(force(a), d, 0.5f * c);
                if (b >= s.m) force(b) = CloAddScaled(force(b), d, -0.5f * c);
            } else if (b >= s.m) {
                force(b) = CloAddScaled(force(b), d, -c);
            }
        }
    }

    // Springs to the parent: the pose spring towards the rest offset as the
    // parent is turned, the distance spring towards the rest distance.
    if (k.m_fSpringScale > clo_k_Small || k.m_fPoseScale > clo_k_Small) {
        for (uint32_t i = s.m; i < s.n; ++i) {
            const uint32_t parent = CloParentOf(s, i);
            if (parent == clo_k_NoParticle) continue;
            const GRO_st_ProceduralParticle& p = s.particles[i];
            const MATH_st_Vector d = CloSub(s.pos[i], s.pos[parent]);
            if (k.m_fPoseScale > clo_k_Small) {
                const MATH_st_Vector rest = CloTurn(CloRestOffset(f, p.m_ucBone), s.orient[parent]);
                // The parent takes no counter-force from the pose spring. No length is divided by,
                // so it also works on a particle lying on its parent.
                force(i) = CloAddScaled(force(i), CloSub(rest, d), k.m_fPoseScale * p.m_fPoseStiffness);
            }
            const float length = CloLength(d);
            if (length > clo_k_Small) {
                // Here d runs from parent to child, hence the minus on the child. With rest
                // distance 1, length 2, stiffness 8 and scale 1, e is 4 and the full force 8: an
                // animated parent leaves all of it to the child, a simulated one shares it as 4
                // and 4.
                const float e = k.m_fSpringScale * (1.0f - p.m_fRestDistance / length) * p.m_fParentStiffness;
                if (parent >= s.m) {
                    force(i) = CloAddScaled(force(i), d, -0.5f * e);
                    force(parent) = CloAddScaled(force(parent), d, 0.5f * e);
                } else {
                    force(i) = CloAddScaled(force(i), d, -e);
                }
            }
        }
    }

    // Drag removes the fraction k of the velocity.
    if (k.m_fDragScale > clo_k_Small && dt2 > 0.0f) {
        // Must follow all the springs, as it scales the finished sum. Put into the integration,
        // the two terms multiply the whole move of the step, velocity and force together, by 1 -
        // drag, given that the inverse mass is the reciprocal of the mass: a drag of 0.25 leaves
        // three quarters of the move.
        for (uint32_t i = s.m; i < s.n; ++i) {
            const GRO_st_ProceduralParticle& p = s.particles[i];
            const float drag = k.m_fDragScale * p.m_fDrag;
            const MATH_st_Vector velocity = CloSub(s.pos[i], s.prev[i]);
            force(i) = CloAddScaled(CloScale(force(i), 1.0f - drag), velocity, -drag * p.m_fMass / dt2);
        }
    }

    if (!s.list->m_ucConstraintSwitch) return;
    MATH_st_Vector* next = f->m_pstNew;
    // Children read their anchor from the new positions, so the animated particles must be there
    // too.
    for (uint32_t j = 0; j < s.m; ++j) next[j] = s.pos[j];
    for (uint32_t i = s.m; i < s.n; ++i) {
        // Verlet: the last move is repeated by 2 * pos - prev, and the force is added to it. No
        // velocity is stored anywhere.
        const MATH_st_Vector inertia = CloSub(CloScale(s.pos[i], 2.0f), s.prev[i]);
        next[i] = CloAddScaled(inertia, force(i), s.particles[i].m_fInverseMass * dt2);
    }
    for (uint32_t i = s.m; i < s.n; ++i) {
        const uint32_t parent = CloParentOf(s, i);
        if (parent == clo_k_NoParticle) continue;
        const GRO_st_ProceduralParticle& p = s.particles[i];
        // A parent earlier in the order has already been limited when its child reads it; one
        // later in the order is still as integrated.
        const MATH_st_Vector& anchor = next[parent];
        if (p.m_ucConstraints & CLO_k_Tether) {
            const MATH_st_Vector v = CloSub(next[i], anchor);
            const float length = CloLength(v);
            // Sets the exact rest distance, outwards as well as inwards: with rest distance 2, a
            // length of 2.5 is scaled by 0.8 and a length of 1 by 2.
            if (length > clo_k_TetherSlack) next[i] = CloAddScaled(anchor, v, p.m_fRestDistance / length);
        }
        // Comes after the tether, and the turn onto the cone keeps the length, so the distance set
        // above survives.
        if ((p.m_ucConstraints & CLO_k_Cone) && p.m_fRestDistance > clo_k_TetherSlack) {
            const MATH_st_Vector axis = CloTurn(CloRestOffset(f, p.m_ucBone), s.orient[parent]);
            const MATH_st_Vector v = CloSub(next[i], anchor);
            const float la = CloLength(axis);
            const float lv = CloLength(v);
            // Compares cosines, where smaller means wider: at a half-angle of 60 degrees the limit
            // is 0.5, and a link at 90 degrees gives 0 and is turned back. The stored cosine and
            // half-angle must describe the same angle.
            if (la > clo_k_Small && lv > clo_k_Small && CloDot(axis, v) / (la * lv) < p.m_fConeCosine)
                next[i] = CloAdd(anchor, CloOntoCone(axis, v, p.m_fConeHalfAngle));
        }
    }
}

void CLO_fn_vCommitPositions(CLO_st_Chain* pstChain, uint32_t ulAnimated, uint32_t ulCount, CLO_st_Frame* pstFrame) {
    CloSpan s;
    if (!CloSpanOf(pstChain, ulAnimated, ulCount, pstFrame, true, &s)) return;
    CLO_st_Frame* f = pstFrame;
    MATH_st_Vector* next = f->m_pstNew;
    // With the switch set the new positions are already there, limits included; integrating again
    // would lose the limits.
    if (!s.list->m_ucConstraintSwitch) {
        const float dt2 = f->m_fTimeStep * f->m_fTimeStep;
        for (uint32_t j = 0; j < s.m; ++j) next[j] = s.pos[j];
        for (uint32_t i = s.m; i < s.n; ++i) {
            const MATH_st_Vector inertia = CloSub(CloScale(s.pos[i], 2.0f), s.prev[i]);
            next[i] = CloAddScaled(inertia, f->m_pstForces[i - s.m], s.particles[i].m_fInverseMass * dt2);
        }
    }
    for (uint32_t j = 0; j < s.n; ++j) {
        // Taken from the start array, not from the current positions, because the animated
        // particles were moved to this frame's place in the first stage.
        s.prev[j] = f->m_pstStart[j];
        s.pos[j] = next[j];
    }
}

// Runs on the committed positions and changes these alone. The previous positions stay, so a push
// shows up as velocity in the next step. The tests are made in each shape's frame.
void CLO_fn_vCollide(CLO_st_Chain* pstChain, uint32_t ulAnimated, uint32_t ulCount, CLO_st_Frame* pstFrame) {
    CloSpan s;
    if (!CloSpanOf(pstChain, ulAnimated, ulCount, pstFrame, false, &s)) return;
    CLO_st_Chain* c = pstChain;
    CLO_st_Frame* f = pstFrame;
    CLO_st_Shape shapes[CLO_k_MaxShapes];
    const uint32_t inUse = CLO_fn_ulGatherShapes(c, f, shapes);
    if (!inUse) return;
    const float dt2 = f->m_fTimeStep * f->m_fTimeStep;
    const float gravityScale = f->m_stSettings.m_fGravityScale;
    const MATH_st_Vector gravity =
        gravityScale > clo_k_Small ? CloScale(CloUp(f), -CLO_k_Gravity * gravityScale) : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    const bool limits = s.list->m_ucConstraintSwitch != 0;

    for (uint32_t i = s.m; i < s.n; ++i) {
        const GRO_st_ProceduralParticle& p = s.particles[i];
        const uint32_t acting = p.m_ulCollisionMask & inUse;
        if (!acting) continue;
        const uint32_t parent = CloParentOf(s, i);
        // Shapes act one after another in slot order, each starting from where the one before left
        // the particle.
        for (uint32_t k = 0; k < CLO_k_MaxShapes; ++k) {
            if (!(acting & (1u << k))) continue;
            const CLO_st_Shape& shape = shapes[k];
            const MATH_st_Matrix& place = c->m_astCollision[k];
            MATH_st_Matrix inverse;
            MATH_fn_vInvertMatrix(&inverse, &place);
            // The motion first, then the link from the parent.
            const MATH_st_Vector starts[2] = {s.prev[i], parent != clo_k_NoParticle ? s.pos[parent] : s.prev[i]};
            const uint32_t tests = parent != clo_k_NoParticle ? 2u : 1u;
            for (uint32_t t = 0; t < tests; ++t) {
                // Read anew for each test, since the first may have moved the particle.
                const MATH_st_Vector to = CloTransform(inverse, s.pos[i]);
                // Both tests share this end point: once it is outside, the link from the parent
                // needs no test either.
                if (!CLO_fn_bInsideShape(&shape, &to)) break;
                const MATH_st_Vector from = CloTransform(inverse, starts[t]);
                MATH_st_Vector surface;
                float fraction;
                // The sphere's crossing is solved exactly; the other kinds are searched in
                // sixteenths, so a result of 6 gives the fraction 0.375.
                if (shape.m_ucKind == CLO_k_ShapeSphere) {
                    CLO_fn_vPushOutOfSphere(&shape, &from, &to, &surface, &fraction);
                } else {
                    fraction = static_cast<float>(CLO_fn_lFindFirstContact(&shape, &from, &to)) / 16.0f;
                    const MATH_st_Vector contact = CloAddScaled(from, CloSub(to, from), fraction);
                    CLO_fn_vClosestOnShape(&shape, &contact, &surface);
                }
                // Slide: gravity without its part along the normal, over the
                // rest of the step.
                const MATH_st_Vector normal = CloSurfaceNormal(shape, surface);
                // Gravity is held in the character's space and must be turned into the shape's
                // frame, where the normal is.
                const MATH_st_Vector pull = CloRotate(inverse, gravity);
                const MATH_st_Vector along = CloAddScaled(pull, normal, -CloDot(pull, normal));
                // The pull is an acceleration, so squared time makes it a distance: after a
                // contact at 0.25 of the move, three quarters of dt2 apply.
                surface = CloAddScaled(surface, along, dt2 * (1.0f - fraction));
                s.pos[i] = CloTransform(place, surface);
                // The push changed the distance to the parent, so the tether is set again. That
                // may move the particle back towards the shape; the next test or shape starts from
                // this position.
                if (limits && (p.m_ucConstraints & CLO_k_Tether) && parent != clo_k_NoParticle) {
                    const MATH_st_Vector v = CloSub(s.pos[i], s.pos[parent]);
                    const float length = CloLength(v);
                    if (length > clo_k_TetherSlack) s.pos[i] = CloAddScaled(s.pos[parent], v, p.m_fRestDistance / length);
                }
            }
        }
    }
}

void CLO_fn_vStep(CLO_st_Chain* pstChain, uint32_t ulAnimated, uint32_t ulCount, CLO_st_Frame* pstFrame) {
    CLO_st_CallLog& log = CLO_g_stCallLog;
    ++log.m_ulStepCalls;
    // The two kinds of call share one sequence counter, so comparing the step and write marks
    // shows which came last.
    log.m_ulStepAt = ++log.m_ulSequence;
    log.m_pstLastRecord = pstChain;
    log.m_pstLastFrame = pstFrame;
    log.m_fLastTimeStep = pstFrame ? pstFrame->m_fTimeStep : 0.0f;
    log.m_ulLastAnimated = ulAnimated;
    log.m_ulLastCount = ulCount;
    // Refused calls have already been logged above. The negated comparison also turns away a NaN
    // step.
    if (!pstFrame || !(pstFrame->m_fTimeStep > CLO_k_MinStep) || !std::isfinite(pstFrame->m_fTimeStep)) return;
    // The stages run as one: without the scratch arrays none of them does.
    if (!pstFrame->m_pstForces || !pstFrame->m_pstNew || !pstFrame->m_pstStart) return;
    // The order is fixed: forces need the inverse world matrix and turned parents, the commit
    // needs the forces, and collision needs the previous positions that the commit sets.
    CLO_fn_vBeginStep(pstChain, ulAnimated, ulCount, pstFrame);
    CLO_fn_vComputeForces(pstChain, ulAnimated, ulCount, pstFrame);
    CLO_fn_vCommitPositions(pstChain, ulAnimated, ulCount, pstFrame);
    CLO_fn_vCollide(pstChain, ulAnimated, ulCount, pstFrame);
}

void CLO_fn_vWriteBones(CLO_st_Chain* pstChain, const CLO_st_Frame* pstFrame) {
    CLO_st_CallLog& log = CLO_g_stCallLog;
    ++log.m_ulWriteCalls;
    log.m_ulWriteAt = ++log.m_ulSequence;
    log.m_pstLastRecord = pstChain;
    log.m_pstLastFrame = pstFrame;
    log.m_fLastTimeStep = pstFrame ? pstFrame->m_fTimeStep : 0.0f;
    // The counts come from the description, not from the last step's arguments; CloSpanOf cuts
    // them to the chain.
    const uint32_t all = pstFrame && pstFrame->m_pstDescription ? pstFrame->m_pstDescription->m_ucCount : 0;
    const uint32_t animated = pstFrame && pstFrame->m_pstDescription ? pstFrame->m_pstDescription->m_ucSecondCount : 0;
    CloSpan s;
    if (!CloSpanOf(pstChain, animated, all, pstFrame, false, &s)) return;
    const CLO_st_Frame* f = pstFrame;
    MATH_st_Matrix* bones = f->m_pstMatrices;
    if (!bones) return;
    for (uint32_t j = 0; j < s.m; ++j) {
        const uint8_t bone = s.particles[j].m_ucBone;
        // Overwrites the array from which the step takes its driving matrices and shape places,
        // hence the write comes after the step.
        if (bone < f->m_ulMatrixCount) bones[bone] = CloPlacedRotation(CloUnit(s.orient[j]), s.pos[j]);
    }
    // Each parent aims at its child; the last child of a parent decides.
    for (uint32_t i = s.m; i < s.n; ++i) {
        const uint32_t parent = CloParentOf(s, i);
        if (parent == clo_k_NoParticle) continue;
        const uint8_t bone = s.particles[i].m_ucBone;
        const MATH_st_Quaternion& P = s.orient[parent];
        const MATH_st_Vector rest = CloTurn(CloRestOffset(f, bone), P);
        const MATH_st_Vector actual = CloSub(s.pos[i], s.pos[parent]);
        MATH_st_Quaternion aim;
        MATH_fn_vQuaternionFromTwoVectors(&aim, &rest, &actual);
        // Starts from the stored rotation, not from the matrix a sibling may have written, so the
        // turns of several children do not add up.
        const MATH_st_Quaternion turn = CloUnit(CloHamilton(aim, P));
        const uint8_t parentBone = s.particles[parent].m_ucBone;
        // For an animated parent with a simulated child this replaces the matrix written in the
        // loop above.
        if (parentBone < f->m_ulMatrixCount) bones[parentBone] = CloPlacedRotation(turn, s.pos[parent]);
        // An end bone takes the turn of the link leading to it, at its own place; a later child of
        // this particle would overwrite it.
        if (CloIsEndBone(f, bone) && bone < f->m_ulMatrixCount) bones[bone] = CloPlacedRotation(turn, s.pos[i]);
    }
}

void CLO_fn_vRelocateChain(CLO_st_Chain* pstChain) {
    CLO_st_Chain* c = pstChain;
    if (!c || !MEM_fn_bBeginRelocation(c)) return;
    MEM_fn_vRelocate(c->m_poObject);
    // The previous positions lie inside the positions block: they keep their
    // place in it.
    const ptrdiff_t previous =
        c->m_pstPositions && c->m_pstPreviousPositions ? c->m_pstPreviousPositions - c->m_pstPositions : -1;
    MEM_fn_vRelocate(c->m_pstPositions);
    // The offset was measured while both pointers still held their old values: 12 elements into
    // the old block is 12 into the new one. If either pointer was null, the previous positions are
    // left as they are.
    if (previous >= 0) c->m_pstPreviousPositions = c->m_pstPositions + previous;
    MEM_fn_vRelocate(c->m_pstRotations);
}
