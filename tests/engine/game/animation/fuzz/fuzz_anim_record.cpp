// The animation loaders (animation, set, list, bank) read from any entry
// bytes, in a bigfile holding a record of each kind for their keys to name.
// One program per loader: ANIM_FUZZ_TYPE chooses it.
#include <vector>

#include "engine/game/animation/detail/ACT_ActionBank.h"
#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/anim_writers/AnimWriters.h"

namespace {

namespace w = animwrite;

// Hands arbitrary bytes to one loader as if they were the contents of the bigfile entry 0x40, then
// uses and releases whatever record comes back. The first input starts the loader system and opens
// a bigfile with an animation, a set, a list and the slot entry; later inputs reuse them through
// the global slot index. The seeds are built with the same entry helpers, so they start from the
// layout the loaders read. Each input ends by releasing what it loaded, because the process goes
// on to the next one.
bigbuild::Entry animFuzzEntry(uint32_t key, uint16_t type, std::vector<uint32_t> keys, std::vector<uint8_t> payload) {
    bigbuild::Entry e;
    e.key = key;
    e.type = type;
    e.keys = std::move(keys);
    e.payload = std::move(payload);
    return e;
}

// A ten-frame animation whose three tracks use different curve kinds, so that one body reaches
// several decoders. It serves both as the record 0x10 in the bigfile and as the animation loader's
// seed.
w::Animation animFuzzWalk() {
    w::Animation a;
    a.flags = 4;
    a.length = 10;
    a.extensionFlags = 4;
    a.extensionEntries = {{1.0f, 2}};
    // The linear curve ends on frame 9, the last of the ten, while the second curve's last key is
    // at 12, past the animation's length.
    a.tracks.push_back({1, 1, {{0x1ED340D0, w::curve(7, w::linearFloatData({{0, 1.0f}, {9, 2.0f}}))},
                               {2, w::curve(0, w::hermiteData({{0, 1.0f, 1, 0, 0, 0.5f}, {12, 2.0f, 0, 1, 0.25f}}))}}});
    a.tracks.push_back({2, 10, {{3, w::curve(4, w::floats({1.0f}))}}});
    // Ten vectors, one for each of the ten frames.
    a.tracks.push_back({3, 2, {{4, w::curve(9, w::packedKeys({{0, {0, 0, 0, 1}}, {9, {0, 0.6f, 0, 0.8f}}}))},
                               {5, w::curve(2, w::vectors(std::vector<MATH_st_Vector>(10, {1, 2, 3})))}}});
    return a;
}

// The records build on one another: the set 0x20 names the animation 0x10 twice, and the list 0x30
// names that set and one empty key. Fuzzed bytes that hold these keys therefore lead to real
// records of each kind.
std::vector<bigbuild::Entry> animFuzzCommon() {
    return {animFuzzEntry(0x10, ACT_k_AnimationType, {0xFFFFFFFF}, w::animationBody(animFuzzWalk())),
            animFuzzEntry(0x20, ACT_k_AnimSetType, {0x10, 0x10}, w::animSetBody(1, w::maskBlock({1, 2}), {{2, 1, 1}, {1, 1, 0xFF}})),
            animFuzzEntry(0x30, ACT_k_AnimSetListType, {0x20, 0xFFFFFFFF}, w::animSetListBody(2, 0, 5))};
}

bigbuild::Entry animFuzzSlot(const std::vector<uint32_t>& keys, const std::vector<uint8_t>& body) {
    return animFuzzEntry(0x40, ANIM_FUZZ_TYPE, keys, body);
}

// Stays negative until the bigfile is open; a negative slot makes an input return before any load.
int32_t g_animFuzzSlot = -1;

void animFuzzStart() {
    // Called for every input, but the setup runs once: after it the loader exists and the call
    // returns here.
    if (LOA_g_pstLoader) return;
    bigfilekit::startFuzzLoader();
    ACT_fn_vRegisterLoaders();
    std::vector<bigbuild::Entry> entries = animFuzzCommon();
    // Four zero bytes hold the place of the entry; the bytes under test are handed over with each
    // load instead.
    entries.push_back(animFuzzSlot({}, {0, 0, 0, 0}));
    g_animFuzzSlot = bigfilekit::openFuzzBigfile("anim", entries, 0x40);
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    switch (ANIM_FUZZ_TYPE) {
    case ACT_k_AnimationType:
        // Its event key names an animation, not a sequence: refused.
        seeds.push_back(bigbuild::entryData(animFuzzSlot({0xFFFFFFFF, 0x10}, w::animationBody(animFuzzWalk()))));
        break;
    case ACT_k_AnimSetType:
        seeds.push_back(bigbuild::entryData(animFuzzSlot(
            {0x10, 0x10, 0x10}, w::animSetBody(3, w::maskBlock({1, 2, 3, 4, 5, 6, 7, 8, 9}), {{1, 1, 2}, {0, 1, 0}, {3, 2, 0xFF}}))));
        // Keys naming a set and a list where animations belong.
        seeds.push_back(bigbuild::entryData(
            animFuzzSlot({0x20, 0x10, 0x30}, w::animSetBody(3, w::maskBlock({1}), {{1, 1, 1}, {1, 1, 2}, {1, 1, 0xFF}}))));
        break;
    case ACT_k_AnimSetListType:
        seeds.push_back(bigbuild::entryData(animFuzzSlot({0x20, 0xFFFFFFFF, 0x20}, w::animSetListBody(3, 1, 250))));
        // A list whose first slot names a list and whose second names an
        // animation, where sets belong: once a crash when the list was released.
        seeds.push_back(bigbuild::entryData(animFuzzSlot({0x30, 0xFFFFFFFF, 0x20}, w::animSetListBody(3, 1, 0x2FA))));
        // The second key names an animation, and the third is the slot's own key, so this list
        // refers to itself.
        seeds.push_back(bigbuild::entryData(animFuzzSlot({0x20, 0x10, 0x40}, w::animSetListBody(3, 0, 5))));
        break;
    default: {
        w::BankNode root{1, 0, 0, "root", {}};
        // Two nodes of this tree have no children, one below "named" and one directly below the
        // root, which matches the two list keys in the seed.
        root.children.push_back(w::BankNode{3, 1, 7, "named", {w::BankNode{2, 0, 0, "", {}}}});
        root.children.push_back(w::BankNode{2, 0, 0, "", {}});
        seeds.push_back(bigbuild::entryData(
            animFuzzSlot({0x30, 0x30}, w::actionBankTreeBody({{"g", {"a"}}}, root, w::bankLeafCount(root)))));
        seeds.push_back(bigbuild::entryData(animFuzzSlot({0x30, 0xFFFFFFFF, 0x30}, w::actionBankFlatBody(3))));
        // A flat bank whose first leaf names a set where a list belongs: once
        // a misaligned read when the bank was released.
        seeds.push_back(bigbuild::entryData(animFuzzSlot({0x20, 0xFFFFFFFF, 0x30}, w::actionBankFlatBody(3))));
        break;
    }
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    animFuzzStart();
    if (g_animFuzzSlot < 0) return 0;
    // The loader works on a copy, because libFuzzer requires its input buffer to stay unchanged.
    std::vector<uint8_t> bytes(data, data + size);
    void* record = nullptr;
    switch (ANIM_FUZZ_TYPE) {
    case ACT_k_AnimationType:
        record = bigfilekit::loadHandedOver(ACT_fn_pLoadAnimation, g_animFuzzSlot, bytes.data(), bytes.size());
        LOA_fn_vFlush();
        if (auto* a = static_cast<ACT_st_Animation*>(record)) {
            // Evaluate every curve across the animation.
            for (uint32_t t = 0; t < a->m_ucTrackCount; ++t)
                for (uint32_t c = 0; c < a->Tracks()[t]->m_ucChannelCount; ++c)
                    if (const ACT_st_Curve* curve = a->Tracks()[t]->Channels()[c].m_pstCurve) {
                        // The cursor starts over for each curve and is carried from frame to
                        // frame, so each seek goes on from where the last one stopped.
                        uint16_t cursor = 0;
                        for (uint32_t f = 0; f < a->m_uwLength; ++f) {
                            ACT_fn_vSeekCurve(curve, &cursor, f);
                            MATH_st_Vector v;
                            MATH_st_Quaternion q;
                            // Samples halfway between frames, up to 9.5 for a length of 10, which
                            // lies past a last key at 9. All three evaluators run on every curve
                            // whatever its kind, and their results are dropped.
                            ACT_fn_fEvalFloatCurve(curve, cursor, f + 0.5f);
                            ACT_fn_vEvalVectorCurve(curve, cursor, f + 0.5f, &v);
                            ACT_fn_pEvalRotationCurve(curve, cursor, f + 0.5f, &q);
                        }
                    }
            ACT_fn_vReleaseAnimation(a);
        }
        break;
    case ACT_k_AnimSetType:
        record = bigfilekit::loadHandedOver(ACT_fn_pLoadAnimSet, g_animFuzzSlot, bytes.data(), bytes.size());
        LOA_fn_vFlush();
        ACT_fn_vReleaseAnimSet(static_cast<ACT_st_AnimSet*>(record));
        break;
    case ACT_k_AnimSetListType:
        record = bigfilekit::loadHandedOver(ACT_fn_pLoadAnimSetList, g_animFuzzSlot, bytes.data(), bytes.size());
        LOA_fn_vFlush();
        // The lookup needs a record, so it is skipped when the load gave null.
        if (record) ACT_fn_pFindSetInList(static_cast<ACT_st_AnimSetList*>(record), 5);
        ACT_fn_vReleaseAnimSetList(static_cast<ACT_st_AnimSetList*>(record));
        break;
    default:
        record = bigfilekit::loadHandedOver(ACT_fn_pLoadActionBank, g_animFuzzSlot, bytes.data(), bytes.size());
        LOA_fn_vFlush();
        if (auto* bank = static_cast<ACT_st_ActionBank*>(record)) {
            ACT_fn_pFindBankEntry(bank, 5);
            // The copy is released after the bank it was made from, so anything the two share has
            // to outlive the bank's own release.
            ACT_st_ActionBank* copy = ACT_fn_pCloneActionBank(bank);
            copy->m_ucPrivate = 1;
            ACT_fn_vReleaseActionBank(bank);
            ACT_fn_vReleaseActionBank(copy);
        }
        break;
    }
    return 0;
}
