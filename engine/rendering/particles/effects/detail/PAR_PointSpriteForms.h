#pragma once
// The point-sprite writer's forms: particle by particle, four particles in
// SSE2 lanes, eight in AVX2 lanes and sixteen in AVX-512 lanes. All of them
// write the same bytes; the writer runs the widest one the processor has,
// and the tests run each one.
#include <cstdint>

struct PAR_st_EffectEmitter;

namespace par_fx {

enum class PointForm { Scalar, Sse2, Avx2, Avx512 };

// Whether this processor runs the form.
bool Runs(PointForm form);
// The vertices of the first m 64-byte records, in the form.
void WritePointVertices(PointForm form, const PAR_st_EffectEmitter* e, const unsigned char* records,
                        unsigned char* vertices, uint32_t m);

}  // namespace par_fx
