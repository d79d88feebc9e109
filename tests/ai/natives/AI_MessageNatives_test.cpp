// The message and event natives the sample uses: two talking walkers that
// send each other a message every frame and answer with events, run by the
// interpreter over frames; and the natives' refusals, called directly.
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/kit/AIKit.h"
#include "engine/game/objects/OBJ.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ServiceKit.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tests/ai/NativeListKit.h"

namespace {

// Ties a slot of the object table to the storage its transform points at. The slot belongs to the
// table, while this record and its positions belong to the test through m_objects.
struct TalkObject {
    OBJ_cl_GameObject* object;   // a slot of the object table: natives take only live objects
    // Walker points m_pvTransform here and Y reads element 0, so the record has to outlive the use
    // of its object.
    MATH_st_Vector positions[2];
};

// Brings the AI runtime and the object table up around one test. Some tests let AI_fn_vRunFrame
// run the walkers; the others set the engine's current object and model by hand, or leave them
// unset, and call the natives directly.
class AiMessageNativesTest : public ::testing::Test {
protected:
    // The native list is in place before AI_fn_vInit runs. The frame counter is a global that
    // would carry over from the test before, so it is put back to 0.
    void SetUp() override {
        aikit::OpenAILoader();
        AI_g_stNativeServices.m_pfnNativeList = &AI_fn_pNativeLibrary;
        AI_fn_vInit();
        OBJ_fn_vInitObjectTable();
        AI_g_ulFrameCounter = 0;
    }
    // The instances go first, while the AI and the object slots still exist, then the AI, then the
    // table. The heap check stands last so that it also covers what the closing calls did to the
    // heap.
    void TearDown() override {
        for (auto& o : m_objects)
            if (o->object->m_pstAIInstance) AI_fn_vDeleteInstance(o->object->m_pstAIInstance);
        AI_fn_vClose();
        OBJ_fn_vCloseObjectTable();
        aikit::ReleaseLeftModels();
        nativelist::Set(nullptr, 0);
        LOA_fn_vDestroyContext();
        char message[256];
        EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof(message))) << message;
    }
    // Writes m out as a body and a list of keys and has the runtime read both back. Keys are
    // 4-byte words, so their reader gets the count times 4. Both readers look into r, which lives
    // only until the return.
    AI_st_Model* Model(const aiwrite::Model& m) {
        const aiwrite::Record r = aiwrite::writeModel(m);
        ByteReader data(r.body.data(), r.body.size());
        ByteReader kr(r.keys.data(), r.keys.size() * 4);
        AI_st_KeyCursor keys{&kr};
        return AI_fn_pReadModel(data, keys);
    }
    // A talking walker: track 0 runs procedure 0, track 1 procedure 1.
    OBJ_cl_GameObject* Walker(AI_st_Model* m) {
        auto o = std::make_unique<TalkObject>();
        std::memset(static_cast<void*>(o.get()), 0, sizeof(TalkObject));
        o->object = OBJ_fn_poTakeSlot();
        // Clearing comes before the fields are set; done later it would wipe the identity bits and
        // the pointers.
        std::memset(static_cast<void*>(o->object), 0, sizeof(OBJ_cl_GameObject));
        o->object->m_ulIdentity = OBJ_k_Id_AIInstance | OBJ_k_Id_Position;
        o->object->m_pvTransform = o->positions;
        AI_st_Instance* a = AI_fn_pNewInstance(2);
        EXPECT_EQ(AI_fn_ucAddModel(a, m, true), 0);
        // One bit per track: tracks 0 and 1 give binary 11, which is 3, for both the used and the
        // running mask.
        a->m_uwUsedTracks = a->m_uwRunningTracks = 3;
        // Both tracks name model 0, the one model this instance was given; Variable reads block 0
        // to match.
        a->m_pstTracks[0].m_ucModel = a->m_pstTracks[1].m_ucModel = 0;
        a->m_pstTracks[1].m_ucInitial = 1;
        AI_fn_vResetTracks(a);
        o->object->m_pstAIInstance = a;
        m_objects.push_back(std::move(o));
        // o is empty after the move, so the pointer is taken from the stored entry.
        return m_objects.back()->object;
    }
    // Reads a 32-bit variable at a byte offset into the instance's block 0, so the second word is
    // at offset 4. Copying the bytes makes no demand on the block's alignment.
    static uint32_t Variable(const OBJ_cl_GameObject* o, uint32_t offset) {
        uint32_t v;
        std::memcpy(&v, o->m_pstAIInstance->m_apucBlocks[0] + offset, 4);
        return v;
    }
    static float Y(const OBJ_cl_GameObject* o) { return static_cast<const MATH_st_Vector*>(o->m_pvTransform)->y; }
    // Held by pointer so that a growing vector moves the pointers and not the records: the objects
    // keep raw addresses of the positions inside them.
    std::vector<std::unique_ptr<TalkObject>> m_objects;
};

