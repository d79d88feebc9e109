// A mesh record from any bytes: read on a device without DEC3N and
// compressed-vertex support (so that widening and decompression run too),
// every element drawn the way the renderer draws it, then released. A mesh
// that loads must never make the device refuse a draw.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/models/fuzz/FuzzMeshDevice.h"
#include "tests/kit/FuzzKit.h"
#include "tools/mesh_writers/MeshWriter.h"

// Builds seed records and takes each fuzz input through a mesh's whole life: read, draw, bounding
// box, level selection, scatter triangles, release. The capability bits must be set before the
// read, because the vertex conversions done there depend on them. The device lasts for the whole
// process, so a run clears the draw log before drawing and unbinds the buffers before the mesh is
// released. A null mesh is a refused record and ends the run.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace mw = meshwriters;
    std::vector<mw::Mesh> meshes = {mw::plainTriangles(2), mw::compressedTriangles(2), mw::skinnedTriangles(1)};
    mw::Mesh lod;
    lod.flags = 0x8 | 0x10000;
    lod.elements.resize(2);
    lod.elements[0].primitiveCount = 1;
    lod.indices = {0, 1, 2, 2, 1, 0};
    lod.lodSteps = {{3, 1, 0x80}, {0, 1, 1}};
    lod.lodLevels = {{0, 5}};
    lod.lodRanges = {{1, 0, 1, 3, 7}, {1, 3, 1, 0, 8}};
    meshes.push_back(lod);
    mw::Mesh full = mw::plainTriangles(1);
    full.flags |= 0x20 | 0x200000 | 0x20000 | 0x100000 | 0x100;
    full.surface.version = 4;
    full.surface.triangles.resize(1);
    full.morph.values = {3};
    full.morph.vertexCount = 3;
    meshes.push_back(full);
    // Packed vertices under a scatter surface: settings, two sampled
    // triangles, and a scatter-mesh key.
    mw::Mesh scatter = mw::compressedTriangles(2);
    scatter.flags |= 0x200000;
    scatter.surface.version = 4;
    scatter.surface.params[0] = 0.25f;
    scatter.surface.params[2] = scatter.surface.params[3] = 0.5f;
    scatter.surface.params[4] = 0.1f;
    scatter.surface.triangles.resize(2);
    // A corner takes 11 values, so its value 7 lies at index 7, 18 or 29 of the triangle.
    for (mw::SurfaceTriangle& t : scatter.surface.triangles)
        for (int k = 0; k < 3; ++k) t.values[11 * k + 7] = 1.0f;   // opaque corners
    scatter.surfaceKey = 0x00100123;
    meshes.push_back(scatter);
    std::vector<std::vector<uint8_t>> seeds;
    // Copied by value, so the second seed can set 0x80000000 without changing the list; six meshes
    // give twelve seeds.
    for (mw::Mesh m : meshes) {
        seeds.push_back(mw::writeMeshBody(m));
        m.flags |= 0x80000000u;
        seeds.push_back(mw::writeMeshBody(m));
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzmeshdevice::start("Mesh");
    if (!GDRV_g_pstDriver || !GDRV_g_pstDriver->m_pstDevice) return 0;
    // Alternate between the device answers on the first byte.
    uint32_t& caps = GDRV_g_pstDriver->m_ulCapabilities;
    // Both capabilities switch together: an odd first byte sets them, while an even one or an
    // empty input clears them. The byte still counts as part of the record.
    const bool plain = size && (data[0] & 1);
    caps = plain ? (caps | GDRV_C_CapDeclDec3N | GDRV_C_CapAlwaysSet) : (caps & ~(GDRV_C_CapDeclDec3N | GDRV_C_CapAlwaysSet));
    std::vector<uint8_t> body(data, data + size);   // a block of its own size for the sanitizer
    GRO_cl_Mesh* mesh = GRO_fn_pstReadMesh(body.data(), body.size(), nullptr, 0);
    if (!mesh) return 0;
    IDirect3DDevice9* device = GDRV_g_pstDriver->m_pstDevice;
    // A mesh with level-of-detail data but no index buffer cannot be drawn by itself; one with
    // neither is drawn unindexed.
    if (mesh->m_pstVertexBuffer && (mesh->m_pstIndexBuffer || !(mesh->m_ulFlags & GRO_C_MeshLodData))) {
        d3d9_testing::ClearDraws(device);
        device->BeginScene();
        device->SetVertexDeclaration(GDRV_g_pstDriver->m_ppstVertexDeclarations[mesh->m_ucVertexDecl]);
        device->SetStreamSource(0, GDRV_fn_pVertexBuffer(mesh->m_pstVertexBuffer), 0, mesh->m_ucVertexSize);
        device->SetIndices(GDRV_fn_pIndexBuffer(mesh->m_pstIndexBuffer));
        for (uint32_t e = 0; e < mesh->m_ucElementCount; ++e) {
            if (mesh->m_pstIndexBuffer) GRO_fn_vDrawIndexedElement(&mesh->element(e));
            else GRO_fn_vDrawElement(&mesh->element(e));
        }
        device->EndScene();
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        for (const auto& d : d3d9_testing::Draws(device)) {
            // A primitive count above the device's limit does not mean a read past a buffer, so
            // that refusal is passed over; any other aborts.
            if (d.refusal.empty() || d.refusal.find("primitives than the device") != std::string::npos) continue;
            std::fprintf(stderr, "a loaded mesh drew outside its buffers: %s\n", d.refusal.c_str());
            std::abort();
        }
    }
    // From here on the steps also run for meshes whose draw was skipped.
    float box[6];
    GRO_fn_vComputeMeshBox(mesh, box);
    // The element count is held in a byte, so 255 entries are enough for the largest mesh.
    uint32_t levels[255] = {};
    uint16_t blends[255] = {};
    GRO_fn_vSelectMeshLod(mesh, 0.5f, levels);
    GRO_fn_fSelectMeshLodBlend(mesh, 0.25f, levels, blends);
    GRO_fn_vBuildScatterTriangles(mesh);
    GRO_fn_vReleaseMesh(mesh);
    return 0;
}
