// Field and set records through their readers and loaders: old versions,
// stored defaults, the old grid layout, damaged records and sets in a bigfile.
#include <cstdio>
#include <random>
#include <string>

#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/rendering/vegetation/VegetationKit.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/Kit.h"

namespace {

using vegkit::VegetationTest;

void load_vExpectDefaults(const VGT_st_Field* f) {
    EXPECT_EQ(f->m_lVisibleRadius, VGT_k_DefaultVisibleRadius);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->m_afDistances[i], VGT_k_DefaultDistances[i]) << "distance " << i;
    EXPECT_EQ(f->m_ulInteractorsPerLayer, VGT_k_DefaultInteractorsPerLayer);
    EXPECT_EQ(f->m_ulColumns, 0u);
    EXPECT_EQ(f->m_ulRows, 0u);
    EXPECT_EQ(f->m_stCells.m_ulCount, 0u);
    EXPECT_EQ(f->m_stLayers.m_ulCount, 0u);
    EXPECT_EQ(f->m_lPreviousCameraCell, -1);
    EXPECT_GT(f->m_stBounds.stMin.x, f->m_stBounds.stMax.x) << "bounds start empty";
    EXPECT_EQ(f->m_stOrigin.x, 0.0f);
}

TEST_F(VegetationTest, VersionsBelow48LoadEmptyWithTheDefaults) {
    for (uint32_t version : {0u, 1u, 47u}) {
        SCOPED_TRACE(version);
        vegwrite::Field w = vegkit::gridField(3, 3);
        w.version = version;
        w.distances = {5.0f, 6.0f, 7.0f, 8.0f};
        kit::DbgCapture capture;
        VGT_st_Field* f = vegkit::readField(w);
        load_vExpectDefaults(f);
        EXPECT_TRUE(capture.lines(DBG_k_Error).empty()) << "an old version is no fault";
        VGT_fn_vReleaseField(f);
    }
}

TEST_F(VegetationTest, StoredSentinelsBecomeTheDefaults) {
    struct Case {
        std::array<float, 4> stored;
        uint32_t interactors;
        std::array<float, 4> expected;
        uint32_t expectedInteractors;
    };
    const Case cases[] = {
        {{0.0f, 100.0f, 100.0f, 100.0f}, 1, {900.0f, 6400.0f, 14400.0f, 40000.0f}, 6},
        {{400.0f, 2500.0f, 8100.0f, 22500.0f}, 3, {400.0f, 2500.0f, 8100.0f, 22500.0f}, 3},
        // 100 stands for a default only at levels 1 to 3, 0 only at level 0.
        {{100.0f, 0.0f, 100.0f, 50.0f}, 0, {100.0f, 0.0f, 14400.0f, 50.0f}, 0},
    };
    for (const Case& c : cases) {
        vegwrite::Field w = vegkit::gridField(2, 2);
        w.distances = c.stored;
        w.interactors = c.interactors;
        VGT_st_Field* f = vegkit::readField(w);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(f->m_afDistances[i], c.expected[i]) << "distance " << i;
        EXPECT_EQ(f->m_ulInteractorsPerLayer, c.expectedInteractors);
        VGT_fn_vReleaseField(f);
    }
}

TEST_F(VegetationTest, OriginAndCellBoxesTakeTheWorldOffset) {
    vegwrite::Field w = vegkit::gridField(2, 1);
    w.origin = {100.0f, 200.0f, 5.0f};
    const MATH_st_Vector offset{1.0f, 2.0f, 3.0f};
    VGT_st_Field* f = vegkit::readField(w, &offset);
    EXPECT_EQ(f->m_stOrigin.x, 101.0f);
    EXPECT_EQ(f->m_stOrigin.y, 202.0f);
    EXPECT_EQ(f->m_stOrigin.z, 8.0f);
    const VGT_st_Cell* c = vegkit::cellAt(f, 1, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_stBox.stMin.x, 111.0f);
    EXPECT_EQ(c->m_stBox.stMax.y, 212.0f);
    EXPECT_EQ(c->m_stBox.stMax.z, 9.0f);
    EXPECT_EQ(f->m_pstGraphicObject->m_ulColumns, 2u);
    EXPECT_EQ(f->m_pstGraphicObject->m_fCellSize, 10.0f);
    EXPECT_EQ(f->m_pstGraphicObject->m_stOrigin.y, 202.0f);
    VGT_fn_vReleaseField(f);
}

