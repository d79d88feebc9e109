#pragma once
// Outlines of a navigation mesh made of runs of vertices of other navigation
// meshes: the mesh's vertex array, one direction vector per vertex, the
// length of each outline and the outlines themselves.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"

struct NAV_st_MeshOutline {
    uint32_t ulFirstVertex;
    uint32_t ulVertexCount;
};

struct NAV_st_OutlineMesh {
    BAS_st_Array<MATH_st_Vector> stVertices;
    BAS_st_Array<MATH_st_Vector> stVectors;      // one per vertex
    BAS_st_Array<uint16_t> stOutlineLengths;
    BAS_st_Array<NAV_st_MeshOutline> stOutlines;
};

// Vertices first..last of the source; the run's own vectors stand at its two ends.
struct NAV_st_OutlineRun {
    const NAV_st_OutlineMesh* pstSource;
    uint16_t uwFirst;
    uint16_t uwLast;
    MATH_st_Vector stStart;
    MATH_st_Vector stEnd;
};

struct NAV_st_OutlineRunGroup {
    const NAV_st_OutlineRun* pstRuns;
    uint32_t ulCount;
};

// Appends one outline made of every run of every group, in order: the run's
// vertices, its start vector, the source's vectors strictly inside the run,
// and its end vector when the run has more than one vertex. A run whose last
// vertex is below its first or beyond its source, or an outline longer than
// a 16-bit length, refuses the whole append (false, the mesh unchanged).
bool NAV_fn_bAppendOutline(const NAV_st_OutlineRunGroup* groups, uint32_t groupCount, NAV_st_OutlineMesh* mesh);
// Finishes the outline just appended from the vertices from firstVertex on.
void NAV_fn_vCompleteOutline(NAV_st_OutlineMesh* mesh, uint32_t firstVertex, uint32_t outlineIndex);
void NAV_fn_vFreeOutlineMesh(NAV_st_OutlineMesh* mesh);
