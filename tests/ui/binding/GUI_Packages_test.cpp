// UI packages loaded from the bigfile by key, counted by the worlds that
// acquire them, released, relinked and released all; the records and
// packages the loader refuses; the binding's relocation.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"
#include "tests/ui/binding/BindingKit.h"
#include "ui/binding/detail/GUI_Factories.h"
#include "ui/binding/detail/GUI_Files.h"
#include "ui/package/Packages.h"
#include "ui/widgets/Widgets.h"

namespace {

using bindingkit::PackageRecord;
using bindingkit::PagePackage;

// Builds bigfiles of a few package records and drives them through loading, acquiring and
// releasing, then compares the engine's slot table, the address in the bigfile entry and the
// reference count. The fixture cases first open a bigfile; load then brings a package in without a
// reference, while acquire also counts one. Requests finish when the loader is flushed, so checks
// before and after a flush see different states. The last two tests make and delete the binding
// themselves, one for shut-down and one for a heap compaction. The five keys are consecutive,
// which openFive relies on.
constexpr uint32_t kA = 0x001000E0, kB = 0x001000E1, kC = 0x001000E2, kD = 0x001000E3, kE = 0x001000E4;

class Packages : public bindingkit::BindingTest {
protected:
    // Five packages, each with a page named after its letter.
    bool openFive() {
        std::vector<bigbuild::Entry> entries;
        const char* names[] = {"PageA", "PageB", "PageC", "PageD", "PageE"};
        // The key is derived from the index, so i = 3 gives 0x001000E3, which is kD and gets
        // "PageD". Names and key constants must stay in the same order.
        for (uint32_t i = 0; i < 5; ++i) entries.push_back(PackageRecord(kA + i, uiwrite::Write(PagePackage(names[i]))));
        return open(entries);
    }
    // Goes through the slot table to area 0 of the package, and gives null for a key that has no
    // slot. The cast relies on area 0 being a page, as it is in packages built by PagePackage.
    quarn::Page* pageOf(uint32_t key) {
        const quarn::PackageSlot* slot = m_pEngine->FindEntryByKey(key);
        return slot ? static_cast<quarn::Page*>(slot->m_pPackage->GetArea(0)) : nullptr;
    }
};

TEST_F(Packages, EachLoadTakesTheNextSlotAndTheRecordIsThePackage) {
    ASSERT_TRUE(openFive());
    void* a = load(kA);
    void* b = load(kB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(m_pEngine->FindSlotByKey(kA), 0);
    EXPECT_EQ(m_pEngine->FindSlotByKey(kB), 1);
    // 0x00800A00 has bits 9, 11 and 23 set and nothing in the low nine, so masking with 0x1FF
    // leaves slot 0.
    EXPECT_EQ(quarn::FindIdTable(0x00800A00), a) << "only bits 0-8 name the slot";
    EXPECT_EQ(quarn::FindIdTable(1), b);
    EXPECT_EQ(quarn::FindIdTable(0xFFFFFFFFu), nullptr) << "no slot 511";
    EXPECT_EQ(entryOf(kA).m_pvAddress, a);
    EXPECT_EQ(refsOf(kA), 0) << "loaded, but no world holds it yet";
    EXPECT_EQ(m_pEngine->GetPackageCount(), 2u);
    EXPECT_GE(GUI_g_stRunCounts.m_ulMostPackages, 2u);
}

TEST_F(Packages, TwoWorldsCountTwoAndTheLastReleaseUnloads) {
    ASSERT_TRUE(openFive());
    // Each acquire stands for one world. The first loads the package and counts it to 1, the
    // second finds it in the table and counts it to 2.
    acquire({kA});
    acquire({kA});
    EXPECT_EQ(refsOf(kA), 2);
    release({kA});
    EXPECT_EQ(refsOf(kA), 1) << "the other world still holds it";
    release({kA});
    EXPECT_EQ(m_pEngine->FindEntryByKey(kA), nullptr);
    EXPECT_EQ(m_pEngine->GetPackageCount(), 0u);
    // The entry's address has to go with the package: a request for a key whose entry still has an
    // address is answered with it at once, which here would be freed memory.
    EXPECT_EQ(entryOf(kA).m_pvAddress, nullptr) << "the key loads again next time";
    EXPECT_NE(load(kA), nullptr);
}

TEST_F(Packages, APageStillDisplayedKeepsItsPackage) {
    ASSERT_TRUE(openFive());
    acquire({kA});
    quarn::Page* page = pageOf(kA);
    ASSERT_NE(page, nullptr);
    m_pEngine->GetDisplayStack(1)->PushPage(page, 1, 0);
    release({kA});
    EXPECT_EQ(refsOf(kA), 1) << "passed over while its page is on display stack 1";
    quarn::ClearPageStacks(1, m_pEngine);
    // The release that was passed over is not remembered, so it must be asked for again once the
    // page is off the stack.
    release({kA});
    EXPECT_EQ(m_pEngine->FindEntryByKey(kA), nullptr);
}

TEST_F(Packages, AFreedSlotIsTakenByTheNextLoad) {
    ASSERT_TRUE(openFive());
    acquire({kA, kB, kC});
    release({kB});
    ASSERT_EQ(m_pEngine->FindSlotByKey(kB), -1);
    // kA, kB and kC took slots 0, 1 and 2, and releasing kB opened slot 1. kD fills that gap; with
    // no gap left, kE extends the table to slot 3, which makes four slots.
    EXPECT_NE(load(kD), nullptr);
    EXPECT_EQ(m_pEngine->FindSlotByKey(kD), 1);
    EXPECT_NE(load(kE), nullptr);
    EXPECT_EQ(m_pEngine->FindSlotByKey(kE), 3);
    EXPECT_EQ(m_pEngine->GetSlotCount(), 4u);
}

TEST_F(Packages, KeysAfterTheFirstMissingOneAreCountedAsTheirLoadsComplete) {
    ASSERT_TRUE(openFive());
    ASSERT_NE(load(kA), nullptr);
    // kA is already loaded, kB is the first that is not, and the missing key stands before kD so
    // that kD is reached only if the chain goes on after a failure.
    std::vector<uint32_t> keys = {kA, kB, kC, 0x7777, kD};  // 0x7777 is not in the bigfile
    GUI_fn_lAcquirePackages(static_cast<int32_t>(keys.size()), keys.data());
    EXPECT_EQ(refsOf(kA), 1) << "loaded: counted at once";
    EXPECT_EQ(m_pEngine->FindEntryByKey(kC), nullptr) << "requested one after the other";
    // The flush also runs the loads that are requested as earlier ones complete, so the whole
    // chain has ended when it returns.
    LOA_fn_vFlush();
    EXPECT_EQ(refsOf(kB), 1);
    EXPECT_EQ(refsOf(kC), 1);
    EXPECT_EQ(refsOf(kD), 1) << "a key that does not load ends no chain";
    // A count of 0 must request nothing even though the pointer leads to valid keys.
    GUI_fn_lAcquirePackages(0, keys.data());
    EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 0u);
}

// A package key naming a record of another type (damaged data) builds
// nothing, and the keys after it are counted as their loads complete.
TEST_F(Packages, AKeyOfAnotherTypeLoadsNothingAndEndsNoChain) {
    constexpr uint16_t kOtherType = 0x4A55;
    constexpr uint32_t kOther = 0x00100100;
    // With a loader registered for this type the record does load, so the refusal below comes from
    // the check of the record's type and not from a lack of a loader.
    LOA_fn_lRegisterLoader(kOtherType, [](int32_t, const LOA_st_LoadContext&) -> void* {
        auto* bytes = static_cast<uint8_t*>(MEM_fn_pvAlloc(4));
        std::fill(bytes, bytes + 4, uint8_t(0));
        return bytes;
    });
    ASSERT_TRUE(open({PackageRecord(kA, uiwrite::Write(PagePackage("PageA"))),
                      bigfilekit::typedEntry(kOther, kOtherType),
                      PackageRecord(kB, uiwrite::Write(PagePackage("PageB")))}));
    kit::DbgCapture capture;
    // The refused key comes first, so both packages depend on the chain going on after it.
    std::vector<uint32_t> keys = {kOther, kA, kB};
    GUI_fn_lAcquirePackages(static_cast<int32_t>(keys.size()), keys.data());
    LOA_fn_vFlush();
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    EXPECT_EQ(entryOf(kOther).m_pvAddress, nullptr);
    EXPECT_EQ(m_pEngine->FindEntryByKey(kOther), nullptr);
    EXPECT_EQ(refsOf(kA), 1);
    EXPECT_EQ(refsOf(kB), 1);
    release({kA, kB});
}

TEST_F(Packages, AfterARelinkTheKeyAnswersThePackageAtOnce) {
    ASSERT_TRUE(openFive());
    acquire({kA});
    void* package = entryOf(kA).m_pvAddress;
    // What a world's release does to the addresses of its records.
    LOA_fn_bClearEntryAddress(BIG_fn_lFindKey(BIG_g_pstReader, kA), BIG_g_pstReader);
    // The slot table still lists the package although its entry was cleared, and the relink writes
    // the address from the table back into the entry.
    quarn::RelinkLoadedPackages(m_pEngine);
    EXPECT_EQ(entryOf(kA).m_pvAddress, package);
    void* answer = nullptr;
    // The answer is filled in by the call itself, with no flush in between.
    EXPECT_TRUE(LOA_fn_bRequestLoad(kA, 0, 0, &answer));
    EXPECT_EQ(answer, package) << "no second load";
    acquire({kA});
    // The first reference outlived the cleared address, so this acquire counts to 2 and does not
    // start again from 1.
    EXPECT_EQ(refsOf(kA), 2);
}

TEST_F(Packages, ReleaseAllEmptiesTheStacksAndUnloadsEveryPackage) {
    ASSERT_TRUE(openFive());
    // kA ends up held once and kB twice, so a release that only took one reference from each would
    // leave kB loaded.
    acquire({kA, kB});
    acquire({kB});
    m_pEngine->GetDisplayStack(2)->PushPage(pageOf(kB), 1, 0);
    m_pEngine->GetInputStack(0)->PushPage(pageOf(kA), 1, 0);
    // ClearStack only queues its command, so one command is still waiting when everything is
    // released.
    ASSERT_EQ(ClearStack(1), 1);
    // Both packages have a page on a stack, which would make an ordinary release pass them over.
    // Releasing all therefore has to empty the stacks as well as ignore the counts.
    quarn::ReleaseAllPackages(m_pEngine);
    EXPECT_EQ(GUI_g_stCommandQueue.m_ulCount, 0u) << "queued commands dropped, not run on freed objects";
    EXPECT_TRUE(m_pEngine->GetDisplayStack(2)->IsEmpty());
    EXPECT_TRUE(m_pEngine->GetInputStack(0)->IsEmpty());
    EXPECT_EQ(m_pEngine->GetPackageCount(), 0u);
    EXPECT_EQ(m_pEngine->CountLoadedSlots(), 0u);
    EXPECT_EQ(entryOf(kB).m_pvAddress, nullptr);
}

TEST_F(Packages, APackageTheTableDoesNotKnowIsUnloadedByReleaseAll) {
    ASSERT_TRUE(openFive());
    acquire({kA});
    // Loaded by the framework directly, beside the table.
    quarn::FileNameKOLM name;
    name.SetKey(kB);
    // LoadPackage takes its bytes from the current reader, which has to be set for the same key
    // before each call. Null with size 0 gives it nothing to read.
    GUI_fn_vSetCurrentReader(kB, nullptr, 0);
    int32_t error = 0;
    quarn::Package* stray = m_pEngine->LoadPackage(&name, &error);
    EXPECT_EQ(stray, nullptr) << "no bytes: no package";
    uiwrite::Bytes bytes = uiwrite::Write(PagePackage("Stray"));
    GUI_fn_vSetCurrentReader(kB, bytes.data(), static_cast<uint32_t>(bytes.size()));
    stray = m_pEngine->LoadPackage(&name, &error);
    ASSERT_NE(stray, nullptr);
    // A copy is passed so that stray keeps the address to compare with after the call.
    quarn::Package* released = stray;
    m_pEngine->ReleasePackage(released);
    EXPECT_EQ(released, stray) << "the engine's release leaves a package it does not list";
    quarn::ReleaseAllPackages(m_pEngine);
    // The stray package never had a slot, so walking the slot table alone would release kA and
    // leave this count at 1.
    EXPECT_EQ(m_pEngine->GetPackageCount(), 0u);
}

// Records and packages refused with a message: no entry is taken or changed.
TEST_F(Packages, RefusedRecordsChangeNoEntry) {
    uiwrite::Bytes good = uiwrite::Write(PagePackage("Good"));
    bigbuild::Entry tooManyRefs = PackageRecord(kB, good);
    // kB's record is sound here and is damaged later in a copy; kC's package is cut and kD's is
    // empty. Only kA is acquired, and its entry is the one that must come through unchanged.
    ASSERT_TRUE(open({PackageRecord(kA, good), tooManyRefs, PackageRecord(kC, uiwrite::Cut(good, 40)),
                      PackageRecord(kD, {})}));
    acquire({kA});
    // A reference count past the record's end: the n words do not fit.
    std::vector<uint8_t> data = bigbuild::entryData(tooManyRefs);
    data[0] = 0xFF;
    data[1] = 0xFF;
    kit::DbgCapture capture;
    // The loader is called directly with the altered copy handed over through the reader, so the
    // record in the bigfile stays as it was written.
    BIG_g_pstReader->m_pvHandedOverData = data.data();
    BIG_g_pstReader->m_ulHandedOverSize = static_cast<uint32_t>(data.size());
    EXPECT_EQ(GUI_fn_lLoadPackage(BIG_fn_lFindKey(BIG_g_pstReader, kB), {}), nullptr);
    // Both fields are reset before the next loads, which have to read their own records and not
    // this local buffer.
    BIG_g_pstReader->m_pvHandedOverData = nullptr;
    BIG_g_pstReader->m_ulHandedOverSize = 0;
    EXPECT_TRUE(capture.contains(DBG_k_Error, "cannot hold its list"));
    EXPECT_EQ(load(kC), nullptr) << "a damaged package";
    // Both lines name the key alike, as the engine's messages write keys.
    EXPECT_TRUE(capture.contains(DBG_k_Error, "quarn: package \"001000E2\" is damaged at byte "));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "UI package 001000E2 cannot be loaded"));
    EXPECT_EQ(load(kD), nullptr) << "an empty package";
    // Three refusals later the table still has the single slot of kA: a refused package takes no
    // slot, not even an empty one.
    EXPECT_EQ(m_pEngine->GetSlotCount(), 1u);
    EXPECT_EQ(refsOf(kA), 1);
    EXPECT_EQ(m_pEngine->FindSlotByKey(kA), 0);
    EXPECT_EQ(quarn::FindIdTable(0xFFFFFFFFu), nullptr);
}

