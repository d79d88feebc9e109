// An effect resource from any bytes, read as a whole record's typed stream;
// a resource that loads is instantiated into a live set, driven a few frames
// and given back, and nothing may stay behind.
#include <cstdlib>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/detail/GFX_EffectResource.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/kit/FuzzKit.h"
#include "tools/effect_writers/EffectWriters.h"

// Supplies well-formed effect streams as starting inputs, then runs each input through the reader
// and, if a resource comes back, through a set's life from creation to destruction. The seed
// builder and the entry point share no state. The entry point judges by two global live counters:
// resources must end at zero, payloads at the count found on entry. A broken expectation aborts,
// and a refused input is a normal result.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace ew = effectwriters;
    std::vector<std::vector<uint8_t>> seeds;
    for (uint32_t version = 0; version <= 8; ++version) {
        ew::EffectResource r;
        r.version = version;
        r.flags = uint16_t(version);
        // Two components share kind and id: version 2 gives ids 5, 2, 5.
        for (uint32_t kind : {3u, 0u, 3u}) {
            ew::EffectComponent c;
            c.kind = kind;
            c.id = kind + version;
            c.direction[0] = float(version);
            c.startEvents = 1u << version;
            r.components.push_back(c);
        }
        ByteWriter w;
        ew::writeEffectStream(w, r);
        seeds.push_back(w.take());
    }
    // Emitter components with their parameter records, of each render kind
    // and of the oldest and newest parameter versions.
    for (uint32_t version : {0u, 4u, 7u}) {
        ew::EffectResource r;
        for (uint8_t kind : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
            ew::EffectComponent c;
            c.kind = 1;
            c.option = 1;
            ew::EffectParams p;
            p.version = version;
            p.renderKind = kind;
            p.capacity = uint16_t(4 + kind);
            p.rate = 200.0f;
            p.shapeKind = uint8_t(kind - 1);
            if (kind == 3) p.flagsB = 1u << 5, p.flagsA = 1u << 4, p.orientation = uint8_t(0x20 + version);
            // Has to follow the kind 3 branch, which assigns flagsA outright and would wipe this
            // bit.
            p.flagsA |= 1u << 28;
            p.optionalMask = 0xF;
            p.fixedPoints = uint8_t(3 * kind);
            c.payload = ew::effectParamsRecord(p);
            r.components.push_back(c);
        }
        ByteWriter w;
        ew::writeEffectStream(w, r);
        seeds.push_back(w.take());
    }
    // A ribbon anchored to the motion history before it, of each version.
    for (uint32_t version : {5u, 6u, 7u}) {
        ew::EffectResource r;
        r.version = version;
        ew::EffectComponent motion;
        motion.id = 1;
        motion.option = 1;
        ew::EffectComponent ribbon;
        ribbon.kind = 4;
        ribbon.option = 1;
        ew::Trail trail;
        trail.version = version;
        // Both anchors hold 1, the id given to the motion component.
        trail.anchors = {1, 1};
        trail.flags = version >= 6 ? 0x80 : 0;
        ribbon.payload = ew::trailRecord(trail);
        r.components = {motion, ribbon};
        ByteWriter w;
        ew::writeEffectStream(w, r);
        seeds.push_back(w.take());
    }
    seeds.push_back({});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (DBG_fn_vSetErrorsQuiet(true), true);
    (void)quiet;
    // Taken before the read, so that payloads made by this input show up as a difference.
    const uint32_t payloads = GFX_g_ulLiveEffectPayloads;
    ByteReader stream(data, size);
    GFX_st_EffectResource* r = GFX_fn_pstReadEffectResource(stream);
    if (!r) {
        // A failed read must have given back whatever it had built so far.
        if (GFX_g_ulLiveEffectResources != 0 || GFX_g_ulLiveEffectPayloads != payloads) std::abort();
        return 0;
    }
    // The reader hands over a resource that nobody has counted yet.
    if (r->m_uwReferenceCount != 0 || !r->m_pstSet) std::abort();
    // This reference is the harness's own and keeps r valid until the release below, after the set
    // is gone.
    GFX_fn_vAddEffectReference(r);
    MATH_st_Matrix placement = MATH_g_stIdentityMatrix;
    GFX_st_EffectSet* s = GFX_fn_pstCreateEffectSet(0);
    GFX_fn_vSetEffectResource(s, r);
    GFX_fn_vRefreshEffectSet(s);
    GFX_fn_vBindFxSetGlobal(s, &placement);
    GFX_fn_vStartStopEffectSet(s, true);
    // Events 0, 7, 14, 21, 28 and 35; the last lies past the top bit of a 32-bit mask.
    for (uint32_t e = 0; e < 40; e += 7) GFX_fn_vTriggerEffectEvent(s, e);
    for (int i = 0; i < 3; ++i) {
        GFX_fn_vUpdateEffectSet(s, 0.02f);
        GFX_fn_vPlaceEffectComponents(s);
    }
    // Halving rounds down, 5 to 2 and 1 to 0, so destruction also meets a set that has shrunk.
    GFX_fn_vSetEffectComponentCount(s, uint8_t(s->m_ucComponentCount / 2));
    GFX_fn_vDestroyEffectSet(s);
    GFX_fn_vReleaseEffect(r);
    if (GFX_g_ulLiveEffectResources != 0 || GFX_g_ulLiveEffectPayloads != payloads) std::abort();
    return 0;
}
