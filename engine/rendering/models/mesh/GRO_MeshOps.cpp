// Operations on loaded meshes: their buffers and records, locks, the box from the
// vertices, copies, de-indexing, triangle records, levels of detail and the
// draw calls of one element.
#include <cmath>
#include <cstring>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/models/mesh/detail/GRO_VertexCodec.h"
#include "engine/foundation/memory/MEM.h"

// Looks after the buffers, element records and level-of-detail state of a mesh while it is
// changed, copied, read and drawn. Buffers and morph sets are shared between meshes by reference
// counts, which the setters keep in step. Code that decodes vertices first sets the unpacking
// state, then locks, reads and unlocks. Level selection writes start indices and primitive counts
// into the element records, and the index counts and draw calls take their ranges from those same
// records, so a level must be selected before the element is drawn.
void GRO_fn_vSetMeshFlags(GRO_cl_Mesh* pstMesh, uint32_t ulFlags) {
    const uint32_t changed = pstMesh->m_ulFlags ^ ulFlags;
    pstMesh->m_ulFlags = ulFlags;
    // The XOR leaves the bits that differ, so the format is chosen again only when the
    // second-colour bit flips. The new flags are stored beforehand because the call receives
    // nothing but the mesh.
    if (changed & GRO_C_MeshSecondColour) GRO_fn_vSelectMeshFormat(pstMesh);
}

// Zero stands for a mesh without an index buffer as well as for an empty one.
uint32_t GRO_fn_ulMeshIndexCount(const GRO_cl_Mesh* pstMesh) {
    return pstMesh->m_pstIndexBuffer ? pstMesh->m_pstIndexBuffer->m_ulCount : 0;
}

uint8_t GRO_fn_ucMeshVertexDecl(const GRO_cl_Mesh* pstMesh) { return pstMesh->m_ucVertexDecl; }

// Counts distinct slots, not elements: slots 3, 3, 7 give 2. The table has an entry for each value
// an 8-bit slot can take.
uint8_t GRO_fn_ucCountMaterialSlots(const GRO_cl_Mesh* pstMesh) {
    bool seen[256] = {};
    uint32_t count = 0;
    for (uint32_t i = 0; i < pstMesh->m_ucElementCount; ++i) {
        const uint8_t slot = pstMesh->pstElements()[i].m_ucMaterialSlot;
        if (!seen[slot]) {
            seen[slot] = true;
            ++count;
        }
    }
    return static_cast<uint8_t>(count);
}

// The new buffer belongs to no mesh yet; GRO_fn_vSetMeshVertexBuffer attaches it.
void GRO_fn_vNewMeshVertexBuffer(uint32_t ulByteSize, GDRV_st_BufferHandle** ppstOut) {
    *ppstOut = GDRV_fn_pstCreateVertexBuffer(ulByteSize, 2);
}

// Takes a number of indices, whereas the vertex counterpart takes bytes.
void GRO_fn_vNewMeshIndexBuffer(uint32_t ulIndexCount, GDRV_st_BufferHandle** ppstOut) {
    *ppstOut = GDRV_fn_poCreateIndexBuffer(ulIndexCount, 2);
}

// Swaps the vertex buffer and adjusts both reference counts. The vertex count is stored even when
// the handle stays the same, and is cut to 16 bits.
void GRO_fn_vSetMeshVertexBuffer(GRO_cl_Mesh* pstMesh, GDRV_st_BufferHandle* pstHandle, uint32_t ulVertexCount) {
    if (pstMesh->m_pstVertexBuffer != pstHandle) {
        // The new handle gains its reference before the old one is released, so a release cannot
        // take away something the new handle still depends on.
        if (pstHandle) GDRV_fn_vAddBufferRef(pstHandle);
        GDRV_fn_vReleaseVertexBuffer(pstMesh->m_pstVertexBuffer);
        pstMesh->m_pstVertexBuffer = pstHandle;
    }
    pstMesh->m_uwVertexCount = static_cast<uint16_t>(ulVertexCount);
}

// Passing null detaches the index buffer and makes the mesh unindexed. Setting the handle it
// already has changes no count.
void GRO_fn_vSetMeshIndexBuffer(GRO_cl_Mesh* pstMesh, GDRV_st_BufferHandle* pstHandle) {
    if (pstMesh->m_pstIndexBuffer == pstHandle) return;
    if (pstHandle) GDRV_fn_vAddBufferRef(pstHandle);
    GDRV_fn_vReleaseIndexBuffer(pstMesh->m_pstIndexBuffer);
    pstMesh->m_pstIndexBuffer = pstHandle;
}

