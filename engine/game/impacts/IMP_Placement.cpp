#include <cfloat>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

#include "engine/rendering/graphics/GFX.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/game/impacts/detail/IMP_Shared.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY.h"

namespace {

using namespace imp;

V3 Pos(const IMP_st_ImpactVertex& v) { return {v.m_afPosition[0], v.m_afPosition[1], v.m_afPosition[2]}; }
void SetPos(IMP_st_ImpactVertex* v, const V3& p) {
    v->m_afPosition[0] = p.x;
    v->m_afPosition[1] = p.y;
    v->m_afPosition[2] = p.z;
}
V3 Vertex(const IMP_st_Mesh* mesh, uint32_t index) {
    const float* f = mesh->m_pfVertices + 3 * index;
    return {f[0], f[1], f[2]};
}
inline void Corners(const IMP_st_Mesh* mesh, uint32_t t, V3 out[3]) {
    for (uint32_t k = 0; k < 3; ++k) out[k] = Vertex(mesh, mesh->m_pulTriangles[3 * t + k]);
}
V3 UnitNormal(const V3 c[3]) {
    V3 n = Cross(Sub(c[1], c[0]), Sub(c[2], c[0]));
    const float l2 = Dot(n, n);
    return l2 > 0.0f ? Mul(n, 1.0f / std::sqrt(l2)) : n;
}

// The side tests, inline for the adder's hot path; the exported forms below
// call them, so both give the same answers bit for bit.
inline bool ImpSameSide(const V3& p, const V3& a, const V3& b, const V3& c) {
    const V3 ab = Sub(b, a);
    return Dot(Cross(ab, Sub(p, a)), Cross(ab, Sub(c, a))) > 0.0f;
}
[[gnu::always_inline]] inline bool ImpInsideByMargin(const V3& p, const V3& a, const V3& b, const V3& c, float margin) {
    const V3 ab = Sub(b, a);
    const float l2 = Dot(ab, ab);
    if (l2 == 0.0f) return false;
    // The cross product of the side test, kept for the distance.
    const V3 cross = Cross(ab, Sub(p, a));
    if (!(Dot(cross, Cross(ab, Sub(c, a))) > 0.0f)) return false;
    return Dot(cross, cross) > margin * margin * l2;
}
// Points and directions in registers: x, y, z and a spare lane.
inline __m128 ImpLanes(const V3& v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }
inline V3 ImpVector(__m128 l) {
    return {_mm_cvtss_f32(l), _mm_cvtss_f32(_mm_shuffle_ps(l, l, 0x55)), _mm_cvtss_f32(_mm_movehl_ps(l, l))};
}
// The x, y and z lanes kept, the spare one cleared.
inline __m128 ImpXyz(__m128 l) { return _mm_and_ps(l, _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))); }
// Each coordinate into [lo, hi]; the spare lane's bounds leave it as it is.
inline __m128 ImpClamp(__m128 p, __m128 lo, __m128 hi) { return _mm_min_ps(_mm_max_ps(p, lo), hi); }
inline __m128 ImpBound(const V3& v, float spare) { return _mm_setr_ps(v.x, v.y, v.z, spare); }
// Exactly the three floats of a position, with the spare lane 0.
inline __m128 ImpLoad3(const float* p) {
    double xy;
    std::memcpy(&xy, p, sizeof xy);
    return _mm_movelh_ps(_mm_castpd_ps(_mm_set_sd(xy)), _mm_load_ss(p + 2));
}

// The centre lies inside all three edges of the triangle by more than the
// margin: a square of that half-diagonal lies on the triangle. The three
// edge tests of ImpInsideByMargin (edge t1-t0 against t2, t2-t1 against t0,
// t0-t2 against t1) run in lanes 0 to 2, each lane with the scalar test's
// operations in its order, so each verdict is the scalar one; all three are
// taken (the tests are pure).
inline bool ImpWellInside(__m128 centre, const float* t0, const float* t1, const float* t2, float margin) {
    // The corners by coordinate: lane k holds corner k.
    const __m128 c0 = ImpLoad3(t0), c1 = ImpLoad3(t1), c2 = ImpLoad3(t2);
    const __m128 lo = _mm_unpacklo_ps(c0, c1), hi = _mm_unpackhi_ps(c0, c1);
    const __m128 bx = _mm_movelh_ps(lo, c2);                            // t0.x t1.x t2.x
    const __m128 by = _mm_shuffle_ps(lo, c2, _MM_SHUFFLE(3, 1, 3, 2));  // t0.y t1.y t2.y
    const __m128 bz = _mm_shuffle_ps(hi, c2, _MM_SHUFFLE(3, 2, 1, 0));  // t0.z t1.z t2.z
    // Each lane's edge runs from a to b, with c the opposite corner.
    const auto next = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1)); };  // t1 t2 t0
    const auto prev = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2)); };  // t2 t0 t1
    const __m128 ax = next(bx), ay = next(by), az = next(bz);
    const __m128 cx = prev(bx), cy = prev(by), cz = prev(bz);
    const __m128 px = _mm_shuffle_ps(centre, centre, 0x00), py = _mm_shuffle_ps(centre, centre, 0x55);
    const __m128 pz = _mm_shuffle_ps(centre, centre, 0xAA);
    const __m128 abx = _mm_sub_ps(bx, ax), aby = _mm_sub_ps(by, ay), abz = _mm_sub_ps(bz, az);
    const auto dot = [](__m128 x0, __m128 y0, __m128 z0, __m128 x1, __m128 y1, __m128 z1) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x0, x1), _mm_mul_ps(y0, y1)), _mm_mul_ps(z0, z1));
    };
    const __m128 l2 = dot(abx, aby, abz, abx, aby, abz);
    // ab x (p - a) and ab x (c - a), as Cross forms them.
    const __m128 apx = _mm_sub_ps(px, ax), apy = _mm_sub_ps(py, ay), apz = _mm_sub_ps(pz, az);
    const __m128 acx = _mm_sub_ps(cx, ax), acy = _mm_sub_ps(cy, ay), acz = _mm_sub_ps(cz, az);
    const __m128 qx = _mm_sub_ps(_mm_mul_ps(aby, apz), _mm_mul_ps(abz, apy));
    const __m128 qy = _mm_sub_ps(_mm_mul_ps(abz, apx), _mm_mul_ps(abx, apz));
    const __m128 qz = _mm_sub_ps(_mm_mul_ps(abx, apy), _mm_mul_ps(aby, apx));
    const __m128 rx = _mm_sub_ps(_mm_mul_ps(aby, acz), _mm_mul_ps(abz, acy));
    const __m128 ry = _mm_sub_ps(_mm_mul_ps(abz, acx), _mm_mul_ps(abx, acz));
    const __m128 rz = _mm_sub_ps(_mm_mul_ps(abx, acy), _mm_mul_ps(aby, acx));
    const __m128 side = dot(qx, qy, qz, rx, ry, rz);
    const __m128 far = dot(qx, qy, qz, qx, qy, qz);
    const __m128 limit = _mm_mul_ps(_mm_set1_ps(margin * margin), l2);
    // l2 != 0 (a NaN passes, as in the scalar test), side > 0, far > limit.
    const __m128 inside =
        _mm_and_ps(_mm_and_ps(_mm_cmpneq_ps(l2, _mm_setzero_ps()), _mm_cmpgt_ps(side, _mm_setzero_ps())),
                   _mm_cmpgt_ps(far, limit));
    return (_mm_movemask_ps(inside) & 7) == 7;
}

