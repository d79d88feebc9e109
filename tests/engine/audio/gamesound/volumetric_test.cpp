// Volumetric sounds on the real volumetric layer: outlines from collision
// primitive 0 (scaled with the object) or from a shape record, the vectors
// of primitives 1 and 2 (zero when missing), records that never create,
// the volume, the volumetric action and destruction.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/audio/gamesound/detail/SND_Callbacks.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_Volumetric.h"
#include "sound/events/SND_Engine.h"
#include "sound/spatial/VPSP.h"
#include "tests/engine/audio/gamesound/FrameSoundKit.h"

namespace {

using framesoundkit::SoundObject;

// Primitive i has half sizes (i + 1, i + 2, i + 3), placed at (10 i, 0, 0);
// the object has volumetricTestPrimitives of them.
uint32_t volumetricTestPrimitives = 3;

bool volumetricTestPrimitive(OBJ_cl_GameObject*, uint8_t i, float e[3], MATH_st_Matrix* m) {
    if (i >= volumetricTestPrimitives) return false;
    e[0] = float(i + 1);
    e[1] = float(i + 2);
    e[2] = float(i + 3);
    *m = MATH_g_stIdentityMatrix;
    m->T = {10.0f * float(i), 0.0f, 0.0f};
    return true;
}

uint32_t volumetricTestOutline(void*, OBJ_cl_GameObject*, float* p, uint32_t ulMax, float* pfHeight) {
    const float tri[6] = {0.0f, 0.0f, 4.0f, 0.0f, 0.0f, 4.0f};
    for (uint32_t i = 0; i < 6 && i / 2 < ulMax; ++i) p[i] = tri[i];
    *pfHeight = 7.5f;
    return 3;
}

class VolumetricTest : public framesoundkit::FrameSoundTest {
protected:
    void SetUp() override {
        FrameSoundTest::SetUp();
        volumetricTestPrimitives = 3;
        SND_st_Services withOutlines = SND_g_stServices;
        withOutlines.m_pfnGetPrimitive = &volumetricTestPrimitive;
        withOutlines.m_pfnGetShapeOutline = &volumetricTestOutline;
        m_services = std::make_unique<servicekit::Scoped<SND_st_Services>>(SND_g_stServices, SND_k_stDefaultServices, withOutlines);
        m_record = SND_fn_poNewSoundRecord();
        m_record->uwReferenceCount = 1;
        // An event id of its own is enough to ask for the sound.
        m_record->lEventId = 0x4444;
        m_record->fVolumeOffset = -3.0f;
        m_record->ucSoundType = 1;
        m_obj.o.m_ucKind = OBJ_k_Kind_SoundSource;
        m_obj.c.pstRecord = m_record;
    }
    void TearDown() override {
        SND_fn_vDestroyVolumetricSound(m_record, &m_obj.o);
        m_obj.c.pstRecord = nullptr;
        SND_fn_vReleaseSoundRecord(m_record);
        m_services.reset();
        FrameSoundTest::TearDown();
    }
    SoundObject m_obj;
    SND_tdstSoundRecord* m_record = nullptr;
    std::unique_ptr<servicekit::Scoped<SND_st_Services>> m_services;
};

TEST_F(VolumetricTest, OutlineFromPrimitiveZeroAndVectorsFromOneAndTwo) {
    const intptr_t id = SND_fn_lCreateVolumetricSound(m_record, &m_obj.o);
    ASSERT_NE(id, -1);
    EXPECT_EQ(m_record->ucVolumetricCreated, 1);
    EXPECT_EQ(m_record->fLength, 6.0f);  // 2 x e2 of primitive 0
    // Primitive 1: |(2*2 + 10, 2*3, 2*4)|; primitive 2: |(2*3 + 20, 2*4, 2*5)|.
    EXPECT_EQ(m_record->astVectors[0].x, 14.0f);
    EXPECT_EQ(m_record->astVectors[0].z, 8.0f);
    EXPECT_EQ(m_record->astVectors[1].x, 26.0f);
    EXPECT_EQ(m_record->astVectors[2].x, m_record->astVectors[0].x);
    EXPECT_EQ(m_record->astVectors[3].y, m_record->astVectors[1].y);
    ASSERT_EQ(SND_fn_ulCountVolumetricEntries(&m_obj.o), 1u);
    EXPECT_NE(VPVS_fn_pGetVolumetricObject(SND_fn_pGetVolumetricEntry(&m_obj.o)->lId), nullptr);
    // A second creation does nothing once the record's sound exists.
    EXPECT_EQ(SND_fn_lCreateVolumetricSound(m_record, &m_obj.o), -1);
    EXPECT_EQ(SND_fn_ulCountVolumetricEntries(&m_obj.o), 1u);
}

TEST_F(VolumetricTest, ScaledObjectScalesTheHalfSizes) {
    m_obj.m.X = {2.0f, 0.0f, 0.0f};
    m_obj.m.Y = {0.0f, 2.0f, 0.0f};
    m_obj.m.Z = {0.0f, 0.0f, 2.0f};
    ASSERT_NE(SND_fn_lCreateVolumetricSound(m_record, &m_obj.o), -1);
    EXPECT_EQ(m_record->fLength, 12.0f);
}

TEST_F(VolumetricTest, OutlineFromTheShapeRecord) {
    int shape = 0;
    m_obj.c.pvShape = &shape;
    ASSERT_NE(SND_fn_lCreateVolumetricSound(m_record, &m_obj.o), -1);
    EXPECT_EQ(m_record->fLength, 7.5f);
}

TEST_F(VolumetricTest, WhatGivesNoVolumetricSound) {
    struct Case {
        const char* what;
        uint32_t ulPrimitives;
        bool bShapeWithoutReader;
        int32_t lEventId;
        bool bLayerOff;
    } cases[] = {
        {"no ids and event id -1", 3, false, -1, false},
        {"no primitive 0 and no shape record", 0, false, 0x4444, false},
        {"a shape record nobody can read", 3, true, 0x4444, false},
        {"the volumetric layer off", 3, false, 0x4444, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        volumetricTestPrimitives = k.ulPrimitives;
        int shape = 0;
        m_obj.c.pvShape = k.bShapeWithoutReader ? &shape : nullptr;
        if (k.bShapeWithoutReader) SND_g_stServices.m_pfnGetShapeOutline = SND_k_stDefaultServices.m_pfnGetShapeOutline;
        m_record->lEventId = k.lEventId;
        SND_g_poInterface->m_ucSpatialLayerOn = k.bLayerOff ? 0 : 1;
        EXPECT_EQ(SND_fn_lCreateVolumetricSound(m_record, &m_obj.o), -1);
        EXPECT_EQ(m_record->ucVolumetricCreated, 0);
        EXPECT_EQ(SND_fn_ulCountVolumetricEntries(&m_obj.o), 0u);
        SND_g_poInterface->m_ucSpatialLayerOn = 1;
        SND_g_stServices.m_pfnGetShapeOutline = &volumetricTestOutline;
    }
}

TEST_F(VolumetricTest, MissingPrimitivesGiveZeroVectors) {
    volumetricTestPrimitives = 1;
    ASSERT_NE(SND_fn_lCreateVolumetricSound(m_record, &m_obj.o), -1);
    for (const SND_tdstVector3& v : m_record->astVectors) {
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
}

// List mode 0 needs a loaded first event whose element list the sound
// engine can give; without one the creation fails before the object is
// followed and leaves the record uncreated, so the next frame tries again.
TEST_F(VolumetricTest, ListModeZeroNeedsAnEventWithAnElementList) {
    const uint32_t ulPlay = loadEvent(SND_E_EVENT_PLAY);
    struct Case {
        const char* what;
        int32_t lId;
    } cases[] = {
        {"an id of -1", -1},
        {"an id that names no loaded event", 0x5555},
        {"a stop event, which plays nothing", int32_t(loadEvent(SND_E_EVENT_STOP))},
        {"a multi event that lists nothing", int32_t(loadEvent())},
        {"a multi event of 17 elements, more than a list holds",
         int32_t(loadEvent(SND_E_EVENT_MULTI, std::vector<uint32_t>(17, ulPlay)))},
    };
    m_record->ulIdCount = 1;
    m_record->ucListMode = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        m_record->alIds[0] = k.lId;
        EXPECT_EQ(SND_fn_lCreateVolumetricSound(m_record, &m_obj.o), -1);
        EXPECT_EQ(m_record->ucVolumetricCreated, 0);
        EXPECT_FALSE(SND_fn_bHasGaoInfo(&m_obj.o));
    }
    // The same record once its event gives a list: created and followed.
    m_record->alIds[0] = int32_t(loadEvent(SND_E_EVENT_MULTI, {ulPlay}));
    EXPECT_NE(SND_fn_lCreateVolumetricSound(m_record, &m_obj.o), -1);
    EXPECT_TRUE(SND_fn_bHasGaoInfo(&m_obj.o));
}

// In list mode 0 the followers are the elements of the first id's event:
// the events it and its sub-events play, one follower each and in order,
// however many there are (the four fixed angles serve four followers or
// fewer; more are spread evenly).
TEST_F(VolumetricTest, ListModeZeroGivesOneFollowerPerElementOfItsEvent) {
    std::vector<uint32_t> plays;
    for (int i = 0; i < 6; ++i) plays.push_back(loadEvent(SND_E_EVENT_PLAY));
    // A multi event listing a play, a multi of two plays and a volume
    // change (which plays nothing): three elements.
    const uint32_t ulInner = loadEvent(SND_E_EVENT_MULTI, {plays[1], plays[2]});
    const uint32_t ulThree = loadEvent(SND_E_EVENT_MULTI, {plays[0], ulInner, loadEvent(SND_E_EVENT_VOLUME)});
    const uint32_t ulSix = loadEvent(SND_E_EVENT_MULTI, plays);
    struct Case {
        const char* what;
        uint32_t ulEvent;
        std::vector<uint32_t> elements;
    } cases[] = {
        {"three elements from nested sub-events", ulThree, {plays[0], plays[1], plays[2]}},
        {"six elements", ulSix, plays},
        {"a play event alone", plays[3], {plays[3]}},
    };
    // Far from the listener: the followers stay idle and keep their events
    // (these play events have no resource, so a start would give them up).
    m_obj.m.T = {1000.0f, 0.0f, 0.0f};
    m_record->ulIdCount = 1;
    m_record->ucListMode = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        m_record->alIds[0] = int32_t(k.ulEvent);
        const uint32_t ulCreated = SND_fn_ulVolumetricSoundsCreated();
        const uint32_t ulElements = SND_fn_ulVolumetricElementsCreated();
        ASSERT_NE(SND_fn_lCreateVolumetricSound(m_record, &m_obj.o), -1);
        const SNDVolumetricObject* v = VPVS_fn_pGetVolumetricObject(SND_fn_pGetVolumetricEntry(&m_obj.o)->lId);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->GetFollowerCount(), k.elements.size());
        for (uint32_t i = 0; i < k.elements.size(); ++i) EXPECT_EQ(v->GetFollower(i)->lEventId, int32_t(k.elements[i]));
        EXPECT_EQ(SND_fn_ulVolumetricSoundsCreated(), ulCreated + 1);
        EXPECT_EQ(SND_fn_ulVolumetricElementsCreated(), ulElements + k.elements.size());
        SND_fn_vDestroyVolumetricSound(m_record, &m_obj.o);
    }
}

