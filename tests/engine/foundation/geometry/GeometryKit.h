/*
 * Makes random vectors, rigid matrices and contour outlines for geometry tests. The random helpers
 * draw from kit::rng(), so what they return depends on the draws made before them. The matrix
 * helpers start from the identity and replace the axis rows and the translation. The outline
 * builder gathers points contour by contour in its own vectors, and get() then hands out a
 * GEO_st_Outline that points into them.
 */
#pragma once
// Small helpers shared by the geometry tests.
#include <cmath>
#include <random>

#include "engine/foundation/math/MATH.h"
#include "tests/kit/Kit.h"

namespace geometrykit {

inline MATH_st_Vector rnd(float range = 10.0f) {
    std::uniform_real_distribution<float> u(-range, range);
    return {u(kit::rng()), u(kit::rng()), u(kit::rng())};
}

// A rigid matrix from a unit quaternion (rows are the rotated axes) and a
// translation.
inline MATH_st_Matrix rigid(float qw, float qx, float qy, float qz, const MATH_st_Vector& t) {
    // Any quaternion but zero is accepted, because it is scaled to unit length here; zero would
    // divide by zero and fill the matrix with NaN.
    float n = std::sqrt(qw * qw + qx * qx + qy * qy + qz * qz);
    qw /= n, qx /= n, qy /= n, qz /= n;
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    // With qw = qz = 0.7071 and the rest 0, X becomes {0, 1, 0} and Y becomes {-1, 0, 0}, the same
    // quarter turn as rotZ at 90 degrees.
    m.X = {1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy + qw * qz), 2 * (qx * qz - qw * qy)};
    m.Y = {2 * (qx * qy - qw * qz), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz + qw * qx)};
    m.Z = {2 * (qx * qz + qw * qy), 2 * (qy * qz - qw * qx), 1 - 2 * (qx * qx + qy * qy)};
    m.T = t;
    return m;
}

inline MATH_st_Matrix randomRigid(float range = 5.0f) {
    std::normal_distribution<float> g(0.0f, 1.0f);
    // Four normal draws have no preferred direction, so after rigid() normalises them the rotation
    // is uniform over all orientations.
    return rigid(g(kit::rng()), g(kit::rng()), g(kit::rng()), g(kit::rng()), rnd(range));
}

// Rotation by `angle` about z (X turns toward Y), then translation t.
inline MATH_st_Matrix rotZ(float angle, const MATH_st_Vector& t = {0, 0, 0}) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    float c = std::cos(angle), s = std::sin(angle);
    m.X = {c, s, 0};
    m.Y = {-s, c, 0};
    m.T = t;
    return m;
}

}  // namespace geometrykit

#include <initializer_list>
#include <vector>

#include "engine/foundation/geometry/detail/GEO_Outline.h"

namespace geometrykit {

// An outline over arrays that the fixture owns.
struct Outline {
    std::vector<MATH_st_Vector> points;
    // One entry per contour; the contours lie end to end in points, so the entries add up to
    // points.size().
    std::vector<uint16_t> counts;
    // This and the next two arrays are optional: left empty, they reach the outline as null.
    std::vector<MATH_st_Vector> directions;
    std::vector<GEO_st_ContourCircle> circles;
    std::vector<GEO_st_ContourKind> kinds;
    uint32_t firstKinded = 0;
    GEO_st_Outline o{};

    Outline& contour(std::initializer_list<std::pair<float, float>> pts) {
        for (auto& p : pts) points.push_back({p.first, p.second, 0.0f});
        counts.push_back(static_cast<uint16_t>(pts.size()));
        return *this;
    }
    // Contour of the points repeated `times` times.
    Outline& repeated(std::initializer_list<std::pair<float, float>> pts, int times) {
        // The copies form one long contour, not several: 3 points repeated 4 times add a single
        // count of 12.
        for (int t = 0; t < times; ++t)
            for (auto& p : pts) points.push_back({p.first, p.second, 0.0f});
        counts.push_back(static_cast<uint16_t>(pts.size() * times));
        return *this;
    }
    // Adding points can reallocate the vectors, so call this after the last change and keep the
    // fixture alive while the outline is in use. Both totals are stored in 16 bits, so they must
    // stay below 65536.
    GEO_st_Outline* get() {
        o.uwContourCount = static_cast<uint16_t>(counts.size());
        o.uwPointCount = static_cast<uint16_t>(points.size());
        o.pstPoints = points.data();
        o.puwContourCounts = counts.data();
        o.pstVertexDirections = directions.empty() ? nullptr : directions.data();
        o.pstContourCircles = circles.empty() ? nullptr : circles.data();
        o.pstContourKinds = kinds.empty() ? nullptr : kinds.data();
        o.ulFirstKindedContour = firstKinded;
        return &o;
    }
};

inline MATH_st_Vector P(float x, float y, float z = 0.0f) {
    return {x, y, z};
}

}  // namespace geometrykit