// The crowding test's view of the new mark: its corner-0 tangent and its
// centre, spare lanes 0, and its size squared.
struct ImpProbe {
    __m128 tangent, centre;
    float size2;
};
// An older mark counts when its corner-0 tangent is within the angle of the
// new one and its centre (the middle of corners 0 and 2) strictly closer
// than the size. The sums run as Dot's, ((x + y) + z), lane by lane: lane 0
// the tangents' product, lane 1 the distance squared. A NaN product is not
// "at most 0.95" and goes on to the distance, as the scalar test does.
inline bool ImpNear(const IMP_st_ImpactPolygon& p, const ImpProbe& probe) {
    const IMP_st_ImpactVertex* v = p.m_astVertices;
    // Lane 3 reads the binormal (times the probe's 0) and the colours (cleared
    // once summed): no sum below takes it.
    const __m128 t = _mm_mul_ps(_mm_loadu_ps(v[0].m_afTangent), probe.tangent);
    const __m128 mid = _mm_mul_ps(ImpXyz(_mm_add_ps(_mm_loadu_ps(v[0].m_afPosition), _mm_loadu_ps(v[2].m_afPosition))),
                                  _mm_set1_ps(0.5f));
    const __m128 d = _mm_sub_ps(mid, probe.centre);
    const __m128 dd = _mm_mul_ps(d, d);
    const __m128 xy = _mm_unpacklo_ps(t, dd), z = _mm_unpackhi_ps(t, dd);  // (tx dx ty dy), (tz dz . .)
    const __m128 sums = _mm_add_ps(_mm_add_ps(xy, _mm_movehl_ps(xy, xy)), z);
    return !(_mm_cvtss_f32(sums) <= 0.95f) && _mm_cvtss_f32(_mm_shuffle_ps(sums, sums, 0x55)) < probe.size2;
}

// The first polygons (their indices) of the first older marks of the new
// mark's type along its owner's chain, gathered before the placement's
// arithmetic: the chain is a run of dependent reads, and walked early it
// overlaps that arithmetic instead of holding up its end. The crowding test
// reads these and walks on from `rest`, so it meets the same marks in the
// same order.
struct ImpOlderMarks {
    static constexpr uint32_t kEarly = 8;
    int32_t polygons[kEarly];
    uint32_t count = 0;
    int32_t rest = -1;  // the first record not read yet
};
inline void ImpGatherOlder(IMP_st_ImpactManager* m, int32_t lFirst, int32_t lType, ImpOlderMarks* out) {
    const IMP_st_Impact* impacts = Record(m, 0);
    int32_t i = lFirst;
    for (; i >= 0 && out->count < ImpOlderMarks::kEarly; i = impacts[i].m_lNext) {
        const IMP_st_Impact& older = impacts[i];
        if (older.m_lType != lType || older.m_lFirstPolygon < 0) continue;
        out->polygons[out->count++] = older.m_lFirstPolygon;
    }
    out->rest = i;
}

// Opacity and verdict of a new mark among the older marks of its type along
// its owner's chain: those gathered, then the rest of the chain.
[[gnu::always_inline]] inline int32_t ImpRateCrowding(IMP_st_ImpactManager* m, int32_t lImpact,
                                                      const ImpOlderMarks& gathered, const ImpProbe& probe,
                                                      float* opacity) {
    const IMP_st_Impact* impacts = Record(m, 0);
    const IMP_st_ImpactPolygon* polygons = Polygon(m, 0);
    uint32_t close = 0;
    for (uint32_t k = 0; k < gathered.count; ++k) {
        if (ImpNear(polygons[gathered.polygons[k]], probe) && ++close == 6) {
            *opacity = 0.0f;
            return 2;
        }
    }
    const int32_t type = impacts[lImpact].m_lType;
    for (int32_t i = gathered.rest; i >= 0; i = impacts[i].m_lNext) {
        const IMP_st_Impact& older = impacts[i];
        if (older.m_lType != type || older.m_lFirstPolygon < 0) continue;
        if (ImpNear(polygons[older.m_lFirstPolygon], probe) && ++close == 6) {
            *opacity = 0.0f;
            return 2;
        }
    }
    if (close == 0) {
        *opacity = 1.0f;
        return 0;
    }
    *opacity = 1.0f - 0.2f * float(close);
    return 1;
}

