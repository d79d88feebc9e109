// The list and trigger natives: frame lists of the objects running a model,
// walked with a cursor that skips gone objects, kept lists that outlive the
// frame; reactions registered per event kind, triggers pushed with their
// parameters laid out by kind, the head's parameters read back, and the
// chain's order, base and pops as AI code sees them.
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/ai/NativeListKit.h"
#include "tests/kit/AIKit.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/ServiceKit.h"
#include "tools/ai_writers/AI_Writers.h"

namespace listtriggertest {

using nativekit::Call;

std::vector<OBJ_cl_GameObject*> g_table;

void WalkTable(uint32_t table, void (*fn)(OBJ_cl_GameObject*, void*), void* argument) {
    if (table != 7) return;
    for (OBJ_cl_GameObject* o : g_table) fn(o, argument);
}

constexpr AI_Word kNone = 0xFFFFFFFFu;

class ListTriggerNatives : public ::testing::Test {
protected:
    void SetUp() override {
        aikit::OpenAILoader();
        AI_g_stNativeServices.m_pfnNativeList = &AI_fn_pNativeLibrary;
        AI_fn_vInit();
        OBJ_fn_vInitObjectTable();
        g_table.clear();
        // The model comes from a bigfile: lists find models by key.
        m_path = ::testing::TempDir() + "kolm-lists-" + std::to_string(std::random_device{}()) + ".big";
        ASSERT_TRUE(bigfilekit::openBigfile(m_path, {aiwrite::modelEntry(kModelKey, aiwrite::sampleModel({}))}));
        void* record = nullptr;
        LOA_fn_bRequestLoad(kModelKey, LOA_k_AddReference, 0, &record);
        LOA_fn_vFlush();
        model = static_cast<AI_st_Model*>(record);
        ASSERT_NE(model, nullptr);
        AI_g_pstEngine->m_pstCurrentModel = model;
    }
    void TearDown() override {
        for (OBJ_cl_GameObject* o : objects)
            if (o->m_pstAIInstance) AI_fn_vDeleteInstance(o->m_pstAIInstance);
        AI_fn_vClose();
        OBJ_fn_vCloseObjectTable();
        aikit::ReleaseLeftModels();
        nativelist::Set(nullptr, 0);
        LOA_fn_vDestroyContext();
        std::remove(m_path.c_str());
    }
    // An object of the object table, in the world's AI table, running the
    // model (or none).
    OBJ_cl_GameObject* Add(bool runsModel) {
        OBJ_cl_GameObject* o = OBJ_fn_poTakeSlot();
        std::memset(static_cast<void*>(o), 0, sizeof(OBJ_cl_GameObject));
        o->m_ulIdentity = OBJ_k_Id_AIInstance;
        AI_st_Instance* a = AI_fn_pNewInstance(1);
        if (runsModel) {
            EXPECT_EQ(AI_fn_ucAddModel(a, model, true), 0);
            a->m_uwUsedTracks = a->m_uwRunningTracks = 1;
            a->m_pstTracks[0].m_ucModel = 0;
            AI_fn_vResetTracks(a);
        }
        o->m_pstAIInstance = a;
        g_table.push_back(o);
        objects.push_back(o);
        return o;
    }
    static AI_Word ModelKey() { return kModelKey; }
    static AI_Word Word(const OBJ_cl_GameObject* o) { return AI_fn_ulPointerWord(o); }

