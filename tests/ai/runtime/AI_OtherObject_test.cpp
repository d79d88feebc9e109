// Nodes that reach other game objects: the world's reference object (kind
// 11), access through another object or model (kind 22) and function calls
// on another object or with reference arguments (kind 16). The objects live
// in the object table and the models come from a bigfile, so the object
// checks and the model lookup by key are the engine's own.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_Interpreter.h"
#include "ai/runtime/detail/AI_Objects.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/WOR_Documents.h"
#include "engine/game/world/WOR.h"
#include "tests/ai/runtime/LoaderKit.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ServiceKit.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tests/ai/NativeListKit.h"

using loaderkit::AILoaderTest;

namespace {

// Keys A and B are both put in the bigfile by SetUp; kNotLoaded is in no entry, so a lookup of it
// must fail.
constexpr uint32_t kModelA = 0x5A0001, kModelB = 0x5B0001, kNotLoaded = 0x5C0001;
constexpr uint8_t kS16 = AI_k_TypeS16, kS32 = AI_k_TypeS32, kU8 = AI_k_TypeU8, kBool = AI_k_TypeBool;
constexpr uint8_t kObjectRef = 12;   // a reference type: one pointer word
constexpr int32_t W = int32_t(sizeof(AI_Word));
// The offset is in bytes from the callee's frame base and scales with the word size: word -4 is
// the argument, so words -3 to -1 lie between it and the locals.
constexpr int16_t kArgument = int16_t(-4 * W);   // the one value argument, below the return frame

// A native that notes the track the running code belongs to.
constexpr uint16_t kProbe = 0x20;
// The fields are copied at the moment of the call, because the engine record is back in the
// owner's context by the time a test can look at it.
struct Probe {
    uint8_t track;
    AI_st_TrackSlot* slot;
    uint8_t inTrack;
    OBJ_cl_GameObject* object;
};
// A native gets nothing but its argument words, so the records go through a global; SetUp empties
// it for each test.
std::vector<Probe> g_probes;
AI_Word ProbeTrack(const AI_Word*) {
    const AI_st_Engine* e = AI_g_pstEngine;
    g_probes.push_back({e->m_ucTrackIndex, e->m_pstTrackSlot, e->m_ucInTrack, e->m_pstCurrentObject});
    return 0;
}

// Model A: f0(x) = x + the instance variable at 4; f1(x) = (2x, x + 1);
// f2() notes its track.
aiwrite::Model ModelA() {
    AiNodeWriter f0;
    // The last two operands of kind 25 are the argument count and the result count: one and one
    // here, one and two in f1, none in f2.
    f0.Node2(0, 25, 1, 1);
    f0.Binary(1, kS32, kS32);
    f0.Local(kS32, kArgument);
    // The variable is read from the block of whichever instance and model slot are current, so the
    // result tells in which context f0 ran: f0(5) is 45 over the value 40 but 16 over the value
    // 11.
    f0.Node(kS32, 3, 4);
    AiNodeWriter f1;
    // Two results from one argument, with different values so that swapped references would show:
    // f1(7) gives 14 first, then 8.
    f1.Node2(0, 25, 1, 2);
    f1.Binary(3, kS32, kS32);
    f1.Local(kS32, kArgument);
    f1.Int(2);
    f1.Binary(1, kS32, kS32);
    f1.Local(kS32, kArgument);
    f1.Int(1);
    AiNodeWriter f2;
    f2.NativeN(kProbe, 0, 0x10, false);
    f2.Node2(0, 25, 0, 0);
    aiwrite::Model m;
    // Eight bytes hold the reference target at byte 0 and the 32-bit variable at byte 4.
    m.instanceSize = 8;
    m.functions = {aiwrite::procedure(0, 0, f0.Words(), {}, {}, true),
                   aiwrite::procedure(0, 0, f1.Words(), {}, {}, true),
                   aiwrite::procedure(0, 0, f2.Words(), {}, {}, true)};
    return m;
}

aiwrite::Model ModelB() {
    aiwrite::Model m;
    // Same block size as model A, so offset 4 is valid in either model and a read in the wrong
    // slot gives a wrong number instead of leaving the block.
    m.instanceSize = 8;
    return m;
}

// The offset must be a multiple of 4 inside the block, as the bytes are accessed in place as an
// int32_t.
int32_t& Int32At(uint8_t* block, uint32_t offset) { return *reinterpret_cast<int32_t*>(block + offset); }

// Fixture with a running object, a second object to reach and a pointer to a freed one. SetUp
// loads the models, installs the native list and makes the engine record before it builds the
// objects; Run then executes a node program as the owner, and the tests compare the words left on
// the stack, the variable blocks and the engine's context fields.
class AiOtherObjectTest : public AILoaderTest {
protected:
    // The program's entries: the object table's live test, the current
    // world's reference object and the walk of its tables.
    servicekit::Scoped<AI_st_ObjectServices> m_objectServices{AI_g_stObjectServices, AI_k_stDefaultObjectServices, {.m_pfnIsLiveObject = &OBJ_fn_bIsLiveObject,
                                .m_pfnWorldObject = &WOR_fn_poGetWorldObject,
                                .m_pfnForEachObjectInTable = &WOR_fn_vForEachObjectInTable}};

