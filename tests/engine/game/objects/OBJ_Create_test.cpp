// Objects made at run time: the spawned-text list (first entry of an id,
// last entry moved in, objects taken out of the world and released, entries
// whose object is gone), run-time objects, the preparation of a deletion,
// and the list's relocation under a compaction.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/game/objects/detail/OBJ_Create.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Services.h"
#include "engine/game/objects/detail/OBJ_Transform.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "platform/physx/physx_api.h"
#include "platform/physx/physx_testing.h"
#include "tests/kit/AIKit.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/ServiceKit.h"

namespace {

// Fed by the removal callbacks in call order. It is a global because the service callbacks are
// captureless lambdas turned into plain function pointers, so they can reach only static storage.
// The pointers are compared by address and never followed, as the objects may be dead by then.
std::vector<OBJ_cl_GameObject*> g_objcreateRemoved;
// Points at the fixture's worldStandIn integer, so it is good only as an identity: the tests
// compare it and pass it on, and nothing may read it as a world.
WOR_cl_World* g_pstObjCreateWorld;

// Each test starts with an empty object table, extended pool and spawned-text list. Tests that
// need text, physics or AI set those up themselves and take them down before they end.
class SpawnedTexts : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        OBJ_fn_vCreateSpawnedTextList();
        g_objcreateRemoved.clear();
        g_pstObjCreateWorld = reinterpret_cast<WOR_cl_World*>(&worldStandIn);
    }
    // Closes in the reverse order of SetUp, so the list goes while the table holding its objects
    // still exists.
    void TearDown() override {
        OBJ_fn_vFreeSpawnedTextList();
        EXPECT_EQ(OBJ_g_pstSpawnedTexts, nullptr);
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
    }
    // An object with one reference, as a spawned text holds it.
    static OBJ_cl_GameObject* text() {
        // The count is written directly, so one OBJ_fn_vReleaseGameObject call is enough to end
        // the object. The tests rely on this both for cleaning up and for proving who gave a
        // reference back.
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        o->m_uwReferenceCount = 1;
        return o;
    }
    // With false, the current-world callback keeps its empty initial value, which is how the code
    // under test is told that there is no world. The removal callback is set in both cases, so an
    // unwanted call still shows up in g_objcreateRemoved.
    static OBJ_st_WorldServices worldServices(bool withWorld) {
        OBJ_st_WorldServices s{};
        if (withWorld) s.m_pfnCurrentWorld = [] { return g_pstObjCreateWorld; };
        // Only records the object and gives no reference back. An object that dies after this call
        // was therefore released by the list itself.
        s.m_pfnRemoveGameObject = [](OBJ_cl_GameObject* o, WOR_cl_World* w) {
            EXPECT_EQ(w, g_pstObjCreateWorld);
            // Both bits of 0x18 must be set, which is why the masked value is compared with the
            // whole mask: 0x08 alone would pass a plain non-zero test.
            EXPECT_EQ(o->m_ucRuntimeFlags & 0x18, 0x18) << "marked for deletion before it leaves";
            g_objcreateRemoved.push_back(o);
        };
        return s;
    }
    // Returns the ids in storage order, not sorted, so that a last entry moved into a gap is
    // visible to the comparison.
    static std::vector<int32_t> ids() {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < OBJ_g_pstSpawnedTexts->ulCount; ++i) out.push_back(OBJ_g_pstSpawnedTexts->pstEntries[i].lStringId);
        return out;
    }
    int worldStandIn = 0;
};

