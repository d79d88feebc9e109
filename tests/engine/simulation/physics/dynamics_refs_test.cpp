// Joint-set definitions and dynamics zones through the loader, the dynamics
// references that game objects make to them by key, and the relocation of
// both kinds of reference after a heap compaction.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_DynamicsRecord.h"
#include "engine/simulation/physics/detail/PHY_ForceField.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {

constexpr uint16_t kRefsOtherType = 0x7F01;   // a type that is neither a joint set nor a zone
// open() writes the first three keys to the bigfile; kRefsMissing is left out so that its lookup
// fails.
constexpr uint32_t kRefsJointSet = 0x4100, kRefsZone = 0x4200, kRefsOther = 0x4300, kRefsMissing = 0x4400;

// The other type has a loader of its own, so a request that gives nothing for it is down to its
// type and not to an absent loader. The address of a static is handed back, which leaves no block
// to free.
void* RefsLoadOther(int32_t, const LOA_st_LoadContext&) {
    static uint16_t s_uwCount = 0;
    return &s_uwCount;
}

// A two-configuration definition: the second has a part written with its
// 8 extra bytes (bit 7 of its flags) and one without.
std::vector<dynwrite::Config> RefsConfigs() {
    // The flags are 0x81 (bits 7 and 0) for part 0 and 0x01 for part 1, so the long part comes
    // first and a reader that assumes one size for both loses its place. The source indices 4 and
    // 5 tell the parts apart after loading.
    dynwrite::Config split;
    split.bodies = {dynwrite::body(PHY_k_BodyGravity), dynwrite::body(0x01)};
    split.parts = {dynwrite::part(0, 0x81, 4), dynwrite::part(1, 0x01, 5)};
    // Both values differ from what the other part holds, and the loader test reads them back from
    // part 0.
    split.parts[0].m_fDensity = 2.5f;
    split.parts[0].m_ucThree = 3;
    split.joints = {dynwrite::joint(2, 0, 1)};
    return {dynwrite::freeBody(), split};
}

bigbuild::Entry RefsEntry(uint32_t key, uint16_t type, std::vector<uint8_t> payload, std::vector<uint32_t> keys = {}) {
    bigbuild::Entry e;
    e.key = key;
    e.type = type;
    e.payload = std::move(payload);
    e.keys = std::move(keys);
    return e;
}

class DynamicsRefsTest : public ::testing::Test {
protected:
    // The loaders are registered on the context, so it has to exist first. TearDown undoes the two
    // set-up calls in reverse order.
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        LOA_fn_lRegisterLoader(PHY_k_JointSetType, PHY_fn_pLoadJointSetDefinition);
        LOA_fn_lRegisterLoader(PHY_k_DynamicsZoneType, PHY_fn_pLoadDynamicsZone);
        LOA_fn_lRegisterLoader(kRefsOtherType, RefsLoadOther);
        // The random number keeps test processes that run side by side from writing the same file.
        m_path = ::testing::TempDir() + "kolm-dynrefs-" + std::to_string(std::random_device{}()) + ".big";
    }
    void TearDown() override {
        LOA_fn_vDestroyContext();
        BAS_fn_vFreeScratchArea();
        std::remove(m_path.c_str());
    }
    // Writes one record of each type, then the test's extra entries, and opens the result. The
    // zone is of kind 1 with strength 8, which the first test checks, and its single key
    // 0xFFFFFFFF asks for no curve.
    bool open(const std::vector<bigbuild::Entry>& extra = {}) {
        std::vector<bigbuild::Entry> entries = {
            dynwrite::jointSetEntry(kRefsJointSet, RefsConfigs()),
            ffwrite::zoneEntry(kRefsZone, {1, {5, 6}, 2.0f, 8.0f, {1.0f, 4.0f}, {0xFFFFFFFFu}}),
            RefsEntry(kRefsOther, kRefsOtherType, {1, 2, 3, 4}),
        };
        entries.insert(entries.end(), extra.begin(), extra.end());
        return bigfilekit::openBigfile(m_path, entries);
    }
    // The record a key names, through a key list of that one key.
    PHY_st_DynamicsObject* refFor(uint32_t key) {
        // Builds a key list of four bytes in memory and reads the reference from it as a game
        // object's own loading would. The caller owns the reference it gets and must release it.
        ByteWriter w;
        w.u32(key);
        const std::vector<uint8_t> bytes = w.take();
        ByteReader keys(bytes.data(), bytes.size());
        PHY_st_DynamicsObject* d = PHY_fn_pReadDynamicsRef(&m_object, keys);
        EXPECT_TRUE(keys.ok());
        EXPECT_EQ(keys.remaining(), 0u) << "the key is taken from the list";
        // Reading the key may only queue the load, so the flush has to come before a caller looks
        // at the model or the zone.
        LOA_fn_vFlush();
        return d;
    }
    std::string m_path;
    OBJ_cl_GameObject m_object{};   // the requests' user value
};

