#pragma once
// Models as far as the visuals and text objects use them yet: the element
// count, the local box and the mesh of the first element. Models made here
// are freed by their last release; others (made by hand) never are.
#include <cstdint>

#include "engine/geometry/GEO_Shapes.h"

class GRO_cl_Mesh;

struct GRO_st_Model {
    uint16_t m_uwReferenceCount;
    uint8_t m_ucElementCount;
    GEO_st_Box m_stBox;          // in the model's own frame
    GRO_cl_Mesh* m_pstMesh;      // the first element's mesh, one reference; may be null
    uint8_t m_ucCreated;         // made by GRO_fn_pstCreateModel
};

// Reference count 0, the elements' count, an empty box, no mesh.
GRO_st_Model* GRO_fn_pstCreateModel(uint8_t ucElementCount);
// Gives the first element the mesh (one reference), releasing the previous one.
void GRO_fn_vSetModelMesh(GRO_st_Model* pstModel, GRO_cl_Mesh* pstMesh);
// Count - 1; a created model at 0 releases its mesh and is freed.
void GRO_fn_vReleaseModel(GRO_st_Model* pstModel);
void GRO_fn_vRelocateModel(GRO_st_Model* pstModel);
