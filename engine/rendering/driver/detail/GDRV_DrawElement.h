#pragma once
// The element the scene renderer draws, as far as the level-of-detail choice
// of shader-tree sets reads it; the renderer completes the record.

struct GDRV_st_DrawElement {
    float m_fSquaredDistance;  // to the camera
};
