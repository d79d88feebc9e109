// Particle-system model support: the constructor's key tables, the packing
// of the sixteen tables, the tree queries, the freeing of unpacked tables
// and the memory counters.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/particles/detail/PAR_SystemModel.h"

namespace {

// Owns one reference to a new model for the length of a scope. The constructor raises the count by
// hand and the destructor gives that reference back, so a test that leaves early through an ASSERT
// still releases its model. A holder accounts for a single reference; a copy would release it
// twice.
struct ParModelHolder {
    PAR_st_SystemModel* p;
    ParModelHolder() : p(PAR_fn_pstNewSystemModel()) { ++p->m_uwRefCount; }
    ~ParModelHolder() { PAR_fn_vReleaseSystemModel(p); }
};

// Replaces a table's keys by n keys whose floats name the table, the key and
// the field, so that a misplaced or swapped float shows.
void ParSetKeys(PAR_st_KeyTable* table, uint32_t tableIndex, uint32_t n) {
    // The old keys must go first, while the table still holds the pointer and counts that describe
    // them.
    PAR_fn_vFreeKeyTable(table);
    // The extra byte keeps the request above zero when n is 0, so an empty table still gets a
    // block of its own.
    table->m_pstKeys = static_cast<PAR_st_Key*>(PAR_fn_pvAlloc(n * sizeof(PAR_st_Key) + 1));
    // The counter is raised by hand because the keys are put in place directly. The spare byte is
    // left out, so the counter stays a whole number of keys.
    PAR_g_ulKeyBytes += n * sizeof(PAR_st_Key);
    // The counts are eight bits wide, so n must stay at or below 255.
    table->m_ucCount = static_cast<uint8_t>(n);
    table->m_ucCapacity = static_cast<uint8_t>(n);
    for (uint32_t k = 0; k < n; ++k) {
        // Table 3, key 2 gives b = 320 and the floats 321 to 325. With fewer than ten keys per
        // table no two keys share a float, and the -1 lies outside the generated range, so it
        // stands out if it is packed by mistake.
        const float b = float(tableIndex * 100 + k * 10);
        table->m_pstKeys[k] = PAR_st_Key{b + 1, b + 2, b + 3, b + 4, -1.0f, b + 5, 0};
    }
}

// Slot -> (table, values per key, floats per packed key).
struct ParSlotForm {
    // A packed key is its values followed by its time, and stride counts floats. Four values and a
    // time fill five floats but take eight, so that the keys after a 16-byte aligned first one are
    // aligned too.
    uint32_t table, values, stride;
};
// The index is the packed slot, whose order differs from that of the raw tables: slot 0 holds
// table 2, slot 2 holds table 0. Each of the 16 tables appears once, so a loop over the forms also
// visits every raw table.
constexpr ParSlotForm kParForms[PAR_k_PackedSlotCount] = {
    {2, 4, 8}, {4, 4, 8}, {0, 2, 3}, {1, 2, 3}, {3, 1, 2}, {5, 1, 2}, {6, 1, 2}, {7, 1, 2},
    {9, 3, 4}, {10, 3, 4}, {11, 3, 4}, {12, 3, 4}, {8, 3, 4}, {15, 3, 4}, {13, 1, 2}, {14, 1, 2},
};

// Each raw table's constant default: size (1, 1), colour (1, 1, 1, 0),
// intensity and alpha 1, axis (0, 0, 1), the rest zero.
constexpr float kParDefaults[16][4] = {
    {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 0, 0, 0}, {1, 1, 1, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0},
    {0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
};

TEST(ParticleModelConstructor, EveryTableGetsTwoDefaultKeys) {
    // The counters are global, so the test compares against their values at the start and not
    // against zero.
    const uint32_t keyBytes = PAR_g_ulKeyBytes;
    const uint32_t models = PAR_g_ulModelCount;
    {
        // The inner scope ends the holder's life before the last two checks, which need the model
        // to be released.
        ParModelHolder m;
        EXPECT_EQ(PAR_g_ulModelCount.load(), models + 1);
        // 16 + 16 x 2 = 48 tables, each with two keys of 28 bytes, make 2688 bytes.
        EXPECT_EQ(PAR_g_ulKeyBytes.load(), keyBytes + 48u * 2u * 28u) << "16 tables and 2 per child slot, 2 keys each";
        for (const ParSlotForm& f : kParForms) {
            const PAR_st_KeyTable& t = m.p->m_astKeyTables[f.table];
            ASSERT_EQ(t.m_ucCount, 2);
            EXPECT_EQ(t.m_ucCapacity, 2);
            EXPECT_EQ(t.m_pstKeys[0].t, 0.0f);
            EXPECT_EQ(t.m_pstKeys[1].t, 1.0f);
            EXPECT_EQ(t.m_pstKeys[0].ulFlags, 6u);
            EXPECT_EQ(t.m_pstKeys[1].ulFlags, 10u);
            const float v[4] = {t.m_pstKeys[1].x, t.m_pstKeys[1].y, t.m_pstKeys[1].z, t.m_pstKeys[1].w};
            for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(v[i], kParDefaults[f.table][i]) << "table " << f.table;
        }
        EXPECT_EQ(m.p->m_ulChildCount, 16u);
        EXPECT_EQ(m.p->m_astLod[3].m_ulFlags, 0u);
        EXPECT_EQ(m.p->m_astLod[3].m_fLifeScale, 1.0f);
        EXPECT_EQ(m.p->m_fDrawDistanceA, 5.0f);
        EXPECT_EQ(m.p->m_fDrawDistanceB, 3.0f);
    }
    EXPECT_EQ(PAR_g_ulModelCount.load(), models);
    EXPECT_EQ(PAR_g_ulKeyBytes.load(), keyBytes) << "release frees every key";
}

TEST(ParticleModelPacking, DefaultTablesPackInto488Bytes) {
    ParModelHolder m;
    // Two keys per table need 2 x 2 x 32 bytes for four values, 2 x 2 x 12 for two, 6 x 2 x 16 for
    // three and 6 x 2 x 8 for one, together 464. The size adds 24 bytes, which leaves room to
    // align the four-value slots.
    EXPECT_EQ(PAR_fn_ulPackedSize(m.p), 488u);
    PAR_fn_vPackKeyTables(m.p, m.p->m_astCurves);
    EXPECT_EQ(m.p->m_ulCurveBlockSize, 488u);
    EXPECT_EQ(m.p->m_ulCurveBlockUsed, 488u);
    const PAR_st_PackedSlot& four = m.p->m_astCurves[0];
    ASSERT_EQ(four.m_ulCount, 2u);
    // Slot 0 holds table 2, so its first key is the default (1, 1, 1, 0) followed by time 0.
    const float expected[] = {1, 1, 1, 0, 0};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(four.m_pfKeys[i], expected[i]);
    EXPECT_EQ(four.m_pfKeys[8 + 4], 1.0f) << "second key's time";
    // Re-packing frees the first buffer (LeakSanitizer) and gives the same layout.
    PAR_fn_vPackKeyTables(m.p, m.p->m_astCurves);
    EXPECT_EQ(m.p->m_ulCurveBlockUsed, 488u);
}

TEST(ParticleModelPacking, EverySlotHoldsItsTableInItsFormWithAlignedFourValueSlots) {
    // Two-value counts before the four-value slots put their start at every
    // offset modulo 16 that the buffer can give.
    const struct {
        // twoA and twoB are the key counts of tables 0 and 1; the other three apply to each table
        // of that form. Zeros cover empty tables.
        uint32_t twoA, twoB, four, three, one;
    } cases[] = {{2, 2, 2, 2, 2}, {1, 0, 3, 1, 5}, {1, 1, 1, 0, 0}, {3, 2, 0, 4, 1}, {0, 0, 5, 3, 3}, {7, 6, 2, 1, 0}};
    for (const auto& c : cases) {
        ParModelHolder m;
        ParSetKeys(&m.p->m_astKeyTables[0], 0, c.twoA);
        ParSetKeys(&m.p->m_astKeyTables[1], 1, c.twoB);
        uint32_t fourKeys = 0, threeKeys = 0, oneKeys = 0;
        for (const ParSlotForm& f : kParForms) {
            // Tables 0 and 1 already have their own counts from above.
            if (f.table <= 1) continue;
            const uint32_t n = f.values == 4 ? c.four : f.values == 3 ? c.three : c.one;
            ParSetKeys(&m.p->m_astKeyTables[f.table], f.table, n);
            (f.values == 4 ? fourKeys : f.values == 3 ? threeKeys : oneKeys) += n;
        }
        const uint32_t size = PAR_fn_ulPackedSize(m.p);
        // For {1, 0, 3, 1, 5} there are 6 four-value, 6 three-value and 30 one-value keys: 12 x 3
        // + 8 x (30 + 12 + 24) = 564. The + 2 is the 24 bytes of alignment room.
        EXPECT_EQ(size, 12 * (c.twoA + c.twoB + 2) + 8 * (oneKeys + 2 * threeKeys + 4 * fourKeys));
        PAR_fn_vPackKeyTables(m.p, m.p->m_astCurves);
        const uint8_t* begin = m.p->m_pvCurveBlock;
        for (uint32_t s = 0; s < PAR_k_PackedSlotCount; ++s) {
            const ParSlotForm& f = kParForms[s];
            const PAR_st_PackedSlot& slot = m.p->m_astCurves[s];
            const PAR_st_KeyTable& table = m.p->m_astKeyTables[f.table];
            // This has to be an ASSERT, because the key loop below uses the slot's count to index
            // the raw table.
            ASSERT_EQ(slot.m_ulCount, table.m_ucCount) << "slot " << s;
            if (f.values == 4) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(slot.m_pfKeys) % 16, 0u) << "slot " << s;
            }
            // For an empty slot the end equals the start, and the checks below still expect that
            // pointer to lie within the buffer.
            const auto* end = reinterpret_cast<const uint8_t*>(slot.m_pfKeys + slot.m_ulCount * f.stride);
            EXPECT_GE(reinterpret_cast<const uint8_t*>(slot.m_pfKeys), begin);
            EXPECT_LE(end, begin + size) << "slot " << s << " stays in the buffer";
            for (uint32_t k = 0; k < slot.m_ulCount; ++k) {
                const PAR_st_Key& key = table.m_pstKeys[k];
                const float* p = slot.m_pfKeys + k * f.stride;
                const float values[4] = {key.x, key.y, key.z, key.w};
                for (uint32_t i = 0; i < f.values; ++i) EXPECT_EQ(p[i], values[i]) << "slot " << s << " key " << k;
                // The time follows the last value directly; in a four-value key the three floats
                // after it are padding and are not compared.
                EXPECT_EQ(p[f.values], key.t) << "slot " << s << " key " << k;
            }
        }
    }
}

