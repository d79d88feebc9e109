// AI model records, the AI instance of an object record and instance data
// records on any bytes. Input: a selector byte, a key count byte, that many
// 32-bit keys, then the record body.
#include <vector>

#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Model.h"
#include "ai/runtime/detail/AI_Variables.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/kit/FuzzKit.h"
#include "tools/ai_writers/AI_Writers.h"

namespace {

// Lays a record out in the order the fuzz entry reads it back. The key count is cast to one byte,
// so a seed can hold at most 255 keys.
std::vector<uint8_t> Pack(uint8_t selector, const aiwrite::Record& r) {
    std::vector<uint8_t> out{selector, static_cast<uint8_t>(r.keys.size())};
    // Keys go out low byte first: 0x30 becomes the bytes 30 00 00 00.
    for (uint32_t k : r.keys)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(k >> (8 * i)));
    out.insert(out.end(), r.body.begin(), r.body.end());
    return out;
}

// Serves both as the body of the selector 0 seed and as the model under the instance data case, so
// a change here alters what both cover.
aiwrite::Model SeedModel() {
    aiwrite::Model m;
    m.globalSize = 8;
    aiwrite::Variable g;
    g.id = 1;
    g.flags = 0x1;
    g.value = 5;
    m.globals = {g};
    m.instanceSize = 16;
    aiwrite::Variable a = g;
    a.flags = 0x3;
    aiwrite::Variable b;
    b.id = 2;
    b.size = 8;
    // Offset 8 plus size 8 ends at 16, exactly the instance block size set above.
    b.offset = 8;
    b.flags = 0x3 | 0x80;
    b.keys = {0x10, 0x11};
    m.instance = {a, b};
    m.procedures = {aiwrite::procedure(2, 0, {0x1010, 0x2020}, {2}, {0x12}), {}};
    m.functions = {aiwrite::procedure(1, 0, {0x3030}, {}, {}, true)};
    m.linked = {0x20};
    m.hasBase = true;
    m.base = 0x30;
    m.hasIndexes = true;
    m.activation = 0;
    m.firstFrame = 1;
    return m;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    aiwrite::Instance in;
    in.longForm = true;
    in.slotCount = 2;
    // Bits 0, 1 and 13 are set, one for each of the three tracks listed next.
    in.trackMask = 0x2003;
    in.tracks = {{0, 0}, {1, 1}, {0, 2}};
    in.modelKeys = {1, 2};
    in.hasData = true;
    in.overrideMask = 3;
    aiwrite::Override o;
    o.id = 1;
    o.bytes = {9, 0, 0, 0};
    aiwrite::Override skipped;
    // The seed model's instance variables have ids 1 and 2, so this override names one the model
    // does not have.
    skipped.id = 44;
    skipped.flags = 0x280;
    skipped.dataSize = 8;
    skipped.keys = {1, 2};
    // One seed per selector value; the last holds two override lists, matching the two slots of
    // the instance it is read into.
    return {Pack(0, aiwrite::writeModel(SeedModel())), Pack(1, aiwrite::writeInstance(in)),
            Pack(2, aiwrite::writeInstanceData({{o, skipped}, {o}}))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    ByteReader in(data, size);
    const uint8_t selector = in.u8();
    const uint8_t keyCount = in.u8();
    ByteReader keyList = in.sub(static_cast<size_t>(keyCount) * 4);
    ByteReader body(in.cursor(), in.remaining());
    AI_st_KeyCursor keys{&keyList};
    // The remainder gives every selector byte a case: 255 reads a model, 2 reads instance data.
    switch (selector % 3) {
        case 0:
            if (AI_st_Model* m = AI_fn_pReadModel(body, keys)) {
                // Takes the reference that the release below gives back.
                ++m->m_uwReferenceCount;
                AI_fn_vReleaseModel(m);
            }
            break;
        case 1:
            if (AI_st_Instance* a = AI_fn_pReadInstance(body, keys, nullptr)) {
                AI_fn_vResetInstanceVariables(a, 0);
                AI_fn_vDeleteInstance(a);
            }
            break;
        default: {
            // An instance of two slots of a seed model, both waiting for tables.
            const aiwrite::Record r = aiwrite::writeModel(SeedModel());
            ByteReader md(r.body.data(), r.body.size());
            ByteReader mk(r.keys.data(), r.keys.size() * 4);
            AI_st_KeyCursor modelKeys{&mk};
            AI_st_Model* m = AI_fn_pReadModel(md, modelKeys);
            if (!m) break;
            AI_st_Model* m2 = AI_fn_pNewModel(0);
            AI_st_Instance* a = AI_fn_pNewInstance(2);
            AI_fn_ucAddModel(a, m, false);
            AI_fn_ucAddModel(a, m2, false);
            // Must come before the read, which is to find both slots waiting.
            a->m_apstOverrides[0] = a->m_apstOverrides[1] = AI_k_PendingOverrides;
            AI_fn_ppReadInstanceData(body, keys, a);
            AI_fn_vResetInstanceVariables(a, 0);
            // Copied after the read and the reset, so the duplicate is made from whatever the
            // input left in the instance. Both are then deleted, which exercises the ownership of
            // anything copied between them.
            AI_st_Instance* copy = AI_fn_pDuplicateInstance(a);
            AI_fn_vDeleteInstance(copy);
            AI_fn_vDeleteInstance(a);
            break;
        }
    }
    return 0;
}
