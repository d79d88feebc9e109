/*
 * Builds, shares, moves and frees the heap data of a mesh: its element records with their names,
 * level-of-detail block, morph targets, vertex and index buffers and surface triangles. A mesh
 * starts zeroed with a reference count of 0, and the release functions free a counted block once
 * its count is 1 or less, otherwise they only take one off. Relocation walks the same ownership
 * tree as release, updating each pointer before stepping into what it points to. The last part
 * turns compressed vertices into a 64-byte float layout, which depends on the mesh's box, flags,
 * declaration and vertex size agreeing with the buffer's contents.
 */
#include "engine/rendering/models/mesh/GRO_Mesh.h"

#include <cstring>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/mesh/detail/GRO_VertexCodec.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"

// ---- Element names --------------------------------------------------------------------------------

GRO_st_ElementName* GRO_fn_pstNewElementName(const char* pcChars, uint32_t ulLength) {
    // An empty name is represented by null, which the other name functions accept. Longer names
    // are cut to 255 characters because the length is kept in one byte: 300 characters are stored
    // as 255.
    if (ulLength == 0) return nullptr;
    if (ulLength > 255) ulLength = 255;
    // The two extra bytes hold the count and the length. No terminating zero is stored, so readers
    // must go by the length.
    auto* name = static_cast<GRO_st_ElementName*>(MEM_fn_pvAlloc(ulLength + 2));
    name->m_ucRefCount = 0;
    name->m_ucLength = static_cast<uint8_t>(ulLength);
    std::memcpy(name->m_acChars, pcChars, ulLength);
    return name;
}

void GRO_fn_vAddElementNameRef(GRO_st_ElementName* pstName) {
    if (pstName) ++pstName->m_ucRefCount;
}

// Gives up one reference. A count of 0 (a name never attached) and a count of 1 (the last holder)
// both free the block, so the pointer must not be used afterwards unless another reference is
// held.
void GRO_fn_vFreeElementName(GRO_st_ElementName* pstName) {
    if (!pstName) return;
    if (pstName->m_ucRefCount > 1) {
        --pstName->m_ucRefCount;
        return;
    }
    MEM_fn_vFree(pstName);
}

// Moves the element's reference from its old name to the new one; null removes the name. The old
// pointer is read and released here, so the element must already be initialised.
void GRO_fn_vSetElementName(GRO_st_MeshElement* pstElement, GRO_st_ElementName* pstName) {
    if (pstElement->m_pstName == pstName) return;
    GRO_fn_vAddElementNameRef(pstName);
    GRO_fn_vFreeElementName(pstElement->m_pstName);
    pstElement->m_pstName = pstName;
}

// The two elements end up sharing one name block, with a reference each. A plain structure copy
// would leave that second reference uncounted and lose the target's old name.
void GRO_fn_vCopyMeshElement(GRO_st_MeshElement* pstTarget, const GRO_st_MeshElement* pstSource) {
    pstTarget->m_uwFirstVertex = pstSource->m_uwFirstVertex;
    pstTarget->m_uwVertexCount = pstSource->m_uwVertexCount;
    pstTarget->m_uwStartIndex = pstSource->m_uwStartIndex;
    pstTarget->m_uwPrimitiveCount = pstSource->m_uwPrimitiveCount;
    pstTarget->m_ucPrimitiveType = pstSource->m_ucPrimitiveType;
    pstTarget->m_ucMaterialSlot = pstSource->m_ucMaterialSlot;
    GRO_fn_vSetElementName(pstTarget, pstSource->m_pstName);
}

// Primitive count, primitive type and material slot keep their values; GRO_fn_vResetMeshElement
// sets those too.
void GRO_fn_vClearMeshElement(GRO_st_MeshElement* pstElement) {
    GRO_fn_vFreeElementName(pstElement->m_pstName);
    pstElement->m_pstName = nullptr;
    pstElement->m_uwFirstVertex = 0;
    pstElement->m_uwVertexCount = 0;
    pstElement->m_uwStartIndex = 0;
}

void GRO_fn_vResetMeshElement(GRO_st_MeshElement* pstElement) {
    GRO_fn_vClearMeshElement(pstElement);
    pstElement->m_uwPrimitiveCount = 0;
    pstElement->m_ucPrimitiveType = 4;
    pstElement->m_ucMaterialSlot = 0;
}

