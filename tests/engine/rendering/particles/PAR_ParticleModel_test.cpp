// Particle-system model records: every version read back from the writer,
// the derived fields, the tree queries, release order, and bad data.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/particles/detail/PAR_KeyTable.h"
#include "engine/rendering/particles/detail/PAR_SystemModel.h"
#include "engine/foundation/base/ByteStream.h"
#include "tools/particle_writers/ParticleModelWriter.h"

namespace {

namespace pw = particlewriters;

// Mutes error reports for a scope, including one left early by a failed ASSERT. The destructor
// switches them on without restoring the earlier state, so an inner Quiet would end the silence of
// an outer one.
struct Quiet {
    Quiet() { DBG_fn_vSetErrorsQuiet(true); }
    ~Quiet() { DBG_fn_vSetErrorsQuiet(false); }
};

// Reads a writer model into a fresh model (null when refused, released).
PAR_st_SystemModel* Read(const pw::Model& desc, uint32_t ownKey = 0x1234) {
    const std::vector<uint8_t> data = pw::modelData(desc);
    const std::vector<uint32_t> keyWords = pw::modelKeys(desc);
    ByteReader d(data.data(), data.size());
    // Keys are 32-bit words while the reader counts bytes, hence the factor 4.
    ByteReader k(keyWords.data(), keyWords.size() * 4);
    PAR_st_SystemModel* m = PAR_fn_pstNewSystemModel();
    // Set before the read, because the reader compares child keys with it to drop a model that
    // names itself.
    m->m_ulKey = ownKey;
    // The single reference belongs to this function. On a refusal the release below frees the
    // model and whatever was read so far; on success the reference passes to the caller, who must
    // release it.
    m->m_uwRefCount = 1;
    if (!PAR_fn_bReadSystemModel(m, d, k)) {
        PAR_fn_vReleaseSystemModel(m);
        return nullptr;
    }
    return m;
}

// A description with a distinct value in every field a version may store.
pw::Model Distinct(uint32_t version) {
    pw::Model d;
    d.version = version;
    d.orientRanges = {{0, 10, 20, 30, 40, 50}};
    d.sizeMin = pw::constantTable(2, 3);
    d.paramsV10 = {1, 2, 3, 4, 5, 6};
    d.quadPivot = {0.25f, 0.75f};
    d.forceParams = {2.5f, 0.5f};
    d.lods[2].flags = 1;
    d.lods[2].values = {30, 0.5f, 1, 1, 1, 1, 1};
    d.drawPoint = {1, 2, 3};
    d.drawVector = {0, 0, 1, 0};
    d.drawDistanceA = 7;
    d.intensityMin = pw::constantTable(4);
    // Vectors 4 and 7 are the ones read back below as the emitter offset and the emit axis.
    d.vectors[4] = {0.5f, 0, 0};
    d.vectors[7] = {1, 0, 0};
    d.radiusMin = 0.5f;
    d.radiusMax = 2.0f;
    d.shapeKind = 3;
    d.particleCount = 64;
    d.lifeMin = 1.5f;
    d.lifeMax = 2.5f;
    d.rate = 20;
    d.burstMax = 40;
    d.flags = 0x4000;
    d.extraFlags = 0x200;
    d.cullDistanceSq = 900;
    d.drag = 0.25f;
    d.collisionResponse = {0.5f, 0.25f, 1, 0};
    d.maxBounces = 3;
    d.collisionScale = 1.5f;
    d.animParams = {4, 2, 8};
    d.rangeA = 1;
    d.rangeB = 2;
    d.boundRadius = 12;
    d.childDistance[0] = 10;
    d.viewMask = 3;
    d.paramV27 = 77;
    // Without a material or an emitting child the model emits nothing, so the 64 particles asked
    // for above read back as 0.
    d.materialKey = pw::kNoKey;
    return d;
}

// One description is written at several versions. Each conditional expects the stored value from
// the version that introduced the field, and the default before it: burstMax is 40 from version
// 15, so versions 18 and 28 read 40 while 1, 6 and 7 keep 10.
TEST(ParticleModelRecord, EachVersionReadsWhatItStoresAndKeepsDefaultsElsewhere) {
    Quiet quiet;
    // 1 and 28 are the ends of the accepted range, as 0 and 29 are refused below. Fields
    // introduced from 19 to 27 are seen at their default through 18 and stored through 28.
    const uint32_t versions[] = {1, 6, 7, 18, 28};
    for (uint32_t v : versions) {
        SCOPED_TRACE(v);
        PAR_st_SystemModel* m = Read(Distinct(v));
        ASSERT_NE(m, nullptr);
        // Stored by every version.
        EXPECT_EQ(m->m_ulShapeKind, 3u);
        EXPECT_EQ(m->m_fRadiusMax, 2.0f);
        EXPECT_EQ(m->m_fLifeMin, 1.5f);
        EXPECT_EQ(m->m_ulRate, 20u);
        EXPECT_EQ(m->m_aafVectors[PAR_k_VectorEmitterOffset][0], 0.5f);
        EXPECT_EQ(m->m_aafVectors[PAR_k_VectorEmitAxis][0], 1.0f);
        // No material and no emitting child: emits nothing, counts 0.
        EXPECT_TRUE(m->m_ulFlags & PAR_k_FlagEmitsNothing);
        EXPECT_EQ(m->m_lParticleCount, 0);
        EXPECT_EQ(m->m_lOrientRangeCount, v >= 2 ? 1 : 0);
        EXPECT_EQ(m->m_ulBurstMax, v >= 15 ? 40u : 10u);
        EXPECT_EQ(m->m_fDrag, v >= 8 ? 0.25f : 0.0f);
        EXPECT_EQ(m->m_afQuadPivot[0], v >= 9 ? 0.25f : 0.5f);
        EXPECT_EQ(m->m_afParamsV10[0], v >= 10 ? 1.0f : 0.0f);
        EXPECT_EQ(m->m_fDrawDistanceA, v >= 13 ? 7.0f : 5.0f);
        EXPECT_EQ(m->m_ulMaxBounces, v >= 17 ? 3u : 1u);
        EXPECT_EQ(m->m_fBoundRadius, v >= 18 ? 12.0f : 10.0f);
        EXPECT_EQ(m->m_ulViewMask, v >= 18 ? 3u : 1u);
        EXPECT_EQ(m->m_aucAnimParams[0], v >= 19 ? 4 : 1);
        // Masked to the one bit under test, so other extra flags do not affect the comparison.
        EXPECT_EQ(m->m_ulExtraFlags & 0x200u, v >= 20 ? 0x200u : 0u);
        EXPECT_EQ(m->m_fCullDistanceSq, v >= 21 ? 900.0f : 20000.0f);
        EXPECT_EQ(m->m_astLod[2].m_ulFlags, v >= 23 ? 1u : 0u);
        EXPECT_EQ(m->m_afForceParams[0], v >= 24 ? 2.5f : 1.0f);
        EXPECT_EQ(m->m_fCollisionScale, v >= 25 ? 1.5f : 0.0f);
        // The one field with three outcomes: 0 before version 19, 1 from 19 to 24, and 2 from 25
        // on.
        EXPECT_EQ(m->m_fRangeV19B, v >= 25 ? 2.0f : (v >= 19 ? 1.0f : 0.0f));
        EXPECT_EQ(m->m_ulParamV27, v >= 27 ? 77u : 0xFFFFFFFFu);
        PAR_fn_vReleaseSystemModel(m);
    }
}

// The same values go through both versions, and the resulting models are compared with each other
// as well as with the expected keys.
TEST(ParticleModelRecord, Version7AndTheSameValuesAtVersion6ReadAlike) {
    pw::Model six = Distinct(6), seven = Distinct(7);
    six.materialKey = seven.materialKey = pw::kNoKey;
    PAR_st_SystemModel* a = Read(six);
    PAR_st_SystemModel* b = Read(seven);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Compares the bits of the whole float array, so even 0 and -0 would count as different. The
    // key tables are compared by content instead, since each model has its own arrays.
    EXPECT_EQ(std::memcmp(a->m_aafVectors, b->m_aafVectors, sizeof(a->m_aafVectors)), 0);
    EXPECT_EQ(a->m_fLifeMax, b->m_fLifeMax);
    EXPECT_EQ(a->m_ulFlags, b->m_ulFlags);
    EXPECT_EQ(a->m_fStartDelayMax, b->m_fStartDelayMax);
    EXPECT_EQ(a->m_astKeyTables[PAR_k_TableSizeMin].m_pstKeys[0].x, 2.0f);
    EXPECT_EQ(b->m_astKeyTables[PAR_k_TableSizeMin].m_pstKeys[0].x, 2.0f);
    PAR_fn_vReleaseSystemModel(a);
    PAR_fn_vReleaseSystemModel(b);
}

// A pool of one with a steady rate is turned into a looping particle while reading: the delay of
// 0.2 to 0.3 becomes 0 and the replace-oldest flag is cleared, although the record stores both.
TEST(ParticleModelRecord, ASingleSteadyParticleLoopsWithoutDelayOrReplacement) {
    pw::Model d;
    d.flags = PAR_k_FlagSteadyRate | PAR_k_FlagReplaceOldest;
    d.lifeMin = d.lifeMax = 1.0f;
    d.particleCount = 1;
    d.delayMin = 0.2f;
    d.delayMax = 0.3f;
    // An emitting child keeps the count.
    pw::Child child;
    child.rateA = pw::constantTable(5);
    child.hasChild = true;
    // Different from the 0x1234 that Read gives the model, otherwise the entry would be dropped as
    // a reference to itself.
    child.key = 0x77;
    d.children = {child};
    PAR_st_SystemModel* m = Read(d);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->m_ulExtraFlags & PAR_k_ExtraLooping);
    EXPECT_EQ(m->m_fStartDelayMin, 0.0f);
    EXPECT_EQ(m->m_fStartDelayMax, 0.0f);
    EXPECT_FALSE(m->m_ulFlags & PAR_k_FlagReplaceOldest);
    EXPECT_EQ(m->m_lParticleCount, 1);
    PAR_fn_vReleaseSystemModel(m);
}

