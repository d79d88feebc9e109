#pragma once
// The impact module: what the manager's records (PAR/effects) cannot do from
// below the visuals, objects and physics. Types looked up by material,
// records taken and removed through the owners' chains, marks placed on the
// collision triangles of the hit object (cut back along the triangle edges
// they overhang), the deferred cuts of the "Impact manager" task and the
// per-frame vertex pass of "Special FX". No operation takes a lock: the
// frame schedule keeps the AI task and "Impact manager" before the vertex
// pass and the Draw task after it.
#include <cstdint>

#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/foundation/math/MATH.h"

struct GFX_st_Visual;
struct MAT_st_Material;
struct OBJ_cl_GameObject;
struct PHY_st_RaycastHit;

// What the module needs of the world above it. The program fills the table
// at start-up (engine/program/exe) and clears it at shutdown; without the entry the
// area adder finds no object. Fields declared once as X(T, return type,
// field, parameters).
#define IMP_SERVICES(X, T)                                                                                            \
    /* The objects of the current world whose boxes overlap the box: at most                                          \
       one, written to *ppoOut (null when none). */                                                                   \
    X(T, void, m_pfnQueryObjectsInBox,                                                                                \
      (const MATH_st_Vector* pstMin, const MATH_st_Vector* pstMax, OBJ_cl_GameObject** ppoOut))

struct IMP_st_Services {
#define IMP_SERVICE_FIELD(T, type, field, params) type(*field) params;
    IMP_SERVICES(IMP_SERVICE_FIELD, IMP_st_Services)
#undef IMP_SERVICE_FIELD
};
extern IMP_st_Services IMP_g_stServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const IMP_st_Services IMP_k_stDefaultServices;

// ---- Types --------------------------------------------------------------------------------
// The index of the type equal to the request, made when there is none (in
// the group of the material's two textures); -1 without a manager.
int32_t IMP_fn_lGetImpactType(IMP_st_ImpactManager* pstManager, MAT_st_Material* pstMaterial, float fSize,
                              float fTwist, float fLifetime, float fFadeTime, uint8_t ucBlend, uint8_t ucQuarter);

// ---- Records ------------------------------------------------------------------------------
// A record linked at the front of the owner's chain, live with the type's
// lifetime; its index.
int32_t IMP_fn_lAllocImpact(IMP_st_ImpactManager* pstManager, GFX_st_Visual* pstOwner, int32_t lType, bool bNewKey,
                            uint8_t ucTag);
// A polygon linked at the front of the impact's list.
IMP_st_ImpactPolygon* IMP_fn_pstAllocPolygon(IMP_st_ImpactManager* pstManager, int32_t lImpact, int32_t lShape);

// ---- Removals -----------------------------------------------------------------------------
// One record; nothing when it is free or out of range. Its pending
// projections go with it.
void IMP_fn_vRemoveImpact(IMP_st_ImpactManager* pstManager, int32_t lIndex);
void IMP_fn_vRemoveImpactIfTag(IMP_st_ImpactManager* pstManager, int32_t lIndex, uint8_t ucTag);
// With 500 live: the first non-area mark on an owner not seen for five
// frames, else the least life left (the lowest index of equal lives).
void IMP_fn_vRemoveOldestImpact(IMP_st_ImpactManager* pstManager);
void IMP_fn_vRemoveImpactsByKey(IMP_st_ImpactManager* pstManager, uint32_t ulKey);
void IMP_fn_vRemoveAllImpacts(IMP_st_ImpactManager* pstManager);
// The chain operations of IMP_g_pstManager, given the chain head a visual
// holds (an impact index); nothing for a negative head or without a manager.
void IMP_fn_vRemoveImpactChain(int32_t lHead);
void IMP_fn_vRemoveImpactsOfKind(int32_t lHead, uint8_t ucTag);
void IMP_fn_vRemoveImpactByKey(int32_t lHead, uint32_t ulKey);
// Only when the first impact of the chain with the key has the tag.
void IMP_fn_vRemoveImpactByKeyAndKind(int32_t lHead, uint32_t ulKey, uint8_t ucTag);
// The rendering layer's reset: every impact, the pending queue, the types.
void IMP_fn_vResetManager(IMP_st_ImpactManager* pstManager);
// The relocation step: the arrays and each live impact's owner.
void IMP_fn_vRelocateManager(IMP_st_ImpactManager* pstManager);

// ---- Placement ----------------------------------------------------------------------------
// A square mark at the ray hit; its key, 0 when none was made. pstUp, when
// given, fixes (and scales) the mark's axes.
uint32_t IMP_fn_ulAddImpactAtHit(IMP_st_ImpactManager* pstManager, const PHY_st_RaycastHit* pstHit, int32_t lType,
                                 uint8_t ucTag, const MATH_st_Vector* pstUp);
