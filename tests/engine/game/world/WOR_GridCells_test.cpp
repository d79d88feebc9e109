// The world grid's layers, cells and items over streams made by their
// writers, damaged streams, item-array capacities, the small record, and the
// relocation steps of the grid's records under a real compaction.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/game/world/detail/WOR_GridCells.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"
#include "tools/world_writers/WorldWriters.h"

namespace {

namespace gw = gridwriters;

// The two streams a cell is read from: its record bytes, and beside them the 32-bit keys in the
// order the writer listed them. The tests cut each one independently.
struct GridStreams {
    std::vector<uint8_t> data;
    std::vector<uint8_t> keys;
};

// The writer emits the record into one stream and collects its keys in a list. The list is then
// written out word by word, so that a test can put one ByteReader over each stream, as the cell
// reader expects.
GridStreams CellStreams(const gw::Cell& cell) {
    ByteWriter d;
    std::vector<uint32_t> keys;
    gw::writeCell(d, keys, cell);
    ByteWriter k;
    for (uint32_t key : keys) k.u32(key);
    return {d.take(), k.take()};
}

// Gives each g field its own value, so that a field read from the wrong place shows up as a wrong
// number. Base 20 with percentage 55 gives 20 to 25, then 55 in place of 26, then 27 and 28.
gw::Item GridMakeItem(uint8_t kind, uint16_t base, uint16_t percentage) {
    gw::Item it;
    it.kind = kind;
    for (uint16_t i = 0; i < 9; ++i) it.g[i] = static_cast<uint16_t>(base + i);
    it.g[6] = percentage;
    return it;
}

// Origin x and y, the height given to cell centres, and the side of a cell, as the centre checks
// below use them.
const WOR_st_GridFrame gct_kFrame{10.0f, 20.0f, 5.0f, 8};

// Layer 1 is left empty between two filled ones, so that the reader has to carry on past a zero
// count and still put the last item in layer 2.
TEST(WorldGridCells, CellsReadTheirBoxAndItemsInPlace) {
    gw::Cell c;
    c.boxMin = {0, 1, 2};
    c.boxMax = {4, 5, 6};
    c.layers = {{GridMakeItem(0, 10, 0), GridMakeItem(1, 20, 55)}, {}, {GridMakeItem(7, 30, 0)}};
    const GridStreams s = CellStreams(c);
    WOR_st_GridCell* cell = WOR_fn_pstNewGridCell(&gct_kFrame, 2, 3, 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->ucEmpty, 1);
    // Origin plus whole cells plus half a cell: column 2 of side 8 gives 10 + 16 + 4 = 30, and row
    // 3 gives 20 + 24 + 4 = 48. The height comes straight from the frame.
    EXPECT_FLOAT_EQ(cell->stCentre.x, 10.0f + 16.0f + 4.0f);
    EXPECT_FLOAT_EQ(cell->stCentre.y, 20.0f + 24.0f + 4.0f);
    EXPECT_FLOAT_EQ(cell->stCentre.z, 5.0f);
    ByteReader data(s.data.data(), s.data.size());
    ByteReader keys(s.keys.data(), s.keys.size());
    // The origin is added to both corners of the stored box. In x, 0 to 4 becomes 100 to 104 with
    // centre 102; in z, 2 to 6 becomes 0 to 4 with centre 2.
    const MATH_st_Vector origin{100.0f, 0.0f, -2.0f};
    ASSERT_TRUE(WOR_fn_bReadGridCell(cell, &origin, 3, data, keys));
    // Nothing may be left over in either stream. An item of an unhandled kind must still step over
    // its bytes, or whatever is read next would start in the wrong place.
    EXPECT_EQ(data.remaining(), 0u);
    EXPECT_EQ(keys.remaining(), 0u);
    EXPECT_EQ(cell->ucEmpty, 0);
    EXPECT_FLOAT_EQ(cell->stBoxMin.x, 100.0f);
    EXPECT_FLOAT_EQ(cell->stBoxMax.z, 4.0f);
    EXPECT_FLOAT_EQ(cell->stBoxCentre.x, 102.0f);
    EXPECT_FLOAT_EQ(cell->stBoxCentre.z, 2.0f);
    ASSERT_EQ(cell->astItems[0].ulCount, 2u);
    EXPECT_EQ(cell->astItems[1].ulCount, 0u);
    ASSERT_EQ(cell->astItems[2].ulCount, 1u);

    struct Expect {
        uint32_t layer, index, kind;
        uint16_t g[9];
    } const expects[] = {
        // Kind 0: g7 and g8 are not in the stream; the percentage 0 reads 100.
        {0, 0, 0, {10, 11, 12, 13, 14, 15, 100, 0, 0}},
        {0, 1, 1, {20, 21, 22, 23, 24, 25, 55, 27, 28}},
        // Another kind reads only its kind and the skipped bytes.
        {2, 0, 7, {0, 0, 0, 0, 0, 0, 100, 0, 0}},
    };
    for (const Expect& e : expects) {
        // The trace number packs layer and index: 20 is layer 2, item 0.
        SCOPED_TRACE(e.layer * 10 + e.index);
        const WOR_st_GridItem* it = WOR_fn_pGridItem(&cell->astItems[e.layer], e.index);
        EXPECT_EQ(it->ulKind, e.kind);
        // The record splits the nine values over two arrays: g0 to g5 in auwG, g6 to g8 in auwG2.
        // The percentage is therefore auwG2[0].
        for (int i = 0; i < 6; ++i) EXPECT_EQ(it->auwG[i], e.g[i]) << "g" << i;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(it->auwG2[i], e.g[6 + i]) << "g" << 6 + i;
    }
    WOR_fn_vFreeGridCell(3, cell);
}

// False does not have to mean damage: here the stream is intact and data.ok() still holds, but
// there is no item to show. A caller telling the two apart has to look at the reader. The null
// origin is accepted as well.
TEST(WorldGridCells, ACellWhoseLayersAreEmptyReadsFalse) {
    gw::Cell c;
    c.layers = {{}, {}};
    const GridStreams s = CellStreams(c);
    WOR_st_GridCell* cell = WOR_fn_pstNewGridCell(&gct_kFrame, 0, 0, 2);
    ByteReader data(s.data.data(), s.data.size());
    ByteReader keys(s.keys.data(), s.keys.size());
    EXPECT_FALSE(WOR_fn_bReadGridCell(cell, nullptr, 2, data, keys));
    EXPECT_EQ(cell->ucEmpty, 1);
    EXPECT_TRUE(data.ok());
    WOR_fn_vFreeGridCell(2, cell);
}

TEST(WorldGridCells, DamagedCellsAreRefusedWithoutOverRead) {
    // The refusals below are expected, so error output is silenced for the length of the test and
    // switched on again at its end.
    DBG_fn_vSetErrorsQuiet(true);
    gw::Cell c;
    c.layers = {{GridMakeItem(0, 1, 5)}, {GridMakeItem(1, 2, 6), GridMakeItem(1, 3, 7)}};
    const GridStreams whole = CellStreams(c);
    // Every cut of the data, and of the keys, is refused and leaves the cell empty.
    for (size_t cut = 0; cut < whole.data.size(); ++cut) {
        SCOPED_TRACE(cut);
        // The prefix is copied into a vector of its own length. A read past the cut then leaves
        // the vector's bytes instead of quietly landing in the intact rest of the stream.
        std::vector<uint8_t> bytes(whole.data.begin(), whole.data.begin() + static_cast<long>(cut));
        WOR_st_GridCell* cell = WOR_fn_pstNewGridCell(&gct_kFrame, 0, 0, 2);
        ByteReader data(bytes.data(), bytes.size());
        // The keys stay whole in this loop, so a refusal can come from the data alone. Short keys
        // have their own case in the table below.
        ByteReader keys(whole.keys.data(), whole.keys.size());
        EXPECT_FALSE(WOR_fn_bReadGridCell(cell, nullptr, 2, data, keys));
        EXPECT_EQ(cell->ucEmpty, 1);
        // Some cuts fall after layer 0 has been read in full. Its items must be dropped too, so a
        // refused cell holds no partial content.
        EXPECT_EQ(cell->astItems[0].ulCount + cell->astItems[1].ulCount, 0u);
        WOR_fn_vFreeGridCell(2, cell);
    }
    // One fault per row. The patched count is 1 where it is not the fault, which is the count
    // layer 0 really has. Eight key bytes are two keys, where the other rows offer three.
    struct Case {
        const char* name;
        size_t keyBytes;        // of the whole key list
        uint32_t patchedCount;  // written over the first layer's count
        uint32_t layers;        // asked of the reader
    } const cases[] = {
        {"keys cut short", 8, 1, 2},
        {"a count beyond the bytes left", 12, 0x10000000u, 2},
        {"a count just beyond", 12, 40, 2},
        {"another layer count than the cell's", 12, 1, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> bytes = whole.data;
        // The first layer's count follows the box, which is two corners of three 4-byte floats,
        // hence offset 24.
        std::memcpy(&bytes[24], &k.patchedCount, 4);
        WOR_st_GridCell* cell = WOR_fn_pstNewGridCell(&gct_kFrame, 0, 0, 2);
        ByteReader data(bytes.data(), bytes.size());
        ByteReader keys(whole.keys.data(), k.keyBytes);
        // The last case asks for three layers of a cell made for two. By the size rule checked in
        // LayerCountsAndCellSizes that cell has 268 + 24 = 292 bytes, and a third layer would need
        // 304, so the mismatch must be refused before any layer is touched.
        EXPECT_FALSE(WOR_fn_bReadGridCell(cell, nullptr, k.layers, data, keys));
        // A null pointer shows that a refused count leaves no item storage behind, however large
        // it was.
        EXPECT_EQ(cell->astItems[0].pstData, nullptr);
        // The cell is freed with the count it was made with, not with the count asked of the
        // reader.
        WOR_fn_vFreeGridCell(2, cell);
    }
    DBG_fn_vSetErrorsQuiet(false);
}

// Fifty layers is the largest count accepted. The limit has to apply to the count itself and not
// to the byte size: in 32 bits, 268 + 12 * 0xFFFFFFFF wraps round to 256, which would pass for a
// small cell.
TEST(WorldGridCells, LayerCountsAndCellSizes) {
    struct Case {
        uint32_t layers;
        bool made;
    } const cases[] = {{0, true}, {1, true}, {50, true}, {51, false}, {0xFFFFFFFFu, false}};
    DBG_fn_vSetErrorsQuiet(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers);
        WOR_st_GridCell* cell = WOR_fn_pstNewGridCell(&gct_kFrame, 1, 1, c.layers);
        EXPECT_EQ(cell != nullptr, c.made);
        if (cell) {
            EXPECT_EQ(WOR_fn_ulGridCellSize(c.layers), 268u + 12u * c.layers);
            // The per-layer values have to start at zero.
            for (uint32_t l = 0; l < c.layers; ++l) EXPECT_EQ(cell->aulLayerValues[l], 0u);
        }
        // This also runs for the refused counts, where the cell is null, so freeing must accept
        // null.
        WOR_fn_vFreeGridCell(c.layers, cell);
    }
    DBG_fn_vSetErrorsQuiet(false);
}

// Item arrays take exactly the capacity asked for, with no rounding: 3 gives 3 and 7 gives 7.
// Every case starts from capacity 8, so the accepted requests here are shrinks.
TEST(WorldGridCells, ItemCapacitiesFollowTheCount) {
    struct Case {
        uint32_t count, asked, capacity;
    } const cases[] = {
        {0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 7, 7},
        {5, 2, 8},   // a count that would not fit: unchanged
        {2, 0, 0},   // frees
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        WOR_st_GridItemArray a{};
        WOR_fn_vSetGridItemCapacity(&a, 8);
        // The count is set by hand without writing any items. That is enough here, because the
        // capacity rule compares numbers, and both counts used fit in the 8 reserved.
        a.ulCount = c.count;
        WOR_fn_vSetGridItemCapacity(&a, c.asked);
        EXPECT_EQ(a.ulCapacity, c.capacity);
        // Zero is the exception to the rule that a count which does not fit blocks the change.
        // With 2 items counted, asking for 0 still frees the storage and resets the count.
        if (c.asked == 0) {
            EXPECT_EQ(a.pstData, nullptr);
            EXPECT_EQ(a.ulCount, 0u);
        }
        // In the last case the storage is already gone, so this frees an array whose pointer is
        // null.
        WOR_fn_vFreeGridItems(&a);
    }
    WOR_st_GridItemArray a{};
    // Resizing sets the count and makes room for it. The reserve of 2 that follows must leave the
    // capacity at 3, since three items are already counted.
    WOR_fn_vResizeGridItems(&a, 3);
    EXPECT_EQ(a.ulCount, 3u);
    WOR_fn_vReserveGridItems(&a, 2);
    EXPECT_EQ(a.ulCapacity, 3u);
    WOR_fn_vFreeGridItems(&a);
}

TEST(WorldGridCells, LayersReadTheirKindsAndRefuseDamagedStreams) {
    // Reading a layer requests its keys from the loader, so a context has to exist first, and it
    // is destroyed after the last layer has been released.
    LOA_fn_vCreateContext();
    DBG_fn_vSetErrorsQuiet(true);
    struct Case {
        const char* name;
        gw::Layer layer;
        size_t dataCut;   // bytes dropped from the end
        bool read;
    } const cases[] = {
        {"kind 0", {0, 77, gw::kNoKey, gw::kNoKey, {}}, 0, true},
        {"kind 1", {1, 5, gw::kNoKey, gw::kNoKey, {1, 2, 3, 4}}, 0, true},
        {"kind 1 cut", {1, 5, gw::kNoKey, gw::kNoKey, {1, 2, 3, 4}}, 1, false},
        {"kind 0 cut", {0, 5, gw::kNoKey, gw::kNoKey, {}}, 2, false},
        {"kind 2", {2, 5, gw::kNoKey, gw::kNoKey, {}}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteWriter d;
        std::vector<uint32_t> keyList;
        gw::writeLayer(d, keyList, c.layer);
        std::vector<uint8_t> bytes = d.take();
        // Bytes are dropped from the end only. The kind 2 row drops none, so what gets it refused
        // is the kind and not a short stream.
        bytes.resize(bytes.size() - c.dataCut);
        ByteWriter k;
        for (uint32_t key : keyList) k.u32(key);
        const std::vector<uint8_t> keyBytes = k.take();
        WOR_st_GridLayer* layer = WOR_fn_pstNewGridLayer();
        EXPECT_EQ(layer->ucValid, 1);
        EXPECT_EQ(layer->fRadius, 1.0f);
        ByteReader data(bytes.data(), bytes.size());
        ByteReader keys(keyBytes.data(), keyBytes.size());
        // The return value and ucValid answer different questions. True means the stream was well
        // formed; ucValid tells whether the layer can be used. With kNoKey for both keys a layer
        // reads successfully and still falls from valid 1 to 0.
        ASSERT_EQ(WOR_fn_bReadGridLayer(layer, data, keys), c.read);
        if (c.read) {
            EXPECT_EQ(layer->ulKind, c.layer.kind);
            EXPECT_EQ(layer->ulValue, c.layer.value);
            EXPECT_EQ(layer->auwValues[3], c.layer.values[3]);
            EXPECT_EQ(layer->ucValid, 0) << "a key that cannot be requested";
        }
        // Refused layers are released in the same way as the ones that were read.
        WOR_fn_vReleaseGridLayer(layer);
    }
    DBG_fn_vSetErrorsQuiet(false);
    LOA_fn_vDestroyContext();
}

// A layer's object key names a game object and its material key a material:
// each is released as that kind. A key naming the other kind (damaged data)
// leaves its field empty and the layer invalid, as a missing key does, and
// builds nothing.
TEST(WorldGridCells, ALayersKeysOfAnotherTypeLeaveItInvalid) {
    // The two wrongly used keys have entries of their own and are not shared with kObject and
    // kMaterial. Those two are built in the good cases, which would hide whether a wrong request
    // had built something. kMissing has no entry in the bigfile.
    constexpr uint32_t kObject = 0x100, kObjectAsMaterial = 0x101, kMaterial = 0x200, kMaterialAsObject = 0x201,
                       kMissing = 0x777;
    // The scratch area and the object table are set up before the loader context and closed after
    // it, because the loader below allocates objects and destroying the context may still let go
    // of them.
    BAS_fn_vInitScratchArea();
    OBJ_fn_vInitObjectTable();
    LOA_fn_vCreateContext();
    // Both loaders ignore their arguments and return a blank record. What the test depends on is
    // the type stored with each entry.
    LOA_fn_lRegisterLoader(OBJ_k_GameObjectType,
                           [](int32_t, const LOA_st_LoadContext&) -> void* { return OBJ_fn_poAllocGameObject(); });
    LOA_fn_lRegisterLoader(MAT_C_TypeMaterial,
                           [](int32_t, const LOA_st_LoadContext&) -> void* { return MAT_fn_pCreateMaterial(0); });
    const std::string path = ::testing::TempDir() + "kolm-grid-layer-keys.big";
    using bigfilekit::typedEntry;
    ASSERT_TRUE(bigfilekit::openBigfile(
        path, {typedEntry(kObject, OBJ_k_GameObjectType), typedEntry(kObjectAsMaterial, OBJ_k_GameObjectType),
               typedEntry(kMaterial, MAT_C_TypeMaterial), typedEntry(kMaterialAsObject, MAT_C_TypeMaterial)}));
    struct Case {
        const char* name;
        uint32_t objectKey, materialKey;
        bool object, material;
    } const cases[] = {
        {"both of their type", kObject, kMaterial, true, true},
        {"a material as the object", kMaterialAsObject, kMaterial, false, true},
        {"an object as the material", kObject, kObjectAsMaterial, true, false},
        {"both missing", kMissing, kMissing, false, false},
    };
    // Messages are captured here instead of silenced, so that the type error can be looked for
    // after the loop.
    kit::DbgCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteWriter d;
        std::vector<uint32_t> keyList;
        gw::writeLayer(d, keyList, {1, 5, c.objectKey, c.materialKey, {1, 2, 3, 4}});
        const std::vector<uint8_t> bytes = d.take();
        ByteWriter k;
        for (uint32_t key : keyList) k.u32(key);
        const std::vector<uint8_t> keyBytes = k.take();
        WOR_st_GridLayer* layer = WOR_fn_pstNewGridLayer();
        ByteReader data(bytes.data(), bytes.size());
        ByteReader keys(keyBytes.data(), keyBytes.size());
        ASSERT_TRUE(WOR_fn_bReadGridLayer(layer, data, keys));
        // The pointers are compared only after the flush, which carries out the loads the read has
        // requested.
        LOA_fn_vFlush();
        EXPECT_EQ(layer->poObject != nullptr, c.object);
        EXPECT_EQ(layer->pstMaterial != nullptr, c.material);
        // One bad key is enough to make the layer invalid, though the good one still fills its
        // field: a material used as the object leaves poObject null and pstMaterial set.
        EXPECT_EQ(layer->ucValid, c.object && c.material ? 1 : 0);
        WOR_fn_vReleaseGridLayer(layer);
    }
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    // This looks at the entries while the context still exists. A null address means the loader
    // built nothing for the key, not even something it later threw away.
    for (uint32_t key : {kObjectAsMaterial, kMaterialAsObject})
        EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, key)].m_pvAddress, nullptr)
            << std::hex << key << " was built";
    LOA_fn_vDestroyContext();
    // With every layer released and the context gone, a live object would mean that a reference
    // was taken and not given back.
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
    OBJ_fn_vCloseObjectTable();
    BAS_fn_vFreeScratchArea();
    std::remove(path.c_str());
}