TEST_F(Packages, TheFiveHundredThirteenthPackageIsUnloadedAgain) {
    uiwrite::Package empty;
    empty.name = "Empty";
    const uiwrite::Bytes bytes = uiwrite::Write(empty);
    std::vector<bigbuild::Entry> entries;
    // The keys run from 0x00200000 to 0x00200200. The first 512 fill slots 0 to 511 and the last
    // is the one too many.
    for (uint32_t i = 0; i < 513; ++i) entries.push_back(PackageRecord(0x00200000 + i, bytes));
    ASSERT_TRUE(open(entries));
    // The loads are only requested here, without a place for an answer; the one flush after the
    // loop completes them together.
    for (uint32_t i = 0; i < 512; ++i) LOA_fn_bRequestLoad(0x00200000 + i, 0, 0, nullptr);
    LOA_fn_vFlush();
    ASSERT_EQ(m_pEngine->CountLoadedSlots(), 512u);
    kit::DbgCapture capture;
    // The framework has already loaded this package when the table turns out to be full, so it
    // must be unloaded again or the package count would stay at 513.
    EXPECT_EQ(load(0x00200000 + 512), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "all 512 package slots are in use"));
    EXPECT_EQ(m_pEngine->GetSlotCount(), 512u);
    EXPECT_EQ(m_pEngine->GetPackageCount(), 512u) << "the framework's list is back as it was";
    EXPECT_EQ(quarn::FindIdTable(0xFFFFFFFFu), m_pEngine->GetSlot(511)->m_pPackage)
        << "with the table full, the low bits of -1 name slot 511: the loader never answers them for a failed load";
}

