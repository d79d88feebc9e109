#include "engine/rendering/models/detail/GRO_VegetationCopy.h"

#include <immintrin.h>

#include <cstring>

namespace gro_vgt {
namespace {

constexpr uint32_t kCellInstance = 24;
constexpr uint32_t kMode0 = 16;
constexpr uint32_t kMode1 = 20;

// A fixed size and walking pointers keep each instance to a load and a store
// or two; unrolled by eight, the loop's counting and branch are paid once per
// eight instances.
template <uint32_t kSize>
uint8_t* CopyPlain(uint8_t* to, const uint8_t* from, uint32_t n) {
#pragma GCC unroll 8
    for (; n; --n, to += kSize, from += kCellInstance) std::memcpy(to, from, kSize);
    return to;
}

// Four records in one 64-byte store: with one 16-byte store per record the
// stores took as long as the reads of the scattered cells; four to a store,
// the copy waits on its reads alone. Record k of four lands in quadwords 2k
// and 2k + 1, each taken from its own 16-byte load (a masked broadcast), so
// nothing is read past the fourth instance; the bytes and their places are
// those of the plain form.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq"))) uint8_t* CopyAvx512(uint8_t* to, const uint8_t* from,
                                                                                  uint32_t n) {
    const auto record = [&](uint32_t k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k * kCellInstance));
    };
    for (; n >= 4; n -= 4, to += 4 * kMode0, from += 4 * kCellInstance) {
        __m512i four = _mm512_maskz_broadcast_i64x2(0x03, record(0));
        four = _mm512_mask_broadcast_i64x2(four, 0x0C, record(1));
        four = _mm512_mask_broadcast_i64x2(four, 0x30, record(2));
        four = _mm512_mask_broadcast_i64x2(four, 0xC0, record(3));
        _mm512_storeu_si512(to, four);
    }
    return CopyPlain<kMode0>(to, from, n);
}

}  // namespace

bool Runs(CopyForm form) {
    // The processor reports these only where the system saves their registers.
    return form != CopyForm::Avx512 || (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"));
}

CopyRun Mode0Copy(CopyForm form) { return form == CopyForm::Avx512 ? CopyAvx512 : CopyPlain<kMode0>; }

CopyRun BestMode0Copy() {
    static const CopyRun best = Mode0Copy(Runs(CopyForm::Avx512) ? CopyForm::Avx512 : CopyForm::Plain);
    return best;
}

uint8_t* CopyMode1(uint8_t* to, const uint8_t* from, uint32_t n) { return CopyPlain<kMode1>(to, from, n); }

}  // namespace gro_vgt