// Walks a table of keys. The two dynamics types give a reference of the matching kind; a wrong
// type and an absent record give null with one error; 0xFFFFFFFF gives null without a message,
// since it stands for no reference.
TEST_F(DynamicsRefsTest, AKeyGivesAJointSetOrAZoneReferenceAndAnyOtherKeyNone) {
    ASSERT_TRUE(open());
    struct Case {
        uint32_t key;
        int kind;             // -1: no reference
        const char* message;  // what names a key that gives none (null: nothing said)
    };
    const Case cases[] = {
        {kRefsJointSet, PHY_k_DynamicsRigid, nullptr},
        {kRefsZone, PHY_k_DynamicsSecond, nullptr},
        {kRefsOther, -1, "not of the type 0x4113 asked for"},
        {kRefsMissing, -1, "(a record of type 0x4113) is not in the bigfile"},
        {0xFFFFFFFFu, -1, nullptr},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that the count of one error is not raised by the cases
        // before it.
        kit::DbgCapture capture;
        PHY_st_DynamicsObject* d = refFor(c.key);
        if (c.message) {
            EXPECT_EQ(capture.lines(DBG_k_Error).size(), 1u) << std::hex << c.key;
            EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << std::hex << c.key;
        } else {
            EXPECT_TRUE(capture.lines(DBG_k_Error).empty()) << std::hex << c.key;
        }
        if (c.kind < 0) {
            EXPECT_EQ(d, nullptr) << std::hex << c.key;
            continue;
        }
        ASSERT_NE(d, nullptr) << std::hex << c.key;
        EXPECT_EQ(d->m_ucKind, c.kind);
        // A reference holds either a model or a zone and leaves the other pointer null; the kind
        // tells which one may be followed.
        if (c.kind == PHY_k_DynamicsRigid) {
            ASSERT_NE(d->m_pstModel, nullptr);
            // The loader hands a record over with count 0, so the 1 here is the reference that was
            // just made.
            EXPECT_EQ(d->m_pstModel->m_uwReferenceCount, 1);
            EXPECT_EQ(d->m_pstModel->m_ucConfigCount, 2);
            EXPECT_EQ(d->m_stState.m_ucConfig, 0);
            EXPECT_EQ(d->m_pstZone, nullptr);
        } else {
            EXPECT_EQ(d->m_pstModel, nullptr);
            ASSERT_NE(d->m_pstZone, nullptr);
            EXPECT_EQ(d->m_pstZone->m_uwReferenceCount, 1);
            EXPECT_EQ(d->m_pstZone->m_ucKind, PHY_k_ForceRadial);
            EXPECT_EQ(PHY_fn_fGetForceStrength(d->m_pstZone), 8.0f);
            EXPECT_EQ(d->m_fTime, 0.0f);
        }
        // Released inside the loop: this takes the count from 1 to 0, and the null addresses
        // checked after the loop depend on it.
        PHY_fn_vReleaseDynamicsObject(d);
    }
    // Every reference was the only one: the loader forgot both records.
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, kRefsJointSet)].m_pvAddress, nullptr);
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, kRefsZone)].m_pvAddress, nullptr);
}

// Runs the same steps for both kinds: two references by key and a clone of the second, then the
// releases one by one, watching the count in the shared record.
TEST_F(DynamicsRefsTest, ReferencesShareOneRecordAndTheLastReleaseFreesIt) {
    ASSERT_TRUE(open());
    for (uint32_t key : {kRefsJointSet, kRefsZone}) {
        PHY_st_DynamicsObject* first = refFor(key);
        PHY_st_DynamicsObject* second = refFor(key);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        PHY_st_DynamicsObject* copy = PHY_fn_poCloneDynamicsComponent(second);
        ASSERT_NE(copy, nullptr);
        // Points into the shared record and not into a reference, so it can still be read after
        // first is released. It goes stale with the last release, which is why the final check
        // looks at the bigfile entry instead.
        const uint16_t* count = key == kRefsZone ? &first->m_pstZone->m_uwReferenceCount
                                                 : &first->m_pstModel->m_uwReferenceCount;
        // Compares the zones for the zone key and null with null for the joint set, whose records
        // the next line compares.
        EXPECT_EQ(key == kRefsZone ? second->m_pstZone : nullptr, key == kRefsZone ? first->m_pstZone : nullptr);
        EXPECT_EQ(second->m_pstModel, first->m_pstModel);
        // One each for first, second and the clone. Two releases bring it to 1, and the record
        // stays loaded until second goes too.
        EXPECT_EQ(*count, 3);
        PHY_fn_vReleaseDynamicsObject(copy);
        PHY_fn_vReleaseDynamicsObject(first);
        EXPECT_EQ(*count, 1);
        const int32_t entry = BIG_fn_lFindKey(BIG_g_pstReader, key);
        EXPECT_NE(BIG_g_pstReader->m_pstEntries[entry].m_pvAddress, nullptr);
        PHY_fn_vReleaseDynamicsObject(second);
        EXPECT_EQ(BIG_g_pstReader->m_pstEntries[entry].m_pvAddress, nullptr);
    }
}

