#pragma once
// The impact-mark manager's records: the marks that shots, blows and blasts
// leave on the surfaces of game objects, their polygons, the types of mark
// grouped by texture, the projections left to the "Impact manager" task and
// the two dynamic vertex buffers the marks are written into each frame.
// One manager exists while the rendering layer runs. This file holds the
// records, creation and destruction, the device-loss handling of the
// buffers and the queries of the draw; what reads visuals, objects and
// physics (types, taking records, removals, placement, the vertex pass)
// lives in the impact module above (engine/game/impacts).
#include <cstdint>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/foundation/base/BAS.h"

struct GFX_st_Visual;
struct MAT_cl_Texture;
struct OBJ_cl_GameObject;

// The vertex of the impact buffers (48 bytes, the stride the draw hands the
// device). Colour bytes: 0-7 shade (bump-mapped types), 8-15 second shade,
// 16-23 the vertex's base opacity, 24-31 the alpha the vertex pass writes.
struct IMP_st_ImpactVertex {
    float m_afPosition[3];
    uint32_t m_ulColor;
    float m_fU, m_fV;
    float m_afTangent[3];
    float m_afBinormal[3];
};
static_assert(sizeof(IMP_st_ImpactVertex) == 48, "the stride of the impact buffers");

constexpr int32_t IMP_k_PolygonQuad = 0;       // the four corners
constexpr int32_t IMP_k_PolygonTriangle = 1;   // the first three
struct IMP_st_ImpactPolygon {
    IMP_st_ImpactVertex m_astVertices[4];
    int32_t m_lShape;
    int32_t m_lPrev;   // -1 none
    int32_t m_lNext;   // -1 none; the free list's link in a free polygon
};

// Impact flag bits.
constexpr uint8_t IMP_k_ImpactLocal = 0x01;   // polygons in the owner's local space
constexpr uint8_t IMP_k_ImpactArea = 0x02;    // made by the area adder
struct IMP_st_Impact {
    GFX_st_Visual* m_pstOwner;   // null when the record is free
    uint32_t m_ulKey;
    int32_t m_lType;
    float m_fLife;               // -1 when free
    int32_t m_lPrev;             // in the owner's chain; -1 for the first
    int32_t m_lNext;             // -1 for the last; the next free record in a free one
    int32_t m_lFirstPolygon;     // -1 none
    void* m_pvShape;             // the physics body the mark follows, or null
    uint8_t m_ucFlags;
    uint8_t m_ucTag;
    // The vertices its polygons take in a buffer (6 a quad, 3 a triangle),
    // kept with the polygons: the vertex pass places a mark without
    // reading them.
    uint32_t m_ulVertices;
};

// Type flag bits.
constexpr uint8_t IMP_k_TypeNoCulling = 0x02;
constexpr uint8_t IMP_k_TypeQuarter = 0x04;
struct IMP_st_ImpactType {
    int32_t m_lLeader;                   // its group's first type (itself for a leader)
    MAT_cl_Texture* m_pstTexture;        // leader only, one reference
    MAT_cl_Texture* m_pstSecondTexture;  // leader only, one reference; selects the bump-mapped draw
    float m_fSize;
    float m_fTwist;
    float m_fLifetime;
    float m_fFadeTime;
    float m_fInvFadeTime;
    uint32_t m_aulVertexCount[2];        // the group's vertices in buffer 0 and 1 (leader only)
    uint32_t m_ulLive;                   // the group's live impacts (leader only)
    uint8_t m_ucFlags;
    uint8_t m_ucBlend;                   // 0 darkens, else adds light
    uint8_t m_ucShadeShift;              // 3
};

// The types that share both textures.
struct IMP_st_ImpactTypeGroup {
    int32_t m_lLeader;
    uint16_t m_uwFirst;   // in m_stGroupTypes
    uint16_t m_uwCount;
};

// A cut of a mark on a moving object, left to the "Impact manager" task.
struct IMP_st_PendingProjection {
    OBJ_cl_GameObject* m_poObject;
    uint32_t m_ulImpact;
    uint32_t m_ulTriangle;
    uint8_t m_ucElement;
    uint8_t m_ucShape;
    uint8_t m_ucOutsideMask;   // bit k: corner k outside the hit triangle
};

constexpr uint32_t IMP_k_MaxLiveImpacts = 500;
constexpr uint32_t IMP_k_MaxCandidates = 500;
constexpr uint32_t IMP_k_BufferVertices = 2000;
constexpr uint32_t IMP_k_BufferBytes = IMP_k_BufferVertices * sizeof(IMP_st_ImpactVertex);   // 96000
constexpr float IMP_k_MaxLoad = 3.0f;

