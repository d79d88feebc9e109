#pragma once
// Small helpers the effect particle files share: unaligned loads and stores
// of record fields and three-float vector arithmetic.
#include <cmath>
#include <cstring>

#include "engine/foundation/math/MATH.h"

namespace par_fx {

constexpr float kPi = 3.14159265f;

template <class T> inline T Load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T> inline void Store(unsigned char* p, const T& v) { std::memcpy(p, &v, sizeof v); }

inline MATH_st_Vector Add(const MATH_st_Vector& a, const MATH_st_Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline MATH_st_Vector Sub(const MATH_st_Vector& a, const MATH_st_Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline MATH_st_Vector Scale(const MATH_st_Vector& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const MATH_st_Vector& a, const MATH_st_Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline MATH_st_Vector Cross(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// v / |v|, or the fallback when v has no length.
inline MATH_st_Vector NormaliseOr(const MATH_st_Vector& v, const MATH_st_Vector& fallback) {
    const float l2 = Dot(v, v);
    if (!(l2 > 0.0f)) return fallback;
    return Scale(v, 1.0f / std::sqrt(l2));
}

}  // namespace par_fx