// The mark's axes about the unit direction n (see IMP_fn_fBuildImpactBasis),
// `draw` the generator's value drawn for them when there is no up vector;
// inline for the point adder.
[[gnu::always_inline]] inline void ImpBasis(const V3& n, float fTwist, const V3* up, uint32_t draw, V3* A, V3* B) {
    if (up) {
        *A = {up->y * n.z - n.y * up->z, n.x * up->z - up->x * n.z, up->x * n.y - up->y * n.x};
        *B = *up;
        return;
    }
    // Without twist e is +0 whatever the draw (0 times a finite value, less
    // 0): taken so, the axes need not wait for the generator.
    const float e = fTwist == 0.0f ? 0.0f : 2.0f * fTwist * float(draw) * 7.629453e-6f - fTwist;
    V3 a;
    if (n.z > 0.99998f) {
        a = {1.0f, e, 0.0f};
    } else if (n.z < -0.99998f) {
        a = {-1.0f, e, 0.0f};
    } else {
        a = {-n.x * n.z, -n.y * n.z, 1.0f - n.z * n.z};
        if (fTwist != 0.0f) {
            V3 side{n.y, -n.x, 0.0f};
            const float l2 = Dot(side, side);
            if (l2 > 0.0f) a = Add(a, Mul(side, e / std::sqrt(l2)));
        }
    }
    const float l2 = Dot(a, a);
    a = Mul(a, l2 > 0.0f ? std::sqrt(1.0f / l2) : 0.0f);
    *A = a;
    *B = {a.y * n.z - a.z * n.y, a.z * n.x - a.x * n.z, a.x * n.y - a.y * n.x};
}

// p's x, y and z times three rows, summed lane by lane in the order of
// MATH_fn_vRotateVector ((x X + y Y) + z Z), so each lane's bits are its.
inline __m128 ImpTurn(__m128 X, __m128 Y, __m128 Z, __m128 p) {
    const __m128 x = _mm_shuffle_ps(p, p, 0x00), y = _mm_shuffle_ps(p, p, 0x55), z = _mm_shuffle_ps(p, p, 0xAA);
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, X), _mm_mul_ps(y, Y)), _mm_mul_ps(z, Z));
}

// The frame marks are built in (a body's pose, the object's matrix, or the
// identity at the object's position) and its inverse, as rows in registers:
// the adder works with both without reading back a matrix that a call has
// just stored a float at a time. A point moves as MATH_fn_vTransformPoint moves
// it (the rows' sum, then the translation), and the rigid inverse is
// MATH_fn_vInvertRigidMatrix's (the transposed rotation, the translation's
// dot products with the rows negated), so every bit is theirs.
struct ImpFrame {
    __m128 X, Y, Z, T;      // rotation rows and translation
    __m128 iX, iY, iZ, iT;  // the inverse
    __m128 ToFrame(__m128 p) const { return _mm_add_ps(ImpTurn(X, Y, Z, p), T); }
    __m128 FromFrame(__m128 p) const { return _mm_add_ps(ImpTurn(iX, iY, iZ, p), iT); }
};

ImpFrame ImpObjectFrame(OBJ_cl_GameObject* o, const PHY_st_ActorRecord* shape) {
    ImpFrame f;
    // A matrix row read whole, its fourth column (which no step here uses)
    // cleared.
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const auto row = [xyz](const MATH_st_Vector& v) { return _mm_and_ps(_mm_loadu_ps(&v.x), xyz); };
    const auto rows = [&f, row](const MATH_st_Matrix& M) {
        f.X = row(M.X), f.Y = row(M.Y), f.Z = row(M.Z), f.T = row(M.T);
    };
    if (shape) {
        MATH_st_Matrix M;
        PHY_fn_vGetShapePose(shape, &M);
        rows(M);
    } else if ((o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform) {
        const MATH_st_Matrix* M = OBJ_fn_pstMatrix(o);
        rows(*M);
        if (OBJ_fn_bHasScaledMatrix(o)) {
            MATH_st_Matrix inverse;
            MATH_fn_vInvertMatrix(&inverse, M);
            f.iX = row(inverse.X), f.iY = row(inverse.Y), f.iZ = row(inverse.Z), f.iT = row(inverse.T);
            return f;
        }
    } else {
        // The identity is its own transpose: the inverse's rows are its rows.
        f.X = f.iX = _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f), f.Y = f.iY = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f);
        f.Z = f.iZ = _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f);
        f.T = o->m_pvTransform ? ImpLanes(*OBJ_fn_pstPositionVector(o)) : _mm_setzero_ps();
        f.iT = _mm_xor_ps(ImpTurn(f.iX, f.iY, f.iZ, f.T), _mm_set1_ps(-0.0f));
        return f;
    }
    // The rotation's columns are the inverse's rows.
    const __m128 xy0 = _mm_unpacklo_ps(f.X, f.Y), xy1 = _mm_unpackhi_ps(f.X, f.Y);
    const __m128 z0 = _mm_unpacklo_ps(f.Z, _mm_setzero_ps()), z1 = _mm_unpackhi_ps(f.Z, _mm_setzero_ps());
    f.iX = _mm_movelh_ps(xy0, z0);
    f.iY = _mm_movehl_ps(z0, xy0);
    f.iZ = _mm_movelh_ps(xy1, z1);
    // Lane k: T.x X_k.x + T.y X_k.y + T.z X_k.z, negated.
    f.iT = _mm_xor_ps(ImpTurn(f.iX, f.iY, f.iZ, f.T), _mm_set1_ps(-0.0f));
    return f;
}

