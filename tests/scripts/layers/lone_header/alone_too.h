#pragma once
// Compiles alone: it includes what it uses, two outside headers.
#include <string>
#include <vector>

inline std::vector<std::string> Greetings() { return {"hello", "hi"}; }
