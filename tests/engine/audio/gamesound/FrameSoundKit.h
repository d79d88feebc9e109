/*
 * Starts the sound interface on a fake clock over an empty sound table, then fills in the counts
 * and the first four sound types that a loaded manager record would supply. Tests add events and
 * banks through the fixture, which writes each event record in memory, loads it through the object
 * manager and remembers it. At tear-down sounds stop first, then banks and events go, and only
 * then does the base fixture shut the interface down. Game objects that can emit sound are built
 * separately and clean up after themselves.
 */
#pragma once
// A started game sound interface with loaded events, the counts of a loaded
// manager record and game objects that carry a sound component, for the
// frame step, volumetric sounds and the AI functions.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/audio/gamesound/detail/SND_Callbacks.h"
#include "engine/audio/gamesound/detail/SND_Component.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_EventRecords.h"
#include "engine/audio/gamesound/detail/SND_Play.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/audio/gamesound/detail/SND_Volumetric.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "tests/engine/audio/gamesound/GameSoundTestKit.h"
#include "tests/kit/ObjectSlotKit.h"

namespace framesoundkit {

// The game object points into this struct for its matrix, extended data and sound component, so
// the struct must stay in place and outlive each use of the object. That is why copying is
// deleted.
struct SoundObject {
    OBJ_cl_GameObject& o = objectslotkit::NewObject();
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    OBJ_st_Extended ext{};
    SND_tdstObjectSoundComponent c{};
    explicit SoundObject(float x = 0.0f, float y = 0.0f) {
        m.T = {x, y, 0.0f};
        o.m_pvTransform = &m;
        o.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Extended | OBJ_k_Id_Sound;
        o.m_uwStatus = OBJ_k_St_AlwaysActive;
        o.m_pstExtended = &ext;
        ext.pstSound = &c;
        // Zero initialisation would leave 0 in these fields, so the values for no talk and no lip
        // code are set by hand.
        c.lTalkRequest = -1;
        c.lTalkPriority = -1;
        c.ulLipCode1 = c.ulLipCode2 = SND_k_LipNone;
    }
    // Runs before the members are destroyed, so the object's pointers are still valid while it is
    // deleted.
    ~SoundObject() { objectslotkit::DeleteObject(o); }
    SoundObject(const SoundObject&) = delete;
    SoundObject& operator=(const SoundObject&) = delete;
};

class FrameSoundTest : public gamesoundkit::GameSoundTest {
protected:
    void SetUp() override {
        GameSoundTest::SetUp();
        kernel_testing::UseFakeClock(true);
        // The data folder has to be on disk before start() runs, and the clock is switched before
        // it so that the interface never starts on real time.
        writeSoundData(sndfat::Table{});
        ASSERT_TRUE(start());
        SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
        d->ucVolumeLineCount = 8;
        d->ucSoundTypeCount = 40;
        d->ucChannelCount = 16;
        // Only types 0 to 3 get an object type and a spatial type; bank() uses type 1, which is
        // among them.
        for (uint8_t t = 0; t < 4; ++t) {
            const SND_tdstSoundObjectTypeCallbacks cb{};
            d->astSoundTypes[t].lSoundObjectType = SND_fn_lAddSoundObjectType(&cb, nullptr);
            // As the start-up registers the manager record's types.
            d->astSoundTypes[t].lSpatialType = SND_fn_lAddSoundTypeSpatialType(
                t, SND_fn_pGetEngineVolumeLine(d->astSoundTypes[t].ucLineIndex));
        }
    }
    void TearDown() override {
        // Has to precede the base tear-down, which destroys the object manager that the unloading
        // goes through.
        releaseEvents();
        GameSoundTest::TearDown();
        kernel_testing::UseFakeClock(false);
    }
    // The banks and events go before the sound engine does.
    void releaseEvents() {
        SND_fn_vStopAllSounds(SND_g_poInterface);
        for (SND_tdstSoundBank* b : m_banks) SND_fn_vReleaseSoundBank(b);
        for (uint32_t id : m_loaded) SND_ObjectManagerBase::GetInstance()->UnloadById(id);
        m_banks.clear();
        m_loaded.clear();
        m_handles.clear();
    }
    // A loaded event's editor id (a multi event unless another type is
    // given); a multi event lists the loaded events of the editor ids given.
    uint32_t loadEvent(uint32_t ulType = 12, const std::vector<uint32_t>& aulListed = {}) {
        // Ids count up from 0x321 with the number of loaded events, so the second event is 0x322.
        // They start over once releaseEvents has emptied the list.
        const uint32_t ulEditor = 0x321 + uint32_t(m_loaded.size());
        sndcorewrite::Block b = sndcorewrite::eventBlock(ulType);
        b.word(SND_k_ulEventEditorId, ulEditor);
        std::vector<uint32_t> aulList;
        for (uint32_t ulListed : aulListed) aulList.push_back(sndcorewrite::kEvent | ulListed);
        // The list fields are written only for a non-empty list; the ids themselves follow the
        // block in the event body.
        if (!aulList.empty()) b.word(SND_k_ulEventK12List, 0).word(SND_k_ulEventK12Count, uint32_t(aulList.size()));
        const std::vector<uint8_t> rec =
            sndcorewrite::bao(sndcorewrite::kEvent, sndcorewrite::eventBody(b, sndcorewrite::words(aulList)));
        m_handles.push_back(SND_ObjectManagerBase::GetInstance()->LoadHandle(sndcorewrite::kEvent | ulEditor,
                                                                              rec.data(), uint32_t(rec.size())));
        m_loaded.push_back(sndcorewrite::kEvent | ulEditor);
        return ulEditor;
    }
    // A bank whose entries name loaded events (sound type 1, channel 0);
    // released by the fixture.
    SND_tdstSoundBank* bank(uint32_t ulEvents, float fRadius, uint8_t ucFlags = SND_k_BankFlag_Proximity) {
        SND_tdstSoundBank* b = SND_fn_poNewSoundBank();
        // This one reference belongs to the fixture and is given up in releaseEvents.
        b->uwReferenceCount = 1;
        b->fRadius = fRadius;
        b->ucFlags = ucFlags;
        // Each entry loads a new event of its own: three entries in a fresh fixture get 0x321,
        // 0x322 and 0x323.
        for (uint32_t i = 0; i < ulEvents; ++i) {
            SND_tdstEventRecord* r = SND_fn_poNewEventRecord();
            *r->plIdSlot = int32_t(loadEvent());
            r->ucBankPlace = uint8_t(i);
            r->ucDefaultSoundType = 1;
            r->ucDefaultChannel = 0;
            *BAS_fn_pAppend(&b->stEvents) = r;
        }
        m_banks.push_back(b);
        return b;
    }
    uint32_t playing() const { return SND_g_poInterface->m_stPlayingEvents.m_ulCount; }

    std::vector<SNDObjectHandle> m_handles;
    std::vector<uint32_t> m_loaded;
    std::vector<SND_tdstSoundBank*> m_banks;
};

}  // namespace framesoundkit