// An update from a record in list mode 0 gives the followers the elements of
// its event; a first id of -1, one that names no loaded event, or an event
// whose list cannot be built ends the update and leaves the followers alone.
TEST_F(VolumetricTest, ListModeZeroUpdateTakesTheNewElementsOrStops) {
    const uint32_t a = loadEvent(SND_E_EVENT_PLAY), b = loadEvent(SND_E_EVENT_PLAY), c = loadEvent(SND_E_EVENT_PLAY);
    m_obj.m.T = {1000.0f, 0.0f, 0.0f};  // the followers stay idle
    m_record->ulIdCount = 1;
    m_record->ucListMode = 0;
    m_record->alIds[0] = int32_t(loadEvent(SND_E_EVENT_MULTI, {a, b, c}));
    ASSERT_NE(SND_fn_lCreateVolumetricSound(m_record, &m_obj.o), -1);
    const SNDVolumetricObject* v = VPVS_fn_pGetVolumetricObject(SND_fn_pGetVolumetricEntry(&m_obj.o)->lId);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->GetFollowerCount(), 3u);

    SND_tdstSoundRecord* u = SND_fn_poNewSoundRecord();
    u->ulIdCount = 1;
    u->ucListMode = 0;
    u->alIds[0] = int32_t(loadEvent(SND_E_EVENT_MULTI, {c, a, b}));
    SND_fn_vStartVolumetricSound(u, &m_obj.o, 0.0f, 0);
    EXPECT_EQ(v->GetFollower(0)->lEventId, int32_t(c));
    EXPECT_EQ(v->GetFollower(1)->lEventId, int32_t(a));
    EXPECT_EQ(v->GetFollower(2)->lEventId, int32_t(b));

    struct Case {
        const char* what;
        int32_t lId;
    } cases[] = {
        {"an id of -1", -1},
        {"an id that names no loaded event", 0x5555},
        {"an event whose list cannot be built", int32_t(loadEvent(SND_E_EVENT_STOP))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        u->alIds[0] = k.lId;
        u->fVolumeOffset = -20.0f;
        SND_fn_vStartVolumetricSound(u, &m_obj.o, 0.0f, 0);
        // What comes before the list is applied; the followers keep theirs.
        EXPECT_EQ(SND_fn_pGetVolumetricEntry(&m_obj.o)->fVolumeOffset, -20.0f);
        EXPECT_EQ(v->GetFollower(0)->lEventId, int32_t(c));
        EXPECT_EQ(v->GetFollower(2)->lEventId, int32_t(b));
    }
    ++u->uwReferenceCount;
    SND_fn_vReleaseSoundRecord(u);
}

