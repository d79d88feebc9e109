// Vegetation objects on the in-memory device: the copy of the cells' band
// instances into the instance buffers, the instanced draw of each band, the
// groups and the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/detail/GRO_VegetationDraw.h"
#include "tests/engine/rendering/renderer/draws/ElementDrawKit.h"

namespace {

constexpr MATH_st_Vector kOrigin = {0.0f, 0.0f, 0.0f};

class VegetationTest : public elementdrawkit::ElementDrawTest {
protected:
    void TearDown() override {
        GRO_fn_vReleaseGraphicObject(object);
        object = nullptr;
        for (VGT_st_Cell* c : cells) VGT_fn_vFreeCell(1, c);
        cells.clear();
        ElementDrawTest::TearDown();
    }
    // An object with one mode-0 batch over a model of the given mesh groups,
    // slot 0 holding a classic material.
    GRO_st_VegetationBatch* batch(uint32_t ulMaxInstances, uint32_t ulGroups = 1, uint32_t ulMode = 0) {
        GRO_cl_Mesh* m = mesh(ulGroups);
        GRO_st_Model* md = model(m, {material()});
        if (!object) object = GRO_fn_pstNewVegetationObject();
        GRO_st_VegetationBatch* b = GRO_fn_pstNewVegetationBatch(md, ulMode, nullptr, ulMaxInstances, 1, 2, 3, 0xFFFF);
        GRO_fn_vAddVegetationBatch(object, b);
        return b;
    }
    // A cell whose single slot holds n instances, numbered from first, in
    // the batch's band list.
    VGT_st_Cell* cell(GRO_st_VegetationBatch* b, uint32_t ulBand, uint32_t n, float first = 0.0f) {
        VGT_st_Cell* c = VGT_fn_poNewCell(&kOrigin, 0, 0, 1);
        for (uint32_t i = 0; i < n; ++i) {
            VGT_st_Instance instance{};
            for (uint32_t k = 0; k < 6; ++k) instance.afValues[k] = first + float(i) + 0.1f * float(k);
            BAS_fn_ulPushValue(&c->pstSlots()[0].stInstances, &instance);
        }
        BAS_fn_ulPushValue(&b->m_astBandCells[ulBand], &c);
        cells.push_back(c);
        return c;
    }
    static UINT frequency(UINT stream) {
        UINT value = 0;
        dev()->GetStreamSourceFreq(stream, &value);
        return value;
    }

    GRO_st_VegetationObject* object = nullptr;
    std::vector<VGT_st_Cell*> cells;
};

// One draw per band that holds instances of the batch, stream 0 repeated
// for each instance of the band and stream 1 at the band's instances; both
// frequencies back to 1 after.
TEST_F(VegetationTest, EachBandDrawsItsOwnInstancesOnce) {
    struct Case {
        std::vector<uint32_t> perBand;   // instances in bands 0 to 3
    };
    const Case cases[] = {{{0, 0, 5, 0}}, {{2, 0, 3, 0}}, {{1, 1, 1, 1}}, {{0, 0, 0, 0}}};
    for (const Case& c : cases) {
        GRO_st_VegetationBatch* b = batch(64);
        for (uint32_t band = 0; band < 4; ++band)
            if (c.perBand[band]) cell(b, band, c.perBand[band]);
        GRO_fn_vSwapDynamicBuffers(object);
        clearDraws();
        GRO_fn_vDrawVegetationObject(object);
        const elementdrawkit::Draws d = draws();
        std::vector<uint32_t> drawnBands;
        uint32_t offset = 0, k = 0;
        for (uint32_t band = 0; band < 4; ++band) {
            if (c.perBand[band] == 0) continue;
            drawnBands.push_back(band);
            ASSERT_LT(k, d.size()) << "band " << band;
            EXPECT_EQ(d[k].streams[0].frequency, D3DSTREAMSOURCE_INDEXEDDATA | c.perBand[band]);
            EXPECT_EQ(d[k].streams[1].frequency, D3DSTREAMSOURCE_INSTANCEDATA | 1u);
            EXPECT_EQ(d[k].streams[1].offset, offset) << "band " << band;
            EXPECT_EQ(d[k].streams[1].stride, GRO_k_InstanceSizeMode0);
            EXPECT_EQ(d[k].primitiveCount, 1u);
            ++k;
            offset += GRO_k_InstanceSizeMode0 * c.perBand[band];
        }
        EXPECT_EQ(d.size(), drawnBands.size());
        EXPECT_EQ(frequency(0), 1u);
        EXPECT_EQ(frequency(1), 1u);
        GRO_fn_vReleaseGraphicObject(object);
        object = nullptr;
    }
}

// A group whose material cannot be set up draws nothing and stays out of
// the cache, so that its next record tries again; the other group draws.
TEST_F(VegetationTest, AGroupThatCannotBeSetUpIsSkippedAndTriedAgain) {
    // Records 0 and 2 name a slot the model does not have: no material.
    GRO_cl_Mesh* m = mesh(3);
    m->element(0).m_ucMaterialSlot = 7;
    m->element(1).m_ucMaterialSlot = 0;
    m->element(2).m_ucMaterialSlot = 7;
    object = GRO_fn_pstNewVegetationObject();
    GRO_st_VegetationBatch* again = GRO_fn_pstNewVegetationBatch(model(m, {material()}), 0, nullptr, 8, 1, 0, 0, 0xFFFF);
    GRO_fn_vAddVegetationBatch(object, again);
    ASSERT_EQ(object->m_stGroups.m_ulCount, 2u) << "no material, and slot 0's";
    ASSERT_EQ(object->m_stDraws.m_ulCount, 3u);
    cell(again, 0, 2);
    GRO_fn_vSwapDynamicBuffers(object);
    clearDraws();
    GRO_fn_vDrawVegetationObject(object);
    const elementdrawkit::Draws d = draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].start, 3u) << "the second record's triangle";
    EXPECT_NE(object->m_pstCurrentGroup, *BAS_fn_pGetElement(&object->m_stGroups, 0));
}

