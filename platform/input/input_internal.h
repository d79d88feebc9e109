#pragma once
// Shared state of the input layer: one lock over the scripted machine.
#include <mutex>

namespace input_internal {

std::recursive_mutex& Lock();
// The DirectInput half of input_testing::Reset.
void ResetDirectInput();

}  // namespace input_internal
