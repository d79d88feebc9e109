// Impact marks against their physical limits: the point adder on marks well
// inside a large triangle (basis, corners, shade, the crowding walk over 5
// older marks) against a plain loop computing the same corners and colours;
// border marks on a 50,000-triangle grid against the same cuts with each
// neighbour taken from a prebuilt map of the mesh's edges;
// the vertex pass over a full pool of 500 quad marks (2,000 corners) against
// memcpy of the 96,000 bytes of its buffer: 333 quads (1,998 vertices) fill
// the buffer to its last usable slot and the other 167 are aged and skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY.h"
#include "platform/physx/physx_api.h"
#include "platform/window/window.h"

namespace {

// A cooked triangle mesh on an object with a visual, at the origin.
struct BenchSurface {
    BenchSurface(const std::vector<float>& points, const std::vector<NxU32>& triangles) {
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr);
        NxInitCooking();
        NxTriangleMeshDesc desc;
        desc.numVertices = NxU32(points.size() / 3);
        desc.numTriangles = NxU32(triangles.size() / 3);
        desc.pointStrideBytes = 12;
        desc.triangleStrideBytes = 12;
        desc.points = points.data();
        desc.triangles = triangles.data();
        NxMemoryStream stream;
        NxCookTriangleMesh(desc, stream);
        shape.meshData = sdk->createTriangleMesh(stream);
        // What the loader builds with every cooked triangle list.
        list.pst_Edges = PHY_fn_pstBuildMeshEdgesOfMesh(shape.meshData);
        list.po_ShapeDesc = &shape;
        element.m_poTriList = &list;
        entries[0] = &element;
        model.m_uwEntryCount = 1;
        model.m_ppvEntries = entries;
        collision.pstModel = &model;
        std::memset(&object, 0, sizeof object);
        object.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Visual | OBJ_k_Id_CollisionObject;
        object.m_pvTransform = &position;
        object.m_pstCollisionObject = &collision;
        visual = GFX_fn_pstCreateVisual();
        visual->m_pvTransform = &position;
        visual->m_ulFlags |= GFX_k_VisualPositionOnly;
        visual->m_ucSeenCountdown = 255;
        visual->m_uwFadeProduct = 65025;
        object.m_pstVisual = visual;
    }
    NxPhysicsSDK* sdk = nullptr;
    NxTriangleMeshShapeDesc shape;
    PHY_cl_TriList list{};
    COL_st_CollisionMesh element{};
    void* entries[1] = {};
    COL_st_CollisionModel model{};
    OBJ_st_CollisionObject collision{};
    MATH_st_Vector position{0, 0, 0};
    OBJ_cl_GameObject object;
    GFX_st_Visual* visual = nullptr;
};

// One large triangle.
BenchSurface& Surface() {
    static BenchSurface* s = new BenchSurface({-1000, -1000, 0, 1000, -1000, 0, 0, 1000, 0}, {0, 1, 2});
    return *s;
}

// A flat grid of 250 x 100 unit squares, two triangles each (50,000), on
// shared corners.
constexpr uint32_t kGridColumns = 250, kGridRows = 100;
BenchSurface& Grid() {
    static BenchSurface* s = [] {
        std::vector<float> points;
        for (uint32_t y = 0; y <= kGridRows; ++y)
            for (uint32_t x = 0; x <= kGridColumns; ++x) points.insert(points.end(), {float(x), float(y), 0.0f});
        std::vector<NxU32> triangles;
        const auto corner = [](uint32_t x, uint32_t y) { return NxU32(y * (kGridColumns + 1) + x); };
        for (uint32_t y = 0; y < kGridRows; ++y)
            for (uint32_t x = 0; x < kGridColumns; ++x)
                triangles.insert(triangles.end(), {corner(x, y), corner(x + 1, y), corner(x + 1, y + 1), corner(x, y),
                                                   corner(x + 1, y + 1), corner(x, y + 1)});
        return new BenchSurface(points, triangles);
    }();
    return *s;
}
// The grid's triangle under a point: the lower right one of its square
// below the diagonal (y - x of the square below 0), else the upper left one.
uint32_t GridTriangle(float x, float y) {
    const uint32_t cx = uint32_t(x), cy = uint32_t(y);
    const bool lower = (y - float(cy)) < (x - float(cx));
    return 2 * (cy * kGridColumns + cx) + (lower ? 0 : 1);
}