TEST_F(VolumetricTest, VolumeActionAndDestruction) {
    ASSERT_NE(SND_fn_lCreateVolumetricSound(m_record, &m_obj.o), -1);
    SND_fn_vSetVolumetricVolume(&m_obj.o, m_record, -12.0f, 0.0f, 0);
    EXPECT_EQ(SND_fn_pGetVolumetricEntry(&m_obj.o)->fVolumeOffset, -12.0f);

    // Mask bit 6 overrides the volume offset; the other fields come from the
    // component's record. A once action fires only the first time.
    SND_tdstVolumetricAction a{};
    a.stHeader.ucType = SND_k_ActionVolumetric;
    a.stHeader.ucFlags = SND_k_ActionFlag_Once;
    a.ucMask = 0x40;
    a.fOverride7 = -30.0f;
    a.pvObject = &m_obj.o;
    SND_fn_vVolumetricAction(&a);
    EXPECT_EQ(SND_fn_pGetVolumetricEntry(&m_obj.o)->fVolumeOffset, -30.0f);
    SND_fn_vSetVolumetricVolume(&m_obj.o, m_record, -1.0f, 0.0f, 0);
    SND_fn_vVolumetricAction(&a);
    EXPECT_EQ(SND_fn_pGetVolumetricEntry(&m_obj.o)->fVolumeOffset, -1.0f);
    EXPECT_EQ(a.stHeader.ulFireCount, 2u);
    // Mask 0 applies the component's record unchanged.
    SND_tdstVolumetricAction plain = a;
    plain.stHeader.ucFlags = 0;
    plain.ucMask = 0;
    SND_fn_vVolumetricAction(&plain);
    EXPECT_EQ(SND_fn_pGetVolumetricEntry(&m_obj.o)->fVolumeOffset, m_record->fVolumeOffset);

    const intptr_t id = SND_fn_pGetVolumetricEntry(&m_obj.o)->lId;
    SND_fn_vDestroyVolumetricSound(m_record, &m_obj.o);
    EXPECT_EQ(m_record->ucVolumetricCreated, 0);
    EXPECT_EQ(SND_fn_ulCountVolumetricEntries(&m_obj.o), 0u);
    EXPECT_EQ(VPVS_fn_pGetVolumetricObject(id), nullptr);
}