// Follows the same order as the buffer setters: count the new set, release the old one, then store
// the pointer.
void GRO_fn_vSetMeshMorphTargets(GRO_cl_Mesh* pstMesh, GRO_st_MorphTargetSet* pstSet) {
    if (pstMesh->m_pstMorphTargets == pstSet) return;
    if (pstSet) ++pstSet->m_uwRefCount;
    GRO_fn_vReleaseMorphTargetSet(pstMesh->m_pstMorphTargets);
    pstMesh->m_pstMorphTargets = pstSet;
}

void GRO_fn_vReleaseMeshMorphTargets(GRO_cl_Mesh* pstMesh) {
    GRO_fn_vReleaseMorphTargetSet(pstMesh->m_pstMorphTargets);
    // Cleared so that a later setter or release does not drop the same reference twice.
    pstMesh->m_pstMorphTargets = nullptr;
}

// Locks the first ulVertexCount vertices, counted from the start of the buffer and not from an
// element. On false the output pointer is null and there is nothing to unlock; on true the caller
// must call GRO_fn_vUnlockMeshVertices.
bool GRO_fn_bLockMeshVertices(GRO_cl_Mesh* pstMesh, uint32_t ulVertexCount, void** ppvOut) {
    *ppvOut = nullptr;
    IDirect3DVertexBuffer9* buffer = GDRV_fn_pVertexBuffer(pstMesh->m_pstVertexBuffer);
    if (!buffer) return false;
    const uint32_t bytes = ulVertexCount * pstMesh->m_ucVertexSize;
    // Zero bytes are refused because Direct3D takes a lock size of 0 with offset 0 as the whole
    // buffer. Ten vertices of size 32 need a buffer of at least 320 bytes.
    if (bytes == 0 || bytes > pstMesh->m_pstVertexBuffer->m_ulByteSize) return false;
    if (FAILED(buffer->Lock(0, bytes, ppvOut, GDRV_fn_ulBufferLockFlags(pstMesh->m_pstVertexBuffer, true)))) {
        *ppvOut = nullptr;
        return false;
    }
    return true;
}

void GRO_fn_vUnlockMeshVertices(GRO_cl_Mesh* pstMesh) {
    if (IDirect3DVertexBuffer9* buffer = GDRV_fn_pVertexBuffer(pstMesh->m_pstVertexBuffer)) buffer->Unlock();
}

// Locks the whole index buffer, with the same contract as the vertex lock: unlock only after true.
bool GRO_fn_bLockMeshIndices(GRO_cl_Mesh* pstMesh, void** ppvOut) {
    *ppvOut = nullptr;
    IDirect3DIndexBuffer9* buffer = GDRV_fn_pIndexBuffer(pstMesh->m_pstIndexBuffer);
    if (!buffer || pstMesh->m_pstIndexBuffer->m_ulCount == 0) return false;
    // Indices are 16 bits wide, hence two bytes each.
    if (FAILED(buffer->Lock(0, pstMesh->m_pstIndexBuffer->m_ulCount * 2, ppvOut,
                            GDRV_fn_ulBufferLockFlags(pstMesh->m_pstIndexBuffer, true)))) {
        *ppvOut = nullptr;
        return false;
    }
    return true;
}

void GRO_fn_vUnlockMeshIndices(GRO_cl_Mesh* pstMesh) {
    if (IDirect3DIndexBuffer9* buffer = GDRV_fn_pIndexBuffer(pstMesh->m_pstIndexBuffer)) buffer->Unlock();
}

// ---- Box -------------------------------------------------------------------------------------------

namespace {
// The box holds three minima followed by three maxima. Both tests run for each axis, so a single
// point can set both ends of an inverted box.
void meshops_vExtendBox(const float* pfPoint, float* pfBox) {
    for (int i = 0; i < 3; ++i) {
        if (pfPoint[i] < pfBox[i]) pfBox[i] = pfPoint[i];
        if (pfPoint[i] > pfBox[i + 3]) pfBox[i + 3] = pfPoint[i];
    }
}
}  // namespace

// Computes the box from the decoded vertices into pfBox and leaves the mesh's own box alone;
// GRO_fn_vUpdateMeshBox is the variant that stores it.
void GRO_fn_vComputeMeshBox(GRO_cl_Mesh* pstMesh, float* pfBox) {
    GRO_fn_vSetUnpackState(pstMesh);
    for (int i = 0; i < 3; ++i) {
        pfBox[i] = 3.4028235e38f;
        pfBox[i + 3] = -3.4028235e38f;
    }
    // The vertices read: up to the end of the element that starts last.
    uint32_t first = 0, count = 0;
    for (uint32_t e = 0; e < pstMesh->m_ucElementCount; ++e) {
        const GRO_st_MeshElement& el = pstMesh->pstElements()[e];
        // On equal starts the later element wins. Elements starting at 0 with 10 vertices and at
        // 10 with 5 give 15 vertices to read.
        if (el.m_uwFirstVertex >= first) {
            first = el.m_uwFirstVertex;
            count = el.m_uwVertexCount;
        }
    }
    uint32_t n = first + count;
    if (n > pstMesh->m_uwVertexCount) n = pstMesh->m_uwVertexCount;
    void* data = nullptr;
    // With nothing to read, the result is a unit cube around the origin instead of the inverted
    // start values, which no caller could use as a box.
    if (n == 0 || !GRO_fn_bLockMeshVertices(pstMesh, n, &data)) {
        for (int i = 0; i < 3; ++i) {
            pfBox[i] = -0.5f;
            pfBox[i + 3] = 0.5f;
        }
        return;
    }
    for (uint32_t v = 0; v < n; ++v) {
        float p[3];
        GRO_fn_vReadVertexPosition(static_cast<const uint8_t*>(data) + v * pstMesh->m_ucVertexSize,
                                   pstMesh->m_ucVertexDecl, p);
        meshops_vExtendBox(p, pfBox);
    }
    GRO_fn_vUnlockMeshVertices(pstMesh);
}