// Each iteration puts one mark on each of 64 owners; every owner holds five
// older marks of the type, so every crowding walk reads exactly five.
constexpr uint32_t kMarks = 64;
constexpr uint32_t kOlderMarks = 5;

// The older marks lie far from the new ones: the walk reads each and finds
// none close, as on a surface not yet crowded.
MATH_st_Vector OlderSpot(uint32_t i) { return {float(i) * 30.0f, 0.0f, 0.0f}; }
MATH_st_Vector NewSpot(uint32_t i) { return {float(i % 8) * 4.0f, float(i / 8) * 4.0f + 100.0f, 0.0f}; }

// Objects on the large triangle's mesh, each with a visual of its own.
struct MarkOwners {
    OBJ_cl_GameObject objects[kMarks];
    explicit MarkOwners(BenchSurface& s) {
        for (OBJ_cl_GameObject& o : objects) {
            std::memcpy(static_cast<void*>(&o), &s.object, sizeof o);
            GFX_st_Visual* visual = GFX_fn_pstCreateVisual();
            visual->m_pvTransform = &s.position;
            visual->m_ulFlags |= GFX_k_VisualPositionOnly;
            visual->m_ucSeenCountdown = 255;
            visual->m_uwFadeProduct = 65025;
            o.m_pstVisual = visual;
        }
    }
};

void BM_PointMarks_Engine(benchmark::State& state) {
    static MarkOwners* owners = new MarkOwners(Surface());
    IMP_g_pstManager = IMP_fn_pstCreateManager();
    const int32_t type = IMP_fn_lGetImpactType(IMP_g_pstManager, nullptr, 1.0f, 0.0f, 10.0f, 1.0f, 0, 0);
    PHY_st_RaycastHit hit{};
    hit.m_stNormal = {0, 0, 1};
    hit.m_fDistance = 10.0f;
    hit.m_ucFlags = PHY_k_HitValid;
    for (OBJ_cl_GameObject& o : owners->objects) {
        hit.m_poObject = &o;
        for (uint32_t i = 0; i < kOlderMarks; ++i) {
            hit.m_stImpact = OlderSpot(i);
            IMP_fn_ulAddImpactAtHit(IMP_g_pstManager, &hit, type, 0, nullptr);
        }
    }
    // Timed by hand: pausing the benchmark's clock costs more than a mark
    // on some machines, and the removals are not part of the measure.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < kMarks; ++i) {
            hit.m_poObject = &owners->objects[i];
            hit.m_stImpact = NewSpot(i);
            benchmark::DoNotOptimize(IMP_fn_ulAddImpactAtHit(IMP_g_pstManager, &hit, type, 0, nullptr));
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (OBJ_cl_GameObject& o : owners->objects)
            IMP_fn_vRemoveImpact(IMP_g_pstManager, o.m_pstVisual->m_lImpactChain);
    }
    if (IMP_g_pstManager->m_ulLive != kMarks * kOlderMarks) state.SkipWithError("a mark was refused");
    for (OBJ_cl_GameObject& o : owners->objects) IMP_fn_vRemoveImpactChain(o.m_pstVisual->m_lImpactChain);
    IMP_fn_vDestroyManager(IMP_g_pstManager);
    state.SetItemsProcessed(state.iterations() * int64_t(kMarks));
}

// The same work in straightforward code: a record taken and linked at the
// front of its owner's chain with a new key, the normal made unit, the basis
// about it (with its one draw from the 17-bit generator, here a plain local
// one), the size at the distance, the four corners with their texture
// coordinates, shade and frame, the margin test against the hit triangle's
// edges, and the walk over the owner's five older marks along its chain.
struct PlainMark {
    IMP_st_ImpactVertex v[4];
};
struct PlainRecord {
    const void* owner;
    uint32_t key;
    int32_t type;
    float life;
    int32_t prev, next, polygon;
    uint8_t tag;
};

float PlainDot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool PlainInsideByMargin(const float* p, const float* a, const float* b, const float* c, float margin) {
    const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float ap[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]}, ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float x[3] = {ab[1] * ap[2] - ab[2] * ap[1], ab[2] * ap[0] - ab[0] * ap[2], ab[0] * ap[1] - ab[1] * ap[0]};
    const float y[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
    return PlainDot(x, y) > 0.0f && PlainDot(x, x) > margin * margin * PlainDot(ab, ab);
}