// The old layout stored cells with the row count as stride: read as version
// 49 the field must place its cells as the same field saved as version 50.
TEST_F(VegetationTest, Version49PlacesCellsAsVersion50) {
    struct Case {
        uint32_t columns, rows;
        std::vector<std::pair<uint32_t, uint32_t>> cells;   // places the old layout can hold
    };
    const Case cases[] = {
        {4, 2, {{0, 0}, {1, 1}, {1, 0}}},
        {2, 3, {{1, 0}, {0, 1}, {1, 1}}},
        {3, 3, {{0, 0}, {2, 2}, {2, 0}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        vegwrite::Field w;
        w.columns = c.columns;
        w.rows = c.rows;
        w.layers.resize(2);
        for (auto [column, row] : c.cells)
            w.cells.push_back({column, row, {float(column), float(row), 0.0f, column + 0.5f, row + 0.5f, 1.0f}});
        w.version = 50;
        VGT_st_Field* now = vegkit::readField(w);
        w.version = 49;
        VGT_st_Field* old = vegkit::readField(w);
        ASSERT_EQ(old->m_stCells.m_ulCount, now->m_stCells.m_ulCount);
        for (uint32_t row = 0; row < c.rows; ++row)
            for (uint32_t column = 0; column < c.columns; ++column) {
                const VGT_st_Cell* a = vegkit::cellAt(now, column, row);
                const VGT_st_Cell* b = vegkit::cellAt(old, column, row);
                ASSERT_EQ(a != nullptr, b != nullptr) << column << "," << row;
                if (!a) continue;
                EXPECT_EQ(b->m_ulColumn, column);
                EXPECT_EQ(b->m_ulRow, row);
                EXPECT_EQ(std::memcmp(&a->m_stBox, &b->m_stBox, sizeof(GEO_st_Box)), 0);
                EXPECT_EQ(b->m_ulLayerCount, 2u);
            }
        VGT_fn_vReleaseField(now);
        VGT_fn_vReleaseField(old);
    }
}

// Old records whose stored places fall outside the grid drop those cells
// (nothing is written outside the grid: the sanitizer would see it), and
// version 48 makes every cell with 50 slots.
TEST_F(VegetationTest, OldLayoutDropsCellsOutsideTheGrid) {
    for (uint32_t version : {48u, 49u}) {
        SCOPED_TRACE(version);
        vegwrite::Field w;
        w.version = version;
        w.columns = 2;
        w.rows = 3;
        // Stored with stride 3: place (2, 0) exists in the record but not in a 2-column grid.
        w.cells = {{0, 0, {}}, {2, 0, {}}, {1, 1, {}}};
        const uint32_t before = VGT_g_ulLiveCells;
        VGT_st_Field* f = vegkit::readField(w);
        uint32_t present = 0;
        for (uint32_t i = 0; i < f->m_stCells.m_ulCount; ++i) present += *BAS_fn_pGetElement(&f->m_stCells, i) != nullptr;
        // Version 48 has no table: its six stored places all hold cells, of
        // which those in columns 0 and 1 of rows 0 and 1 are in the grid.
        EXPECT_EQ(present, version == 48 ? 4u : 2u);
        EXPECT_EQ(VGT_g_ulLiveCells - before, present) << "dropped cells are freed";
        ASSERT_NE(vegkit::cellAt(f, 1, 1), nullptr);
        EXPECT_EQ(vegkit::cellAt(f, 1, 1)->m_ulLayerCount, version == 48 ? 50u : 0u);
        VGT_fn_vReleaseField(f);
    }
}

// A record whose data cannot fit is refused with a message, keeps every
// default and reads nothing past the entry.
TEST_F(VegetationTest, DamagedFieldsAreRefused) {
    vegwrite::Field good = vegkit::gridField(3, 2, 2);
    good.layers[1].kind = 1;
    good.origin = {7.0f, 7.0f, 7.0f};
    // Header words patched in a good record: offsets in the payload.
    struct Case {
        const char* what;
        std::vector<std::pair<size_t, uint32_t>> words;
    };
    const Case cases[] = {
        {"grid past the entry", {{16, 4}}},
        {"grid that overflows 32 bits", {{16, 0x10000}, {20, 0x10000}}},
        {"layer count past the entry", {{67, 4000}}},
        {"layer count that wraps", {{67, 0xFFFFFFFFu}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bigbuild::Entry e = vegwrite::fieldEntry(1, good);
        for (auto [at, value] : c.words) std::memcpy(&e.payload[at], &value, 4);
        const std::vector<uint8_t> bytes = bigbuild::entryData(e);
        kit::DbgCapture capture;
        VGT_st_Field* f = VGT_fn_pstReadField(LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "Vegetation field"), nullptr);
        load_vExpectDefaults(f);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "Vegetation field")) << "no message";
        ++f->m_uwReferenceCount;
        VGT_fn_vReleaseField(f);
    }
    // The second model key of layer 1 missing from the key list.
    {
        bigbuild::Entry e = vegwrite::fieldEntry(1, good);
        e.keys.pop_back();
        const std::vector<uint8_t> bytes = bigbuild::entryData(e);
        kit::DbgCapture capture;
        VGT_st_Field* f = VGT_fn_pstReadField(LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "Vegetation field"), nullptr);
        load_vExpectDefaults(f);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "layers past the entry"));
        ++f->m_uwReferenceCount;
        VGT_fn_vReleaseField(f);
    }
    // Every truncation of the whole entry, each in a block of its own size.
    for (uint32_t version : {48u, 49u, 50u}) {
        vegwrite::Field w = good;
        w.version = version;
        const std::vector<uint8_t> bytes = bigbuild::entryData(vegwrite::fieldEntry(1, w));
        for (size_t n = 0; n < bytes.size(); ++n) {
            SCOPED_TRACE("version " + std::to_string(version) + ", " + std::to_string(n) + " bytes");
            std::unique_ptr<uint8_t[]> cut(new uint8_t[n ? n : 1]);
            std::memcpy(cut.get(), bytes.data(), n);
            kit::DbgCapture capture;
            VGT_st_Field* f = VGT_fn_pstReadField(LOA_fn_oRecordOfBytes(cut.get(), uint32_t(n), "Vegetation field"), nullptr);
            load_vExpectDefaults(f);
            EXPECT_TRUE(capture.contains(DBG_k_Error, "Vegetation field"));
            ++f->m_uwReferenceCount;
            VGT_fn_vReleaseField(f);
        }
        // The whole entry loads.
        VGT_st_Field* f = VGT_fn_pstReadField(LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "Vegetation field"), nullptr);
        EXPECT_EQ(f->m_stLayers.m_ulCount, 2u);
        EXPECT_EQ(f->m_ulColumns, 3u);
        ++f->m_uwReferenceCount;
        VGT_fn_vReleaseField(f);
    }
}