void GRO_fn_vUpdateMeshBox(GRO_cl_Mesh* pstMesh) {
    // Collected in a local array, so the mesh's box keeps its old value while the vertices are
    // being decoded.
    float box[6];
    GRO_fn_vComputeMeshBox(pstMesh, box);
    GRO_fn_vSetMeshBox(pstMesh, box);
}

// ---- Copies ------------------------------------------------------------------------------------------

GRO_cl_Mesh* GRO_fn_pstCopyMeshResized(const GRO_cl_Mesh* pstMesh, uint32_t ulElementCount) {
    // The copy has its own element records but shares the vertex buffer, index buffer and morph
    // set, so writing vertices through one mesh shows in the other. A smaller element count cuts
    // the list, a larger one extends it.
    GRO_cl_Mesh* copy = GRO_fn_pstCreateMesh(ulElementCount);
    const uint32_t shared = ulElementCount < pstMesh->m_ucElementCount ? ulElementCount : pstMesh->m_ucElementCount;
    for (uint32_t e = 0; e < shared; ++e) GRO_fn_vCopyMeshElement(&copy->element(e), &pstMesh->pstElements()[e]);
    // Added elements have no source record; they take the primitive type of element 0, without
    // which their index counts could not be worked out. A source with no elements has no type to
    // give.
    if (pstMesh->m_ucElementCount)
        for (uint32_t e = shared; e < copy->m_ucElementCount; ++e)
            copy->element(e).m_ucPrimitiveType = pstMesh->pstElements()[0].m_ucPrimitiveType;
    // Going through the setters gives the copy references of its own, so either mesh can be
    // released first.
    GRO_fn_vSetMeshVertexBuffer(copy, pstMesh->m_pstVertexBuffer, pstMesh->m_uwVertexCount);
    GRO_fn_vSetMeshIndexBuffer(copy, pstMesh->m_pstIndexBuffer);
    copy->m_ucVertexDecl = pstMesh->m_ucVertexDecl;
    copy->m_ucVertexSize = pstMesh->m_ucVertexSize;
    copy->m_ulFlags = pstMesh->m_ulFlags;
    copy->m_fLead = pstMesh->m_fLead;
    GRO_fn_vSetMeshBox(copy, pstMesh->m_afBox);
    GRO_fn_vSetMeshMorphTargets(copy, pstMesh->m_pstMorphTargets);
    // The tail value is carried over only for meshes flagged as having morph targets.
    if (pstMesh->m_ulFlags & GRO_C_MeshMorphTargets) copy->m_ucTail = pstMesh->m_ucTail;
    return copy;
}

GRO_cl_Mesh* GRO_fn_pstCopyMesh(const GRO_cl_Mesh* pstMesh) {
    return GRO_fn_pstCopyMeshResized(pstMesh, pstMesh->m_ucElementCount);
}

// ---- De-indexing ----------------------------------------------------------------------------------------