void BM_PointMarks_PlainLoop(benchmark::State& state) {
    const float tri[3][3] = {{-1000, -1000, 0}, {1000, -1000, 0}, {0, 1000, 0}};
    // Records 0 .. 319 are the older marks, five a owner, linked newest
    // first; record 320 + i is taken for owner i's new mark each time.
    std::vector<PlainMark> older(kMarks * kOlderMarks), out(kMarks);
    std::vector<PlainRecord> records(kMarks * (kOlderMarks + 1));
    std::vector<int32_t> heads(kMarks), olderHeads(kMarks);
    const int32_t type = 0;
    uint32_t key = 1, random = 42;
    for (uint32_t o = 0; o < kMarks; ++o)
        for (uint32_t i = 0; i < kOlderMarks; ++i) {
            const int32_t index = int32_t(o * kOlderMarks + i);
            PlainMark& m = older[uint32_t(index)];
            m = {};
            const MATH_st_Vector c = OlderSpot(i);
            m.v[0].m_afPosition[0] = c.x - 1, m.v[0].m_afPosition[1] = c.y - 1;
            m.v[2].m_afPosition[0] = c.x + 1, m.v[2].m_afPosition[1] = c.y + 1;
            m.v[0].m_afTangent[1] = 1.0f;  // the engine's tangent for an upward normal
            records[uint32_t(index)] = {&out[o], ++key, type, 10.0f, -1, i ? index - 1 : -1, index, 0};
            if (i) records[uint32_t(index - 1)].prev = index;
            olderHeads[o] = index;
        }
    const float normal[3] = {0, 0, 1};
    const float distance = 10.0f, size = 1.0f, twist = 0.0f, lifetime = 10.0f;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kMarks; ++i) {
            // The record, linked in front of the owner's older marks.
            heads[i] = olderHeads[i];
            const int32_t index = int32_t(kMarks * kOlderMarks + i);
            PlainRecord& r = records[uint32_t(index)];
            if (++key == 0) key = 1;
            r = {&out[i], key, type, lifetime, -1, heads[i], int32_t(i), 0};
            records[uint32_t(heads[i])].prev = index;
            heads[i] = index;
            const MATH_st_Vector spot = NewSpot(i);
            const float centre[3] = {spot.x, spot.y, spot.z};
            float n[3] = {normal[0], normal[1], normal[2]};
            const float nl = PlainDot(n, n);
            if (nl > 0.0f) {
                const float k = 1.0f / std::sqrt(nl);
                n[0] *= k, n[1] *= k, n[2] *= k;
            }
            random = (random * 3877u + 29573u) & 0x1FFFFu;
            const float e = 2.0f * twist * float(random) * 7.629453e-6f - twist;
            float a[3];
            if (n[2] > 0.99998f)
                a[0] = 1, a[1] = e, a[2] = 0;
            else if (n[2] < -0.99998f)
                a[0] = -1, a[1] = e, a[2] = 0;
            else
                a[0] = -n[0] * n[2], a[1] = -n[1] * n[2], a[2] = 1.0f - n[2] * n[2];
            const float al = std::sqrt(1.0f / PlainDot(a, a));
            a[0] *= al, a[1] *= al, a[2] *= al;
            const float b[3] = {a[1] * n[2] - a[2] * n[1], a[2] * n[0] - a[0] * n[2], a[0] * n[1] - a[1] * n[0]};
            const float s = distance < 10.0f ? 10.0f : (distance > 150.0f ? 150.0f : distance);
            const float g = (300.0f - s) * size * 0.0034482758f;
            const float sa[4] = {-1, 1, 1, -1}, sb[4] = {-1, -1, 1, 1};
            const float uv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
            PlainMark& m = out[uint32_t(r.polygon)];
            for (uint32_t k = 0; k < 4; ++k) {
                IMP_st_ImpactVertex& v = m.v[k];
                for (uint32_t j = 0; j < 3; ++j) {
                    v.m_afPosition[j] = centre[j] + sa[k] * g * a[j] + sb[k] * g * b[j];
                    v.m_afTangent[j] = -b[j];
                    v.m_afBinormal[j] = a[j];
                }
                v.m_ulColor = 0x00FF0000u;
                v.m_fU = uv[k][0];
                v.m_fV = uv[k][1];
            }
            const float margin = g * 1.4142f;
            const bool inside = PlainInsideByMargin(centre, tri[1], tri[0], tri[2], margin) &&
                                PlainInsideByMargin(centre, tri[2], tri[1], tri[0], margin) &&
                                PlainInsideByMargin(centre, tri[0], tri[2], tri[1], margin);
            benchmark::DoNotOptimize(inside);
            const float mid[3] = {(m.v[0].m_afPosition[0] + m.v[2].m_afPosition[0]) * 0.5f,
                                  (m.v[0].m_afPosition[1] + m.v[2].m_afPosition[1]) * 0.5f,
                                  (m.v[0].m_afPosition[2] + m.v[2].m_afPosition[2]) * 0.5f};
            uint32_t close = 0;
            for (int32_t j = r.next; j >= 0; j = records[uint32_t(j)].next) {
                const PlainRecord& o = records[uint32_t(j)];
                if (o.type != type || o.polygon < 0) continue;
                const PlainMark& p = older[uint32_t(o.polygon)];
                if (PlainDot(p.v[0].m_afTangent, m.v[0].m_afTangent) <= 0.95f) continue;
                const float d[3] = {(p.v[0].m_afPosition[0] + p.v[2].m_afPosition[0]) * 0.5f - mid[0],
                                    (p.v[0].m_afPosition[1] + p.v[2].m_afPosition[1]) * 0.5f - mid[1],
                                    (p.v[0].m_afPosition[2] + p.v[2].m_afPosition[2]) * 0.5f - mid[2]};
                if (PlainDot(d, d) < g * g) ++close;
            }
            if (close) {
                const uint32_t base = uint32_t((1.0f - 0.2f * float(close)) * 255.0f) & 0xFFu;
                for (IMP_st_ImpactVertex& v : m.v) v.m_ulColor = (v.m_ulColor & 0xFF00FFFFu) | base << 16;
            }
            benchmark::DoNotOptimize(r.key);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kMarks));
}

