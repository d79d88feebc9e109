// Area marks: a blast's mark projected along a direction onto every facing
// collision triangle near its centre, each touching triangle kept whole.
#include <cmath>
#include <cstring>

#include "engine/rendering/graphics/GFX.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/game/impacts/detail/IMP_Shared.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/collision2d/COL.h"

namespace {

using namespace imp;


// Whether the projected triangle touches the unit square of the mark.
bool AreaTouches(const float uv[3][2]) {
    // The three tests run from cheapest to dearest and together cover every overlap. This one
    // catches a triangle with a corner inside the mark, borders included.
    for (uint32_t i = 0; i < 3; ++i)
        if (uv[i][0] >= 0.0f && uv[i][0] <= 1.0f && uv[i][1] >= 0.0f && uv[i][1] <= 1.0f) return true;
    // A triangle larger than the mark can surround it with all its own corners outside, so the
    // square's corners are tried against the triangle.
    static const float kSquare[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& corner : kSquare)
        if (IMP_fn_bPointInTriangle2D(corner, uv[0], uv[1], uv[2])) return true;
    // What remains is a triangle lying across the mark with no corner of either shape inside the
    // other, such as a long sliver; only crossing edges reveal it.
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t k = 0; k < 4; ++k)
            if (IMP_fn_bSegmentsCross2D(uv[i], uv[(i + 1) % 3], kSquare[k], kSquare[(k + 1) % 4])) return true;
    return false;
}

}  // namespace

