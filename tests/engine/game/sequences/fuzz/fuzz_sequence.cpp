// Sequence records on any bytes. Input: a key count byte, that many 32-bit
// keys, then the record body. A record that loads is also played through
// once, forward and back.
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/sequences/detail/SEQ_Module.h"
#include "engine/game/sequences/detail/SEQ_Sequence.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/anim_writers/AnimWriters.h"

namespace {

namespace w = seqwrite;

// Builds one input in the layout the entry point reads: a count byte, each key low byte first,
// then the body. The count is a single byte, so at most 255 keys can be described.
std::vector<uint8_t> Pack(const std::vector<uint32_t>& keys, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out{static_cast<uint8_t>(keys.size())};
    for (uint32_t k : keys)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(k >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Stays negative until the bigfile is open; an input that finds it negative returns at once.
int32_t g_lEntry = -1;

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    w::Sequence s;
    w::Actor bound;
    bound.refKind = 1;
    bound.bindingId = 3;
    w::Track flags;
    flags.kind = 1;
    flags.flagBit = 2;
    flags.atoms = {w::flag(0.0f, 0.5f), w::aiMessage(0.25f, 0.75f, 1, 2), w::stopAnim(0.5f, 0.5f, 0.2f)};
    w::Track sound;
    sound.kind = 2;
    sound.soundFlags = 0;
    sound.atoms = {w::soundEvent(0.1f, 0.9f, 4, 1, true, 2, 1.0f, 1), w::soundMix(0.0f, 0.1f, 1, 2, 1.0f, 0.5f, 0.0f),
                   w::playPostProcess(0.2f, 0.4f, 0.3f, true, 0.1f), w::playAnim(0.3f, 0.3f, 0.2f)};
    bound.tracks = {flags, sound};
    w::Actor target;
    w::Track standard;
    standard.atoms = {w::playSequence(0.4f, 0.6f, 0)};
    target.tracks = {standard};
    s.actors = {bound, target};
    // Seven keys make the seed start with the byte 7 and 28 bytes of 0xFF, with the record body
    // from offset 29 on.
    return {Pack({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
                 w::sequenceBody(s))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The loader, the module and the bigfile are started by the first input and kept for the later
    // ones.
    static bool started = false;
    if (!started) {
        started = true;
        bigfilekit::startFuzzLoader();
        SEQ_fn_vStartModule();
        bigbuild::Entry e;
        e.key = 0x100;
        e.type = SEQ_k_ResourceType;
        e.payload = {0};
        g_lEntry = bigfilekit::openFuzzBigfile("sequence", {e}, 0x100);
    }
    if (size < 1 || g_lEntry < 0) return 0;
    const uint32_t keys = data[0];
    // Computed in size_t: 255 keys need 1021 bytes. An empty body passes and goes to the loader.
    if (size < 1 + 4 * size_t{keys}) return 0;
    // The record wants a 32-bit key count where the input has one byte, so an input of 30 bytes
    // becomes an entry of 33.
    std::vector<uint8_t> entry(4 + size - 1);
    for (int i = 0; i < 4; ++i) entry[i] = static_cast<uint8_t>(keys >> (8 * i));
    std::copy(data + 1, data + size, entry.begin() + 4);
    auto* q = static_cast<SEQ_st_Sequence*>(
        bigfilekit::loadHandedOver(SEQ_fn_pLoadSequence, g_lEntry, entry.data(), entry.size()));
    if (!q) return 0;
    // Hold the sequence as a requester would: a loaded sequence counts no
    // reference of its own, and the last instance's release would free it.
    ++q->m_uwReferenceCount;
    OBJ_cl_GameObject target{};
    target.m_uwReferenceCount = 1;
    SEQ_st_Instance* i = SEQ_g_poSequenceManager->GetPlaying(SEQ_g_poSequenceManager->PlaySequence(q, &target));
    if (i) {
        SEQ_fn_vPlaySequenceInstance(i, 0);
        // Six steps of 0.2 advance 1.2 in all; the two calls after the loop then set the time to
        // 0.5 and to 0.
        for (int n = 0; n < 6; ++n) SEQ_fn_vAdvanceInstance(i, 0.2f);
        SEQ_fn_vSetInstanceTimeSkipping(i, 0.5f);
        SEQ_fn_vSetInstanceTimePlaying(i, 0.0f);
    }
    // The target lives on this stack frame, so playback has to end before the return, and before
    // the reference taken above is given back.
    SEQ_g_poSequenceManager->StopAll();
    SEQ_fn_vReleaseSequence(q);
    return 0;
}
