// Triangle-list and outline queries against straightforward references on
// the same data; each pair prints its time ratio (ours / reference).
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/geometry/GEO.h"

namespace {

using V = MATH_st_Vector;

// Times the engine's triangle-list and outline queries against plain reference versions written
// out here. Two data sets are built once from fixed seeds: a terrain patch for the sphere, segment
// and capsule tests, and a room outline with a hole for the point, distance and crossing tests.
// Each holds 64 query points, and one benchmark iteration runs them all, so the two sides of a
// pair do the same number of queries. The answers are not compared; they only pass through
// DoNotOptimize so that the work is kept.
V sub(const V& a, const V& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float dot(const V& a, const V& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V cross(const V& a, const V& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// ---- Data -------------------------------------------------------------------------------------

// A 40 x 25 terrain patch: 2,000 triangles, indexed.
struct Terrain {
    std::vector<V> vertices;
    std::vector<int32_t> indices;
    // Points into the two vectors above and owns nothing, so it is valid only while they live and
    // are not resized. A copied Terrain would still point at the original's data.
    GEO_st_TriangleList list;
    std::vector<V> queries;  // above the terrain: most queries scan every triangle
};

const Terrain& TerrainData() {
    static const Terrain t = [] {
        Terrain d;
        // 41 by 26 vertices enclose 40 by 25 cells, and two triangles per cell make 2,000.
        const int nx = 41, ny = 26;
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> h(0.0f, 1.0f);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) d.vertices.push_back({float(x), float(y), h(rng)});
        for (int y = 0; y + 1 < ny; ++y)
            for (int x = 0; x + 1 < nx; ++x) {
                // The corners of one cell, split along the diagonal from a to e. The first cell
                // has a = 0, b = 1, c = 41, e = 42, giving triangles 0, 1, 42 and 0, 42, 41.
                int a = y * nx + x, b = a + 1, c = a + nx, e = c + 1;
                d.indices.insert(d.indices.end(), {a, b, e, a, e, c});
            }
        d.list = {int32_t(d.indices.size() / 3), d.vertices.data(), d.indices.data()};
        // The terrain stays within height 1 and the queries start at 1.6. Even the sphere of
        // radius 0.5 reaches down only to 1.1, so the queries miss and the scan runs through the
        // whole list.
        std::uniform_real_distribution<float> px(0.0f, 40.0f), py(0.0f, 25.0f), pz(1.6f, 3.0f);
        for (int i = 0; i < 64; ++i) d.queries.push_back({px(rng), py(rng), pz(rng)});
        return d;
    }();
    return t;
}

// Closest point of a triangle to p (the textbook Voronoi-region walk).
V ClosestOnTriangle(const V& p, const V& a, const V& b, const V& c) {
    // The corner and edge regions are tested before the interior, and each returns at once, so the
    // last lines can assume that p projects inside the triangle.
    V ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    V bp = sub(p, b);
    float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    // vc, vb and va are the unscaled weights of corners c, b and a. One that is zero or negative
    // puts the projection of p on or beyond the opposite edge.
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        // d1 - d3 is the squared length of ab, so v is the fraction of the way from a to b. With
        // ab of length 2 and p level with a point 0.5 along it, d1 = 1 and d3 = -3, so v = 0.25.
        float v = d1 / (d1 - d3);
        return {a.x + ab.x * v, a.y + ab.y * v, a.z + ab.z * v};
    }
    V cp = sub(p, c);
    float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        float w = d2 / (d2 - d6);
        return {a.x + ac.x * w, a.y + ac.y * w, a.z + ac.z * w};
    }
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return {b.x + (c.x - b.x) * w, b.y + (c.y - b.y) * w, b.z + (c.z - b.z) * w};
    }
    // Dividing by the sum makes the three weights add up to 1; the weight of a is implied by
    // starting from a.
    float denom = 1.0f / (va + vb + vc), v = vb * denom, w = vc * denom;
    return {a.x + ab.x * v + ac.x * w, a.y + ab.y * v + ac.y * w, a.z + ab.z * v + ac.z * w};
}

