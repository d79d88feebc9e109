#pragma once
// Compiles alone: it includes what it uses.
#include <string>

inline std::string Greeting() { return "hello"; }