TEST(ParticleModelRecord, TheOrientationKindComesFromTheAxisTablesFirstKey) {
    pw::Model d;
    d.axis.keys[0].flags = 0x00050006u;
    PAR_st_SystemModel* m = Read(d);
    ASSERT_NE(m, nullptr);
    // Of 0x00050006 only the upper part, 0x50000, becomes the kind; the 6 in the low half is left
    // out.
    EXPECT_EQ(m->m_ulOrientKind, 0x50000u);
    PAR_fn_vReleaseSystemModel(m);
}

TEST(ParticleModelTree, ContainmentFindsAGrandchildNotAnUnrelatedModel) {
    PAR_st_SystemModel* root = PAR_fn_pstNewSystemModel();
    PAR_st_SystemModel* child = PAR_fn_pstNewSystemModel();
    PAR_st_SystemModel* grandchild = PAR_fn_pstNewSystemModel();
    PAR_st_SystemModel* other = PAR_fn_pstNewSystemModel();
    // Only root and other get a reference by hand. The setter gives child and grandchild theirs,
    // so releasing root is enough to free all three.
    root->m_uwRefCount = other->m_uwRefCount = 1;
    PAR_fn_vSetChildModel(root, 4, child);
    PAR_fn_vSetChildModel(child, 0, grandchild);
    EXPECT_TRUE(PAR_fn_bSystemModelContains(root, grandchild));
    // A model counts as containing itself, and the search runs downwards only: child does not
    // contain root.
    EXPECT_TRUE(PAR_fn_bSystemModelContains(root, root));
    EXPECT_FALSE(PAR_fn_bSystemModelContains(root, other));
    EXPECT_FALSE(PAR_fn_bSystemModelContains(child, root));
    // The result is one past the highest used entry, not the number of children: entry 4 is set
    // and 0 to 3 are empty, which gives 5.
    EXPECT_EQ(PAR_fn_lCountChildEntries(root), 5);
    // The last release frees the children first (LeakSanitizer checks the rest).
    const uint32_t models = PAR_g_ulModelCount;
    PAR_fn_vReleaseSystemModel(root);
    // Root, child and grandchild are gone; other is still alive and is released next.
    EXPECT_EQ(PAR_g_ulModelCount.load(), models - 3);
    PAR_fn_vReleaseSystemModel(other);
}

