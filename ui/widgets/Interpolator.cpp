#include "ui/widgets/Interpolator.h"

#include <cmath>

#include "ui/core/Memory.h"

namespace quarn {

Interpolator* Interpolator::s_pInstance = nullptr;

int32_t TruncateToInt(float value) {
    // A fraction outside [0, 1] or a NaN must not reach an undefined conversion.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    return static_cast<int32_t>(value);
}

Interpolator::~Interpolator() { FreeTables(); }

void Interpolator::FreeTables() {
    for (float*& table : m_apTables) {
        if (table) FreeHook(table);
        table = nullptr;
    }
    m_uiTableSize = 0;
}

void Interpolator::BuildTables(uint32_t size) {
    FreeTables();
    m_uiTableSize = size;
    if (size == 0) return;
    for (uint32_t type = 1; type < kTypes; ++type)
        m_apTables[type] = static_cast<float*>(AllocHook(static_cast<uint32_t>(size * sizeof(float)), 0));
    // Entries are computed in extended precision and stored as floats.
    const long double r = 1.0L / size;
    const long double quarter = 1.570796326794895L / size;
    for (uint32_t i = 0; i < size; ++i) {
        const long double x = i * r;
        m_apTables[1][i] = static_cast<float>(x);
        m_apTables[2][i] = static_cast<float>(x * x);
        m_apTables[3][i] = static_cast<float>(std::sqrt(x));
        m_apTables[4][i] = static_cast<float>(std::sin(i * quarter));
        m_apTables[5][i] = static_cast<float>(std::sqrt(1.0L - (x - 1.0L) * (x - 1.0L)));
    }
    // The circular ease-in is the ease-out read backwards, so its last entry is 1.
    for (uint32_t i = 0; i < size; ++i) m_apTables[6][i] = 1.0f - m_apTables[5][size - 1 - i];
}

float Interpolator::Factor(const InterpolationContext& context) const {
    if (context.type == 1) return context.t;
    const float* table = GetTable(context.type);
    if (!table || m_uiTableSize == 0) return 0.0f;  // step, and curves without a table
    const float scaled = context.t * static_cast<float>(m_uiTableSize - 1);
    // t is meant to lie in [0, 1]; anything else reads the nearest end of the table.
    int64_t index = std::isnan(scaled) ? 0 : static_cast<int64_t>(std::fmax(0.0f, scaled));
    if (index > static_cast<int64_t>(m_uiTableSize - 1)) index = m_uiTableSize - 1;
    return table[index];
}

float Interpolator::InterpolateFloat(float a, float b, const InterpolationContext& context) const {
    if (context.type == 0) return a;
    const float difference = b - a;
    return a + difference * Factor(context);
}

int32_t Interpolator::Blend(int32_t a, int32_t b, const InterpolationContext& context) const {
    if (context.type == 0) return a;
    const int32_t difference = b - a;
    return a + TruncateToInt(static_cast<float>(difference) * Factor(context));
}

int16_t Interpolator::InterpolateShort(int16_t a, int16_t b, const InterpolationContext& context) const {
    return static_cast<int16_t>(Blend(a, b, context));
}

int8_t Interpolator::InterpolateByte(int8_t a, int8_t b, const InterpolationContext& context) const {
    return static_cast<int8_t>(Blend(a, b, context));
}

uint8_t Interpolator::InterpolateUByte(uint8_t a, uint8_t b, const InterpolationContext& context) const {
    return static_cast<uint8_t>(Blend(a, b, context));
}

float InterpolateFloat(float a, float b, const InterpolationContext& context) {
    const Interpolator* interpolator = Interpolator::Get();
    return interpolator ? interpolator->InterpolateFloat(a, b, context) : a;
}

int16_t InterpolateShort(int16_t a, int16_t b, const InterpolationContext& context) {
    const Interpolator* interpolator = Interpolator::Get();
    return interpolator ? interpolator->InterpolateShort(a, b, context) : a;
}

int8_t InterpolateByte(int8_t a, int8_t b, const InterpolationContext& context) {
    const Interpolator* interpolator = Interpolator::Get();
    return interpolator ? interpolator->InterpolateByte(a, b, context) : a;
}

uint8_t InterpolateUByte(uint8_t a, uint8_t b, const InterpolationContext& context) {
    const Interpolator* interpolator = Interpolator::Get();
    return interpolator ? interpolator->InterpolateUByte(a, b, context) : a;
}

ScreenColor InterpolateScreenColor(ScreenColor a, ScreenColor b, const InterpolationContext& context) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint8_t from = static_cast<uint8_t>(a.m_uiColor >> shift);
        const uint8_t to = static_cast<uint8_t>(b.m_uiColor >> shift);
        out |= static_cast<uint32_t>(InterpolateUByte(from, to, context)) << shift;
    }
    return ScreenColor(out);
}

}  // namespace quarn
