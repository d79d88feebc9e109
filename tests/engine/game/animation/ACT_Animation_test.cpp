// Animation records: the in-memory block built from the body, the checks
// that refuse a damaged record, release and the loader with its event
// sequence.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "engine/game/animation/detail/ACT_Animation.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/Kit.h"
#include "tools/anim_writers/AnimWriters.h"

namespace {

namespace w = animwrite;

struct AnimDeleter {
    void operator()(ACT_st_Animation* a) const { ACT_fn_vFreeAnimation(a); }
};
using AnimPtr = std::unique_ptr<ACT_st_Animation, AnimDeleter>;

AnimPtr read(const w::Bytes& body) {
    return AnimPtr(ACT_fn_pReadAnimation(body.data(), static_cast<uint32_t>(body.size())));
}

size_t offsetIn(const ACT_st_Animation* a, const void* p) {
    return static_cast<size_t>(static_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(a));
}

w::Animation walk() {
    w::Animation a;
    a.length = 10;
    a.tracks.push_back({7, 1, {{0x11111111, w::curve(7, w::linearFloatData({{0, 1.0f}, {9, 2.0f}}))},
                               {0x22222222, {}}}});
    a.tracks.push_back({8, 2, {{0x33333333, w::curve(4, w::floats({5.0f}))}}});
    return a;
}

TEST(Animation, HeaderForms) {
    // F = 0: the first track right after the 4-byte header, rate 30.
    w::Animation plain = walk();
    const w::Bytes body = w::animationBody(plain);
    EXPECT_EQ(body[4], 7u);  // first track id at body offset 4
    AnimPtr a = read(body);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_uwReferenceCount, 0u);
    EXPECT_EQ(a->m_uwLength, 10u);
    EXPECT_EQ(a->m_fRate, 30.0f);
    EXPECT_EQ(a->m_pstExtension, nullptr);
    EXPECT_EQ(a->m_pstEventSequence, nullptr);
    ASSERT_EQ(a->m_ucTrackCount, 2u);
    const ACT_st_AnimTrack* t0 = a->Tracks()[0];
    EXPECT_EQ(t0->m_ulTrackId, 7u);
    EXPECT_EQ(t0->m_ucKind, 1u);
    ASSERT_EQ(t0->m_ucChannelCount, 2u);
    EXPECT_EQ(t0->Channels()[0].m_ulChannelId, 0x11111111u);
    ASSERT_NE(t0->Channels()[0].m_pstCurve, nullptr);
    EXPECT_EQ(offsetIn(a.get(), t0->Channels()[0].m_pstCurve) % 4, 0u);
    EXPECT_FLOAT_EQ(ACT_fn_fEvalFloatCurve(t0->Channels()[0].m_pstCurve, 0, 4.5f), 1.5f);
    // A channel of size 0 has no curve.
    EXPECT_EQ(t0->Channels()[1].m_pstCurve, nullptr);
    EXPECT_EQ(a->m_ucHasVisibility, 0u);

    // F bit 2 with X = 0: the first track at offset 12, the file's rate, no extension.
    w::Animation rated = walk();
    rated.flags = 4;
    rated.rate = 25.0f;
    const w::Bytes ratedBody = w::animationBody(rated);
    EXPECT_EQ(ratedBody[12], 7u);
    a = read(ratedBody);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_fRate, 25.0f);
    EXPECT_EQ(a->m_pstExtension, nullptr);

    // The extension block: entries in file order and the matrix.
    rated.extensionFlags = 4;
    rated.extensionEntries = {{1.5f, 3}, {2.5f, 4}};
    rated.matrix[12] = 9.0f;
    a = read(w::animationBody(rated));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->m_pstExtension, nullptr);
    ASSERT_EQ(a->m_pstExtension->m_stEntries.m_ulCount, 2u);
    const auto* entries = static_cast<const ACT_st_AnimExtensionEntry*>(a->m_pstExtension->m_stEntries.m_pvData);
    EXPECT_EQ(entries[1].m_fValue, 2.5f);
    EXPECT_EQ(entries[1].m_uwValue, 4u);
    EXPECT_EQ(a->m_pstExtension->m_stMatrix.T.x, 9.0f);
}

TEST(Animation, SkippedTracksAndCurvePlacement) {
    w::Animation anim;
    anim.length = 1;
    // A kind-10 track with three channels, one of them Visibility: kept as
    // an empty kind-4 track that sets no visibility.
    anim.tracks.push_back({5, 10, {{ACT_k_VisibilityChannel, w::curve(4, w::floats({1}))},
                                   {1, w::curve(4, w::floats({1}))}, {2, w::curve(4, w::floats({1}))}}});
    // A curve of 7 data bytes at p puts the next one at align4(p + 11).
    w::Bytes seven = w::curve(0, w::hermiteData({{0, 1.0f}}));
    ASSERT_EQ(seven.size(), 11u);
    anim.tracks.push_back({6, 2, {{1, seven}, {2, w::curve(1, w::floats({1.0f}))}}});
    AnimPtr a = read(w::animationBody(anim));
    ASSERT_NE(a, nullptr);
    const ACT_st_AnimTrack* skipped = a->Tracks()[0];
    EXPECT_EQ(skipped->m_ulTrackId, 0u);
    EXPECT_EQ(skipped->m_ucKind, 4u);
    EXPECT_EQ(skipped->m_ucChannelCount, 0u);
    EXPECT_EQ(a->m_ucHasVisibility, 0u);
    // The next track follows the empty one's 8 bytes (aligned for its pointers).
    EXPECT_EQ(offsetIn(a.get(), a->Tracks()[1]), offsetIn(a.get(), skipped) + 8);
    const ACT_st_AnimTrack* kept = a->Tracks()[1];
    const size_t p = offsetIn(a.get(), kept->Channels()[0].m_pstCurve);
    EXPECT_EQ(offsetIn(a.get(), kept->Channels()[1].m_pstCurve), (p + 11 + 3) & ~size_t{3});

    // Visibility in a kept track sets the byte.
    anim.tracks[1].channels[1].id = ACT_k_VisibilityChannel;
    a = read(w::animationBody(anim));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_ucHasVisibility, 1u);
}