// Here a holds b and b holds a. Following such a loop would never end, and neither reference count
// could reach zero, so counting the entries has to break it first.
TEST(ParticleModelTree, ALoadedCycleIsDroppedBeforeAnyWalk) {
    Quiet quiet;
    PAR_st_SystemModel* a = PAR_fn_pstNewSystemModel();
    PAR_st_SystemModel* b = PAR_fn_pstNewSystemModel();
    a->m_uwRefCount = 1;
    PAR_fn_vSetChildModel(a, 0, b);
    // As the loader delivers it: b's entry names a, bypassing the setter.
    b->m_astChildren[1].m_pstModel = a;
    // The plain assignment above takes no reference, so it is added here. The count of a goes from
    // 1 to 2, and dropping the entry must bring it back to 1.
    ++a->m_uwRefCount;
    // Returns 0 because the dropped entry was the only one b had.
    EXPECT_EQ(PAR_fn_lCountChildEntries(b), 0) << "b's entry holding a (which holds b) is dropped";
    EXPECT_EQ(b->m_astChildren[1].m_pstModel, nullptr);
    EXPECT_EQ(a->m_uwRefCount, 1);
    EXPECT_FALSE(PAR_fn_bSystemModelContains(b, a));
    PAR_fn_vReleaseSystemModel(a);
}