TEST_F(AiMessageNativesTest, TwoTalkingWalkersExchangeMessagesAndEventsEveryFrame) {
    aiwrite::SampleBehaviour talk;
    talk.frames = 0;   // no world switch
    talk.step[0] = 0.0f;
    // One unit a frame along y. The positions start zeroed, so after frame n both walkers stand at
    // y = n.
    talk.step[1] = 1.0f;
    talk.talk = true;
    AI_st_Model* m = Model(aiwrite::sampleModel(talk));
    ASSERT_NE(m, nullptr);
    OBJ_cl_GameObject* a = Walker(m);
    OBJ_cl_GameObject* b = Walker(m);
    // The order matters for the counts below: a comes before b, so at a's first send b has not
    // registered yet.
    OBJ_cl_GameObject* objects[] = {a, b};
    AI_st_WorldTables world{nullptr, 0, objects, 2, 0, nullptr};
    kit::DbgCapture capture;
    // Both counters are running totals, so the checks use the difference from here. Two senders
    // times two receivers make 4 a frame, less the one missed on the first: 3 after frame 1, 7
    // after frame 2, 23 after frame 6.
    const uint32_t delivered = AI_fn_ulDeliveredCount(), read = AI_fn_ulEventsReadCount();
    for (uint32_t frame = 1; frame <= 6; ++frame) {
        AI_fn_vRunFrame(&world);
        // Each walker's send reaches both receivers, itself included; on the
        // first frame the second walker is not registered yet at the first's send.
        EXPECT_EQ(AI_fn_ulDeliveredCount() - delivered, 4 * frame - 1) << frame;
        EXPECT_FLOAT_EQ(Y(a), float(frame));
        EXPECT_FLOAT_EQ(Y(b), float(frame));
        // Offset 0 is the walker's own count of its sends, and offset 4 the count it read back
        // from the answers. They agree when the answers arrive in the same frame.
        EXPECT_EQ(Variable(a, 0), frame);
        // Both answers to a walker's send come back within its own run, which
        // goes on after its receivers ran and reads them: each carries the
        // count the walker sent.
        EXPECT_EQ(AI_fn_ulEventsReadCount() - read, 4 * frame - 1) << frame;
        EXPECT_EQ(Variable(a, 4), frame);
        EXPECT_EQ(Variable(b, 4), frame);
    }
    // Still 2 after six frames: running on does not add a receiver per frame.
    EXPECT_EQ(AI_fn_ulReceiverCount(aiwrite::kSampleMessage), 2u) << "one receiver each";
    // The streamed text is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(capture.lines(DBG_k_Error).empty()) << capture.lines(DBG_k_Error).front();
}

// Storage behind the boot block that BootWords hands out. It is static, so the test zeroes it
// before counting arrivals in it.
uint32_t g_bootWords[255];
uint32_t* BootWords() { return g_bootWords; }