TEST(WorldGridCells, SmallRecordsTakeSixteenBytes) {
    ByteWriter w;
    gw::writeSmallRecord(w, {0xBEEF, {1, 2, 3, 4}});
    // A marker byte directly after the record. Reading it back as 0x5A proves that exactly sixteen
    // bytes were consumed, and the skip must stop at the same place with 1 byte remaining.
    w.u8(0x5A);
    const std::vector<uint8_t> bytes = w.take();
    ByteReader r(bytes.data(), bytes.size());
    WOR_st_SmallRecord rec{};
    ASSERT_TRUE(WOR_fn_bReadSmallRecord(&rec, r));
    EXPECT_EQ(rec.uwValue, 0xBEEF);
    EXPECT_EQ(rec.aucBytes[3], 4);
    EXPECT_EQ(r.u8(), 0x5A);
    ByteReader skip(bytes.data(), bytes.size());
    EXPECT_TRUE(WOR_fn_bSkipSmallRecord(skip));
    EXPECT_EQ(skip.remaining(), 1u);
    DBG_fn_vSetErrorsQuiet(true);
    // One byte short of a record. The read must fail before it stores anything, so the 7 put there
    // beforehand survives.
    ByteReader cut(bytes.data(), 15);
    WOR_st_SmallRecord untouched{7, {9, 9, 9, 9}};
    EXPECT_FALSE(WOR_fn_bReadSmallRecord(&untouched, cut));
    EXPECT_EQ(untouched.uwValue, 7);
    DBG_fn_vSetErrorsQuiet(false);
}

