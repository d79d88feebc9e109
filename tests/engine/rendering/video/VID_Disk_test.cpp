// The disk arbitration between videos and the bigfile loader, stopping
// everything, the device-reset hooks and the video textures.
#include "tests/engine/rendering/video/VidTestKit.h"

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "platform/kernel/kernel_testing.h"

namespace {

using vidtest::VidTest;

// With no player and no creation, neither a manager pass nor a stray grant may move the disk out
// of VID_k_DiskFree.
TEST_F(VidTest, WithoutVideoTheDiskStaysFree) {
    for (int i = 0; i < 5; ++i) {
        VID_fn_vManagerPass(m());
        EXPECT_EQ(VID_fn_ulGetDiskState(), VID_k_DiskFree);
    }
    VID_fn_vGrantDisk();
    EXPECT_EQ(VID_fn_ulGetDiskState(), VID_k_DiskFree) << "the loader grants only a request";
}

// Follows one creation through the whole handshake: request, wait, grant, open, hand back. The
// test plays the loader's part itself, so nothing moves past the request until VID_fn_vGrantDisk
// is called.
TEST_F(VidTest, ACreationAsksForTheDiskOpensOnceGrantedAndGivesItBack) {
    writeVideo("a.bik", 10);
    const uint32_t h = create("a.bik");
    VID_fn_vManagerPass(m());   // starts the creation
    ASSERT_TRUE(passUntilRequested());
    // The loader is busy: it has not granted yet, and the creation waits.
    for (int i = 0; i < 5; ++i) {
        VID_fn_vManagerPass(m());
        // The pause gives the creation's own thread time to run, so an open made too early would
        // show in the attempt count checked after the loop.
        Sleep(2);
        EXPECT_EQ(VID_fn_ulGetDiskState(), VID_k_DiskRequested);
        EXPECT_EQ(m()->m_ulCreationRequest.load(), VID_k_CreationWaiting);
    }
    // The count is still 0 after the waiting passes and reads 2 once the player object exists,
    // which places the opening of the file after the grant.
    EXPECT_EQ(video_testing::OpenAttempts(), 0u);
    VID_fn_vGrantDisk();   // the loader drained its reads
    ASSERT_TRUE(passUntil([&] { return VID_fn_bHasPlayerObject(h); }));
    EXPECT_EQ(video_testing::OpenAttempts(), 2u);
    EXPECT_EQ(m()->m_ulCreationRequest.load(), VID_k_CreationNone);
    // The finished creation still holds the disk at this point; one more pass returns it.
    pass();
    EXPECT_EQ(VID_fn_ulGetDiskState(), VID_k_DiskFree) << "the disk goes back to the loader";
}

TEST_F(VidTest, APlayerAsksForTheDiskWhenItsBufferRunsLowAndGivesItBackAboveNinetyFivePercent) {
    writeVideo("a.bik", 100);
    const uint32_t h = open("a.bik");
    VID_fn_vPlayPlayer(h, 1);
    pass();
    HBINK b = bink(h);
    GDRV_cl_VideoPlayer* p = player(h);
    struct Step {
        uint32_t used;       // of 1000 bytes
        bool grant;          // the loader grants after the pass
        uint32_t request;    // the player's request after the pass
        uint32_t disk;       // the disk state after the pass
    };
    // The rows run in order on one player, each starting from the state the previous row left, so
    // they cannot be reordered. At 500 of 1000 bytes the player asks for the disk; at 950, exactly
    // 95 percent, it still reads, and at 960 it lets go. The level 800 appears twice to show that
    // the band in between keeps whatever state it finds: Reading on the way up, Idle after the
    // release.
    const Step steps[] = {
        {500, false, VID_k_RequestWanted, VID_k_DiskRequested},
        {500, true, VID_k_RequestWanted, VID_k_DiskRequested},   // granted after this pass
        {500, false, VID_k_RequestGranted, VID_k_DiskGranted},
        {500, false, VID_k_RequestReading, VID_k_DiskStreaming},
        {800, false, VID_k_RequestReading, VID_k_DiskStreaming},   // between 75 and 95: no change
        {950, false, VID_k_RequestReading, VID_k_DiskStreaming},
        {960, false, VID_k_RequestIdle, VID_k_DiskFree},
        {800, false, VID_k_RequestIdle, VID_k_DiskFree},
    };
    int index = 0;
    for (const Step& s : steps) {
        // The level has to be set before the pass, since the pass is what compares it with the
        // limits.
        video_testing::SetReadBuffer(b, 1000, s.used);
        nextFrameDue();
        VID_fn_vManagerPass(m());
        EXPECT_EQ(p->m_ulDiskRequest, s.request) << "step " << index;
        EXPECT_EQ(VID_fn_ulGetDiskState(), s.disk) << "step " << index;
        // Granting after the checks means the effect shows one row later: row 1 still expects
        // Requested, row 2 finds Granted, and row 3 reaches Streaming with no further grant.
        if (s.grant) VID_fn_vGrantDisk();
        ++index;
    }
    const std::vector<uint32_t> io = video_testing::RecordOf(b).backgroundIO;
    ASSERT_FALSE(io.empty());
    EXPECT_EQ(io.back(), VIDEO_k_SuspendBackgroundIO) << "reading stays suspended once the buffer is full";
    // A paused player gives the disk up at once.
    video_testing::SetReadBuffer(b, 1000, 100);
    // The buffer is at 10 percent, far below the 50 percent that made the playing player ask in
    // the table, so the Idle request and the free disk come from the pause.
    VID_fn_vPausePlayer(h);
    VID_fn_vManagerPass(m());
    EXPECT_EQ(p->m_ulDiskRequest, VID_k_RequestIdle);
    EXPECT_EQ(VID_fn_ulGetDiskState(), VID_k_DiskFree);
}

TEST_F(VidTest, StoppingEverythingWhileACreationWaitsForTheDisk) {
    writeVideo("a.bik", 10);
    const uint32_t h = create("a.bik");
    VID_fn_vPlayPlayer(h, 1);
    VID_fn_vManagerPass(m());
    ASSERT_TRUE(passUntilRequested());
    // No grant will ever come in this test, so stopping has to make the waiting creation give up
    // by itself; if it went on waiting for the disk, this call could not finish the creation
    // thread.
    VID_fn_vStopAll(m());
    EXPECT_EQ(m()->m_pCreationThread, nullptr);
    EXPECT_EQ(m()->m_pPlayers, nullptr);
    EXPECT_EQ(m()->m_pCommands, nullptr);
    EXPECT_EQ(m()->m_ulCreationRequest.load(), VID_k_CreationNone);
    // The stop flag is down again afterwards, so the same manager can go on running passes, as the
    // next one does.
    EXPECT_EQ(m()->m_ucStop.load(), 0);
    EXPECT_EQ(video_testing::OpenAttempts(), 0u) << "the creation gave up without opening";
    VID_fn_vManagerPass(m());
    EXPECT_EQ(VID_fn_ulGetDiskState(), VID_k_DiskFree);
}

TEST_F(VidTest, ADeviceResetWithTwoVideosRecreatesOneUnderTheLaterHandle) {
    writeVideo("first.bik", 30);
    writeVideo("second.bik", 30);
    MAT_st_Material* material = MAT_fn_pCreateMaterial(1);
    // This reference keeps the material alive after the manager has dropped its own, so the count
    // can still be read at the end.
    ++material->m_uwRefCount;   // the test's own
    const uint32_t a = open("first.bik");
    const uint32_t b = open("second.bik");
    // The material is given to the first video alone. It is later found on the second handle,
    // which shows that the target outlives the player it was set on.
    VID_fn_vSetMaterial(a, material, 0, 0);
    VID_fn_vPlayPlayer(a, 1);
    VID_fn_vPlayPlayer(b, 0);
    VID_fn_vSetVolume(b, -12.0f);
    pass();

    // The hook records both players and raises m_ucRestore; the players themselves go in the
    // following pass.
    VID_cl_Manager::ReleaseResources(nullptr, nullptr);
    EXPECT_EQ(m()->m_ucRestore, 1);
    ASSERT_EQ(BAS_fn_ulGetCount(&m()->m_stSaved), 2u);
    // Index 1 is the second video, which was played without looping and at volume -12, so its
    // values differ from the first one's.
    const VID_st_SavedPlayer saved = *BAS_fn_pGetElement(&m()->m_stSaved, 1);
    EXPECT_EQ(saved.m_ulHandle, b);
    EXPECT_EQ(saved.m_ucLoop, 0);
    EXPECT_EQ(saved.m_fVolume, -12.0f);
    pass();
    EXPECT_EQ(VID_fn_ulCountPlayers(m()), 0u) << "the pass after the hook stops them";
    EXPECT_EQ(video_testing::LiveCount(), 0u);

    VID_cl_Manager::RecreateResources(nullptr, nullptr);
    EXPECT_EQ(BAS_fn_ulGetCount(&m()->m_stSaved), 0u);
    EXPECT_FALSE(VID_fn_bIsPlayerActive(a));
    EXPECT_TRUE(VID_fn_bIsPlayerActive(b));
    // Waiting for the player object alone is not enough: the creation thread must also be gone
    // before the player's state is checked.
    ASSERT_TRUE(passUntil([&] { return VID_fn_bHasPlayerObject(b) && !m()->m_pCreationThread; }));
    pass();
    GDRV_cl_VideoPlayer* p = player(b);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->m_pszFileName, "second.bik") << "the last creation's file";
    EXPECT_EQ(p->m_ulState, VID_k_StatePlaying);
    EXPECT_EQ(p->m_fVolume, -12.0f);
    // The player list is looked up under the video lock, which is held until the node's material
    // has been read.
    VID_fn_vLockVideo();
    EXPECT_EQ(VID_fn_pFindPlayerNode(m(), b)->m_pstMaterial, material) << "the remembered target";
    VID_fn_vUnlockVideo();
    // Without records the hooks change nothing.
    VID_fn_vStopAll(m());
    // The player list is empty now, so there is nothing to save and the restore flag stays down.
    VID_cl_Manager::ReleaseResources(nullptr, nullptr);
    EXPECT_EQ(m()->m_ucRestore, 0);
    VID_cl_Manager::RecreateResources(nullptr, nullptr);
    EXPECT_EQ(m()->m_pPlayers, nullptr);
    EXPECT_EQ(material->m_uwRefCount, 1) << "every reference the manager took is given back";
    MAT_fn_vReleaseMaterial(material);
}