// The mesh of the object's collision element (IMP_fn_bGetElementMesh),
// inline for the point adder.
[[gnu::always_inline]] inline bool ImpElementMesh(const OBJ_cl_GameObject* o, uint32_t ulElement, IMP_st_Mesh* out) {
    const PHY_st_ElementMesh element = PHY_fn_stGetElementMesh(o, ulElement);
    out->m_pstEdges = element.m_pstEdges;
    out->m_pfVertices = element.m_stArrays.m_pfVertices;
    out->m_pulTriangles = element.m_stArrays.m_pulTriangles;
    out->m_ulVertexCount = element.m_stArrays.m_ulVertexCount;
    out->m_ulTriangleCount = element.m_stArrays.m_ulTriangleCount;
    if (!out->m_pfVertices || !out->m_pulTriangles || out->m_ulTriangleCount == 0) return false;
    // A cooked mesh names only its own vertices; checked once here so that
    // the walks index without checks. The edge table made with the list
    // checked the same arrays already.
    const PHY_st_MeshEdges* edges = out->m_pstEdges;
    if (edges && edges->m_ulVertexCount == out->m_ulVertexCount && edges->m_ulTriangleCount == out->m_ulTriangleCount)
        return true;
    out->m_pstEdges = nullptr;
    for (uint32_t i = 0; i < 3 * out->m_ulTriangleCount; ++i)
        if (out->m_pulTriangles[i] >= out->m_ulVertexCount) return false;
    return true;
}

// The cuts of a square whose corners the mask says lie outside its hit
// triangle, in their fixed order.
template <typename Clip>
void ImpCutSquare(IMP_st_ImpactVertex* c, uint8_t mask, Clip clip) {
    if (mask & 6) clip(&c[1], &c[2]);
    if (mask & 9) clip(&c[0], &c[3]);
    if (mask & 3) clip(&c[1], &c[0]);
    if (mask & 12) clip(&c[2], &c[3]);
}

// A square mark and what its vertices carry, in the object's space.
struct ImpSquare {
    __m128 corner[4];
    __m128 tangent, binormal;
    uint32_t colour;
    float ou, ov, e;
};

// A square that is not well inside its hit triangle: the mask of its
// corners outside the triangle, and with one, its cut either left to the
// "Impact manager" task (a mark on a body) or made at once, the cuts moving
// the corners in the polygon and in `sq`. True when cut at once. Out of
// line: the marks well inside their triangle, most of them, never come here.
[[gnu::noinline]] bool ImpFitOverhang(IMP_st_ImpactManager* m, int32_t index, OBJ_cl_GameObject* o,
                                      const PHY_st_RaycastHit* hit, const IMP_st_Mesh& mesh,
                                      PHY_st_DynamicsObject* dynamics, bool dynamic, IMP_st_ImpactVertex* vs,
                                      ImpSquare* sq) {
    V3 tri[3];
    Corners(&mesh, hit->m_ulFaceId, tri);
    const auto outside = [&](__m128 c) {
        const V3 p = ImpVector(c);
        return !(ImpSameSide(p, tri[1], tri[0], tri[2]) && ImpSameSide(p, tri[2], tri[1], tri[0]) &&
                 ImpSameSide(p, tri[0], tri[2], tri[1]));
    };
    const uint8_t mask = uint8_t(outside(sq->corner[0]) | outside(sq->corner[1]) << 1 | outside(sq->corner[2]) << 2 |
                                 outside(sq->corner[3]) << 3);
    if (!mask) return false;
    if (Record(m, index)->m_pvShape || (dynamic && PHY_fn_poGetCurrentBody(dynamics, hit->m_ucPartIndex))) {
        const IMP_st_PendingProjection pending{
            o, uint32_t(index), hit->m_ulFaceId, hit->m_ucIndex, hit->m_ucPartIndex, mask};
        BAS_fn_ulPushValue(&m->m_stPending, &pending);
        return false;
    }
    const V3 tangent = ImpVector(sq->tangent), binormal = ImpVector(sq->binormal);
    const float u[4] = {sq->ou + sq->e, sq->ou + sq->e, sq->ou, sq->ou};
    const float v[4] = {sq->ov, sq->ov + sq->e, sq->ov + sq->e, sq->ov};
    for (uint32_t k = 0; k < 4; ++k) {
        IMP_st_ImpactVertex& w = vs[k];
        SetPos(&w, ImpVector(sq->corner[k]));
        w.m_ulColor = sq->colour;
        w.m_fU = u[k];
        w.m_fV = v[k];
        std::memcpy(w.m_afTangent, &tangent, sizeof w.m_afTangent);
        std::memcpy(w.m_afBinormal, &binormal, sizeof w.m_afBinormal);
    }
    ImpCutSquare(vs, mask, [&](IMP_st_ImpactVertex* S, IMP_st_ImpactVertex* E) {
        IMP_fn_vClipAcrossMeshEdges(S, E, &mesh, hit->m_ulFaceId, 0, 10);
    });
    for (uint32_t k = 0; k < 4; ++k) sq->corner[k] = ImpLanes(Pos(vs[k]));
    return true;
}

void ImpTransformCorners(IMP_st_ImpactPolygon* p, const MATH_st_Matrix* M) {
    for (IMP_st_ImpactVertex& v : p->m_astVertices) {
        V3 q = Pos(v);
        MATH_fn_vTransformPointInPlace(M, &q);
        SetPos(&v, q);
    }
}

// Positions compared for exact equality.
bool SameAs(const float* p, const V3& q) { return p[0] == q.x && p[1] == q.y && p[2] == q.z; }

