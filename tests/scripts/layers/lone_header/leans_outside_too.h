#pragma once
// Likewise: <vector> without <string>, so that the set <vector> alone is
// shared by two headers.
#include <vector>

inline std::size_t Count(const std::vector<std::string>& words) { return words.size(); }