// A material of three layers: the first takes no texture, the others two
// slots each.
MAT_st_Material* vidDiskMaterial() {
    MAT_st_Material* material = MAT_fn_pCreateMaterial(3);
    // The caller owns this reference: it is the count of 1 the tests expect once the manager is
    // done, and they give it back with MAT_fn_vReleaseMaterial.
    ++material->m_uwRefCount;
    MAT_fn_vSetTextureStageCount(MAT_fn_pstGetLayer(material, 1), 2);
    MAT_fn_vSetTextureStageCount(MAT_fn_pstGetLayer(material, 2), 2);
    return material;
}

// Nothing is checked here, so the layer and slot must exist: with vidDiskMaterial that means
// layers 1 and 2, slots 0 and 1.
MAT_cl_Texture* vidDiskSlotTexture(MAT_st_Material* material, uint32_t layer, uint32_t slot) {
    return MAT_fn_pstGetLayer(material, layer)->m_pstStages[slot].m_stSlot.m_pstOverride;
}

TEST_F(VidTest, TheTextureGoesIntoTheAddressedSlotOnceAndLeavesWithTheRecord) {
    struct Case {
        uint8_t layer;
        uint8_t slot;
        int usedLayer;   // -1: no slot receives it
    };
    // Layer bytes 0xFF and 3 both end in layer 2, the last of the three, while 1 addresses its own
    // layer. Byte 0 names the layer without texture slots, and {2, 2} asks for a third slot where
    // there are two, so neither puts the texture anywhere.
    const Case cases[] = {{0xFF, 1, 2}, {1, 0, 1}, {3, 0, 2}, {0, 0, -1}, {2, 2, -1}};
    writeVideo("t.bik", 20);
    for (const Case& c : cases) {
        MAT_st_Material* material = vidDiskMaterial();
        const uint32_t h = open("t.bik");
        VID_fn_vUpdateVideoTextures();   // no material yet: nothing to install
        VID_fn_vLockVideo();
        // The node is kept for the check of m_ucInstalled below and must not be used after
        // VID_fn_vStopAll, which empties the player list.
        VID_st_PlayerNode* node = VID_fn_pFindPlayerNode(m(), h);
        VID_fn_vUnlockVideo();
        VID_fn_vQueueCommand(m(), new VID_cl_CommandSetMaterial(h, material, c.slot, c.layer));
        // The command is queued directly instead of through VID_fn_vSetMaterial, so its reference
        // is added by hand. It must be there before the pass runs the command, or the count would
        // not come back to 1 at the end.
        ++material->m_uwRefCount;   // the command's reference
        pass();
        VID_fn_vUpdateVideoTextures();
        MAT_cl_Texture* texture = player(h)->GetTexture();
        ASSERT_NE(texture, nullptr);
        // The flag does not tell whether a slot took the texture: {2, 2} fills none and still
        // reads 1, and layer byte 0 is the one case that leaves it 0.
        EXPECT_EQ(node->m_ucInstalled, c.usedLayer >= 0 ? 1 : (c.layer == 0 ? 0 : 1)) << int(c.layer);
        for (uint32_t l = 1; l < 3; ++l) {
            for (uint32_t s = 0; s < 2; ++s) {
                EXPECT_EQ(vidDiskSlotTexture(material, l, s), (int(l) == c.usedLayer && s == c.slot) ? texture : nullptr)
                    << "layer byte " << int(c.layer) << " slot " << int(c.slot) << ": " << l << "," << s;
            }
        }
        EXPECT_EQ(texture->m_uwRefCount, c.usedLayer >= 0 ? 2 : 1) << "the player's and the slot's";
        VID_fn_vStopAll(m());
        for (uint32_t l = 1; l < 3; ++l) {
            for (uint32_t s = 0; s < 2; ++s) EXPECT_EQ(vidDiskSlotTexture(material, l, s), nullptr);
        }
        EXPECT_EQ(material->m_uwRefCount, 1);
        MAT_fn_vReleaseMaterial(material);
    }
}

