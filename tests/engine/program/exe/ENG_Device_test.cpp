// The engine main with the display driver: a device for the main window,
// one present per drawn frame (the first frame draws nothing), and nothing
// of the device alive after shutdown.
#include <cstdlib>
#include <string>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/program/exe/detail/ENG_Application.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/program/exe/ENG_Main.h"
#include "engine/game/world/WOR.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/kernel/kernel_api.h"
#include "platform/kernel/kernel_testing.h"
#include "platform/video/video_testing.h"
#include "tests/engine/program/exe/EngineRunKit.h"
#include "tools/bigfile/BigfileBuilder.h"

using enginerunkit::EngineRunTest;

namespace {

class EngineDeviceTest : public EngineRunTest {
protected:
    std::string WriteBigFile() const {
        const bigbuild::Built built = bigbuild::build({bigbuild::wordListEntry(0x200, {1, 2, 3})});
        const std::string path = program_ + "/Kolm.big";
        EXPECT_TRUE(bigbuild::writeFile(path, built.bytes));
        return path;
    }
};

TEST_F(EngineDeviceTest, EachDrawnFrameIsPresentedAndShutdownLeavesNothingAlive) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = WriteBigFile();
    setenv("KOLM_FRAMES", "4", 1);
    ENG_fn_vMain(("/bgl " + big).c_str(), GetModuleHandleA(nullptr));

    EXPECT_EQ(ENG_g_stRunStats.m_ulFrames, 4u);
    EXPECT_EQ(d3d9_testing::CallCount("IDirect3D9::CreateDevice"), 1u);
    // The draw presents its picture; it starts with the second frame.
    EXPECT_EQ(d3d9_testing::CallCount("IDirect3DDevice9::Present"), 3u);
    // The start-up fade from black is drawn over every presented frame.
    EXPECT_EQ(d3d9_testing::CallCount("IDirect3DDevice9::DrawPrimitiveUP"), 3u);
    EXPECT_EQ(GDRV_g_pstDriver, nullptr);
    EXPECT_EQ(d3d9_testing::LeakReport(), "");
}

// The start-up settings decide HDR whatever the user's video settings say
// (their UseHDR is 1 by default): the renderer's switch, and with it the
// main view's HDR target, follow Kolm.ini, and a display update afterwards
// does not switch HDR back on.
TEST_F(EngineDeviceTest, TheStartUpSettingsDecideHdrAndTheMainViewsTarget) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = WriteBigFile();
    struct Case {
        const char* ini;
        uint8_t hdr;
    };
    const Case cases[] = {
        {"[Parameter]\nUseHDR=0\n", 0},
        {"", 0},
        {"[Parameter]\nUseHDR=1\n", 1},
        {"[Parameter]\nUseHDR=1\nSimpleShaders=1\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteFile("Kolm.ini", c.ini);
        ENG_st_Application* app = app_;
        ENG_fn_vInitApplication(app, GetModuleHandleA(nullptr));
        ENG_fn_vParseCommandLine(app, ("/bgl " + big).c_str());
        ENG_fn_vReadParameterSettings();
        ENG_fn_vInitEngine(app);
        ASSERT_NE(GDRV_g_pstDriver, nullptr);
        ASSERT_NE(app->m_pstView, nullptr);
        EXPECT_EQ(GDRV_g_bUseHDR, c.hdr);
        EXPECT_EQ((app->m_pstView->m_uwFlags & GFX_k_ViewRenderTarget) != 0, c.hdr != 0);
        GFX_fn_bApplyDisplaySettings();
        EXPECT_EQ(GDRV_g_bUseHDR, c.hdr);
        EXPECT_EQ((app->m_pstView->m_uwFlags & GFX_k_ViewRenderTarget) != 0, c.hdr != 0);
        ENG_fn_vCloseEngine(app);
        EXPECT_EQ(d3d9_testing::LeakReport(), "");
    }
}

