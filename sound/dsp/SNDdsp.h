#pragma once
// The sound engine's tool graph: tools and tool chains, the mixer, pitch, volume and pan, fader, transitions,
// converter and effects.
// Other modules include this face; the headers it gathers are the module's own.
#include "sound/dsp/detail/SNDadder.h"
#include "sound/dsp/detail/SNDconverter.h"
#include "sound/dsp/detail/SNDeffect.h"
#include "sound/dsp/detail/SNDeffectchain.h"
#include "sound/dsp/detail/SNDfader.h"
#include "sound/dsp/detail/SNDpath.h"
#include "sound/dsp/detail/SNDpitch.h"
#include "sound/dsp/detail/SNDprojecttables.h"
#include "sound/dsp/detail/SNDrenderer.h"
#include "sound/dsp/detail/SNDsoundparam.h"
#include "sound/dsp/detail/SNDtool.h"
#include "sound/dsp/detail/SNDtoolchain.h"
#include "sound/dsp/detail/SNDtransition.h"
#include "sound/dsp/detail/SNDvolpan.h"
