#pragma once
// Meshes: one vertex buffer, one index buffer and a list of elements, each a
// range of indices drawn with one primitive type and one material slot.
// Loaded from bigfile records of type 13928; model elements, text models,
// static groups and the scene renderer hold them by reference.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"

struct GDRV_st_ScatterTriangle;

struct GDRV_st_BufferHandle;
struct MATH_st_Matrix;

constexpr uint16_t GRO_C_MeshType = 13928;

// Mesh flags.
constexpr uint32_t GRO_C_MeshSkinned = 0x1u;
constexpr uint32_t GRO_C_MeshCurrentLayout = 0x2u;
constexpr uint32_t GRO_C_MeshCompressed = 0x4u;
constexpr uint32_t GRO_C_MeshNoVertices = 0x8u;
constexpr uint32_t GRO_C_MeshMorphTargets = 0x20u;
constexpr uint32_t GRO_C_MeshSecondColour = 0x100u;
constexpr uint32_t GRO_C_MeshLodData = 0x10000u;
constexpr uint32_t GRO_C_MeshSkipBlock28 = 0x20000u;
constexpr uint32_t GRO_C_MeshSkipField16 = 0x100000u;
constexpr uint32_t GRO_C_MeshSurface = 0x200000u;
constexpr uint32_t GRO_C_MeshPacked = 0x80000000u;

// Reference count, length, then the characters (no terminator).
struct GRO_st_ElementName {
    uint8_t m_ucRefCount;
    uint8_t m_ucLength;
    char m_acChars[1];
};

struct GRO_st_MeshElement {
    uint16_t m_uwFirstVertex;
    uint16_t m_uwVertexCount;
    uint16_t m_uwStartIndex;     // for non-indexed drawing, the first vertex
    uint16_t m_uwPrimitiveCount;
    uint8_t m_ucPrimitiveType;   // D3DPRIMITIVETYPE 1 to 5
    uint8_t m_ucMaterialSlot;
    GRO_st_ElementName* m_pstName;
};

struct GRO_st_LodStep {
    uint16_t m_uwStartIndex;
    uint16_t m_uwPrimitiveCount;
    uint8_t m_ucElement;   // bit 7: another step of the same level follows
    uint8_t m_ucPad;
};
struct GRO_st_LodLevel {
    uint32_t m_ulFirstStep;
    uint32_t m_ulValue;
};
struct GRO_st_LodRange {
    uint16_t m_uwStart0, m_uwPrimitives0;   // at factor 0
    uint16_t m_uwStart1, m_uwPrimitives1;   // at factor 1
    uint32_t m_ulLevel1;
    uint32_t m_ulCurrentLevel;
    uint16_t m_uwBlendStart;
};
struct GRO_st_MeshLod {
    GRO_st_LodStep* m_pstSteps;
    GRO_st_LodLevel* m_pstLevels;
    GRO_st_LodRange* m_pstRanges;
    uint32_t m_ulStepCount;
    uint8_t m_ucLevelCount;
    uint8_t m_ucRangeCount;
    float m_fCurrentFactor;   // -1: no level applied yet
    float m_fBlendWeight;
};


struct GRO_st_SurfaceBlock {
    uint32_t m_ulValue;         // low 24 bits
    float m_afParams[7];        // two rates, two sizes, three further parameters
    uint32_t m_ulTriangleCount;
    void* m_pvLinked;           // a resource loaded by key, or null
    GDRV_st_ScatterTriangle* m_pstTriangles;   // the scatter draw samples them
};

// One target of a morph-target set: its key and where its float triples
// start in the set's buffer.
struct GRO_st_MorphTarget {
    uint32_t m_ulKey;      // 0xFFFFFFFF until loaded
    uint32_t m_ulOffset;   // target i at i x vertex count x 12
};
// The morph targets of a mesh: per target, vertex count float triples one
// after the other in one static vertex buffer (bound with a stride of 12).
struct GRO_st_MorphTargetSet {
    uint16_t m_uwRefCount;
    uint16_t m_uwVertexCount;
    uint8_t m_ucTargetCount;
    GDRV_st_BufferHandle* m_pstBuffer;   // one reference; null for an empty set
    GRO_st_MorphTarget m_astTargets[1];  // m_ucTargetCount entries (the block is sized for them)
};

