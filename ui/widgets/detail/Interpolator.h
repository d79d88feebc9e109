#pragma once
// The interpolator: turns (start value, end value, fraction, curve) into a
// value, for the states, colours and rich-text commands. Curves 2 to 6 are
// sampled from tables built once, so an interpolation costs a few
// multiplications and at most one table read.
#include <cmath>
#include <cstdint>

#include "ui/core/Core.h"
#include "ui/widgets/detail/Display.h"

namespace quarn {

// What an interpolation reads of a blend: the fraction in [0, 1] and the curve.
struct InterpolationContext {
    float t = 0.0f;
    int32_t type = 0;
};

// Truncation towards zero; a NaN or a value outside the 32-bit range gives 0.
inline int32_t TruncateToInt(float value) {
    // A fraction outside [0, 1] or a NaN must not reach an undefined conversion.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    return static_cast<int32_t>(value);
}

class Interpolator : public Singleton<Interpolator> {
public:
    static constexpr uint32_t kTypes = 7;

    explicit Interpolator(uint32_t size = 300) { BuildTables(size); }
    Interpolator(const Interpolator&) = delete;
    Interpolator& operator=(const Interpolator&) = delete;
    ~Interpolator() override;

    // Allocates and fills the tables of curves 1 to 6, `size` entries each.
    void BuildTables(uint32_t size);

    // Float: a + (b - a) * f in single precision. Integers: a + trunc(d * f)
    // with d = b - a in 32 bits, the sum kept to the type's width. Type 0
    // gives a.
    float InterpolateFloat(float a, float b, const InterpolationContext& context) const {
        return context.type == 0 ? a : BlendBy(a, b, Factor(context));
    }
    int16_t InterpolateShort(int16_t a, int16_t b, const InterpolationContext& context) const {
        return static_cast<int16_t>(Blend(a, b, context));
    }
    int8_t InterpolateByte(int8_t a, int8_t b, const InterpolationContext& context) const {
        return static_cast<int8_t>(Blend(a, b, context));
    }
    uint8_t InterpolateUByte(uint8_t a, uint8_t b, const InterpolationContext& context) const {
        return static_cast<uint8_t>(Blend(a, b, context));
    }

    // The eased fraction of the curve at t: t itself for type 1, else the
    // table entry trunc(t * (N - 1)), clamped to the table. Curves outside
    // 0..6 (the 4-bit field holds 7 and -8..-1 too) act as step and give 0.
    float Factor(const InterpolationContext& context) const {
        if (context.type == 1) return context.t;
        const float* table = GetTable(context.type);
        if (!table || m_uiTableSize == 0) return 0.0f;
        const float scaled = context.t * static_cast<float>(m_uiTableSize - 1);
        int64_t index = std::isnan(scaled) ? 0 : static_cast<int64_t>(std::fmax(0.0f, std::fmin(scaled, 4.0e9f)));
        if (index > static_cast<int64_t>(m_uiTableSize - 1)) index = m_uiTableSize - 1;
        return table[index];
    }

    // The blends at a factor Factor gave: what a blend of one context does to
    // each of its channels, so that a state's channels share one table read.
    static float BlendBy(float a, float b, float factor) {
        // Factor 0 (a step, a curve's first entry, a type without a curve)
        // is the start value even where b - a overflows, which times 0 is NaN.
        if (factor == 0.0f) return a;
        const float difference = b - a;
        // Two finite values further apart than a float holds: the blend lies
        // between them, so it is taken in double precision.
        if (std::isinf(difference) && std::isfinite(a) && std::isfinite(b))
            return static_cast<float>(a + (static_cast<double>(b) - a) * factor);
        return a + difference * factor;
    }
    static int32_t BlendBy(int32_t a, int32_t b, float factor) {
        const int32_t difference = b - a;
        // The sum wraps to the caller's width; in 64 bits it cannot overflow first.
        return static_cast<int32_t>(static_cast<int64_t>(a) +
                                    TruncateToInt(static_cast<float>(difference) * factor));
    }
    // The four channels of the colour, each as an unsigned byte.
    static ScreenColor BlendBy(ScreenColor a, ScreenColor b, float factor) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int32_t from = static_cast<int32_t>((a.m_uiColor >> shift) & 0xFFu);
            const int32_t to = static_cast<int32_t>((b.m_uiColor >> shift) & 0xFFu);
            out |= (static_cast<uint32_t>(BlendBy(from, to, factor)) & 0xFFu) << shift;
        }
        return ScreenColor(out);
    }

    uint32_t GetTableSize() const { return m_uiTableSize; }
    const float* GetTable(int32_t type) const {
        return type >= 0 && type < static_cast<int32_t>(kTypes) ? m_apTables[type] : nullptr;
    }

    static Interpolator* Get() { return s_pInstance; }
    static void SetInstance(Interpolator* interpolator) { s_pInstance = interpolator; }

private:
    void FreeTables();
    int32_t Blend(int32_t a, int32_t b, const InterpolationContext& context) const {
        return context.type == 0 ? a : BlendBy(a, b, Factor(context));
    }

    uint32_t m_uiTableSize = 0;
    float* m_apTables[kTypes] = {};
    static Interpolator* s_pInstance;
};

// Interpolation through the installed interpolator; without one every blend
// acts as step and gives the start value.
float InterpolateFloat(float a, float b, const InterpolationContext& context);
int16_t InterpolateShort(int16_t a, int16_t b, const InterpolationContext& context);
int8_t InterpolateByte(int8_t a, int8_t b, const InterpolationContext& context);
uint8_t InterpolateUByte(uint8_t a, uint8_t b, const InterpolationContext& context);
// The four channels of the colour, each as an unsigned byte.
ScreenColor InterpolateScreenColor(ScreenColor a, ScreenColor b, const InterpolationContext& context);

}  // namespace quarn