TEST_F(VidTest, ANewFirstTargetReceivesTheTextureAtTheNextFrameTask) {
    writeVideo("t.bik", 20);
    MAT_st_Material* first = vidDiskMaterial();
    MAT_st_Material* second = vidDiskMaterial();
    MAT_st_Material* extra = vidDiskMaterial();
    const uint32_t h = open("t.bik");
    VID_fn_vSetMaterial(h, first, 0, 1);
    pass();
    VID_fn_vUpdateVideoTextures();
    MAT_cl_Texture* texture = player(h)->GetTexture();
    EXPECT_EQ(vidDiskSlotTexture(first, 1, 0), texture);
    VID_fn_vSetMaterial(h, second, 0, 1);
    // The pass that runs the command empties the old target, but the new one stays without the
    // texture until the next VID_fn_vUpdateVideoTextures.
    pass();
    EXPECT_EQ(vidDiskSlotTexture(first, 1, 0), nullptr) << "taken back from the replaced target";
    VID_fn_vUpdateVideoTextures();
    EXPECT_EQ(vidDiskSlotTexture(second, 1, 0), texture);
    // The second target takes the texture in the command's own slot at once.
    VID_fn_vSetSecondMaterial(h, extra, 1, 2);
    pass();
    // The setter takes the slot before the layer, so its arguments 1, 2 are read back here as
    // layer 2, slot 1. No texture update ran in between.
    EXPECT_EQ(vidDiskSlotTexture(extra, 2, 1), texture);
    VID_fn_vStopAll(m());
    EXPECT_EQ(vidDiskSlotTexture(second, 1, 0), nullptr);
    EXPECT_EQ(vidDiskSlotTexture(extra, 2, 1), nullptr) << "taken back from where the second target received it";
    for (MAT_st_Material* material : {first, second, extra}) {
        EXPECT_EQ(material->m_uwRefCount, 1);
        MAT_fn_vReleaseMaterial(material);
    }
}

