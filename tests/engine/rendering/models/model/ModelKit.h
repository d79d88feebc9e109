#pragma once
// Models, skeletons and colour streams read through the real loaders from
// bigfiles built with the record writers, over meshes and materials of their
// own writers. Every test ends with no model, skeleton, mesh or material
// record alive.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/detail/GRO_Model.h"
#include "engine/rendering/models/detail/GRO_ModelElement.h"
#include "engine/rendering/models/detail/GRO_Skeleton.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "tests/engine/rendering/materials/MAT_MaterialKit.h"
#include "tools/mesh_writers/MeshWriter.h"
#include "tools/model_writers/ModelWriter.h"

namespace modelkit {

namespace modw = modelwriters;
namespace meshw = meshwriters;

constexpr uint32_t kModelKey = 0x7000;
constexpr uint32_t kSkeletonKey = 0x7100;
constexpr uint32_t kStreamKey = 0x7200;
constexpr uint32_t kMeshA = 0x7301;
constexpr uint32_t kMeshB = 0x7302;
constexpr uint32_t kMeshC = 0x7303;
constexpr uint32_t kMatA = 0x7401;
constexpr uint32_t kMatB = 0x7402;
constexpr uint32_t kMissing = 0x7999;   // no entry carries it

class ModelTest : public materialkit::MaterialTest {
public:
    void SetUp() override {
        MaterialTest::SetUp();
        GDRV_fn_vCreateVertexDeclarations();
        LOA_fn_lRegisterLoader(GRO_C_MeshType, GRO_fn_lLoadMeshEntry);
        LOA_fn_lRegisterLoader(GRO_C_SkeletonType, GRO_fn_lLoadSkeleton);
        LOA_fn_lRegisterLoader(GRO_C_ModelType, GRO_fn_lLoadModel);
        LOA_fn_lRegisterLoader(GRO_C_ColorStreamType, GRO_fn_lLoadColorStream);
        liveModels = GRO_g_ulLiveModels;
        liveSkeletons = GRO_g_ulLiveSkeletons;
    }
    void TearDown() override {
        for (GRO_st_Model* m : models) GRO_fn_vReleaseModel(m);
        models.clear();
        for (GRO_cl_Mesh* m : meshes) GRO_fn_vReleaseMesh(m);
        meshes.clear();
        LOA_fn_vFlush();
        EXPECT_EQ(GRO_g_ulLiveModels, liveModels) << "model blocks left alive";
        EXPECT_EQ(GRO_g_ulLiveSkeletons, liveSkeletons) << "skeleton blocks left alive";
        GDRV_fn_vResizeVertexDeclarationTable(0);
        MaterialTest::TearDown();
    }
    // A mesh whose identifier is `id` and whose elements use these material indices.
    static meshw::Mesh meshWith(uint32_t id, std::vector<uint8_t> slots = {0}, uint32_t extraFlags = 0) {
        meshw::Mesh m = meshw::plainTriangles(1);
        std::memcpy(&m.lead, &id, 4);
        // One element per material index, all over the same triangle.
        const meshw::Element first = m.elements[0];
        m.elements.assign(slots.size(), first);
        for (size_t i = 0; i < slots.size(); ++i) m.elements[i].materialSlot = slots[i];
        m.flags |= extraFlags;
        return m;
    }
    static bigbuild::Entry meshEntry(uint32_t key, const meshw::Mesh& m) {
        bigbuild::Entry e;
        e.key = key;
        e.type = GRO_C_MeshType;
        e.keys = meshw::meshKeys(m);
        e.payload = meshw::writeMeshBody(m);
        return e;
    }
    static bigbuild::Entry modelEntry(uint32_t key, const modw::Model& m) {
        bigbuild::Entry e;
        e.key = key;
        e.type = GRO_C_ModelType;
        e.keys = modw::modelKeys(m);
        e.payload = modw::writeModelData(m);
        return e;
    }
    static bigbuild::Entry skeletonEntry(uint32_t key, const modw::Skeleton& s) {
        bigbuild::Entry e;
        e.key = key;
        e.type = GRO_C_SkeletonType;
        e.payload = modw::writeSkeletonData(s);
        return e;
    }
    static bigbuild::Entry streamEntry(uint32_t key, const std::vector<uint8_t>& payload) {
        bigbuild::Entry e;
        e.key = key;
        e.type = GRO_C_ColorStreamType;
        e.payload = payload;
        return e;
    }
protected:
    // Two plain materials (kMatA, kMatB) and the textures of the material kit.
    void openModels(std::vector<bigbuild::Entry> entries) {
        materialkit::mw::Material plain;
        entries.push_back(materialEntry(kMatA, plain));
        entries.push_back(materialEntry(kMatB, plain));
        open(entries);
    }
    // Loads a model with one reference, released at the end of the test.
    GRO_st_Model* loadModel(uint32_t key = kModelKey) {
        void* result = nullptr;
        LOA_fn_bRequestLoad(key, LOA_k_AddReference, 0, &result);
        LOA_fn_vFlush();
        auto* m = static_cast<GRO_st_Model*>(result);
        if (m) models.push_back(m);
        return m;
    }
    // A created model kept for release at the end (one reference).
    GRO_st_Model* keepModel(GRO_st_Model* m) {
        GRO_fn_vAddModelRef(m);
        models.push_back(m);
        return m;
    }
    GRO_cl_Mesh* keepMesh(GRO_cl_Mesh* m) {
        GRO_fn_vAddMeshRef(m);
        meshes.push_back(m);
        return m;
    }
    // A created material with one reference held by the test.
    MAT_st_Material* material() {
        MAT_st_Material* m = MAT_fn_pCreateMaterial(0);
        ++m->m_uwRefCount;
        return keep(m);
    }

    std::vector<GRO_st_Model*> models;
    std::vector<GRO_cl_Mesh*> meshes;
    uint32_t liveModels = 0;
    uint32_t liveSkeletons = 0;
};

}  // namespace modelkit