// The copy stops at the buffer's capacity even when the bands hold more;
// the counts and offsets count what was copied.
TEST_F(VegetationTest, TheCopyStopsAtTheBufferCapacity) {
    GRO_st_VegetationBatch* b = batch(4);
    cell(b, 0, 3, 10.0f);
    cell(b, 1, 3, 20.0f);
    cell(b, 3, 2, 30.0f);
    const uint32_t copiedBefore = GDRV_g_stDrawReport.m_ulVegetationInstancesCopied.load();
    GRO_fn_vSwapDynamicBuffers(object);
    EXPECT_EQ(b->m_ulCurrentBuffer, 1u);
    EXPECT_EQ(b->m_aulBandCounts[0], 3u);
    EXPECT_EQ(b->m_aulBandCounts[1], 1u);
    EXPECT_EQ(b->m_aulBandCounts[2], 0u);
    EXPECT_EQ(b->m_aulBandCounts[3], 0u);
    EXPECT_EQ(b->m_aulBandOffsets[1], 48u);
    EXPECT_EQ(b->m_aulBandOffsets[3], 64u);
    EXPECT_EQ(GDRV_g_stDrawReport.m_ulVegetationInstancesCopied.load() - copiedBefore, 4u);
    // The first 16 bytes of each instance, in band order.
    void* data = nullptr;
    ASSERT_TRUE(GDRV_fn_bLockVertexBufferHolder(b->m_apstBuffers[1], &data, 0, 0, 1));
    const auto* values = static_cast<const float*>(data);
    const float expected[4] = {10.0f, 11.0f, 12.0f, 20.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(values[4 * i], expected[i]) << "instance " << i;
        EXPECT_FLOAT_EQ(values[4 * i + 3], expected[i] + 0.3f) << "instance " << i;
    }
    GDRV_fn_vUnlockVertexBufferHolder(b->m_apstBuffers[1]);
    // The next copy writes the other buffer.
    GRO_fn_vSwapDynamicBuffers(object);
    EXPECT_EQ(b->m_ulCurrentBuffer, 0u);
}

// The copy written plainly, one instance at a time, kept as the reference
// the copy's faster walk must match byte for byte: per band, per cell of
// the band, the first instance-size bytes of each of the cell's instances,
// stopping at the buffer's capacity.
struct PlainCopy {
    std::vector<uint8_t> bytes;
    uint32_t counts[GRO_k_VegetationBands] = {};
    uint32_t offsets[GRO_k_VegetationBands] = {};
};
PlainCopy CopyPlainly(const GRO_st_VegetationBatch* b) {
    PlainCopy r;
    const uint32_t size = b->m_ucInstanceSize;
    const uint32_t capacity = b->m_ulBufferBytes / size;
    uint32_t copied = 0;
    for (uint32_t band = 0; band < GRO_k_VegetationBands; ++band) {
        const BAS_st_Array<VGT_st_Cell*>& list = b->m_astBandCells[band];
        for (uint32_t i = 0; i < list.m_ulCount; ++i) {
            const VGT_st_Cell* c = *BAS_fn_pGetElement(&list, i);
            if (!c || b->m_ulIndex >= c->m_ulLayerCount) continue;
            const BAS_st_Array<VGT_st_Instance>& instances = c->pstSlots()[b->m_ulIndex].stInstances;
            for (uint32_t k = 0; k < instances.m_ulCount && copied < capacity; ++k, ++copied) {
                const auto* from = reinterpret_cast<const uint8_t*>(BAS_fn_pGetElement(&instances, k));
                r.bytes.insert(r.bytes.end(), from, from + size);
                ++r.counts[band];
            }
        }
    }
    for (uint32_t band = 1; band < GRO_k_VegetationBands; ++band)
        r.offsets[band] = r.offsets[band - 1] + size * r.counts[band - 1];
    return r;
}