TEST_F(DynamicsRefsTest, TheJointSetLoaderReadsPartsOf12And20BytesAndRefusesDamage) {
    // Each configuration takes 4 bytes, 16 for each body, its parts, and 100 for each joint: 1 +
    // 20 + 168 = 189 bytes in all.
    const std::vector<uint8_t> whole = dynwrite::definition(RefsConfigs());
    // 1 count; 4 + 16; 4 + 2 x 16 + a 20-byte and a 12-byte part + 100.
    ASSERT_EQ(whole.size(), 1u + (4 + 16) + (4 + 2 * 16 + 20 + 12 + 100));
    ASSERT_TRUE(open({RefsEntry(0x4101, PHY_k_JointSetType, {}, {0x10})}));
    const int32_t entry = BIG_fn_lFindKey(BIG_g_pstReader, kRefsJointSet);
    ByteWriter w;
    // The loader's input starts with the key list: a count of 1 and one key, 8 bytes to step over
    // before the definition begins.
    w.u32(1);
    w.u32(0x1234);
    w.bytes(whole.data(), whole.size());
    const std::vector<uint8_t> good = w.take();
    auto* m = static_cast<PHY_st_DynamicsModel*>(
        bigfilekit::loadHandedOver(PHY_fn_pLoadJointSetDefinition, entry, good.data(), good.size()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_uwReferenceCount, 0);
    ASSERT_EQ(m->m_ucConfigCount, 2);
    // Configuration 1 is the split one. Its second part starts 20 bytes after the first and its
    // joint 12 bytes after that, so a wrong part size would show in the source index or in the
    // joint's fields.
    const PHY_st_DynamicsConfig& c = m->m_pstConfigs[1];
    ASSERT_EQ(c.m_ucPartCount, 2);
    EXPECT_EQ(c.m_pstParts[0].m_fDensity, 2.5f);
    EXPECT_EQ(c.m_pstParts[0].m_ucThree, 3);
    EXPECT_EQ(c.m_pstParts[1].m_ucSourceIndex, 5) << "the 12-byte part follows the 20-byte one";
    ASSERT_EQ(c.m_ucJointCount, 1);
    EXPECT_EQ(c.m_pstJoints[0].m_ucKind, 2);
    EXPECT_EQ(c.m_pstJoints[0].m_ucSecondBody, 1);
    // The loader leaves the count at 0, so the test takes the one reference that the release below
    // gives up.
    ++m->m_uwReferenceCount;
    PHY_fn_vReleaseDynamicsModel(m);

    // An entry without a definition gives none; every damaged definition is
    // refused with a message.
    EXPECT_EQ(LOA_fn_pfnFindLoader(LOA_g_pstLoader, PHY_k_JointSetType), &PHY_fn_pLoadJointSetDefinition);
    // A count of 1 and the key 0x10 in little-endian order, with nothing after them.
    const std::vector<uint8_t> keysOnly = {1, 0, 0, 0, 0x10, 0, 0, 0};
    EXPECT_EQ(bigfilekit::loadHandedOver(PHY_fn_pLoadJointSetDefinition, entry, keysOnly.data(), keysOnly.size()),
              nullptr);
    for (const dynwrite::Damaged& d : dynwrite::damagedDefinitions(RefsConfigs())) {
        // With no bytes this would be the case above, an entry without a definition, and not
        // damage that has to be reported.
        if (d.bytes.empty()) continue;
        ByteWriter dw;
        // A key count of 0, so the damaged definition starts right after these 4 bytes.
        dw.u32(0);
        dw.bytes(d.bytes.data(), d.bytes.size());
        const std::vector<uint8_t> bytes = dw.take();
        kit::DbgCapture capture;
        EXPECT_EQ(bigfilekit::loadHandedOver(PHY_fn_pLoadJointSetDefinition, entry, bytes.data(), bytes.size()),
                  nullptr)
            << d.what;
        EXPECT_TRUE(capture.contains(DBG_k_Error, "Dynamics")) << d.what;
    }
}

// ---- Relocation ----------------------------------------------------------------------------------

PHY_st_DynamicsObject* g_pstRefsZoneRef = nullptr;
// At file scope because the relocation callback gets no pointer to them, and it must both read and
// rewrite them.
PHY_st_DynamicsObject* g_pstRefsSetRef = nullptr;

void RefsRelocateAll(uint32_t) {
    // The references come first: each global has to point at the moved block before
    // PHY_fn_vRelocateDynamics goes through it to the zone or the model. The other way round it
    // would work on the old addresses.
    MEM_fn_vRelocate(g_pstRefsZoneRef);
    MEM_fn_vRelocate(g_pstRefsSetRef);
    PHY_fn_vRelocateDynamics(g_pstRefsZoneRef);
    PHY_fn_vRelocateDynamics(g_pstRefsSetRef);
}

// Builds one zone reference and one joint-set reference behind a hole, compacts the heap through
// it, and checks that the blocks moved with their contents whole. The result is what the child
// process reports.
bool RefsCompactAndCheck() {
    // Taken before the records are allocated, so that they have free space to move into when the
    // heap is compacted.
    void* hole = compactionkit::takeCompactionHole();
    PHY_st_ForceField* zone = PHY_fn_pstNewBoxField();
    const MATH_st_Vector inner{1, 2, 3}, outer{4, 5, 6};
    PHY_fn_vSetBoxFieldInner(zone, &inner);
    PHY_fn_vSetBoxFieldOuter(zone, &outer);
    g_pstRefsZoneRef = PHY_fn_poNewZoneDynamics(zone);
    g_pstRefsZoneRef->m_fTime = 0.75f;
    const std::vector<uint8_t> bytes = dynwrite::definition(RefsConfigs());
    ByteReader in(bytes.data(), bytes.size());
    g_pstRefsSetRef = PHY_fn_poNewDynamicsObject(PHY_fn_pReadJointSet(in));
    // The old addresses are kept for comparison only; after the compaction they must not be
    // followed.
    const void* oldZone = g_pstRefsZoneRef->m_pstZone;
    const void* oldModel = g_pstRefsSetRef->m_pstModel;
    const void* oldZoneRef = g_pstRefsZoneRef;
    compactionkit::compactThroughHole(hole, RefsRelocateAll);
    KIT_CHECK(g_pstRefsZoneRef != oldZoneRef, "the reference moved");
    KIT_CHECK(g_pstRefsZoneRef->m_pstZone != oldZone, "the zone moved");
    KIT_CHECK(g_pstRefsSetRef->m_pstModel != oldModel, "the model moved");
    KIT_CHECK(g_pstRefsZoneRef->m_ucKind == PHY_k_DynamicsSecond && g_pstRefsZoneRef->m_fTime == 0.75f);
    KIT_CHECK(g_pstRefsZoneRef->m_pstZone->m_ucKind == PHY_k_ForceBox);
    // The inner box fills parameters 0 to 2 and the outer box 3 to 5, so index 5 is the outer z of
    // 6.
    KIT_CHECK(g_pstRefsZoneRef->m_pstZone->m_afParameters[5] == 6.0f);
    KIT_CHECK(g_pstRefsZoneRef->m_pstZone->m_uwReferenceCount == 1);
    KIT_CHECK(g_pstRefsSetRef->m_pstModel->m_ucConfigCount == 2);
    // Goes from the model through its configurations to a part, so the pointers inside the moved
    // model must be right as well as the one to it.
    KIT_CHECK(g_pstRefsSetRef->m_pstModel->m_pstConfigs[1].m_pstParts[1].m_ucSourceIndex == 5);
    // The default memory services go back in before the two references are released, so the
    // releases run on them.
    MEM_g_stServices = MEM_k_stDefaultServices;
    PHY_fn_vReleaseDynamicsObject(g_pstRefsZoneRef);
    PHY_fn_vReleaseDynamicsObject(g_pstRefsSetRef);
    return compactionkit::checksHeld();
}

// Run in a child process, which keeps the changed heap and memory services away from the other
// tests.
TEST(DynamicsRefsRelocation, ZoneAndJointSetReferencesMoveWithTheirRecords) {
    KIT_EXPECT_PASSES_IN_CHILD(RefsCompactAndCheck);
}

}  // namespace
