// The game-object record loader over bigfiles built with the object writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Loader.h"
#include "engine/game/objects/detail/OBJ_MaskedObjectList.h"
#include "engine/game/objects/detail/OBJ_Module.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"
#include "engine/game/objects/detail/OBJ_WorldIds.h"
#include "engine/game/objects/detail/WOR_TemplateLinks.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/game/world/WOR.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/Kit.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/object_writers/ObjectWriter.h"
#include "tools/physics_writers/PhysicsWriters.h"
#include "engine/game/objects/detail/OBJ_Services.h"

namespace {

uint32_t g_loadMask = 0xFFFFFFFFu;
uint32_t TestLoadMask() { return g_loadMask; }

class ObjectLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        file_testing::ClearReadScripts();
        LOA_fn_vCreateContext();
        OBJ_fn_vStartModule();
        g_loadMask = 0xFFFFFFFFu;
        OBJ_g_stWorldServices.m_pfnObjectLoadMask = &TestLoadMask;
        WOR_g_stTemplateTable.ucTemplateSwitch1 = 0;
        WOR_g_stTemplateTable.ucTemplateSwitch2 = 0;
        m_path = ::testing::TempDir() + "kolm-objload-" + std::to_string(std::random_device{}()) + ".big";
    }
    void TearDown() override {
        WOR_fn_vClearTemplateTable();
        for (OBJ_cl_GameObject* o : m_loaded) OBJ_fn_vReleaseGameObject(o, 0);
        EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u) << "objects left behind";
        EXPECT_EQ(OBJ_g_stExtendedPool.m_ulLive, 0u) << "extension records left behind";
        OBJ_g_stWorldServices.m_pfnObjectLoadMask = OBJ_k_stDefaultWorldServices.m_pfnObjectLoadMask;
        WOR_g_stTemplateTable.ucTemplateSwitch1 = 0;
        WOR_g_stTemplateTable.ucTemplateSwitch2 = 0;
        OBJ_fn_vStopModule();
        LOA_fn_vDestroyContext();
        std::remove(m_path.c_str());
    }
    bool open(const std::vector<bigbuild::Entry>& entries) {
        return bigfilekit::openBigfile(m_path, entries);
    }
    OBJ_cl_GameObject* load(uint32_t key) {
        void* record = nullptr;
        LOA_fn_bRequestLoad(key, LOA_k_AddReference, 0, &record);
        LOA_fn_vFlush();
        auto* o = static_cast<OBJ_cl_GameObject*>(record);
        if (o) m_loaded.push_back(o);
        return o;
    }
    static void TemplatesOn() {
        WOR_g_stTemplateTable.ucTemplateSwitch1 = 1;
        WOR_g_stTemplateTable.ucTemplateSwitch2 = 1;
    }
    std::string m_path;
    std::vector<OBJ_cl_GameObject*> m_loaded;
};

bigbuild::Entry RawEntry(uint32_t key, const aiwrite::Record& r, size_t bodyBytes, size_t keyCount) {
    bigbuild::Entry e;
    e.key = key;
    e.type = objwrite::kType;
    e.payload.assign(r.body.begin(), r.body.begin() + static_cast<long>(bodyBytes));
    e.keys.assign(r.keys.begin(), r.keys.begin() + static_cast<long>(keyCount));
    return e;
}

// A standalone object with most sections: every component the flags name.
objwrite::GameObject RichObject() {
    objwrite::GameObject g;
    g.identity = 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x400 | 0x800 | 0x2000 | 0x20000 | 0x40000 | 0x10000000 |
                 0x20000000 | 0x200 | 0x2000000 | 0x80000000u;
    g.animationFlags = 0x02;
    g.matrix[12] = 3.0f;
    g.matrix[13] = 4.0f;
    g.matrix[14] = 5.0f;
    g.soundDataKey = 0x7777;     // not in the bigfile
    g.soundDataWord = 0xABCD;
    g.sequenceKeys = {0x5001, 0x5002};
    g.spawner = {7, 9};
    g.variantIndex = 1;
    g.variantCount = 1;
    g.navigation.flags = 0x123;
    g.navigation.value = 2.5f;
    g.navigation.typeAndByte = true;
    g.navigation.typeMask = 4;
    g.navigation.byte = 12;
    g.block16 = {1, 0, 2, 0, 3, 0, 4, 0};
    g.secondByte = 0x08;
    g.graphicsKey = 0x6001;
    return g;
}

}  // namespace

// A record the load mask leaves out is left out quietly: the AI narrows the
// mask on purpose. A record that excludes every bit, which no mask loads,
// is damaged, and named once with its key.
TEST_F(ObjectLoaderTest, ExclusionMaskAgainstTheLoadMask) {
    struct Case {
        uint32_t loadMask;
        uint32_t exclusion;
        bool loads;
        bool named;
    } cases[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, false, true},  // every bit excluded
        {0x5u, 0xFFFFFFFFu, false, true},
        {0xFFFFFFFFu, 0x7FFFFFFFu, true, false},  // one bit left
        {0x5u, 0x5u, false, false},
        {0x5u, 0xFFFFFFF5u, false, false},
        {0x5u, 0x4u, true, false},
        {0x0u, 0x0u, false, false},               // nothing is loaded with an empty mask
    };
    std::vector<bigbuild::Entry> entries;
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        objwrite::GameObject g;
        g.exclusionMask = cases[i].exclusion;
        entries.push_back(objwrite::entry(0x100 + i, g));
    }
    ASSERT_TRUE(open(entries));
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        kit::DbgCapture capture;
        g_loadMask = cases[i].loadMask;
        OBJ_cl_GameObject* o = load(0x100 + i);
        EXPECT_EQ(o != nullptr, cases[i].loads) << "case " << i;
        const std::vector<std::string> lines = capture.lines(DBG_k_Error);
        if (!cases[i].named) {
            EXPECT_TRUE(lines.empty()) << "case " << i << ": " << lines[0];
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << "case " << i;
        char key[16];
        std::snprintf(key, sizeof key, "%08X", 0x100 + i);
        EXPECT_NE(lines[0].find(std::string("Game object ") + key + ": the record is excluded from every load mask"),
                  std::string::npos)
            << lines[0];
        EXPECT_NE(lines[0].find("(type 0x1C2F)"), std::string::npos) << lines[0];
    }
}

