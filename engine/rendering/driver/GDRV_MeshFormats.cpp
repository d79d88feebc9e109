/*
 * Picks the vertex declaration and vertex size for a mesh from its flags and the device
 * capabilities, and uploads the constants for unpacking compressed positions. The vertex size
 * links the two steps, since sizes below 64 mean compressed vertices.
 */
#include "engine/rendering/driver/detail/GDRV_MeshFormats.h"

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "platform/d3d9/d3d9_api.h"

// Without a driver this is false, so compressed meshes get the 40-byte layout.
bool GDRV_fn_bSupportsDec3N() {
    return GDRV_g_pstDriver && (GDRV_fn_ulLoadCapabilities(GDRV_g_pstDriver) & GDRV_C_CapDeclDec3N);
}

bool GDRV_fn_bSupportsCompressedVertices() {
    return GDRV_g_pstDriver && (GDRV_fn_ulLoadCapabilities(GDRV_g_pstDriver) & GDRV_C_CapAlwaysSet);
}

void GDRV_fn_vSelectVertexFormatFor(uint32_t ulMeshFlags, bool bDec3N, uint8_t* pucDeclaration,
                                    uint8_t* pucVertexSize) {
    // Plain 0, 4, 8; second colour 12, 18, 24; skinned 31, 37, 43 (the
    // skinned layouts have no second colour).
    uint8_t base = 0;
    if (ulMeshFlags & GDRV_C_MeshSkinned) base = 31;
    else if (ulMeshFlags & GDRV_C_MeshSecondColour) base = 12;
    // Distance between the three variants of a family. A skinned, compressed mesh without Dec3N
    // gets 31 + 2 x 6 = 43 and 40 bytes.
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

void GDRV_fn_vSetPositionUnpackConstants(const float* pfBox, uint8_t ucVertexSize) {
    if (ucVertexSize >= 64 || !GDRV_g_pstDriver || !GDRV_g_pstDriver->m_pstDevice) return;
    float largest = 0.0f;
    float value[4];
    for (int i = 0; i < 3; ++i) {
        value[i] = (pfBox[i] + pfBox[i + 3]) * 0.5f;
        // The box holds three minimums, then three maximums. From (0, 0, 0) to (2, 8, 4) the
        // centre is (1, 4, 2) and the largest side 8, which scales all axes alike.
        if (pfBox[i + 3] - pfBox[i] > largest) largest = pfBox[i + 3] - pfBox[i];
    }
    value[3] = largest * GDRV_C_PositionUnpackFactor;
    GDRV_g_pstDriver->m_pstDevice->SetVertexShaderConstantF(GDRV_C_PositionUnpackRegister, value, 1);
}