void GRO_fn_vSwapMeshElements(GRO_st_MeshElement* pstA, GRO_st_MeshElement* pstB) {
    // The name pointers travel with the structures, so each name still has the same number of
    // holders and no count changes.
    const GRO_st_MeshElement keep = *pstA;
    *pstA = *pstB;
    *pstB = keep;
}

// Copies six floats. Compressed positions are unpacked with this box, so it must be the one they
// were packed with.
void GRO_fn_vSetMeshBox(GRO_cl_Mesh* pstMesh, const float* pfBox) { std::memcpy(pstMesh->m_afBox, pfBox, 24); }

// ---- Record -------------------------------------------------------------------------------------------

void GRO_fn_vInitMesh(GRO_cl_Mesh* pstMesh, uint32_t ulElementCount) {
    pstMesh->m_ucElementCount = static_cast<uint8_t>(ulElementCount);
    pstMesh->m_ucTail = 255;
    for (uint32_t i = 0; i < ulElementCount; ++i) GRO_fn_vResetMeshElement(&pstMesh->element(i));
    GRO_st_SurfaceBlock& s = pstMesh->m_stSurface;
    s.m_ulValue = 0;
    const float defaults[7] = {0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.0f};
    std::memcpy(s.m_afParams, defaults, sizeof defaults);
    s.m_ulTriangleCount = 0;
    s.m_pvLinked = nullptr;
    s.m_pstTriangles = nullptr;
    pstMesh->m_pstLod = nullptr;
    pstMesh->m_uwRefCount = 0;
}

GRO_cl_Mesh* GRO_fn_pstCreateMesh(uint32_t ulElementCount) {
    // A larger request is cut rather than refused, so a caller asking for 300 elements gets 255
    // and must go by the mesh's own count.
    if (ulElementCount > 255) ulElementCount = 255;
    const uint32_t bytes = uint32_t(sizeof(GRO_cl_Mesh) + ulElementCount * sizeof(GRO_st_MeshElement));
    auto* mesh = static_cast<GRO_cl_Mesh*>(MEM_fn_pvAlloc(bytes));
    std::memset(static_cast<void*>(mesh), 0, bytes);
    GRO_fn_vInitMesh(mesh, ulElementCount);
    return mesh;
}

GRO_st_MeshLod* GRO_fn_pstNewMeshLod() {
    auto* lod = static_cast<GRO_st_MeshLod*>(MEM_fn_pvAlloc(sizeof(GRO_st_MeshLod)));
    std::memset(lod, 0, sizeof *lod);
    lod->m_fCurrentFactor = -1.0f;
    return lod;
}

// The counts, not the pointers, decide which arrays are freed. A count must therefore be non-zero
// exactly when its array has been allocated, as the zeroed block from GRO_fn_pstNewMeshLod starts
// out.
void GRO_fn_vFreeMeshLod(GRO_st_MeshLod* pstLod) {
    if (!pstLod) return;
    if (pstLod->m_ulStepCount) MEM_fn_vFree(pstLod->m_pstSteps);
    if (pstLod->m_ucLevelCount) MEM_fn_vFree(pstLod->m_pstLevels);
    if (pstLod->m_ucRangeCount) MEM_fn_vFree(pstLod->m_pstRanges);
    MEM_fn_vFree(pstLod);
}

// The mesh takes ownership, without a reference count, so one block must not be given to two
// meshes. Setting the block it already has returns early, as it would otherwise be freed and then
// kept.
void GRO_fn_vSetMeshLod(GRO_cl_Mesh* pstMesh, GRO_st_MeshLod* pstLod) {
    if (pstMesh->m_pstLod == pstLod) return;
    GRO_fn_vFreeMeshLod(pstMesh->m_pstLod);
    pstMesh->m_pstLod = pstLod;
}

// ---- Morph targets ------------------------------------------------------------------------------------

