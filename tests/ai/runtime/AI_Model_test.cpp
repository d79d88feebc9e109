// Models: inheritance through the base model in every loading order, the
// waiting lists of a chain, link cycles, the table and damaged records.
#include "tests/ai/runtime/LoaderKit.h"

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/CRV.h"
#include "tests/kit/Kit.h"

using loaderkit::AILoaderTest;
using loaderkit::FirstNodeWord;
using loaderkit::Var;

// The tests build model records with the aiwrite helpers, put them under keys with open(), then
// load them by key or pass the bytes straight to AI_fn_pReadModel, and inspect the runtime fields.
// The first word of a procedure's first node acts as its mark, so an inherited procedure can be
// told from an own one. Lifetime goes by reference counts: a test drops what it holds and
// AI_g_ulModelCount shows which models are left. The hook defined here answers a counted load with
// a new curve record, whatever its arguments are.
void* loaderkit::AILoaderTest::LoadCounted(int32_t, const LOA_st_LoadContext&) { return CRV_fn_pNewRecord(); }

namespace {

constexpr uint32_t kA = 0xA000, kB = 0xA001, kC = 0xA002;

// A zero makes an empty procedure slot and not a node word of zero: {0, 0x333} gives a model with
// nothing in slot 0 and 0x333 as the first node word of slot 1.
aiwrite::Model WithProcedures(std::vector<uint32_t> firstNodes) {
    aiwrite::Model m;
    for (uint32_t n : firstNodes) {
        if (n == 0) m.procedures.push_back({});
        else m.procedures.push_back(aiwrite::procedure(1, 0, {n}));
    }
    return m;
}

// The zero slots are the ones the base is expected to fill; a nonzero slot overrides the base's
// procedure at the same index.
aiwrite::Model Derived(std::vector<uint32_t> firstNodes, uint32_t base) {
    aiwrite::Model m = WithProcedures(firstNodes);
    m.hasBase = true;
    m.base = base;
    return m;
}

using ModelTest = AILoaderTest;

TEST_F(ModelTest, DerivedModelInheritsInEitherLoadingOrder) {
    ASSERT_TRUE(open({aiwrite::modelEntry(kA, WithProcedures({0x111, 0x222})),
                      aiwrite::modelEntry(kB, Derived({0, 0x333}, kA))}));
    // The derived model first: its base comes in later.
    auto* b = load<AI_st_Model>(kB);
    ASSERT_NE(b, nullptr);
    AI_st_Model* a = b->m_pstBase;
    ASSERT_NE(a, nullptr);
    // Both bits are masked in, so this fails if the model is not ready and also if it is ready but
    // still marked as waiting.
    EXPECT_EQ(b->m_ucState & (AI_k_ModelReady | AI_k_ModelWaitingForBase), AI_k_ModelReady);
    // Pointers are compared, not contents: an inherited slot shares the base's procedure. Slot 1
    // has its own, so it keeps 0x333 and not the base's 0x222.
    EXPECT_EQ(b->m_ppstProcedures[0], a->m_ppstProcedures[0]);
    EXPECT_EQ(FirstNodeWord(b->m_ppstProcedures[1]), 0x333u);
    // The word holds more than the count, so the mask comes first.
    EXPECT_EQ(a->m_uwDerivedState & AI_k_DerivedCountMask, 1);
    // Another derived model made after the base is ready inherits at once.
    ByteReader none;
    AI_st_KeyCursor keys{&none};
    // This record is written to memory and read directly, so it has no bigfile entry. Its base key
    // is that of the model already loaded as a, which leaves nothing to wait for.
    const aiwrite::Record r = aiwrite::writeModel(Derived({0, 0}, kA));
    std::vector<uint32_t> keyList = r.keys;
    ByteReader kr(keyList.data(), keyList.size() * 4);
    AI_st_KeyCursor k2{&kr};
    ByteReader data(r.body.data(), r.body.size());
    AI_st_Model* c = AI_fn_pReadModel(data, k2);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->m_ucState & AI_k_ModelReady);
    EXPECT_EQ(c->m_ppstProcedures[1], a->m_ppstProcedures[1]);
    EXPECT_EQ(a->m_uwDerivedState & AI_k_DerivedCountMask, 2);
    // AI_fn_pReadModel was called without the loader, so the test takes by hand the reference that
    // the release below gives back.
    ++c->m_uwReferenceCount;
    AI_fn_vReleaseModel(c);
    AI_fn_vReleaseModel(b);
    // The base was requested without a reference: it stays with the loader.
    EXPECT_EQ(AI_g_ulModelCount, 1u);
    // The count went 1 with b, 2 with c, and each release took one off.
    EXPECT_EQ(a->m_uwDerivedState & AI_k_DerivedCountMask, 0);
    (void)keys;
}