TEST_F(ObjectLoaderTest, LightOnlyRecordOfAnObjectThatIsNoLight) {
    objwrite::GameObject notLight;
    notLight.status = 0x8000;
    objwrite::GameObject light;
    light.identity = 0x4000 | 0x2;
    light.status = 0x8000;
    light.light.kind = 2;
    light.light.flags = 0x41;
    light.light.innerAngle = 0.5f;
    light.light.outerAngle = 0.75f;
    light.light.nearRange = 2.0f;
    light.light.farRange = 1.5f;   // at or below near: near + 0.005
    ASSERT_TRUE(open({objwrite::entry(0x10, notLight), objwrite::entry(0x11, light)}));
    kit::DbgCapture capture;
    EXPECT_EQ(load(0x10), nullptr);
    // Nothing loads such a record: it is damaged, and named.
    ASSERT_EQ(capture.lines(DBG_k_Error).size(), 1u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "Game object 00000010: the record is for a light only (status 8000), "
                                              "but its object is no light (identity 00000000)"));
    capture.clear();
    OBJ_cl_GameObject* o = load(0x11);
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(o->m_pstExtended && o->m_pstExtended->pstLight);
    const LIG_st_Light* l = o->m_pstExtended->pstLight;
    EXPECT_EQ(l->m_ucKind, 2);
    EXPECT_EQ(l->m_uwFlags, 0x41);
    EXPECT_FLOAT_EQ(l->m_fNear, 2.0f);
    EXPECT_FLOAT_EQ(l->m_fFar, 2.005f);
    EXPECT_EQ(o->m_uwStatus & 0x8000, 0x8000);
    EXPECT_TRUE(capture.lines(DBG_k_Error).empty());
}

// A status with the run-time bit (one flipped byte of the status word): the
// object is read as written, but the world takes it for one the AI made and
// its reset removes it, so the record is named as it is read.
TEST_F(ObjectLoaderTest, ARecordWithTheRunTimeStatusIsNamed) {
    objwrite::GameObject plain;
    plain.status = OBJ_k_St_AlwaysActive | OBJ_k_St_BoxFromContent;
    objwrite::GameObject flipped;
    flipped.status = 0x007F;
    ASSERT_TRUE(open({objwrite::entry(0x40, plain), objwrite::entry(0x41, flipped)}));
    kit::DbgCapture capture;
    EXPECT_NE(load(0x40), nullptr);
    EXPECT_TRUE(capture.lines(DBG_k_Error).empty());
    OBJ_cl_GameObject* o = load(0x41);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_uwStatus & OBJ_k_St_CreatedForAI, OBJ_k_St_CreatedForAI);
    ASSERT_EQ(capture.lines(DBG_k_Error).size(), 1u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "Game object 00000041: the record's status 007F marks an object made "
                                              "at run time by the AI"))
        << capture.lines(DBG_k_Error)[0];
}

// A key count one too high takes the first data word as a key and shifts
// every field after it: the object is made from what the fields now say,
// and the bytes and keys its sections leave unread name the record.
TEST_F(ObjectLoaderTest, ARecordWithBytesLeftAfterItsSectionsIsNamed) {
    objwrite::GameObject g;
    g.identity = 0x1;   // a position at the origin
    bigbuild::Entry shifted = objwrite::entry(0x30, g);
    shifted.keys.push_back(0);   // the exclusion mask's word
    shifted.payload.erase(shifted.payload.begin(), shifted.payload.begin() + 4);
    ASSERT_TRUE(open({objwrite::entry(0x31, g), shifted}));
    kit::DbgCapture capture;
    EXPECT_NE(load(0x31), nullptr);
    EXPECT_TRUE(capture.lines(DBG_k_Error).empty()) << "the record as written reads whole";
    EXPECT_NE(load(0x30), nullptr);
    ASSERT_EQ(capture.lines(DBG_k_Error).size(), 1u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "key 00000030 (type 0x1C2F): the record does not read as it was "
                                              "written: 8 payload bytes and 1 keys are left unread"))
        << capture.lines(DBG_k_Error)[0];
}

