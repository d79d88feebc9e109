/*
 * Chooses the vertex layout of a mesh, builds the matching Direct3D 9 declarations and sends the
 * constant that unpacks compressed positions. The mesh flags and the driver's DEC3N capability
 * select a declaration index and a vertex size. That index is also the slot in the driver's
 * declaration table, so the selection, the element tables and GDRV_C_MeshDeclarations have to
 * agree on the same numbers.
 */
#include "engine/GraphicDRiVer/GDRV/GDRV_MeshFormats.h"

#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Resources.h"
#include "platform/d3d9/d3d9.h"

bool GDRV_fn_bSupportsDec3N() {
    // Without a driver the answer is false, and the selection then gives compressed meshes SHORT4N
    // normals.
    return GDRV_g_pstDriver && (GDRV_g_pstDriver->m_ulCapabilities & GDRV_C_CapDeclDec3N);
}

bool GDRV_fn_bSupportsCompressedVertices() {
    return GDRV_g_pstDriver && (GDRV_g_pstDriver->m_ulCapabilities & GDRV_C_CapAlwaysSet);
}

// The base picks the family and the step moves within it: no step for uncompressed, one for DEC3N,
// two for SHORT4N. A skinned compressed mesh without DEC3N gets 31 + 2 x 6 = 43 and 40 bytes.
void GDRV_fn_vSelectVertexFormatFor(uint32_t ulMeshFlags, bool bDec3N, uint8_t* pucDeclaration,
                                    uint8_t* pucVertexSize) {
    // Plain 0, 4, 8; second colour 12, 18, 24; skinned 31, 37, 43 (the
    // skinned layouts have no second colour).
    uint8_t base = 0;
    // Skinning is tested first, so a mesh with both flags loses its second colour rather than its
    // bone weights.
    if (ulMeshFlags & GDRV_C_MeshSkinned) base = 31;
    else if (ulMeshFlags & GDRV_C_MeshSecondColour) base = 12;
    const uint8_t step = base == 31 ? 6 : (base == 12 ? 6 : 4);
    if (!(ulMeshFlags & GDRV_C_MeshCompressed)) {
        *pucDeclaration = base;
        *pucVertexSize = 64;
    } else if (bDec3N) {
        *pucDeclaration = static_cast<uint8_t>(base + step);
        *pucVertexSize = 32;
    } else {
        *pucDeclaration = static_cast<uint8_t>(base + 2 * step);
        *pucVertexSize = 40;
    }
}

void GDRV_fn_vSelectVertexFormat(uint32_t ulMeshFlags, uint8_t* pucDeclaration, uint8_t* pucVertexSize) {
    GDRV_fn_vSelectVertexFormatFor(ulMeshFlags, GDRV_fn_bSupportsDec3N(), pucDeclaration, pucVertexSize);
}