    void SetUp() override {
        AILoaderTest::SetUp();
        ASSERT_TRUE(open({aiwrite::modelEntry(kModelA, ModelA()), aiwrite::modelEntry(kModelB, ModelB())}));
        a = load<AI_st_Model>(kModelA);
        b = load<AI_st_Model>(kModelB);
        ASSERT_TRUE(a && b);
        OBJ_fn_vInitObjectTable();
        AI_g_bDLLLoaded = 0;
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
        AI_g_stNativeServices.m_pfnNativeList = &AI_fn_pNativeLibrary;
        // The engine's own natives are kept and the probe is appended. The push comes before
        // data() is taken, since it may move the array, and the vector is a member so that the
        // array lasts until TearDown resets the list.
        size_t count;
        const AI_st_NativePair* library = AI_fn_pNativeLibrary(&count);
        natives.assign(library, library + count);
        natives.push_back({kProbe, &ProbeTrack});
        nativelist::Set(natives.data(), natives.size());
        g_probes.clear();
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;

        // The owner runs model A in slot 0; the other object has B in slot 0
        // and A in slot 1, with a track on each.
        owner = Object({a});
        other = Object({b, a});
        // Three different values, so each result names its source: 11 is the owner's model A, 70
        // the other object's model B and 40 the other object's model A.
        Int32At(Block(owner, 0), 4) = 11;
        Int32At(Block(other, 0), 4) = 70;
        Int32At(Block(other, 1), 4) = 40;
        // The instance and the table slot are freed but the pointer is kept, giving a non-null
        // object that must fail the live test. It is made last, so that neither owner nor other
        // can be given the freed slot.
        deleted = Object({a});
        AI_fn_vDeleteInstance(deleted->m_pstAIInstance);
        deleted->m_pstAIInstance = nullptr;
        OBJ_fn_vFreeSlotOfObject(deleted);
    }
    void TearDown() override {
        // The deleted object is left out because SetUp has already freed its instance and its
        // slot.
        for (OBJ_cl_GameObject* o : {owner, other}) {
            AI_fn_vDeleteInstance(o->m_pstAIInstance);
            o->m_pstAIInstance = nullptr;
            OBJ_fn_vFreeSlotOfObject(o);
        }
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
        AI_fn_vFreeTempStringPool();
        nativelist::Set(nullptr, 0);
        OBJ_fn_vCloseObjectTable();
        AILoaderTest::TearDown();
    }