// ---- Sets and fields in a bigfile ---------------------------------------------------------------

constexpr uint32_t kLoadSetKey = 0x5E7;
constexpr uint32_t kLoadFieldA = 0xF1A;
constexpr uint32_t kLoadFieldB = 0xF1B;
constexpr uint32_t kLoadMissing = 0xDEAD;

class VegetationLoadTest : public VegetationTest {
protected:
    void SetUp() override {
        VegetationTest::SetUp();
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        VGT_fn_vRegisterLoaders();
        m_path = ::testing::TempDir() + "kolm-vegetation-" + std::to_string(std::random_device{}()) + ".big";
    }
    void TearDown() override {
        LOA_fn_vDestroyContext();
        std::remove(m_path.c_str());
        VegetationTest::TearDown();
    }
    std::string m_path;
};

TEST_F(VegetationLoadTest, SetAsksForItsFieldsOnlyAndTheyTakeTheWorldOffset) {
    vegwrite::Field a = vegkit::gridField(2, 2);
    a.origin = {10.0f, 0.0f, 0.0f};
    // A layer naming a record that is not a model: it is not asked for.
    a.layers[0].modelKey = kLoadSetKey;
    vegwrite::Field b = vegkit::gridField(1, 1);
    ASSERT_TRUE(bigfilekit::openBigfile(
        m_path, {vegwrite::setEntry(kLoadSetKey, {kLoadFieldA, kLoadMissing, kLoadSetKey, kLoadFieldB}),
                 vegwrite::fieldEntry(kLoadFieldA, a), vegwrite::fieldEntry(kLoadFieldB, b)}));
    vegkit::World world;
    world.get()->m_stWorldOffset = {0.0f, 5.0f, 0.0f};
    void* record = nullptr;
    ASSERT_TRUE(LOA_fn_bRequestLoad(kLoadSetKey, LOA_k_AddReference, reinterpret_cast<uintptr_t>(world.get()), &record));
    LOA_fn_vFlush();
    auto* set = static_cast<VGT_st_FieldSet*>(record);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_uwReferenceCount, 1);
    EXPECT_EQ(set->m_ucLoaded, 1);
    ASSERT_EQ(set->m_stFields.m_ulCount, 4u);
    VGT_st_Field* fa = *BAS_fn_pGetElement(&set->m_stFields, 0);
    ASSERT_NE(fa, nullptr);
    EXPECT_EQ(*BAS_fn_pGetElement(&set->m_stFields, 1), nullptr) << "a missing key leaves its slot empty";
    EXPECT_EQ(*BAS_fn_pGetElement(&set->m_stFields, 2), nullptr) << "a key of another type is not asked for";
    ASSERT_NE(*BAS_fn_pGetElement(&set->m_stFields, 3), nullptr);
    EXPECT_EQ(fa->m_uwReferenceCount, 2) << "the set's and the world's";
    EXPECT_EQ(fa->m_stOrigin.x, 10.0f);
    EXPECT_EQ(fa->m_stOrigin.y, 5.0f);
    EXPECT_EQ(vegkit::layerAt(fa, 0)->m_pstGraphicData, nullptr);

    // The world that loaded the set took it once its fields were in: they
    // joined its merged set, attached. Releasing both frees everything, and
    // a reload reads the set again.
    ASSERT_NE(world.get()->m_pstVegetationSet, nullptr);
    EXPECT_EQ(world.get()->m_pstVegetationSet->m_stFields.m_ulCount, 2u);
    EXPECT_EQ(fa->m_ucMerged, 1);
    EXPECT_EQ(fa->m_ucAttached, 1);
    VGT_fn_vReleaseFieldSet(set);
    EXPECT_EQ(BIG_fn_lFindAddress(BIG_g_pstReader, set), -1) << "the loader forgot the set";
    EXPECT_EQ(fa->m_uwReferenceCount, 1) << "the world's";
    record = nullptr;
    ASSERT_TRUE(LOA_fn_bRequestLoad(kLoadSetKey, LOA_k_AddReference, 0, &record));
    LOA_fn_vFlush();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(world.get()->m_pstVegetationSet->m_stFields.m_ulCount, 2u) << "a set loaded for no world is not taken";
    VGT_fn_vReleaseFieldSet(static_cast<VGT_st_FieldSet*>(record));

    // Both fields loaded already arrive while the set is being read: a
    // second world loading the set takes it all the same.
    vegkit::World second;
    void* fields[2] = {};
    ASSERT_TRUE(LOA_fn_bRequestLoad(kLoadFieldA, LOA_k_AddReference, 0, &fields[0]));
    ASSERT_TRUE(LOA_fn_bRequestLoad(kLoadFieldB, LOA_k_AddReference, 0, &fields[1]));
    LOA_fn_vFlush();
    record = nullptr;
    ASSERT_TRUE(LOA_fn_bRequestLoad(kLoadSetKey, LOA_k_AddReference, reinterpret_cast<uintptr_t>(second.get()), &record));
    LOA_fn_vFlush();
    ASSERT_NE(second.get()->m_pstVegetationSet, nullptr);
    EXPECT_EQ(second.get()->m_pstVegetationSet->m_stFields.m_ulCount, 2u);
    VGT_fn_vReleaseFieldSet(static_cast<VGT_st_FieldSet*>(record));
    for (void* f : fields) VGT_fn_vReleaseField(static_cast<VGT_st_Field*>(f));
}