GRO_st_MorphTargetSet* GRO_fn_pstCreateMorphTargetSet(uint8_t ucTargetCount, uint16_t uwVertexCount) {
    // Room for at least one target is allocated even when the count is 0.
    const size_t targets = ucTargetCount ? ucTargetCount : 1;
    const size_t bytes = offsetof(GRO_st_MorphTargetSet, m_astTargets) + sizeof(GRO_st_MorphTarget) * targets;
    auto* set = static_cast<GRO_st_MorphTargetSet*>(MEM_fn_pvAlloc(uint32_t(bytes)));
    std::memset(static_cast<void*>(set), 0, bytes);
    set->m_ucTargetCount = ucTargetCount;
    set->m_uwVertexCount = uwVertexCount;
    const uint32_t targetBytes = uint32_t(uwVertexCount) * 12u;
    // All targets share one vertex buffer, one after another at 12 bytes a vertex; the second
    // value is the target's byte offset. With 100 vertices a target takes 1200 bytes, so target 2
    // starts at 2400. The largest case, 255 targets of 65535 vertices, still fits 32 bits.
    for (uint32_t t = 0; t < ucTargetCount; ++t) set->m_astTargets[t] = {0xFFFFFFFFu, t * targetBytes};
    // With no targets or no vertices there is no buffer, and the pointer stays null from the
    // clearing above.
    if (const uint32_t bufferBytes = ucTargetCount * targetBytes) {
        set->m_pstBuffer = GDRV_fn_pstCreateVertexBuffer(bufferBytes, 0);
        GDRV_fn_vAddBufferRef(set->m_pstBuffer);
    }
    return set;
}

void GRO_fn_vReleaseMorphTargetSet(GRO_st_MorphTargetSet* pstSet) {
    if (!pstSet) return;
    if (pstSet->m_uwRefCount > 1) {
        --pstSet->m_uwRefCount;
        return;
    }
    GDRV_fn_vReleaseVertexBuffer(pstSet->m_pstBuffer);
    MEM_fn_vFree(pstSet);
}

void GRO_fn_vRelocateMorphTargetSet(GRO_st_MorphTargetSet* pstSet) {
    if (!pstSet || !MEM_fn_bBeginRelocation(pstSet)) return;
    GDRV_fn_vRelocateBufferRef(&pstSet->m_pstBuffer);
}

// ---- Release and relocation ----------------------------------------------------------------------------

void GRO_fn_vReleaseMeshElements(GRO_cl_Mesh* pstMesh) {
    for (uint32_t i = pstMesh->m_ucElementCount; i-- > 0;) GRO_fn_vClearMeshElement(&pstMesh->element(i));
    GDRV_fn_vReleaseVertexBuffer(pstMesh->m_pstVertexBuffer);
    pstMesh->m_pstVertexBuffer = nullptr;
    GDRV_fn_vReleaseIndexBuffer(pstMesh->m_pstIndexBuffer);
    pstMesh->m_pstIndexBuffer = nullptr;
    GRO_fn_vReleaseMorphTargetSet(pstMesh->m_pstMorphTargets);
    pstMesh->m_pstMorphTargets = nullptr;
    GRO_fn_vFreeMeshLod(pstMesh->m_pstLod);
    pstMesh->m_pstLod = nullptr;
    if (pstMesh->m_stSurface.m_pstTriangles) MEM_fn_vFree(pstMesh->m_stSurface.m_pstTriangles);
    pstMesh->m_stSurface.m_pstTriangles = nullptr;
}

void GRO_fn_vReleaseMesh(GRO_cl_Mesh* pstMesh) {
    if (!pstMesh) return;
    if (pstMesh->m_uwRefCount > 1) {
        --pstMesh->m_uwRefCount;
        return;
    }
    GRO_fn_vReleaseMeshElements(pstMesh);
    // The loader must drop the address before the block is freed, since the allocator may later
    // give the same address to something else.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pstMesh, BIG_g_pstReader);
    MEM_fn_vFree(pstMesh);
}

void GRO_fn_vRelocateMeshLod(GRO_st_MeshLod* pstLod) {
    if (!pstLod || !MEM_fn_bBeginRelocation(pstLod)) return;
    MEM_fn_vRelocate(pstLod->m_pstSteps);
    MEM_fn_vRelocate(pstLod->m_pstLevels);
    MEM_fn_vRelocate(pstLod->m_pstRanges);
    if (MEM_fn_bShouldFollow(pstLod->m_pstSteps)) MEM_fn_bBeginRelocation(pstLod->m_pstSteps);
    if (MEM_fn_bShouldFollow(pstLod->m_pstLevels)) MEM_fn_bBeginRelocation(pstLod->m_pstLevels);
    if (MEM_fn_bShouldFollow(pstLod->m_pstRanges)) MEM_fn_bBeginRelocation(pstLod->m_pstRanges);
}