// Border marks: squares of half-width 1 around points inside a grid square,
// crossing its edges and walking on into the coplanar neighbours; the
// engine finds each neighbour by its search over the mesh.
constexpr uint32_t kBorderMarks = 16;
const MATH_st_Vector kUp{0, 1, 0};  // fixed axes: A = x, B = y

MATH_st_Vector BorderSpot(uint32_t i) { return {40.3f + 6.0f * float(i), 50.6f, 0.0f}; }

void BM_BorderMarks_Engine(benchmark::State& state) {
    BenchSurface& s = Grid();
    IMP_g_pstManager = IMP_fn_pstCreateManager();
    const int32_t type = IMP_fn_lGetImpactType(IMP_g_pstManager, nullptr, 1.0f, 0.0f, 10.0f, 1.0f, 0, 0);
    PHY_st_RaycastHit hit{};
    hit.m_stNormal = {0, 0, 1};
    hit.m_poObject = &s.object;
    hit.m_fDistance = 10.0f;
    hit.m_ucFlags = PHY_k_HitValid;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBorderMarks; ++i) {
            hit.m_stImpact = BorderSpot(i);
            hit.m_ulFaceId = GridTriangle(hit.m_stImpact.x, hit.m_stImpact.y);
            benchmark::DoNotOptimize(IMP_fn_ulAddImpactAtHit(IMP_g_pstManager, &hit, type, 0, &kUp));
        }
        state.PauseTiming();
        IMP_fn_vRemoveImpactChain(s.visual->m_lImpactChain);
        state.ResumeTiming();
    }
    IMP_fn_vDestroyManager(IMP_g_pstManager);
    state.SetItemsProcessed(state.iterations() * int64_t(kBorderMarks));
}

