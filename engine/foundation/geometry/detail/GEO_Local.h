#pragma once
// Small value-returning vector helpers for the geometry sources only (not a
// public header): they keep the closed-form formulas readable.
#include "engine/foundation/math/MATH.h"

namespace geo {

inline MATH_st_Vector sub(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline MATH_st_Vector add(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline MATH_st_Vector scale(const MATH_st_Vector& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
// a + b s
inline MATH_st_Vector madd(const MATH_st_Vector& a, const MATH_st_Vector& b, float s) {
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}
inline float dot(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float len2(const MATH_st_Vector& a) {
    return dot(a, a);
}
inline MATH_st_Vector cross(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float comp(const MATH_st_Vector& v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}
inline float& comp(MATH_st_Vector& v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

// 2D (x, y) helpers.
inline float dot2(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return a.x * b.x + a.y * b.y;
}
inline float cross2(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return a.x * b.y - a.y * b.x;
}

}  // namespace geo
