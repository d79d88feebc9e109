#pragma once
// The interpolator: turns (start value, end value, fraction, curve) into a
// value, for the states, colours and rich-text commands. Curves 2 to 6 are
// sampled from tables built once, so an interpolation costs a few
// multiplications and at most one table read.
#include <cstdint>

#include "ui/core/Singleton.h"
#include "ui/widgets/Display.h"

namespace quarn {

// What an interpolation reads of a blend: the fraction in [0, 1] and the curve.
struct InterpolationContext {
    float t = 0.0f;
    int32_t type = 0;
};

class Interpolator : public Singleton<Interpolator> {
public:
    static constexpr uint32_t kTypes = 7;

    explicit Interpolator(uint32_t size = 300) { BuildTables(size); }
    Interpolator(const Interpolator&) = delete;
    Interpolator& operator=(const Interpolator&) = delete;
    ~Interpolator() override;

    // Allocates and fills the tables of curves 1 to 6, `size` entries each.
    void BuildTables(uint32_t size);

    float InterpolateFloat(float a, float b, const InterpolationContext& context) const;
    int16_t InterpolateShort(int16_t a, int16_t b, const InterpolationContext& context) const;
    int8_t InterpolateByte(int8_t a, int8_t b, const InterpolationContext& context) const;
    uint8_t InterpolateUByte(uint8_t a, uint8_t b, const InterpolationContext& context) const;

    // The eased fraction of the curve at t. Curves outside 0..6 (the 4-bit
    // field holds 7 and -8..-1 too) act as step and give 0.
    float Factor(const InterpolationContext& context) const;

    uint32_t GetTableSize() const { return m_uiTableSize; }
    const float* GetTable(int32_t type) const {
        return type >= 0 && type < static_cast<int32_t>(kTypes) ? m_apTables[type] : nullptr;
    }

    static Interpolator* Get() { return s_pInstance; }
    static void SetInstance(Interpolator* interpolator) { s_pInstance = interpolator; }

private:
    void FreeTables();
    int32_t Blend(int32_t a, int32_t b, const InterpolationContext& context) const;

    uint32_t m_uiTableSize = 0;
    float* m_apTables[kTypes] = {};
    static Interpolator* s_pInstance;
};

// Truncation towards zero; a NaN or a value outside the 32-bit range gives 0.
int32_t TruncateToInt(float value);

// Interpolation through the installed interpolator; without one every blend
// acts as step and gives the start value.
float InterpolateFloat(float a, float b, const InterpolationContext& context);
int16_t InterpolateShort(int16_t a, int16_t b, const InterpolationContext& context);
int8_t InterpolateByte(int8_t a, int8_t b, const InterpolationContext& context);
uint8_t InterpolateUByte(uint8_t a, uint8_t b, const InterpolationContext& context);
// The four channels of the colour, each as an unsigned byte.
ScreenColor InterpolateScreenColor(ScreenColor a, ScreenColor b, const InterpolationContext& context);

}  // namespace quarn