// Moller-Trumbore segment against triangle.
bool SegmentTriangleReference(const V& s, const V& e, const V& a, const V& b, const V& c) {
    V d = sub(e, s), e1 = sub(b, a), e2 = sub(c, a), p = cross(d, e2);
    float det = dot(e1, p);
    // A determinant near zero means the segment runs parallel to the triangle's plane or the
    // triangle has no area. It is rejected before the division.
    if (std::fabs(det) < 1e-9f) return false;
    float inv = 1.0f / det;
    V t = sub(s, a);
    float u = dot(t, p) * inv;
    if (u < 0 || u > 1) return false;
    V q = cross(t, e1);
    float v = dot(d, q) * inv;
    if (v < 0 || u + v > 1) return false;
    // d is the full segment and is not normalised, so k is the fraction of it travelled at the
    // hit; outside 0 to 1 the plane is met beyond an end.
    float k = dot(e2, q) * inv;
    return k >= 0 && k <= 1;
}

// Stops at the first triangle for which f returns true, so a miss costs the full list.
template <class F>
bool AnyTriangle(const Terrain& t, F f) {
    for (size_t i = 0; i < t.indices.size(); i += 3)
        if (f(t.vertices[t.indices[i]], t.vertices[t.indices[i + 1]], t.vertices[t.indices[i + 2]])) return true;
    return false;
}

// A star-shaped room of 1,000 points with a hole, and query points around it.
struct Room {
    std::vector<V> points;
    std::vector<uint16_t> counts;
    // Refers to the points and counts above without owning them, so those vectors must not change
    // size once it is set. The contours lie one after another in points, and counts gives the
    // length of each.
    GEO_st_Outline outline{};
    std::vector<V> queries;
};

const Room& RoomData() {
    static const Room r = [] {
        Room d;
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> rad(40.0f, 50.0f);
        const int n = 1000;
        for (int k = 0; k < n; ++k) {
            // The angle grows steadily while the radius varies from 40 to 50, so the outline is
            // jagged but does not cross itself.
            float a = 6.2831853f * k / n, q = rad(rng);
            d.points.push_back({q * std::cos(a), q * std::sin(a), 0});
        }
        // The hole is a 10 by 10 square around the centre, stored as the second contour from index
        // 1000 on. It runs the opposite way round to the outer contour.
        d.points.insert(d.points.end(), {{-5, -5, 0}, {-5, 5, 0}, {5, 5, 0}, {5, -5, 0}});
        d.counts = {uint16_t(n), 4};
        d.outline.uwContourCount = 2;
        d.outline.pstPoints = d.points.data();
        d.outline.puwContourCounts = d.counts.data();
        // The range reaches past the largest radius of 50, so queries can fall outside the room as
        // well as in it.
        std::uniform_real_distribution<float> c(-55.0f, 55.0f);
        for (int i = 0; i < 64; ++i) d.queries.push_back({c(rng), c(rng), 0});
        return d;
    }();
    return r;
}

// Even-odd crossing number over every edge (the classic loop).
bool PointInPolygonReference(const Room& r, const V& p) {
    bool inside = false;
    size_t first = 0;
    for (uint16_t n : r.counts) {
        // j trails i by one and starts at the last point, so the first edge tested is the one that
        // closes the contour.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const V& a = r.points[first + i];
            const V& b = r.points[first + j];
            // An edge counts only if exactly one end lies above p.y. A corner level with p is
            // therefore not counted twice when the outline passes through it, and b.y - a.y cannot
            // be zero in the division. For a = (0, 0), b = (4, 4) and p = (1, 2), the edge is met
            // at x = 2, right of p, so inside flips.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
        // Moves on to the next contour; without it the hole's indices would address the outer
        // points again.
        first += n;
    }
    return inside;
}

float DistanceReference(const Room& r, const V& p) {
    float best = INFINITY;
    size_t first = 0;
    for (uint16_t n : r.counts) {
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const V& a = r.points[first + j];
            const V& b = r.points[first + i];
            // t is where p projects onto the edge, 0 at a and 1 at b. The division needs edges of
            // nonzero length, so neighbouring points must differ.
            float ex = b.x - a.x, ey = b.y - a.y, t = ((p.x - a.x) * ex + (p.y - a.y) * ey) / (ex * ex + ey * ey);
            // Past either end the nearest point is the end itself, so t is clamped.
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            float dx = a.x + ex * t - p.x, dy = a.y + ey * t - p.y;
            best = std::fmin(best, std::sqrt(dx * dx + dy * dy));
        }
        first += n;
    }
    return best;
}