TEST_F(ModelTest, ChainLoadedLeafFirstBecomesReadyBaseFirst) {
    // Each level fills a different slot, so the leaf's result {0x10, 0x21, 0x32} holds one
    // procedure from each model. The 0x10 has to pass through b, whose own slot 0 is empty.
    ASSERT_TRUE(open({aiwrite::modelEntry(kA, WithProcedures({0x10, 0x20, 0x30})),
                      aiwrite::modelEntry(kB, Derived({0, 0x21, 0}, kA)),
                      aiwrite::modelEntry(kC, Derived({0, 0, 0x32}, kB))}));
    auto* c = load<AI_st_Model>(kC);
    ASSERT_NE(c, nullptr);
    AI_st_Model* b = c->m_pstBase;
    ASSERT_NE(b, nullptr);
    AI_st_Model* a = b->m_pstBase;
    ASSERT_NE(a, nullptr);
    for (AI_st_Model* m : {a, b, c}) {
        // The whole state byte is compared, so no other flag may be left over, and the waiting
        // list must be gone as well.
        EXPECT_EQ(m->m_ucState, AI_k_ModelReady);
        EXPECT_EQ(m->m_ppstWaiting, nullptr);
    }
    // c inherits from b only what b had inherited from a by then: so b was
    // ready (base first) when c took its procedures.
    EXPECT_EQ(FirstNodeWord(c->m_ppstProcedures[0]), 0x10u);
    EXPECT_EQ(FirstNodeWord(c->m_ppstProcedures[1]), 0x21u);
    EXPECT_EQ(FirstNodeWord(c->m_ppstProcedures[2]), 0x32u);
    AI_fn_vReleaseModel(c);
    EXPECT_EQ(AI_g_ulModelCount, 2u);
    // The base models live on with the loader (no reference was taken on them).
    EXPECT_EQ(a->m_uwDerivedState & AI_k_DerivedCountMask, 1);
    EXPECT_EQ(b->m_uwDerivedState & AI_k_DerivedCountMask, 0);
    // The bases have no reference of their own, so each gets one just before its release. The
    // derived model b goes before a, because a still counts it.
    ++b->m_uwReferenceCount;
    AI_fn_vReleaseModel(b);
    ++a->m_uwReferenceCount;
    AI_fn_vReleaseModel(a);
    EXPECT_EQ(AI_g_ulModelCount, 0u);
}

TEST_F(ModelTest, TwoModelsThatLinkEachOtherAreBothFreed) {
    aiwrite::Model ma = WithProcedures({0x1});
    ma.linked = {kB};
    aiwrite::Model mb = WithProcedures({0x2});
    mb.linked = {kA};
    ASSERT_TRUE(open({aiwrite::modelEntry(kA, ma), aiwrite::modelEntry(kB, mb)}));
    auto* a = load<AI_st_Model>(kA);
    auto* b = load<AI_st_Model>(kB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->m_ppstLinked[0], b);
    ASSERT_EQ(b->m_ppstLinked[0], a);
    // The two references are the load above and the link from b; m_uwLinkCount covers only the
    // link. A model is held from outside while its references exceed its links.
    EXPECT_EQ(a->m_uwReferenceCount, 2);
    EXPECT_EQ(a->m_uwLinkCount, 1);
    // b still has an outside reference: nothing goes.
    AI_fn_vReleaseModel(a);
    EXPECT_EQ(AI_g_ulModelCount, 2u);
    EXPECT_EQ(a->m_uwReferenceCount, 1);
    EXPECT_EQ(b->m_uwReferenceCount, 2);
    EXPECT_EQ(a->m_uwLinkCount, 1) << "the marks are cleared";
    // The last outside reference: the cycle is garbage.
    AI_fn_vReleaseModel(b);
    EXPECT_EQ(AI_g_ulModelCount, 0u);
    // The entries must drop the addresses of the freed models, or they would point into released
    // memory.
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, kA)].m_pvAddress, nullptr);
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, kB)].m_pvAddress, nullptr);
}

TEST_F(ModelTest, ReleasedModelLeavesTheTableAndTheLastEntryMovesIn) {
    ASSERT_TRUE(open({}));
    AI_st_Model* m[3];
    for (auto& x : m) {
        x = AI_fn_pNewModel(0);
        x->m_uwReferenceCount = 1;
    }
    // Taking index 0 out of three moves m[2] from index 2 to 0. Its stored index must follow,
    // because its own release further down depends on finding the right slot.
    AI_fn_vReleaseModel(m[0]);
    ASSERT_EQ(AI_g_ulModelCount, 2u);
    EXPECT_EQ(AI_g_apstModels[0], m[2]);
    EXPECT_EQ(m[2]->m_uwTableIndex, 0);
    AI_fn_vReleaseModel(m[1]);
    AI_fn_vReleaseModel(m[2]);
    EXPECT_EQ(AI_g_ulModelCount, 0u);
}