bool GRO_cl_Mesh::bDeIndexVertexBuffer(GDRV_st_BufferHandle** ppstOut, GDRV_st_BufferHandle* pstVertexBuffer,
                                       GDRV_st_BufferHandle* pstIndexBuffer, uint32_t ulVertexSize) {
    // Writes one vertex per index, in index order, into a new buffer: indices 0, 1, 2, 2, 1, 3
    // turn 4 vertices into 6. The source buffers are not changed, and *ppstOut is written only on
    // success.
    const uint32_t indexCount = pstIndexBuffer ? pstIndexBuffer->m_ulCount : 0;
    // A mesh stores its vertex count in 16 bits, and after this step the index count becomes the
    // vertex count.
    if (indexCount > 65535 || !pstVertexBuffer || ulVertexSize == 0) return false;
    IDirect3DVertexBuffer9* oldBuffer = GDRV_fn_pVertexBuffer(pstVertexBuffer);
    IDirect3DIndexBuffer9* indexBuffer = GDRV_fn_pIndexBuffer(pstIndexBuffer);
    if (!oldBuffer || !indexBuffer) return false;
    // Indices beyond the vertex buffer would read past it: refused.
    const uint32_t vertexCount = pstVertexBuffer->m_ulByteSize / ulVertexSize;
    void* indexData = nullptr;
    void* oldData = nullptr;
    if (FAILED(indexBuffer->Lock(0, 0, &indexData, D3DLOCK_NOSYSLOCK))) return false;
    const auto* indices = static_cast<const uint16_t*>(indexData);
    // All indices are checked before a new buffer exists, so a refusal has only the index lock to
    // undo.
    for (uint32_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) {
            indexBuffer->Unlock();
            return false;
        }
    }
    if (FAILED(oldBuffer->Lock(0, 0, &oldData, D3DLOCK_NOSYSLOCK))) {
        indexBuffer->Unlock();
        return false;
    }
    GDRV_st_BufferHandle* fresh = GDRV_fn_pstCreateVertexBuffer(indexCount * ulVertexSize, 0);
    IDirect3DVertexBuffer9* newBuffer = GDRV_fn_pVertexBuffer(fresh);
    void* newData = nullptr;
    // From here on a failure has to undo both locks as well as the new buffer.
    if (!newBuffer || FAILED(newBuffer->Lock(0, 0, &newData, D3DLOCK_NOSYSLOCK))) {
        oldBuffer->Unlock();
        indexBuffer->Unlock();
        GDRV_fn_vReleaseVertexBuffer(fresh);
        return false;
    }
    for (uint32_t i = 0; i < indexCount; ++i)
        std::memcpy(static_cast<uint8_t*>(newData) + size_t(i) * ulVertexSize,
                    static_cast<const uint8_t*>(oldData) + size_t(indices[i]) * ulVertexSize, ulVertexSize);
    newBuffer->Unlock();
    oldBuffer->Unlock();
    indexBuffer->Unlock();
    *ppstOut = fresh;
    return true;
}

// Makes the mesh drawable without indices. Returns true at once if it has none, and false with the
// mesh unchanged if the new buffer could not be built.
bool GRO_fn_bDeIndexMesh(GRO_cl_Mesh* pstMesh) {
    if (!pstMesh->m_pstIndexBuffer) return true;
    GDRV_st_BufferHandle* fresh = nullptr;
    // Read now, because the index buffer is detached before the function ends.
    const uint32_t indexCount = pstMesh->m_pstIndexBuffer->m_ulCount;
    if (!GRO_cl_Mesh::bDeIndexVertexBuffer(&fresh, pstMesh->m_pstVertexBuffer, pstMesh->m_pstIndexBuffer,
                                           pstMesh->m_ucVertexSize))
        return false;
    GRO_fn_vSetMeshVertexBuffer(pstMesh, fresh, indexCount);
    GRO_fn_vSetMeshIndexBuffer(pstMesh, nullptr);
    // Vertex i of the new buffer came from index i, so an element's old start index is its new
    // first vertex. A triangle list of 2 primitives starting at index 6 becomes 6 vertices
    // starting at vertex 6. The start index must be copied before it is cleared.
    for (uint32_t e = 0; e < pstMesh->m_ucElementCount; ++e) {
        GRO_st_MeshElement& el = pstMesh->element(e);
        el.m_uwFirstVertex = el.m_uwStartIndex;
        el.m_uwVertexCount = static_cast<uint16_t>(GRO_fn_ulElementIndexCount(&el));
        el.m_uwStartIndex = 0;
    }
    return true;
}

// ---- Triangle records ----------------------------------------------------------------------------------

