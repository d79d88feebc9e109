// The default tables: what a module does with an entry no provider fills. Most
// entries do nothing and answer 0, false or null; these keep the answers
// their callers gave before any provider existed, so a module without the
// layers above it behaves as it always did (objects load, worlds count as
// loaded, references are given back, effects fail).
#include <gtest/gtest.h>

#include <cstdint>

#include "ai/runtime/AI_MenuContext.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/rendering/graphics/GFX_Services.h"
#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/game/animation/ACT.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/sequences/SEQ.h"
#include "sound/core/SNDcore.h"
#include "tests/kit/ServiceKit.h"

namespace {

TEST(ServiceDefaults, NeutralEntriesAnswerNothing) {
    EXPECT_EQ(GFX_k_stDefaultServices.m_pfnCurrentRevudOdoruvaGrid(), nullptr);
    EXPECT_EQ(GFX_k_stDefaultServices.m_pfnObjectVisualCopy(nullptr), nullptr);
    EXPECT_FALSE(GFX_k_stDefaultServices.m_pfnDrawScreenOverlays(nullptr));
    GFX_k_stDefaultServices.m_pfnRenderPass();
    EXPECT_EQ(OBJ_k_stDefaultWorldServices.m_pfnCurrentWorld(), nullptr);
    EXPECT_EQ(OBJ_k_stDefaultWorldServices.m_pfnWorldMask(), nullptr);
    EXPECT_EQ(SND_k_stDefaultCoreServices.m_pfnIsVoiceManagerReady(), 0);
    EXPECT_FALSE(SND_k_stDefaultCoreServices.m_pfnInitVoiceManager(nullptr));
    // Entries whose false answer tells the caller nobody handled the call.
    EXPECT_FALSE(SND_k_stDefaultCoreServices.m_pfnThemePartEnding(0, false)) << "nobody takes a theme part's ending";
    EXPECT_FALSE(PHY_k_stDefaultWorldServices.m_pfnNodeTransform(nullptr, 0, nullptr, 0x123, 0, nullptr, nullptr,
                                                                 nullptr, nullptr))
        << "no node is posed";
}

TEST(ServiceDefaults, EntriesWhoseCallersHadTheirOwnAnswer) {
    EXPECT_EQ(OBJ_k_stDefaultWorldServices.m_pfnObjectLoadMask(), 0xFFFFFFFFu);
    EXPECT_TRUE(OBJ_k_stDefaultWorldServices.m_pfnIsWorldLoaded(0x00100000u));
    EXPECT_EQ(COL_k_stDefaultSweepServices.m_pfnSlotOfObject(nullptr), -1);
    EXPECT_TRUE(PAR_k_stDefaultServices.m_pfnIsBoxInAnyView(nullptr, nullptr));
    const auto* config =
        reinterpret_cast<const uint8_t*>(GRO_k_stDefaultStaticGroupServices.m_pfnCurrentConfiguration(nullptr));
    ASSERT_NE(config, nullptr);
    EXPECT_NE(config[0], 0) << "an object with dynamics counts as simulated";
    EXPECT_TRUE(ACT_k_stDefaultServices.m_pfnPassesAnimationVisibility(nullptr));
    EXPECT_TRUE(ACT_k_stDefaultServices.m_pfnIsInUpdateRange(nullptr, 1.0f, 10.0f));
    EXPECT_EQ(AI_k_stDefaultMenuServices.m_pfnSequenceEventCount(nullptr), -1);
    EXPECT_FALSE(AI_k_stDefaultMenuServices.m_pfnAnimationValue(nullptr) < 1e30f);
    EXPECT_EQ(AI_k_stDefaultObjectServices.m_pfnObjectSoundRequest(nullptr), -1);
    const SND_st_CoreServices& s = SND_k_stDefaultCoreServices;
    uint32_t id = 0;
    void* chain = nullptr;
    EXPECT_EQ(s.m_pfnRegisterEffect(nullptr, &id), E_FAIL);
    EXPECT_EQ(s.m_pfnUnregisterEffect(1), E_FAIL);
    EXPECT_EQ(s.m_pfnCreateEffectChain(0, nullptr, &chain), E_FAIL);
    EXPECT_EQ(s.m_pfnDestroyEffectChain(&chain), E_FAIL);
    EXPECT_EQ(s.m_pfnGetVoicePosition(nullptr, nullptr), -1.0f);
    EXPECT_NE(s.m_pfnStartRenderer(nullptr, nullptr), 0) << "0 is a started renderer";
}

// An object or record handed to a release entry gives back the reference it
// held, and never below zero where the caller guarded that.
TEST(ServiceDefaults, ReleasesGiveBackTheReference) {
    OBJ_cl_GameObject object{};
    object.m_uwReferenceCount = 2;
    LIG_k_stDefaultServices.m_pfnReleaseGameObject(&object, 0);
    EXPECT_EQ(object.m_uwReferenceCount, 1);
    SEQ_k_stDefaultServices.m_pfnReleaseObject(&object);
    EXPECT_EQ(object.m_uwReferenceCount, 0);
    SEQ_k_stDefaultServices.m_pfnReleaseObject(&object);
    EXPECT_EQ(object.m_uwReferenceCount, 0);

    alignas(8) uint16_t sequenceWords[8] = {1};
    auto* sequence = reinterpret_cast<SEQ_st_Sequence*>(sequenceWords);
    AI_k_stDefaultObjectServices.m_pfnReleaseSequence(sequence);
    EXPECT_EQ(sequenceWords[0], 0);
    AI_k_stDefaultObjectServices.m_pfnReleaseSequence(sequence);
    EXPECT_EQ(sequenceWords[0], 0);
}

// A test's table: the module's defaults with the test's entries over them,
// and the live table as it was once the test ends.
TEST(ServiceDefaults, AScopedTableStartsFromTheDefaults) {
    OBJ_st_WorldServices before = OBJ_g_stWorldServices;
    before.m_pfnObjectLoadMask = [] { return 7u; };
    OBJ_g_stWorldServices = before;
    {
        servicekit::Scoped<OBJ_st_WorldServices> scoped(OBJ_g_stWorldServices, OBJ_k_stDefaultWorldServices,
                                                        {.m_pfnCurrentWorld = [] { return static_cast<WOR_cl_World*>(nullptr); }});
        EXPECT_NE(OBJ_g_stWorldServices.m_pfnCurrentWorld, OBJ_k_stDefaultWorldServices.m_pfnCurrentWorld);
        EXPECT_EQ(OBJ_g_stWorldServices.m_pfnObjectLoadMask(), 0xFFFFFFFFu);
        EXPECT_TRUE(OBJ_g_stWorldServices.m_pfnIsWorldLoaded(1));
    }
    EXPECT_EQ(OBJ_g_stWorldServices.m_pfnObjectLoadMask(), 7u);
    OBJ_g_stWorldServices = OBJ_k_stDefaultWorldServices;
}

}  // namespace