TEST_F(ObjectLoaderTest, StandaloneObjectReadsItsSections) {
    const objwrite::GameObject g = RichObject();
    ASSERT_TRUE(open({objwrite::entry(0x20, g)}));
    OBJ_cl_GameObject* o = load(0x20);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_ulBigfileKey, 0x20u);
    EXPECT_EQ(o->m_ucAnimationFlags, 0x02);
    EXPECT_EQ(o->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate, 0);
    EXPECT_EQ(OBJ_fn_pstMatrix(o)->T.x, 3.0f);
    EXPECT_EQ(OBJ_fn_pstInitialMatrix(o)->T.z, 5.0f);
    // No joint set and no sound data in the bigfile: both bits go.
    EXPECT_EQ(o->m_ulIdentity & OBJ_k_Id_ShapeSet, 0u);
    EXPECT_EQ(o->m_pstDynamics, nullptr);
    // The box is made relative to the initial position.
    EXPECT_FLOAT_EQ(o->m_pstBoundingVolume->stLocalBox.stMin.x, -4.0f);
    EXPECT_FLOAT_EQ(o->m_pstBoundingVolume->stLocalBox.stMax.z, -4.0f);
    EXPECT_EQ(o->m_ulIdentity & 0x20000200u, 0x20000200u);
    const OBJ_st_Extended* e = o->m_pstExtended;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pstGameStruct->auwValues[2], 3);
    EXPECT_EQ(e->pstNavObject->m_ulLoadedFlags, 0x123u);
    EXPECT_EQ(e->pstNavObject->m_fValue, 2.5f);
    EXPECT_EQ(e->pstNavObject->m_uwTypeMask, 4);
    EXPECT_EQ(e->pstNavObject->m_ucByte, 12);
    EXPECT_EQ(e->ucSpawner, 7);
    EXPECT_EQ(e->ucSpawner2, 9);
    ASSERT_NE(e->pstSequenceList, nullptr);
    EXPECT_EQ(OBJ_fn_ulGetSequenceCount(e->pstSequenceList), 2u);
    EXPECT_EQ(o->m_ucStateFlags, 0x08);
    EXPECT_NE(o->m_ulIdentity & OBJ_k_Id_EffectSet, 0u);
    ASSERT_NE(e->pstLinkedObjects, nullptr);
    EXPECT_EQ(e->pstLinkedObjects->uwObjectCount, 0);
    // Without template switches the object has no world entry.
    EXPECT_EQ(WOR_fn_poFindWorldEntry(o), nullptr);
}

TEST_F(ObjectLoaderTest, InstanceSkipsWhatItsTemplateSupplies) {
    TemplatesOn();
    objwrite::GameObject tmpl = RichObject();
    objwrite::GameObject inst = RichObject();
    inst.templateKey = 0x30;
    inst.instance = true;
    inst.variantIndex = 3;          // the sentinel at the end of the record
    inst.variantCount = 5;
    const aiwrite::Record r = objwrite::write(inst);
    ASSERT_TRUE(open({objwrite::entry(0x30, tmpl), RawEntry(0x31, r, r.body.size(), r.keys.size()),
                      RawEntry(0x32, r, r.body.size() - 1, r.keys.size()),
                      RawEntry(0x33, r, r.body.size(), r.keys.size() - 1)}));
    OBJ_cl_GameObject* t = load(0x30);
    ASSERT_NE(t, nullptr);
    const uint16_t templateReferences = t->m_uwReferenceCount;

    OBJ_cl_GameObject* o = load(0x31);
    ASSERT_NE(o, nullptr);
    EXPECT_NE(o->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate, 0);
    // None of the standalone-only components.
    EXPECT_EQ(o->m_ulIdentity & ~OBJ_k_InstanceIdentityMask & ~OBJ_k_Id_Extended, 0u);
    EXPECT_EQ(o->m_pstVisual, nullptr);
    if (OBJ_st_Extended* e = o->m_pstExtended) {
        EXPECT_EQ(e->pstAnimation, nullptr);
        EXPECT_EQ(e->pstNavObject, nullptr);
        EXPECT_EQ(e->pstSequenceList, nullptr);
        EXPECT_EQ(e->pstGameStruct, nullptr);
    }
    // The link entry holds the instance and its template; the template's
    // world entry serves the instance.
    ASSERT_EQ(WOR_g_stTemplateTable.stLinks.m_ulCount, 1u);
    const WOR_st_ObjectLink* link = BAS_fn_pGetData(&WOR_g_stTemplateTable.stLinks)[0];
    EXPECT_EQ(link->poChild, o);
    EXPECT_EQ(link->poParent, t);
    EXPECT_EQ(t->m_uwReferenceCount, templateReferences + 1);   // the link (the world entry was there)
    EXPECT_NE(WOR_fn_poFindWorldEntry(t), nullptr);
    EXPECT_EQ(WOR_fn_poFindWorldEntry(o), nullptr);
    // The variant pair after every skip lands where it was written.
    EXPECT_EQ(link->ucVariant, 3);
    EXPECT_EQ(link->ucCount, 5);

    // One data byte or one key fewer, and the record no longer holds its
    // sections: every skip takes exactly what was written for it.
    kit::DbgCapture capture;
    EXPECT_EQ(load(0x32), nullptr);
    EXPECT_EQ(load(0x33), nullptr);
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 2u);
    EXPECT_EQ(WOR_g_stTemplateTable.stLinks.m_ulCount, 1u);
}

TEST_F(ObjectLoaderTest, TemplateNotLoadedMakesAStandaloneObject) {
    TemplatesOn();
    objwrite::GameObject g = RichObject();
    g.templateKey = 0x999;   // not in the bigfile
    ASSERT_TRUE(open({objwrite::entry(0x40, g)}));
    OBJ_cl_GameObject* o = load(0x40);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate, 0);
    ASSERT_NE(o->m_pstExtended, nullptr);
    EXPECT_NE(o->m_pstExtended->pstNavObject, nullptr);
    WOR_st_WorldEntry* own = WOR_fn_poFindWorldEntry(o);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->ucVariant, 1);
    EXPECT_EQ(own->ucCount, 1);
}