TEST_F(ModelTest, GlobalVariablesAreSharedWithTheBase) {
    aiwrite::Model base = WithProcedures({0x1});
    base.globalSize = 8;
    base.globals = {Var(1, 4, 0, 0x1, 7)};
    aiwrite::Model derived = Derived({0}, kA);
    derived.globalSize = 16;
    derived.globals = {Var(2, 4, 12, 0x1, 9)};
    ASSERT_TRUE(open({aiwrite::modelEntry(kA, base), aiwrite::modelEntry(kB, derived)}));
    auto* b = load<AI_st_Model>(kB);
    ASSERT_NE(b, nullptr);
    AI_fn_vResetModelVariables(0);
    // Offsets are not rebased in the derived model. The base block covers 0 to 7, so 4 resolves
    // there, while 12 lies past it and resolves at the same offset in the derived model's own
    // 16-byte block.
    EXPECT_EQ(AI_fn_pGlobalVariableAddress(b, 4), b->m_pstBase->m_pucGlobalBlock + 4);
    EXPECT_EQ(AI_fn_pGlobalVariableAddress(b, 12), b->m_pucGlobalBlock + 12);
    EXPECT_EQ(b->m_pstBase->m_pucGlobalBlock[0], 7);
    EXPECT_EQ(b->m_pucGlobalBlock[12], 9);
    AI_fn_vReleaseModel(b);
}

TEST_F(ModelTest, DamagedRecordsAreRefused) {
    ASSERT_TRUE(open({}));
    aiwrite::Model good = WithProcedures({0x5, 0x6});
    good.instanceSize = 8;
    good.instance = {Var(1, 4, 4, 0x1, 3)};
    const aiwrite::Record r = aiwrite::writeModel(good);
    // Every cut of the body is refused without reading past it.
    for (size_t cut = 0; cut < r.body.size(); ++cut) {
        kit::DbgCapture capture;
        // Each cut gets a buffer of exactly its own length, so a read past the end would leave the
        // vector and not just reach the bytes that were cut off.
        std::vector<uint8_t> body(r.body.begin(), r.body.begin() + cut);
        ByteReader data(body.data(), body.size());
        ByteReader kr;
        AI_st_KeyCursor keys{&kr};
        EXPECT_EQ(AI_fn_pReadModel(data, keys), nullptr) << cut;
        EXPECT_FALSE(capture.lines(DBG_k_Error).empty()) << cut;
    }
    // A variable that lies outside its block.
    aiwrite::Model outside = good;
    // The instance block has 8 bytes. A four-byte value at offset 4 ends exactly at 8; at offset 6
    // it would end at 10.
    outside.instance[0].offset = 6;
    const aiwrite::Record o = aiwrite::writeModel(outside);
    ByteReader data(o.body.data(), o.body.size());
    ByteReader kr;
    AI_st_KeyCursor keys{&kr};
    kit::DbgCapture capture;
    EXPECT_EQ(AI_fn_pReadModel(data, keys), nullptr);
    EXPECT_EQ(AI_g_ulModelCount, 0u);
}

// A base key naming a record of another type (here a curve) builds nothing
// and the model goes on without inheriting, as with a base the bigfile lacks.
TEST_F(ModelTest, ABaseKeyOfAnotherTypeLeavesTheModelWithoutABase) {
    bigbuild::Entry curve{};
    curve.key = 0xC000;
    curve.type = AI_k_ResCurve;
    curve.payload = {0, 0, 0, 0};
    ASSERT_TRUE(open({curve, aiwrite::modelEntry(kB, Derived({0, 0x333}, 0xC000))}));
    // The capture has to exist before the load, as the message comes while the base key is being
    // resolved.
    kit::DbgCapture capture;
    auto* b = load<AI_st_Model>(kB);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    EXPECT_EQ(b->m_pstBase, nullptr);
    // The refused base must also clear the wait, or the model would stay unready for a base that
    // never arrives.
    EXPECT_EQ(b->m_ucState & (AI_k_ModelReady | AI_k_ModelWaitingForBase), AI_k_ModelReady);
    EXPECT_EQ(b->m_ppstProcedures[0], nullptr) << "nothing inherited";
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, 0xC000)].m_pvAddress, nullptr);
    AI_fn_vReleaseModel(b);
}

TEST_F(ModelTest, ARecordDamagedAfterItsReferencesRequestsNothing) {
    bigbuild::Entry curve{};
    curve.key = 0xC000;
    curve.type = AI_k_ResCurve;
    curve.payload = {0, 0, 0, 0};
    ASSERT_TRUE(open({curve}));
    aiwrite::Model m = WithProcedures({0x5});
    m.instanceSize = 4;
    // The variable refers to an entry that does exist in the bigfile, so a request made too early
    // would really be queued and show up in the busy check below.
    aiwrite::Variable ref = Var(1, 4, 0, 0x81);
    ref.keys = {0xC000};
    m.instance = {ref};
    aiwrite::Record r = aiwrite::writeModel(m);
    // The cut falls at the end of the body, after the variable and its reference, so the reader
    // has already met the key when it finds the damage.
    r.body.resize(r.body.size() - 3);   // the procedure is cut short
    ByteReader data(r.body.data(), r.body.size());
    ByteReader kr(r.keys.data(), r.keys.size() * 4);
    AI_st_KeyCursor keys{&kr};
    kit::DbgCapture capture;
    EXPECT_EQ(AI_fn_pReadModel(data, keys), nullptr);
    EXPECT_FALSE(LOA_fn_bBusy()) << "no request may point into the freed descriptor";
    EXPECT_EQ(AI_g_ulModelCount, 0u);
}

}  // namespace