TEST_F(VolumetricTest, VolumeLineChangesReachTheEntriesOfItsTypes) {
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    for (uint32_t i = 0; i < SND_k_VolumeLines; ++i) d->astVolumeLines[i].lId = int32_t(100 + i);
    d->astSoundTypes[1].ucLineIndex = 3;
    ASSERT_NE(SND_fn_lCreateVolumetricSound(m_record, &m_obj.o), -1);
    const SNDVolumetricObject* v = VPVS_fn_pGetVolumetricObject(SND_fn_pGetVolumetricEntry(&m_obj.o)->lId);
    ASSERT_NE(v, nullptr);
    const float fType = SND_fn_fGetVolumeSoundObjectType(d->astSoundTypes[1].lSoundObjectType, 0);
    struct Case {
        uint32_t ulLine;
        float fLevel;
        float fExpected;
    } cases[] = {
        {3, -10.0f, fType - 3.0f - 10.0f},
        {4, -20.0f, fType - 3.0f - 10.0f},  // another line: unchanged
        {3, -100.0f, -96.0f},               // limited below
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ulLine);
        SND_fn_vApplyVolumeLineLevel(k.ulLine, k.fLevel);
        EXPECT_NEAR(v->GetVolume(), k.fExpected, 1e-4f);
    }
}

}  // namespace
