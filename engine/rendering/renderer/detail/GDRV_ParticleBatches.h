#pragma once
// The particle systems handed to the draws ("CopyDustFX") drawn in batches:
// sprite systems as 56-byte corner records in the context's ring of dust
// vertex buffers, one indexed draw per system, farthest first; mesh systems
// as the model's mesh once per live particle. Both walk one table of the
// drawn systems sorted by view depth, rebuilt only when the drawn list's
// length or the view changes.
#include <cstdint>

struct GDRV_st_RendererContext;
struct GFX_st_View;
struct PAR_cl_ParticleSystemInstance;
struct PAR_st_DrawRecord;
struct MATH_st_Matrix;

// One entry of the sorted table: the system and its depth key.
struct GDRV_st_SortedSystem {
    PAR_cl_ParticleSystemInstance* m_pstInstance;
    float m_fKey;
};

// Room for 2048 entries; the sort uses at most 2047 of them.
constexpr uint32_t GDRV_C_SortedSystemCapacity = 2048;
constexpr int32_t GDRV_C_SortedSystemLimit = 2047;
// A system is gathered only while at least this many records are free.
constexpr int32_t GDRV_C_ParticleMinFreeRecords = 5;

// The table block: allocated with the renderer context, freed with it (the
// pointer cleared) and moved by the relocation.
void GDRV_fn_vAllocSortedSystems();
void GDRV_fn_vFreeSortedSystems();
void GDRV_fn_vFixUpSortedSystems();

// qsort comparison: descending depth key (the farthest first).
int GDRV_fn_lCompareSystemDepth(const void* a, const void* b);
// Rebuilds the table from the context's drawn dust list when its length or
// the current view differs from those it was built for.
void GDRV_fn_vSortParticleSystems(GDRV_st_RendererContext* pstContext);

// Range of corner records a table entry drew into the dust buffer.
struct GDRV_st_ParticleRange {
    int32_t m_lFirst;   // -1: this entry and every later one are not drawn
    int32_t m_lEnd;
};

// The gathering of the sprite passes: for each of the first count entries
// of the table that the view's effect mask takes and that is not a mesh
// system, the records of its particles go into out (capacity records) and
// its range is noted. With bPost only the systems of the post chain are
// gathered; without it those only raise *pulPostCount. Returns the records
// written.
int32_t GDRV_fn_lGatherParticleRanges(const GDRV_st_SortedSystem* pstTable, int32_t lCount, const GFX_st_View* pstView,
                                      PAR_st_DrawRecord* pstOut, int32_t lCapacity, bool bPost,
                                      GDRV_st_ParticleRange* pstRanges, uint32_t* pulPostCount);

// The mesh pass's walk over a system's particles: the first used slot from
// from on whose particle has a size above 0, with its world matrix (spin,
// start orientation, size, position; the spin advances by step, 0 while
// paused); -1 when none is left.
int32_t GDRV_fn_lNextMeshParticle(PAR_cl_ParticleSystemInstance* pstInstance, int32_t lFrom, float fStep,
                                  MATH_st_Matrix* pstOut);

void GDRV_fn_vDrawSpriteParticles(GDRV_st_RendererContext* pstContext);
// The post chain's sprite pass: the given view is the current one meanwhile.
void GDRV_fn_vDrawPostParticles(GFX_st_View* pstView);
void GDRV_fn_vDrawMeshParticles(GDRV_st_RendererContext* pstContext);
