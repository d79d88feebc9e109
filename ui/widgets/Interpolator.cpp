/*
 * Blends values between two ends through one installed interpolator, with easing curves sampled
 * into tables in advance. The free functions hand their work to that instance and return the first
 * value when there is none. Tables and table size change together, and a rebuild frees the old
 * ones first.
 */
#include "ui/widgets/detail/Interpolator.h"

#include <cmath>

#include "ui/core/Core.h"

namespace quarn {

Interpolator* Interpolator::s_pInstance = nullptr;

Interpolator::~Interpolator() { FreeTables(); }

// Clearing each pointer lets a rebuild and the destructor both call this without freeing a table
// twice.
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
    // Slot 0 gets no table; curve types start at 1. A size of 0 has already returned with no
    // tables.
    for (uint32_t type = 1; type < kTypes; ++type)
        m_apTables[type] = static_cast<float*>(AllocHook(static_cast<uint32_t>(size * sizeof(float)), 0));
    // Entries are computed in extended precision and stored as floats.
    const long double r = 1.0L / size;
    const long double quarter = 1.570796326794895L / size;
    for (uint32_t i = 0; i < size; ++i) {
        // x stays below 1: with size 4 it is 0, 0.25, 0.5 and 0.75, so table 2 holds 0, 0.0625,
        // 0.25 and 0.5625.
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

namespace {

// Through the installed interpolator; without one, a step.
template <class V>
V Installed(V (Interpolator::*operation)(V, V, const InterpolationContext&) const, V a, V b,
            const InterpolationContext& context) {
    const Interpolator* interpolator = Interpolator::Get();
    return interpolator ? (interpolator->*operation)(a, b, context) : a;
}

}  // namespace

float InterpolateFloat(float a, float b, const InterpolationContext& context) {
    return Installed(&Interpolator::InterpolateFloat, a, b, context);
}
int16_t InterpolateShort(int16_t a, int16_t b, const InterpolationContext& context) {
    return Installed(&Interpolator::InterpolateShort, a, b, context);
}
int8_t InterpolateByte(int8_t a, int8_t b, const InterpolationContext& context) {
    return Installed(&Interpolator::InterpolateByte, a, b, context);
}
uint8_t InterpolateUByte(uint8_t a, uint8_t b, const InterpolationContext& context) {
    return Installed(&Interpolator::InterpolateUByte, a, b, context);
}

ScreenColor InterpolateScreenColor(ScreenColor a, ScreenColor b, const InterpolationContext& context) {
    const Interpolator* interpolator = Interpolator::Get();
    // Type 0 is a step that holds the first colour until the next keyframe.
    if (!interpolator || context.type == 0) return a;
    return Interpolator::BlendBy(a, b, interpolator->Factor(context));
}

}  // namespace quarn