bool SegmentCrossesReference(const Room& r, const V& s, const V& e) {
    size_t first = 0;
    for (uint16_t n : r.counts) {
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const V& a = r.points[first + j];
            const V& b = r.points[first + i];
            float dx = e.x - s.x, dy = e.y - s.y, fx = b.x - a.x, fy = b.y - a.y;
            float den = dx * fy - dy * fx;
            // Parallel lines have no single crossing point. Skipping them also means that a
            // segment lying along an edge is not reported by that edge.
            if (den == 0) continue;
            float t = ((a.x - s.x) * fy - (a.y - s.y) * fx) / den, u = ((a.x - s.x) * dy - (a.y - s.y) * dx) / den;
            // t runs along the query segment and u along the edge. The start of the segment counts
            // but its end does not, while both ends of the edge count, so a crossing exactly at a
            // corner is not lost between two edges.
            if (t >= 0 && t < 1 && u >= 0 && u <= 1) return true;
        }
        first += n;
    }
    return false;
}

// ---- Triangle lists ---------------------------------------------------------------------------

void BM_SphereList_Ours(benchmark::State& state) {
    const Terrain& t = TerrainData();
    for (auto _ : state)
        for (const V& q : t.queries) {
            GEO_st_Sphere s = {q, 0.5f};
            benchmark::DoNotOptimize(GEO_fn_bSphereHitsTriangleList(&t.list, &s));
        }
}
void BM_SphereList_Reference(benchmark::State& state) {
    const Terrain& t = TerrainData();
    for (auto _ : state)
        for (const V& q : t.queries)
            benchmark::DoNotOptimize(AnyTriangle(t, [&](const V& a, const V& b, const V& c) {
                V p = ClosestOnTriangle(q, a, b, c), d = sub(p, q);
                // Compares squared lengths, 0.5 * 0.5 = 0.25, which saves a square root for each
                // triangle.
                return dot(d, d) <= 0.25f;
            }));
}

void BM_SegmentList_Ours(benchmark::State& state) {
    const Terrain& t = TerrainData();
    for (auto _ : state)
        for (const V& q : t.queries) {
            // The segment is level, so it stays at the query's height, above the terrain.
            GEO_st_Segment s = {q, {q.x + 3.0f, q.y + 2.0f, q.z}};
            benchmark::DoNotOptimize(GEO_fn_bSegmentHitsTriangleList(&t.list, &s));
        }
}
void BM_SegmentList_Reference(benchmark::State& state) {
    const Terrain& t = TerrainData();
    for (auto _ : state)
        for (const V& q : t.queries) {
            V e = {q.x + 3.0f, q.y + 2.0f, q.z};
            benchmark::DoNotOptimize(AnyTriangle(
                t, [&](const V& a, const V& b, const V& c) { return SegmentTriangleReference(q, e, a, b, c); }));
        }
}

void BM_CapsuleList_Ours(benchmark::State& state) {
    const Terrain& t = TerrainData();
    for (auto _ : state)
        for (const V& q : t.queries) {
            GEO_st_Capsule c = {q, {q.x + 1.0f, q.y, q.z + 0.5f}, 0.4f};
            benchmark::DoNotOptimize(GEO_fn_bCapsuleHitsTriangleList(&t.list, &c));
        }
}
// The reference samples the capsule's axis with spheres spaced at a tenth of
// its radius (an approximation, not an exact test).
void BM_CapsuleList_Reference(benchmark::State& state) {
    const Terrain& t = TerrainData();
    for (auto _ : state)
        for (const V& q : t.queries) {
            benchmark::DoNotOptimize(AnyTriangle(t, [&](const V& a, const V& b, const V& c) {
                // The axis is about 1.118 long, so 25 steps put the sphere centres about 0.045
                // apart. A miss tries all 26 centres on each of the 2,000 triangles, which is
                // 52,000 closest-point searches per query.
                for (int k = 0; k <= 25; ++k) {
                    V s = {q.x + k / 25.0f, q.y, q.z + 0.5f * k / 25.0f};
                    V d = sub(ClosestOnTriangle(s, a, b, c), s);
                    // 0.16 is the capsule's radius of 0.4 squared.
                    if (dot(d, d) < 0.16f) return true;
                }
                return false;
            }));
        }
}

