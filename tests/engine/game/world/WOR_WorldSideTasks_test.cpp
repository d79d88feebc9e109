// World-side frame work: the static groups refreshed once a frame, the
// particle camera following the first active view, and the world key list
// with the masks the world manager builds from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <cstring>
#include <vector>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/detail/WOR_EffectsStep.h"
#include "engine/game/world/detail/WOR_StaticGroups.h"
#include "engine/game/world/detail/WOR_WorldKeyList.h"
#include "tests/kit/BigfileKit.h"

namespace {

// A zeroed world record; the tests fill only what the work reads.
struct WsideWorld {
    // calloc zeroes the bytes without running a constructor, and free runs no destructor. Arrays
    // that a test hangs on the record therefore stay owned by the test.
    WsideWorld() : w(static_cast<WOR_cl_World*>(std::calloc(1, sizeof(WOR_cl_World)))) {}
    ~WsideWorld() { std::free(w); }
    // A copy would hold the same pointer, and the block would be freed twice.
    WsideWorld(const WsideWorld&) = delete;
    WsideWorld& operator=(const WsideWorld&) = delete;
    WOR_cl_World* w;
};

TEST(WorldStaticGroups, AGroupSharedByManyMembersIsRefreshedOncePerFrame) {
    struct Case {
        const char* what;
        std::vector<uint32_t> memberFlags;
        bool hiddenBit;
    };
    const Case cases[] = {
        {"no member has flag bit 8", {0, 0, 0}, false},
        {"one member has it", {0, GFX_k_VisualHidden, 0}, true},
        {"every member has it", {GFX_k_VisualHidden, GFX_k_VisualHidden}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GRO_st_StaticGroup group{};
        // This value differs from the stamp of the coming pass, so the group does not count as
        // already refreshed.
        group.m_ulFrameStamp = 0xFFFFFFFFu;
        group.m_ucFlags = c.hiddenBit ? 0 : GRO_k_GroupHiddenMember;   // the opposite of the answer
        // Both vectors get their full size before any address is taken, because the objects and
        // the group keep pointers into them that a reallocation would break.
        std::vector<GFX_st_Visual> visuals(c.memberFlags.size());
        std::vector<OBJ_cl_GameObject> objects(c.memberFlags.size());
        std::vector<OBJ_cl_GameObject*> section;
        for (size_t i = 0; i < visuals.size(); ++i) {
            visuals[i].m_ulFlags = c.memberFlags[i];
            visuals[i].m_pstStaticGroup = &group;
            objects[i].m_ulIdentity = OBJ_k_Id_Visual;
            objects[i].m_pstVisual = &visuals[i];
            section.push_back(&objects[i]);
        }
        // The array is borrowed only after the last push_back, when it can no longer move. It
        // serves as both the group's member list and the world's visible visuals, so each visible
        // object leads back to this one group.
        group.m_stMembers.m_pvData = section.data();
        group.m_stMembers.m_ulCount = group.m_stMembers.m_ulCapacity = uint32_t(section.size());
        WsideWorld world;
        world.w->m_stVisibleBuckets.ppoBlock = section.data();
        world.w->m_stVisibleBuckets.aulCount[WOR_k_VisVisuals] = uint32_t(section.size());

        const uint32_t before = WOR_g_ulStaticGroupStamp;
        WOR_fn_vResetStaticObjectGroups(world.w);
        // The stamp belongs to the pass and not to a group or member: it rises by one even though
        // up to three visuals share the group.
        EXPECT_EQ(WOR_g_ulStaticGroupStamp, before + 1);
        EXPECT_EQ(group.m_ulFrameStamp, WOR_g_ulStaticGroupStamp);
        EXPECT_EQ((group.m_ucFlags & GRO_k_GroupHiddenMember) != 0, c.hiddenBit);
        // Once refreshed in a frame, the group is not scanned again in it.
        group.m_ucFlags ^= GRO_k_GroupHiddenMember;
        // The bit now holds the wrong answer on purpose. A rescan would correct it, so finding it
        // unchanged after the calls below shows that the matching stamp stopped them.
        const uint8_t marked = group.m_ucFlags;
        for (OBJ_cl_GameObject* o : section) GRO_fn_vRefreshStaticGroup(o->m_pstVisual->m_pstStaticGroup);
        EXPECT_EQ(group.m_ucFlags, marked);
        // The next frame refreshes it again.
        WOR_fn_vResetStaticObjectGroups(world.w);
        EXPECT_EQ((group.m_ucFlags & GRO_k_GroupHiddenMember) != 0, c.hiddenBit);
        // The array belongs to section, which is destroyed before group, so the pointer is taken
        // away while it is still valid.
        group.m_stMembers.m_pvData = nullptr;
    }
    WOR_fn_vResetStaticObjectGroups(nullptr);   // no world: nothing, not even the stamp
}

TEST(WorldSpecialEffects, TheParticleCameraFollowsTheFirstActiveView) {
    struct Case {
        const char* what;
        std::vector<uint16_t> viewFlags;   // one view per viewport
        int expected;                      // the view whose camera is taken; -1 the previous camera
    };
    // In the first case views 1 and 2 both carry the flag, so 1 shows that the earlier one wins.
    // In the second, view 0 has a different flag, so 0 is reached only by falling back.
    const Case cases[] = {
        {"the first view with bit 0", {0, GFX_k_ViewScreen, GFX_k_ViewScreen}, 1},
        {"no active view: viewport 0's", {GFX_k_ViewMain, 0}, 0},
        {"no viewport: unchanged", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t n = c.viewFlags.size();
        std::vector<GFX_st_Camera> cameras(n);
        std::vector<GFX_st_View> views(n);
        std::vector<WOR_st_ViewportEntry> viewports(n);
        for (size_t i = 0; i < n; ++i) {
            cameras[i].m_stMatrix = MATH_g_stIdentityMatrix;
            // The camera points at its own matrix, so the cameras must not move after this. The
            // vector was sized beforehand for that reason.
            cameras[i].m_pstMatrix = &cameras[i].m_stMatrix;
            views[i].m_uwFlags = c.viewFlags[i];
            views[i].m_pstCamera = &cameras[i];
            viewports[i] = {&views[i], nullptr};
        }
        WsideWorld world;
        world.w->mst_Viewports.m_pvData = viewports.data();
        world.w->mst_Viewports.m_ulCount = world.w->mst_Viewports.m_ulCapacity = uint32_t(n);
        MATH_st_Matrix previous = MATH_g_stIdentityMatrix;
        PAR_g_pstCameraMatrix = &previous;
        WOR_fn_vUpdateSpecialEffects(world.w, 0.016f);
        // Addresses are compared because every matrix here is the identity and the contents could
        // not tell the cameras apart.
        EXPECT_EQ(PAR_g_pstCameraMatrix, c.expected < 0 ? &previous : &cameras[size_t(c.expected)].m_stMatrix);
        // The global would otherwise keep pointing at a local of this loop pass.
        PAR_g_pstCameraMatrix = nullptr;
    }
}

class WorldKeyLists : public ::testing::Test {
protected:
    void SetUp() override {
        DBG_fn_vSetErrorsQuiet(true);
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        // This entry has no payload. It only gives the loader a real index to work with, while the
        // bytes under test come from Load.
        bigbuild::Entry e;
        e.key = 0x56;
        e.type = WOR_k_WorldKeyListType;
        e.keys = {7};
        // The random number keeps test runs that share the temporary directory from using the same
        // file.
        path = ::testing::TempDir() + "kolm-wside-" + std::to_string(std::random_device{}()) + ".big";
        ASSERT_TRUE(bigfilekit::openBigfile(path, {e}));
        entry = BIG_fn_lFindKey(BIG_g_pstReader, 0x56);
        ASSERT_GE(entry, 0);
    }
    // GoogleTest calls this even when an ASSERT in SetUp has failed, so the file may not exist;
    // std::remove then merely reports an error, which is ignored.
    void TearDown() override {
        LOA_fn_vDestroyContext();
        std::remove(path.c_str());
        DBG_fn_vSetErrorsQuiet(false);
    }
    WOR_st_WorldKeyList* Load(uint32_t keyCount) {
        bigbuild::Entry e;
        e.key = 0x56;
        e.type = WOR_k_WorldKeyListType;
        e.keys = {7};
        // Keys are written low byte first: 0x1002 becomes 02 10 00 00.
        for (uint32_t i = 0; i < keyCount; ++i)
            for (int b = 0; b < 4; ++b) e.payload.push_back(uint8_t((0x1000 + i) >> (8 * b)));
        // The bytes are kept in the fixture, so they outlive this call and last until the next
        // Load.
        data = bigbuild::entryData(e);
        return static_cast<WOR_st_WorldKeyList*>(
            bigfilekit::loadHandedOver(WOR_fn_lLoadWorldKeyList, entry, data.data(), data.size()));
    }
    int32_t entry = -1;
    std::vector<uint8_t> data;
    std::string path;
};

TEST_F(WorldKeyLists, AListKeepsAtMost256KeysAndAnAbsentKeyMasksEverything) {
    struct Case {
        uint32_t keys, kept;
    };
    // The sizes lie below, exactly at and above the limit of 256.
    for (const Case& c : {Case{3, 3}, Case{256, 256}, Case{300, 256}}) {
        SCOPED_TRACE(c.keys);
        WOR_st_WorldKeyList* list = Load(c.keys);
        ASSERT_NE(list, nullptr);
        for (uint32_t i = 0; i < WOR_k_WorldListCount; ++i)
            EXPECT_EQ(list->aulKeys[i], i < c.kept ? 0x1000 + i : 0xFFFFFFFFu) << "slot " << i;
        // Key 0x10FF would sit in slot 255, the last one, so it is found only when the list is
        // full.
        EXPECT_EQ(WOR_fn_lFindWorldKey(list, 0x1000 + 255), c.kept == 256 ? 255 : -1);
        uint32_t mask[WOR_k_WorldMaskWords];
        WOR_fn_vWorldKeyMask(mask, list, 0x1002);
        // Key 0x1002 is in slot 2, which is bit 2 of word 0, hence 0x4.
        for (uint32_t w = 0; w < WOR_k_WorldMaskWords; ++w) EXPECT_EQ(mask[w], w == 0 ? 0x4u : 0u);
        // Only the list of 300 was given this key, and there it fell past slot 255, so all three
        // cases take the absent path.
        WOR_fn_vWorldKeyMask(mask, list, 0x1000 + 299);   // beyond what was kept, or absent
        for (uint32_t word : mask) EXPECT_EQ(word, 0xFFFFFFFFu);
        WOR_fn_vReleaseWorldKeyList(list);
    }
}

TEST(WorldKeyMasks, NewClearAndTheBitHelpers) {
    WOR_st_WorldKeyList* list = WOR_fn_pstNewWorldKeyList();
    EXPECT_EQ(list->uwReferenceCount, 0);
    for (uint32_t key : list->aulKeys) EXPECT_EQ(key, 0xFFFFFFFFu);
    list->aulKeys[40] = 0xAB;
    uint32_t mask[WOR_k_WorldMaskWords];
    WOR_fn_vWorldKeyMask(mask, list, 0xAB);
    // Slot 40 is 32 + 8: word 1, bit 8.
    EXPECT_EQ(mask[1], 1u << 8);
    uint32_t copy[WOR_k_WorldMaskWords];
    WOR_fn_vCopyWorldMask(copy, mask);
    WOR_fn_vSetWorldMaskBit(copy, 255);
    WOR_fn_vSetWorldMaskBit(copy, 256);   // no such slot: nothing
    // Slot 255 is 7 * 32 + 31, the top bit of word 7. Slot 256 would fall in word 8, past the end
    // of the array.
    EXPECT_EQ(copy[7], 0x80000000u);
    EXPECT_EQ(std::memcmp(copy, mask, 7 * sizeof(uint32_t)), 0);
    // Slot 33 is 32 + 1, so the word index is 1 and the bit value is 1 << 1 = 2.
    EXPECT_EQ(WOR_fn_ulWorldMaskWord(33), 1u);
    EXPECT_EQ(WOR_fn_ulWorldMaskBit(33), 2u);
    WOR_fn_vClearWorldKeyList(list);
    EXPECT_EQ(WOR_fn_lFindWorldKey(list, 0xAB), -1);
    // A null list counts as one without the key. The mask still holds the single bit from before,
    // so the check also shows that every word is overwritten.
    WOR_fn_vWorldKeyMask(mask, nullptr, 0xAB);
    for (uint32_t word : mask) EXPECT_EQ(word, 0xFFFFFFFFu);
    WOR_fn_vReleaseWorldKeyList(list);
}

}  // namespace
