#pragma once
// The game sound interface: the sound component of game objects, its data and resources, play, mix and volumetric
// sounds.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/audio/gamesound/detail/OBJ_SoundExclusive.h"
#include "engine/audio/gamesound/detail/SND_Component.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_Data.h"
#include "engine/audio/gamesound/detail/SND_Effect.h"
#include "engine/audio/gamesound/detail/SND_EventRecords.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_LiveRecords.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Play.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/audio/gamesound/detail/SND_Tasks.h"
#include "engine/audio/gamesound/detail/SND_Thread.h"
#include "engine/audio/gamesound/detail/SND_Volumetric.h"