// A dissolved static group's merged model waits in its world's release list
// while frames run, and what is still queued goes at shutdown, before the
// device.
TEST_F(EngineDeviceTest, DissolvedGroupsModelsAreReleasedByTheFramesAndAtShutdown) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = WriteBigFile();
    ENG_fn_vParseCommandLine(app_, ("/bgl " + big).c_str());
    ENG_fn_vInitEngine(app_);
    // The bigfile holds no world: an empty one is made the drawn world.
    if (!WOR_g_pstCurrentWorld) WOR_g_pstCurrentWorld = WOR_fn_poNewWorld(0);
    if (!WOR_g_pstCurrentWorld->m_pvStaticGroupSet) WOR_g_pstCurrentWorld->m_pvStaticGroupSet = GRO_fn_pstCreateStaticGroupSet();
    auto* set = static_cast<GRO_st_StaticGroupSet*>(WOR_g_pstCurrentWorld->m_pvStaticGroupSet);
    const auto dissolveOne = [set] {
        GRO_st_StaticGroup group{};
        group.m_pstSet = set;
        group.m_pstModel = GRO_fn_pstCreateModel(1);
        GRO_fn_vAddModelRef(group.m_pstModel);
        GRO_fn_vDissolveStaticGroup(&group);
    };
    const uint32_t live = GRO_g_ulLiveModels;
    dissolveOne();
    ASSERT_EQ(set->m_stReleaseList.m_ulCount, 1u);
    for (int frame = 0; frame < 6; ++frame) ENG_fn_vRunFrame(app_);
    EXPECT_EQ(set->m_stReleaseList.m_ulCount, 0u);
    EXPECT_EQ(GRO_g_ulLiveModels, live);
    dissolveOne();
    ENG_fn_vCloseEngine(app_);
    EXPECT_EQ(GRO_g_ulLiveModels, live);
    EXPECT_EQ(d3d9_testing::LeakReport(), "");
}

TEST_F(EngineDeviceTest, WithoutADeviceTheFramesStillRun) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = WriteBigFile();
    d3d9_testing::SetDirect3DAvailable(false);
    setenv("KOLM_FRAMES", "3", 1);
    ENG_fn_vMain(("/bgl " + big).c_str(), GetModuleHandleA(nullptr));

    EXPECT_EQ(ENG_g_stRunStats.m_ulFrames, 3u);
    EXPECT_EQ(d3d9_testing::CallCount("IDirect3DDevice9::Present"), 0u);
    EXPECT_EQ(GDRV_g_pstDriver, nullptr);
    EXPECT_EQ(d3d9_testing::LeakReport(), "");
}

// The rendering layer's two stages: the driver with the render managers, the
// video manager with the render start, its thread running on the ideal
// processor the frame thread count gives while the frames run.
TEST_F(EngineDeviceTest, TheRenderStagesHoldTheDriverAndTheVideoManagerThatRunsBesideTheFrames) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = WriteBigFile();
    ENG_fn_vParseCommandLine(app_, ("/bgl " + big).c_str());
    ENG_fn_vInitEngine(app_);
    ASSERT_NE(GDRV_g_pstDriver, nullptr);
    ASSERT_NE(VID_g_pManager, nullptr);
    VID_cl_Manager* manager = VID_g_pManager;
    ASSERT_NE(manager->m_pManagerThread, nullptr);
    EXPECT_EQ(kernel_testing::IdealProcessor(manager->m_pManagerThread->m_hThread), THR_g_ulThreadCount < 4 ? 1 : 3);
    // Once the game sound runs, the videos play their sound through a DirectSound object.
    const bool soundStarted = SND_g_poInterface && SND_g_poInterface->m_stFlags.ucStarted;
    EXPECT_EQ(video_testing::SoundSystem() != nullptr, soundStarted);
    for (int i = 0; i < 3; ++i) ENG_fn_vRunFrame(app_);
    EXPECT_EQ(manager->m_ulDiskState.load(), VID_k_DiskFree) << "no video: the loader keeps the disk";
    EXPECT_EQ(d3d9_testing::CallCount("IDirect3DDevice9::Present"), 2u);

    ENG_fn_vCloseEngine(app_);
    EXPECT_EQ(VID_g_pManager, nullptr);
    EXPECT_EQ(GDRV_g_pstDriver, nullptr);
    EXPECT_EQ(d3d9_testing::LeakReport(), "");
}

}  // namespace