TEST_F(SpawnedTexts, EntriesGrowByDoublingFromTheNeededCount) {
    // Capacity expected after each add. The third add needs 3 places where 2 exist and goes to 4,
    // the fourth fits, and the fifth needs 5 and goes to 8.
    const uint32_t capacities[] = {1, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i) {
        OBJ_fn_vAddSpawnedText(i, text());
        EXPECT_EQ(OBJ_g_pstSpawnedTexts->ulCapacity, capacities[i]);
    }
    // The entries must come through each growth with their order unchanged.
    EXPECT_EQ(ids(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(SpawnedTexts, RemovalTakesTheFirstEntryOfTheIdAndMovesTheLastIn) {
    servicekit::Scoped<OBJ_st_WorldServices> s(OBJ_g_stWorldServices, OBJ_k_stDefaultWorldServices, worldServices(true));
    OBJ_cl_GameObject* a = text();
    OBJ_cl_GameObject* b = text();
    // Id 7 is listed twice with different objects, so the test can tell which of the two entries a
    // removal takes.
    OBJ_fn_vAddSpawnedText(7, a);
    OBJ_fn_vAddSpawnedText(8, text());
    OBJ_fn_vAddSpawnedText(7, b);
    OBJ_fn_vAddSpawnedText(9, text());
    OBJ_fn_vRemoveSpawnedText(7);
    // The list was 7(a), 8, 7(b), 9. Taking out slot 0 moves the last entry, 9, into it and
    // shortens the list, which leaves 9, 8, 7(b). Order is thus not kept by a removal.
    EXPECT_EQ(ids(), (std::vector<int32_t>{9, 8, 7}));
    EXPECT_EQ(g_objcreateRemoved, std::vector<OBJ_cl_GameObject*>{a});
    EXPECT_FALSE(OBJ_fn_bIsLiveObject(a)) << "released with its last reference";
    EXPECT_TRUE(OBJ_fn_bIsLiveObject(b));
    OBJ_fn_vRemoveSpawnedText(12345);
    EXPECT_EQ(ids().size(), 3u) << "an unknown id changes nothing";
    OBJ_fn_vClearSpawnedTexts();
    EXPECT_TRUE(ids().empty());
    // One object from the removal by id and three from the clearing: the clearing asks the world
    // for each entry too.
    EXPECT_EQ(g_objcreateRemoved.size(), 4u);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
}

TEST_F(SpawnedTexts, AnEntryWhoseObjectWasDeletedIsOnlyDropped) {
    servicekit::Scoped<OBJ_st_WorldServices> s(OBJ_g_stWorldServices, OBJ_k_stDefaultWorldServices, worldServices(true));
    OBJ_cl_GameObject* gone = text();
    OBJ_fn_vAddSpawnedText(3, gone);
    // Gives back the only reference, so the entry now points at a dead object. The list is not
    // told of it and must find out by itself.
    OBJ_fn_vReleaseGameObject(gone, 0);
    ASSERT_FALSE(OBJ_fn_bIsLiveObject(gone));
    OBJ_fn_vRemoveSpawnedText(3);
    EXPECT_TRUE(ids().empty());
    EXPECT_TRUE(g_objcreateRemoved.empty()) << "nothing asked of the world";
    // The count stays at zero: dropping the entry must not release the object a second time.
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
}

// With no current world the entry held the object's only reference: the
// object is released with it instead of being kept for ever.
TEST_F(SpawnedTexts, WithoutAWorldTheObjectIsStillReleased) {
    servicekit::Scoped<OBJ_st_WorldServices> s(OBJ_g_stWorldServices, OBJ_k_stDefaultWorldServices, worldServices(false));
    OBJ_cl_GameObject* o = text();
    OBJ_fn_vAddSpawnedText(1, o);
    OBJ_fn_vRemoveSpawnedText(1);
    // The callback is present but there is no world to take the object from, so it must not be
    // called.
    EXPECT_TRUE(g_objcreateRemoved.empty());
    EXPECT_FALSE(OBJ_fn_bIsLiveObject(o));
}

TEST_F(SpawnedTexts, RunTimeObjectsCarryStatusBit2AndTheirPosition) {
    const MATH_st_Vector at{1.0f, 2.0f, -3.0f};
    struct Case {
        const char* name;
        const MATH_st_Vector* position;
    };
    // The null position is a valid input: it gives an object without the position identity bit,
    // whose position vector must then not be read.
    for (const Case c : {Case{"placed", &at}, Case{"unplaced", nullptr}}) {
        SCOPED_TRACE(c.name);
        OBJ_cl_GameObject* o = OBJ_fn_poNewRuntimeObject(c.position);
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->m_uwStatus & OBJ_k_St_CreatedForAI);
        if (c.position) {
            const MATH_st_Vector* p = OBJ_fn_pstPositionVector(o);
            EXPECT_EQ(p->x, 1.0f);
            EXPECT_EQ(p->z, -3.0f);
        } else {
            EXPECT_FALSE(o->m_ulIdentity & OBJ_k_Id_Position);
        }
        // Sets the count by hand so that the single release below is the last one, whatever count
        // the creation left.
        o->m_uwReferenceCount = 1;
        OBJ_fn_vReleaseGameObject(o, 0);
    }
}

// A deletion takes the object's kind-0 dynamics out of the scene at once;
// the object's release then frees the record and releases nothing again.
TEST_F(SpawnedTexts, PreparingADeletionTakesTheDynamicsOutOfTheScene) {
    PHY_fn_vCreateCommandQueue();
    ASSERT_NE(PHY_g_pstScene, nullptr);
    NxScene* scene = PHY_g_pstScene->m_poScene;
    ASSERT_NE(scene, nullptr);
    // The scene's own counts are taken as a baseline, and the checks below look at the difference
    // from it.
    const NxU32 actors = scene->getNbActors(), joints = scene->getNbJoints();
    PHY_st_DynamicsModel* model = PHY_fn_poNewDynamicsModel(1);
    PHY_st_DynamicsConfig* config = PHY_fn_pstGetDynamicsConfig(model, 0);
    // Two bodies and one joint: the scene must grow by exactly these numbers once the activation
    // has been carried out.
    PHY_fn_vInitDynamicsArrays(config, 2, 0, 1);
    PHY_fn_pstGetJointDef(config, 0)->m_ucSecondBody = 1;
    OBJ_cl_GameObject* o = text();
    PHY_st_DynamicsObject* d = PHY_fn_poNewDynamicsObject(model);
    // The pointer and its identity bit are set together, since the object's code goes by the bit
    // to know that it has dynamics.
    o->m_pstDynamics = d;
    o->m_ulIdentity |= OBJ_k_Id_Dynamics;
    PHY_fn_vActivateDynamics(d);
    PHY_fn_vFinishActivation(d, o);
    // Activation only queues commands. Without this flush the scene counts would still be the old
    // ones.
    PHY_fn_vFlushCommands();
    ASSERT_EQ(scene->getNbActors(), actors + 2);
    ASSERT_EQ(scene->getNbJoints(), joints + 1);

    OBJ_fn_vPrepareObjectDeletion(o);
    // The removal is queued as well, so the counts are read only after a second flush.
    PHY_fn_vFlushCommands();
    EXPECT_EQ(scene->getNbActors(), actors);
    EXPECT_EQ(scene->getNbJoints(), joints);
    EXPECT_EQ(o->m_pstDynamics, d) << "the record goes with the object";

    // Empties the log after the actors and joint have left, so the counts below cover the object's
    // release alone.
    physx_testing::ClearCallLog();
    OBJ_fn_vReleaseGameObject(o, 0);
    // Flushed before counting, so that a release which was merely queued would also be caught.
    PHY_fn_vFlushCommands();
    EXPECT_EQ(physx_testing::CallCount("releaseActor"), 0u);
    EXPECT_EQ(physx_testing::CallCount("releaseJoint"), 0u);
    PHY_fn_vClosePhysics();
}

TEST_F(SpawnedTexts, PreparingADeletionEmptiesTheInstancesQueuedEvents) {
    aikit::OpenAILoader();
    AI_g_pstEngine = AI_fn_pNewEngineRecord();
    AI_g_pstEventQueue = AI_fn_pNewEventQueue();
    AI_st_Instance* mine = AI_fn_pNewInstance(1);
    AI_st_Instance* other = AI_fn_pNewInstance(1);
    OBJ_cl_GameObject* o = text();
    // The instance is attached by hand, with its identity bit, so the preparation finds it as it
    // would on a real object.
    o->m_pstAIInstance = mine;
    o->m_ulIdentity |= OBJ_k_Id_AIInstance;
    AI_st_Instance* both[2] = {mine, other};
    // Event 5 goes to both instances and event 6, with a count of 1, to the first only. That
    // leaves two events pending for mine and one for other, with event 5 shared between them.
    AI_fn_vPostEvent(both, 2, nullptr, 5, 100);
    AI_fn_vPostEvent(both, 1, nullptr, 6, 100);
    ASSERT_EQ(mine->m_uwPendingEvents, 2);
    // Written directly to pretend that a track is running, as no script is loaded here. The
    // preparation has to bring it back to zero.
    mine->m_uwRunningTracks = 1;

    OBJ_fn_vPrepareObjectDeletion(o);
    EXPECT_EQ(mine->m_uwRunningTracks, 0) << "no track runs once its bit says so";
    EXPECT_EQ(mine->m_uwPendingEvents, 0);
    // The range spans all signed 16-bit ids, so any event still queued for this instance would be
    // found.
    EXPECT_FALSE(AI_fn_bFindQueuedEvent(mine, -32768, 32767));
    // Event 5 was posted once for both receivers. Removing one receiver must not take the event
    // from the other.
    EXPECT_TRUE(AI_fn_bFindQueuedEvent(other, 5, 5)) << "another instance keeps its share";
    EXPECT_TRUE(o->m_ucStateFlags & OBJ_k_Sf_AINoActiveTrack);
    EXPECT_EQ(mine->m_uwReceiverHead, 0xFFFF) << "no receiver left";

    // Detached before the release, because the test deletes both instances itself below. The
    // object must not reach the instance through a pointer or bit left behind.
    o->m_pstAIInstance = nullptr;
    o->m_ulIdentity &= ~OBJ_k_Id_AIInstance;
    OBJ_fn_vReleaseGameObject(o, 0);
    AI_fn_vDeleteInstance(mine);
    AI_fn_vDeleteInstance(other);
    AI_fn_vFreeEventQueue();
    AI_fn_vDeleteEngineRecord(AI_g_pstEngine);
    // Cleared so that no later test finds a pointer to the deleted record.
    AI_g_pstEngine = nullptr;
    LOA_fn_vDestroyContext();
}

// Only a kind-4 component of an object holding both sound identity bits has
// its own event stopped, and only when that event names something to play.
TEST_F(SpawnedTexts, PreparingADeletionStopsTheEventOfAnOwnEventSoundComponent) {
    struct Case {
        const char* name;
        uint8_t componentKind;
        uint8_t eventKind;
        OBJ_fl_Identity identity;
        bool stopped;
    };
    // The first case meets every condition; each of the others breaks exactly one of them, so a
    // failure names the condition that was missed.
    const Case cases[] = {
        {"kind 4 with an event", 4, 2, OBJ_k_Id_Sound | OBJ_k_Id_Extended, true},
        {"event of kind 0", 4, 0, OBJ_k_Id_Sound | OBJ_k_Id_Extended, false},
        {"another component kind", 3, 2, OBJ_k_Id_Sound | OBJ_k_Id_Extended, false},
        {"no extension bit", 4, 2, OBJ_k_Id_Sound, false},
        {"no sound bit", 4, 2, OBJ_k_Id_Extended, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ_cl_GameObject* o = text();
        // The extended record and the sound component exist in all cases, even where an identity
        // bit is missing. The code must therefore decide by the bits and not by whether a pointer
        // is set.
        o->m_pstExtended = OBJ_fn_pstNewExtended();
        SND_tdstObjectSoundComponent* sound = SND_fn_poNewObjectSoundComponent();
        o->m_pstExtended->pstSound = sound;
        o->m_ulIdentity |= c.identity;
        sound->m_ucKind = c.componentKind;
        sound->m_stEvent.m_ucKind = c.eventKind;
        // A request number that must survive unless the event is stopped, which leaves -1 in its
        // place.
        sound->m_stEvent.m_lRequest = 17;

        OBJ_fn_vPrepareObjectDeletion(o);
        EXPECT_EQ(sound->m_stEvent.m_lRequest, c.stopped ? -1 : 17);
        EXPECT_EQ(sound->m_stEvent.m_ucKind, c.eventKind) << "the component still names its event";

        // Undone by hand from the inside out: bits first, then the component, then the extended
        // record. The release below then finds nothing of these left to free, which matters in the
        // cases where the bits never matched the pointers.
        o->m_ulIdentity &= ~(OBJ_k_Id_Sound | OBJ_k_Id_Extended);
        o->m_pstExtended->pstSound = nullptr;
        SND_fn_vDeleteObjectSoundComponent(sound);
        OBJ_fn_vFreeExtended(o->m_pstExtended);
        o->m_pstExtended = nullptr;
        OBJ_fn_vReleaseGameObject(o, 0);
    }
}

// Without a current world a text object keeps one reference of its own,
// outside any world; with one it joins the world, which holds it.
TEST_F(SpawnedTexts, TextObjectsJoinTheWorldOrKeepOneReference) {
    GDRV_g_pstTextContext = GDRV_fn_pstNewTextContext();
    // Static, so the captureless callback below can use it. It outlives the test body, hence the
    // clearing on the next line.
    static std::vector<OBJ_cl_GameObject*> added;
    added.clear();
    // The order matters: added is not cleared between the runs, so the run without a world must
    // come first to see 0 entries, and the second then sees 1.
    for (const bool withWorld : {false, true}) {
        SCOPED_TRACE(withWorld);
        OBJ_st_WorldServices services = worldServices(withWorld);
        services.m_pfnAddGameObject = [](WOR_cl_World*, OBJ_cl_GameObject* o, uint8_t, uint8_t) {
            added.push_back(o);
            // Takes a reference as a real world would. Without it the object would have no holder
            // in the run with a world, and the count of 1 checked below would not be reached that
            // way.
            OBJ_fn_vAddReference(o);
        };
        servicekit::Scoped<OBJ_st_WorldServices> s(OBJ_g_stWorldServices, OBJ_k_stDefaultWorldServices, services);
        const float align[2] = {0.5f, 0.25f};
        OBJ_cl_GameObject* out = nullptr;
        OBJ_cl_GameObject* o = OBJ_fn_poCreateGameObject2(&out, "Kolm", 3, 7, 1.5f, 0.0f, 0.0f, 2, align);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(out, o);
        EXPECT_EQ(o->m_uwReferenceCount, 1);
        EXPECT_EQ(added.size(), withWorld ? 1u : 0u);
        EXPECT_TRUE(o->m_uwStatus & OBJ_k_St_CreatedForAI);
        // Four identity bits, 0x200, 0x8, 0x2 and 0x1, must all be set; comparing with the whole
        // mask makes a single missing one fail.
        EXPECT_EQ(o->m_ulIdentity & 0x20Bu, 0x20Bu);
        ASSERT_NE(o->m_pstVisual, nullptr);
        ASSERT_NE(o->m_pstVisual->m_pstModel, nullptr);
        EXPECT_EQ(o->m_pstVisual->m_pstModel->m_ucElementCount, 1);
        EXPECT_NE(o->m_pstVisual->m_pstModel->m_pstMesh, nullptr);
        // The layout is global state filled in by the latest text built, so these checks show that
        // the arguments 7, 2 and the second float arrived there.
        EXPECT_EQ(GFX_g_stTextLayout.m_lValue, 7);
        EXPECT_EQ(GFX_g_stTextLayout.m_ucAlign, 2);
        EXPECT_EQ(GFX_g_stTextLayout.m_afAlign[1], 0.25f);
        // Kept to prove that a new text reuses the model instead of replacing it.
        GRO_st_Model* model = o->m_pstVisual->m_pstModel;
        // Asks for alignment 1 but passes no floats, so the alignment that ends up in the layout
        // is 0.
        OBJ_fn_vSetObjectText2(o, "again", 3, 0, 0.0f, 0.0f, 0.0f, 1, nullptr);
        EXPECT_EQ(o->m_pstVisual->m_pstModel, model) << "the text is built again in its own model";
        EXPECT_EQ(GFX_g_stTextLayout.m_ucAlign, 0) << "no alignment without its floats";
        // One release ends the object in both runs, as the count is 1 whether the world or the
        // object itself accounts for it.
        OBJ_fn_vReleaseGameObject(o, 0);
        EXPECT_FALSE(OBJ_fn_bIsLiveObject(o)) << "its model and mesh go with its visual";
    }
    GDRV_fn_vDeleteTextContext(GDRV_g_pstTextContext);
}

// The first kind: the object's world box comes from its text model, also
// after the text is set again at another place; the status bit forced for
// the box is given back.
TEST_F(SpawnedTexts, FirstKindTextObjectsTakeTheirBoxFromTheTextModel) {
    GDRV_g_pstTextContext = GDRV_fn_pstNewTextContext();
    static std::vector<OBJ_cl_GameObject*> added;
    added.clear();
    for (const bool withWorld : {false, true}) {
        SCOPED_TRACE(withWorld);
        OBJ_st_WorldServices services = worldServices(withWorld);
        services.m_pfnAddGameObject = [](WOR_cl_World*, OBJ_cl_GameObject* o, uint8_t, uint8_t) {
            added.push_back(o);
            OBJ_fn_vAddReference(o);
        };
        servicekit::Scoped<OBJ_st_WorldServices> s(OBJ_g_stWorldServices, OBJ_k_stDefaultWorldServices, services);
        const float align[2] = {0.5f, 0.25f};
        OBJ_cl_GameObject* out = nullptr;
        OBJ_cl_GameObject* o = OBJ_fn_poCreateGameObject(&out, "Kolm", 3, 7, 1.5f, 0.0f, 0.0f, 2, align);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(out, o);
        EXPECT_EQ(o->m_uwReferenceCount, 1) << "the world's, or its own without one";
        EXPECT_EQ(added.size(), withWorld ? 1u : 0u);
        // Four status bits are looked at and only the run-time one may remain. The object is
        // neither inactive nor hidden, and the box bit used while building is already cleared.
        EXPECT_EQ(o->m_uwStatus & (OBJ_k_St_CreatedForAI | OBJ_k_St_Inactive | OBJ_k_St_NeverVisible |
                                   OBJ_k_St_BoxFromContent),
                  OBJ_k_St_CreatedForAI);
        EXPECT_EQ(o->m_ulIdentity & 0x20Bu, 0x20Bu);
        EXPECT_EQ(GFX_g_stTextLayout.m_fValue, 1.5f);
        EXPECT_EQ(GFX_g_stTextLayout.m_afAlign[0], 0.5f);
        ASSERT_NE(o->m_pstVisual, nullptr);
        GRO_st_Model* model = o->m_pstVisual->m_pstModel;
        ASSERT_NE(model, nullptr);
        // One visual accounts for both references, so releasing the object must give back two for
        // the model to go.
        EXPECT_EQ(model->m_uwReferenceCount, 2) << "the visual's, as its source and its drawn model";
        ASSERT_NE(model->m_pstMesh, nullptr);

        const MATH_st_Vector at{3.0f, 4.0f, 5.0f};
        // The object is moved before its text is set again, so the box has to be worked out at the
        // new place and not at the origin.
        OBJ_fn_vSetPosition(o, &at);
        OBJ_fn_vSetObjectText(o, "again", 3, 0, 0.0f, 0.0f, 0.0f, 1, nullptr);
        EXPECT_EQ(o->m_pstVisual->m_pstModel, model) << "the text is built again in its own model";
        EXPECT_EQ(GFX_g_stTextLayout.m_ucAlign, 0) << "no alignment without its floats";
        ASSERT_NE(o->m_pstBoundingVolume, nullptr);
        const GEO_st_Box& world = o->m_pstBoundingVolume->stWorldBox;
        // The model's box is local and the object is only moved, so each world edge is the local
        // edge plus the position: 3 on x, 4 on y and 5 on z. The sums are compared exactly.
        EXPECT_EQ(world.stMin.x, model->m_stBox.stMin.x + at.x) << "the box follows the object";
        EXPECT_EQ(world.stMax.y, model->m_stBox.stMax.y + at.y);
        EXPECT_EQ(world.stMax.z, model->m_stBox.stMax.z + at.z);
        EXPECT_FALSE(o->m_uwStatus & OBJ_k_St_BoxFromContent);
        OBJ_fn_vReleaseGameObject(o, 0);
        EXPECT_FALSE(OBJ_fn_bIsLiveObject(o)) << "its model and mesh go with its visual";
    }
    GDRV_fn_vDeleteTextContext(GDRV_g_pstTextContext);
}

// Spawned texts stand on the ground plane at (x, 0, -y), active and shown,
// also for an id no table holds (no table is loaded here: the empty text).
// A listed one is given back whole by its removal, with a world (which holds
// and gives back its own reference, as the world manager does) or without.
TEST_F(SpawnedTexts, SpawnedTextsStandOnTheGroundAndLeaveWithTheirEntry) {
    GDRV_g_pstTextContext = GDRV_fn_pstNewTextContext();
    for (const bool withWorld : {false, true}) {
        SCOPED_TRACE(withWorld);
        OBJ_st_WorldServices services{};
        if (withWorld) services.m_pfnCurrentWorld = [] { return g_pstObjCreateWorld; };
        services.m_pfnAddGameObject = [](WOR_cl_World*, OBJ_cl_GameObject* o, uint8_t, uint8_t) {
            OBJ_fn_vAddReference(o);
        };
        // Unlike the fixture's callback, this one also gives back the reference taken on adding.
        // The removal must then release just the entry's own, or the live counts below would not
        // reach zero.
        services.m_pfnRemoveGameObject = [](OBJ_cl_GameObject* o, WOR_cl_World*) {
            g_objcreateRemoved.push_back(o);
            OBJ_fn_vReleaseGameObject(o, 0);
        };
        servicekit::Scoped<OBJ_st_WorldServices> s(OBJ_g_stWorldServices, OBJ_k_stDefaultWorldServices, services);
        // The removals are counted per run, so those of the previous run must not carry over.
        g_objcreateRemoved.clear();

        // The two floats are ground coordinates: x stays x, and y becomes -z, so (2, 3) stands at
        // (2, 0, -3).
        OBJ_cl_GameObject* o = OBJ_fn_poSpawnText(12, 2.0f, 3.0f, 0, 0, 0.0f, 0.0f, 0.0f, 0, nullptr);
        ASSERT_NE(o, nullptr);
        const MATH_st_Vector* p = OBJ_fn_pGetPosition(o);
        EXPECT_EQ(p->x, 2.0f);
        EXPECT_EQ(p->y, 0.0f);
        EXPECT_EQ(p->z, -3.0f);
        // The mask below adds the two opposite bits, so the check fails if the object is also
        // marked inactive or never visible.
        const OBJ_fl_Status shown = OBJ_k_St_AlwaysActive | OBJ_k_St_AlwaysVisible | OBJ_k_St_CreatedForAI;
        EXPECT_EQ(o->m_uwStatus & (shown | OBJ_k_St_Inactive | OBJ_k_St_NeverVisible), shown);
        EXPECT_EQ(o->m_ulIdentity & 0x20Bu, 0x20Bu);
        ASSERT_NE(o->m_pstVisual, nullptr);
        EXPECT_TRUE(o->m_pstVisual->m_ulFlags & 0x400u);
        ASSERT_NE(o->m_pstVisual->m_pstModel, nullptr) << "the empty text still has its model";
        // This text was not listed, so the caller releases it, and one release must be enough with
        // or without a world.
        OBJ_fn_vReleaseGameObject(o, 0);
        EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);

        OBJ_fn_vSpawnTextListed(-5, 0.0f, 0.0f, 0, 0, 0.0f, 0.0f, 0.0f, 0, nullptr);   // no 16-bit id: the empty text
        OBJ_fn_vSpawnTextListed(40, 1.0f, 1.0f, 0, 0, 0.0f, 0.0f, 0.0f, 0, nullptr);
        // The list keeps the id as it was passed, negative ones included, so such a text can still
        // be removed by that id.
        EXPECT_EQ(ids(), (std::vector<int32_t>{-5, 40}));
        OBJ_fn_vRemoveSpawnedText(40);
        EXPECT_EQ(ids(), std::vector<int32_t>{-5});
        // Only the text with id 40 has been removed so far. Without a world the callback is not
        // asked, yet the object must still go, as the live count after the clearing shows.
        EXPECT_EQ(g_objcreateRemoved.size(), withWorld ? 1u : 0u);
        OBJ_fn_vClearSpawnedTexts();
        EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u) << "nothing kept by a reference left over";
    }
    GDRV_fn_vDeleteTextContext(GDRV_g_pstTextContext);
}

TEST_F(SpawnedTexts, TheLinkedObjectsOfADuplicateAreRunTimeCopies) {
    OBJ_cl_GameObject* source = text();
    // Setting the linked-objects bit also makes the extended record, which the test needs to hang
    // its group on.
    OBJ_fn_vChangeIdentityFlags(source, OBJ_k_Id_Position | OBJ_k_Id_LinkedObjects);
    ASSERT_NE(source->m_pstExtended, nullptr);
    OBJ_cl_GameObject* children[2] = {text(), text()};
    for (OBJ_cl_GameObject* c : children) OBJ_fn_vChangeIdentityFlags(c, OBJ_k_Id_Position);
    const MATH_st_Vector childAt{1.0f, 0.0f, 0.0f};
    OBJ_fn_vSetPosition(children[1], &childAt);
    // The record ends in an array of varying length, so its size is the offset of that array plus
    // three pointers, and not the size of the type.
    auto* linked = static_cast<OBJ_st_LinkedObjects*>(
        MEM_fn_pvAlloc(static_cast<uint32_t>(offsetof(OBJ_st_LinkedObjects, apvEntries) + 3 * sizeof(void*))));
    *linked = {};
    linked->uwObjectCount = 3;
    // The group takes over the one reference each child got from text(), so the children are not
    // released separately at the end.
    linked->apvEntries[0] = children[0];
    linked->apvEntries[1] = nullptr;   // an empty entry stays empty
    linked->apvEntries[2] = children[1];
    source->m_pstExtended->pstLinkedObjects = linked;

    const MATH_st_Vector at{0.0f, 5.0f, 0.0f};
    OBJ_cl_GameObject* out = nullptr;
    // The position is where the duplicate goes. Its linked copies are moved by it as well, while
    // the originals stay where they are.
    OBJ_cl_GameObject* d = OBJ_fn_poDuplicateGameObject(source, &out, &at, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(out, d);
    EXPECT_TRUE(d->m_uwStatus & OBJ_k_St_CreatedForAI);
    EXPECT_EQ(OBJ_fn_pGetPosition(d)->y, 5.0f);
    OBJ_st_LinkedObjects* copies = d->m_pstExtended->pstLinkedObjects;
    ASSERT_NE(copies, nullptr);
    ASSERT_NE(copies, linked);
    EXPECT_EQ(copies->apvEntries[1], nullptr);
    // Entries 0 and 2 hold the copies; entry 1 is the empty one and was checked above.
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        auto* copy = static_cast<OBJ_cl_GameObject*>(copies->apvEntries[i]);
        EXPECT_NE(copy, linked->apvEntries[i]) << "a copy of its own";
        EXPECT_TRUE(copy->m_uwStatus & OBJ_k_St_CreatedForAI) << "a run-time object too";
        EXPECT_EQ(copy->m_uwReferenceCount, 1) << "held by its group";
    }
    // The child stood at (1, 0, 0) and the duplicate was placed at (0, 5, 0), so its copy stands
    // at (1, 5, 0).
    EXPECT_EQ(OBJ_fn_pGetPosition(static_cast<OBJ_cl_GameObject*>(copies->apvEntries[2]))->x, 1.0f);
    EXPECT_EQ(OBJ_fn_pGetPosition(static_cast<OBJ_cl_GameObject*>(copies->apvEntries[2]))->y, 5.0f)
        << "moved by the position";
    for (OBJ_cl_GameObject* c : children) EXPECT_EQ(c->m_uwReferenceCount, 1) << "the shared reference given back";

    // Six objects live here: the source, its two children, the duplicate and two copies. Releasing
    // the duplicate leaves three, and releasing the source takes the rest through its group.
    const uint32_t live = OBJ_g_stObjectTable.m_ulLiveCount;
    OBJ_fn_vReleaseGameObject(d, 0);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, live - 3) << "the duplicate and its copies";
    OBJ_fn_vReleaseGameObject(source, 0);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
}