void GRO_fn_vBuildScatterTriangles(GRO_cl_Mesh* pstMesh) {
    // Builds one record per triangle of element 0, for unskinned, indexed triangle lists. Existing
    // records are kept, so a second call does nothing; after an early return the pointer is still
    // null and a later call tries again.
    GRO_st_SurfaceBlock& s = pstMesh->m_stSurface;
    if (s.m_pstTriangles || pstMesh->m_ucElementCount == 0) return;
    const GRO_st_MeshElement& first = pstMesh->pstElements()[0];
    const bool list = first.m_ucPrimitiveType == 4;
    // The count is stored before the remaining checks, so a nonzero count does not mean that
    // records exist; m_pstTriangles tells that.
    if (list) s.m_ulTriangleCount = first.m_uwPrimitiveCount;
    IDirect3DVertexBuffer9* vb = GDRV_fn_pVertexBuffer(pstMesh->m_pstVertexBuffer);
    IDirect3DIndexBuffer9* ib = GDRV_fn_pIndexBuffer(pstMesh->m_pstIndexBuffer);
    if (!vb || !ib || (pstMesh->m_ulFlags & GRO_C_MeshSkinned) || !list || s.m_ulTriangleCount == 0) return;
    const uint32_t indexCount = pstMesh->m_pstIndexBuffer->m_ulCount;
    // A vertex size of 0 is replaced by 1 to avoid dividing by zero.
    const uint32_t vertexCount = pstMesh->m_pstVertexBuffer->m_ulByteSize / (pstMesh->m_ucVertexSize ? pstMesh->m_ucVertexSize : 1);
    // A range or an index outside the buffers builds nothing.
    if (uint32_t(first.m_uwStartIndex) + 3u * s.m_ulTriangleCount > indexCount) return;
    void* vdata = nullptr;
    void* idata = nullptr;
    if (FAILED(vb->Lock(0, 0, &vdata, D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK))) return;
    if (FAILED(ib->Lock(0, 0, &idata, D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK))) {
        vb->Unlock();
        return;
    }
    GRO_fn_vSetUnpackState(pstMesh);
    const auto* indices = static_cast<const uint16_t*>(idata);
    // Checking all indices before the allocation means a bad one leaves no half-filled records
    // behind.
    for (uint32_t i = 0; i < 3u * s.m_ulTriangleCount; ++i) {
        if (indices[first.m_uwStartIndex + i] >= vertexCount) {
            ib->Unlock();
            vb->Unlock();
            return;
        }
    }
    // The literal 136 is the stride of one record and has to match the size of
    // GDRV_st_ScatterTriangle, because the block is indexed as an array of that type.
    s.m_pstTriangles = static_cast<GDRV_st_ScatterTriangle*>(MEM_fn_pvAlloc(s.m_ulTriangleCount * 136u));
    const bool compressed = pstMesh->m_ucVertexSize < 64;
    for (uint32_t t = 0; t < s.m_ulTriangleCount; ++t) {
        GDRV_st_ScatterTriangle& tri = s.m_pstTriangles[t];
        for (int k = 0; k < 3; ++k) {
            const uint8_t* v = static_cast<const uint8_t*>(vdata) +
                               size_t(indices[first.m_uwStartIndex + 3 * t + k]) * pstMesh->m_ucVertexSize;
            GRO_fn_vReadVertexPosition(v, pstMesh->m_ucVertexDecl, tri.m_aafPosition[k]);
            const uint8_t* colour;
            // Vertices below 64 bytes hold the texture coordinates as two shorts at 8 and 10 and
            // the colour at 20; full ones hold floats at 12 and 16 and the colour at 36. Skinned
            // vertices place the colour elsewhere, but they were turned away above.
            if (compressed) {
                tri.m_aafTexCoord[k][0] = GRO_fn_fTexCoord(GRO_fn_wReadShort(v + 8));
                tri.m_aafTexCoord[k][1] = GRO_fn_fTexCoord(GRO_fn_wReadShort(v + 10));
                colour = v + 20;
            } else {
                tri.m_aafTexCoord[k][0] = GRO_fn_fReadFloat(v + 12);
                tri.m_aafTexCoord[k][1] = GRO_fn_fReadFloat(v + 16);
                colour = v + 36;
            }
            // The bytes lie in memory as blue, green, red, alpha, so indices 2 and 0 are swapped
            // to get red first. The factor is 1/255: byte 255 gives 1.0 and 128 gives about 0.502.
            tri.m_aafColour[k][0] = colour[2] * 0.003921569f;
            tri.m_aafColour[k][1] = colour[1] * 0.003921569f;
            tri.m_aafColour[k][2] = colour[0] * 0.003921569f;
            tri.m_aafColour[k][3] = colour[3] * 0.003921569f;
        }
    }
    ib->Unlock();
    vb->Unlock();
}

// ---- Levels of detail -------------------------------------------------------------------------------------