struct IMP_st_ImpactManager {
    BAS_st_Array<IMP_st_ImpactTypeGroup> m_stGroups;
    BAS_st_Array<uint32_t> m_stGroupTypes;
    BAS_st_Array<IMP_st_ImpactType> m_stTypes;
    BAS_st_Array<IMP_st_Impact> m_stImpacts;
    BAS_st_Array<IMP_st_ImpactPolygon> m_stPolygons;
    BAS_st_Array<IMP_st_PendingProjection> m_stPending;
    int32_t m_alCandidates[IMP_k_MaxCandidates];
    int32_t m_lChainSlot;      // always 0
    int32_t m_lFreePolygon;    // -1 none
    int32_t m_lFreeImpact;     // -1 none
    uint32_t m_ulBuffer;       // the buffer the next vertex pass writes
    GDRV_st_BufferHandle m_astVertexBuffers[2];
    void* m_pvLocked;
    uint32_t m_ulWritten;
    uint32_t m_ulKeyCounter;   // the last key handed out
    uint32_t m_ulLiveEnd;      // one past the highest index that may be live
    uint32_t m_ulLive;
    float m_fLoad;             // smoothed, 0 to 3
    uint8_t m_bFrozen;         // set: the vertex pass does nothing
};

extern IMP_st_ImpactManager* IMP_g_pstManager;

// A new manager (the caller stores it in IMP_g_pstManager) with its buffers
// and the device-reset callbacks registered.
IMP_st_ImpactManager* IMP_fn_pstCreateManager();
// Unregisters the callbacks, frees everything and clears IMP_g_pstManager
// when it still names the manager. Null does nothing.
void IMP_fn_vDestroyManager(IMP_st_ImpactManager* pstManager);
void IMP_fn_vInitManager(IMP_st_ImpactManager* pstManager);
void IMP_fn_vFreeManagerArrays(IMP_st_ImpactManager* pstManager);
// Device loss releases both buffers; the reset makes them again. Marks and
// types are kept. The reset callbacks' form: the manager, unused.
void IMP_fn_vOnDeviceLost(void* pvManager, void* pvUnused);
void IMP_fn_vOnDeviceReset(void* pvManager, void* pvUnused);
// ---- Type records -------------------------------------------------------------------------
// A type with these values, in no group (leader -1), without textures or
// counts: shade shift 3, 1 / fade time, flag bit 2 for the quarter flag.
void IMP_fn_vInitImpactType(IMP_st_ImpactType* pstType, float fSize, float fTwist, float fLifetime, float fFadeTime,
                            uint8_t ucBlend, uint8_t ucQuarter);
// A type record of its own, outside the manager's table, filled as above.
IMP_st_ImpactType* IMP_fn_pstNewImpactType(float fSize, float fTwist, float fLifetime, float fFadeTime, uint8_t ucBlend,
                                           uint8_t ucQuarter);
// Releases both textures and frees the record. Null does nothing.
void IMP_fn_vDeleteImpactType(IMP_st_ImpactType* pstType);
// Releases both textures (one reference each) and forgets them.
void IMP_fn_vReleaseImpactTypeTextures(IMP_st_ImpactType* pstType);
// Relocation step of a type record: its two texture pointers.
void IMP_fn_vRelocateImpactType(IMP_st_ImpactType* pstType);

// Releases every type's textures and forgets types and groups. Live
// impacts keep their type indices (callers remove them first).
void IMP_fn_vClearImpactTypes(IMP_st_ImpactManager* pstManager);

// ---- The draw's queries -------------------------------------------------------------------
uint32_t IMP_fn_ulGetTypeCount(const IMP_st_ImpactManager* pstManager);
MAT_cl_Texture* IMP_fn_pstGetTypeTexture(const IMP_st_ImpactManager* pstManager, uint32_t ulType);
MAT_cl_Texture* IMP_fn_pstGetTypeSecondTexture(const IMP_st_ImpactManager* pstManager, uint32_t ulType);
// The buffer the last completed vertex pass wrote (the one m_ulBuffer does not name).
GDRV_st_BufferHandle* IMP_fn_pstGetDrawBuffer(IMP_st_ImpactManager* pstManager);
// The type's vertices in the draw buffer / 3.
uint32_t IMP_fn_ulGetTypeTriangleCount(const IMP_st_ImpactManager* pstManager, uint32_t ulType);
void IMP_fn_vFlipBuffers(IMP_st_ImpactManager* pstManager);
void IMP_fn_vSetFrozen(IMP_st_ImpactManager* pstManager, uint8_t ucValue);
void IMP_fn_vClearPendingProjections(IMP_st_ImpactManager* pstManager);
// Relocation step of the manager's arrays (the owners are relocated by the
// impact module's step, which reads visuals).
void IMP_fn_vRelocateManagerArrays(IMP_st_ImpactManager* pstManager);