class GRO_cl_Mesh {
public:
    uint16_t m_uwRefCount;
    uint8_t m_ucElementCount;
    uint8_t m_ucTail;
    uint32_t m_ulFlags;
    float m_afBox[6];
    float m_fLead;
    GDRV_st_BufferHandle* m_pstVertexBuffer;
    GDRV_st_BufferHandle* m_pstIndexBuffer;
    GRO_st_MorphTargetSet* m_pstMorphTargets;
    uint8_t m_ucVertexDecl;
    uint8_t m_ucVertexSize;
    uint16_t m_uwVertexCount;
    GRO_st_MeshLod* m_pstLod;
    GRO_st_SurfaceBlock m_stSurface;

    // The element entries follow the head in the same block.
    GRO_st_MeshElement* pstElements() { return reinterpret_cast<GRO_st_MeshElement*>(this + 1); }
    const GRO_st_MeshElement* pstElements() const {
        return reinterpret_cast<const GRO_st_MeshElement*>(this + 1);
    }
    GRO_st_MeshElement& element(uint32_t i) { return pstElements()[i]; }

    // A non-indexed copy of a vertex buffer through its index buffer; false
    // above 65535 indices, on an index beyond the vertex buffer or a failed lock.
    static bool bDeIndexVertexBuffer(GDRV_st_BufferHandle** ppstOut, GDRV_st_BufferHandle* pstVertexBuffer,
                                     GDRV_st_BufferHandle* pstIndexBuffer, uint32_t ulVertexSize);
};
static_assert(sizeof(GRO_cl_Mesh) % alignof(GRO_st_MeshElement) == 0, "elements follow the head");

// ---- Record ------------------------------------------------------------------------------------
GRO_cl_Mesh* GRO_fn_pstCreateMesh(uint32_t ulElementCount);
void GRO_fn_vInitMesh(GRO_cl_Mesh* pstMesh, uint32_t ulElementCount);
void GRO_fn_vReleaseMesh(GRO_cl_Mesh* pstMesh);
void GRO_fn_vReleaseMeshElements(GRO_cl_Mesh* pstMesh);
void GRO_fn_vRelocateMesh(GRO_cl_Mesh* pstMesh);
inline void GRO_fn_vAddMeshRef(GRO_cl_Mesh* pstMesh) { ++pstMesh->m_uwRefCount; }

GRO_st_MeshLod* GRO_fn_pstNewMeshLod();
void GRO_fn_vFreeMeshLod(GRO_st_MeshLod* pstLod);
void GRO_fn_vSetMeshLod(GRO_cl_Mesh* pstMesh, GRO_st_MeshLod* pstLod);
void GRO_fn_vRelocateMeshLod(GRO_st_MeshLod* pstLod);
inline bool GRO_fn_bMeshIsSkinned(const GRO_cl_Mesh* pstMesh) { return pstMesh->m_ulFlags & GRO_C_MeshSkinned; }
inline uint8_t GRO_fn_ucMeshVertexSize(const GRO_cl_Mesh* pstMesh) { return pstMesh->m_ucVertexSize; }
inline GRO_st_MeshLod* GRO_fn_pstMeshLod(GRO_cl_Mesh* pstMesh) { return pstMesh->m_pstLod; }

// Element names.
GRO_st_ElementName* GRO_fn_pstNewElementName(const char* pcChars, uint32_t ulLength);
void GRO_fn_vAddElementNameRef(GRO_st_ElementName* pstName);
void GRO_fn_vFreeElementName(GRO_st_ElementName* pstName);   // one reference; freed at 0
void GRO_fn_vSetElementName(GRO_st_MeshElement* pstElement, GRO_st_ElementName* pstName);
void GRO_fn_vCopyMeshElement(GRO_st_MeshElement* pstTarget, const GRO_st_MeshElement* pstSource);
void GRO_fn_vClearMeshElement(GRO_st_MeshElement* pstElement);
void GRO_fn_vResetMeshElement(GRO_st_MeshElement* pstElement);
void GRO_fn_vSwapMeshElements(GRO_st_MeshElement* pstA, GRO_st_MeshElement* pstB);
void GRO_fn_vSetMeshBox(GRO_cl_Mesh* pstMesh, const float* pfBox);