namespace {

// Maps a factor to a step index by rounding. With 10 steps, 0.5 gives floor(5.5) = 5; if steps 5
// and 6 carry the 0x80 bit, the result moves on to 7. A factor of 1 gives 10 and is held at the
// last step, 9.
uint32_t meshops_ulStepAt(const GRO_st_MeshLod* lod, float fFactor) {
    if (lod->m_ulStepCount == 0) return 0;
    const uint32_t last = lod->m_ulStepCount - 1;
    float nearest = std::floor(float(lod->m_ulStepCount) * fFactor + 0.5f);
    // Written as a negated test so that a NaN also ends up as 0.
    if (!(nearest > 0.0f)) nearest = 0.0f;
    // The comparison is made in float, before the conversion, so a value too large for the integer
    // type is not converted.
    uint32_t k = nearest >= float(last) ? last : uint32_t(nearest);
    // Continuation steps belong to the same level; the walk stops at the
    // table's last step.
    while (k < last && (lod->m_pstSteps[k].m_ucElement & 0x80)) ++k;
    return k;
}

// The value of the last level whose first step is not above `step`.
uint32_t meshops_ulLevelValue(const GRO_st_MeshLod* lod, uint32_t step) {
    // Without levels the value is 0. Level 0 is assumed without looking at its first step, and the
    // early break relies on first steps in ascending order: with 0, 4 and 9, step 6 falls in level
    // 1.
    if (lod->m_ucLevelCount == 0) return 0;
    uint32_t found = 0;
    for (uint32_t l = 1; l < lod->m_ucLevelCount; ++l) {
        if (lod->m_pstLevels[l].m_ulFirstStep > step) break;
        found = l;
    }
    return lod->m_pstLevels[found].m_ulValue;
}

// Sets an element to one end of its range: the 0 fields for factor 0, the 1 fields for factor 1.
// The index e must lie within both the range table and the element list.
void meshops_vApplyRange(GRO_cl_Mesh* mesh, uint32_t e, bool atOne) {
    const GRO_st_LodRange& r = mesh->m_pstLod->m_pstRanges[e];
    GRO_st_MeshElement& el = mesh->element(e);
    el.m_uwStartIndex = atOne ? r.m_uwStart1 : r.m_uwStart0;
    el.m_uwPrimitiveCount = atOne ? r.m_uwPrimitives1 : r.m_uwPrimitives0;
}

// Visits steps from k down to `stop` (exclusive lower bound stop - 1),
// giving each element its first step met; records step + 1.
void meshops_vVisitSteps(GRO_cl_Mesh* mesh, uint32_t k, int64_t lowest, uint32_t* steps) {
    const GRO_st_MeshLod* lod = mesh->m_pstLod;
    // The two tables may differ in length; only elements present in both are handled.
    const uint32_t elements = lod->m_ucRangeCount < mesh->m_ucElementCount ? lod->m_ucRangeCount : mesh->m_ucElementCount;
    uint32_t remaining = elements;
    // Walking downwards, the first step met for an element is its highest one up to k, which
    // decides its state. The counter is signed so that it can pass below 0 and end the loop when
    // lowest is 0, and the walk stops early once all elements are served.
    for (int64_t s = k; s >= lowest && remaining; --s) {
        const GRO_st_LodStep& step = lod->m_pstSteps[s];
        // The low seven bits name the element; the top bit is the continuation mark.
        const uint32_t e = step.m_ucElement & 0x7Fu;
        if (e >= elements || steps[e]) continue;
        GRO_st_MeshElement& el = mesh->element(e);
        el.m_uwStartIndex = step.m_uwStartIndex;
        el.m_uwPrimitiveCount = step.m_uwPrimitiveCount;
        // Stored one higher, so that 0 can mean that no step was met.
        steps[e] = uint32_t(s) + 1;
        --remaining;
    }
}

// Brings the element records to the level for factor f and returns whether a change was made.
// levels is not filled on each path, for example not near factor 0, so callers should initialise
// it.
bool meshops_bSelect(GRO_cl_Mesh* mesh, float f, uint32_t* levels) {
    GRO_st_MeshLod* lod = mesh->m_pstLod;
    if (!lod) return false;
    const uint32_t elements = lod->m_ucRangeCount < mesh->m_ucElementCount ? lod->m_ucRangeCount : mesh->m_ucElementCount;
    // An unchanged factor leaves the records as they are and only reports the stored levels.
    if (f == lod->m_fCurrentFactor) {
        if (f > 0.0f)
            for (uint32_t e = 0; e < elements; ++e) levels[e] = lod->m_pstRanges[e].m_ulCurrentLevel;
        return false;
    }
    // Close to either end the ranges hold the exact start and count, so the step table is not
    // needed.
    if (f < 0.0001f) {
        for (uint32_t e = 0; e < elements; ++e) {
            meshops_vApplyRange(mesh, e, false);
            lod->m_pstRanges[e].m_ulCurrentLevel = 0;
        }
    } else if (f > 0.9999f) {
        for (uint32_t e = 0; e < elements; ++e) {
            meshops_vApplyRange(mesh, e, true);
            levels[e] = lod->m_pstRanges[e].m_ulCurrentLevel = lod->m_pstRanges[e].m_ulLevel1;
        }
    } else if (lod->m_ulStepCount) {
        const uint32_t k = meshops_ulStepAt(lod, f);
        uint32_t steps[255] = {};
        // Going down, steps above k must be undone, so the walk covers the whole table from k to
        // 0. Elements without a step in that part return to the start of their range and level 0.
        if (f <= lod->m_fCurrentFactor) {
            meshops_vVisitSteps(mesh, k, 0, steps);
            for (uint32_t e = 0; e < elements; ++e) {
                if (!steps[e]) {
                    meshops_vApplyRange(mesh, e, false);
                    levels[e] = lod->m_pstRanges[e].m_ulCurrentLevel = 0;
                } else {
                    levels[e] = lod->m_pstRanges[e].m_ulCurrentLevel = meshops_ulLevelValue(lod, steps[e] - 1);
                }
            }
        } else {
            // A negative stored factor means the records match no known state; they are first set
            // to the 0 end so that the upward walk has a defined start.
            if (lod->m_fCurrentFactor < 0.0f) {
                for (uint32_t e = 0; e < elements; ++e) meshops_vApplyRange(mesh, e, false);
                lod->m_fCurrentFactor = 0.0f;
            }
            // Going up visits just the steps after the old one: from step 3 to step 7 it walks 7,
            // 6, 5, 4. An element without a step there keeps its range and its level.
            const uint32_t k0 = meshops_ulStepAt(lod, lod->m_fCurrentFactor);
            meshops_vVisitSteps(mesh, k, int64_t(k0) + 1, steps);
            for (uint32_t e = 0; e < elements; ++e) {
                if (!steps[e]) levels[e] = lod->m_pstRanges[e].m_ulCurrentLevel;
                else levels[e] = lod->m_pstRanges[e].m_ulCurrentLevel = meshops_ulLevelValue(lod, steps[e] - 1);
            }
        }
    }
    // Stored last, because the branches above compare against the previous factor.
    lod->m_fCurrentFactor = f;
    return true;
}

}  // namespace