TEST(ParticleModelBadData, DamagedRecordsAreRefusedOrMendedWithoutOverRead) {
    Quiet quiet;
    // Both totals are noted before the first bad record and compared at the end, so a refusal that
    // leaves a model or a key array behind fails the test.
    const uint32_t models = PAR_g_ulModelCount;
    const uint32_t keyBytes = PAR_g_ulKeyBytes;
    // Seventeen child entries: only sixteen exist.
    pw::Model seventeen;
    seventeen.children.resize(16);
    seventeen.storedChildCount = 17;
    EXPECT_EQ(Read(seventeen), nullptr);
    // Cut anywhere, a record never reads past its end.
    const std::vector<uint8_t> whole = pw::modelData(Distinct(28));
    // Steps of 7 share no factor with 4-byte fields, so the cuts fall inside values as well as
    // between them. The full length is never reached, so each pass must be refused.
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        // A copy of exactly the cut length rather than a shorter view of the whole record: a read
        // past the end then leaves the allocation, where a memory checker can notice it.
        std::vector<uint8_t> part(whole.begin(), whole.begin() + cut);
        ByteReader d(part.data(), part.size());
        ByteReader k(nullptr, 0);
        PAR_st_SystemModel* m = PAR_fn_pstNewSystemModel();
        m->m_uwRefCount = 1;
        EXPECT_FALSE(PAR_fn_bReadSystemModel(m, d, k)) << "cut at " << cut;
        PAR_fn_vReleaseSystemModel(m);
    }
    // A key table claiming more keys than the record holds.
    pw::Model longTable;
    longTable.sizeMin.storedCount = 200;
    EXPECT_EQ(Read(longTable), nullptr);
    // Unknown versions.
    pw::Model v0;
    v0.version = 0;
    EXPECT_EQ(Read(v0), nullptr);
    pw::Model v29;
    v29.version = 29;
    EXPECT_EQ(Read(v29), nullptr);
    // A zero atlas reads as 1 x 1 with one frame.
    pw::Model atlas;
    atlas.animParams = {0, 0, 0};
    PAR_st_SystemModel* m = Read(atlas);
    ASSERT_NE(m, nullptr);
    // Zeros are mended, not refused. The first two numbers divide the texture into cells (4 gives
    // a width of 0.25), so zero would leave no usable cell size.
    EXPECT_EQ(m->m_aucAnimParams[0], 1);
    EXPECT_EQ(m->m_aucAnimParams[1], 1);
    EXPECT_EQ(m->m_aucAnimParams[2], 1);
    PAR_fn_vReleaseSystemModel(m);
    // A child naming the model's own key is dropped; nothing is requested.
    pw::Model self;
    pw::Child c;
    c.hasChild = true;
    c.key = 0x1234;
    self.children = {c};
    m = Read(self, 0x1234);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_astChildren[0].m_pstModel, nullptr);
    PAR_fn_vReleaseSystemModel(m);
    EXPECT_EQ(PAR_g_ulModelCount.load(), models) << "every refused model was freed";
    EXPECT_EQ(PAR_g_ulKeyBytes.load(), keyBytes) << "and its key tables";
}