// Damaged bodies: each refused with a message, nothing read past the body
// and nothing leaked (sanitizers).
TEST(Animation, DamagedBodiesAreRefused) {
    w::Animation good = walk();
    good.flags = 4;
    good.extensionFlags = 4;
    good.extensionEntries = {{1.0f, 1}};
    const w::Bytes body = w::animationBody(good);
    for (size_t cut = 0; cut < body.size(); ++cut) {
        SCOPED_TRACE(cut);
        kit::DbgCapture capture;
        const w::Bytes shortBody(body.begin(), body.begin() + static_cast<long>(cut));
        EXPECT_EQ(read(shortBody), nullptr);
        EXPECT_FALSE(capture.lines(DBG_k_Error).empty());
    }
    struct Case {
        const char* what;
        w::Bytes curve;
        uint16_t length;
    } cases[] = {
        {"falling key frames", w::curve(7, w::linearFloatData({{0, 1}, {5, 1}, {4, 1}})), 1},
        {"an unknown curve kind", w::curve(12, w::floats({1})), 1},
        {"keys ending before the animation", w::curve(7, w::linearFloatData({{0, 1}, {5, 1}})), 70},
        {"a sampled curve shorter than the animation", w::curve(1, w::floats({1, 2})), 3},
        {"a first key past frame 0", w::curve(7, w::linearFloatData({{2, 1}})), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w::Animation bad;
        bad.length = c.length;
        bad.tracks.push_back({1, 1, {{1, c.curve}}});
        kit::DbgCapture capture;
        EXPECT_EQ(read(w::animationBody(bad)), nullptr);
        EXPECT_FALSE(capture.lines(DBG_k_Error).empty());
    }
    // The same curves in a skipped track are not looked at.
    w::Animation skipped;
    skipped.tracks.push_back({1, 10, {{1, w::curve(12, w::floats({1}))}}});
    EXPECT_NE(read(w::animationBody(skipped)), nullptr);
}

// Through the loader: key 1 names the event sequence, requested with a
// reference; a record with a single key has none. Release forgets the
// address and releases the sequence once.
int g_lSequenceReleases = 0;
int g_lStandIn = 0;
void* loadStandIn(int32_t, const LOA_st_LoadContext&) { return &g_lStandIn; }

TEST(Animation, LoaderAndRelease) {
    g_lSequenceReleases = 0;
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    LOA_fn_lRegisterLoader(ACT_k_AnimationType, ACT_fn_pLoadAnimation);
    LOA_fn_lRegisterLoader(0x4CB1, loadStandIn);
    ACT_g_stServices.m_pfnReleaseSequence = [](SEQ_st_Sequence*) { ++g_lSequenceReleases; };
    const std::string path = ::testing::TempDir() + "kolm-anim-" + std::to_string(std::random_device{}()) + ".big";
    auto entry = [](uint32_t key, uint16_t type, std::vector<uint32_t> keys, w::Bytes payload) {
        bigbuild::Entry e;
        e.key = key;
        e.type = type;
        e.keys = std::move(keys);
        e.payload = std::move(payload);
        return e;
    };
    const bigbuild::Entry withEvents = entry(0x100, ACT_k_AnimationType, {0xFFFFFFFF, 0x200}, w::animationBody(walk()));
    const bigbuild::Entry single = entry(0x101, ACT_k_AnimationType, {0x200}, w::animationBody(walk()));
    const bigbuild::Entry sequence = entry(0x200, 0x4CB1, {}, {1, 2, 3, 4});
    ASSERT_TRUE(bigfilekit::openBigfile(path, {withEvents, single, sequence}));

    void* loaded[2] = {nullptr, nullptr};
    ASSERT_TRUE(LOA_fn_bRequestLoad(0x100, 2, 0, &loaded[0]));
    ASSERT_TRUE(LOA_fn_bRequestLoad(0x101, 2, 0, &loaded[1]));
    LOA_fn_vFlush();
    auto* a = static_cast<ACT_st_Animation*>(loaded[0]);
    auto* b = static_cast<ACT_st_Animation*>(loaded[1]);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->m_pstEventSequence, reinterpret_cast<SEQ_st_Sequence*>(&g_lStandIn));
    EXPECT_EQ(b->m_pstEventSequence, nullptr);
    EXPECT_EQ(a->m_uwReferenceCount, 1u);

    ACT_fn_vReleaseAnimation(a);
    ACT_fn_vReleaseAnimation(b);
    EXPECT_EQ(g_lSequenceReleases, 1);
    // Forgotten: a new request loads the record again.
    loaded[0] = nullptr;
    ASSERT_TRUE(LOA_fn_bRequestLoad(0x100, 2, 0, &loaded[0]));
    LOA_fn_vFlush();
    ASSERT_NE(loaded[0], nullptr);
    ACT_fn_vReleaseAnimation(static_cast<ACT_st_Animation*>(loaded[0]));

    ACT_g_stServices = ACT_k_stDefaultServices;
    LOA_fn_vDestroyContext();
    BAS_fn_vFreeScratchArea();
    std::remove(path.c_str());
}

}  // namespace