// The neighbour search and walk, over every triangle of the mesh or over a
// candidate list.
void ImpClip(IMP_st_ImpactVertex* S, IMP_st_ImpactVertex* E, const IMP_st_Mesh* mesh, uint32_t count,
             const int32_t* candidates, uint32_t t, uint32_t level, uint32_t entry) {
    if (level + 1 >= 11) return;
    V3 c[3];
    Corners(mesh, t, c);
    for (uint32_t i = 0; i < 3; ++i) {
        if (i == entry) continue;
        const V3 &w = c[i], &v = c[(i + 1) % 3], &o = c[(i + 2) % 3];
        const V3 s = Pos(*S), e = Pos(*E);
        if (ImpSameSide(s, w, v, o) == ImpSameSide(e, w, v, o)) continue;
        int32_t neighbour = -1;
        uint32_t edge = 0;
        if (!candidates && mesh->m_pstEdges) {
            neighbour = PHY_fn_lFindEdgeNeighbour(mesh->m_pstEdges, mesh->m_pulTriangles[3 * t + i],
                                                  mesh->m_pulTriangles[3 * t + (i + 1) % 3], t, &edge);
        }
        const uint32_t n = candidates ? count : mesh->m_pstEdges ? 0 : mesh->m_ulTriangleCount;
        for (uint32_t k = 0; k < n && neighbour < 0; ++k) {
            const int32_t other = candidates ? candidates[k] : int32_t(k);
            if (other < 0 || uint32_t(other) >= mesh->m_ulTriangleCount || uint32_t(other) == t) continue;
            // A triangle holding the edge has a corner at w: most fail that
            // test on their first coordinates and are passed over.
            const uint32_t* corner = mesh->m_pulTriangles + 3 * uint32_t(other);
            const float* p0 = mesh->m_pfVertices + 3 * corner[0];
            const float* p1 = mesh->m_pfVertices + 3 * corner[1];
            const float* p2 = mesh->m_pfVertices + 3 * corner[2];
            if (!SameAs(p0, w) && !SameAs(p1, w) && !SameAs(p2, w)) continue;
            const float* d[3] = {p0, p1, p2};
            for (uint32_t j = 0; j < 3; ++j) {
                const float *a = d[j], *b = d[(j + 1) % 3];
                if ((SameAs(a, w) && SameAs(b, v)) || (SameAs(a, v) && SameAs(b, w))) {
                    neighbour = other;
                    edge = j;
                    break;
                }
            }
        }
        if (neighbour < 0) {
            IMP_fn_fCutAtEdge(S, E, &w, &v, &o, true, 1.0f);  // the mesh's border
            continue;
        }
        V3 d[3];
        Corners(mesh, uint32_t(neighbour), d);
        const float cosine = Dot(UnitNormal(c), UnitNormal(d));
        if (cosine > 0.95f || cosine < -0.95f) {
            // The neighbour continues the surface: the mark walks on into it.
            if (IMP_fn_fCutAtEdge(S, E, &w, &v, &o, false, cosine) < 1.0f)
                ImpClip(S, E, mesh, count, candidates, uint32_t(neighbour), level + 1, edge);
        } else {
            IMP_fn_fCutAtEdge(S, E, &w, &v, &o, true, cosine);  // a crease
        }
    }
}

}  // namespace

namespace imp {}  // namespace imp

bool IMP_fn_bGetElementMesh(const OBJ_cl_GameObject* o, uint32_t ulElement, IMP_st_Mesh* out) {
    return ImpElementMesh(o, ulElement, out);
}

void IMP_fn_fBuildImpactBasis(const MATH_st_Vector* n, float fTwist, const MATH_st_Vector* up, MATH_st_Vector* A,
                              MATH_st_Vector* B) {
    ImpBasis(*n, fTwist, up, up ? 0u : MATH_fn_ulNextRandom17(), A, B);
}

bool IMP_fn_bSameSideOfEdge(const MATH_st_Vector* p, const MATH_st_Vector* a, const MATH_st_Vector* b,
                            const MATH_st_Vector* c) {
    return ImpSameSide(*p, *a, *b, *c);
}

bool IMP_fn_bInsideEdgeByMargin(const MATH_st_Vector* p, const MATH_st_Vector* a, const MATH_st_Vector* b,
                                const MATH_st_Vector* c, float fMargin) {
    return ImpInsideByMargin(*p, *a, *b, *c, fMargin);
}

float IMP_fn_fCutAtEdge(IMP_st_ImpactVertex* S, IMP_st_ImpactVertex* E, const MATH_st_Vector* w,
                        const MATH_st_Vector* v, const MATH_st_Vector* o, bool bCut, float fCosine) {
    const V3 d = Sub(*v, *w);
    const float l2 = Dot(d, d);
    if (l2 == 0.0f) return 11.0f;
    const V3 ow = Sub(*o, *w);
    const V3 p = Sub(ow, Mul(d, Dot(d, ow) / l2));
    V3 D = Sub(Pos(*E), Pos(*S));
    float k = Dot(p, D);
    IMP_st_ImpactVertex* inner = S;
    IMP_st_ImpactVertex* outer = E;
    if (k > 0.0f) {
        inner = E;
        outer = S;
        D = Mul(D, -1.0f);
        k = -k;
    }
    // An edge of the square parallel to the triangle's edge never crosses it.
    if (k == 0.0f) return 11.0f;
    const float t = -Dot(p, Sub(Pos(*inner), *w)) / k;
    if (bCut && t > 0.0f && t < 1.0f) {
        SetPos(outer, Add(Pos(*inner), Mul(D, t)));
        outer->m_fU = (1.0f - t) * inner->m_fU + t * outer->m_fU;
        outer->m_fV = (1.0f - t) * inner->m_fV + t * outer->m_fV;
        const float open = 1.0f - std::fabs(fCosine);
        const uint32_t opacity = uint32_t(open * open * 255.4f) & 0xFFu;
        outer->m_ulColor = (outer->m_ulColor & 0xFF00FFFFu) | (opacity << 16);
    }
    return t;
}

void IMP_fn_vClipAcrossMeshEdges(IMP_st_ImpactVertex* S, IMP_st_ImpactVertex* E, const IMP_st_Mesh* mesh,
                                 uint32_t ulTriangle, uint32_t ulLevel, uint32_t ulEntry) {
    if (!mesh || ulTriangle >= mesh->m_ulTriangleCount) return;
    ImpClip(S, E, mesh, 0, nullptr, ulTriangle, ulLevel, ulEntry);
}

void IMP_fn_vClipAcrossCandidateEdges(IMP_st_ImpactVertex* S, IMP_st_ImpactVertex* E, const IMP_st_Mesh* mesh,
                                      uint32_t ulCount, const int32_t* plCandidates, uint32_t ulTriangle,
                                      uint32_t ulLevel, uint32_t ulEntry) {
    if (!mesh || ulTriangle >= mesh->m_ulTriangleCount) return;
    ImpClip(S, E, mesh, ulCount, plCandidates, ulTriangle, ulLevel, ulEntry);
}