TEST_F(ObjectLoaderTest, EmbeddedJointSetOfAnObjectWithoutTemplate) {
    objwrite::GameObject g;
    g.identity = 0x80 | 0x2;
    g.kind = 0xE0;
    g.dynamicsKey = objwrite::kAbsent;
    // One configuration of six bodies (16 bytes each), no part, no joint.
    g.embeddedDynamics = {1, 6, 0, 0, 0};
    g.embeddedDynamics.resize(g.embeddedDynamics.size() + 6 * 16, 0);
    const aiwrite::Record r = objwrite::write(g);
    objwrite::GameObject other = g;
    other.kind = 0x10;             // not a kind that embeds its joint set
    ASSERT_TRUE(open({objwrite::entry(0x50, g), RawEntry(0x51, r, r.body.size() - 2, r.keys.size()),
                      objwrite::entry(0x52, other)}));
    OBJ_cl_GameObject* o = load(0x50);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->m_pstDynamics, nullptr);
    EXPECT_NE(o->m_ulIdentity & OBJ_k_Id_Dynamics, 0u);
    ASSERT_EQ(o->m_pstDynamics->m_pstModel->m_ucConfigCount, 1);
    EXPECT_EQ(o->m_pstDynamics->m_pstModel->m_pstConfigs[0].m_ucBodyCount, 6);
    EXPECT_EQ(o->m_pstDynamics->m_pstModel->m_uwReferenceCount, 1);
    kit::DbgCapture capture;
    EXPECT_EQ(load(0x51), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "cut short"));
    OBJ_cl_GameObject* p = load(0x52);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_pstDynamics, nullptr);
}

// Record flag 0x100000: the local environment follows the embedded records
// as a version-2 record (its key in the key list). An instance, which has no
// such component, steps over exactly the same bytes and key.
TEST_F(ObjectLoaderTest, LocalEnvironmentIsReadLastWithItsKey) {
    TemplatesOn();
    objwrite::GameObject g;
    g.identity = 0x100000 | 0x2;
    g.environment[0] = 0x01;                                          // flags: fog kind 1, no version byte
    const uint32_t fogColour = 0x11223344u;
    std::memcpy(&g.environment[1], &fogColour, 4);
    const float red = 0.5f;
    std::memcpy(&g.environment[29], &red, 4);                         // first colour slot
    g.environmentKey = 0x4444;
    objwrite::GameObject inst = g;
    inst.templateKey = 0x60;
    inst.instance = true;
    const aiwrite::Record r = objwrite::write(inst);
    ASSERT_TRUE(open({objwrite::entry(0x60, g), RawEntry(0x61, r, r.body.size(), r.keys.size()),
                      RawEntry(0x62, r, r.body.size() - 1, r.keys.size()),
                      RawEntry(0x63, r, r.body.size(), r.keys.size() - 1)}));
    OBJ_cl_GameObject* o = load(0x60);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->m_ulIdentity & OBJ_k_Id_LocalEnvironment, 0u);
    const WOR_st_EnvironmentHolder* env = o->m_pstExtended->pstLocalEnvironment;
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->m_ulKey, 0x4444u);
    EXPECT_EQ(env->m_pstEnvironment->ulFogColour, fogColour);
    EXPECT_EQ(env->m_pstEnvironment->ucFogFlags, 1u);
    EXPECT_FLOAT_EQ(env->m_pstEnvironment->stAmbient.m_aafColors[0][0], 0.5f);

    OBJ_cl_GameObject* i = load(0x61);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->m_ulIdentity & OBJ_k_Id_LocalEnvironment, 0u);
    kit::DbgCapture capture;
    EXPECT_EQ(load(0x62), nullptr);
    EXPECT_EQ(load(0x63), nullptr);
}

// The dynamics key of a record names a joint set or a dynamics zone; any
// other record, or none, leaves the object without dynamics.
TEST_F(ObjectLoaderTest, ADynamicsKeyGivesAJointSetOrAZoneReference) {
    LOA_fn_lRegisterLoader(PHY_k_JointSetType, PHY_fn_pLoadJointSetDefinition);
    LOA_fn_lRegisterLoader(PHY_k_DynamicsZoneType, PHY_fn_pLoadDynamicsZone);
    const bigbuild::Entry set = dynwrite::jointSetEntry(0x70, {dynwrite::freeBody(), dynwrite::freeBody()});
    const bigbuild::Entry zone = ffwrite::zoneEntry(0x71, {PHY_k_ForceUniform, {0, 0}, 1.0f, 4.0f, {}, {objwrite::kNoKey}});
    const struct {
        uint32_t key;
        int kind;   // -1: no dynamics
    } cases[] = {{0x70, PHY_k_DynamicsRigid}, {0x71, PHY_k_DynamicsSecond}, {0x72, -1}, {0x7F, -1}, {objwrite::kNoKey, -1}};
    std::vector<bigbuild::Entry> entries = {set, zone};
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        objwrite::GameObject g;
        g.identity = 0x80 | 0x2;
        g.dynamicsKey = cases[i].key;
        entries.push_back(objwrite::entry(0x72 + i, g));   // 0x72 is a game object: not a dynamics record
    }
    ASSERT_TRUE(open(entries));
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        OBJ_cl_GameObject* o = load(0x72 + i);
        ASSERT_NE(o, nullptr);
        if (cases[i].kind < 0) {
            EXPECT_EQ(o->m_pstDynamics, nullptr);
            EXPECT_EQ(o->m_ulIdentity & OBJ_k_Id_Dynamics, 0u);
            continue;
        }
        ASSERT_NE(o->m_pstDynamics, nullptr);
        EXPECT_NE(o->m_ulIdentity & OBJ_k_Id_Dynamics, 0u);
        EXPECT_EQ(o->m_pstDynamics->m_ucKind, cases[i].kind);
        if (cases[i].kind == PHY_k_DynamicsRigid) {
            ASSERT_NE(o->m_pstDynamics->m_pstModel, nullptr);
            EXPECT_EQ(o->m_pstDynamics->m_pstModel->m_ucConfigCount, 2);
            EXPECT_EQ(o->m_pstDynamics->m_pstModel->m_uwReferenceCount, 1);
        } else {
            ASSERT_NE(o->m_pstDynamics->m_pstZone, nullptr);
            EXPECT_EQ(PHY_fn_fGetForceStrength(o->m_pstDynamics->m_pstZone), 4.0f);
            EXPECT_EQ(o->m_pstDynamics->m_pstZone->m_uwReferenceCount, 1);
            // A copy of the object refers to the same zone.
            OBJ_cl_GameObject* copy = OBJ_fn_poAllocGameObject();
            OBJ_fn_vCopyGameObject(copy, o);
            ASSERT_NE(copy->m_pstDynamics, nullptr);
            EXPECT_EQ(copy->m_pstDynamics->m_ucKind, PHY_k_DynamicsSecond);
            EXPECT_EQ(copy->m_pstDynamics->m_pstZone, o->m_pstDynamics->m_pstZone);
            EXPECT_EQ(o->m_pstDynamics->m_pstZone->m_uwReferenceCount, 2);
            copy->m_uwReferenceCount = 1;
            OBJ_fn_vReleaseGameObject(copy, 0);
            EXPECT_EQ(o->m_pstDynamics->m_pstZone->m_uwReferenceCount, 1);
        }
    }
}

