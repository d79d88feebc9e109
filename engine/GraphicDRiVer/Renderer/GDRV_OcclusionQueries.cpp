/*
 * Holds the occlusion query pass as an empty function that leaves the context untouched.
 */
#include "engine/GraphicDRiVer/Renderer/GDRV_OcclusionQueries.h"

void GDRV_fn_vIssueOcclusionQueries(GDRV_st_RendererContext*) {}