TEST_F(VidTest, TheManagerThreadRunsCreationsBesideQueriesAndStopsCleanly) {
    // The fixture's manager has to go before the threaded one is built, and real time replaces the
    // fake clock because no test code steps this manager's passes.
    manager_.reset();
    video_testing::UseFakeClock(false);
    writeVideo("a.bik", 30, 1, 200);
    writeVideo("b.bik", 30, 1, 200);
    manager_ = std::make_unique<videokit::ManagerScope>(true, 3);
    EXPECT_EQ(kernel_testing::IdealProcessor(m()->m_pManagerThread->m_hThread), 3);
    EXPECT_EQ(kernel_testing::ThreadPriority(m()->m_pManagerThread->m_hThread), THREAD_PRIORITY_ABOVE_NORMAL);
    std::vector<uint32_t> handles;
    // Odd entries loop a.bik and even ones play b.bik once, so handles[0] belongs to a video that
    // can end by itself.
    for (int i = 0; i < 6; ++i) {
        handles.push_back(create(i % 2 ? "a.bik" : "b.bik"));
        VID_fn_vPlayPlayer(handles.back(), uint8_t(i % 2));
        VID_fn_vSetVolume(handles.back(), -3.0f);
    }
    // The loader's side, from this thread, while the manager works. A
    // non-looping video may end before the last creation: each counts once
    // it has been seen open.
    bool allOpen = false;
    std::vector<bool> opened(handles.size(), false);
    // With a sleep of 1 ms per round, the limit makes a stuck creation fail the test after some
    // seconds instead of hanging it.
    for (int i = 0; i < 4000 && !allOpen; ++i) {
        // A grant answers only a request already made, so it is repeated each round to serve the
        // creations as they come to ask.
        VID_fn_vGrantDisk();
        allOpen = true;
        for (size_t k = 0; k < handles.size(); ++k) {
            // Entries are never cleared, so a video that has opened and already ended still
            // counts.
            if (VID_fn_bHasPlayerObject(handles[k])) opened[k] = true;
            allOpen = allOpen && opened[k];
        }
        (void)VID_fn_lGetFrame(handles[0]);
        (void)VID_fn_bIsListedVideo();
        VID_fn_vUpdateVideoTextures();
        Sleep(1);
    }
    EXPECT_TRUE(allOpen);
    VID_fn_vStopPlayer(handles[0]);
    VID_fn_vPauseAll(1);
    VID_fn_vResumeAll(1);
    Sleep(20);
    manager_.reset();   // closes with the thread running
    // The fixture gets the fake clock and a default manager back in place of the threaded one.
    video_testing::UseFakeClock(true);
    manager_ = std::make_unique<videokit::ManagerScope>();
}

}  // namespace
