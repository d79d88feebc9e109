#pragma once
// Fields read from written records, a bare world with one view and a
// visible bucket of hand-made game objects, for the vegetation tests.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/rendering/vegetation/VGT_Field.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tools/vegetation_writers/VegetationWriters.h"

namespace vegkit {

inline VGT_st_Field* readField(const vegwrite::Field& f, const MATH_st_Vector* offset = nullptr) {
    const std::vector<uint8_t> bytes = bigbuild::entryData(vegwrite::fieldEntry(0x100, f));
    VGT_st_Field* field = VGT_fn_pstReadField(LOA_fn_oRecordOfBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), "Vegetation field"), offset);
    ++field->m_uwReferenceCount;
    return field;
}

// A field of columns x rows cells of size 10 from the origin, every cell
// present with a box 0 to 1 high, and the given layers.
inline vegwrite::Field gridField(uint32_t columns, uint32_t rows, size_t layers = 1) {
    vegwrite::Field f;
    f.columns = columns;
    f.rows = rows;
    f.cellSize = 10;
    f.layers.resize(layers);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            f.cells.push_back({c, r, {c * 10.0f, r * 10.0f, 0.0f, c * 10.0f + 10.0f, r * 10.0f + 10.0f, 1.0f}});
    return f;
}

inline VGT_st_Cell* cellAt(const VGT_st_Field* f, uint32_t column, uint32_t row) {
    return *BAS_fn_pGetElement(&f->m_stCells, row * f->m_ulColumns + column);
}

inline VGT_st_Layer* layerAt(const VGT_st_Field* f, uint32_t index) {
    return *BAS_fn_pGetElement(&f->m_stLayers, index);
}

// A hand-made game object with an extension, a world box, a position and
// (when kind is given) an interaction record.
struct Object {
    OBJ_cl_GameObject object{};
    OBJ_st_Extended extended{};
    OBJ_st_BoundingVolume volume{};
    OBJ_st_InteractionRecord interaction{};
    MATH_st_Vector position{};

    Object(MATH_st_Vector at, uint8_t kind, uint8_t channel, uint8_t flags = OBJ_k_InteractionChannelFlag) {
        position = at;
        object.m_uwReferenceCount = 1;
        object.m_ucWorldMember = 1;
        object.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Extended | OBJ_k_Id_WorldBox;
        object.m_pvTransform = &position;
        object.m_pstExtended = &extended;
        object.m_pstBoundingVolume = &volume;
        volume.stWorldBox = {{at.x - 1.0f, at.y - 1.0f, at.z - 1.0f}, {at.x + 1.0f, at.y + 1.0f, at.z + 1.0f}};
        volume.lBroadPhaseIndex = -1;
        interaction = {kind, channel, flags};
        extended.pstInteraction = kind ? &interaction : nullptr;
    }
};

// A world record with one view (its camera at a place) and a visible bucket.
class World {
public:
    World() {
        m_pWorld = static_cast<WOR_cl_World*>(MEM_fn_pvAlloc(sizeof(WOR_cl_World)));
        std::memset(static_cast<void*>(m_pWorld), 0, sizeof(WOR_cl_World));
        m_pView = GFX_fn_pCreateView();
        WOR_st_ViewportEntry entry{m_pView, nullptr};
        BAS_fn_ulPushValue(&m_pWorld->mst_Viewports, &entry);
    }
    ~World() {
        VGT_fn_vReleaseFieldSet(m_pWorld->m_pstVegetationSet);
        BAS_fn_vFreeArray(&m_pWorld->mst_Viewports);
        GFX_fn_vDestroyView(m_pView);
        MEM_fn_vFree(m_pWorld);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    WOR_cl_World* get() { return m_pWorld; }
    GFX_st_View* view() { return m_pView; }
    void camera(float x, float y, float z) { m_pView->m_pstCamera->m_stMatrix.T = {x, y, z}; }
    // The objects the frame sees as visuals.
    void visible(std::vector<Object*> objects) {
        m_visible.clear();
        for (Object* o : objects) m_visible.push_back(&o->object);
        WOR_st_Buckets& b = m_pWorld->m_stVisibleBuckets;
        b.ppoBlock = m_visible.data();
        b.aulStart[WOR_k_VisVisuals] = 0;
        b.aulCount[WOR_k_VisVisuals] = static_cast<uint32_t>(m_visible.size());
        m_pWorld->m_ucBucketsReady = 1;
    }

private:
    WOR_cl_World* m_pWorld;
    GFX_st_View* m_pView;
    std::vector<OBJ_cl_GameObject*> m_visible;
};

// Every record of the module and of the graphic side is freed at the end of a test.
class VegetationTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_fields = VGT_g_ulLiveFields;
        m_sets = VGT_g_ulLiveSets;
        m_cells = VGT_g_ulLiveCells;
        m_layers = VGT_g_ulLiveLayers;
        m_graphics = GRO_g_ulLiveGraphicObjects;
    }
    void TearDown() override {
        EXPECT_EQ(VGT_g_ulLiveFields, m_fields) << "fields left alive";
        EXPECT_EQ(VGT_g_ulLiveSets, m_sets) << "sets left alive";
        EXPECT_EQ(VGT_g_ulLiveCells, m_cells) << "cells left alive";
        EXPECT_EQ(VGT_g_ulLiveLayers, m_layers) << "layers left alive";
        EXPECT_EQ(GRO_g_ulLiveGraphicObjects, m_graphics) << "graphic objects left alive";
    }

private:
    uint32_t m_fields = 0, m_sets = 0, m_cells = 0, m_layers = 0, m_graphics = 0;
};

}  // namespace vegkit
