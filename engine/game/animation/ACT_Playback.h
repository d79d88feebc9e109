#pragma once
// Animation playback: the animation graph and its operations, blends, channel blocks, layer times, pose output, set
// and sequence playback.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/game/animation/detail/ACT_Binding.h"
#include "engine/game/animation/detail/ACT_Blend.h"
#include "engine/game/animation/detail/ACT_ChannelBlock.h"
#include "engine/game/animation/detail/ACT_FrameManager.h"
#include "engine/game/animation/detail/ACT_Graph.h"
#include "engine/game/animation/detail/ACT_GraphOps.h"
#include "engine/game/animation/detail/ACT_LayerTime.h"
#include "engine/game/animation/detail/ACT_PoseOutput.h"
#include "engine/game/animation/detail/ACT_ProceduralContext.h"
#include "engine/game/animation/detail/ACT_SequencePlayer.h"
#include "engine/game/animation/detail/ACT_SetPlayback.h"