// ---- Key tables -----------------------------------------------------------------------

PAR_st_KeyTable Table(std::initializer_list<PAR_st_Key> keys) {
    PAR_st_KeyTable t;
    PAR_fn_vInitKeyTable(&t, 1);
    // Initialising gives the table a starting array. It is freed at once so that only the array
    // allocated below belongs to the table.
    PAR_fn_vFreeKeyTable(&t);
    t.m_pstKeys = static_cast<PAR_st_Key*>(PAR_fn_pvAlloc(uint32_t(keys.size() * sizeof(PAR_st_Key))));
    // Freeing a table lowers this total, so an array allocated by hand has to be added to it, or
    // the total would come out too low.
    PAR_g_ulKeyBytes += uint32_t(keys.size() * sizeof(PAR_st_Key));
    uint8_t n = 0;
    for (const PAR_st_Key& k : keys) t.m_pstKeys[n++] = k;
    // Capacity equals count, matching the size just allocated. Both are 8-bit, so a test table can
    // hold at most 255 keys.
    t.m_ucCount = t.m_ucCapacity = n;
    return t;
}

// The keys are 1 at time 0 and 3 at time 1. Time 0.25 gives 1 + 0.25 x 2 = 1.5, and times outside
// the range take the value of the nearer end.
TEST(ParticleKeyTable, LinearAndCubicEvaluationClampAndGuardEqualTimes) {
    PAR_st_KeyTable t = Table({{1.0f, 0, 0, 0, 0, 0.0f, 0}, {3.0f, 0, 0, 0, 0, 1.0f, 0}});
    const struct {
        float t, value;
    } cases[] = {{0.25f, 1.5f}, {-1.0f, 1.0f}, {2.0f, 3.0f}, {1.0f, 3.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(PAR_fn_fEvaluateKeyTable(&t, c.t), c.value) << c.t;
    // The cubic takes the same ends; inside, the clamped neighbours shape it
    // (0.5 (2 + 2u + 6u^2 - 4u^3) at u = 0.25), and a linear flag on either key
    // pulls it back to the line.
    EXPECT_FLOAT_EQ(PAR_fn_fEvaluateKeyTableCubic(&t, 0, -1.0f), 1.0f);
    EXPECT_FLOAT_EQ(PAR_fn_fEvaluateKeyTableCubic(&t, 0, 2.0f), 3.0f);
    // Worked out: 0.5 x (2 + 0.5 + 0.375 - 0.0625) = 1.40625.
    EXPECT_FLOAT_EQ(PAR_fn_fEvaluateKeyTableCubic(&t, 0, 0.25f), 1.40625f);
    t.m_pstKeys[0].ulFlags = t.m_pstKeys[1].ulFlags = 1;
    // The unflagged result lies about 0.094 from the line, outside this tolerance, so the check
    // fails if the flags have no effect.
    EXPECT_NEAR(PAR_fn_fEvaluateKeyTableCubic(&t, 0, 0.25f), 1.5f, 0.05f);
    // Times are held 0.0001 inside both ends.
    EXPECT_FLOAT_EQ(PAR_fn_fClampKeyTime(&t, 0.0f), 0.0001f);
    EXPECT_FLOAT_EQ(PAR_fn_fClampKeyTime(&t, 1.0f), 0.9999f);
    PAR_fn_vFreeKeyTable(&t);

    // Equal times divide by 1e-6, not by zero: finite in both evaluations.
    PAR_st_KeyTable same = Table({{0.0f, 0, 0, 0, 0, 0.0f, 0}, {1.0f, 0, 0, 0, 0, 0.5f, 0}, {2.0f, 0, 0, 0, 0, 0.5f, 0},
                                  {3.0f, 0, 0, 0, 0, 1.0f, 0}});
    // Keys 1 and 2 share time 0.5 but differ in value, and the evaluation falls exactly on them.
    // No particular value is required, only a finite one.
    const float linear = PAR_fn_fEvaluateKeyTable(&same, 0.5f);
    const float cubic = PAR_fn_fEvaluateKeyTableCubic(&same, 0, 0.5f);
    EXPECT_TRUE(std::isfinite(linear));
    EXPECT_TRUE(std::isfinite(cubic));
    PAR_fn_vFreeKeyTable(&same);

    // One key gives it; none gives 0.
    PAR_st_KeyTable one = Table({{4.0f, 0, 0, 0, 0, 0.3f, 0}});
    EXPECT_EQ(PAR_fn_fEvaluateKeyTable(&one, 0.9f), 4.0f);
    PAR_fn_vFreeKeyTable(&one);
    // After the free the table has no keys, so the evaluation must return before it touches the
    // array.
    EXPECT_EQ(PAR_fn_fEvaluateKeyTable(&one, 0.9f), 0.0f);
}

TEST(ParticleKeyTable, ALoadedDefaultPairSharesTheDefaultTable) {
    const std::vector<uint8_t> bytes = pw::tableBytes(pw::zeroTable());
    ByteReader r(bytes.data(), bytes.size());
    PAR_st_KeyTable t;
    PAR_fn_vInitKeyTable(&t, 1);
    const uint32_t keyBytes = PAR_g_ulKeyBytes;
    ASSERT_TRUE(PAR_fn_vLoadKeyTable(&t, r));
    EXPECT_EQ(t.m_pstKeys, PAR_k_DefaultKeyTable);
    // The stored keys must be consumed even though they are not kept, or whatever follows the
    // table in a record would be read from the wrong place.
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_LT(PAR_g_ulKeyBytes.load(), keyBytes) << "the initial array was freed";
    // For a table that points at the shared constant, freeing may only forget the pointer. The
    // checks below confirm that the constant itself is untouched.
    PAR_fn_vFreeKeyTable(&t);
    EXPECT_EQ(t.m_pstKeys, nullptr);
    EXPECT_EQ(PAR_k_DefaultKeyTable[1].t, 1.0f) << "intact";
    EXPECT_EQ(PAR_k_DefaultKeyTable[1].ulFlags, 10u);

    // Cut short: refused, nothing kept.
    std::vector<uint8_t> cut = pw::tableBytes(pw::constantTable(2));
    cut.resize(cut.size() - 1);
    ByteReader c(cut.data(), cut.size());
    EXPECT_FALSE(PAR_fn_vLoadKeyTable(&t, c));
    // A refused load leaves the table empty, which is why no free follows.
    EXPECT_EQ(t.m_ucCount, 0);
    EXPECT_EQ(t.m_pstKeys, nullptr);
}

TEST(ParticleKeyTable, EditingKeepsOrderAndBounds) {
    PAR_st_KeyTable t = Table({{0, 0, 0, 0, 0, 0.8f, 8}, {0, 0, 0, 0, 0, 0.2f, 4}, {0, 0, 0, 0, 0, 0.5f, 0}});
    PAR_fn_vSortKeys(&t);
    EXPECT_EQ(t.m_pstKeys[0].t, 0.2f);
    EXPECT_EQ(t.m_pstKeys[2].t, 0.8f);
    // A key may only go between the first and last times, here 0.2 and 0.8, so 0.1 and 0.9 are
    // turned down.
    EXPECT_FALSE(PAR_fn_bMayPlaceKey(&t, 0.1f));
    EXPECT_FALSE(PAR_fn_bMayPlaceKey(&t, 0.9f));
    EXPECT_TRUE(PAR_fn_bMayPlaceKey(&t, 0.6f));
    // Copied by value, because a pointer into the array could name another key once the removal
    // closes the gap. That the copy is found shows that keys are matched by content, not by
    // address.
    const PAR_st_Key middle = t.m_pstKeys[1];
    EXPECT_EQ(PAR_fn_lFindKey(&t, &middle), 1);
    PAR_fn_vRemoveKey(&t, &middle);
    EXPECT_EQ(t.m_ucCount, 2);
    EXPECT_EQ(PAR_fn_lFindKey(&t, &middle), -1);
    PAR_fn_vFreeKeyTable(&t);
}

}  // namespace
