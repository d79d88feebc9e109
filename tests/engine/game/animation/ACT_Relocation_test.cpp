// Animation records under a real heap compaction: a bank with its lists,
// their sets and animations move, and every pointer (interior track and
// curve pointers included) still reaches its record.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_ActionBank.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"
#include "tools/anim_writers/AnimWriters.h"
#include "tools/bigfile/BigfileBuilder.h"

namespace {

namespace w = animwrite;

// Held in a global because the compaction callback is a plain function that gets only a uint32_t,
// so the bank cannot be handed to it as an argument.
ACT_st_ActionBank* g_pstRelocBank = nullptr;

// Called back from the compaction. The loader's records go first, then the bank pointer itself,
// and only then what the bank holds, since the last call reaches the lists, sets and animations
// through that pointer.
void RelocateAnimationRecords(uint32_t) {
    LOA_fn_vRelocate();
    MEM_fn_vRelocate(g_pstRelocBank);
    ACT_fn_vRelocateActionBank(g_pstRelocBank);
}

bigbuild::Entry relocEntry(uint32_t key, uint16_t type, std::vector<uint32_t> keys, std::vector<uint8_t> payload) {
    bigbuild::Entry e;
    e.key = key;
    e.type = type;
    e.keys = std::move(keys);
    e.payload = std::move(payload);
    return e;
}

// Runs in the child process and returns whether all KIT_CHECKs held. The early returns stop a
// failed load or lookup from being followed through a null pointer.
bool CompactBankAndCheck(const std::string& path) {
    // The hole is taken before the loader context and any record exist, so the records are
    // allocated with it in place. The compaction below then moves them through it.
    void* hole = compactionkit::takeCompactionHole();
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    ACT_fn_vRegisterLoaders();
    KIT_CHECK(BIG_fn_bOpenRead(path.c_str()) && BIG_fn_bReadDirectory());
    void* loaded = nullptr;
    // The result is read only after the flush, which completes the queued load.
    LOA_fn_bRequestLoad(0x40, 2, 0, &loaded);
    LOA_fn_vFlush();
    g_pstRelocBank = static_cast<ACT_st_ActionBank*>(loaded);
    KIT_CHECK(g_pstRelocBank != nullptr);
    if (!g_pstRelocBank) return false;

    const ACT_st_AnimSet* oldSet = ACT_fn_pFindBankEntry(g_pstRelocBank, 3);
    KIT_CHECK(oldSet && oldSet->Entries()[0].m_pstAnimation);
    // Both old addresses are kept only to be compared. After the compaction they must not be
    // followed.
    const void* oldAnimation = oldSet->Entries()[0].m_pstAnimation;
    compactionkit::compactThroughHole(hole, &RelocateAnimationRecords);
    MEM_g_stServices = MEM_k_stDefaultServices;

    const ACT_st_AnimSet* set = ACT_fn_pFindBankEntry(g_pstRelocBank, 3);
    KIT_CHECK(set && set != oldSet, "the set moved and is found through the moved lists");
    if (!set) return false;
    const ACT_st_Animation* animation = set->Entries()[0].m_pstAnimation;
    KIT_CHECK(animation && animation != oldAnimation, "the animation moved");
    if (!animation) return false;
    KIT_CHECK(animation->m_uwLength == 10 && animation->m_ucTrackCount == 1);
    // Tracks and curves lie in the animation's own block, so their pointers must be corrected
    // along with it. The checks follow the order animation, track, curve by rising address.
    const ACT_st_AnimTrack* track = animation->Tracks()[0];
    const auto* begin = reinterpret_cast<const uint8_t*>(animation);
    KIT_CHECK(reinterpret_cast<const uint8_t*>(track) > begin, "the track pointer lies in the moved block");
    const ACT_st_Curve* curve = track->Channels()[0].m_pstCurve;
    KIT_CHECK(reinterpret_cast<const uint8_t*>(curve) > reinterpret_cast<const uint8_t*>(track));
    // The keys are 1.0 at frame 0 and 2.0 at frame 9, so frame 4.5 lies half way and gives 1.5.
    KIT_CHECK(ACT_fn_fEvalFloatCurve(curve, 0, 4.5f) == 1.5f, "the curve reads its keys");
    KIT_CHECK(animation->m_pstExtension && animation->m_pstExtension->m_stEntries.m_ulCount == 1);
    KIT_CHECK(set->m_uwDuration == 20);
    // The loader finds the moved records by key.
    void* again = nullptr;
    LOA_fn_bRequestLoad(0x40, 2, 0, &again);
    KIT_CHECK(again == g_pstRelocBank);
    // Two releases match the two load requests for key 0x40.
    ACT_fn_vReleaseActionBank(g_pstRelocBank);
    ACT_fn_vReleaseActionBank(g_pstRelocBank);
    LOA_fn_vDestroyContext();
    return compactionkit::checksHeld();
}

TEST(AnimationRelocation, BankListsSetsAndAnimationsMoveTogether) {
    // In this style the child runs the test binary afresh up to the checked statement, so its heap
    // is not a forked copy of the parent's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    w::Animation a;
    a.flags = 4;
    a.length = 10;
    a.extensionFlags = 4;
    a.extensionEntries = {{1.0f, 2}};
    a.tracks.push_back({1, 1, {{1, w::curve(7, w::linearFloatData({{0, 1.0f}, {9, 2.0f}}))}}});
    const std::string path = kit::ScratchPath("anim-reloc.big");
    // Each record names the next by key: bank 0x40, list 0x30, set 0x20, animation 0x10.
    // Requesting the bank alone therefore brings in all four.
    ASSERT_TRUE(bigbuild::writeFile(
        path, bigbuild::build({relocEntry(0x10, ACT_k_AnimationType, {0xFFFFFFFF}, w::animationBody(a)),
                               relocEntry(0x20, ACT_k_AnimSetType, {0x10}, w::animSetBody(0, {}, {{2, 1, 0xFF}})),
                               relocEntry(0x30, ACT_k_AnimSetListType, {0x20}, w::animSetListBody(1, 0, 3)),
                               relocEntry(0x40, ACT_k_ActionBankType, {0x30}, w::actionBankFlatBody(1))})
                  .bytes));
    KIT_EXPECT_PASSES_IN_CHILD([&] { return CompactBankAndCheck(path); });
    std::remove(path.c_str());
}

}  // namespace