// The first world's walker: around the same talk, its runtime natives (its
// answering track off and on, a reaction and two triggers, the count in the
// message's stream argument, its arrival in the boot block) leave the
// deliveries as they were.
TEST_F(AiMessageNativesTest, TheRuntimeNativesAroundTheTalkChangeNoDelivery) {
    std::memset(g_bootWords, 0, sizeof(g_bootWords));
    // This table takes the place of the one SetUp filled, so it has to name the native library
    // again beside the boot block.
    servicekit::Scoped<AI_st_NativeServices> services{AI_g_stNativeServices, AI_k_stDefaultNativeServices,
        AI_st_NativeServices{.m_pfnNativeList = &AI_fn_pNativeLibrary, .m_pfnBootInfo = &BootWords}};
    aiwrite::SampleBehaviour talk;
    talk.frames = 0;
    talk.step[0] = 0.0f;
    talk.talk = true;
    talk.runtimeNatives = true;
    talk.listModelKey = 0x7FFFFF00u;   // no loaded model: the list is empty
    AI_st_Model* m = Model(aiwrite::sampleModel(talk));
    ASSERT_NE(m, nullptr);
    OBJ_cl_GameObject* a = Walker(m);
    OBJ_cl_GameObject* b = Walker(m);
    OBJ_cl_GameObject* objects[] = {a, b};
    AI_st_WorldTables world{nullptr, 0, objects, 2, 0, nullptr};
    kit::DbgCapture capture;
    const uint32_t delivered = AI_fn_ulDeliveredCount();
    // A byte offset: the talk's two words fill bytes 0 to 7. The words checked below are therefore
    // at 8, 16, 20 and 24.
    constexpr uint32_t at = 8;   // the runtime words follow the talk's two
    for (uint32_t frame = 1; frame <= 4; ++frame) {
        AI_fn_vRunFrame(&world);
        EXPECT_EQ(AI_fn_ulDeliveredCount() - delivered, 4 * frame - 1) << frame;
        for (OBJ_cl_GameObject* o : objects) {
            EXPECT_EQ(Variable(o, at), 0u) << "no object runs that key's model";
            EXPECT_EQ(Variable(o, at + 8), 0u) << "track 1 read while off";
            EXPECT_EQ(Variable(o, at + 12), 2u) << "both tracks on again";
            EXPECT_EQ(Variable(o, at + 16), aiwrite::kSampleTriggerPriority);
            // Track 1 was switched off and on during the frame, so the mask is back to binary 11
            // by the time the frame ends.
            EXPECT_EQ(o->m_pstAIInstance->m_uwRunningTracks, 3);
            EXPECT_FALSE(o->m_ucStateFlags & OBJ_k_Sf_AINoActiveTrack);
        }
        // The last send's stream argument (argument 2) holds its count.
        AI_fn_vArgResetRead(aiwrite::kSampleMessage, aiwrite::kSampleMessageStreamArg + 1);
        // The slot functions count arguments from 1 where the natives count from 0, hence the + 1.
        // The read position is reset first so that the word read is the stream's first.
        EXPECT_EQ(AI_fn_ulArgReadWord(aiwrite::kSampleMessage, aiwrite::kSampleMessageStreamArg + 1), frame);
    }
    // The stack is looked at after four frames: a depth of 2 shows that the triggers do not pile
    // up from frame to frame.
    const AI_st_Reaction* r = AI_fn_pstGetReaction(a);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_ucStacked, 2) << "the base and the trigger above it";
    EXPECT_EQ(g_bootWords[aiwrite::kSampleBootWord], 2u) << "each walker's arrival";
    EXPECT_TRUE(capture.lines(DBG_k_Error).empty()) << capture.lines(DBG_k_Error).front();
}

