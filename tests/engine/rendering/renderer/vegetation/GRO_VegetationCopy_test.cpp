// The forms of the mode-0 instance copy against the plain one: the same
// bytes in the same places, nothing read past the last instance (each source
// is a heap block of exactly its instances) and nothing written outside the
// records (guard bytes on both sides).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/rendering/models/GRO.h"

namespace {

constexpr uint32_t kInstance = 24;
constexpr uint32_t kRecord = 16;
constexpr uint32_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

struct Output {
    std::vector<uint8_t> bytes;
    uint8_t* end = nullptr;
};

// Copies n instances into a buffer whose records start `skew` bytes past a
// 64-byte boundary, between guard bytes.
Output CopyWith(gro_vgt::CopyRun copy, const uint8_t* from, uint32_t n, uint32_t skew) {
    std::vector<uint8_t> raw(64 + skew + kGuard + size_t(n) * kRecord + kGuard, kGuardByte);
    const auto base = reinterpret_cast<uintptr_t>(raw.data() + kGuard + 63) & ~uintptr_t(63);
    uint8_t* to = reinterpret_cast<uint8_t*>(base) + skew;
    uint8_t* end = copy(to, from, n);
    Output out;
    out.bytes.assign(to - kGuard, to + size_t(n) * kRecord + kGuard);
    out.end = end == to + size_t(n) * kRecord ? end : nullptr;
    return out;
}

TEST(VegetationCopyForms, EveryFormWritesThePlainBytes) {
    using gro_vgt::CopyForm;
    const gro_vgt::CopyRun plain = gro_vgt::Mode0Copy(CopyForm::Plain);
    // Counts around the groups of four; skews: on a line, 16, 32 and 48
    // bytes into it, and off the records' own alignment.
    const uint32_t counts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 31, 100};
    const uint32_t skews[] = {0, 16, 32, 48, 8, 4};
    for (const CopyForm form : {CopyForm::Plain, CopyForm::Avx512}) {
        if (!gro_vgt::Runs(form)) continue;
        const gro_vgt::CopyRun copy = gro_vgt::Mode0Copy(form);
        for (const uint32_t n : counts) {
            // Every byte tells its instance and place apart.
            std::unique_ptr<uint8_t[]> source(new uint8_t[size_t(n) * kInstance]);
            for (uint32_t k = 0; k < n * kInstance; ++k) source[k] = uint8_t(k * 7 + k / kInstance);
            for (const uint32_t skew : skews) {
                const Output expected = CopyWith(plain, source.get(), n, skew);
                const Output got = CopyWith(copy, source.get(), n, skew);
                EXPECT_EQ(got.bytes, expected.bytes) << "form " << int(form) << ", n " << n << ", skew " << skew;
                EXPECT_NE(got.end, nullptr) << "form " << int(form) << ", n " << n << ", skew " << skew;
            }
        }
    }
    // The plain form is what the guards and the source say.
    uint8_t source[2 * kInstance];
    for (uint32_t k = 0; k < sizeof source; ++k) source[k] = uint8_t(k);
    const Output two = CopyWith(plain, source, 2, 0);
    for (uint32_t k = 0; k < kGuard; ++k) ASSERT_EQ(two.bytes[k], kGuardByte);
    EXPECT_EQ(std::memcmp(two.bytes.data() + kGuard, source, kRecord), 0);
    EXPECT_EQ(std::memcmp(two.bytes.data() + kGuard + kRecord, source + kInstance, kRecord), 0);
    for (uint32_t k = 0; k < kGuard; ++k) ASSERT_EQ(two.bytes[kGuard + 2 * kRecord + k], kGuardByte);
}

// The copy takes the 64-byte stores wherever the processor runs them.
TEST(VegetationCopyForms, TheCopyStoresFourRecordsAtOnceWhereTheProcessorCan) {
    using gro_vgt::CopyForm;
    const CopyForm expected = gro_vgt::Runs(CopyForm::Avx512) ? CopyForm::Avx512 : CopyForm::Plain;
    EXPECT_EQ(gro_vgt::BestMode0Copy(), gro_vgt::Mode0Copy(expected));
}

}  // namespace
