// Instances: creation values, the object-record header in both forms, model
// slots loaded through the loader with their override tables, resets,
// copies, wait cells and damaged records.
#include "tests/ai/runtime/LoaderKit.h"

#include <cstring>

#include "ai/runtime/detail/AI_Track.h"
#include "tests/kit/Kit.h"

using loaderkit::AILoaderTest;
using loaderkit::Var;

namespace {

struct Parsed {
    AI_st_Instance* instance;
    size_t dataLeft;
    size_t keysLeft;
};

Parsed Read(const aiwrite::Record& r) {
    ByteReader data(r.body.data(), r.body.size());
    ByteReader kr(r.keys.data(), r.keys.size() * 4);
    AI_st_KeyCursor keys{&kr};
    AI_st_Instance* a = AI_fn_pReadInstance(data, keys, nullptr);
    return {a, data.remaining(), kr.remaining()};
}

using InstanceTest = AILoaderTest;

TEST_F(InstanceTest, NewInstancesTakeSuccessivePhasesAndTheirDefaults) {
    AI_g_ucNextPhase = 0;
    const uint8_t expected[] = {0, 97, 194, 35, 132};
    for (uint8_t phase : expected) {
        AI_st_Instance* a = AI_fn_pNewInstance(4);
        EXPECT_EQ(a->m_ucPhase, phase);
        EXPECT_EQ(a->m_ucPriority, 3);
        EXPECT_EQ(a->m_uwReceiverHead, 0xFFFF);
        EXPECT_EQ(a->m_ucTrackCount, 4);
        EXPECT_EQ(a->m_uwUsedTracks | a->m_uwRunningTracks | a->m_ucModelSlotCount | a->m_ucStateBits, 0);
        AI_fn_vDeleteInstance(a);
    }
}

TEST_F(InstanceTest, HeaderFormsGiveSlotsPriorityDataAndTracks) {
    ASSERT_TRUE(open({}));   // model keys unknown: every slot is dropped
    struct Case {
        const char* name;
        aiwrite::Instance in;
        uint8_t priority;
        uint16_t mask;
    };
    aiwrite::Instance shortForm;
    shortForm.slotCount = 3;
    shortForm.priority = 0;
    shortForm.hasData = true;
    shortForm.trackMask = 0x05;
    shortForm.tracks = {{0, 1}, {2, 4}};
    shortForm.modelKeys = {1, 2, 3};
    aiwrite::Instance longForm;
    longForm.longForm = true;
    longForm.slotCount = 1;
    longForm.priority = 7;
    longForm.trackMask = 0x2001;   // tracks 0 and 13
    longForm.tracks = {{0, 5}, {0, 6}};
    longForm.modelKeys = {9};
    for (const Case& c : {Case{"short", shortForm, 0, 0x05}, Case{"long", longForm, 7, 0x2001}}) {
        const aiwrite::Record r = aiwrite::writeInstance(c.in);
        // Byte B of the short form for 3 slots, priority 0 and data.
        if (!c.in.longForm) {
            EXPECT_EQ(r.body[1], 0x83);
        }
        const Parsed p = Read(r);
        ASSERT_NE(p.instance, nullptr) << c.name;
        EXPECT_EQ(p.dataLeft, 0u) << c.name;
        EXPECT_EQ(p.keysLeft, 0u) << c.name;
        AI_st_Instance* a = p.instance;
        EXPECT_EQ(a->m_ucPriority, c.priority) << c.name;
        EXPECT_EQ(a->m_ucTrackCount, 14) << c.name;
        // The models are not in the bigfile: their slots went, and their tracks.
        EXPECT_EQ(a->m_ucModelSlotCount, 0) << c.name;
        EXPECT_EQ(a->m_uwUsedTracks, 0) << c.name;
        AI_fn_vDeleteInstance(a);
    }
}

TEST_F(InstanceTest, ShortFormB93AndTracksZeroAndThirteen) {
    aiwrite::Model m;
    m.instanceSize = 8;
    m.instance = {Var(1, 4, 0, 0x3, 11), Var(2, 4, 4, 0x1 | (2u << 14), 22)};
    m.procedures = {aiwrite::procedure(1, 0, {0x100})};
    m.hasIndexes = true;
    m.activation = 0xFF;
    m.firstFrame = 0;
    aiwrite::Instance in;
    in.slotCount = 3;
    in.hasData = true;
    in.dataKey = 0xD000;
    in.overrideMask = 0x4;
    in.trackMask = 0x03;
    in.tracks = {{0, 0}, {2, 0}};
    in.modelKeys = {0xB000, 0xB000, 0xB000};
    in.reservedBits = 0x10;   // B = 0x93: bit 4 carries nothing
    const aiwrite::Record inst = aiwrite::writeInstance(in);
    ASSERT_EQ(inst.body[1], 0x93);
    aiwrite::Override o;
    o.id = 1;
    o.bytes = {0x55, 0, 0, 0};
    aiwrite::Override unknown;
    unknown.id = 77;
    unknown.flags = 0x200;
    unknown.dataSize = 6;
    unknown.bytes = {1, 2, 3, 4, 5, 6};
    const aiwrite::Record data = aiwrite::writeInstanceData({{unknown, o}});
    ASSERT_TRUE(open({aiwrite::modelEntry(0xB000, m), aiwrite::modelEntry(0xB001, m),
                      aiwrite::modelEntry(0xB002, m), aiwrite::instanceDataEntry(0xD000, data)}));
    const Parsed p = Read(inst);
    AI_st_Instance* a = p.instance;
    ASSERT_NE(a, nullptr);
    LOA_fn_vFlush();
    EXPECT_EQ(a->m_ucModelSlotCount, 3);
    EXPECT_EQ(a->m_ucPriority, 0);
    EXPECT_EQ(a->m_uwUsedTracks, 0x3);
    EXPECT_EQ(a->m_uwRunningTracks, 0x3);
    EXPECT_EQ(a->m_ucFirstFrameCount, 3) << "one per slot";
    ASSERT_NE(a->m_apstModels[2], nullptr);
    EXPECT_EQ(a->m_apstModels[0]->m_uwReferenceCount, 3);
    ASSERT_NE(a->m_apucBlocks[2], nullptr);
    EXPECT_EQ(a->m_aulBlockSizes[2], 8u);
    // The unknown id was dropped: one entry of two.
    ASSERT_NE(a->m_apstOverrides[2], nullptr);
    ASSERT_NE(a->m_apstOverrides[2], AI_k_PendingOverrides);
    EXPECT_EQ(a->m_apstOverrides[2]->m_ulCount, 1u);
    EXPECT_EQ(a->m_apstOverrides[0], nullptr);
    // One model reached from three slots: listed once, with the first slot.
    EXPECT_EQ(a->m_ulModelListCount, 1u);
    EXPECT_EQ(a->m_aulModelList[0] & 0xF, 0u);

    // Reset: initial values, overrides after them; persistence 2 kept at level 2.
    AI_fn_vResetInstanceVariables(a, 0);
    EXPECT_EQ(a->m_apucBlocks[0][0], 11);
    EXPECT_EQ(a->m_apucBlocks[2][0], 0x55);
    EXPECT_EQ(a->m_apucBlocks[2][4], 22);
    EXPECT_TRUE(a->m_ucStateBits & AI_k_InstanceVariablesSet);
    a->m_apucBlocks[2][4] = 99;
    a->m_apucBlocks[2][0] = 98;
    AI_fn_vResetInstanceVariables(a, 2);
    EXPECT_EQ(a->m_apucBlocks[2][4], 99);
    EXPECT_EQ(a->m_apucBlocks[2][0], 0x55);
    AI_fn_vResetInstanceVariables(a, 1);
    EXPECT_EQ(a->m_apucBlocks[2][4], 22);

    // The duplicate has its own blocks and tables and its own phase.
    AI_st_Instance* d = AI_fn_pDuplicateInstance(a);
    EXPECT_EQ(d->m_ucModelSlotCount, 1) << "one model fills one slot of the copy";
    EXPECT_NE(d->m_ucPhase, a->m_ucPhase);
    EXPECT_EQ(std::memcmp(d->m_pstTracks, a->m_pstTracks, 14 * sizeof(AI_st_TrackSlot)), 0);
    AI_fn_vDeleteInstance(d);
    AI_fn_vDeleteInstance(a);
}

TEST_F(InstanceTest, DamagedHeadersAreRefused) {
    ASSERT_TRUE(open({}));
    aiwrite::Instance nine;
    nine.longForm = true;
    nine.slotCount = 9;
    aiwrite::Instance highTracks;   // track bit 14: beyond the 14 tracks
    highTracks.longForm = true;
    highTracks.trackMask = 0x4000;
    aiwrite::Instance badSlot;
    badSlot.slotCount = 1;
    badSlot.trackMask = 1;
    badSlot.tracks = {{1, 0}};
    badSlot.modelKeys = {1};
    for (const aiwrite::Instance& in : {nine, highTracks, badSlot}) {
        kit::DbgCapture capture;
        const aiwrite::Record r = aiwrite::writeInstance(in);
        EXPECT_EQ(Read(r).instance, nullptr);
        EXPECT_FALSE(capture.lines(DBG_k_Error).empty());
    }
    // Cut anywhere: refused, never read past the end.
    aiwrite::Instance good;
    good.slotCount = 1;
    good.trackMask = 3;
    good.tracks = {{0, 0}, {0, 1}};
    good.modelKeys = {1};
    good.hasData = true;
    good.overrideMask = 1;
    aiwrite::Record r = aiwrite::writeInstance(good);
    for (size_t cut = 0; cut < r.body.size(); ++cut) {
        kit::DbgCapture capture;
        aiwrite::Record c = r;
        c.body.resize(cut);
        EXPECT_EQ(Read(c).instance, nullptr) << cut;
    }
}

TEST_F(InstanceTest, ModelSlotsWaitCellsAndTracks) {
    ASSERT_TRUE(open({}));
    AI_st_Model* m[9];
    for (auto& x : m) {
        x = AI_fn_pNewModel(0);
        x->m_ulInstanceBlockSize = 4;
        x->m_uwReferenceCount = 1;
    }
    AI_st_Instance* a = AI_fn_pNewInstance(4);
    for (uint8_t i = 0; i < 8; ++i) EXPECT_EQ(AI_fn_ucAddModel(a, m[i], true), i);
    EXPECT_EQ(AI_fn_ucAddModel(a, m[3], true), 3);
    EXPECT_EQ(AI_fn_ucAddModel(a, m[8], true), AI_k_NoSlot);
    EXPECT_EQ(a->m_ucModelSlotCount, 8);
    AI_fn_vRemoveModel(a, 0);
    EXPECT_EQ(a->m_apstModels[0], m[1]);
    EXPECT_EQ(a->m_apstModels[7], nullptr);
    EXPECT_EQ(AI_fn_ucModelSlot(a, m[0]), AI_k_NoSlot);
    // Wait cells: three, then none.
    a->m_uwUsedTracks = 0xF;
    for (uint8_t t = 0; t < 4; ++t) AI_fn_vSetTrackCell(&a->m_pstTracks[t], AI_k_NoCell);
    EXPECT_EQ(AI_fn_pGetWaitCell(a, 0), &a->m_astWaitCells[0]);
    EXPECT_EQ(AI_fn_pGetWaitCell(a, 0), &a->m_astWaitCells[0]);
    EXPECT_EQ(AI_fn_pGetWaitCell(a, 1), &a->m_astWaitCells[1]);
    EXPECT_EQ(AI_fn_pGetWaitCell(a, 2), &a->m_astWaitCells[2]);
    EXPECT_EQ(AI_fn_pGetWaitCell(a, 3), nullptr);
    // Inserting a track moves the slots and both masks up.
    a->m_uwUsedTracks = 0x5;
    a->m_uwRunningTracks = 0x1;
    a->m_pstTracks[1].m_ucProcedure = 42;
    a = AI_fn_pGrowTracks(a);
    AI_fn_vInsertTrack(a, 1);
    EXPECT_EQ(a->m_ucTrackCount, 5);
    EXPECT_EQ(a->m_pstTracks[2].m_ucProcedure, 42);
    EXPECT_EQ(a->m_uwUsedTracks, 0xB);
    EXPECT_EQ(a->m_uwRunningTracks, 0x3);
    AI_fn_vDeleteInstance(a);
    for (AI_st_Model* x : m) AI_fn_vReleaseModel(x);
    EXPECT_EQ(AI_g_ulModelCount, 0u);
}

TEST_F(InstanceTest, ModelKeysOfAnotherTypeAreRefusedAndDryReadsAskForNothing) {
    aiwrite::Model m;
    m.instanceSize = 4;
    m.instance = {Var(1, 4, 0, 0x1, 7)};
    bigbuild::Entry curve{};
    curve.key = 0xC000;
    curve.type = AI_k_ResCurve;
    curve.payload = {0, 0, 0, 0};
    bigbuild::Entry object{};   // a game object's key, which no AI loader reads
    object.key = 0xC001;
    object.type = 0x1C2F;
    object.payload = {0, 0, 0, 0};
    ASSERT_TRUE(open({aiwrite::modelEntry(0xB000, m), curve, object}));
    aiwrite::Instance in;
    in.slotCount = 3;
    in.trackMask = 0x7;
    in.tracks = {{0, 0}, {1, 0}, {2, 0}};
    in.modelKeys = {0xC000, 0xB000, 0xC001};
    const aiwrite::Record r = aiwrite::writeInstance(in);

    {
        kit::DbgCapture capture;
        const Parsed p = Read(r);
        ASSERT_NE(p.instance, nullptr);
        LOA_fn_vFlush();
        AI_st_Instance* a = p.instance;
        EXPECT_TRUE(capture.contains(DBG_k_Error, "C000"));
        EXPECT_TRUE(capture.contains(DBG_k_Error, "C001"));
        // Only the model stays; its track moved to slot 0 and the others left.
        EXPECT_EQ(a->m_ucModelSlotCount, 1);
        ASSERT_NE(a->m_apstModels[0], nullptr);
        EXPECT_EQ(a->m_apstModels[0]->m_uwReferenceCount, 1);
        EXPECT_EQ(a->m_uwUsedTracks, 0x2);
        EXPECT_EQ(AI_fn_ucTrackModelSlot(&a->m_pstTracks[1]), 0);
        EXPECT_EQ(a->m_ulModelListCount, 1u) << "the group function ran with the one model";
        EXPECT_EQ(a->m_aulBlockSizes[0], 4u);
        AI_st_Model* model = a->m_apstModels[0];
        ++model->m_uwReferenceCount;
        AI_fn_vDeleteInstance(a);
        EXPECT_EQ(model->m_uwReferenceCount, 1);
        AI_fn_vReleaseModel(model);
    }
    {
        // A checking pass reads the same record and asks the loader for nothing.
        kit::DbgCapture capture;
        AI_fn_vSetDryRead(true);
        const Parsed p = Read(r);
        AI_fn_vSetDryRead(false);
        ASSERT_NE(p.instance, nullptr);
        EXPECT_EQ(p.dataLeft, 0u);
        EXPECT_EQ(p.keysLeft, 0u);
        EXPECT_FALSE(LOA_fn_bBusy());
        EXPECT_EQ(AI_g_ulModelCount, 0u);
        EXPECT_TRUE(capture.lines(DBG_k_Error).empty());
        AI_fn_vDeleteInstance(p.instance);
    }
}

// The data key is asked for with the instance as the loader's context: a key
// that names a record of another type (here a model, read as such by its own
// loader) is refused as a missing one is, and builds nothing.
TEST_F(InstanceTest, ADataKeyOfAnotherTypeLoadsNothing) {
    aiwrite::Model m;
    m.instanceSize = 4;
    m.instance = {Var(1, 4, 0, 0x1, 7)};
    ASSERT_TRUE(open({aiwrite::modelEntry(0xB000, m), aiwrite::modelEntry(0xB001, m)}));
    for (uint32_t dataKey : {0xB001u, 0xD0FFu}) {   // a model; a key the bigfile lacks
        aiwrite::Instance in;
        in.slotCount = 1;
        in.hasData = true;
        in.dataKey = dataKey;
        in.overrideMask = 0x1;
        in.trackMask = 0x1;
        in.tracks = {{0, 0}};
        in.modelKeys = {0xB000};
        kit::DbgCapture capture;
        const Parsed p = Read(aiwrite::writeInstance(in));
        ASSERT_NE(p.instance, nullptr);
        LOA_fn_vFlush();
        AI_st_Instance* a = p.instance;
        ASSERT_EQ(a->m_ucModelSlotCount, 1);
        ASSERT_NE(a->m_apstModels[0], nullptr);
        EXPECT_EQ(AI_g_ulModelCount, 1u) << std::hex << dataKey << ": no model is built for the data key";
        EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, 0xB001)].m_pvAddress, nullptr);
        EXPECT_EQ(a->m_apstOverrides[0], AI_k_PendingOverrides) << "no table came for the slot";
        if (dataKey == 0xB001u) EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
        // Its variables reset to the model's values alone.
        AI_fn_vResetInstanceVariables(a, 0);
        EXPECT_EQ(a->m_apucBlocks[0][0], 7);
        AI_fn_vDeleteInstance(a);
    }
}

}  // namespace

namespace {

// Running code may take its own object's AI component away (the identity
// natives): the engine record and a saved context must not go on naming the
// freed instance, while another instance they name stays.
TEST_F(InstanceTest, DeletingTheRunningInstanceLeavesNoPointerToIt) {
    AI_st_Engine* e = AI_fn_pNewEngineRecord();
    AI_g_pstEngine = e;
    AI_st_Instance* running = AI_fn_pNewInstance(4);
    AI_st_Instance* other = AI_fn_pNewInstance(4);
    e->m_pstCurrentInstance = e->m_pstOwnerInstance = running;
    AI_fn_vPushContext();
    e->m_pstOwnerInstance = other;
    AI_fn_vDeleteInstance(running);
    EXPECT_EQ(e->m_pstCurrentInstance, nullptr);
    EXPECT_EQ(e->m_pstOwnerInstance, other);
    AI_fn_vPopContext();
    EXPECT_EQ(e->m_pstCurrentInstance, nullptr);
    EXPECT_EQ(e->m_pstOwnerInstance, nullptr);
    AI_fn_vDeleteInstance(other);
    AI_g_pstEngine = nullptr;
    AI_fn_vDeleteEngineRecord(e);
}

}  // namespace
