#pragma once
// The occlusion query pass of a view. So far it issues nothing.
#include <cstdint>

struct GDRV_st_RendererContext;

void GDRV_fn_vIssueOcclusionQueries(GDRV_st_RendererContext* pstContext);
