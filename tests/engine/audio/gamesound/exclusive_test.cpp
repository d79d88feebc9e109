// Exclusive ids: the counters a sound component keeps per 16-bit id (id 0
// never counted, never below 0, freed with the component) and the
// interface's enable byte per id, which sequences read before they start an
// event of that id.
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/gamesound/detail/OBJ_SoundExclusive.h"
#include "engine/audio/gamesound/detail/SND_Component.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "tests/engine/audio/gamesound/GameSoundTestKit.h"

namespace {

TEST(ExclusiveCounters, TakeAndGiveBack) {
    struct Step {
        const char* what;
        bool take;  // false: give back
        uint16_t id;
        uint32_t counter;  // of that id afterwards
    };
    const Step steps[] = {
        {"a first event of id 7", true, 7, 1},
        {"a second one", true, 7, 2},
        {"another id counts apart", true, 65535, 1},
        {"one of id 7 ends", false, 7, 1},
        {"the last of id 7 ends", false, 7, 0},
        {"a give-back at 0 stays at 0", false, 7, 0},
        {"id 7 counts again from 0", true, 7, 1},
        {"id 0 is never counted", true, 0, 0},
        {"nor given back", false, 0, 0},
        {"an id never taken gives back nothing", false, 300, 0},
    };
    SND_tdstObjectSoundComponent* c = SND_fn_poNewObjectSoundComponent();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.take) OBJ_fn_vTakeExclusiveCounter(s.id, c);
        else OBJ_fn_vGiveExclusiveCounter(s.id, c);
        EXPECT_EQ(OBJ_fn_ulGetExclusiveCounter(s.id, c), s.counter);
        EXPECT_EQ(OBJ_fn_bIsExclusiveFree(s.id, c), s.counter == 0);
    }
    EXPECT_EQ(OBJ_fn_ulGetExclusiveCounter(65535, c), 1u) << "untouched by the others";
    EXPECT_TRUE(OBJ_fn_bIsExclusiveFree(0, c));
    // Only ids with a count are kept.
    EXPECT_EQ(c->stExclusiveCounters.m_ulCount, 2u);
    SND_fn_vDeleteObjectSoundComponent(c);
}

TEST(ExclusiveCounters, ANullComponentCountsNothing) {
    OBJ_fn_vTakeExclusiveCounter(3, nullptr);
    OBJ_fn_vGiveExclusiveCounter(3, nullptr);
    EXPECT_TRUE(OBJ_fn_bIsExclusiveFree(3, nullptr));
    EXPECT_EQ(OBJ_fn_ulGetExclusiveCounter(3, nullptr), 0u);
}

// A copy of a component names the same sounds but plays none of them yet:
// the counters stay with the component that plays.
TEST(ExclusiveCounters, ACopyTakesNoCounters) {
    SND_tdstObjectSoundComponent* source = SND_fn_poNewObjectSoundComponent();
    SND_tdstObjectSoundComponent* copy = SND_fn_poNewObjectSoundComponent();
    OBJ_fn_vTakeExclusiveCounter(9, source);
    SND_fn_vCopyObjectSoundComponent(copy, source);
    EXPECT_TRUE(OBJ_fn_bIsExclusiveFree(9, copy));
    EXPECT_FALSE(OBJ_fn_bIsExclusiveFree(9, source));
    SND_fn_vDeleteObjectSoundComponent(copy);
    SND_fn_vDeleteObjectSoundComponent(source);
}

using ExclusiveEnable = gamesoundkit::GameSoundTest;

TEST_F(ExclusiveEnable, EveryIdStartsEnabledAndEachByteStandsAlone) {
    for (uint32_t id : {0u, 1u, 4242u, 65535u}) EXPECT_TRUE(SND_fn_bIsExclusiveEnabled(uint16_t(id))) << id;
    SND_fn_vSetExclusiveEnabled(4242, 0);
    SND_fn_vSetExclusiveEnabled(65535, 0);
    EXPECT_FALSE(SND_fn_bIsExclusiveEnabled(4242));
    EXPECT_FALSE(SND_fn_bIsExclusiveEnabled(65535));
    EXPECT_TRUE(SND_fn_bIsExclusiveEnabled(4241));
    EXPECT_TRUE(SND_fn_bIsExclusiveEnabled(4243));
    EXPECT_TRUE(SND_fn_bIsExclusiveEnabled(0));
    SND_fn_vSetExclusiveEnabled(4242, 1);
    EXPECT_TRUE(SND_fn_bIsExclusiveEnabled(4242));
    EXPECT_FALSE(SND_fn_bIsExclusiveEnabled(65535));
}

TEST(ExclusiveEnableWithoutInterface, EveryIdIsEnabledAndNothingIsWritten) {
    SND_cl_VeskInterface* saved = SND_g_poInterface;
    SND_g_poInterface = nullptr;
    SND_fn_vSetExclusiveEnabled(12, 0);
    EXPECT_TRUE(SND_fn_bIsExclusiveEnabled(12));
    SND_g_poInterface = saved;
}

}  // namespace
