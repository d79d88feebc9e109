#pragma once
// Building and drawing Verlet soft objects: the sheet and rope builders that
// place the particles and write their flags and constraints, and the meshes
// (a grid of two-sided cells, or a tube around the rope) rebuilt after each
// step into the mesh's vertex buffer.
#include <cstdint>

#include "engine/physics/VRL_Pool.h"

// The vertex the soft objects write: position, normal, colour, two texture
// coordinate pairs and a tangent (56 bytes).
struct VRL_st_Vertex {
    float m_afPosition[3];
    float m_afNormal[3];
    uint32_t m_ulColour;
    float m_afTexCoord0[2];
    float m_afTexCoord1[2];
    float m_afTangent[3];
};
static_assert(sizeof(VRL_st_Vertex) == 56, "the rendering layer's 56-byte vertex");

constexpr uint32_t VRL_k_RingVertices = 10;
constexpr float VRL_k_RingStep = 0.62831855f;

void VRL_fn_vBuildSheet(VRL_st_SoftObject* pstObject);
void VRL_fn_vBuildRope(VRL_st_SoftObject* pstObject);

// Mesh, buffers and model of the object, attached to the owner's visual;
// nothing for an object without particles.
void VRL_fn_vCreateMesh(VRL_st_SoftObject* pstObject);
void VRL_fn_vCreateRopeMesh(VRL_st_SoftObject* pstObject);
// The vertices from the current positions, and the bounding box.
void VRL_fn_vUpdateSheetMesh(VRL_st_SoftObject* pstObject);
void VRL_fn_vUpdateRopeMesh(VRL_st_SoftObject* pstObject);
// Whichever of the two the object is (one row: a rope).
void VRL_fn_vUpdateMesh(VRL_st_SoftObject* pstObject);
// The segment frame from p to q: cross axes scaled by the thickness, the
// third by the length, translation at p.
void VRL_fn_vSetSegmentFrame(MATH_st_Matrix* pstOut, const MATH_st_Vector* pstFrom, const MATH_st_Vector* pstTo,
                             float fThickness);
// Mesh, model and owner released (the owner draws what it drew before).
void VRL_fn_vReleaseMesh(VRL_st_SoftObject* pstObject);

// The driver's reset callbacks. Their first argument is the object's index
// in VRL_g_pstPool (not its address, which a compaction changes).
void VRL_fn_vOnDeviceLost(void* pvObject, void* pvUnused);
void VRL_fn_vOnDeviceReset(void* pvObject, void* pvUnused);