TEST_F(AiMessageNativesTest, RefusalsSayWhyAndChangeNothing) {
    kit::DbgCapture capture;
    const AI_Word beyond[] = {1000, 0, 0, 0};
    EXPECT_EQ(AI_Function_MSG_BeginDefinition(beyond), 0u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "message 1000"));

    // A defined message keeps its layout: a second definition only marks it.
    const AI_Word five[] = {5};
    // The add natives take no message id. They add to the message that BeginDefinition opened, so
    // begin, add and end have to come in this order.
    AI_Function_MSG_BeginDefinition(five);
    AI_Function_MSG_AddArgType1(nullptr);
    AI_Function_MSG_EndDefinition(nullptr);
    const uint16_t layout = AI_g_pstMessageStore->m_astMessages[5].m_uwLayout;
    // This time two arguments are added, yet the count stays 1 and the layout index stays the
    // same. Flag 0x4 is the mark that the repeated definition leaves.
    AI_Function_MSG_BeginDefinition(five);
    AI_Function_MSG_AddArgType1(nullptr);
    AI_Function_MSG_AddArgType1(nullptr);
    AI_Function_MSG_EndDefinition(nullptr);
    EXPECT_EQ(AI_g_pstMessageStore->m_astMessages[5].m_ucArgCount, 1);
    EXPECT_EQ(AI_g_pstMessageStore->m_astMessages[5].m_uwLayout, layout);
    EXPECT_TRUE(AI_g_pstMessageStore->m_astMessages[5].m_ucFlags & 0x4);

    // The words are message, argument and, for the set, the value. Message 5 has one argument,
    // number 0, so argument 1 is the first that does not exist.
    const AI_Word set[] = {5, 0, 77}, get[] = {5, 0}, missing[] = {5, 1};
    AI_Function_MSG_SetIntArg(set);
    EXPECT_EQ(AI_Function_MSG_GetIntArg(get), 77u);
    // Emptied so that the next check can be met only by an error raised after this point.
    capture.clear();
    EXPECT_EQ(AI_Function_MSG_GetIntArg(missing), 0u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "has no argument 1"));

    // A receiver needs a current object with an instance, and a track it has.
    const AI_Word reg[] = {5, 0, 3};
    EXPECT_EQ(AI_Function_MSG_RegisterReceiver(reg), AI_Word(-1));
    AI_st_Model* m = Model(aiwrite::sampleModel(aiwrite::SampleBehaviour{}));
    OBJ_cl_GameObject* o = Walker(m);
    // No frame is running, so the test fills in what the natives take as the executing object and
    // model.
    AI_g_pstEngine->m_pstCurrentObject = o;
    AI_g_pstEngine->m_pstCurrentModel = m;
    capture.clear();
    EXPECT_EQ(AI_Function_MSG_RegisterReceiver(reg), AI_Word(-1));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "track 3 of 2"));
    EXPECT_EQ(AI_fn_ulReceiverCount(5), 0u);

    // No event: -1, and nothing is opened. A post to nobody is dropped.
    EXPECT_EQ(AI_Function_EVT_Next(nullptr), AI_Word(-1));
    // An event's words are pushed first and the post follows. The post names the target object,
    // here 0 for nobody, and then the key, 7.
    const AI_Word word[] = {9}, post[] = {0, 7, 1};
    AI_Function_EVT_PushWord(word);
    capture.clear();
    AI_Function_EVT_Post(post);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "no receiver"));
    EXPECT_EQ(o->m_pstAIInstance->m_uwPendingEvents, 0);
    const AI_Word toSelf[] = {AI_fn_ulPointerWord(o), 7, 1};
    AI_Function_EVT_PushWord(word);
    AI_Function_EVT_Post(toSelf);
    // Lowest and highest key, both included: 8 to 9 passes over the queued key 7, while 7 to 7
    // takes it and opens its word for reading.
    const AI_Word above[] = {8, 9}, exact[] = {7, 7};
    EXPECT_EQ(AI_Function_EVT_NextInRange(above), AI_Word(-1)) << "another key is left queued";
    EXPECT_EQ(AI_Function_EVT_NextInRange(exact), 7u);
    EXPECT_EQ(AI_Function_EVT_ReadWord(nullptr), 9u);
    EXPECT_EQ(AI_Function_EVT_Next(nullptr), AI_Word(-1)) << "read once";
}

