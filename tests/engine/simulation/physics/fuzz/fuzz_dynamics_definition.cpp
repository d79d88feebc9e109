// Dynamics definitions on any bytes: a definition that is read becomes a
// model whose every array matches its counts, and is released.
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "engine/simulation/physics/detail/PHY_DynamicsModel.h"
#include "engine/simulation/physics/detail/PHY_DynamicsRecord.h"
#include "tests/kit/FuzzKit.h"
#include "tools/physics_writers/PhysicsWriters.h"

// Parses arbitrary bytes straight through a ByteReader, with no loader or bigfile, then visits
// parts, joints and bodies by the model's own counts, so that a count larger than its array shows
// up as a bad read. The seeds are a single free body, the same followed by a two-body
// configuration with a joint, and a definition with no configurations.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    dynwrite::Config split;
    split.bodies = {dynwrite::body(0x02), dynwrite::body(0x9E)};
    split.parts = {dynwrite::part(0, 0x82, 1), dynwrite::part(1, 0x03, 2)};
    split.joints = {dynwrite::joint(2, 0, 1)};
    return {dynwrite::definition({dynwrite::freeBody()}), dynwrite::definition({dynwrite::freeBody(), split}),
            dynwrite::definition({})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader r(data, size);
    PHY_st_DynamicsModel* m = PHY_fn_pReadJointSet(r);
    if (!m) return 0;
    for (uint32_t k = 0; k < m->m_ucConfigCount; ++k) {
        const PHY_st_DynamicsConfig& c = m->m_pstConfigs[k];
        for (uint32_t i = 0; i < c.m_ucPartCount; ++i) (void)PHY_fn_ucGetPartKind(&c.m_pstParts[i]);
        for (uint32_t i = 0; i < c.m_ucJointCount; ++i) (void)PHY_fn_lJointKindToType(c.m_pstJoints[i].m_ucKind);
        for (uint32_t i = 0; i < c.m_ucBodyCount; ++i) (void)PHY_fn_fGetBodyValue(&c.m_pstBodies[i], PHY_k_BodyValueLast);
    }
    // Takes the reference that the release on the next line gives back.
    ++m->m_uwReferenceCount;
    PHY_fn_vReleaseDynamicsModel(m);
    return 0;
}