// The copy writes exactly what the plain copy writes, into each of the two
// buffers in turn: on the speed benchmark's scene (100 cells of 100
// instances over the four bands) in both modes, and on uneven cells (runs
// of 0 to 7 instances, a cell without the batch's slot, a null entry) whose
// total passes the buffer's capacity in the middle of a cell.
TEST_F(VegetationTest, TheCopyWritesWhatThePlainCopyWrites) {
    struct Case {
        const char* name;
        uint32_t mode;
        uint32_t maxInstances;
        std::vector<uint32_t> perCell;   // cell c goes to band c % 4; ~0u: a cell without slots, ~1u: null
    };
    std::vector<uint32_t> bench(100, 100), uneven;
    for (uint32_t c = 0; c < 40; ++c) uneven.push_back(c % 8);
    uneven[9] = ~0u;
    uneven[14] = ~1u;
    const Case cases[] = {{"benchmark scene, mode 0", 0, 10000, bench},
                          {"benchmark scene, mode 1", 1, 10000, bench},
                          {"uneven cells past the capacity", 0, 101, uneven},
                          {"uneven cells past the capacity, mode 1", 1, 57, uneven}};
    for (const Case& t : cases) {
        GRO_st_VegetationBatch* b = batch(t.maxInstances, 1, t.mode);
        for (uint32_t c = 0; c < t.perCell.size(); ++c) {
            VGT_st_Cell* cell = nullptr;
            if (t.perCell[c] != ~1u) {
                cell = VGT_fn_poNewCell(&kOrigin, c % 10, c / 10, t.perCell[c] == ~0u ? 0 : 1);
                cells.push_back(cell);
                // Every byte tells its cell, instance and place apart.
                for (uint32_t i = 0; t.perCell[c] != ~0u && i < t.perCell[c]; ++i) {
                    uint8_t raw[sizeof(VGT_st_Instance)];
                    for (uint32_t k = 0; k < sizeof raw; ++k) raw[k] = uint8_t(c * 131 + i * 29 + k);
                    VGT_st_Instance instance;
                    std::memcpy(&instance, raw, sizeof raw);
                    BAS_fn_ulPushValue(&cell->pstSlots()[0].stInstances, &instance);
                }
            }
            BAS_fn_ulPushValue(&b->m_astBandCells[c % GRO_k_VegetationBands], &cell);
        }
        const PlainCopy expected = CopyPlainly(b);
        for (uint32_t round = 0; round < 2; ++round) {
            GRO_fn_vSwapDynamicBuffers(object);
            GDRV_st_BufferHandle* written = b->m_apstBuffers[b->m_ulCurrentBuffer];
            EXPECT_EQ(b->m_ulCurrentBuffer, 1u - round) << t.name;
            for (uint32_t band = 0; band < GRO_k_VegetationBands; ++band) {
                EXPECT_EQ(b->m_aulBandCounts[band], expected.counts[band]) << t.name << ", band " << band;
                EXPECT_EQ(b->m_aulBandOffsets[band], expected.offsets[band]) << t.name << ", band " << band;
            }
            void* data = nullptr;
            ASSERT_TRUE(GDRV_fn_bLockVertexBufferHolder(written, &data, 0, 0, 1)) << t.name;
            const auto* bytes = static_cast<const uint8_t*>(data);
            EXPECT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(), bytes)) << t.name << ", round " << round;
            GDRV_fn_vUnlockVertexBufferHolder(written);
        }
        GRO_fn_vReleaseGraphicObject(object);
        object = nullptr;
    }
}