TEST_F(ObjectLoaderTest, VisualPositionOnlyFlagFollowsTheTransform) {
    objwrite::GameObject position;
    position.identity = 0x8 | 0x1;
    position.position = {1.0f, 2.0f, 3.0f};
    objwrite::GameObject matrix;
    matrix.identity = 0x8 | 0x2;
    ASSERT_TRUE(open({objwrite::entry(0x60, position), objwrite::entry(0x61, matrix)}));
    OBJ_cl_GameObject* a = load(0x60);
    OBJ_cl_GameObject* b = load(0x61);
    ASSERT_TRUE(a && a->m_pstVisual && b && b->m_pstVisual);
    EXPECT_NE(a->m_pstVisual->m_ulFlags & GFX_k_VisualPositionOnly, 0u);
    EXPECT_EQ(a->m_pstVisual->m_pvTransform, a->m_pvTransform);
    EXPECT_EQ(OBJ_fn_pstPositionVector(a)->y, 2.0f);
    EXPECT_EQ(b->m_pstVisual->m_ulFlags & GFX_k_VisualPositionOnly, 0u);
}

TEST_F(ObjectLoaderTest, RecordCutAtEveryLengthGivesNothing) {
    TemplatesOn();
    objwrite::GameObject g = RichObject();
    g.identity |= 0x1000;
    aiwrite::Instance ai;
    ai.slotCount = 1;
    ai.trackMask = 0x3;
    ai.tracks = {{0, 1}, {0, 2}};
    ai.modelKeys = {0x4444};
    g.ai = aiwrite::writeInstance(ai);
    const aiwrite::Record r = objwrite::write(g);
    std::vector<bigbuild::Entry> entries;
    uint32_t key = 0x1000 + 1;   // 0x1000 is the table of alternative locations
    for (size_t n = 1; n < r.body.size(); ++n) entries.push_back(RawEntry(key++, r, n, r.keys.size()));
    for (size_t k = 0; k < r.keys.size(); ++k) entries.push_back(RawEntry(key++, r, r.body.size(), k));
    ASSERT_TRUE(open(entries));
    kit::DbgCapture capture;
    for (uint32_t k = 0x1001; k < key; ++k) {
        capture.clear();
        EXPECT_EQ(load(k), nullptr) << "entry " << std::hex << k;
        EXPECT_FALSE(capture.lines(DBG_k_Error).empty()) << "entry " << std::hex << k;
        EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
        EXPECT_EQ(WOR_g_stTemplateTable.stEntries.m_ulCount, 0u);
    }
    char message[256];
    EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof message)) << message;
}

// A record whose earlier sections asked for records still on their way (its
// template, its joint set) and whose later section is cut short: the object
// goes with its link and world entry, what it asked for is never delivered
// into it, and the record's error names the section. The whole record reads
// as before.
TEST_F(ObjectLoaderTest, ALaterSectionCutShortTakesBackWhatEarlierOnesAskedFor) {
    TemplatesOn();
    LOA_fn_lRegisterLoader(PHY_k_JointSetType, PHY_fn_pLoadJointSetDefinition);
    objwrite::GameObject tmpl;
    objwrite::GameObject g;
    g.identity = 0x80 | 0x2;
    g.templateKey = 0x80;
    g.dynamicsKey = 0x81;
    const aiwrite::Record r = objwrite::write(g);
    ASSERT_FALSE(r.keys.empty());
    ASSERT_TRUE(open({objwrite::entry(0x80, tmpl), dynwrite::jointSetEntry(0x81, {dynwrite::freeBody()}),
                      RawEntry(0x82, r, r.body.size() - 1, r.keys.size()),
                      RawEntry(0x83, r, r.body.size(), r.keys.size() - 1), objwrite::entry(0x84, g)}));
    const struct {
        uint32_t key;
        const char* section;
    } cut[] = {{0x82, "in its state flags section"}, {0x83, "in its kind key section"}};
    kit::DbgCapture capture;
    for (const auto& c : cut) {
        SCOPED_TRACE(c.section);
        capture.clear();
        EXPECT_EQ(load(c.key), nullptr);
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.section));
        EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
        EXPECT_EQ(WOR_g_stTemplateTable.stLinks.m_ulCount, 0u);
        EXPECT_EQ(WOR_g_stTemplateTable.stEntries.m_ulCount, 0u);
        // Withdrawn: neither the template nor the joint set was built for it.
        EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, 0x80)].m_pvAddress, nullptr);
        EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, 0x81)].m_pvAddress, nullptr);
        EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 0u);
    }
    char message[256];
    EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof message)) << message;

    // The whole record: its template came later, so it reads as a standalone
    // object whose link is filled when the template arrives.
    OBJ_cl_GameObject* o = load(0x84);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->m_pstDynamics, nullptr);
    ASSERT_NE(o->m_pstDynamics->m_pstModel, nullptr);
    EXPECT_EQ(o->m_pstDynamics->m_pstModel->m_uwReferenceCount, 1);
    ASSERT_EQ(WOR_g_stTemplateTable.stLinks.m_ulCount, 1u);
    const WOR_st_ObjectLink* link = BAS_fn_pGetData(&WOR_g_stTemplateTable.stLinks)[0];
    EXPECT_EQ(link->poChild, o);
    ASSERT_NE(link->poParent, nullptr);
    EXPECT_EQ(link->poParent->m_uwReferenceCount, 2);   // the link and the template's own world entry
    EXPECT_NE(WOR_fn_poFindWorldEntry(o), nullptr);
    EXPECT_EQ(o->m_ucRuntimeFlags & OBJ_k_Rt_PendingTemplate, 0);
}