void GRO_fn_vRelocateMesh(GRO_cl_Mesh* pstMesh) {
    // Nothing below is touched unless MEM_fn_bBeginRelocation accepts the mesh block.
    if (!pstMesh || !MEM_fn_bBeginRelocation(pstMesh)) return;
    GDRV_fn_vRelocateBufferRef(&pstMesh->m_pstVertexBuffer);
    GDRV_fn_vRelocateBufferRef(&pstMesh->m_pstIndexBuffer);
    MEM_fn_vRelocate(pstMesh->m_pstMorphTargets);
    if (MEM_fn_bShouldFollow(pstMesh->m_pstMorphTargets)) GRO_fn_vRelocateMorphTargetSet(pstMesh->m_pstMorphTargets);
    MEM_fn_vRelocate(pstMesh->m_pstLod);
    if (MEM_fn_bShouldFollow(pstMesh->m_pstLod)) GRO_fn_vRelocateMeshLod(pstMesh->m_pstLod);
    for (uint32_t i = 0; i < pstMesh->m_ucElementCount; ++i) {
        // A reference to the field itself, so that the relocation acts on the element's pointer
        // and not on a local copy.
        GRO_st_ElementName*& name = pstMesh->element(i).m_pstName;
        MEM_fn_vRelocate(name);
        if (MEM_fn_bShouldFollow(name)) MEM_fn_bBeginRelocation(name);
    }
    MEM_fn_vRelocate(pstMesh->m_stSurface.m_pstTriangles);
    if (MEM_fn_bShouldFollow(pstMesh->m_stSurface.m_pstTriangles))
        MEM_fn_bBeginRelocation(pstMesh->m_stSurface.m_pstTriangles);
}

// ---- Vertex formats -----------------------------------------------------------------------------------

void GRO_fn_vSetUnpackState(const GRO_cl_Mesh* pstMesh) { GRO_fn_vSetUnpackStateFromBox(pstMesh->m_afBox); }

void GRO_fn_vSetPositionUnpackConstants(const GRO_cl_Mesh* pstMesh) {
    GDRV_fn_vSetPositionUnpackConstants(pstMesh->m_afBox, pstMesh->m_ucVertexSize);
}

// Declaration and vertex size are derived from the flags, so this must run again whenever a flag
// that affects the layout changes.
void GRO_fn_vSelectMeshFormat(GRO_cl_Mesh* pstMesh) {
    GDRV_fn_vSelectVertexFormat(pstMesh->m_ulFlags, &pstMesh->m_ucVertexDecl, &pstMesh->m_ucVertexSize);
}

// The listed declarations store a packed position; the others start with three plain floats. For
// the packed ones the unpack state must have been set from the mesh's box first.
void GRO_fn_vReadVertexPosition(const uint8_t* pucVertex, uint8_t ucDeclaration, float* pfOut) {
    switch (ucDeclaration) {
        case 4: case 8: case 18: case 24: case 37: case 43: {
            GRD_st_PositionCompressed p;
            GRO_fn_vReadPosition(pucVertex, &p);
            GRO_fn_vDecodePosition(&p, pfOut);
            return;
        }
        default:
            for (int i = 0; i < 3; ++i) pfOut[i] = GRO_fn_fReadFloat(pucVertex + 4 * i);
    }
}