TEST_F(VegetationLoadTest, DamagedSetsKeepNoField) {
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        std::vector<uint32_t> keys;
    };
    std::vector<uint8_t> tooMany = vegwrite::writeSetData({1, 2, 3});
    std::vector<uint8_t> cut = vegwrite::writeSetData({kLoadFieldA});
    cut.resize(6);
    const Case cases[] = {{"more fields than keys", tooMany, {kLoadFieldA}}, {"count cut short", cut, {kLoadFieldA}}};
    std::vector<bigbuild::Entry> entries{vegwrite::fieldEntry(kLoadFieldA, vegkit::gridField(1, 1))};
    uint32_t key = 0x700;
    for (const Case& c : cases) {
        bigbuild::Entry e;
        e.key = key++;
        e.type = vegwrite::kSetType;
        e.keys = c.keys;
        e.payload = c.payload;
        entries.push_back(e);
    }
    ASSERT_TRUE(bigfilekit::openBigfile(m_path, entries));
    key = 0x700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::DbgCapture capture;
        void* record = nullptr;
        ASSERT_TRUE(LOA_fn_bRequestLoad(key++, LOA_k_AddReference, 0, &record));
        LOA_fn_vFlush();
        auto* set = static_cast<VGT_st_FieldSet*>(record);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->m_stFields.m_ulCount, 0u);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "Vegetation set"));
        VGT_fn_vReleaseFieldSet(set);
    }
}

}  // namespace