TEST_F(ObjectLoaderTest, AIInstanceOrNoAIFlag) {
    objwrite::GameObject with;
    with.identity = 0x1000 | 0x2;
    aiwrite::Instance ai;
    ai.slotCount = 1;
    ai.trackMask = 0x1;
    ai.tracks = {{0, 0}};
    ai.modelKeys = {0x4444};   // not in the bigfile: the slot is dropped, the instance stays
    with.ai = aiwrite::writeInstance(ai);
    objwrite::GameObject damaged = with;
    aiwrite::Instance bad;
    bad.slotCount = 9;         // more model slots than an instance has
    damaged.ai = aiwrite::writeInstance(bad);
    damaged.kind = 4;
    ASSERT_TRUE(open({objwrite::entry(0x70, with), objwrite::entry(0x71, damaged)}));
    OBJ_cl_GameObject* a = load(0x70);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->m_ulIdentity & OBJ_k_Id_AIInstance, 0u);
    EXPECT_NE(a->m_pstAIInstance, nullptr);
    kit::DbgCapture capture;
    OBJ_cl_GameObject* b = load(0x71);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_ulIdentity & OBJ_k_Id_AIInstance, 0u);
    EXPECT_EQ(b->m_pstAIInstance, nullptr);
    EXPECT_EQ(b->m_ucKind, 4);   // the sections after the AI still read in place
    EXPECT_TRUE(capture.contains(DBG_k_Error, "AI"));
}

TEST_F(ObjectLoaderTest, AnAIModelKeyNamingAGameObjectDropsItsSlot) {
    objwrite::GameObject plain;
    plain.identity = 0x2;
    objwrite::GameObject wrong;
    wrong.identity = 0x1000 | 0x2;
    aiwrite::Instance ai;
    ai.slotCount = 1;
    ai.trackMask = 0x1;
    ai.tracks = {{0, 0}};
    ai.modelKeys = {0x70};   // a game object, not an AI model
    wrong.ai = aiwrite::writeInstance(ai);
    ASSERT_TRUE(open({objwrite::entry(0x70, plain), objwrite::entry(0x72, wrong)}));
    OBJ_cl_GameObject* target = load(0x70);
    ASSERT_NE(target, nullptr);
    const uint16_t references = target->m_uwReferenceCount;
    kit::DbgCapture capture;
    OBJ_cl_GameObject* o = load(0x72);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not an AI model"));
    ASSERT_NE(o->m_pstAIInstance, nullptr);
    EXPECT_EQ(o->m_pstAIInstance->m_ucModelSlotCount, 0);
    EXPECT_EQ(o->m_pstAIInstance->m_uwUsedTracks, 0);
    EXPECT_EQ(target->m_uwReferenceCount, references) << "the game object was not taken as a model";
}

TEST_F(ObjectLoaderTest, ModuleStartBindsItsTypesOnce) {
    EXPECT_EQ(LOA_fn_pfnFindLoader(LOA_g_pstLoader, OBJ_k_GameObjectType), &OBJ_fn_pLoadGameObjectRecord);
    EXPECT_EQ(LOA_fn_pfnFindLoader(LOA_g_pstLoader, OBJ_k_MaskedObjectListType), &OBJ_fn_pLoadMaskedObjectList);
    EXPECT_EQ(LOA_fn_pfnFindLoader(LOA_g_pstLoader, OBJ_k_EmptyRecordType), &OBJ_fn_pLoadNothing);
    const uint32_t registered = LOA_g_pstLoader->m_ulRegisteredCount;
    OBJ_fn_vStartModule();   // a second start (engine restart)
    EXPECT_EQ(LOA_g_pstLoader->m_ulRegisteredCount, registered);
}

TEST_F(ObjectLoaderTest, EmptyRecordTypeLoadsToNothing) {
    bigbuild::Entry e;
    e.key = 0x80;
    e.type = OBJ_k_EmptyRecordType;
    e.payload = {1, 2, 3, 4};
    objwrite::GameObject g;
    ASSERT_TRUE(open({e, objwrite::entry(0x81, g)}));
    void* record = reinterpret_cast<void*>(1);
    LOA_fn_bRequestLoad(0x80, 0, 0, &record);
    LOA_fn_vFlush();
    EXPECT_EQ(record, nullptr);
    // Loaded objects are handed over at once: that is how templates are found.
    ASSERT_NE(load(0x81), nullptr);
    void* again = nullptr;
    EXPECT_TRUE(LOA_fn_bRequestLoad(0x81, 0, 0, &again));
    EXPECT_EQ(again, m_loaded.back());
}