TEST(ParticleModelPacking, BufferTakesAndPackedSetShifts) {
    ParModelHolder m;
    EXPECT_EQ(PAR_fn_pvTakeBuffer(m.p, 4), nullptr) << "no buffer yet";
    PAR_fn_vReserveBuffer(m.p, 40);
    uint8_t* data = m.p->m_pvCurveBlock;
    EXPECT_EQ(PAR_fn_pvTakeBuffer(m.p, 16), data);
    EXPECT_EQ(PAR_fn_pvTakeBuffer(m.p, 24), data + 16);
    EXPECT_EQ(PAR_fn_pvTakeBuffer(m.p, 1), nullptr) << "nothing past the size";
    // The refused take must leave the used count alone: 16 + 24 = 40.
    EXPECT_EQ(m.p->m_ulCurveBlockUsed, 40u);

    PAR_st_PackedSlot set[PAR_k_PackedSlotCount];
    // The set has to be cleared before the shifts, which tell an empty slot by its null pointer.
    PAR_fn_vClearPackedSet(set);
    float values[8];
    set[3].m_pfKeys = values;
    set[5].m_pfKeys = values + 2;
    // The distance is in bytes, so 8 moves the pointer by two floats, and only in the slot named.
    PAR_fn_vShiftPackedSlot(set, 3, 8);
    EXPECT_EQ(set[3].m_pfKeys, values + 2);
    PAR_fn_vShiftPackedSlots(set, -8);
    EXPECT_EQ(set[3].m_pfKeys, values);
    EXPECT_EQ(set[5].m_pfKeys, values);
    EXPECT_EQ(set[0].m_pfKeys, nullptr) << "empty slots stay empty";
}