TEST(WorldGridCells, ALayerIsShownOnlyThroughAVisualWithAModelAndAPlainFirstMesh) {
    // The rows remove one link at a time from the chain of object, visual bit, visual, model and
    // mesh. In the row without the visual bit the pointer is set all the same, so the bit decides
    // and not the pointer. Mesh flags 0x2 still show: only bit 0 hides a layer.
    struct Case {
        const char* name;
        bool object, visualBit, visual, model, mesh;
        uint32_t meshFlags;
        uint8_t valid;
    } const cases[] = {
        {"shown", true, true, true, true, true, 0x2, 1},
        {"no object", false, false, false, false, false, 0, 0},
        {"no visual bit", true, false, true, true, true, 0, 0},
        {"no visual", true, true, false, false, false, 0, 0},
        {"no model", true, true, true, false, false, 0, 0},
        {"an element without mesh", true, true, true, true, false, 0, 0},
        {"a first mesh with flag bit 0", true, true, true, true, true, 0x1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ_cl_GameObject object{};
        GFX_st_Visual* visual = c.visual ? GFX_fn_pstCreateVisual() : nullptr;
        GRO_st_Model* model = c.model ? GRO_fn_pstCreateModel(1) : nullptr;
        // The check reads only whether the element has a mesh and its flag word.
        alignas(16) static uint8_t meshStandIn[64];
        if (model) {
            GRO_st_ModelElement* e = GRO_fn_pstModelElement(model, 0, 0);
            e->m_pstMesh = c.mesh ? reinterpret_cast<GRO_cl_Mesh*>(meshStandIn) : nullptr;
            e->m_ulMeshFlags = c.meshFlags;
        }
        if (visual) visual->m_pstModel = model;
        object.m_ulIdentity = c.visualBit ? OBJ_k_Id_Visual : 0;
        object.m_pstVisual = visual;
        // The layer and its object are locals, so the layer is checked but not handed to the
        // release function, which is for layers from WOR_fn_pstNewGridLayer.
        WOR_st_GridLayer layer;
        WOR_fn_vInitGridLayer(&layer);
        layer.poObject = c.object ? &object : nullptr;
        WOR_fn_vCheckGridLayer(&layer);
        EXPECT_EQ(layer.ucValid, c.valid);
        if (model) {
            // The mesh pointer leads into a static buffer and not to a real mesh. It is cleared
            // first so that releasing the model cannot act on it.
            GRO_fn_pstModelElement(model, 0, 0)->m_pstMesh = nullptr;
            GRO_fn_vReleaseModel(model);
        }
        if (visual) {
            // The model was released just above, so the visual has to forget it before it is
            // destroyed.
            visual->m_pstModel = nullptr;
            GFX_fn_vDestroyVisual(visual);
        }
    }
}

// A layer bound after its loads: the renderer's record of a shown layer
// draws the visual's model; one that cannot be shown gets a record without a
// model and marks its owner. A second bind replaces the record without a leak.
TEST(WorldGridCells, BindingALayerMakesItsRenderRecord) {
    alignas(16) static uint8_t meshStandIn[64];
    GRO_st_Model* model = GRO_fn_pstCreateModel(1);
    GRO_fn_pstModelElement(model, 0, 0)->m_pstMesh = reinterpret_cast<GRO_cl_Mesh*>(meshStandIn);
    GFX_st_Visual* visual = GFX_fn_pstCreateVisual();
    visual->m_pstModel = model;
    visual->m_uwFileWord = 0x1234;
    OBJ_cl_GameObject object{};
    object.m_ulIdentity = OBJ_k_Id_Visual;
    object.m_pstVisual = visual;
    object.m_ucDistanceClasses = 0x73;   // size class 3: squared radius 1.0 (the high nibble is not read)
    MAT_st_Material* material = reinterpret_cast<MAT_st_Material*>(meshStandIn + 32);

    WOR_st_GridLayer layer;
    WOR_fn_vInitGridLayer(&layer);
    layer.poObject = &object;
    layer.pstMaterial = material;
    layer.ulKind = 1;
    layer.ulValue = 77;
    layer.auwValues[0] = 5;
    layer.auwValues[1] = 6;
    layer.auwValues[2] = 8;
    WOR_st_GridOwner owner{};
    // Binding checks the layer, then fills a fresh render record from the layer and its visual.
    // The layer holds the single reference to that record.
    WOR_fn_vBindGridLayer(&layer, &owner);
    ASSERT_EQ(layer.ucValid, 1);
    ASSERT_NE(layer.pstRender, nullptr);
    EXPECT_EQ(layer.pstRender->uwReferenceCount, 1);
    EXPECT_EQ(layer.pstRender->ucKind, 1);
    EXPECT_EQ(layer.pstRender->pstModel, model);
    EXPECT_EQ(layer.pstRender->pstMaterial, material);
    EXPECT_EQ(layer.pstRender->ulValue, 77u);
    EXPECT_EQ(layer.pstRender->ucValid, 1);
    EXPECT_EQ(layer.pstRender->auwValues[0], 5);
    EXPECT_EQ(layer.pstRender->auwValues[1], 6);
    EXPECT_EQ(layer.uwVisualValue, 0x1234);
    EXPECT_EQ(layer.pstRender->uwVisualValue, 0x1234);
    EXPECT_FLOAT_EQ(layer.fRadius, 1.0f);
    EXPECT_EQ(owner.ucInvalidLayer, 0);

    // The layer keeps a radius while the class gives a squared one, so binding takes the root: 4.0
    // becomes 2.0. Class 3 could not show this, as the root of 1.0 is 1.0.
    object.m_ucDistanceClasses = 0x07;   // squared radius 4.0
    WOR_fn_vBindGridLayer(&layer, &owner);
    EXPECT_FLOAT_EQ(layer.fRadius, 2.0f);
    EXPECT_EQ(layer.pstRender->uwReferenceCount, 1);

    // The first mesh now has flag bit 0: the layer cannot be shown.
    GRO_fn_pstModelElement(model, 0, 0)->m_ulMeshFlags = 1;
    // An invalid layer still gets a record, with its model null, its value 0 instead of 77 and its
    // valid byte 0. The material and the 16-bit values are carried over regardless.
    WOR_fn_vBindGridLayer(&layer, &owner);
    EXPECT_EQ(layer.ucValid, 0);
    EXPECT_EQ(layer.pstRender->pstModel, nullptr);
    EXPECT_EQ(layer.pstRender->pstMaterial, material);
    EXPECT_EQ(layer.pstRender->ulValue, 0u);
    EXPECT_EQ(layer.pstRender->ucValid, 0);
    EXPECT_EQ(layer.pstRender->auwValues[1], 6);
    EXPECT_EQ(layer.pstRender->uwVisualValue, 0x1234);   // kept from the earlier bind
    EXPECT_FLOAT_EQ(layer.fRadius, 2.0f);
    EXPECT_EQ(owner.ucInvalidLayer, 1);

    // A layer whose object never came: invalid, no owner to mark is no fault.
    WOR_st_GridLayer missing;
    WOR_fn_vInitGridLayer(&missing);
    WOR_fn_vBindGridLayer(&missing, nullptr);
    EXPECT_EQ(missing.ucValid, 0);
    ASSERT_NE(missing.pstRender, nullptr);
    EXPECT_EQ(missing.pstRender->pstModel, nullptr);
    // The records are released directly, because both layers are locals.
    GFX_fn_vReleaseGridRenderRecord(missing.pstRender);

    GFX_fn_vReleaseGridRenderRecord(layer.pstRender);
    GRO_fn_pstModelElement(model, 0, 0)->m_pstMesh = nullptr;
    visual->m_pstModel = nullptr;
    GFX_fn_vDestroyVisual(visual);
    GRO_fn_vReleaseModel(model);
}

// ---- Relocation ----------------------------------------------------------------------------
WOR_st_GridLayer* gct_pstLayer;
WOR_st_FieldEntry* gct_pstEntries;
// Indices shared by the two address tables, one for each block that the compaction can move.
enum { gct_k_Layer, gct_k_Object, gct_k_Material, gct_k_Render, gct_k_Field, gct_k_Entries, gct_k_Count };
// Addresses noted before the compaction. Afterwards they serve as keys for looking up the new ones
// and must not be dereferenced.
const void* gct_apvOld[gct_k_Count];
char* gct_apcNew[gct_k_Count];

// Passed to the compaction as its relocation step. It works from the outside in: first the global
// pointer to a record is updated, and then the pointers inside that record through it.
void RelocateGrid(uint32_t) {
    // The expected addresses are looked up independently of the steps under test, so the later
    // checks do not compare a step with itself.
    for (int i = 0; i < gct_k_Count; ++i) gct_apcNew[i] = static_cast<char*>(MEM_fn_pvRelocatedAddress(gct_apvOld[i]));
    MEM_fn_vRelocate(gct_pstLayer);
    WOR_fn_vRelocateGridRecord(gct_pstLayer);
    WOR_fn_vRelocateGridRecord(gct_pstLayer);   // a second visit changes nothing
    // The layer's step has already updated pstRender, so the record can be reached through it. Its
    // own material pointer is moved only if the memory system says the record is to be followed.
    if (MEM_fn_bShouldFollow(gct_pstLayer->pstRender)) GFX_fn_vRelocateGridRenderRecord(gct_pstLayer->pstRender);
    MEM_fn_vRelocate(gct_pstEntries);
    // Entry 1 is the one that holds a pointer. The array's own address has to be updated first,
    // since the entry is found through it.
    WOR_fn_vRelocateEntryField(&gct_pstEntries[1]);
}

bool CompactGridRecords() {
    // The hole is taken before the records are allocated and is later handed to the compaction, so
    // that there is free room for blocks to move into.
    void* hole = compactionkit::takeCompactionHole();
    gct_pstLayer = WOR_fn_pstNewGridLayer();
    // Stand-ins for the object and the material: the step only moves pointers.
    gct_pstLayer->poObject = static_cast<OBJ_cl_GameObject*>(MEM_fn_pvAlloc(64));
    gct_pstLayer->pstMaterial = static_cast<MAT_st_Material*>(MEM_fn_pvAlloc(48));
    // The record shares the layer's material, so two pointers in different blocks must both end up
    // at the same new address.
    gct_pstLayer->pstRender = GFX_fn_pstNewGridRenderRecord(1, nullptr, gct_pstLayer->pstMaterial, 3, 1, 4, 5, 6);
    gct_pstLayer->ulValue = 99;
    void* field = MEM_fn_pvAlloc(32);
    gct_pstEntries = static_cast<WOR_st_FieldEntry*>(MEM_fn_pvAlloc(3 * sizeof(WOR_st_FieldEntry)));
    // Zeroing makes entry 0 a null pointer, which is checked afterwards to still be null.
    std::memset(gct_pstEntries, 0, 3 * sizeof(WOR_st_FieldEntry));
    *WOR_fn_pEntryField(gct_pstEntries, 1) = field;
    gct_apvOld[gct_k_Layer] = gct_pstLayer;
    gct_apvOld[gct_k_Object] = gct_pstLayer->poObject;
    gct_apvOld[gct_k_Material] = gct_pstLayer->pstMaterial;
    gct_apvOld[gct_k_Render] = gct_pstLayer->pstRender;
    gct_apvOld[gct_k_Field] = field;
    gct_apvOld[gct_k_Entries] = gct_pstEntries;
    compactionkit::compactThroughHole(hole, RelocateGrid);
    // The default memory services are put back before the results are checked.
    MEM_g_stServices = MEM_k_stDefaultServices;
    for (int i = 0; i < gct_k_Count; ++i) KIT_CHECK(gct_apcNew[i] != nullptr);
    KIT_CHECK(reinterpret_cast<char*>(gct_pstLayer) == gct_apcNew[gct_k_Layer]);
    KIT_CHECK(reinterpret_cast<char*>(gct_pstLayer->poObject) == gct_apcNew[gct_k_Object]);
    KIT_CHECK(reinterpret_cast<char*>(gct_pstLayer->pstMaterial) == gct_apcNew[gct_k_Material]);
    KIT_CHECK(reinterpret_cast<char*>(gct_pstLayer->pstRender) == gct_apcNew[gct_k_Render]);
    // Checks contents and not addresses: of the values 4, 5 and 6 given at creation the middle one
    // must have travelled with the block.
    KIT_CHECK(gct_pstLayer->pstRender->auwValues[1] == 5);
    KIT_CHECK(reinterpret_cast<char*>(gct_pstLayer->pstRender->pstMaterial) == gct_apcNew[gct_k_Material]);
    KIT_CHECK(gct_pstLayer->pstRender->pstModel == nullptr);
    KIT_CHECK(gct_pstLayer->ulValue == 99u);
    KIT_CHECK(reinterpret_cast<char*>(gct_pstEntries) == gct_apcNew[gct_k_Entries]);
    KIT_CHECK(reinterpret_cast<char*>(*WOR_fn_pEntryField(gct_pstEntries, 1)) == gct_apcNew[gct_k_Field]);
    KIT_CHECK(*WOR_fn_pEntryField(gct_pstEntries, 0) == nullptr);
    return compactionkit::checksHeld();
}

// Runs in a child process, because the compaction works on process-wide memory services and the
// globals above.
TEST(WorldGridCells, RelocationStepsRunUnderACompaction) { KIT_EXPECT_PASSES_IN_CHILD(CompactGridRecords); }

}  // namespace