TEST_F(ObjectLoaderTest, VisualVariantsOfAnObjectsOwnWorldEntry) {
    TemplatesOn();
    objwrite::GameObject g;
    g.identity = 0x8 | 0x20 | 0x2;
    g.variantIndex = 2;
    g.variantCount = 0x83;   // three variants, and a second array
    g.variantKeys = {0x9001, 0x9002};
    g.secondVariantKeys = {0x9003, 0x9004};
    objwrite::GameObject noSecond = g;
    noSecond.identity = 0x8 | 0x2;   // without record flag 0x20 the second array is not read
    noSecond.secondVariantKeys.clear();
    ASSERT_TRUE(open({objwrite::entry(0xA0, g), objwrite::entry(0xA1, noSecond)}));
    OBJ_cl_GameObject* o = load(0xA0);
    ASSERT_NE(o, nullptr);
    const WOR_st_WorldEntry* e = WOR_fn_poFindWorldEntry(o);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ucVariant, 2);
    EXPECT_EQ(e->ucCount, 0x83);
    EXPECT_EQ(e->ucSlotCount, 2);
    ASSERT_NE(e->ppvVariants, nullptr);
    EXPECT_EQ(e->ppvVariants[0], nullptr);   // keys the bigfile does not hold stay null
    EXPECT_EQ(e->ucSecondArray, 1);
    OBJ_cl_GameObject* p = load(0xA1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(WOR_fn_poFindWorldEntry(p)->ucSecondArray, 0);
}

TEST_F(ObjectLoaderTest, SequenceListTakesOnlySequenceRecords) {
    objwrite::GameObject plain;
    objwrite::GameObject g;
    g.identity = 0x2000;
    g.sequenceKeys = {0xB0, 0xFFFFFFFFu};   // a game object, and no key
    ASSERT_TRUE(open({objwrite::entry(0xB0, plain), objwrite::entry(0xB1, g)}));
    OBJ_cl_GameObject* other = load(0xB0);
    ASSERT_NE(other, nullptr);
    const uint16_t references = other->m_uwReferenceCount;
    kit::DbgCapture capture;
    OBJ_cl_GameObject* o = load(0xB1);
    ASSERT_NE(o, nullptr);
    const OBJ_st_SequenceList* list = o->m_pstExtended->pstSequenceList;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(OBJ_fn_ulGetSequenceCount(list), 2u);
    EXPECT_EQ(OBJ_fn_pstGetSequence(list, 0), nullptr);
    EXPECT_EQ(other->m_uwReferenceCount, references);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "no sequence"));
}

// The key of a network element names the navshape the object stands for; a
// key of another record is refused and the object becomes an ordinary one.
TEST_F(ObjectLoaderTest, ANetworkElementKeyNamingNoNavshapeIsRefused) {
    objwrite::GameObject plain;
    objwrite::GameObject element;
    element.identity = 0x40;
    element.kind = OBJ_k_Kind_NetworkElement;
    element.kindKey = 0xC0;   // a game object, not a navshape
    ASSERT_TRUE(open({objwrite::entry(0xC0, plain), objwrite::entry(0xC1, element)}));
    ASSERT_NE(load(0xC0), nullptr);
    kit::DbgCapture capture;
    OBJ_cl_GameObject* o = load(0xC1);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type 0x5C39"));
    EXPECT_EQ(o->m_ucKind, OBJ_k_Kind_Ordinary);
    ASSERT_NE(o->m_pstExtended, nullptr);
    EXPECT_EQ(o->m_pstExtended->pstNetworkElement, nullptr);
}

TEST_F(ObjectLoaderTest, WorldGivesTheKeyIdAndTheBoxOrigin) {
    objwrite::GameObject g;
    g.identity = 0x1 | 0x4 | 0x200 | 0x20000000;
    g.position = {3.0f, 4.0f, 5.0f};
    ASSERT_TRUE(open({objwrite::entry(0xE0, g)}));
    // Only the world's key and origin are read here.
    auto* world = static_cast<WOR_cl_World*>(std::calloc(1, sizeof(WOR_cl_World)));
    world->m_ulKey = 0x7E57;
    world->m_stWorldOffset = {1.0f, 1.0f, 1.0f};
    void* record = nullptr;
    LOA_fn_bRequestLoad(0xE0, LOA_k_AddReference, reinterpret_cast<uintptr_t>(world), &record);
    LOA_fn_vFlush();
    auto* o = static_cast<OBJ_cl_GameObject*>(record);
    ASSERT_NE(o, nullptr);
    m_loaded.push_back(o);
    EXPECT_EQ(o->m_ucWorldId, OBJ_fn_ucGetKeyId(o, 0x7E57));
    EXPECT_FLOAT_EQ(o->m_pstBoundingVolume->stLocalBox.stMin.x, -3.0f);
    EXPECT_FLOAT_EQ(o->m_pstBoundingVolume->stLocalBox.stMax.z, -3.0f);
    EXPECT_FLOAT_EQ(OBJ_fn_pstInitialPositionVector(o)->z, 5.0f);
    std::free(world);
}

// ---- World-masked object lists --------------------------------------------------------

namespace {

uint32_t g_worldMask[8];
const uint32_t* TestWorldMask() { return g_worldMask; }

objwrite::MaskedElement Element(uint32_t key, uint32_t word, uint32_t bits) {
    objwrite::MaskedElement e;
    e.key = key;
    e.mask[word] = bits;
    return e;
}

class MaskedListTest : public ObjectLoaderTest {
protected:
    void SetUp() override {
        ObjectLoaderTest::SetUp();
        for (uint32_t& w : g_worldMask) w = 0xFFFFFFFFu;
        OBJ_g_stWorldServices.m_pfnWorldMask = &TestWorldMask;
    }
    void TearDown() override {
        OBJ_g_stWorldServices.m_pfnWorldMask = OBJ_k_stDefaultWorldServices.m_pfnWorldMask;
        ObjectLoaderTest::TearDown();
    }
    OBJ_st_MaskedObjectList* loadList(uint32_t key) {
        void* record = nullptr;
        LOA_fn_bRequestLoad(key, LOA_k_AddReference, 0, &record);
        LOA_fn_vFlush();
        return static_cast<OBJ_st_MaskedObjectList*>(record);
    }
    // Three objects, 0xC1 to 0xC3, and a list of them.
    bool openWithList(const std::vector<objwrite::MaskedElement>& elements, uint32_t maskBytes = 32) {
        objwrite::GameObject g;
        return open({objwrite::entry(0xC1, g), objwrite::entry(0xC2, g), objwrite::entry(0xC3, g),
                     objwrite::maskedListEntry(0xC0, elements, 0x1234, maskBytes)});
    }
};

}  // namespace