TEST(ParticleModelTree, MaterialOnAGrandchildIsFoundAndCachedAlongThePath) {
    int material = 0;  // stands for a material record; never read
    ParModelHolder root;
    PAR_st_SystemModel* child = PAR_fn_pstNewSystemModel();
    PAR_st_SystemModel* sibling = PAR_fn_pstNewSystemModel();
    PAR_st_SystemModel* grandchild = PAR_fn_pstNewSystemModel();
    // The sibling sits in a lower slot than the child, so a walk in slot order asks it before it
    // reaches the material and leaves the answer 2 there.
    PAR_fn_vSetChildModel(root.p, 2, sibling);
    PAR_fn_vSetChildModel(root.p, 5, child);
    PAR_fn_vSetChildModel(child, 0, grandchild);
    EXPECT_EQ(PAR_fn_ucHasMaterial(root.p), 2) << "none yet";
    // The first query cached 2, and a cached answer is returned without a new search. Setting 0,
    // meaning not asked yet, makes the next query walk the tree again.
    for (PAR_st_SystemModel* m : {root.p, child, sibling, grandchild}) m->m_ucRenderState = 0;

    grandchild->m_pstMaterial = reinterpret_cast<MAT_st_Material*>(&material);
    EXPECT_EQ(PAR_fn_ucHasMaterial(root.p), 1);
    EXPECT_EQ(root.p->m_ucRenderState, 1);
    EXPECT_EQ(child->m_ucRenderState, 1);
    EXPECT_EQ(grandchild->m_ucRenderState, 1);
    EXPECT_EQ(sibling->m_ucRenderState, 2);
    // Besides testing the cache, this leaves no model pointing at the local int when the root is
    // released.
    grandchild->m_pstMaterial = nullptr;
    EXPECT_EQ(PAR_fn_ucHasMaterial(root.p), 1) << "the cached answer holds";
}