    // Builds a live object with one model per track: the model at position i is run by track i.
    // For {b, a} the used mask becomes 0b11, with B on track 0 and A on track 1. The mask has 16
    // bits, which bounds the length of the list.
    OBJ_cl_GameObject* Object(std::initializer_list<AI_st_Model*> models) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        AI_st_Instance* in = AI_fn_pNewInstance(uint8_t(models.size()));
        uint8_t t = 0;
        for (AI_st_Model* m : models) {
            const uint8_t slot = AI_fn_ucAddModel(in, m, true);
            in->m_pstTracks[t].m_ucModel = slot;
            in->m_uwUsedTracks |= uint16_t(1u << t);
            ++t;
        }
        in->m_uwRunningTracks = in->m_uwUsedTracks;
        AI_fn_vResetTracks(in);
        // The identity flag and the instance pointer are set together, once the instance has all
        // its models and tracks.
        o->m_ulIdentity |= OBJ_k_Id_AIInstance;
        o->m_pstAIInstance = in;
        return o;
    }
    static uint8_t* Block(OBJ_cl_GameObject* o, uint8_t slot) { return o->m_pstAIInstance->m_apucBlocks[slot]; }

    // Runs the program as the owner's track 0 with the object word in local 0;
    // returns the words it left above its locals.
    std::vector<AI_Word> Run(const AiNodeWriter& w, OBJ_cl_GameObject* object) {
        // Owner and current context are both set anew, so a run doesn't depend on where the last
        // one stopped. m_ucInTrack is not set here, which lets a test choose it before the call.
        AI_st_Instance* in = owner->m_pstAIInstance;
        e->m_pstOwnerObject = e->m_pstCurrentObject = owner;
        e->m_pstOwnerInstance = e->m_pstCurrentInstance = in;
        e->m_pstOwnerModel = e->m_pstCurrentModel = a;
        e->m_ucOwnerModelSlot = e->m_ucCurrentModelSlot = 0;
        e->m_ucTrackIndex = 0;
        e->m_pstTrackSlot = &in->m_pstTracks[0];
        e->m_pstProcedure = nullptr;
        e->m_pstFunction = nullptr;
        e->m_wFunctionIndex = -1;
        // The frame starts at the stack base and the top is put above kLocals words, so whatever
        // the program pushes lies beyond its locals. The locals are zeroed because tests read them
        // back afterwards.
        e->m_pulFrameBase = e->m_pulStackBase;
        e->m_pulStackTop = e->m_pulStackBase + kLocals;
        std::memset(e->m_pulStackBase, 0, kLocals * sizeof(AI_Word));
        e->m_pulStackBase[0] = AI_fn_ulPointerWord(object);
        e->m_ucStop = 0;
        const std::vector<uint32_t>& code = w.Words();
        AI_fn_vBeginRun(e, code.data(), code.data() + code.size());
        // Each evaluation returns the node after the statement, so the loop ends exactly at the
        // end of the code, or earlier when the engine sets its stop flag.
        const uint32_t* node = code.data();
        while (!e->m_ucStop && node != code.data() + code.size()) node = AI_fn_pEvaluateStatement(e, node);
        fault = e->m_ucFault != 0;
        // A stopped run may leave the top below the end of the locals; the range for the vector
        // would then run backwards.
        if (e->m_pulStackTop < e->m_pulStackBase + kLocals) return {};
        return std::vector<AI_Word>(e->m_pulStackBase + kLocals, e->m_pulStackTop);
    }
    int32_t LocalInt(uint32_t offset) const {
        int32_t v;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(e->m_pulStackBase) + offset, 4);
        return v;
    }

    // In words: local 0 holds the object, and the reference test uses word 2 as a result target.
    static constexpr uint32_t kLocals = 4;
    std::vector<AI_st_NativePair> natives;
    AI_st_Model* a = nullptr;
    AI_st_Model* b = nullptr;
    OBJ_cl_GameObject* owner = nullptr;
    OBJ_cl_GameObject* other = nullptr;
    OBJ_cl_GameObject* deleted = nullptr;
    AI_st_Engine* e = nullptr;
    bool fault = false;
};

// The object expression of the programs: local 0.
void ObjectWord(AiNodeWriter& w) { w.Local(kObjectRef, 0); }