TEST_F(MaskedListTest, ElementsLoadWhereTheirMaskMeetsTheWorldMask) {
    ASSERT_TRUE(openWithList({Element(0xC1, 0, 0x1), Element(0xC2, 7, 0x80000000u), Element(0xC3, 3, 0),
                              Element(0xFFFFFFFFu, 0, 0xFFFFFFFFu)}));
    OBJ_st_MaskedObjectList* l = loadList(0xC0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->uwCount, 4);
    EXPECT_EQ(l->uwValue, 0x1234);
    EXPECT_NE(l->apoObjects[0], nullptr);
    EXPECT_NE(l->apoObjects[1], nullptr);
    EXPECT_EQ(l->apoObjects[2], nullptr);   // an all-zero mask is never loaded
    EXPECT_EQ(l->apoObjects[3], nullptr);   // no key
    EXPECT_EQ(OBJ_fn_ulCountLoadedMaskedObjects(l), 2u);
    EXPECT_EQ(l->aulRequested[0], 0x3u);

    // The world mask loses the first element's bit, then gets it back.
    g_worldMask[0] = 0;
    OBJ_fn_vUpdateMaskedObjectList(l);
    EXPECT_EQ(l->apoObjects[0], nullptr);
    EXPECT_EQ(l->aulRequested[0], 0x2u);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 1u);
    g_worldMask[0] = 1;
    OBJ_fn_vUpdateMaskedObjectList(l);
    LOA_fn_vFlush();
    EXPECT_NE(l->apoObjects[0], nullptr);
    EXPECT_EQ(l->aulRequested[0], 0x3u);

    OBJ_fn_vReleaseMaskedObjectList(l);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
}

TEST_F(MaskedListTest, ShortMasksCountsAndDamage) {
    // A mask of 16 bytes leaves words 4 to 7 all ones.
    ASSERT_TRUE(openWithList({Element(0xC1, 0, 0), Element(0xC2, 0, 0)}, 16));
    for (uint32_t& w : g_worldMask) w = 0;
    g_worldMask[6] = 0x10;
    OBJ_st_MaskedObjectList* l = loadList(0xC0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->aaulMasks[0][3], 0u);
    EXPECT_EQ(l->aaulMasks[0][4], 0xFFFFFFFFu);
    EXPECT_EQ(OBJ_fn_ulCountLoadedMaskedObjects(l), 2u);
    OBJ_fn_vReleaseMaskedObjectList(l);
}

TEST_F(MaskedListTest, RefusedRecords) {
    std::vector<objwrite::MaskedElement> many(129, Element(0xC1, 0, 1));
    // Three keys for one element: the masks would need 8 bytes each, none are there.
    bigbuild::Entry cut = objwrite::maskedListEntry(0xD2, {Element(0xC1, 0, 1)});
    cut.keys = {0xC1, 0xC2, 0xC3};
    cut.payload.resize(4);
    bigbuild::Entry noKeys = objwrite::maskedListEntry(0xD3, {Element(0xC1, 0, 1)});
    noKeys.keys.clear();
    ASSERT_TRUE(open({objwrite::maskedListEntry(0xD0, {}), objwrite::maskedListEntry(0xD1, many), cut, noKeys}));
    kit::DbgCapture capture;
    EXPECT_EQ(loadList(0xD0), nullptr);
    EXPECT_TRUE(capture.lines(DBG_k_Error).empty());   // no elements: no list, nothing wrong
    for (uint32_t key : {0xD1u, 0xD2u, 0xD3u}) {
        capture.clear();
        EXPECT_EQ(loadList(key), nullptr) << std::hex << key;
        EXPECT_FALSE(capture.lines(DBG_k_Error).empty()) << std::hex << key;
    }
}

TEST_F(MaskedListTest, ReleasedWhileItsObjectsAreOnTheirWay) {
    // Objects far from the list, so that their reads are not served from
    // what reading the list brought in.
    objwrite::GameObject g;
    bigbuild::Entry a = objwrite::entry(0xC1, g);
    bigbuild::Entry b = objwrite::entry(0xC2, g);
    a.gapBefore = b.gapBefore = 1u << 20;
    ASSERT_TRUE(open({objwrite::maskedListEntry(0xC0, {Element(0xC1, 0, 1), Element(0xC2, 0, 1)}), a, b}));
    for (uint32_t& w : g_worldMask) w = 0;
    OBJ_st_MaskedObjectList* l = loadList(0xC0);
    ASSERT_NE(l, nullptr);
    ++l->uwReferenceCount;                // a second holder
    EXPECT_EQ(l->aulRequested[0], 0u);
    g_worldMask[0] = 1;
    OBJ_fn_vUpdateMaskedObjectList(l);    // both requested, their reads queued
    EXPECT_EQ(l->uwInFlight, 2);
    OBJ_fn_vReleaseMaskedObjectList(l);
    OBJ_fn_vReleaseMaskedObjectList(l);   // the last release comes before they land
    LOA_fn_vFlush();                      // they land, go at once, and the list is freed
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
}