// The platform block's send: nothing unless asked; without a list it
// broadcasts to every receiver, with one only to the listed objects.
TEST_F(AiMessageNativesTest, PlatformSendBroadcastsWithoutAList) {
    const AI_Word five[] = {5};
    AI_Function_MSG_BeginDefinition(five);
    AI_Function_MSG_EndDefinition(nullptr);
    AI_st_Model* m = Model(aiwrite::sampleModel(aiwrite::SampleBehaviour{}));
    OBJ_cl_GameObject* o = Walker(m);
    // Never registered as a receiver, so a list that holds this object alone reaches nobody.
    OBJ_cl_GameObject* other = Walker(m);
    AI_g_pstEngine->m_pstCurrentObject = o;
    AI_g_pstEngine->m_pstCurrentModel = m;
    const AI_Word reg[] = {5, 0, 0};
    // Asserted because the delivery counts below rest on exactly one receiver.
    ASSERT_NE(AI_Function_MSG_RegisterReceiver(reg), AI_Word(-1));
    const uint32_t start = AI_fn_ulDeliveredCount();
    // The words are message, a send flag, the address of an object list and its length. With the
    // flag at 0 the count does not move.
    const AI_Word quiet[] = {5, 0, 0, 0};
    AI_Function_SYS_SendMessage(quiet);
    EXPECT_EQ(AI_fn_ulDeliveredCount(), start);
    const AI_Word broadcast[] = {5, 1, 0, 0};
    AI_Function_SYS_SendMessage(broadcast);
    EXPECT_EQ(AI_fn_ulDeliveredCount(), start + 1);
    // Object lists hold pointer words.
    const AI_Word others[] = {AI_fn_ulPointerWord(other)};
    const AI_Word listed[] = {5, 1, AI_fn_ulPointerWord(others), 1};
    AI_Function_SYS_SendMessage(listed);
    EXPECT_EQ(AI_fn_ulDeliveredCount(), start + 1) << "the receiver is not listed";
    // The receiver comes second, so the send has to look past the first entry to find it.
    const AI_Word mine[] = {AI_fn_ulPointerWord(other), AI_fn_ulPointerWord(o)};
    const AI_Word listedMine[] = {5, 1, AI_fn_ulPointerWord(mine), 2};
    AI_Function_SYS_SendMessage(listedMine);
    EXPECT_EQ(AI_fn_ulDeliveredCount(), start + 2);
}

}  // namespace

namespace {

// A message of the layout given by the add-argument natives.
void Define(AI_Word id, std::initializer_list<AI_Word (*)(const AI_Word*)> adds) {
    const AI_Word m[] = {id};
    AI_Function_MSG_BeginDefinition(m);
    // The order of the list is the order of the arguments, numbered from 0.
    for (auto add : adds) add(nullptr);
    AI_Function_MSG_EndDefinition(nullptr);
}

TEST_F(AiMessageNativesTest, StreamsCarryPackedValuesInOrder) {
    Define(6, {&AI_Function_MSG_AddArgType1, &AI_Function_MSG_AddStreamArg});
    const AI_Word six[] = {6};
    EXPECT_EQ(AI_Function_MSG_IsDefined(six), 1u);
    const AI_Word reset[] = {6, 1};
    EXPECT_NE(AI_Function_MSG_ResetStreamWrite(reset), AI_Word(-1));
    // Writes 11, 22 and so on up to 88, so a value read out of order or twice would show.
    for (AI_Word v = 1; v <= 8; ++v) {
        const AI_Word write[] = {6, 1, v * 11};
        AI_Function_MSG_WriteStreamInt(write);
    }
    AI_Function_MSG_ResetStreamRead(reset);
    for (AI_Word v = 1; v <= 8; ++v) EXPECT_EQ(AI_Function_MSG_ReadStreamInt(reset), v * 11) << v;

    // A byte, a vector and a matrix after a fresh start.
    AI_Function_MSG_ResetStreamWrite(reset);
    // Only the low byte is kept: 0x1FE comes back as 0xFE.
    const AI_Word byte[] = {6, 1, 0x1FE};
    AI_Function_MSG_WriteStreamByte(byte);
    const MATH_st_Vector v{1.0f, -2.0f, 3.5f};
    const AI_Word vector[] = {6, 1, AI_fn_ulPointerWord(&v)};
    AI_Function_MSG_WriteStreamVector(vector);
    MATH_st_Matrix M = MATH_g_stIdentityMatrix;
    // Of unit length, since 0.36 + 0.64 = 1, and not the identity, so the rotation part of the
    // matrix is put to the test as well.
    MATH_st_Quaternion q{0.0f, 0.0f, 0.6f, 0.8f};
    MATH_fn_vQuaternionToMatrix(&M, &q, 0);
    M.T = {4.0f, 5.0f, 6.0f};
    const AI_Word matrix[] = {6, 1, AI_fn_ulPointerWord(&M)};
    AI_Function_MSG_WriteStreamMatrix(matrix);
    AI_Function_MSG_ResetStreamRead(reset);
    EXPECT_EQ(AI_Function_MSG_ReadStreamByte(reset), 0xFEu);
    MATH_st_Vector back{};
    // The reading natives for records take the destination first, then the message and argument.
    const AI_Word readVector[] = {AI_fn_ulPointerWord(&back), 6, 1};
    AI_Function_MSG_ReadStreamVector(readVector);
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0);
    MATH_st_Matrix R{};
    const AI_Word readMatrix[] = {AI_fn_ulPointerWord(&R), 6, 1};
    AI_Function_MSG_ReadStreamMatrix(readMatrix);
    // Compares three values in each of four rows; the index 4 * r + c steps over the fourth. The
    // matrix has to agree within 1e-6, where the vector had to match byte for byte.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(MATH_fn_pfMatrix(&R)[4 * r + c], MATH_fn_pfMatrix(&M)[4 * r + c], 1e-6f) << r << c;

