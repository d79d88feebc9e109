#pragma once
// The sort keys of the render queues' entries (GDRV_RenderSort.h). They read
// the entries' visuals, models and effect sets, so they live with the
// rendering layer; the key layout and the sorts are the driver's.
#include <cstdint>

#include "engine/rendering/driver/GDRV_Drawing.h"

// What every key of one view is taken against: the view axis plane, the
// second column of the view matrix (the inverse of the current camera's
// matrix), and far = the camera's far plane x the driver's far-clip
// coefficient. Without a current camera the plane and far are 0.
struct GDRV_st_QueueKeyView {
    float m_afAxis[4];
    float m_fFar;
};
void GDRV_fn_vGetQueueKeyView(GDRV_st_QueueKeyView* pstView);

// Writes the entry's key: an element entry from its mesh box carried into
// the visual's object space, an effect entry from its set's world box and
// the component's index in the set.
void GDRV_fn_vComputeQueueKey(GDRV_st_RenderQueueEntry* pstEntry);
void GDRV_fn_vComputeQueueKeyFrom(GDRV_st_RenderQueueEntry* pstEntry, const GDRV_st_QueueKeyView* pstView);
// Every entry's key, in order, against the current camera.
void GDRV_fn_vComputeQueueKeys(GDRV_st_RenderQueue* pstQueue);