namespace {
// Fills in stream 0 and the default method, which the layouts here share. D3DDECL_END() has to
// close each table, since Direct3D looks for that end mark and is given no count.
constexpr D3DVERTEXELEMENT9 meshfmt_El(WORD offset, BYTE type, BYTE usage, BYTE index = 0) {
    return D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
}
// Uncompressed: three float texture coordinates, and the tangent ends at byte 52 + 12 = 64, the
// vertex size.
constexpr D3DVERTEXELEMENT9 meshfmt_k0[] = {
    meshfmt_El(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),  meshfmt_El(12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0),
    meshfmt_El(20, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1), meshfmt_El(28, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 2),
    meshfmt_El(36, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0), meshfmt_El(40, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
    meshfmt_El(52, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT),   D3DDECL_END()};
// Compressed with DEC3N: normal and tangent take 4 bytes each, so the vertex ends at 28 + 4 = 32.
// The SHORT4 position depends on the constant set by GDRV_fn_vSetPositionUnpackConstants.
constexpr D3DVERTEXELEMENT9 meshfmt_k4[] = {
    meshfmt_El(0, D3DDECLTYPE_SHORT4, D3DDECLUSAGE_POSITION),  meshfmt_El(8, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_TEXCOORD, 0),
    meshfmt_El(12, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_TEXCOORD, 1), meshfmt_El(16, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_TEXCOORD, 2),
    meshfmt_El(20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0), meshfmt_El(24, D3DDECLTYPE_DEC3N, D3DDECLUSAGE_NORMAL),
    meshfmt_El(28, D3DDECLTYPE_DEC3N, D3DDECLUSAGE_TANGENT),    D3DDECL_END()};
// The first 24 bytes are those of layout 4; normal and tangent as SHORT4N take 8 bytes each, which
// gives 40.
constexpr D3DVERTEXELEMENT9 meshfmt_k8[] = {
    meshfmt_El(0, D3DDECLTYPE_SHORT4, D3DDECLUSAGE_POSITION),  meshfmt_El(8, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_TEXCOORD, 0),
    meshfmt_El(12, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_TEXCOORD, 1), meshfmt_El(16, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_TEXCOORD, 2),
    meshfmt_El(20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0), meshfmt_El(24, D3DDECLTYPE_SHORT4N, D3DDECLUSAGE_NORMAL),
    meshfmt_El(32, D3DDECLTYPE_SHORT4N, D3DDECLUSAGE_TANGENT),  D3DDECL_END()};
// COLOR1 stands at byte 28, where layout 0 has its third texture coordinate, and bytes 32 to 35
// are not read. The later offsets thereby stay those of layout 0.
constexpr D3DVERTEXELEMENT9 meshfmt_k12[] = {
    meshfmt_El(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),  meshfmt_El(12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0),
    meshfmt_El(20, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1), meshfmt_El(28, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1),
    meshfmt_El(36, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0), meshfmt_El(40, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
    meshfmt_El(52, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT),   D3DDECL_END()};
// Layout 4 with COLOR1 in place of the third texture coordinate; both take 4 bytes, so no offset
// moves.
constexpr D3DVERTEXELEMENT9 meshfmt_k18[] = {
    meshfmt_El(0, D3DDECLTYPE_SHORT4, D3DDECLUSAGE_POSITION),  meshfmt_El(8, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_TEXCOORD, 0),
    meshfmt_El(12, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_TEXCOORD, 1), meshfmt_El(16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1),
    meshfmt_El(20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0), meshfmt_El(24, D3DDECLTYPE_DEC3N, D3DDECLUSAGE_NORMAL),
    meshfmt_El(28, D3DDECLTYPE_DEC3N, D3DDECLUSAGE_TANGENT),    D3DDECL_END()};
// Layout 8 with the same exchange, again 40 bytes.
constexpr D3DVERTEXELEMENT9 meshfmt_k24[] = {
    meshfmt_El(0, D3DDECLTYPE_SHORT4, D3DDECLUSAGE_POSITION),  meshfmt_El(8, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_TEXCOORD, 0),
    meshfmt_El(12, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_TEXCOORD, 1), meshfmt_El(16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1),
    meshfmt_El(20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0), meshfmt_El(24, D3DDECLTYPE_SHORT4N, D3DDECLUSAGE_NORMAL),
    meshfmt_El(32, D3DDECLTYPE_SHORT4N, D3DDECLUSAGE_TANGENT),  D3DDECL_END()};
// Skinned, uncompressed: one texture coordinate, four weights packed in a D3DCOLOR and four bone
// indices. The elements end at byte 60 while the selected vertex size is 64, so the stride must
// come from the selection and not from this table.
constexpr D3DVERTEXELEMENT9 meshfmt_k31[] = {
    meshfmt_El(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),    meshfmt_El(12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0),
    meshfmt_El(20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0),   meshfmt_El(28, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDWEIGHT),
    meshfmt_El(32, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES), meshfmt_El(36, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
    meshfmt_El(48, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT),     D3DDECL_END()};
// Colour, weights and indices fill bytes 12 to 23, so normal and tangent stand where layout 4 has
// them and the size is again 32.
constexpr D3DVERTEXELEMENT9 meshfmt_k37[] = {
    meshfmt_El(0, D3DDECLTYPE_SHORT4, D3DDECLUSAGE_POSITION),    meshfmt_El(8, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_TEXCOORD, 0),
    meshfmt_El(12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0),   meshfmt_El(16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDWEIGHT),
    meshfmt_El(20, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES), meshfmt_El(24, D3DDECLTYPE_DEC3N, D3DDECLUSAGE_NORMAL),
    meshfmt_El(28, D3DDECLTYPE_DEC3N, D3DDECLUSAGE_TANGENT),      D3DDECL_END()};
// Layout 37 up to byte 24, then 8 bytes each for normal and tangent, 40 in all.
constexpr D3DVERTEXELEMENT9 meshfmt_k43[] = {
    meshfmt_El(0, D3DDECLTYPE_SHORT4, D3DDECLUSAGE_POSITION),    meshfmt_El(8, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_TEXCOORD, 0),
    meshfmt_El(12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0),   meshfmt_El(16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDWEIGHT),
    meshfmt_El(20, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES), meshfmt_El(24, D3DDECLTYPE_SHORT4N, D3DDECLUSAGE_NORMAL),
    meshfmt_El(32, D3DDECLTYPE_SHORT4N, D3DDECLUSAGE_TANGENT),    D3DDECL_END()};
}  // namespace

const D3DVERTEXELEMENT9* GDRV_fn_pstMeshDeclarationElements(uint8_t ucIndex) {
    switch (ucIndex) {
        case 0: return meshfmt_k0;
        case 4: return meshfmt_k4;
        case 8: return meshfmt_k8;
        case 12: return meshfmt_k12;
        case 18: return meshfmt_k18;
        case 24: return meshfmt_k24;
        case 31: return meshfmt_k31;
        case 37: return meshfmt_k37;
        case 43: return meshfmt_k43;
        default: return nullptr;
    }
}

void GDRV_fn_vCreateMeshDeclarations() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    // A table that is too small is grown before the loop fills the mesh slots; a larger one is
    // left as it is.
    if (driver->m_uwVertexDeclarationCount < GDRV_C_VertexDeclarationCount)
        GDRV_fn_vResizeVertexDeclarationTable(GDRV_C_VertexDeclarationCount);
    for (uint8_t index : GDRV_C_MeshDeclarations)
        GDRV_fn_vCreateVertexDeclarationAt(index, GDRV_fn_pstMeshDeclarationElements(index));
}

void GDRV_fn_vSetPositionUnpackConstants(const float* pfBox, uint8_t ucVertexSize) {
    // Vertices of 64 bytes carry float positions and need no unpacking.
    if (ucVertexSize >= 64 || !GDRV_g_pstDriver || !GDRV_g_pstDriver->m_pstDevice) return;
    float largest = 0.0f;
    float value[4];
    for (int i = 0; i < 3; ++i) {
        // pfBox holds the minimum corner, then the maximum. The box (0, 0, 0) to (4, 2, 2) gives
        // the centre (2, 1, 1) and the largest side 4.
        value[i] = (pfBox[i] + pfBox[i + 3]) * 0.5f;
        if (pfBox[i + 3] - pfBox[i] > largest) largest = pfBox[i + 3] - pfBox[i];
    }
    // One scale serves the three axes, so packed positions must have been scaled by the longest
    // side too, not by each axis's own.
    value[3] = largest * GDRV_C_PositionUnpackFactor;
    GDRV_g_pstDriver->m_pstDevice->SetVertexShaderConstantF(GDRV_C_PositionUnpackRegister, value, 1);
}
