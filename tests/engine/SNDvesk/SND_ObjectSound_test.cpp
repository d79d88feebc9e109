// The sound component of a game object: a new one plays nothing, a copy names
// the source's event but plays nothing of its own, and stopping the event
// leaves a component without one alone.
#include <gtest/gtest.h>

#include "engine/SNDvesk/SND_ObjectSound.h"

namespace {

TEST(ObjectSoundComponent, ACopyNamesTheSameEventButPlaysNothing) {
    SND_st_ObjectSoundComponent* source = SND_fn_pstNewObjectSoundComponent();
    EXPECT_EQ(source->m_stEvent.m_ucKind, 0);
    EXPECT_EQ(source->m_stEvent.m_lRequest, -1);
    source->m_ucKind = SND_k_ComponentKind_OwnEvent;
    source->m_stEvent.m_ucKind = 3;
    source->m_stEvent.m_lRequest = 9;
    source->m_lCurrentRequest = 9;

    SND_st_ObjectSoundComponent* copy = SND_fn_pstNewObjectSoundComponent();
    copy->m_stEvent.m_lRequest = 5;
    SND_fn_vCopyObjectSoundComponent(copy, source);
    EXPECT_EQ(copy->m_ucKind, SND_k_ComponentKind_OwnEvent);
    EXPECT_EQ(copy->m_stEvent.m_ucKind, 3);
    EXPECT_EQ(copy->m_stEvent.m_lRequest, -1);
    EXPECT_EQ(copy->m_lCurrentRequest, -1);
    EXPECT_EQ(source->m_stEvent.m_lRequest, 9) << "the source keeps playing";

    SND_fn_vDeleteObjectSoundComponent(copy);
    SND_fn_vDeleteObjectSoundComponent(source);
}

TEST(ObjectSoundComponent, StoppingTheEventNeedsAnEventOfSomeKind) {
    struct Case {
        uint8_t eventKind;
        int32_t after;
    };
    for (const Case c : {Case{0, 7}, Case{1, -1}, Case{255, -1}}) {
        SCOPED_TRACE(static_cast<int>(c.eventKind));
        SND_st_ObjectSoundComponent* sound = SND_fn_pstNewObjectSoundComponent();
        sound->m_stEvent.m_ucKind = c.eventKind;
        sound->m_stEvent.m_lRequest = 7;
        SND_fn_vStopComponentEvent(sound);
        EXPECT_EQ(sound->m_stEvent.m_lRequest, c.after);
        SND_fn_vDeleteObjectSoundComponent(sound);
    }
    SND_fn_vStopComponentEvent(nullptr);
}

}  // namespace