// A model below itself would give the walks down the tree no end, so a link that closes a loop
// must be refused at any depth. The refusals report errors, which are silenced for the length of
// the test.
TEST(ParticleModelTree, AChildHoldingItsParentIsRefused) {
    DBG_fn_vSetErrorsQuiet(true);
    ParModelHolder root;
    PAR_st_SystemModel* child = PAR_fn_pstNewSystemModel();
    PAR_st_SystemModel* grandchild = PAR_fn_pstNewSystemModel();
    PAR_fn_vSetChildModel(root.p, 0, child);
    PAR_fn_vSetChildModel(child, 4, grandchild);
    const struct {
        PAR_st_SystemModel* parent;
        PAR_st_SystemModel* child;
        uint32_t slot;
    } cases[] = {{root.p, root.p, 1}, {grandchild, root.p, 0}, {grandchild, child, 2}, {child, root.p, 9}, {root.p, child, 16}};
    for (const auto& c : cases) {
        const uint16_t references = c.child->m_uwRefCount;
        // Slot 16 has no entry to compare, so the array is not read for it.
        PAR_st_SystemModel* const held = c.slot < 16 ? c.parent->m_astChildren[c.slot].m_pstModel : nullptr;
        PAR_fn_vSetChildModel(c.parent, c.slot, c.child);
        if (c.slot < 16) {
            EXPECT_EQ(c.parent->m_astChildren[c.slot].m_pstModel, held) << "slot " << c.slot << " unchanged";
        }
        EXPECT_EQ(c.child->m_uwRefCount, references) << "no reference taken";
    }
    EXPECT_EQ(PAR_fn_lCountChildEntries(root.p), 1) << "the walks still end";
    DBG_fn_vSetErrorsQuiet(false);
}