// Selects without blending; pulLevels needs room for one value per element that also has a range.
void GRO_fn_vSelectMeshLod(GRO_cl_Mesh* pstMesh, float fFactor, uint32_t* pulLevels) {
    meshops_bSelect(pstMesh, fFactor, pulLevels);
}

// Selects the levels as GRO_fn_vSelectMeshLod does, and also returns a blend weight and, per
// element, the start index to blend with. A weight of 0 means no blending.
float GRO_fn_fSelectMeshLodBlend(GRO_cl_Mesh* pstMesh, float fFactor, uint32_t* pulLevels, uint16_t* puwBlendStarts) {
    GRO_st_MeshLod* lod = pstMesh->m_pstLod;
    if (!lod) return 0.0f;
    const uint32_t elements = lod->m_ucRangeCount < pstMesh->m_ucElementCount ? lod->m_ucRangeCount : pstMesh->m_ucElementCount;
    // The same factor again is answered from the values stored by the last call; at factor 0 or
    // below the arrays are left untouched.
    if (fFactor == lod->m_fCurrentFactor) {
        if (fFactor > 0.0f)
            for (uint32_t e = 0; e < elements; ++e) {
                pulLevels[e] = lod->m_pstRanges[e].m_ulCurrentLevel;
                puwBlendStarts[e] = lod->m_pstRanges[e].m_uwBlendStart;
            }
        return lod->m_fBlendWeight;
    }
    // At the two ends, or without steps or levels, there is nothing to blend: the weight is 0 and
    // puwBlendStarts is not written.
    if (fFactor < 0.0001f || fFactor > 0.9999f || lod->m_ulStepCount == 0 || lod->m_ucLevelCount == 0) {
        meshops_bSelect(pstMesh, fFactor, pulLevels);
        lod->m_fBlendWeight = 0.0f;
        return 0.0f;
    }
    // 0xFFFF marks an element that takes no part in the blend.
    for (uint32_t e = 0; e < elements; ++e) puwBlendStarts[e] = 0xFFFF;
    // Has to run before the levels are compared below, since it fills pulLevels.
    meshops_bSelect(pstMesh, fFactor, pulLevels);
    const uint32_t k = meshops_ulStepAt(lod, fFactor);
    uint32_t level = 0;
    for (uint32_t l = 1; l < lod->m_ucLevelCount; ++l) {
        if (lod->m_pstLevels[l].m_ulFirstStep > k) break;
        level = l;
    }
    const uint32_t firstStep = lod->m_pstLevels[level].m_ulFirstStep;
    // A level ends where the next one starts; the last level ends with the step table.
    const uint32_t end = level + 1 < lod->m_ucLevelCount ? lod->m_pstLevels[level + 1].m_ulFirstStep : lod->m_ulStepCount;
    const float s = float(k - firstStep + 1);
    const float L = float(end > firstStep ? end - firstStep : 0);
    const float ratio = s / (L + 1.0f);
    // The weight falls along a parabola as k moves through its level, staying between 0.15 and 1.
    // For a level of steps 4 to 8 and k = 6: s = 3, L = 5, ratio 0.5, weight 0.75 * 0.85 + 0.15 =
    // 0.7875. The + 1 in the divisor keeps the ratio below 1 at the last step.
    const float w = (1.0f - ratio * ratio) * 0.85f + 0.15f;
    uint32_t highest = 0;
    for (uint32_t e = 0; e < elements; ++e)
        if (pulLevels[e] > highest) highest = pulLevels[e];
    // The first level carrying the highest value is taken; if none carries it, level 0 stands.
    uint32_t highestLevel = 0;
    for (uint32_t l = 0; l < lod->m_ucLevelCount; ++l)
        if (lod->m_pstLevels[l].m_ulValue == highest) {
            highestLevel = l;
            break;
        }
    // 0xFFFE is a temporary mark for elements at the highest level whose start is still to be
    // found.
    for (uint32_t e = 0; e < elements; ++e)
        if (pulLevels[e] == highest) puwBlendStarts[e] = 0xFFFE;
    // Runs upwards, so each marked element takes its earliest step within the level. Writing the
    // start replaces the mark, which keeps later steps from overwriting it; an element without
    // such a step keeps 0xFFFE.
    for (uint32_t st = lod->m_pstLevels[highestLevel].m_ulFirstStep; st <= k && st < lod->m_ulStepCount; ++st) {
        const uint32_t e = lod->m_pstSteps[st].m_ucElement & 0x7Fu;
        if (e < elements && puwBlendStarts[e] == 0xFFFE) puwBlendStarts[e] = lod->m_pstSteps[st].m_uwStartIndex;
    }
    lod->m_fBlendWeight = w;
    // Kept per range so that a repeated call with the same factor can hand out the same starts.
    if (w > 0.0f)
        for (uint32_t e = 0; e < elements; ++e) lod->m_pstRanges[e].m_uwBlendStart = puwBlendStarts[e];
    return w;
}