// ---- Outlines -----------------------------------------------------------------------------------

void BM_PointInOutline_Ours(benchmark::State& state) {
    const Room& r = RoomData();
    for (auto _ : state)
        for (const V& q : r.queries) benchmark::DoNotOptimize(GEO_fn_bPointInOutline2D(&r.outline, &q));
}
void BM_PointInOutline_Reference(benchmark::State& state) {
    const Room& r = RoomData();
    for (auto _ : state)
        for (const V& q : r.queries) benchmark::DoNotOptimize(PointInPolygonReference(r, q));
}

void BM_DistanceToOutline_Ours(benchmark::State& state) {
    const Room& r = RoomData();
    for (auto _ : state)
        for (const V& q : r.queries) benchmark::DoNotOptimize(GEO_fn_fDistanceToOutline2D(&r.outline, &q));
}
void BM_DistanceToOutline_Reference(benchmark::State& state) {
    const Room& r = RoomData();
    for (auto _ : state)
        for (const V& q : r.queries) benchmark::DoNotOptimize(DistanceReference(r, q));
}

void BM_SegmentOutline_Ours(benchmark::State& state) {
    const Room& r = RoomData();
    for (auto _ : state)
        for (const V& q : r.queries) {
            // The end lands well inside the outer contour and above the hole: q = (50, -30) gives
            // (5, 17). A query that starts outside the room must therefore cross the outline,
            // while one that starts inside may not.
            V e = {q.x * 0.1f, q.y * 0.1f + 20.0f, 0};
            benchmark::DoNotOptimize(GEO_fn_bSegmentCrossesOutline2D(&r.outline, &q, &e));
        }
}
void BM_SegmentOutline_Reference(benchmark::State& state) {
    const Room& r = RoomData();
    for (auto _ : state)
        for (const V& q : r.queries) {
            V e = {q.x * 0.1f, q.y * 0.1f + 20.0f, 0};
            benchmark::DoNotOptimize(SegmentCrossesReference(r, q, e));
        }
}

BENCHMARK(BM_SphereList_Ours);
BENCHMARK(BM_SphereList_Reference);
BENCHMARK(BM_SegmentList_Ours);
BENCHMARK(BM_SegmentList_Reference);
BENCHMARK(BM_CapsuleList_Ours);
BENCHMARK(BM_CapsuleList_Reference);
BENCHMARK(BM_PointInOutline_Ours);
BENCHMARK(BM_PointInOutline_Reference);
BENCHMARK(BM_DistanceToOutline_Ours);
BENCHMARK(BM_DistanceToOutline_Reference);
BENCHMARK(BM_SegmentOutline_Ours);
BENCHMARK(BM_SegmentOutline_Reference);

}  // namespace

int main(int argc, char** argv) {
    // The second and third strings of each row must match the names of the benchmarks registered
    // above, since the pairs are found by name.
    return RunBenchmarksWithRatios(argc, argv, {
        {"sphere vs 2,000 triangles", "BM_SphereList_Ours", "BM_SphereList_Reference"},
        {"segment vs 2,000 triangles", "BM_SegmentList_Ours", "BM_SegmentList_Reference"},
        {"capsule vs 2,000 triangles (sampled ref.)", "BM_CapsuleList_Ours", "BM_CapsuleList_Reference"},
        {"point in 1,004-point outline", "BM_PointInOutline_Ours", "BM_PointInOutline_Reference"},
        {"distance to outline", "BM_DistanceToOutline_Ours", "BM_DistanceToOutline_Reference"},
        {"segment crossing outline", "BM_SegmentOutline_Ours", "BM_SegmentOutline_Reference"},
    });
}