// The same cuts, each neighbour taken from a map of the mesh's edges built
// beforehand: for an edge's two corners (either order) the first triangle
// in index order holding it, and the next one.
struct EdgeKey {
    float a[3], b[3];
    bool operator==(const EdgeKey& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};
struct EdgeHash {
    size_t operator()(const EdgeKey& k) const {
        uint32_t w[6];
        std::memcpy(w, &k, sizeof w);
        size_t h = 1469598103934665603ull;
        for (uint32_t v : w) h = (h ^ v) * 1099511628211ull;
        return h;
    }
};
struct EdgeUse {
    int32_t first = -1, firstEdge = 0, second = -1, secondEdge = 0;
};
struct HashedMesh {
    IMP_st_Mesh mesh{};
    std::unordered_map<EdgeKey, EdgeUse, EdgeHash> edges;
    static EdgeKey Key(const float* p, const float* q) {
        // Either order: the smaller corner first.
        EdgeKey k;
        const bool swap = std::lexicographical_compare(q, q + 3, p, p + 3);
        std::memcpy(k.a, swap ? q : p, sizeof k.a);
        std::memcpy(k.b, swap ? p : q, sizeof k.b);
        return k;
    }
    explicit HashedMesh(OBJ_cl_GameObject* o) {
        IMP_fn_bGetElementMesh(o, 0, &mesh);
        edges.reserve(3 * mesh.m_ulTriangleCount);
        for (uint32_t t = 0; t < mesh.m_ulTriangleCount; ++t)
            for (uint32_t j = 0; j < 3; ++j) {
                EdgeUse& use = edges[Key(Corner(t, j), Corner(t, (j + 1) % 3))];
                if (use.first < 0)
                    use = {int32_t(t), int32_t(j), -1, 0};
                else if (use.second < 0)
                    use.second = int32_t(t), use.secondEdge = int32_t(j);
            }
    }
    const float* Corner(uint32_t t, uint32_t k) const { return mesh.m_pfVertices + 3 * mesh.m_pulTriangles[3 * t + k]; }
    MATH_st_Vector Vertex(uint32_t t, uint32_t k) const {
        const float* f = Corner(t, k);
        return {f[0], f[1], f[2]};
    }
    MATH_st_Vector Normal(uint32_t t) const {
        const MATH_st_Vector a = Vertex(t, 0), b = Vertex(t, 1), c = Vertex(t, 2);
        const MATH_st_Vector e{b.x - a.x, b.y - a.y, b.z - a.z}, f{c.x - a.x, c.y - a.y, c.z - a.z};
        MATH_st_Vector n{e.y * f.z - e.z * f.y, e.z * f.x - e.x * f.z, e.x * f.y - e.y * f.x};
        const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        return l > 0.0f ? MATH_st_Vector{n.x / l, n.y / l, n.z / l} : n;
    }
    void Clip(IMP_st_ImpactVertex* S, IMP_st_ImpactVertex* E, uint32_t t, uint32_t level, uint32_t entry) const {
        if (level + 1 >= 11) return;
        for (uint32_t i = 0; i < 3; ++i) {
            if (i == entry) continue;
            const MATH_st_Vector w = Vertex(t, i), v = Vertex(t, (i + 1) % 3), o = Vertex(t, (i + 2) % 3);
            const MATH_st_Vector s{S->m_afPosition[0], S->m_afPosition[1], S->m_afPosition[2]};
            const MATH_st_Vector e{E->m_afPosition[0], E->m_afPosition[1], E->m_afPosition[2]};
            if (IMP_fn_bSameSideOfEdge(&s, &w, &v, &o) == IMP_fn_bSameSideOfEdge(&e, &w, &v, &o)) continue;
            const auto found = edges.find(Key(Corner(t, i), Corner(t, (i + 1) % 3)));
            int32_t neighbour = -1, edge = 0;
            if (found != edges.end()) {
                const EdgeUse& use = found->second;
                if (use.first >= 0 && uint32_t(use.first) != t)
                    neighbour = use.first, edge = use.firstEdge;
                else if (use.second >= 0)
                    neighbour = use.second, edge = use.secondEdge;
            }
            if (neighbour < 0) {
                IMP_fn_fCutAtEdge(S, E, &w, &v, &o, true, 1.0f);
                continue;
            }
            const MATH_st_Vector a = Normal(t), b = Normal(uint32_t(neighbour));
            const float cosine = a.x * b.x + a.y * b.y + a.z * b.z;
            if (cosine > 0.95f || cosine < -0.95f) {
                if (IMP_fn_fCutAtEdge(S, E, &w, &v, &o, false, cosine) < 1.0f)
                    Clip(S, E, uint32_t(neighbour), level + 1, uint32_t(edge));
            } else {
                IMP_fn_fCutAtEdge(S, E, &w, &v, &o, true, cosine);
            }
        }
    }
};

void BM_BorderMarks_HashedNeighbours(benchmark::State& state) {
    static const HashedMesh hashed(&Grid().object);
    IMP_st_ImpactVertex square[4];
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBorderMarks; ++i) {
            const MATH_st_Vector c = BorderSpot(i);
            const float corners[4][2] = {
                {c.x - 1, c.y - 1}, {c.x + 1, c.y - 1}, {c.x + 1, c.y + 1}, {c.x - 1, c.y + 1}};
            const float uv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
            for (uint32_t k = 0; k < 4; ++k) {
                square[k] = {};
                square[k].m_afPosition[0] = corners[k][0];
                square[k].m_afPosition[1] = corners[k][1];
                square[k].m_ulColor = 0x00FF0000u;
                square[k].m_fU = uv[k][0];
                square[k].m_fV = uv[k][1];
            }
            // Every corner lies outside the hit triangle's square half: the
            // four cuts of the point adder, in its order.
            const uint32_t t = GridTriangle(c.x, c.y);
            hashed.Clip(&square[1], &square[2], t, 0, 10);
            hashed.Clip(&square[0], &square[3], t, 0, 10);
            hashed.Clip(&square[1], &square[0], t, 0, 10);
            hashed.Clip(&square[2], &square[3], t, 0, 10);
            benchmark::DoNotOptimize(square);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBorderMarks));
}

