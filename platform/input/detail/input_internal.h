#pragma once
// Shared state of the input layer: one lock over the scripted machine.
#include <mutex>

namespace input_internal {

std::recursive_mutex& Lock();
// The DirectInput half of input_testing::Reset.
void ResetDirectInput();
// Plays the events of the input script whose frame has come (the script is
// read on the first call). Every read of a device calls it first.
void PlayInputScript();
// Forgets the script (input_testing::Reset).
void ResetInputScript();

}  // namespace input_internal
