// A post-process parameter set from any bytes: read as a whole record; a set
// that loads is then driven through a block (an instance of it, a
// transition towards it, a few updates) and everything is given back.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/detail/GFX_PostProcessBlock.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/FuzzKit.h"
#include "tools/material_writers/MaterialWriter.h"

// Builds post-process records of versions 0 to 25 plus damaged ones, and drives each input that
// loads through a block. The reference count carries the main check: zero after loading, one while
// only the harness holds the set. Instance and transition must therefore both have let go before
// the block is destroyed.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace pw = postwriters;
    std::vector<std::vector<uint8_t>> seeds;
    for (uint32_t version = 0; version <= 25; ++version) {
        pw::PostProcessSet set = pw::distinctPostProcessSet(version);
        // The key count cycles through 0, 1 and 2: version 5 gives two keys of value 5.
        set.keys.assign(version % 3, version);
        seeds.push_back(pw::writePostProcessRecord(set));
    }
    for (pw::PostDamage damage : {pw::PostDamage::NoVersion, pw::PostDamage::Truncated, pw::PostDamage::KeysPastEnd}) {
        pw::PostProcessSet set = pw::distinctPostProcessSet(23);
        set.damage = damage;
        seeds.push_back(pw::writePostProcessRecord(set));
    }
    seeds.push_back({});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (DBG_fn_vSetErrorsQuiet(true), true);
    (void)quiet;
    LOA_cl_Record record = LOA_fn_oRecordOfBytes(data, uint32_t(size), "post-process set");
    GFX_st_PostProcessParams* set = GFX_fn_pstReadPostProcessParamsRecord(record, 0);
    if (!set) return 0;
    if (set->m_uwRefCount != 0) std::abort();
    // Loaded blur strengths may reach 64 but not exceed it.
    if (set->m_fBlurStrengthX > 64.0f || set->m_fBlurStrengthY > 64.0f) std::abort();
    GFX_fn_vAddRefPostProcessParams(set);
    set->m_ulFlags |= GFX_k_PostProcessWorkingCopy;  // no loader behind it here
    GFX_st_PostProcessBlock* block = GFX_fn_pstCreatePostProcessBlock();
    GFX_fn_vAddPostProcessInstance(block, set, 1, 0);
    // The time comes from the input: a centre of -50 gives 0.5, and a non-finite one falls back to
    // 0.5.
    const float time = std::isfinite(set->m_fZoomCenterX) ? std::fabs(set->m_fZoomCenterX) * 0.01f : 0.5f;
    GFX_fn_vStartPostProcessTransition(block, set, time);
    // The steps add up to 0.8, so input-derived times can fall on either side of it.
    for (int frame = 0; frame < 4; ++frame) GFX_fn_vUpdatePostProcessBlock(block, 0.2f);
    // Uses the same 1 and 0 the instance was added with; the update after it runs before the count
    // is checked.
    GFX_fn_vStopPostProcessInstance(block, 1, 0, 0.0f);
    GFX_fn_vUpdatePostProcessBlock(block, 0.2f);
    if (block->m_stInstances.m_ulCount != 0 || set->m_uwRefCount != 1) std::abort();
    GFX_fn_vDestroyPostProcessBlock(block);
    // Drops the last reference, so set must not be touched afterwards.
    GFX_fn_vReleasePostProcessParams(set);
    return 0;
}
