#pragma once
// Sound sources: data descriptions, decoders (ADPCM, IMA), multitrack files, sources, buffers, synths and virtual
// sources.
// Other modules include this face; the headers it gathers are the module's own.
#include "sound/dsp/detail/SNDadpcm.h"
#include "sound/dsp/detail/SNDbuffer.h"
#include "sound/dsp/detail/SNDdatadesc.h"
#include "sound/dsp/detail/SNDdecoder.h"
#include "sound/dsp/detail/SNDima.h"
#include "sound/dsp/detail/SNDmultitrack.h"
#include "sound/dsp/detail/SNDsource.h"
#include "sound/dsp/detail/SNDsynth.h"
#include "sound/dsp/detail/SNDsynthgraph.h"
#include "sound/dsp/detail/SNDvirtual.h"
