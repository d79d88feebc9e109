#pragma once
// Includes <vector> but leans on its includers for <string>: it does not
// compile alone, even beside headers that include both.
#include <vector>

inline std::vector<std::string> Farewells() { return {"bye"}; }
