// A stored key table from any bytes: loaded, evaluated across and beyond its
// times both ways, edited, and freed; a refused table must be left empty.
#include <cstdlib>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/particles/detail/PAR_KeyTable.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/kit/FuzzKit.h"
#include "tools/particle_writers/ParticleModelWriter.h"

// Loads a key table from arbitrary bytes, then evaluates, sorts, edits and frees whatever came
// out. The seeds give the fuzzer a zero table, a constant one and a three-key one to mutate.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace pw = particlewriters;
    pw::Table three;
    three.keys = {pw::Key{0, 0, 0, 0, 0, 0, 1}, pw::Key{2, 1, 0, 0, 0, 0.5f, 0}, pw::Key{1, 3, 0, 0, 0, 0.5f, 1}};
    return {pw::tableBytes(pw::zeroTable()), pw::tableBytes(pw::constantTable(1, 2, 3, 4)), pw::tableBytes(three)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    PAR_st_KeyTable table;
    PAR_fn_vInitKeyTable(&table, 1);
    ByteReader r(data, size);
    if (!PAR_fn_vLoadKeyTable(&table, r)) {
        // A refused load does not return early: the empty table goes through every call below, so
        // each must cope with no keys.
        if (table.m_ucCount != 0 || table.m_pstKeys) std::abort();
    }
    for (float t : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f}) {
        PAR_fn_fEvaluateKeyTable(&table, t);
        for (uint32_t c = 0; c < 4; ++c) PAR_fn_fEvaluateKeyTableCubic(&table, c, t);
        PAR_fn_fClampKeyTime(&table, t);
        PAR_fn_bMayPlaceKey(&table, t);
    }
    PAR_fn_vSortKeys(&table);
    if (table.m_ucCount > 0) {
        // The key is copied out first, because removal edits the very array that a pointer into it
        // would refer to.
        const PAR_st_Key first = table.m_pstKeys[0];
        PAR_fn_vRemoveKey(&table, &first);
    }
    PAR_fn_vFreeKeyTable(&table);
    return 0;
}