    static constexpr uint32_t kModelKey = 0xB200;
    std::string m_path;
    AI_st_Model* model = nullptr;
    std::vector<OBJ_cl_GameObject*> objects;
    servicekit::Scoped<AI_st_ObjectServices> services{AI_g_stObjectServices, AI_k_stDefaultObjectServices, AI_st_ObjectServices{.m_pfnForEachObjectInTable = &WalkTable}};
};

TEST_F(ListTriggerNatives, ListsWalkTheObjectsOfAModelAndKeptListsOutliveTheFrame) {
    OBJ_cl_GameObject* a = Add(true);
    Add(false);
    OBJ_cl_GameObject* c = Add(true);
    AI_g_pstEngine->m_pstCurrentObject = a;

    const AI_Word none = Call(0x898, {0x7FFFFF00u, 0});
    ASSERT_NE(none, kNone);
    EXPECT_EQ(Call(0x89D, {none}), 1u) << "no object runs that model: at the end at once";

    const AI_Word list = Call(0x898, {ModelKey(), 0});
    ASSERT_NE(list, kNone);
    EXPECT_EQ(Call(0x89A, {list}), Word(a));
    Call(0x89C, {list});
    EXPECT_EQ(Call(0x89A, {list}), Word(c));
    Call(0x89B, {list});
    EXPECT_EQ(Call(0x89D, {list}), 0u);

    const AI_Word kept = Call(0x89E, {list});
    ASSERT_NE(kept, kNone);
    EXPECT_EQ(kept, 99u) << "the highest free record";
    AI_fn_vEndFrameLists(AI_g_pstListTable);
    EXPECT_EQ(Call(0x89A, {list}), 0u) << "the frame list ended";
    EXPECT_EQ(Call(0x89A, {kept}), Word(a)) << "the kept list did not";
    Call(0x89C, {kept});
    EXPECT_EQ(Call(0x89A, {kept}), Word(c));
    Call(0x89C, {kept});
    EXPECT_EQ(Call(0x89D, {kept}), 1u);
    Call(0x899, {kept});
    EXPECT_EQ(Call(0x89A, {kept}), 0u);
    EXPECT_EQ(AI_g_pstListTable->m_uwPersistentMark, 99u) << "the mark moves back up over the freed record";

    // The 101st frame list of a frame is refused; past the end Next stays.
    for (int i = 0; i < 100; ++i) ASSERT_NE(Call(0x898, {ModelKey(), 0}), kNone) << i;
    EXPECT_EQ(Call(0x898, {ModelKey(), 0}), kNone);
    EXPECT_EQ(Call(0x89D, {1000}), 1u) << "an index past the table";
}

TEST_F(ListTriggerNatives, ListsSkipGoneObjects) {
    OBJ_cl_GameObject* a = Add(true);
    Add(true);
    OBJ_cl_GameObject* c = Add(true);
    AI_g_pstEngine->m_pstCurrentObject = a;
    const AI_Word list = Call(0x898, {ModelKey(), 0});
    AI_fn_ppstObjectListEntries(AI_fn_pstGetObjectList(uint16_t(list)))[1] = nullptr;
    Call(0x89C, {list});
    EXPECT_EQ(Call(0x89A, {list}), Word(c)) << "the null entry is passed over";
}

TEST_F(ListTriggerNatives, TriggersLayOutTheirParametersAndKeepTheirOrder) {
    OBJ_cl_GameObject* o = Add(true);
    AI_g_pstEngine->m_pstCurrentObject = o;
    // Without a reaction record the readers give their neutral values.
    EXPECT_EQ(Call(0x8F0), 255u);
    EXPECT_EQ(Call(0x8EA), 255u);
    EXPECT_EQ(Call(0x8EC), 0u);
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x8EE)), -1.0f);
    EXPECT_EQ(Call(0x8F2), 0u);
    EXPECT_EQ(Call(0x8F3, {0}), 31u);

    // Reactions of kinds 0, 4 and 7 without procedures to run.
    EXPECT_EQ(Call(0x8D2, {255, 255, 255}), 1u);
    EXPECT_EQ(Call(0x8CE, {255, 255, 255}), 1u << 4);
    EXPECT_EQ(Call(0x8CD, {255, 255, 255}), 1u << 7);

    const MATH_st_Vector target{1.0f, 2.0f, 3.0f};
    // A priority above 0 on an empty chain is refused.
    Call(0x8DE, {Word(o), 3, AI_fn_ulPointerWord(&target), AI_fn_ulFloatWord(5.0f), AI_fn_ulFloatWord(6.0f), 9});
    EXPECT_EQ(Call(0x8F2), 0u);
    EXPECT_EQ(Call(0x8F0), 255u);

    // The base: kind 0 with target, value and threshold.
    Call(0x8E2, {Word(o), 0, AI_fn_ulPointerWord(&target), 42, AI_fn_ulFloatWord(0.5f), 1});
    EXPECT_EQ(Call(0x8F2), 1u);
    EXPECT_EQ(Call(0x8F0), 0u);
    EXPECT_EQ(Call(0x8EC), 0u) << "kind 0 stores its value in the second word";
    EXPECT_EQ(Call(0x8ED), 42u);
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x8EE)), 0.5f);
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x8EF)), -1.0f);
    EXPECT_EQ(Call(0x8EA), 255u);
    MATH_st_Vector back{};
    Call(0x8EB, {AI_fn_ulPointerWord(&back)});
    EXPECT_EQ(std::memcmp(&back, &target, sizeof back), 0);

    // Priorities 2 then 5: 5 at the head; kind 4's thresholds b then a.
    Call(0x8DD, {Word(o), 2, 0x1AB, 7});
    Call(0x8DE, {Word(o), 5, AI_fn_ulPointerWord(&target), AI_fn_ulFloatWord(5.0f), AI_fn_ulFloatWord(6.0f), 9});
    EXPECT_EQ(Call(0x8F2), 3u);
    EXPECT_EQ(Call(0x8F0), 5u);
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x8EE)), 6.0f) << "the first threshold is a";
    EXPECT_EQ(AI_fn_fWordFloat(Call(0x8EF)), 5.0f);
    EXPECT_EQ(Call(0x8F3, {0}), 4u);
    EXPECT_EQ(Call(0x8F3, {1}), 7u);
    EXPECT_EQ(Call(0x8F3, {2}), 0u);
    EXPECT_EQ(Call(0x8F3, {3}), 31u);

    // A second priority-0 trigger replaces the base.
    Call(0x8E2, {Word(o), 0, AI_fn_ulPointerWord(&target), 43, AI_fn_ulFloatWord(0.5f), 2});
    EXPECT_EQ(Call(0x8F2), 3u);
    EXPECT_EQ(Call(0x8F3, {2}), 0u);

    Call(0x8D9);
    EXPECT_EQ(Call(0x8F0), 2u);
    EXPECT_EQ(Call(0x8EA), 0xABu) << "kind 7's byte, cut to a byte";
    EXPECT_EQ(Call(0x8E9), 255u);
    Call(0x8DE, {Word(o), 5, AI_fn_ulPointerWord(&target), AI_fn_ulFloatWord(5.0f), AI_fn_ulFloatWord(6.0f), 9});
    Call(0x8F1);
    EXPECT_EQ(Call(0x8F2), 1u);
    EXPECT_EQ(Call(0x8F0), 0u);
    EXPECT_EQ(Call(0x8ED), 43u);
}

}  // namespace listtriggertest