// Mode 1 copies 20 bytes of each instance and sends the batch's counts.
TEST_F(VegetationTest, ModeOneCopiesTwentyBytesAndSendsItsCounts) {
    GRO_st_VegetationBatch* b = batch(4, 1, 1);
    EXPECT_EQ(b->m_ucInstanceSize, GRO_k_InstanceSizeMode1);
    EXPECT_EQ(b->m_ulBufferBytes, 80u);
    EXPECT_FLOAT_EQ(b->m_afCounts[0], 2.0f);
    EXPECT_FLOAT_EQ(b->m_afCounts[1], 3.0f);
    cell(b, 0, 2, 5.0f);
    GRO_fn_vSwapDynamicBuffers(object);
    EXPECT_EQ(b->m_aulBandOffsets[1], 40u);
    clearDraws();
    GRO_fn_vDrawVegetationObject(object);
    float counts[4] = {};
    dev()->GetVertexShaderConstantF(GRO_k_BatchCountsRegister, counts, 1);
    EXPECT_FLOAT_EQ(counts[0], 2.0f);
    EXPECT_FLOAT_EQ(counts[1], 3.0f);
}

// Batches that cannot draw stay disabled, own no buffers and are left out
// of the copy.
TEST_F(VegetationTest, BatchesThatCannotDrawStayDisabled) {
    struct Case {
        const char* name;
        bool withModel;
        uint32_t mode;
        uint32_t maxInstances;
        uint8_t enabled;
    };
    const Case cases[] = {{"no model", false, 0, 8, 1},
                          {"mode 2", true, 2, 8, 1},
                          {"no room", true, 0, 0, 1},
                          {"created disabled", true, 0, 8, 0}};
    for (const Case& c : cases) {
        GRO_st_Model* md = c.withModel ? model(mesh(1), {material()}) : nullptr;
        GRO_st_VegetationBatch* b = GRO_fn_pstNewVegetationBatch(md, c.mode, nullptr, c.maxInstances, c.enabled, 0, 0, 0xFFFF);
        EXPECT_EQ(b->m_ucEnabled, 0) << c.name;
        GRO_st_VegetationObject* o = GRO_fn_pstNewVegetationObject();
        GRO_fn_vAddVegetationBatch(o, b);
        EXPECT_EQ(o->m_stDraws.m_ulCount, 0u) << c.name;
        GRO_fn_vSwapDynamicBuffers(o);
        EXPECT_EQ(b->m_ulCurrentBuffer, 0u) << c.name;
        GRO_fn_vReleaseGraphicObject(o);
    }
}

// Groups are shared by material and declaration; the declaration follows
// the mesh's base and the mode.
TEST(VegetationGroups, DeclarationFollowsTheBaseAndTheMode) {
    struct Case {
        uint32_t base, mode, expected;
    };
    const Case cases[] = {{0, 0, 2}, {0, 1, 3}, {5, 0, 7}, {12, 0, 16}, {18, 1, 23}, {24, 0, 28}};
    for (const Case& c : cases)
        EXPECT_EQ(GRO_fn_ulGroupDeclaration(c.base, c.mode), c.expected) << c.base << " mode " << c.mode;
    GRO_st_VegetationGroup group{};
    GRO_fn_vInitVegetationGroup(&group, nullptr, 12, 1);
    EXPECT_EQ(group.m_stDraw.m_ulDrawFlags, GRO_k_GroupCompressed | GRO_k_GroupMode1);
    EXPECT_EQ(group.m_stDraw.m_ucUnlit, 0xFF);
    GRO_fn_vInitVegetationGroup(&group, nullptr, 0, 0);
    EXPECT_EQ(group.m_stDraw.m_ulDrawFlags, GRO_k_GroupMode0);
}

// A list keeps each object once, with one reference; removal and release
// give the references back, and the renderer forgets the list it drew.
TEST_F(VegetationTest, AnObjectAddedTwiceKeepsOneEntryAndOneReference) {
    GRO_st_VegetationObject* o = GRO_fn_pstNewVegetationObject();
    GRO_fn_vAddGraphicObjectRef(o);
    GRO_st_VegetationList* list = GRO_fn_pstNewVegetationList();
    GRO_fn_vAddVegetationObject(list, o);
    GRO_fn_vAddVegetationObject(list, o);
    EXPECT_EQ(GRO_fn_ulVegetationObjectCount(list), 1u);
    EXPECT_EQ(o->m_uwReferenceCount, 2);
    EXPECT_EQ(GRO_fn_lFindVegetationObject(list, o), 0);
    GRO_fn_vRemoveVegetationObject(list, o);
    EXPECT_EQ(GRO_fn_lFindVegetationObject(list, o), -1);
    EXPECT_EQ(o->m_uwReferenceCount, 1);
    GRO_fn_vAddVegetationObject(list, o);
    context->m_pstVegetationList = list;
    GRO_fn_vReleaseVegetationList(list);
    EXPECT_EQ(context->m_pstVegetationList, nullptr);
    EXPECT_EQ(o->m_uwReferenceCount, 1);
    GRO_fn_vReleaseGraphicObject(o);
}