// ---- Shut-down and relocation -------------------------------------------------------------------

TEST(EngineBinding, CloseThenShutDownLeaveNothing) {
    // The scratch area and the loader context are set up before the binding. At the end the engine
    // object is deleted first and the loader context after it.
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    GUI_fn_vInitEngineBinding(true);
    quarn::EngineZQV* engine = quarn::EngineZQV::Get();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(quarn::Engine::Get(), engine);
    EXPECT_EQ(engine->m_astKeyPairs[4].m_lKeyCode, 779);
    EXPECT_EQ(engine->m_astKeyPairs[6].m_lKeyCode, 0) << "buttons 6 and 7 send nothing";
    EXPECT_EQ(engine->m_iScreenWidth, 640);
    // Gives the event list storage, so that the null pointer checked below shows it was freed and
    // not merely never allocated.
    GUI_g_stUIEventList.Append({12, 47, 0});
    quarn::ReleaseAllPackages(engine);
    GUI_fn_vDeleteEngineObject();
    EXPECT_EQ(quarn::EngineZQV::Get(), nullptr);
    EXPECT_EQ(quarn::Engine::Get(), nullptr);
    EXPECT_EQ(quarn::FileFactory::Get(), nullptr);
    EXPECT_EQ(quarn::Factory::Get(), nullptr);
    EXPECT_EQ(GUI_g_stUIEventList.m_pEntries, nullptr);
    for (GUI_st_Registry* registry :
         {&GUI_g_stEngineRegistry, &GUI_g_stReaderRegistry, &GUI_g_stMaterialRegistry, &GUI_g_stFontRegistry})
        EXPECT_EQ(registry->m_stEntries.m_pvData, nullptr);
    LOA_fn_vDestroyContext();
}

