#pragma once
// Writers of the game sound interface's data (bigfile records, the sound section of game-object records) for the
// tests and the data builders.
// Other modules include this face; the headers it gathers are the module's own.
#include "tools/sound_writers/detail/SoundFatWriter.h"
#include "tools/sound_writers/detail/SoundRecordWriter.h"
