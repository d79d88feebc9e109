// Merging of placed mesh copies into one mesh around the group's centre,
// with the elements kept in the first mesh's order or regrouped by material.
#include <cstring>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/models/mesh/detail/GRO_VertexCodec.h"
#include "engine/foundation/math/MATH.h"

namespace {

// Copies the vertices and indices of several placed meshes into new buffers, output element by
// output element, moving positions into a space around the mean of the placements. A first pass
// over the instances checks ranges and sums the totals, so the buffers are created once at their
// final size. The append pass then fills vertices through this shared state, whose running count
// is the write position, and notes where each source element landed. The index pass visits
// outputs, instances and elements in the same order and uses those notes to shift the indices.
struct meshmerge_st_State {
    const GRO_st_MergeRequest* m_pstRequest;
    GRO_cl_Mesh* m_pstResult;
    uint8_t* m_pucOut;          // the locked result buffer
    // Three floats per merged vertex; needed when the vertices are compressed, because their
    // positions wait here until the box is complete.
    float* m_pfScratch;
    uint32_t m_ulVertexCount;   // running
    bool m_bCompressed;
    std::vector<uint16_t>* m_pBases;   // per instance and element: its first merged vertex
};

// Whether element e of instance i goes to output element `out`.
bool meshmerge_bBelongs(const GRO_st_MergeRequest* req, const GRO_st_MergeInstance& inst, uint32_t e, uint32_t out) {
    // In element order, an element whose number is not below the first mesh's element count
    // matches no output and is left out.
    if (!(req->m_ucModeFlags & GRO_C_MergeByMaterial)) return e == out;
    const uint8_t slot = inst.m_pstMesh->pstElements()[e].m_ucMaterialSlot;
    // An instance without a map contributes nothing when merging by material. A map entry that is
    // not below the output count drops the element in the same way.
    return inst.m_pucMaterialMap && inst.m_pucMaterialMap[slot] == out;
}

// Multiplies a row vector by the 3x3 part, so no translation is applied and the length is not
// restored. v and out must be different arrays, since out[0] is written before v[0] is read for
// the next column.
void meshmerge_vRow(const float* v, const float rows[3][3], float* out) {
    for (int c = 0; c < 3; ++c) out[c] = v[0] * rows[0][c] + v[1] * rows[1][c] + v[2] * rows[2][c];
}

// Turns one direction in place; the vertex size selects its encoding: one packed word at 32, four
// shorts at 40, three floats otherwise.
void meshmerge_vNormal(uint8_t* at, uint32_t size, const float rows[3][3]) {
    float n[3], t[3];
    if (size == 32) {
        const uint32_t word = GRO_fn_ulReadWord(at);
        GRO_fn_vDecodeDec3N(word, n);
        meshmerge_vRow(n, rows, t);
        GRO_fn_vWriteWord(at, GRO_fn_ulEncodeDec3N(t, word));
    } else if (size == 40) {
        GRO_fn_vReadShort4N(at, n);
        meshmerge_vRow(n, rows, t);
        GRO_fn_vWriteShort4N(t, at);
    } else {
        for (int i = 0; i < 3; ++i) n[i] = GRO_fn_fReadFloat(at + 4 * i);
        meshmerge_vRow(n, rows, t);
        for (int i = 0; i < 3; ++i) GRO_fn_vWriteFloat(at + 4 * i, t[i]);
    }
}

// Appends the vertices of the elements of one instance that go to output
// element `out`; returns the vertices appended.
uint32_t meshmerge_ulAppend(meshmerge_st_State& st, const GRO_st_MergeInstance& inst, uint32_t baseSlot, uint32_t out) {
    GRO_cl_Mesh* mesh = inst.m_pstMesh;
    const MATH_st_Matrix& M = *inst.m_pstMatrix;
    float rows[3][3] = {{M.X.x, M.X.y, M.X.z}, {M.Y.x, M.Y.y, M.Y.z}, {M.Z.x, M.Z.y, M.Z.z}};
    // With scale, directions need the inverse transpose to stay perpendicular to the surface: a
    // stretch by 2 along x multiplies a normal's x by 0.5. For a pure rotation the inverse
    // transpose equals the matrix itself, so the inversion is skipped.
    if (MATH_fn_bMatrixHasScale(&M)) {
        MATH_st_Matrix inverse;
        MATH_fn_vInvertMatrix(&inverse, &M);
        const float r[3][3] = {{inverse.X.x, inverse.X.y, inverse.X.z},
                               {inverse.Y.x, inverse.Y.y, inverse.Y.z},
                               {inverse.Z.x, inverse.Z.y, inverse.Z.z}};
        // Swapping i and j here does the transposing.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) rows[i][j] = r[j][i];
    }
    // The position reader gets only bytes and a declaration, so the unpacking state of this source
    // mesh has to be set before its vertices are read. Each instance sets its own.
    GRO_fn_vSetUnpackState(mesh);
    const uint32_t size = mesh->m_ucVertexSize;
    // Byte offsets inside one vertex. At size 64 the normal starts at 36 (skinned) or 40 and the
    // tangent 12 bytes later, so the unskinned tangent fills bytes 52 to 63. At size 40 both are 8
    // bytes, at 24 and 32; at size 32 both are 4 bytes, at 24 and 28.
    const uint32_t normalAt = size == 64 ? ((mesh->m_ulFlags & GRO_C_MeshSkinned) ? 36u : 40u) : 24u;
    const uint32_t tangentAt = size == 64 ? normalAt + 12 : (size == 40 ? 32u : 28u);
    const uint32_t colourAt = size == 64 ? ((mesh->m_ulFlags & GRO_C_MeshSkinned) ? 20u : 36u)
                                         : ((mesh->m_ulFlags & GRO_C_MeshSkinned) ? 12u : 20u);
    const uint8_t* colours = nullptr;
    uint32_t colourBytes = 0;
    IDirect3DVertexBuffer9* colourBuffer = GDRV_fn_pVertexBuffer(inst.m_pstColourStream);
    void* locked = nullptr;
    // If there is no colour buffer or it cannot be locked, colours stays null and the vertices
    // keep the colour copied from the mesh.
    if (colourBuffer && SUCCEEDED(colourBuffer->Lock(0, 0, &locked, D3DLOCK_NOSYSLOCK))) {
        colours = static_cast<const uint8_t*>(locked);
        colourBytes = inst.m_pstColourStream->m_ulByteSize;
    }
    uint32_t appended = 0;
    for (uint32_t e = 0; e < mesh->m_ucElementCount; ++e) {
        if (!meshmerge_bBelongs(st.m_pstRequest, inst, e, out)) continue;
        const GRO_st_MeshElement& el = mesh->pstElements()[e];
        (*st.m_pBases)[baseSlot + e] = static_cast<uint16_t>(st.m_ulVertexCount);
        void* data = nullptr;
        // The lock starts at vertex 0 of the mesh, so it must reach the end of this element, and v
        // below counts from the buffer's start. When it fails, neither the running count nor the
        // returned count moves.
        if (!GRO_fn_bLockMeshVertices(mesh, uint32_t(el.m_uwFirstVertex) + el.m_uwVertexCount, &data)) continue;
        for (uint32_t v = el.m_uwFirstVertex; v < uint32_t(el.m_uwFirstVertex) + el.m_uwVertexCount; ++v) {
            uint8_t* dst = st.m_pucOut + size_t(st.m_ulVertexCount) * size;
            // The whole vertex is copied first and then patched in place, so fields not touched
            // below, such as texture coordinates, arrive unchanged.
            std::memcpy(dst, static_cast<const uint8_t*>(data) + size_t(v) * size, size);
            float p[3], w[3];
            GRO_fn_vReadVertexPosition(dst, mesh->m_ucVertexDecl, p);
            // Row vector times matrix, plus translation, minus the group's centre. With no
            // rotation, x = 1, a translation of 10 and a centre of 8 give 3. The indexing relies
            // on x, y and z lying next to each other in each matrix row.
            for (int c = 0; c < 3; ++c)
                w[c] = p[0] * (&M.X.x)[c] + p[1] * (&M.Y.x)[c] + p[2] * (&M.Z.x)[c] + (&M.T.x)[c] -
                       st.m_pstRequest->m_afCentre[c];
            // A compressed position cannot be written yet, as the result's box is still growing;
            // the copied bytes stay as they are until the encoding loop in GRO_fn_pstMergeMeshes.
            if (st.m_bCompressed) std::memcpy(st.m_pfScratch + 3 * size_t(st.m_ulVertexCount), w, 12);
            else for (int c = 0; c < 3; ++c) GRO_fn_vWriteFloat(dst + 4 * c, w[c]);
            for (int c = 0; c < 3; ++c) {
                // Two separate tests rather than an else: the box starts inverted, so the first
                // vertex has to set both the minimum and the maximum.
                if (w[c] < st.m_pstResult->m_afBox[c]) st.m_pstResult->m_afBox[c] = w[c];
                if (w[c] > st.m_pstResult->m_afBox[c + 3]) st.m_pstResult->m_afBox[c + 3] = w[c];
            }
            meshmerge_vNormal(dst + normalAt, size, rows);
            meshmerge_vNormal(dst + tangentAt, size, rows);
            // Colours are looked up by the source vertex number, 4 bytes each, in 64 bits so the
            // sum cannot wrap. With offset 100, vertex 10 reads bytes 140 to 143 and needs a
            // stream of at least 144 bytes; vertices beyond the end keep their own colour.
            const uint64_t colourAtStream = uint64_t(inst.m_ulColourOffset) + 4ull * v;
            if (colours && colourAtStream + 4 <= colourBytes) std::memcpy(dst + colourAt, colours + colourAtStream, 4);
            ++st.m_ulVertexCount;
        }
        GRO_fn_vUnlockMeshVertices(mesh);
        appended += el.m_uwVertexCount;
    }
    if (colours) colourBuffer->Unlock();
    return appended;
}

}  // namespace