// Around a device reset the batch's callbacks drop the instance buffers
// and make them again; releasing the batch takes its callbacks away.
TEST_F(VegetationTest, InstanceBuffersGoBeforeAResetAndComeBackAfter) {
    GRO_st_VegetationBatch* b = batch(4);
    const BAS_st_Array<GDRV_st_ResetCallback>& list = GDRV_g_pstDriver->m_stResetCallbacks;
    const GDRV_st_ResetCallback* mine = nullptr;
    for (uint32_t i = 0; i < list.m_ulCount; ++i)
        if (BAS_fn_pGetElement(&list, i)->m_pvFirst == b) mine = BAS_fn_pGetElement(&list, i);
    ASSERT_NE(mine, nullptr);
    const size_t live = d3d9_testing::LiveObjectCount();
    mine->m_pfnBeforeReset(mine->m_pvFirst, mine->m_pvSecond);
    EXPECT_EQ(b->m_apstBuffers[0], nullptr);
    EXPECT_EQ(b->m_apstBuffers[1], nullptr);
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), live - 2);
    mine->m_pfnAfterReset(mine->m_pvFirst, mine->m_pvSecond);
    ASSERT_NE(b->m_apstBuffers[1], nullptr);
    EXPECT_NE(b->m_apstBuffers[1]->m_poBuffer, nullptr);
    EXPECT_EQ(b->m_apstBuffers[1]->m_ulByteSize, 64u);
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), live);
    const uint32_t registered = list.m_ulCount;
    GRO_fn_vReleaseGraphicObject(object);
    object = nullptr;
    EXPECT_EQ(list.m_ulCount, registered - 1);
}

// The vegetation copy is due when any object of the renderer's list was
// marked changed; no list, an empty one or only unchanged objects: not due.
TEST_F(VegetationTest, AListHasAnUpdateWhenOneOfItsObjectsIsMarked) {
    EXPECT_FALSE(GRO_fn_bVegetationListHasUpdate(nullptr));
    context->m_pstVegetationList = nullptr;
    EXPECT_FALSE(GRO_fn_bVegetationListHasUpdate(context));
    GRO_st_VegetationList* list = GRO_fn_pstNewVegetationList();
    context->m_pstVegetationList = list;
    EXPECT_FALSE(GRO_fn_bVegetationListHasUpdate(context)) << "empty";
    GRO_st_VegetationObject* objects[3];
    for (GRO_st_VegetationObject*& o : objects) {
        o = GRO_fn_pstNewVegetationObject();
        o->m_ucUpdate = 0;
        GRO_fn_vAddVegetationObject(list, o);
    }
    EXPECT_FALSE(GRO_fn_bVegetationListHasUpdate(context));
    objects[2]->m_ucUpdate = 1;
    EXPECT_TRUE(GRO_fn_bVegetationListHasUpdate(context)) << "the last one";
    objects[2]->m_ucUpdate = 0;
    objects[0]->m_ucUpdate = 1;
    EXPECT_TRUE(GRO_fn_bVegetationListHasUpdate(context)) << "the first one";
    GRO_fn_vReleaseVegetationList(list);
    EXPECT_EQ(context->m_pstVegetationList, nullptr);
}

// The layer set-up of the vegetation draws on the renderer's default visual:
// a material that draws sets up; no material or no default visual does not.
TEST_F(VegetationTest, TheDefaultVisualLayerSetsUpOnlyWithAVisualAndAMaterial) {
    batch(8);
    const GRO_st_VegetationGroup* group = *BAS_fn_pGetElement(&object->m_stGroups, 0);
    MAT_st_Material* drawn = group->m_pstMaterial;
    GFX_st_DrawState draw;
    GFX_fn_vCopyDrawState(&draw, &group->m_stDraw);
    EXPECT_TRUE(GRO_fn_bPrepareDefaultVisualLayer(-1, drawn, &draw));
    EXPECT_TRUE(GRO_fn_bPrepareDefaultVisualLayer(0, drawn, &draw));
    EXPECT_FALSE(GRO_fn_bPrepareDefaultVisualLayer(-1, nullptr, &draw));
    GFX_st_Visual* visual = context->m_pstDefaultVisual;
    context->m_pstDefaultVisual = nullptr;
    EXPECT_FALSE(GRO_fn_bPrepareDefaultVisualLayer(-1, drawn, &draw));
    context->m_pstDefaultVisual = visual;
}

}  // namespace