// ---- Relocation ---------------------------------------------------------------------------------------

const void* g_apvObjCreateOld[2];
// Filled during the compaction with where each old block went, as a second opinion on the pointers
// the list ends up with.
void* g_apvObjCreateNew[2];

void ObjCreateRelocateAll(uint32_t) {
    // Looked up from the saved old addresses, independently of the list's own relocation below, so
    // the comparison is not made with the list's own result.
    for (int i = 0; i < 2; ++i) g_apvObjCreateNew[i] = MEM_fn_pvRelocatedAddress(g_apvObjCreateOld[i]);
    // The global pointer is corrected first, because the next call reaches the list, and its entry
    // pointer, through it.
    MEM_fn_vRelocate(OBJ_g_pstSpawnedTexts);
    OBJ_fn_vRelocateSpawnedTextList(OBJ_g_pstSpawnedTexts);
}

bool ObjCreateCompactAndCheck() {
    // The fixture's list is given up and made again only after the hole has been taken, so the new
    // blocks lie where the compaction has room to move them.
    OBJ_fn_vFreeSpawnedTextList();
    void* hole = compactionkit::takeCompactionHole();
    OBJ_fn_vCreateSpawnedTextList();
    // These slots were not allocated by the test: only their addresses serve, as values that must
    // come through the move unchanged.
    for (int i = 0; i < 3; ++i) OBJ_fn_vAddSpawnedText(40 + i, OBJ_fn_poGetObjectBySlot(i));
    g_apvObjCreateOld[0] = OBJ_g_pstSpawnedTexts;
    g_apvObjCreateOld[1] = OBJ_g_pstSpawnedTexts->pstEntries;
    compactionkit::compactThroughHole(hole, ObjCreateRelocateAll);
    KIT_CHECK(OBJ_g_pstSpawnedTexts == g_apvObjCreateNew[0]);
    // Guards against an empty success: if nothing had moved, the other checks would hold without
    // any relocation.
    KIT_CHECK(g_apvObjCreateNew[0] != g_apvObjCreateOld[0], "the list moved");
    KIT_CHECK(OBJ_g_pstSpawnedTexts->pstEntries == g_apvObjCreateNew[1]);
    // The last of the three ids is 40 + 2 = 42, which shows that the content moved along with the
    // block.
    KIT_CHECK(OBJ_g_pstSpawnedTexts->ulCount == 3 && OBJ_g_pstSpawnedTexts->pstEntries[2].lStringId == 42);
    KIT_CHECK(OBJ_g_pstSpawnedTexts->pstEntries[1].poObject == OBJ_fn_poGetObjectBySlot(1),
              "objects live in the table, which does not move");
    // Empties the list without releasing anything, since its entries name slots that hold no
    // reference of the list.
    OBJ_g_pstSpawnedTexts->ulCount = 0;
    // Puts the memory services back to their defaults before the result of the checks is returned.
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

// Run in a child process, so the compaction and the changed memory services do not reach the other
// tests.
TEST_F(SpawnedTexts, TheListFollowsACompaction) { KIT_EXPECT_PASSES_IN_CHILD(ObjCreateCompactAndCheck); }

}  // namespace