// Works object by object: the point, direction and mark axes go into the object's space, its
// triangles are filtered and projected there, and the kept ones go back to world space as polygons
// of one impact.
uint32_t IMP_fn_ulAddProjectedImpact(IMP_st_ImpactManager* m, const MATH_st_Vector* pstPoint,
                                     const MATH_st_Vector* pstSource, int32_t lType, uint8_t ucTag,
                                     const MATH_st_Vector* pstUp) {
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (!m || !pstPoint || !pstSource || lType < 0 || uint32_t(lType) >= m->m_stTypes.m_ulCount) return 0;
    // The type supplies size and twist; the textures and the shade shift are read from its group's
    // leader.
    const IMP_st_ImpactType type = *BAS_fn_pGetElement(&m->m_stTypes, uint32_t(lType));
    const IMP_st_ImpactType leader = *BAS_fn_pGetElement(&m->m_stTypes, uint32_t(type.m_lLeader));
    const float size = type.m_fSize;
    // Written as a negated comparison so that a NaN size is refused as well as zero and negative
    // ones; the axes are divided by the size below.
    if (!(size > 0.0f)) return 0;
    const V3 reach{3.0f * size, 3.0f * size, 3.0f * size};
    const V3 lo = Sub(*pstPoint, reach), hi = Add(*pstPoint, reach);
    OBJ_cl_GameObject* found = nullptr;
    // The pointer stays null when the service writes nothing, and the loop then skips it.
    IMP_g_stServices.m_pfnQueryObjectsInBox(&lo, &hi, &found);
    OBJ_cl_GameObject* objects[1] = {found};
    const V3 dirWorld = Unit(Sub(*pstPoint, *pstSource));
    V3 A0, B0;
    IMP_fn_fBuildImpactBasis(&dirWorld, type.m_fTwist, pstUp, &A0, &B0);
    // Axes scaled by 1/size turn an offset in world units into a fraction of the mark, which the
    // texture coordinates below need.
    A0 = Mul(A0, 1.0f / size);
    B0 = Mul(B0, 1.0f / size);
    uint32_t key = 0;
    for (OBJ_cl_GameObject* o : objects) {
        // Reset for each object, so a skipped or unmarked one leaves 0 as the result.
        key = 0;
        if (!o || (o->m_uwStatus & kNoMarks) || !(o->m_ulIdentity & OBJ_k_Id_Visual) || !o->m_pstVisual) continue;
        GFX_st_Visual* visual = o->m_pstVisual;
        // From 95 percent load on, new marks go only to visuals whose countdown is still 252 or
        // more.
        if (m->m_fLoad >= 0.95f && visual->m_ucSeenCountdown <= 251) continue;
        const COL_st_CollisionModel* model = (o->m_ulIdentity & OBJ_k_Id_CollisionObject) && o->m_pstCollisionObject
                                                 ? o->m_pstCollisionObject->pstModel
                                                 : nullptr;
        const uint32_t elements = model ? model->m_uwEntryCount : 0;
        PHY_st_DynamicsObject* dynamics = OBJ_fn_pGetDynamicsPointer(o);
        // A moving object's marks follow its bodies, which name no element
        // here: area marks keep to static objects.
        if (dynamics && PHY_fn_poGetCurrentConfiguration(dynamics)) continue;
        // An object with only a position gets the identity with that translation; one without a
        // transform keeps the plain identity.
        MATH_st_Matrix M = MATH_g_stIdentityMatrix, inverse;
        if ((o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform) M = *OBJ_fn_pstMatrix(o);
        else if (o->m_pvTransform) M.T = *OBJ_fn_pstPositionVector(o);
        // The rigid inverse holds only for rotation and translation, so a scaled matrix takes the
        // full one.
        if ((o->m_ulIdentity & OBJ_k_Id_Matrix) && OBJ_fn_bHasScaledMatrix(o)) MATH_fn_vInvertMatrix(&inverse, &M);
        else MATH_fn_vInvertRigidMatrix(&inverse, &M);
        // Moving the mark into object space once saves transforming each mesh vertex; only the
        // triangles that are kept pay for the way back.
        V3 point = *pstPoint, dir, A, B;
        MATH_fn_vTransformPointInPlace(&inverse, &point);
        MATH_fn_vRotateVector(&dir, &inverse, &dirWorld);
        MATH_fn_vRotateVector(&A, &inverse, &A0);
        MATH_fn_vRotateVector(&B, &inverse, &B0);
        uint32_t shade = 0, second = 0;
        V3 tangent{0, 0, 0}, binormal{0, 0, 0};
        if (leader.m_pstSecondTexture) {
            const float x = float(MATH_fn_ulNextRandom17());
            // The shade falls as the draw grows: a draw of 0 gives 255 - 96 = 159, a draw of 65536
            // gives 126 after truncation.
            shade = uint32_t(int32_t(255.0f - (x * 0.000488285f + 96.0f))) & 0xFFu;
            // With a shade of 159 and a shift of 1 this is 79 + 32 = 111.
            second = ((shade >> leader.m_ucShadeShift) + 32) & 0xFFu;
            // Unit length drops the 1/size scale. The projection is flat, so all vertices of the
            // mark share these two axes.
            tangent = Unit(A);
            binormal = Unit(B);
            MATH_fn_vRotateVectorInPlace(&tangent, &M);
            MATH_fn_vRotateVectorInPlace(&binormal, &M);
        }
        // Shade in the low byte, the second value above it, then 0xFF: 159 and 111 pack to
        // 0x00FF6F9F.
        const uint32_t color = shade | second << 8 | 0xFFu << 16;
        // Stays -1 until a triangle really touches the mark, so an object without one takes no
        // record and pushes out no older mark.
        int32_t impact = -1;
        for (uint32_t k = 0; k < elements; ++k) {
            if (!(PHY_fn_ulGetElementFlags(PHY_fn_pstGetCollisionElement(o, k)) & 1u)) continue;
            IMP_st_Mesh mesh{};
            if (!IMP_fn_bGetElementMesh(o, k, &mesh)) continue;
            for (uint32_t t = 0; t < mesh.m_ulTriangleCount; ++t) {
                V3 v[3];
                for (uint32_t i = 0; i < 3; ++i) {
                    const float* f = mesh.m_pfVertices + 3 * mesh.m_pulTriangles[3 * t + i];
                    v[i] = {f[0], f[1], f[2]};
                }
                // The winding normal has to point along the projection direction; triangles turned
                // more than about 84 degrees from it are dropped, as the mark would smear along
                // them.
                if (Dot(Unit(Cross(Sub(v[1], v[0]), Sub(v[2], v[0]))), dir) < 0.1f) continue;
                float d[3], uv[3][2];
                // Signed distance along the direction: positive for a vertex on the source's side
                // of the point, negative beyond it.
                for (uint32_t i = 0; i < 3; ++i) d[i] = Dot(dir, Sub(point, v[i]));
                // Dropped only when all three vertices lie past the same limit, so a triangle
                // spanning the range stays. With size 2 the limits are 6 towards the source and 2
                // beyond the point.
                if ((d[0] > 3.0f * size && d[1] > 3.0f * size && d[2] > 3.0f * size) ||
                    (d[0] < -size && d[1] < -size && d[2] < -size))
                    continue;
                for (uint32_t i = 0; i < 3; ++i) {
                    // Adding the distance back along the direction flattens the vertex onto the
                    // plane through the point. With size 2 and a unit axis before scaling, an
                    // offset of 1 along A gives u = 0.5 + 0.5 = 1, the mark's border.
                    const V3 P = Add(Sub(v[i], point), Mul(dir, d[i]));
                    uv[i][0] = 0.5f + Dot(P, A);
                    uv[i][1] = 0.5f + Dot(P, B);
                }
                if (!AreaTouches(uv)) continue;
                if (impact < 0) {
                    // Room is made before the record is taken, to keep the live count within the
                    // limit.
                    if (m->m_ulLive >= IMP_k_MaxLiveImpacts) IMP_fn_vRemoveOldestImpact(m);
                    impact = IMP_fn_lAllocImpact(m, visual, lType, true, ucTag);
                    // The flag exempts the mark from the first pass of IMP_fn_vRemoveOldestImpact,
                    // which drops marks on unseen owners; the pass by remaining life can still
                    // choose it.
                    BAS_fn_pGetElement(&m->m_stImpacts, uint32_t(impact))->m_ucFlags |= IMP_k_ImpactArea;
                }
                IMP_st_ImpactPolygon* p = IMP_fn_pstAllocPolygon(m, impact, IMP_k_PolygonTriangle);
                // The loop below fills three vertices and not necessarily each field, so the rest
                // is zeroed first.
                std::memset(p->m_astVertices, 0, sizeof p->m_astVertices);
                for (uint32_t i = 0; i < 3; ++i) {
                    IMP_st_ImpactVertex& out = p->m_astVertices[i];
                    V3 world = v[i];
                    MATH_fn_vTransformPointInPlace(&M, &world);
                    std::memcpy(out.m_afPosition, &world, sizeof out.m_afPosition);
                    out.m_ulColor = color;
                    out.m_fU = uv[i][0];
                    out.m_fV = uv[i][1];
                    std::memcpy(out.m_afTangent, &tangent, sizeof out.m_afTangent);
                    std::memcpy(out.m_afBinormal, &binormal, sizeof out.m_afBinormal);
                }
            }
        }
        // Counted once per marked object, however many triangles the impact holds.
        if (impact >= 0) {
            key = BAS_fn_pGetElement(&m->m_stImpacts, uint32_t(impact))->m_ulKey;
            ++IMP_g_stRunCounts.m_ulMarksAdded;
            if (m->m_ulLive > IMP_g_stRunCounts.m_ulMostLive) IMP_g_stRunCounts.m_ulMostLive = m->m_ulLive;
        }
    }
    return key;
}
