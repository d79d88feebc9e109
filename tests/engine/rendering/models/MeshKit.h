#pragma once
// A driver on the in-memory device with chosen vertex capabilities, meshes
// read from writer-made records, and a draw of every element of a mesh the
// way the scene renderer issues it, with the device's verdict.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/Kit.h"
#include "tools/mesh_writers/MeshWriter.h"

namespace meshkit {

namespace mw = meshwriters;

class MeshTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
        GDRV_fn_vCreateVertexDeclarations();
        setCaps(true, true);
    }
    void TearDown() override {
        for (GRO_cl_Mesh* m : m_owned) GRO_fn_vReleaseMesh(m);
        m_owned.clear();
        GDRV_fn_vResizeVertexDeclarationTable(0);
        DriverTest::TearDown();
    }
    void setCaps(bool dec3n, bool compressed) {
        uint32_t& caps = GDRV_g_pstDriver->m_ulCapabilities;
        caps = dec3n ? caps | GDRV_C_CapDeclDec3N : caps & ~GDRV_C_CapDeclDec3N;
        caps = compressed ? caps | GDRV_C_CapAlwaysSet : caps & ~GDRV_C_CapAlwaysSet;
    }
    // Reads the record of a writer mesh; the mesh is released at the end.
    GRO_cl_Mesh* read(const mw::Mesh& mesh) { return readBody(mw::writeMeshBody(mesh), mw::meshKeys(mesh)); }
    GRO_cl_Mesh* readBody(const std::vector<uint8_t>& body, const std::vector<uint32_t>& keys = {}) {
        GRO_cl_Mesh* m = GRO_fn_pstReadMesh(body.data(), body.size(), keys.data(), uint32_t(keys.size()));
        if (m) {
            GRO_fn_vAddMeshRef(m);
            m_owned.push_back(m);
        }
        return m;
    }
    GRO_cl_Mesh* own(GRO_cl_Mesh* m) {
        GRO_fn_vAddMeshRef(m);
        m_owned.push_back(m);
        return m;
    }
    static std::vector<uint8_t> vertexBytes(GRO_cl_Mesh* m) {
        std::vector<uint8_t> out;
        IDirect3DVertexBuffer9* vb = GDRV_fn_pVertexBuffer(m->m_pstVertexBuffer);
        void* data = nullptr;
        if (!vb || FAILED(vb->Lock(0, 0, &data, D3DLOCK_READONLY))) return out;
        out.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + m->m_pstVertexBuffer->m_ulByteSize);
        vb->Unlock();
        return out;
    }
    static std::vector<uint16_t> indexValues(GRO_cl_Mesh* m) {
        std::vector<uint16_t> out;
        void* data = nullptr;
        if (!GRO_fn_bLockMeshIndices(m, &data)) return out;
        out.assign(static_cast<uint16_t*>(data), static_cast<uint16_t*>(data) + m->m_pstIndexBuffer->m_ulCount);
        GRO_fn_vUnlockMeshIndices(m);
        return out;
    }
    // Draws each element as the renderer does; the refusals the device logged.
    std::vector<std::string> drawAll(GRO_cl_Mesh* m) {
        std::vector<std::string> refusals;
        IDirect3DDevice9* device = GDRV_g_pstDriver->m_pstDevice;
        // A mesh whose indices were skipped for level-of-detail data is drawn
        // with another mesh's indices, never on its own.
        if (!m->m_pstVertexBuffer || (!m->m_pstIndexBuffer && (m->m_ulFlags & GRO_C_MeshLodData))) return refusals;
        d3d9_testing::ClearDraws(device);
        device->BeginScene();
        device->SetVertexDeclaration(GDRV_g_pstDriver->m_ppstVertexDeclarations[m->m_ucVertexDecl]);
        device->SetStreamSource(0, GDRV_fn_pVertexBuffer(m->m_pstVertexBuffer), 0, m->m_ucVertexSize);
        device->SetIndices(GDRV_fn_pIndexBuffer(m->m_pstIndexBuffer));
        for (uint32_t e = 0; e < m->m_ucElementCount; ++e) {
            if (m->m_pstIndexBuffer) GRO_fn_vDrawIndexedElement(&m->element(e));
            else GRO_fn_vDrawElement(&m->element(e));
        }
        device->EndScene();
        for (const auto& d : d3d9_testing::Draws(device))
            if (!d.refusal.empty()) refusals.push_back(d.refusal);
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        device->SetVertexDeclaration(nullptr);
        return refusals;
    }
    // The engine heap's top and block counts: equal before and after a
    // second identical call when the first call kept nothing.
    struct HeapMark {
        uint32_t top;
        MEM_st_HeapCounts counts;
        bool operator==(const HeapMark& o) const {
            return top == o.top && counts.fastBlocks == o.counts.fastBlocks &&
                   counts.binnedBlocks == o.counts.binnedBlocks && counts.segments == o.counts.segments;
        }
    };
    static HeapMark heapMark() { return {MEM_fn_ulTopSize(), MEM_fn_stHeapCounts()}; }

    std::vector<GRO_cl_Mesh*> m_owned;
};

}  // namespace meshkit
