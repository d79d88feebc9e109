/*
 * Fixes the conventions that the layer's arithmetic rests on: vectors are columns, so in a product
 * A * B of matrices, quaternions or transforms, B acts first. NxMat33 and NxQuat convert into each
 * other with fromQuat and toQuat, and NxMat34 adds a translation to a matrix. Default values are
 * neutral: zero vectors, identity rotations and bounds that hold nothing. The rotation and inverse
 * helpers don't check their input, so unit quaternions, unit axes and pure rotation matrices are
 * up to the caller.
 */
#pragma once
// Value types of the physics layer: vectors, quaternions, matrices, bounds,
// rays and the simple volumes the queries take. Header-only and light, since
// every user of the layer includes it.
#include <cmath>
#include <cstddef>
#include <cstdint>

using NxU8 = uint8_t;
using NxU16 = uint16_t;
using NxU32 = uint32_t;
using NxI32 = int32_t;
using NxF32 = float;
using NxF64 = double;
using NxReal = float;

using NxCollisionGroup = NxU16;
using NxActorGroup = NxU16;
using NxMaterialIndex = NxU16;
using NxTriangleID = NxU32;

// The largest finite float. It passes std::isfinite, unlike infinity, so a test for finite values
// doesn't filter it out.
constexpr NxReal NX_MAX_F32 = 3.402823466e+38f;