int32_t IMP_fn_lRateCrowding(IMP_st_ImpactManager* m, int32_t lImpact, const MATH_st_Vector* centre, float fSize,
                             const float* pfTangent, float* pfOpacity) {
    const ImpProbe probe{_mm_setr_ps(pfTangent[0], pfTangent[1], pfTangent[2], 0.0f), ImpLanes(*centre), fSize * fSize};
    ImpOlderMarks older;
    ImpGatherOlder(m, Record(m, lImpact)->m_lNext, Record(m, lImpact)->m_lType, &older);
    return ImpRateCrowding(m, lImpact, older, probe, pfOpacity);
}

bool IMP_fn_bSegmentsCross2D(const float* a, const float* b, const float* c, const float* d) {
    auto side = [](const float* p, const float* q, const float* r) {
        return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
    };
    // End points on the other's line count as crossing.
    return side(a, b, c) * side(a, b, d) <= 0.0f && side(c, d, a) * side(c, d, b) <= 0.0f;
}

bool IMP_fn_bPointInTriangle2D(const float* p, const float* a, const float* b, const float* c) {
    auto side = [](const float* u, const float* v, const float* w) {
        return (v[0] - u[0]) * (w[1] - u[1]) - (v[1] - u[1]) * (w[0] - u[0]);
    };
    const float s0 = side(a, b, p), s1 = side(b, c, p), s2 = side(c, a, p);
    return (s0 >= 0.0f && s1 >= 0.0f && s2 >= 0.0f) || (s0 <= 0.0f && s1 <= 0.0f && s2 <= 0.0f);
}

void IMP_fn_vClampPolygonToBox(IMP_st_ImpactPolygon* pstPolygon, const MATH_st_Vector* pstMin,
                               const MATH_st_Vector* pstMax) {
    const __m128 lo = ImpBound(*pstMin, -FLT_MAX), hi = ImpBound(*pstMax, FLT_MAX);
    for (IMP_st_ImpactVertex& v : pstPolygon->m_astVertices) SetPos(&v, ImpVector(ImpClamp(ImpLanes(Pos(v)), lo, hi)));
}

void IMP_fn_vQuarterOrigin(float q, float* pfU, float* pfV) {
    *pfU = q >= 3.0f ? 0.5f : 0.0f;
    *pfV = q >= 1.0f ? 0.5f : 0.0f;
}

float IMP_fn_fSizeAtDistance(float fSize, float fDistance) {
    const float s = fDistance < 10.0f ? 10.0f : (fDistance > 150.0f ? 150.0f : fDistance);
    return (300.0f - s) * fSize * 0.0034482758f;
}

