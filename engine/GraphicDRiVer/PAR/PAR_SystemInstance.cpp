#include "engine/GraphicDRiVer/PAR/PAR_SystemInstance.h"

// The instance keeps no particles of its own yet: an advance has nothing to
// move, and a rebuild is a fresh start for the model it holds.
void PAR_fn_vAdvanceSystemInstance(PAR_cl_ParticleSystemInstance*, const MATH_st_Matrix*, float, float) {}

void PAR_fn_vRebuildSystemInstance(PAR_cl_ParticleSystemInstance* poInstance) {
    if (poInstance) ++poInstance->m_ulStartCount;
}