    // Past what was written a read is refused and reads 0; past the buffer a
    // write is refused and changes nothing.
    kit::DbgCapture capture;
    EXPECT_EQ(AI_Function_MSG_ReadStreamInt(reset), 0u);
    EXPECT_FALSE(capture.lines(DBG_k_Error).empty());
    AI_Function_MSG_ResetStreamWrite(reset);
    // 32 words of 4 bytes fill the 128 bytes of the stream, and the 33rd would need 132. The write
    // position therefore stays at 128.
    for (int i = 0; i < 33; ++i) {
        const AI_Word write[] = {6, 1, AI_Word(i)};
        AI_Function_MSG_WriteStreamInt(write);
    }
    EXPECT_EQ(AI_fn_pMessageArgSlot(6, 2)->m_wWrite, 128) << "the 33rd word does not fit";
}

TEST_F(AiMessageNativesTest, ValuesVectorsAndBlocksLiveInTheSlots) {
    Define(7, {&AI_Function_MSG_AddArgType1, &AI_Function_MSG_AddArgType4, &AI_Function_MSG_AddArgType6});
    const AI_Word setFloat[] = {7, 0, AI_fn_ulFloatWord(2.5f)}, get[] = {7, 0};
    // The set answers the index of the slot it wrote within the store's slot array. Argument 0 of
    // the native is argument 1 of the slot function.
    EXPECT_EQ(AI_Function_MSG_SetFloatArg(setFloat), AI_Word(AI_fn_pMessageArgSlot(7, 1) - AI_g_pstMessageStore->m_astArgSlots));
    EXPECT_EQ(AI_fn_fWordFloat(AI_Function_MSG_GetFloatArg(get)), 2.5f);
    // The integer read hands back the float's bits as they are; nothing is converted to 2.
    EXPECT_EQ(AI_Function_MSG_GetIntArgB(get), AI_fn_ulFloatWord(2.5f));

    const MATH_st_Vector v{7.0f, 8.0f, 9.0f};
    const AI_Word setVector[] = {7, 1, AI_fn_ulPointerWord(&v)};
    AI_Function_MSG_SetVectorArg(setVector);
    MATH_st_Vector back{};
    const AI_Word getVector[] = {AI_fn_ulPointerWord(&back), 7, 1};
    AI_Function_MSG_GetVectorArg(getVector);
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0);
    kit::DbgCapture capture;
    // Argument 0 holds the float set above. back still holds 7, 8, 9 at this point, so a zero
    // afterwards proves that the refused read wrote to it.
    const AI_Word notVector[] = {AI_fn_ulPointerWord(&back), 7, 0};
    AI_Function_MSG_GetVectorArg(notVector);
    EXPECT_EQ(back.x, 0.0f) << "a slot without a record reads the zero vector";
    EXPECT_TRUE(capture.contains(DBG_k_Error, "holds no vector"));

    const char block[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    char copy[6] = {};
    const AI_Word setBlock[] = {7, 2, AI_fn_ulPointerWord(block), 6};
    AI_Function_MSG_SetBlockArg(setBlock);
    // The copy is given no size: the slot remembers the 6 bytes that the set passed. The block has
    // no terminator, so it is compared by length.
    const AI_Word copyBlock[] = {7, 2, AI_fn_ulPointerWord(copy)};
    EXPECT_EQ(AI_Function_MSG_CopyBlockArg(copyBlock), AI_fn_ulPointerWord(copy));
    EXPECT_EQ(std::memcmp(copy, block, 6), 0);
}

