#pragma once
// The sound requests that play now, by id. The request player adds an id
// when its request starts and removes it when the request ends; anyone may
// ask whether an id plays, from any thread.
#include <cstdint>

constexpr uint32_t SND_k_PlayingRequestCount = 64;

// False for -1 or when the list is full (the request then never counts as
// playing).
bool SND_fn_bAddPlayingRequest(int32_t lRequest);
void SND_fn_vRemovePlayingRequest(int32_t lRequest);
// True while the id is in the list; false for -1.
bool SND_fn_bIsSoundRequestPlaying(int32_t lRequest);