// Replaces the vertex buffer by an uncompressed one. If there are no vertices or a lock fails, the
// mesh keeps its old buffer, flags and format.
void GRO_fn_vDecompressMeshVertices(GRO_cl_Mesh* pstMesh) {
    if (!(pstMesh->m_ulFlags & GRO_C_MeshCompressed) || !pstMesh->m_pstVertexBuffer) return;
    GRO_fn_vSetUnpackState(pstMesh);
    const uint32_t count = pstMesh->m_uwVertexCount;
    // Size and declaration describe the old layout and are needed for reading it;
    // GRO_fn_vSelectMeshFormat overwrites both fields at the end.
    const uint32_t oldSize = pstMesh->m_ucVertexSize;
    const uint8_t decl = pstMesh->m_ucVertexDecl;
    GDRV_st_BufferHandle* fresh = GDRV_fn_pstCreateVertexBuffer(count * 64u, 2);
    IDirect3DVertexBuffer9* target = GDRV_fn_pVertexBuffer(fresh);
    IDirect3DVertexBuffer9* source = GDRV_fn_pVertexBuffer(pstMesh->m_pstVertexBuffer);
    void* out = nullptr;
    void* in = nullptr;
    if (count == 0 || !target || !source || FAILED(target->Lock(0, 0, &out, D3DLOCK_NOSYSLOCK))) {
        GDRV_fn_vReleaseVertexBuffer(fresh);
        return;
    }
    if (FAILED(source->Lock(0, 0, &in, D3DLOCK_NOSYSLOCK))) {
        target->Unlock();
        GDRV_fn_vReleaseVertexBuffer(fresh);
        return;
    }
    const bool skinned = pstMesh->m_ulFlags & GRO_C_MeshSkinned;
    // Skinning takes precedence: a mesh with both flags is read as skinned.
    const bool second = !skinned && (pstMesh->m_ulFlags & GRO_C_MeshSecondColour);
    // In 40-byte vertices the normal and tangent are four shorts each, at 24 and 32; otherwise
    // each is one packed word, at 24 and 28.
    const bool wide = oldSize == 40;
    for (uint32_t v = 0; v < count; ++v) {
        const uint8_t* src = static_cast<const uint8_t*>(in) + v * oldSize;
        uint8_t* dst = static_cast<uint8_t*>(out) + v * 64u;
        // Clears the bytes a layout leaves unwritten: 24 to 27 and 60 to 63 when skinned, 32 to 35
        // with a second colour.
        std::memset(dst, 0, 64);
        float p[3];
        GRO_fn_vReadVertexPosition(src, decl, p);
        float n[3], t[3];
        if (wide) {
            GRO_fn_vReadShort4N(src + 24, n);
            GRO_fn_vReadShort4N(src + 32, t);
        } else {
            GRO_fn_vDecodeDec3N(GRO_fn_ulReadWord(src + 24), n);
            GRO_fn_vDecodeDec3N(GRO_fn_ulReadWord(src + 28), t);
        }
        for (int i = 0; i < 3; ++i) GRO_fn_vWriteFloat(dst + 4 * i, p[i]);
        // The normal is followed directly by the tangent, 12 bytes each. From 40 they fill the
        // vertex to byte 63; the skinned layout starts them at 36 and ends at 59.
        uint32_t normalAt = 40;
        if (skinned) {
            GRO_fn_vWriteFloat(dst + 12, GRO_fn_fTexCoord(GRO_fn_wReadShort(src + 8)));
            GRO_fn_vWriteFloat(dst + 16, GRO_fn_fTexCoord(GRO_fn_wReadShort(src + 10)));
            std::memcpy(dst + 20, src + 12, 4);
            std::memcpy(dst + 28, src + 16, 8);
            normalAt = 36;
        } else {
            // The second-colour layout keeps its colour in the third pair's place.
            const int pairs = second ? 2 : 3;
            for (int k = 0; k < pairs; ++k) {
                // Pair k moves from 4 bytes of shorts to 8 bytes of floats: pair 2 is read at 16
                // and 18 and written at 28 and 32.
                GRO_fn_vWriteFloat(dst + 12 + 8 * k, GRO_fn_fTexCoord(GRO_fn_wReadShort(src + 8 + 4 * k)));
                GRO_fn_vWriteFloat(dst + 16 + 8 * k, GRO_fn_fTexCoord(GRO_fn_wReadShort(src + 10 + 4 * k)));
            }
            if (second) std::memcpy(dst + 28, src + 16, 4);
            std::memcpy(dst + 36, src + 20, 4);
        }
        for (int i = 0; i < 3; ++i) {
            GRO_fn_vWriteFloat(dst + normalAt + 4 * i, n[i]);
            GRO_fn_vWriteFloat(dst + normalAt + 12 + 4 * i, t[i]);
        }
    }
    source->Unlock();
    target->Unlock();
    GDRV_fn_vAddBufferRef(fresh);
    GDRV_fn_vReleaseVertexBuffer(pstMesh->m_pstVertexBuffer);
    pstMesh->m_pstVertexBuffer = fresh;
    // The flag must be cleared before the format is selected, because the selection reads it. It
    // also makes a second call return at once.
    pstMesh->m_ulFlags &= ~GRO_C_MeshCompressed;
    GRO_fn_vSelectMeshFormat(pstMesh);
}