uint32_t IMP_fn_ulAddImpactAtHit(IMP_st_ImpactManager* m, const PHY_st_RaycastHit* hit, int32_t lType, uint8_t ucTag,
                                 const MATH_st_Vector* pstUp) {
    if (!m || !hit || !hit->m_poObject) return 0;
    // Hit records and type indices come from the AI: a type the table does
    // not hold is refused before any record is taken.
    if (lType < 0 || uint32_t(lType) >= m->m_stTypes.m_ulCount) return 0;
    OBJ_cl_GameObject* o = hit->m_poObject;
    if (o->m_uwStatus & kNoMarks) return 0;
    if (m->m_ulLive >= IMP_k_MaxLiveImpacts) IMP_fn_vRemoveOldestImpact(m);
    if (!(o->m_ulIdentity & OBJ_k_Id_Visual) || !o->m_pstVisual) return 0;
    GFX_st_Visual* visual = o->m_pstVisual;
    if (m->m_fLoad >= 0.99f && visual->m_ucSeenCountdown <= 251) return 0;
    // What placement reads of the type and of its group's leader.
    const IMP_st_ImpactType* types = BAS_fn_pGetData(&m->m_stTypes);
    const float size = types[lType].m_fSize, twist = types[lType].m_fTwist;
    const IMP_st_ImpactType& leader = types[types[lType].m_lLeader];
    const bool bumped = leader.m_pstSecondTexture != nullptr;
    const uint8_t leaderFlags = leader.m_ucFlags, shadeShift = leader.m_ucShadeShift;

    // The owner's older marks of the type: the chain the new mark is linked
    // in front of, read before it is (linking writes no field read here).
    ImpOlderMarks older;
    ImpGatherOlder(m, visual->m_lImpactChain, lType, &older);

    // The hit element's mesh, looked up first: nothing here changes it, and
    // its run of dependent reads then overlaps the placement's arithmetic.
    // A missing one still refuses the mark where the placement meets it.
    const bool onShape = hit->m_ucFlags & PHY_k_HitPrimitive;
    IMP_st_Mesh mesh{};
    const bool meshFound =
        !onShape && ImpElementMesh(o, hit->m_ucIndex, &mesh) && hit->m_ulFaceId < mesh.m_ulTriangleCount;

    const int32_t index = TakeRecord(m, visual, lType, true, ucTag);
    TakePolygon(m, index, IMP_k_PolygonQuad);
    IMP_st_Impact* r = Record(m, index);
    PHY_st_DynamicsObject* dynamics = OBJ_fn_pGetDynamicsPointer(o);
    const bool dynamic = dynamics && PHY_fn_poGetCurrentConfiguration(dynamics);
    if (dynamic) {
        r->m_ucFlags |= IMP_k_ImpactLocal;
        if (PHY_fn_ucCurrentBodyCount(dynamics)) {
            r->m_pvShape = PHY_fn_poGetCurrentBody(dynamics, hit->m_ucPartIndex);
            // A shape index the configuration does not hold names no body.
            if (!r->m_pvShape) {
                IMP_fn_vRemoveImpact(m, index);
                return 0;
            }
        }
    }
    // The axes' one draw from the generator (none with an up vector), taken
    // here where little is held across the call: nothing between here and
    // the axes refuses the mark or draws.
    const uint32_t draw = pstUp ? 0u : MATH_fn_ulNextRandom17();
    const ImpFrame frame = ImpObjectFrame(o, static_cast<const PHY_st_ActorRecord*>(r->m_pvShape));
    const __m128 at = frame.FromFrame(ImpLanes(hit->m_stImpact));
    V3 n = ImpVector(ImpTurn(frame.iX, frame.iY, frame.iZ, ImpLanes(hit->m_stNormal))), up{};
    const float nl = Dot(n, n);
    if (nl > 0.0f) n = Mul(n, 1.0f / std::sqrt(nl));
    if (pstUp) up = ImpVector(ImpTurn(frame.iX, frame.iY, frame.iZ, ImpLanes(*pstUp)));
    V3 A, B;
    ImpBasis(n, twist, pstUp ? &up : nullptr, draw, &A, &B);
    const float s = hit->m_fDistance < 10.0f ? 10.0f : (hit->m_fDistance > 150.0f ? 150.0f : hit->m_fDistance);
    const float g = (300.0f - s) * size * 0.0034482758f;  // IMP_fn_fSizeAtDistance
    uint32_t shade = 0, second = 0;
    if (bumped) {
        const float rr = MATH_fn_fRandomRange(s, s + 64.0f < 200.0f ? s + 64.0f : 200.0f);
        shade = uint32_t(int32_t(255.0f - rr)) & 0xFFu;
        second = ((shade >> shadeShift) + 32) & 0xFFu;
    }
    float ou = 0.0f, ov = 0.0f, e = 1.0f;
    if (leaderFlags & IMP_k_TypeQuarter) {
        IMP_fn_vQuarterOrigin(MATH_fn_fRandomRange(0.0f, 4.0f), &ou, &ov);
        e = 0.5f;
    }
    const bool local = r->m_ucFlags & IMP_k_ImpactLocal;
    __m128 tangentLanes = ImpLanes(Mul(B, -1.0f)), binormalLanes = ImpLanes(A);
    if (!local) {
        tangentLanes = ImpTurn(frame.X, frame.Y, frame.Z, tangentLanes);
        binormalLanes = ImpTurn(frame.X, frame.Y, frame.Z, binormalLanes);
    }
    // The corners, lane by lane as centre -/+ g A -/+ g B.
    const __m128 gA = ImpLanes(Mul(A, g)), gB = ImpLanes(Mul(B, g));
    __m128 corner[4] = {_mm_sub_ps(_mm_sub_ps(at, gA), gB), _mm_sub_ps(_mm_add_ps(at, gA), gB),
                        _mm_add_ps(_mm_add_ps(at, gA), gB), _mm_add_ps(_mm_sub_ps(at, gA), gB)};
    IMP_st_ImpactPolygon* polygon = Polygon(m, r->m_lFirstPolygon);
    IMP_st_ImpactVertex* vs = polygon->m_astVertices;
    const uint32_t colour = shade | second << 8 | 0xFFu << 16;
    // Texture coordinates: corners 0 and 1 at u = ou + e, 2 and 3 at ou;
    // corners 0 and 3 at v = ov, 1 and 2 at ov + e.
    const __m128 uv01 = _mm_setr_ps(ou + e, ov, ou + e, ov + e), uv23 = _mm_setr_ps(ou, ov + e, ou, ov);

    // Fitting to the geometry: a square well inside its hit triangle stays
    // whole; one that overhangs it is fitted out of line (its corners moved
    // when it is cut at once).
    bool cut = false;
    if (onShape) {
        // A hit on a physics shape: a box (whose frame the square was built
        // in) keeps the square within its faces; other shapes leave it whole.
        MATH_st_Vector h;
        if (r->m_pvShape && PHY_fn_bGetShapeBoxExtents(static_cast<const PHY_st_ActorRecord*>(r->m_pvShape), &h)) {
            const __m128 lo = ImpBound({-h.x, -h.y, -h.z}, -FLT_MAX), hi = ImpBound({h.x, h.y, h.z}, FLT_MAX);
            for (__m128& k : corner) k = ImpClamp(k, lo, hi);
        }
    } else {
        // An element or triangle the object's collision model does not hold
        // is a missing mesh: no mark.
        if (!meshFound) {
            IMP_fn_vRemoveImpact(m, index);
            return 0;
        }
        const uint32_t* corners = mesh.m_pulTriangles + 3 * hit->m_ulFaceId;
        const float* vertices = mesh.m_pfVertices;
        if (!ImpWellInside(at, vertices + 3 * corners[0], vertices + 3 * corners[1], vertices + 3 * corners[2],
                           g * 1.4142f)) {
            ImpSquare sq{{corner[0], corner[1], corner[2], corner[3]}, tangentLanes, binormalLanes, colour, ou, ov, e};
            cut = ImpFitOverhang(m, index, o, hit, mesh, dynamics, dynamic, vs, &sq);
            corner[0] = sq.corner[0], corner[1] = sq.corner[1], corner[2] = sq.corner[2], corner[3] = sq.corner[3];
        }
    }
    if (!local) {
        corner[0] = frame.ToFrame(corner[0]), corner[1] = frame.ToFrame(corner[1]);
        corner[2] = frame.ToFrame(corner[2]), corner[3] = frame.ToFrame(corner[3]);
    }
    // The crowding verdict is taken before the vertex rows are stored: the
    // walk only reads older marks, and its reads are then not queued behind
    // the new mark's stores.
    const ImpProbe probe{ImpXyz(tangentLanes), ImpXyz(_mm_mul_ps(_mm_add_ps(corner[0], corner[2]), _mm_set1_ps(0.5f))),
                         g * g};
    float opacity = 1.0f;
    const int32_t verdict = ImpRateCrowding(m, index, older, probe, &opacity);
    if (cut) {
        for (uint32_t k = 0; k < 4; ++k) SetPos(&vs[k], ImpVector(corner[k]));
    } else {
        // Each vertex in three 16-byte rows: position and colour; u, v and
        // the tangent's x and y; the tangent's z and the binormal.
        const __m128 colourLane = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, int32_t(colour)));
        const __m128 tz = _mm_shuffle_ps(tangentLanes, binormalLanes, _MM_SHUFFLE(0, 0, 2, 2));
        const __m128 frameRow = _mm_shuffle_ps(tz, binormalLanes, _MM_SHUFFLE(2, 1, 2, 0));
        const auto write = [&](IMP_st_ImpactVertex& w, __m128 position, __m128 uvRow) {
            _mm_storeu_ps(&w.m_afPosition[0], _mm_or_ps(ImpXyz(position), colourLane));
            _mm_storeu_ps(&w.m_fU, uvRow);
            _mm_storeu_ps(&w.m_afTangent[2], frameRow);
        };
        write(vs[0], corner[0], _mm_movelh_ps(uv01, tangentLanes));
        write(vs[1], corner[1], _mm_shuffle_ps(uv01, tangentLanes, 0x4E));
        write(vs[2], corner[2], _mm_movelh_ps(uv23, tangentLanes));
        write(vs[3], corner[3], _mm_shuffle_ps(uv23, tangentLanes, 0x4E));
    }

    if (verdict == 2) {
        // Its pending projection, if any, goes with it.
        IMP_fn_vRemoveImpact(m, index);
        return 0;
    }
    if (verdict == 1) {
        const uint32_t base = uint32_t(opacity * 255.0f) & 0xFFu;
        for (uint32_t k = 0; k < 4; ++k) vs[k].m_ulColor = (vs[k].m_ulColor & 0xFF00FFFFu) | base << 16;
    }
    ++IMP_g_stRunCounts.m_ulMarksAdded;
    if (m->m_ulLive > IMP_g_stRunCounts.m_ulMostLive) IMP_g_stRunCounts.m_ulMostLive = m->m_ulLive;
    return r->m_ulKey;
}