TEST_F(AiOtherObjectTest, AccessThroughAnotherObjectOrModel) {
    struct Case {
        const char* name;
        std::function<void(AiNodeWriter&)> program;
        std::vector<int32_t> pushed;
    };
    const Case cases[] = {
        {"the object's variable in the running model slot",
         [](AiNodeWriter& w) {
             // The third operand of kind 22 is a set of bits: 1 says a model key word follows, 2
             // says an object expression follows. With no key the running slot number, 0, is
             // applied to the other object, whose slot 0 holds model B: hence 70.
             w.Node2(0, 22, 2, 0);
             ObjectWord(w);
             w.Node(kS32, 3, 4);
         },
         {70}},
        {"a model key names the slot in that object's instance",
         [](AiNodeWriter& w) {
             // With both bits set the key comes first, then the object, then the node to evaluate.
             // Model A is in slot 1 of the other object, so the slot is looked up in that instance
             // and not taken from the owner.
             w.Node2(0, 22, 3, 0);
             w.Word(kModelA);
             ObjectWord(w);
             w.Node(kS32, 3, 4);
         },
         {40}},
        {"a model key alone stays with the running object",
         [](AiNodeWriter& w) {
             w.Node2(0, 22, 1, 0);
             w.Word(kModelA);
             w.Node(kS32, 3, 4);
         },
         {11}},
        {"the context comes back after the access",
         [](AiNodeWriter& w) {
             w.Node2(0, 22, 3, 0);
             w.Word(kModelA);
             ObjectWord(w);
             w.Node(kS32, 3, 4);
             // This read stands outside the access, so it must give the owner's 11 again.
             w.Node(kS32, 3, 4);
         },
         {40, 11}},
    };
    for (const Case& c : cases) {
        AiNodeWriter w;
        c.program(w);
        const std::vector<AI_Word> out = Run(w, other);
        ASSERT_FALSE(fault) << c.name;
        ASSERT_EQ(out.size(), c.pushed.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(int32_t(out[i]), c.pushed[i]) << c.name;
        // The engine's fields are checked as well as the words, since a context left switched
        // would only harm the next statement.
        EXPECT_EQ(e->m_pstCurrentObject, owner) << c.name;
        EXPECT_EQ(e->m_pstCurrentInstance, owner->m_pstAIInstance) << c.name;
        EXPECT_EQ(e->m_ucCurrentModelSlot, 0) << c.name;
    }

    // An assignment through the other object writes its variable.
    AiNodeWriter w;
    w.Assign(1, kS32);
    w.Node2(0, 22, 3, 0);
    w.Word(kModelA);
    ObjectWord(w);
    // Kind 8 gives the address of the variable where kind 3 gives its value. The address is taken
    // in the other object's context and must stay valid after that context is left, as the 9 is
    // evaluated and stored later.
    w.Node(kS32, 8, 4);
    w.Int(9);
    Run(w, other);
    ASSERT_FALSE(fault);
    EXPECT_EQ(Int32At(Block(other, 1), 4), 9);
    EXPECT_EQ(Int32At(Block(other, 0), 4), 70);
    EXPECT_EQ(Int32At(Block(owner, 0), 4), 11);
}

// A call on the other object: f0 of its model A sees that object's variables.
void CallOnOther(AiNodeWriter& w, uint32_t key) {
    // Bit 0x08 says that an object and a model key follow the node, and the low 1 is the number of
    // value arguments, which come after them. The next operand is the function index, 0 for f0.
    w.Node2(0x80 | 0x08 | 1, 16, 0, 0);
    ObjectWord(w);
    w.Word(key);
    w.Int(5);
}

TEST_F(AiOtherObjectTest, CallOnAnotherObjectRunsInItsContext) {
    AiNodeWriter w;
    CallOnOther(w, kModelA);
    w.Node(0, 10, 0);          // the owner, after the call
    w.Node(kS32, 3, 4);        // the owner's own variable
    const std::vector<AI_Word> out = Run(w, other);
    ASSERT_FALSE(fault);
    ASSERT_EQ(out.size(), 3u);
    // 5 + 40, the variable of model A in the other object; the owner's would give 16 and model B's
    // 75.
    EXPECT_EQ(int32_t(out[0]), 45);
    EXPECT_EQ(out[1], AI_fn_ulPointerWord(owner));
    EXPECT_EQ(int32_t(out[2]), 11);
    EXPECT_EQ(e->m_pstTrackSlot, &owner->m_pstAIInstance->m_pstTracks[0]);
    EXPECT_EQ(e->m_pstOwnerModel, a);
}

TEST_F(AiOtherObjectTest, CallOnAnotherObjectRunsOnTheTrackOfTheTargetModel) {
    // Set before Run, which leaves it alone. The first probe must see 0 and the second 1 again,
    // which shows that the flag is cleared for the call on the other object and then restored.
    e->m_ucInTrack = 1;
    AiNodeWriter w;
    w.Node2(0x08, 16, 2, 0);
    ObjectWord(w);
    w.Word(kModelA);
    // Without bit 0x08 neither object nor key follows.
    w.Node2(0, 16, 2, 0);   // the same function on the running object
    Run(w, other);
    ASSERT_FALSE(fault);
    ASSERT_EQ(g_probes.size(), 2u);
    // Model A is in slot 1 of the other object, run by its track 1.
    EXPECT_EQ(g_probes[0].track, 1);
    EXPECT_EQ(g_probes[0].slot, &other->m_pstAIInstance->m_pstTracks[1]);
    EXPECT_EQ(g_probes[0].inTrack, 0);
    EXPECT_EQ(g_probes[0].object, other);
    EXPECT_EQ(g_probes[1].track, 0);
    EXPECT_EQ(g_probes[1].slot, &owner->m_pstAIInstance->m_pstTracks[0]);
    EXPECT_EQ(g_probes[1].inTrack, 1);
    EXPECT_EQ(g_probes[1].object, owner);
}

TEST_F(AiOtherObjectTest, ReferenceArgumentsTakeTheResultsByType) {
    struct Case {
        const char* name;
        bool onOther;
        uint8_t types[4];
    };
    const Case cases[] = {
        {"on the running object", false, {kS32, kU8, 0, 0}},
        {"on another object", true, {kS32, kU8, 0, 0}},
        {"narrow and boolean references", false, {kS16, kBool, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t* mine = Block(owner, 0);
        // Cleared for each row, so that byte 1 can show whether the store went past the one-byte
        // target. The variable at byte 4 is not touched.
        std::memset(mine, 0, 4);
        AiNodeWriter w;
        // f1(7) returns (14, 8) into a local and the owner's variable byte 0.
        w.Node2(uint8_t((c.onOther ? 0x08 : 0) | 0x20 | 0x40 | 1), 16, 1, 2 << 4);
        // One type byte per reference, in the order of the results, packed into a single code
        // word; unused places are 0.
        uint32_t types;
        std::memcpy(&types, c.types, 4);
        w.Word(types);
        if (c.onOther) {
            ObjectWord(w);
            w.Word(kModelA);
        }
        // The references come before the value argument. Word 2 keeps the first target clear of
        // the object in local 0.
        w.Local(c.types[0], 2 * W, true);
        // The address belongs to the owner's block even when the call is on the other object:
        // reference arguments are evaluated in the caller's context.
        w.Node(c.types[1], 8, 0);
        w.Int(7);
        w.Int(0x1234);   // a value after the call: the stack is back where it was
        const std::vector<AI_Word> out = Run(w, other);
        ASSERT_FALSE(fault) << c.name;
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(int32_t(out[0]), 0x1234) << c.name;
        // For a 16-bit reference just the low half is compared, as that is all the type covers.
        EXPECT_EQ(LocalInt(2 * W) & (c.types[0] == kS16 ? 0xFFFF : -1), 14) << c.name;
        // The second result is 8; through a boolean reference it is stored as a truth value, so
        // the byte becomes 1.
        EXPECT_EQ(mine[0], c.types[1] == kBool ? 1 : 8) << c.name;
        EXPECT_EQ(mine[1], 0) << c.name;   // only the reference's width is written
        EXPECT_EQ(e->m_pstCurrentObject, owner) << c.name;
    }
}

TEST_F(AiOtherObjectTest, MissingObjectsAndModelsStopTheRunAndTheEngineGoesOn) {
    struct Case {
        const char* name;
        bool call;
        int object;   // 0 null, 1 deleted, 2 the owner, 3 the other object
        uint32_t key;
        const char* message;
    };
    // The owner has model A alone, so key B is a loaded model missing from that instance, while
    // kNotLoaded matches nothing anywhere. In the null and deleted rows the key is a good one, so
    // the object is the only cause of the stop.
    const Case cases[] = {
        {"access through a null object", false, 0, kModelA, "null object"},
        {"access through a deleted object", false, 1, kModelA, "deleted object"},
        {"access with a model the object lacks", false, 2, kModelB, "no model of key"},
        {"access with a key that is not loaded", false, 3, kNotLoaded, "no model of key"},
        {"call on a null object", true, 0, kModelA, "null object"},
        {"call on a deleted object", true, 1, kModelA, "deleted object"},
        {"call with a model the object lacks", true, 2, kModelB, "without a model of key"},
        {"call with a key of no model", true, 3, kNotLoaded, "without a model of key"},
    };
    for (const Case& c : cases) {
        // The order must match the numbers in Case::object.
        OBJ_cl_GameObject* const objects[] = {nullptr, deleted, owner, other};
        OBJ_cl_GameObject* object = objects[c.object];
        AiNodeWriter w;
        if (c.call) {
            CallOnOther(w, c.key);
        } else {
            w.Node2(0, 22, 3, 0);
            w.Word(c.key);
            ObjectWord(w);
            w.Node(kS32, 3, 4);
        }
        // Made anew for each row, so a message from an earlier row can't satisfy this one.
        kit::DbgCapture capture;
        Run(w, object);
        EXPECT_TRUE(fault) << c.name;
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << c.name;
        EXPECT_TRUE(capture.contains(DBG_k_Error, "run stopped")) << c.name;
        // A stop in the middle of an access or call must still put the owner back, also in the
        // rows where the object itself is valid.
        EXPECT_EQ(e->m_pstCurrentObject, owner) << c.name;
        EXPECT_EQ(e->m_pstOwnerObject, owner) << c.name;

        // The next run goes on as usual.
        AiNodeWriter good;
        // Same engine record, with no rebuild between the runs: 45 again shows that the fault left
        // nothing behind in the stack or the context.
        CallOnOther(good, kModelA);
        const std::vector<AI_Word> out = Run(good, other);
        EXPECT_FALSE(fault) << c.name;
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(int32_t(out[0]), 45) << c.name;
    }
}

TEST_F(AiOtherObjectTest, WorldReferenceObject) {
    AiNodeWriter w;
    w.Node(0, 11, 0);
    // The current world is a global outside the fixture, so it is saved here and put back at the
    // end.
    WOR_cl_World* saved = WOR_g_pstCurrentWorld;
    WOR_g_pstCurrentWorld = nullptr;
    // Kind 11 takes no object operand, so local 0 can be null.
    std::vector<AI_Word> out = Run(w, nullptr);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], 0u);   // no world, no reference object

    WOR_cl_World* world = WOR_fn_poNewWorld(0);
    world->m_poWorldObject = other;
    WOR_g_pstCurrentWorld = world;
    out = Run(w, nullptr);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], AI_fn_ulPointerWord(other));
    // The object belongs to the fixture and is freed in TearDown, so it is detached before the
    // world record goes.
    world->m_poWorldObject = nullptr;
    WOR_fn_vFreeWorldRecord(world);
    WOR_g_pstCurrentWorld = saved;
}

}  // namespace