void StartDevice() {
    static bool started = false;
    if (started) return;
    started = true;
    WNDCLASSEXA c{};
    c.cbSize = sizeof(c);
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "bench_impacts";
    RegisterClassExA(&c);
    HWND window = CreateWindowExA(0, "bench_impacts", "bench_impacts", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                  nullptr, nullptr, nullptr);
    GDRV_fn_vSetSettingsPath("/nonexistent/kolm_bench_impacts.ini");
    GDRV_fn_bCreateDriver(window, 1, 800, 600);
}

void BM_VertexPass_Engine(benchmark::State& state) {
    StartDevice();
    GFX_st_Visual* owner = Surface().visual;
    IMP_g_pstManager = IMP_fn_pstCreateManager();
    const int32_t type = IMP_fn_lGetImpactType(IMP_g_pstManager, nullptr, 1.0f, 0.0f, 1e9f, 1.0f, 0, 0);
    for (uint32_t i = 0; i < IMP_k_MaxLiveImpacts; ++i) {
        const int32_t r = IMP_fn_lAllocImpact(IMP_g_pstManager, owner, type, true, 0);
        IMP_st_ImpactPolygon* p = IMP_fn_pstAllocPolygon(IMP_g_pstManager, r, IMP_k_PolygonQuad);
        std::memset(p->m_astVertices, 0, sizeof p->m_astVertices);
        for (IMP_st_ImpactVertex& v : p->m_astVertices) v.m_ulColor = 0x00FF0000u;
    }
    for (auto _ : state) IMP_fn_vBuildImpactVertices(0.0f);
    if (IMP_g_pstManager->m_ulWritten != 1998) state.SkipWithError("the buffer was not filled to its budget");
    IMP_fn_vRemoveImpactChain(owner->m_lImpactChain);
    IMP_fn_vDestroyManager(IMP_g_pstManager);
    state.SetBytesProcessed(state.iterations() * int64_t(IMP_k_BufferBytes));
}

void BM_VertexPass_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> from(IMP_k_BufferBytes, 1), to(IMP_k_BufferBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(IMP_k_BufferBytes));
}

BENCHMARK(BM_PointMarks_Engine)->UseManualTime();
BENCHMARK(BM_PointMarks_PlainLoop);
BENCHMARK(BM_BorderMarks_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BorderMarks_HashedNeighbours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VertexPass_Engine);
BENCHMARK(BM_VertexPass_Memcpy);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(
        argc, argv,
        {
            {"64 point marks inside their triangle, each over 5 older marks, against a plain loop of the same work",
             "BM_PointMarks_Engine/manual_time", "BM_PointMarks_PlainLoop"},
            {"16 border marks on a 50,000-triangle grid against the same cuts with neighbours from a prebuilt edge map",
             "BM_BorderMarks_Engine", "BM_BorderMarks_HashedNeighbours"},
            {"the vertex pass of 500 quad marks (1,998 vertices written, 167 quads over budget) against memcpy of "
             "96,000 bytes",
             "BM_VertexPass_Engine", "BM_VertexPass_Memcpy"},
        });
}