// ---- Index counts and draws --------------------------------------------------------------------------------

uint32_t GRO_fn_ulIndexCountOf(uint8_t ucPrimitiveType, uint32_t ulPrimitiveCount) {
    // The cases are the Direct3D primitive types: points, line list, line strip, triangle list,
    // triangle strip. Four triangles need 12 indices as a list but 6 as a strip. Other types, fans
    // included, give 0.
    switch (ucPrimitiveType) {
        case 1: return ulPrimitiveCount;
        case 2: return 2 * ulPrimitiveCount;
        case 3: return ulPrimitiveCount + 1;
        case 4: return 3 * ulPrimitiveCount;
        case 5: return ulPrimitiveCount + 2;
        default: return 0;
    }
}

uint32_t GRO_fn_ulElementIndexCount(const GRO_st_MeshElement* pstElement) {
    return GRO_fn_ulIndexCountOf(pstElement->m_ucPrimitiveType, pstElement->m_uwPrimitiveCount);
}

// Tells how many indices the start moves for each further primitive: 1 in a strip, since
// neighbours share vertices, but 3 in a triangle list. Unlisted types count as 3 here, while
// GRO_fn_ulIndexCountOf gives them 0.
uint32_t GRO_fn_ulIndicesPerPrimitive(const GRO_st_MeshElement* pstElement) {
    switch (pstElement->m_ucPrimitiveType) {
        case 1: case 3: case 5: return 1;
        case 2: return 2;
        default: return 3;
    }
}

namespace {
// Null while there is no driver, in which case the draw functions do nothing.
IDirect3DDevice9* meshops_pDevice() { return GDRV_g_pstDriver ? GDRV_g_pstDriver->m_pstDevice : nullptr; }
}  // namespace

// For meshes without indices; the range comes from the first vertex and the primitive count, and
// the start index is not used.
void GRO_fn_vDrawElement(const GRO_st_MeshElement* pstElement) {
    if (IDirect3DDevice9* device = meshops_pDevice())
        device->DrawPrimitive(D3DPRIMITIVETYPE(pstElement->m_ucPrimitiveType), pstElement->m_uwFirstVertex,
                              pstElement->m_uwPrimitiveCount);
}

// The base vertex is 0, so indices count from the start of the vertex buffer. The first vertex and
// vertex count only tell Direct3D which vertices may be used; they do not shift the indices, which
// is why merging has to rewrite them.
void GRO_fn_vDrawIndexedElement(const GRO_st_MeshElement* pstElement) {
    if (IDirect3DDevice9* device = meshops_pDevice())
        device->DrawIndexedPrimitive(D3DPRIMITIVETYPE(pstElement->m_ucPrimitiveType), 0, pstElement->m_uwFirstVertex,
                                     pstElement->m_uwVertexCount, pstElement->m_uwStartIndex,
                                     pstElement->m_uwPrimitiveCount);
}

// Draws part of an element. ulStartIndex counts from the start of the index buffer, not from the
// element's own start, and the indices used must stay within the element's vertex range, which is
// passed on unchanged.
void GRO_fn_vDrawIndexedElementRange(const GRO_st_MeshElement* pstElement, uint32_t ulStartIndex,
                                     uint32_t ulPrimitiveCount) {
    if (IDirect3DDevice9* device = meshops_pDevice())
        device->DrawIndexedPrimitive(D3DPRIMITIVETYPE(pstElement->m_ucPrimitiveType), 0, pstElement->m_uwFirstVertex,
                                     pstElement->m_uwVertexCount, ulStartIndex, ulPrimitiveCount);
}
