#pragma once
// How the instance copy moves one cell's instances into the instance buffer:
// the first 16 (mode 0) or 20 (mode 1) bytes of each 24-byte cell instance,
// packed, in order. Module-internal; the mode-0 forms are here so that a test
// can hold each one the processor runs against the plain one.
#include <cstdint>

namespace gro_vgt {

// Each copies the leading bytes of n cell instances from `from`, packed, to
// `to`, and returns the end of what it wrote. None reads past the n-th
// instance or writes past the n-th record.
using CopyRun = uint8_t* (*)(uint8_t* to, const uint8_t* from, uint32_t n);

// The forms of the mode-0 copy; every processor runs the plain one.
enum class CopyForm { Plain, Avx512 };
bool Runs(CopyForm form);
CopyRun Mode0Copy(CopyForm form);
// The mode-0 form for this processor, asked once.
CopyRun BestMode0Copy();

uint8_t* CopyMode1(uint8_t* to, const uint8_t* from, uint32_t n);

}  // namespace gro_vgt