// Morph-target sets. Creation makes the buffer of N x V x 12 bytes (one
// reference; none when empty) and the targets with key 0xFFFFFFFF and their
// offsets; the set's own count is 0. Release: count - 1, at 0 the buffer is
// released and the set freed. Relocation translates the buffer reference.
GRO_st_MorphTargetSet* GRO_fn_pstCreateMorphTargetSet(uint8_t ucTargetCount, uint16_t uwVertexCount);
void GRO_fn_vReleaseMorphTargetSet(GRO_st_MorphTargetSet* pstSet);
void GRO_fn_vRelocateMorphTargetSet(GRO_st_MorphTargetSet* pstSet);

// ---- Loader ---------------------------------------------------------------------------------------
// The loader bound to type 13928.
void* GRO_fn_lLoadMeshEntry(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Reads a whole record (element count on) from a body and its key list. The
// record is walked and checked before anything is created: null, with a
// message on the error channel and nothing allocated, when it does not hold
// together.
GRO_cl_Mesh* GRO_fn_pstReadMesh(const uint8_t* pucBody, size_t ulBodySize, const uint32_t* pulKeys,
                                uint32_t ulKeyCount);
// Reads a morph-target set from bytes (8-bit target count N, 16-bit vertex
// count V, then per target a key and V float triples) into a new set with one
// reference; *pulUsed is what it took. Targets that run past the bytes refuse
// the set: a message, null, nothing left allocated and nothing used. A
// target whose range cannot be locked is left unwritten, its bytes consumed.
GRO_st_MorphTargetSet* GRO_fn_pstReadMorphTargetSet(const uint8_t* pucData, size_t ulSize, size_t* pulUsed);
// The same at the loader's data cursor, which moves past what was read.
GRO_st_MorphTargetSet* GRO_fn_pstLoadMorphTargetSet();

// ---- Vertex formats --------------------------------------------------------------------------------
void GRO_fn_vSetUnpackState(const GRO_cl_Mesh* pstMesh);
void GRO_fn_vSetPositionUnpackConstants(const GRO_cl_Mesh* pstMesh);
void GRO_fn_vSelectMeshFormat(GRO_cl_Mesh* pstMesh);
// Replaces a compressed mesh's vertices by 64-byte float ones.
void GRO_fn_vDecompressMeshVertices(GRO_cl_Mesh* pstMesh);
// The position of vertex i of a locked buffer of this declaration.
void GRO_fn_vReadVertexPosition(const uint8_t* pucVertex, uint8_t ucDeclaration, float* pfOut);

// ---- Operations -----------------------------------------------------------------------------------
void GRO_fn_vSetMeshFlags(GRO_cl_Mesh* pstMesh, uint32_t ulFlags);
uint32_t GRO_fn_ulMeshIndexCount(const GRO_cl_Mesh* pstMesh);
uint8_t GRO_fn_ucMeshVertexDecl(const GRO_cl_Mesh* pstMesh);
uint8_t GRO_fn_ucCountMaterialSlots(const GRO_cl_Mesh* pstMesh);
void GRO_fn_vNewMeshVertexBuffer(uint32_t ulByteSize, GDRV_st_BufferHandle** ppstOut);
void GRO_fn_vNewMeshIndexBuffer(uint32_t ulIndexCount, GDRV_st_BufferHandle** ppstOut);
void GRO_fn_vSetMeshVertexBuffer(GRO_cl_Mesh* pstMesh, GDRV_st_BufferHandle* pstHandle, uint32_t ulVertexCount);
void GRO_fn_vSetMeshIndexBuffer(GRO_cl_Mesh* pstMesh, GDRV_st_BufferHandle* pstHandle);
void GRO_fn_vSetMeshMorphTargets(GRO_cl_Mesh* pstMesh, GRO_st_MorphTargetSet* pstSet);
void GRO_fn_vReleaseMeshMorphTargets(GRO_cl_Mesh* pstMesh);
bool GRO_fn_bLockMeshVertices(GRO_cl_Mesh* pstMesh, uint32_t ulVertexCount, void** ppvOut);
void GRO_fn_vUnlockMeshVertices(GRO_cl_Mesh* pstMesh);
bool GRO_fn_bLockMeshIndices(GRO_cl_Mesh* pstMesh, void** ppvOut);
void GRO_fn_vUnlockMeshIndices(GRO_cl_Mesh* pstMesh);
void GRO_fn_vComputeMeshBox(GRO_cl_Mesh* pstMesh, float* pfBox);
void GRO_fn_vUpdateMeshBox(GRO_cl_Mesh* pstMesh);
GRO_cl_Mesh* GRO_fn_pstCopyMesh(const GRO_cl_Mesh* pstMesh);
GRO_cl_Mesh* GRO_fn_pstCopyMeshResized(const GRO_cl_Mesh* pstMesh, uint32_t ulElementCount);
bool GRO_fn_bDeIndexMesh(GRO_cl_Mesh* pstMesh);
// The triangles of the first element (a triangle list, not skinned) as the
// scatter draw samples them: positions in object space, vertex colours / 255
// and first texture coordinates; their count and block go to the mesh's
// scatter fields. Nothing when the mesh has them already; the block stays
// null when the buffers cannot be read or an index lies outside them.
void GRO_fn_vBuildScatterTriangles(GRO_cl_Mesh* pstMesh);
void GRO_fn_vSelectMeshLod(GRO_cl_Mesh* pstMesh, float fFactor, uint32_t* pulLevels);
float GRO_fn_fSelectMeshLodBlend(GRO_cl_Mesh* pstMesh, float fFactor, uint32_t* pulLevels, uint16_t* puwBlendStarts);
uint32_t GRO_fn_ulElementIndexCount(const GRO_st_MeshElement* pstElement);
uint32_t GRO_fn_ulIndicesPerPrimitive(const GRO_st_MeshElement* pstElement);
uint32_t GRO_fn_ulIndexCountOf(uint8_t ucPrimitiveType, uint32_t ulPrimitiveCount);
void GRO_fn_vDrawElement(const GRO_st_MeshElement* pstElement);
void GRO_fn_vDrawIndexedElement(const GRO_st_MeshElement* pstElement);
void GRO_fn_vDrawIndexedElementRange(const GRO_st_MeshElement* pstElement, uint32_t ulStartIndex,
                                     uint32_t ulPrimitiveCount);

// ---- Merging --------------------------------------------------------------------------------------
struct GRO_st_MergeRequest {
    int32_t m_lInstanceCount;
    float m_afCentre[3];      // written: the average of the instances' translations
    int32_t m_lByteSize;      // written: vertex bytes, plus two per index
    uint8_t m_ucModeFlags;    // bit 0: regroup elements by material
    uint8_t m_ucMaterialCount;
};
constexpr uint8_t GRO_C_MergeByMaterial = 0x1;

struct GRO_st_MergeInstance {
    GRO_cl_Mesh* m_pstMesh;
    const MATH_st_Matrix* m_pstMatrix;      // rows: axes, then the translation
    const uint8_t* m_pucMaterialMap;        // output element of each material slot
    GDRV_st_BufferHandle* m_pstColourStream;   // one 32-bit colour per vertex, or null
    uint32_t m_ulColourOffset;
};

// The merged mesh (reference count 0), or null when merging is refused.
// pfScratch holds 3 floats per merged vertex (used for compressed meshes).
GRO_cl_Mesh* GRO_fn_pstMergeMeshes(GRO_st_MergeRequest* pstRequest, const GRO_st_MergeInstance* pstInstances,
                                   float* pfScratch);

// The rest of the module's face.
#include "engine/rendering/models/mesh/detail/GRO_VertexCodec.h"