// A mark projected from the source onto the facing triangles of the objects
// around the point; the key of the last queried object's impact, 0 when it
// got none.
uint32_t IMP_fn_ulAddProjectedImpact(IMP_st_ImpactManager* pstManager, const MATH_st_Vector* pstPoint,
                                     const MATH_st_Vector* pstSource, int32_t lType, uint8_t ucTag,
                                     const MATH_st_Vector* pstUp);
// The "Impact manager" task: the deferred cuts of IMP_g_pstManager.
void IMP_fn_vUpdate();

// A triangle mesh as placement reads it.
struct PHY_st_MeshEdges;
struct IMP_st_Mesh {
    const float* m_pfVertices;      // three floats a vertex
    uint32_t m_ulVertexCount;
    const uint32_t* m_pulTriangles;  // three vertex indices a triangle
    uint32_t m_ulTriangleCount;
    // The cooked list's edge table when it has one: the walk across edges
    // then finds each neighbour without scanning every triangle.
    const PHY_st_MeshEdges* m_pstEdges;
};
// The mesh of the object's collision element; false without one or when a
// triangle names a vertex past the count.
bool IMP_fn_bGetElementMesh(const OBJ_cl_GameObject* poObject, uint32_t ulElement, IMP_st_Mesh* pstOut);

// The geometry steps, exposed for their tests.
void IMP_fn_fBuildImpactBasis(const MATH_st_Vector* pstNormal, float fTwist, const MATH_st_Vector* pstUp,
                              MATH_st_Vector* pstA, MATH_st_Vector* pstB);
bool IMP_fn_bSameSideOfEdge(const MATH_st_Vector* p, const MATH_st_Vector* a, const MATH_st_Vector* b,
                            const MATH_st_Vector* c);
bool IMP_fn_bInsideEdgeByMargin(const MATH_st_Vector* p, const MATH_st_Vector* a, const MATH_st_Vector* b,
                                const MATH_st_Vector* c, float fMargin);
float IMP_fn_fCutAtEdge(IMP_st_ImpactVertex* pstS, IMP_st_ImpactVertex* pstE, const MATH_st_Vector* w,
                        const MATH_st_Vector* v, const MATH_st_Vector* o, bool bCut, float fCosine);
// Cuts the square's edge S-E where it leaves triangle t, walking on into
// neighbours that continue the surface; at most ten triangles deep.
// A candidate list (count and indices) limits the neighbour search.
void IMP_fn_vClipAcrossMeshEdges(IMP_st_ImpactVertex* pstS, IMP_st_ImpactVertex* pstE, const IMP_st_Mesh* pstMesh,
                                 uint32_t ulTriangle, uint32_t ulLevel, uint32_t ulEntry);
void IMP_fn_vClipAcrossCandidateEdges(IMP_st_ImpactVertex* pstS, IMP_st_ImpactVertex* pstE,
                                      const IMP_st_Mesh* pstMesh, uint32_t ulCount, const int32_t* plCandidates,
                                      uint32_t ulTriangle, uint32_t ulLevel, uint32_t ulEntry);
// Opacity and verdict of a new mark among the older ones of its owner: 0
// keep, 1 lower the base opacity to *pfOpacity, 2 refuse.
int32_t IMP_fn_lRateCrowding(IMP_st_ImpactManager* pstManager, int32_t lImpact, const MATH_st_Vector* pstCentre,
                             float fSize, const float* pfTangent, float* pfOpacity);
bool IMP_fn_bSegmentsCross2D(const float* a, const float* b, const float* c, const float* d);
bool IMP_fn_bPointInTriangle2D(const float* p, const float* a, const float* b, const float* c);
// Every corner coordinate of the polygon into [min, max] (a mark on a box
// shape, in the box's frame).
void IMP_fn_vClampPolygonToBox(IMP_st_ImpactPolygon* pstPolygon, const MATH_st_Vector* pstMin,
                               const MATH_st_Vector* pstMax);
// The texture quarter a draw q in [0, 4) picks: its origin (ou, ov).
void IMP_fn_vQuarterOrigin(float fDraw, float* pfU, float* pfV);
// The half-width at a hit distance.
float IMP_fn_fSizeAtDistance(float fSize, float fDistance);

// What the run did with the marks, for the program's report: types made,
// marks added, the most live at once and the most vertices one pass wrote.
struct IMP_st_RunCounts {
    uint32_t m_ulMostTypes;
    uint32_t m_ulMarksAdded;
    uint32_t m_ulMostLive;
    uint32_t m_ulMostVertices;
};
extern IMP_st_RunCounts IMP_g_stRunCounts;

// ---- The vertex pass ----------------------------------------------------------------------
// Ages the marks of IMP_g_pstManager by dt, removes the dead, writes the
// visible ones into the current buffer group by group, updates the load and
// swaps the buffers.
void IMP_fn_vBuildImpactVertices(float fTimeStep);
