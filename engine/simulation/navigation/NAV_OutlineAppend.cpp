/*
 * Joins runs of vertices cut from source meshes into one new outline at the end of a destination
 * mesh. A first pass checks and counts the runs, a second copies them in group order, and the
 * finished range is then recorded in the outline tables. A refused run or total returns before the
 * mesh is touched.
 */
#include "engine/simulation/navigation/detail/NAV_OutlineAppend.h"

#include "engine/foundation/debug/DBG.h"

// With no runs it still succeeds and adds an outline of length 0.
bool NAV_fn_bAppendOutline(const NAV_st_OutlineRunGroup* groups, uint32_t groupCount, NAV_st_OutlineMesh* mesh) {
    uint64_t total = 0;
    for (uint32_t g = 0; g < groupCount; ++g) {
        for (uint32_t r = 0; r < groups[g].ulCount; ++r) {
            const NAV_st_OutlineRun& run = groups[g].pstRuns[r];
            const NAV_st_OutlineMesh* s = run.pstSource;
            if (!s || run.uwLast < run.uwFirst || run.uwLast >= s->stVertices.m_ulCount ||
                run.uwLast >= s->stVectors.m_ulCount) {
                DBG_fn_vError("Navigation outline: run %u..%u does not fit its source mesh\n", run.uwFirst, run.uwLast);
                return false;
            }
            // Both ends count: run 3..6 adds 4. The 64-bit sum cannot wrap before the limit check.
            total += uint64_t(run.uwLast) - run.uwFirst + 1;
        }
    }
    // The outline's length is stored in 16 bits below.
    if (total > 0xFFFFu) {
        DBG_fn_vError("Navigation outline: %llu vertices do not fit an outline\n",
                      static_cast<unsigned long long>(total));
        return false;
    }
    const uint32_t c0 = mesh->stVertices.m_ulCount;
    BAS_fn_vReserveAtLeast(&mesh->stVertices, c0 + static_cast<uint32_t>(total));
    BAS_fn_vReserveAtLeast(&mesh->stVectors, mesh->stVectors.m_ulCount + static_cast<uint32_t>(total));
    for (uint32_t g = 0; g < groupCount; ++g) {
        for (uint32_t r = 0; r < groups[g].ulCount; ++r) {
            const NAV_st_OutlineRun& run = groups[g].pstRuns[r];
            const NAV_st_OutlineMesh* s = run.pstSource;
            for (uint32_t v = run.uwFirst; v <= run.uwLast; ++v)
                BAS_fn_ulPushValue(&mesh->stVertices, BAS_fn_pGetElement(&s->stVertices, v));
            // Vectors stay level with vertices: run 3..6 pushes stStart, source vectors 4 and 5,
            // then stEnd. A one-vertex run pushes stStart alone, and its stEnd goes unused.
            BAS_fn_ulPushValue(&mesh->stVectors, &run.stStart);
            if (run.uwLast > run.uwFirst) {
                for (uint32_t v = run.uwFirst + 1u; v < run.uwLast; ++v)
                    BAS_fn_ulPushValue(&mesh->stVectors, BAS_fn_pGetElement(&s->stVectors, v));
                BAS_fn_ulPushValue(&mesh->stVectors, &run.stEnd);
            }
        }
    }
    BAS_fn_vSetCapacity(&mesh->stVertices, mesh->stVertices.m_ulCount);
    BAS_fn_vSetCapacity(&mesh->stVectors, mesh->stVectors.m_ulCount);
    const uint16_t length = static_cast<uint16_t>(mesh->stVertices.m_ulCount - c0);
    BAS_fn_ulPushValue(&mesh->stOutlineLengths, &length);
    // The record must exist before NAV_fn_vCompleteOutline can fill it by index.
    const NAV_st_MeshOutline empty{0, 0};
    const uint32_t index = BAS_fn_ulPushValue(&mesh->stOutlines, &empty);
    NAV_fn_vCompleteOutline(mesh, c0, index);
    return true;
}

// Takes everything from firstVertex to the array's end, so call it before another outline's
// vertices follow: first 10 with 14 stored gives 4. An index out of range changes nothing.
void NAV_fn_vCompleteOutline(NAV_st_OutlineMesh* mesh, uint32_t firstVertex, uint32_t outlineIndex) {
    if (outlineIndex >= mesh->stOutlines.m_ulCount) return;
    NAV_st_MeshOutline* o = BAS_fn_pGetElement(&mesh->stOutlines, outlineIndex);
    o->ulFirstVertex = firstVertex;
    o->ulVertexCount = mesh->stVertices.m_ulCount - firstVertex;
}

// Frees the four arrays, not the mesh struct itself.
void NAV_fn_vFreeOutlineMesh(NAV_st_OutlineMesh* mesh) {
    BAS_fn_vFreeArray(&mesh->stVertices);
    BAS_fn_vFreeArray(&mesh->stVectors);
    BAS_fn_vFreeArray(&mesh->stOutlineLengths);
    BAS_fn_vFreeArray(&mesh->stOutlines);
}