TEST_F(AiMessageNativesTest, OutsideADeliveryAndBeyondTheTablesNothingIsRead) {
    EXPECT_EQ(AI_Function_MSG_GetCurrentMessage(nullptr), AI_Word(-1));
    const AI_Word current[] = {255};
    EXPECT_EQ(AI_Function_MSG_GetTrackProcedure(current), 255u);
    kit::DbgCapture capture;
    struct Case {
        AI_Word (*native)(const AI_Word*);
        const char* name;
    };
    // The third word, 5, serves as the value for the two writing natives called after the loop.
    const AI_Word beyond[] = {1000, 0, 5, 0};
    for (const Case& c : {Case{&AI_Function_MSG_GetIntArg, "get"}, {&AI_Function_MSG_ReadStreamInt, "read"},
                          {&AI_Function_MSG_ReadStreamByte, "read byte"}, {&AI_Function_MSG_IsDefined, "defined"}}) {
        EXPECT_EQ(c.native(beyond), 0u) << c.name;
    }
    AI_Function_MSG_SetIntArg(beyond);
    AI_Function_MSG_WriteStreamInt(beyond);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "message 1000"));
}

TEST_F(AiMessageNativesTest, TheRunningProcedureIsRegisteredForTrack255AndArraysAreSentTo) {
    Define(8, {});
    AI_st_Model* m = Model(aiwrite::sampleModel(aiwrite::SampleBehaviour{}));
    OBJ_cl_GameObject* o = Walker(m);
    OBJ_cl_GameObject* other = Walker(m);
    AI_g_pstEngine->m_pstCurrentObject = o;
    AI_g_pstEngine->m_pstCurrentModel = m;
    // Set by hand to something other than 0, so that a receiver registered for track 255 can be
    // told from one left at procedure 0.
    AI_g_pstEngine->m_ucProcedureIndex = 1;
    const AI_Word reg[] = {8, 0, 255};
    const AI_Word receiver = AI_Function_MSG_RegisterReceiver(reg);
    ASSERT_NE(receiver, AI_Word(-1));
    EXPECT_EQ(AI_g_pstMessageStore->m_astReceivers[receiver].m_ucProcedure, 1) << "the executing procedure";

    // An AI array of the other walker and then of both.
    const AI_Handle h = AI_fn_hAllocObjectHandle(sizeof(AI_Word), 2, 0, 0, 0);
    AI_st_Array* a = AI_fn_pObjectFromHandle(h);
    ASSERT_NE(a, nullptr);
    // Room for both words is reserved before they are written straight into the data. The count is
    // then set by hand, as nothing else tracks those writes.
    AI_fn_vArrayReserve(a, 2);
    AI_fn_vStorePointerWord(a->m_pucData, other);
    a->m_lCount = 1;
    const uint32_t start = AI_fn_ulDeliveredCount();
    const AI_Word send[] = {8, AI_Word(h), 0};
    // The other walker has no receiver, so 0 is answered. With o added as the second element the
    // same call answers 1, and the delivery count rises by 1.
    EXPECT_EQ(AI_Function_MSG_SendToArray(send), 0u);
    AI_fn_vStorePointerWord(a->m_pucData + sizeof(AI_Word), o);
    a->m_lCount = 2;
    EXPECT_EQ(AI_Function_MSG_SendToArray(send), 1u);
    EXPECT_EQ(AI_fn_ulDeliveredCount(), start + 1);
    // The removal answers the receivers it released; a second finds none.
    EXPECT_EQ(AI_Function_MSG_UnregisterReceiver(reg), 1u);
    EXPECT_EQ(AI_fn_ulReceiverCount(8), 0u);
    EXPECT_EQ(AI_Function_MSG_UnregisterReceiver(reg), 0u);
    // Message 9 was not defined, which gives -1; a defined message with no receiver left gives 0.
    const AI_Word undeclared[] = {9, 0, 255};
    EXPECT_EQ(AI_Function_MSG_UnregisterReceiver(undeclared), AI_Word(-1));
}

}  // namespace