void IMP_fn_vUpdate() {
    IMP_st_ImpactManager* m = IMP_g_pstManager;
    if (!m) return;
    for (uint32_t i = 0; i < m->m_stPending.m_ulCount; ++i) {
        const IMP_st_PendingProjection entry = *BAS_fn_pGetElement(&m->m_stPending, i);
        OBJ_cl_GameObject* o = entry.m_poObject;
        if (!o || (o->m_uwStatus & kNoMarks) || entry.m_ulImpact >= m->m_stImpacts.m_ulCount) continue;
        IMP_st_Impact* r = Record(m, int32_t(entry.m_ulImpact));
        if (!(o->m_ulIdentity & OBJ_k_Id_Visual) || !r->m_pstOwner || r->m_pstOwner != o->m_pstVisual ||
            r->m_lFirstPolygon < 0)
            continue;
        IMP_st_Mesh mesh{};
        if (!IMP_fn_bGetElementMesh(o, entry.m_ucElement, &mesh) || entry.m_ulTriangle >= mesh.m_ulTriangleCount)
            continue;
        const PHY_st_ActorRecord* shape = static_cast<const PHY_st_ActorRecord*>(r->m_pvShape);
        if (!shape) shape = PHY_fn_poGetCurrentBody(OBJ_fn_pGetDynamicsPointer(o), entry.m_ucShape);
        if (!shape) continue;
        MATH_st_Matrix M, inverse;
        PHY_fn_vGetShapePose(shape, &M);
        MATH_fn_vInvertRigidMatrix(&inverse, &M);
        IMP_st_ImpactPolygon* polygon = Polygon(m, r->m_lFirstPolygon);
        const bool local = r->m_ucFlags & IMP_k_ImpactLocal;
        if (!local) ImpTransformCorners(polygon, &inverse);
        GEO_st_Box box{{3.4e38f, 3.4e38f, 3.4e38f}, {-3.4e38f, -3.4e38f, -3.4e38f}};
        for (const IMP_st_ImpactVertex& v : polygon->m_astVertices) {
            box.stMin = {std::fmin(box.stMin.x, v.m_afPosition[0]), std::fmin(box.stMin.y, v.m_afPosition[1]),
                         std::fmin(box.stMin.z, v.m_afPosition[2])};
            box.stMax = {std::fmax(box.stMax.x, v.m_afPosition[0]), std::fmax(box.stMax.y, v.m_afPosition[1]),
                         std::fmax(box.stMax.z, v.m_afPosition[2])};
        }
        // A flat box finds no triangle: the thinnest axis is widened.
        if (box.stMax.x - box.stMin.x < 0.02f) {
            box.stMin.x -= 0.01f;
            box.stMax.x += 0.01f;
        } else if (box.stMax.y - box.stMin.y < 0.02f) {
            box.stMin.y -= 0.01f;
            box.stMax.y += 0.01f;
        } else if (box.stMax.z - box.stMin.z < 0.02f) {
            box.stMin.z -= 0.01f;
            box.stMax.z += 0.01f;
        }
        uint32_t found[IMP_k_MaxCandidates];
        const uint32_t count =
            PHY_fn_ulQueryMeshTriangles(PHY_fn_poGetElementMesh(PHY_fn_pstGetCollisionElement(o, entry.m_ucElement)),
                                        &box, found, IMP_k_MaxCandidates);
        for (uint32_t k = 0; k < count; ++k) m->m_alCandidates[k] = int32_t(found[k]);
        ImpCutSquare(
            polygon->m_astVertices, entry.m_ucOutsideMask, [&](IMP_st_ImpactVertex* S, IMP_st_ImpactVertex* E) {
                IMP_fn_vClipAcrossCandidateEdges(S, E, &mesh, count, m->m_alCandidates, entry.m_ulTriangle, 0, 10);
            });
        if (!local) ImpTransformCorners(polygon, &M);
    }
    IMP_fn_vClearPendingProjections(m);
}
