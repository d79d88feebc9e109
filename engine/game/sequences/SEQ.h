#pragma once
// Sequences: records and their loader, atoms and tracks, playing instances, the sequence manager and its services.
// Other modules include this face; the headers it gathers are the module's own.
#include "engine/game/sequences/detail/OBJ_SequenceMessage.h"
#include "engine/game/sequences/detail/SEQ_Atom.h"
#include "engine/game/sequences/detail/SEQ_Instance.h"
#include "engine/game/sequences/detail/SEQ_Manager.h"
#include "engine/game/sequences/detail/SEQ_Module.h"
#include "engine/game/sequences/detail/SEQ_Sequence.h"
#include "engine/game/sequences/detail/SEQ_Services.h"
#include "engine/game/sequences/detail/SEQ_Track.h"