// Returns a new mesh, or null when the input is refused or the vertex buffer cannot be created or
// locked. The request also receives results: the centre that was subtracted, which the caller
// needs to place the mesh, and the byte size of the new buffers. For vertex sizes below 64,
// pfScratch must have room for three floats per merged vertex.
GRO_cl_Mesh* GRO_fn_pstMergeMeshes(GRO_st_MergeRequest* pstRequest, const GRO_st_MergeInstance* pstInstances,
                                   float* pfScratch) {
    // Tested while still signed; a negative count would turn into a huge unsigned one.
    if (pstRequest->m_lInstanceCount <= 0) return nullptr;
    const uint32_t instances = uint32_t(pstRequest->m_lInstanceCount);
    GRO_cl_Mesh* first = pstInstances[0].m_pstMesh;
    // The first mesh is the template for the result's layout, flags and primitive type.
    if (!first || first->m_pstMorphTargets || !first->m_pstVertexBuffer) return nullptr;
    const bool byMaterial = pstRequest->m_ucModeFlags & GRO_C_MergeByMaterial;
    const uint32_t outputs = byMaterial ? pstRequest->m_ucMaterialCount : first->m_ucElementCount;
    // Totals of what will be appended: in element order each instance gives
    // its element e to output element e, by material each element goes to
    // the output its slot maps to (or nowhere).
    uint64_t V = 0, I = 0;
    // Counts the elements of all instances, used or not, so that an instance's slot plus e is a
    // valid place in the table of bases.
    uint32_t elementSlots = 0;
    float centre[3] = {0, 0, 0};
    for (uint32_t i = 0; i < instances; ++i) {
        const GRO_st_MergeInstance& inst = pstInstances[i];
        GRO_cl_Mesh* mesh = inst.m_pstMesh;
        // Vertices are copied as raw bytes with a single stride, so size and declaration have to
        // agree across the group.
        if (!mesh || !inst.m_pstMatrix || mesh->m_ucVertexSize != first->m_ucVertexSize ||
            mesh->m_ucVertexDecl != first->m_ucVertexDecl) {
            DBG_fn_vError("mesh merge: instance %u has no mesh, no matrix or another vertex layout\n", unsigned(i));
            return nullptr;
        }
        // Whole vertices only: 1000 bytes at size 32 give 31. Without a buffer the capacity is 0,
        // and an element with vertices is refused below.
        const uint32_t vertexCapacity =
            mesh->m_pstVertexBuffer && mesh->m_ucVertexSize ? mesh->m_pstVertexBuffer->m_ulByteSize / mesh->m_ucVertexSize : 0;
        const uint32_t indexCapacity = mesh->m_pstIndexBuffer ? mesh->m_pstIndexBuffer->m_ulCount : 0;
        for (uint32_t e = 0; e < mesh->m_ucElementCount; ++e) {
            bool used = false;
            // At most one output can match an element, so stopping at the first match counts it
            // exactly once.
            for (uint32_t o = 0; o < outputs && !used; ++o) used = meshmerge_bBelongs(pstRequest, inst, e, o);
            if (!used) continue;
            const GRO_st_MeshElement& el = mesh->pstElements()[e];
            const uint32_t count = GRO_fn_ulElementIndexCount(&el);
            if (uint32_t(el.m_uwFirstVertex) + el.m_uwVertexCount > vertexCapacity ||
                (first->m_pstIndexBuffer && uint32_t(el.m_uwStartIndex) + count > indexCapacity)) {
                DBG_fn_vError("mesh merge: an element of instance %u lies outside its buffers\n", unsigned(i));
                return nullptr;
            }
            V += el.m_uwVertexCount;
            I += count;
        }
        elementSlots += mesh->m_ucElementCount;
        // The centre is the mean of the placements, not of the vertices: translations of 0, 10 and
        // 20 give 10.
        centre[0] += inst.m_pstMatrix->T.x;
        centre[1] += inst.m_pstMatrix->T.y;
        centre[2] += inst.m_pstMatrix->T.z;
    }
    // Counts, start positions and indices are stored in 16 bits, hence the limit of 65535. The
    // totals are 64 bits wide, so they cannot wrap before this test.
    if (V == 0 || V > 65535 || I > 65535 || (I == 0 && first->m_pstIndexBuffer)) return nullptr;
    for (int c = 0; c < 3; ++c) pstRequest->m_afCentre[c] = centre[c] / float(instances);

    // The copy shares the first mesh's buffers until the new ones are set on it further down.
    GRO_cl_Mesh* result = byMaterial ? GRO_fn_pstCopyMeshResized(first, outputs) : GRO_fn_pstCopyMesh(first);
    if (byMaterial)
        for (uint32_t o = 0; o < outputs; ++o) result->element(o).m_ucMaterialSlot = static_cast<uint8_t>(o);
    // Starts inverted, at the largest float values, so that the first vertex replaces all six
    // numbers.
    for (int c = 0; c < 3; ++c) {
        result->m_afBox[c] = 3.4028235e38f;
        result->m_afBox[c + 3] = -3.4028235e38f;
    }
    const uint32_t size = first->m_ucVertexSize;
    GDRV_st_BufferHandle* vertices = GDRV_fn_pstCreateVertexBuffer(uint32_t(V) * size, 2);
    IDirect3DVertexBuffer9* vb = GDRV_fn_pVertexBuffer(vertices);
    void* out = nullptr;
    if (!vb || FAILED(vb->Lock(0, 0, &out, D3DLOCK_NOSYSLOCK))) {
        GDRV_fn_vReleaseVertexBuffer(vertices);
        GRO_fn_vReleaseMesh(result);
        return nullptr;
    }
    std::vector<uint16_t> bases(elementSlots ? elementSlots : 1, 0);
    meshmerge_st_State st{pstRequest, result, static_cast<uint8_t*>(out), pfScratch, 0, size < 64, &bases};
    // Going output by output keeps each output's vertices contiguous. Two instances with elements
    // of 10 and 5 vertices give output 0 vertices 0 to 19 and output 1 vertices 20 to 29; the
    // bases, by instance and element, become 0, 20, 10, 25.
    for (uint32_t o = 0; o < outputs; ++o) {
        GRO_st_MeshElement& target = result->element(o);
        target.m_uwFirstVertex = static_cast<uint16_t>(st.m_ulVertexCount);
        uint32_t count = 0;
        uint32_t slot = 0;
        for (uint32_t i = 0; i < instances; ++i) {
            count += meshmerge_ulAppend(st, pstInstances[i], slot, o);
            slot += pstInstances[i].m_pstMesh->m_ucElementCount;
        }
        target.m_uwVertexCount = static_cast<uint16_t>(count);
    }
    if (st.m_bCompressed && pfScratch) {
        // The unpacking state now switches from the last source mesh to the result, whose box is
        // complete after the appends. Encoding any earlier would use a box that could still
        // change.
        GRO_fn_vSetUnpackState(result);
        for (uint32_t v = 0; v < st.m_ulVertexCount; ++v) {
            GRD_st_PositionCompressed p;
            GRO_fn_vEncodePosition(pfScratch + 3 * size_t(v), &p);
            GRO_fn_vWritePosition(static_cast<uint8_t*>(out) + size_t(v) * size, &p);
        }
    }
    vb->Unlock();
    GRO_fn_vSetMeshVertexBuffer(result, vertices, uint32_t(V));
    pstRequest->m_lByteSize = int32_t(V * size);
    if (first->m_pstIndexBuffer) {
        GDRV_st_BufferHandle* indices = GDRV_fn_poCreateIndexBuffer(uint32_t(I), 2);
        IDirect3DIndexBuffer9* ib = GDRV_fn_pIndexBuffer(indices);
        void* outIndices = nullptr;
        if (ib && SUCCEEDED(ib->Lock(0, 0, &outIndices, D3DLOCK_NOSYSLOCK))) {
            auto* dst = static_cast<uint16_t*>(outIndices);
            uint32_t written = 0;
            for (uint32_t o = 0; o < outputs; ++o) {
                GRO_st_MeshElement& target = result->element(o);
                target.m_uwStartIndex = static_cast<uint16_t>(written);
                uint32_t primitives = 0;
                uint32_t slot = 0;
                // The slot has to advance exactly as in the vertex pass, or the bases would belong
                // to other elements.
                for (uint32_t i = 0; i < instances; ++i) {
                    GRO_cl_Mesh* mesh = pstInstances[i].m_pstMesh;
                    void* src = nullptr;
                    const bool locked = GRO_fn_bLockMeshIndices(mesh, &src);
                    for (uint32_t e = 0; e < mesh->m_ucElementCount; ++e) {
                        if (!meshmerge_bBelongs(pstRequest, pstInstances[i], e, o)) continue;
                        const GRO_st_MeshElement& el = mesh->pstElements()[e];
                        const uint32_t count = GRO_fn_ulElementIndexCount(&el);
                        // Makes the index relative to its element and adds the element's new
                        // start: index 12 in an element starting at 10 with base 25 becomes 27.
                        for (uint32_t k = 0; k < count && locked; ++k)
                            dst[written + k] = static_cast<uint16_t>(static_cast<const uint16_t*>(src)[el.m_uwStartIndex + k] +
                                                                     bases[slot + e] - el.m_uwFirstVertex);
                        written += count;
                        primitives += el.m_uwPrimitiveCount;
                    }
                    if (locked) GRO_fn_vUnlockMeshIndices(mesh);
                    slot += mesh->m_ucElementCount;
                }
                target.m_uwPrimitiveCount = static_cast<uint16_t>(primitives);
            }
            ib->Unlock();
        }
        GRO_fn_vSetMeshIndexBuffer(result, indices);
        if (!indices->m_uwRefCount) GDRV_fn_vReleaseIndexBuffer(indices);
        pstRequest->m_lByteSize += int32_t(I * 2);
    } else {
        GRO_fn_vSetMeshIndexBuffer(result, nullptr);
    }
    return result;
}