// The package table, the icon table's textures, the registries, the command
// queue and the event list follow a heap compaction.
bool PackagesCompactAndCheck() {
    quarn::AIRequestQueue::Free();  // its storage is made again after the hole
    // The hole is taken before the binding allocates, so that the storage made afterwards has a
    // reason to move when the hole is closed.
    void* hole = compactionkit::takeCompactionHole();
    GUI_fn_vInitEngineBinding(false);
    quarn::EngineZQV* engine = quarn::EngineZQV::Get();
    // The entry has a key but a null package, so relocation and the later shut-down both have to
    // cope with a slot that holds no package.
    BAS_fn_pAppend(&engine->m_stPackages)[0] = quarn::PackageSlot{0x1234, 0, nullptr, 0};
    void* texture = MEM_fn_pvAlloc(64);
    engine->m_astTextIcons[3] = {u'A', texture};
    // Storage too large for any gap before the hole, so that it moves.
    GUI_fn_vSetCommandQueueCapacity(&GUI_g_stCommandQueue, 512);
    ClearStack(2);
    GUI_g_stUIEventList.Append({12, 47, 5});
    quarn::FileReaderZQV reader;
    quarn::MaterialZQV material;
    MAT_st_Material* engineMaterial = MAT_fn_pCreateMaterial(0);
    // The reader and the material are locals that do not move themselves. The binding finds them
    // through its registries, which is how this pointer can be corrected.
    material.m_pEngineMaterial = engineMaterial;
    // The old addresses are kept only for comparison; after the compaction they must not be read
    // through.
    char* oldTable = static_cast<char*>(engine->m_stPackages.m_pvData);
    char* oldRegistry = static_cast<char*>(GUI_g_stReaderRegistry.m_stEntries.m_pvData);
    char* oldEvents = reinterpret_cast<char*>(GUI_g_stUIEventList.m_pEntries);
    char* oldQueue = reinterpret_cast<char*>(GUI_g_stCommandQueue.m_pstCommands);

    compactionkit::compactThroughHole(hole, [](uint32_t) { GUI_fn_vRelocateBinding(); });
    // The default memory services are put back before anything below allocates or frees.
    MEM_g_stServices = MEM_k_stDefaultServices;

    KIT_CHECK(static_cast<char*>(engine->m_stPackages.m_pvData) != oldTable, "the table moved");
    KIT_CHECK(BAS_fn_pGetElement(&engine->m_stPackages, 0)->m_ulKey == 0x1234, "the entry kept");
    KIT_CHECK(engine->m_astTextIcons[3].m_pTexture != texture, "the icon's texture followed");
    KIT_CHECK(static_cast<char*>(GUI_g_stReaderRegistry.m_stEntries.m_pvData) != oldRegistry, "the registry moved");
    KIT_CHECK(*BAS_fn_pGetElement(&GUI_g_stReaderRegistry.m_stEntries, 0) == &reader, "the reader listed");
    KIT_CHECK(reinterpret_cast<char*>(GUI_g_stUIEventList.m_pEntries) != oldEvents, "the event list moved");
    KIT_CHECK(GUI_g_stUIEventList.m_pEntries[0].m_uiElementId == 5, "the event kept");
    KIT_CHECK(reinterpret_cast<char*>(GUI_g_stCommandQueue.m_pstCommands) != oldQueue, "the command queue moved");
    KIT_CHECK(GUI_g_stCommandQueue.m_pstCommands[0].m_lStack == 2, "the command kept");
    quarn::AIRequestQueue::Reset();
    KIT_CHECK(material.m_pEngineMaterial != engineMaterial, "the material's engine material followed");
    // The count is raised first so that the release has a reference to drop. The pointer is then
    // nulled, as the wrapper must not keep a material that was released here.
    ++material.m_pEngineMaterial->m_uwRefCount;
    MAT_fn_vReleaseMaterial(material.m_pEngineMaterial);
    material.m_pEngineMaterial = nullptr;
    // This texture is a plain block allocated by the test. It is freed at its new address, and its
    // icon entry emptied, before the engine object is deleted.
    MEM_fn_vFree(engine->m_astTextIcons[3].m_pTexture);
    engine->m_astTextIcons[3] = {};
    GUI_fn_vDeleteEngineObject();
    return compactionkit::checksHeld();
}

TEST(EngineBindingRelocation, TheBindingFollowsACompaction) { KIT_EXPECT_PASSES_IN_CHILD(PackagesCompactAndCheck); }

}  // namespace