struct NxVec3 {
    NxReal x = 0, y = 0, z = 0;
    constexpr NxVec3() = default;
    constexpr NxVec3(NxReal a, NxReal b, NxReal c) : x(a), y(b), z(c) {}
    void set(NxReal a, NxReal b, NxReal c) { x = a; y = b; z = c; }
    void zero() { x = y = z = 0; }
    // Index 0 is x and 1 is y; any other index gives z, so a wrong index goes unnoticed.
    NxReal operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    NxReal& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    NxVec3 operator+(const NxVec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    NxVec3 operator-(const NxVec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    NxVec3 operator-() const { return {-x, -y, -z}; }
    NxVec3 operator*(NxReal s) const { return {x * s, y * s, z * s}; }
    NxVec3& operator+=(const NxVec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    NxVec3& operator-=(const NxVec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    NxVec3& operator*=(NxReal s) { x *= s; y *= s; z *= s; return *this; }
    // Exact comparison with no tolerance: results of different calculations may differ in the last
    // bit, and a vector holding a NaN isn't even equal to itself.
    bool operator==(const NxVec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const NxVec3& o) const { return !(*this == o); }
    NxReal dot(const NxVec3& o) const { return x * o.x + y * o.y + z * o.z; }
    // Right-handed: (1, 0, 0) cross (0, 1, 0) gives (0, 0, 1), and swapping the operands flips the
    // sign.
    NxVec3 cross(const NxVec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    NxReal magnitudeSquared() const { return dot(*this); }
    NxReal magnitude() const { return std::sqrt(magnitudeSquared()); }
    // Normalises in place and answers the former length (0 leaves it zero).
    NxReal normalize() {
        const NxReal m = magnitude();
        // The test avoids dividing by zero. For (3, 0, 4) the vector becomes (0.6, 0, 0.8) and 5
        // is returned.
        if (m > 0) *this *= 1.0f / m;
        return m;
    }
};
inline NxVec3 operator*(NxReal s, const NxVec3& v) { return v * s; }

// Controller positions: doubles.
struct NxExtendedVec3 {
    // There is no conversion to or from NxVec3, so narrowing to float has to be written out,
    // component by component.
    NxF64 x = 0, y = 0, z = 0;
    constexpr NxExtendedVec3() = default;
    constexpr NxExtendedVec3(NxF64 a, NxF64 b, NxF64 c) : x(a), y(b), z(c) {}
    void set(NxF64 a, NxF64 b, NxF64 c) { x = a; y = b; z = c; }
};

// (x, y, z, w), Hamilton products.
struct NxQuat {
    NxReal x = 0, y = 0, z = 0, w = 1;
    constexpr NxQuat() = default;
    constexpr NxQuat(NxReal qx, NxReal qy, NxReal qz, NxReal qw) : x(qx), y(qy), z(qz), w(qw) {}
    void id() { x = y = z = 0; w = 1; }
    void setXYZW(NxReal qx, NxReal qy, NxReal qz, NxReal qw) { x = qx; y = qy; z = qz; w = qw; }
    NxQuat operator*(const NxQuat& q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    // Equals the inverse rotation only for a unit quaternion.
    NxQuat conj() const { return {-x, -y, -z, w}; }
    NxVec3 rot(const NxVec3& v) const {
        const NxVec3 u(x, y, z);
        // A shorter form of q·v·conj(q), valid for unit quaternions. For 90 degrees about z, u is
        // (0, 0, 0.707) and w is 0.707; v = (1, 0, 0) gives t = (0, 1.414, 0), then v + (0, 1, 0)
        // + (-1, 0, 0) = (0, 1, 0).
        const NxVec3 t = u.cross(v) * 2.0f;
        return v + t * w + u.cross(t);
    }
    // Rotation of `angle` radians about a unit axis.
    void fromAngleAxisFast(NxReal angle, const NxVec3& axis) {
        // Half the angle, because rot applies the quaternion twice, once on each side of the
        // vector. A half turn gives s = 1 and w = 0.
        const NxReal s = std::sin(angle * 0.5f);
        x = axis.x * s; y = axis.y * s; z = axis.z * s; w = std::cos(angle * 0.5f);
    }
};

// Maps a local vector v to M·v. Stored row by row.
struct NxMat33 {
    NxReal m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    void id() { *this = NxMat33(); }
    void zero() { for (auto& r : m) r[0] = r[1] = r[2] = 0; }
    // i / 3 is the row and i % 3 the column, so d[5] lands in m[1][2]; in the column-major pair
    // below it lands in m[2][1].
    void setRowMajor(const NxReal* d) { for (int i = 0; i < 9; ++i) m[i / 3][i % 3] = d[i]; }
    void getRowMajor(NxReal* d) const { for (int i = 0; i < 9; ++i) d[i] = m[i / 3][i % 3]; }
    void setColumnMajor(const NxReal* d) { for (int i = 0; i < 9; ++i) m[i % 3][i / 3] = d[i]; }
    void getColumnMajor(NxReal* d) const { for (int i = 0; i < 9; ++i) d[i] = m[i % 3][i / 3]; }
    NxVec3 getRow(int r) const { return {m[r][0], m[r][1], m[r][2]}; }
    NxVec3 getColumn(int c) const { return {m[0][c], m[1][c], m[2][c]}; }
    void setColumn(int c, const NxVec3& v) { m[0][c] = v.x; m[1][c] = v.y; m[2][c] = v.z; }
    NxVec3 operator*(const NxVec3& v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    // Transposed product: M^T·v (the inverse of a rotation).
    NxVec3 multiplyByTranspose(const NxVec3& v) const {
        return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
                m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
    }
    NxMat33 operator*(const NxMat33& b) const {
        NxMat33 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
        return r;
    }
    NxMat33 transposed() const {
        NxMat33 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
        return r;
    }
    void fromQuat(const NxQuat& q) {
        // A unit quaternion is assumed. For 90 degrees about z, zz and wz are both 0.5, so the
        // first row is 0, -1, 0 and the second 1, 0, 0.
        const NxReal xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z, xy = q.x * q.y, xz = q.x * q.z,
                     yz = q.y * q.z, wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
        m[0][0] = 1 - 2 * (yy + zz); m[0][1] = 2 * (xy - wz);     m[0][2] = 2 * (xz + wy);
        m[1][0] = 2 * (xy + wz);     m[1][1] = 1 - 2 * (xx + zz); m[1][2] = 2 * (yz - wx);
        m[2][0] = 2 * (xz - wy);     m[2][1] = 2 * (yz + wx);     m[2][2] = 1 - 2 * (xx + yy);
    }
    void toQuat(NxQuat& q) const {
        // For a rotation the trace is 4w² - 1. The branches choose a component that is at least
        // 0.5 in size, so the divisor s, four times that component, stays at 2 or more and small
        // values aren't divided by something near zero.
        const NxReal tr = m[0][0] + m[1][1] + m[2][2];
        if (tr > 0) {
            const NxReal s = std::sqrt(tr + 1.0f) * 2;
            q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25f * s};
        } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
            // A half turn about x has the diagonal 1, -1, -1 and trace -1, so it comes here: s = 4
            // and q = (1, 0, 0, 0). The chosen component is never negative, so a round trip from a
            // quaternion may return its negative, which is the same rotation.
            const NxReal s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2;
            q = {0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
        } else if (m[1][1] > m[2][2]) {
            const NxReal s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2;
            q = {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
        } else {
            const NxReal s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2;
            q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[1][0] - m[0][1]) / s};
        }
    }
};

// A rigid transform {M, t}: maps a local point p to M·p + t.
struct NxMat34 {
    NxMat33 M;
    NxVec3 t;
    void id() { M.id(); t.zero(); }
    NxVec3 operator*(const NxVec3& p) const { return M * p + t; }
    // Applying the result equals applying b and then this: M·(b.M·p + b.t) + t.
    NxMat34 operator*(const NxMat34& b) const { return {M * b.M, M * b.t + t}; }
    // The inverse of a rigid transform.
    NxMat34 inverseRT() const {
        const NxMat33 r = M.transposed();
        // Solves q = M·p + t for p, which is M^T·q - M^T·t. This holds only while M is a pure
        // rotation, since the transpose stands in for the inverse.
        return {r, -(r * t)};
    }
    NxVec3 multiplyByInverseRT(const NxVec3& p) const { return M.multiplyByTranspose(p - t); }
};

struct NxBounds3 {
    // Starts inside out, so the first included point replaces both corners: include (1, 2, 3) and
    // min and max are both (1, 2, 3).
    NxVec3 min{NX_MAX_F32, NX_MAX_F32, NX_MAX_F32};
    NxVec3 max{-NX_MAX_F32, -NX_MAX_F32, -NX_MAX_F32};
    void setEmpty() { *this = NxBounds3(); }
    // Strict comparison, so bounds around a single point or a flat face are not empty.
    bool isEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    void set(const NxVec3& lo, const NxVec3& hi) { min = lo; max = hi; }
    void include(const NxVec3& p) {
        // std::fmin and std::fmax pass over a NaN operand, so a NaN coordinate leaves that side of
        // the bounds as it was.
        min.set(std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z));
        max.set(std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z));
    }
};

struct NxRay {
    NxVec3 orig;
    NxVec3 dir;  // unit length
    // Leaves dir at zero, which is not a unit vector, so dir must be set before the ray is used.
    constexpr NxRay() = default;
    constexpr NxRay(const NxVec3& o, const NxVec3& d) : orig(o), dir(d) {}
};

struct NxSphere {
    NxVec3 center;
    NxReal radius = 0;
    constexpr NxSphere() = default;
    constexpr NxSphere(const NxVec3& c, NxReal r) : center(c), radius(r) {}
};

struct NxSegment {
    NxVec3 p0, p1;
    constexpr NxSegment() = default;
    constexpr NxSegment(const NxVec3& a, const NxVec3& b) : p0(a), p1(b) {}
};

struct NxCapsule : NxSegment {
    NxReal radius = 0;
    constexpr NxCapsule() = default;
    constexpr NxCapsule(const NxSegment& s, NxReal r) : NxSegment(s), radius(r) {}
};

// 128 filter bits carried by shapes and queries.
struct NxGroupsMask {
    NxU32 bits0 = 0, bits1 = 0, bits2 = 0, bits3 = 0;
};

// A spring: materials, joints and their limits.
struct NxSpringDesc {
    NxReal spring = 0, damper = 0, targetValue = 0;
};

// An axis: controllers' up direction, meshes' height-field axis.
enum NxHeightFieldAxis { NX_X = 0, NX_Y = 1, NX_Z = 2, NX_NOT_HEIGHTFIELD = 0xff };