TEST(ParticleModelTree, UnpackedTablesAreFreedOnce) {
    ParModelHolder root;
    PAR_st_SystemModel* child = PAR_fn_pstNewSystemModel();
    PAR_st_SystemModel* done = PAR_fn_pstNewSystemModel();
    PAR_fn_vSetChildModel(root.p, 0, child);
    PAR_fn_vSetChildModel(root.p, 1, done);
    done->m_bPrepared = 1;  // skipped with its own tables
    // Taken once the tree is complete, since each new model adds its default keys to the counter.
    const uint32_t before = PAR_g_ulKeyBytes;

    PAR_fn_vFreeKeyTablesOnce(root.p);
    EXPECT_EQ(root.p->m_bPrepared, 1);
    EXPECT_EQ(child->m_bPrepared, 1);
    EXPECT_EQ(root.p->m_astKeyTables[4].m_ucCount, 0);
    EXPECT_EQ(root.p->m_astKeyTables[4].m_pstKeys, nullptr);
    EXPECT_EQ(root.p->m_astChildren[0].m_stRateA.m_ucCount, 2) << "a slot with a child keeps its tables";
    EXPECT_EQ(root.p->m_astChildren[2].m_stRateB.m_ucCount, 0) << "a slot without one frees them";
    EXPECT_EQ(done->m_astKeyTables[0].m_ucCount, 2);
    EXPECT_EQ(child->m_astChildren[0].m_stRateA.m_ucCount, 0);
    // root: 16 tables + 14 childless slots x 2; child: 16 + 16 x 2.
    EXPECT_EQ(before - PAR_g_ulKeyBytes, (16u + 28u + 16u + 32u) * 2u * 28u);

    const uint32_t after = PAR_g_ulKeyBytes;
    PAR_fn_vFreeKeyTablesOnce(root.p);
    EXPECT_EQ(PAR_g_ulKeyBytes.load(), after) << "a second call does nothing";
}

TEST(ParticleModelCounters, ValueRecordsAreCountedAndCleared) {
    const uint32_t count = PAR_g_ulValueRecordCount;
    const uint32_t bytes = PAR_g_ulValueRecordBytes;
    PAR_st_ValueRecord* r = PAR_fn_pstNewValueRecord();
    EXPECT_EQ(PAR_g_ulValueRecordCount.load(), count + 1);
    // The 24 bytes are six floats, so af[5] below is the last one and shows a clear that stops
    // short.
    EXPECT_EQ(PAR_g_ulValueRecordBytes.load(), bytes + 24);
    for (float f : r->af) EXPECT_EQ(f, 0.0f);
    r->af[5] = 2.0f;
    PAR_fn_vClearValueRecord(r);
    EXPECT_EQ(r->af[5], 0.0f);
    PAR_fn_vFreeValueRecord(r);
    PAR_fn_vFreeValueRecord(nullptr);
    // The count is back at its start, so freeing null must not have lowered it a second time.
    EXPECT_EQ(PAR_g_ulValueRecordCount.load(), count);

    std::atomic<uint32_t> counter{7};
    PAR_fn_vClearCounter(&counter);
    EXPECT_EQ(counter.load(), 0u);
    counter = 9;
    EXPECT_EQ(PAR_fn_pulClearCounter(&counter), &counter);
    EXPECT_EQ(counter.load(), 0u);

    // Null as the old block makes this a plain allocation; the next call may move the block, so
    // its result replaces p.
    void* p = PAR_fn_pvRealloc(nullptr, 8);
    p = PAR_fn_pvRealloc(p, 64);
    PAR_fn_vFree(p);
    PAR_fn_vFree(nullptr);
}

}  // namespace
